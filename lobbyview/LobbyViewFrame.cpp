// VarnelLobbyView: the per-frame frame (outer frame, "Lobby" column, tab strip,
// active tab, frame-rate footer, modal box).
#include "lobbyview/VarnelLobbyView.h"

#include "core/UiZoom.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyRegionTrace.h"
#include "lobbyview/LobbyTextLayout.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace lobbyview;

namespace {

// The position in this array is the tab number: DrawTabStrip compares it with activeTab and stores
// it in the click region, so the order must match the kTab constants.
constexpr std::array<const char*, 8> kDefaultTabNames { "Login", "Log", "Chat", "Battles", "Room", "Sync",
    "Downloads", "Settings" };
// One pixel in x units when the window width is unknown.
constexpr double kFallbackPixel = 0.0015625;
// Counts non-blank lines of the modal text before wrapping; each of them may still wrap into up to
// three drawn lines.
constexpr size_t kModalLineLimit = 12;
// Length of one blink phase, so a full on and off cycle takes 520 ms.
constexpr uint64_t kBlinkPeriodMs = 260;
constexpr uint64_t kRateSampleMs = 199;

const GLColor kTabYellow { 1.0f, 1.0f, 0.0f, 1.0f };
const GLColor kTabHoverFill { 0.08f, 0.78f, 0.08f, 1.0f };
const GLColor kTabActiveFill { 0.8f, 0.1f, 0.1f, 1.0f };
const GLColor kTabFill { 0.5f, 0.02f, 0.02f, 1.0f };
const GLColor kTabBlinkHoverFill { 1.0f, 0.26f, 0.18f, 1.0f };
const GLColor kFooterFill { 0.018f, 0.036f, 0.046f, 0.94f };
const GLColor kFooterLine { 0.82f, 0.78f, 0.24f, 1.0f };
const GLColor kFooterText { 0.92f, 0.95f, 0.99f, 1.0f };
const GLColor kModalDim { 0.0f, 0.0f, 0.0f, 0.62f };
const GLColor kModalFill { 0.04f, 0.052f, 0.066f, 0.98f };

std::string TabLabel(const VarnelLobbyWindow* window, size_t index)
{
    // The configured list may be shorter than the tab count or hold empty entries; both cases fall
    // through to the default name. The index itself must be below 8, which the loop in
    // DrawTabStrip guarantees.
    if (window && index < window->settings.lobby_top_buttons.size()
        && !window->settings.lobby_top_buttons[index].empty())
        return window->settings.lobby_top_buttons[index];
    return kDefaultTabNames[index];
}

} // namespace

