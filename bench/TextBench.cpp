// Text drawing and glyph-atlas build costs: CPU time per glyph when a frame
// draws 1,000 strings of 40 characters, and the time to build one size's
// atlas. Needs a display (run under xvfb-run with the Mesa 4.6 override).
#include "core/Rend.h"
#include "core/TTF.h"
#include "HiddenGLWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kStrings = 1000;
constexpr int kCharacters = 40;

std::string AssetsDir()
{
    return OMBRIX_ASSETS_DIR;
}

std::string FontPath()
{
    return AssetsDir() + "/JetBrainsMono-Medium.ttf";
}

// One hidden window with a 4.6 compatibility context for the whole run.
class BenchContext {
public:
    BenchContext()
    {
        if (!CreateHiddenGLWindow(kWidth, kHeight, m_window, m_context)) {
            return;
        }
        TTF_Init();
        m_rend = std::make_unique<Rend>();
        m_rend->width = kWidth;
        m_rend->height = kHeight;
    }

    Rend* rend() { return m_rend.get(); }

private:
    SDL_Window* m_window { nullptr };
    SDL_GLContext m_context { nullptr };
    std::unique_ptr<Rend> m_rend;
};

BenchContext& Context()
{
    static BenchContext context;
    return context;
}

std::vector<std::string> FrameStrings()
{
    std::vector<std::string> strings;
    strings.reserve(kStrings);
    for (int i = 0; i < kStrings; ++i) {
        std::string text;
        for (int c = 0; c < kCharacters; ++c) {
            text.push_back(static_cast<char>(33 + (i * 7 + c * 13) % 94));
        }
        strings.push_back(std::move(text));
    }
    return strings;
}

// A whole frame of text: 1,000 TTF::DrawText calls, each one upload and one draw.
void BM_TextFrame(benchmark::State& state)
{
    Rend* rend = Context().rend();
    if (rend == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    if (!rend->ttf) {
        rend->InitText(FontPath(), AssetsDir());
    }
    const std::vector<std::string> strings = FrameStrings();
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const int32_t size = static_cast<int32_t>(state.range(0));
    auto drawFrame = [&] {
        rend->BeginModernBatch();
        for (int i = 0; i < kStrings; ++i) {
            const float y = 0.95f - 1.9f * static_cast<float>(i % 50) / 50.0f;
            rend->ttf->DrawText(strings[i].c_str(), size, &white, -0.95f + 0.9f * static_cast<float>(i / 50 % 2), y);
        }
        rend->EndModernBatch();
    };
    // The first frame builds the atlas and the driver's shader variants.
    drawFrame();
    glFinish();
    for (auto _ : state) {
        drawFrame();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(kStrings * kCharacters),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// CPU time is the calling thread's: what the frame loop pays. The driver's
// rasteriser threads are excluded, and so is waiting for them (glFinish).
BENCHMARK(BM_TextFrame)->Arg(20)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The CPU side alone: laying out one frame's quads without submitting them.
void BM_TextFrameLayoutOnly(benchmark::State& state)
{
    GlyphAtlas atlas;
    const std::vector<std::string> strings = FrameStrings();
    std::vector<GlyphQuad> quads;
    quads.reserve(kCharacters);
    for (auto _ : state) {
        for (int i = 0; i < kStrings; ++i) {
            quads.clear();
            AppendGlyphQuads(atlas, strings[i].data(), strings[i].size(), -0.9f, 0.0f, 0.01f, 0.02f, quads);
            benchmark::DoNotOptimize(quads.data());
        }
    }
    state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(kStrings * kCharacters),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextFrameLayoutOnly)->Unit(benchmark::kMicrosecond);

// Opening the font at one size and building its atlas texture.
void BM_AtlasBuild(benchmark::State& state)
{
    Rend* rend = Context().rend();
    if (rend == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int32_t size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TTF ttf(*rend, size, FontPath(), FontPath());
        ttf.Init();
        if (ttf.AtlasCount() != 1) {
            state.SkipWithError("atlas was not built");
            break;
        }
        state.PauseTiming();
        ttf.Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AtlasBuild)->Arg(8)->Arg(14)->Arg(20)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
