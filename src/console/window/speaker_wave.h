// The PC speaker as samples: a tone of the speaker is a square wave at its frequency for its
// ticks, the bell a short beep. Signed 16-bit mono; the window queues them for the sound card.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/speaker.h"

namespace tessaro::console::window {

// The bell: the tone the BIOS beeps with, briefly.
constexpr int kBellFrequency = 896;
constexpr std::int64_t kBellMicros = 125'000;

class SpeakerWave {
public:
    explicit SpeakerWave(int sample_rate, std::int16_t amplitude = 6000)
        : rate_(sample_rate > 0 ? sample_rate : 44100), amplitude_(amplitude) {}

    // Appends the samples of one sound of the speaker (frequency 0 is the bell).
    void sound(const pc::SoundEvent& event, std::vector<std::int16_t>& out);
    // Appends `micros` of a square wave at `frequency` Hz; the wave goes on where the last one
    // stopped, so tones played back to back have no click between them.
    void tone(int frequency, std::int64_t micros, std::vector<std::int16_t>& out);
    int sample_rate() const { return rate_; }

private:
    int rate_;
    std::int16_t amplitude_;
    std::int64_t phase_ = 0;  // position in the current period, in sample_rate units of a Hz
};

}  // namespace tessaro::console::window
