// The core-backed canvas, the canvas switch and the recording canvas.
#include "lobbyview/LobbyCanvas.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/MouseState.h"
#include "core/Rend.h"
#include "core/TTF.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>

namespace lobbyview {
namespace {

// Routes drawing, text measuring, mouse, clock and window queries either to the core object or to
// a recorder that stores drawing calls as items. ActiveCanvas picks the target from one shared
// pointer, which ScopedCanvas sets and later restores, so nested scopes must end in reverse order
// of creation. The core-backed side fetches its renderer or text renderer afresh per call and
// falls back to doing nothing or returning zero when it is absent, so it can be called before the
// core exists.
Rend* CoreRend()
{
    return g_core ? g_core->rend : nullptr;
}

TTF* CoreText()
{
    // The text renderer hangs off the renderer, so no renderer also means no text.
    Rend* rend = CoreRend();
    return rend ? rend->ttf.get() : nullptr;
}

// Runs the text call with 2D texturing switched on, and off again afterwards
// when it was off, so the texturing state is unchanged.
template <class Call>
void WithTexturing(Call&& call)
{
    // Read before the call, since this decides whether the last step may switch texturing off.
    // glIsEnabled needs a current GL context.
    const bool wasOn = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    if (!wasOn)
        glEnable(GL_TEXTURE_2D);
    call();
    if (!wasOn)
        glDisable(GL_TEXTURE_2D);
}

class CoreBackedCanvas : public LobbyCanvas {
public:
    bool HasRenderer() const override { return CoreRend() != nullptr; }
    bool HasText() const override { return CoreText() != nullptr; }
    bool HasPlatform() const override { return g_core && g_core->sdl; }
    // Timing here is the renderer's frame count, so it exists exactly when the renderer does.
    bool HasFrameTiming() const override { return CoreRend() != nullptr; }
    int32_t WindowWidth() const override { return HasPlatform() ? g_core->sdl->width : 0; }
    int32_t WindowHeight() const override { return HasPlatform() ? g_core->sdl->height : 0; }
    int32_t CellWidth(int32_t pixelSize) override
    {
        TTF* ttf = CoreText();
        return ttf ? ttf->GetCellWidth(pixelSize) : 0;
    }

    void FillRect(const GLColor& color, float x0, float y0, float x1, float y1) override
    {
        if (Rend* rend = CoreRend())
            rend->FillRect(&color, x0, y0, x1, y1);
    }
    void DrawLine(const GLColor& color, float x0, float y0, float x1, float y1, float width) override
    {
        if (Rend* rend = CoreRend())
            rend->DrawLine(&color, x0, y0, x1, y1, width);
    }
    void DrawTexturedRect(uint32_t texture, const GLColor& tint, float x0, float y0, float x1, float y1, float u0,
        float v0, float u1, float v1) override
    {
        if (Rend* rend = CoreRend())
            rend->DrawTexturedRect(texture, &tint, x0, y0, x1, y1, u0, v0, u1, v1);
    }
    void DrawText(const std::string& text, int32_t pixelSize, const GLColor& color, float x, float y) override
    {
        TTF* ttf = CoreText();
        // Empty text leaves before any GL state is queried or changed.
        if (!ttf || text.empty())
            return;
        WithTexturing([&] { ttf->DrawText(text, pixelSize, &color, x, y); });
    }
    void DrawTextRightAligned(const std::string& text, int32_t pixelSize, const GLColor& color, float x,
        float y) override
    {
        TTF* ttf = CoreText();
        if (!ttf || text.empty())
            return;
        WithTexturing([&] { ttf->DrawTextRightAligned(text, pixelSize, &color, x, y); });
    }

    ScissorState Scissor() const override
    {
        Rend* rend = CoreRend();
        // Without a renderer the caller gets a default box; handing it back to SetScissor then
        // does nothing, so save and restore pairs still work.
        return rend ? rend->Scissor() : ScissorState {};
    }
    void SetScissor(const ScissorState& state) override
    {
        if (Rend* rend = CoreRend())
            rend->SetScissor(state);
    }
    void SetUncounted(bool on) override
    {
        if (Rend* rend = CoreRend())
            rend->SetDigestExempt(on);
    }

