#include "utilities/utilities_menu.h"

#include <array>
#include <string>
#include <vector>

#include "extlib/scoped_pointer.h"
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

constexpr int kAltD = 288;
constexpr std::size_t kItemWidth = 22;

void call(ui::Toolkit& tk, std::string_view procedure) { tk.runtime.procedures().call(procedure); }

// The notepad and the word processor are one editor; EDIT tells it which, the cursor shows.
void editor(ui::Toolkit& tk, bool word_processor) {
    platform::ScopedVariable edit(tk.runtime.variables(), "EDIT", platform::Value(word_processor));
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
    platform::ScopedKey dial(tk.runtime.keyboard(), kAltD, "DIAL");
    platform::ScopedVariable legend(tk.runtime.variables(), "MOU_LOOP",
                                    platform::Value(ui::legend::kPhone));
    call(tk, "PHONE");
}

constexpr std::array<UtilityItem, 15> kItems{{
    {"1. Color Parameters", 155, COLOR, true},
    {"2. Notepad", 207, notepad, false},
    {"3. Re-Boot Computer", 224, reboot_window, false},
    {"4. Set DOS Time", 230, time_and_date_window, false},
    {"5. Memory Status", 233, memory_report, false},
    {"6. Calculator", 239, calculator, false},
    {"7. Calendar", 246, calendar, false},
    {"8. Word Processor", 255, word_processor, false},
    {"9. Phone Directory", 272, phone_directory, true},
    {"0. Park Disk Heads", 292, park_window, false},
    {"B. Background", 296, background_window, true},
    {"S. Screen Saver(Alt+V)", 300, saver_delay_window, true},
    {"V. Video Type Settings", 304, video_type, true},
    {"M. Phone/Modem Setup", 308, modem_setup, true},
    {"E. Extended Memory", 312, extended_memory_question, false},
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
        rt.variables().set("HELPST", item.help_context);
        item.run(tk);
        if (item.leaves_directly) return;
    }
    rt.screen().set_colour_string(rt.variables().get_string("SCREEN"));
}

}  // namespace tessaro::utilities
