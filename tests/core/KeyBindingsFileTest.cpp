// The bindings file: binding strings and objects, loading with defaults for
// unlisted actions, wrong types, the save/load round trip, and the start-up
// fallback that keeps an unparsable file aside.
#include "support/LogProbe.h"
#include "support/TempHome.h"

#include "core/KeyBindings.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <SDL.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;
using ombrixtest::CountLogLines;
using ombrixtest::ReadFile;
using ombrixtest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Checks how bindings are read from text and JSON, and how the bindings file is loaded, saved and
// replaced. The profile belongs to KeyBindings as static state shared by all tests, so SetUp sets
// the file path, registers the actions, clears the profile and then fills in the defaults. Load
// reads the file into that profile, Save writes it out, and StartUp joins the two and moves an
// unusable file aside. The two Parse tests need no fixture, since they look only at returned
// values.
class KeyBindingsFileTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Only the path is chosen here; the file does not exist until a test or StartUp writes it.
        m_path = (Home().Root() / "state" / "keybindings.json").string();
        KeyBindings::SetFilePath(m_path);
        KeyBindings::RegisterDefaultActions();
        KeyBindings::ResetProfile();
        KeyBindings::AddMissingDefaults();
    }
    const std::string& Path() const { return m_path; }

    // The result is empty both for an unknown action and for one with no bindings. A test that
    // must tell them apart asks FindProfileBindings for a null pointer.
    std::vector<std::string> Texts(const std::string& id) const
    {
        std::vector<std::string> texts;
        if (const auto* bindings = KeyBindings::FindProfileBindings(id)) {
            for (const ActionBinding& binding : *bindings)
                texts.push_back(KeyBindings::BindingText(binding));
        }
        return texts;
    }

    // Writes the text to the path given to SetFilePath, so Load picks it up without an argument.
    bool LoadText(const std::string& text)
    {
        WriteFile(m_path, text);
        return KeyBindings::Load();
    }

private:
    std::string m_path;
};

} // namespace

TEST(KeyBindingStrings, Parse)
{
    struct Case {
        const char* text;
        std::optional<ActionBinding> expected;
    };
    // Mouse buttons count from 1 in text and from 0 in the binding, so "Mouse3" is button 2.
    // Numbers below 1 become button 0, and one too large is held at 2147483647 before the 1 is
    // taken off. In "A+B" the last key wins, and modifiers alone make no binding.
    const Case cases[] = {
        { "Ctrl+P", ActionBinding::Key(SDLK_p, true) },
        { "ctrl + shift + k", ActionBinding::Key(SDLK_k, true, true) },
        { "Control+Shift+K", ActionBinding::Key(SDLK_k, true, true) },
        { " Alt+F10\r\n", ActionBinding::Key(SDLK_F10, false, false, true) },
        { "Shift+PageDown", ActionBinding::Key(SDLK_PAGEDOWN, false, true) },
        { "A+B", ActionBinding::Key(SDLK_b) },
        { "Mouse3", ActionBinding::Mouse(2) },
        { "mouse1", ActionBinding::Mouse(0) },
        { "mouse0", ActionBinding::Mouse(0) },
        { "Shift+MOUSE-4", ActionBinding::Mouse(0, false, true) },
        { "mouse99999999999999999999", ActionBinding::Mouse(2147483646) },
        { "WheelDown", ActionBinding::Wheel(-1) },
        { "alt+wheelup", ActionBinding::Wheel(1, false, false, true) },
        { "Alt", std::nullopt },
        { "Ctrl+Shift", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "NoSuchKeyName", std::nullopt },
        { "mouse", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<ActionBinding> parsed = KeyBindings::ParseBindingString(c.text);
        // An assertion and not an expectation, because the lines below dereference both optionals.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.text << " -> " << KeyBindings::BindingText(*parsed);
        }
    }
}

