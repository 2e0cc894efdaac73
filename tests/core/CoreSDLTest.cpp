// The SDL platform layer against the test X server: window and context,
// cursor cache, a refused vsync request and teardown.
#include "support/LogProbe.h"
#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <optional>

using ombrixtest::ScopedEnv;

using ombrixtest::LogHas;

namespace {

// Runs the SDL layer on a real X display, then checks a few helpers that need no window through
// plain tests. SetUp builds a Core in m_core, points the global g_core at it and gives it a
// CoreSDL, but opens nothing. The tests on this fixture call Init themselves, so they can change
// the environment or clear the log first. TearDown takes the pieces apart in the opposite order,
// with the environment overrides outliving the Core.
class CoreSDLTest : public ombrixtest::TempHomeTest {
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp at once and the test body is skipped, but GoogleTest still
        // runs TearDown, which therefore has to cope with an empty m_core and m_env.
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "needs an X server: run the tests with the README's command (ctest under xvfb-run)";
        TempHomeTest::SetUp();
        m_env.emplace_back("TAVRIN_RUNTIME_DIR", (Home().Root() / "runtime").string());
        // Mesa reports the version named here, so the 4.6 expected in the log does not depend on
        // what the software renderer claims by itself.
        m_env.emplace_back("MESA_GL_VERSION_OVERRIDE", "4.6COMPAT");
        m_env.emplace_back("MESA_GLSL_VERSION_OVERRIDE", "460");
        m_env.emplace_back("SDL_AUDIODRIVER", "dummy");
        // No value means the variable is absent for the test, whatever the calling shell has set.
        m_env.emplace_back("TAVRIN_GL_CORE46", std::nullopt);
        // Path state is global to the process; a fresh one keeps folders from an earlier test out
        // of this one.
        Paths::State() = PathsState {};
        m_core.emplace();
        g_core = &*m_core;
        m_core->sdl = new CoreSDL(800, 600);
    }
    void TearDown() override
    {
        // The global only borrows the Core that m_core owns, so it is cleared first and is not
        // left pointing at a destroyed object.
        g_core = nullptr;
        m_core.reset();
        Paths::State() = PathsState {};
        // The overrides stay in place until the Core is gone, so its destruction still runs in the
        // test's environment.
        m_env.clear();
        TempHomeTest::TearDown();
    }

    CoreSDL& Sdl() { return *m_core->sdl; }

    // A list builds each ScopedEnv in place and does not relocate it when it grows, so no override
    // is copied or undone halfway through SetUp.
    std::list<ScopedEnv> m_env;
    // Optional, so that the Core is built in SetUp after the environment is ready and not together
    // with the fixture.
    std::optional<Core> m_core;
};

} // namespace

