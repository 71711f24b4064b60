/*
 * Exercises the keyboard service on a virtual PC, from the keys it receives to the procedures it
 * runs. Keys enter from the BIOS, from push and stuff calls, or from a plugged driver, and leave
 * through poll or inkey. Bound keys are diverted to named procedures on the way out, and lastkey
 * tells which key was taken last. Waiting is measured on the machine's clock, so the tests compare
 * clock readings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace tessaro::platform {
namespace {

using test_support::TickingConsole;

// Member order matters: time and machine are taken from pc_, and the keyboard is built from the
// machine and the procedures. Being declared last, the keyboard is also destroyed first, before
// the objects it was given.
class KeyboardServices : public ::testing::Test {
protected:
    test_support::VirtualPc pc_{pc::DriveMap{{'C', "/tmp"}}};
    pc::VirtualTime* time = pc_.time;
    pc::Machine* machine = pc_.machine.get();
    Procedures procedures;
    std::unique_ptr<Keyboard> keyboard = std::make_unique<Keyboard>(*machine, procedures);
};

TEST_F(KeyboardServices, KeysFromTheBiosComeThroughTheKeyTable) {
    machine->press_key(0x1C0D);  // Enter
    machine->press_key(0x4800);  // Up
    // nextkey looks without taking, so the following poll still returns Enter.
    EXPECT_EQ(keyboard->nextkey(), key::kEnter);
    EXPECT_EQ(keyboard->poll(), key::kEnter);
    EXPECT_EQ(keyboard->poll(), key::kUp);
    EXPECT_EQ(keyboard->lastkey(), key::kUp);
    EXPECT_EQ(keyboard->poll(), 0);
    EXPECT_EQ(keyboard->lastkey(), key::kUp);  // a poll finding nothing keeps the last key
}

TEST_F(KeyboardServices, StuffingEmptiesTheBufferFirstAndDropsWhatDoesNotFit) {
    keyboard->push('a');
    keyboard->stuff(std::string_view("xy"));
    EXPECT_EQ(keyboard->poll(), 'x');
    EXPECT_EQ(keyboard->poll(), 'y');
    keyboard->set_capacity(3);
    const std::vector<int> codes{1, 2, 3, 4, 5};
    // Five codes meet a capacity of three: three stay pending, the rest are dropped, and a further
    // push reports false.
    keyboard->stuff(codes);
    EXPECT_EQ(keyboard->pending(), 3u);
    EXPECT_FALSE(keyboard->push(key::kTab));
}

TEST_F(KeyboardServices, TheNullKeystrokeMeansNothing) {
    keyboard->push('q');
    keyboard->stuff_code(0);
    // Esc is planted so that the 0 seen later proves that poll took the null keystroke and
    // recorded it, unlike a poll on an empty buffer, which keeps the last key.
    keyboard->set_lastkey(key::kEsc);
    EXPECT_EQ(keyboard->nextkey(), 0);
    EXPECT_EQ(keyboard->poll(), 0);
    EXPECT_EQ(keyboard->lastkey(), 0);
    EXPECT_EQ(keyboard->pending(), 0u);
    // A wait passes over it and goes on to the next key.
    keyboard->stuff(std::vector<int>{0, 'r'});
    EXPECT_EQ(keyboard->inkey(0), 'r');
}

TEST_F(KeyboardServices, BoundKeysRunTheirProcedureAndAreNotReturned) {
    std::vector<int> seen;
    procedures.define("HOT", [&](std::span<const Value>) {
        seen.push_back(keyboard->lastkey());
        // Rebinds its own key to another procedure while it runs.
        keyboard->set_key(key::kF2, "OTHER");
        return Value();
    });
    procedures.define("OTHER", [&](std::span<const Value>) {
        seen.push_back(100);
        keyboard->clear_key(key::kF2);
        return Value();
    });
    keyboard->set_key(key::kF2, "HOT");
    keyboard->set_key(key::kF3, "MISSING");  // a name with no procedure: not run, key swallowed
    // One poll works through four entries: F2 runs HOT, which rebinds it; F3 is swallowed; the
    // second F2 runs OTHER, which unbinds it; the third F2 is returned. The binding must therefore
    // be looked up afresh for every key.
    keyboard->stuff(std::vector<int>{key::kF2, key::kF3, key::kF2, key::kF2, 'e'});
    EXPECT_EQ(keyboard->poll(), key::kF2);  // unbound by OTHER: returned
    EXPECT_EQ(seen, (std::vector<int>{key::kF2, 100}));
    EXPECT_EQ(keyboard->poll(), 'e');
}

TEST_F(KeyboardServices, InkeyWaitsTheGivenSecondsOnThePcClock) {
    TickingConsole console(*time);
    machine->attach(&console);
    const pc::LocalMicros before = machine->clock.now();
    EXPECT_EQ(keyboard->inkey(0.35), 0);
    const std::int64_t waited = machine->clock.now() - before;
    // The wait may overshoot but must not end early: 350000 microseconds at least, and less than
    // 350000 + 109852 = 459852.
    EXPECT_GE(waited, 350000);
    EXPECT_LT(waited, 350000 + 2 * 54926);
    keyboard->push('k');
    EXPECT_EQ(keyboard->inkey(0.35), 'k');
}

TEST_F(KeyboardServices, APluggedDriverFeedsTheBuffer) {
    struct Fake final : KeyboardDriver {
        std::vector<int> keys{'1', '2'};
        int asked = 0;
        bool key_waiting() override { ++asked; return !keys.empty(); }
        // Calling front on an empty vector is undefined, so this relies on key_waiting having
        // returned true first.
        std::optional<int> read_key() override {
            int k = keys.front();
            keys.erase(keys.begin());
            return k;
        }
    } fake;
    EXPECT_EQ(keyboard->set_driver(&fake), nullptr);
    EXPECT_EQ(keyboard->poll(), '1');
    EXPECT_EQ(keyboard->poll(), '2');
    EXPECT_EQ(keyboard->poll(), 0);
    EXPECT_GE(fake.asked, 3);
    // set_driver hands back the driver it replaces. Unplugging here also matters for lifetime,
    // since the fixture's keyboard outlives the local fake.
    EXPECT_EQ(keyboard->set_driver(nullptr), &fake);
}

}  // namespace
}  // namespace tessaro::platform
