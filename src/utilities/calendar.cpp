#include "utilities/calendar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/printer_channel.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/date_names.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/legends.h"
#include "ui/query_box.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"
#include "utilities/screen_parts.h"

namespace tessaro::utilities {

using platform::Date;
using platform::Value;

namespace {

constexpr int kSlotWidth = 30;
constexpr std::string_view kTable = "ZEL04";
constexpr std::string_view kIndexKey = "adate";

// The two dates F6 and F2 ask for, and the filter that selects the days between them.
struct DateRange {
    platform::Var<Date> from, to;
    std::string filter() const {
        return "adate>=" + std::string(from.name()) + ".and.adate<=" + std::string(to.name());
    }
};
constexpr DateRange kDeleteRange{platform::Var<Date>{"DELDATE"}, platform::Var<Date>{"DELDATE2"}};
constexpr DateRange kPrintRange{platform::Var<Date>{"PRNDATE"}, platform::Var<Date>{"PRNDATE2"}};

constexpr std::array<AppointmentSlot, 24> kSlots{{
    {"A800", " 8:00am", 8, 2, 10, " 8:00am  "},   {"A830", " 8:30am", 9, 2, 10, " 8:30am  "},
    {"A900", " 9:00am", 10, 2, 10, " 9:00am  "},  {"A930", " 9:30am", 11, 2, 10, " 9:30am  "},
    {"A1000", "10:00am", 12, 2, 10, "10:00am  "}, {"A1030", "10:30am", 13, 2, 10, "10:30am  "},
    {"A1100", "11:00am", 14, 2, 10, "11:00am  "}, {"A1130", "11:30am", 15, 2, 10, "11:30am  "},
    {"A1200", "12:00pm", 16, 2, 10, "12:00pm  "}, {"A1230", "12:30pm", 17, 2, 10, "12:30pm  "},
    {"A100", " 1:00pm", 18, 2, 10, " 1:00pm  "},  {"A130", " 1:30pm", 19, 2, 10, " 1:30pm  "},
    {"A200", "2:00pm", 8, 40, 47, " 2:00pm  "},   {"A230", "2:30pm", 9, 40, 47, " 2:30pm  "},
    {"A300", "3:00pm", 10, 40, 47, " 3:00pm  "},  {"A330", "3:30pm", 11, 40, 47, " 3:30pm  "},
    {"A400", "4:00pm", 12, 40, 47, " 4:00pm  "},  {"A430", "4:30pm", 13, 40, 47, " 4:30pm  "},
    {"A500", "5:00pm", 14, 40, 47, " 5:00pm  "},  {"A530", "5:30pm", 15, 40, 47, " 5:30pm  "},
    {"A600", "6:00pm", 16, 40, 47, " 6:00pm  "},  {"A630", "6:30pm", 17, 40, 47, " 6:30pm  "},
    {"A700", "7:00pm", 18, 40, 47, " 7:00pm  "},  {"A730", "7:30pm", 19, 40, 47, " 7:30pm  "},
}};

// Code page 437 line characters of the grid.
constexpr char kDTopLeft = '\xC9', kDTopRight = '\xBB', kDBottomLeft = '\xC8',
               kDBottomRight = '\xBC', kDHorizontal = '\xCD', kDVertical = '\xBA';
constexpr char kTeeRight = '\xC7', kTeeLeft = '\xB6', kHorizontal = '\xC4', kVertical = '\xB3',
               kTeeDown = '\xC2', kCross = '\xC5', kTeeUp = '\xCF';

// A grid row: the two ends and seven cells of three characters with a separator between.
std::string grid_row(char first, char last, const std::array<std::string, 7>& cells, char between) {
    std::string row(1, first);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) row += between;
        row += cells[i];
    }
    row += last;
    return row;
}

std::array<std::string, 7> cells_of(std::string_view cell) {
    std::array<std::string, 7> c;
    c.fill(std::string(cell));
    return c;
}

std::string two_digits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

// --- the month calendar ------------------------------------------------------------------------

