// GLWindow::Draw (frame, title bar, status zones, clipped children, layout pass,
// debug overlay) and the colour-rectangle and line helpers; relies on the core's renderer.
#include "widgets/GLWindow.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/Rend.h"
#include "core/TTF.h"
#include "core/UiZoom.h"
#include "widgets/GLDesktop.h"
#include "widgets/GLRenderState.h"
#include "widgets/StatusZoneText.h"
#include "widgets/ToolkitClock.h"
#include "widgets/WidgetDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

Rend* CoreRenderer()
{
    return g_core ? g_core->rend : nullptr;
}

TTF* CoreText()
{
    Rend* r = CoreRenderer();
    return r ? r->ttf.get() : nullptr;
}

// Switches 2D texturing on for text and back off afterwards when it was off.
class TexturingOn {
public:
    TexturingOn()
        : m_wasOn(IsGLSwitchOn(GLSwitch::Texture2D))
    {
        SetGLSwitch(GLSwitch::Texture2D, true);
    }
    ~TexturingOn()
    {
        if (!m_wasOn)
            SetGLSwitch(GLSwitch::Texture2D, false);
    }
    TexturingOn(const TexturingOn&) = delete;
    TexturingOn& operator=(const TexturingOn&) = delete;

private:
    bool m_wasOn;
};

void SetLineWidth(float width)
{
    if (CoreRenderer())
        glLineWidth(width);
}

// One zone of the status bar and the geometry shared by its lines.
struct StatusTextMetrics {
    int fontPx { 8 };
    double pad { 0 };
    double charW { 0 };
    double lineH { 0 };
    double top { 0 };
    double bottom { 0 };
};

void DrawStatusZone(const std::string& text, int kind, double a, double b, const StatusTextMetrics& m,
    const GLColor* color)
{
    TTF* ttf = CoreText();
    if (text.empty() || !ttf)
        return;
    ClipToRect(a, m.top, b, m.bottom);
    const std::vector<std::string> lines = SplitStatusLines(text);
    const double n = double(lines.size());
    const double cy = (m.top + m.bottom) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        const float y = float(((n - 1) / 2 - double(i)) * m.lineH + cy);
        if (kind == 1)
            ttf->DrawTextColored(lines[i], m.fontPx, color, float((a + b) / 2), y);
        else if (kind == 2)
            ttf->DrawTextRightAligned(lines[i], m.fontPx, color, float(b - m.pad), y);
        else
            ttf->DrawText(lines[i], m.fontPx, color, float(a), y);
    }
    SetGLSwitch(GLSwitch::StencilTest, false);
}

std::string ItemsZoneText(const std::vector<const StatusItem*>& items, double maxWidth, double charWidth)
{
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const StatusItem* item : items)
        if (item)
            texts.push_back(item->text);
    return ::BuildStatusZoneText(texts, maxWidth, charWidth);
}

} // namespace

bool FillColorRect(const GLColor* color, double x1, double y1, double x2, double y2)
{
    Rend* r = CoreRenderer();
    if (!r || !color || color->a <= 0.0f || x1 == x2 || y1 == y2)
        return false;
    if (!r->BeginModernBatch())
        return false;
    const bool ok = r->FillRect(color, float(x1), float(y1), float(x2), float(y2));
    r->EndModernBatch();
    return ok;
}

bool DrawColorLine(const GLColor* color, double x1, double y1, double x2, double y2, double width)
{
    Rend* r = CoreRenderer();
    if (!r || !color || color->a <= 0.0f)
        return false;
    if (!r->BeginModernBatch())
        return false;
    const bool ok = r->DrawLine(color, float(x1), float(y1), float(x2), float(y2), float(width));
    r->EndModernBatch();
    return ok;
}

