#include "console/terminal/input_decoder.h"

#include <array>

#include "pc/mouse.h"

namespace tessaro::console::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kMaxSequence = 64;    // longer CSI/SS3 sequences are noise
constexpr std::size_t kMaxString = 4096;    // DCS/OSC replies longer than this are dropped
constexpr std::string_view kPasteEnd = "\x1b[201~";

KeyInput key(Key k, std::uint8_t modifiers = 0) {
    KeyInput in;
    in.key.key = k;
    in.key.modifiers = modifiers;
    return in;
}

KeyInput chr(char32_t c, std::uint8_t modifiers = 0) {
    KeyInput in;
    in.key.key = Key::Char;
    in.key.ch = c;
    in.key.modifiers = modifiers;
    return in;
}

// The xterm modifier parameter (1 + bits): Shift 1, Alt 2, Ctrl 4.
std::uint8_t mods_from_param(int p) {
    if (p < 2) return 0;
    int bits = p - 1;
    std::uint8_t m = 0;
    if (bits & 1) m |= mods::kShift;
    if (bits & 2) m |= mods::kAlt;
    if (bits & 4) m |= mods::kCtrl;
    return m;
}

// A parsed control sequence: prefix (< = > ?), parameters with ':' sub-parameters (-1 for an
// empty one), intermediates and the final byte.
struct Sequence {
    static constexpr int kMaxParams = 8, kMaxSub = 4;
    char prefix = 0;
    char intermediate = 0;
    char final = 0;
    int count = 0;
    std::array<std::array<int, kMaxSub>, kMaxParams> params{};
    std::array<int, kMaxParams> subs{};

    int p(int i, int def) const {
        return i < count && params[i][0] >= 0 ? params[i][0] : def;
    }
    int sub(int i, int j, int def) const {
        return i < count && j < subs[i] && params[i][j] >= 0 ? params[i][j] : def;
    }
    bool has(int i) const { return i < count && params[i][0] >= 0; }
};

// Parses parameter bytes from `in[start]` to the final byte. Returns NeedMore, or Invalid
// with `used` at the byte that broke the sequence.
enum class Parse { Done, NeedMore, Invalid };
Parse parse_sequence(std::string_view in, std::size_t start, Sequence& seq, std::size_t& used,
                     bool allow_prefix, bool dollar_final) {
    std::size_t i = start;
    if (allow_prefix && i < in.size() && (in[i] == '<' || in[i] == '=' || in[i] == '>' ||
                                          in[i] == '?')) {
        seq.prefix = in[i++];
    }
    seq.count = 0;
    int cur = -1;  // parameter being read; -1 when none yet or past the last slot we keep
    bool have = false;
    int dummy_sub = 1;
    std::array<int, Sequence::kMaxSub> dummy{};
    auto add = [&]() {
        have = true;
        if (seq.count < Sequence::kMaxParams) {
            cur = seq.count++;
            seq.params[cur].fill(-1);
            seq.subs[cur] = 1;
        } else {
            cur = -1;
            dummy.fill(-1);
            dummy_sub = 1;
        }
    };
    for (; i < in.size(); ++i) {
        if (i - start > kMaxSequence) {
            used = i;
            return Parse::Invalid;
        }
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= '0' && c <= '9') {
            if (!have) add();
            int& n = cur >= 0 ? seq.subs[cur] : dummy_sub;
            int& slot = cur >= 0 ? seq.params[cur][n - 1] : dummy[n - 1];
            if (slot < 0) slot = 0;
            if (slot < 1000000) slot = slot * 10 + (c - '0');
        } else if (c == ';') {
            if (!have) add();
            add();
        } else if (c == ':') {
            if (!have) add();
            int& n = cur >= 0 ? seq.subs[cur] : dummy_sub;
            if (n < Sequence::kMaxSub) ++n;
        } else if (c >= 0x20 && c <= 0x2F) {
            if (c == '$' && dollar_final && seq.prefix == 0) {
                seq.final = '$';
                used = i + 1;
                return Parse::Done;
            }
            seq.intermediate = static_cast<char>(c);
            // one intermediate is all we take; the final must follow
            if (i + 1 >= in.size()) return Parse::NeedMore;
            unsigned char f = static_cast<unsigned char>(in[i + 1]);
            if (f >= 0x40 && f <= 0x7E) {
                seq.final = static_cast<char>(f);
                used = i + 2;
                return Parse::Done;
            }
            used = i + 1;
            return Parse::Invalid;
        } else if (c >= 0x40 && c <= 0x7E) {
            seq.final = static_cast<char>(c);
            used = i + 1;
            return Parse::Done;
        } else {
            used = i;  // a control byte or ESC cuts the sequence short
            return Parse::Invalid;
        }
    }
    return Parse::NeedMore;
}

