// Every tab and the side panel, in the states a user meets, painted whole at
// 1280x720, 1600x900, 1920x1080 and 2560x1440 with the real font's glyph
// metrics: no two texts collide, no label leaves its control, cell or column,
// no fill drawn later covers a text, and no text leaves the view or its clip.
// The rules themselves are checked on small hand-made frames first.
#include "lobbyview/LayoutCheck.h"

#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "support/LayoutStates.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace lobbyview;

namespace {

// The macro must be a string literal, because the path is joined to it at compile time.
const char* const kFont = OMBRIX_SOURCE_DIR "/assets/JetBrainsMono-Medium.ttf";

// A canvas of the size measuring with the program's own font.
void Prepare(RecordingCanvas& canvas, int32_t width, int32_t height)
{
    canvas.width = width;
    canvas.height = height;
    canvas.fontPath = kFont;
}

// One matching problem is enough; a faulty frame may well break a second rule too.
bool Mentions(const std::vector<std::string>& problems, const std::string& fragment)
{
    for (const std::string& problem : problems)
        if (problem.find(fragment) != std::string::npos)
            return true;
    return false;
}

// One frame of hand-placed items per rule, each broken once and kept once.
TEST(LayoutRules, EachRuleCatchesItsFault)
{
    RecordingCanvas canvas;
    Prepare(canvas, 1600, 900);
    // The drawing helpers take no canvas and paint on the active one, so this has to stay alive
    // while the cases run.
    const ScopedCanvas installed(canvas);
    const GLColor white(1, 1, 1, 1);
    // At 1600 x 900 a cell of the font at 20 pixels is 15 x 29 pixels, its ink
    // 27 pixels high: 0.01875 wide and 0.06 high in NDC.
    struct Case {
        const char* name;
        std::function<void()> paint;
        const char* expected; // empty: no problem
    };
    const Case cases[] {
        { "apart", [&] { DrawTextDefault("left", white, -0.5, 0.0); DrawTextDefault("right", white, 0.0, 0.0); }, "" },
        { "side by side", [&] { DrawTextDefault("ab", white, 0.0, 0.0); DrawTextDefault("cd", white, 0.0375, 0.0); }, "" },
        { "one cell into the other",
            [&] { DrawTextDefault("ab", white, 0.0, 0.0); DrawTextDefault("cd", white, 0.036, 0.0); }, "overlaps" },
        { "lines one advance apart",
            [&] { DrawTextDefault("upper", white, 0.0, 0.0); DrawTextDefault("lower", white, 0.0, -0.06); }, "" },
        { "lines a nominal line apart",
            [&] { DrawTextDefault("upper", white, 0.0, 0.0); DrawTextDefault("lower", white, 0.0, -0.036); }, "overlaps" },
        { "label in its button",
            [&] {
                // A named object, so that the box is still open when the label is drawn. The label
                // ends at -0.09 + 4 * 0.01875 = -0.015, well inside.
                const LayoutBox box("button", -0.1, 0.04, 0.2, -0.04);
                DrawTextDefault("Join", white, -0.09, 0.0);
            },
            "" },
        { "label past its button",
            [&] {
                // Eight cells take 0.15, so the label ends at 0.06 while the button ends at 0.
                const LayoutBox box("button", -0.1, 0.04, 0.0, -0.04);
                DrawTextDefault("Joinable", white, -0.09, 0.0);
            },
            "outside its button" },
        { "label taller than its button",
            [&] {
                // The button is 0.04 high and the ink 0.06, so the label sticks out above or below
                // though its width fits.
                const LayoutBox box("button", -0.1, 0.02, 0.2, -0.02);
                DrawTextDefault("Join", white, -0.09, 0.0);
            },
            "outside its button" },
        { "fill under a text", [&] { DrawFilledRect(white, -0.2, 0.1, 0.2, -0.1); DrawTextDefault("x", white, 0.0, 0.0); }, "" },
        { "fill over a text", [&] { DrawTextDefault("x", white, 0.0, 0.0); DrawFilledRect(white, -0.2, 0.1, 0.2, -0.1); },
            "covered by a fill" },
        { "overlay over a text",
            [&] {
                DrawTextDefault("x", white, 0.0, 0.0);
                // Both the fill and the second text fall on the overlay's layer, so neither counts
                // against the text beneath. It needs no closing here: the checker starts each call
                // on the frame's layer.
                ActiveCanvas().BeginOverlay("modal");
                DrawFilledRect(white, -0.2, 0.1, 0.2, -0.1);
                DrawTextDefault("y", white, 0.0, 0.0);
            },
            "" },
        { "past the view's edge", [&] { DrawTextDefault("edge", white, 0.95, 0.0); }, "outside the view" },
        { "past its clip",
            [&] {
                // Stays in force until the lambda returns, so the text is recorded under it.
                const ScopedClip clip(-0.5, 0.5, -0.02, 0.02);
                DrawTextDefault("clipped", white, 0.0, 0.0);
            },
            "outside its clip" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the items of earlier cases would be checked again and their faults blamed
        // on this one.
        canvas.Clear();
        c.paint();
        const std::vector<std::string> problems = ombrixtest::CheckLayout(canvas);
        // The messages are built only when a check fails, so front() is not called on an empty
        // list.
        if (*c.expected == '\0')
            EXPECT_TRUE(problems.empty()) << problems.front();
        else
            EXPECT_TRUE(Mentions(problems, c.expected)) << (problems.empty() ? "no problem found" : problems.front());
    }
}

// Positions in the lists of states and window sizes, which keeps the test parameter small. Both
// lists must come out the same on every call, as the name and the test body look them up again.
struct Frame {
    size_t state;
    size_t size;
};

// Every state paired with every size, the sizes varying fastest.
std::vector<Frame> AllFrames()
{
    std::vector<Frame> frames;
    const size_t states = ombrixtest::LayoutStates().size();
    const size_t sizes = ombrixtest::LayoutWindowSizes().size();
    for (size_t state = 0; state < states; ++state)
        for (size_t size = 0; size < sizes; ++size)
            frames.push_back({ state, size });
    return frames;
}

// GoogleTest allows only letters, digits and underscores in these names and wants each to be
// unique. Two states must therefore differ in more than punctuation, which is all turned into
// underscores.
std::string FrameName(const ::testing::TestParamInfo<Frame>& info)
{
    const ombrixtest::LayoutState state = ombrixtest::LayoutStates()[info.param.state];
    const ombrixtest::WindowSize size = ombrixtest::LayoutWindowSizes()[info.param.size];
    std::string name = state.tab + "_" + state.state;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

class ScreenLayout : public ::testing::TestWithParam<Frame> { };

TEST_P(ScreenLayout, NoTextCollides)
{
    const ombrixtest::LayoutState state = ombrixtest::LayoutStates()[GetParam().state];
    const ombrixtest::WindowSize size = ombrixtest::LayoutWindowSizes()[GetParam().size];
    RecordingCanvas canvas;
    Prepare(canvas, size.width, size.height);
    // Installed before the scene is built and painted, so that drawing lands on this canvas.
    const ScopedCanvas installed(canvas);
    const std::unique_ptr<ombrixtest::LayoutScene> scene = ombrixtest::BuildLayoutScene(state);
    ombrixtest::PaintLayoutScene(*scene, state, canvas);
    // A frame without text would keep the rules trivially, so an empty painting counts as a
    // failure.
    ASSERT_FALSE(canvas.Texts().empty());

    const std::vector<std::string> problems = ombrixtest::CheckLayout(canvas);
    const std::string where = state.tab + " tab, " + state.state + ", " + std::to_string(size.width) + "x"
        + std::to_string(size.height) + ": ";
    // Reports each problem as a failure of its own and goes on, so one run shows all faults of a
    // frame.
    for (const std::string& problem : problems)
        ADD_FAILURE() << where << problem;
}

// The list of frames is worked out when the tests are registered, so a new state or window size
// gets its tests without a change here.
INSTANTIATE_TEST_SUITE_P(AllTabs, ScreenLayout, ::testing::ValuesIn(AllFrames()), FrameName);

} // namespace
