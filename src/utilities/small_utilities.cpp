#include "utilities/small_utilities.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "extlib/keyboard_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "extlib/system_functions.h"
#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/data_directory.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/table_rewrite.h"
#include "platform/tables/work_areas.h"
#include "ui/prompt_bar.h"
#include "ui/query_box.h"
#include "ui/sounds.h"
#include "ui/window_drawing.h"

namespace tessaro::utilities {

namespace {

constexpr int kTicksPerMinute = 1080;  // the saver's minute: 18 ticks a second
constexpr const char* kSettingsFile = "ZEL02.DBF";
// The saver delay window's field, which its validation names.
constexpr platform::Var<double> kSaverField{"XSAVER"};

// A pick menu of the utilities: the pointer shown while it runs, the first item highlighted.
int pick(ui::Toolkit& tk, const std::vector<int>& rows, const std::vector<int>& columns,
         const std::vector<std::string>& items) {
    extlib::ScopedPointer pointer(tk.lib, true);
    return ui::M_PROMPT(tk, false, 1, rows, columns, items);
}

// Until a key is pressed; keys bound to procedures (help, the screen saver) run meanwhile.
void wait_for_key(ui::Toolkit& tk) { tk.runtime.keyboard().inkey(0); }

std::string two_digit_triple(int a, int b, int c, char separator) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", a % 100, separator, b % 100, separator,
                  c % 100);
    return buf;
}

// Whether the field must be made wider before the value fits it.
bool needs_widening(platform::WorkAreas& tables, std::string_view field,
                    const platform::Value& value, int widen_to) {
    const int index = tables.field_index(field);
    if (index < 0 || widen_to <= 0) return false;
    const platform::FieldDef& def = tables.structure()[static_cast<std::size_t>(index)];
    return def.type == 'N' && def.length < widen_to && !platform::encode_field(def, value);
}

}  // namespace

SettingsTable::SettingsTable(platform::Runtime& rt)
    : tables_(rt.tables()), previous_(rt.tables().selected()) {
    tables_.select(kArea);
    try {
        tables_.use(rt.data().file(kSettingsFile));
    } catch (...) {
        tables_.select(previous_);
        throw;
    }
}

SettingsTable::~SettingsTable() {
    tables_.select(kArea);
    tables_.close();
    tables_.select(previous_);
}

bool store_setting(ui::Toolkit& tk, std::string_view field, const platform::Value& value,
                   int widen_to) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    return rt.errors().attempt([&] {
        {
            SettingsTable open(rt);
            if (!needs_widening(tables, field, value, widen_to)) {
                tables.go_top();
                tables.replace(field, value);
                return;
            }
        }
        // The table is rewritten while no area has it open, then the value goes into the
        // wider field.
        pc::DosFault fault;
        const std::string name = rt.data().file(kSettingsFile);
        const std::optional<std::string> host = rt.machine().dos.to_host(name, &fault);
        if (!host) {
            throw platform::RuntimeFault(platform::RuntimeError{
                platform::ErrorKind::Open, "USE", name, pc::dos_error_text(fault.code), fault.code});
        }
        const pc::CivilTime now = rt.machine().clock.civil();
        platform::widen_field(*host, name, field, widen_to,
                              platform::TableDate{now.year, now.month, now.day});
        SettingsTable open(rt);
        tables.go_top();
        tables.replace(field, value);
    });
}

void reboot_window(ui::Toolkit& tk) {
    ui::framed_window(tk, 10, 33, 14, 47);
    ui::CENTER(tk, 10, "Re-Boot");
    const int choice = pick(tk, {11, 12, 13}, {34, 34, 34},
                            {"1. Warm Boot ", "2. Cold Boot ", "3. Exit      "});
    if (choice != 1 && choice != 2) return;
    // As after switching the machine off: what the tables hold is on the disk.
    tk.runtime.tables().close_all();
    if (choice == 1) extlib::WARMBOOT(tk.lib);
    extlib::COLDBOOT(tk.lib);
}

void time_and_date_window(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 10, 20, 13, 60);
    ui::CENTER(tk, 10, "Set Time and Date");
    const pc::CivilTime now = rt.machine().clock.civil();
    platform::Value time(two_digit_triple(now.hour, now.minute, now.second, ':'));
    platform::Value date(two_digit_triple(now.month, now.day, now.year, '/'));
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        platform::FieldInput input(rt);
        input.say_get(11, 27, "Enter new time: ", platform::bind_value(time));
        input.say_get(12, 27, "Enter new date: ", platform::bind_value(date));
        input.read();
    }
    // Whatever ended the input: what DOS refuses leaves the clock as it runs, and the user is
    // told which of the two was not taken, in the window, until a key.
    const bool date_set = extlib::SETDATE(tk.lib, date.str());
    const bool time_set = extlib::SETTIME(tk.lib, time.str());
    if (date_set && time_set) return;
    platform::Screen& screen = rt.screen();
    ui::M_SQUEAK(tk);
    screen.say(11, 21, platform::padded(time_set ? "" : "  Time not set: give hh:mm:ss, 24 hours", 39));
    screen.say(12, 21, platform::padded(date_set ? "" : "  Date not set: give mm/dd/yy", 39));
    rt.keyboard().inkey(0);
}

std::string memory_figure(double kilobytes, int width) {
    static constexpr std::array<const char*, 3> kUnits{"MB", "GB", "TB"};
    auto grouped = [](double v) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.0f", std::floor(v));
        std::string digits = buf, out;
        const std::size_t sign = digits[0] == '-' ? 1 : 0;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        return out;
    };
    double value = kilobytes / 1024;
    std::string text = grouped(value) + " " + kUnits[0];
    for (std::size_t u = 1; static_cast<int>(text.size()) > width && u < kUnits.size(); ++u) {
        value /= 1024;
        text = grouped(value) + " " + kUnits[u];
    }
    return text;
}