TEST_F(CoreSDLTest, OpensTheWindowWithA46ContextAndCachesCursors)
{
    ScopedEnv vsync("TAVRIN_VSYNC", "yes");
    // The log is shared by the whole process; clearing it ties the lines checked below to this
    // Init.
    Log::Clear();
    ASSERT_TRUE(Sdl().Init());
    EXPECT_NE(Sdl().window, nullptr);
    EXPECT_NE(Sdl().context, nullptr);
    EXPECT_EQ(Sdl().width, 800);
    EXPECT_EQ(Sdl().windowedHeight, 600);
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(Sdl().currentCursorKind, 0);
    EXPECT_TRUE(LogHas("OpenGL context: version=4.6"));
    EXPECT_FALSE(LogHas("Falling back"));
    // The test X server's driver refuses a swap interval.
    if (SDL_GL_GetSwapInterval() <= 0) {
        // A server that does grant a positive interval skips both checks, so the test passes there
        // too.
        EXPECT_FALSE(Sdl().vsyncActive);
        EXPECT_TRUE(LogHas("(WW) VSync requested but swap interval is"));
    }

    Sdl().SetSystemCursor(9);
    // Kept to compare with later: after the arrow has been selected in between, kind 9 must give
    // back this same pointer.
    SDL_Cursor* move = Sdl().cursors[9];
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(Sdl().currentCursor, move);
    Sdl().SetSystemCursor(12); // out of range: the arrow
    EXPECT_EQ(Sdl().currentCursorKind, 0);
    EXPECT_EQ(Sdl().currentCursor, Sdl().cursors[0]);
    Sdl().SetSystemCursor(9); // cached, not created again
    EXPECT_EQ(Sdl().cursors[9], move);
    EXPECT_EQ(Sdl().currentCursorKind, 9);

    Sdl().Destroy();
    EXPECT_EQ(Sdl().window, nullptr);
    EXPECT_EQ(Sdl().context, nullptr);
    // -1 stands for no cursor selected, the same value a newly built CoreSDL has.
    EXPECT_EQ(Sdl().currentCursorKind, -1);
    EXPECT_EQ(Sdl().currentCursor, nullptr);
    for (SDL_Cursor* cursor : Sdl().cursors)
        EXPECT_EQ(cursor, nullptr);
    // With 0 as its argument SDL_WasInit returns the mask of all running subsystems, so zero means
    // that Destroy shut SDL down as well as the window.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST_F(CoreSDLTest, StartUpStepsCreepAlongTheLoadingBarInTheTitle)
{
    ASSERT_TRUE(Sdl().Init());
    struct Step {
        const char* text;
        double fraction;
        const char* title;
    };
    // The rows run in order on one Core, because the percentage depends on the steps before it and
    // is not the fraction itself. "Loading renderer" shows 6% at 0.12 but 9% at 0.95 later on, and
    // when the fraction then falls to 0.15 the title stays at 9% instead of going back. An empty
    // text is shown as "Loading".
    const Step steps[] {
        { "Preparing renderer", 0.05, "Tavrin - Preparing renderer 5%" },
        { "Preparing renderer", 0.1, "Tavrin - Preparing renderer 6%" },
        { "Loading renderer", 0.12, "Tavrin - Loading renderer 6%" },
        { "Loading renderer fonts", 0.3, "Tavrin - Loading renderer fonts 7%" },
        { "Loading renderer assets", 0.48, "Tavrin - Loading renderer assets 7%" },
        { "Scanning filesystem", 0.72, "Tavrin - Scanning filesystem 8%" },
        { "Loading renderer", 0.95, "Tavrin - Loading renderer 9%" },
        { "Preparing application", 0.15, "Tavrin - Preparing application 9%" },
        { "Preparing application", 0.2, "Tavrin - Preparing application 10%" },
        { "", 0.2, "Tavrin - Loading 10%" },
    };
    for (const Step& step : steps) {
        m_core->SetLoadingProgress(step.text, step.fraction);
        EXPECT_STREQ(SDL_GetWindowTitle(Sdl().window), step.title);
    }
    // Once the loading state is reset, the title must be this plain name, with no step text or
    // percentage left over.
    m_core->SetWindowTitle("Ombrix");
    m_core->ResetLoadingState();
    EXPECT_STREQ(SDL_GetWindowTitle(Sdl().window), "Ombrix");
    EXPECT_FALSE(m_core->loading);
    Sdl().Destroy();
}

TEST_F(CoreSDLTest, VideoDriverThatCannotStartFailsBeforeAnyWindow)
{
    ScopedEnv driver("SDL_VIDEODRIVER", "nosuch");
    Log::Clear();
    EXPECT_FALSE(Sdl().Init());
    EXPECT_EQ(Sdl().window, nullptr);
    // The text after the colon comes from SDL, so the check stops at the fixed part.
    EXPECT_TRUE(LogHas("<Error> SDL_Init failed: "));
}

TEST(CoreSDLSize, NonPositiveRequestedSizeOpensAt2560By1440)
{
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // One bad dimension replaces both: -5 × 900 becomes 2560 × 1440, not 2560 × 900.
    const Case cases[] { { 0, 0, 2560, 1440 }, { -5, 900, 2560, 1440 }, { 1600, 900, 1600, 900 } };
    for (const Case& c : cases) {
        CoreSDL sdl(c.width, c.height);
        EXPECT_EQ(sdl.windowedWidth, c.expectedWidth);
        EXPECT_EQ(sdl.windowedHeight, c.expectedHeight);
        EXPECT_EQ(sdl.currentCursorKind, -1);
    }
    // The two diagonals and the two straight directions are easy to swap, so each one is pinned to
    // its kind.
    EXPECT_EQ(SystemCursorForKind(1), SDL_SYSTEM_CURSOR_SIZENWSE);
    EXPECT_EQ(SystemCursorForKind(3), SDL_SYSTEM_CURSOR_SIZENESW);
    EXPECT_EQ(SystemCursorForKind(6), SDL_SYSTEM_CURSOR_SIZEWE);
    EXPECT_EQ(SystemCursorForKind(7), SDL_SYSTEM_CURSOR_SIZENS);
    EXPECT_EQ(SystemCursorForKind(10), SDL_SYSTEM_CURSOR_HAND);
    EXPECT_EQ(SystemCursorForKind(11), SDL_SYSTEM_CURSOR_ARROW);
}

TEST(CoreSDLDisplay, WindowlessDriversAreRefusedUnlessAskedFor)
{
    struct Case {
        const char* driver;
        const char* requested;
        const char* display;
        const char* expected; // part of the reason; null when the driver is fine
    };
    // A driver that shows windows gives no reason. A windowless one is accepted only when the
    // requested list names it as a whole entry, in any case: "DUMMY" and "x11,offscreen" pass,
    // "offscreenx" does not. An empty DISPLAY counts as unset.
    const Case cases[] = {
        { "x11", nullptr, ":0", nullptr },
        { "wayland", nullptr, nullptr, nullptr },
        { "KMSDRM", nullptr, nullptr, nullptr },
        { "offscreen", nullptr, nullptr, "DISPLAY is not set, and SDL fell back to its 'offscreen' video driver" },
        { "offscreen", "", "", "DISPLAY is not set" },
        { "dummy", "x11", ":7", "DISPLAY=:7 names no display that could be opened" },
        { "evdev", nullptr, ":1", "'evdev' video driver, which shows no window" },
        { "offscreen", "offscreen", nullptr, nullptr },
        { "dummy", "DUMMY", nullptr, nullptr },
        { "offscreen", "x11,offscreen", ":3", nullptr },
        { "offscreen", "offscreenx", nullptr, "'offscreen'" },
        { nullptr, nullptr, nullptr, nullptr },
    };
    for (const Case& c : cases) {
        const std::string reason = NoDisplayReason(c.driver, c.requested, c.display);
        // Null pointers are replaced by a word here, since building a std::string from null is
        // undefined.
        const std::string label = std::string(c.driver ? c.driver : "null") + " / " + (c.requested ? c.requested : "null");
        if (!c.expected) {
            EXPECT_EQ(reason, "") << label;
            continue;
        }
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(reason.rfind("No usable display: ", 0), 0u) << label << ": " << reason;
        EXPECT_NE(reason.find(c.expected), std::string::npos) << label << ": " << reason;
    }
}

// libdbus may launch a bus of its own when it has no address. An address already set is kept, and
// a socket in the runtime folder leaves the variable unset; otherwise the variable is given the
// path of the absent socket, so a connection attempt fails instead of starting a bus.
TEST(CoreSDLSessionBus, AnAbsentBusIsNamedSoNoneIsLaunched)
{
    const std::filesystem::path root = ombrixtest::MakeTempDir("ombrix-bus");
    const std::filesystem::path withSocket = root / "with-socket";
    std::filesystem::create_directories(withSocket);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (withSocket / "bus").string();
    // sun_path is a small fixed array; the strict comparison leaves room for the terminator that
    // strcpy writes.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    // bind alone creates the socket file. Nothing listens on it, so the last row holds only if the
    // presence of the socket is enough.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    struct Case {
        std::optional<std::string> address;
        std::string runtime;
        std::optional<std::string> expected;
    };
    // This folder is not created, so no bus socket can be found in it.
    const std::string empty = (root / "empty").string();
    const Case cases[] = {
        { std::nullopt, empty, "unix:path=" + empty + "/bus" },
        { std::string(""), empty, "unix:path=" + empty + "/bus" },
        { std::string("unix:path=/elsewhere"), empty, "unix:path=/elsewhere" },
        { std::nullopt, withSocket.string(), std::nullopt },
    };
    for (const Case& c : cases) {
        // Both variables are set anew for each row and restored at its end, so an address written
        // by one call does not reach the next row.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        PreventSessionBusLaunch();
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // The optional keeps an unset variable apart from one set to an empty string.
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.expected) << c.runtime;
    }
    ::close(listener);
    std::filesystem::remove_all(root);
}
