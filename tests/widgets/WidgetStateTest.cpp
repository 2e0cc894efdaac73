// Widget state records: what the base saves, how records with missing keys,
// nulls, wrong types and other versions are applied, and that text that is
// not valid UTF-8 never makes a record unwritable.
#include "support/LogProbe.h"
#include "core/Log.h"
#include "widgets/GLChildWindow.h"
#include "widgets/WidgetState.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>

using ombrixtest::CountLogLines;

namespace {

using json = nlohmann::json;

// Saves only a class key "label" at version 2 and can read version 1 records,
// whose key was "old_label".
class VersionedWidget : public GLChildWindow {
public:
    uint32_t StateFlags() const override { return flags; }
    int StateVersion() const override { return 2; }
    bool SupportsStateVersion(int savedVersion) const override { return savedVersion == 1 || savedVersion == 2; }
    // Renames the key inside the record itself, so ApplyExtraState has to know just the current
    // name: {"old_label": "then"} becomes {"label": "then"}. The base then decides the result.
    bool MigrateState(json& state, int fromVersion) const override
    {
        if (fromVersion == 1 && state.is_object() && state.contains("old_label")) {
            state["label"] = state["old_label"];
            state.erase("old_label");
        }
        return GLChildWindow::MigrateState(state, fromVersion);
    }
    void SaveExtraState(json& out) const override { out["label"] = label; }
    void ApplyExtraState(const json& state) override
    {
        // contains comes first because operator[] on a const json must not be given a missing key.
        // A label of another type is ignored.
        if (state.contains("label") && state["label"].is_string())
            label = state["label"].get<std::string>();
    }

