// The panel: children and their z-order, placement and auto-layout, drawing,
// key forwarding with Tab focus cycling, and the nested state records. Its
// mouse handling lives in GLPanelMouse.cpp.
#include "widgets/GLPanel.h"

#include "core/GLColor.h"
#include "core/Theme.h"
#include "widgets/GLContextMenu.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/WidgetDraw.h"
#include "widgets/WidgetState.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr int kKeyTab = 9;

// Every widget of a subtree, the root first.
void CollectSubtree(GLChildWindow* root, std::vector<GLChildWindow*>& out)
{
    if (!root)
        return;
    out.push_back(root);
    root->ForEachChild([&out](GLChildWindow* child) { CollectSubtree(child, out); });
}

// Replaces the map only when the key holds a non-empty object; otherwise returns false and leaves
// the map as it was. Entries that are not numbers or whose name does not start with an int are
// skipped, and negative values become 0: {"3": -5, "x": 1} yields just 3 -> 0.
bool ReadLayoutMap(const nlohmann::json& state, const char* key, std::map<int, double>& map)
{
    const auto it = state.find(key);
    if (it == state.end() || !it->is_object() || it->empty())
        return false;
    map.clear();
    for (const auto& [name, value] : it->items()) {
        if (!value.is_number())
            continue;
        int id = 0;
        try {
            // stoi throws for a name without leading digits and for one beyond the int range;
            // either drops this entry alone.
            id = std::stoi(name);
        } catch (const std::exception&) {
            continue;
        }
        map[id] = std::max(value.get<double>(), 0.0);
    }
    return true;
}

nlohmann::json WriteLayoutMap(const std::map<int, double>& map)
{
    // Starting from an explicit object makes an empty map come out as {} and not as null. Ids
    // become strings because JSON object keys must be strings.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [id, value] : map)
        out[std::to_string(id)] = value;
    return out;
}

} // namespace

bool GLPanel::Init()
{
    GLChildWindow::Init();
    backgroundColor = new GLColor(0.1f, 0.1f, 0.12f, 0.85f);
    borderColor = new GLColor(0.7f, 0.7f, 0.75f, 1.0f);
    return true;
}

// Each child gets its Deinit before the map destroys it, since the widget destructor does not free
// the colours. The children are destroyed at once and not parked in m_retired, so this must not
// run from inside one of their handlers.
void GLPanel::Deinit()
{
    for (auto& [childId, child] : children)
        if (child)
            child->Deinit();
    children.clear();
    zOrder.clear();
    autoLayoutWeights.clear();
    autoLayoutFixedPx.clear();
    ResetChildDrag();
    ResetPanelDrag();
    tabOrder.clear();
    GLChildWindow::Deinit();
    delete backgroundColor;
    backgroundColor = nullptr;
    delete borderColor;
    borderColor = nullptr;
}

// Drops every reference the panel holds to a child that the caller has already taken out of the
// children map. Layout weight and fixed size go too, so a replacement under the same id starts
// with the defaults.
void GLPanel::DiscardChild(int childId, std::unique_ptr<GLChildWindow> old)
{
    zOrder.erase(std::remove(zOrder.begin(), zOrder.end(), childId), zOrder.end());
    autoLayoutWeights.erase(childId);
    autoLayoutFixedPx.erase(childId);
    if (dragMode == 1 && dragChildId == childId)
        ResetChildDrag();
    if (!old)
        return;
    // The owner may have listed the child or one of its descendants for Tab;
    // those pointers die with it.
    std::vector<GLChildWindow*> doomed;
    // Must come before Deinit: a nested panel clears its children there, and its descendants could
    // then no longer be found in tabOrder.
    CollectSubtree(old.get(), doomed);
    tabOrder.erase(std::remove_if(tabOrder.begin(), tabOrder.end(),
                       [&doomed](GLChildWindow* entry) {
                           return std::find(doomed.begin(), doomed.end(), entry) != doomed.end();
                       }),
        tabOrder.end());
    old->Deinit();
    // During a dispatch the child being removed may be the one whose handler is running, so the
    // object is kept until the outermost DispatchScope ends. Otherwise it is destroyed as this
    // call finishes.
    if (m_dispatchDepth > 0)
        m_retired.push_back(std::move(old));
}

