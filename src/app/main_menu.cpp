#include "app/main_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/run_entry.h"
#include "app/shell.h"
#include "common/geometry.h"
#include "common/help_topic.h"
#include "extlib/background.h"
#include "extlib/font_set.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "extlib/system_functions.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/date_names.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/first_entry_form.h"
#include "ui/legends.h"
#include "ui/query_box.h"
#include "ui/sounds.h"

namespace tessaro::app {

namespace {

// The program list's result, kept as a variable of the loop.
constexpr platform::Var<double> kRecNo{"REC_NO"};

int lline(Shell& shell) { return static_cast<int>(shell.rt.variables().get(shared::kLline)); }

void apply_font(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    bool restored = false;
    rt.errors().attempt([&] {
        restored = platform::MemFile::restore_if_exists(rt.machine().dos, rt.data().file("FONT.MEM"), rt.variables());
    });
    if (!restored) rt.variables().set(shared::kMx1, 1);
    extlib::FONT_SET(shell.lib);
}

void apply_palette(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    bool restored = false;
    rt.errors().attempt([&] {
        restored =
            platform::MemFile::restore_if_exists(rt.machine().dos, rt.data().file("PALETTE.MEM"),
                                                rt.variables());
    });
    if (!restored) return;
    // A value that is no palette value (0 to 63), or none at all, leaves that colour as the
    // adapter shows it.
    for (int i = 0; i < 8; ++i) {
        const platform::Value v = rt.variables().get(shared::kMxPal[i].name());
        if (!v.is_number()) continue;
        if (const std::optional<int> value = platform::int_in_range(v.num(), 0, 63))
            extlib::PALETTE(shell.lib, i, *value);
    }
}

void draw_status_rows(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    platform::Screen& screen = rt.screen();
    extlib::Library& lib = shell.lib;
    const int last = lline(shell);
    screen.set_colour_string(rt.variables().get(shared::kStatus));
    screen.clear_region(last - 1, 0, last - 1, 79);
    extlib::CLOCK12(lib, last - 1, 0);
    extlib::NUMTEXT(lib, last - 1, 25, "<NUM>");
    extlib::CAPSTEXT(lib, last - 1, 31, "<CAPS>");
    extlib::INSTEXT(lib, last - 1, 38, "<INS>");
    extlib::SCRLTEXT(lib, last - 1, 44, "<SCRL>");
    extlib::CLOCK12(lib, last - 1, 1);
    extlib::KEYSTAT(lib, true);

    ui::write_legend(shell.tk, ui::legend::kMainMenu, 80);

    const std::string date = date_text(rt.machine().clock.civil());
    screen.say(last - 1, 80 - static_cast<int>(date.size()), date);

    screen.clear_region(last, 0, last, 79);
    const double size = extlib::DISKSIZE(lib);
    const double space = extlib::DISKSPACE(lib);
    screen.say(last, 0, disk_figures_row(size, space));
}

}  // namespace

std::string main_menu_legend() { return ui::legend_text(ui::legend::kMainMenu, 80); }

std::string date_text(const pc::CivilTime& d) {
    std::string text(platform::weekday_name(d.weekday));
    text += "  ";
    text += platform::month_name(d.month);
    text += ", " + std::to_string(d.day) + " " + std::to_string(d.year);
    return text;
}

std::string disk_figure_text(double bytes) {
    // The run time's number text is 10 columns; a figure of more digits is shown whole
    // rather than as asterisks.
    std::string text = platform::format_number(bytes, 10, 0);
    if (text.find('*') != std::string::npos) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", std::round(bytes));
        text = buf;
    }
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string disk_figures_row(double size, double space) {
    const std::string texts[] = {"Disk Size: " + disk_figure_text(size),
                                 "Space Used: " + disk_figure_text(size - space),
                                 "Space Available: " + disk_figure_text(space)};
    int cols[] = {3, 28, 53};
    const bool fits = cols[0] + static_cast<int>(texts[0].size()) < cols[1] &&
                      cols[1] + static_cast<int>(texts[1].size()) < cols[2] &&
                      cols[2] + static_cast<int>(texts[2].size()) <= 80;
    if (!fits) {
        int col = 80 - static_cast<int>(texts[0].size() + texts[1].size() + texts[2].size()) - 4;
        col = std::max(col, 0);
        for (int i = 0; i < 3; ++i) {
            cols[i] = col;
            col += static_cast<int>(texts[i].size()) + 2;
        }
    }
    std::string row(80, ' ');
    for (int i = 0; i < 3; ++i) {
        if (cols[i] >= 80) break;
        const std::size_t n = std::min(texts[i].size(), static_cast<std::size_t>(80 - cols[i]));
        row.replace(static_cast<std::size_t>(cols[i]), n, texts[i], 0, n);
    }
    return row;
}

void build_menu_screen(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    platform::Variables& vars = rt.variables();
    common::set_help_topic(rt, kMainMenuTopic);
    vars.set(shared::kMouLoop, 1);
    rt.errors().attempt([&] { rt.tables().use(rt.data().file("ZEL01")); });
    apply_font(shell);
    apply_palette(shell);
    extlib::BACK_GRD(shell.lib);
    draw_status_rows(shell);
    vars.set(shared::kBackScrn, rt.screen().save());
}

bool exit_query(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    platform::ScopedCursor cursor(rt.settings(), rt.screen());
    rt.screen().set_colour_string(rt.variables().get(shared::kWindow));
    {
        extlib::ScopedPointer pointer(shell.lib, true);
        if (ui::M_QUERY(shell.tk, "Are you sure you want to exit?")) return true;
    }
    rt.screen().set_colour_string(rt.variables().get(shared::kScreen));
    rt.keyboard().stuff_code(platform::key::kEsc);
    return false;
}

void leave_system(Shell& shell, bool save_geometry) {
    platform::Runtime& rt = shell.rt;
    extlib::Library& lib = shell.lib;
    if (save_geometry) {
        rt.errors().attempt([&] {
            platform::MemFile::save(rt.machine().dos, rt.data().file("LOCATION.MEM"),
                                    rt.variables(), shared::kLocationPattern);
        });
    }
    extlib::M_CSROFF(lib);
    extlib::MOUSE(lib, false);
    extlib::UNCLOCK12(lib);
    extlib::KEYSTAT(lib, false);
    rt.screen().set_colour_string("");
    rt.tables().close_all();
    rt.screen().clear();
    rt.settings().set_cursor(true);
    rt.screen().set_colour_string("bg+/n");
    extlib::SETMODE(lib, 3);
    rt.screen().clear();
}

PassEnd menu_pass(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    platform::Variables& vars = rt.variables();
    platform::Keyboard& keyboard = rt.keyboard();
    build_menu_screen(shell);

    rt.screen().set_colour_string(vars.get(shared::kScreen));
    rt.settings().set_cursor(false);
    // The program list could not be opened and the user gave up at the error screen.
    if (!rt.tables().used()) return PassEnd::Fatal;
    // Records marked deleted are hidden: a list of nothing but those has no entry.
    auto no_entries = [&rt] {
        rt.tables().go_top();
        return rt.tables().eof();
    };
    if (no_entries()) {
        // The background's Esc would pass over the form's "press any key" message at once.
        keyboard.clear();
        ui::NO_RECS(shell.tk);
        // Esc in the form leaves the list empty; without a way out here the form would come
        // back for ever, so Esc asks the exit question.
        if (keyboard.lastkey() == platform::key::kEsc && rt.tables().used() && no_entries())
            return exit_query(shell) ? PassEnd::Exit : PassEnd::Rebuild;
        return PassEnd::Rebuild;
    }

    int result = 0;
    {
        // F2, F8, F9 and F10 open their screens while the list is up, and only then; so does
        // Ctrl-O show the last program's screen.
        ui::LegendKeys openers(rt, ui::legend::kMainMenu);
        platform::ScopedKey program_screen(keyboard, platform::key::kCtrlO, kProgramScreen);
        keyboard.stuff_code(0);
        rt.settings().set_cursor(true);
        extlib::ScopedPointer pointer(shell.lib, true);
        result = browse_program_list(shell);
    }
    vars.set(kRecNo, result);
    // A refused window (a geometry that no longer fits the screen) goes back to its default so
    // that the next pass can open it.
    if (result <= -3) common::reset_geometry(vars, 1);

    const int last = keyboard.lastkey();
    if (last == platform::key::kEsc && vars.get(shared::kReturning)) {
        vars.set(shared::kReturning, false);
        return PassEnd::Rebuild;
    }
    if (last == platform::key::kEnter) {
        // Nothing is run after a refused window (the Enter was not given to this list), nor
        // for the blank line below the last entry, which holds no entry.
        if (result <= -3 || rt.tables().eof()) {
            ui::M_SQUEAK(shell.tk);
            return PassEnd::Rebuild;
        }
        run_menu_entry(shell);
        return PassEnd::Rebuild;
    }
    if (last == platform::key::kEsc) return exit_query(shell) ? PassEnd::Exit : PassEnd::Rebuild;
    ui::ISOUND(shell.tk);
    ui::WRONGKEY(shell.tk);
    return PassEnd::Rebuild;
}

int main_loop(Shell& shell) {
    for (;;) {
        switch (menu_pass(shell)) {
            case PassEnd::Rebuild: continue;
            case PassEnd::Exit: leave_system(shell, true); return 0;
            case PassEnd::Fatal: leave_system(shell, false); return 1;
        }
    }
}

}  // namespace tessaro::app
