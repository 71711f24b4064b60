// The speaker's log of sounds and its one call per sound to the back end.
#include "pc/speaker.h"

#include <utility>

namespace tessaro::pc {

void Speaker::sound(int frequency, int ticks) {
    SoundEvent event{frequency, ticks};
    log_.push_back(event);
    if (enabled_ && listener_) listener_(event);
}

std::vector<SoundEvent> Speaker::take_log() { return std::exchange(log_, {}); }

}  // namespace tessaro::pc
