// The library's keyboard driver beneath the run time's keyboard services: enhanced-keyboard
// detection, key reading (256 + scan code for extended keys, translated with the run time's key
// table) and the inactivity check made each time the run time asks whether a key is waiting.
#pragma once
#include <optional>

#include "platform/io/keyboard.h"

namespace tessaro::extlib {

class Library;

class KeyboardHook final : public platform::KeyboardDriver {
public:
    explicit KeyboardHook(Library& lib) : lib_(lib) {}

    // Stores 0xFFFF through the BIOS and reads (at most 16 keys) until it comes back; keys
    // typed ahead and read meanwhile are discarded. Sets the library's enhanced flag.
    void detect_enhanced();

    bool key_waiting() override;
    std::optional<int> read_key() override;

    // The inactivity check alone (step 2 and 3 for "no key waiting"; step 1 for a key).
    void inactivity_check(bool key_is_waiting);

private:
    Library& lib_;
};

}  // namespace tessaro::extlib