    bool MousePosition(double& x, double& y) const override
    {
        // On failure x and y stay untouched, so callers must test the result before using them.
        if (!g_core || !g_core->mouse)
            return false;
        x = g_core->mouse->position[0];
        y = g_core->mouse->position[1];
        return true;
    }
    uint64_t TicksMs() const override { return SDL_GetTicks64(); }
    uint64_t FramesDrawn() const override
    {
        Rend* rend = CoreRend();
        return rend ? rend->framesDrawn : 0;
    }
    float TargetRate() const override { return g_core ? g_core->rate : 0.0f; }
};

// Holds no data of its own, so one static instance serves every caller.
CoreBackedCanvas g_coreCanvas;
// Null means the core canvas is in use. The pointer is borrowed: whoever installs a canvas keeps
// ownership.
LobbyCanvas* g_activeCanvas = nullptr;

} // namespace

LobbyCanvas& ActiveCanvas()
{
    return g_activeCanvas ? *g_activeCanvas : g_coreCanvas;
}

LobbyCanvas& CoreCanvas()
{
    return g_coreCanvas;
}

// The previous pointer is saved in the initialiser, before the body overwrites it. The canvas
// passed in must outlive this object.
ScopedCanvas::ScopedCanvas(LobbyCanvas& canvas)
    : m_previous(g_activeCanvas)
{
    g_activeCanvas = &canvas;
}

ScopedCanvas::~ScopedCanvas()
{
    g_activeCanvas = m_previous;
}

int32_t RecordingCanvas::CellWidth(int32_t pixelSize)
{
    if (!HasText())
        return 0;
    // Rounds to the nearest pixel: with the default ratio 0.6, size 16 gives 9.6 and so 10, while
    // size 14 gives 8.4 and so 8.
    return static_cast<int32_t>(std::lround(cellRatio * pixelSize));
}

void RecordingCanvas::FillRect(const GLColor& color, float x0, float y0, float x1, float y1)
{
    // Each item copies the uncounted flag as it stands now, so a later SetUncounted does not alter
    // items already kept.
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Rect, color, x0, y0, x1, y1, 0.0f, 0, {}, uncounted });
}

void RecordingCanvas::DrawLine(const GLColor& color, float x0, float y0, float x1, float y1, float lineWidth)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Line, color, x0, y0, x1, y1, lineWidth, 0, {}, uncounted });
}

// The texture coordinates are dropped, so the items cannot show which part of a texture was asked
// for.
void RecordingCanvas::DrawTexturedRect(uint32_t texture, const GLColor& tint, float x0, float y0, float x1, float y1,
    float, float, float, float)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Texture, tint, x0, y0, x1, y1, 0.0f, texture, {}, uncounted });
}

void RecordingCanvas::DrawText(const std::string& drawn, int32_t pixelSize, const GLColor& color, float x, float y)
{
    // Text has one anchor point, so both corners hold it, and the pixel size goes into the width
    // field.
    if (HasText() && keep && !drawn.empty())
        items.push_back({ DrawnItem::Kind::Text, color, x, y, x, y, static_cast<float>(pixelSize), 0, drawn, uncounted });
}

void RecordingCanvas::DrawTextRightAligned(const std::string& drawn, int32_t pixelSize, const GLColor& color,
    float x, float y)
{
    // Here x is the right edge; only the kind tells this item from a left-aligned one.
    if (HasText() && keep && !drawn.empty())
        items.push_back({ DrawnItem::Kind::TextRight, color, x, y, x, y, static_cast<float>(pixelSize), 0, drawn, uncounted });
}

bool RecordingCanvas::MousePosition(double& x, double& y) const
{
    if (!hasMouse)
        return false;
    x = mouseX;
    y = mouseY;
    return true;
}

std::vector<std::string> RecordingCanvas::Texts() const
{
    std::vector<std::string> texts;
    // Walks the items in drawing order and keeps repeats, so a text drawn twice is listed twice.
    for (const DrawnItem& item : items)
        if (item.kind == DrawnItem::Kind::Text || item.kind == DrawnItem::Kind::TextRight)
            texts.push_back(item.text);
    return texts;
}

std::vector<DrawnItem> RecordingCanvas::TextItems(const std::string& wanted) const
{
    std::vector<DrawnItem> found;
    // The match is exact and case-sensitive. The result holds copies, which stay valid after
    // Clear.
    for (const DrawnItem& item : items)
        if ((item.kind == DrawnItem::Kind::Text || item.kind == DrawnItem::Kind::TextRight) && item.text == wanted)
            found.push_back(item);
    return found;
}

} // namespace lobbyview
