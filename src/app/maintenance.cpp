#include "app/maintenance.h"

#include <array>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "extlib/shared_variables.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/password_hash.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/handler_frame.h"
#include "ui/legends.h"
#include "ui/sounds.h"
#include "ui/table_browser.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::app {

namespace {

constexpr double kMessageSeconds = 0.35;
constexpr int kSlot = 3;  // the maintenance window's geometry slot

// A stored password shows as this, masked; it cannot be typed (fields take 32 to 126).
constexpr char kPlaceholder = '\x01';

const std::array<ui::ListHandler, 5> kHandlers{{{"M_F4_KEY", M_F4_KEY},
                                               {"M_F5_KEY", M_F5_KEY},
                                               {"M_F6_KEY", M_F6_KEY},
                                               {"M_F7_KEY", M_F7_KEY},
                                               {"M_F10_KEY", M_F10_KEY}}};
// A record a handler leaves for the list is shown on the browser's first line.
const ui::ListScreen kScreen{ui::legend::kMaintenance, kHandlers, ui::ReopenAt::FirstLine};

const std::vector<std::string> kHeadings{"Program Description", "Full Path", "Program Name", "Memory"};
const std::vector<std::string> kExpressions{"name", "path", "program", "STR(memory)"};

// Every handler of the screen is a form: besides the list's frame, the cursor is on and the
// whole screen saved while it runs; on the way out the screen is restored and the cursor
// goes back as it was, before the frame ends.
class FormFrame {
public:
    FormFrame(ui::Toolkit& tk, std::string_view procedure)
        : frame_(tk, kScreen, procedure),
          cursor_(tk.runtime.settings(), tk.runtime.screen()),
          saved_(tk.runtime.screen()),
          rt_(tk.runtime) {}
    void restore_screen() { saved_.restore_now(); }
    bool escaped() const { return rt_.keyboard().lastkey() == ui::key::kEsc; }
    void reopen_at(long record) { frame_.reopen_at(record); }

private:
    ui::HandlerFrame frame_;
    platform::ScopedCursor cursor_;
    platform::ScopedScreen saved_;
    platform::Runtime& rt_;
};

// The highlighted line holds an entry. The blank line below the last one (and a list with no
// entries at all) has none to edit, delete or give a password, so the key is refused as the
// browser refuses a key, before any frame is drawn, and the browser goes on.
bool on_an_entry(ui::Toolkit& tk) {
    platform::WorkAreas& t = tk.runtime.tables();
    if (t.used() && !t.eof()) return true;
    ui::M_SQUEAK(tk);
    return false;
}

// The copies the program form edits; the record changes only when the form is accepted.
struct ProgramCopies {
    platform::Value name, path, program, memory, password;
};

// The program form of F4 and F6; false when the user left it with Esc.
bool read_program_form(ui::Toolkit& tk, std::string_view title, ProgramCopies& c) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 10, 5, 16, 75);
    ui::CENTER(tk, 10, title);
    rt.screen().say(14, 35, "\x11\xCD\xCD\xCD Enter 0 for all available memory");
    platform::FieldInput input(rt);
    input.say_get(11, 8, "Description:  ", platform::bind_value(c.name));
    input.say_get(12, 8, "Full Path:    ", platform::bind_value(c.path));
    input.say_get(13, 8, "Program Name: ", platform::bind_value(c.program));
    input.say_get(14, 8, "Memory Required: ", platform::bind_value(c.memory), "9999");
    const std::string label = "Password:        ";
    rt.screen().say(15, 8, label);
    // Typing replaces the whole field (K), so what is typed never mixes with the placeholder.
    input.get_password(15, 8 + static_cast<int>(label.size()) + 1, platform::bind_value(c.password),
                       "@K !!!!!!!!!!!!!!!");
    input.read();
    return rt.keyboard().lastkey() != ui::key::kEsc;
}

std::vector<std::pair<std::string, platform::Value>> program_fields(const ProgramCopies& c,
                                                                    std::string_view stored_password) {
    return {{"NAME", c.name},
            {"PATH", c.path},
            {"PROGRAM", c.program},
            {"MEMORY", c.memory},
            {"PASSWORD", platform::Value(password_after_form(stored_password, c.password.str()))}};
}

void store_program(ui::Toolkit& tk, const ProgramCopies& c, std::string_view stored_password) {
    platform::WorkAreas& t = tk.runtime.tables();
    t.replace_fields(program_fields(c, stored_password));
}

// A password field read without showing what is typed.
std::string read_password(ui::Toolkit& tk, int row, int col, std::string_view label) {
    platform::Runtime& rt = tk.runtime;
    rt.screen().say(row, col, label);
    platform::Value typed(std::string(platform::kPasswordFieldWidth, ' '));
    platform::FieldInput input(rt);
    input.get_password(row, col + static_cast<int>(label.size()) + 1, platform::bind_value(typed), "@!");
    input.read();
    return typed.str();
}

}  // namespace

std::string password_placeholder(std::string_view stored) {
    if (platform::password_is_blank(stored)) return std::string(platform::kPasswordFieldWidth, ' ');
    return std::string(platform::kPasswordFieldWidth, kPlaceholder);
}

std::string password_after_form(std::string_view stored, std::string_view edited) {
    if (!platform::password_is_blank(stored) && edited == password_placeholder(stored))
        return std::string(stored);
    std::string typed;
    for (char c : edited)
        if (c != kPlaceholder) typed += c;
    return platform::password_field_value(typed);
}

