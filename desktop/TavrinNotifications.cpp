// Drawing of the desktop's toasts over everything else: shadow, card, accent
// bar, border, title and lines. Relies on the core's renderer, text renderer
// and pixel helpers.
#include "desktop/Tavrin.h"

#include "core/GLColor.h"
#include "core/PixelDraw.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "widgets/GLRenderState.h"
#include "widgets/ToolkitClock.h"

// Lays the current toasts out as cards for the present tick count and paints each card in layers:
// shadow, background, accent strip, outline, then text. Does nothing without toasts, a renderer,
// its text renderer or a window size. Each alpha is multiplied by the card's fade, so all layers
// fade together. Y grows upwards, so text steps down by subtracting.
void Tavrin::DrawNotifications()
{
    Rend* rend = CoreRenderer();
    // The platform size only decides whether to draw; layout and drawing use the toolkit size
    // below.
    int32_t platformWidth = 0;
    int32_t platformHeight = 0;
    if (toasts.empty() || !rend || !rend->ttf || !CoreWindowSize(platformWidth, platformHeight))
        return;
    int width = 1;
    int height = 1;
    ToolkitScreenSize(width, height);
    const NotificationMetrics metrics
        = MakeNotificationMetrics(width, height, rend->uiFontSize, rend->ttf->halfSize, rend->ttf->baseSize);
    const std::vector<NotificationCard> cards = LayoutNotificationCards(toasts, metrics, toolkitclock::TicksMs());

    // Nothing reads this object afterwards, so it acts only through its construction and its end
    // of scope; keep it ahead of the first switch.
    const GLStateSnapshot saved;
    SetGLSwitch(GLSwitch::DepthTest, false);
    SetGLSwitch(GLSwitch::Blend, true);
    UseAlphaBlending();
    SetGLSwitch(GLSwitch::Texture2D, false);

    const double w = width;
    const double h = height;
    for (const NotificationCard& card : cards) {
        const float fade = static_cast<float>(card.fade);
        const NotificationColors colors = NotificationColorsForKind(card.kind);
        const GLColor shadow(0.0f, 0.0f, 0.0f, 0.22f * fade);
        const GLColor background(colors.background[0], colors.background[1], colors.background[2], 0.98f * fade);
        const GLColor accent(colors.accent[0], colors.accent[1], colors.accent[2], fade);
        const GLColor border(0.85f, 0.90f, 0.98f, 0.88f * fade);
        const GLColor titleColor(0.98f, 0.98f, 1.0f, fade);
        const GLColor bodyColor(0.86f, 0.89f, 0.96f, fade);

        FillRectInViewport(&shadow, w, h, card.left + 3, card.bottom - 3, card.right + 3, card.top - 3);
        FillRectInViewport(&background, w, h, card.left, card.bottom, card.right, card.top);
        FillRectInViewport(&accent, w, h, card.left, card.bottom, card.left + 6, card.top);

        if (rend->BeginModernBatch()) {
            // Pixels become the -1..1 range, half a pixel inside the card so the one-pixel lines
            // stay within it: left 200 in a width of 800 gives 401 / 800 - 1 = -0.49875.
            const float l = static_cast<float>(2.0 * (card.left + 0.5) / w - 1.0);
            const float r = static_cast<float>(2.0 * (card.right - 0.5) / w - 1.0);
            const float b = static_cast<float>(2.0 * (card.bottom + 0.5) / h - 1.0);
            const float t = static_cast<float>(2.0 * (card.top - 0.5) / h - 1.0);
            rend->DrawLine(&border, l, b, r, b, 1.0f);
            rend->DrawLine(&border, r, b, r, t, 1.0f);
            rend->DrawLine(&border, r, t, l, t, 1.0f);
            rend->DrawLine(&border, l, t, l, b, 1.0f);
            rend->EndModernBatch();
        }

        SetGLSwitch(GLSwitch::Texture2D, true);
        const float textX = static_cast<float>(card.left + 30);
        rend->ttf->DrawTextPixels(card.title, metrics.titleSize, &titleColor, textX, static_cast<float>(card.top - 10));
        // With top 500 and title size 20, the title is drawn at 490 and the first line at 462.
        double y = card.top - 10 - (metrics.titleSize + 8);
        for (const std::string& line : card.lines) {
            if (!line.empty())
                rend->ttf->DrawTextPixels(line, metrics.textSize, &bodyColor, textX, static_cast<float>(y));
            // Empty lines step down too, so they leave a gap.
            y -= metrics.textSize + 8;
        }
        SetGLSwitch(GLSwitch::Texture2D, false);
    }
}
