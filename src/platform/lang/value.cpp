/*
 * Reads the run time's typed values, turns dates into text and back, and writes numbers as text.
 * The typed readers give a neutral result when another type is held, so callers need not test
 * first. Dates are Julian day numbers: formatting splits one through date_to_ymd, and parse_date
 * builds one through date_from_ymd, which gives the empty date for a day that does not exist.
 */
#include "platform/lang/value.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace tessaro::platform {

namespace {

// str() and arr() return references, so their neutral results need objects that outlive the call.
const std::string kEmptyString;
const ArrayRef kNullArray;

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

void put2(std::string& s, int n) {
    s += static_cast<char>('0' + n / 10 % 10);
    s += static_cast<char>('0' + n % 10);
}

}  // namespace

Type Value::type() const {
    // The cases are positions in the variant declared in value.h, so the two orders must change
    // together. Index 0 falls to the default.
    switch (v_.index()) {
        case 1: return Type::Character;
        case 2: return Type::Numeric;
        case 3: return Type::Logical;
        case 4: return Type::Date;
        case 5: return Type::Array;
        default: return Type::Undefined;
    }
}

const std::string& Value::str() const {
    const auto* s = std::get_if<std::string>(&v_);
    return s ? *s : kEmptyString;
}

double Value::num() const {
    const auto* d = std::get_if<double>(&v_);
    return d ? *d : 0.0;
}

bool Value::logical() const {
    const auto* b = std::get_if<bool>(&v_);
    return b ? *b : false;
}

Date Value::date() const {
    const auto* d = std::get_if<Date>(&v_);
    return d ? *d : Date{};
}

const ArrayRef& Value::arr() const {
    const auto* a = std::get_if<ArrayRef>(&v_);
    return a ? *a : kNullArray;
}

// Julian day numbers of the proleptic Gregorian calendar (Fliegel and Van Flandern).
Date date_from_ymd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month))
        return Date{};
    // The year is counted from March, so a leap day comes last and one formula gives the month
    // offsets. For 1 March 2000, a is 0, y 6800 and m 0, giving day 2451605. January and February
    // have a = 1 and belong to the year before.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

void date_to_ymd(Date d, int& year, int& month, int& day) {
    if (d.jdn <= 0) {
        year = month = day = 0;
        return;
    }
    // Undoes date_from_ymd: b counts centuries, e years within the century and m months from
    // March. The wider type keeps 4 * a from overflowing.
    const long long a = static_cast<long long>(d.jdn) + 32044;
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - 146097 * b / 4;
    const long long e = (4 * c + 3) / 1461;
    const long long f = c - 1461 * e / 4;
    const long long m = (5 * f + 2) / 153;
    day = static_cast<int>(f - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + e - 4800 + m / 10);
}

int date_weekday(Date d) {
    if (d.jdn <= 0) return 0;
    return static_cast<int>((static_cast<long long>(d.jdn) + 1) % 7) + 1;
}

std::string format_date(Date d, bool century) {
    if (d.empty()) return century ? "  /  /    " : "  /  /  ";
    int y, m, day;
    date_to_ymd(d, y, m, day);
    std::string s;
    put2(s, m);
    s += '/';
    put2(s, day);
    s += '/';
    if (century) {
        put2(s, y / 100);
    }
    put2(s, y % 100);
    return s;
}

Date parse_date(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    bool in_number = false;
    for (char c : text) {
        if (c < '0' || c > '9') {
            in_number = false;
            continue;
        }
        if (!in_number) {
            if (count == 3) break;
            ++count;
            in_number = true;
        }
        // The limit of four digits also keeps the part from overflowing. Digits are counted, not
        // the value: 89 becomes 1989, but 0089 stays the year 89.
        if (++digits[count - 1] > 4) return Date{};
        parts[count - 1] = parts[count - 1] * 10 + (c - '0');
    }
    if (count < 3) return Date{};
    const int year = digits[2] <= 2 ? year_of_two_digits(parts[2]) : parts[2];
    return date_from_ymd(year, parts[0], parts[1]);
}

std::string date_key(Date d) {
    if (d.empty()) return std::string(8, ' ');
    int y, m, day;
    date_to_ymd(d, y, m, day);
    std::string s;
    put2(s, y / 100);
    put2(s, y % 100);
    put2(s, m);
    put2(s, day);
    return s;
}

std::string format_number(double n, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(n)) return std::string(static_cast<std::size_t>(width), '*');
    // Half away from zero on the decimal figure the user sees: 2.5 gives 3 and 1.005 gives
    // 1.01 although neither is exact in binary, so a tie within a few units of the last
    // place is taken as a tie.
    const double scaled = std::fabs(n) * std::pow(10.0, decimals);
    if (!std::isfinite(scaled) || scaled >= 1e300)
        return std::string(static_cast<std::size_t>(width), '*');
    double rounded = std::floor(scaled);
    // With two decimals 1.005 scales to just under 100.5; the tolerance, which grows with the
    // figure, still takes that as a tie and gives 101.
    if (scaled - rounded >= 0.5 - 4 * DBL_EPSILON * (scaled > 1 ? scaled : 1)) rounded += 1;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", rounded);
    std::string digits = buf;
    if (decimals > 0) {
        // Ensures a digit before the point: 0.05 with two decimals arrives as 5, is padded to 005
        // and becomes 0.05.
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    if (n < 0 && rounded != 0) digits.insert(0, 1, '-');
    if (digits.size() > static_cast<std::size_t>(width))
        return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

}  // namespace tessaro::platform
