#include "ui/text_viewer.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#include "extlib/file_reader.h"
#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "extlib/string_helpers.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/lang/blank_text.h"
#include "platform/runtime/runtime.h"
#include "ui/list_window.h"

namespace tessaro::ui {

namespace {

constexpr int kLineLength = 512;
constexpr int kSideStep = 8;

class TextViewer final : public ListWindow {
public:
    TextViewer(Toolkit& tk, Rect& caller, long handle, bool owned, std::string title)
        : ListWindow(tk, caller, false), h_(handle), owned_(owned), title_(std::move(title)) {}

    std::string view(std::optional<int> attribute) {
        set_colours(attribute);
        build_control(true, setting(slot::kSideArrows) == 1);
        shadow_ = shadow_extent(setting(slot::kShadowPosition));
        grow_to_smallest();
        if (!inside_area()) {
            close_owned();
            set_setting(tk_, slot::kResult, result::kOutsideArea);
            return {};
        }
        open();
        if (setting(slot::kResume) == 1) {
            seek(static_cast<double>(setting(slot::kPosition)));
            active_ = std::clamp(static_cast<int>(setting(slot::kActiveLine)), 1, alen_);
        }
        extlib::CSROFF(tk_.lib);
        fill();
        show_status(title_);
        seek(offsets_[active_ - 1]);

        // The search keys are the viewer's own, whatever a caller bound them to around it (the
        // directory tree binds Alt-S to the screen saver while its directory browser runs).
        platform::Keyboard& keyboard = tk_.runtime.keyboard();
        platform::ScopedKey search(keyboard, key::kAltS), search_again(keyboard, key::kAltA);
        Ending ending = run();
        finish();
        set_setting(tk_, slot::kPosition, static_cast<long>(offsets_[active_ - 1]));
        std::string chosen = ending == Ending::Chosen ? lines_[active_ - 1].text : std::string();
        if (ending == Ending::ClickOutside) set_setting(tk_, slot::kEndedOutside, 1);
        set_setting(tk_, slot::kResult,
                    ending == Ending::Chosen ? result::kChosen
                    : ending == Ending::Esc  ? result::kEsc
                                             : result::kClickOutside);
        close_owned();
        return chosen;
    }

private:
    void close_owned() {
        if (owned_) extlib::FCLOSE(tk_.lib, h_);
        owned_ = false;
    }
    // Straight through DOS rather than FSEEK, whose offset is a 32-bit long: line offsets in a
    // file past 2 GB must not wrap.
    void seek(double offset) {
        std::int64_t at = 0;
        tk_.lib.machine().dos.seek(static_cast<int>(h_), static_cast<std::int64_t>(offset),
                                   pc::Dos::Whence::Begin, at);
    }
    double tell() { return extlib::FTELL(tk_.lib, h_); }
    // A line as read (its tabs expanded) and as shown.
    struct Line {
        std::string text, shown;
    };
    Line read_line() {
        std::string raw = extlib::FREADLINE(tk_.lib, h_, kLineLength);
        return Line{extlib::TABEXPAND(tk_.lib, raw), extlib::TABEXPAND(tk_.lib, pc::utf8_to_cp437(raw))};
    }
    bool at_start() { return extlib::FBOF(tk_.lib, h_); }
    bool at_end() { return extlib::FEOF(tk_.lib, h_); }
    void rewind_lines(int n) {
        for (int i = 0; i < n; ++i) extlib::FREWIND(tk_.lib, h_, kLineLength);
    }

    // A window of lines from the current position (MXVIEWFILL).
    void fill() {
        show_status("Reading....   ");
        offsets_.clear();
        lines_.clear();
        for (int i = 0; i < alen_; ++i) {
            offsets_.push_back(tell());
            lines_.push_back(read_line());
        }
    }
    void to_active() { seek(offsets_[active_ - 1]); }

    std::string line_text(int i) const override { return lines_[i - 1].shown; }
    int capacity() const override { return static_cast<int>(extlib::MAXROW(tk_.lib)) + 1 - 4; }
    std::string normal_status() const override { return title_; }
    // The status text has 15 columns beside the title part; while the toolkit has no title to
    // show there, a longer file name takes the title part's room as well.
    std::string status_line(std::string_view text) const override {
        constexpr int kTextRoom = 15;
        const int room = width() - minwidth_;
        if (static_cast<int>(text.size()) > kTextRoom && room > kTextRoom &&
            extlib::M_TITLE(tk_.lib).empty())
            return pad_or_cut(text, room) + control_;
        return ListWindow::status_line(text);
    }
    std::vector<HotSpot> hot_spots() const override { return viewer_hot_spots(); }
    void on_highlight_moved() override { to_active(); }

