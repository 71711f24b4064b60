#include <gtest/gtest.h>

#include <vector>

#include "pc/clock.h"
#include "pc/timer.h"

namespace tessaro::pc {
namespace {

SystemClock virtual_clock(LocalMicros start) {
    return SystemClock(std::make_unique<VirtualTime>(start));
}

VirtualTime& vt(SystemClock& c) { return static_cast<VirtualTime&>(c.source()); }

TEST(Clock, CivilConversionRoundTrips) {
    struct Case {
        int y, mo, d, h, mi, s, hs, weekday;
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 4},     {1989, 12, 19, 9, 5, 0, 0, 2},
        {2000, 2, 29, 23, 59, 59, 99, 2}, {1900, 3, 1, 12, 0, 0, 0, 4},
        {1600, 1, 1, 0, 0, 0, 0, 6},     {2099, 12, 31, 1, 2, 3, 4, 4},
    };
    for (const auto& c : cases) {
        const LocalMicros t = from_civil(c.y, c.mo, c.d, c.h, c.mi, c.s, c.hs);
        const CivilTime got = to_civil(t);
        EXPECT_EQ(got.year, c.y);
        EXPECT_EQ(got.month, c.mo);
        EXPECT_EQ(got.day, c.d);
        EXPECT_EQ(got.hour, c.h);
        EXPECT_EQ(got.minute, c.mi);
        EXPECT_EQ(got.second, c.s);
        EXPECT_EQ(got.hundredths, c.hs);
        EXPECT_EQ(got.weekday, c.weekday) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_EQ(from_civil(1970, 1, 2, 0, 0, 0), 86400LL * 1000000);
}

TEST(Clock, ParsesClockTexts) {
    struct Case {
        const char* text;
        bool ok;
        int y, mo, d, h, mi, s;
    };
    const Case cases[] = {
        {"1989-12-19T09:05:00", true, 1989, 12, 19, 9, 5, 0},
        {"1989-12-19T09:05", true, 1989, 12, 19, 9, 5, 0},
        {"2024-02-29 23:59:59", true, 2024, 2, 29, 23, 59, 59},
        {"2023-02-29T00:00", false, 0, 0, 0, 0, 0, 0},   // not a leap year
        {"1989-13-01T00:00", false, 0, 0, 0, 0, 0, 0},
        {"1989-12-19T24:00", false, 0, 0, 0, 0, 0, 0},
        {"1989-12-19T09:60", false, 0, 0, 0, 0, 0, 0},
        {"1989-12-19", false, 0, 0, 0, 0, 0, 0},
        {"1989-12-19T09:05:00Z", false, 0, 0, 0, 0, 0, 0},
        {"89-12-19T09:05", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        LocalMicros t = -1;
        EXPECT_EQ(parse_local_time(c.text, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t, from_civil(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.text;
        }
    }
    LocalMicros t;
    EXPECT_FALSE(parse_local_time(nullptr, t));
}

TEST(Clock, HostTimeIsLocalAndMoving) {
    auto host = make_host_time();
    EXPECT_FALSE(host->is_virtual());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const LocalMicros expected = from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_NEAR(static_cast<double>(host->now()), static_cast<double>(expected), 2e6);
}

TEST(Clock, SetNowChangesOnlyTheOffset) {
    SystemClock c = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    c.set_now(from_civil(1990, 1, 1, 0, 0, 0));
    EXPECT_EQ(vt(c).now(), from_civil(1989, 12, 19, 9, 0, 0));
    vt(c).advance(1000000);
    EXPECT_EQ(c.now(), from_civil(1990, 1, 1, 0, 0, 1));
}

TEST(Clock, AdvanceTicksKeepsTheFractionExact) {
    VirtualTime t(0);
    for (int i = 0; i < 1193180; ++i) t.advance_ticks(1);
    // 1193180 ticks are exactly 65536 seconds.
    EXPECT_EQ(t.now(), 65536LL * 1000000);
}

TEST(Timer, TicksSinceMidnight) {
    struct Case {
        int h, mi, s, hs;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 1, 0, 18},            // 18.2065 ticks in the first second
        {1, 0, 0, 0, 65543},         // 3600 * 1193180 / 65536 = 65543.3
        {12, 0, 0, 0, 786520},       // 43200 * 1193180 / 65536 = 786520.02
        {23, 59, 59, 99, 0x1800B0 - 1},
    };
    for (const auto& c : cases) {
        SystemClock clock = virtual_clock(from_civil(1989, 12, 19, c.h, c.mi, c.s, c.hs));
        Timer timer(clock);
        EXPECT_EQ(timer.ticks(), c.ticks) << c.h << ":" << c.mi << ":" << c.s;
    }
}

TEST(Timer, MidnightRollsOverOnce) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 31, 23, 59, 59));
    Timer timer(clock);
    EXPECT_FALSE(timer.read_and_clear_midnight());
    vt(clock).advance(2000000);
    timer.run_due();
    EXPECT_LT(timer.ticks(), 30u);
    EXPECT_TRUE(timer.read_and_clear_midnight());
    EXPECT_FALSE(timer.read_and_clear_midnight());
    EXPECT_EQ(clock.civil().year, 1990);
}

TEST(Timer, VectorChainInstallChainAndRemove) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    Timer timer(clock);
    int first = 0, second = 0;
    EXPECT_FALSE(timer.set_vector([&] { ++first; }));  // the bare BIOS return before
    TickHandler previous;
    previous = timer.set_vector([&] {
        ++second;
        if (previous) previous();
    });
    ASSERT_TRUE(previous);
    vt(clock).advance_ticks(3);
    timer.run_due();
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    // Removing the second handler puts the first back.
    timer.set_vector(previous);
    vt(clock).advance_ticks(2);
    timer.run_due();
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 3);
    // Nothing is due twice.
    timer.run_due();
    EXPECT_EQ(first, 5);
}

