// A started extension library over an emulated PC with a virtual clock and no terminal: keys
// are fed with press_key, time with VirtualTime::advance_ticks. Waits that need time to pass
// by themselves attach a TickingConsole, whose idle wait lets one tick go by.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace tessaro::extlib::testing {

using test_support::TickingConsole;

// Drive C is the system's temporary directory unless other drives are given.
struct Pc : test_support::VirtualPc {
    explicit Pc(pc::AdapterType adapter = pc::AdapterType::VGA, pc::DriveMap drives = {})
        : VirtualPc(drives.empty() ? pc::DriveMap{{'C', std::filesystem::temp_directory_path().string()}}
                                   : std::move(drives),
                    adapter) {}
};

// A library over a PC of its own, not yet started: for keys typed ahead of start-up, another
// adapter or other drives.
struct LibraryRig : Pc {
    explicit LibraryRig(pc::AdapterType adapter = pc::AdapterType::VGA, pc::DriveMap drives = {})
        : Pc(adapter, std::move(drives)),
          screen(*machine),
          keyboard(*machine, procedures),
          lib(*machine, screen, keyboard, variables, procedures) {}
    platform::Variables variables;
    platform::Procedures procedures;
    platform::Screen screen;
    platform::Keyboard keyboard;
    Library lib;
};

class LibraryTest : public ::testing::Test {
protected:
    explicit LibraryTest(pc::AdapterType adapter = pc::AdapterType::VGA) : rig_(adapter) { lib.start(); }

    // Lets time pass inside waits (one tick per idle wait).
    void tick_while_waiting() { machine.attach(&ticking_); }

    std::string row_text(int row, int col, int count) const {
        std::string s;
        for (int c = col; c < col + count; ++c) s.push_back(static_cast<char>(machine.video.char_at(row, c)));
        return s;
    }

    LibraryRig rig_;
    pc::Machine& machine = *rig_.machine;
    pc::VirtualTime& time = *rig_.time;
    platform::Variables& variables = rig_.variables;
    platform::Procedures& procedures = rig_.procedures;
    platform::Screen& screen = rig_.screen;
    platform::Keyboard& keyboard = rig_.keyboard;
    Library& lib = rig_.lib;
    TickingConsole ticking_{time};
};

// Key words (scan << 8 | character) for the keys the tests press.
namespace word {
constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kHome = 0x4700, kEnd = 0x4F00,
                        kLeft = 0x4B00, kRight = 0x4D00, kIns = 0x5200, kDel = 0x5300,
                        kBackspace = 0x0E08, kCtrlLeft = 0x7300, kCtrlRight = 0x7400,
                        kF1 = 0x3B00, kAltV = 0x2F00, kCtrlT = 0x1414, kF11 = 0x8500;
inline std::uint16_t ch(char c) { return static_cast<std::uint8_t>(c); }
}  // namespace word

}  // namespace tessaro::extlib::testing
