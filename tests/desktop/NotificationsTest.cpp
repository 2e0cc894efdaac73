// Notifications: the list's cap and ids, durations, fade and expiry on an
// injected clock, text shortening and the card layout.
#include "support/ToolkitTestEnv.h"

#include "desktop/Notifications.h"
#include "desktop/Tavrin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ombrixtest::ToolkitTestEnv;

// Five toasts are added to a list that holds four, so the first, with id 1, is dropped from the
// front. The counter carries on to 6: ids are not reused when a toast leaves.
TEST(Notifications, TheNewestFourStayWithRisingIds)
{
    // The environment supplies the clock the shell reads. Declared first, it is destroyed last and
    // so outlives the shell.
    ToolkitTestEnv env;
    Tavrin shell;
    for (int i = 1; i <= 5; ++i)
        shell.AddNotification(i % 4, "t" + std::to_string(i), "x", 1000);
    ASSERT_EQ(shell.toasts.size(), 4u);
    std::vector<uint64_t> ids;
    for (const Notification& toast : shell.toasts)
        ids.push_back(toast.id);
    EXPECT_EQ(ids, (std::vector<uint64_t> { 2, 3, 4, 5 }));
    EXPECT_EQ(shell.toasts.front().title, "t2");
    EXPECT_EQ(shell.toasts.back().startTicks, env.ticks);
    EXPECT_EQ(shell.nextNotificationId, 6u);
}

// 250 ms is the lower limit: 0 and 100 are raised to it, 250 itself stays, and longer times pass
// unchanged.
TEST(Notifications, ShortDurationsAreRaisedTo250)
{
    ToolkitTestEnv env;
    Tavrin shell;
    for (uint64_t duration : { 0u, 100u, 250u, 7000u })
        shell.AddNotification(0, "t", "x", duration);
    EXPECT_EQ(shell.toasts[0].durationMs, 250u);
    EXPECT_EQ(shell.toasts[1].durationMs, 250u);
    EXPECT_EQ(shell.toasts[2].durationMs, 250u);
    EXPECT_EQ(shell.toasts[3].durationMs, 7000u);
}

