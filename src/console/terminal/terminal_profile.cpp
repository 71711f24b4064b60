#include "console/terminal/terminal_profile.h"

#include <cstdlib>

#include "console/terminal/terminfo.h"

namespace tessaro::console::terminal {

const char* const kDescriptionFlags[] = {"bce", "hs", "XT", "RGB", "Tc", nullptr};
const char* const kDescriptionNumbers[] = {"colors", "RGB", nullptr};
const char* const kDescriptionStrings[] = {
    "cup",  "el",    "ech", "clear", "civis", "cnorm", "cvvis", "Ss",   "Se",  "smcup", "rmcup",
    "kmous", "XM",   "BE",  "BD",    "fe",    "fd",    "Sync",  "tsl",  "fsl", "RGB",   nullptr};

int TerminalDescription::number(std::string_view cap) const {
    auto it = numbers.find(cap);
    return it == numbers.end() ? -1 : it->second;
}

std::string TerminalDescription::string(std::string_view cap) const {
    auto it = strings.find(cap);
    return it == strings.end() ? std::string() : it->second;
}

TerminalDescription vt100_description() {
    TerminalDescription d;
    d.name = "vt100";
    d.strings = {{"cup", "\x1b[%i%p1%d;%p2%dH"}, {"el", "\x1b[K"}, {"clear", "\x1b[H\x1b[J"}};
    return d;
}

namespace {

constexpr std::string_view kDectcemHide = "\x1b[?25l", kDectcemShow = "\x1b[?25h";
constexpr std::string_view kSgrMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kSgrMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view kNormalMouseOn = "\x1b[?1000h\x1b[?1002h";
constexpr std::string_view kNormalMouseOff = "\x1b[?1002l\x1b[?1000l";

// Without the padding (`$<5>`): a delay for terminals on slow serial lines, which a pty and
// today's terminals do not need.
std::string plain(std::string s) {
    for (std::size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
        const std::size_t end = s.find('>', at);
        if (end == std::string::npos) break;
        bool delay = end > at + 2;
        for (std::size_t i = at + 2; i < end; ++i)
            if (!((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == '*' || s[i] == '/'))
                delay = false;
        if (delay)
            s.erase(at, end - at + 1);
        else
            at += 2;
    }
    return s;
}

std::string parameters(const std::string& cap, int p1, int p2 = 0) {
    return cap.empty() ? std::string() : plain(with_parameters(cap, p1, p2));
}

bool truecolor_colorterm(std::string_view v) { return v == "truecolor" || v == "24bit"; }

}  // namespace

TerminalProfile build_profile(std::string_view term, const TerminalDescription* entry,
                              const TerminalEnvironment& env) {
    TerminalProfile p;
    p.term = std::string(term);
    if (term.empty()) {
        p.refusal =
            "TERM is not set: without knowing the terminal, Tessaro cannot place the cursor, "
            "which a full-screen program needs.\n"
            "Set TERM to what your terminal is (such as xterm-256color or linux).";
        return p;
    }
    const TerminalDescription assumed = entry ? TerminalDescription{} : vt100_description();
    const TerminalDescription& d = entry ? *entry : assumed;
    p.description = d.name;
    const std::string said = "TERM=" + p.term;
    if (d.name != term)
        p.notice = said + " is not in the terminfo database: Tessaro draws as for " + d.name + ".";

    // The renderer writes ANSI cursor moves: a terminal that takes none, or takes others,
    // would get them drawn as text.
    const std::string cup = plain(d.string("cup"));
    if (cup.empty()) {
        p.refusal = said + ": this terminal cannot place the cursor, which a full-screen program "
                           "needs.\nStart Tessaro in a terminal such as xterm, tmux or the Linux "
                           "console, or set TERM to what your terminal is.";
        return p;
    }
    if (parameters(cup, 4, 9) != "\x1b[5;10H") {
        p.refusal = said + ": this terminal places the cursor with other sequences than the ANSI "
                           "ones Tessaro draws with.\nStart Tessaro in a terminal such as xterm, "
                           "tmux or the Linux console.";
        return p;
    }

    const std::string kmous = d.string("kmous"), xm = d.string("XM");
    p.xterm_like =
        d.flag("XT") || !d.string("BE").empty() || !xm.empty() || kmous == "\x1b[<";

    const int colors = d.number("colors");
    const bool truecolor = d.flag("RGB") || d.number("RGB") > 0 || !d.string("RGB").empty() ||
                           d.flag("Tc") || colors >= (1 << 24);
    if (!env.no_color.empty() || colors < 8) {
        p.monochrome = true;
    } else if (truecolor) {
        p.color_mode = ColorMode::TrueColor;
    } else if (truecolor_colorterm(env.colorterm) && p.xterm_like) {
        // COLORTERM travels into multiplexers that cannot draw 24-bit colour (screen): only a
        // terminal that is xterm's kin is believed.
        p.color_mode = ColorMode::TrueColor;
    } else if (colors >= 256) {
        p.color_mode = ColorMode::Cube256;
    } else if (colors >= 16 || d.flag("XT")) {
        // 88 colours are another cube: the 16 are sure. xterm's own entries say 8 for the old
        // ones, but every xterm since has the bright eight.
        p.color_mode = ColorMode::Ansi16;
    } else {
        p.color_mode = ColorMode::Ansi8;
    }

    p.background_erase = d.flag("bce");
    p.erase_line = plain(d.string("el")) == "\x1b[K";
    p.erase_chars = parameters(d.string("ech"), 5) == "\x1b[5X";

    const std::string civis = plain(d.string("civis")), cnorm = plain(d.string("cnorm")),
                      cvvis = plain(d.string("cvvis")), ss = d.string("Ss");
    CursorControl& c = p.cursor;
    c = CursorControl{};
    // A cursor that could be hidden but not shown again stays shown.
    c.hide = cnorm.empty() ? std::string() : civis;
    c.show = civis.empty() ? std::string() : cnorm;
    c.shown_kind = -1;
    if (!ss.empty()) {
        c.block = parameters(ss, 1);
        c.underline = parameters(ss, 3);
        if (civis == kDectcemHide && cnorm.find(kDectcemShow) != std::string::npos) {
            // The shape (and its blinking) is DECSCUSR's: shown by DECTCEM alone, as cnorm's
            // other parts (xterm's stop to the blinking) would undo it.
            c.show = std::string(kDectcemShow);
        } else {
            c.shown_kind = 0;
        }
        const std::string se = plain(d.string("Se"));
        p.cursor_shape_reset = se.empty() ? parameters(ss, 0) : se;
    } else if (!cvvis.empty() && !cnorm.empty()) {
        // The insert cursor, a block on a PC, is the very visible one; cnorm gives the
        // normal one back.
        c.block = cvvis;
        c.underline = cnorm;
        c.shown_kind = 3;
    } else {
        c.block.clear();
        c.underline.clear();
    }
    p.cursor_normal = cnorm;

    p.alternate_on = plain(d.string("smcup"));
    p.alternate_off = plain(d.string("rmcup"));
    p.clear = plain(d.string("clear"));
    if (p.clear.empty()) p.clear = "\x1b[H\x1b[2J";

    if (!kmous.empty() || !xm.empty())
        p.mouse = p.xterm_like ? TerminalProfile::Mouse::Sgr : TerminalProfile::Mouse::Normal;

    p.paste_on = plain(d.string("BE"));
    p.paste_off = plain(d.string("BD"));
    if (p.paste_on.empty() && p.xterm_like) p.paste_on = "\x1b[?2004h";
    if (p.paste_off.empty() && p.paste_on == "\x1b[?2004h") p.paste_off = "\x1b[?2004l";
    if (p.paste_off.empty()) p.paste_on.clear();  // a mode that could not be ended is not begun

    p.focus_on = plain(d.string("fe"));
    p.focus_off = plain(d.string("fd"));
    if ((p.focus_on.empty() || p.focus_off.empty()) && p.xterm_like) {
        p.focus_on = "\x1b[?1004h";
        p.focus_off = "\x1b[?1004l";
    }
    if (p.focus_off.empty()) p.focus_on.clear();

    p.synchronized = parameters(d.string("Sync"), 1) == "\x1b[?2026h";
    p.may_synchronize = p.synchronized || p.xterm_like;

    if (p.xterm_like) {
        if (!p.synchronized) p.queries += "\x1b[?2026$p";  // synchronized output?
        p.queries += "\x1b[?u";                             // kitty keyboard flags?
        if (!p.monochrome && p.color_mode != ColorMode::TrueColor)
            p.queries += "\x1bP+q524742\x1b\\";  // 24-bit colour (the RGB capability)?
        p.queries += "\x1b[c";  // primary device attributes: answered last
    }

    // A window title is one set by an operating system command; a status line of another
    // kind is no place for it.
    const std::string tsl = plain(d.string("tsl")), fsl = plain(d.string("fsl"));
    std::string title;
    if (d.flag("hs") && tsl.rfind("\x1b]", 0) == 0 && !fsl.empty())
        title = tsl + std::string(kWindowTitle) + fsl;
    else if (d.flag("XT"))
        title = "\x1b]2;" + std::string(kWindowTitle) + "\x1b\\";
    if (!title.empty()) {
        const bool screen_keeps_title = p.alternate_on.find("\x1b[22;") != std::string::npos &&
                                        p.alternate_off.find("\x1b[23;") != std::string::npos;
        if (screen_keeps_title) {
            p.title_on = title;
        } else if (p.xterm_like) {
            // XTWINOPS: the title before ours onto the terminal's stack, and back from it.
            p.title_on = "\x1b[22;0t" + title;
            p.title_off = "\x1b[23;0t";
        } else {
            p.title_on = title;
        }
    }
    return p;
}

TerminalProfile profile_from_environment() {
    auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    TerminalEnvironment env{value("COLORTERM"), value("NO_COLOR")};
    const std::string term = value("TERM");
    if (term.empty()) return build_profile(term, nullptr, env);
    if (auto d = read_terminfo(term)) return build_profile(term, &*d, env);
    std::optional<TerminalDescription> assumed;
    if (term.rfind("xterm-", 0) == 0) assumed = read_terminfo("xterm");
    return build_profile(term, assumed ? &*assumed : nullptr, env);
}

std::string enter_sequence(const TerminalProfile& p) {
    std::string s = p.alternate_on + p.cursor.hide;
    if (p.mouse == TerminalProfile::Mouse::Sgr) s += kSgrMouseOn;
    if (p.mouse == TerminalProfile::Mouse::Normal) s += kNormalMouseOn;
    s += p.paste_on + p.focus_on + p.title_on;
    return s;
}

std::string restore_sequence(const TerminalProfile& p, bool kitty_pushed) {
    std::string s;
    if (kitty_pushed) s += "\x1b[<u";
    s += p.focus_off;
    if (p.mouse == TerminalProfile::Mouse::Sgr) s += kSgrMouseOff;
    if (p.mouse == TerminalProfile::Mouse::Normal) s += kNormalMouseOff;
    s += p.paste_off;
    if (p.may_synchronize) s += "\x1b[?2026l";
    s += "\x1b[0m"
         "\x1b(B";  // the ASCII set, should line drawing have been left in force
    s += p.cursor_normal + p.cursor_shape_reset + p.title_off;
    // Without another screen to go back to, the shell starts on a clear one.
    s += p.alternate_off.empty() ? p.clear : p.alternate_off;
    return s;
}

void configure_renderer(const TerminalProfile& p, Renderer& r) {
    r.set_color_mode(p.color_mode);
    r.set_monochrome(p.monochrome);
    r.set_background_erase(p.background_erase);
    r.set_erases(p.erase_line, p.erase_chars);
    r.set_cursor_control(p.cursor);
    r.set_synchronized(p.synchronized);
}

}  // namespace tessaro::console::terminal