void MAINT(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    rt.errors().attempt([&] { rt.tables().go_top(); });
    ui::use_colour_variable(tk, shared::kStatus);
    ui::Row0Scope row0(tk);
    ui::write_legend(tk, ui::legend::kMaintenance);
    ui::use_colour_variable(tk, shared::kWindow);
    common::WindowRefusals refusals(kSlot);
    const auto browse = [&] {
        std::vector<std::string> headings = kHeadings;
        const common::GeometryVariables place = common::geometry_variables(vars, kSlot);
        return ui::MX_DBFVIEW(tk, place.top, place.left, place.bottom, place.right, &headings,
                              &kExpressions);
    };
    // The browser ended without a handler: Esc leaves, anything else browses again.
    const auto after = [&](int result) {
        using Next = ui::ListOutcome::Next;
        switch (refusals.after(vars, result)) {
            case common::AfterWindow::Leave: return Next::Leave;
            case common::AfterWindow::OpenAgain: return Next::Reopen;
            case common::AfterWindow::Go: break;
        }
        return rt.keyboard().lastkey() == ui::key::kEsc ? Next::Leave : Next::Reopen;
    };
    ui::run_list(tk, kScreen, browse, after);
}

void M_F4_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    if (!on_an_entry(tk)) return;
    FormFrame frame(tk, "M_F4_KEY");
    const std::string stored = platform::field_text(t, "PASSWORD");
    ProgramCopies c;
    c.name = platform::Value(platform::padded(platform::field_text(t, "NAME"), 50));
    c.path = platform::Value(platform::padded(platform::field_text(t, "PATH"), 40));
    c.program = platform::Value(platform::padded(platform::field_text(t, "PROGRAM"), 20));
    auto memory = t.field("MEMORY");
    c.memory = platform::Value(memory ? memory->num() : 0.0);
    c.password = platform::Value(password_placeholder(stored));
    const bool accepted = read_program_form(tk, "Program Edit", c);
    frame.restore_screen();
    if (!accepted) return;
    rt.errors().attempt([&] { store_program(tk, c, stored); });
}

void M_F6_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    FormFrame frame(tk, "M_F6_KEY");
    ProgramCopies c{platform::Value(std::string(50, ' ')), platform::Value(std::string(40, ' ')),
                    platform::Value(std::string(20, ' ')), platform::Value(256),
                    platform::Value(std::string(platform::kPasswordFieldWidth, ' '))};
    const bool accepted = read_program_form(tk, "Program Add", c);
    frame.restore_screen();
    if (!accepted) return;
    rt.errors().attempt([&] {
        rt.tables().append_record(program_fields(c, ""));
        frame.reopen_at(rt.tables().recno());
    });
}

void M_F5_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    FormFrame frame(tk, "M_F5_KEY");
    ui::framed_window(tk, 17, 5, 19, 75);
    ui::CENTER(tk, 17, "Company Name");
    vars.set(shared::kMcompany, platform::padded(vars.get(shared::kMcompany), 40));
    platform::FieldInput input(rt);
    input.say_get(18, 8, "Enter Company Name:  ", platform::bind_variable(vars, shared::kMcompany));
    input.read();
    frame.restore_screen();
    if (frame.escaped()) return;
    platform::WorkAreas& t = rt.tables();
    rt.errors().attempt([&] {
        t.use(rt.data().file("ZEL02"));
        t.replace("COMPANY", vars.get(shared::kMcompany));
    });
    // The program list comes back in this work area whatever became of the settings table.
    rt.errors().attempt([&] { t.use(rt.data().file("ZEL01")); });
    frame.reopen_at(0);
}

void M_F7_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    platform::Screen& screen = rt.screen();
    if (!on_an_entry(tk)) return;
    FormFrame frame(tk, "M_F7_KEY");
    ui::framed_window(tk, 10, 5, 15, 75);
    ui::CENTER(tk, 10, "Program Delete");
    screen.say(11, 8, "Description:  " + platform::field_text(t, "NAME"));
    screen.say(12, 8, "Full Path:    " + platform::field_text(t, "PATH"));
    screen.say(13, 8, "Program Name: " + platform::field_text(t, "PROGRAM"));
    platform::Value answer("N");
    platform::FieldInput input(rt);
    input.say_get(14, 20, "Delete this Menu Item? <Y/N> ", platform::bind_value(answer), "Y");
    input.read();
    frame.restore_screen();
    if (answer.str() != "Y") return;
    // The pack writes the whole list anew beside the old one and takes its place only when
    // complete; when it cannot (a full disk), the entry is recalled, so the list is as it was.
    const long record = t.recno();
    if (rt.errors().attempt([&] { t.delete_record(); }) && !rt.errors().attempt([&] { t.pack(); })) {
        rt.errors().attempt([&] {
            t.go(record);
            t.recall();
        });
    }
    frame.reopen_at(0);
}

void M_F10_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    platform::Screen& screen = rt.screen();
    if (!on_an_entry(tk)) return;
    FormFrame frame(tk, "M_F10_KEY");
    ui::framed_window(tk, 9, 15, 11, 65);
    const std::string stored = platform::field_text(t, "PASSWORD");
    std::string previous(platform::kPasswordFieldWidth, ' ');
    if (!platform::password_is_blank(stored)) previous = read_password(tk, 10, 17, "Enter previous Password: ");
    screen.clear_region(10, 16, 10, 64);
    if (!platform::password_matches(stored, previous)) {
        ui::ISOUND(tk);
        screen.say(10, 28, "Incorrect Password.......");
        rt.keyboard().inkey(kMessageSeconds);
        return;
    }
    const std::string typed = read_password(tk, 10, 18, "Enter new Password: ");
    if (frame.escaped()) return;
    rt.errors().attempt([&] { t.replace("PASSWORD", platform::Value(platform::password_field_value(typed))); });
}

void define_maintenance_procedures(ui::Toolkit& tk) { ui::define_list_procedures(tk, kScreen); }

}  // namespace tessaro::app