// Draws one frame from back to front: background, tab strip, active tab, side panel, footer, modal
// box. The strip and footer are measured before the body because both limit its height. Y grows
// upwards, so insets are subtracted from a top edge and added to a bottom edge.
void VarnelLobbyView::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY)
{
    // The members keep the rectangle without the offset; everything drawn below uses the shifted
    // capital-letter copies.
    x1 = rx1;
    y1 = ry1;
    x2 = rx2;
    y2 = ry2;
    const double X1 = rx1 + offsetX;
    const double Y1 = ry1 + offsetY;
    const double X2 = rx2 + offsetX;
    const double Y2 = ry2 + offsetY;
    // Regions are rebuilt from nothing each frame, since every drawing step appends its own;
    // without this, areas from the previous tab would stay in the list.
    clickRegions.clear();

    DrawFilledRect(LobbyInkColor, X1, Y1, X2, Y2);
    const FrameRect inner { X1 + 0.014, Y1 - 0.014, X2 - 0.014, Y2 + 0.014 };
    DrawFilledRect(LobbyShadeColor, inner.left, inner.top, inner.right, inner.bottom);
    DrawBorderLine(inner.left, inner.top, inner.right, inner.top, 1.4);

    const int32_t tab = m_owner ? m_owner->activeTab : kTabLogin;
    // The side panel is as wide as its caption and its rows of buttons need.
    const double panelWidth = std::max(std::clamp(0.27 * (inner.right - inner.left), 0.3, 0.43),
        std::min(SidePanelNeededWidth(), 0.5 * (inner.right - inner.left)));
    // With an inner width of 1.2 the base panel width is 0.324; buttons needing 0.5 widen it to
    // 0.5, and a greater need stops at 0.6, half the inner width.
    const double panelLeft = (inner.right - 0.01) - panelWidth;
    const double contentLeft = inner.left + 0.01;
    // The Room tab uses the full width because the side panel is not drawn for it.
    const double contentRight = tab == kTabRoom ? inner.right - 0.01 : panelLeft - 0.01;
    const double contentTop = inner.top - 0.012;
    const double contentBottom = inner.bottom + 0.012;

    DrawSectionHeader("Lobby", contentLeft, contentTop, contentRight, contentBottom);
    const double stripBottom = DrawTabStrip(contentLeft, contentTop, contentRight);

    // The footer keeps the body and the side panel above it where it reaches
    // into them.
    const FooterLayout footer = RateFooterLayout(inner);
    // The value -2.0 marks a hidden footer. It is set before the tab and the side panel are drawn,
    // so they can read this frame's value rather than the last one's.
    footerTop = footer.shown ? footer.top : -2.0;
    const double bodyLeft = contentLeft + 0.02;
    // The lower of the two positions wins, so a strip made taller by large labels pushes the body
    // down instead of overlapping it.
    const double bodyTop = std::min(contentTop - 0.075, stripBottom - 0.019);
    const double bodyRight = contentRight - 0.02;
    double bodyBottom = contentBottom + 0.018;
    // The footer hangs from the right edge and grows leftwards with its text, so the body is
    // shortened only when the footer's left edge reaches into the content column.
    if (footer.shown && footer.left < contentRight)
        bodyBottom = std::max(bodyBottom, footer.top + 0.012);
    switch (tab) {
    case kTabLogin:
        DrawLoginTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabLog:
        DrawLogTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabChat:
        DrawChatTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabBattles:
        DrawBattlesTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabRoom:
        DrawRoomTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabSync:
        DrawSyncTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabDownloads:
        DrawDownloadsTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    case kTabSettings:
        DrawSettingsTab(bodyLeft, bodyTop, bodyRight, bodyBottom);
        break;
    // An unknown tab number leaves the body empty, while the strip stays usable for picking
    // another tab.
    default:
        break;
    }
    if (tab != kTabRoom)
        DrawBattleDetails(panelLeft, contentTop, inner.right - 0.01, contentBottom);

    // Drawn after the body and the side panel so that it lies over them; the modal box comes later
    // still and covers the footer too.
    DrawRateFooter(footer);
    if (m_owner && m_owner->modal.modalOpen)
        DrawModalDialog(inner.left, inner.top, inner.right, inner.bottom);
    // Must stay last, when the list holds the regions of the whole frame, including the modal's
    // buttons.
    TraceClickRegions(clickRegions);
}