// The fade rises over the first 140 ms and falls over the last 260. At 5070, 70 of 140 ms have
// passed, giving 0.5; at 5870, 130 of 260 remain, again 0.5. A start later than `now` must give 0,
// because the unsigned difference would wrap round to a huge age.
TEST(Notifications, FadeInHoldAndFadeOut)
{
    Notification toast;
    toast.startTicks = 5000;
    toast.durationMs = 1000;
    struct Case {
        uint64_t now;
        double fade;
    } cases[] = {
        { 4000, 0.0 }, // start in the future
        { 5000, 0.0 }, // first frame
        { 5070, 0.5 },
        { 5140, 1.0 },
        { 5740, 1.0 },
        { 5870, 0.5 },
        { 6000, 0.0 },
        { 6500, 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NotificationFade(toast, c.now), c.fade, 1e-12) << c.now;
}

// The ends are 6000 for "long", 2000 for "short" and 750 for "before". At 2000 only "before" goes,
// as a toast whose age equals its duration still stays; at 2001 "short" goes too.
TEST(Notifications, ExpiryRemovesOnlyToastsPastTheirTime)
{
    ToolkitTestEnv env;
    Tavrin shell;
    env.ticks = 1000;
    shell.AddNotification(0, "long", "", 5000);
    shell.AddNotification(0, "short", "", 1000);
    // Turning the clock back puts an earlier start behind later ones, so expiry has to look at
    // every toast and can't stop at the first live one.
    env.ticks = 500;
    shell.AddNotification(0, "before", "", 250);
    env.ticks = 200; // the clock went back: a start in the future stays
    shell.AddNotification(0, "future", "", 250);
    for (Notification& toast : shell.toasts) {
        // Set by hand to a start that is still ahead at both checks, where a plain unsigned
        // subtraction would make the toast look very old.
        if (toast.title == "future")
            toast.startTicks = 9000;
    }

    env.ticks = 2000;
    shell.ExpireNotifications();
    ASSERT_EQ(shell.toasts.size(), 3u);
    env.ticks = 2001;
    shell.ExpireNotifications();
    ASSERT_EQ(shell.toasts.size(), 2u);
    EXPECT_EQ(shell.toasts[0].title, "long");
    EXPECT_EQ(shell.toasts[1].title, "future");
}

// The limit includes the three dots: 20 letters with a limit of 12 keep 9. A text exactly as long
// as the limit, like the 14 characters here, is left whole.
TEST(Notifications, EllipsizeText)
{
    struct Case {
        std::string text;
        size_t maxChars;
        std::string result;
    } cases[] = {
        { "short", 12, "short" },
        { "exactly-twelve", 14, "exactly-twelve" },
        { "abcdefghijklmnopqrst", 12, "abcdefghi..." },
        { "abcdef", 4, "a..." },
        { "", 4, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EllipsizeText(c.text, c.maxChars), c.result) << c.text;
}

TEST(Notifications, KindColours)
{
    EXPECT_FLOAT_EQ(NotificationColorsForKind(kNotificationFailure).accent[0], 0.92f);
    EXPECT_FLOAT_EQ(NotificationColorsForKind(kNotificationSuccess).background[1], 0.14f);
    EXPECT_FLOAT_EQ(NotificationColorsForKind(kNotificationWarning).accent[1], 0.70f);
    // 17 is not a known kind and falls back to the info colours.
    EXPECT_FLOAT_EQ(NotificationColorsForKind(17).accent[2], NotificationColorsForKind(kNotificationInfo).accent[2]);
}

// With the default times a toast is fully visible at 1000, the moment the layout tests use: past
// the 140 ms fade-in and well before the end at 5000.
Notification Toast(const std::string& title, const std::string& text, uint64_t start = 0, uint64_t duration = 5000)
{
    Notification toast;
    toast.title = title;
    toast.text = text;
    toast.startTicks = start;
    toast.durationMs = duration;
    return toast;
}

TEST(NotificationLayout, MetricsFollowTheFonts)
{
    // The ratio is 16 / 32. Below, 40 / 32 is held to 1, and a zero divisor gives 0.56 instead of
    // a division by zero.
    const NotificationMetrics m = MakeNotificationMetrics(800, 600, 20, 16, 32);
    EXPECT_EQ(m.titleSize, 22);
    EXPECT_EQ(m.textSize, 18);
    EXPECT_DOUBLE_EQ(m.ratio, 0.5);
    const NotificationMetrics small = MakeNotificationMetrics(0, -5, 10, 40, 32);
    EXPECT_EQ(small.windowWidth, 1);
    EXPECT_EQ(small.titleSize, 16);
    EXPECT_EQ(small.textSize, 14);
    EXPECT_DOUBLE_EQ(small.ratio, 1.0);
    EXPECT_DOUBLE_EQ(MakeNotificationMetrics(800, 600, 20, 16, 0).ratio, 0.56);
}

TEST(NotificationLayout, CardGeometryNewestAtTheTop)
{
    const NotificationMetrics m = MakeNotificationMetrics(1600, 900, 20, 16, 32);
    const std::vector<Notification> toasts = { Toast("old", "x"), Toast("new", "a\n\nb") };
    const auto cards = LayoutNotificationCards(toasts, m, 1000);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].title, "new");
    EXPECT_EQ(cards[0].lines, (std::vector<std::string> { "a", "", "b" }));
    EXPECT_DOUBLE_EQ(cards[0].top, 900 - 18);
    EXPECT_DOUBLE_EQ(cards[0].right, 1600 - 18);
    EXPECT_DOUBLE_EQ(cards[0].right - cards[0].left, 560); // the minimum width
    // Three lines, the blank one included, at 18 + 8 each, plus 22 for the title and 28 more, make
    // 128. The card runs from 882 down to 754, and the next starts 12 lower at 742.
    EXPECT_DOUBLE_EQ(cards[0].top - cards[0].bottom, 3 * (18 + 8) + 22 + 28);
    EXPECT_DOUBLE_EQ(cards[1].top, cards[0].bottom - 12);
    EXPECT_EQ(cards[1].lines, std::vector<std::string> { "x" });
}

TEST(NotificationLayout, NarrowWindowFixesTheWidthAndShortensText)
{
    // 300 px wide: minimum and maximum width are both 264; with ratio 0.5 the
    // title (size 22) holds floor(212 / 11) = 19 characters.
    const NotificationMetrics m = MakeNotificationMetrics(300, 900, 20, 16, 32);
    const std::vector<Notification> toasts = { Toast(std::string(25, 'T'), std::string(5, 'b')) };
    const auto cards = LayoutNotificationCards(toasts, m, 1000);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_DOUBLE_EQ(cards[0].right - cards[0].left, 264);
    // 25 letters exceed the 19 that fit, so 16 are kept before the dots.
    EXPECT_EQ(cards[0].title, std::string(16, 'T') + "...");

    // At least 12 characters whatever the window.
    const NotificationMetrics tiny = MakeNotificationMetrics(100, 900, 20, 16, 32);
    const auto tinyCards = LayoutNotificationCards({ Toast(std::string(20, 'x'), "") }, tiny, 1000);
    ASSERT_EQ(tinyCards.size(), 1u);
    EXPECT_EQ(tinyCards[0].title, std::string(9, 'x') + "...");
}

TEST(NotificationLayout, FadedToastsTakeNoRoomAndTheStackStopsNearTheBottom)
{
    const NotificationMetrics m = MakeNotificationMetrics(1600, 300, 20, 16, 32);
    std::string tall;
    for (int i = 0; i < 7; ++i)
        tall += "line\n";
    // "tall" is newest and is placed first. Its seven lines take at least 7 x 26 + 50 = 232 pixels
    // below 282, leaving 50 or less, too little for the 76 of a one-line card, so "oldest" is left
    // out.
    const std::vector<Notification> toasts = { Toast("oldest", "x"), Toast("hidden", "x", 1000), Toast("tall", tall) };
    // At now = 1000 the "hidden" toast starts and is invisible.
    const auto cards = LayoutNotificationCards(toasts, m, 1000);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, "tall");
    EXPECT_DOUBLE_EQ(cards[0].fade, 1.0);
}

} // namespace
