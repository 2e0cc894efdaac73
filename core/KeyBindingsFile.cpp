// The bindings file: reading the profile from JSON (binding objects and
// hand-written binding strings), writing it atomically, and the start-up load
// that falls back to the defaults. Relies on nlohmann::json, SDL key names and
// WriteFileAtomic.
#include "core/KeyBindings.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/TextUtil.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using json = nlohmann::json;

// A JSON number that is a whole value within the 32-bit range; anything else
// (fractions, huge values, other types) is refused rather than wrapped.
std::optional<std::int32_t> ToInt32(const json& value)
{
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // The unsigned test has to come first: nlohmann also reports unsigned values as integers, and
    // a value above the signed 64-bit range would turn negative in the branch below and could slip
    // through its range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(kMax))
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < kMin || number > kMax)
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    // A whole value written with a fraction part passes, so 4.0 gives 4 while 4.5 is refused. The
    // range is checked before the cast because converting an out-of-range double to an integer is
    // undefined behaviour.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || number != std::trunc(number) || number < kMin || number > kMax)
            return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

// Compares the lower-cased name with DeviceName for each device from 0 to 4, so reading and
// writing share one set of names. The loop must stay inside that range, since DeviceName answers
// "keyboard" for values outside it. An unknown name gives nullopt and is not taken for the
// keyboard.
std::optional<std::int32_t> DeviceFromName(const std::string& name)
{
    const std::string lowered = ToLower(name);
    for (std::int32_t device = ActionBinding::kKeyboard; device <= ActionBinding::kGamepadAxis; ++device) {
        if (lowered == KeyBindings::DeviceName(device))
            return device;
    }
    return std::nullopt;
}

// The number after "mouse" as atoi would read it (blanks, a sign, digits),
// but clamped instead of overflowing.
std::int64_t LeadingNumberClamped(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Clamping after each digit keeps the product small enough for 64 bits however long the
        // digit run is: 99999999999 stays at 2147483647 once it gets there. Text without digits
        // leaves the value at 0.
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), kLimit);
        ++at;
    }
    return negative ? -value : value;
}

