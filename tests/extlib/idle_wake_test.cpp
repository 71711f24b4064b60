// How long the system sleeps when it waits for a key: until the next thing it has to do (the
// status-line clock's next change, the inactivity timer's deadline, the end of a timed wait),
// not a tick at a time, and not past any of them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "extlib/keyboard_functions.h"
#include "extlib/status_line.h"
#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

// n ticks of the BIOS clock in microseconds (rounded up).
constexpr std::int64_t ticks(std::int64_t n) { return (n * 65'536'000'000LL + 1193179) / 1193180; }

// Keeps the length of every wait and lets that much time pass.
class WaitLog final : public test_support::TickingConsole {
public:
    using TickingConsole::TickingConsole;
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        waits.push_back(max_micros);
        static_cast<pc::VirtualTime&>(m.clock.source()).advance(max_micros);
        if (waits.size() > 1000) throw pc::PowerOff{9};
    }
    std::vector<std::int64_t> waits;
};

// A started library whose waits are logged, with SAVER() as an inactivity expression.
struct Waiting : testing::LibraryRig {
    Waiting() {
        lib.start();
        machine->attach(&log);
        procedures.define("SAVER", [this](std::span<const platform::Value>) {
            ++saver_runs;
            return platform::Value(true);
        });
    }
    ~Waiting() { machine->attach(nullptr); }
    // A key wait of the run time as a menu makes it: poll, then release the time slice.
    void idle_once() {
        keyboard.poll();
        machine->idle();
    }
    WaitLog log{*time};
    int saver_runs = 0;
};

TEST(IdleWake, AWaitForAKeyLastsUntilTheNextThingToDo) {
    struct Case {
        const char* what;
        std::function<void(Waiting&)> arm;
        std::int64_t least, most;  // every wait once the first is over
    };
    const Case cases[] = {
        {"nothing to do", [](Waiting&) {}, ticks(35), ticks(36)},
        {"the clock", [](Waiting& w) { CLOCK12(w.lib, 24, 0, 0x07); }, ticks(17), ticks(18)},
        {"the clock and a short timeout",
         [](Waiting& w) {
             CLOCK12(w.lib, 24, 0, 0x07);
             TIMEOUT(w.lib, 5, "SAVER()");
         },
         1, ticks(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waiting w;
        c.arm(w);
        w.idle_once();
        w.log.waits.clear();
        for (int i = 0; i < 40; ++i) w.idle_once();
        for (std::int64_t t : w.log.waits) {
            EXPECT_GE(t, c.least);
            EXPECT_LE(t, c.most);
        }
    }
}

TEST(IdleWake, TheInactivityTimerFiresWhenItsTimeIsUpNotAtALaterWakeUp) {
    Waiting w;
    TIMEOUT(w.lib, 90, "SAVER()");
    w.keyboard.poll();  // starts the count
    const pc::LocalMicros start = w.machine->clock.now();
    while (w.saver_runs == 0) w.idle_once();
    // past 90 ticks: the 91st tick (counted from the tick the count started in)
    const std::int64_t waited = w.machine->clock.now() - start;
    EXPECT_GE(waited, ticks(90));
    EXPECT_LE(waited, ticks(92));
    EXPECT_GE(w.log.waits.size(), 3u) << "and it slept in long waits on the way";
    EXPECT_LE(w.log.waits.size(), 4u);
}

TEST(IdleWake, TimedWaitsEndOnTime) {
    struct Case {
        const char* what;
        std::function<void(Waiting&)> run;
        std::int64_t least, most;  // how long the whole wait took
    };
    const Case cases[] = {
        {"INKEY(0.5)", [](Waiting& w) { w.keyboard.inkey(0.5); }, 500'000, 500'000},
        {"INKEY(3)", [](Waiting& w) { w.keyboard.inkey(3); }, 3'000'000, 3'000'000},
        {"WAITKEY(4)", [](Waiting& w) { WAITKEY(w.lib, 4); }, ticks(3), ticks(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waiting w;
        const pc::LocalMicros start = w.machine->clock.now();
        c.run(w);
        const std::int64_t took = w.machine->clock.now() - start;
        EXPECT_GE(took, c.least);
        EXPECT_LE(took, c.most);
    }
}

}  // namespace
}  // namespace tessaro::extlib