// Lays the tabs out from left to right and returns the strip's bottom edge, from which Draw places
// the body.
double VarnelLobbyView::DrawTabStrip(double contentLeft, double contentTop, double contentRight)
{
    LobbyCanvas& canvas = ActiveCanvas();
    const int32_t activeTab = m_owner ? m_owner->activeTab : kTabLogin;
    double limit = contentRight - 0.01;
    if (activeTab == kTabRoom) {
        const double a = contentLeft + 0.02;
        const double b = contentRight - 0.02;
        // On the Room tab a block at the right, 0.34 of the width but between 0.46 and 0.62, is
        // kept free of tabs. A width of 1.5 reserves 0.51, a width of 2.0 reserves 0.62 rather
        // than 0.68. The limit never falls below a, which lies right of the first tab's start, so
        // that tab is drawn even in a narrow window.
        const double c = std::clamp(0.34 * (b - a), 0.46, 0.62);
        limit = std::max(b - c - 0.014, a);
    }
    // The strip starts below the column's caption and is as tall as its
    // labels need, with room for the active tab's underline below them.
    const double ty = std::min(contentTop - 0.012, SectionLabelBottom(contentTop) - PixelY());
    const double tb = ty - std::max(0.044, TextBoxHeight(14) + 0.012);
    // The label is centred above the lowest 0.008 of the strip, which leaves the underline at tb +
    // 0.005 clear of the text.
    const double labelY = TextCentreY(ty, tb + 0.008, 14);
    const double underline = tb + 0.005;
    const int32_t windowWidth = canvas.WindowWidth();
    const double u = windowWidth > 0 ? 2.0 / windowWidth : kFallbackPixel;

    const uint64_t ticks = canvas.TicksMs();
    // The flash deadline is in seconds and the canvas clock in milliseconds, hence the factor.
    const bool flashing = m_owner && m_owner->privateMessageFlashUntil > static_cast<double>(ticks) * 0.001;
    // The phase comes from the running clock, not from the start of the flash: at 600 ms the
    // quotient is 2 and the tab is lit, at 800 ms it is 3 and the tab looks normal.
    const bool blinkPhase = flashing && (ticks / kBlinkPeriodMs) % 2 == 0;

    double x = contentLeft + 0.01;
    for (size_t i = 0; i < kDefaultTabNames.size(); ++i) {
        // Tabs that would start at or past the limit get neither a drawing nor a click region.
        if (x >= limit)
            break;
        const std::string label = TabLabel(m_owner, i);
        // The label gets 26 pixels of padding and a tab is at least 92 pixels wide: a 50 pixel
        // label gives 92, an 80 pixel label 106. This local x2 hides the member of the same name.
        const double x2 = x + std::max(TextWidth(label, 14) + 26.0 * u, 92.0 * u);
        const bool hovered = IsHovered(x, ty, x2, tb);
        const bool active = static_cast<int32_t>(i) == activeTab;

        if (i == kTabChat && blinkPhase) {
            DrawFilledRect(hovered ? kTabBlinkHoverFill : LobbyRedColor, x, ty, x2, tb);
            DrawLine(LobbyYellowColor, x, ty, x2, ty, 1.4);
            DrawThinLine(LobbyYellowColor, x, tb, x2, tb);
            const LayoutBox box("tab", x, ty, x2, tb);
            DrawTextPx(label, 14, LobbyLimeColor, x + 0.006, labelY);
        } else {
            DrawFilledRect(hovered ? kTabHoverFill : active ? kTabActiveFill : kTabFill, x, ty, x2, tb);
            DrawLine(kTabYellow, x, ty, x2, ty, active ? 2.0 : 1.4);
            DrawThinLine(kTabYellow, x, tb, x2, tb);
            DrawThinLine(kTabYellow, x, ty, x, tb);
            DrawThinLine(kTabYellow, x2, ty, x2, tb);
            const LayoutBox box("tab", x, ty, x2, tb);
            DrawTextPx(label, 14, kTabYellow, x + 0.006, labelY);
        }
        clickRegions.push_back({ x, ty, x2, tb, kActionTab, static_cast<int32_t>(i), {} });
        if (active) {
            DrawLine(kTabYellow, x + 0.006, underline, x2 - 0.006, underline, 2.0);
            DrawLine(kTabYellow, x, ty, x2, ty, 1.4);
        }
        x = x2 + 4.0 * u;
    }
    return tb;
}

