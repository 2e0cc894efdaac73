// Renderer tests: primitives and batches drawn into an offscreen framebuffer
// and read back, the runtime image, and the behaviour without a GLSL 4.60
// context (checked in a child process started without the Mesa override).
#include "RenderFixture.h"

#include "core/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombrixtest;

namespace {

// Asks GL itself which program is bound. A result of 0 means none, which is what the batch test
// expects once the outermost end has run.
GLint CurrentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// Writes a PNG of the given RGBA pixels (top row first).
void WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // ABGR8888 names the channels from the high byte down, so on a little-endian machine the bytes
    // in memory run R, G, B, A like the input vector.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    // SDL may pad each row, so rows are copied one by one: the target steps by pitch, the source
    // by width × 4.
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
            rgba.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    }
    // An ASSERT in a helper returns from the helper only, so the calling test carries on to its
    // own checks.
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(surface);
}

} // namespace

// Adds nothing to RenderTest but a suite name. Each test starts with its own context and renderer
// and a target cleared to opaque black, which the expected zeros below rely on.
class RendDrawTest : public RenderTest { };

TEST_F(RendDrawTest, FilledRectangleHasItsColourOnlyInsideAndBlendsByAlpha)
{
    const GLColor opaque(0.2f, 0.4f, 0.6f, 1.0f);
    const GLColor half(1.0f, 1.0f, 1.0f, 0.5f);
    ASSERT_TRUE(m_rend->FillRect(&opaque, -0.5f, -0.5f, 0.0f, 0.5f));
    ASSERT_TRUE(m_rend->FillRect(&half, 0.25f, -0.5f, 0.75f, 0.5f));

    // The expected bytes are the colour times 255: 0.2, 0.4 and 0.6 give 51, 102 and 153.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.0f), 51, 102, 153));
    // White at alpha 0.5 over the black clear is 127.5 per channel, hence 128.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.5f, 0.0f), 128, 128, 128));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.75f, 0.0f), 0, 0, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.75f), 0, 0, 0));
    // A primitive drawn outside a batch opens one for itself and must close it again before
    // returning.
    EXPECT_FALSE(m_rend->modern->batchActive);
}

TEST_F(RendDrawTest, StencilClipLimitsLaterDrawingAndWritesNoColour)
{
    const GLColor red(1.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_STENCIL_TEST);
    m_rend->SetStencilClipRect(-0.5f, -0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, -0.25f), 0, 0, 0)) << "the clip rectangle itself must not be visible";
    // The red rectangle covers the whole target, so any pixel still black afterwards was rejected
    // by the stencil and not simply missed by the geometry.
    ASSERT_TRUE(m_rend->FillRect(&red, -1.0f, -1.0f, 1.0f, 1.0f));
    glDisable(GL_STENCIL_TEST);

    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, -0.25f), 255, 0, 0));
    // These three points lie right of, above, and diagonally below the clip square, so a clip that
    // works along one axis only would fail.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.25f, -0.25f), 0, 0, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.25f), 0, 0, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.75f, -0.75f), 0, 0, 0));
}

TEST_F(RendDrawTest, NestedBatchesDrawOnlyAtTheOutermostEnd)
{
    const GLColor green(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(m_rend->BeginModernBatch());
    ASSERT_TRUE(m_rend->BeginModernBatch());
    EXPECT_EQ(m_rend->modern->nesting, 2);

    // A primitive inside an open batch leaves it open and is only recorded.
    ASSERT_TRUE(m_rend->FillRect(&green, -1.0f, -1.0f, 0.0f, 0.0f));
    // FillRect may nest its own begin and end, but they must balance and bring the depth back to
    // 2.
    EXPECT_EQ(m_rend->modern->nesting, 2);

    m_rend->EndModernBatch();
    EXPECT_TRUE(m_rend->modern->batchActive);
    // The inner end only lowers the depth to 1. The rectangle is still waiting in the batch, so
    // the framebuffer must be black here.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.5f, -0.5f), 0, 0, 0));
    m_rend->EndModernBatch();
    EXPECT_FALSE(m_rend->modern->batchActive);
    EXPECT_EQ(m_rend->modern->nesting, 0);
    // The outermost end also unbinds the shader program, so GL code that runs after a batch does
    // not inherit it.
    EXPECT_EQ(CurrentProgram(), 0);
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.5f, -0.5f), 0, 255, 0));

    // One end too many must leave the depth at 0. At -1 the next begin would only reach 0, and the
    // pairing would be off from then on.
    m_rend->EndModernBatch();
    EXPECT_EQ(m_rend->modern->nesting, 0);
}