TEST(KeyBindingObjects, Parse)
{
    struct Case {
        const char* json;
        std::optional<ActionBinding> expected;
    };
    // A missing device means the keyboard, and 119 is SDLK_w. 119.0 is a whole number and passes,
    // 119.5 does not. Codes outside 32 bits are refused rather than cut down: 4294967296 would
    // otherwise turn into 0. Code 0 is valid for a mouse button but means no key on the keyboard.
    const Case cases[] = {
        { R"({"device":"MOUSE_WHEEL","code":1})", ActionBinding::Wheel(1) },
        { R"({"device":"mouse_button","code":0,"shift":true})", ActionBinding::Mouse(0, false, true) },
        { R"({"code":119,"ctrl":true,"alt":false,"display":"anything"})", ActionBinding::Key(SDLK_w, true) },
        { R"({"device":"gamepad_axis","code":2})", ActionBinding { ActionBinding::kGamepadAxis, 2 } },
        { R"({"device":"keyboard","code":119.0})", ActionBinding::Key(SDLK_w) },
        { R"({"device":"touch","code":1})", std::nullopt },
        { R"({"device":3,"code":1})", std::nullopt },
        { R"({"code":"119"})", std::nullopt },
        { R"({"code":119.5})", std::nullopt },
        { R"({"code":1e20})", std::nullopt },
        { R"({"code":4294967296})", std::nullopt },
        { R"({"code":18446744073709551615})", std::nullopt },
        { R"({"code":-2147483649})", std::nullopt },
        { R"({"code":119,"ctrl":"yes"})", std::nullopt },
        { R"({"code":0})", std::nullopt },
        { R"({"device":"keyboard"})", std::nullopt },
        { R"([119])", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<ActionBinding> parsed = KeyBindings::ParseBindingObject(json::parse(c.json));
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.json;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.json;
        }
    }
}

TEST_F(KeyBindingsFileTest, ListedActionsReplaceDefaultsOthersKeepThem)
{
    // One file with four situations: a list that replaces the default, an empty list that unbinds,
    // an action that is not registered, and a bare string in place of a list.
    ASSERT_TRUE(LoadText(R"({"actions":{"Pause":["Ctrl+P"],"Stop":[],"NotAnAction":["W"],"Guard":"G"}})"));
    EXPECT_EQ(Texts("Pause"), std::vector<std::string> { "Ctrl+P" });
    EXPECT_TRUE(Texts("Stop").empty());
    EXPECT_EQ(Texts("Guard"), std::vector<std::string> { "G" });
    EXPECT_EQ(Texts("CameraForward"), (std::vector<std::string> { "W", "Up" }));
    EXPECT_EQ(KeyBindings::FindProfileBindings("NotAnAction"), nullptr);
    // The file gives neither schema nor profile name, so both take their defaults.
    EXPECT_EQ(KeyBindings::Profile().schema, 1);
    EXPECT_EQ(KeyBindings::Profile().name, "Default");

    ASSERT_TRUE(KeyBindings::Save(Path()));
    const json saved = json::parse(ReadFile(Path()));
    EXPECT_FALSE(saved["actions"].contains("NotAnAction"));
    // The empty list must be written out; if Stop were left out of the file, the next load would
    // give it its default binding again.
    EXPECT_EQ(saved["actions"]["Stop"], json::array());
    // Actions the file did not list are saved too, so this number changes whenever a registered
    // action is added or removed.
    EXPECT_EQ(saved["actions"].size(), 59u);
}

TEST_F(KeyBindingsFileTest, WrongTypesAreSkippedNeverThrown)
{
    struct Case {
        const char* text;
        bool loads;
        std::vector<std::string> pause;
    };
    // A wrong type costs just the value it stands in: of the six items listed for Pause, "Ctrl+P"
    // survives. Button code -7 is kept and shown as "Mouse-6", since the text adds 1. A root that
    // is not an object, or text that does not parse, fails the load.
    const Case cases[] = {
        { R"({"schema":"x","profile":5,"actions":[]})", true, { "Space" } },
        { R"({"schema":99999999999,"actions":{"Pause":[5,null,true,{"code":true},"Ctrl+P",[]]}})", true, { "Ctrl+P" } },
        { R"({"actions":{"Pause":[{"device":"mouse_button","code":-7}]}})", true, { "Mouse-6" } },
        { R"({"actions":null})", true, { "Space" } },
        { R"([1,2])", false, { "Space" } },
        { R"("text")", false, { "Space" } },
        { R"({"actions":)", false, { "Space" } },
        { "", false, { "Space" } },
    };
    for (const Case& c : cases) {
        KeyBindings::ResetProfile();
        KeyBindings::AddMissingDefaults();
        // A marker: a successful load turns the name into "Default", because no row holds a usable
        // one, while a failed load must leave it alone.
        KeyBindings::Profile().name = "Before";
        bool loaded = false;
        EXPECT_NO_THROW(loaded = LoadText(c.text)) << c.text;
        EXPECT_EQ(loaded, c.loads) << c.text;
        EXPECT_EQ(KeyBindings::Profile().name, c.loads ? "Default" : "Before") << c.text;
        EXPECT_EQ(Texts("Pause"), c.pause) << c.text;
    }
    EXPECT_EQ(KeyBindings::Profile().schema, 1);
}