GLPanel::DispatchScope::DispatchScope(GLPanel& panel)
    : m_panel(panel)
{
    ++m_panel.m_dispatchDepth;
}

GLPanel::DispatchScope::~DispatchScope()
{
    // Nested dispatches share one counter. A child removed at depth 2 survives the inner scope,
    // which only brings the count to 1, and is destroyed when the outer scope reaches 0.
    if (--m_panel.m_dispatchDepth == 0)
        m_panel.m_retired.clear();
}

// Takes ownership and returns the stored child, or null for a null argument. A same-id child is
// discarded first, and the new one goes to the end of zOrder, so it is drawn on top whatever place
// the old one had. Set weights and fixed sizes after this call, because replacing a child erases
// them.
GLChildWindow* GLPanel::AddChild(int childId, std::unique_ptr<GLChildWindow> child)
{
    if (!child)
        return nullptr;
    const auto it = children.find(childId);
    if (it != children.end()) {
        std::unique_ptr<GLChildWindow> old = std::move(it->second);
        children.erase(it);
        DiscardChild(childId, std::move(old));
    }
    child->id = childId;
    GLChildWindow* raw = child.get();
    children[childId] = std::move(child);
    zOrder.push_back(childId);
    // The parent window is handed down before Init, which expects it to be set.
    PropagateParentWindowRecursive(raw, parent);
    raw->Init();
    return raw;
}

// Returns false for an unknown id. A child may be removed from its own key handler, because
// DiscardChild then delays the destruction.
bool GLPanel::RemoveChild(int childId)
{
    const auto it = children.find(childId);
    if (it == children.end())
        return false;
    std::unique_ptr<GLChildWindow> old = std::move(it->second);
    children.erase(it);
    DiscardChild(childId, std::move(old));
    return true;
}

GLChildWindow* GLPanel::FindChild(int childId) const
{
    const auto it = children.find(childId);
    return it == children.end() ? nullptr : it->second.get();
}

// A copy of the ids, so a caller can keep iterating while handlers add or remove children.
std::vector<int> GLPanel::ChildIds() const
{
    std::vector<int> ids;
    ids.reserve(children.size());
    for (const auto& [childId, child] : children)
        ids.push_back(childId);
    return ids;
}

// The top edge is lowered and the bottom edge raised, since y grows upward. Padding larger than
// the panel turns the rectangle inside out; RunAutoLayout guards its span against that.
void GLPanel::ContentRect(double& cx1, double& cy1, double& cx2, double& cy2) const
{
    const ScreenPixels screen = CurrentScreenPixels();
    cx1 = x1 + paddingPx / screen.width;
    cy1 = y1 - paddingPx / screen.height;
    cx2 = x2 - paddingPx / screen.width;
    cy2 = y2 + paddingPx / screen.height;
}

// Fractions run from the top down, so the height factor cy2 - cy1 is negative. With content from
// 0.8 down to -0.2, sy1 = 0.25 gives 0.8 - 0.25 = 0.55.
void GLPanel::PlaceChild(GLChildWindow& child) const
{
    double cx1, cy1, cx2, cy2;
    ContentRect(cx1, cy1, cx2, cy2);
    child.x1 = cx1 + child.sx1 * (cx2 - cx1);
    child.y1 = cy1 + child.sy1 * (cy2 - cy1);
    child.x2 = cx1 + child.sx2 * (cx2 - cx1);
    child.y2 = cy1 + child.sy2 * (cy2 - cy1);
}

