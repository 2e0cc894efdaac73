// Key and text routing order, seen through recording fakes of the desktop and
// the application.
#include "support/LogProbe.h"
#include "core/KeyRouting.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using ombrixtest::LogHas;

namespace {

// Records every offer as "<where>:<key>" and takes the key where told to.
class RecordingDesk : public KeyRouteTargets {
public:
    bool HasShell() const override { return hasShell; }
    std::optional<std::int64_t> FocusedWindow() override { return focused; }
    std::vector<std::int64_t> WindowIds() override { return ids; }
    bool OfferToCapturingChildren(std::int64_t window, const KeyStroke& stroke) override
    {
        // Logs the translated code, not the original key, so a test can tell which of the two a
        // stage was given.
        calls.push_back("capture" + std::to_string(window) + ":" + std::to_string(stroke.translated));
        return takers.count("capture" + std::to_string(window)) > 0;
    }
    bool DispatchKey(std::int64_t window, std::int32_t key, bool, bool, bool) override
    {
        calls.push_back("window" + std::to_string(window) + ":" + std::to_string(key));
        // Takers are matched without the key code: "window7" takes whatever key reaches window 7.
        return takers.count("window" + std::to_string(window)) > 0;
    }
    bool DispatchChar(std::int64_t window, char byte) override
    {
        calls.push_back("char" + std::to_string(window) + ":" + std::string(1, byte));
        // Unlike for keys, the byte is part of the taker's name, so "char7:h" takes h from window
        // 7 and declines the other bytes.
        return takers.count("char" + std::to_string(window) + ":" + std::string(1, byte)) > 0;
    }
    bool ApplicationKey(std::int32_t key, bool, bool, bool, bool) override
    {
        calls.push_back("app:" + std::to_string(key));
        return takers.count("app") > 0;
    }

    bool hasShell { true };
    std::optional<std::int64_t> focused;
    // Listed in ascending order, the order in which the routing tests expect the unfocused windows
    // to be asked.
    std::vector<std::int64_t> ids { 1, 7, 891 };
    std::set<std::string> takers;
    std::vector<std::string> calls;
};

} // namespace

TEST(KeyRouting, OffersInOrderUntilTheFirstTaker)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<std::int64_t> focused;
        std::set<std::string> takers;
        KeyTaker taker;
        V calls;
    };
    // 107 is the code of 'k'. Capturing children are asked for the focused window alone; the other
    // windows get a plain dispatch, and the focused one is not asked twice. With no focus the
    // capture stage falls away. The first two cases name a later taker as well, to show that the
    // offer stops at the first.
    const Case cases[] {
        { "capturing child of the focused window", 7, { "capture7", "window7" }, KeyTaker::CapturingChild,
            V { "capture7:107" } },
        { "focused window", 7, { "window7", "window1" }, KeyTaker::Window, V { "capture7:107", "window7:107" } },
        { "other windows by ascending id, focused skipped", 7, { "window891" }, KeyTaker::Window,
            V { "capture7:107", "window7:107", "window1:107", "window891:107" } },
        { "application last", 7, { "app" }, KeyTaker::Application,
            V { "capture7:107", "window7:107", "window1:107", "window891:107", "app:107" } },
        { "no focused window", std::nullopt, { "app" }, KeyTaker::Application,
            V { "window1:107", "window7:107", "window891:107", "app:107" } },
    };
    for (const Case& c : cases) {
        RecordingDesk desk;
        desk.focused = c.focused;
        desk.takers = c.takers;
        EXPECT_EQ(RouteKeyDown(desk, 'k', 14, false, false, false, false), c.taker) << c.name;
        EXPECT_EQ(desk.calls, c.calls) << c.name;
    }
}

TEST(KeyRouting, WithoutShellOnlyTheApplicationIsAsked)
{
    RecordingDesk desk;
    desk.hasShell = false;
    // Focus and window ids are present, so it is the absent shell that must keep the windows from
    // being asked.
    desk.focused = 1;
    EXPECT_EQ(RouteKeyDown(desk, 'k', 14, false, false, false, false), KeyTaker::Nobody);
    EXPECT_EQ(desk.calls, std::vector<std::string> { "app:107" });
    // A key that nobody takes leaves a log line with its code.
    EXPECT_TRUE(LogHas("Key Input: KeySym = '107'"));
}

