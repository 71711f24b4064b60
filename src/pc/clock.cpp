// Host and virtual time, civil date conversions and the "--clock" text form.
#include "pc/clock.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace tessaro::pc {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

class HostTime final : public TimeSource {
public:
    LocalMicros now() const override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::time_t secs = tv.tv_sec;
        std::tm local{};
        localtime_r(&secs, &local);
        return (static_cast<std::int64_t>(tv.tv_sec) + local.tm_gmtoff) * kMicrosPerSecond +
               tv.tv_usec;
    }
    bool is_virtual() const override { return false; }
};

bool read_number(const char*& p, int digits, int& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        out = out * 10 + (*p - '0');
        ++p;
    }
    return true;
}

}  // namespace

std::unique_ptr<TimeSource> make_host_time() { return std::make_unique<HostTime>(); }

void VirtualTime::advance_ticks(std::int64_t ticks) {
    // One tick is 65536 / 1193180 s = 65536e6 / 1193180 us; keep the remainder in
    // units of 1 / 1193180 us so many small advances add up exactly.
    const std::int64_t numerator = ticks * 65536LL * kMicrosPerSecond + tick_remainder_;
    const std::int64_t whole = floor_div(numerator, 1193180);
    tick_remainder_ = numerator - whole * 1193180;
    now_ += whole;
}

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

bool parse_local_time(const char* text, LocalMicros& out) {
    if (!text) return false;
    const char* p = text;
    int y, mo, d, h, mi, s = 0;
    if (!read_number(p, 4, y) || *p++ != '-' || !read_number(p, 2, mo) || *p++ != '-' ||
        !read_number(p, 2, d))
        return false;
    if (*p != 'T' && *p != ' ') return false;
    ++p;
    if (!read_number(p, 2, h) || *p++ != ':' || !read_number(p, 2, mi)) return false;
    if (*p == ':') {
        ++p;
        if (!read_number(p, 2, s)) return false;
    }
    if (*p != '\0') return false;
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    out = from_civil(y, mo, d, h, mi, s);
    return true;
}

CivilTime to_civil(LocalMicros t) {
    CivilTime c{};
    const std::int64_t days = floor_div(t, kMicrosPerDay);
    std::int64_t rest = t - days * kMicrosPerDay;
    civil_from_days(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / (3600 * kMicrosPerSecond));
    rest %= 3600 * kMicrosPerSecond;
    c.minute = static_cast<int>(rest / (60 * kMicrosPerSecond));
    rest %= 60 * kMicrosPerSecond;
    c.second = static_cast<int>(rest / kMicrosPerSecond);
    rest %= kMicrosPerSecond;
    c.hundredths = static_cast<int>(rest / 10000);
    // 1970-01-01 was a Thursday.
    c.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    return c;
}

LocalMicros from_civil(int year, int month, int day, int hour, int minute, int second,
                       int hundredths) {
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month),
                                              static_cast<unsigned>(day));
    return days * kMicrosPerDay +
           ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond +
           static_cast<std::int64_t>(hundredths) * 10000;
}

}  // namespace tessaro::pc