TEST_F(KeyBindingsFileTest, SaveAndLoadRoundTrip)
{
    auto& bindings = KeyBindings::Profile().bindings;
    // The empty binding in front must be dropped on saving, which moves Mouse(0) to index 0 in the
    // file.
    bindings["Select"] = { ActionBinding {}, ActionBinding::Mouse(0), ActionBinding::Mouse(4, true) };
    bindings["Pause"] = { ActionBinding::Key(SDLK_PLUS, true, true, true), ActionBinding::Wheel(-1, false, true) };
    bindings["ToggleConsole"] = { ActionBinding { ActionBinding::kGamepadButton, 3 },
        ActionBinding { ActionBinding::kGamepadAxis, 1, false, false, true } };
    KeyBindings::Profile().name = "Mine";
    ASSERT_TRUE(KeyBindings::Save(Path()));
    // A separate copy taken before the reset below, without the placeholder, to compare with what
    // comes back.
    const KeyProfile expected = [] {
        KeyProfile profile = KeyBindings::Profile();
        profile.bindings["Select"].erase(profile.bindings["Select"].begin()); // the empty placeholder is not saved
        return profile;
    }();

    const std::string text = ReadFile(Path());
    EXPECT_NE(text.find(R"("display": "Mouse1")"), std::string::npos);
    // The plus key itself after three modifiers: the last "+" is the key and the one before it the
    // separator.
    EXPECT_NE(text.find(R"("display": "Ctrl+Shift+Alt++")"), std::string::npos);
    const json document = json::parse(text);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["profile"], "Mine");
    EXPECT_EQ(document["actions"]["Select"][0],
        json::parse(R"({"alt":false,"code":0,"ctrl":false,"device":"mouse_button","display":"Mouse1","shift":false})"));
    // nlohmann's json keeps object keys sorted, which puts actions before profile and profile
    // before schema.
    EXPECT_LT(text.find("\"actions\""), text.find("\"profile\""));
    EXPECT_LT(text.find("\"profile\""), text.find("\"schema\""));

    // Emptied without restoring the defaults, so the bindings compared below cannot be left over
    // from before the save.
    KeyBindings::ResetProfile();
    ASSERT_TRUE(KeyBindings::Load());
    EXPECT_EQ(KeyBindings::Profile().name, "Mine");
    EXPECT_EQ(KeyBindings::Profile().bindings, expected.bindings);

    // A stale display text is ignored on reading and regenerated on saving.
    json edited = document;
    // Device and code still say button 0, so the binding stays Mouse1 whatever this text holds.
    edited["actions"]["Select"][0]["display"] = "stale";
    WriteFile(Path(), edited.dump());
    ASSERT_TRUE(KeyBindings::Load());
    ASSERT_TRUE(KeyBindings::Save(Path()));
    EXPECT_EQ(json::parse(ReadFile(Path()))["actions"]["Select"][0]["display"], "Mouse1");
}

TEST_F(KeyBindingsFileTest, LoadFailureLeavesTheProfile)
{
    // Serves as a marker: if a failing load restored the defaults, "Space" would be back in the
    // check at the end.
    KeyBindings::Profile().bindings["Pause"].clear();
    EXPECT_FALSE(KeyBindings::Load()) << "missing file";
    EXPECT_EQ(KeyBindings::LoadDetailed(), KeyBindingsLoadResult::Missing);
    // A folder at the file's path exists but cannot be read as a file, which separates Unreadable
    // from Missing.
    fs::create_directories(Path());
    EXPECT_EQ(KeyBindings::LoadDetailed(), KeyBindingsLoadResult::Unreadable);
    EXPECT_TRUE(Texts("Pause").empty());
}

