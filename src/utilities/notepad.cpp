#include "utilities/notepad.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "extlib/library.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/editor/text_buffer.h"
#include "platform/editor/text_editor.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "platform/tables/data_directory.h"
#include "ui/legends.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::utilities {

namespace {

namespace key = ui::key;

constexpr char kFrameLine = static_cast<char>(205);
constexpr std::string_view kLegend =
    "F1=Help  F3=Delete Line  F4=Insert Line  F5=Word Wrap  F6=Scroll Lock  ESC=Exit";
constexpr std::string_view kNotepadFile = "notepad.txt";

// ME's variables, which MFUNC reads and changes while the editor runs.
namespace var {
constexpr platform::Var<double> kTop{"T"}, kLeft{"L"}, kBottom{"B"}, kRight{"R"};
constexpr platform::Var<double> kLineLength{"LINE_LENGT"}, kTabSize{"TABSIZE"};
constexpr platform::Var<double> kMsgLen{"MSG_LEN"}, kInitCount{"INIT_COUNT"}, kRetVal{"RET_VAL"};
constexpr platform::Var<std::string> kUserFunction{"UFUNC"}, kMemoFile{"MEMOFILE"};
constexpr platform::Var<bool> kUpdate{"UPDATE"}, kInsOn{"INS_ON"}, kScrlOn{"SCRL_ON"};
constexpr platform::Var<bool> kWordWrap{"WORD_WRAP"}, kDejaVu{"DEJA_VU"}, kAltered{"ALTERED"};
}  // namespace var

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The settings of one run of ME, as the variables MFUNC reads.
struct Settings {
    int top, left, bottom, right, msg_len;
    bool update, edit;
    std::string file;

