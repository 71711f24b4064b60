// The BIOS tick count derived from the system clock, and the user tick vector's chain.
#include "pc/timer.h"

#include <algorithm>
#include <utility>

namespace tessaro::pc {

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;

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
    // a handler just installed may have something to show: it runs at the next tick
    if (handler) run_again_within(1);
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
    // After a pause (a child program, a suspended terminal) only the last ticks are
    // replayed: enough for hooks that count ticks to see time pass.
    std::int64_t due = now - last_run_tick_;
    last_run_tick_ = now;
    if (due > kMaxReplayedTicks) due = kMaxReplayedTicks;
    next_request_.reset();
    if (!vector_) return;
    // The flag drops however the handlers end (a handler may throw, or re-boot the system).
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);
    for (std::int64_t i = 0; i < due; ++i) {
        // Copy: a handler may replace the vector (remove itself) while it runs.
        TickHandler handler = vector_;
        if (!handler) break;
        running_tick_ = now - due + 1 + i;
        requested_.reset();
        handler();
        next_request_ = requested_;
    }
}

void Timer::run_again_within(std::int64_t ticks) {
    if (ticks < 1) ticks = 1;
    if (running_) {
        const std::int64_t at = running_tick_ + ticks;
        if (!requested_ || at < *requested_) requested_ = at;
        return;
    }
    // Outside a run (a handler being installed): until the next run.
    const std::int64_t at = absolute_tick() + ticks;
    if (!next_request_ || at < *next_request_) next_request_ = at;
}

LocalMicros Timer::time_of_tick(std::int64_t absolute) {
    const std::int64_t day = floor_div(absolute, kTicksPerDay);
    const std::int64_t tick = absolute - day * kTicksPerDay;
    // the first microsecond at which ticks_of() reaches the tick
    const std::int64_t micros = (tick * 65536LL * 1000000LL + 1193180 - 1) / 1193180;
    return day * kMicrosPerDay + micros;
}

LocalMicros Timer::next_run_time() const {
    std::int64_t tick = last_run_tick_ + kMaxReplayedTicks;
    if (next_request_ && *next_request_ > last_run_tick_ && *next_request_ < tick)
        tick = *next_request_;
    return time_of_tick(tick);
}

LocalMicros Timer::time_after_ticks(std::int64_t n) const {
    return time_of_tick(absolute_tick() + std::max<std::int64_t>(n, 0));
}

}  // namespace tessaro::pc
