// The single-line text field: editing by key sequences, paste filtering and
// limits, the masked field's clipboard and saved-state rules, caret placement
// by the mouse and the saved-state migration.
#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"
#include "widgets/KeySequence.h"

#include "widgets/GLTextInput.h"
#include "widgets/WidgetState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ombrixtest;

namespace {

using json = nlohmann::json;

// Drives one text field through its key, character, mouse and saved-state entry points and checks
// its text, caret and selection. The field's callbacks log each reported change and each clipboard
// write, so a test can also prove that nothing was reported. The surroundings, such as the
// clipboard, the mouse and the Shift state, are set through env.
class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = CreateGLTextInput(7);
        input->Init();
        input->focused = true;
        input->on_change.push_back([this](const std::string& t) { changes.push_back(t); });
        input->on_clipboard.push_back([this](const std::string& t) { clipboardEvents.push_back(t); });
    }
    void TearDown() override { input->Deinit(); }

    // SetText with false does not reach on_change, so loading a text adds nothing to changes.
    // Unlike the log in the text area's tests, this one is not cleared here; a test that counts
    // changes clears it itself.
    void Start(const std::string& text, int caret)
    {
        input->SetText(text, false);
        input->MoveCaret(caret, false);
    }

    ToolkitTestEnv env;
    std::unique_ptr<GLTextInput> input;
    std::vector<std::string> changes;
    std::vector<std::string> clipboardEvents;
};

// One row of the key table. expectLo and expectHi are the bounds of the selection and both equal
// the caret when nothing is selected.
struct EditCase {
    const char* name;
    std::string text;
    int caret;
    int maxLength;
    bool readOnly;
    std::optional<std::string> clipboard;
    std::string keys;
    std::string expectText;
    int expectCaret;
    int expectLo;
    int expectHi;
    int expectChanges;
};

