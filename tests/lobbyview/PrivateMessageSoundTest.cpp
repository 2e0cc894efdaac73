// The private-message tone as a pure function, and its one audio device.
#include "lobbyview/PrivateMessageSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// Checks the tone's sample counts and silent gaps at four rates, its waveform at one rate, and
// then how repeated plays share one device. The device test needs SDL's audio subsystem running
// for its first half and shut down for its second.
TEST(PrivateMessageSound, ToneLengthsFollowTheSampleRate)
{
    struct Case {
        int rate;
        size_t tone;
        size_t gap;
    };
    // Integer division truncates rate / 12 and rate / 20, so 30 gives 2 and 1; 48000 gives 3 *
    // 4000 + 2 * 2400 = 16800 samples.
    const Case cases[] = { { 48000, 4000, 2400 }, { 44100, 3675, 2205 }, { 30, 2, 1 }, { 20, 1, 1 } };
    for (const Case& c : cases) {
        const std::vector<float> samples = GeneratePrivateMessageTone(c.rate);
        ASSERT_EQ(samples.size(), 3 * c.tone + 2 * c.gap) << c.rate;
        for (size_t gap = 0; gap < 2; ++gap) {
            // At 48000 the gaps start at 4000 and 10400.
            const size_t start = c.tone + gap * (c.tone + c.gap);
            EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(start),
                samples.begin() + static_cast<long>(start + c.gap), [](float s) { return s == 0.0f; }))
                << c.rate << " gap " << gap;
        }
    }
}

TEST(PrivateMessageSound, ToneIsAFadedSineAt880Hz)
{
    const int rate = 48000;
    const std::vector<float> samples = GeneratePrivateMessageTone(rate);
    const int tone = rate / 12;
    const int second = tone + rate / 20;
    // The indices straddle both fades: the rise ends at 512, and the fall starts at 4000 - 1102 =
    // 2898 and leaves 1/1102 at the last sample.
    for (int i : { 0, 1, 100, 511, 512, 2000, 3000, tone - 1102, tone - 1 }) {
        const double expected = 0.22 * std::min(i / 512.0, 1.0) * std::min((tone - i) / 1102.0, 1.0)
            * std::sin(2.0 * std::numbers::pi * 880.0 * i / rate);
        EXPECT_NEAR(samples[static_cast<size_t>(i)], expected, 1e-6) << i;
        // Every beep is the same.
        EXPECT_EQ(samples[static_cast<size_t>(second + i)], samples[static_cast<size_t>(i)]) << i;
    }
    const float peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_LE(peak, 0.22f);
    EXPECT_GT(peak, 0.21f);
}

TEST(PrivateMessageSound, AFloodOfSoundsUsesOneDeviceUntilClosed)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        // The inner scope destroys the sound before the subsystem it plays through is shut down.
        PrivateMessageSound sound;
        std::string error;
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(sound.Play(error)) << error;
        EXPECT_TRUE(sound.IsOpen());
        EXPECT_EQ(sound.OpenCount(), 1);
        // At most one tone is ever queued: a new one replaces the old.
        EXPECT_GT(sound.QueuedBytes(), 0u);
        // One tone is 15435 floats, so fifty appended tones would break this bound.
        EXPECT_LE(sound.QueuedBytes(), GeneratePrivateMessageTone(44100).size() * sizeof(float));
        sound.Close();
        EXPECT_FALSE(sound.IsOpen());
        ASSERT_TRUE(sound.Play(error)) << error;
        // The count is cumulative: closing does not reset it, and the next play reopens the
        // device.
        EXPECT_EQ(sound.OpenCount(), 2);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    PrivateMessageSound withoutAudio;
    std::string error;
    EXPECT_FALSE(withoutAudio.Play(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(withoutAudio.IsOpen());
}