    explicit Settings(const platform::Variables& v)
        : top(static_cast<int>(v.get(var::kTop))),
          left(static_cast<int>(v.get(var::kLeft))),
          bottom(static_cast<int>(v.get(var::kBottom))),
          right(static_cast<int>(v.get(var::kRight))),
          msg_len(static_cast<int>(v.get(var::kMsgLen))),
          update(v.get(var::kUpdate)),
          edit(v.get(shared::kEdit)),
          file(v.get(var::kMemoFile)) {}
};

// Messages go on the bottom frame line between its corner and the insert indicator, so that
// neither the frame nor the indicators are written over.
int message_col(const Settings& s) { return s.left + 1; }
int message_end(const Settings& s) { return s.right - 39; }  // the insert indicator's column

void show_message(ui::Toolkit& tk, const Settings& s, std::string_view text) {
    tk.runtime.screen().say(s.bottom, message_col(s), PAD_IT(text, s.msg_len));
}

// A name in `width` characters: a longer one keeps its end (the file's own name), "..." first.
std::string name_in(std::string_view name, int width) {
    if (static_cast<int>(name.size()) <= width) return std::string(name);
    if (width <= 3) return std::string(static_cast<std::size_t>(std::max(width, 0)), '.');
    return "..." + std::string(name.substr(name.size() - static_cast<std::size_t>(width - 3)));
}

void show_writing(ui::Toolkit& tk, const Settings& s) {
    static constexpr std::string_view kWriting = "Writing ";
    const int col = s.left + 5;
    std::string text(kWriting);
    if (s.edit)
        text += name_in(platform::trim_blanks(s.file),
                        message_end(s) - col - static_cast<int>(kWriting.size()));
    tk.runtime.screen().say(s.bottom, col, text);
}

// A number on the frame: padded to its width, and followed by frame line up to the slack the
// frame leaves beside it. A number that needs the slack takes it, so no digit is ever cut
// off; one longer still starts further left.
void show_number(ui::Toolkit& tk, int row, int col, std::string_view label, long n, int width,
                 int slack) {
    const std::string digits = std::to_string(n);
    const auto room = static_cast<std::size_t>(width + slack);
    std::string text =
        digits.size() < static_cast<std::size_t>(width) ? PAD_IT(digits, width) : digits;
    if (text.size() < room) text.append(room - text.size(), kFrameLine);
    if (digits.size() > room) {
        text = digits;
        col -= static_cast<int>(digits.size() - room);
    }
    tk.runtime.screen().say(row, col, std::string(label) + text);
}

void show_indicator(ui::Toolkit& tk, const Settings& s, int offset, bool on, char letter) {
    tk.runtime.screen().say(s.bottom, s.right - offset, std::string(1, on ? letter : kFrameLine));
}
void show_insert(ui::Toolkit& tk, const Settings& s, bool on) {
    show_indicator(tk, s, 39, on, 'I');
}
void show_scroll(ui::Toolkit& tk, const Settings& s, bool on) {
    show_indicator(tk, s, 38, on, 'S');
}
void show_wrap(ui::Toolkit& tk, const Settings& s, bool on) { show_indicator(tk, s, 37, on, 'W'); }

std::string ruler() {
    std::string r;
    for (int i = 0; i <= 70; ++i)
        r += i % 10 == 0  ? static_cast<char>('0' + i / 10)
             : i % 5 == 0 ? static_cast<char>(175)
                          : '.';
    return r;
}

int start_up_step(ui::Toolkit& tk, const Settings& s) {
    platform::Variables& v = tk.runtime.variables();
    int step = static_cast<int>(v.get(var::kInitCount));
    const bool asked = v.get(var::kDejaVu);
    int result = platform::edit_action::kDefault;
    if (step == 1) {
        if (tk.runtime.keyboard().insert_mode() != v.get(var::kInsOn))
            return platform::edit_action::kToggleInsert;
        step = 2;
        show_insert(tk, s, v.get(var::kInsOn));
    }
    if (step == 2) {
        if (v.get(var::kScrlOn) == s.update && !asked) {
            v.set(var::kDejaVu, true);
            result = platform::edit_action::kToggleScroll;
        } else {
            step = 3;
            v.set(var::kDejaVu, false);
            show_scroll(tk, s, v.get(var::kScrlOn));
        }
    }
    if (step == 3 && result == platform::edit_action::kDefault) {
        if (!v.get(var::kWordWrap) && !v.get(var::kDejaVu)) {
            v.set(var::kDejaVu, true);
            result = platform::edit_action::kToggleWrap;
        } else {
            step = 4;
            v.set(var::kDejaVu, false);
            show_wrap(tk, s, v.get(var::kWordWrap));
        }
    }
    v.set(var::kInitCount, step);
    return result;
}

// "Save [yn]? " until Y or N; true for Y.
bool ask_save(ui::Toolkit& tk, const Settings& s) {
    platform::ScopedScreen saved(tk.runtime.screen());
    tk.runtime.screen().say(s.bottom, s.left + 5, "Save [yn]? ");
    for (;;) {
        const int k = tk.runtime.keyboard().inkey(0);
        if (k == 'Y' || k == 'y') return true;
        if (k == 'N' || k == 'n') return false;
    }
}

int key_pressed(ui::Toolkit& tk, const Settings& s, int mode) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& v = rt.variables();
    const int k = rt.keyboard().lastkey();
    if (mode == platform::edit_mode::kKeyChanged) v.set(var::kAltered, true);
    const bool altered = v.get(var::kAltered);
    switch (k) {
        case key::kCtrlW: return platform::edit_action::kIgnore;
        case key::kAltW:
            if (!altered) {
                show_message(tk, s, "No changes to write.");
                return platform::edit_action::kDefault;
            }
            show_writing(tk, s);
            return platform::edit_action::kSave;
        case key::kEsc:
        case key::kAltX:
            if (!altered) return platform::edit_action::kAbandon;
            if (!ask_save(tk, s)) {
                rt.keyboard().stuff_code(key::kEsc);
                return platform::edit_action::kAbandon;
            }
            show_writing(tk, s);
            return platform::edit_action::kSave;
        case key::kAltF:
            show_message(tk, s, name_in(lower(s.file), s.msg_len));
            return platform::edit_action::kDefault;
        case key::kAltM: {
            // In the message field, the key typed echoed after it.
            static constexpr std::string_view kPress = "Press any key to continue...";
            platform::Screen& screen = rt.screen();
            show_message(tk, s, kPress);
            const int typed = rt.keyboard().inkey(0);
            if (typed >= 32 && typed <= 255)
                screen.say(s.bottom, message_col(s) + static_cast<int>(kPress.size()),
                           std::string(1, static_cast<char>(typed)));
            screen.set_colour_string("w/r");
            return platform::edit_action::kDefault;
        }
        case key::kF3: return platform::edit_action::kDeleteLine;
        case key::kF4: return platform::edit_action::kInsertLine;
        case key::kF5:
            if (!s.update) break;
            v.set(var::kWordWrap, !v.get(var::kWordWrap));
            show_wrap(tk, s, v.get(var::kWordWrap));
            return platform::edit_action::kToggleWrap;
        case key::kF6:
            v.set(var::kScrlOn, !v.get(var::kScrlOn));
            show_scroll(tk, s, v.get(var::kScrlOn));
            return platform::edit_action::kToggleScroll;
        case key::kIns:
        case key::kAltI:
            if (!s.update) break;
            v.set(var::kInsOn, !v.get(var::kInsOn));
            show_insert(tk, s, v.get(var::kInsOn));
            return platform::edit_action::kToggleInsert;
        default: break;
    }
    return platform::edit_action::kDefault;
}

