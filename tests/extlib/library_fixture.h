// A started extension library over an emulated PC with a virtual clock and no terminal: keys
// are fed with press_key, time with VirtualTime::advance_ticks. Waits that need time to pass
// by themselves attach the TickingConsole, whose idle wait lets one tick go by.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/keyboard.h"
#include "platform/procedures.h"
#include "platform/screen.h"
#include "platform/variables.h"

namespace tessaro::extlib::testing {

// 1989-12-19 09:05:00 local.
inline pc::LocalMicros test_start() { return pc::from_civil(1989, 12, 19, 9, 5, 0); }

class TickingConsole final : public pc::Console {
public:
    explicit TickingConsole(pc::VirtualTime& time) : time_(time) {}
    void pump(pc::Machine&) override {}
    void wait(pc::Machine&, std::int64_t) override {
        ++waits;
        time_.advance_ticks(1);
    }
    void present(pc::Machine&) override {}
    void flush(pc::Machine&) override {}
    void beep() override {}
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest&) override { return {}; }
    void restore() override {}
    bool headless() const override { return true; }
    int waits = 0;

private:
    pc::VirtualTime& time_;
};

struct Pc {
    explicit Pc(pc::AdapterType adapter = pc::AdapterType::VGA, pc::DriveMap drives = {}) {
        auto t = std::make_unique<pc::VirtualTime>(test_start());
        time = t.get();
        if (drives.empty()) drives['C'] = std::filesystem::temp_directory_path().string();
        machine = std::make_unique<pc::Machine>(std::move(t), adapter, std::move(drives));
    }
    pc::VirtualTime* time = nullptr;
    std::unique_ptr<pc::Machine> machine;
};

class LibraryTest : public ::testing::Test {
protected:
    explicit LibraryTest(pc::AdapterType adapter = pc::AdapterType::VGA)
        : pc_(adapter),
          machine(*pc_.machine),
          time(*pc_.time),
          screen(machine),
          keyboard(machine, procedures),
          lib(machine, screen, keyboard, variables, procedures) {
        lib.start();
    }

    // Lets time pass inside waits (one tick per idle wait).
    void tick_while_waiting() { machine.attach(&ticking_); }

    std::string row_text(int row, int col, int count) const {
        std::string s;
        for (int c = col; c < col + count; ++c) s.push_back(static_cast<char>(machine.video.char_at(row, c)));
        return s;
    }

    Pc pc_;
    pc::Machine& machine;
    pc::VirtualTime& time;
    platform::Variables variables;
    platform::Procedures procedures;
    platform::Screen screen;
    platform::Keyboard keyboard;
    Library lib;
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
