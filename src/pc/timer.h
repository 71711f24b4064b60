// The BIOS timer tick: ticks since midnight (about 18.2065 a second, rolling over at
// midnight) and the user tick vector (interrupt 1Ch) with its chain of handlers. No threads:
// due ticks run when the machine polls or waits.
#pragma once
#include <cstdint>
#include <functional>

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

    SystemClock& clock() { return clock_; }

private:
    SystemClock& clock_;
    TickHandler vector_;
    std::int64_t last_run_tick_;  // absolute tick number (days * kTicksPerDay + ticks)
    std::int64_t midnight_day_;
    bool midnight_flag_ = false;
    bool running_ = false;
    std::int64_t absolute_tick() const;
};

}  // namespace tessaro::pc
