/*
 * Does decimal arithmetic on 128-bit integers: an operation lines its operands up, computes a wide
 * coefficient and hands it to normal(), which rounds it to 18 digits and strips trailing zeros.
 * That single stored form per value is what lets the defaulted == compare member by member, so a
 * new operation has to end in normal() too. Doubles come in through text and parse(), and go out
 * through text and strtod.
 */
#include "platform/lang/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessaro::platform {

namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t kLimit = 1000000000000000000ULL;  // 10^18

// 10^38 is the largest power that fits in 128 bits; the callers here ask for 10^19 at most.
Wide power_of_ten(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Zero counts as one digit.
int digit_count(Wide v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

std::string digits_of(std::uint64_t v) { return std::to_string(v); }

// The coefficient scaled up to exactly kDigits digits, with the exponent that keeps the value.
void widen(std::uint64_t coef, std::int64_t exp, Wide& out, std::int64_t& out_exp) {
    // 25 x 10^0 has two digits, so shift is 16: the coefficient becomes 25 with 16 zeros behind it
    // and the exponent -16.
    const int shift = Decimal::kDigits - digit_count(coef);
    out = static_cast<Wide>(coef) * power_of_ten(shift);
    out_exp = exp - shift;
}

}  // namespace

Decimal::Decimal(long long n) {
    const bool neg = n < 0;
    // Negating the lowest long long would overflow, so one is added before the negation and again
    // after it: -5 becomes -4, 4, then 5.
    const Wide magnitude = neg ? static_cast<Wide>(-(n + 1)) + 1 : static_cast<Wide>(n);
    *this = normal(neg, magnitude, 0);
}

Decimal Decimal::normal(bool negative, Wide coef, std::int64_t exp) {
    // Round away the digits beyond kDigits; only the first digit dropped decides, since the
    // rounding is half away from zero and every digit kept or dropped is exact.
    int dropped_digit = 0;
    // For 1234567890123456785 the 5 is dropped, the rest is rounded up to end in 679, and exp
    // grows by one. Should rounding up reach 10^18 itself, the loop runs once more and drops a
    // zero.
    while (coef >= kLimit) {
        dropped_digit = static_cast<int>(coef % 10);
        coef /= 10;
        ++exp;
        if (coef < kLimit && dropped_digit >= 5) {
            ++coef;
            dropped_digit = 0;
        }
    }
    // Zero gives up its sign and exponent here, which keeps a single form of it; the loop below
    // would also never end on a zero coefficient.
    if (coef == 0) return Decimal();
    while (coef % 10 == 0) {
        coef /= 10;
        ++exp;
    }
    return Decimal(negative, static_cast<std::uint64_t>(coef), exp);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool neg = false;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
    Wide coef = 0;
    std::int64_t exp = 0;
    int kept = 0;
    bool any_digit = false, seen_point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seen_point) return std::nullopt;
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any_digit = true;
        const int d = c - '0';
        // In "0.05" the first zero is skipped, the second takes exp to -1, and the 5 takes it to
        // -2 with a coefficient of 5.
        if (kept == 0 && d == 0) {
            if (seen_point) --exp;  // leading zeros after the point only move the exponent
            continue;
        }
        // One digit more than is kept is held, for normal() to round by; later ones cannot
        // change a rounding that is half away from zero.
        if (kept < kDigits + 1) {
            coef = coef * 10 + static_cast<Wide>(d);
            ++kept;
            if (seen_point) --exp;
        } else if (!seen_point) {
            // A digit before the point that is not held still counts as a place, so the exponent
            // grows for it; one after the point is simply passed over.
            ++exp;
        }
    }
    // Refuses texts such as "." or "-", which have passed the loop without a digit.
    if (!any_digit) return std::nullopt;
    if (i < text.size()) {
        if (text[i] != 'E' && text[i] != 'e') return std::nullopt;
        ++i;
        bool eneg = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
        // An exponent letter needs at least one digit after it: "1E" and "1E+" are refused.
        if (i >= text.size()) return std::nullopt;
        std::int64_t e = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') return std::nullopt;
            // The exponent stops growing once it reaches 10^12, so e stays below 10^13 and cannot
            // overflow; further digits are still checked.
            if (e < 1000000000000LL) e = e * 10 + (c - '0');
        }
        exp += eneg ? -e : e;
    }
    return normal(neg, coef, exp);
}