TEST(KeyRouting, MediaKeyIsTranslatedExceptForTheWindowDispatch)
{
    RecordingDesk desk;
    desk.focused = 1;
    desk.ids = { 1 };
    RouteKeyDown(desk, 'q', 128, false, false, false, false);
    // 1073741952 is 0x40000000 + 128, the form SDL gives a key code built from a scancode. The
    // capturing children and the application get that value, while the window dispatch in between
    // still gets 113, the code of 'q'.
    const std::vector<std::string> expected { "capture1:1073741952", "window1:113", "app:1073741952" };
    EXPECT_EQ(desk.calls, expected);
}

// The second flag is Ctrl and the last one marks a repeat. A repeated Ctrl+C is dropped before it
// is offered, while a repeated Ctrl+B is routed like a first press.
TEST(KeyRouting, HeldCtrlCRoutesOnceAndCtrlBRepeats)
{
    RecordingDesk desk;
    desk.takers = { "app" };
    EXPECT_EQ(RouteKeyDown(desk, 'c', 6, false, true, false, false), KeyTaker::Application);
    EXPECT_EQ(RouteKeyDown(desk, 'c', 6, false, true, false, true), KeyTaker::Dropped);
    EXPECT_EQ(RouteKeyDown(desk, 'c', 6, false, true, false, true), KeyTaker::Dropped);
    EXPECT_EQ(RouteKeyDown(desk, 'b', 5, false, true, false, true), KeyTaker::Application);
    // The windows are offered the key first and are logged too, so just the entries starting with
    // "app:" are counted: one for the first C and one for B.
    const long appCalls = std::count_if(desk.calls.begin(), desk.calls.end(),
        [](const std::string& call) { return call.rfind("app:", 0) == 0; });
    EXPECT_EQ(appCalls, 2);
}

TEST(TextRouting, EachByteGoesToTheFocusedWindowThenTheOthers)
{
    // The checks below also require lines to be absent, so anything logged by an earlier test has
    // to go first.
    Log::Clear();
    RecordingDesk desk;
    desk.focused = 7;
    desk.ids = { 1, 7 };
    desk.takers = { "char7:h", "char1:i" };
    // The result is the number of bytes taken: h by window 7, i by window 1 after window 7
    // declined it, and z by neither, which gives 2. Only the untaken z is logged.
    EXPECT_EQ(RouteText(desk, "hiz"), 2);
    const std::vector<std::string> expected { "char7:h", "char7:i", "char1:i", "char7:z", "char1:z" };
    EXPECT_EQ(desk.calls, expected);
    EXPECT_TRUE(LogHas("Key Input: 'z'"));
    EXPECT_FALSE(LogHas("Key Input: 'h'"));
    EXPECT_FALSE(LogHas("Key Input: 'i'"));
}

namespace {

// Has no base class: OfferKeyToCapturingChildren accepts the type for its members, so these names
// and signatures have to match what that function uses.
struct FakeChild {
    bool CapturesKey(int, bool, bool, bool) { return captures; }
    bool EventKey(int key, bool, bool, bool)
    {
        // Records the keys that got as far as handling. Being asked by CapturesKey leaves no
        // trace.
        seen.push_back(key);
        return handles;
    }
    bool active { true };
    bool visible { true };
    bool captures { false };
    bool handles { false };
    std::vector<int> seen;
};

} // namespace

TEST(CapturingChildren, AscendingIdShownChildrenThatCaptureAndHandle)
{
    std::map<int, std::unique_ptr<FakeChild>> children;
    // The map sorts by id, so the walk is 10, 20, 30, 40 whatever the insertion order.
    for (int id : { 30, 10, 20, 40 })
        children[id] = std::make_unique<FakeChild>();
    children[10]->captures = true; // captures but does not handle: the next is asked
    children[20]->captures = children[20]->handles = true;
    children[20]->active = false; // hidden from key capture
    children[30]->captures = children[30]->handles = true;
    children[40]->captures = children[40]->handles = true;

    KeyStroke stroke;
    stroke.key = 'q';
    stroke.translated = 0x40000080;
    // Child 10 captures but declines, 20 is skipped as inactive, 30 handles the key and ends the
    // walk before 40. The children receive the translated code, not 'q'.
    EXPECT_TRUE(OfferKeyToCapturingChildren(children, stroke));
    EXPECT_EQ(children[10]->seen, std::vector<int> { 0x40000080 });
    EXPECT_TRUE(children[20]->seen.empty());
    EXPECT_EQ(children[30]->seen, std::vector<int> { 0x40000080 });
    EXPECT_TRUE(children[40]->seen.empty());

    // With 30 hidden and 40 no longer capturing, 10 is the one child still asked, and it declines
    // again, so the offer fails.
    children[30]->visible = false;
    children[40]->captures = false;
    EXPECT_FALSE(OfferKeyToCapturingChildren(children, stroke));
}