// What keeps a named file from being edited and saved, in words for the user; nothing when
// it can be.
std::optional<std::string> file_problem(ui::Toolkit& tk, const std::string& name) {
    pc::DosFault fault;
    const std::optional<std::string> host = tk.runtime.machine().dos.to_host(name, &fault);
    if (!host)
        return fault.code == pc::dos_error::kInvalidDrive ? "There is no such drive."
                                                          : "There is no such directory.";
    std::string target = *host;
    if (char* real = ::realpath(host->c_str(), nullptr)) {
        target = real;
        ::free(real);
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "That is a directory, not a file.";
        if (::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0)
            return "That file cannot be read.";
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return "That file cannot be written.";
        // A pipe or a device is refused when read, in words that say what it is; the place
        // it lies in (for a device, /dev) says nothing about that.
        if (!S_ISREG(st.st_mode)) return std::nullopt;
    }
    // The new text goes to a temporary file beside it first.
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0)
        return "No file can be written there.";
    return std::nullopt;
}

// The word processor's "Edit: " window; the name typed once `read` has taken its file, or
// nothing for Esc or a blank name. A name whose file cannot be edited is said so, and one
// `read` refuses (it has said why), is left in the field to be typed again.
std::optional<std::string> ask_file_name(ui::Toolkit& tk,
                                         const std::function<bool(const std::string&)>& read) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    ui::framed_window(tk, 10, 20, 12, 60, shared::kWindow);
    platform::TextBuffer name(platform::TextEncoding::Cp437);
    platform::TextEditorOptions field;
    field.top = field.bottom = 11;
    field.left = 29;
    field.right = 58;
    field.single_line = true;
    field.attribute = screen.enhanced();
    platform::TextEditor editor(rt, name, field);
    for (;;) {
        screen.say(11, 22, "Edit: ");
        if (editor.run() == platform::EditEnd::Abandoned) return std::nullopt;
        std::string typed = platform::trim_blanks(name.text());
        if (typed.empty()) return std::nullopt;
        const std::optional<std::string> problem = file_problem(tk, typed);
        if (!problem) {
            if (read(typed)) return typed;
            continue;
        }
        ui::ISOUND(tk);
        screen.say(11, 21, PAD_IT(*problem, 39));
        rt.keyboard().inkey(0);
        screen.say(11, 21, std::string(39, ' '));
    }
}

// The variables of one run of ME, put back as they were when it ends.
class EditorSettings {
public:
    // `notepad` is the notepad's file, named as the data directory names it.
    EditorSettings(platform::Variables& v, bool edit, const std::string& notepad) {
        set(v, var::kTop, 3);
        set(v, var::kLeft, 3);
        set(v, var::kBottom, 20);
        set(v, var::kRight, 75);
        set(v, var::kLineLength, 70);
        set(v, var::kTabSize, 5);
        set(v, var::kUserFunction, "mfunc");
        set(v, var::kUpdate, true);
        set(v, var::kInsOn, true);
        set(v, var::kScrlOn, true);
        set(v, var::kWordWrap, true);
        set(v, var::kInitCount, 1);
        set(v, var::kDejaVu, false);
        set(v, var::kAltered, false);
        set(v, var::kRetVal, 0);
        set(v, var::kMsgLen, (75 - 39) - (3 + 1));  // from the corner to the indicators
        set(v, var::kMemoFile, edit ? "" : notepad);
    }

private:
    template <class T, class U>
    void set(platform::Variables& v, const platform::Var<T>& var, U&& value) {
        guards_.push_back(
            std::make_unique<platform::ScopedVariable>(v, var, std::forward<U>(value)));
    }
    std::vector<std::unique_ptr<platform::ScopedVariable>> guards_;
};

// "DISK WRITE ERROR" as the screen has always shown it (the whole screen moves up a line),
// left until a key is pressed; then the screen as it was.
void show_write_error(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    platform::ScopedScreen saved(screen);
    platform::ScopedColour colour(screen, "w*+");
    screen.set_cursor(24, 79);
    screen.out("\r\n");
    screen.out("DISK WRITE ERROR");
    rt.keyboard().stuff_code(0);
    rt.keyboard().inkey(0);
}

}  // namespace

