#include "extlib/library.h"

#include <gtest/gtest.h>

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "library_fixture.h"
#include "platform/io/key_codes.h"
#include "platform/runtime/runtime.h"

namespace tessaro::extlib {
namespace {

TEST(NumericArguments, ReadAsTheArgumentInterfaceReadsThem) {
    struct Case {
        NumArg arg;
        std::int16_t integer;
        std::int32_t long_value;
    };
    const Case cases[] = {
        {NumArg(7), 7, 7},
        {NumArg(-3.9), -3, -3},          // truncated toward zero
        {NumArg(2.9), 2, 2},
        {NumArg(70000), 4464, 70000},    // the low 16 bits
        {NumArg(-70000), -4464, -70000},
        {NumArg(5000000000.0), -3584, 0x2A05F200},  // the low 32 bits (0x12A05F200)
        {NumArg(true), 0, 0},            // a logical is not numeric
        {NumArg(platform::Value("12")), 0, 0},
        {NumArg(platform::Value(12.5)), 12, 12},
        {NumArg(platform::Value()), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.number());
        EXPECT_EQ(c.arg.integer(), c.integer);
        EXPECT_EQ(c.arg.long_value(), c.long_value);
    }
    EXPECT_EQ(integer_of(std::nullopt), 0);
    EXPECT_EQ(long_of(std::optional<NumArg>(100000)), 100000);
}

class StartAndExit : public testing::LibraryTest {};

TEST_F(StartAndExit, ExitHidesTheMouseAndSwitchesItsFlagOff) {
    machine.mouse.set_installed(true);
    MOUSE(lib, true);
    M_CSRON(lib);
    machine.mouse.set_event_mask(0x1F);
    lib.exit();
    EXPECT_FALSE(machine.mouse.cursor_shown());
    EXPECT_EQ(lib.mouse.cursor_flag, 0);
    EXPECT_FALSE(lib.started());
    // The library's keyboard driver is gone: keys come through the plain one.
    machine.press_key(testing::word::kF1);
    EXPECT_EQ(keyboard.poll(), platform::key::kF1);
}

TEST_F(StartAndExit, AFullBiosBufferAtStartUpMeansAnOlderKeyboardRead) {
    testing::LibraryRig other;
    for (int i = 0; i < 15; ++i) other.machine->press_key(testing::word::ch('a'));
    other.lib.start();
    EXPECT_FALSE(other.lib.enhanced_keyboard);
    EXPECT_EQ(other.keyboard.poll(), 'a');  // typed-ahead keys are kept when the store is refused
    while (other.keyboard.poll() != 0) {
    }
    other.machine->press_key(testing::word::kF1);
    other.machine->press_key(0x2F00);  // Alt-V
    EXPECT_EQ(other.keyboard.poll(), platform::key::kF1);
    EXPECT_EQ(other.keyboard.poll(), platform::key::kAltV);
}

TEST(LibraryOverTheRunTime, UsesTheRunTimesKeyboardAndProcedures) {
    testing::Pc pc;
    platform::Runtime runtime(*pc.machine);
    Library lib(runtime);
    lib.start();
    int runs = 0;
    runtime.procedures().define("SCRNSAV", [&](std::span<const platform::Value>) {
        ++runs;
        return platform::Value(true);
    });
    TIMEOUT(lib, 0, "SCRNSAV()");
    EXPECT_EQ(runtime.keyboard().poll(), 0);
    EXPECT_EQ(runs, 1);
    pc.machine->press_key(testing::word::kF1);
    EXPECT_EQ(WAITKEY(lib), 28);
    EXPECT_EQ(runtime.keyboard().lastkey(), platform::key::kF1);
}

}  // namespace
}  // namespace tessaro::extlib
