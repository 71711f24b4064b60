#include <gtest/gtest.h>

#include "platform/io/colour_string.h"
#include "screen_test_support.h"

namespace tessaro::platform {
namespace {

struct PairCase {
    const char* text;
    int attr;  // -1: not a colour pair
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ColourPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ColourPair, GivesTheAttributeByte) {
    const auto& c = GetParam();
    auto a = parse_colour_pair(c.text, 0x5A);
    if (c.attr < 0) {
        EXPECT_FALSE(a.has_value()) << c.text;
    } else {
        ASSERT_TRUE(a.has_value()) << c.text;
        EXPECT_EQ(*a, c.attr) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Letters, ColourPair,
    ::testing::Values(PairCase{"w/b", 0x17}, PairCase{"W/B", 0x17}, PairCase{"bg/r", 0x43},
                      PairCase{"gb/r", 0x43}, PairCase{"gr+/b", 0x1E}, PairCase{"rb/n", 0x05},
                      PairCase{"n/w", 0x70}, PairCase{"w+*", 0x8F}, PairCase{"*w/r", 0xC7},
                      PairCase{"w/r*", 0xC7}, PairCase{"w/b+", 0x1F}, PairCase{"w", 0x07},
                      PairCase{"N", 0x00}, PairCase{"i", 0x70}, PairCase{"u", 0x01},
                      PairCase{"x/b", 0x11}, PairCase{"x", 0x00}, PairCase{" w / b ", 0x17},
                      PairCase{"W/W", 0x77}));

INSTANTIATE_TEST_SUITE_P(
    Digits, ColourPair,
    ::testing::Values(PairCase{"6+/1", 0x1E}, PairCase{"1/7", 0x71}, PairCase{"7/4", 0x47},
                      PairCase{"1+/0", 0x09}, PairCase{"14/1", 0x1E}, PairCase{"0/0", 0x00}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ColourPair,
    ::testing::Values(PairCase{"q/b", -1}, PairCase{"16/1", -1}, PairCase{"w/b/r", -1},
                      PairCase{"1b/2", -1}, PairCase{"114", -1}));

TEST(ColourString, FillsTheFiveRolesInOrder) {
    auto c = apply_colour_string("gr+/b,n/w,r,bg/b,w+/r", default_colours());
    EXPECT_EQ(c[ColourRole::Standard], 0x1E);
    EXPECT_EQ(c[ColourRole::Enhanced], 0x70);
    EXPECT_EQ(c[ColourRole::Border], 0x04);
    EXPECT_EQ(c[ColourRole::Background], 0x13);
    EXPECT_EQ(c[ColourRole::Unselected], 0x4F);
}

TEST(ColourString, EmptyOrBlankPairsKeepTheirRoleAndExtraPairsAreIgnored) {
    ColourSet start = apply_colour_string("w/b,r/g,n,n,gr/n", default_colours());
    auto c = apply_colour_string(",   ,b,,,w/w,w/w", start);
    EXPECT_EQ(c[ColourRole::Standard], 0x17);
    EXPECT_EQ(c[ColourRole::Enhanced], 0x24);
    EXPECT_EQ(c[ColourRole::Border], 0x01);
    EXPECT_EQ(c[ColourRole::Background], 0x00);
    EXPECT_EQ(c[ColourRole::Unselected], 0x06);
    // A pair that cannot be read leaves its role too.
    EXPECT_EQ(apply_colour_string("zz,w/r", start)[ColourRole::Standard], 0x17);
}

TEST(ColourString, AllBlanksMeanTheDefaultColours) {
    ColourSet start = apply_colour_string("w/b,r/g", default_colours());
    EXPECT_EQ(apply_colour_string("   ", start), default_colours());
    EXPECT_EQ(apply_colour_string("", start), default_colours());
    EXPECT_EQ(default_colours()[ColourRole::Standard], 0x07);
    EXPECT_EQ(default_colours()[ColourRole::Enhanced], 0x70);
}

TEST(ColourString, TextRoundTripsThroughSetcolor) {
    EXPECT_EQ(colour_pair_text(0x1E), "GR+/B");
    EXPECT_EQ(colour_pair_text(0xC7), "W*/R");
    EXPECT_EQ(colour_pair_text(0x70), "N/W");
    EXPECT_EQ(colour_string_text(default_colours()), "W/N,N/W,N/N,N/N,N/W");
    for (int a = 0; a < 256; ++a) {
        auto back = parse_colour_pair(colour_pair_text(static_cast<std::uint8_t>(a)), 0);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, a);
    }
}

TEST(ColourString, ScreenKeepsTheCurrentStringAndTheAdapterColourFlag) {
    testing::Pc pc;
    Screen& s = *pc.screen;
    EXPECT_TRUE(s.iscolor());
    EXPECT_EQ(s.setcolor("gr+/b,n/w"), "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(s.colour_string(), "GR+/B,N/W,N/N,N/N,N/W");
    EXPECT_EQ(s.current(), 0x1E);
    s.use_enhanced();
    EXPECT_EQ(s.current(), 0x70);
    s.set_colour_string("W/W,W/W,W/W,W/W,W/W");  // a new string makes standard current again
    EXPECT_EQ(s.current_role(), ColourRole::Standard);
    EXPECT_EQ(s.current(), 0x77);
    EXPECT_EQ(s.enhanced(), 0x77);

    testing::Pc mono({{'C', "/tmp"}}, pc::AdapterType::MDA);
    EXPECT_FALSE(mono.screen->iscolor());
}

}  // namespace
}  // namespace tessaro::platform