// Mode 1 lays the children out as a row, mode 2 as a column, by overwriting their fractions;
// PlaceChild turns these into rectangles afterwards. It reads the panel's own rectangle, so
// callers store that first. With no spacing, an extent of 400, one child fixed at 100 and two of
// weights 1 and 2, the rest of 300 splits into 100 and 200, giving fractions 0.25, 0.25 and 0.5.
void GLPanel::RunAutoLayout()
{
    if (!autoLayout || (autoLayoutMode != 1 && autoLayoutMode != 2))
        return;
    struct Entry {
        GLChildWindow* child;
        double fixed;
        double weight;
    };
    std::vector<Entry> entries;
    for (int childId : zOrder) {
        GLChildWindow* child = FindChild(childId);
        if (!child || !child->visible)
            continue;
        if (const auto* menu = dynamic_cast<const GLContextMenu*>(child); menu && !menu->open)
            continue;
        const auto fixedIt = autoLayoutFixedPx.find(childId);
        // A fixed size of 0 or less counts as none, which makes the child flexible; without a
        // weight entry it weighs 1.
        const double fixed = fixedIt != autoLayoutFixedPx.end() && fixedIt->second > 0 ? fixedIt->second : 0.0;
        const auto weightIt = autoLayoutWeights.find(childId);
        const double weight = weightIt != autoLayoutWeights.end() ? std::max(weightIt->second, 0.0) : 1.0;
        entries.push_back({ child, fixed, weight });
    }
    const ScreenPixels screen = CurrentScreenPixels();
    double cx1, cy1, cx2, cy2;
    ContentRect(cx1, cy1, cx2, cy2);
    const bool row = autoLayoutMode == 1;
    // The lower bound keeps the later divisions by span from dividing by zero when the padding
    // uses up the panel.
    const double span = row ? std::max(cx2 - cx1, 1e-9) : std::max(cy1 - cy2, 1e-9);
    const double extent = span * (row ? screen.width : screen.height) / 2;
    const double n = double(entries.size());
    const double avail = std::max(extent - std::max(n - 1, 0.0) * spacingPx, 0.0);
    double fixedSum = 0.0;
    double weightSum = 0.0;
    size_t flexible = 0;
    for (const Entry& e : entries) {
        fixedSum += e.fixed;
        if (e.fixed <= 0) {
            weightSum += e.weight;
            ++flexible;
        }
    }
    // Fixed sizes shrink together when they do not fit: 300 and 300 in 400 available pixels are
    // scaled by 2/3 to 200 each, and flexible children get nothing.
    const double scale = fixedSum > avail && fixedSum > 1e-9 ? avail / fixedSum : 1.0;
    const double rest = std::max(avail - fixedSum * scale, 0.0);
    // All flexible weights zero: they share the rest equally.
    const bool equalShares = flexible > 0 && weightSum <= 1e-9;
    if (equalShares)
        weightSum = double(flexible);
    const double gap = spacingPx / (row ? screen.width : screen.height) / span;
    double pos = 0.0;
    for (const Entry& e : entries) {
        double pixels = 0.0;
        if (e.fixed > 0)
            pixels = e.fixed * scale;
        else if (weightSum > 1e-9)
            pixels = (equalShares ? 1.0 : e.weight) / weightSum * rest;
        const double fraction = extent > 1e-9 ? pixels / extent : 0.0;
        // Children fill the whole content rectangle across the layout direction.
        if (row) {
            e.child->sx1 = pos;
            e.child->sx2 = pos + fraction;
            e.child->sy1 = 0.0;
            e.child->sy2 = 1.0;
        } else {
            e.child->sy1 = pos;
            e.child->sy2 = pos + fraction;
            e.child->sx1 = 0.0;
            e.child->sx2 = 1.0;
        }
        pos += fraction + gap;
    }
}

void GLPanel::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    // The corners are not reordered as in a label: x1 must be left of x2 and y1 above y2, or
    // nothing is laid out or drawn.
    if (!visible || !(x1 < x2) || !(y1 > y2))
        return;
    RunAutoLayout();
    // Children overlap by paint order alone, so the depth test is off while painting and is
    // restored at the end if it was on.
    const bool depth = IsGLSwitchOn(GLSwitch::DepthTest);
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, false);
    if (drawBackground)
        FillColorRect(backgroundColor, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
    // Walks zOrder itself and not a copy, so a child's Draw must not add or remove children of
    // this panel.
    for (int childId : zOrder) {
        GLChildWindow* child = FindChild(childId);
        if (!child || !child->visible)
            continue;
        // Re-established per child: a child may clip itself and switch the test off.
        if (clipChildren)
            ClipToRect(x1 + ox, y1 + oy, x2 + ox, y2 + oy);
        PlaceChild(*child);
        child->Draw(child->x1, child->y1, child->x2, child->y2, ox, oy);
    }
    // Ends before the outline is drawn, so the children's clip does not cut it.
    if (clipChildren)
        EndClip();
    if (drawBorder) {
        const ScreenPixels screen = CurrentScreenPixels();
        // In NDC this is half the border width: 4 pixels on a 1000-pixel screen give 0.004, which
        // is 2 pixels.
        const double i = insetBorder ? borderWidthPx / screen.width : 0.0;
        const double j = insetBorder ? borderWidthPx / screen.height : 0.0;
        DrawRectLoop(focused ? ThemeAccentColor() : borderColor, x1 + ox + i, y1 + oy - j, x2 + ox - i, y2 + oy + j,
            borderWidthPx);
    }
    if (depth)
        SetGLSwitch(GLSwitch::DepthTest, true);
}