void DrawRectOutline(const GLColor* color, double x1, double y1, double x2, double y2, double width)
{
    DrawColorLine(color, x1, y1, x2, y1, width);
    DrawColorLine(color, x2, y1, x2, y2, width);
    DrawColorLine(color, x2, y2, x1, y2, width);
    DrawColorLine(color, x1, y2, x1, y1, width);

    // Thick lines leave notches at the corners; small triangles fill them.
    Rend* r = CoreRenderer();
    if (!r || !g_core->sdl || !color || color->a <= 0.0f)
        return;
    if (!r->BeginModernBatch())
        return;
    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    double s = width * 0.15;
    s = s < 0.5 ? 0.5 : std::min(s, 1.25);
    const double hx = 2 * s / W;
    const double hy = 2 * s / H;
    const std::vector<double> pts {
        x1 - hx, y1 + hy, x1 + hx, y1 + hy, x1 - hx, y1 - hy, // top-left
        x2 - hx, y1 + hy, x2 + hx, y1 + hy, x2 + hx, y1 - hy, // top-right
        x2 + hx, y2 + hy, x2 + hx, y2 - hy, x2 - hx, y2 - hy, // bottom-right
        x1 - hx, y2 + hy, x1 - hx, y2 - hy, x1 + hx, y2 - hy, // bottom-left
    };
    std::vector<float> points(pts.begin(), pts.end());
    r->FillTriangles(points, color);
    r->EndModernBatch();
}

