// The core-backed canvas, the canvas switch and the recording canvas.
#include "lobbyview/LobbyCanvas.h"

#include "core/Core.h"
#include "core/CoreSDL.h"
#include "core/MouseState.h"
#include "core/Rend.h"
#include "core/TTF.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace lobbyview {
namespace {

Rend* CoreRend()
{
    return g_core ? g_core->rend : nullptr;
}

TTF* CoreText()
{
    Rend* rend = CoreRend();
    return rend ? rend->ttf.get() : nullptr;
}

// Runs the text call with 2D texturing switched on, and off again afterwards
// when it was off, so the texturing state is unchanged.
template <class Call>
void WithTexturing(Call&& call)
{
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
    bool HasFrameTiming() const override { return CoreRend() != nullptr; }
    int32_t WindowWidth() const override { return HasPlatform() ? g_core->sdl->width : 0; }
    int32_t WindowHeight() const override { return HasPlatform() ? g_core->sdl->height : 0; }
    GlyphCellMetrics GlyphCell(int32_t pixelSize) override
    {
        TTF* ttf = CoreText();
        if (!ttf) {
            GlyphCellMetrics none;
            none.cellWidth = 0;
            return none;
        }
        return ttf->GetGlyphCell(pixelSize);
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

CoreBackedCanvas g_coreCanvas;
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

ScopedCanvas::ScopedCanvas(LobbyCanvas& canvas)
    : m_previous(g_activeCanvas)
{
    g_activeCanvas = &canvas;
}

ScopedCanvas::~ScopedCanvas()
{
    g_activeCanvas = m_previous;
}

TextBounds MeasureText(const GlyphCellMetrics& cell, int32_t windowWidth, int32_t windowHeight, size_t length,
    double x, double y, bool rightAligned)
{
    const double w = std::max(windowWidth, 1);
    const double h = std::max(windowHeight, 1);
    const double width = static_cast<double>(length) * cell.cellWidth * 2.0 / w;
    TextBounds bounds;
    bounds.x0 = rightAligned ? x - width : x;
    bounds.x1 = bounds.x0 + width;
    const double cellTop = y + cell.cellHeight / h;
    const double cellBottom = y - cell.cellHeight / h;
    bounds.top = std::min(cellTop, cellTop - cell.pad * 2.0 / h);
    bounds.bottom = std::max(cellBottom, bounds.top - (cell.ascent - cell.descent) * 2.0 / h);
    return bounds;
}

GlyphCellMetrics RecordingCanvas::GlyphCell(int32_t pixelSize)
{
    GlyphCellMetrics cell;
    if (!HasText()) {
        cell.cellWidth = 0;
        return cell;
    }
    if (!fontPath.empty()) {
        for (const auto& [size, known] : m_fontCells)
            if (size == pixelSize)
                return known;
        // The renderer's atlases are built with a base size of 32 and cells at
        // least half as wide as they are tall.
        if (MeasureFontCell(fontPath, pixelSize, 16, 32, true, cell)) {
            m_fontCells.emplace_back(pixelSize, cell);
            return cell;
        }
    }
    cell.cellWidth = static_cast<int32_t>(std::lround(cellRatio * pixelSize));
    cell.ascent = static_cast<int32_t>(std::lround(1.05 * pixelSize));
    cell.descent = -static_cast<int32_t>(std::lround(0.3 * pixelSize));
    cell.pad = 1;
    cell.cellHeight = cell.ascent - cell.descent + 2 * cell.pad;
    return cell;
}

void RecordingCanvas::BeginBox(const char* kind, float x0, float top, float x1, float bottom)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::BoxBegin, GLColor(), x0, top, x1, bottom, 0.0f, 0, kind });
}

void RecordingCanvas::EndBox()
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::BoxEnd, GLColor(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, {} });
}

void RecordingCanvas::BeginOverlay(const char* name)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Overlay, GLColor(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, name });
}

void RecordingCanvas::EndOverlay()
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::OverlayEnd, GLColor(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, {} });
}

void RecordingCanvas::FillRect(const GLColor& color, float x0, float y0, float x1, float y1)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Rect, color, x0, y0, x1, y1, 0.0f, 0, {}, {}, uncounted });
}

void RecordingCanvas::DrawLine(const GLColor& color, float x0, float y0, float x1, float y1, float lineWidth)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Line, color, x0, y0, x1, y1, lineWidth, 0, {}, {}, uncounted });
}

void RecordingCanvas::DrawTexturedRect(uint32_t texture, const GLColor& tint, float x0, float y0, float x1, float y1,
    float, float, float, float)
{
    if (renderer && keep)
        items.push_back({ DrawnItem::Kind::Texture, tint, x0, y0, x1, y1, 0.0f, texture, {}, {}, uncounted });
}

void RecordingCanvas::DrawText(const std::string& drawn, int32_t pixelSize, const GLColor& color, float x, float y)
{
    if (HasText() && keep && !drawn.empty())
        items.push_back({ DrawnItem::Kind::Text, color, x, y, x, y, static_cast<float>(pixelSize), 0, drawn, scissor,
            uncounted });
}

void RecordingCanvas::DrawTextRightAligned(const std::string& drawn, int32_t pixelSize, const GLColor& color,
    float x, float y)
{
    if (HasText() && keep && !drawn.empty())
        items.push_back({ DrawnItem::Kind::TextRight, color, x, y, x, y, static_cast<float>(pixelSize), 0, drawn, scissor,
            uncounted });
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
    for (const DrawnItem& item : items)
        if (item.kind == DrawnItem::Kind::Text || item.kind == DrawnItem::Kind::TextRight)
            texts.push_back(item.text);
    return texts;
}

std::vector<DrawnItem> RecordingCanvas::TextItems(const std::string& wanted) const
{
    std::vector<DrawnItem> found;
    for (const DrawnItem& item : items)
        if ((item.kind == DrawnItem::Kind::Text || item.kind == DrawnItem::Kind::TextRight) && item.text == wanted)
            found.push_back(item);
    return found;
}

} // namespace lobbyview
