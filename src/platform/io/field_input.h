// The run time's field input (@ ... GET and READ): fields on variables or on fields of the
// current record, each placed with an optional label, edited as a group through a picture, with
// an optional validation that must hold before the field is left.
//
// Keys: Enter and Down go to the next field (Enter past the last one ends the input, Down
// stays on it), Up to the previous (staying on the first); PgUp, PgDn and Ctrl-W end the input; Esc abandons the field being edited. Left,
// Right, Home, End, Ctrl-Left, Ctrl-Right, BkSp, Del, Ctrl-T (word), Ctrl-Y (to the end), Ctrl-U
// (undo the field) and Ins (insert mode, kept with the BIOS insert bit) edit. Keys bound to
// procedures run inside the input; a procedure ends the input through InputControl.
//
// A numeric field, and a field with the K function, is cleared by a character typed at its
// start while its text is still the one it came with (keys that moved the cursor or changed
// nothing do not count): typing 25 over 5 gives 25. A field with the S function ("@S30")
// shows that many columns of a longer text and scrolls with the cursor.
//
// A field's value is written back when the user leaves the field (not when Esc abandons it), so
// a field on a record field writes the record as the user leaves it. The value is written
// before the validation is tested, since the validation reads it ("xsaver>0"); a field whose
// validation fails keeps the cursor.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/value.h"
#include "platform/lang/variable_name.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Runtime;
class Screen;
class Keyboard;
class Settings;
class Variables;
class Procedures;
class FieldSource;
class WorkAreas;

// Where a field's value comes from and goes back to.
struct FieldBinding {
    std::function<Value()> load;
    std::function<void(const Value&)> store;
    // A record field's layout (length, decimals); 0 / -1: taken from the value and picture.
    int width = 0;
    int decimals = -1;
};

// The named variable (created when first stored, as assignment does).
FieldBinding bind_variable(Variables& variables, std::string name);
template <VariableType T>
FieldBinding bind_variable(Variables& variables, const Var<T>& var) {
    return bind_variable(variables, std::string(var.name()));
}
// A field of the record current in the work area selected now; the record is written when the
// field is left. The area is selected for the load and store only, so the input may run with
// another area selected.
FieldBinding bind_record_field(WorkAreas& tables, std::string field);
// A value the caller keeps (C++ callers); it must outlive the input.
FieldBinding bind_value(Value& value);

// The innermost input running, so that a bound procedure can end it (CLEAR GETS in a key
// procedure). Inputs nest: a procedure may run an input of its own.
class InputControl {
public:
    // Ends the innermost running input once the procedure returns; the last key stays the
    // bound key. Does nothing when no input runs.
    void end_input();
    // Writes what has been typed in the innermost input's field back where the field comes
    // from, now, as leaving the field would; the field stays the one being edited. A procedure
    // that reads the record or the variable then sees what the screen shows. Does nothing
    // when no input runs or nothing was typed.
    void commit_field();
    bool running() const { return depth_ > 0; }

private:
    friend class FieldInput;
    int depth_ = 0;
    std::vector<bool> end_requested_;
    std::vector<std::function<void()>> commit_;
};

struct Field {
    int row = 0, col = 0;   // where the field itself starts
    std::string label;      // drawn before it (standard colour) when not empty
    int label_row = 0, label_col = 0;
    FieldBinding binding;
    std::string picture;
    std::string valid;      // a validation expression text; empty: always valid
    // A C++ caller's own test of the value typed, made before it is written back: false keeps
    // the cursor in the field and leaves what the field comes from unchanged. The test gives
    // its own sound.
    std::function<bool(const Value&)> accept;
    bool password = false;  // the contents are shown as mask characters only
};

class FieldInput {
public:
    static constexpr char kMaskChar = '*';

    FieldInput(Screen& screen, Keyboard& keyboard, const Settings& settings, Variables& variables,
               const Procedures* procedures, InputControl* control = nullptr);
    // On the run time's services; validations see the selected work area's current record.
    // Defined with the run time (platform/runtime/), which owns those services.
    explicit FieldInput(Runtime& runtime);

    // @ row, col GET: places a field and shows its value in the enhanced colour.
    Field& get(int row, int col, FieldBinding binding, std::string_view picture = {},
               std::string_view valid = {});
    // @ row, col SAY label GET: the label in the standard colour, the field one column after it.
    Field& say_get(int row, int col, std::string_view label, FieldBinding binding,
                   std::string_view picture = {}, std::string_view valid = {});
    // A password field: the same, its contents never legible.
    Field& get_password(int row, int col, FieldBinding binding, std::string_view picture = {});

    // The current record's fields, seen by validation expressions (null: variables only).
    void set_field_source(const FieldSource* fields) { fields_ = fields; }

    // READ: edits the fields in order and returns the key that ended the input (also the last
    // key). The fields are cleared afterwards (as READ clears its GETs).
    int read();
    // CLEAR GETS.
    void clear() { fields_list_.clear(); }
    std::size_t size() const { return fields_list_.size(); }
    Field& field(std::size_t i) { return fields_list_[i]; }

    // Draws a field with its current value (enhanced colour), as GET does.
    void show(const Field& f);

private:
    class Editor;
    bool validate(const Field& f);
    int next_key();

    Screen& screen_;
    Keyboard& keyboard_;
    const Settings& settings_;
    Variables& variables_;
    const Procedures* procedures_;
    InputControl* control_;
    const FieldSource* fields_ = nullptr;
    std::deque<Field> fields_list_;
};

}  // namespace tessaro::platform
