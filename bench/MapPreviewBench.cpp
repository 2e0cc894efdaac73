// Map preview cost: the preparation job (one worker, one core) for a small and
// a large generated map, and the main-thread upload of the largest preview
// (a 4096 x 4096 texture with mipmaps and a 258 x 258 vertex mesh). The upload
// needs a display (run under xvfb-run with the software renderer).
#include "lobbyview/MapPreview.h"
#include "maps/MapPreviewPrepare.h"
#include "support/MapFixtures.h"

#include "BenchFolder.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A map folder with a heightmap, a minimap and a tile mosaic of mapx x mapx squares.
fs::path WriteGeneratedMap(const fs::path& root, int squares)
{
    ombrixtest::TestMapLayout layout;
    layout.mapx = squares;
    layout.mapy = squares;
    layout.minHeight = -100.0f;
    layout.maxHeight = 400.0f;
    layout.minimapColor = 0x3A6B;
    layout.height = [](int x, int z) { return std::uint16_t((x * 37 + z * 91) % 65536); };
    layout.tileFiles = { { "tiles.vmt", 4 } };
    const int cells = ((squares + 3) / 4) * ((squares + 3) / 4);
    layout.tileIndices.resize(size_t(cells));
    for (int i = 0; i < cells; ++i)
        layout.tileIndices[size_t(i)] = i % 4;
    ombrixtest::WriteBytes(root / "maps" / "generated.vmf", ombrixtest::BuildMapFile(layout));
    ombrixtest::WriteBytes(root / "maps" / "tiles.vmt", ombrixtest::BuildTileFile({ 0xF800, 0x07E0, 0x001F, 0xFFE0 }));
    return root;
}

BenchFolder& Folder()
{
    static BenchFolder folder("ombrix-map-bench");
    return folder;
}

void PrepareMap(benchmark::State& state)
{
    const int squares = int(state.range(0));
    const fs::path map = WriteGeneratedMap(Folder().Root() / std::to_string(squares), squares);
    for (auto _ : state) {
        PreparedMapPreview prepared;
        const std::string error = mappreview::PrepareMapPreviewData(map.string(), {}, prepared);
        if (!error.empty())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(prepared.pixels.data());
    }
    state.SetLabel(std::to_string(squares) + "x" + std::to_string(squares) + " squares");
}
BENCHMARK(PrepareMap)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest preview the texture limit allows, prepared once.
const PreparedMapPreview& LargestPrepared()
{
    static const PreparedMapPreview prepared = [] {
        PreparedMapPreview result;
        const fs::path map = WriteGeneratedMap(Folder().Root() / "upload", 2048);
        mappreview::PrepareMapPreviewData(map.string(), {}, result);
        return result;
    }();
    return prepared;
}

// A hidden window with a compatibility context for the upload benchmarks.
class BenchContext {
public:
    BenchContext()
    {
        ::setenv("MESA_GL_VERSION_OVERRIDE", "4.6COMPAT", 0);
        ::setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        m_window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    }
    ~BenchContext()
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_Quit();
    }
    bool Ready() const { return m_context != nullptr; }

private:
    SDL_Window* m_window { nullptr };
    SDL_GLContext m_context { nullptr };
};

// Arg 0: the first frame (buffers, texture storage and one budget of pixels,
// the default 8 MiB); 1: every later frame (one budget); 2: the whole texture
// in one frame, as an upload without a budget would cost.
void UploadLargestPreview(benchmark::State& state)
{
    BenchContext context;
    if (!context.Ready()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    const PreparedMapPreview& prepared = LargestPrepared();
    const int mode = int(state.range(0));
    MapPreview preview;
    if (mode == 2)
        preview.uploadBudgetBytes = UINT64_MAX;
    for (auto _ : state) {
        state.PauseTiming();
        MapPreviewResult result;
        result.view = &preview;
        result.alive = preview.aliveToken;
        result.generation = preview.mapGeneration;
        result.key = "bench";
        result.prepared = prepared;
        preview.pendingMapKey = "bench";
        glFinish();
        if (mode == 1) {
            UploadMapPreview(result);
            glFinish();
        }
        state.ResumeTiming();
        if (mode == 1)
            preview.state.ContinueTextureUpload(preview.uploadBudgetBytes);
        else
            UploadMapPreview(result);
        glFinish();
    }
    state.SetLabel(std::to_string(prepared.textureWidth) + "x" + std::to_string(prepared.textureHeight) + " texture, "
        + std::to_string(prepared.vertices.size()) + " vertices, "
        + (mode == 0 ? "first frame" : mode == 1 ? "later frame" : "whole texture at once"));
    preview.state.ReleaseGL();
}
BENCHMARK(UploadLargestPreview)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// What the first frame's texture storage alone costs (the driver clears the
// new memory), against clearing as much fresh memory on the CPU.
void TextureStorageOnly(benchmark::State& state)
{
    BenchContext context;
    if (!context.Ready()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 13, GL_RGBA8, 4096, 4096);
        glFinish();
        state.PauseTiming();
        glDeleteTextures(1, &texture);
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(TextureStorageOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void FreshMemoryClear(benchmark::State& state)
{
    const size_t bytes = 4096u * 4096u * 4u * 4u / 3u;
    for (auto _ : state) {
        std::vector<std::uint8_t> memory(bytes);
        benchmark::DoNotOptimize(memory.data());
    }
}
BENCHMARK(FreshMemoryClear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