TEST(Timer, LongPauseReplaysOnlyAFewTicks) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    Timer timer(clock);
    int calls = 0;
    timer.set_vector([&] { ++calls; });
    vt(clock).advance(3600LL * 1000000);
    timer.run_due();
    EXPECT_GT(calls, 0);
    EXPECT_LE(calls, 40);
}

TEST(Timer, HandlerThatPollsIsNotReentered) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    Timer timer(clock);
    int depth = 0, max_depth = 0, calls = 0;
    timer.set_vector([&] {
        ++calls;
        max_depth = std::max(max_depth, ++depth);
        vt(clock).advance_ticks(1);
        timer.run_due();
        --depth;
    });
    vt(clock).advance_ticks(2);
    timer.run_due();
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(calls, 2);
}

TEST(Timer, ClockSetBackDoesNotRunTicks) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    Timer timer(clock);
    int calls = 0;
    timer.set_vector([&] { ++calls; });
    clock.set_now(from_civil(1989, 12, 19, 8, 0, 0));
    timer.run_due();
    EXPECT_EQ(calls, 0);
    vt(clock).advance_ticks(1);
    timer.run_due();
    EXPECT_EQ(calls, 1);
}

// When the chain must run again: what the last tick's handlers asked for, never later than
// the ticks a pause replays, and the first moment of the tick (exactly, across midnight).
TEST(Timer, NextRunIsWhatTheHandlersAskForAndNeverLaterThanTheReplay) {
    SystemClock clock = virtual_clock(from_civil(1989, 12, 19, 9, 0, 0));
    Timer timer(clock);
    auto ticks_to_next_run = [&] {
        // in whole ticks from now: the tick count at the run time, less the count now
        SystemClock at = virtual_clock(timer.next_run_time());
        return static_cast<std::int64_t>(Timer(at).ticks()) - timer.ticks();
    };
    EXPECT_EQ(ticks_to_next_run(), Timer::kMaxReplayedTicks) << "no handler: the longest wait";

    int asked = 0;
    std::vector<int> seen;  // the request each run made
    timer.set_vector([&] {
        seen.push_back(asked);
        if (asked > 0) timer.run_again_within(asked);
    });
    EXPECT_EQ(ticks_to_next_run(), 1) << "a handler just installed runs at the next tick";
    asked = 18;
    vt(clock).advance_ticks(1);
    timer.run_due();
    EXPECT_EQ(ticks_to_next_run(), 18);
    // Five ticks pass in one go: the request counts from the last of them.
    vt(clock).advance_ticks(5);
    timer.run_due();
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(ticks_to_next_run(), 18);
    asked = 100;  // more than a pause replays: the replay's limit wins
    vt(clock).advance_ticks(1);
    timer.run_due();
    EXPECT_EQ(ticks_to_next_run(), Timer::kMaxReplayedTicks);
    asked = 0;  // a handler that asks nothing
    vt(clock).advance_ticks(1);
    timer.run_due();
    EXPECT_EQ(ticks_to_next_run(), Timer::kMaxReplayedTicks);
}

TEST(Timer, TimeAfterTicksIsTheFirstMomentOfThatTick) {
    struct Case {
        LocalMicros start;
        std::int64_t n;
    };
    const Case cases[] = {
        {from_civil(1989, 12, 19, 9, 0, 0), 1},
        {from_civil(1989, 12, 19, 9, 0, 0, 3), 18},
        {from_civil(1989, 12, 19, 23, 59, 59, 90), 3},  // over midnight
        {from_civil(1989, 12, 19, 12, 0, 0), 1080 * 5},
    };
    for (const Case& c : cases) {
        SystemClock clock = virtual_clock(c.start);
        Timer timer(clock);
        const std::int64_t before = timer.ticks();
        const LocalMicros at = timer.time_after_ticks(c.n);
        SystemClock just_before = virtual_clock(at - 1), then = virtual_clock(at);
        auto ticks_at = [&](SystemClock& k) {
            // ticks counted from the start's midnight
            std::int64_t t = Timer(k).ticks();
            if (to_civil(k.now()).day != to_civil(c.start).day) t += Timer::kTicksPerDay;
            return t;
        };
        EXPECT_EQ(ticks_at(then), before + c.n) << c.n;
        EXPECT_EQ(ticks_at(just_before), before + c.n - 1) << c.n;
    }
}

}  // namespace
}  // namespace tessaro::pc