void draw_month(ui::Toolkit& tk, ShownMonth shown, const pc::CivilTime& today) {
    platform::Screen& screen = tk.runtime.screen();
    const std::vector<std::string> grid = calendar_grid();
    for (std::size_t i = 0; i < grid.size(); ++i) screen.say(3 + static_cast<int>(i), 49, grid[i]);

    ui::use_colour_variable(tk, shared::kStatus);
    screen.say(20, 49, "ESC=Exit <\x18\x19>=Year <\x1B\x1A>=Month");
    screen.say(21, 49, "ENTER=Enter Appointments     ");
    ui::use_colour_variable(tk, shared::kMcalen);

    screen.say(4, 54, month_heading(shown, today.day));
    const bool this_month = shown.year == today.year && shown.month == today.month;
    for (const DayCell& c : month_cells(shown)) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d", c.day);
        if (this_month && c.day == today.day) {
            ui::use_colour_variable(tk, shared::kWindow);
            screen.say(c.row, c.col, text);
            ui::use_colour_variable(tk, shared::kMcalen);
        } else {
            screen.say(c.row, c.col, text);
        }
    }
}

// --- the appointment table ---------------------------------------------------------------------

bool is_appointment_table(const platform::WorkAreas& tables) {
    for (const platform::FieldDef& f : common::appointment_fields()) {
        const int i = tables.field_index(f.name);
        if (i < 0 || tables.structure()[static_cast<std::size_t>(i)].type != f.type) return false;
    }
    return true;
}

bool is_date_index(const platform::WorkAreas& tables) {
    std::string key = tables.index_key();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    return key == kIndexKey;
}

// ZEL04.DBF open in the current work area with ZEL04.NTX controlling it. The table is made on
// first use; an index that is missing, damaged, on another key or older than the table is built
// anew without a word. A table that cannot be opened or is not an appointment table goes to the
// error handler and is left as it is; the work area then gets back the table it held (the
// list window the calendar was opened from still works on it).
bool open_appointments(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    platform::ErrorHandler& errors = rt.errors();
    const int area = tables.selected();
    const std::string held = tables.used() ? tables.dbf() : std::string();
    auto give_up = [&] {
        try {
            tables.select(area);
            if (tables.used()) tables.close();
            if (!held.empty()) tables.use(held);
        } catch (const platform::RuntimeFault& f) {
            errors.report(f.error());
        }
        return false;
    };
    const std::string table = rt.data().file(kTable);
    if (!rt.machine().dos.exists(table + ".DBF") && !errors.attempt([&] { APP_CRE(tk); }))
        return give_up();
    tables.select(area);
    if (!errors.attempt([&] { tables.use(table); })) return give_up();
    if (!is_appointment_table(tables)) {
        platform::RuntimeError e;
        e.kind = platform::ErrorKind::Corrupt;
        e.operation = "USE";
        e.file = table + ".DBF";
        e.cause = "Not a table of appointments";
        errors.report(e);
        return give_up();
    }
    // A name that is no index file at all (a pipe, a directory, a device) is not made over:
    // it goes to the error handler like any other file that cannot be opened.
    bool indexed = false;
    const bool index_usable = errors.attempt([&] {
        try {
            tables.set_index({table});
            indexed = is_date_index(tables);
        } catch (const platform::RuntimeFault& f) {
            const platform::RuntimeError& e = f.error();
            const bool missing = e.dos_code == pc::dos_error::kFileNotFound;
            if (e.kind != platform::ErrorKind::Corrupt && !missing) throw;
            indexed = false;
        }
    });
    if (!index_usable) return give_up();
    if (!indexed && !errors.attempt([&] { tables.index_on(kIndexKey, table); })) return give_up();
    tables.go_top();
    return true;
}

// The range asked for by F2 and F6; nothing when both dates stay empty or the input is left
// with Esc. The two dates are left in `from_var` and `to_var` for the filter.
bool ask_range(ui::Toolkit& tk, std::string_view label, const DateRange& range) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    vars.set(range.from, Date{});
    vars.set(range.to, Date{});
    ui::framed_window(tk, 12, 10, 16, 70);
    rt.screen().say(14, 16, label);
    platform::FieldInput input(rt);
    input.get(14, 42, platform::bind_variable(vars, range.from));
    input.get(14, 56, platform::bind_variable(vars, range.to));
    input.read();
    if (rt.keyboard().lastkey() == ui::key::kEsc) return false;
    return !vars.get(range.from).empty() || !vars.get(range.to).empty();
}

