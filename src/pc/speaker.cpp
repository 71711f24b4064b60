// The speaker's log of sounds and its one call per sound to the back end.
#include "pc/speaker.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

namespace tessaro::pc {

bool sound_enabled_by_environment() {
    const char* v = std::getenv("TESSARO_SOUND");
    if (!v) return true;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !(s == "off" || s == "0" || s == "no");
}

void Speaker::sound(int frequency, int ticks) {
    SoundEvent event{frequency, ticks};
    log_.push_back(event);
    if (enabled_ && listener_) listener_(event);
}

std::vector<SoundEvent> Speaker::take_log() { return std::exchange(log_, {}); }

}  // namespace tessaro::pc