// Number keys of the VT220 family (`CSI n ~`) and what each means.
bool tilde_key(int n, KeyInput& out, std::uint8_t mods) {
    switch (n) {
        case 1: case 7: out = key(Key::Home, mods); return true;
        case 2: out = key(Key::Insert, mods); return true;
        case 3: out = key(Key::Delete, mods); return true;
        case 4: case 8: out = key(Key::End, mods); return true;
        case 5: out = key(Key::PageUp, mods); return true;
        case 6: out = key(Key::PageDown, mods); return true;
        case 11: out = key(Key::F1, mods); return true;
        case 12: out = key(Key::F2, mods); return true;
        case 13: out = key(Key::F3, mods); return true;
        case 14: out = key(Key::F4, mods); return true;
        case 15: out = key(Key::F5, mods); return true;
        case 17: out = key(Key::F6, mods); return true;
        case 18: out = key(Key::F7, mods); return true;
        case 19: out = key(Key::F8, mods); return true;
        case 20: out = key(Key::F9, mods); return true;
        case 21: out = key(Key::F10, mods); return true;
        case 23: out = key(Key::F11, mods); return true;
        case 24: out = key(Key::F12, mods); return true;
        // F13-F20 of the VT220 keyboard: rxvt and the Linux console send these for
        // Shift-F3 to Shift-F10 (their Shift-F1/F2 are F11/F12)
        case 25: out = key(Key::F3, mods | mods::kShift); return true;
        case 26: out = key(Key::F4, mods | mods::kShift); return true;
        case 28: out = key(Key::F5, mods | mods::kShift); return true;
        case 29: out = key(Key::F6, mods | mods::kShift); return true;
        case 31: out = key(Key::F7, mods | mods::kShift); return true;
        case 32: out = key(Key::F8, mods | mods::kShift); return true;
        case 33: out = key(Key::F9, mods | mods::kShift); return true;
        case 34: out = key(Key::F10, mods | mods::kShift); return true;
        default: return false;
    }
}

// Keys named by a final letter (cursor keys, Home/End, F1-F4 of the SS3/CSI forms).
bool letter_key(char f, KeyInput& out, std::uint8_t mods) {
    switch (f) {
        case 'A': out = key(Key::Up, mods); return true;
        case 'B': out = key(Key::Down, mods); return true;
        case 'C': out = key(Key::Right, mods); return true;
        case 'D': out = key(Key::Left, mods); return true;
        case 'H': out = key(Key::Home, mods); return true;
        case 'F': out = key(Key::End, mods); return true;
        case 'E': case 'G': out = key(Key::KeypadCenter, mods); return true;
        case 'P': out = key(Key::F1, mods); return true;
        case 'Q': out = key(Key::F2, mods); return true;
        case 'R': out = key(Key::F3, mods); return true;
        case 'S': out = key(Key::F4, mods); return true;
        default: return false;
    }
}

// Keys of the application keypad (SS3 forms).
bool keypad_key(char f, KeyInput& out, std::uint8_t mods) {
    switch (f) {
        case 'M': out = key(Key::KeypadEnter, mods); return true;
        case 'j': out = key(Key::KeypadStar, mods); return true;
        case 'k': case 'l': out = key(Key::KeypadPlus, mods); return true;
        case 'm': out = key(Key::KeypadMinus, mods); return true;
        case 'o': out = key(Key::KeypadSlash, mods); return true;
        case 'n': out = chr(U'.', mods); return true;
        case 'X': out = chr(U'=', mods); return true;
        default:
            if (f >= 'p' && f <= 'y') {
                out = chr(static_cast<char32_t>(U'0' + (f - 'p')), mods);
                return true;
            }
            return false;
    }
}

KeyInput::Action action_from(int event) {
    if (event == 2) return KeyInput::Action::Repeat;
    if (event == 3) return KeyInput::Action::Release;
    return KeyInput::Action::Press;
}