// What F2 and F6 share: the day view's input ends (what was typed stays), neither key can
// start again inside the handler, and the day view ends after it (the Esc it finds). The slot
// being typed in is written to the day first, so that the range read shows the day as the
// screen did. The day being edited is looked up again at the end, so that the input ending
// after the handler writes its last field into that day and no other.
class RangeHandler {
public:
    explicit RangeHandler(ui::Toolkit& tk)
        : tk_(tk), unbound_(tk.runtime, ui::legend::kAppointments, false) {
        tk.runtime.errors().attempt([&] { tk.runtime.input_control().commit_field(); });
        tk.runtime.input_control().end_input();
        if (auto d = tk.runtime.tables().field("ADATE")) day_ = *d;
    }
    ~RangeHandler() {
        platform::Runtime& rt = tk_.runtime;
        platform::WorkAreas& tables = rt.tables();
        try {
            if (tables.used() && tables.indexord() > 0 && !day_.date().empty()) {
                tables.set_filter("");
                tables.seek(day_);
            }
        } catch (const platform::RuntimeFault&) {
            // The day view ends now anyway; nothing of the user's is at stake here.
        }
        rt.keyboard().stuff_code(ui::key::kEsc);
    }
    RangeHandler(const RangeHandler&) = delete;
    RangeHandler& operator=(const RangeHandler&) = delete;

private:
    ui::Toolkit& tk_;
    ui::LegendKeys unbound_;
    Value day_;
};

// Whether the current day has anything typed in one of its slots.
bool holds_appointments(const platform::WorkAreas& tables) {
    for (const AppointmentSlot& s : kSlots) {
        const std::optional<Value> text = tables.field(s.field);
        if (text && !platform::trim_blanks(text->str()).empty()) return true;
    }
    return false;
}

// The question before a range is deleted, with the number of days in it that hold
// appointments (days opened and left empty lose nothing and are not counted).
bool confirm_delete(ui::Toolkit& tk, int days) {
    platform::Runtime& rt = tk.runtime;
    const std::string question = "Delete " + std::to_string(days) +
                                 (days == 1 ? " day" : " days") + " of appointments? (Y/N)";
    platform::ScopedColour colour(rt.screen(), rt.variables().get(shared::kWindow));
    extlib::ScopedPointer pointer(tk.lib, true);
    return ui::M_QUERY(tk, question);
}

void show_lost_pages(ui::Toolkit& tk, int lost, int pages) {
    ui::framed_window(tk, 10, 16, 12, 64);
    const std::string text = "Printer not ready: " + std::to_string(lost) + " of " +
                             std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                             " not printed";
    ui::CENTER(tk, 11, text);
    tk.runtime.keyboard().inkey(0);
}

}  // namespace

// --- pure pieces -------------------------------------------------------------------------------

ShownMonth step_months(ShownMonth m, int months) {
    const long index = static_cast<long>(m.year) * 12 + (m.month - 1) + months;
    const ShownMonth next{static_cast<int>(index / 12), static_cast<int>(index % 12) + 1};
    if (index < 0 || next.year < kFirstYear || next.year > kLastYear) return m;
    return next;
}

ShownMonth step_years(ShownMonth m, int years) {
    const int year = m.year + years;
    if (year < kFirstYear || year > kLastYear) return m;
    return {year, m.month};
}

std::vector<DayCell> month_cells(ShownMonth m) {
    std::vector<DayCell> cells;
    int row = 8;
    for (int day = 1; day <= 31; ++day) {
        const Date d = platform::date_from_ymd(m.year, m.month, day);
        if (d.empty()) break;
        const int weekday = platform::date_weekday(d);  // 1 Sunday
        if (weekday == 1 && day > 1) row += 2;
        cells.push_back({day, row, 50 + 4 * (weekday - 1)});
    }
    return cells;
}

