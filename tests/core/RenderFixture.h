// Test fixture for the renderer suites: a temporary HOME, a GL context with an
// offscreen framebuffer, a renderer sized to it and, on request, a core object
// whose renderer and platform layer point at them so the helpers that go
// through the core draw into the test framebuffer.
#pragma once

#include "support/LogProbe.h"
#include "support/GLTestContext.h"
#include "support/TempHome.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Rend.h"
#include "core/TTF.h"

#include <memory>
#include <optional>
#include <string>

namespace ombrixtest {

inline std::string BundledFontPath()
{
    return (SourceDir() / "assets" / "JetBrainsMono-Medium.ttf").string();
}

inline std::string AssetsPath()
{
    return (SourceDir() / "assets").string();
}

// Records whose message contains the text.
// Starts the process log with its folder below `root` (the record ring only
// keeps records once started) and puts the path state back afterwards.
class ScopedTestLog {
public:
    explicit ScopedTestLog(const std::filesystem::path& root)
        : m_savedPaths(Paths::State())
    {
        Log::Shutdown();
        // Everything the core object writes (log, info log, key bindings)
        // stays below the temporary root.
        PathsState paths;
        paths.initialized = true;
        paths.runtimeDir = root / "runtime";
        paths.logsDir = root / "logs";
        paths.infoLogFile = root / "logs" / "infolog.txt";
        paths.keybindingsFile = root / "state" / "keybindings.json";
        Paths::State() = paths;
        Log::Start();
        Log::Clear();
    }
    ~ScopedTestLog()
    {
        Log::Shutdown();
        Paths::State() = m_savedPaths;
    }
    ScopedTestLog(const ScopedTestLog&) = delete;
    ScopedTestLog& operator=(const ScopedTestLog&) = delete;

private:
    PathsState m_savedPaths;
};

class RenderTest : public TempHomeTest {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_log.emplace(Home().Root());
        m_gl = std::make_unique<GLTestContext>(Width(), Height());
        ASSERT_TRUE(m_gl->Ready()) << m_gl->Error();
        m_rend = std::make_unique<Rend>();
        m_rend->width = Width();
        m_rend->height = Height();
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
    }

    void TearDown() override
    {
        if (m_rend) {
            m_rend->Destroy();
        }
        if (m_core) {
            g_core = nullptr;
            m_core->rend = nullptr;
            if (m_core->sdl) {
                m_core->sdl->window = nullptr;
            }
        }
        m_rend.reset();
        // The GL context goes before the core's platform layer shuts SDL down:
        // closing the display under a live software context can hang the driver.
        m_gl.reset();
        m_core.reset();
        m_log.reset();
        TempHomeTest::TearDown();
    }

    virtual int Width() const { return kWidth; }
    virtual int Height() const { return kHeight; }

    // Makes the process's core point at this fixture's renderer and a platform
    // layer of the framebuffer's size.
    Core& UseCore()
    {
        m_core = std::make_unique<Core>();
        m_core->sdl = new CoreSDL(Width(), Height());
        m_core->rend = m_rend.get();
        g_core = m_core.get();
        return *m_core;
    }

    void UseBundledFont() { m_rend->InitText(BundledFontPath(), AssetsPath()); }

    // Pixel of an NDC point.
    std::array<uint8_t, 4> PixelAtNdc(float x, float y) const
    {
        const int px = static_cast<int>((x + 1.0f) / 2.0f * static_cast<float>(Width()));
        const int py = static_cast<int>((y + 1.0f) / 2.0f * static_cast<float>(Height()));
        return m_gl->Pixel(std::min(px, Width() - 1), std::min(py, Height() - 1));
    }

    std::unique_ptr<GLTestContext> m_gl;
    std::unique_ptr<Rend> m_rend;
    std::unique_ptr<Core> m_core;

private:
    std::optional<ScopedTestLog> m_log;
};

} // namespace ombrixtest