// Private-use code points of the kitty protocol's functional keys.
bool kitty_functional(int code, bool num_lock, KeyInput& out, std::uint8_t mods) {
    static constexpr Key kNavigation[] = {Key::Insert, Key::End,  Key::Down,  Key::PageDown,
                                          Key::Left,   Key::KeypadCenter, Key::Right,
                                          Key::Home,   Key::Up,   Key::PageUp};
    if (code >= 57399 && code <= 57408) {  // keypad 0-9
        int d = code - 57399;
        out = num_lock ? chr(static_cast<char32_t>(U'0' + d), mods) : key(kNavigation[d], mods);
        return true;
    }
    switch (code) {
        case 57358: out = key(Key::CapsLock, mods); return true;
        case 57359: out = key(Key::ScrollLock, mods); return true;
        case 57360: out = key(Key::NumLock, mods); return true;
        case 57409: out = num_lock ? chr(U'.', mods) : key(Key::Delete, mods); return true;
        case 57410: out = key(Key::KeypadSlash, mods); return true;
        case 57411: out = key(Key::KeypadStar, mods); return true;
        case 57412: out = key(Key::KeypadMinus, mods); return true;
        case 57413: out = key(Key::KeypadPlus, mods); return true;
        case 57414: out = key(Key::KeypadEnter, mods); return true;
        case 57415: out = chr(U'=', mods); return true;
        case 57416: out = chr(U',', mods); return true;
        case 57417: out = key(Key::Left, mods); return true;
        case 57418: out = key(Key::Right, mods); return true;
        case 57419: out = key(Key::Up, mods); return true;
        case 57420: out = key(Key::Down, mods); return true;
        case 57421: out = key(Key::PageUp, mods); return true;
        case 57422: out = key(Key::PageDown, mods); return true;
        case 57423: out = key(Key::Home, mods); return true;
        case 57424: out = key(Key::End, mods); return true;
        case 57425: out = key(Key::Insert, mods); return true;
        case 57426: out = key(Key::Delete, mods); return true;
        case 57427: out = key(Key::KeypadCenter, mods); return true;
        default: break;
    }
    ModifierKey m = ModifierKey::None;
    switch (code) {
        case 57441: m = ModifierKey::LeftShift; break;
        case 57442: m = ModifierKey::LeftCtrl; break;
        case 57443: m = ModifierKey::LeftAlt; break;
        case 57447: m = ModifierKey::RightShift; break;
        case 57448: m = ModifierKey::RightCtrl; break;
        case 57449: m = ModifierKey::RightAlt; break;
        default: return false;
    }
    out = KeyInput{};
    out.modifier_key = m;
    return true;
}