// Computes the footer's geometry and also advances the frame-rate sample, so it changes the view's
// state and is meant to run once per frame. When the footer is off or the canvas lacks a part it
// needs, it returns early and the sample does not move.
VarnelLobbyView::FooterLayout VarnelLobbyView::RateFooterLayout(const FrameRect& inner)
{
    FooterLayout f;
    LobbyCanvas& canvas = ActiveCanvas();
    if (!m_owner || !m_owner->showRateFooter || !canvas.HasRenderer() || !canvas.HasText() || !canvas.HasPlatform())
        return f;
    f.shown = true;
    f.textSize = ScaleUiPixels(22, 10, 48);
    // Frames drawn per second since the last sample: the window's real rate
    // while it is drawn. An idle window draws nothing, and the footer's own
    // change does not make it draw (the text is drawn uncounted).
    const uint64_t now = canvas.TicksMs();
    const uint64_t drawn = canvas.HasFrameTiming() ? canvas.FramesDrawn() : 0;
    // Starts a new sample on first use, or when the clock or the frame count has gone backwards;
    // the unsigned subtractions below would otherwise wrap to huge values. The last shown rate is
    // kept.
    if (!rateSampleValid || now < rateSampleMs || drawn < rateSampleFrames) {
        rateSampleValid = true;
        rateSampleMs = now;
        rateSampleFrames = drawn;
    } else if (now - rateSampleMs > kRateSampleMs) {
        // 15 frames in 250 ms give 60.0. Until more than 199 ms have passed, the previous figure
        // stays, which keeps the number readable.
        rateShown = static_cast<double>(drawn - rateSampleFrames) * 1000.0 / static_cast<double>(now - rateSampleMs);
        rateSampleMs = now;
        rateSampleFrames = drawn;
    }
    char text[96];
    std::snprintf(text, sizeof text, "FPS %.1f | Rate %d", rateShown,
        static_cast<int>(std::lround(canvas.TargetRate())));
    f.text = text;

    // As tall as its text and wide enough for it: the text ends 0.014 left of
    // the "-" button and starts 0.014 right of the footer's left edge at least.
    const int32_t width = std::max(canvas.WindowWidth(), 1);
    // Counts one cell per byte, which holds because the text is plain ASCII. 18 characters of 10
    // pixels in a 1200 pixel window are 0.3 wide.
    const double textWidth = static_cast<double>(f.text.size()) * canvas.CellWidth(f.textSize) * 2.0 / width;
    const double buttonHeight = std::max(0.03, TextBoxHeight(14) + 2.0 * PixelY());
    const double height = std::max({ 0.046, buttonHeight + 0.016, TextBoxHeight(f.textSize) + 2.0 * PixelY() });
    // From here the parts are placed from right to left: plus button, minus button, text, then the
    // left edge, so each depends on the one before.
    f.right = inner.right - 0.016;
    f.bottom = inner.bottom + 0.018;
    f.top = f.bottom + height;
    f.buttonTop = f.top - (height - buttonHeight) / 2.0;
    f.buttonBottom = f.buttonTop - buttonHeight;
    f.plusRight = f.right - 0.01;
    f.plusLeft = f.plusRight - std::max(0.034, ButtonWidthFor("+"));
    f.minusRight = f.plusLeft - 0.01;
    f.minusLeft = f.minusRight - std::max(0.034, ButtonWidthFor("-"));
    f.textRight = f.minusLeft - 0.014;
    // The footer is at least 0.41 wide. With right at 0.96 and both buttons 0.034 wide, textRight
    // is 0.858; a text 0.3 wide then puts the left edge at 0.544 instead of 0.55.
    f.left = std::min(f.right - 0.41, f.textRight - textWidth - 0.014);
    return f;
}

