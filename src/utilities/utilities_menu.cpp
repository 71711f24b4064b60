#include "utilities/utilities_menu.h"

#include <array>
#include <string>
#include <vector>

#include "common/help_topic.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/legends.h"
#include "ui/prompt_bar.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"
#include "utilities/colours.h"
#include "utilities/small_utilities.h"

namespace tessaro::utilities {

namespace {

constexpr std::size_t kItemWidth = 22;

void call(ui::Toolkit& tk, std::string_view procedure) { tk.runtime.procedures().call(procedure); }

// The notepad and the word processor are one editor; EDIT tells it which, the cursor shows.
void editor(ui::Toolkit& tk, bool word_processor) {
    platform::ScopedVariable edit(tk.runtime.variables(), shared::kEdit, word_processor);
    platform::ScopedCursor cursor(tk.runtime.settings(), tk.runtime.screen());
    call(tk, "ME");
}

void notepad(ui::Toolkit& tk) { editor(tk, false); }
void word_processor(ui::Toolkit& tk) { editor(tk, true); }
void calculator(ui::Toolkit& tk) { call(tk, "CALC"); }
void calendar(ui::Toolkit& tk) { call(tk, "CALENDAR"); }
void video_type(ui::Toolkit& tk) { call(tk, "FONT"); }
void modem_setup(ui::Toolkit& tk) { call(tk, "PHONE_SE"); }

// The phone directory dials with Alt-D and shows its own legend's hot spots.
void phone_directory(ui::Toolkit& tk) {
    platform::ScopedKey dial(tk.runtime.keyboard(), ui::key::kAltD, "DIAL");
    platform::ScopedVariable legend(tk.runtime.variables(), shared::kMouLoop, ui::legend::kPhone);
    call(tk, "PHONE");
}

constexpr std::array<UtilityItem, 15> kItems{{
    {"1. Color Parameters", "COLOR PARAMETERS", COLOR, true},
    {"2. Notepad", "NOTEPAD", notepad, false},
    {"3. Re-Boot Computer", "RE-BOOT COMPUTER", reboot_window, false},
    {"4. Set DOS Time", "SET DOS TIME AND DATE", time_and_date_window, false},
    {"5. Memory Status", "MEMORY STATUS", memory_report, false},
    {"6. Calculator", "CALCULATOR", calculator, false},
    {"7. Calendar", "CALENDAR", calendar, false},
    {"8. Word Processor", "WORD PROCESSOR", word_processor, false},
    {"9. Phone Directory", "PHONE DIRECTORY", phone_directory, true},
    {"0. Park Disk Heads", "PARK DISK HEADS", park_window, false},
    {"B. Background", "BACKGROUND", background_window, true},
    {"S. Screen Saver(Alt+V)", "SCREEN SAVER", saver_delay_window, true},
    {"V. Video Type Settings", "VIDEO TYPE SETTINGS", video_type, true},
    {"M. Phone/Modem Setup", "PHONE/MODEM SETUP", modem_setup, true},
    {"E. Extended Memory", "EXTENDED MEMORY", extended_memory_question, false},
}};

}  // namespace

std::span<const UtilityItem> utility_items() { return kItems; }

void F10_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 1, 36, 17, 59);
    std::vector<int> rows, columns;
    std::vector<std::string> texts;
    for (const UtilityItem& item : kItems) {
        rows.push_back(2 + static_cast<int>(rows.size()));
        columns.push_back(37);
        std::string text(item.text);
        text.resize(kItemWidth, ' ');
        texts.push_back(std::move(text));
    }
    int choice = 0;
    {
        extlib::ScopedPointer pointer(tk.lib, true);
        choice = ui::M_PROMPT(tk, false, 1, rows, columns, texts);
    }
    if (choice >= 1 && choice <= static_cast<int>(kItems.size())) {
        const UtilityItem& item = kItems[static_cast<std::size_t>(choice - 1)];
        common::set_help_topic(rt, item.help_topic);
        item.run(tk);
        if (item.leaves_directly) return;
    }
    rt.screen().set_colour_string(rt.variables().get(shared::kScreen));
}

}  // namespace tessaro::utilities
