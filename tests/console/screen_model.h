// Just enough of a terminal for what the renderer sends, read back into rows of cells: text,
// CR LF, absolute and forward cursor moves, erase display, erase to the line's end (EL) and
// of n cells (ECH) in the colours in force, as a terminal that erases in the current
// background does, the cursor shown or hidden, and the foreground and background colours SGR
// leaves in force; every other sequence and string (DCS, OSC, APC) is read and ignored. Fed
// whatever a program wrote, in pieces of any size.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tessaro::testing {

class ScreenModel {
  public:
    ScreenModel(int rows, int cols) { resize(rows, cols); }
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        cells_.assign(static_cast<std::size_t>(rows * cols), " ");
        backgrounds_.assign(static_cast<std::size_t>(rows * cols), "");
        foregrounds_.assign(static_cast<std::size_t>(rows * cols), "");
        row_ = col_ = 0;
    }
    void feed(const std::string& bytes) {
        for (char ch : bytes) step(static_cast<unsigned char>(ch));
    }
    // What a cell shows: its character as UTF-8, " " for a blank.
    const std::string& cell(int r, int c) const { return cells_[index(r, c)]; }
    std::string row(int r) const {
        std::string s;
        for (int c = 0; c < cols_; ++c) s += cells_[index(r, c)];
        return s;
    }
    std::string text() const {
        std::string s;
        for (int r = 0; r < rows_; ++r) s += row(r) + "\n";
        return s;
    }
    // The colours a cell was last drawn or erased with ("" when not drawn since the last
    // clear): "default", the 24-bit components or the 256-colour index each followed by a
    // comma, or the 16-colour SGR number (30-37, 90-97 foreground; 40-47, 100-107 background).
    const std::string& background(int r, int c) const { return backgrounds_[index(r, c)]; }
    const std::string& foreground(int r, int c) const { return foregrounds_[index(r, c)]; }
    // The row and column (in cells) where `needle` starts, or false.
    bool find(const std::string& needle, int& at_row, int& at_col) const {
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < cols_; ++c) {
                std::string s;
                for (int k = c; k < cols_ && s.size() < needle.size(); ++k) s += cells_[index(r, k)];
                if (s.compare(0, needle.size(), needle) == 0) {
                    at_row = r;
                    at_col = c;
                    return true;
                }
            }
        }
        return false;
    }
    bool contains(const std::string& needle) const {
        int r, c;
        return find(needle, r, c);
    }
    // Where the terminal's cursor is, and whether it is shown (DECTCEM, ESC [ ? 25 h / l).
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }
    bool cursor_visible() const { return cursor_visible_; }

  private:
    enum class State { Text, Escape, Csi, String, StringEscape };
    std::size_t index(int r, int c) const { return static_cast<std::size_t>(r * cols_ + c); }
    void step(unsigned char b) {
        switch (state_) {
            case State::Text:
                if (b == 0x1b) {
                    state_ = State::Escape;
                } else if (b == '\r') {
                    col_ = 0;
                } else if (b == '\n') {
                    if (row_ < rows_ - 1) ++row_;
                } else if (b >= 0x20) {
                    glyph_ += static_cast<char>(b);
                    if (utf8_complete()) put();
                }
                break;
            case State::Escape:
                if (b == '[') {
                    state_ = State::Csi;
                    params_.clear();
                } else if (b == 'P' || b == ']' || b == '_') {
                    state_ = State::String;
                } else {
                    state_ = State::Text;
                }
                break;
            case State::Csi:
                if (b >= 0x40 && b <= 0x7e) {
                    csi(static_cast<char>(b));
                    state_ = State::Text;
                } else {
                    params_ += static_cast<char>(b);
                }
                break;
            case State::String:
                if (b == 0x1b) state_ = State::StringEscape;
                if (b == 0x07) state_ = State::Text;
                break;
            case State::StringEscape:
                state_ = b == '\\' ? State::Text : State::String;
                break;
        }
    }
    bool utf8_complete() const {
        auto lead = static_cast<unsigned char>(glyph_[0]);
        std::size_t want = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        return glyph_.size() >= want;
    }
    void put() {
        if (row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < cols_) {
            cells_[index(row_, col_)] = glyph_;
            backgrounds_[index(row_, col_)] = background_;
            foregrounds_[index(row_, col_)] = foreground_;
        }
        if (col_ < cols_ - 1) ++col_;
        glyph_.clear();
    }
    void csi(char final) {
        if (params_ == "?25" && (final == 'h' || final == 'l')) {
            cursor_visible_ = final == 'h';
            return;
        }
        if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' ||
                                 params_[0] == '='))
            return;  // other private modes
        std::vector<int> p;
        std::stringstream ss(params_);
        std::string part;
        while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
        switch (final) {
            case 'H':
                row_ = std::min(arg(0, 1), rows_) - 1;
                col_ = std::min(arg(1, 1), cols_) - 1;
                break;
            case 'C':
                col_ = std::min(col_ + arg(0, 1), cols_ - 1);
                break;
            case 'J':
                if (arg(0, 0) == 2) resize(rows_, cols_);
                break;
            case 'K':
                if (arg(0, 0) == 0) erase(cols_ - col_);
                break;
            case 'X':
                erase(arg(0, 1));
                break;
            case 'm':
                sgr(p.empty() ? std::vector<int>{0} : p);
                break;
            default:
                break;
        }
    }
    // Blanks in the colours in force from the cursor on; the cursor stays.
    void erase(int n) {
        if (row_ < 0 || row_ >= rows_) return;
        for (int c = col_; c < col_ + n && c < cols_; ++c) {
            cells_[index(row_, c)] = " ";
            backgrounds_[index(row_, c)] = background_;
            foregrounds_[index(row_, c)] = foreground_;
        }
    }
    void sgr(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == 0) {
                background_ = foreground_ = "default";
            } else if ((p[i] == 38 || p[i] == 48) && i + 1 < p.size()) {
                const std::size_t n = p[i + 1] == 5 ? 1 : 3;  // 256 colours or 24-bit
                std::string colour;
                for (std::size_t k = i + 2; k < i + 2 + n && k < p.size(); ++k)
                    colour += std::to_string(p[k]) + ",";
                (p[i] == 48 ? background_ : foreground_) = colour;
                i += 1 + n;
            } else if ((p[i] >= 40 && p[i] <= 47) || (p[i] >= 100 && p[i] <= 107)) {
                background_ = std::to_string(p[i]);
            } else if ((p[i] >= 30 && p[i] <= 37) || (p[i] >= 90 && p[i] <= 97)) {
                foreground_ = std::to_string(p[i]);
            } else if (p[i] == 39) {
                foreground_ = "default";
            } else if (p[i] == 49) {
                background_ = "default";
            }
        }
    }

    int rows_ = 0, cols_ = 0, row_ = 0, col_ = 0;
    bool cursor_visible_ = true;
    std::vector<std::string> cells_, backgrounds_, foregrounds_;
    std::string background_ = "default", foreground_ = "default";
    State state_ = State::Text;
    std::string params_, glyph_;
};

}  // namespace tessaro::testing
