// Where the PC's time comes from: the host clock in the terminal, a virtual clock in headless
// runs, and the run's offset set by the date and time services (the host clock never changes).
#pragma once
#include <cstdint>
#include <memory>

namespace tessaro::pc {

// Local civil time in microseconds since 1970-01-01 00:00 (no time zone: already local).
using LocalMicros = std::int64_t;

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual LocalMicros now() const = 0;
    virtual bool is_virtual() const = 0;
};

// The host's wall clock in its local time zone.
std::unique_ptr<TimeSource> make_host_time();

// A clock that moves only when told to: headless runs and tests.
class VirtualTime final : public TimeSource {
public:
    explicit VirtualTime(LocalMicros start) : now_(start) {}
    LocalMicros now() const override { return now_; }
    bool is_virtual() const override { return true; }
    void advance(std::int64_t micros) { now_ += micros; }
    // Advance by whole BIOS ticks (65536 / 1193180 s each), keeping the fraction exact.
    void advance_ticks(std::int64_t ticks);

private:
    LocalMicros now_;
    std::int64_t tick_remainder_ = 0;
};

// Parses "1989-12-19T09:05:00" (seconds optional); false on a malformed or impossible time.
bool parse_local_time(const char* text, LocalMicros& out);

struct CivilTime {
    int year, month, day, hour, minute, second, hundredths;
    int weekday;  // 0 Sunday
};
CivilTime to_civil(LocalMicros t);
// Days in a month of the proleptic Gregorian calendar; 0 for a month outside 1..12.
int days_in_month(int year, int month);
LocalMicros from_civil(int year, int month, int day, int hour, int minute, int second,
                       int hundredths = 0);

// The system's clock: the source plus the run's offset.
class SystemClock {
public:
    explicit SystemClock(std::unique_ptr<TimeSource> source) : source_(std::move(source)) {}
    LocalMicros now() const { return source_->now() + offset_; }
    CivilTime civil() const { return to_civil(now()); }
    // Makes now() read `t` from here on, by changing the offset only.
    void set_now(LocalMicros t) { offset_ = t - source_->now(); }
    std::int64_t offset() const { return offset_; }
    TimeSource& source() { return *source_; }
    const TimeSource& source() const { return *source_; }

private:
    std::unique_ptr<TimeSource> source_;
    std::int64_t offset_ = 0;
};

}  // namespace tessaro::pc