    bool on_up() override { return line_up(); }
    bool on_down() override { return line_down(); }
    // The viewer's edge messages give way to the redraw at once.
    void at_first_line() override {
        show_status("Top of File... ");
        squeak();
        draw_all();
    }
    void at_last_line() override {
        show_status("End of File... ");
        squeak();
        draw_all();
    }
    bool on_left() override {
        if (offset_ == 1) {
            squeak();
            return true;
        }
        offset_ = std::max(1, offset_ - kSideStep);
        extlib::WAITKEY(tk_.lib, 1);
        draw_all();
        return true;
    }
    bool on_right() override {
        int longest = 0;
        for (const auto& l : lines_) longest = std::max(longest, static_cast<int>(l.shown.size()));
        if (offset_ < longest) {
            offset_ += kSideStep;
            extlib::WAITKEY(tk_.lib, 1);
            draw_all();
        } else {
            squeak();
        }
        return true;
    }
    bool on_first() override {
        extlib::FTOP(tk_.lib, h_);
        fill();
        active_ = 1;
        to_active();
        draw_all();
        return true;
    }
    bool on_last() override {
        extlib::FBOT(tk_.lib, h_);
        rewind_lines(alen_);
        fill();
        active_ = alen_;
        to_active();
        draw_all();
        return true;
    }
    bool on_page_up() override {
        show_status("Reading....   ");
        seek(offsets_.front());
        if (at_start()) {
            show_status("Top of File...");
            squeak();
            to_active();
            show_status(title_);
            return true;
        }
        rewind_lines(alen_);
        fill();
        to_active();
        draw_all();
        return true;
    }
    bool on_page_down() override {
        show_status("Reading....   ");
        seek(offsets_.back());
        extlib::FADVANCE(tk_.lib, h_, kLineLength);
        if (at_end()) {
            show_status("End of File...");
            squeak();
            to_active();
            show_status(title_);
            return true;
        }
        fill();
        to_active();
        draw_all();
        return true;
    }

    bool on_other(int k, bool on_status) override {
        if (k == key::kAltS || on_status) {
            if (width() - minwidth_ - 14 < 1) {
                squeak();
                return true;
            }
            extlib::PUTKEY(tk_.lib, key::kAltS);
            const std::optional<std::string> typed = status_prompt("Text: ");
            if (!typed) {
                show_status(title_);
                return true;
            }
            search_text_ = platform::upper_ascii(*typed);
            search();
            return true;
        }
        if (k == key::kAltA) {
            search();
            return true;
        }
        return false;
    }

    // XFINDER: from the line after the highlighted one to the end of the file.
    void search() {
        show_status("Searching.... ");
        to_active();
        extlib::FADVANCE(tk_.lib, h_, kLineLength);
        double found = search_text_.empty() ? -2 : extlib::FLOCATE(tk_.lib, h_, search_text_, true);
        if (found >= 0) {
            extlib::FBOL(tk_.lib, h_, kLineLength);
            active_ = 1;
            fill();
            to_active();
        } else {
            to_active();
            squeak();
            show_status("Not Found.... ");
            extlib::WAITKEY(tk_.lib, 38);
        }
        show_status(title_);
        draw_all();
    }

    bool append_line() override {
        seek(offsets_.back());
        extlib::FADVANCE(tk_.lib, h_, kLineLength);
        if (at_end()) return false;
        offsets_.push_back(tell());
        lines_.push_back(read_line());
        return true;
    }
    bool prepend_line() override {
        seek(offsets_.front());
        if (at_start()) return false;
        extlib::FREWIND(tk_.lib, h_, kLineLength);
        offsets_.push_front(tell());
        lines_.push_front(read_line());
        return true;
    }
    void dropped_last_line() override {
        offsets_.pop_back();
        lines_.pop_back();
    }
    void dropped_first_line() override {
        offsets_.pop_front();
        lines_.pop_front();
    }
    void sync_position() override { to_active(); }

    long h_;
    bool owned_;
    std::string title_;
    std::string search_text_;
    std::deque<double> offsets_;
    std::deque<Line> lines_;
};

}  // namespace

std::string MX_VIEW(Toolkit& tk, Rect& window, const platform::Value& source,
                    std::optional<int> attribute) {
    auto& lib = tk.lib;
    long handle;
    bool owned = false;
    std::string title;
    if (source.is_string()) {
        std::string name = platform::trim_blanks(source.str());
        handle = extlib::FOPEN(lib, name);
        if (handle < 0) {
            set_setting(tk, slot::kResult, result::kCannotOpen);
            return {};
        }
        owned = true;
        auto slash = name.find_last_of('\\');
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        title = platform::upper_ascii(pc::utf8_to_cp437(file));
    } else {
        handle = static_cast<long>(source.num());
        title = "SIZE: " + platform::trim_blanks(platform::format_number(extlib::FLEN(lib, handle), 10, 0));
    }
    TextViewer viewer(tk, window, handle, owned, title);
    return viewer.view(attribute);
}

std::string MX_VIEW(Toolkit& tk, platform::Value& top, platform::Value& left,
                    platform::Value& bottom, platform::Value& right, const platform::Value& source,
                    std::optional<int> attribute) {
    Rect r = rect_of(top, left, bottom, right);
    std::string chosen = MX_VIEW(tk, r, source, attribute);
    long code = setting(tk, slot::kResult);
    if (code > -6 && setting(tk, slot::kMoved) == 1) store_rect(r, top, left, bottom, right);
    return chosen;
}

}  // namespace tessaro::ui
