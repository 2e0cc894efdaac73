// Widget state records: the base SaveState, ApplyState and MigrateState of
// GLChildWindow, the child save/apply functions and the UTF-8 clean-up that
// keeps records writable. Relies on the JSON library and the core's log.
#include "widgets/WidgetState.h"

#include "core/Core.h"
#include "widgets/GLChildWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

using json = nlohmann::json;

// Reads state[key] into field when the key is present, not null and
// convertible; a conversion error leaves the field as it was.
template <typename T>
void ReadIfConvertible(const json& state, const char* key, T& field)
{
    if (!state.is_object())
        return;
    const auto it = state.find(key);
    if (it == state.end() || it->is_null())
        return;
    try {
        field = it->get<T>();
    } catch (const json::exception&) {
    }
}

// The saved "state_version" as an int (a fraction is cut to its whole part);
// anything else (missing, text, a number beyond int's range) counts as 1.
int SavedVersionOf(const json& state)
{
    if (!state.is_object())
        return 1;
    const auto it = state.find("state_version");
    if (it == state.end())
        return 1;
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    // The library's is_number_integer() is also true for unsigned values, so this test has to come
    // first; a huge unsigned number read as int64_t would wrap to a negative one. A saved
    // 3000000000 exceeds int's range and gives 1.
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        return value <= static_cast<uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(value) : 1;
    }
    if (it->is_number_integer()) {
        const int64_t value = it->get<int64_t>();
        return value >= low && value <= high ? static_cast<int>(value) : 1;
    }
    // Truncation comes before the range check, so 2.9 gives 2 and 2147483647.5 still passes as
    // 2147483647. NaN and infinity fail isfinite and give 1, which keeps the cast to int defined.
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        return std::isfinite(value) && value >= low && value <= high
            ? static_cast<int>(value)
            : 1;
    }
    return 1;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
size_t ValidSequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    // low and high bound only the second byte, where the lead byte decides what is legal; later
    // bytes take the full 0x80 to 0xBF range.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form of a code point under
        // U+0800. The 0xF0 case below does the same for code points under U+10000, and 0xF4 stops
        // at U+10FFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below, which index up to i + length - 1. A sequence cut off by the
    // end of the text counts as invalid.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

// The base part never calls the child callback. Its keys are written before SaveExtraState runs,
// so that call receives a record already holding id, type and version.
void GLChildWindow::SaveState(json& out, std::function<json(const GLChildWindow*)>) const
{
    if (!HasState()) {
        out = nullptr;
        return;
    }
    const uint32_t flags = StateFlags();
    out["id"] = static_cast<uint64_t>(id);
    out["type"] = StateTypeName();
    out["state_version"] = StateVersion();
    if (flags & 1) {
        out["sx1"] = sx1;
        out["sy1"] = sy1;
        out["sx2"] = sx2;
        out["sy2"] = sy2;
    }
    if (flags & 2)
        out["active"] = active;
    if (flags & 4)
        out["visible"] = visible;
    if (flags & 8)
        out["debug_overlay"] = debug_overlay;
    if (flags & 16)
        SaveExtraState(out);
}

// Position and flags are restored whatever version the record has; only the extra state depends on
// the version. Each field is read on its own, so one bad value does not stop the others.
void GLChildWindow::ApplyState(const json& state, std::function<void(GLChildWindow*, const json&)>)
{
    const uint32_t flags = StateFlags();
    if (flags & 1) {
        ReadIfConvertible(state, "sx1", sx1);
        ReadIfConvertible(state, "sy1", sy1);
        ReadIfConvertible(state, "sx2", sx2);
        ReadIfConvertible(state, "sy2", sy2);
    }
    if (flags & 2)
        ReadIfConvertible(state, "active", active);
    if (flags & 4)
        ReadIfConvertible(state, "visible", visible);
    if (flags & 8)
        ReadIfConvertible(state, "debug_overlay", debug_overlay);

    const int savedVersion = SavedVersionOf(state);
    if (!(flags & 16))
        return;
    if (savedVersion == StateVersion()) {
        ApplyExtraState(state);
        return;
    }
    // Migration edits the record, and the caller's is const, so it works on a copy. If
    // MigrateState returns false the copy is dropped and the extra state stays as it was.
    json copy = state;
    if (MigrateState(copy, savedVersion)) {
        Core::Printf("(II) GLChildWindow::ApplyState() migrated widget state type='%s' id=%lu from v%d to v%d\n",
            StateTypeName(), static_cast<unsigned long>(id), savedVersion, StateVersion());
        ApplyExtraState(copy);
    } else {
        Core::Printf("(WW) GLChildWindow::ApplyState() skipped incompatible widget state type='%s' id=%lu saved_v=%d "
                     "current_v=%d\n",
            StateTypeName(), static_cast<unsigned long>(id), savedVersion, StateVersion());
    }
}

// This base version converts no data: it asks SupportsStateVersion and, if accepted, stamps the
// current version on the record.
bool GLChildWindow::MigrateState(json& state, int fromVersion) const
{
    const bool ok = SupportsStateVersion(fromVersion);
    // Indexing by key turns a null value into an object but throws on an array, string or number,
    // hence the type test.
    if (ok && (state.is_object() || state.is_null()))
        state["state_version"] = StateVersion();
    return ok;
}

WidgetStateJson SaveChildState(const GLChildWindow* child)
{
    if (!child || !child->HasState())
        return nullptr;
    json record = nullptr;
    // Passing this function as the callback lets a container save its children through the same
    // null check and text clean-up.
    child->SaveState(record, SaveChildState);
    MakeJsonTextValid(record);
    return record;
}

void ApplyChildState(GLChildWindow* child, const WidgetStateJson& state)
{
    if (child)
        child->ApplyState(state, ApplyChildState);
}

bool IsJsonInteger(const json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

int32_t JsonToInt32(const json& value)
{
    // Unsigned values are capped separately, since one above INT64_MAX would turn negative as
    // int64_t and clamp to the wrong end. 3000000000 becomes 2147483647. A string or null makes
    // get() throw, so the value should pass IsJsonInteger first.
    if (value.is_number_unsigned())
        return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX));
    return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX));
}

std::string ToValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = ValidSequenceLength(text, i);
        if (length == 0) {
            // These three bytes are U+FFFD in UTF-8. Only one input byte is skipped, so a valid
            // character right after a bad byte survives; a text ending in the cut-off pair E2 82
            // yields two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

void MakeJsonTextValid(json& value)
{
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        std::string valid = ToValidUtf8(text);
        if (valid != text)
            text = std::move(valid);
    } else if (value.is_array()) {
        for (auto& element : value)
            MakeJsonTextValid(element);
    } else if (value.is_object()) {
        // Keys cannot be renamed in place, so the object is rebuilt.
        json cleaned = json::object();
        for (auto& [key, element] : value.items()) {
            MakeJsonTextValid(element);
            // Two keys that differ only in invalid bytes can clean to the same text; the element
            // visited last then replaces the earlier one.
            cleaned[ToValidUtf8(key)] = std::move(element);
        }
        value = std::move(cleaned);
    }
}
