// The small utilities of the utilities menu, each in a window of its own: re-boot, setting the
// time and date, the memory report, parking the disk heads, the background pattern, the
// screen-saver delay and the use of extended memory; and what the utilities share: the
// settings table and storing one field of its record.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}
namespace tessaro::platform {
class Value;
class WorkAreas;
class Runtime;
}

namespace tessaro::utilities {

// The settings table ZEL02.DBF open in work area 2 while the object lives, its record current;
// then closed, and the area selected before selected again. The utilities run under the main
// menu's list, whose program list stays open in its own area meanwhile. Throws RuntimeFault
// as opening the table does, with nothing changed.
class SettingsTable {
public:
    static constexpr int kArea = 2;
    explicit SettingsTable(platform::Runtime& rt);
    ~SettingsTable();
    SettingsTable(const SettingsTable&) = delete;
    SettingsTable& operator=(const SettingsTable&) = delete;

private:
    platform::WorkAreas& tables_;
    int previous_;
};

// Stores one field of the settings record: ZEL02.DBF opened in work area 2, the field
// replaced, the table closed, and the work area that was selected before selected again (the
// main menu opens its program list in the selected area). A number with more digits than its
// field first widens the field to `widen_to` digits. A fault goes to the default error
// handler and leaves the table as it was; the result says whether the value was stored.
bool store_setting(ui::Toolkit& tk, std::string_view field, const platform::Value& value,
                   int widen_to = 0);

// Warm or cold re-boot (the program starts again and reads its files anew), or nothing.
void reboot_window(ui::Toolkit& tk);
// The time and the date typed over the current ones, handed to DOS, which refuses what is
// not a real time or date (the clock then runs on unchanged).
void time_and_date_window(ui::Toolkit& tk);
// Nine figures of memory, system and processor until a key is pressed: the memory of the
// machine in megabytes, the display memory in kilobytes, each with its unit.
void memory_report(ui::Toolkit& tk);
// The parking message until a key is pressed.
void park_window(ui::Toolkit& tk);
// One of seven patterns stored in BGROUND and STRNG (the main menu draws it when it rebuilds).
void background_window(ui::Toolkit& tk);
// Minutes of inactivity before the screen saver blanks the screen (1 to 999), stored in
// SAVER, kept in MSAVER and armed at once.
void saver_delay_window(ui::Toolkit& tk);
// Whether program swapping may use extended memory, kept in USE_EXT.MEM and told to the
// swapping interface at once.
void extended_memory_question(ui::Toolkit& tk);

// A memory figure given in kilobytes, as the memory report shows it in its `width` columns:
// whole megabytes (rounded down) with the thousands grouped and the unit, "24,099 MB"; a
// figure too wide for the columns in gigabytes, or terabytes.
std::string memory_figure(double kilobytes, int width);

struct BackgroundPattern {
    std::string_view text;  // the item as the window shows it
    int code;               // the pattern character stored; 0 for the Exit item
};
// The eight items of the background window, Exit last.
std::span<const BackgroundPattern> background_patterns();

}  // namespace tessaro::utilities
