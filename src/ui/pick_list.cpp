#include "ui/pick_list.h"

#include <algorithm>

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/list_window.h"

namespace tessaro::ui {

namespace {

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The caller's array as it is.
class ArrayItems final : public PickItems {
public:
    explicit ArrayItems(const std::vector<std::string>& items) : items_(items) {}
    int count() const override { return static_cast<int>(items_.size()); }
    std::string line(int e) const override { return items_[static_cast<std::size_t>(e - 1)]; }
    char lead(int e) const override {
        const std::string& s = items_[static_cast<std::size_t>(e - 1)];
        const auto p = s.find_first_not_of(' ');
        return p == std::string::npos ? '\0' : s[p];
    }
    int longest() const override {
        int n = 0;
        for (const auto& s : items_) {
            const auto end = s.find('\0');
            n = std::max(n, static_cast<int>(end == std::string::npos ? s.size() : end));
        }
        return n;
    }

private:
    const std::vector<std::string>& items_;
};

class PickList final : public ListWindow {
public:
    PickList(Toolkit& tk, Rect& caller, const PickItems& items)
        : ListWindow(tk, caller, false), items_(items), plen_(items.count()) {}

    int choose(std::optional<int> attribute) {
        if (plen_ < 1) return refuse(result::kEmptyList);
        set_colours(attribute);
        if (setting(slot::kResume) == 1) {
            start_ = static_cast<int>(setting(slot::kFirstElement));
            active_ = static_cast<int>(setting(slot::kActiveLine));
        }
        shadow_ = shadow_extent(setting(slot::kShadowPosition));
        build_control(setting(slot::kVerticalArrows) == 1, setting(slot::kSideArrows) == 1);
        if (w_.bottom - w_.top - 3 < 1) return refuse(result::kNoRoomForLines);
        if (width() < minwidth_) return refuse(result::kNarrowerThanStrip);
        if (plen_ < w_.bottom - w_.top - 3) w_.bottom = w_.top + plen_ + 3;
        if (!inside_area()) return refuse(result::kOutsideArea);
        int lines = w_.bottom - w_.top - 3;
        start_ = std::max(start_, 1);
        active_ = std::max(active_, 1);
        if (start_ + lines - 1 > plen_) {
            start_ = plen_ - lines + 1;
            active_ = lines;
        }
        active_ = std::min(active_, lines);
        extlib::CSROFF(tk_.lib);
        open();
        Ending ending = run();
        finish();
        set_setting(tk_, slot::kFirstElement, start_);
        int r = ending == Ending::Chosen ? start_ + active_ - 1
                : ending == Ending::Esc  ? result::kEsc
                                         : result::kClickOutside;
        if (ending == Ending::ClickOutside) set_setting(tk_, slot::kEndedOutside, 1);
        set_setting(tk_, slot::kResult, ending == Ending::Chosen ? result::kChosen : r);
        return r;
    }

private:
    int refuse(int code) {
        set_setting(tk_, slot::kResult, code);
        return code;
    }
    bool arrows() const { return setting(slot::kVerticalArrows) != 0; }

    // The length of the longest element, found when first needed.
    int promlen() {
        if (promlen_ < 0) promlen_ = items_.longest();
        return promlen_;
    }
    int highlighted() const { return start_ + active_ - 1; }

    std::string line_text(int i) const override {
        int e = start_ + i - 1;
        return e >= 1 && e <= plen_ ? items_.line(e) : std::string();
    }
    int capacity() const override { return static_cast<int>(extlib::MAXROW(tk_.lib)) + 1 - 3; }
    std::string normal_status() const override {
        std::optional<std::string> text = items_.status(highlighted());
        return text ? *text : extlib::M_TITLE(tk_.lib);
    }
    std::string status_line(std::string_view text) const override {
        return pad_or_cut(text, width() - minwidth_) + control_;
    }
    std::vector<HotSpot> hot_spots() const override {
        return pick_list_hot_spots(tk_.runtime.variables().get(shared::kInhelp));
    }
    // The frame's title, when the caller gives one, centred between blanks on the top border.
    void draw_decorations() override {
        ListWindow::draw_decorations();
        const std::string title = items_.title(width() - 4);
        if (title.empty()) return;
        const std::string shown = " " + title + " ";
        const int col = w_.left + 1 + (width() - static_cast<int>(shown.size())) / 2;
        extlib::ScopedPointer hidden(tk_.lib, false);
        extlib::PRINT(tk_.lib, w_.top, col, shown, color_);
    }
    // The status line stays as drawn while the list runs, unless the caller has something to
    // say of each element; a redraw renews the separator.
    void on_redraw() override {
        std::string frame = extlib::M_FRAME(tk_.lib);
        char bar = frame.size() >= 6 ? frame[5] : '\xCD';
        extlib::PRINT(tk_.lib, w_.bottom - 2, w_.left + 1, std::string(width(), bar), color_);
        if (items_.status(highlighted())) show_status(normal_status());
    }
    void on_highlight_moved() override {
        if (items_.status(highlighted())) show_status(normal_status());
    }

