// The main menu: the loop that rebuilds the whole screen on every pass (program list, video
// mode and font, palette, background, status rows, key legend), runs the table browser on the
// program list and acts on the key that ended it: run the entry, rebuild, or ask to exit.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::pc {
struct CivilTime;
}

namespace tessaro::app {

struct Shell;

// The heading of the main menu's help topic.
inline constexpr std::string_view kMainMenuTopic = "MAIN MENU";

// The key legend of row 0 (80 characters).
std::string main_menu_legend();

// "Tuesday  December, 19 1989": weekday, two blanks, month, a comma and a blank, the day, a
// blank and the year in four digits.
std::string date_text(const pc::CivilTime& date);

// A disk figure as the status row shows it: the whole number without leading blanks (at least
// the run time's 10-column number text, wider when the figure needs it); -1 for a drive error.
std::string disk_figure_text(double bytes);
// The status row of disk figures: "Disk Size: ", "Space Used: " and "Space Available: " at
// columns 3, 28 and 53 while they fit there; figures too wide for those columns (today's
// disks have 12 digits) are packed two blanks apart, ending at the last column, so that no
// two run into each other and no digit is lost. The row is 80 characters.
std::string disk_figures_row(double size, double space);

// What one pass found when the browser ended.
// Exit: the user left through the exit question; Fatal: the program list could not be opened
// and the user gave up at the error screen.
enum class PassEnd { Rebuild, Exit, Fatal };

// Steps 1 to 10 of a pass: tables, font, palette, background, status rows, legend, date,
// disk figures, BACK_SCRN.
void build_menu_screen(Shell& shell);

// One whole pass: the screen, the browser (or the first-run form) and the dispatch.
PassEnd menu_pass(Shell& shell);

// The exit query; true when the user answered Yes.
bool exit_query(Shell& shell);

// The way out, in order: LOCATION.MEM (when `save_geometry`), mouse, clock and indicators
// off, tables closed, 80 x 25, screen cleared.
void leave_system(Shell& shell, bool save_geometry = false);

// Passes until the user leaves; returns the exit status (0 after the exit question, 1 when the
// program list could not be opened; the geometry is saved only after the exit question).
int main_loop(Shell& shell);

// The program list in the menu's list window on geometry slot 1 under the company name; the
// browser's result (the record number, 0 for Esc, below -2 when the window was refused).
int browse_program_list(Shell& shell);

}  // namespace tessaro::app
