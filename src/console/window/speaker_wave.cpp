#include "console/window/speaker_wave.h"

#include "pc/timer.h"

namespace tessaro::console::window {

void SpeakerWave::sound(const pc::SoundEvent& event, std::vector<std::int16_t>& out) {
    if (event.frequency <= 0) {
        tone(kBellFrequency, kBellMicros, out);
        return;
    }
    const double seconds = event.ticks / pc::Timer::kTicksPerSecond;
    tone(event.frequency, static_cast<std::int64_t>(seconds * 1e6), out);
}

void SpeakerWave::tone(int frequency, std::int64_t micros, std::vector<std::int16_t>& out) {
    if (micros <= 0) return;
    const std::int64_t samples = micros * rate_ / 1'000'000;
    out.reserve(out.size() + static_cast<std::size_t>(samples));
    // A frequency above half the sample rate cannot be played: it is silence.
    if (frequency <= 0 || 2LL * frequency > rate_) {
        out.insert(out.end(), static_cast<std::size_t>(samples), std::int16_t{0});
        return;
    }
    // One period is rate_ units of phase; each sample moves the phase by `frequency`, so the
    // first half of the period is high and the second low, with no rounding drift.
    for (std::int64_t i = 0; i < samples; ++i) {
        out.push_back(phase_ * 2 < rate_ ? amplitude_ : static_cast<std::int16_t>(-amplitude_));
        phase_ += frequency;
        if (phase_ >= rate_) phase_ -= rate_;
    }
}

}  // namespace tessaro::console::window
