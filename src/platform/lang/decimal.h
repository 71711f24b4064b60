// Decimal numbers for arithmetic that must come out as a person writes it down: 0.1 + 0.2 is
// 0.3, and sums of ten-digit amounts are exact. A value is a coefficient of at most 18 decimal
// digits times a power of ten; every result is rounded to 18 significant digits, half away
// from zero, and the exponent has no practical limit, so no result overflows.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::platform {

class Decimal {
public:
    static constexpr int kDigits = 18;

    Decimal() = default;
    explicit Decimal(long long n);

    // "12", "-0.5", "+3.", ".25", "1.5E+12", "2e-3", with blanks around; nullopt for anything
    // else. Digits beyond the 18th are rounded.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal that reads back as `d` (what a person typed to get it); 0 for a
    // value that is not finite.
    static Decimal from_double(double d);
    // The nearest double.
    double to_double() const;

    bool is_zero() const { return coef_ == 0; }
    bool negative() const { return negative_; }
    // The power of ten of the leading digit (1234.5 gives 3, 0.05 gives -2); 0 for zero.
    std::int64_t magnitude() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + -b; }
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // nullopt when `divisor` is zero.
    std::optional<Decimal> divided_by(const Decimal& divisor) const;

    // Rounded to `places` decimals (negative: to tens, hundreds...), half away from zero.
    Decimal rounded(int places) const;

    // Exact text that parse() reads back as the same value: plain digits for ordinary sizes,
    // "<digits>E<exponent>" for very large or very small ones.
    std::string to_string() const;
    // Rounded to `places` decimals and written out with exactly that many ("2.50000"); no
    // exponent, however large the value.
    std::string fixed(int places) const;
    // At most `significant` digits (at least 1), rounded, trailing zeros dropped, with an
    // exponent: "1.2345E+12", "-5E-07", "0E+00".
    std::string scientific(int significant) const;

    bool operator==(const Decimal&) const = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    Decimal(bool negative, std::uint64_t coef, std::int64_t exp)
        : negative_(negative), coef_(coef), exp_(exp) {}
    // Rounds a wide coefficient to kDigits digits and strips trailing zeros, so that equal
    // values are always stored alike.
    static Decimal normal(bool negative, unsigned __int128 coef, std::int64_t exp);

    bool negative_ = false;
    std::uint64_t coef_ = 0;  // below 10^18; no trailing zeros unless zero
    std::int64_t exp_ = 0;    // value = coef_ x 10^exp_
};

}  // namespace tessaro::platform
