// LobbyCanvas: the seam between the lobby view's painters and the renderer.
// Every primitive of the view draws, measures and reads the mouse, the clock
// and the frame timing through the active canvas. The default canvas goes
// through the core object (its renderer, text renderer, platform layer, mouse
// state and frame stopwatch) and does nothing for whatever is absent; tests and
// benchmarks install a RecordingCanvas, which keeps what was drawn. Main thread
// only.
#pragma once

#include "core/DrawList.h"
#include "core/GLColor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lobbyview {

// The scissor test: on or off, and its box in window pixels from the
// bottom-left corner (the renderer's record of it).
using ScissorState = ScissorBox;

class LobbyCanvas {
public:
    virtual ~LobbyCanvas() = default;

    // What exists to draw with: the renderer, its text renderer, the platform
    // layer (window size) and the count of frames drawn.
    virtual bool HasRenderer() const = 0;
    virtual bool HasText() const = 0;
    virtual bool HasPlatform() const = 0;
    virtual bool HasFrameTiming() const = 0;
    // Window size in pixels; 0 or less before the window exists.
    virtual int32_t WindowWidth() const = 0;
    virtual int32_t WindowHeight() const = 0;
    // Glyph cell width in pixels of the atlas of that pixel size; 0 when it
    // cannot be made.
    virtual int32_t CellWidth(int32_t pixelSize) = 0;

    // Coordinates are normalised device coordinates; text is placed by its
    // left edge (right edge for the right-aligned form) and vertical centre.
    virtual void FillRect(const GLColor& color, float x0, float y0, float x1, float y1) = 0;
    virtual void DrawLine(const GLColor& color, float x0, float y0, float x1, float y1, float width) = 0;
    virtual void DrawTexturedRect(uint32_t texture, const GLColor& tint, float x0, float y0, float x1, float y1,
        float u0, float v0, float u1, float v1)
        = 0;
    virtual void DrawText(const std::string& text, int32_t pixelSize, const GLColor& color, float x, float y) = 0;
    virtual void DrawTextRightAligned(const std::string& text, int32_t pixelSize, const GLColor& color, float x,
        float y)
        = 0;

    virtual ScissorState Scissor() const = 0;
    virtual void SetScissor(const ScissorState& state) = 0;
    // While on, what is drawn does not count as a change of the frame: a
    // frame that differs from the last drawn one only there is not drawn.
    virtual void SetUncounted(bool on) = 0;

    // The mouse in NDC (desktop pan subtracted); false without a mouse state.
    virtual bool MousePosition(double& x, double& y) const = 0;
    // Milliseconds since SDL started.
    virtual uint64_t TicksMs() const = 0;
    // Frames drawn to the window since start-up.
    virtual uint64_t FramesDrawn() const = 0;
    // The core's target frame rate; 0 without a core.
    virtual float TargetRate() const = 0;
};

// The canvas the primitives use: the one a ScopedCanvas installed, else the
// core-backed canvas.
LobbyCanvas& ActiveCanvas();
// The canvas over the core object, whatever is installed.
LobbyCanvas& CoreCanvas();

// Installs a canvas for its lifetime and puts the previous one back.
class ScopedCanvas {
public:
    explicit ScopedCanvas(LobbyCanvas& canvas);
    ~ScopedCanvas();
    ScopedCanvas(const ScopedCanvas&) = delete;
    ScopedCanvas& operator=(const ScopedCanvas&) = delete;

private:
    LobbyCanvas* m_previous;
};

// One thing a RecordingCanvas was asked to draw.
struct DrawnItem {
    enum class Kind { Rect, Line, Texture, Text, TextRight };
    Kind kind { Kind::Rect };
    GLColor color;
    float x0 { 0.0f };
    float y0 { 0.0f };
    float x1 { 0.0f };
    float y1 { 0.0f };
    // Line width, or the text's pixel size.
    float width { 0.0f };
    uint32_t texture { 0 };
    std::string text;
    // Drawn while SetUncounted was on.
    bool uncounted { false };
};

// Keeps every drawing call instead of drawing. The window size, the glyph cell
// width, the mouse, the clock and the frame timing are set by the owner; with
// `renderer` or `text` off it reports those parts absent and, like the core
// canvas without them, keeps nothing of what they would draw.
class RecordingCanvas : public LobbyCanvas {
public:
    bool HasRenderer() const override { return renderer; }
    bool HasText() const override { return renderer && text; }
    bool HasPlatform() const override { return platform; }
    bool HasFrameTiming() const override { return frameTiming; }
    int32_t WindowWidth() const override { return platform ? width : 0; }
    int32_t WindowHeight() const override { return platform ? height : 0; }
    // cellRatio × the pixel size, rounded; 0 without text.
    int32_t CellWidth(int32_t pixelSize) override;

    void FillRect(const GLColor& color, float x0, float y0, float x1, float y1) override;
    void DrawLine(const GLColor& color, float x0, float y0, float x1, float y1, float width) override;
    void DrawTexturedRect(uint32_t texture, const GLColor& tint, float x0, float y0, float x1, float y1, float u0,
        float v0, float u1, float v1) override;
    void DrawText(const std::string& text, int32_t pixelSize, const GLColor& color, float x, float y) override;
    void DrawTextRightAligned(const std::string& text, int32_t pixelSize, const GLColor& color, float x,
        float y) override;

    ScissorState Scissor() const override { return scissor; }
    void SetScissor(const ScissorState& state) override { scissor = state; }
    void SetUncounted(bool on) override { uncounted = on; }

    bool MousePosition(double& x, double& y) const override;
    uint64_t TicksMs() const override { return ticksMs; }
    uint64_t FramesDrawn() const override { return framesDrawn; }
    float TargetRate() const override { return rate; }

    // The drawn texts in drawing order.
    std::vector<std::string> Texts() const;
    // The text items whose text equals `text`.
    std::vector<DrawnItem> TextItems(const std::string& text) const;
    void Clear() { items.clear(); }

    bool renderer { true };
    bool text { true };
    bool platform { true };
    bool frameTiming { true };
    int32_t width { 1600 };
    int32_t height { 900 };
    double cellRatio { 0.6 };
    bool hasMouse { true };
    double mouseX { 999.0 };
    double mouseY { 999.0 };
    uint64_t ticksMs { 0 };
    uint64_t framesDrawn { 0 };
    bool uncounted { false };
    float rate { 60.0f };
    ScissorState scissor;
    // When off, items are not kept (the benchmark's steady state).
    bool keep { true };
    std::vector<DrawnItem> items;
};

} // namespace lobbyview
