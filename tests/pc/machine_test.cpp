#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace tessaro::pc {
namespace {

// A console that records what the machine asks of it and plays keys in on wait().
class RecordingConsole : public Console {
public:
    void pump(Machine&) override { ++pumps; }
    void wait(Machine& m, std::int64_t max_micros) override {
        waits.push_back(max_micros);
        auto& v = static_cast<VirtualTime&>(m.clock.source());
        v.advance(max_micros);
        if (!keys_on_wait.empty()) {
            if (keys_on_wait.front() != 0) m.press_key(keys_on_wait.front());
            keys_on_wait.erase(keys_on_wait.begin());
        }
    }
    void present(Machine&) override { ++presents; }
    void flush(Machine&) override { ++flushes; }
    void beep() override { ++beeps; }
    ChildResult run_child(Machine&, const ChildRequest& r) override {
        children.push_back(r.command_line);
        ChildResult res;
        res.ran = true;
        res.exit_status = 7;
        return res;
    }
    void restore() override {
        ++restores;
        if (restore_fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(restore_fd, "R", 1);
        }
    }
    bool headless() const override { return true; }

    int pumps = 0, presents = 0, flushes = 0, beeps = 0, restores = 0;
    int restore_fd = -1;
    std::vector<std::int64_t> waits;
    std::vector<std::uint16_t> keys_on_wait;  // one per wait; 0 delivers nothing
    std::vector<std::string> children;
};

std::unique_ptr<Machine> make_machine() {
    return std::make_unique<Machine>(
        std::make_unique<VirtualTime>(from_civil(1989, 12, 19, 9, 0, 0)), AdapterType::VGA,
        DriveMap{{'C', "/"}});
}

TEST(Machine, InsKeyTogglesInsertState) {
    auto m = make_machine();
    EXPECT_FALSE(m->keyboard.shift_state() & shift::kInsert);
    m->press_key(0x5200);
    EXPECT_TRUE(m->keyboard.shift_state() & shift::kInsert);
    m->press_key(0x52E0);  // the grey Ins key
    EXPECT_FALSE(m->keyboard.shift_state() & shift::kInsert);
    m->press_key(0x1E61);
    EXPECT_FALSE(m->keyboard.shift_state() & shift::kInsert);
    EXPECT_EQ(m->keyboard.size(), 3u);  // the Ins keys reach the buffer too
}

TEST(Machine, KeysBeyondTheBufferWaitInOrder) {
    auto m = make_machine();
    for (std::uint16_t i = 0; i < 20; ++i) m->press_key(0x1000 + i);
    EXPECT_EQ(m->keyboard.size(), BiosKeyboard::kCapacity);
    EXPECT_EQ(m->pending_keys(), 5u);
    std::vector<std::uint16_t> got;
    for (int i = 0; i < 20; ++i) {
        m->poll();
        auto k = m->keyboard.read();
        ASSERT_TRUE(k.has_value());
        got.push_back(*k);
    }
    for (std::uint16_t i = 0; i < 20; ++i) EXPECT_EQ(got[i], 0x1000 + i);
    EXPECT_EQ(m->pending_keys(), 0u);
}

TEST(Machine, PollRunsTicksAndShowsTheScreen) {
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    int ticks = 0;
    m->timer.set_vector([&] { ++ticks; });
    static_cast<VirtualTime&>(m->clock.source()).advance_ticks(2);
    m->poll();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(con.pumps, 1);
    EXPECT_EQ(con.presents, 1);
    EXPECT_TRUE(con.waits.empty());  // a poll never waits
}

// An idle wait lasts until something is due: what a timed wait or the inactivity timer asked
// for, a tick handler's next change, and never longer than the ticks a pause replays.
TEST(Machine, IdleWaitsUntilSomethingIsDue) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> before;  // sets up what is due
        std::int64_t least, most;              // the wait, in microseconds
        std::int64_t next_least;               // the wait after (a wake-up holds for one)
    };
    const std::int64_t tick = 54925, longest = Timer::kMaxReplayedTicks * tick;
    const Case cases[] = {
        {"nothing due", [](Machine&) {}, longest - tick, longest, longest - tick},
        {"a wake-up asked for", [](Machine& m) { m.wake_by(m.clock.now() + 300'000); },
         300'000, 300'000, longest - tick},
        {"the earliest of two",
         [](Machine& m) {
             m.wake_by(m.clock.now() + 700'000);
             m.wake_by(m.clock.now() + 200'000);
         },
         200'000, 200'000, longest - tick},
        {"a wake-up already past", [](Machine& m) { m.wake_by(m.clock.now() - 5); }, 1, 1,
         longest - tick},
        {"a handler's next change",
         [](Machine& m) {
             m.timer.set_vector([&m] { m.timer.run_again_within(18); });
             static_cast<VirtualTime&>(m.clock.source()).advance_ticks(1);
             m.poll();
         },
         17 * tick, 18 * tick, 17 * tick},
    };
    for (const Case& c : cases) {
        auto m = make_machine();
        RecordingConsole con;
        m->attach(&con);
        c.before(*m);
        m->idle();
        ASSERT_EQ(con.waits.size(), 1u) << c.what;
        EXPECT_GE(con.waits[0], c.least) << c.what;
        EXPECT_LE(con.waits[0], c.most) << c.what;
        m->idle();
        ASSERT_EQ(con.waits.size(), 2u) << c.what;
        EXPECT_GE(con.waits[1], c.next_least) << c.what;
        m->timer.set_vector(nullptr);
        m->attach(nullptr);
    }
}

TEST(Machine, IdleReturnsAtOnceWithAKeyUnlessItWaitsForTheMouse) {
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    m->press_key(0x1C0D);
    m->idle();
    EXPECT_TRUE(con.waits.empty());  // a key waiting: no wait
    // A loop waiting for a mouse button does not read keys: a waiting key must not turn it
    // into a spin that never gives the back end a chance to deliver the release.
    m->idle_for_mouse();
    EXPECT_EQ(con.waits.size(), 1u);
}

// A handler that counts ticks sees every tick, however long the waits between its runs.
TEST(Machine, LongWaitsLoseNoTickOfAHandler) {
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    std::int64_t counted = 0;
    m->timer.set_vector([&] { ++counted; });
    m->poll();
    const LocalMicros start = m->clock.now();
    const std::int64_t ticks_before = m->timer.ticks();
    for (int i = 0; i < 20; ++i) m->idle();
    EXPECT_GT(m->clock.now() - start, 20 * 1'000'000LL) << "the waits were long ones";
    EXPECT_EQ(counted, static_cast<std::int64_t>(m->timer.ticks()) - ticks_before);
}

TEST(Machine, SleepEndsOnKeyWhenAsked) {
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    con.keys_on_wait = {0, 0x011B};  // Esc on the second wait
    const LocalMicros start = m->clock.now();
    m->sleep(5'000'000, true);
    EXPECT_EQ(m->keyboard.check(), 0x011B);
    EXPECT_LT(m->clock.now() - start, 5'000'000);
    EXPECT_EQ(con.waits.size(), 2u);
    // Without until_key the whole time passes, and not a moment more.
    con.waits.clear();
    const LocalMicros again = m->clock.now();
    m->sleep(1'000'000, false);
    EXPECT_EQ(m->clock.now() - again, 1'000'000);
    // A short sleep waits once, for its own length.
    con.waits.clear();
    m->sleep(30'000, false);
    ASSERT_EQ(con.waits.size(), 1u);
    EXPECT_EQ(con.waits[0], 30'000);
}

// Keys from the host's keyboard that the BIOS buffer has no room for wait in order in the host
// queue (a burst of typing, a paste the terminal does not bracket) and go into the buffer as
// it empties, as every poll takes them.
TEST(Machine, ABurstOfKeystrokesReachesTheBufferWholeAndInOrder) {
    auto m = make_machine();
    const std::string text = "Pasted description with forty characters";
    for (int i = 0; i < 3; ++i) m->press_key(0x1E61);  // a script's keys held before them
    for (char c : text) EXPECT_TRUE(m->strike_key(static_cast<std::uint8_t>(c))) << c;
    EXPECT_EQ(m->keyboard.size(), BiosKeyboard::kCapacity);
    std::string read;
    for (int polls = 0; polls < 100 && (m->keyboard.size() || m->pending_keys()); ++polls) {
        m->poll();
        while (auto w = m->keyboard.read()) read += static_cast<char>(*w & 0xFF);
    }
    EXPECT_EQ(read, "aaa" + text);
    EXPECT_EQ(m->speaker.log().size(), 0u) << "nothing was refused";
}

// Only a key beyond a full host queue is refused, with a beep: once for a run of refused keys
// within one batch of input (what one poll or wait brought), again in the next batch.
TEST(Machine, KeystrokesBeyondAFullHostQueueAreRefusedWithABeep) {
    unsetenv("TESSARO_SOUND");
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    const std::size_t room = BiosKeyboard::kCapacity + Machine::kHeldKeys;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < room + 1000; ++i) stored += m->strike_key(0x4800) ? 1 : 0;  // Up
    EXPECT_EQ(stored, room);
    EXPECT_EQ(m->keyboard.size(), BiosKeyboard::kCapacity);
    EXPECT_EQ(m->pending_keys(), Machine::kHeldKeys);
    EXPECT_EQ(con.beeps, 1);
    // Room again: the next key is held; with the queue full again the next one beeps again.
    m->keyboard.read();
    EXPECT_TRUE(m->strike_key(0x011B));
    EXPECT_FALSE(m->strike_key(0x011B));
    EXPECT_EQ(con.beeps, 2);
    // The next batch of input: its first refused key beeps, the rest of its run does not.
    m->poll();
    EXPECT_FALSE(m->strike_key(0x011B));
    EXPECT_FALSE(m->strike_key(0x011B));
    EXPECT_EQ(con.beeps, 3);
    // A key no PC key gives is refused with the same beep, in a run of its own.
    m->poll();
    m->refuse_key();
    EXPECT_EQ(con.beeps, 4);
    EXPECT_EQ(m->pending_keys(), Machine::kHeldKeys) << "nothing was queued for it";
    // Ins still toggles the insert state when its key is refused, as the interrupt does.
    const bool insert = m->keyboard.shift_state() & shift::kInsert;
    m->strike_key(0x5200);
    EXPECT_NE(static_cast<bool>(m->keyboard.shift_state() & shift::kInsert), insert);
}

TEST(Machine, SleepWithoutConsoleMovesVirtualTime) {
    auto m = make_machine();
    int ticks = 0;
    m->timer.set_vector([&] { ++ticks; });
    m->sleep(1'000'000, false);
    EXPECT_GE(ticks, 17);
    EXPECT_LE(ticks, 19);
    m->idle();  // without a console: returns at once
}

TEST(Machine, ChildRunsThroughTheConsole) {
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    ChildRequest r;
    r.command_line = "echo hi";
    ChildResult res = m->run_child(r);
    EXPECT_EQ(res.exit_status, 7);
    EXPECT_EQ(con.flushes, 1);
    ASSERT_EQ(con.children.size(), 1u);
    m->attach(nullptr);
    r.command_line = "exit 4";
    res = m->run_child(r);  // no console: run here with our own standard streams
    EXPECT_TRUE(res.ran);
    EXPECT_EQ(res.exit_status, 4);
}

TEST(Machine, SpeakerRingsTheConsoleOncePerSound) {
    unsetenv("TESSARO_SOUND");
    auto m = make_machine();
    RecordingConsole con;
    m->attach(&con);
    m->speaker.sound(440, 2);
    m->speaker.bell();
    EXPECT_EQ(con.beeps, 2);
    ASSERT_EQ(m->speaker.log().size(), 2u);
    EXPECT_EQ(m->speaker.log()[0].frequency, 440);
    EXPECT_EQ(m->speaker.log()[0].ticks, 2);
    EXPECT_EQ(m->speaker.take_log().size(), 2u);
    EXPECT_TRUE(m->speaker.log().empty());

    setenv("TESSARO_SOUND", "off", 1);
    auto quiet = make_machine();
    unsetenv("TESSARO_SOUND");
    RecordingConsole con2;
    quiet->attach(&con2);
    quiet->speaker.sound(100, 1);
    EXPECT_EQ(con2.beeps, 0);
    EXPECT_EQ(quiet->speaker.log().size(), 1u);  // still logged
}

TEST(Machine, RestartRestoresTheTerminalAndStartsThisProgramAgain) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        auto m = make_machine();
        RecordingConsole con;
        con.restore_fd = out[1];
        m->attach(&con);
        char arg0[] = "tests_pc";
        char arg1[] = "--gtest_list_tests";
        char* argv[] = {arg0, arg1, nullptr};
        Machine::set_restart_argv(2, argv);
        m->restart();
    }
    ::close(out[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 'R');  // the terminal was given back before the new start
    EXPECT_NE(got.find("RestartRestoresTheTerminalAndStartsThisProgramAgain"), std::string::npos);
}

}  // namespace
}  // namespace tessaro::pc