std::vector<std::string> calendar_grid() {
    const std::array<std::string, 7> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::string single(3, kHorizontal), dbl(3, kDHorizontal), blank(3, ' ');
    std::vector<std::string> rows;
    rows.push_back(kDTopLeft + std::string(27, kDHorizontal) + kDTopRight);
    rows.push_back(kDVertical + std::string(27, ' ') + kDVertical);
    rows.push_back(grid_row(kTeeRight, kTeeLeft, cells_of(single), kTeeDown));
    rows.push_back(grid_row(kDVertical, kDVertical, names, kVertical));
    for (int week = 0; week < 6; ++week) {
        rows.push_back(grid_row(kTeeRight, kTeeLeft, cells_of(single), kCross));
        rows.push_back(grid_row(kDVertical, kDVertical, cells_of(blank), kVertical));
    }
    rows.push_back(grid_row(kDBottomLeft, kDBottomRight, cells_of(dbl), kTeeUp));
    return rows;
}

std::string month_heading(ShownMonth m, int day) {
    std::string text(platform::month_name(m.month));
    if (platform::date_from_ymd(m.year, m.month, day).empty()) {
        return text + " " + std::to_string(m.year);
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2d", day);
    return text + " " + buf + ", " + std::to_string(m.year);
}

std::string day_heading(Date d) {
    int year = 0, month = 0, day = 0;
    platform::date_to_ymd(d, year, month, day);
    std::string text(platform::weekday_name(platform::date_weekday(d) - 1));
    text += "  ";
    text += platform::month_name(month).substr(0, 3);
    text += " " + two_digits(day) + ", " + platform::format_number(year, 5, 0);
    return text;
}

std::span<const AppointmentSlot> appointment_slots() { return kSlots; }

std::vector<PrintLine> day_page(Date d, const std::vector<std::string>& slot_texts) {
    std::vector<PrintLine> lines;
    std::string heading = day_heading(d);
    heading.erase(0, heading.find_first_not_of(' '));
    lines.push_back({5, ui::center_column(static_cast<int>(heading.size())), heading});
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        std::string text = i < slot_texts.size() ? slot_texts[i] : std::string();
        text.resize(kSlotWidth, ' ');
        lines.push_back({7 + static_cast<int>(i), 15, std::string(kSlots[i].printed) + text});
    }
    lines.push_back({32, 15, "________________________NOTES________________________"});
    return lines;
}

// --- the screens -------------------------------------------------------------------------------

void CALENDAR(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Keyboard& keyboard = rt.keyboard();
    const pc::CivilTime today = rt.machine().clock.civil();
    ShownMonth shown{today.year, today.month};

    ui::framed_window(tk, 3, 49, 20, 77, shared::kMcalen);
    ui::use_colour_variable(tk, shared::kMcalen);
    for (;;) {
        draw_month(tk, shown, today);
        const int key = keyboard.inkey(0);
        ShownMonth next = shown;
        switch (key) {
            case ui::key::kEnter: {
                {
                    platform::ScopedScreen saved(rt.screen());
                    platform::ScopedCursor cursor(rt.settings(), rt.screen());
                    APPOINT(tk);
                }
                ui::use_colour_variable(tk, shared::kMcalen);
                // Nothing the day view left behind may act on the calendar.
                keyboard.stuff_code(0);
                continue;
            }
            case ui::key::kEsc: return;
            case ui::key::kUp: next = step_years(shown, 1); break;
            case ui::key::kDown: next = step_years(shown, -1); break;
            case ui::key::kRight: next = step_months(shown, 1); break;
            case ui::key::kLeft: next = step_months(shown, -1); break;
            default: continue;
        }
        if (next == shown) ui::ISOUND(tk);  // the first or last month a date can hold
        shown = next;
    }
}

void APP_CRE(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    rt.tables().close();
    platform::FileServices files(rt.machine().dos);
    common::create_through_structure_table(rt.tables(), files,
                                           rt.data().file(std::string(kTable) + ".DBF"),
                                           common::appointment_fields());
}