    // 31 sets the bits 1, 2, 4, 8 and 16. In the tests below 16 selects the class key, 2 selects
    // active and 8 debug_overlay.
    uint32_t flags { 31 };
    std::string label { "start" };
};

class StatelessWidget : public GLChildWindow {
public:
    // Zero flags make the widget stateless: saving gives null and applying leaves it as it was.
    uint32_t StateFlags() const override { return 0; }
};

TEST(WidgetState, BaseRecordHoldsIdentityGeometryAndFlags)
{
    GLChildWindow widget;
    widget.id = 77;
    widget.sx1 = 0.25;
    widget.sy2 = 0.5;
    widget.visible = false;
    widget.debug_overlay = true;
    const json record = SaveChildState(&widget);
    const json expected = { { "id", 77u }, { "type", "widget" }, { "state_version", 1 }, { "sx1", 0.25 },
        { "sy1", 0.0 }, { "sx2", 1.0 }, { "sy2", 0.5 }, { "active", true }, { "visible", false },
        { "debug_overlay", true } };
    EXPECT_EQ(record, expected);
    // Needed besides the comparison, since nlohmann::json treats signed and unsigned numbers of
    // equal value as equal.
    EXPECT_TRUE(record["id"].is_number_unsigned());
}

TEST(WidgetState, FlagsSelectThePartsSaved)
{
    VersionedWidget widget;
    widget.id = 3;
    widget.flags = 16;
    widget.label = "x";
    // id, type and state_version are written although their presence is not asked for by bit 16.
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(SaveChildState(&widget), (json { { "id", 3u }, { "type", "widget" }, { "state_version", 2 }, { "label", "x" } }));
    widget.flags = 2 | 8;
    EXPECT_EQ(SaveChildState(&widget),
        (json { { "id", 3u }, { "type", "widget" }, { "state_version", 2 }, { "active", true }, { "debug_overlay", false } }));
}

TEST(WidgetState, StatelessOrMissingChildGivesNull)
{
    StatelessWidget stateless;
    EXPECT_TRUE(SaveChildState(&stateless).is_null());
    EXPECT_TRUE(SaveChildState(nullptr).is_null());

    // Applying anything to a stateless widget changes nothing.
    stateless.sx1 = 0.5;
    ApplyChildState(&stateless, json { { "sx1", 0.1 }, { "active", false } });
    EXPECT_EQ(stateless.sx1, 0.5);
    EXPECT_TRUE(stateless.active);
}

TEST(WidgetState, MalformedValuesLeaveTheirFieldUnchanged)
{
    // Keys are judged one by one: with sx1 as the string "0.9" the widget keeps 0.1, while sy1 0.6
    // and visible false from the same record still arrive.
    struct Case {
        const char* name;
        json record;
        double sx1;
        double sy1;
        bool active;
        bool visible;
    } cases[] = {
        { "all keys missing", json::object(), 0.1, 0.2, true, true },
        { "nulls", { { "sx1", nullptr }, { "active", nullptr } }, 0.1, 0.2, true, true },
        { "string geometry, rest applied", { { "sx1", "0.9" }, { "sy1", 0.6 }, { "visible", false } }, 0.1, 0.6, true, false },
        { "number for a flag", { { "active", 0 }, { "sx1", 0.3 } }, 0.3, 0.2, true, true },
        { "object and array values", { { "sx1", json::object() }, { "sy1", json::array() } }, 0.1, 0.2, true, true },
        { "not an object at all", json::array({ 1, 2 }), 0.1, 0.2, true, true },
        { "plain number record", json(5), 0.1, 0.2, true, true },
        { "null record", json(), 0.1, 0.2, true, true },
        { "well formed", { { "sx1", 0.4 }, { "sy1", 0.45 }, { "active", false }, { "visible", false } }, 0.4, 0.45, false, false },
    };
    for (const Case& c : cases) {
        GLChildWindow widget;
        // Starting values other than the default 0.0 tell an untouched field from one reset to its
        // default.
        widget.sx1 = 0.1;
        widget.sy1 = 0.2;
        // Converting a nlohmann::json value to an incompatible type throws, so a wrong type has to
        // be caught before it gets out of the apply.
        EXPECT_NO_THROW(ApplyChildState(&widget, c.record)) << c.name;
        EXPECT_EQ(widget.sx1, c.sx1) << c.name;
        EXPECT_EQ(widget.sy1, c.sy1) << c.name;
        EXPECT_EQ(widget.active, c.active) << c.name;
        EXPECT_EQ(widget.visible, c.visible) << c.name;
    }
}

TEST(WidgetState, VersionsDecideWhetherClassKeysApply)
{
    // A version that is not a number or does not fit an int counts as 1, so old_label is migrated.
    // 4294967298 is 2^32 + 2: cut to 32 bits it would pass as version 2, no migration would run
    // and the label would stay "start". Converting 1e10 to a 32-bit int is undefined behaviour, so
    // the range matters before the cast.
    struct Case {
        const char* name;
        json record;
        std::string label;
        int migratedLines;
        int skippedLines;
    } cases[] = {
        { "current version", { { "state_version", 2 }, { "label", "now" } }, "now", 0, 0 },
        { "missing version counts as 1 and migrates", { { "old_label", "then" } }, "then", 1, 0 },
        { "null version counts as 1", { { "state_version", nullptr }, { "old_label", "n" } }, "n", 1, 0 },
        { "string version counts as 1", { { "state_version", "2" }, { "old_label", "s" } }, "s", 1, 0 },
        { "unsupported version skips the class keys", { { "state_version", 7 }, { "label", "no" } }, "start", 0, 1 },
        { "whole float version", { { "state_version", 2.0 }, { "label", "f" } }, "f", 0, 0 },
        { "float beyond int counts as 1", { { "state_version", 1e10 }, { "old_label", "h" } }, "h", 1, 0 },
        { "negative float beyond int counts as 1", { { "state_version", -1e10 }, { "old_label", "m" } }, "m", 1, 0 },
        { "integer beyond int counts as 1", { { "state_version", 4294967298LL }, { "old_label", "i" } }, "i", 1, 0 },
        { "unsigned beyond int counts as 1", { { "state_version", 18446744073709551615ULL }, { "old_label", "u" } },
            "u", 1, 0 },
        { "infinity counts as 1", { { "state_version", std::numeric_limits<double>::infinity() }, { "old_label", "n" } },
            "n", 1, 0 },
    };
    for (const Case& c : cases) {
        // The expected counts are per case, so lines logged by the previous case must go first.
        Log::Clear();
        VersionedWidget widget;
        widget.id = 12;
        ApplyChildState(&widget, c.record);
        EXPECT_EQ(widget.label, c.label) << c.name;
        EXPECT_EQ(CountLogLines("(II) GLChildWindow::ApplyState() migrated widget state type='widget' id=12 from v1 to v2"),
            c.migratedLines)
            << c.name;
        EXPECT_EQ(CountLogLines("(WW) GLChildWindow::ApplyState() skipped incompatible widget state type='widget' id=12 "
                                "saved_v=7 current_v=2"),
            c.skippedLines)
            << c.name;
    }
}

TEST(WidgetState, BaseClassWithAnotherVersionKeepsGeometryAndWarns)
{
    Log::Clear();
    GLChildWindow widget;
    widget.id = 4;
    // An unsupported version does not block the base fields: geometry and visibility are applied,
    // and the warning is logged even though this record holds no class key.
    ApplyChildState(&widget, json { { "state_version", 7 }, { "sx2", 0.75 }, { "visible", false } });
    EXPECT_EQ(widget.sx2, 0.75);
    EXPECT_FALSE(widget.visible);
    EXPECT_EQ(CountLogLines("skipped incompatible widget state type='widget' id=4 saved_v=7 current_v=1"), 1);
}

TEST(WidgetState, InvalidUtf8IsReplacedSoRecordsAlwaysSerialise)
{
    VersionedWidget widget;
    // Three kinds of bad input: a byte that never occurs in UTF-8, a lead byte followed by "(",
    // and a three-byte character cut after two bytes. The "(" survives, so four bytes are
    // replaced.
    widget.label = std::string("ok\xFF") + "\xC3(" + "\xE2\x82";
    const json record = SaveChildState(&widget);
    std::string text;
    // By default dump() throws on a string that is not valid UTF-8.
    ASSERT_NO_THROW(text = record.dump());
    EXPECT_EQ(record["label"].get<std::string>(), "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WidgetState, ToValidUtf8KeepsValidTextAndReplacesEachBadByte)
{
    // This is U+FFFD in UTF-8. It stands in for one bad byte, not for one broken character: the
    // surrogate ED A0 80 gives three, and F4 90 80 80 gives four, because after F4 the second byte
    // may not exceed 8F.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        { "ascii", "plain", "plain" },
        { "two, three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "lone continuation byte", "a\x80" "b", "a" + replacement + "b" },
        { "overlong encoding", "\xC0\xAF", replacement + replacement },
        { "surrogate", "\xED\xA0\x80", replacement + replacement + replacement },
        { "truncated at the end", "x\xF0\x9F\x98", "x" + replacement + replacement + replacement },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToValidUtf8(c.in), c.out) << c.name;
}

TEST(WidgetState, MakeJsonTextValidCleansNestedStringsAndKeys)
{
    // The braces build an object whose first value is an array and whose second is a nested
    // object, so the bad bytes sit in a key, an array element and an inner value.
    json value = { { "a\xFF", { "x\xFE", 1 } }, { "b", { { "c", "\xC3" } } } };
    MakeJsonTextValid(value);
    ASSERT_NO_THROW((void)value.dump());
    // Looking up the cleaned name shows that the key was changed too: operator[] would insert null
    // for a missing key, and the comparison would fail.
    EXPECT_EQ(value["a\xEF\xBF\xBD"][0], "x\xEF\xBF\xBD");
    EXPECT_EQ(value["b"]["c"], "\xEF\xBF\xBD");
}

} // namespace
