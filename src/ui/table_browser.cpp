#include "ui/table_browser.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/expression.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/work_areas.h"
#include "ui/list_window.h"

namespace tessaro::ui {

namespace {

std::string value_text(const platform::Value& v) {
    if (v.is_string()) return v.str();
    if (v.is_number()) return platform::format_number(v.num());
    if (v.is_date()) return platform::format_date(v.date());
    if (v.is_logical()) return v.logical() ? "T" : "F";
    return {};
}

// The run time's VAL(): the leading number of a text, 0 when there is none.
double number_of(const std::string& text) {
    std::string t = platform::trim_blanks(text);
    if (t.empty()) return 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? 0 : v;
}

class TableBrowser final : public ListWindow {
public:
    TableBrowser(Toolkit& tk, Rect& caller, std::vector<std::string>& headings,
                 const std::vector<std::string>& expressions)
        : ListWindow(tk, caller, true),
          tables_(tk.runtime.tables()),
          headings_(headings),
          expressions_(expressions) {}

    int browse(std::optional<int> attribute) {
        long entry = tables_.recno();
        set_colours(attribute);
        build_control(true, setting(slot::kSideArrows) == 1);
        set_up_columns();
        shadow_ = shadow_extent(setting(slot::kShadowPosition));
        grow_to_smallest();
        if (!inside_area()) {
            set_setting(tk_, slot::kResult, result::kOutsideArea);
            return result::kOutsideArea;
        }
        open();
        if (setting(slot::kResume) == 1) {
            tables_.go(setting(slot::kPosition));
            active_ = std::clamp(static_cast<int>(setting(slot::kActiveLine)), 1, alen_);
        }
        extlib::CSROFF(tk_.lib);
        read_lines();
        to_active();

        Ending ending = run();
        finish();
        set_setting(tk_, slot::kPosition, records_[active_ - 1]);
        int r;
        if (ending == Ending::Chosen) {
            r = static_cast<int>(records_[active_ - 1]);
            to_active();
            set_setting(tk_, slot::kResult, result::kChosen);
        } else {
            tables_.go(entry);
            r = ending == Ending::Esc ? result::kEsc : result::kClickOutside;
            if (ending == Ending::ClickOutside) set_setting(tk_, slot::kEndedOutside, 1);
            set_setting(tk_, slot::kResult, r);
        }
        return r;
    }

private:
    // Column widths from one evaluation each; headings padded to them; the heading line.
    void set_up_columns() {
        std::size_t n = std::min(headings_.size(), expressions_.size());
        header_.clear();
        offsets_.clear();
        for (std::size_t x = 0; x < n; ++x) {
            platform::RuntimeError error;
            compiled_.push_back(platform::Expression::try_compile(expressions_[x], &error));
            if (!compiled_.back()) report(error);
            int len = static_cast<int>(column_value(x).size());
            int hlen = static_cast<int>(headings_[x].size());
            int w = len > hlen + 1 ? len : hlen;
            headings_[x] = pad_or_cut(headings_[x], w);
            widths_.push_back(w);
            offsets_.push_back(static_cast<int>(header_.size()) + 1);
            header_ += headings_[x] + "\xB3";
        }
        fieldnum_ = 1;
        offset_ = 1;
    }
    std::string column_value(std::size_t x) {
        if (!compiled_[x]) return {};
        try {
            return value_text(compiled_[x]->evaluate(tables_.context()));
        } catch (const platform::RuntimeFault& fault) {
            report(fault.error());
            return {};
        }
    }
    // A column that cannot be shown goes to the error handler once, not once a line.
    void report(const platform::RuntimeError& e) {
        if (reported_) return;
        reported_ = true;
        tk_.runtime.errors().report(e);
    }
    std::string record_line() {
        std::string s;
        for (std::size_t x = 0; x < widths_.size(); ++x) s += pad_or_cut(column_value(x), widths_[x] + 1);
        return s;
    }