Decimal Decimal::from_double(double d) {
    if (!std::isfinite(d)) return Decimal();
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // possibly with an exponent, which parse() accepts.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) return Decimal();
    return parse(std::string_view(buf, static_cast<std::size_t>(end - buf))).value_or(Decimal());
}

double Decimal::to_double() const {
    if (coef_ == 0) return 0.0;
    // Written as an integer with an exponent, the text has no decimal point for the locale to
    // affect in strtod.
    const std::string text = (negative_ ? "-" : "") + digits_of(coef_) + "e" + std::to_string(exp_);
    return std::strtod(text.c_str(), nullptr);
}

std::int64_t Decimal::magnitude() const {
    if (coef_ == 0) return 0;
    // 1234.5 is stored as 12345 x 10^-1, so this is -1 + 5 - 1 = 3.
    return exp_ + digit_count(coef_) - 1;
}

Decimal Decimal::operator-() const {
    Decimal r = *this;
    // Zero keeps its sign off, or it would no longer equal the default zero.
    if (r.coef_ != 0) r.negative_ = !r.negative_;
    return r;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.coef_ == 0) return b;
    if (b.coef_ == 0) return a;
    Wide ca, cb;
    std::int64_t ea, eb;
    widen(a.coef_, a.exp_, ca, ea);
    widen(b.coef_, b.exp_, cb, eb);
    bool na = a.negative_, nb = b.negative_;
    // From here on a is the one with the higher exponent, and its sign travels with it.
    if (ea < eb) {
        std::swap(ca, cb);
        std::swap(ea, eb);
        std::swap(na, nb);
    }
    // Both now hold 18 digits, so a gap of more than 19 places leaves the smaller one below a
    // hundredth of the larger's last digit: it cannot change the rounded sum.
    if (ea - eb > 19) return Decimal::normal(na, ca, ea);
    // Brings both to the lower exponent. For 100 + 0.5 the exponents are -15 and -18, so ca grows
    // by 10^3 and the sum is 1005 x 10^17 at 10^-18, or 100.5. The product stays below 10^37, well
    // inside 128 bits.
    ca *= power_of_ten(static_cast<int>(ea - eb));
    if (na == nb) return Decimal::normal(na, ca + cb, eb);
    // Wide is unsigned, so the smaller is taken from the larger, whose sign the result gets. cb
    // can be the larger only when the exponents were equal.
    if (ca >= cb) return Decimal::normal(na, ca - cb, eb);
    return Decimal::normal(nb, cb - ca, eb);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    if (a.coef_ == 0 || b.coef_ == 0) return Decimal();
    // Two coefficients below 10^18 multiply to less than 10^36, so the product is exact before
    // normal() rounds it.
    return Decimal::normal(a.negative_ != b.negative_,
                           static_cast<Wide>(a.coef_) * static_cast<Wide>(b.coef_),
                           a.exp_ + b.exp_);
}

std::optional<Decimal> Decimal::divided_by(const Decimal& divisor) const {
    if (divisor.coef_ == 0) return std::nullopt;
    if (coef_ == 0) return Decimal();
    Wide n;
    std::int64_t e;
    widen(coef_, exp_, n, e);
    // 18 digits times 10^19 over at most 18 digits leaves a quotient of 19 digits or more, so
    // the digit that decides the rounding is a true digit of the exact quotient.
    n *= power_of_ten(19);
    // For 1 / 3, n is 10^36 and e is -17: the quotient is 36 threes at 10^-36, cut by normal() to
    // 18 threes at 10^-18.
    return normal(negative_ != divisor.negative_, n / divisor.coef_, e - 19 - divisor.exp_);
}

