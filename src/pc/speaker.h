// The PC speaker: every sound is logged (headless runs print the log); the back end turns a
// sound into at most one terminal bell, unless TESSARO_SOUND=off.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace tessaro::pc {

struct SoundEvent {
    int frequency;  // Hz; 0 for the bell character
    int ticks;      // duration in BIOS ticks
};

// False when TESSARO_SOUND says "off", "0" or "no" (any case): the one reading of the switch.
bool sound_enabled_by_environment();

class Speaker {
public:
    void sound(int frequency, int ticks);
    void bell() { sound(0, 0); }
    const std::vector<SoundEvent>& log() const { return log_; }
    std::vector<SoundEvent> take_log();
    // Called once per sound (the terminal rings its bell there).
    void set_listener(std::function<void(const SoundEvent&)> f) { listener_ = std::move(f); }
    void set_enabled(bool on) { enabled_ = on; }

private:
    std::vector<SoundEvent> log_;
    std::function<void(const SoundEvent&)> listener_;
    bool enabled_ = true;
};

}  // namespace tessaro::pc
