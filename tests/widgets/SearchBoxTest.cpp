// The search box: its two children, and what its listeners hear when the
// field is typed in, emptied by keys, submitted and cleared by the button.
#include "support/ToolkitTestEnv.h"
#include "widgets/FakeDesktop.h"
#include "widgets/KeySequence.h"

#include "widgets/GLButton.h"
#include "widgets/GLSearchBox.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrixtest;

namespace {

// Puts a search box into a window and checks its child widgets and what its listeners hear. The
// three listeners append tagged strings to one shared vector, so a comparison covers the order of
// calls as well as their text. Keys go straight to the input's handlers and the clear button's
// callbacks are fired directly, without the window's routing.
class SearchBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Init();
        box = AddChildSearchBox(&window, 3);
        box->onTextChanged.push_back([this](const std::string& t) { events.push_back("changed:" + t); });
        box->onCleared.push_back([this] { events.push_back("cleared"); });
        box->onSubmit.push_back([this](const std::string& t) { events.push_back("submit:" + t); });
        box->input->focused = true;
    }
    void TearDown() override { window.Deinit(); }

    // Members are destroyed in reverse order, so the window goes before the desktop and the
    // environment declared above it.
    ToolkitTestEnv env;
    FakeDesktop desktop;
    GLWindow window { 1 };
    GLSearchBox* box { nullptr };
    std::vector<std::string> events;
};

TEST_F(SearchBoxTest, ChildrenAndTheirLook)
{
    ASSERT_EQ(box->children.size(), 2u);
    EXPECT_EQ(box->children.at(0).get(), box->input);
    EXPECT_EQ(box->children.at(1).get(), box->clearButton);
    EXPECT_EQ(box->input->id, 26000);
    EXPECT_EQ(box->clearButton->id, 26001);
    EXPECT_EQ(box->input->placeholder, "Search...");
    EXPECT_EQ(box->clearButton->caption, "Clear");
    // 0.83f widened to double is not the double 0.83, and the comparison tolerates only a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(box->input->sx2, double(0.83f));
    EXPECT_DOUBLE_EQ(box->clearButton->sx1, double(0.85f));
    // From here box refers to the replaced widget, so the checks use again.
    GLSearchBox* again = AddChildSearchBox(&window, 3); // replaces the same id
    EXPECT_EQ(window.FindChild(3), again);
    EXPECT_EQ(window.children.size(), 1u);
}

TEST_F(SearchBoxTest, WhatListenersHear)
{
    struct Case {
        const char* name;
        std::string start;
        std::string keys;
        bool pressClear;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        { "typing reports every change", "", "'ab'", false, { "changed:a", "changed:ab" } },
        { "deleting the last character reports the empty field", "x", "End BS", false, { "changed:", "cleared" } },
        { "return submits and keeps the text", "find", "Ret", false, { "submit:find" } },
        { "clear on text: one change and two clearings", "abc", "", true, { "changed:", "cleared", "cleared" } },
        { "clear on an empty field: one change and one clearing", "", "", true, { "changed:", "cleared" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->input->SetText(c.start, false);
        // Drops anything the preset text reported, along with the previous case's events.
        events.clear();
        // An empty sequence has no tokens and sends nothing.
        RunKeys(*box->input, c.keys);
        if (c.pressClear) {
            // Focus is taken away first, so finding it set afterwards shows that the clear
            // callbacks restored it.
            box->input->focused = false;
            FireCallbacks(box->clearButton->onClick);
            EXPECT_TRUE(box->input->focused);
            EXPECT_EQ(box->input->text, "");
        }
        EXPECT_EQ(events, c.expect);
    }
}

} // namespace
