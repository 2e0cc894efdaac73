// The window-state file: building the document, writing it atomically, and
// loading it back through the revision, preset and session gates before
// anything changes. Relies on the core (paths and options, UI zoom, log) and
// on the widget state records.
#include "desktop/Tavrin.h"

#include "core/Core.h"
#include "core/Paths.h"
#include "core/TextUtil.h"
#include "core/UiZoom.h"
#include "widgets/WidgetState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

namespace {

using json = nlohmann::json;

// Written to each file. The loader uses the saved number to decide which settings to read:
// ui_scale from 2 on, the status bar height from 3, the panel rows from 4.
constexpr int kSchema = 4;
// Must match the saved number exactly. Raising it makes every layout saved before be ignored on
// load.
constexpr int kLayoutRevision = 24;
// Assumed for a saved file that names no preset, so such a file loads only while this preset is
// the current one.
constexpr const char* kDefaultPreset = "1440p";
constexpr double kMinStatusBarPx = 44.0;
constexpr double kMaxStatusBarPx = 240.0;
// Saved window coordinates beyond this many NDC units (or not finite) are not
// a position any session produced; such a rectangle is ignored.
constexpr double kMaxSavedCoordinate = 100.0;

std::string CurrentPreset()
{
    Paths::EnsureInitialized();
    return Paths::State().presetText;
}

// Treats a missing key, a null value and a parent that is not an object alike, as absent. The
// pointer refers into the document, so it must not be kept across changes to it.
const json* Member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool IsIntegerValue(const json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

constexpr std::array<const char*, 4> kRectKeys { "x1", "y1", "x2", "y2" };

bool PlausibleCoordinate(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxSavedCoordinate;
}

// Reads a rectangle key by key (current values as defaults). False when any
// coordinate is implausible, and then the rectangle must not be used.
bool ReadRect(const json& object, const char* k1, const char* k2, const char* k3, const char* k4, double& x1,
    double& y1, double& x2, double& y2)
{
    // Read into locals first, so a refused rectangle leaves the caller's values untouched. A key
    // that is missing or not a number keeps the current value.
    const double rx1 = JsonDoubleOr(object, k1, x1);
    const double ry1 = JsonDoubleOr(object, k2, y1);
    const double rx2 = JsonDoubleOr(object, k3, x2);
    const double ry2 = JsonDoubleOr(object, k4, y2);
    if (!PlausibleCoordinate(rx1) || !PlausibleCoordinate(ry1) || !PlausibleCoordinate(rx2)
        || !PlausibleCoordinate(ry2))
        return false;
    // Puts the corners in the window's order: x1 left, x2 right, y1 top, y2 bottom, with y growing
    // upward. Saved values 0.8, -0.5, -0.4, 0.3 become -0.4, 0.3, 0.8, -0.5.
    x1 = std::min(rx1, rx2);
    x2 = std::max(rx1, rx2);
    y1 = std::max(ry1, ry2);
    y2 = std::min(ry1, ry2);
    return true;
}

// The saved order is usable as it stands: integers naming every existing
// window exactly once.
bool DrawOrderInOrder(const json& doc, const std::map<int64_t, std::unique_ptr<GLWindow>>& windows)
{
    const json* order = Member(doc, "draw_order");
    // With no order saved, only a desktop without windows counts as in order.
    if (!order || !order->is_array())
        return windows.empty();
    if (order->size() != windows.size())
        return false;
    std::set<int64_t> seen;
    for (const json& entry : *order) {
        if (!IsIntegerValue(entry))
            return false;
        const int64_t id = entry.is_number_unsigned() ? static_cast<int64_t>(entry.get<uint64_t>()) : entry.get<int64_t>();
        // Equal sizes, known ids and no repeats together mean that no window is left out, so no
        // second pass over the windows is needed.
        if (!windows.count(id) || !seen.insert(id).second)
            return false;
    }
    return true;
}

bool HasAllKeys(const json& object, std::initializer_list<const char*> keys)
{
    return std::all_of(keys.begin(), keys.end(), [&object](const char* key) { return object.contains(key); });
}

} // namespace

int JsonIntOr(const json& object, const char* key, int fallback)
{
    const json* value = Member(object, key);
    if (!value)
        return fallback;
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    // Must come before the signed case: the library also reports unsigned values as integers, and
    // a very large one would turn negative when read as int64_t.
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        return v <= static_cast<uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(v) : fallback;
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        return v >= low && v <= high ? static_cast<int>(v) : fallback;
    }
    if (value->is_number_float()) {
        const double v = std::trunc(value->get<double>());
        return std::isfinite(v) && v >= low && v <= high ? static_cast<int>(v) : fallback;
    }
    return fallback;
}