// The key of a kitty `CSI code[:shifted[:base]] ; mods[:event] ; text u` report.
bool kitty_key(const Sequence& s, KeyInput& out) {
    int code = s.p(0, -1);
    int bits = s.p(1, 1) - 1;
    if (code < 0 || bits < 0) return false;
    std::uint8_t mods = mods_from_param(bits + 1);
    bool num_lock = (bits & kitty_mods::kNumLock) != 0;
    bool caps_lock = (bits & kitty_mods::kCapsLock) != 0;
    switch (code) {
        case 27: out = key(Key::Esc, mods); break;
        case 13: out = key(Key::Enter, mods); break;
        case 9: out = key(Key::Tab, mods); break;
        case 127: case 8: out = key(Key::Backspace, mods); break;
        default:
            if (code >= 0xE000 && code <= 0xF8FF) {
                if (!kitty_functional(code, num_lock, out, mods)) return false;
                break;
            }
            if (code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            {
                char32_t c = static_cast<char32_t>(code);
                int text = s.has(2) ? s.params[2][0] : -1;
                int shifted = s.sub(0, 1, -1);
                bool plain = (mods & (mods::kCtrl | mods::kAlt)) == 0;
                if (plain && text >= 0x20 && text <= 0x10FFFF) {
                    c = static_cast<char32_t>(text);
                } else if ((mods & mods::kShift) && shifted >= 0x20 && shifted <= 0x10FFFF) {
                    c = static_cast<char32_t>(shifted);
                } else if (c >= U'a' && c <= U'z' && ((mods & mods::kShift) != 0) != caps_lock) {
                    c = c - U'a' + U'A';
                }
                // the character already says what Shift did
                std::uint8_t m = plain ? 0 : mods;
                out = chr(c, m);
            }
    }
    return true;
}

void add_alt(std::vector<InputEvent>& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (auto* k = std::get_if<KeyInput>(&out[i])) k->key.modifiers |= mods::kAlt;
}

int mouse_button(int low) {
    switch (low) {
        case 0: return pc::button::kLeft;
        case 1: return pc::button::kMiddle;
        case 2: return pc::button::kRight;
        default: return 0;
    }
}

// A mouse report: button code (xterm's cb less 32), 1-based column and row, release flag.
bool mouse_event(int code, int x, int y, bool release, MouseInput& out) {
    out = MouseInput{};
    out.row = y > 0 ? y - 1 : 0;
    out.col = x > 0 ? x - 1 : 0;
    if (code & 4) out.modifiers |= mods::kShift;
    if (code & 8) out.modifiers |= mods::kAlt;
    if (code & 16) out.modifiers |= mods::kCtrl;
    int low = code & 3;
    if (code & 128) return false;  // buttons 8-11
    if (code & 64) {
        if (low > 1) return false;  // horizontal wheel
        out.kind = low == 0 ? MouseInput::Kind::WheelUp : MouseInput::Kind::WheelDown;
        return !release;
    }
    if (code & 32) {
        out.kind = MouseInput::Kind::Motion;
        out.button = mouse_button(low);
        return true;
    }
    if (release || low == 3) {
        out.kind = MouseInput::Kind::Release;
        out.button = release ? mouse_button(low) : 0;
        return true;
    }
    out.kind = MouseInput::Kind::Press;
    out.button = mouse_button(low);
    return true;
}

// Decodes one UTF-8 character; 0 bytes used when more are needed, -1 when invalid.
int utf8_decode(std::string_view in, char32_t& c) {
    auto b0 = static_cast<unsigned char>(in[0]);
    int len;
    char32_t min;
    if (b0 < 0x80) { c = b0; return 1; }
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; c = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; c = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; c = b0 & 0x07; min = 0x10000; }
    else return -1;
    for (int i = 1; i < len; ++i) {
        if (static_cast<std::size_t>(i) >= in.size()) return 0;
        auto b = static_cast<unsigned char>(in[i]);
        if ((b & 0xC0) != 0x80) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    return len;
}

// A single byte or character of text and what key it is.
bool text_key(char32_t c, KeyInput& out) {
    switch (c) {
        case 0x0D: out = key(Key::Enter); return true;
        case 0x0A: out = key(Key::Enter, mods::kCtrl); return true;
        case 0x09: out = key(Key::Tab); return true;
        case 0x08: case 0x7F: out = key(Key::Backspace); return true;
        case 0x00: out = chr(U'@', mods::kCtrl); return true;
        case 0x1B: out = key(Key::Esc); return true;
        case 0x1C: out = chr(U'\\', mods::kCtrl); return true;
        case 0x1D: out = chr(U']', mods::kCtrl); return true;
        case 0x1E: out = chr(U'^', mods::kCtrl); return true;
        case 0x1F: out = chr(U'_', mods::kCtrl); return true;
        default: break;
    }
    if (c < 0x20) {
        out = chr(static_cast<char32_t>(U'a' + c - 1), mods::kCtrl);
        return true;
    }
    if (c >= 0x80 && c < 0xA0) return false;  // C1 controls are not keys
    out = chr(c);
    return true;
}

}  // namespace

void InputDecoder::reset() {
    buffer_.clear();
    in_paste_ = false;
    paste_cr_ = false;
}

void InputDecoder::feed(std::string_view bytes, std::vector<InputEvent>& out) {
    buffer_.append(bytes);
    run(out, false);
}

void InputDecoder::timeout(std::vector<InputEvent>& out) {
    if (in_paste_) return;  // a paste ends only with its end mark
    run(out, true);
}

void InputDecoder::run(std::vector<InputEvent>& out, bool final) {
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        if (in_paste_) {
            buffer_.erase(0, pos);
            pos = 0;
            decode_paste(out);
            if (in_paste_) return;
            continue;
        }
        std::size_t used = 0;
        std::string_view rest(buffer_.data() + pos, buffer_.size() - pos);
        Step step = decode_one(rest, used, out, final);
        if (step == Step::NeedMore) break;
        if (used == 0) used = 1;  // always make progress on noise
        pos += used;
    }
    buffer_.erase(0, pos);
}