void VarnelLobbyView::DrawRateFooter(const FooterLayout& f)
{
    if (!f.shown)
        return;
    LobbyCanvas& canvas = ActiveCanvas();
    DrawFilledRect(kFooterFill, f.left, f.top, f.right, f.bottom);
    DrawThinLine(kFooterLine, f.left, f.top, f.right, f.top);
    DrawThinLine(kFooterLine, f.left, f.bottom, f.right, f.bottom);
    DrawThinLine(kFooterLine, f.minusLeft - 0.006, f.top + 0.004, f.minusLeft - 0.006, f.bottom - 0.004);
    {
        const LayoutBox box("footer", f.left, f.top, f.minusLeft - 0.006, f.bottom);
        // The flag stays on until it is cleared, so it encloses the rate text alone; left on, it
        // would also apply to the buttons and the modal box drawn afterwards.
        canvas.SetUncounted(true);
        canvas.DrawTextRightAligned(f.text, f.textSize, kFooterText, static_cast<float>(f.textRight),
            static_cast<float>(TextCentreY(f.top, f.bottom, f.textSize)));
        canvas.SetUncounted(false);
    }
    DrawButton(clickRegions, "-", kActionRateDown, 0, f.minusLeft, f.buttonTop, f.minusRight, f.buttonBottom);
    DrawButton(clickRegions, "+", kActionRateUp, 0, f.plusLeft, f.buttonTop, f.plusRight, f.buttonBottom);
}

