#include "utilities/phone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/geometry.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "extlib/system_functions.h"
#include "pc/machine.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/printer_channel.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/file_services.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/handler_frame.h"
#include "ui/legends.h"
#include "ui/prompt_bar.h"
#include "ui/sounds.h"
#include "ui/table_browser.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"
#include "utilities/screen_parts.h"

namespace tessaro::utilities {

using platform::Value;

namespace {

constexpr int kGeometrySlot = 2;
// The modem port, 1 to 4, kept in COM_PORT.MEM.
constexpr platform::Var<double> kPortVariable{"Q_PORT"};
constexpr std::string_view kPhoneMask = "X(XXX)XXX-XXXX";

struct Entry {
    Value name{std::string(30, ' ')};
    Value phone{std::string(14, ' ')};
    Value comments{std::string(30, ' ')};
};

Entry current_entry(platform::WorkAreas& tables) {
    Entry e;
    if (auto v = tables.field("NAME")) e.name = Value(platform::padded(v->str(), 30));
    if (auto v = tables.field("PHONE")) e.phone = Value(platform::padded(v->str(), 14));
    if (auto v = tables.field("COMMENTS")) e.comments = Value(platform::padded(v->str(), 30));
    return e;
}

std::vector<std::pair<std::string, Value>> entry_fields(const Entry& e) {
    return {{"NAME", e.name}, {"PHONE", e.phone}, {"COMMENTS", e.comments}};
}

void store_entry(platform::WorkAreas& tables, const Entry& e) {
    tables.replace_fields(entry_fields(e));
}

// The add and edit form; false when it was left with Esc. The screen comes back as it was.
bool entry_form(ui::Toolkit& tk, std::string_view title, Entry& e) {
    platform::Runtime& rt = tk.runtime;
    platform::ScopedScreen saved(rt.screen());
    ui::framed_window(tk, 10, 5, 14, 75);
    ui::CENTER(tk, 10, title);
    platform::FieldInput input(rt);
    input.say_get(11, 8, "Name: ", platform::bind_value(e.name));
    input.say_get(12, 8, "Phone Number: ", platform::bind_value(e.phone), kPhoneMask);
    input.say_get(13, 8, "Comments: ", platform::bind_value(e.comments));
    input.read();
    return rt.keyboard().lastkey() != ui::key::kEsc;
}

bool add_entry(ui::Toolkit& tk) {
    Entry e;
    if (!entry_form(tk, "Phone Directory Add", e)) return false;
    platform::WorkAreas& tables = tk.runtime.tables();
    // A directory whose fields do not take the values gets no record, not a blank one.
    tk.runtime.errors().attempt([&] { tables.append_record(entry_fields(e)); });
    return true;
}

// ZEL03.DBF in the current work area; a directory that has gone missing is made anew, empty.
bool open_directory(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    return rt.errors().attempt([&] {
        if (!rt.machine().dos.exists(rt.data().file("ZEL03.DBF"))) {
            const int area = tables.selected();
            platform::FileServices files(rt.machine().dos);
            common::create_through_structure_table(tables, files, rt.data().file("ZEL03.DBF"),
                                                   common::phone_fields());
            tables.select(area);
        }
        tables.use(rt.data().file("ZEL03"));
    });
}

void reopen_program_list(ui::Toolkit& tk) {
    tk.runtime.errors().attempt([&] { tk.runtime.tables().use(tk.runtime.data().file("ZEL01")); });
}

// The directory's handlers, the keys of its legend. A record a handler leaves for the list
// is shown where the list was; Alt-D, bound to DIAL by the utilities menu, cannot start a call
// inside a handler either.
constexpr std::array<int, 1> kCallerKeys{ui::key::kAltD};
const std::array<ui::ListHandler, 4> kHandlers{{{"DIAL", DIAL},
                                               {"D_F4_KEY", D_F4_KEY},
                                               {"D_F6_KEY", D_F6_KEY},
                                               {"D_F7_KEY", D_F7_KEY}}};
const ui::ListScreen kScreen{ui::legend::kPhone, kHandlers, ui::ReopenAt::KeptPlace, kCallerKeys};

// SET DEVICE TO SCREEN for a scope: the printer-error message must reach the screen even when
// it interrupts positioned output to the printer.
class DeviceScreen {
public:
    explicit DeviceScreen(platform::Settings& s) : settings_(s), was_(s.device()) {
        s.set_device(platform::Device::Screen);
    }
    ~DeviceScreen() { settings_.set_device(was_); }
    DeviceScreen(const DeviceScreen&) = delete;
    DeviceScreen& operator=(const DeviceScreen&) = delete;

private:
    platform::Settings& settings_;
    platform::Device was_;
};

// The printer channel on a COM port, with printer output on and screen output off, for the
// scope; closed (back to the printer port) and the switches put back however the scope ends.
class ChannelOnPort {
public:
    ChannelOnPort(platform::Runtime& rt, const std::string& port) : rt_(rt) {
        rt.printer().set_destination(port);
        rt.printer().set_origin("DIAL", 0);
        rt.settings().set_print(true);
        rt.settings().set_console(false);
    }
    ~ChannelOnPort() {
        rt_.printer().close();
        rt_.settings().set_print(false);
        rt_.settings().set_console(true);
    }
    ChannelOnPort(const ChannelOnPort&) = delete;
    ChannelOnPort& operator=(const ChannelOnPort&) = delete;

private:
    platform::Runtime& rt_;
};

std::string clock_text(const pc::CivilTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// The number at `pos` (0-based) of a time text, read up to its first non-digit.
double number_at(std::string_view t, std::size_t pos) {
    double n = 0;
    std::size_t i = pos;
    while (i < t.size() && t[i] == ' ') ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) n = n * 10 + (t[i] - '0');
    return n;
}

}  // namespace

// --- elapsed time ------------------------------------------------------------------------------

double MODULUS(double a, double b) {
    if (b == 0) return a;
    const double r = std::fmod(a, b);
    return r * b < 0 ? r + b : r;
}

std::string STRZERO(double n, int width, int decimals) {
    std::string s = platform::format_number(n, width, decimals);
    bool negative = false;
    for (char& c : s) {
        if (c == '-') {
            negative = true;
            c = '0';
        } else if (c == ' ') {
            c = '0';
        }
    }
    if (negative) s[0] = '-';
    return s;
}

std::string TIMESTRING(double seconds) {
    auto part = [](double v) { return STRZERO(std::trunc(v), 2, 0); };
    return part(MODULUS(seconds / 3600, 24)) + ":" + part(MODULUS(seconds / 60, 60)) + ":" +
           part(MODULUS(seconds, 60));
}

double SECS_GO(std::string_view time) {
    return number_at(time, 0) * 3600 + number_at(time, 3) * 60 + number_at(time, 6);
}

std::string ELAPTIME(std::string_view start, std::string_view end) {
    double seconds = SECS_GO(end) - SECS_GO(start);
    if (end < start) seconds += 86400;
    return TIMESTRING(seconds);
}

// --- the directory -----------------------------------------------------------------------------

void PHONE(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    platform::WorkAreas& tables = rt.tables();
    platform::Keyboard& keyboard = rt.keyboard();
    platform::Screen& screen = rt.screen();
    // The browser serves the directory's legend while it shows.
    platform::ScopedVariable legend(vars, shared::kMouLoop, ui::legend::kPhone);

    if (!open_directory(tk)) {
        reopen_program_list(tk);
        keyboard.stuff_code(ui::key::kEsc);
        return;
    }
    tables.go_top();
    if (tables.eof()) {
        platform::ScopedScreen saved(screen);
        platform::ScopedCursor cursor(rt.settings(), screen);
        if (!add_entry(tk)) return;
    }

    std::vector<std::string> headings{"          Name", "Phone Number", "            Comments"};
    const std::vector<std::string> fields{"name", "phone", "comments"};
    ui::use_colour_variable(tk, shared::kStatus);
    ui::Row0Scope row0(tk);
    ui::write_legend(tk, ui::legend::kPhone);
    ui::use_colour_variable(tk, shared::kWindow);

    if (!vars.exists(shared::kMxTr[kGeometrySlot])) common::reset_geometry(vars, kGeometrySlot);
    bool geometry_reset = false;
    const auto browse = [&] {
        const common::GeometryVariables place = common::geometry_variables(vars, kGeometrySlot);
        return ui::MX_DBFVIEW(tk, place.top, place.left, place.bottom, place.right, &headings,
                              &fields);
    };
    // The browser ended without a handler: Esc leaves, anything else browses again. A window
    // that no longer fits the screen gets its default place once; a second refusal would
    // otherwise repeat for ever.
    const auto after = [&](int result) {
        using Next = ui::ListOutcome::Next;
        const bool refused = result <= ui::result::kEmptyList;
        if (refused && !geometry_reset) {
            common::reset_geometry(vars, kGeometrySlot);
            geometry_reset = true;
            return Next::Reopen;
        }
        return keyboard.lastkey() == ui::key::kEsc || refused ? Next::Leave : Next::Reopen;
    };
    ui::run_list(tk, kScreen, browse, after);
    reopen_program_list(tk);
    keyboard.stuff_code(ui::key::kEsc);
}

void D_F4_KEY(ui::Toolkit& tk) {
    ui::HandlerFrame frame(tk, kScreen, "D_F4_KEY");
    platform::WorkAreas& tables = tk.runtime.tables();
    // The line past the last record holds no entry to edit.
    if (!tables.used() || tables.eof()) {
        ui::ISOUND(tk);
        return;
    }
    platform::ScopedCursor cursor(tk.runtime.settings(), tk.runtime.screen());
    Entry e = current_entry(tables);
    if (!entry_form(tk, "Phone Directory Edit", e)) return;
    tk.runtime.errors().attempt([&] { store_entry(tables, e); });
}

void D_F6_KEY(ui::Toolkit& tk) {
    ui::HandlerFrame frame(tk, kScreen, "D_F6_KEY");
    if (!tk.runtime.tables().used()) return;
    platform::ScopedCursor cursor(tk.runtime.settings(), tk.runtime.screen());
    if (add_entry(tk)) frame.reopen_at(tk.runtime.tables().recno());
}

void D_F7_KEY(ui::Toolkit& tk) {
    ui::HandlerFrame frame(tk, kScreen, "D_F7_KEY");
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& tables = rt.tables();
    if (!tables.used() || tables.eof()) {
        ui::ISOUND(tk);
        return;
    }
    platform::ScopedCursor cursor(rt.settings(), rt.screen());
    const Entry e = current_entry(tables);
    Value answer("N");
    {
        platform::ScopedScreen saved(rt.screen());
        ui::framed_window(tk, 10, 5, 15, 75);
        ui::CENTER(tk, 10, "Phone Directory Delete");
        platform::Screen& screen = rt.screen();
        screen.say(11, 8, "Name:  " + e.name.str());
        screen.say(12, 8, "Phone Number:    " + e.phone.str());
        screen.say(13, 8, "Comments: " + e.comments.str());
        platform::FieldInput input(rt);
        input.say_get(14, 20, "Delete this Entry Item? <Y/N> ", platform::bind_value(answer), "Y");
        input.read();
    }
    if (rt.keyboard().lastkey() == ui::key::kEsc || answer.str() != "Y") return;
    const long record = tables.recno();
    rt.errors().attempt([&] {
        tables.delete_record();
        tables.pack();
    });
    // The entry after it takes its number; after the last entry, the one before it is the
    // list's last.
    if (tables.used()) frame.reopen_at(std::min(record, tables.reccount()));
}

// --- dialling ------------------------------------------------------------------------------

namespace {

// The port is there but cannot be taken now: says why, in words that tell what to do, and
// waits for a key.
bool port_usable(ui::Toolkit& tk, int port, const std::string& port_name) {
    platform::Runtime& rt = tk.runtime;
    pc::SerialPorts& ports = rt.machine().serial;
    int holder = 0;
    const pc::PortStatus status = ports.status(port, &holder);
    if (status == pc::PortStatus::Ready || status == pc::PortStatus::Missing) return true;
    std::string first = port_name + " (" + ports.device(port) + "): ";
    std::string second;
    if (status == pc::PortStatus::PermissionDenied) {
        first += "permission denied";
        second = "Join the dialout group, then log in again";
    } else {
        first += "in use";
        second = holder > 0 ? "Another program (process " + std::to_string(holder) + ") has it"
                            : "Another program has it open";
    }
    ui::framed_window(tk, 10, 10, 14, 70);
    platform::Screen& screen = rt.screen();
    screen.say(11, 12, first.substr(0, 57));
    screen.say(12, 12, second.substr(0, 57));
    screen.say(13, 12, "Press any key to continue...");
    ui::ISOUND(tk);
    rt.keyboard().inkey(0);
    return false;
}

}  // namespace

void DIAL(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    platform::Variables& vars = rt.variables();
    platform::WorkAreas& tables = rt.tables();
    // "Dail" is how the handler's own label has always read.
    ui::HandlerFrame frame(tk, kScreen, "DIAL", "F2=Dail Phone");
    platform::ScopedColour remembered(screen);

    // The port is read at every dial, so a new choice applies to the next call.
    bool restored = false;
    rt.errors().attempt([&] {
        restored = platform::MemFile::restore_if_exists(rt.machine().dos, rt.data().file("COM_PORT.MEM"), vars);
    });
    if (!restored) vars.set(kPortVariable, 1);
    // A number in COM_PORT.MEM that names no port (1 to 4) means the port of a missing file.
    const int port = platform::int_in_range(vars.get(kPortVariable), 1, 4).value_or(1);
    const std::string port_name = "COM" + std::to_string(port);

    platform::ScopedScreen saved(screen);
    ui::framed_window(tk, 10, 20, 12, 60);
    if (!extlib::ISCOM(tk.lib, port)) {
        ui::ISOUND(tk);
        screen.say(11, 24, port_name + " Port not found....");
        rt.keyboard().inkey(0.35);
        return;
    }
    if (!port_usable(tk, port, port_name)) return;
    const std::string number = tables.used() ? platform::padded(tables.field("PHONE").value_or(Value()).str(), 14)
                                             : std::string(14, ' ');
    const std::string name = tables.used() ? tables.field("NAME").value_or(Value()).str() : std::string();
    screen.say(11, 28, "Dialing " + number);

    ChannelOnPort channel(rt, port_name);
    screen.out("ATDT" + number + "\r");

    ui::framed_window(tk, 12, 20, 17, 60);
    window_rule(tk, 14, 20, 60);
    ui::CENTER(tk, 13, name);  // without its outer blanks
    screen.say(15, 25, "  Elapsed Time: ");
    screen.say(16, 25, "     Press any key to stop");

    pc::Machine& machine = rt.machine();
    const std::string start = clock_text(machine.clock.civil());
    rt.settings().set_cursor(false);
    for (;;) {
        screen.say(15, 44, ELAPTIME(start, clock_text(machine.clock.civil())));
        // Any key stops the call, bound or not; it goes no further.
        std::optional<int> key = rt.keyboard().read_raw();
        if (key && *key != 0) break;
        machine.idle();
    }
    screen.out("ATH\r");
}

void define_phone_procedures(ui::Toolkit& tk) { ui::define_list_procedures(tk, kScreen); }

void PHONE_SE(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    ui::ISOUND(tk);
    ui::framed_window(tk, 8, 19, 15, 30);
    screen.say(9, 21, "Com Port");
    window_rule(tk, 10, 19, 30);
    const std::vector<int> rows{11, 12, 13, 14}, cols{20, 20, 20, 20};
    const std::vector<std::string> items{"1. COM1   ", "2. COM2   ", "3. COM3   ", "4. COM4   "};
    int choice;
    {
        extlib::ScopedPointer pointer(tk.lib, true);
        choice = ui::M_PROMPT(tk, true, 1, rows, cols, items);
    }
    if (choice < 1 || choice > 4) return;
    platform::Variables& vars = rt.variables();
    vars.set(kPortVariable, choice);
    rt.errors().attempt([&] {
        platform::MemFile::save(rt.machine().dos, rt.data().file("COM_PORT.MEM"), vars,
                                kPortVariable.name());
    });
    rt.keyboard().stuff_code(ui::key::kEsc);
}

bool PRINT_ERRO(ui::Toolkit& tk, std::string_view, int) {
    platform::Runtime& rt = tk.runtime;
    DeviceScreen device(rt.settings());
    platform::ScopedColour remembered(rt.screen());
    ui::framed_window(tk, 10, 25, 12, 55);
    rt.screen().say(11, 30, "COM Port is not Ready");
    rt.keyboard().inkey(1);
    return false;
}

}  // namespace tessaro::utilities