double JsonDoubleOr(const json& object, const char* key, double fallback)
{
    const json* value = Member(object, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// Stricter than JsonIntOr(): only a real true or false counts, so a saved 1 gives the fallback.
bool JsonBoolOr(const json& object, const char* key, bool fallback)
{
    const json* value = Member(object, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::string GfxPresetOr(const json& object, const std::string& fallback)
{
    const json* value = Member(object, "gfx_preset");
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// True when the session shows only chosen windows. Any text in the option is enough. Otherwise a
// list filters unless it is empty or holds the single word "all" in any case; "all" next to
// another name still filters. Saving and loading both stand aside in such a session.
bool IsFilteredWindowSession()
{
    Paths::EnsureInitialized();
    const PathsState& state = Paths::State();
    if (!state.windowsOption.empty())
        return true;
    if (state.windowsList.empty())
        return false;
    return !(state.windowsList.size() == 1 && ToLower(state.windowsList.front()) == "all");
}

// Walks the whole document, since widget states can sit at any depth. In every object with id
// 18002 it sets the weights of entries 1 and 2 and drops their fixed sizes, leaving other entries
// alone. A second run changes nothing further.
void MigrateWidgetLayoutState(json& value)
{
    if (value.is_object()) {
        if (JsonIntOr(value, "id", -1) == 18002) {
            if (!value.contains("auto_layout_weights") || !value["auto_layout_weights"].is_object())
                value["auto_layout_weights"] = json::object();
            value["auto_layout_weights"]["1"] = 0.53;
            value["auto_layout_weights"]["2"] = 0.47;
            if (value.contains("auto_layout_fixed_px") && value["auto_layout_fixed_px"].is_object()) {
                value["auto_layout_fixed_px"].erase("1");
                value["auto_layout_fixed_px"].erase("2");
            }
        }
        // Runs after the changes above, because adding a key while iterating over the same object
        // could break the iteration.
        for (auto& [key, member] : value.items())
            MigrateWidgetLayoutState(member);
    } else if (value.is_array()) {
        for (json& element : value)
            MigrateWidgetLayoutState(element);
    }
}

// Collects the desktop's state in the form ApplyWindowStateJson() reads. Window rectangles are
// stored as they would be at zoom 1, with the zoom saved beside them, so loading can scale them to
// any zoom.
json Tavrin::BuildWindowStateJson() const
{
    json doc = json::object();
    doc["schema"] = kSchema;
    doc["layout_revision"] = kLayoutRevision;
    doc["gfx_preset"] = CurrentPreset();
    doc["ui_scale"] = uiZoom;
    doc["global_status_bar_height_px"] = std::clamp(statusBarHeight, kMinStatusBarPx, kMaxStatusBarPx);
    doc["top_panel_rows"] = static_cast<uint64_t>(std::clamp<uint32_t>(topPanelRows, 1, 6));
    doc["transform_edit_enabled"] = transformEdit;

    json order = json::array();
    std::set<int64_t> placed;
    // Windows in the draw order come first, without repeats or ids that no longer exist; windows
    // missing from it follow by id. A draw order of 3, 9, 3, 1 with windows 1, 2 and 3 is saved as
    // 3, 1, 2.
    for (int64_t id : drawOrder) {
        if (FindWindow(id) && placed.insert(id).second)
            order.push_back(static_cast<uint64_t>(id));
    }
    for (const auto& [id, window] : windows) {
        if (window && placed.insert(id).second)
            order.push_back(static_cast<uint64_t>(id));
    }
    doc["draw_order"] = std::move(order);

    const double zoom = uiZoom;
    json list = json::array();
    for (const auto& [id, window] : windows) {
        if (!window)
            continue;
        const GLWindow& w = *window;
        double hw = std::fabs(w.x2 - w.x1) / 2.0;
        double hh = std::fabs(w.y1 - w.y2) / 2.0;
        double cx = (w.x1 + w.x2) / 2.0;
        double cy = (w.y1 + w.y2) / 2.0;
        // Dividing both the centre and the half size undoes the zoom. At zoom 2 a window from -0.4
        // to 0.8 has centre 0.2 and half width 0.6, is stored with 0.1 and 0.3, and so runs from
        // -0.2 to 0.4. A zoom near zero is not divided by.
        if (std::fabs(zoom) > 1e-9) {
            hw /= zoom;
            hh /= zoom;
            cx /= zoom;
            cy /= zoom;
        }
        json entry = json::object();
        entry["id"] = static_cast<uint64_t>(id);
        // Rebuilt from centre and half size, so the stored corners are in order even if the
        // window's were swapped.
        entry["x1"] = cx - hw;
        entry["y1"] = cy + hh;
        entry["x2"] = cx + hw;
        entry["y2"] = cy - hh;
        entry["active"] = w.active;
        entry["visible"] = w.visible;
        entry["iconified"] = w.iconified;
        entry["maximized"] = w.maximized;
        if (w.hasRestoreRect) {
            entry["windowed_x1"] = w.restoreX1;
            entry["windowed_y1"] = w.restoreY1;
            entry["windowed_x2"] = w.restoreX2;
            entry["windowed_y2"] = w.restoreY2;
        }
        entry["debug_overlay"] = w.debug_overlay;
        json extra;
        w.SaveExtraState(extra);
        // A window that stores nothing leaves the value null, which counts as empty, and the key
        // is then left out.
        if (!extra.empty())
            entry["extra"] = std::move(extra);
        json children = json::array();
        for (const auto& [childId, child] : w.children) {
            json state = SaveChildState(child.get());
            // A null state means the child has nothing to save. The key is the child's id, by
            // which the loader finds the child again.
            if (!state.is_null())
                children.push_back(json { { "key", childId }, { "state", std::move(state) } });
        }
        entry["children"] = std::move(children);
        list.push_back(std::move(entry));
    }
    doc["windows"] = std::move(list);
    // Runs once the document is complete, so that it also covers whatever the windows and their
    // children have added.
    MakeJsonTextValid(doc);
    return doc;
}

bool Tavrin::SaveWindowState(const std::string& path)
{
    if (path.empty())
        return false;
    // A filtered session holds only some of the windows, and saving it would drop the others from
    // the file. The file is left alone and the skip is reported as success, so callers do not
    // treat it as a failed write.
    if (IsFilteredWindowSession()) {
        Core::Printf("(II) Tavrin::SaveWindowState() skipped while a filtered window session is active\n");
        return true;
    }
    const bool written = WriteFileAtomic(path, BuildWindowStateJson());
    if (!written)
        Core::Printf("(WW) Tavrin::SaveWindowState() failed to write '%s'\n", path.c_str());
    return written;
}

// Reads the file, passes it through the gates, updates old widget layouts and hands the result to
// ApplyWindowStateJson(). The refusals here and in that method all come before the first change,
// so a false return leaves the desktop as it was.
bool Tavrin::LoadWindowState(const std::string& path)
{
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // A read error (such as a folder in the file's place) is a failed load, not a crash.
        return false;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& error) {
        Core::Printf("(WW) Tavrin::LoadWindowState() parse error '%s': %s\n", path.c_str(), error.what());
        return false;
    }

    // A missing revision reads as 0 and fails the check below. So does a document that is valid
    // JSON but not an object.
    const int revision = JsonIntOr(doc, "layout_revision", 0);
    const std::string savedPreset = GfxPresetOr(doc, kDefaultPreset);
    const std::string currentPreset = CurrentPreset();
    if (revision != kLayoutRevision) {
        Core::Printf("(II) Tavrin::LoadWindowState() ignoring stale layout state '%s' (saved revision %d, current %d)\n",
            path.c_str(), revision, kLayoutRevision);
        return false;
    }
    if (savedPreset != currentPreset) {
        Core::Printf("(II) Tavrin::LoadWindowState() ignoring layout state '%s' for gfx preset '%s' while current "
                     "preset is '%s'\n",
            path.c_str(), savedPreset.c_str(), currentPreset.c_str());
        return false;
    }
    // Judged on the order as saved, before applying it; the answer decides at the end whether the
    // file is written again.
    const bool orderWasClean = DrawOrderInOrder(doc, windows);
    if (IsFilteredWindowSession()) {
        Core::Printf("(II) Tavrin::ApplyWindowStateJson() ignoring saved geometry for filtered window session\n");
        return false;
    }

    json migrated = doc;
    MigrateWidgetLayoutState(migrated);
    if (!ApplyWindowStateJson(migrated))
        return false;
    // The desktop now has a complete order, so saving it repairs the file. If that write fails the
    // load still counts as done, because the state has already been applied.
    if (!orderWasClean && SaveWindowState(path))
        Core::Printf("(II) Tavrin::LoadWindowState() normalized stale draw order in '%s'\n", path.c_str());
    return true;
}

// Applies a document to the windows that exist and creates none. The steps depend on their order:
// settings and rectangles first, then the zoom, then maximizing, and last the draw order. The
// gates are checked here too, for a document that did not come through LoadWindowState().
bool Tavrin::ApplyWindowStateJson(const json& doc)
{
    const int schema = JsonIntOr(doc, "schema", 1);
    const int revision = JsonIntOr(doc, "layout_revision", 0);
    const std::string savedPreset = GfxPresetOr(doc, kDefaultPreset);
    const std::string currentPreset = CurrentPreset();
    if (revision != kLayoutRevision) {
        Core::Printf("(II) Tavrin::ApplyWindowStateJson() ignoring stale layout state (saved revision %d, current %d)\n",
            revision, kLayoutRevision);
        return false;
    }
    if (savedPreset != currentPreset) {
        Core::Printf("(II) Tavrin::ApplyWindowStateJson() ignoring layout state for gfx preset '%s' while current "
                     "preset is '%s'\n",
            savedPreset.c_str(), currentPreset.c_str());
        return false;
    }

    // Set only by a finite ui_scale. Otherwise the zoom step further down is skipped, and zoom and
    // pan stay as they are.
    bool rescale = false;
    double scale = 1.0;
    if (const json* value = schema >= 2 ? Member(doc, "ui_scale") : nullptr) {
        if (value->is_number() && std::isfinite(value->get<double>())) {
            scale = std::clamp(value->get<double>(), 0.2, 3.0);
            rescale = true;
        }
    }
    if (const json* value = schema >= 3 ? Member(doc, "global_status_bar_height_px") : nullptr) {
        if (value->is_number() && std::isfinite(value->get<double>()))
            statusBarHeight = std::clamp(value->get<double>(), kMinStatusBarPx, kMaxStatusBarPx);
    }
    if (const json* value = schema >= 4 ? Member(doc, "top_panel_rows") : nullptr) {
        // Negative numbers and fractions are ignored; 0 becomes 1 and 9 becomes 6. The limit is
        // applied in 64 bits, before narrowing, so a huge number cannot wrap into the range.
        if (value->is_number_unsigned())
            topPanelRows = static_cast<uint32_t>(std::clamp<uint64_t>(value->get<uint64_t>(), 1, 6));
    }
    if (const json* value = Member(doc, "transform_edit_enabled")) {
        if (value->is_boolean())
            transformEdit = value->get<bool>();
    }

    // Notes for the later steps: windows whose rectangle came from the file, windows whose restore
    // rectangle did, and windows to maximize once the zoom is set.
    std::set<int64_t> fromFile;
    std::set<int64_t> readRestore;
    std::vector<int64_t> toMaximize;
    const json* list = Member(doc, "windows");
    if (list && list->is_array()) {
        for (const json& element : *list) {
            if (!element.is_object())
                continue;
            const int64_t id = JsonIntOr(element, "id", 0);
            GLWindow* window = FindWindow(id);
            if (!window)
                continue;
            GLWindow& w = *window;
            // Only a rectangle actually taken from the file is at zoom 1.
            const bool savedRect = std::any_of(kRectKeys.begin(), kRectKeys.end(), [&element](const char* key) {
                return element.contains(key) && element[key].is_number();
            });
            // ReadRect() also succeeds when no key is present, because the current values fill in.
            // Both tests are therefore needed before a window is marked as being at zoom 1.
            if (ReadRect(element, "x1", "y1", "x2", "y2", w.x1, w.y1, w.x2, w.y2) && savedRect)
                fromFile.insert(id);
            w.EnforceMinimumSize();
            w.active = JsonBoolOr(element, "active", w.active);
            w.visible = JsonBoolOr(element, "visible", w.visible);
            const bool savedIconified = JsonBoolOr(element, "iconified", w.iconified);
            // Only a full set of four keys is considered. The values go through locals, so an
            // implausible set leaves the window's restore rectangle and its flag as they were.
            if (HasAllKeys(element, { "windowed_x1", "windowed_y1", "windowed_x2", "windowed_y2" })) {
                double rx1 = w.x1;
                double ry1 = w.y1;
                double rx2 = w.x2;
                double ry2 = w.y2;
                if (ReadRect(element, "windowed_x1", "windowed_y1", "windowed_x2", "windowed_y2", rx1, ry1, rx2, ry2)) {
                    w.restoreX1 = rx1;
                    w.restoreY1 = ry1;
                    w.restoreX2 = rx2;
                    w.restoreY2 = ry2;
                    w.hasRestoreRect = true;
                    readRestore.insert(id);
                }
            }
            // Maximizing waits until the zoom is final; done here, the maximized rectangle would
            // be scaled along with the others.
            w.maximized = false;
            if (JsonBoolOr(element, "maximized", false))
                toMaximize.push_back(id);
            w.iconified = false;
            // A window saved as iconified does not come back iconified: the flag is cleared and an
            // active window is hidden instead. This overrides the saved "visible" and relies on
            // "active" having been read above.
            if (savedIconified && w.active)
                w.visible = false;
            w.debug_overlay = JsonBoolOr(element, "debug_overlay", w.debug_overlay);
            if (const json* children = Member(element, "children"); children && children->is_array()) {
                for (const json& entry : *children) {
                    if (!entry.is_object())
                        continue;
                    // A missing or negative key matches no child. Entries for children the window
                    // does not have are skipped, so a file from a different set of widgets still
                    // loads.
                    const int key = JsonIntOr(entry, "key", -1);
                    const json* state = Member(entry, "state");
                    GLChildWindow* child = key >= 0 ? w.FindChild(key) : nullptr;
                    if (child && state && state->is_object())
                        ApplyChildState(child, *state);
                }
            }
            if (const json* extra = Member(element, "extra"); extra && extra->is_object())
                w.ApplyExtraState(*extra);
        }
    }

    if (rescale) {
        // Rectangles from the file are stored at zoom 1; every other window and
        // the pan are at the zoom in force so far. Each is scaled once, to the new zoom.
        const double previousZoom = std::max(uiZoom, 0.0001);
        SetUiZoom(1.0);
        for (auto& [id, window] : windows) {
            if (!window)
                continue;
            // With a saved zoom of 1.5 and a zoom of 1.2 so far, a window from the file is scaled
            // by 1.5 and any other by 1.5 / 1.2 = 1.25. The pan takes the same 1.25.
            const double factor = fromFile.count(id) ? scale : scale / previousZoom;
            if (factor > 0.0 && std::fabs(factor - 1.0) >= 1e-9)
                ScaleWindowGeometry(*window, factor);
        }
        panX *= scale / previousZoom;
        panY *= scale / previousZoom;
        // Set last, after the rectangles have been scaled by hand while the zoom stood at 1.
        SetUiZoom(scale);
    }

    for (int64_t id : toMaximize) {
        GLWindow* window = FindWindow(id);
        if (!window)
            continue;
        // The restore rectangle from the file is copied before Maximize() and put back after it,
        // so that nothing Maximize() stores there can replace it. The copy is taken after the zoom
        // step and so includes any scaling done there.
        const bool keepRestore = readRestore.count(id) > 0;
        const double rx1 = window->restoreX1;
        const double ry1 = window->restoreY1;
        const double rx2 = window->restoreX2;
        const double ry2 = window->restoreY2;
        window->Maximize();
        window->iconified = false;
        if (keepRestore) {
            window->restoreX1 = rx1;
            window->restoreY1 = ry1;
            window->restoreX2 = rx2;
            window->restoreY2 = ry2;
        }
    }

    // The file's order comes first, then windows only the current order knows, then those in
    // neither. A saved 5, 2, 5, 9 with windows 1, 2 and 5 gives 5, 2, 1. Without a saved list the
    // current order is kept.
    if (const json* order = Member(doc, "draw_order"); order && order->is_array()) {
        std::list<int64_t> rebuilt;
        std::set<int64_t> placed;
        for (const json& entry : *order) {
            if (!IsIntegerValue(entry))
                continue;
            const int64_t id = entry.is_number_unsigned() ? static_cast<int64_t>(entry.get<uint64_t>()) : entry.get<int64_t>();
            // The insert comes second in the test, so only ids of existing windows are marked as
            // placed; its result drops repeats.
            if (FindWindow(id) && placed.insert(id).second)
                rebuilt.push_back(id);
        }
        for (int64_t id : drawOrder) {
            if (FindWindow(id) && placed.insert(id).second)
                rebuilt.push_back(id);
        }
        for (const auto& [id, window] : windows) {
            if (window && placed.insert(id).second)
                rebuilt.push_back(id);
        }
        // Replaced only now, because the loop above still reads the old order.
        drawOrder = std::move(rebuilt);
    }
    return true;
}
