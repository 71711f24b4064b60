// What every built-in DOS program shares: the console it talks through, the question whether
// to go on, and the outcome of one that works on files.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace tessaro::pc {
class Dos;
}

namespace tessaro::platform {

// Asked now and then while a long built-in works, with how much it has done (directories
// listed); false stops it.
using KeepGoing = std::function<bool(std::uint64_t done)>;

// What a built-in talks through: its report goes out as text (lines end with CR LF), and it
// reads keys. Commands supplies the screen and the keyboard; tests supply their own.
class BuiltInConsole {
public:
    virtual ~BuiltInConsole() = default;
    virtual void write(std::string_view text) = 0;
    // Polled while a program works: true once Esc, Ctrl-C or Ctrl-Break has been pressed.
    virtual bool stop_requested() = 0;
    // Waits for a key; its character (0 for a key without one, such as F1).
    virtual int wait_key() = 0;
};

// The outcome of a built-in that works on files (exit status: 0 done, 1 stopped by the user
// or nothing to do, 2 an error).
struct BuiltInOutcome {
    int exit_status = 0;
    std::uint64_t files = 0;  // files archived or restored
    std::uint64_t bytes = 0;
    std::uint64_t failed = 0;  // files that could not be read or written
    std::uint64_t skipped = 0;  // named pipes, sockets and devices passed over
    bool stopped = false;
};

}  // namespace tessaro::platform
