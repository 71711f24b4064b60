#include "extlib/keyboard_functions.h"

#include <gtest/gtest.h>

#include "extlib/keyboard_driver.h"
#include "library_fixture.h"
#include "platform/io/key_codes.h"
#include "platform/io/key_table.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;
namespace word = testing::word;

class KeyboardFunctions : public LibraryTest {
protected:
    KeyboardFunctions() {
        procedures.define("SCRNSAV", [this](std::span<const platform::Value>) {
            ++saver_runs;
            // The saver waits for keys itself: such polls must not fire the timer again.
            keyboard.poll();
            return platform::Value(saver_result);
        });
    }
    // One idle poll of the run time (asks the driver whether a key is waiting).
    int poll() { return keyboard.poll(); }
    int saver_runs = 0;
    platform::Value saver_result{true};
};

TEST_F(KeyboardFunctions, StartUpFindsTheEnhancedKeyboardAndDropsTypedAheadKeys) {
    testing::LibraryRig other;
    other.machine->press_key(word::ch('x'));
    other.machine->press_key(word::ch('y'));
    other.lib.start();
    EXPECT_TRUE(other.lib.enhanced_keyboard);
    EXPECT_EQ(other.machine->keyboard.size(), 0u);
    EXPECT_EQ(other.keyboard.poll(), 0);
}

TEST_F(KeyboardFunctions, KeysAreReadAsRunTimeCodesWithAndWithoutTheEnhancedServices) {
    const std::uint16_t words[] = {word::kEnter, word::kF1, word::kAltV, word::kF11, word::kHome,
                                   0x48E0 /* grey Up */, word::ch('a')};
    for (bool enhanced : {true, false}) {
        lib.enhanced_keyboard = enhanced;
        for (std::uint16_t w : words) {
            if (!enhanced && (w & 0xFF) == 0xE0) continue;  // an older keyboard has no grey keys
            SCOPED_TRACE(::testing::Message() << "enhanced " << enhanced << " word " << std::hex << w);
            machine.press_key(w);
            EXPECT_EQ(poll(), platform::runtime_key_code(w));
        }
    }
    machine.press_key(0x48E0);
    lib.enhanced_keyboard = true;
    EXPECT_EQ(poll(), platform::key::kUp);  // the grey Up gives the keypad Up's code
}

TEST_F(KeyboardFunctions, TimeoutFiresAfterTheArmedTicksAndRestartsAfterEachKeyAndFiring) {
    TIMEOUT(lib, 36, "SCRNSAV()");
    poll();  // starts the count
    time.advance_ticks(35);
    machine.press_key(word::ch('k'));  // one tick before the timeout: the count restarts
    EXPECT_EQ(poll(), 'k');
    poll();
    time.advance_ticks(36);
    poll();
    EXPECT_EQ(saver_runs, 0);
    time.advance_ticks(1);
    poll();
    EXPECT_EQ(saver_runs, 1);
    poll();  // firing restarted the count
    time.advance_ticks(36);
    poll();
    EXPECT_EQ(saver_runs, 1);
    time.advance_ticks(1);
    poll();
    EXPECT_EQ(saver_runs, 2);
}

TEST_F(KeyboardFunctions, TheIdleCountRunsOnAcrossMidnight) {
    machine.clock.set_now(pc::from_civil(1989, 12, 19, 23, 59, 59));
    TIMEOUT(lib, 100, "SCRNSAV()");
    poll();
    time.advance_ticks(50);  // past midnight: the tick count started again from 0
    poll();
    EXPECT_EQ(saver_runs, 0);
    time.advance_ticks(51);
    poll();
    EXPECT_EQ(saver_runs, 1);
}

TEST_F(KeyboardFunctions, TimeoutWithZeroTicksFiresAtEveryIdlePollAndShortTextsDisarm) {
    TIMEOUT(lib, 0, "SCRNSAV()");
    poll();
    poll();
    EXPECT_EQ(saver_runs, 2);
    TIMEOUT(lib, 100, "ABC");
    EXPECT_EQ(lib.timer.enabled, 0);
    EXPECT_EQ(lib.timer.key_code, 27);
    time.advance_ticks(500);
    poll();
    EXPECT_EQ(saver_runs, 2);
}