TEST_F(TextInputTest, KeySequences)
{
    const std::optional<std::string> none;
    // Left after selecting 2 to 4 goes to 3, one byte before the caret, and not to the selection's
    // start. "defgh" pasted behind "abc" with a limit of 5 has room for 2 bytes and gives "abcde".
    // Replacing a selection by typing or pasting counts as one change, not as an erasure and an
    // insertion.
    const EditCase cases[] = {
        { "shift right twice selects two bytes", "abcdef", 2, 256, false, none, "S-Right S-Right", "abcdef", 4, 2, 4, 0 },
        { "left collapses a selection one byte left of the caret", "abcdef", 2, 256, false, none,
            "S-Right S-Right Left", "abcdef", 3, 3, 3, 0 },
        { "shift end selects to the end", "abc", 1, 256, false, none, "S-End", "abc", 3, 1, 3, 0 },
        { "shift home from the end selects everything", "abc", 3, 256, false, none, "S-Home", "abc", 0, 0, 3, 0 },
        { "ctrl left moves one byte (no word moves)", "ab cd", 5, 256, false, none, "C-Left C-Left", "ab cd", 3, 3, 3, 0 },
        { "right stops at the end", "ab", 1, 256, false, none, "Right Right Right", "ab", 2, 2, 2, 0 },
        { "backspace at the start does nothing", "abc", 0, 256, false, none, "BS", "abc", 0, 0, 0, 0 },
        { "delete at the end does nothing", "abc", 3, 256, false, none, "Del", "abc", 3, 3, 3, 0 },
        { "backspace erases before the caret", "abc", 2, 256, false, none, "BS", "ac", 1, 1, 1, 1 },
        { "delete erases at the caret", "abc", 1, 256, false, none, "Del", "ac", 1, 1, 1, 1 },
        { "backspace erases a selection", "abcdef", 1, 256, false, none, "S-Right S-Right BS", "adef", 1, 1, 1, 1 },
        { "typing replaces ctrl+a's selection", "abc", 0, 256, false, none, "C-a 'x'", "x", 1, 1, 1, 1 },
        { "typing into a full field drops the byte", "abc", 3, 3, false, none, "'d'", "abc", 3, 3, 3, 0 },
        { "typing over a selection in a full field", "abc", 3, 3, false, none, "S-Left 'd'", "abd", 3, 3, 3, 1 },
        { "paste drops control bytes and DEL", "", 0, 256, false, std::string("a\tb\x7f" "c"), "C-v", "abc", 3, 3, 3, 1 },
        { "paste joins a line break", "<>", 1, 256, false, std::string("one\r\ntwo\n"), "C-v", "<onetwo>", 7, 7, 7, 1 },
        { "paste keeps high bytes", "", 0, 256, false, std::string("\xc3\xa9"), "C-v", "\xc3\xa9", 2, 2, 2, 1 },
        { "paste is cut to the room left", "abc", 3, 5, false, std::string("defgh"), "C-v", "abcde", 5, 5, 5, 1 },
        { "paste into a full field inserts nothing", "abc", 3, 3, false, std::string("d"), "C-v", "abc", 3, 3, 3, 0 },
        { "paste replaces the selection", "abcd", 1, 256, false, std::string("X"), "S-Right S-Right C-v", "aXd", 2, 2, 2, 1 },
        { "paste without clipboard text does nothing", "ab", 1, 256, false, none, "C-v", "ab", 1, 1, 1, 0 },
        { "ctrl+x without a selection cuts everything", "abc", 1, 256, false, none, "C-x", "", 0, 0, 0, 1 },
        { "ctrl+x cuts the selection", "abcd", 0, 256, false, none, "S-Right C-x", "bcd", 0, 0, 0, 1 },
        { "read-only ignores every edit", "abc", 3, 256, true, std::string("zz"), "BS Del 'x' C-v C-x", "abc", 3, 3, 3, 0 },
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        input->read_only = false;
        // Opened up before the text is loaded, so the small limit of an earlier case cannot apply
        // to it; the case's own limit follows once the text is in place.
        input->max_length = 256;
        Start(c.text, c.caret);
        input->max_length = c.maxLength;
        input->read_only = c.readOnly;
        env.clipboard = c.clipboard;
        RunKeys(*input, c.keys);
        EXPECT_EQ(input->text, c.expectText);
        EXPECT_EQ(input->cursor_pos, c.expectCaret);
        int lo = 0;
        int hi = 0;
        input->SelectionRange(lo, hi);
        EXPECT_EQ(lo, c.expectLo);
        EXPECT_EQ(hi, c.expectHi);
        EXPECT_EQ(static_cast<int>(changes.size()), c.expectChanges);
        // The callback gets the text as it is after the edit, so the last one logged must be the
        // final text.
        if (!changes.empty()) {
            EXPECT_EQ(changes.back(), c.expectText);
        }
    }
}

TEST_F(TextInputTest, CopyAndCutPutTheSelectionOrTheWholeTextOnTheClipboard)
{
    Start("hello", 1);
    RunKeys(*input, "S-Right S-Right C-c");
    EXPECT_EQ(env.clipboard, "el");
    // Home drops the selection, so this copy takes the whole text.
    RunKeys(*input, "Home C-c");
    EXPECT_EQ(env.clipboard, "hello");
    input->read_only = true;
    // The clipboard already holds "hello" from the copy before; overwriting it proves that Ctrl+X
    // wrote it again. On a read-only field the cut still copies and reports to on_clipboard, but
    // leaves the text.
    env.clipboard = "other";
    RunKeys(*input, "C-x");
    EXPECT_EQ(env.clipboard, "hello");
    EXPECT_EQ(input->text, "hello");
    EXPECT_EQ(clipboardEvents, (std::vector<std::string> { "el", "hello", "hello" }));
}