Decimal Decimal::rounded(int places) const {
    if (coef_ == 0 || exp_ >= -static_cast<std::int64_t>(places)) return *this;
    const std::int64_t drop = -static_cast<std::int64_t>(places) - exp_;
    // With 19 or more digits to drop, a coefficient below 10^18 is less than a tenth of the
    // rounding unit, so it rounds to zero. At exactly 18 it may still round up to one.
    if (drop > kDigits) return Decimal();
    const Wide unit = power_of_ten(static_cast<int>(drop));
    Wide kept = coef_ / unit;
    // 2.345 to 2 places drops one digit: unit is 10, kept 234 and the rest 5, so kept becomes 235,
    // at 10^-2.
    if ((coef_ % unit) * 2 >= unit) ++kept;
    return normal(negative_, kept, -static_cast<std::int64_t>(places));
}

std::string Decimal::to_string() const {
    if (coef_ == 0) return "0";
    const std::string sign = negative_ ? "-" : "";
    const std::string digits = digits_of(coef_);
    const auto n = static_cast<std::int64_t>(digits.size());
    if (exp_ >= 0 && exp_ <= 30)
        return sign + digits + std::string(static_cast<std::size_t>(exp_), '0');
    if (exp_ < 0 && exp_ >= -30) {
        // The point falls inside the digits: 12345 x 10^-2 splits after three, "123.45". Otherwise
        // zeros fill the gap, and 5 x 10^-3 gives "0.005".
        if (-exp_ < n) {
            const auto point = static_cast<std::size_t>(n + exp_);
            return sign + digits.substr(0, point) + "." + digits.substr(point);
        }
        return sign + "0." + std::string(static_cast<std::size_t>(-exp_ - n), '0') + digits;
    }
    return sign + digits + "E" + std::to_string(exp_);
}

std::string Decimal::fixed(int places) const {
    if (places < 0) places = 0;
    // Rounding first means the exponent is at least -places, so the shift below is never negative.
    // A value rounded to zero also loses its minus sign.
    const Decimal r = rounded(places);
    std::string digits = r.coef_ == 0 ? "0" : digits_of(r.coef_);
    // Scale to exactly `places` decimals: digits x 10^(exp + places) is the integer shown.
    const std::int64_t shift = r.coef_ == 0 ? 0 : r.exp_ + places;
    if (shift > 0) digits.append(static_cast<std::size_t>(shift), '0');
    // Leaves at least one digit before the point: 0.05 with 2 places has the digits "5", padded to
    // "005" and written "0.05".
    if (digits.size() <= static_cast<std::size_t>(places))
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    if (places > 0) digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
    return (r.negative_ ? "-" : "") + digits;
}

std::string Decimal::scientific(int significant) const {
    if (significant < 1) significant = 1;
    if (coef_ == 0) return "0E+00";
    std::int64_t mag = magnitude();
    Wide c = coef_;
    int n = digit_count(c);
    // 1234.5 to 3 digits: unit is 100, c becomes 123 and the rest is 45, under half, so the text
    // is "1.23E+03".
    if (n > significant) {
        const Wide unit = power_of_ten(n - significant);
        const Wide rest = c % unit;
        c /= unit;
        if (rest * 2 >= unit) ++c;
        if (c >= power_of_ten(significant)) {  // 9.99 rounded up to 10.0
            c /= 10;
            ++mag;
        }
    }
    std::string digits = digits_of(static_cast<std::uint64_t>(c));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative_ ? "-" : "";
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += mag < 0 ? "E-" : "E+";
    std::string e = std::to_string(mag < 0 ? -mag : mag);
    if (e.size() < 2) e.insert(0, "0");
    return out + e;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a == b) return std::strong_ordering::equal;
    // Unequal values have a nonzero difference even after rounding, so its sign alone gives the
    // order.
    const Decimal d = a - b;
    return d.negative() ? std::strong_ordering::less : std::strong_ordering::greater;
}

}  // namespace tessaro::platform