void APPOINT(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    platform::ErrorHandler& errors = rt.errors();
    platform::Keyboard& keyboard = rt.keyboard();
    if (!open_appointments(tk)) return;

    ui::framed_window(tk, 12, 20, 16, 60);
    const pc::CivilTime now = rt.machine().clock.civil();
    Value day(platform::date_from_ymd(now.year, now.month, now.day));
    {
        platform::FieldInput ask(rt);
        ask.say_get(14, 23, "Enter Appointment Date: ", platform::bind_value(day));
        ask.read();
    }
    // No day is opened without a date: a blank one would be a record no range can reach.
    if (keyboard.lastkey() == ui::key::kEsc || day.date().empty()) return;

    bool ready = errors.attempt([&] {
        tables.set_filter("");
        if (!tables.seek(day)) tables.append_record({{"ADATE", day}});
    });
    if (!ready) return;

    ui::use_colour_variable(tk, shared::kStatus);
    ui::Row0Scope row0(tk);
    ui::write_legend(tk, ui::legend::kAppointments);

    ui::use_colour_variable(tk, shared::kScreen);
    ui::framed_window(tk, 5, 1, 20, 78, shared::kScreen);
    ui::CENTER(tk, 6, day_heading(day.date()));
    window_rule(tk, 7, 1, 78);

    ui::LegendKeys keys(rt, ui::legend::kAppointments);
    platform::FieldInput input(rt);
    for (const AppointmentSlot& s : kSlots)
        input.say_get(s.row, s.label_col, s.label, platform::bind_record_field(tables, std::string(s.field)));
    errors.attempt([&] { input.read(); });
}

void APP_DELE(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    RangeHandler handler(tk);
    platform::ScopedVariable from(rt.variables(), kDeleteRange.from),
        to(rt.variables(), kDeleteRange.to);
    if (!ask_range(tk, "Delete Appointments from:            to:", kDeleteRange)) return;
    // A range that holds no day deletes nothing, and is not asked about.
    int records = 0, days = 0;
    const bool counted = rt.errors().attempt([&] {
        tables.set_filter(kDeleteRange.filter());
        for (tables.go_top(); !tables.eof(); tables.skip(1)) {
            ++records;
            if (holds_appointments(tables)) ++days;
        }
    });
    if (!counted || records == 0 || !confirm_delete(tk, days)) {
        tables.set_filter("");
        return;
    }
    rt.errors().attempt([&] {
        tables.set_filter(kDeleteRange.filter());
        tables.go_top();
        while (!tables.eof()) {
            tables.delete_record();
            tables.skip(1);
        }
        tables.set_filter("");
        // The table is written anew beside the old one, which it replaces only when whole.
        tables.pack();
        tables.go_top();
    });
    tables.set_filter("");
}

void APP_PRN(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    platform::PrinterChannel& printer = rt.printer();
    RangeHandler handler(tk);
    platform::ScopedVariable from(rt.variables(), kPrintRange.from),
        to(rt.variables(), kPrintRange.to);
    if (!ask_range(tk, "Print Appointments from:            to:", kPrintRange)) return;

    int pages = 0, lost = 0;
    printer.set_origin("APP_PRN", 0);
    rt.errors().attempt([&] {
        tables.set_filter(kPrintRange.filter());
        tables.go_top();
        for (; !tables.eof(); tables.skip(1)) {
            std::vector<std::string> texts;
            for (const AppointmentSlot& s : kSlots) texts.push_back(tables.field(s.field)->str());
            ++pages;
            // Once a line of a page is dropped the page is lost: the rest of it is not tried,
            // so an unready printer costs one message a page, not one a line.
            bool whole = true, started = false;
            for (const PrintLine& line : day_page(tables.field("ADATE")->date(), texts)) {
                if (!printer.say(line.row, line.col, line.text)) {
                    whole = false;
                    break;
                }
                started = true;
            }
            if (started) {
                if (!printer.eject()) whole = false;
            } else {
                printer.set_position(0, 0);
            }
            if (!whole) ++lost;
        }
    });
    // A print command that fails the job at its end loses every page of it.
    if (!printer.end_job()) lost = pages;
    tables.set_filter("");
    if (lost > 0) show_lost_pages(tk, lost, pages);
}

}  // namespace tessaro::utilities
