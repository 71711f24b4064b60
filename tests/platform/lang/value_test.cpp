/*
 * Checks the value layer: dates as Julian day numbers, their text forms and parsing, number
 * formatting, and the typed readings of a value. Dates are converted both ways, against known days
 * and over a continuous run of four centuries. The empty date stands for every impossible or
 * unreadable day in these tests, so a bad date shows up as a value to test for and not as a fault.
 */
#include <gtest/gtest.h>

#include "platform/lang/value.h"

namespace tessaro::platform {
namespace {

TEST(Dates, JulianDayNumbersOfKnownDays) {
    struct Case {
        int y, m, d;
        std::int32_t jdn;
        int weekday;  // 1 Sunday
    } cases[] = {
        {1989, 12, 19, 2447880, 3}, {2000, 2, 29, 2451604, 3}, {1, 1, 1, 1721426, 2},
        {9999, 12, 31, 5373484, 6}, {1970, 1, 1, 2440588, 5},  {1900, 3, 1, 2415080, 5},
    };
    for (const Case& c : cases) {
        const Date d = date_from_ymd(c.y, c.m, c.d);
        EXPECT_EQ(d.jdn, c.jdn) << c.y << "-" << c.m << "-" << c.d;
        // Weekday and day number must agree: (2447880 + 1) % 7 + 1 is 3, a Tuesday.
        EXPECT_EQ(date_weekday(d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
        int y, m, day;
        date_to_ymd(d, y, m, day);
        // Packs the three parts into one number, so a single comparison covers them: 19891219 for
        // the first row.
        EXPECT_EQ(y * 10000 + m * 100 + day, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(Dates, EveryDayOfFourCenturiesRoundTrips) {
    // The day just before the loop begins, so that the very first date is checked against its
    // neighbour too.
    Date previous = date_from_ymd(1899, 12, 31);
    for (int y = 1900; y < 2300; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) {
                const Date date = date_from_ymd(y, m, d);
                // The loop tries 31 days in every month. Skipping leaves previous on the last real
                // day, so after April 30 the next date must still be exactly one higher.
                if (date.empty()) continue;
                // Stops at the first break, since one wrong step could otherwise be reported for a
                // great many of the days that follow.
                ASSERT_EQ(date.jdn, previous.jdn + 1) << y << "-" << m << "-" << d;
                int yy, mm, dd;
                date_to_ymd(date, yy, mm, dd);
                ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
                previous = date;
            }
}

TEST(Dates, ImpossibleDaysAreEmpty) {
    // Years run from 1 to 9999, hence the last two rows. 1900 is no leap year, but 2000, divisible
    // by 400, is.
    const int cases[][3] = {{1989, 2, 29}, {1900, 2, 29}, {1989, 13, 1}, {1989, 0, 1},
                            {1989, 4, 31}, {1989, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) EXPECT_TRUE(date_from_ymd(c[0], c[1], c[2]).empty());
    EXPECT_TRUE(date_from_ymd(2000, 2, 29).jdn > 0);
    EXPECT_EQ(date_weekday(Date{}), 0);
}

TEST(Dates, TextForms) {
    const Date d = date_from_ymd(1989, 12, 19);
    EXPECT_EQ(format_date(d), "12/19/89");
    EXPECT_EQ(format_date(d, true), "12/19/1989");
    EXPECT_EQ(format_date(date_from_ymd(2005, 3, 7)), "03/07/05");
    EXPECT_EQ(format_date(Date{}), "  /  /  ");
    EXPECT_EQ(format_date(Date{}, true), "  /  /    ");
    EXPECT_EQ(date_key(d), "19891219");
    // Eight blanks keep the width of a key and sort before any digits.
    EXPECT_EQ(date_key(Date{}), "        ");
}

TEST(Dates, ParsedFromText) {
    struct Case {
        const char* text;
        int y, m, d;  // 0 for the empty date
    } cases[] = {
        {"12/19/89", 1989, 12, 19},   {"12/19/1989", 1989, 12, 19}, {"1/2/03", 2003, 1, 2},
        {"1/2/49", 2049, 1, 2},       {"1/2/50", 1950, 1, 2},       {"1/2/1903", 1903, 1, 2},
        {"1/2/0049", 49, 1, 2},
        {" 3-7-2005", 2005, 3, 7},    {"12/19/89xyz", 1989, 12, 19}, {"  /  /  ", 0, 0, 0},
        {"", 0, 0, 0},                {"02/29/89", 0, 0, 0},        {"12/19", 0, 0, 0},
        {"13/01/89", 0, 0, 0},        {"12/19/123456", 0, 0, 0},    {"02/29/2000", 2000, 2, 29},
    };
    for (const Case& c : cases) {
        // A year of 0 in the table stands for the empty date. Two-digit years turn at 50: 49 is
        // 2049 and 50 is 1950. The number of digits counts, not the value, so 0049 stays the year
        // 49.
        const Date want = c.y ? date_from_ymd(c.y, c.m, c.d) : Date{};
        EXPECT_EQ(parse_date(c.text), want) << c.text;
    }
}

TEST(Numbers, FormattedAsTheRunTimeDoes) {
    struct Case {
        double n;
        int width, decimals;
        const char* text;
    } cases[] = {
        {12, 10, 0, "        12"}, {2.5, 1, 0, "3"},        {-2.5, 2, 0, "-3"},
        {3.5, 10, 0, "         4"}, {3.14159, 6, 2, "  3.14"}, {1.005, 5, 2, " 1.01"},
        {0.5, 3, 1, "0.5"},          {0.05, 4, 1, " 0.1"},     {123456, 3, 0, "***"},
        {-0.4, 3, 0, "  0"},         {-12.25, 7, 1, "  -12.3"}, {0, 10, 0, "         0"},
        {1e20, 10, 0, "**********"}, {256, 4, 0, " 256"},
    };
    // Halves round away from zero as the decimal text reads: the double nearest 1.005 lies
    // slightly below it, yet 1.01 is wanted. A number too wide for its field becomes asterisks,
    // never a shortened number, and -0.4 loses its sign along with its digits.
    for (const Case& c : cases)
        EXPECT_EQ(format_number(c.n, c.width, c.decimals), c.text)
            << c.n << " " << c.width << " " << c.decimals;
}

TEST(Values, NeutralReadingsOfOtherTypes) {
    const Value text("abc"), number(4.5), yes(true), day(date_from_ymd(1989, 12, 19)), none;
    EXPECT_EQ(text.type(), Type::Character);
    EXPECT_EQ(number.type(), Type::Numeric);
    EXPECT_EQ(yes.type(), Type::Logical);
    EXPECT_EQ(day.type(), Type::Date);
    EXPECT_EQ(none.type(), Type::Undefined);
    EXPECT_EQ(Value::array(3).type(), Type::Array);
    EXPECT_EQ(number.str(), "");
    EXPECT_EQ(text.num(), 0);
    EXPECT_FALSE(text.logical());
    EXPECT_TRUE(text.date().empty());
    // Unlike the other readings, this one has no neutral object to give, so callers must test for
    // null before using it.
    EXPECT_EQ(text.arr(), nullptr);
    EXPECT_EQ(Value::array(3).arr()->size(), 3u);
}

}  // namespace
}  // namespace tessaro::platform