TEST_F(KeyBindingsFileTest, StartUpWritesDefaultsAndKeepsABadFileAside)
{
    // Missing: the defaults are written.
    KeyBindings::StartUp(Path());
    ASSERT_TRUE(fs::exists(Path()));
    EXPECT_EQ(json::parse(ReadFile(Path()))["actions"]["CameraForward"].size(), 2u);
    EXPECT_EQ(Texts("Select"), std::vector<std::string> { "Mouse1" });

    // Present and valid: loaded, the file is left as it is.
    WriteFile(Path(), R"({"actions":{"Pause":["P"]}})");
    KeyBindings::StartUp(Path());
    EXPECT_EQ(Texts("Pause"), std::vector<std::string> { "P" });
    // Compared as raw text, since a rewrite with the defaults filled in would still parse and bind
    // Pause to P.
    EXPECT_EQ(ReadFile(Path()), R"({"actions":{"Pause":["P"]}})");

    // Does not parse: moved aside, then the defaults are written.
    WriteFile(Path(), "{ \"actions\": { \"Pause\": [\"P\"] ");
    KeyBindings::StartUp(Path());
    // The text is kept exactly, so a user can still repair a hand-edited file.
    EXPECT_EQ(ReadFile(Path() + ".bad"), "{ \"actions\": { \"Pause\": [\"P\"] ");
    EXPECT_EQ(Texts("Pause"), std::vector<std::string> { "Space" });
    // The file written in its place must be one that Load accepts.
    EXPECT_TRUE(KeyBindings::Load());
    EXPECT_EQ(KeyBindings::FilePath(), Path());
}

TEST_F(KeyBindingsFileTest, EveryUnusableFileIsKeptUnderANameOfItsOwn)
{
    // Two bad files in a row, then something that cannot be read at all.
    WriteFile(Path(), "first bad");
    KeyBindings::StartUp(Path());
    WriteFile(Path(), "second bad");
    KeyBindings::StartUp(Path());
    // The previous StartUp left a good file here, which has to go before a folder can take its
    // name.
    fs::remove(Path());
    WriteFile(fs::path(Path()) / "inside", "a folder where the file should be");
    KeyBindings::StartUp(Path());

    // The first free name is used, counting ".bad", ".bad.1", ".bad.2", so a later bad file does
    // not overwrite an earlier one.
    EXPECT_EQ(ReadFile(Path() + ".bad"), "first bad");
    EXPECT_EQ(ReadFile(Path() + ".bad.1"), "second bad");
    // The folder is moved as a whole, with its contents.
    EXPECT_EQ(ReadFile(fs::path(Path() + ".bad.2") / "inside"), "a folder where the file should be");
    ASSERT_TRUE(fs::is_regular_file(Path()));
    EXPECT_EQ(json::parse(ReadFile(Path()))["actions"]["Select"][0]["display"], "Mouse1");
}

TEST_F(KeyBindingsFileTest, ABadFileThatCannotBeMovedAsideIsNeverOverwritten)
{
    // Takes all the names StartUp may use: copy 0 is ".bad" without a number, and the last is
    // ".bad." followed by kMaxAsideCopies - 1.
    for (int copy = 0; copy < kMaxAsideCopies; ++copy)
        WriteFile(Path() + (copy == 0 ? std::string(".bad") : ".bad." + std::to_string(copy)), "older copy");
    WriteFile(Path(), "newest bad");
    Log::Clear();
    KeyBindings::StartUp(Path());
    // With no free name left, writing the defaults would destroy the only copy of this text, so
    // the file stays as it is.
    EXPECT_EQ(ReadFile(Path()), "newest bad");
    EXPECT_EQ(ReadFile(Path() + ".bad." + std::to_string(kMaxAsideCopies - 1)), "older copy");
    // The search stops at the limit and does not go on to a higher number.
    EXPECT_FALSE(fs::exists(Path() + ".bad." + std::to_string(kMaxAsideCopies)));
    EXPECT_EQ(CountLogLines("Could not move unusable key bindings '" + Path() + "' aside"), 1);
    // The defaults still apply for this run.
    EXPECT_EQ(Texts("Select"), std::vector<std::string> { "Mouse1" });
}
