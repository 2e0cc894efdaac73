// Toast fade, expiry, colours, text shortening and the card layout: pure
// functions of a toast list, a clock value and the font metrics.
#include "desktop/Notifications.h"

#include "widgets/TextLines.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns toasts and a tick count into cards that are ready to draw. MakeNotificationMetrics
// prepares the sizes, then LayoutNotificationCards drops toasts whose fade is 0, shortens their
// text to the widest card and stacks them downwards from the top right. Nothing is kept between
// calls, so the caller removes old toasts itself, with NotificationExpired as the test.
constexpr double kFadeInMs = 140.0;
constexpr double kFadeOutMs = 260.0;
// Distance of the stack from the window's top and right edges, and the
// lowest point a card may start at.
constexpr double kScreenInset = 18.0;
constexpr double kCardGap = 12.0;

} // namespace

// The smaller of two ramps. For a 1000 ms toast the fade is 0.5 after 70 ms (70 / 140) and again
// after 870 ms (130 / 260). A 250 ms toast has overlapping ramps and peaks near 0.62.
double NotificationFade(const Notification& toast, uint64_t now)
{
    // The times are unsigned, so a start in the future is caught before the subtraction could
    // wrap.
    const uint64_t elapsed = toast.startTicks >= now ? 0 : now - toast.startTicks;
    const double fadeIn = std::min(1.0, static_cast<double>(elapsed) / kFadeInMs);
    const uint64_t remaining = elapsed > toast.durationMs ? 0 : toast.durationMs - elapsed;
    const double fadeOut = std::min(1.0, static_cast<double>(remaining) / kFadeOutMs);
    return std::min(fadeIn, fadeOut);
}

bool NotificationExpired(const Notification& toast, uint64_t now)
{
    // When elapsed equals the duration, the fade is already 0 but the toast expires only on the
    // next tick.
    return now >= toast.startTicks && now - toast.startTicks > toast.durationMs;
}

std::string EllipsizeText(const std::string& text, size_t maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // A limit of 10 keeps 7 bytes plus the dots; below 3 the subtraction would wrap, so nothing is
    // kept.
    const size_t kept = maxChars >= 3 ? maxChars - 3 : 0;
    return text.substr(0, kept) + "...";
}

NotificationColors NotificationColorsForKind(int32_t kind)
{
    switch (kind) {
    case kNotificationSuccess:
        return { { 0.08f, 0.14f, 0.11f }, { 0.22f, 0.80f, 0.46f } };
    case kNotificationWarning:
        return { { 0.17f, 0.12f, 0.05f }, { 0.95f, 0.70f, 0.18f } };
    case kNotificationFailure:
        return { { 0.18f, 0.08f, 0.08f }, { 0.92f, 0.30f, 0.30f } };
    default:
        return { { 0.08f, 0.11f, 0.16f }, { 0.28f, 0.62f, 0.96f } };
    }
}

NotificationMetrics MakeNotificationMetrics(int windowWidth, int windowHeight, int uiFontSize, double halfSize,
    double baseSize)
{
    NotificationMetrics metrics;
    metrics.windowWidth = std::max(windowWidth, 1);
    metrics.windowHeight = std::max(windowHeight, 1);
    metrics.titleSize = std::max(16, uiFontSize + 2);
    metrics.textSize = std::max(14, uiFontSize - 2);
    // A base size of 0 would divide by zero, so a fixed ratio is used then.
    metrics.ratio = baseSize > 0.0 ? std::clamp(halfSize / baseSize, 0.35, 1.0) : 0.56;
    return metrics;
}

std::vector<NotificationCard> LayoutNotificationCards(const std::vector<Notification>& toasts,
    const NotificationMetrics& metrics, uint64_t now)
{
    std::vector<NotificationCard> cards;
    const double width = metrics.windowWidth;
    const double height = metrics.windowHeight;
    const double minWidth = std::min(width - 36.0, 560.0);
    const double maxWidth = std::min(width - 36.0, 1100.0);
    const double titleCell = metrics.titleSize * metrics.ratio;
    const double textCell = metrics.textSize * metrics.ratio;
    const auto charsThatFit = [maxWidth](double cell) {
        // With 14 pixel text and ratio 0.56 a cell is 7.84 wide, so an 1100 pixel card fits
        // floor(1048 / 7.84) = 133 characters.
        const double fit = cell > 0.0 ? std::floor((maxWidth - 52.0) / cell) : 12.0;
        return static_cast<size_t>(std::max(12.0, fit));
    };
    const size_t titleChars = charsThatFit(titleCell);
    const size_t lineChars = charsThatFit(textCell);

    double top = height - kScreenInset;
    for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
        const double fade = NotificationFade(*it, now);
        if (fade <= 0.0)
            continue;
        NotificationCard card;
        card.kind = it->kind;
        card.fade = fade;
        card.title = EllipsizeText(it->title, titleChars);
        size_t longest = card.title.size();
        for (const std::string& line : SplitLines(it->text)) {
            card.lines.push_back(EllipsizeText(line, lineChars));
            longest = std::max(longest, card.lines.back().size());
        }
        // The title counts towards the longest line, measured in text cells. At a cell of 7.84, 60
        // characters give 60 * 11.84 + 64 = 774.4 pixels.
        const double cardWidth
            = std::min(maxWidth, std::max(minWidth, static_cast<double>(longest) * (textCell + 4.0) + 64.0));
        card.right = width - kScreenInset;
        card.left = card.right - cardWidth;
        card.top = top;
        // y grows upwards, so the height is subtracted: two lines at sizes 14 and 16 take 2 * 22 +
        // 16 + 28 = 88 pixels.
        card.bottom = top
            - (static_cast<double>(card.lines.size()) * (metrics.textSize + 8) + metrics.titleSize + 28);
        top = card.bottom - kCardGap;
        cards.push_back(std::move(card));
        // Checked after the card is stored, so the last card may reach below the inset.
        if (top < kScreenInset)
            break;
    }
    return cards;
}
