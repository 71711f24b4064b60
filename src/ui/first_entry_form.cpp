#include "ui/first_entry_form.h"

#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/password_hash.h"
#include "platform/tables/work_areas.h"
#include "ui/sounds.h"
#include "ui/window_drawing.h"

namespace tessaro::ui {

namespace {

void window_colour(Toolkit& tk) {
    tk.runtime.screen().set_colour_string(tk.runtime.variables().get(shared::kWindow));
}

}  // namespace

void NO_RECS(Toolkit& tk) {
    auto& rt = tk.runtime;
    auto& screen = rt.screen();
    // The form has the screen to itself; the menu draws its status rows again afterwards.
    extlib::ScopedWholeDisplay form(tk.lib);
    screen.set_colour_string("");
    screen.clear();
    ISOUND(tk);
    window_colour(tk);
    screen.clear_region(10, 10, 12, 70);
    screen.box(10, 10, 12, 70, platform::BoxStyle::Single);
    screen.say(11, 12, "No Menu Options installed, Press any key to install....");
    rt.keyboard().inkey(0);

    screen.cursor_on();
    screen.set_colour_string("");
    screen.clear();
    window_colour(tk);
    screen.clear_region(10, 5, 16, 75);
    screen.box(10, 5, 16, 75, platform::BoxStyle::Single);
    CENTER(tk, 10, "Program Add");

    platform::Value description(std::string(50, ' '));
    platform::Value path(std::string(40, ' '));
    platform::Value program(std::string(20, ' '));
    platform::Value password(std::string(15, ' '));
    platform::Value memory(256);

    screen.say(14, 35, "\x11\xCD\xCD\xCD Enter 0 for all available");
    platform::FieldInput input(rt);
    input.say_get(11, 8, "Description:  ", platform::bind_value(description));
    input.say_get(12, 8, "Full Path:    ", platform::bind_value(path));
    input.say_get(13, 8, "Program Name: ", platform::bind_value(program));
    input.say_get(14, 8, "Memory Required: ", platform::bind_value(memory), "9999");
    const std::string label = "Password:        ";
    screen.say(15, 8, label);
    input.get_password(15, 8 + static_cast<int>(label.size()) + 1, platform::bind_value(password),
                       "!!!!!!!!!!!!!!!");
    input.read();
    if (rt.keyboard().lastkey() == key::kEsc) return;

    // A fault (a full disk, a damaged table) goes to the error screen; the menu then shows
    // what the table holds.
    auto& tables = rt.tables();
    rt.errors().attempt([&] {
        tables.append_record({{"NAME", description},
                              {"PATH", path},
                              {"PROGRAM", program},
                              {"MEMORY", memory},
                              {"PASSWORD", platform::Value(platform::password_field_value(password.str()))}});
    });
}

}  // namespace tessaro::ui
