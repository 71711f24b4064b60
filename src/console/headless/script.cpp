#include "console/headless/script.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>

#include "pc/case_fold.h"
#include "pc/cp437.h"
#include "pc/mouse.h"
#include "pc/video.h"

namespace tessaro::console {
namespace {

using pc::iequals;

constexpr int kMaxTicks = 100'000'000;

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Takes the next whitespace-separated word off the front of `s`.
std::string_view take_word(std::string_view& s) {
    s = trim(s);
    std::size_t n = 0;
    while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
    std::string_view word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

bool take_int(std::string_view& s, int min, int max, int& out) {
    const std::string_view word = take_word(s);
    if (word.empty()) return false;
    int v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// A double-quoted string with \" and \\ escapes, followed by nothing but blanks.
bool take_quoted(std::string_view& s, std::string& out, std::string& error) {
    s = trim(s);
    if (s.empty() || s.front() != '"') {
        error = "a text in double quotes is wanted";
        return false;
    }
    out.clear();
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= s.size()) {
            error = "the text has no closing quote";
            return false;
        }
        const char c = s[i];
        if (c == '"') break;
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\')) {
                error = "only \\\" and \\\\ may follow a backslash";
                return false;
            }
            out += s[++i];
        } else {
            out += c;
        }
    }
    s.remove_prefix(i + 1);
    return true;
}

bool decode_utf8(std::string_view s, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        std::size_t n = 0;
        if (!pc::next_utf8(s, i, c, n)) return false;
        out.push_back(c);
        i += n;
    }
    return true;
}

bool is_lock(Key k) { return k == Key::ScrollLock || k == Key::NumLock || k == Key::CapsLock; }

bool parse_button(std::string_view word, int& mask) {
    if (iequals(word, "left")) mask = pc::button::kLeft;
    else if (iequals(word, "right")) mask = pc::button::kRight;
    else if (iequals(word, "middle")) mask = pc::button::kMiddle;
    else return false;
    return true;
}

bool parse_cell(std::string_view& rest, ScriptCommand& cmd, std::string& error) {
    if (!take_int(rest, 0, pc::VideoAdapter::kMaxRows - 1, cmd.row) ||
        !take_int(rest, 0, pc::VideoAdapter::kColumns - 1, cmd.col)) {
        error = "a row (0-49) and a column (0-79) are wanted";
        return false;
    }
    return true;
}

