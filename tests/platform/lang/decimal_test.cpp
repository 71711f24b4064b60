// Decimal arithmetic: sums as written on paper, rounding half away from zero at 18 digits,
// and texts that read back as the same value.
#include "platform/lang/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tessaro::platform {
namespace {

// A refused text records a failure that does not stop the test, and yields zero in its place, so
// the remaining checks of the caller still run.
Decimal d(const char* text) {
    auto v = Decimal::parse(text);
    EXPECT_TRUE(v) << text;
    return v.value_or(Decimal());
}

// A null value marks a text that must be refused. Texts longer than 18 digits are accepted but
// rounded: the 21 digits of 123456789012345678901 become 123456789012345679 followed by three
// zeros.
TEST(Decimal, ParsesWhatAPersonTypesAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* value;  // to_string of the result, or nullptr when refused
    } cases[] = {
        {"12", "12"},           {"  -0.50 ", "-0.5"},   {"+3.", "3"},
        {".25", "0.25"},        {"1.5E+12", "1500000000000"}, {"2e-3", "0.002"},
        {"000123.4500", "123.45"}, {"-0", "0"},         {"1E40", "1E40"},
        {"1E-40", "1E-40"},     {"123456789012345678901", "123456789012345679000"},
        {"", nullptr},          {"-", nullptr},         {"1.2.3", nullptr},
        {"12a", nullptr},       {"1E", nullptr},        {"E5", nullptr},
        {".", nullptr},
    };
    for (const Case& c : cases) {
        auto v = Decimal::parse(c.text);
        if (!c.value) {
            EXPECT_FALSE(v) << c.text;
            continue;
        }
        // Has to be the stopping form, because the next line reads through v and an empty result
        // has nothing to read.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->to_string(), c.value) << c.text;
    }
}

TEST(Decimal, ArithmeticIsExactWhereADoubleIsNot) {
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    EXPECT_NE(0.1 + 0.2, 0.3);  // what the decimal type is there for
    // Ten-digit amounts, many times over.
    Decimal sum;
    // The partial sums have at most 13 digits before the point and 5 after it, 18 together, so no
    // step rounds and the total is exact.
    for (int i = 0; i < 1000; ++i) sum = sum + d("1234567890.12345");
    EXPECT_EQ(sum.to_string(), "1234567890123.45");
    EXPECT_EQ((d("9999999999.99999") - d("0.00001")).to_string(), "9999999999.99998");
    EXPECT_EQ((d("-2.5") * d("4")).to_string(), "-10");
    EXPECT_EQ(d("10").divided_by(d("4"))->to_string(), "2.5");
    EXPECT_EQ(d("50").divided_by(d("100"))->to_string(), "0.5");
    // Dividing by zero gives an empty result, not a fault, which is why the quotients above are
    // read through a pointer-like result.
    EXPECT_FALSE(d("1").divided_by(Decimal()));
}

TEST(Decimal, ResultsAreRoundedHalfAwayFromZeroAtEighteenDigits) {
    struct Case {
        Decimal value;
        const char* text;
    } cases[] = {
        {*d("1").divided_by(d("3")), "0.333333333333333333"},
        {*d("2").divided_by(d("3")), "0.666666666666666667"},
        {*d("-2").divided_by(d("3")), "-0.666666666666666667"},
        {d("999999999999999999") + d("0.5"), "1000000000000000000"},
        {d("999999999999999999") * d("999999999999999999"), "999999999999999998000000000000000000"},
        {d("1E31") + d("1"), "1E31"},  // far below the last digit kept
        {d("1E17") - d("1E-5"), "100000000000000000"},
        {d("1E17") - d("1E-1"), "99999999999999999.9"},
    };
    // Worked through: 999999999999999999 + 0.5 needs 19 digits, and the half carries it up to 1
    // with 18 zeros. 1E17 - 0.1 needs exactly 18 digits and stays exact, while 1E17 - 0.00001
    // needs 22 and rounds back to 1E17.
    for (const Case& c : cases) EXPECT_EQ(c.value.to_string(), c.text);
}

TEST(Decimal, FixedAndScientificTexts) {
    struct Case {
        const char* value;
        int places;
        const char* fixed;
        int digits;
        const char* scientific;
    } cases[] = {
        {"2.5", 5, "2.50000", 5, "2.5E+00"},
        {"0.000005", 5, "0.00001", 3, "5E-06"},
        {"-0.000004", 5, "0.00000", 3, "-4E-06"},
        {"1234567.891", 2, "1234567.89", 4, "1.235E+06"},
        {"-1.005", 2, "-1.01", 2, "-1E+00"},
        {"9.996", 2, "10.00", 3, "1E+01"},
        {"0", 3, "0.000", 3, "0E+00"},
        {"1E20", 0, "100000000000000000000", 2, "1E+20"},
        {"123", 0, "123", 1, "1E+02"},
    };
    for (const Case& c : cases) {
        // The fixed form keeps its trailing zeros and drops the minus when nothing but zeros is
        // left, as with -0.000004 at 5 places.
        EXPECT_EQ(d(c.value).fixed(c.places), c.fixed) << c.value;
        // The digits count the whole mantissa, and trailing zeros go: 9.996 at 3 digits rounds to
        // 10.0 and prints as 1E+01.
        EXPECT_EQ(d(c.value).scientific(c.digits), c.scientific) << c.value;
    }
}

TEST(Decimal, TextsAndDoublesReadBackAsTheSameValue) {
    for (const char* text : {"0.1", "-123456789.12345", "1E-300", "7E300", "0.000000000000000001",
                             "123456789012345678", "-5"}) {
        // The parsed side may be empty, and an empty result never equals a value, so a text that
        // fails to parse fails here too.
        EXPECT_EQ(Decimal::parse(d(text).to_string()), d(text)) << text;
    }
    // Through a double, as far as a double holds digits (15 always do).
    for (const char* text : {"0.1", "-123456789.12345", "1E-300", "7E300", "999999999.99999"})
        EXPECT_EQ(Decimal::from_double(d(text).to_double()), d(text)) << text;
    // A double is taken as the shortest decimal that gives it back.
    EXPECT_EQ(Decimal::from_double(0.1).to_string(), "0.1");
    EXPECT_EQ(Decimal::from_double(2.5e-7).to_string(), "0.00000025");
    // The two conversions are not inverses at the far end: an infinite double reads as zero, yet
    // 1E400, too large for a double, becomes infinity.
    EXPECT_TRUE(Decimal::from_double(std::numeric_limits<double>::infinity()).is_zero());
    EXPECT_TRUE(std::isinf(d("1E400").to_double()));
}

TEST(Decimal, OrderAndMagnitude) {
    EXPECT_LT(d("-2"), d("-1"));
    EXPECT_LT(d("0.001"), d("1E-2"));
    EXPECT_GT(d("1E30"), d("999999999999999999"));
    // The magnitude is the power of ten of the first digit that is not zero, so 1234.5 gives 3 and
    // 0.05 gives -2.
    EXPECT_EQ(d("1234.5").magnitude(), 3);
    EXPECT_EQ(d("0.05").magnitude(), -2);
    EXPECT_EQ((-Decimal()).to_string(), "0");
    // The smallest 64-bit integer has 19 digits, so its last digit, 8, rounds the one before it
    // up. It is written as a subtraction because its positive counterpart does not fit in a long
    // long.
    EXPECT_EQ(Decimal(-9223372036854775807LL - 1).to_string(), "-9223372036854775810");
}

}  // namespace
}  // namespace tessaro::platform
