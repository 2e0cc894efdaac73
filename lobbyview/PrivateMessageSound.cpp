// Alert tone generation and its audio device; relies on SDL's queued audio.
#include "lobbyview/PrivateMessageSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Synthesises a three-beep alert as float samples and plays it by pushing the whole buffer into an
// SDL queue. The first Play that opens a device also builds the tone at that device's rate; later
// calls reuse both until Close zeroes the handle. SDL's audio subsystem must already be
// initialised when a device has to be opened.
constexpr int kRequestedRate = 44100;
constexpr int kBufferSamples = 512;
constexpr double kToneHz = 880.0;
constexpr double kVolume = 0.22;
constexpr double kFadeInSamples = 512.0;
constexpr double kFadeOutSamples = 1102.0;

} // namespace

std::vector<float> GeneratePrivateMessageTone(int sampleRate)
{
    // At 44100 Hz a beep is 3675 samples and a gap 2205, so the buffer holds 15435 samples, 0.35
    // s.
    int toneLength = sampleRate / 12;
    int gapLength = sampleRate / 20;
    if (sampleRate < 24) {
        toneLength = 1;
        gapLength = 1;
    } else if (sampleRate < 40) {
        gapLength = 1;
    }
    std::vector<float> samples(static_cast<size_t>(3 * toneLength + 2 * gapLength), 0.0f);
    const double rate = sampleRate > 0 ? sampleRate : 1;
    for (int tone = 0; tone < 3; ++tone) {
        const size_t start = static_cast<size_t>(tone) * static_cast<size_t>(toneLength + gapLength);
        for (int i = 0; i < toneLength; ++i) {
            // Both ramps count samples, not time; starting at zero and ending at 1/1102 avoids
            // clicks at the beep's edges.
            const double fadeIn = std::min(i / kFadeInSamples, 1.0);
            const double fadeOut = std::min((toneLength - i) / kFadeOutSamples, 1.0);
            samples[start + static_cast<size_t>(i)] = static_cast<float>(
                kVolume * fadeIn * fadeOut * std::sin(2.0 * std::numbers::pi * kToneHz * i / rate));
        }
    }
    return samples;
}

PrivateMessageSound::~PrivateMessageSound()
{
    Close();
}

bool PrivateMessageSound::Play(std::string& error)
{
    if (m_device == 0) {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
            error = "audio is not initialised";
            return false;
        }
        SDL_AudioSpec wanted {};
        wanted.freq = kRequestedRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = kBufferSamples;
        // SDL_QueueAudio works only on a device opened without a callback.
        wanted.callback = nullptr;
        SDL_AudioSpec obtained {};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (m_device == 0) {
            error = SDL_GetError();
            return false;
        }
        ++m_openCount;
        m_sampleRate = obtained.freq;
        m_tone = GeneratePrivateMessageTone(m_sampleRate);
    }
    SDL_ClearQueuedAudio(m_device);
    if (SDL_QueueAudio(m_device, m_tone.data(), static_cast<Uint32>(m_tone.size() * sizeof(float))) != 0) {
        error = SDL_GetError();
        return false;
    }
    // SDL opens devices paused, so queued samples stay silent until this call.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void PrivateMessageSound::Close()
{
    if (m_device == 0)
        return;
    SDL_CloseAudioDevice(m_device);
    // Makes a repeated Close harmless and lets the next Play reopen.
    m_device = 0;
}
