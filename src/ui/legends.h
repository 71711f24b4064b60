// The key legends the screens write on row 0, as one table: each item's text and column, the
// key it names and what that key and a left click on the item do (run a procedure, or, for
// the list window's own keys, stuff the key). The legend line a screen writes, the keys it
// binds while its list runs, the row-0 hot spots of the list windows and the item an opener
// or a handler highlights all come from here, so an item is stated once.
#pragma once
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/io/scoped.h"

namespace tessaro::platform {
class Runtime;
}

namespace tessaro::ui {

struct Toolkit;

// Which legend is on row 0: the values of MOU_LOOP, and those of screens the list windows do
// not serve by MOU_LOOP.
namespace legend {
constexpr int kNone = 0;  // during help
constexpr int kMainMenu = 1;
constexpr int kMaintenance = 2;
constexpr int kPhone = 3;
constexpr int kTree = 4;
constexpr int kDirectory = 5;     // the directory browser's pick list
constexpr int kColours = 6;       // the colour parameters' codes
constexpr int kAppointments = 7;  // the calendar's day of appointments
}  // namespace legend

struct LegendItem {
    std::string_view text;
    int column = 0;
    int key = 0;                 // the key's code
    std::string_view procedure;  // what the key and a click run; empty: a click stuffs the key
    bool rewrite = false;        // the text is rewritten in ENHANC before the key is stuffed
    bool whole_run = false;      // bound from start-up for the whole run (F1): screens leave it
    int last_column() const { return column + static_cast<int>(text.size()) - 1; }
    // Whether a screen binds the key to the procedure while its legend shows.
    bool bound_by_screen() const { return key != 0 && !procedure.empty() && !whole_run; }
};

// The items of a legend, "F1=Help" first; empty for an unknown legend.
std::span<const LegendItem> legend_items(int legend);
// The line a screen writes at row 0, column 0: every item at its column, blanks between, at
// least `width` characters (the main menu writes 80).
std::string legend_text(int legend, int width = 0);
// The item that runs `procedure`, when the legend has one.
std::optional<LegendItem> legend_item(int legend, std::string_view procedure);
// The item of the key `code`, when the legend has one.
std::optional<LegendItem> legend_key_item(int legend, int code);

// The legend line at row 0, column 0 (row 0 cleared first), in the colour in force, at least
// `width` characters, and recorded as what row 0 shows: the one place a legend line is
// written, so that the help knows where the "ESC=Exit" it serves stands.
void write_legend(Toolkit& tk, int legend, int width = 0);
// A text of the screen's own at row 0, column 0 (row 0 cleared first), recorded as no legend.
void write_row0_text(Toolkit& tk, std::string_view text);
// Where the help's Esc is served while the help shows over the legend on row 0: under that
// legend's "ESC=Exit", or, when row 0 holds none, at columns 71 to 78. {first, last}.
std::pair<int, int> help_esc_columns(int legend_on_row0);

// What is recorded of row 0 for the lifetime of a screen that writes there: at the end of the
// scope the record of the screen underneath holds again, as that screen's row 0 is shown
// again (put back, or drawn anew).
class Row0Scope {
public:
    explicit Row0Scope(Toolkit& tk);
    ~Row0Scope();
    Row0Scope(const Row0Scope&) = delete;
    Row0Scope& operator=(const Row0Scope&) = delete;

private:
    Toolkit& tk_;
    int saved_;
};

// The keys of a legend's items bound to their procedures for a scope, or, made with
// `bind` false, unbound for it (so that no handler can start inside another); at the end of
// the scope every key has again what it had before. Items whose key the list window handles
// itself (Enter, Esc) and the help key are left alone; binding skips an item whose procedure
// is not defined (its screen is not built).
class LegendKeys {
public:
    LegendKeys(platform::Runtime& rt, int legend, bool bind = true);
    LegendKeys(platform::Runtime& rt, std::span<const LegendItem> items, bool bind = true);
    LegendKeys(const LegendKeys&) = delete;
    LegendKeys& operator=(const LegendKeys&) = delete;

private:
    std::deque<platform::ScopedKey> keys_;  // a deque never moves what it holds
};

}  // namespace tessaro::ui