TEST_F(RendDrawTest, TexturedQuadSamplesTheTextureTimesTheTint)
{
    // 2 × 2 texture, rows from v = 0: red, green / blue, white.
    const uint8_t texels[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would be incomplete. Nearest filtering also returns exact texel colours, so the expected
    // values need no blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Unbound again, so the draw calls have to bind the texture they are given.
    glBindTexture(GL_TEXTURE_2D, 0);

    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const GLColor halfTint(0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_TRUE(m_rend->DrawTexturedRect(texture, &white, -1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(m_rend->DrawTexturedRect(texture, &halfTint, 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f));

    // The first quad spans x from -1 to 0, so its texel columns meet at -0.5 and its rows at y =
    // 0. v = 0 is at the bottom, which puts red and green in the lower half.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.75f, -0.5f), 255, 0, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, -0.5f), 0, 255, 0));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.75f, 0.5f), 0, 0, 255));
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.25f, 0.5f), 255, 255, 255));
    // This point falls in the white texel of the second quad, so the result is the tint alone: 0.5
    // × 255 = 127.5.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.75f, 0.5f), 128, 128, 128));

    // Texture 0 draws the untextured quad in the tint.
    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(m_rend->DrawTexturedRect(0, &halfTint, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 128, 128, 128));
    glDeleteTextures(1, &texture);
}

TEST_F(RendDrawTest, TrianglesAndLineLoopsDrawTheirShapesAndRefuseTooFewPoints)
{
    const GLColor blue(0.0f, 0.0f, 1.0f, 1.0f);
    // The lists hold x, y pairs: four numbers are two points, one short of a triangle, and two
    // numbers are one point, too few for a line.
    EXPECT_FALSE(m_rend->FillTriangles({ 0.0f, 0.0f, 1.0f, 0.0f }, &blue));
    EXPECT_FALSE(m_rend->DrawLineLoop({ 0.0f, 0.0f }, &blue, 1.0f));
    // A refused call must not leave a batch open, or later primitives would be recorded and not
    // drawn.
    EXPECT_FALSE(m_rend->modern->batchActive);
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.1f, 0.1f), 0, 0, 0));

    // A remainder of one point is ignored.
    ASSERT_TRUE(m_rend->FillTriangles({ -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 0.9f, 0.9f }, &blue));
    // The long side of this triangle runs along x + y = 0, so (-0.5, -0.5) is inside and (0.5,
    // 0.5) outside. The second point would also show a stray triangle reaching to the spare point
    // at (0.9, 0.9).
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.5f, -0.5f), 0, 0, 255));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.5f, 0.5f), 0, 0, 0));

    m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(m_rend->DrawLineLoop({ -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f }, &blue, 3.0f));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, -0.5f), 0, 0, 255, 40));
    // This point lies between the last corner (-0.5, 0.5) and the first (-0.5, -0.5), a side that
    // exists only if the loop is closed.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.5f, 0.0f), 0, 0, 255, 40)) << "the closing edge is drawn";
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 0, 0, 0));
}

TEST(RendArcSegments, CountsStayBoundedForHostileSweepsAndDensities)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float turn = 6.2831853f;
    const int32_t most = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t perTurn;
        float sweep;
        int32_t segments;
    };
    // The count is perTurn × sweep / 2π rounded up: 96 × 3 / 6.283 = 45.8 gives 46. A small
    // positive sweep gets at least 6, as 32 × 0.1 / 6.283 = 0.5 shows. Zero, negative and NaN
    // sweeps give 0, larger ones count as one turn, and kMaxArcSegments caps the density.
    const Case cases[] = {
        { 96, 3.0f, 46 }, { 32, 0.1f, 6 }, { -5, 1.0f, 6 }, { 96, 0.0f, 0 }, { 96, -1.0f, 0 },
        { 96, nan, 0 }, { 96, inf, 96 }, { 96, 1e30f, 96 }, { most, turn, kMaxArcSegments },
        { most, inf, kMaxArcSegments },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcSegmentCount(c.perTurn, c.sweep), c.segments) << c.perTurn << " " << c.sweep;
}

TEST_F(RendDrawTest, ArcRingWithHostileNumbersDrawsAtMostOneBoundedTurn)
{
    const float inf = std::numeric_limits<float>::infinity();
    const GLColor green(0.0f, 1.0f, 0.0f, 1.0f);
    // The largest density and an endless sweep are both cut down and still drawn, so the call
    // succeeds.
    ASSERT_TRUE(m_rend->FillArcRing(&green, std::numeric_limits<int32_t>::max(), 0.5f, 0.9f, 0.0f, inf));
    // A full ring: every side is covered, the middle is not.
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.7f, 0.0f), 0, 255, 0, 40));
    // Radius 0.7 is midway between the inner 0.5 and the outer 0.9. Sampling right, left and
    // bottom shows that the sweep was cut to a whole turn and not to part of one.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.7f, 0.0f), 0, 255, 0, 40));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, -0.7f), 0, 255, 0, 40));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 0, 0, 0));
    // Unlike the sweep, an infinite radius or start angle has no sensible limit to fall back to,
    // so the call is refused.
    EXPECT_FALSE(m_rend->FillArcRing(&green, 96, 0.5f, inf, 0.0f, 1.0f));
    EXPECT_FALSE(m_rend->FillArcRing(&green, 96, 0.5f, 0.9f, inf, 1.0f));
}