    bool on_up() override { return arrows() && line_up(); }
    bool on_down() override { return arrows() && line_down(); }
    bool on_left() override {
        if (offset_ == 1) {
            squeak();
        } else {
            --offset_;
            draw_all();
        }
        return true;
    }
    bool on_right() override {
        if (offset_ >= promlen() - width() + 1) {
            squeak();
        } else {
            ++offset_;
            draw_all();
        }
        return true;
    }
    bool on_first() override {
        if (!arrows()) return false;
        start_ = 1;
        active_ = 1;
        draw_all();
        return true;
    }
    bool on_last() override {
        if (!arrows()) return false;
        start_ = plen_ - alen_ + 1;
        active_ = alen_;
        draw_all();
        return true;
    }
    bool on_page_up() override {
        if (!arrows()) return false;
        if (start_ == 1) {
            squeak();
            return true;
        }
        if (start_ <= alen_ + 1) {
            start_ = 1;
            active_ = 1;
        } else {
            start_ -= alen_;
        }
        pause_and_redraw();
        return true;
    }
    bool on_page_down() override {
        if (!arrows()) return false;
        int last_page = plen_ - alen_ + 1;
        if (start_ == last_page) {
            squeak();
            return true;
        }
        if (start_ + alen_ > last_page) {
            start_ = last_page;
            active_ = alen_;
        } else {
            start_ += alen_;
        }
        pause_and_redraw();
        return true;
    }
    // So that a held key does not race through the list.
    void pause_and_redraw() {
        extlib::WAITKEY(tk_.lib, 2);
        draw_all();
    }

    bool on_other(int k, bool) override {
        if (k == 0) return false;
        if (!arrows()) return true;
        if (k < 1 || k > 255) return true;
        int letter = upper(k);
        auto matches = [&](int e) {
            const char c = items_.lead(e);
            return c != '\0' && upper(static_cast<unsigned char>(c)) == letter;
        };
        int found = 0;
        for (int e = highlighted() + 1; e <= plen_ && !found; ++e) {
            if (matches(e)) found = e;
        }
        for (int e = 1; e <= plen_ && !found; ++e) {
            if (matches(e)) found = e;
        }
        if (!found) return true;
        if (found + alen_ - 1 > plen_) {
            start_ = plen_ - alen_ + 1;
            active_ = found - start_ + 1;
        } else {
            start_ = found;
            active_ = 1;
        }
        if (setting(slot::kLetterChooses) == 1) tk_.runtime.keyboard().stuff_code(key::kEnter);
        draw_all();
        return true;
    }

    bool append_line() override { return start_ + alen_ - 1 < plen_; }
    bool prepend_line() override {
        if (start_ <= 1) return false;
        --start_;
        return true;
    }
    void dropped_first_line() override { ++start_; }
    // Only the column the widening uncovered is written, unless the view must move back.
    void widened() override {
        if (offset_ >= promlen() - width() + 2 && offset_ > 1) {
            --offset_;
            draw_lines(false);
            return;
        }
        int pos = offset_ + width() - 1;  // 1-based character shown in column right - 1
        for (int i = 1; i <= alen_; ++i) {
            std::string text = line_text(i);
            char c = pos >= 1 && pos <= static_cast<int>(text.size()) ? text[pos - 1] : ' ';
            extlib::PRINT(tk_.lib, data_row(i), w_.right - 1, std::string(1, c), color_, 1);
        }
    }

    const PickItems& items_;
    int plen_;
    int start_ = 1;
    int promlen_ = -1;
};

}  // namespace

char PickItems::lead(int e) const {
    const std::string s = line(e);
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? '\0' : s[p];
}

int MX_CHOICE(Toolkit& tk, Rect& window, const PickItems& items, std::optional<int> attribute) {
    PickList list(tk, window, items);
    return list.choose(attribute);
}

int MX_CHOICE(Toolkit& tk, Rect& window, const std::vector<std::string>& items,
              std::optional<int> attribute) {
    return MX_CHOICE(tk, window, ArrayItems(items), attribute);
}

int MX_CHOICE(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
              platform::Value& right, const PickItems& items, std::optional<int> attribute) {
    Rect r = rect_of(top, left, bottom, right);
    int result = MX_CHOICE(tk, r, items, attribute);
    if (setting(tk, slot::kMoved) == 1 && result > -3) store_rect(r, top, left, bottom, right);
    return result;
}

int MX_CHOICE(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
              platform::Value& right, const std::vector<std::string>& items,
              std::optional<int> attribute) {
    return MX_CHOICE(tk, top, left, bottom, right, ArrayItems(items), attribute);
}

}  // namespace tessaro::ui