// Repeats the placement steps of Draw without painting, so both must keep the same checks and
// order for the children to get the rectangles they were drawn at.
void GLPanel::Layout(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    if (!visible || !(x1 < x2) || !(y1 > y2))
        return;
    RunAutoLayout();
    for (int childId : zOrder) {
        GLChildWindow* child = FindChild(childId);
        if (!child || !child->visible)
            continue;
        PlaceChild(*child);
        child->Layout(child->x1, child->y1, child->x2, child->y2, ox, oy);
    }
}

void GLPanel::DrawInWindow(double ox, double oy)
{
    double l, t, r, b;
    if (FractionRectInWindow(*this, l, t, r, b))
        Draw(l, t, r, b, ox, oy);
}

// Moves the focus through tabOrder on Tab, backwards with Shift. It declines the key when neither
// a usable entry nor the panel itself has the focus, so Tab can go on to other widgets.
bool GLPanel::OnKey(int key, bool shift, bool ctrl, bool alt)
{
    if (key != kKeyTab || ctrl || alt || tabOrder.empty())
        return false;
    const auto usable = [](const GLChildWindow* w) { return w && w->visible && w->active; };
    std::optional<size_t> current;
    for (size_t i = 0; i < tabOrder.size(); ++i) {
        if (usable(tabOrder[i]) && tabOrder[i]->focused) {
            current = i;
            break;
        }
    }
    if (!current && !focused)
        return false;
    const size_t n = tabOrder.size();
    for (size_t step = 0; step < n; ++step) {
        size_t index = 0;
        // With 4 entries and the second focused (index 1), Tab tries 2, 3, 0, 1 and Shift+Tab
        // tries 0, 3, 2, 1. The current entry comes last, so a sole usable entry keeps the focus
        // and still takes the key. Adding n first keeps the unsigned subtraction from wrapping.
        if (current)
            index = shift ? (*current + n - 1 - step) % n : (*current + 1 + step) % n;
        else
            index = shift ? n - 1 - step : step;
        GLChildWindow* candidate = tabOrder[index];
        if (!usable(candidate))
            continue;
        focused = false;
        // Clears hidden and inactive entries as well, so that one of them does not reappear with a
        // stale focus flag.
        for (GLChildWindow* entry : tabOrder)
            if (entry)
                entry->focused = false;
        candidate->focused = true;
        return true;
    }
    return false;
}

// Stops at the first child that takes the event. Each id is looked up again just before its turn,
// so a child removed by an earlier handler is skipped, while the scope keeps removed objects alive
// until the round ends.
template <typename Offer>
bool GLPanel::OfferToChildren(Offer offer)
{
    DispatchScope scope(*this);
    for (int childId : ChildIds()) {
        GLChildWindow* child = FindChild(childId);
        if (child && offer(*child))
            return true;
    }
    return false;
}

bool GLPanel::EventKey(int key, bool shift, bool ctrl, bool alt)
{
    // The panel's own OnKey runs first, so its Tab cycling comes before any child sees the key.
    if (GLChildWindow::EventKey(key, shift, ctrl, alt))
        return true;
    return OfferToChildren([&](GLChildWindow& child) { return child.EventKey(key, shift, ctrl, alt); });
}

bool GLPanel::EventChar(char c)
{
    if (GLChildWindow::EventChar(c))
        return true;
    return OfferToChildren([c](GLChildWindow& child) { return child.EventChar(c); });
}