TEST_F(TextInputTest, MaskedFieldNeverReachesTheClipboardOrTheSavedState)
{
    input->masked = true;
    Start("secret", 6);
    env.clipboard = "before";
    // Tries a copy without a selection, then a cut and a copy with everything selected. The cut
    // must not erase either, or the text would be lost without having reached the clipboard.
    RunKeys(*input, "C-c S-Home C-x C-c");
    EXPECT_EQ(env.clipboard, "before");
    EXPECT_EQ(input->text, "secret");
    EXPECT_TRUE(clipboardEvents.empty());
    const json record = SaveChildState(input.get());
    EXPECT_FALSE(record.contains("text"));
    EXPECT_FALSE(record.contains("cursor_pos"));
    // Searches the whole serialized record, so the text cannot hide under another key.
    EXPECT_EQ(record.dump().find("secret"), std::string::npos);
    // Paste still works into a masked field.
    RunKeys(*input, "C-v");
    EXPECT_EQ(input->text, "before");
}

TEST_F(TextInputTest, KeyResults)
{
    using namespace toolkitkeys;
    Start("ab", 1);
    // The result tells whether the field took the key. Taking 'q' inserts nothing, as the
    // unchanged text below shows; characters come in through OnChar.
    EXPECT_TRUE(input->OnKey('q', false, false, false));   // printable keys are taken
    EXPECT_FALSE(input->OnKey(kUp, false, false, false));  // not handled
    EXPECT_FALSE(input->OnKey(kPageDown, false, false, false));
    EXPECT_FALSE(input->OnKey('q', false, true, false));   // other Ctrl keys
    EXPECT_FALSE(input->OnKey(kLeft, false, false, true)); // Alt held
    EXPECT_TRUE(input->OnChar('\n'));                       // control bytes are swallowed
    EXPECT_TRUE(input->OnChar('\t'));
    EXPECT_EQ(input->text, "ab");
    std::vector<std::string> submitted;
    input->on_submit.push_back([&](const std::string& t) { submitted.push_back(t); });
    // Enter reports the text and keeps the focus, while Escape gives the focus up. From then on
    // the field refuses keys and characters alike.
    EXPECT_TRUE(input->OnKey(kKeypadEnter, false, false, false));
    EXPECT_EQ(submitted, std::vector<std::string> { "ab" });
    EXPECT_TRUE(input->focused);
    EXPECT_TRUE(input->OnKey(kEscape, false, false, false));
    EXPECT_FALSE(input->focused);
    EXPECT_FALSE(input->OnKey(kLeft, false, false, false));
    EXPECT_FALSE(input->OnChar('x'));
    EXPECT_EQ(input->text, "ab");
}

TEST_F(TextInputTest, ClickPlacesTheCaretAndShiftClickExtends)
{
    FakeDesktop desktop;
    // 1000 px wide screen: with no font a 20 px font has 10 px cells (0.02 NDC).
    input->font_px = 20;
    input->x1 = -0.5;
    input->y1 = 0.1;
    input->x2 = 0.5;
    input->y2 = -0.1;
    Start("abcdef", 0);
    // The text starts 3 px inside the left edge, and 3 px are 6.0 / 1000.0 in NDC on a screen 1000
    // px wide.
    const double textX = -0.5 + 6.0 / 1000.0;
    // A point left of the field gives the start of the text, and one behind the last character
    // gives its end. EventMouseClick places the caret even for a point outside the field.
    input->EventMouseClick(0, -0.9, 0.0);
    EXPECT_EQ(input->cursor_pos, 0);
    input->EventMouseClick(0, 0.4, 0.0);
    EXPECT_EQ(input->cursor_pos, 6);
    input->EventMouseClick(0, textX + 2 * 0.02 + 0.004, 0.0);
    EXPECT_EQ(input->cursor_pos, 2);
    EXPECT_TRUE(input->focused);
    env.shift = true;
    // The caret at 2 from the click before becomes the fixed end, so the selection runs from 2 to
    // 4.
    input->EventMouseClick(0, textX + 4 * 0.02, 0.0);
    int lo = 0;
    int hi = 0;
    input->SelectionRange(lo, hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 4);
    // A prefix shifts where the text starts.
    input->prefix = "> ";
    env.shift = false;
    // The prefix takes two cells, so the third cell boundary lies behind the first byte of the
    // text: 3 - 2 = 1.
    input->EventMouseClick(0, textX + 3 * 0.02, 0.0);
    EXPECT_EQ(input->cursor_pos, 1);
    // Only the left button places the caret.
    input->EventMouseClick(2, textX, 0.0);
    EXPECT_EQ(input->cursor_pos, 1);
}