TEST_F(RendDrawTest, LineWidthsBelowOrEqualOneOrNotANumberBecomeOne)
{
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    struct Case {
        float requested;
        float expected;
    };
    // NaN compares false with every number, so a plain "less than 1" check would let it through to
    // GL.
    const Case cases[] = {
        { 0.0f, 1.0f },
        { 0.5f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { 3.0f, 3.0f },
    };
    for (const Case& c : cases) {
        // 7 matches none of the expected widths, so a draw that never sets the width cannot pass
        // on a value left by the previous case.
        glLineWidth(7.0f);
        ASSERT_TRUE(m_rend->DrawLine(&white, -0.5f, 0.0f, 0.5f, 0.0f, c.requested));
        GLfloat width = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_FLOAT_EQ(width, c.expected) << "requested " << c.requested;
    }
}

TEST_F(RendDrawTest, ZeroDrawableSizeGivesAOneByOneViewport)
{
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    m_rend->width = 0;
    m_rend->height = -5;
    // The y values run from top to bottom here, and the call must still succeed with the corrected
    // size.
    ASSERT_TRUE(m_rend->FillRect(&white, -1.0f, 1.0f, 1.0f, -1.0f));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Elements 2 and 3 are the width and height. GL rejects a negative viewport size and keeps the
    // old viewport, so the size has to be raised to 1 before the call.
    EXPECT_EQ(viewport[2], 1);
    EXPECT_EQ(viewport[3], 1);
}

TEST_F(RendDrawTest, ReloadShadersBuildsAFreshWorkingPath)
{
    // An empty batch makes sure the modern renderer exists before its address and the log count
    // are taken.
    ASSERT_TRUE(m_rend->BeginModernBatch());
    m_rend->EndModernBatch();
    const ModernRenderer* before = m_rend->modern.get();
    const int initialised = CountLogLines("Rend modern renderer initialized");

    EXPECT_TRUE(m_rend->ReloadShaders());
    // The old pointer is only compared, never read through, because the reload replaces the object
    // it pointed to.
    EXPECT_NE(m_rend->modern.get(), before);
    EXPECT_EQ(CountLogLines("Rend modern renderer initialized"), initialised + 1);
    const GLColor red(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(m_rend->FillRect(&red, -1.0f, -1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.0f, 0.0f), 255, 0, 0));
}

TEST_F(RendDrawTest, RuntimeImageLoadsTheFirstReadableOfItsTwoPaths)
{
    const std::filesystem::path demo = Home().Root() / "demo.png";
    // The two pixels differ in every channel, so the readback at the end also shows a swapped
    // channel or a mirrored image.
    WritePng(demo, 2, 1, { 10, 20, 30, 255, 40, 50, 60, 255 });
    const std::string missing = (Home().Root() / "missing.png").string();

    struct Case {
        std::string runtime;
        std::string demo;
        bool loads;
    };
    // The order matters: the last case has to load, because the drawing after the loop uses the
    // texture it leaves behind.
    const Case cases[] = {
        { missing, "", false },
        { missing, missing, false },
        { missing, demo.string(), true },
        { demo.string(), missing, true },
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count below covers one reload only.
        Log::Clear();
        m_rend->runtimeImagePath = c.runtime;
        m_rend->demoImagePath = c.demo;
        EXPECT_EQ(m_rend->ReloadTexture(), c.loads) << c.runtime << " / " << c.demo;
        EXPECT_EQ(m_rend->runtimeImageTexture != 0, c.loads);
        // The warning appears only if both paths fail: in the third case the runtime path is
        // missing too, but the demo image loads and nothing is logged. In the second case both
        // paths name the same missing file and the count is still 1.
        EXPECT_EQ(CountLogLines("(WW) Rend::LoadImage() failed: " + c.runtime), c.loads ? 0 : 1);
    }
    // The loaded texture holds the decoded pixels.
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(m_rend->DrawTexturedRect(m_rend->runtimeImageTexture, &white, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f,
        1.0f, 1.0f));
    // x = -0.5 samples u = 0.25, the centre of the left texel of two, so even linear filtering
    // gives its pure colour.
    EXPECT_TRUE(ColorNear(PixelAtNdc(-0.5f, 0.0f), 10, 20, 30));
    EXPECT_TRUE(ColorNear(PixelAtNdc(0.5f, 0.0f), 40, 50, 60));
}

// Runs in a child process whose environment lacks the Mesa override, so the
// context offers no OpenGL 4.6 (see the test below); the ChildOnly suites are
// not registered as tests of their own.
TEST(RendWithoutGlsl460ChildOnly, PrimitivesFailWithOneWarning)
{
    if (std::getenv("OMBRIX_RENDER_NO_OVERRIDE_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as the child of DrawingPathUnavailableWithoutGlsl460";
    }
    ScopedTempHome home;
    // The log has to be running before the first draw, since the warnings are counted from its
    // records.
    ScopedTestLog log(home.Root());
    GLTestContext gl(64, 64, 4, 6);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    Rend rend;
    rend.width = 64;
    rend.height = 64;
    const GLColor red(1.0f, 0.0f, 0.0f, 1.0f);
    const char* const unavailable = "(WW) Rend modern renderer unavailable; legacy renderer remains active.";

    EXPECT_FALSE(rend.FillRect(&red, -1.0f, -1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(rend.DrawLine(&red, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(rend.FillTriangles({ 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f }, &red));
    EXPECT_FALSE(rend.DrawLineLoop({ 0.0f, 0.0f, 1.0f, 0.0f }, &red, 1.0f));
    EXPECT_FALSE(rend.DrawTexturedRect(0, &red, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FALSE(rend.FillArcRing(&red, 32, 0.1f, 0.2f, 0.0f, 1.0f));
    EXPECT_FALSE(rend.FillLoadingBar(&red, -0.5f, 0.5f, -0.4f));
    EXPECT_FALSE(rend.BeginModernBatch());
    // Eight failed calls leave one warning, so the failure is remembered and setup is not tried
    // again on each draw.
    EXPECT_EQ(CountLogLines(unavailable), 1);
    // The warning names the missing 4.6 context rather than a shader symptom.
    const char* const cause = "(WW) Rend modern renderer needs an OpenGL 4.6 context; this context is ";
    EXPECT_EQ(CountLogLines(cause), 1);
    // The version check comes before any shader is compiled, so no shader message may appear.
    EXPECT_EQ(CountLogLines("(WW) Rend shader "), 0);
    EXPECT_TRUE(ColorNear(gl.Pixel(32, 32), 0, 0, 0));

    // Only an explicit reload tries again.
    EXPECT_FALSE(rend.ReloadShaders());
    EXPECT_EQ(CountLogLines(cause), 2);
    EXPECT_EQ(CountLogLines(unavailable), 2);
    rend.Destroy();
    // The parent looks for this text because a skipped test also exits with 0. It is printed even
    // after a failed EXPECT, so the parent needs the exit status as well.
    std::printf("child-checks-complete\n");
}

TEST(RendWithoutGlsl460, DrawingPathUnavailableWithoutGlsl460)
{
    // The child inherits this variable through exec, so the check keeps it from starting a child
    // of its own.
    if (std::getenv("OMBRIX_RENDER_NO_OVERRIDE_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    ScopedTempHome home;
    const std::filesystem::path output = home.Root() / "child.txt";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Empty rather than unset: the test entry point fills in unset
        // variables, and Mesa ignores an empty override.
        ::setenv("MESA_GL_VERSION_OVERRIDE", "", 1);
        ::setenv("MESA_GLSL_VERSION_OVERRIDE", "", 1);
        ::setenv("OMBRIX_RENDER_NO_OVERRIDE_CHILD", "1", 1);
        FILE* file = std::freopen(output.c_str(), "w", stdout);
        // Both streams go to one file, and the redirection survives exec, so the parent can show
        // the child's failures in its own messages.
        if (file == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) {
            // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
            // Codes 3, 4 and 5 tell which step failed.
            _exit(3);
        }
        char self[4096] = {};
        // readlink does not terminate the string; the zeroed buffer and the byte held back do.
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0) {
            _exit(4);
        }
        // This must match the child test's suite and name exactly, or nothing runs and the marker
        // is missing.
        const char* filter = "--gtest_filter=RendWithoutGlsl460ChildOnly.PrimitivesFailWithOneWarning";
        execl(self, self, filter, static_cast<char*>(nullptr));
        // Reached only if execl fails, since on success it does not return.
        _exit(5);
    }
    int status = 0;
    // Waiting first means the child has finished writing before its output is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string log = ReadFile(output);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("child-checks-complete"), std::string::npos) << log;
}