    // READARRDBF: from the current record on, past the end with the blank end record.
    void read_lines() {
        show_status("Reading....   ");
        // The lines read now replace whatever a message said about the old ones.
        keep_message_ = false;
        lines_.clear();
        records_.clear();
        for (int i = 0; i < alen_; ++i) {
            lines_.push_back(record_line());
            records_.push_back(tables_.recno());
            tables_.skip(1);
        }
        tables_.go(records_.front());
    }
    void to_active() { tables_.go(records_[active_ - 1]); }
    std::string option_status() const {
        return "Option #:" + platform::format_number(static_cast<double>(tables_.recno()), 5);
    }
    // A message that the next full redraw leaves standing (the highlight's next move
    // replaces it with the record number).
    void message(std::string_view text) {
        show_status(text);
        keep_message_ = true;
    }

    std::string line_text(int i) const override { return lines_[i - 1]; }
    int capacity() const override { return static_cast<int>(extlib::MAXROW(tk_.lib)) - 4; }
    std::string normal_status() const override { return option_status(); }
    std::vector<HotSpot> hot_spots() const override {
        auto& vars = tk_.runtime.variables();
        // A settings file restored over it may hold any number.
        return browser_hot_spots(vars.get(shared::kInhelp),
                                 platform::int_in_range(vars.get(shared::kMouLoop), 0, 99).value_or(0),
                                 tk_.legend_on_row0);
    }
    void draw_heading() {
        std::string_view h = header_;
        h.remove_prefix(std::min<std::size_t>(h.size(), static_cast<std::size_t>(offset_ - 1)));
        extlib::PRINT(tk_.lib, w_.top + 1, w_.left + 1, h, phigh_, width());
    }
    void draw_decorations() override {
        draw_heading();
        show_status(option_status());
    }
    void on_redraw() override {
        draw_heading();
        if (!keep_message_) show_status(option_status());
        keep_message_ = false;
    }
    void on_highlight_moved() override {
        to_active();
        show_status(option_status());
        keep_message_ = false;
    }

    bool on_up() override { return line_up(); }
    bool on_down() override { return line_down(); }
    void at_first_line() override {
        message("Top of File...");
        squeak();
    }
    void at_last_line() override {
        message("End of File...");
        squeak();
    }
    bool on_left() override {
        if (fieldnum_ == 1) {
            squeak();
            return true;
        }
        --fieldnum_;
        offset_ = offsets_[fieldnum_ - 1];
        extlib::WAITKEY(tk_.lib, 1);
        draw_all();
        return true;
    }
    bool on_right() override {
        if (fieldnum_ >= static_cast<int>(offsets_.size())) {
            squeak();
            return true;
        }
        ++fieldnum_;
        offset_ = offsets_[fieldnum_ - 1];
        extlib::WAITKEY(tk_.lib, 1);
        draw_all();
        return true;
    }
    bool on_first() override {
        tables_.go_top();
        read_lines();
        active_ = 1;
        to_active();
        draw_all();
        return true;
    }
    bool on_last() override {
        tables_.go_bottom();
        if (alen_ > 1) tables_.skip(-(alen_ - 1));
        active_ = alen_;
        read_lines();
        to_active();
        draw_all();
        return true;
    }
    bool on_page_up() override {
        tables_.go(records_.front());
        tables_.skip(-1);
        if (tables_.bof()) {
            message("Top of File...");
            squeak();
            active_ = 1;
            to_active();
            draw_all();
            return true;
        }
        if (alen_ > 1) tables_.skip(-(alen_ - 1));
        read_lines();
        to_active();
        draw_all();
        return true;
    }
    bool on_page_down() override {
        tables_.go(records_.back());
        tables_.skip(1);
        if (tables_.eof()) {
            message("End of File...");
            squeak();
            active_ = alen_;
            to_active();
            draw_all();
            return true;
        }
        read_lines();
        to_active();
        draw_all();
        return true;
    }

    bool input_fits() const { return width() - minwidth_ - 14 >= 1; }