TEST_F(TextInputTest, DragSelectsThroughMouseProcessing)
{
    FakeDesktop desktop;
    input->font_px = 20;
    input->x1 = -0.5;
    input->y1 = 0.1;
    input->x2 = 0.5;
    input->y2 = -0.1;
    Start("abcdef", 0);
    const double textX = -0.5 + 6.0 / 1000.0;
    env.SetMouse(textX + 1 * 0.02, 0.0);
    env.mouse.buttons[0] = 1;
    input->MouseProcessing();
    EXPECT_TRUE(desktop.mouseConsumed);
    // The test plays the next frame itself: with the button down in both frames this is a held
    // button and not a new press, which would not count outside the field.
    env.mouse.previousButtons[0] = 1;
    env.SetMouse(textX + 5 * 0.02, 0.5); // outside the field vertically, still dragging
    input->MouseProcessing();
    int lo = 0;
    int hi = 0;
    input->SelectionRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    env.mouse.buttons[0] = 0;
    // With the button up, the next call ends the drag.
    input->MouseProcessing();
    EXPECT_FALSE(input->dragging);
}

TEST_F(TextInputTest, SavedStateAndMigration)
{
    struct Case {
        const char* name;
        // A brace list made only of pairs that begin with a string becomes a JSON object.
        json record;
        std::string expectText;
        int expectCaret;
    };
    // The caret is checked apart from the text: 99 is limited to 3, while 1.5 is no integer and
    // leaves the caret at 0 although the text is taken. When the text is refused, a caret of 1 has
    // only an empty text to point into and ends at 0.
    const Case cases[] = {
        { "version 1 without a caret puts it at the end", { { "state_version", 1 }, { "text", "abc" } }, "abc", 3 },
        { "version 2 caret beyond the end is clamped", { { "state_version", 2 }, { "text", "abc" }, { "cursor_pos", 99 } },
            "abc", 3 },
        { "a floating-point caret is ignored", { { "state_version", 2 }, { "text", "abcd" }, { "cursor_pos", 1.5 } }, "abcd", 0 },
        { "a text that is not a string is ignored", { { "state_version", 2 }, { "text", 5 }, { "cursor_pos", 1 } }, "", 0 },
        { "an unknown version is skipped", { { "state_version", 9 }, { "text", "zz" } }, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("", 0);
        int fired = 0;
        // Counts calls during this case only. Restoring a state must not look like an edit, so the
        // count has to stay 0.
        input->on_change.push_back([&](const std::string&) { ++fired; });
        ApplyChildState(input.get(), c.record);
        EXPECT_EQ(input->text, c.expectText);
        EXPECT_EQ(input->cursor_pos, c.expectCaret);
        EXPECT_EQ(fired, 0);
        // fired ends with this pass of the loop, so the callback that refers to it has to go
        // first. The fixture's own callback stays.
        input->on_change.pop_back();
    }
    // The literal is split because c is a hex digit and would be read as part of the escape. The
    // byte ff is not valid UTF-8, and dump() throws on such strings, so the record holds the three
    // bytes of U+FFFD in its place. The caret at 2 lies before that byte and keeps its value.
    Start("ab\xff" "c", 2);
    const json record = SaveChildState(input.get());
    EXPECT_EQ(record["text"], "ab\xef\xbf\xbd" "c");
    EXPECT_EQ(record["cursor_pos"], 2);
    EXPECT_EQ(record["state_version"], 2);
    EXPECT_NO_THROW((void)record.dump());
    EXPECT_FALSE(record.contains("sx1")); // only the class keys
}

} // namespace
