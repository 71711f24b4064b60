#include "ui/prompt_bar.h"

#include <algorithm>

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"

namespace tessaro::ui {

namespace {

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

struct PromptSet {
    const std::vector<int>& rows;
    const std::vector<int>& cols;
    const std::vector<std::string>& texts;
    int n() const { return static_cast<int>(texts.size()); }
    // The prompt under the pointer (1-based), 0 for none.
    int under(long row, long col) const {
        for (int i = 0; i < n(); ++i) {
            int last = cols[i] + static_cast<int>(texts[i].size()) - 1;
            if (row == rows[i] && col >= cols[i] && col <= last) return i + 1;
        }
        return 0;
    }
};

}  // namespace

int hot_letter(const std::string& prompt) {
    auto p = prompt.find_first_not_of(' ');
    return p == std::string::npos ? 0 : upper(static_cast<unsigned char>(prompt[p]));
}

int M_PROMPT(Toolkit& tk, bool exceptions, int initial, const std::vector<int>& rows,
             const std::vector<int>& columns, const std::vector<std::string>& prompts,
             std::optional<int> attribute, const std::optional<PromptMessages>& messages) {
    auto& lib = tk.lib;
    std::size_t count = std::min({rows.size(), columns.size(), prompts.size()});
    if (count == 0) return 0;
    std::vector<int> r(rows.begin(), rows.begin() + count), c(columns.begin(), columns.begin() + count);
    std::vector<std::string> t(prompts.begin(), prompts.begin() + count);
    PromptSet set{r, c, t};
    int n = set.n();

    long fore, high;
    if (!attribute || *attribute == -1) {
        fore = extlib::STANDARD(lib);
        high = extlib::ENHANCED(lib);
    } else {
        fore = *attribute;
        high = extlib::ROLOC(lib, *attribute);
    }
    auto draw = [&](int i, long attr) { extlib::PRINT(lib, r[i - 1], c[i - 1], t[i - 1], attr); };
    auto show_message = [&](int i) {
        if (!messages || i < 1 || i > static_cast<int>(messages->texts.size())) return;
        long width = extlib::MAXCOL(lib) + 1;
        const std::string& m = messages->texts[i - 1];
        // Centred over the whole width (cut to its middle when longer).
        std::string line(static_cast<std::size_t>(width), ' ');
        if (static_cast<long>(m.size()) <= width) {
            line.replace(static_cast<std::size_t>((width - static_cast<long>(m.size())) / 2), m.size(), m);
        } else {
            line = m.substr(static_cast<std::size_t>((static_cast<long>(m.size()) - width) / 2),
                            static_cast<std::size_t>(width));
        }
        extlib::PRINT(lib, messages->row, 0, line, extlib::STANDARD(lib));
    };

    int current = std::clamp(initial, 1, n);
    {
        extlib::ScopedPointer hidden(lib, false);
        for (int i = 1; i <= n; ++i) draw(i, fore);
        draw(current, high);
        show_message(current);
    }

    // As in the list windows, the highlight follows the pointer only when the pointer moves
    // (or a button is pressed over a prompt): a pointer resting over the prompts, where the
    // driver put it before the user touched the mouse, must not take the highlight back from
    // the keys.
    long pointer_row = extlib::M_ROW(lib), pointer_col = extlib::M_COL(lib);
    for (;;) {
        int k = static_cast<int>(extlib::WAITKEY(lib));
        int previous = current;
        bool chosen = false;
        switch (k) {
            case key::kEsc:
                return 0;
            case key::kUp:
            case key::kLeft:
                current = current == 1 ? n : current - 1;
                break;
            case key::kDown:
            case key::kRight:
                current = current == n ? 1 : current + 1;
                break;
            case key::kHome:
                current = 1;
                break;
            case key::kEnd:
                current = n;
                break;
            case key::kEnter:
            case key::kPgUp:
            case key::kPgDn:
                return current;
            case 0: {
                const long row = extlib::M_ROW(lib), col = extlib::M_COL(lib);
                const bool moved = row != pointer_row || col != pointer_col;
                pointer_row = row;
                pointer_col = col;
                int p = set.under(row, col);
                bool left = extlib::_ISBUTTON(lib, 0);
                if (p > 0 && (moved || left)) {
                    current = p;
                    chosen = left;
                } else if (exceptions && left) {
                    extlib::PUTKEY(lib, key::kEsc);
                    return prompt_result::kClickElsewhere;
                }
                break;
            }
            default:
                if (k >= 33 && k <= 127) {
                    for (int i = 1; i <= n; ++i) {
                        if (hot_letter(t[i - 1]) == upper(k)) {
                            current = i;
                            chosen = true;
                            break;
                        }
                    }
                }
                break;
        }
        if (current != previous) {
            {
                extlib::ScopedPointer hidden(lib, false);
                draw(previous, fore);
                draw(current, high);
            }
            show_message(current);
        }
        if (exceptions && k == key::kLeft) return prompt_result::kLeft;
        if (exceptions && k == key::kRight) return prompt_result::kRight;
        if (chosen) return current;
    }
}

}  // namespace tessaro::ui
