// The desk utilities on the toolkit's test bench, with the run-time settings the system runs
// with, the folder's procedures registered and no serial port reaching a real device.
#pragma once
#include <functional>
#include <span>
#include <string>

#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/tables/work_areas.h"
#include "ui/toolkit_harness.h"
#include "utilities/procedures.h"

namespace tessaro::utilities::testing {

class UtilityTest : public ui::testing::ToolkitTest {
protected:
    UtilityTest() {
        define_procedures(*tk_);
        platform::Settings& s = runtime_->settings();
        s.set_scoreboard(false);
        s.set_bell(false);
        s.set_wrap(true);
        s.set_deleted(true);
        s.set_confirm(true);
        for (int port = 1; port <= 4; ++port)
            machine_->serial.set_device(port, (dir_ / ("no-tty-" + std::to_string(port))).string());
    }

    // Runs `f` at the next wait, while the screen under test is up.
    void look(std::function<void()> f) {
        step([f = std::move(f)](pc::Machine&) { f(); });
    }
    std::string text(int row, int col, int count) const { return row_text(row, col, count); }
    // The attribute a colour variable's string gives as its standard colour.
    std::uint8_t colour_of(const shared::Shared<std::string>& variable) {
        platform::Screen& screen = runtime_->screen();
        const std::string was = screen.colour_string();
        screen.set_colour_string(runtime_->variables().get(variable));
        const std::uint8_t a = screen.standard();
        screen.set_colour_string(was);
        return a;
    }
    // Counts the printer-error handler's calls, which still do what they do.
    void watch_printer_errors() {
        auto real = runtime_->procedures().find("PRINT_ERRO");
        runtime_->procedures().define("PRINT_ERRO", [this, real](std::span<const platform::Value> a) {
            ++printer_errors_;
            return (*real)(a);
        });
    }
    int printer_errors_ = 0;
};

}  // namespace tessaro::utilities::testing
