// A small emulated PC for the run time's screen, input, printer and command tests: a virtual
// clock, no terminal, and a console that ends a wait with PowerOff once the keys run out, so a
// test whose keys do not finish an input fails instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace tessaro::platform::testing {

// Runs the programs it is asked to for real, and keeps each request.
class KeysOnlyConsole final : public test_support::TickingConsole {
public:
    using TickingConsole::TickingConsole;
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        if (m.keyboard.size() == 0 && m.pending_keys() == 0 && ++idle_ > 1000)
            throw pc::PowerOff{9};
        TickingConsole::wait(m, max_micros);
    }
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest& r) override {
        children.push_back(r);
        return pc::run_child_process(r, true);
    }

    std::vector<pc::ChildRequest> children;

private:
    int idle_ = 0;
};

// BIOS key words for the keys tests press.
namespace words {
constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kUp = 0x4800, kDown = 0x5000,
                        kLeft = 0x4B00, kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00,
                        kPgUp = 0x4900, kPgDn = 0x5100, kIns = 0x5200, kDel = 0x5300,
                        kBkSp = 0x0E08, kCtrlW = 0x1117, kF1 = 0x3B00, kF3 = 0x3D00,
                        kCtrlY = 0x1519, kCtrlU = 0x1615, kCtrlT = 0x1414;
}  // namespace words

struct Pc : test_support::VirtualPc {
    explicit Pc(pc::DriveMap drives = {{'C', "/tmp"}},
                pc::AdapterType adapter = pc::AdapterType::VGA)
        : VirtualPc(std::move(drives), adapter) {
        console = std::make_unique<KeysOnlyConsole>(*time);
        machine->attach(console.get());
        keyboard = std::make_unique<Keyboard>(*machine, procedures);
        screen = std::make_unique<Screen>(*machine, &settings);
    }
    ~Pc() { machine->attach(nullptr); }

    void press(std::uint16_t word) { machine->press_key(word); }
    void press(std::initializer_list<std::uint16_t> ws) {
        for (auto w : ws) press(w);
    }
    void type(std::string_view text) {
        for (char c : text) press(static_cast<std::uint16_t>(0x1E00 | static_cast<unsigned char>(c)));
    }
    std::string row_text(int row, int col, int count) const { return screen->text_at(row, col, count); }

    std::unique_ptr<KeysOnlyConsole> console;
    Variables variables;
    Procedures procedures;
    Settings settings;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Screen> screen;
};

}  // namespace tessaro::platform::testing
