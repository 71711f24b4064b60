// The BIOS timer tick: ticks since midnight (about 18.2065 a second, rolling over at
// midnight) and the user tick vector (interrupt 1Ch) with its chain of handlers. No threads:
// the count is worked out from the clock whenever it is read, and due ticks run when the
// machine polls or waits: a handler gets every tick that passed, one call each, when it next
// runs. So that nothing waits on a tick that changes nothing, a handler with something to
// show at a later tick says when; the machine's idle waits last until then.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/clock.h"

namespace tessaro::pc {

using TickHandler = std::function<void()>;

class Timer {
public:
    static constexpr std::uint32_t kTicksPerDay = 0x1800B0;
    static constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

    explicit Timer(SystemClock& clock);

    // 0040:006C: ticks since midnight of the system clock (offset included).
    std::uint32_t ticks() const;
    // 0040:0070: set when midnight passed since the last read_and_clear_midnight().
    bool read_and_clear_midnight();

    // The interrupt 1Ch vector: set returns the previous handler, so that a handler can
    // chain to it and a remover can put it back. An empty handler is the BIOS's bare return.
    TickHandler set_vector(TickHandler handler);
    const TickHandler& vector() const { return vector_; }

    // Runs the vector once for every tick that has passed since the last call (a few at
    // most after a long pause, so a suspended run does not replay hours of ticks).
    void run_due();

    // Called by a handler while it runs: it has something to show `ticks` ticks after the
    // tick it is running for (the status-line clock: when its text next changes). Asked
    // again on every run; the earliest request of the last tick run counts.
    void run_again_within(std::int64_t ticks);
    // The system clock's time by which the chain should run again: a handler's request, and
    // never later than kMaxReplayedTicks after the last run, so a handler that counts ticks
    // never loses one.
    LocalMicros next_run_time() const;
    // The system clock's time at which `n` more ticks will have passed from now.
    LocalMicros time_after_ticks(std::int64_t n) const;
    // Ticks replayed at most after a pause (about two seconds).
    static constexpr std::int64_t kMaxReplayedTicks = 36;

    SystemClock& clock() { return clock_; }

private:
    SystemClock& clock_;
    TickHandler vector_;
    std::int64_t last_run_tick_;  // absolute tick number (days * kTicksPerDay + ticks)
    std::int64_t midnight_day_;
    bool midnight_flag_ = false;
    bool running_ = false;
    std::int64_t running_tick_ = 0;   // the tick the handlers are being run for
    std::optional<std::int64_t> requested_;     // during a run: the earliest tick asked for
    std::optional<std::int64_t> next_request_;  // what the last tick run asked for
    std::int64_t absolute_tick() const;
    static LocalMicros time_of_tick(std::int64_t absolute);
};

}  // namespace tessaro::pc
