// The library's keyboard functions: the inactivity timer (TIMEOUT), the keyboard state word
// (KBDSTAT), making a key the last key (PUTKEY) and the polling key wait (WAITKEY).
#pragma once
#include <optional>
#include <string_view>

#include "extlib/library.h"

namespace tessaro::extlib {

// Arms the inactivity timer with `ticks` and an expression text, or disarms it when the text
// has 3 characters or fewer. With `key` the code queued after a false result changes.
void TIMEOUT(Library& lib, NumArg ticks, std::string_view expression,
             std::optional<NumArg> key = std::nullopt);
// The shift-state byte in bits 0-7 and the run time's insert mode in bit 15, as a signed
// 16-bit number; with a mask, whether any masked bit is set.
long KBDSTAT(Library& lib);
bool KBDSTAT(Library& lib, NumArg mask);
// Sets the run time's last key; queues nothing.
void PUTKEY(Library& lib, NumArg code);
// No argument: one poll (releasing the time slice when no key is waiting); 0: until a key;
// 1..32767: up to that many ticks. 0 when no key came. Bound keys run (cursor kept) and are
// not returned. The last key becomes the result.
long WAITKEY(Library& lib, std::optional<NumArg> ticks = std::nullopt);

// One WAITKEY poll: `release` says whether a poll finding no key releases the time slice.
int waitkey_poll(Library& lib, bool release);

}  // namespace tessaro::extlib