namespace {

const char* ModalSubtitle(bool confirm)
{
    return confirm ? "This action modifies local Varnel RTS data files."
                   : "The lobby could not sync one or more required content items.";
}

// The modal text's lines that are drawn: at most 12 that are not blank.
std::vector<std::string> ModalLines(const std::string& text)
{
    // Blank lines are dropped before counting, so they do not use up the limit. Both the height
    // calculation and the drawing take their lines from here, which keeps them in agreement.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (lines.size() < kModalLineLimit && std::getline(stream, line))
        if (line.find_first_not_of(" \t\r\v\f") != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// The height the modal box needs for all it shows, from its top line to its
// bottom edge.
double VarnelLobbyView::ModalContentHeight(const VarnelLobbyWindow& window, double boxWidth) const
{
    // Repeats the layout of DrawModalDialog with the box top at 0, so positions are negative. The
    // offsets, text sizes and wrap limits must be changed in both places together, or the box will
    // not fit its text.
    const double lineWidth = std::max(boxWidth - 0.052, 0.12);
    const double titleY = std::min(-0.045, -0.012 - GlyphTop(0.0, 18));
    const double subtitleY = std::min(-0.086, titleY - TextLineHeight(18) - 0.004);
    const double subtitleLines
        = static_cast<double>(LayoutWrappedText(ModalSubtitle(window.modal.modalConfirm), 20, 2, lineWidth).size());
    double y = std::min(-0.13, subtitleY - subtitleLines * TextLineHeight(20) - 0.004);
    // With no text this stays at the first body position, which leaves room for the one-line
    // fallback message.
    double lastLine = y;
    for (const std::string& line : ModalLines(window.modal.modalText)) {
        // Remembers the last piece's own position, not the advance after it: three pieces end two
        // line heights below the first.
        for (size_t k = LayoutWrappedText(line, 13, 3, lineWidth).size(); k > 0; --k) {
            lastLine = y;
            y -= TextLineHeight(13);
        }
        y -= 0.006;
    }
    const double buttons = std::max(0.07, FitHeight(0.044, 14) + 0.026);
    // Negating turns the lowest glyph position into a height; the gap and the button area are then
    // added.
    return -GlyphBottom(lastLine, 13) + 0.01 + buttons;
}

void VarnelLobbyView::DrawModalDialog(double x0, double top, double x1, double bottom)
{
    if (!m_owner)
        return;
    const VarnelLobbyWindow& window = *m_owner;
    // Lives until the function returns, so the dimming, the box, its text and its buttons are all
    // drawn while the layer exists.
    const OverlayLayer layer("modal box");
    DrawFilledRect(kModalDim, x0, top, x1, bottom);

    // A frame 1.0 wide gives a box of 0.88; from about 1.27 upwards the width stays at 1.12.
    const double bw = std::min(0.88 * (x1 - x0), 1.12);
    // As tall as its title, subtitle and text need, within 0.82 of the frame.
    const double bh = std::clamp(ModalContentHeight(window, bw), std::min(0.82 * (top - bottom), 0.78),
        std::max(0.82 * (top - bottom), 0.0));
    const double left = (x0 + x1 - bw) / 2.0;
    const double right = left + bw;
    // Centres the box vertically. In a frame 1.8 high its height lies between 0.78 and 1.476; in
    // one 0.8 high both bounds are 0.656, so the height is fixed.
    const double boxTop = (top + bottom + bh) / 2.0;
    const double boxBottom = boxTop - bh;
    DrawFilledRect(kModalFill, left, boxTop, right, boxBottom);
    DrawLine(LobbyRedColor, left, boxTop, right, boxTop, 2.0);
    DrawBorderLine(left, boxBottom, right, boxBottom, 1.2);
    DrawBorderLine(left, boxTop, left, boxBottom, 1.2);
    DrawBorderLine(right, boxTop, right, boxBottom, 1.2);

    const std::string title = !window.modal.modalTitle.empty() ? window.modal.modalTitle
        : window.modal.modalConfirm                            ? std::string("Confirm")
                                                         : std::string("Sync failed");
    const double textX = left + 0.026;
    const double lineWidth = std::max(bw - 0.052, 0.12);
    // Title, subtitle and body follow each other a line advance apart at
    // least, so that their glyphs never meet.
    const double titleY = std::min(boxTop - 0.045, boxTop - 0.012 - GlyphTop(0.0, 18));
    DrawTextPx(title, 18, LobbyRedColor, textX, titleY);
    const double subtitleY = std::min(boxTop - 0.086, titleY - TextLineHeight(18) - 0.004);
    // A box narrower than the subtitle wraps it.
    const double subtitleEnd
        = DrawWrappedText(ModalSubtitle(window.modal.modalConfirm), 20, LobbyGreenColor, 2, textX, subtitleY, lineWidth);

    const double buttonHeight = FitHeight(0.044, 14);
    const double by = boxBottom + std::max(0.07, buttonHeight + 0.026);
    // Body lines stop where their glyphs would reach the buttons.
    const double lowest = by + 0.01 - GlyphBottom(0.0, 13);
    double y = std::min(boxTop - 0.13, subtitleEnd - 0.004);
    size_t drawn = 0;
    bool full = false;
    for (const std::string& line : ModalLines(window.modal.modalText)) {
        // Tests the room before each text line, while the inner loop tests it again for each
        // wrapped piece, so a long line can end partway. The flag carries that stop out to this
        // loop.
        if (full || y <= boxBottom + 0.105 || y < lowest)
            break;
        for (const std::string& piece : LayoutWrappedText(line, 13, 3, lineWidth)) {
            if (y < lowest) {
                full = true;
                break;
            }
            // The count rises only after a whole text line, so all wrapped pieces of the first
            // line are yellow.
            DrawTextPx(piece, 13, drawn == 0 ? LobbyYellowColor : LobbyLimeColor, textX, y);
            y -= TextLineHeight(13);
        }
        y -= 0.006;
        ++drawn;
    }
    if (drawn == 0)
        DrawTextDefault("Unable to find a working download source.", LobbyLimeColor, textX, y);

    if (window.modal.modalConfirm) {
        // No sends the same action as OK, so declining just closes the box; only Yes sends the
        // accepting action.
        DrawButton(clickRegions, "No", kActionCloseModal, 0, right - 0.26, by, right - 0.15, by - buttonHeight);
        DrawButton(clickRegions, "Yes", kActionAcceptModal, 0, right - 0.13, by, right - 0.026, by - buttonHeight);
    } else {
        DrawButton(clickRegions, "OK", kActionCloseModal, 0, right - 0.13, by, right - 0.026, by - buttonHeight);
    }
}
