// The short alert tone of private messages and rings: three 880 Hz beeps with
// a soft fade, generated as a pure function, and the one SDL audio device the
// lobby window keeps for it. Main thread only.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Samples (32-bit float, one channel) of tone, gap, tone, gap, tone at the
// given sample rate.
std::vector<float> GeneratePrivateMessageTone(int sampleRate);

// Owns at most one playback device for the whole run: opened on the first
// sound, reused for every later one (a new sound replaces what is still
// queued), closed by Close or the destructor. No thread is involved.
class PrivateMessageSound {
public:
    PrivateMessageSound() = default;
    ~PrivateMessageSound();
    PrivateMessageSound(const PrivateMessageSound&) = delete;
    PrivateMessageSound& operator=(const PrivateMessageSound&) = delete;

    // Queues the tone. False with the device layer's error text when no
    // device could be opened.
    bool Play(std::string& error);
    void Close();

    bool IsOpen() const { return m_device != 0; }
    // Bytes still queued for playback; 0 without a device.
    Uint32 QueuedBytes() const { return m_device != 0 ? SDL_GetQueuedAudioSize(m_device) : 0; }
    // How many times a device was opened during the object's life.
    int OpenCount() const { return m_openCount; }

private:
    SDL_AudioDeviceID m_device { 0 };
    int m_sampleRate { 0 };
    std::vector<float> m_tone;
    int m_openCount { 0 };
};