std::string PAD_IT(std::string_view text, int length) {
    std::string s(text);
    s.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
    return s;
}

int MFUNC(ui::Toolkit& tk, int mode, long line, long column, int window_column) {
    platform::Variables& v = tk.runtime.variables();
    v.set(var::kRetVal, 0);
    const Settings s(v);
    int result = platform::edit_action::kDefault;
    switch (mode) {
        case platform::edit_mode::kStartUp: result = start_up_step(tk, s); break;
        case platform::edit_mode::kIdle: {
            platform::Screen& screen = tk.runtime.screen();
            screen.say(s.top + 1, s.left + 1, ruler());
            const int mark = window_column >= 0 ? window_column : static_cast<int>(column);
            screen.say(s.top + 1, s.left + 1 + mark, std::string(1, '\x08'));
            // Between the two fields and after the second the frame has room to spare.
            show_number(tk, s.bottom, s.right - 25, "Line: ", line, 4, 2);
            show_number(tk, s.bottom, s.right - 13, "Col: ", column, 3, 5);
            break;
        }
        case platform::edit_mode::kKeyUnchanged:
        case platform::edit_mode::kKeyChanged: result = key_pressed(tk, s, mode); break;
        default: break;
    }
    v.set(var::kRetVal, result);
    return result;
}

void ME(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    platform::Screen& screen = rt.screen();
    const bool edit = vars.get(shared::kEdit);
    EditorSettings settings(vars, edit, rt.data().file(kNotepadFile));
    platform::FileServices files(rt.machine().dos);
    // The file's bytes become the editor's text without a copy. A file that cannot be read
    // (a pipe, a device, one too large to edit) goes to the error screen and leaves nothing
    // changed: the word processor asks for a name again, the notepad is not opened.
    std::string bytes;
    auto read = [&](const std::string& name) {
        return rt.errors().attempt([&] {
            bytes = files.read_text(name, platform::kEditLimit, "File too large to edit");
        });
    };
    if (edit) {
        std::optional<std::string> name = ask_file_name(tk, read);
        if (!name) return;
        vars.set(var::kMemoFile, *name);
    } else if (!read(vars.get(var::kMemoFile))) {
        return;
    }
    const std::string file = vars.get(var::kMemoFile);
    platform::TextBuffer text(std::move(bytes));
    vars.set(var::kAltered, false);

    ui::framed_window(tk, 3, 3, 20, 75, shared::kScreen);
    std::string title = edit ? "Editing " + platform::trim_blanks(file) : std::string("NotePad");
    if (title.size() > 71) title = "Editing ..." + title.substr(title.size() - 60);
    ui::CENTER(tk, 3, title);
    vars.set(var::kInitCount, 1);
    vars.set(var::kDejaVu, false);
    screen.set_colour_string(vars.get(shared::kStatus));
    ui::Row0Scope row0(tk);
    ui::write_row0_text(tk, kLegend);
    screen.set_colour_string(vars.get(shared::kScreen));

    platform::TextEditorOptions options;
    options.top = 5;
    options.left = 4;
    options.bottom = 19;
    options.right = 74;
    options.update = vars.get(var::kUpdate);
    options.user_function = vars.get(var::kUserFunction);
    options.line_length = static_cast<int>(vars.get(var::kLineLength));
    options.tab_size = static_cast<int>(vars.get(var::kTabSize));
    platform::TextEditor editor(rt, text, options);
    extlib::ScopedPointer pointer(tk.lib, true);
    for (;;) {
        if (editor.run() == platform::EditEnd::Abandoned) {
            rt.keyboard().stuff_code(0);
            return;
        }
        // An emptied text is written too: the file is what the user saw when saving.
        vars.set(var::kAltered, false);
        try {
            const std::optional<std::string> host = rt.machine().dos.to_host(file);
            if (!host)
                throw platform::RuntimeFault(platform::RuntimeError{
                    platform::ErrorKind::Write, "MEMOWRIT", file, "Path not found", 3});
            platform::save_text_file(text, *host, file);
            return;
        } catch (const platform::RuntimeFault& fault) {
            show_write_error(tk);
            // Still in the editor with the text, so that it can be written again or left.
            vars.set(var::kAltered, true);
            show_message(tk, Settings(vars), "Not saved: " + fault.error().cause);
        }
    }
}

}  // namespace tessaro::utilities