    bool on_other(int k, bool on_status) override {
        auto& lib = tk_.lib;
        if (k == key::kAltS || on_status) {
            if (!ISINDEX(tk_) || !input_fits()) {
                squeak();
                return true;
            }
            extlib::PUTKEY(lib, key::kAltS);
            const std::optional<std::string> typed = status_prompt("Search: ");
            if (!typed) {
                show_status(option_status());
                return true;
            }
            show_status("Searching.... ");
            if (tables_.seek(platform::Value(platform::upper_ascii(*typed)))) {
                read_lines();
                active_ = 1;
                to_active();
                draw_all();
            } else {
                not_found_pause("Not Found.... ");
            }
            return true;
        }
        if (k == key::kAltG) {
            if (!input_fits()) {
                squeak();
                return true;
            }
            const std::optional<std::string> typed = status_prompt("Goto: ");
            if (!typed) {
                show_status(option_status());
                return true;
            }
            double n = number_of(*typed);
            if (n < 1 || n > static_cast<double>(tables_.reccount())) {
                not_found_pause("Out of Range..");
                return true;
            }
            tables_.go(static_cast<long>(n));
            read_lines();
            active_ = 1;
            to_active();
            draw_all();
            return true;
        }
        if (k == key::kAltR) {
            tables_.go(records_.front());
            read_lines();
            draw_box();
            draw_all();
            to_active();
            show_status(option_status());
            return true;
        }
        if (k == 0) return false;
        // First-letter seek on the controlling index.
        if (!ISINDEX(tk_) || k < 1 || k > 255) {
            squeak();
            return true;
        }
        tk_.runtime.keyboard().clear();
        std::string letter(1, static_cast<char>(k));
        if (tables_.seek(platform::Value(platform::upper_ascii(letter)))) {
            show_status("Searching.... ");
            read_lines();
            active_ = 1;
            to_active();
            draw_all();
        } else {
            squeak();
            message("Not Found.... ");
            to_active();
            draw_all();
        }
        return true;
    }
    // A refused search or goto: the squeak, the message for up to 38 ticks (a key ends it
    // and is consumed), then frame, heading and status again.
    void not_found_pause(std::string_view text) {
        squeak();
        to_active();
        show_status(text);
        extlib::WAITKEY(tk_.lib, 38);
        draw_box();
    }

    bool append_line() override {
        tables_.go(records_.back());
        tables_.skip(1);
        if (tables_.eof()) return false;
        lines_.push_back(record_line());
        records_.push_back(tables_.recno());
        return true;
    }
    bool prepend_line() override {
        tables_.go(records_.front());
        tables_.skip(-1);
        if (tables_.bof()) return false;
        lines_.push_front(record_line());
        records_.push_front(tables_.recno());
        return true;
    }
    void dropped_last_line() override {
        lines_.pop_back();
        records_.pop_back();
    }
    void dropped_first_line() override {
        lines_.pop_front();
        records_.pop_front();
    }
    void sync_position() override { to_active(); }

    platform::WorkAreas& tables_;
    std::vector<std::string>& headings_;
    const std::vector<std::string>& expressions_;
    std::vector<std::optional<platform::Expression>> compiled_;
    std::vector<int> widths_;
    std::vector<int> offsets_;
    std::string header_;
    int fieldnum_ = 1;
    std::deque<std::string> lines_;
    std::deque<long> records_;
    bool reported_ = false;
    bool keep_message_ = false;
};

}  // namespace

bool ISINDEX(Toolkit& tk) { return tk.runtime.tables().indexord() > 0; }

int MX_DBFVIEW(Toolkit& tk, Rect& window, std::vector<std::string>* headings,
               const std::vector<std::string>* expressions, std::optional<int> attribute) {
    if (!tk.runtime.tables().used() || !headings || !expressions || headings->empty() ||
        expressions->empty()) {
        set_setting(tk, slot::kResult, result::kNoTable);
        return result::kNoTable;
    }
    TableBrowser browser(tk, window, *headings, *expressions);
    return browser.browse(attribute);
}

int MX_DBFVIEW(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
               platform::Value& right, std::vector<std::string>* headings,
               const std::vector<std::string>* expressions, std::optional<int> attribute) {
    Rect r = rect_of(top, left, bottom, right);
    int result = MX_DBFVIEW(tk, r, headings, expressions, attribute);
    if (result > result::kOutsideArea && setting(tk, slot::kMoved) == 1) {
        store_rect(r, top, left, bottom, right);
    }
    return result;
}

}  // namespace tessaro::ui
