// Notifications (toasts) of the desktop: the record, the fade curve, the card
// layout and the text shortening shared with the panels. The shell keeps the
// list (Tavrin::AddNotification, Tavrin::DrawNotifications). No dependencies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kinds select the colours; any other value looks like information.
enum : int32_t {
    kNotificationInfo = 0,
    kNotificationSuccess = 1,
    kNotificationWarning = 2,
    kNotificationFailure = 3,
};

struct Notification {
    uint64_t id { 0 };
    int32_t kind { 0 };
    std::string title;
    // '\n' separates lines.
    std::string text;
    // Tick count when it was added.
    uint64_t startTicks { 0 };
    // How long it stays, at least 250.
    uint64_t durationMs { 250 };
};

// The shell keeps at most this many, the newest ones.
constexpr size_t kMaxNotifications = 4;
constexpr uint64_t kMinNotificationMs = 250;

// 0..1: fades in over 140 ms and out over the last 260 ms; 0 on the first tick.
double NotificationFade(const Notification& toast, uint64_t now);
// True once the toast's time has passed (a start in the future never expires).
bool NotificationExpired(const Notification& toast, uint64_t now);
// The text unchanged when it has at most maxChars bytes, else its first
// maxChars - 3 bytes and "...".
std::string EllipsizeText(const std::string& text, size_t maxChars);

// Card background and accent bar colours (r, g, b) for a kind.
struct NotificationColors {
    float background[3];
    float accent[3];
};
NotificationColors NotificationColorsForKind(int32_t kind);

// One card's layout in window pixels from the bottom-left corner.
struct NotificationCard {
    double left { 0.0 };
    double right { 0.0 };
    double top { 0.0 };
    double bottom { 0.0 };
    std::string title;
    std::vector<std::string> lines;
    double fade { 0.0 };
    int32_t kind { 0 };
};

// Fonts and sizes the cards are laid out with.
struct NotificationMetrics {
    int windowWidth { 1 };
    int windowHeight { 1 };
    int titleSize { 16 };
    int textSize { 14 };
    // Glyph width / font size of the text renderer.
    double ratio { 0.56 };
};

// Metrics for the renderer's UI font size and the text renderer's half and base sizes.
NotificationMetrics MakeNotificationMetrics(int windowWidth, int windowHeight, int uiFontSize, double halfSize,
    double baseSize);
// The cards to draw from the newest toast to the oldest: faded-out toasts take
// no room, and the stack stops once the next card would start below 18 pixels.
std::vector<NotificationCard> LayoutNotificationCards(const std::vector<Notification>& toasts,
    const NotificationMetrics& metrics, uint64_t now);