InputDecoder::Step InputDecoder::decode_one(std::string_view in, std::size_t& used,
                                            std::vector<InputEvent>& out, bool final) {
    if (in[0] == kEsc) return decode_escape(in, used, out, final);
    return decode_text(in, used, out, final);
}

InputDecoder::Step InputDecoder::decode_text(std::string_view in, std::size_t& used,
                                             std::vector<InputEvent>& out, bool final) {
    char32_t c = 0;
    int n = utf8_decode(in, c);
    if (n == 0) {
        if (!final) return Step::NeedMore;
        used = in.size();  // a cut-off character at the end is dropped
        return Step::Invalid;
    }
    if (n < 0) {
        used = 1;
        return Step::Invalid;
    }
    used = static_cast<std::size_t>(n);
    KeyInput k;
    if (text_key(c, k)) out.push_back(k);
    return Step::Done;
}

InputDecoder::Step InputDecoder::decode_escape(std::string_view in, std::size_t& used,
                                               std::vector<InputEvent>& out, bool final) {
    if (in.size() < 2) {
        if (!final) return Step::NeedMore;
        out.push_back(key(Key::Esc));
        used = 1;
        return Step::Done;
    }
    char c = in[1];
    if (c == '[') {
        Step s = decode_csi(in, used, out);
        if (s == Step::NeedMore && final) {
            if (in.size() == 2) {  // ESC [ and nothing after it: Alt-[
                out.push_back(chr(U'[', mods::kAlt));
                used = 2;
                return Step::Done;
            }
            used = in.size();  // a sequence cut short is dropped
            return Step::Invalid;
        }
        return s;
    }
    if (c == 'O') {
        Step s = decode_ss3(in, used, out);
        if (s == Step::NeedMore && final) {
            if (in.size() == 2) {
                out.push_back(chr(U'O', mods::kAlt));
                used = 2;
                return Step::Done;
            }
            used = in.size();
            return Step::Invalid;
        }
        return s;
    }
    if (expect_replies_ && (c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X')) {
        Step s = decode_string(in, used, out);
        if (s == Step::NeedMore && final) {
            // no end came: it was Alt with the letter after all, and what follows is typed
            std::size_t inner = 0;
            std::size_t first = out.size();
            Step t = decode_text(in.substr(1, 1), inner, out, true);
            add_alt(out, first);
            used = 2;
            return t;
        }
        return s;
    }
    if (c == kEsc) {
        // rxvt sends Alt with a cursor or function key as ESC before the key's sequence
        if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) {
            std::size_t inner = 0;
            std::size_t first = out.size();
            Step s = decode_escape(in.substr(1), inner, out, final);
            if (s == Step::NeedMore) return s;
            bool keys = false;
            for (std::size_t i = first; i < out.size(); ++i)
                keys = keys || std::holds_alternative<KeyInput>(out[i]);
            if (!keys && out.size() > first) {
                // a reply or mouse report right after a lone Esc: the Esc stands alone
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(first), key(Key::Esc));
            }
            add_alt(out, first + (keys ? 0 : 1));
            used = inner + 1;
            return s;
        }
        if (in.size() == 2 && !final) return Step::NeedMore;
        out.push_back(key(Key::Esc));
        used = 1;
        return Step::Done;
    }
    // Alt as an ESC prefix to a character or control byte
    std::size_t inner = 0;
    std::size_t first = out.size();
    Step s = decode_text(in.substr(1), inner, out, final);
    if (s == Step::NeedMore) return s;
    add_alt(out, first);
    used = inner + 1;
    return s;
}

