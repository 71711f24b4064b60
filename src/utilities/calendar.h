// The month calendar of the utilities menu and its appointments: a month grid with today
// highlighted, paged by month and year; the day view with its 24 half-hour slots kept in
// ZEL04.DBF (index ZEL04.NTX on the date); printing a date range one page per day; deleting a
// date range.
//
// The calendar holds every Gregorian year a date can hold (1 to 9999), so the grid and the
// headings are built from the date type itself, never from two-digit year texts.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/value.h"

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// The month calendar (no arguments, no result). Esc leaves it.
void CALENDAR(ui::Toolkit& tk);
// The day view: asks for a date (today to start with), then edits that day's slots.
void APPOINT(ui::Toolkit& tk);
// F2 and F6 during the day view's input: print / delete the days of a date range.
void APP_PRN(ui::Toolkit& tk);
void APP_DELE(ui::Toolkit& tk);
// Makes ZEL04.DBF (empty) through the structure table.
void APP_CRE(ui::Toolkit& tk);

// --- the pieces the screens are built from ---------------------------------------------------

inline constexpr int kFirstYear = 1, kLastYear = 9999;

struct ShownMonth {
    int year = 0, month = 0;
    bool operator==(const ShownMonth&) const = default;
};
// The month `months` on (or back), the same month `years` on; the month itself when the step
// would leave the years a date can hold.
ShownMonth step_months(ShownMonth m, int months);
ShownMonth step_years(ShownMonth m, int years);

// Where a day of the month goes in the grid: its screen row (8, 10, ... 18) and the column its
// three characters start at (50 for Sunday ... 74 for Saturday).
struct DayCell {
    int day = 0, row = 0, col = 0;
};
std::vector<DayCell> month_cells(ShownMonth m);

// The grid's rows 3 to 19, 29 characters each, in code page 437 line characters.
std::vector<std::string> calendar_grid();

// The heading over the grid: "December 19, 1989" for day `day` of the shown month; a month
// that has no such day ("February" when today is the 30th) is named with its year alone.
std::string month_heading(ShownMonth m, int day);
// The day view's and the printout's heading: "Tuesday  Dec 19,  1989".
std::string day_heading(platform::Date d);

// One half-hour slot: its field, the label the day view writes (" 8:00am" in the left column,
// "2:00pm" in the right), where it goes, and the 9-character label of the printout.
struct AppointmentSlot {
    std::string_view field;
    std::string_view label;
    int row = 0, label_col = 0, field_col = 0;
    std::string_view printed;
};
// The 24 slots in time order (8:00 am to 7:30 pm).
std::span<const AppointmentSlot> appointment_slots();

// The printed lines of one day (row, column, text): the heading centred on column 40 at
// line 5, the slots at lines 7 to 30 and the notes line at 32. `slot_texts` holds the slots'
// texts in time order (each printed as 30 characters).
struct PrintLine {
    int row = 0, col = 0;
    std::string text;
};
std::vector<PrintLine> day_page(platform::Date d, const std::vector<std::string>& slot_texts);

}  // namespace tessaro::utilities