// Iterates the map directly, so the visitor must not add or remove children. An empty visitor is
// turned away because calling it would throw.
void GLPanel::ForEachChild(std::function<void(GLChildWindow*)> visit)
{
    if (!visit)
        return;
    for (auto& [childId, child] : children)
        visit(child.get());
}

void GLPanel::ForEachChildConst(std::function<void(const GLChildWindow*)> visit) const
{
    if (!visit)
        return;
    for (const auto& [childId, child] : children)
        visit(child.get());
}

void GLPanel::SaveState(json& out, std::function<json(const GLChildWindow*)> saveChild) const
{
    GLChildWindow::SaveState(out, saveChild);
    // When the base leaves the record null, the children are not saved either.
    if (out.is_null())
        return;
    json records = json::array();
    for (const auto& [childId, child] : children) {
        json record = saveChild ? saveChild(child.get()) : SaveChildState(child.get());
        if (record.is_null())
            continue;
        // Gives an entry such as {"key": 3, "state": {...}}, which ApplyState matches by id.
        records.push_back({ { "key", childId }, { "state", std::move(record) } });
    }
    out["children"] = std::move(records);
}

// Restores only children that already exist: unknown ids are skipped and none are created, so the
// owner builds the panel before applying its state. Malformed entries are passed over one by one.
void GLPanel::ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)> applyChild)
{
    GLChildWindow::ApplyState(state, applyChild);
    if (!state.is_object())
        return;
    const auto it = state.find("children");
    if (it == state.end() || !it->is_array())
        return;
    for (const json& element : *it) {
        if (!element.is_object())
            continue;
        const auto key = element.find("key");
        const auto record = element.find("state");
        if (key == element.end() || !key->is_number_integer() || record == element.end() || !record->is_object())
            continue;
        // Tested while still unsigned, because the largest 64-bit value would turn into -1 as
        // int64_t and could match a child with that id.
        if (key->is_number_unsigned() && key->get<uint64_t>() > uint64_t(INT32_MAX))
            continue;
        const int64_t childId = key->is_number_unsigned() ? int64_t(key->get<uint64_t>()) : key->get<int64_t>();
        // Without this check -4294967293 would narrow to 3 and reach the wrong child.
        if (childId < INT32_MIN || childId > INT32_MAX)
            continue;
        GLChildWindow* child = FindChild(int(childId));
        if (!child)
            continue;
        if (applyChild)
            applyChild(child, *record);
        else
            ApplyChildState(child, *record);
    }
}

// Version 1 is accepted because MigrateState can raise it, so the two have to change together.
bool GLPanel::SupportsStateVersion(int savedVersion) const
{
    return savedVersion == 1 || savedVersion == 2;
}

bool GLPanel::MigrateState(json& state, int fromVersion) const
{
    if (fromVersion == 1) {
        // Going from 1 to 2 changes nothing but the number; other versions are left to the base.
        state["state_version"] = 2;
        return true;
    }
    return GLChildWindow::MigrateState(state, fromVersion);
}

// Empty maps are left out, and ApplyExtraState then keeps whatever the panel holds at that time.
void GLPanel::SaveExtraState(json& out) const
{
    if (!autoLayoutWeights.empty())
        out["auto_layout_weights"] = WriteLayoutMap(autoLayoutWeights);
    if (!autoLayoutFixedPx.empty())
        out["auto_layout_fixed_px"] = WriteLayoutMap(autoLayoutFixedPx);
}

void GLPanel::ApplyExtraState(const json& state)
{
    if (!state.is_object())
        return;
    ReadLayoutMap(state, "auto_layout_weights", autoLayoutWeights);
    ReadLayoutMap(state, "auto_layout_fixed_px", autoLayoutFixedPx);
}

// Also true over a visible, active child that reaches beyond the panel's rectangle, so the panel
// still receives the mouse there.
bool GLPanel::HitTest(double x, double y) const
{
    if (ScreenRectContains(x, y))
        return true;
    for (int childId : zOrder) {
        const GLChildWindow* child = FindChild(childId);
        if (child && child->active && child->visible && child->HitTest(x, y))
            return true;
    }
    return false;
}