// A quoted, non-empty UTF-8 text for `command`'s argument.
bool take_quoted_text(std::string_view& rest, const char* command, std::vector<char32_t>& chars,
                      std::string& error) {
    std::string text;
    if (!take_quoted(rest, text, error)) return false;
    if (!decode_utf8(text, chars)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    if (chars.empty()) {
        error = std::string(command) + " needs some text";
        return false;
    }
    return true;
}

bool parse_arguments(std::string_view word, std::string_view& rest, ScriptCommand& cmd,
                     std::string& error) {
    using K = ScriptCommand::Kind;
    if (iequals(word, "key")) {
        cmd.kind = K::Key;
        for (std::string_view name = take_word(rest); !name.empty(); name = take_word(rest)) {
            auto ev = key_from_name(name);
            if (!ev) {
                error = "unknown key name \"" + std::string(name) + "\"";
                return false;
            }
            if (!is_lock(ev->key) && !key_word(*ev) && !untypable(*ev)) {
                error = "no key of a PC keyboard gives \"" + std::string(name) + "\"";
                return false;
            }
            cmd.keys.push_back(*ev);
        }
        if (cmd.keys.empty()) {
            error = "key needs at least one key name";
            return false;
        }
        return true;
    }
    if (iequals(word, "type")) {
        cmd.kind = K::Type;
        std::vector<char32_t> chars;
        if (!take_quoted_text(rest, "type", chars, error)) return false;
        for (char32_t c : chars) {
            const KeyEvent ev{Key::Char, c, 0};
            // A character no key types is typed all the same: the system refuses it.
            if (c < 0x20 || (!key_word(ev) && !untypable(ev))) {
                std::string shown;
                pc::append_utf8(shown, c);
                error = "no key of a PC keyboard types \"" + shown + "\"";
                return false;
            }
            cmd.keys.push_back(ev);
        }
        return true;
    }
    if (iequals(word, "tick")) {
        cmd.kind = K::Tick;
        if (!take_int(rest, 1, kMaxTicks, cmd.count)) {
            error = "tick needs a count of ticks from 1 to 100000000";
            return false;
        }
        return true;
    }
    if (iequals(word, "mouse") || iequals(word, "click")) {
        cmd.kind = iequals(word, "mouse") ? K::Mouse : K::Click;
        return parse_cell(rest, cmd, error);
    }
    if (iequals(word, "press") || iequals(word, "release")) {
        cmd.kind = iequals(word, "press") ? K::Press : K::Release;
        if (!parse_button(take_word(rest), cmd.button)) {
            error = "a button is wanted: left, right or middle";
            return false;
        }
        return true;
    }
    if (iequals(word, "wheel")) {
        cmd.kind = K::Wheel;
        const std::string_view dir = take_word(rest);
        const bool up = iequals(dir, "up");
        if (!up && !iequals(dir, "down")) {
            error = "wheel needs a direction: up or down";
            return false;
        }
        int n = 1;
        if (!trim(rest).empty() && (!take_int(rest, 1, 1000, n) || !trim(rest).empty())) {
            error = "wheel takes a count of notches from 1 to 1000";
            return false;
        }
        cmd.count = up ? -n : n;
        return true;
    }
    if (iequals(word, "screen")) {
        cmd.kind = K::Screen;
        return true;
    }
    if (iequals(word, "sounds")) {
        cmd.kind = K::Sounds;
        return true;
    }
    if (iequals(word, "attrs")) {
        cmd.kind = K::Attrs;
        if (!take_int(rest, 0, pc::VideoAdapter::kMaxRows - 1, cmd.row)) {
            error = "attrs needs a row (0-49)";
            return false;
        }
        return true;
    }
    if (iequals(word, "cursor")) {
        cmd.kind = K::Cursor;
        return true;
    }
    if (iequals(word, "expect")) {
        std::string_view after = rest;
        if (iequals(take_word(after), "cursor")) {
            cmd.kind = K::ExpectCursor;
            rest = after;
            std::string_view look = rest;
            if (iequals(take_word(look), "off")) {
                cmd.hidden = true;
                rest = look;
                return true;
            }
            if (!parse_cell(rest, cmd, error)) {
                error = "expect cursor needs a row (0-49) and a column (0-79), or off";
                return false;
            }
            return true;
        }
        cmd.kind = K::Expect;
        if (!parse_cell(rest, cmd, error)) return false;
        std::vector<char32_t> chars;
        if (!take_quoted_text(rest, "expect", chars, error)) return false;
        for (char32_t c : chars) {
            std::uint8_t b = 0;
            if (!pc::unicode_to_cp437(c, b)) {
                std::string shown;
                pc::append_utf8(shown, c);
                error = "code page 437 has no \"" + shown + "\"";
                return false;
            }
            cmd.text += static_cast<char>(b);
        }
        if (cmd.col + static_cast<int>(cmd.text.size()) > pc::VideoAdapter::kColumns) {
            error = "the text runs past column 79";
            return false;
        }
        return true;
    }
    error = "unknown command \"" + std::string(word) + "\"";
    return false;
}

class TextScript final : public ScriptSource {
public:
    TextScript(std::vector<ScriptCommand> commands, int skip) : commands_(std::move(commands)) {
        while (next_ < commands_.size() && commands_[next_].line <= skip) ++next_;
        taken_ = skip;
    }
    std::optional<ScriptCommand> next() override {
        if (next_ >= commands_.size()) return std::nullopt;
        taken_ = commands_[next_].line;
        return commands_[next_++];
    }
    int lines_taken() const override { return taken_; }

private:
    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    int taken_ = 0;
};

class FdScript final : public ScriptSource {
public:
    explicit FdScript(int fd) : fd_(fd) {}
    std::optional<ScriptCommand> next() override {
        std::string line;
        while (read_line(line)) {
            ++taken_;
            std::string error;
            auto cmd = parse_script_line(line, taken_, error);
            if (cmd) return cmd;
            if (!error.empty()) throw ScriptError{error};
        }
        return std::nullopt;
    }
    int lines_taken() const override { return taken_; }

private:
    // One byte at a time: nothing past the line is taken from the descriptor.
    bool read_line(std::string& line) {
        line.clear();
        if (eof_) return false;
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                eof_ = true;
                return !line.empty();
            }
            if (c == '\n') return true;
            line += c;
        }
    }
    int fd_;
    int taken_ = 0;
    bool eof_ = false;
};

}  // namespace

bool ScriptCommand::input() const {
    switch (kind) {
        case Kind::Screen:
        case Kind::Attrs:
        case Kind::Expect:
        case Kind::Sounds:
        case Kind::Cursor:
        case Kind::ExpectCursor:
            return false;
        default:
            return true;
    }
}

std::optional<ScriptCommand> parse_script_line(std::string_view line, int line_number,
                                               std::string& error) {
    error.clear();
    std::string_view rest = trim(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    const std::string_view word = take_word(rest);
    ScriptCommand cmd;
    cmd.line = line_number;
    std::string why;
    if (parse_arguments(word, rest, cmd, why)) {
        if (trim(rest).empty()) return cmd;
        why = "unexpected \"" + std::string(trim(rest)) + "\" at the end of the line";
    }
    error = "script line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
}

std::unique_ptr<ScriptSource> script_from_text(std::string_view text, int skip_lines) {
    std::vector<ScriptCommand> commands;
    int number = 0;
    while (!text.empty() || number == 0) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++number;
        std::string error;
        auto cmd = parse_script_line(line, number, error);
        if (cmd) commands.push_back(std::move(*cmd));
        else if (!error.empty()) throw ScriptError{error};
        if (text.empty()) break;
    }
    return std::make_unique<TextScript>(std::move(commands), skip_lines);
}

std::unique_ptr<ScriptSource> script_from_fd(int fd) { return std::make_unique<FdScript>(fd); }

}  // namespace tessaro::console