TEST_F(KeyboardFunctions, AFalseResultQueuesTheKeyCodeUnlessALogicalZeroedIt) {
    saver_result = platform::Value(false);
    TIMEOUT(lib, 0, "SCRNSAV()");
    EXPECT_EQ(poll(), 0);   // the poll itself answers no key
    EXPECT_EQ(poll(), platform::key::kEsc);  // the queued Esc is seen by the next poll
    TIMEOUT(lib, 0, "SCRNSAV()", true);  // a logical reads as key code 0
    EXPECT_EQ(lib.timer.key_code, 0);
    keyboard.clear();
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(KeyboardFunctions, TheFiringKeepsTheCursorWhereItWas) {
    procedures.define("MOVER", [this](std::span<const platform::Value>) {
        machine.video.set_cursor_position(20, 70);
        return platform::Value(true);
    });
    machine.video.set_cursor_position(3, 4);
    TIMEOUT(lib, 0, "MOVER()");
    poll();
    EXPECT_EQ(machine.video.cursor_row(), 3);
    EXPECT_EQ(machine.video.cursor_col(), 4);
}

TEST_F(KeyboardFunctions, KbdstatReportsShiftStateAndInsertMode) {
    machine.keyboard.set_shift_state(pc::shift::kLeftShift | pc::shift::kScrollLock);
    EXPECT_TRUE(KBDSTAT(lib, 2));
    EXPECT_TRUE(KBDSTAT(lib, 16));
    EXPECT_FALSE(KBDSTAT(lib, 1));
    EXPECT_EQ(KBDSTAT(lib), 0x12);
    machine.keyboard.set_shift_state(0);
    EXPECT_FALSE(KBDSTAT(lib, 2));
    keyboard.set_insert_mode(true);
    EXPECT_LT(KBDSTAT(lib), 0);
}

TEST_F(KeyboardFunctions, PutkeySetsTheLastKeyAndQueuesNothing) {
    PUTKEY(lib, platform::key::kEsc);
    EXPECT_EQ(keyboard.lastkey(), platform::key::kEsc);
    EXPECT_EQ(keyboard.pending(), 0u);
    EXPECT_EQ(keyboard.nextkey(), 0);
}

TEST_F(KeyboardFunctions, WaitkeyWithTicksReturnsZeroAfterThemAndLeavesTheLastKeyZero) {
    tick_while_waiting();
    PUTKEY(lib, platform::key::kEnter);
    std::uint32_t before = machine.timer.ticks();
    EXPECT_EQ(WAITKEY(lib, 18), 0);
    EXPECT_EQ(keyboard.lastkey(), 0);
    std::uint32_t waited = machine.timer.ticks() - before;
    EXPECT_GE(waited, 18u);
    EXPECT_LE(waited, 19u);
}

TEST_F(KeyboardFunctions, WaitkeyReturnsAKeyAndRunsBoundKeysWithTheCursorKept) {
    int helps = 0;
    procedures.define("HELP", [&](std::span<const platform::Value>) {
        ++helps;
        machine.video.set_cursor_position(0, 0);
        return platform::Value();
    });
    keyboard.set_key(platform::key::kF1, "HELP");
    machine.video.set_cursor_position(5, 6);
    machine.press_key(word::kF1);
    machine.press_key(word::kEnter);
    EXPECT_EQ(WAITKEY(lib), 13);
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(keyboard.lastkey(), platform::key::kEnter);
    EXPECT_EQ(machine.video.cursor_row(), 5);
    EXPECT_EQ(machine.video.cursor_col(), 6);
    EXPECT_EQ(WAITKEY(lib), 0);  // no key: one poll, 0
    EXPECT_EQ(keyboard.lastkey(), 0);
}

TEST_F(KeyboardFunctions, WaitkeyZeroWaitsForAKey) {
    tick_while_waiting();
    procedures.define("LATE", [this](std::span<const platform::Value>) {
        machine.press_key(word::ch('z'));
        return platform::Value(true);
    });
    TIMEOUT(lib, 5, "LATE()");
    EXPECT_EQ(WAITKEY(lib, 0), 'z');
}

}  // namespace
}  // namespace tessaro::extlib
