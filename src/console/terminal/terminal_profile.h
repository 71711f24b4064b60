// What the terminal Tessaro runs in can do, as data: built from the terminal's terminfo
// description (TERM) and the environment (COLORTERM, NO_COLOR), never by guessing from a
// name alone. The profile decides what is sent when the terminal is taken and given back,
// which questions are asked at start-up, and how the renderer draws. Building it is pure: the
// description comes in as plain values, so a test can feed any terminal's.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "console/terminal/colors.h"
#include "console/terminal/renderer.h"

namespace tessaro::console::terminal {

// The capabilities of one terminfo entry, by their short names (extended ones such as Tc,
// Ss, XM, BE and Sync included). Strings are as the entry holds them, parameters and padding
// and all.
struct TerminalDescription {
    std::string name;  // the entry's own name
    std::set<std::string, std::less<>> flags;
    std::map<std::string, int, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;

    bool flag(std::string_view cap) const { return flags.count(cap) != 0; }
    // -1 when absent.
    int number(std::string_view cap) const;
    // Empty when absent.
    std::string string(std::string_view cap) const;
};

// The capabilities read from a terminfo entry (a description holds only these).
extern const char* const kDescriptionFlags[];
extern const char* const kDescriptionNumbers[];
extern const char* const kDescriptionStrings[];

// What a vt100 understands, for a TERM the terminfo database does not know: cursor moves,
// line erase, bold, underline, blink and inverse, and nothing else.
TerminalDescription vt100_description();

// The variables besides TERM that say something about the terminal.
struct TerminalEnvironment {
    std::string colorterm;  // COLORTERM
    std::string no_color;   // NO_COLOR: any value but the empty one turns colour off
};

struct TerminalProfile {
    std::string term;         // TERM as given
    std::string description;  // the entry drawn for (TERM's own, or the one assumed)
    // Not empty: Tessaro cannot draw on this terminal, and this sentence says why.
    std::string refusal;
    // Not empty: said to the user at start and again at the end (an assumed description).
    std::string notice;

    // Speaks xterm's extensions (the entry says so: XT, bracketed paste, the SGR mouse): the
    // start-up questions, focus reports and the title stack go to it alone.
    bool xterm_like = false;

    // How colours are drawn; monochrome: only bold, underline, blink and inverse.
    ColorMode color_mode = ColorMode::Ansi16;
    bool monochrome = false;
    bool background_erase = false;  // bce
    bool erase_line = false;        // el is EL
    bool erase_chars = false;       // ech is ECH
    CursorControl cursor;
    std::string cursor_normal;       // cnorm: the terminal's own cursor, given back at the end
    std::string cursor_shape_reset;  // Se

    std::string alternate_on, alternate_off;  // smcup, rmcup; empty: there is no other screen
    std::string clear;                        // clears the screen (given back without rmcup)
    enum class Mouse { None, Normal, Sgr };
    // Sgr: the SGR encoding with button-motion and motion tracking; Normal: button and drag
    // reports in the terminal's own (X10) encoding.
    Mouse mouse = Mouse::None;
    std::string paste_on, paste_off;  // bracketed paste
    std::string focus_on, focus_off;  // focus in and out reports
    // Synchronized output is known from the description; may_synchronize: it may be learnt
    // from the terminal's answer (so it is switched off again on the way out).
    bool synchronized = false;
    bool may_synchronize = false;
    // Sent once at start-up; answered by the device attributes reply, which comes last.
    std::string queries;
    // The window title set while Tessaro runs, and what puts the one before it back (empty
    // where the terminal keeps no stack of titles, or the alternate screen does it).
    std::string title_on, title_off;
};

// The profile for TERM=`term` described by `entry` (null: TERM is unset or empty). An entry
// whose name is not `term` is one assumed for a TERM the database does not have.
TerminalProfile build_profile(std::string_view term, const TerminalDescription* entry,
                              const TerminalEnvironment& env);

// The profile of the terminal the environment names: TERM read through terminfo; a TERM it
// does not know is drawn for as an xterm when its name says it is one (xterm-...), else as a
// vt100.
TerminalProfile profile_from_environment();

// What the terminal is told when Tessaro takes it, and when it is given back (the kitty
// keyboard flags popped first when they were pushed).
std::string enter_sequence(const TerminalProfile& p);
std::string restore_sequence(const TerminalProfile& p, bool kitty_pushed);

// The renderer set up to draw on this terminal.
void configure_renderer(const TerminalProfile& p, Renderer& r);

// The title Tessaro gives the terminal's window.
inline constexpr std::string_view kWindowTitle = "Tessaro";

}  // namespace tessaro::console::terminal
