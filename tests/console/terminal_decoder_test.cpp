#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/terminal/input_decoder.h"
#include "pc/mouse.h"

namespace tessaro::console::terminal {
namespace {

constexpr std::uint8_t S = mods::kShift, C = mods::kCtrl, A = mods::kAlt;

InputEvent k(Key key, std::uint8_t m = 0) {
    KeyInput in;
    in.key = {key, 0, m};
    return in;
}
InputEvent ch(char32_t c, std::uint8_t m = 0) {
    KeyInput in;
    in.key = {Key::Char, c, m};
    return in;
}
InputEvent pasted(InputEvent e) {
    std::get<KeyInput>(e).pasted = true;
    return e;
}
InputEvent mouse(MouseInput::Kind kind, int button, int row, int col, std::uint8_t m = 0) {
    return MouseInput{kind, button, row, col, m};
}
InputEvent reply(ReplyInput::Kind kind, int a = 0, int b = 0) { return ReplyInput{kind, a, b}; }

std::string describe(const std::vector<InputEvent>& events) {
    std::ostringstream os;
    for (const auto& e : events) {
        if (auto* k = std::get_if<KeyInput>(&e)) {
            os << "[key " << static_cast<int>(k->key.key) << " ch " << static_cast<int>(k->key.ch)
               << " m " << int(k->key.modifiers) << " act " << int(k->action) << " modkey "
               << int(k->modifier_key) << " kitty " << k->from_kitty << "/" << int(k->kitty)
               << (k->pasted ? " pasted" : "") << "]";
        } else if (auto* m = std::get_if<MouseInput>(&e)) {
            os << "[mouse " << int(m->kind) << " b" << m->button << " " << m->row << ","
               << m->col << " m" << int(m->modifiers) << "]";
        } else if (auto* f = std::get_if<FocusInput>(&e)) {
            os << "[focus " << f->gained << "]";
        } else if (auto* r = std::get_if<ReplyInput>(&e)) {
            os << "[reply " << int(r->kind) << " " << r->a << " " << r->b << "]";
        }
    }
    return os.str();
}

// Everything the bytes decode to, the input then falling quiet.
std::vector<InputEvent> decode(const std::string& bytes, bool replies = false,
                               bool kitty = false) {
    InputDecoder d;
    d.set_expect_replies(replies);
    d.set_kitty(kitty);
    std::vector<InputEvent> out;
    d.feed(bytes, out);
    d.timeout(out);
    return out;
}

// The same bytes arriving one at a time, without a pause between them.
std::vector<InputEvent> decode_bytewise(const std::string& bytes, bool replies = false,
                                        bool kitty = false) {
    InputDecoder d;
    d.set_expect_replies(replies);
    d.set_kitty(kitty);
    std::vector<InputEvent> out;
    for (char c : bytes) d.feed(std::string(1, c), out);
    d.timeout(out);
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<InputEvent> events;
};

void check(const std::vector<Case>& cases, bool replies = false, bool kitty = false) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(decode(c.bytes, replies, kitty)), describe(c.events));
        EXPECT_EQ(describe(decode_bytewise(c.bytes, replies, kitty)), describe(c.events));
    }
}

std::string x10(int cb, int col, int row) {
    std::string s = "\x1b[M";
    s += static_cast<char>(32 + cb);
    s += static_cast<char>(32 + col + 1);
    s += static_cast<char>(32 + row + 1);
    return s;
}

TEST(InputDecoder, FunctionKeysInEveryEncoding) {
    check({
        {"xterm SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4)}},
        {"VT220/PuTTY/rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {k(Key::F1), k(Key::F2), k(Key::F3), k(Key::F4), k(Key::F5)}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {k(Key::F5), k(Key::F6), k(Key::F7), k(Key::F8), k(Key::F9), k(Key::F10),
          k(Key::F11), k(Key::F12)}},
        {"xterm modifiers on F1-F4", "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;6S",
         {k(Key::F1, S), k(Key::F2, C), k(Key::F3, A), k(Key::F4, S | C)}},
        {"older xterm SS3 modifiers", "\x1bO2P\x1bO5S", {k(Key::F1, S), k(Key::F4, C)}},
        {"PuTTY SS3 with 1;m", "\x1bO1;3Q", {k(Key::F2, A)}},
        {"xterm modifiers on F5-F12", "\x1b[15;2~\x1b[21;5~\x1b[24;3~\x1b[23;2~",
         {k(Key::F5, S), k(Key::F10, C), k(Key::F12, A), k(Key::F11, S)}},
        {"rxvt/Linux Shift-F3..F10 as F13..F20", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
         {k(Key::F3, S), k(Key::F4, S), k(Key::F5, S), k(Key::F6, S), k(Key::F7, S),
          k(Key::F8, S), k(Key::F9, S), k(Key::F10, S)}},
        {"rxvt Shift/Ctrl/Ctrl-Shift", "\x1b[23$\x1b[24$\x1b[11^\x1b[15@",
         {k(Key::F11, S), k(Key::F12, S), k(Key::F1, C), k(Key::F5, C | S)}},
    });
}