void GLWindow::Draw(double offsetX, double offsetY)
{
    if (!visible)
        return;

    int W = 1, H = 1;
    ToolkitScreenSize(W, H);
    GLDesktop* desk = CurrentDesktop();
    const double ox = offsetX + (desk ? desk->panX : 0.0);
    const double oy = offsetY + (desk ? desk->panY : 0.0);
    const double bpx = ScaleUiValue(borderPx, 1, 256);
    const double ix = FrameInsetX();
    const double iy = FrameInsetY();
    const double th = TitleBarHeight();
    Rend* rend = CoreRenderer();
    TTF* ttf = CoreText();

    if (flashOnClick)
        frameShown = flashEndTick != 0 && flashEndTick >= toolkitclock::TicksMs();

    const double clipBottom = iconified ? y1 - th - 2 * bpx / H : y2 - iy;
    ClipToRect(x1 - ix + ox, y1 + iy + oy, x2 + ix + ox, clipBottom + oy);

    if (iconified)
        FillColorRect(background, x1 + ox, y1 + oy, x2 + ox, y1 - th + oy);
    else if (background && background->a > 0.0f)
        FillColorRect(background, x1 + ox, y1 + oy, x2 + ox, y2 + oy);

    if (hasTitleBar) {
        FillColorRect(titleBarColor, x1 + ix + ox, y1 - iy + oy, x2 - ix + ox, y1 - iy - th + oy);

        if (rend && ttf && !title.empty()) {
            TexturingOn texturing;
            const double titlePx = H * th * 0.5;
            const double gap = std::max(titlePx * 0.18, 6.0);
            const double left = x1 + ix;
            double limit = x2 - ix;
            double bx1, by1, bx2, by2;
            if (TitleButtonRect(kTitleButtonMaximize, bx1, by1, bx2, by2))
                limit = bx1;
            const double availablePx = std::max(std::max((limit - left) * W / 2, 24.0) - 2 * gap, 24.0);
            int fontPx = std::clamp(int(std::lround(titlePx * 0.54)), 8, 256);
            // Shrink one pixel at a time until the caption fits its band; at 8 px
            // it is drawn anyway and may run past the buttons.
            while (fontPx > 8
                && (ttf->GetCellHeight(fontPx) > titlePx * 0.82
                    || double(title.size()) * ttf->GetCellWidth(fontPx) > availablePx))
                --fontPx;
            ttf->DrawTextColored(title, fontPx, titleTextColor, float((left + limit) / 2 + ox),
                float(y1 - th / 2 - iy + oy));
        }

        SetLineWidth(5);
        for (int index : { kTitleButtonClose, kTitleButtonWindowed, kTitleButtonMaximize }) {
            double l, t, r, b;
            if (!TitleButtonRect(index, l, t, r, b))
                continue;
            const double w = r - l, h = t - b;
            const double il = l + 0.16 * w + ox, ir = r - 0.16 * w + ox;
            const double it = t - 0.16 * h + oy, ib = b + 0.16 * h + oy;
            const bool hot = desk && desk->titleButtonHover[index] && desk->activeWindowId == id;
            const GLColor* glyph = hot ? activeBorderColor : borderColor;
            if (index == kTitleButtonClose) {
                double ml, mt, mr, mb;
                // Clears the caption that may run under the buttons.
                if (TitleButtonRect(kTitleButtonMaximize, ml, mt, mr, mb))
                    FillColorRect(titleBarColor, ml + ox, y1 - iy + oy, r + ox, y1 - th - iy + oy);
                DrawColorLine(glyph, il, it, ir, ib, 5);
                DrawColorLine(glyph, ir, it, il, ib, 5);
            } else if (index == kTitleButtonWindowed) {
                DrawRectOutline(glyph, il, it, ir, ib, 5);
            } else {
                const double cy = (it + ib) / 2, a = 0.24 * (it - ib), cx = (il + ir) / 2;
                DrawColorLine(glyph, il, cy - a, cx, cy + a, 5);
                DrawColorLine(glyph, cx, cy + a, ir, cy - a, 5);
            }
        }
    }

    double sx1, st, sx2, sb;
    if (!iconified && StatusBarRect(sx1, st, sx2, sb)) {
        const bool texWasOn = IsGLSwitchOn(GLSwitch::Texture2D);
        if (texWasOn) {
            BindNoTexture();
            SetGLSwitch(GLSwitch::Texture2D, false);
        }
        FillColorRect(statusBackgroundColor, sx1 + ox, st + oy, sx2 + ox, sb + oy);
        DrawRectOutline(focused ? activeBorderColor : statusAccentColor, sx1 + ox, st + oy, sx2 + ox, sb + oy,
            ScaleUiValue(statusOutlinePx, 1, 128));
        if (rend && ttf && (!statusItems.empty() || !statusText.empty())) {
            StatusTextMetrics m;
            m.fontPx = ScaleUiPixels(
                statusFontPx > 0 ? double(statusFontPx) : std::floor(std::fabs(st - sb) * H * 0.5 * 0.6), 8, 256);
            m.pad = ScaleUiValue(statusPaddingPx, 0, 256) / W;
            const int cellW = ttf->GetCellWidth(m.fontPx);
            m.charW = 2.0 * cellW / W;
            m.lineH = 2.0 * ttf->GetCellHeight(m.fontPx) / H * 1.15;
            m.top = st + oy;
            m.bottom = sb + oy;
            TexturingOn texturing;
            if (!statusItems.empty()) {
                std::vector<const StatusItem*> zones[3];
                for (const auto& [name, item] : statusItems) {
                    if (!item.visible || item.text.empty())
                        continue;
                    zones[item.alignment == 2 ? 2 : item.alignment == 1 ? 1 : 0].push_back(&item);
                }
                // The map already yields names in order, so a stable sort by
                // order leaves equal orders sorted by name.
                for (auto& zone : zones)
                    std::stable_sort(zone.begin(), zone.end(),
                        [](const StatusItem* a, const StatusItem* b) { return a->order < b->order; });
                const double L = sx1 + m.pad + ox, R = sx2 - m.pad + ox;
                const double w = std::max(R - L, 0.0);
                const std::string left = ItemsZoneText(zones[0], 0.38 * w - m.pad, m.charW);
                const std::string centre = ItemsZoneText(zones[1], 0.52 * w - 2 * m.pad, m.charW);
                const std::string right = ItemsZoneText(zones[2], 0.38 * w - m.pad, m.charW);
                DrawStatusZone(left, 0, L, L + 0.38 * w, m, statusTextColor);
                DrawStatusZone(centre, 1, L + 0.24 * w, R - 0.24 * w, m, statusTextColor);
                DrawStatusZone(right, 2, R - 0.38 * w, R, m, statusTextColor);
            } else {
                ClipToRect(sx1 + ox, st + oy, sx2 + ox, sb + oy);
                const double x = sx1 + m.pad + ox;
                const double cy = (m.top + m.bottom) / 2;
                const std::string rec = "REC";
                if (statusText.size() >= rec.size()
                    && statusText.compare(statusText.size() - rec.size(), rec.size(), rec) == 0) {
                    const std::string prefix = statusText.substr(0, statusText.size() - rec.size());
                    if (!prefix.empty())
                        ttf->DrawText(prefix, m.fontPx, statusTextColor, float(x), float(cy));
                    // A recording marker that blinks every 24 frames.
                    const bool red = (rend->frameCounter / 24) % 2 == 0;
                    const GLColor marker = red ? GLColor(1.0f, 0.14f, 0.14f, 1.0f) : GLColor(0.02f, 0.02f, 0.02f, 1.0f);
                    ttf->DrawText(rec, m.fontPx, &marker, float(x + 2.0 * cellW * double(prefix.size()) / W),
                        float(cy));
                } else {
                    const std::vector<std::string> lines = SplitStatusLines(statusText);
                    const double n = double(lines.size());
                    for (size_t i = 0; i < lines.size(); ++i)
                        ttf->DrawText(lines[i], m.fontPx, statusTextColor, float(x),
                            float(((n - 1) / 2 - double(i)) * m.lineH + cy));
                }
                SetGLSwitch(GLSwitch::StencilTest, false);
            }
        }
        if (texWasOn)
            SetGLSwitch(GLSwitch::Texture2D, true);
    }

    SetGLSwitch(GLSwitch::StencilTest, false);

    if (frameShown) {
        const double bottom = iconified ? y1 - th - 2 * bpx / H : y2;
        DrawRectOutline(focused ? activeBorderColor : borderColor, x1 + ox, y1 + oy, x2 + ox, bottom + oy, bpx);
    }

    if (!iconified) {
        for (auto& [childId, child] : children) {
            if (!child || !child->visible)
                continue;
            ClipToRect(x1 + ox, y1 + oy, x2 + ox, y2 + oy);
            double cx1, cy1, cx2, cy2;
            ChildRect(child.get(), cx1, cy1, cx2, cy2);
            if (cx2 > cx1 && cy1 > cy2) {
                child->Draw(cx1, cy1, cx2, cy2, ox, oy);
                // The window's overlay switch shows every child's overlay for this call only.
                const bool forced = debug_overlay && !child->debug_overlay;
                if (forced)
                    child->debug_overlay = true;
                child->DrawDebugOverlay(cx1, cy1, cx2, cy2, ox, oy);
                if (forced)
                    child->debug_overlay = false;
            }
            SetGLSwitch(GLSwitch::StencilTest, false);
        }
        // After drawing, so a container that places its children here affects the next frame.
        for (auto& [childId, child] : children) {
            if (!child || !child->visible)
                continue;
            double cx1, cy1, cx2, cy2;
            ChildRect(child.get(), cx1, cy1, cx2, cy2);
            if (cx2 > cx1 && cy1 > cy2)
                child->Layout(cx1, cy1, cx2, cy2, ox, oy);
        }
    }

    if (debug_overlay) {
        const bool texWasOn = IsGLSwitchOn(GLSwitch::Texture2D);
        const bool depthWasOn = IsGLSwitchOn(GLSwitch::DepthTest);
        BindNoTexture();
        SetGLSwitch(GLSwitch::Texture2D, false);
        SetGLSwitch(GLSwitch::DepthTest, false);
        GLColor colour(1.0f, 0.1f, 1.0f, 1.0f);
        if (focused && hover)
            colour.Set(1.0f, 0.9f, 0.2f, 1.0f);
        else if (focused)
            colour.Set(0.2f, 1.0f, 0.35f, 1.0f);
        else if (hover)
            colour.Set(0.2f, 1.0f, 1.0f, 1.0f);
        const double bottom = iconified ? y1 - th - bpx / H : y2;
        const double left = x1 + 5.0 / W + ox, right = x2 - 5.0 / W + ox;
        const double top = y1 - 5.0 / H + oy, bot = bottom + 5.0 / H + oy;
        if (right > left && top > bot) {
            DrawRectOutline(&colour, left, top, right, bot, 4.0);
            const double il = left + 3.0 / W, ir = right - 3.0 / W, it = top - 3.0 / H, ib = bot + 3.0 / H;
            if (ir > il && it > ib) {
                const GLColor white(1.0f, 1.0f, 1.0f, 0.95f);
                DrawRectOutline(&white, il, it, ir, ib, 1.6);
            }
            if (rend && ttf) {
                SetGLSwitch(GLSwitch::Texture2D, true);
                const GLColor label(1.0f, 1.0f, 1.0f, 1.0f);
                ttf->DrawText("DBG W" + std::to_string(id), rend->fontSize, &label, float(left + 5.0 / W),
                    float(top - 12.5 / H));
                SetGLSwitch(GLSwitch::Texture2D, false);
            }
        }
        if (depthWasOn)
            SetGLSwitch(GLSwitch::DepthTest, true);
        if (texWasOn)
            SetGLSwitch(GLSwitch::Texture2D, true);
    }
}
