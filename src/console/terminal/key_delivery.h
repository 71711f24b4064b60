// Hands decoded keys to the BIOS keyboard the way a PC keyboard would: the shift-state byte
// first (so a program reading it with the key sees Shift, Ctrl or Alt held), then the key
// word. Terminals report modifiers only with a key, so without the kitty protocol a modifier
// counts as held while its key is delivered and a short while after; with kitty the held
// modifiers and the Caps and Num locks are real. F12 toggles Scroll Lock, which no terminal
// reports.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>

#include "console/terminal/input_decoder.h"

namespace tessaro::pc {
class BiosKeyboard;
}

namespace tessaro::console::terminal {

class KeyDelivery {
  public:
    static constexpr std::int64_t kHoldMicros = 250'000;

    // Hands a key word on (typed or pasted alike: the machine holds what the buffer cannot).
    using PressKey = std::function<void(std::uint16_t word)>;
    // A character no PC key types (code page 437 lacks it): refused with a sound.
    using RefuseKey = std::function<void()>;
    KeyDelivery(pc::BiosKeyboard& keyboard, PressKey press, RefuseKey refuse)
        : keyboard_(keyboard), press_(std::move(press)), refuse_(std::move(refuse)) {}

    void deliver(const KeyInput& in, std::int64_t now_micros);
    // Lets a modifier that only came with a key go once its short hold is over; true when
    // the shift state changed.
    bool tick(std::int64_t now_micros);
    // When tick() has something to do; INT64_MAX when nothing is held.
    std::int64_t deadline() const;
    // Forgets held modifiers (focus lost, terminal handed to another program).
    void release_all();

  private:
    pc::BiosKeyboard& keyboard_;
    PressKey press_;
    RefuseKey refuse_;
    bool transient_ = false;
    std::int64_t transient_since_ = 0;
    std::uint8_t kitty_held_ = 0;  // shift-state bits of modifier keys kitty says are down
};

}  // namespace tessaro::console::terminal
