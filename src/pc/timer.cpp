// The BIOS tick count derived from the system clock, and the user tick vector's chain.
#include "pc/timer.h"

#include <utility>

namespace tessaro::pc {

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;
// After a pause (a child program, a suspended terminal) only this many ticks are replayed:
// about two seconds, enough for hooks that count ticks to see time pass.
constexpr std::int64_t kMaxReplayedTicks = 36;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t day_of(LocalMicros t) { return floor_div(t, kMicrosPerDay); }

std::uint32_t ticks_of(LocalMicros t) {
    const std::int64_t since_midnight = t - day_of(t) * kMicrosPerDay;
    return static_cast<std::uint32_t>(since_midnight * 1193180LL / (65536LL * 1000000LL));
}

}  // namespace

Timer::Timer(SystemClock& clock) : clock_(clock) {
    last_run_tick_ = absolute_tick();
    midnight_day_ = day_of(clock_.now());
}

std::uint32_t Timer::ticks() const { return ticks_of(clock_.now()); }

std::int64_t Timer::absolute_tick() const {
    const LocalMicros t = clock_.now();
    return day_of(t) * kTicksPerDay + ticks_of(t);
}

bool Timer::read_and_clear_midnight() {
    const std::int64_t day = day_of(clock_.now());
    if (day > midnight_day_) midnight_flag_ = true;
    midnight_day_ = day;
    return std::exchange(midnight_flag_, false);
}

TickHandler Timer::set_vector(TickHandler handler) {
    return std::exchange(vector_, std::move(handler));
}

void Timer::run_due() {
    if (running_) return;  // a handler that polls must not run the chain inside itself
    const std::int64_t now = absolute_tick();
    const std::int64_t day = day_of(clock_.now());
    if (day > midnight_day_) midnight_flag_ = true;
    midnight_day_ = day;
    if (now <= last_run_tick_) {
        // The clock was set back: start counting again from here.
        last_run_tick_ = now;
        return;
    }
    std::int64_t due = now - last_run_tick_;
    last_run_tick_ = now;
    if (due > kMaxReplayedTicks) due = kMaxReplayedTicks;
    if (!vector_) return;
    running_ = true;
    try {
        for (std::int64_t i = 0; i < due; ++i) {
            // Copy: a handler may replace the vector (remove itself) while it runs.
            TickHandler handler = vector_;
            if (!handler) break;
            handler();
        }
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
}

}  // namespace tessaro::pc