void memory_report(ui::Toolkit& tk) {
    extlib::Library& lib = tk.lib;
    platform::Screen& screen = tk.runtime.screen();
    constexpr int kFigureColumn = 49, kFigureWidth = 59 - kFigureColumn + 1;
    // Every figure is taken before anything is shown.
    const double installed = static_cast<double>(extlib::DOSMEM(lib));
    const double available = extlib::FRE(lib);
    const double used = installed - std::floor(available / 1024);
    char version[16];
    std::snprintf(version, sizeof version, "%.2f", extlib::DOSVERS(lib));
    struct Line {
        const char* label;
        std::string figure;
    };
    // The display memory is a few hundred kilobytes, which megabytes would show as 0; -1 is
    // no size but the adapter's unknown size code.
    const long display = extlib::EGAMEM(lib);
    const Line lines[] = {
        {"DOS Memory Installed :", memory_figure(installed, kFigureWidth)},
        {"Memory Used          :", memory_figure(used, kFigureWidth)},
        {"DOS Memory Available :", memory_figure(available / 1024, kFigureWidth)},
        {"DOS Version          :", version},
        {"Expanded Memory      :", memory_figure(static_cast<double>(extlib::EXPMEM(lib)), kFigureWidth)},
        {"Extended Memory      :", memory_figure(static_cast<double>(extlib::EXTMEM(lib)), kFigureWidth)},
        {"EGA/VGA Memory       :", std::to_string(display) + (display < 0 ? "" : " KB")},
        {"CPU Type             :", std::to_string(extlib::CPUTYPE(lib))},
        {"Coprocessor          :", std::to_string(extlib::NDPTYPE(lib))},
    };
    ui::framed_window(tk, 7, 20, 17, 60);
    ui::CENTER(tk, 7, "Memory Status Report");
    int row = 8;
    for (const Line& line : lines) {
        screen.say(row, 25, line.label);
        screen.say(row, kFigureColumn, line.figure);
        ++row;
    }
    screen.set_colour_string(tk.runtime.variables().get(shared::kScreen));
    wait_for_key(tk);
}

void park_window(ui::Toolkit& tk) {
    platform::Screen& screen = tk.runtime.screen();
    ui::framed_window(tk, 10, 20, 13, 60);
    screen.say(11, 27, "Heads moved to last sector");
    screen.say(12, 27, "   Turn computer off....  ");
    extlib::PARK(tk.lib, 1);
    wait_for_key(tk);
}

std::span<const BackgroundPattern> background_patterns() {
    static constexpr std::array<BackgroundPattern, 8> kPatterns{{
        {"1.  \xB0\xB0\xB0 ", 176},
        {"2.  \xB1\xB1\xB1 ", 177},
        {"3.  \xB2\xB2\xB2 ", 178},
        {"4.  \xF0\xF0\xF0 ", 240},
        {"5.  \xBA\xBA\xBA ", 186},
        {"6.  \xDB\xDB\xDB ", 219},
        {"7.      ", 255},
        {"8. Exit ", 0},
    }};
    return kPatterns;
}

void background_window(ui::Toolkit& tk) {
    ui::framed_window(tk, 10, 35, 19, 44);
    std::vector<int> rows, columns;
    std::vector<std::string> items;
    for (const BackgroundPattern& p : background_patterns()) {
        rows.push_back(11 + static_cast<int>(rows.size()));
        columns.push_back(36);
        items.emplace_back(p.text);
    }
    const int choice = pick(tk, rows, columns, items);
    if (choice < 1) return;
    const int code = background_patterns()[static_cast<std::size_t>(choice - 1)].code;
    if (code == 0) return;
    if (store_setting(tk, "BGROUND", platform::Value(code)))
        tk.runtime.variables().set(shared::kStrng, code);
}

void saver_delay_window(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    // The field's variable is the one its validation names; it goes when the window does.
    platform::ScopedVariable field(vars, kSaverField, vars.get(shared::kMsaver));
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        ui::framed_window(tk, 10, 10, 12, 70);
        rt.screen().say(11, 16, "Minutes of inactivity before blanking screen: ");
        platform::FieldInput input(rt);
        input.get(11, 66, platform::bind_variable(vars, kSaverField), "999",
                  std::string(kSaverField.name()) + ">0");
        input.read();
    }
    // Esc keeps the delay the field started with; a delay under a minute is never stored,
    // so that none reads back as 0.
    const double minutes = vars.get(kSaverField);
    if (minutes < 1) return;
    if (!store_setting(tk, "SAVER", platform::Value(minutes), 3)) return;
    vars.set(shared::kMsaver, minutes);
    extlib::TIMEOUT(tk.lib, minutes * kTicksPerMinute, "SCRNSAV()", true);
}

void extended_memory_question(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    pc::Dos& dos = rt.machine().dos;
    rt.errors().attempt([&] { platform::MemFile::restore_if_exists(dos, rt.data().file("USE_EXT.MEM"), vars); });
    const bool use = ui::M_QUERY(tk, "Use Extended Memory?");
    // The setting changes only together with its file.
    platform::ScopedVariable setting(vars, shared::kOExt, use);
    if (!rt.errors().attempt([&] {
            platform::MemFile::save(dos, rt.data().file("USE_EXT.MEM"), vars, shared::kOExt.name());
        }))
        return;
    setting.release();
    rt.overlay().O_USEEXT(use);
}

}  // namespace tessaro::utilities