InputDecoder::Step InputDecoder::decode_csi(std::string_view in, std::size_t& used,
                                            std::vector<InputEvent>& out) {
    if (in.size() < 3) return Step::NeedMore;
    // Linux console F1-F5: ESC [ [ A .. ESC [ [ E
    if (in[2] == '[') {
        if (in.size() < 4) return Step::NeedMore;
        used = 4;
        if (in[3] >= 'A' && in[3] <= 'E') {
            out.push_back(key(static_cast<Key>(static_cast<int>(Key::F1) + (in[3] - 'A'))));
            return Step::Done;
        }
        return Step::Invalid;
    }
    // X10 mouse: ESC [ M cb cx cy, each byte offset by 32
    if (in[2] == 'M') {
        if (in.size() < 6) return Step::NeedMore;
        used = 6;
        int cb = static_cast<unsigned char>(in[3]) - 32;
        int cx = static_cast<unsigned char>(in[4]) - 32;
        int cy = static_cast<unsigned char>(in[5]) - 32;
        if (cb < 0 || cx < 1 || cy < 1) return Step::Invalid;
        MouseInput m;
        if (mouse_event(cb, cx, cy, false, m)) out.push_back(m);
        return Step::Done;
    }
    Sequence s;
    Parse p = parse_sequence(in, 2, s, used, true, true);
    if (p == Parse::NeedMore) return Step::NeedMore;
    if (p == Parse::Invalid) return Step::Invalid;

    KeyInput k;
    auto emit_key = [&](int event_param) {
        k.action = action_from(s.sub(event_param, 1, 1));
        if (kitty_) {
            k.from_kitty = true;
            int bits = s.p(event_param, 1) - 1;
            k.kitty = static_cast<std::uint8_t>(bits > 0 ? bits : 0);
        }
        out.push_back(k);
    };

    if (s.prefix == '<') {
        if (s.final != 'M' && s.final != 'm') return Step::Invalid;
        MouseInput m;
        if (mouse_event(s.p(0, 0), s.p(1, 1), s.p(2, 1), s.final == 'm', m)) out.push_back(m);
        return Step::Done;
    }
    if (s.prefix == '?') {
        if (s.final == 'u') {
            out.push_back(ReplyInput{ReplyInput::Kind::KittyFlags, s.p(0, 0), 0});
        } else if (s.final == 'c') {
            out.push_back(ReplyInput{ReplyInput::Kind::DeviceAttributes, s.p(0, 0), 0});
        } else if (s.final == 'y' && s.intermediate == '$') {
            out.push_back(ReplyInput{ReplyInput::Kind::ModeReport, s.p(0, 0), s.p(1, 0)});
        }
        return Step::Done;
    }
    if (s.prefix != 0) return Step::Done;  // DA2 and the like: nothing we use
    if (s.intermediate != 0) return Step::Done;

    std::uint8_t mods = mods_from_param(s.p(1, 1));
    switch (s.final) {
        case '~': {
            int n = s.p(0, 0);
            if (n == 200) {
                in_paste_ = true;
                paste_cr_ = false;
                return Step::Done;
            }
            if (n == 27 && s.has(2)) {  // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
                std::vector<InputEvent> tmp;
                KeyInput t;
                char32_t c = static_cast<char32_t>(s.p(2, 0));
                if (c <= 0x10FFFF && text_key(c, t)) {
                    t.key.modifiers |= mods;
                    if (t.key.key == Key::Char && (mods & (mods::kCtrl | mods::kAlt)) == 0)
                        t.key.modifiers = 0;
                    out.push_back(t);
                }
                return Step::Done;
            }
            if (tilde_key(n, k, mods)) emit_key(1);
            return Step::Done;
        }
        case '$': case '^': case '@': {  // rxvt: Shift, Ctrl, Ctrl+Shift on the tilde keys
            if (!s.has(0)) return Step::Done;
            std::uint8_t m = s.final == '$'   ? mods::kShift
                             : s.final == '^' ? mods::kCtrl
                                              : static_cast<std::uint8_t>(mods::kCtrl | mods::kShift);
            if (tilde_key(s.p(0, 0), k, m)) out.push_back(k);
            return Step::Done;
        }
        case 'a': case 'b': case 'c': case 'd': {  // rxvt Shift with a cursor key
            static constexpr Key kKeys[] = {Key::Up, Key::Down, Key::Right, Key::Left};
            out.push_back(key(kKeys[s.final - 'a'], mods::kShift));
            return Step::Done;
        }
        case 'Z':
            out.push_back(key(Key::Tab, static_cast<std::uint8_t>(mods | mods::kShift)));
            return Step::Done;
        case 'I': case 'O':
            if (s.count == 0) {
                out.push_back(FocusInput{s.final == 'I'});
                return Step::Done;
            }
            return Step::Done;
        case 'u':
            // also tmux's extended keys and xterm's formatOtherKeys; only the kitty protocol
            // vouches for the lock state
            if (kitty_key(s, k)) emit_key(1);
            return Step::Done;
        case 't':
            if (s.p(0, 0) == 8 && s.has(1) && s.has(2))
                out.push_back(ReplyInput{ReplyInput::Kind::WindowSize, s.p(1, 0), s.p(2, 0)});
            return Step::Done;
        default:
            if (letter_key(s.final, k, mods)) emit_key(1);
            return Step::Done;
    }
}

