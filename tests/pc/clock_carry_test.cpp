// The run's clock offset over a re-boot: left in the environment, taken once, never seen by
// anything started after it was taken.
#include "pc/clock_carry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/scoped_env.h"

namespace tessaro::pc {
namespace {

constexpr LocalMicros kStart = 630'000'000'000'000;

SystemClock clock_at(LocalMicros t) { return SystemClock(std::make_unique<VirtualTime>(t)); }

TEST(ClockCarry, AnOffsetSetInOneRunHoldsInTheNext) {
    test_support::ScopedEnv env(kClockOffsetVariable);
    SystemClock before = clock_at(kStart);
    before.set_now(kStart + 3'600'000'000);  // an hour on
    keep_clock_offset(before);
    SystemClock after = clock_at(kStart + 5'000'000);  // the new start, five seconds later
    ASSERT_TRUE(take_clock_offset(after));
    EXPECT_EQ(after.now(), kStart + 3'605'000'000);
    EXPECT_EQ(std::getenv(kClockOffsetVariable), nullptr);
    EXPECT_FALSE(take_clock_offset(after));
}

TEST(ClockCarry, NoOffsetOrAnUnreadableOneChangesNothing) {
    const struct {
        const char* text;  // null: a clock without an offset was kept
    } cases[] = {{nullptr}, {"12x"}, {""}, {"-"}};
    for (const auto& c : cases) {
        test_support::ScopedEnv env(kClockOffsetVariable, "99");
        if (c.text)
            env.set(c.text);
        else
            keep_clock_offset(clock_at(kStart));
        SystemClock clock = clock_at(kStart);
        EXPECT_FALSE(take_clock_offset(clock)) << (c.text ? c.text : "no offset");
        EXPECT_EQ(clock.now(), kStart);
        EXPECT_EQ(std::getenv(kClockOffsetVariable), nullptr);
    }
}

}  // namespace
}  // namespace tessaro::pc
