/*
 * Edits a group of screen fields from the keyboard and writes each one back through its binding.
 * get adds fields to a list and draws them; read then walks the list, builds a new Editor from the
 * binding's load at each visit, feeds it the codes from next_key and turns a leaving key into a
 * Move. Unless the key is Esc, leaving takes the value through accept, store and validate in that
 * order. InputControl keeps one stack entry per running read, through which a key procedure can
 * end the input or store the typed text early. Fields must be placed before read, which empties
 * the list.
 */
#include "platform/io/field_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "pc/machine.h"
#include "platform/io/field_input_picture.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/expression.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/tables/work_areas.h"

namespace tessaro::platform {

namespace {

// What a key does to the group of fields.
enum class Move { Stay, Next, Previous, First, End, Abandon };

}  // namespace

// The lambdas keep a copy of the name but only a reference to the variables, so the Variables
// object must outlive the binding. Width and decimals stay at 0 and -1, which makes the Editor
// choose the size from the value or the picture.
FieldBinding bind_variable(Variables& variables, std::string name) {
    FieldBinding b;
    b.load = [&variables, name] { return variables.get(name); };
    b.store = [&variables, name](const Value& v) { variables.set(name, v); };
    return b;
}

FieldBinding bind_record_field(WorkAreas& tables, std::string field) {
    FieldBinding b;
    // The area is noted once, here. Load and store go back to this number whatever is selected
    // when they run, and then select the earlier area again.
    const int area = tables.selected();
    b.load = [&tables, area, field] {
        const int was = tables.selected();
        tables.select(area);
        auto v = tables.field(field);
        tables.select(was);
        // A name the table does not have loads as an empty string instead of failing.
        return v ? *v : Value(std::string());
    };
    b.store = [&tables, area, field](const Value& v) {
        const int was = tables.selected();
        tables.select(area);
        try {
            tables.replace(field, v);
        } catch (...) {
            // A replace that fails must not leave the caller in this binding's area, so the
            // earlier one is selected again before the fault goes on.
            tables.select(was);
            throw;
        }
        tables.select(was);
    };
    // The layout is read from the area selected at binding time. With an unknown field the index
    // is negative and the defaults for width and decimals stay.
    const int index = tables.field_index(field);
    if (index >= 0) {
        const auto& def = tables.structure()[static_cast<std::size_t>(index)];
        b.width = def.length;
        b.decimals = def.decimals;
    }
    return b;
}

FieldBinding bind_value(Value& value) {
    FieldBinding b;
    b.load = [&value] { return value; };
    b.store = [&value](const Value& v) { value = v; };
    return b;
}

void InputControl::end_input() {
    // Only the top entry is marked, so outer inputs carry on. next_key looks at the mark after the
    // bound procedure has returned, so the procedure runs to its end first.
    if (!end_requested_.empty()) end_requested_.back() = true;
}

void InputControl::commit_field() {
    // The entry is an empty function until read has a field under edit, and again once that field
    // is left; calling an empty std::function would throw, hence the second test.
    if (!commit_.empty() && commit_.back()) commit_.back()();
}

// The edit buffer of one field: the characters shown, which positions take input, the cursor.
class FieldInput::Editor {
public:
    // Builds mask_ and buffer_ to one layout: the character at an index of the mask rules the
    // character at the same index of the buffer. The other methods rely on this, so any new type
    // added here must keep the two in step.
    Editor(const Field& f, const Settings& settings) {
        const Value v = f.binding.load ? f.binding.load() : Value(std::string());
        type_ = v.type() == Type::Memo ? Type::Character : v.type();
        if (type_ == Type::Undefined) type_ = Type::Character;
        picture_ = parse_picture(f.picture);
        upper_ = picture_.has('!');
        const ExpressionOptions opts = settings.expression_options();
        switch (type_) {
            case Type::Numeric: {
                int w = 0, d = 0;
                if (!picture_.mask.empty()) {
                    numeric_mask_size(picture_.mask, w, d);
                    mask_ = picture_.mask;
                } else {
                    // Without a mask the size comes from the record field, or is 10 columns.
                    // Decimals not given are 0 for a whole number and 2 otherwise: 25 gets ten
                    // nines, 3.5 gets 9999999.99.
                    w = f.binding.width > 0 ? f.binding.width : 10;
                    d = f.binding.decimals >= 0 ? f.binding.decimals
                        : (v.num() == std::trunc(v.num()) ? 0 : 2);
                    // Leaves room for the point and at least one digit before it: width 3 with 2
                    // decimals becomes 9.9, and width 1 with 1 decimal becomes a single 9.
                    if (d > 0 && d > w - 2) d = std::max(0, w - 2);
                    mask_ = d > 0 ? std::string(static_cast<std::size_t>(w - d - 1), '9') + "." +
                                        std::string(static_cast<std::size_t>(d), '9')
                                  : std::string(static_cast<std::size_t>(w), '9');
                }
                // Only the mask is handed on, so the functions in the field's picture play no part
                // in laying out the number being edited.
                Picture p;
                p.mask = mask_;
                buffer_ = transform(v, p, opts);
                clear_on_first_ = true;
                break;
            }
            case Type::Date:
                mask_ = opts.century ? "99/99/9999" : "99/99/99";
                buffer_ = date_text(v.date(), opts.century);
                original_date_ = v.date();
                break;
            case Type::Logical: {
                char m = 'L';
                if (!picture_.mask.empty() && std::toupper(static_cast<unsigned char>(picture_.mask[0])) == 'Y') m = 'Y';
                if (picture_.has('Y')) m = 'Y';
                mask_ = std::string(1, m);
                buffer_ = m == 'Y' ? (v.logical() ? "Y" : "N") : (v.logical() ? "T" : "F");
                break;
            }
            default: {
                std::string s = v.str();
                // Pads or cuts the text to the record field's length, so that the whole width can
                // be typed in: SMITH in a field of 20 gets 15 blanks after it.
                if (f.binding.width > 0) s.resize(static_cast<std::size_t>(f.binding.width), ' ');
                if (picture_.mask.empty()) {
                    mask_ = std::string(s.size(), upper_ ? '!' : 'X');
                    buffer_ = s;
                    if (upper_)
                        for (auto& c : buffer_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                } else {
                    mask_ = picture_.mask;
                    buffer_ = transform(Value(s), picture_, opts);
                    // Counts how many characters of the value the mask covers. With R the
                    // template's fixed characters are not part of the value, so only input
                    // positions count; without R they are stored too, so the whole mask counts.
                    std::size_t used = picture_.has('R') ? 0 : mask_.size();
                    if (picture_.has('R'))
                        for (char c : mask_)
                            if (is_mask_char(c, Type::Character)) ++used;
                    // Text beyond the mask is not shown but must survive the edit. With a value of
                    // 10 characters and the mask XXXX, the last 6 wait here and value() appends
                    // them again.
                    if (s.size() > used) tail_ = s.substr(used);
                }
                clear_on_first_ = picture_.has('K');
                break;
            }
        }
        for (std::size_t i = 0; i < mask_.size() && i < buffer_.size(); ++i)
            if (is_mask_char(mask_[i], type_)) pos_.push_back(static_cast<int>(i));
        // Taken after formatting, so comparing buffer_ with it tells whether the text on screen
        // differs from what was loaded, whatever form the stored value had.
        original_ = buffer_;
        password_ = f.password;
        scroll_ = picture_.scroll;
    }

    Type type() const { return type_; }
    const std::string& buffer() const { return buffer_; }
    // Turns the position among the input characters into a column of the buffer. A field with no
    // input positions has its cursor at column 0.
    int cursor_offset() const { return pos_.empty() ? 0 : pos_[static_cast<std::size_t>(k_)]; }

    // A scrolling field ("@S") shows `scroll_` columns of its text, moved so that the cursor
    // stays in sight; any other field shows all of it.
    bool scrolls() const { return scroll_ > 0 && scroll_ < static_cast<int>(buffer_.size()); }
    // Moves the window just far enough to hold the cursor. With 30 columns shown from 0, a cursor
    // at 30 moves the start to 1; with the start at 10, a cursor at 5 moves it to 5. It has to run
    // before window() and window_cursor(), which use the start as it stands.
    void follow_cursor() {
        if (!scrolls()) return;
        const int at = cursor_offset();
        if (at < first_) first_ = at;
        if (at >= first_ + scroll_) first_ = at - scroll_ + 1;
    }
    std::string window() const {
        const std::string all = shown();
        if (!scrolls()) return all;
        return all.substr(static_cast<std::size_t>(first_), static_cast<std::size_t>(scroll_));
    }
    int window_cursor() const { return cursor_offset() - (scrolls() ? first_ : 0); }

    std::string shown() const {
        if (!password_) return buffer_;
        std::string s = buffer_;
        // Blanks are left as they are, so the user still sees how many characters are typed: "ABC
        // " shows as "***  ". Fixed template characters are not in pos_ and stay visible.
        for (int p : pos_)
            if (s[static_cast<std::size_t>(p)] != ' ') s[static_cast<std::size_t>(p)] = kMaskChar;
        return s;
    }

    // The value the buffer holds; nullopt when it holds none (a date that does not exist).
    std::optional<Value> value() const {
        switch (type_) {
            case Type::Numeric: {
                // Drops what the template or the layout may have put among the digits, since
                // strtod would stop there: "1,234.50" is read as 1234.50. An entirely blank field
                // counts as 0.
                std::string digits;
                for (char c : buffer_)
                    if (c != ' ' && c != ',' && c != '*' && c != '$') digits += c;
                double n = digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
                return Value(n);
            }
            case Type::Date: {
                // A two-digit year outside the century window must not change just because
                // the user passed through the field.
                if (buffer_ == original_) return Value(original_date_);
                auto d = parse_date_text(buffer_);
                if (!d) return std::nullopt;
                return Value(*d);
            }
            case Type::Logical: {
                const char c = buffer_.empty() ? 'F' : buffer_[0];
                return Value(c == 'T' || c == 'Y');
            }
            default: {
                std::string s;
                if (picture_.has('R')) {
                    // With R only the typed characters make up the value: "555-1234" under a mask
                    // whose dash is fixed gives 5551234.
                    for (int p : pos_) s += buffer_[static_cast<std::size_t>(p)];
                } else {
                    s = buffer_;
                }
                return Value(s + tail_);
            }
        }
    }

    // Applies an editing key; true when the field was typed full and should be left.
    bool edit(int code, bool& refused) {
        refused = false;
        const int n = static_cast<int>(pos_.size());
        // A key that leaves the text as it was (BkSp at the start, Del on blanks) has not
        // begun the editing: a first character typed at the start still replaces the text.
        const std::string before = buffer_;
        // Once set, the mark stays set by later keys, even if they bring the old text back. Only
        // Ctrl-U and mark_stored clear it.
        auto note_change = [&] { changed_ = changed_ || buffer_ != before; };
        switch (code) {
            case key::kLeft: full_ = false; if (k_ > 0) --k_; return false;
            case key::kRight: full_ = false; if (k_ < n - 1) ++k_; return false;
            case key::kHome: full_ = false; k_ = 0; return false;
            case key::kEnd: {
                full_ = false;
                int last = -1;
                for (int i = 0; i < n; ++i)
                    if (at(i) != ' ') last = i;
                // Puts the cursor just after the last character, but never past the last position:
                // SMITH in 10 positions gives 5, a text filling all 10 gives 9. The inner limits
                // keep it at 0 for a blank field.
                k_ = std::min(std::max(last + 1, 0), std::max(n - 1, 0));
                return false;
            }
            case key::kCtrlLeft: {
                full_ = false;
                // First goes back over blanks, then over the word before them. In JOHN SMITH the
                // cursor goes from 5 over the blank at 4 and stops at 0.
                int i = k_;
                while (i > 0 && at(i - 1) == ' ') --i;
                while (i > 0 && at(i - 1) != ' ') --i;
                k_ = i;
                return false;
            }
            case key::kCtrlRight: {
                full_ = false;
                int i = k_;
                while (i < n && at(i) != ' ') ++i;
                while (i < n && at(i) == ' ') ++i;
                // Without a further word the scan runs off the end, and the cursor then stays
                // where it was.
                if (i < n) k_ = i;
                return false;
            }
            case key::kBkSp:
                // After the last position is filled the cursor still stands on it, not after it.
                // BkSp must therefore remove the character under the cursor here, while otherwise
                // it steps back first.
                if (full_) {
                    full_ = false;
                    remove_at(k_);
                } else if (k_ > 0) {
                    remove_at(--k_);
                }
                note_change();
                return false;
            case key::kDel: full_ = false; if (n > 0) remove_at(k_); note_change(); return false;
            case key::kCtrlT: {
                full_ = false;
                if (n == 0) return false;
                // The word at the cursor and the blanks after it.
                int count = 0;
                // The length is counted before anything is removed, because each removal shifts
                // the rest left under the cursor. At the start of JOHN SMITH it counts 4 and 1,
                // and five removals leave SMITH.
                int i = k_;
                while (i < n && at(i) != ' ') { ++i; ++count; }
                while (i < n && at(i) == ' ') { ++i; ++count; }
                for (int j = 0; j < count; ++j) remove_at(k_);
                note_change();
                return false;
            }
            case key::kCtrlY:
                full_ = false;
                for (int i = k_; i < n; ++i) set(i, ' ');
                note_change();
                return false;
            case key::kCtrlU:
                // Also puts back the conditions for clear_on_first_, so the next character typed
                // may replace the whole text again.
                buffer_ = original_;
                k_ = 0;
                full_ = false;
                changed_ = false;
                return false;
            default: break;
        }
        // Bound keys and ended inputs never get here, and function keys that the switch does not
        // know fall out of this range and are ignored without a bell.
        if (code < 32 || code > 255) return false;  // not a character: nothing to do
        return type(static_cast<char>(code), refused);
    }

    void set_insert(bool on) { insert_ = on; }
    bool changed() const { return changed_; }
    // What is typed now counts as stored: only later typing changes the field again.
    void mark_stored() { changed_ = false; }

private:
    // The index counts input positions, not buffer columns, and is not checked: callers must keep
    // it from 0 to pos_.size() - 1. The same holds for set and mask_at.
    char at(int i) const { return buffer_[static_cast<std::size_t>(pos_[static_cast<std::size_t>(i)])]; }
    void set(int i, char c) { buffer_[static_cast<std::size_t>(pos_[static_cast<std::size_t>(i)])] = c; }
    char mask_at(int i) const { return mask_[static_cast<std::size_t>(pos_[static_cast<std::size_t>(i)])]; }

    void remove_at(int i) {
        const int n = static_cast<int>(pos_.size());
        if (i < 0 || i >= n) return;
        // Closes the gap over input positions only, so fixed characters such as the slashes of a
        // date stay in their columns.
        for (int j = i; j < n - 1; ++j) set(j, at(j + 1));
        set(n - 1, ' ');
    }

    int point_index() const {
        // First edit position after the decimal point, -1 when the template has none.
        const auto dot = mask_.find('.');
        if (dot == std::string::npos) return -1;
        for (int i = 0; i < static_cast<int>(pos_.size()); ++i)
            if (pos_[static_cast<std::size_t>(i)] > static_cast<int>(dot)) return i;
        return -1;
    }

    // Puts one character at the cursor. True means that it has just filled the last position;
    // refused is set when the character was not taken.
    bool type(char c, bool& refused) {
        const int n = static_cast<int>(pos_.size());
        if (n == 0) return false;
        // With nowhere left to go, further characters are refused until a cursor or deleting key
        // clears the mark. This matters when SET CONFIRM keeps the user in a full field.
        if (full_) {
            refused = true;
            return false;
        }
        if (clear_on_first_ && k_ == 0 && buffer_ == original_) {
            for (int i = 0; i < n; ++i) set(i, ' ');
        }
        if (type_ == Type::Numeric && (c == '.' || c == ',')) {
            const int pi = point_index();
            if (pi < 0) {
                refused = true;
                return false;
            }
            // Right-align what was typed before the point, then go past it.
            std::string digits;
            // With the mask 99999.99, typing 12 and then the point gives "12   .  " first and "
            // 12.  " after the two loops below. The cursor then stands on the first decimal.
            for (int i = 0; i < pi; ++i)
                if (at(i) != ' ') digits += at(i);
            for (int i = 0; i < pi; ++i) set(i, ' ');
            int j = pi - 1;
            for (int d = static_cast<int>(digits.size()) - 1; d >= 0 && j >= 0; --d, --j)
                set(j, digits[static_cast<std::size_t>(d)]);
            // If nothing had been typed yet, the decimals still belong to the old value and are
            // blanked to make room for the new ones. Otherwise they are kept.
            if (!changed_)
                for (int i = pi; i < n; ++i) set(i, ' ');
            changed_ = true;
            k_ = pi;
            return false;
        }
        auto ch = accept_char(c, mask_at(k_), type_, upper_);
        if (!ch) {
            refused = true;
            return false;
        }
        // Works from the end backwards so that each character is copied before it is overwritten.
        // The one in the last position drops out: X inserted before ABC in three positions gives
        // XAB.
        if (insert_)
            for (int j = n - 1; j > k_; --j) set(j, at(j - 1));
        set(k_, *ch);
        changed_ = true;
        if (k_ < n - 1) {
            ++k_;
            return false;
        }
        full_ = true;
        return true;
    }

    Type type_ = Type::Character;
    Picture picture_;
    bool upper_ = false;
    std::string mask_;
    std::string buffer_;
    // The text as loaded at this visit, which Ctrl-U restores.
    std::string original_;
    // The date as loaded, returned for untouched text because the text may hold only two digits of
    // the year.
    Date original_date_;
    std::string tail_;
    // The buffer columns that take input, in rising order.
    std::vector<int> pos_;
    // The cursor as an index into pos_. If the slashes of 99/99/99 take no input, pos_ is 0, 1, 3,
    // 4, 6, 7 and an index of 2 means column 3.
    int k_ = 0;
    bool full_ = false;
    bool changed_ = false;
    bool clear_on_first_ = false;
    bool insert_ = false;
    bool password_ = false;
    int scroll_ = 0;
    int first_ = 0;  // the first column a scrolling field shows
};

FieldInput::FieldInput(Screen& screen, Keyboard& keyboard, const Settings& settings,
                       Variables& variables, const Procedures* procedures, InputControl* control)
    : screen_(screen),
      keyboard_(keyboard),
      settings_(settings),
      variables_(variables),
      procedures_(procedures),
      control_(control) {}

// The list is a deque, so adding more fields leaves the returned reference valid and the caller
// can still set accept on it. It ends with clear() or with the end of read().
Field& FieldInput::get(int row, int col, FieldBinding binding, std::string_view picture,
                       std::string_view valid) {
    Field f;
    f.row = row;
    f.col = col;
    f.binding = std::move(binding);
    f.picture = std::string(picture);
    f.valid = std::string(valid);
    fields_list_.push_back(std::move(f));
    show(fields_list_.back());
    return fields_list_.back();
}

Field& FieldInput::say_get(int row, int col, std::string_view label, FieldBinding binding,
                           std::string_view picture, std::string_view valid) {
    screen_.use_standard();
    screen_.say(row, col, label);
    // One blank column separates the two: the label "Name:" at column 10 takes 10 to 14, and the
    // field starts at 16.
    Field& f = get(row, col + static_cast<int>(label.size()) + 1, std::move(binding), picture, valid);
    f.label = std::string(label);
    f.label_row = row;
    f.label_col = col;
    return f;
}

Field& FieldInput::get_password(int row, int col, FieldBinding binding, std::string_view picture) {
    Field& f = get(row, col, std::move(binding), picture);
    f.password = true;
    show(f);
    return f;
}

void FieldInput::show(const Field& f) {
    // A temporary Editor loads the value again and formats it as for editing. Its window starts at
    // 0, so a scrolling field goes back to its beginning when it is drawn this way.
    Editor e(f, settings_);
    screen_.say(f.row, f.col, e.window(), screen_.enhanced());
}

bool FieldInput::validate(const Field& f) {
    if (f.valid.empty()) return true;
    EvalContext ctx;
    ctx.variables = &variables_;
    ctx.procedures = procedures_;
    ctx.fields = fields_;
    ctx.options = settings_.expression_options();
    pc::Machine& m = screen_.machine();
    // Passed as a function, so the expression gets the machine's time at the moment it asks for
    // it.
    ctx.now = [&m] { return m.clock.civil(); };
    try {
        return evaluate_text(f.valid, ctx).logical();
    } catch (const RuntimeFault&) {
        // A validation that cannot be evaluated must not hold the user in the field for ever.
        return true;
    }
}

namespace {
// The two results of next_key that are not keys lie far below zero, apart from the character
// codes. read must deal with both before it treats a result as a key.
constexpr int kBoundKeyRan = -100000;
constexpr int kInsertNoteCol = 60;
constexpr int kDateNoteCol = 66;
constexpr int kInputEnded = -100001;
}  // namespace

int FieldInput::next_key() {
    for (;;) {
        // The read does not wait; when there is no key, the machine gets its idle turn before the
        // next try.
        auto code = keyboard_.read_raw();
        if (!code) {
            screen_.machine().idle();
            continue;
        }
        if (*code == 0) continue;  // the null keystroke
        if (keyboard_.bound(*code)) {
            keyboard_.run_bound(*code);
            // Tested only after the procedure has returned. Without an InputControl a procedure
            // has no way to end the input, and the field simply carries on.
            if (control_ && !control_->end_requested_.empty() && control_->end_requested_.back())
                return kInputEnded;
            return kBoundKeyRan;
        }
        keyboard_.set_lastkey(*code);
        return *code;
    }
}

int FieldInput::read() {
    // Adds this read's entry to the stacks and takes it off again on every way out, a fault thrown
    // by a store included, so that an outer input finds its own entry on top.
    struct Guard {
        InputControl* c;
        explicit Guard(InputControl* control) : c(control) {
            if (c) {
                ++c->depth_;
                c->end_requested_.push_back(false);
                c->commit_.emplace_back();
            }
        }
        ~Guard() {
            if (c) {
                --c->depth_;
                c->end_requested_.pop_back();
                c->commit_.pop_back();
            }
        }
    } guard(control_);

    if (fields_list_.empty()) return keyboard_.lastkey();
    // The cursor shows at the field being edited (while SET CURSOR is on); afterwards the
    // screen shows it or not as it did before the input.
    ScopedCursorShown cursor_back(screen_);
    int last = 0;
    std::size_t i = 0;
    pc::Machine& machine = screen_.machine();
    // With the scoreboard on, the run time's own notes go on row 0; with it off, nothing does.
    const bool scoreboard = settings_.scoreboard();
    bool note_shown = false;
    auto note = [&](int col, std::string_view text) {
        if (!scoreboard) return;
        for (std::size_t j = 0; j < text.size(); ++j)
            screen_.put(0, col + static_cast<int>(j), static_cast<std::uint8_t>(text[j]),
                        screen_.standard());
    };
    auto insert_note = [&](bool on) { note(kInsertNoteCol, on ? "Ins" : "   "); };
    if (keyboard_.insert_mode()) insert_note(true);
    while (i < fields_list_.size()) {
        Field& f = fields_list_[i];
        // Built anew at each visit, so coming back to a field starts from the value last stored,
        // and Ctrl-U goes back to that one.
        Editor e(f, settings_);
        bool insert = keyboard_.insert_mode();
        e.set_insert(insert);
        Move move = Move::Stay;
        auto draw = [&] {
            e.follow_cursor();
            screen_.say(f.row, f.col, e.window(), screen_.enhanced());
            screen_.place_input_cursor(f.row, f.col + e.window_cursor());
        };
        draw();
        // A bound procedure may ask for what is typed here before the field is left. Once
        // stored, it is not stored again when the input ends unless typed over: the procedure
        // may have moved the record or set the value itself.
        if (control_) {
            control_->commit_.back() = [&] {
                if (auto v = e.value(); v && e.changed() && f.binding.store) {
                    f.binding.store(*v);
                    e.mark_stored();
                }
            };
        }
        while (move == Move::Stay) {
            const int code = next_key();
            if (note_shown) {
                note(kDateNoteCol, "            ");
                note_shown = false;
            }
            if (code == kBoundKeyRan) {
                // The procedure may have drawn over the field or moved the cursor.
                draw();
                continue;
            }
            if (code == kInputEnded) {
                // What the user typed so far is kept; a procedure that set the value itself
                // keeps its own value when nothing was typed.
                last = keyboard_.lastkey();
                if (auto v = e.value(); v && e.changed() && f.binding.store) f.binding.store(*v);
                move = Move::End;
                break;
            }
            last = code;
            switch (code) {
                case key::kEnter: case key::kDown: move = Move::Next; break;
                case key::kUp: move = Move::Previous; break;
                case key::kPgUp: case key::kPgDn: case key::kCtrlW: move = Move::End; break;
                case key::kCtrlHome: move = Move::First; break;
                case key::kEsc: move = Move::Abandon; break;
                case key::kIns: {
                    insert = !insert;
                    e.set_insert(insert);
                    keyboard_.set_insert_mode(insert);
                    auto s = machine.keyboard.shift_state();
                    s = insert ? static_cast<std::uint8_t>(s | pc::shift::kInsert)
                               : static_cast<std::uint8_t>(s & ~pc::shift::kInsert);
                    machine.keyboard.set_shift_state(s);
                    insert_note(insert);
                    break;
                }
                default: {
                    bool refused = false;
                    const bool full = e.edit(code, refused);
                    if ((refused || full) && settings_.bell()) machine.speaker.bell();
                    // A field typed full moves on as if Enter had been pressed, so filling the
                    // last field ends the input. With SET CONFIRM on it only sounds the bell and
                    // waits for a leaving key.
                    if (full && !settings_.confirm()) move = Move::Next;
                    break;
                }
            }
            if (move == Move::Abandon) break;
            if (move != Move::Stay) {
                // All leaving keys but Esc come through here, so even PgDn or Ctrl-W cannot end
                // the input from a field whose value is refused. Fields not visited are not
                // tested.
                auto v = e.value();
                if (!v) {  // not a real date: the field cannot be left
                    if (settings_.bell()) machine.speaker.bell();
                    note(kDateNoteCol, "Invalid date");
                    note_shown = true;
                    move = Move::Stay;
                    draw();
                    continue;
                }
                if (f.accept && !f.accept(*v)) {
                    move = Move::Stay;
                    draw();
                    continue;
                }
                // Unlike the commit function and an ended input, this stores even when nothing was
                // typed.
                if (f.binding.store) f.binding.store(*v);
                if (!validate(f)) {
                    move = Move::Stay;
                    draw();
                    continue;
                }
            }
            if (move == Move::Stay) draw();
        }
        // The function refers to this pass's Editor, which is destroyed at the end of the loop
        // body, so it must be dropped before then.
        if (control_) control_->commit_.back() = nullptr;
        // Leaving: the stored value in its final form (after Esc, the value as it was).
        show(f);
        if (move == Move::Abandon || move == Move::End) break;
        // Going past the last index ends the outer loop: with three fields, Enter at index 2 makes
        // it 3. Down leaves it at 2, and the same field is entered again with a new Editor.
        if (move == Move::Next) {
            // Only Enter (or a field typed full) passes the last field; Down stays on it.
            if (i + 1 < fields_list_.size() || last != key::kDown) ++i;
        } else if (move == Move::Previous) {
            if (i > 0) --i;
        } else if (move == Move::First) {
            i = 0;
        }
    }
    if (note_shown) note(kDateNoteCol, "            ");
    // Only the note is erased; the insert mode stays in the keyboard for the next input.
    if (keyboard_.insert_mode()) insert_note(false);
    // References returned by get, say_get and field are no longer valid after this.
    fields_list_.clear();
    // Set again so that the last key agrees with the returned one, whatever the stores and
    // validations did after it was read.
    keyboard_.set_lastkey(last);
    return last;
}

}  // namespace tessaro::platform