// Strips blanks at both ends only, so key names with inner spaces such as "Left Shift" survive.
// Text made up of blanks alone comes back empty.
std::string TrimParts(const std::string& text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

// Splits the text at each plus sign, collects modifiers in any order and keeps the last other part
// as the key. "Ctrl + Shift + S" sets ctrl and shift and leaves "S" for the key lookup; in "A+B"
// the B wins. Empty parts are skipped.
std::optional<ActionBinding> KeyBindings::ParseBindingString(const std::string& text)
{
    ActionBinding binding;
    std::string keyText;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        const std::string part = TrimParts(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        const std::string lowered = ToLower(part);
        if (lowered == "ctrl" || lowered == "control")
            binding.ctrl = true;
        else if (lowered == "shift")
            binding.shift = true;
        else if (lowered == "alt")
            binding.alt = true;
        else if (!part.empty())
            keyText = part;
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    // Modifiers alone, as in "Ctrl+Shift", do not make a binding.
    if (keyText.empty())
        return std::nullopt;

    const std::string lowered = ToLower(keyText);
    if (lowered == "wheelup") {
        binding.device = ActionBinding::kMouseWheel;
        binding.code = 1;
    } else if (lowered == "wheeldown") {
        binding.device = ActionBinding::kMouseWheel;
        binding.code = -1;
    } else if (lowered.size() > 5 && lowered.rfind("mouse", 0) == 0) {
        binding.device = ActionBinding::kMouseButton;
        // The text counts buttons from 1 and the binding from 0, so "Mouse1" becomes code 0, the
        // left button. The lower bound of 0 means that "Mouse0", a negative number or a suffix
        // without digits also ends up as the left button.
        binding.code = static_cast<std::int32_t>(std::max<std::int64_t>(LeadingNumberClamped(keyText.substr(5)) - 1, 0));
    } else {
        const SDL_Keycode key = SDL_GetKeyFromName(keyText.c_str());
        if (key == SDLK_UNKNOWN)
            return std::nullopt;
        binding.device = ActionBinding::kKeyboard;
        binding.code = static_cast<std::int32_t>(key);
    }
    return binding;
}

// Only "code" is required: a missing device means keyboard and a missing modifier means false, so
// {"code": 97} is key 97 without modifiers. A field that is present with the wrong type rejects
// the whole binding instead of falling back to its default.
std::optional<ActionBinding> KeyBindings::ParseBindingObject(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    ActionBinding binding;
    binding.device = ActionBinding::kKeyboard;
    if (const auto it = object.find("device"); it != object.end()) {
        if (!it->is_string())
            return std::nullopt;
        const std::optional<std::int32_t> device = DeviceFromName(it->get<std::string>());
        if (!device)
            return std::nullopt;
        binding.device = *device;
    }
    const auto code = object.find("code");
    if (code == object.end())
        return std::nullopt;
    const std::optional<std::int32_t> number = ToInt32(*code);
    if (!number)
        return std::nullopt;
    binding.code = *number;
    // Each pair ties a JSON name to the address of the matching flag, so the loop body writes
    // straight into the binding.
    for (const auto& [key, flag] : { std::pair { "ctrl", &binding.ctrl }, std::pair { "shift", &binding.shift },
             std::pair { "alt", &binding.alt } }) {
        const auto it = object.find(key);
        if (it == object.end())
            continue;
        if (!it->is_boolean())
            return std::nullopt;
        *flag = it->get<bool>();
    }
    // Refuses keyboard code 0, which means no key. Code 0 with "mouse_button" passes, because that
    // is the left button.
    if (binding.IsEmpty())
        return std::nullopt;
    return binding;
}

// "display" is there for people reading the file; ParseBindingObject ignores it, so editing it by
// hand changes nothing.
json KeyBindings::BindingToJson(const ActionBinding& binding)
{
    json object = json::object();
    object["alt"] = binding.alt;
    object["code"] = binding.code;
    object["ctrl"] = binding.ctrl;
    object["device"] = DeviceName(binding.device);
    object["display"] = BindingText(binding);
    object["shift"] = binding.shift;
    return object;
}

// Builds a complete profile in a local variable and replaces the current one only at the end, so
// every earlier return or exception leaves the current profile as it was. The action catalogue
// must be registered beforehand, because entries are matched against it.
KeyBindingsLoadResult KeyBindings::LoadDetailed()
{
    const std::string& path = FilePath();
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return KeyBindingsLoadResult::Missing;
    std::ifstream in(path, std::ios::binary);
    // On some platforms a directory can be opened as a stream, hence the separate test.
    if (!in.is_open() || std::filesystem::is_directory(path, error))
        return KeyBindingsLoadResult::Unreadable;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return KeyBindingsLoadResult::Unreadable;

    // The false argument makes a syntax error come back as a discarded value instead of an
    // exception. An empty file ends up here too and counts as malformed.
    const json document = json::parse(buffer.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return KeyBindingsLoadResult::Malformed;

    KeyProfile profile;
    // A missing or unusable schema or profile name does not fail the load; the KeyProfile
    // defaults, 1 and "Default", stay in place.
    if (const auto it = document.find("schema"); it != document.end()) {
        if (const std::optional<std::int32_t> schema = ToInt32(*it))
            profile.schema = *schema;
    }
    if (const auto it = document.find("profile"); it != document.end() && it->is_string())
        profile.name = it->get<std::string>();

    if (const auto actions = document.find("actions"); actions != document.end() && actions->is_object()) {
        for (const auto& [id, list] : actions->items()) {
            // Ids outside the catalogue are skipped, and since Save walks the catalogue, they are
            // gone from the file after the next save. A listed action whose value is not an array
            // gets no entry here and so receives its defaults below.
            if (!FindAction(id) || !list.is_array())
                continue;
            std::vector<ActionBinding> bindings;
            for (const json& element : list) {
                std::optional<ActionBinding> binding;
                if (element.is_string())
                    binding = ParseBindingString(element.get<std::string>());
                else if (element.is_object())
                    binding = ParseBindingObject(element);
                // Unusable elements are dropped and later ones move up: if the first of two is
                // bad, the second becomes Primary.
                if (binding && !binding->IsEmpty())
                    bindings.push_back(*binding);
            }
            // The entry is stored even when the list is empty. That keeps an action the user has
            // unbound from getting its defaults back, since AddMissingDefaults fills in only
            // actions without an entry.
            profile.bindings[id] = std::move(bindings);
        }
    }

    Profile() = std::move(profile);
    // Works on the current profile, so it has to follow the move above.
    AddMissingDefaults();
    return KeyBindingsLoadResult::Loaded;
}

bool KeyBindings::Load()
{
    try {
        return LoadDetailed() == KeyBindingsLoadResult::Loaded;
    } catch (const std::exception& error) {
        // A bad file must never stop the program.
        Log::WriteF(Log::Level::Error, "Input", "KeyBindings::Load failed: %s", error.what());
        return false;
    }
}

// Writes one array for each catalogue action, empty when nothing is bound. Because empty bindings
// are left out, positions can shift: a Secondary behind an empty Primary is read back as Primary.
bool KeyBindings::Save(const std::string& path)
{
    json actions = json::object();
    for (const InputAction& action : Actions()) {
        json list = json::array();
        if (const std::vector<ActionBinding>* bindings = FindProfileBindings(action.id)) {
            for (const ActionBinding& binding : *bindings) {
                if (!binding.IsEmpty())
                    list.push_back(BindingToJson(binding));
            }
        }
        actions[action.id] = std::move(list);
    }
    json document = json::object();
    document["actions"] = std::move(actions);
    document["profile"] = Profile().name;
    // Written as 1 whatever schema number the loaded profile carried.
    document["schema"] = 1;
    return WriteFileAtomic(path, document);
}

void KeyBindings::StartUp(const std::string& filePath)
{
    SetFilePath(filePath);
    // The order matters: AddMissingDefaults and LoadDetailed both need the catalogue, and the
    // defaults must be in the profile before loading, because a failed load leaves them there for
    // the Save at the end.
    RegisterDefaultActions();
    ResetProfile();
    AddMissingDefaults();
    // Starting from Unreadable means that an exception during loading is handled like an
    // unreadable file and leads to the move aside.
    KeyBindingsLoadResult result = KeyBindingsLoadResult::Unreadable;
    try {
        result = LoadDetailed();
    } catch (const std::exception& error) {
        Log::WriteF(Log::Level::Error, "Input", "KeyBindings::Load failed: %s", error.what());
    }
    if (result == KeyBindingsLoadResult::Loaded)
        return;
    // Whatever stands at the path and could not be used (a file that does not
    // parse, cannot be read, or made loading fail) is kept for the user under
    // a name of its own before the defaults are written; when it cannot be
    // moved, the defaults are not written at all.
    if (result != KeyBindingsLoadResult::Missing) {
        std::error_code error;
        const std::filesystem::path aside = MoveAside(filePath, error);
        if (aside.empty()) {
            Log::WriteF(Log::Level::Warning, "Input",
                "Could not move unusable key bindings '%s' aside: %s; the file is left as it is",
                filePath.c_str(), error.message().c_str());
            return;
        }
        Log::WriteF(Log::Level::Warning, "Input", "Key bindings '%s' %s; moved to '%s'", filePath.c_str(),
            result == KeyBindingsLoadResult::Malformed ? "did not parse" : "could not be read", aside.c_str());
    }
    // Reached when there was no file or the unusable one has been moved away; the profile still
    // holds the defaults set up above.
    Save(filePath);
}