TEST(InputDecoder, CursorEditingAndKeypadKeys) {
    check({
        {"CSI cursor", "\x1b[A\x1b[B\x1b[C\x1b[D", {k(Key::Up), k(Key::Down), k(Key::Right), k(Key::Left)}},
        {"SS3 cursor (application mode)", "\x1bOA\x1bOD", {k(Key::Up), k(Key::Left)}},
        {"xterm modifiers", "\x1b[1;2A\x1b[1;5D\x1b[1;3B\x1b[1;6C\x1b[1;7A",
         {k(Key::Up, S), k(Key::Left, C), k(Key::Down, A), k(Key::Right, S | C), k(Key::Up, A | C)}},
        {"rxvt Shift and Ctrl cursor", "\x1b[a\x1b[d\x1bOb\x1bOc",
         {k(Key::Up, S), k(Key::Left, S), k(Key::Down, C), k(Key::Right, C)}},
        {"rxvt Alt as ESC prefix", "\x1b\x1b[A\x1b\x1b[5~\x1b\x1bOP",
         {k(Key::Up, A), k(Key::PageUp, A), k(Key::F1, A)}},
        {"Home/End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {k(Key::Home), k(Key::End), k(Key::Home), k(Key::End)}},
        {"Home/End VT220 and rxvt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {k(Key::Home), k(Key::End), k(Key::Home), k(Key::End)}},
        {"Home/End with modifiers", "\x1b[1;5H\x1b[1;5F\x1b[7^\x1b[8$",
         {k(Key::Home, C), k(Key::End, C), k(Key::Home, C), k(Key::End, S)}},
        {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~\x1b[2$",
         {k(Key::Insert), k(Key::Delete), k(Key::PageUp), k(Key::PageDown), k(Key::Delete, C),
          k(Key::Insert, S)}},
        {"application keypad", "\x1bOM\x1bOk\x1bOl\x1bOm\x1bOj\x1bOo\x1bOp\x1bOy\x1bOn",
         {k(Key::KeypadEnter), k(Key::KeypadPlus), k(Key::KeypadPlus), k(Key::KeypadMinus),
          k(Key::KeypadStar), k(Key::KeypadSlash), ch(U'0'), ch(U'9'), ch(U'.')}},
        {"keypad 5 without Num Lock", "\x1bOE\x1b[E\x1b[G",
         {k(Key::KeypadCenter), k(Key::KeypadCenter), k(Key::KeypadCenter)}},
        {"back tab", "\x1b[Z", {k(Key::Tab, S)}},
    });
}

TEST(InputDecoder, TextControlsAndAlt) {
    check({
        {"letters and UTF-8", "a\xc3\xa9\xe2\x94\x80", {ch(U'a'), ch(U'\u00e9'), ch(U'\u2500')}},
        {"control bytes", std::string("\r\t\x7f\x08\x01\x1a\x00\n", 8),
         {k(Key::Enter), k(Key::Tab), k(Key::Backspace), k(Key::Backspace), ch(U'a', C),
          ch(U'z', C), ch(U'@', C), k(Key::Enter, C)}},
        {"Alt as ESC prefix", "\x1bx\x1bV\x1b\r\x1b\x7f\x1b\x01",
         {ch(U'x', A), ch(U'V', A), k(Key::Enter, A), k(Key::Backspace, A), ch(U'a', C | A)}},
        {"lone Esc at the end", "\x1b", {k(Key::Esc)}},
        {"two Esc", "\x1b\x1b", {k(Key::Esc), k(Key::Esc)}},
        {"Alt-[ and Alt-O are whole only when nothing follows", "\x1b[", {ch(U'[', A)}},
        {"Alt-O", "\x1bO", {ch(U'O', A)}},
        {"a cut-off sequence is dropped", "\x1b[1;5", {}},
        {"invalid UTF-8 is dropped", "\xff\xc3(a", {ch(U'('), ch(U'a')}},
        {"xterm modifyOtherKeys", "\x1b[27;5;105~", {ch(U'i', C)}},
        {"CSI u without the kitty protocol (tmux extended keys)", "\x1b[105;5u\x1b[13;3u",
         {ch(U'i', C), k(Key::Enter, A)}},
        {"unknown sequences are swallowed", "\x1b[99~\x1b[>1;2;3c\x1b[?1;2Xq", {ch(U'q')}},
    });
}

TEST(InputDecoder, EscTimeoutSeparatesLoneEscFromAlt) {
    InputDecoder d;
    std::vector<InputEvent> out;
    d.feed("\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    d.timeout(out);
    d.feed("x", out);
    EXPECT_EQ(describe(out), describe({k(Key::Esc), ch(U'x')}));
    EXPECT_FALSE(d.pending());

    out.clear();
    d.feed("\x1b", out);
    d.feed("x", out);  // no pause: Alt-x
    EXPECT_EQ(describe(out), describe({ch(U'x', A)}));
}

TEST(InputDecoder, MouseReports) {
    using K = MouseInput::Kind;
    const int L = pc::button::kLeft, R = pc::button::kRight, M = pc::button::kMiddle;
    check({
        {"SGR press and release", "\x1b[<0;10;5M\x1b[<0;10;5m",
         {mouse(K::Press, L, 4, 9), mouse(K::Release, L, 4, 9)}},
        {"SGR right and middle", "\x1b[<2;1;1M\x1b[<1;2;1M\x1b[<2;1;1m",
         {mouse(K::Press, R, 0, 0), mouse(K::Press, M, 0, 1), mouse(K::Release, R, 0, 0)}},
        {"SGR drag and motion", "\x1b[<32;11;5M\x1b[<35;12;6M",
         {mouse(K::Motion, L, 4, 10), mouse(K::Motion, 0, 5, 11)}},
        {"SGR beyond column 95 and row 223", "\x1b[<0;300;250M\x1b[<32;301;250M\x1b[<0;301;250m",
         {mouse(K::Press, L, 249, 299), mouse(K::Motion, L, 249, 300), mouse(K::Release, L, 249, 300)}},
        {"SGR wheel and modifiers", "\x1b[<64;3;3M\x1b[<65;3;3M\x1b[<16;1;1M",
         {mouse(K::WheelUp, 0, 2, 2), mouse(K::WheelDown, 0, 2, 2), mouse(K::Press, L, 0, 0, C)}},
        {"X10 press and release", x10(0, 9, 4) + x10(3, 9, 4),
         {mouse(K::Press, L, 4, 9), mouse(K::Release, 0, 4, 9)}},
        {"X10 drag beyond column 95", x10(32, 150, 20) + x10(32 + 2, 222, 222),
         {mouse(K::Motion, L, 20, 150), mouse(K::Motion, R, 222, 222)}},
    });
}

TEST(InputDecoder, RepliesAndFocus) {
    using K = ReplyInput::Kind;
    check({
        {"DECRPM", "\x1b[?2026;2$y", {reply(K::ModeReport, 2026, 2)}},
        {"DA1", "\x1b[?62;22c", {reply(K::DeviceAttributes, 62)}},
        {"kitty flags", "\x1b[?0u\x1b[?31u", {reply(K::KittyFlags, 0), reply(K::KittyFlags, 31)}},
        {"XTGETTCAP RGB and Tc", "\x1bP1+r524742\x1b\\\x1bP1+r5463=\x1b\\\x1bP0+r\x1b\\",
         {reply(K::TrueColor), reply(K::TrueColor)}},
        {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\aq", {ch(U'q')}},
        {"window size", "\x1b[8;50;132t", {reply(K::WindowSize, 50, 132)}},
        {"an unended string was Alt with a letter", "\x1bPab", {ch(U'P', A), ch(U'a'), ch(U'b')}},
        {"focus", "\x1b[I\x1b[O", {FocusInput{true}, FocusInput{false}}},
        {"Esc just before a reply stays Esc", "\x1b\x1b[?62c", {k(Key::Esc), reply(K::DeviceAttributes, 62)}},
    }, true);
    // when no reply is awaited, ESC P is Alt-P
    check({{"Alt-P", "\x1bP", {ch(U'P', A)}}});
}

TEST(InputDecoder, BracketedPasteIsTyped) {
    check({
        {"line ends become Enter", "\x1b[200~hi\r\nyo\nz\r\x1b[201~",
         {pasted(ch(U'h')), pasted(ch(U'i')), pasted(k(Key::Enter)), pasted(ch(U'y')),
          pasted(ch(U'o')), pasted(k(Key::Enter)), pasted(ch(U'z')), pasted(k(Key::Enter))}},
        {"UTF-8 and tabs, sequences not obeyed", "\x1b[200~\xc3\xa9\t\x1b[Ax\x1b[201~q",
         {pasted(ch(U'\u00e9')), pasted(k(Key::Tab)), pasted(ch(U'[')), pasted(ch(U'A')),
          pasted(ch(U'x')), ch(U'q')}},
    });
    // a paste waits for its end mark across a pause
    InputDecoder d;
    std::vector<InputEvent> out;
    d.feed("\x1b[200~ab\x1b[20", out);
    d.timeout(out);
    d.feed("1~c", out);
    EXPECT_EQ(describe(out), describe({pasted(ch(U'a')), pasted(ch(U'b')), ch(U'c')}));
}

TEST(InputDecoder, KittyKeyboardProtocol) {
    auto kitty = [](InputEvent e, std::uint8_t bits, KeyInput::Action a = KeyInput::Action::Press) {
        auto& in = std::get<KeyInput>(e);
        in.from_kitty = true;
        in.kitty = bits;
        in.action = a;
        return e;
    };
    auto modkey = [&](ModifierKey m, std::uint8_t bits, KeyInput::Action a) {
        KeyInput in;
        in.modifier_key = m;
        in.from_kitty = true;
        in.kitty = bits;
        in.action = a;
        return InputEvent{in};
    };
    using Act = KeyInput::Action;
    check({
        {"plain, shifted and Ctrl letters", "\x1b[97u\x1b[97:65;2u\x1b[97;5u\x1b[97;2;65u",
         {kitty(ch(U'a'), 0), kitty(ch(U'A'), 1), kitty(ch(U'a', C), 4), kitty(ch(U'A'), 1)}},
        {"Caps Lock shows in the character and the lock bits", "\x1b[97;65u",
         {kitty(ch(U'A'), 64)}},
        {"functional keys", "\x1b[27u\x1b[13u\x1b[9;2u\x1b[127u",
         {kitty(k(Key::Esc), 0), kitty(k(Key::Enter), 0), kitty(k(Key::Tab, S), 1),
          kitty(k(Key::Backspace), 0)}},
        {"keypad follows Num Lock", "\x1b[57399;129u\x1b[57399u\x1b[57414u",
         {kitty(ch(U'0'), 128), kitty(k(Key::Insert), 0), kitty(k(Key::KeypadEnter), 0)}},
        {"modifier keys pressed and released", "\x1b[57441;2u\x1b[57441;1:3u\x1b[57448;5u",
         {modkey(ModifierKey::LeftShift, 1, Act::Press), modkey(ModifierKey::LeftShift, 0, Act::Release),
          modkey(ModifierKey::RightCtrl, 4, Act::Press)}},
        {"legacy forms carry state and event type", "\x1b[1;129A\x1b[1;1:3A\x1b[1;2:2P\x1b[15;5~",
         {kitty(k(Key::Up), 128), kitty(k(Key::Up), 0, Act::Release),
          kitty(k(Key::F1, S), 1, Act::Repeat), kitty(k(Key::F5, C), 4)}},
        {"lock keys", "\x1b[57359u\x1b[57358;65u",
         {kitty(k(Key::ScrollLock), 0), kitty(k(Key::CapsLock), 64)}},
    }, false, true);
}

}  // namespace
}  // namespace tessaro::console::terminal