InputDecoder::Step InputDecoder::decode_ss3(std::string_view in, std::size_t& used,
                                            std::vector<InputEvent>& out) {
    if (in.size() < 3) return Step::NeedMore;
    Sequence s;
    Parse p = parse_sequence(in, 2, s, used, false, false);
    if (p == Parse::NeedMore) return Step::NeedMore;
    if (p == Parse::Invalid || s.intermediate != 0) return Step::Invalid;
    // modifiers as SS3 1;5P (PuTTY, xterm) or the older SS3 5P
    int mp = s.count >= 2 ? s.p(1, 1) : s.p(0, 1);
    std::uint8_t mods = mods_from_param(mp);
    KeyInput k;
    if (s.final >= 'a' && s.final <= 'd') {  // rxvt Ctrl with a cursor key
        static constexpr Key kKeys[] = {Key::Up, Key::Down, Key::Right, Key::Left};
        out.push_back(key(kKeys[s.final - 'a'], mods::kCtrl));
        return Step::Done;
    }
    if (letter_key(s.final, k, mods) || keypad_key(s.final, k, mods)) out.push_back(k);
    return Step::Done;
}

InputDecoder::Step InputDecoder::decode_string(std::string_view in, std::size_t& used,
                                               std::vector<InputEvent>& out) {
    // ESC P / ] / _ / ^ / X ... ended by ST (ESC \) or, for OSC, BEL
    std::size_t end = std::string_view::npos, after = 0;
    for (std::size_t i = 2; i < in.size(); ++i) {
        if (in[i] == '\a') { end = i; after = i + 1; break; }
        if (in[i] == kEsc) {
            if (i + 1 >= in.size()) break;
            if (in[i + 1] == '\\') { end = i; after = i + 2; break; }
            used = i;  // an ESC that does not end the string starts something new
            return Step::Invalid;
        }
        if (i > kMaxString) {
            used = i;
            return Step::Invalid;
        }
    }
    if (end == std::string_view::npos) return Step::NeedMore;
    used = after;
    std::string_view body = in.substr(2, end - 2);
    if (in[1] == 'P' && body.substr(0, 3) == "1+r") {
        // XTGETTCAP answer: names in hex; RGB (524742) or Tc (5463) mean 24-bit colour
        std::string_view rest = body.substr(3);
        std::string name(rest.substr(0, rest.find('=')));
        for (auto& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 32 : ch);
        if (name == "524742" || name == "5463")
            out.push_back(ReplyInput{ReplyInput::Kind::TrueColor, 0, 0});
    }
    return Step::Done;
}

void InputDecoder::decode_paste(std::vector<InputEvent>& out) {
    std::size_t pos = 0;
    auto typed = [&](KeyInput k) {
        k.pasted = true;
        out.push_back(k);
    };
    while (pos < buffer_.size()) {
        char b = buffer_[pos];
        if (b == kEsc) {
            std::string_view rest(buffer_.data() + pos, buffer_.size() - pos);
            if (rest.substr(0, kPasteEnd.size()) == kPasteEnd) {
                pos += kPasteEnd.size();
                in_paste_ = false;
                break;
            }
            if (kPasteEnd.substr(0, rest.size()) == rest) break;  // the end mark may follow
            ++pos;  // escape sequences inside a paste are not obeyed
            continue;
        }
        char32_t c = 0;
        int n = utf8_decode(std::string_view(buffer_.data() + pos, buffer_.size() - pos), c);
        if (n == 0) break;  // rest of the character still to come
        if (n < 0) {
            ++pos;
            continue;
        }
        pos += static_cast<std::size_t>(n);
        bool was_cr = paste_cr_;
        paste_cr_ = c == '\r';
        if (c == '\r') {
            typed(key(Key::Enter));
        } else if (c == '\n') {
            if (!was_cr) typed(key(Key::Enter));
        } else if (c == '\t') {
            typed(key(Key::Tab));
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            typed(chr(c));
        }
    }
    buffer_.erase(0, pos);
}

}  // namespace tessaro::console::terminal
