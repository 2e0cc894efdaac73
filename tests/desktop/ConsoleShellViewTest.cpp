// The console's snapshot of the desktop: focused window, draw order length and
// every window's flags in ascending id order.
#include "support/ToolkitTestEnv.h"

#include "desktop/ConsoleShellView.h"
#include "desktop/Tavrin.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a small desktop by hand and checks the plain copy of its state that BuildConsoleShellView
// returns, both for a filled desktop and for none at all. The windows go in as 7 and then 3, so
// the ascending order must come from the view.
TEST(ConsoleShellViewTest, ListsWindowsInIdOrderWithTheFocusedOne)
{
    // Declared before the shell, so it is destroyed after it.
    ombrixtest::ToolkitTestEnv env { 1000, 500 };
    Tavrin shell;
    for (int64_t id : { 7, 3 }) {
        auto window = std::make_unique<GLWindow>(id);
        window->Init();
        window->title = "window " + std::to_string(id);
        shell.InsertWindow(std::move(window));
    }
    shell.GetWindow(3)->iconified = true;
    shell.ActivateWindow(7, false, false, false);

    const ConsoleShellView view = BuildConsoleShellView(&shell);
    ASSERT_EQ(view.windows.size(), 2u);
    EXPECT_EQ(view.windows[0].id, 3);
    EXPECT_TRUE(view.windows[0].iconified);
    EXPECT_EQ(view.windows[1].title, "window 7");
    // The iconified window still counts in the draw order.
    EXPECT_EQ(view.drawOrderLength, 2u);
    // Stops the test here if the optional is empty, before it is dereferenced.
    ASSERT_TRUE(view.focusedWindowId.has_value());
    EXPECT_EQ(*view.focusedWindowId, 7);
    EXPECT_EQ(view.focusedWindowTitle, "window 7");

    for (auto& [id, window] : shell.windows)
        window->Deinit();
}

TEST(ConsoleShellViewTest, NoShellGivesAnEmptyView)
{
    const ConsoleShellView view = BuildConsoleShellView(nullptr);
    EXPECT_TRUE(view.windows.empty());
    EXPECT_FALSE(view.focusedWindowId.has_value());
}

} // namespace
