// The run time's text editor driven by keys and the mouse as a person drives it: editing keys,
// word wrap on the screen only, scroll lock, the user function protocol, bound keys.
#include "platform/editor/text_editor.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/editor/text_buffer.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "platform/runtime_bench.h"

namespace tessaro::platform {
namespace {

using platform::EditEnd;
using platform::TextBuffer;
using platform::TextEditor;
using platform::TextEditorOptions;

// The notepad's window: rows 5-19, columns 4-74, rows broken at 70.
TextEditorOptions notepad_window() {
    TextEditorOptions o;
    o.top = 5;
    o.left = 4;
    o.bottom = 19;
    o.right = 74;
    o.line_length = 70;
    o.tab_size = 5;
    return o;
}

std::string right_trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class TextEditorTest : public testing::RuntimeTest {
protected:
    EditEnd edit(TextBuffer& text, TextEditorOptions o = notepad_window()) {
        editor_ = std::make_unique<TextEditor>(*runtime_, text, o);
        return editor_->run();
    }
    // A text row of the notepad's window as it shows now.
    std::string row(int r) const { return right_trimmed(row_text(5 + r, 4, 71)); }
    std::unique_ptr<TextEditor> editor_;
};

TEST_F(TextEditorTest, EditingKeys) {
    struct Case {
        const char* text;
        std::vector<std::string> keys;
        const char* expected;
    } cases[] = {
        {"abc\ndef", {"Right", "Enter"}, "a\nbc\ndef"},
        {"abc\ndef", {"Down", "BkSp"}, "abcdef"},
        {"abc\ndef", {"End", "Del"}, "abcdef"},
        {"abc\ndef", {"Ctrl-Y"}, "def"},
        {"abc\ndef", {"Down", "Ctrl-Y"}, "abc\n"},
        {"abc", {"x"}, "xbc"},                      // overwrite, as the run time starts
        {"abc", {"Ins", "x"}, "xabc"},               // Ins switches to insert
        {"abc", {"End", "x", "y"}, "abcxy"},         // overwriting past the end adds
        {"one two three", {"Ctrl-Right", "Ctrl-T"}, "one three"},
        {"one two", {"End", "Ctrl-BkSp"}, "one "},
        {"one\ntwo", {"Down", "Ctrl-BkSp"}, "onetwo"},
        {"one two", {"End", "Ctrl-Left", "Ctrl-Left", "Del"}, "ne two"},
        {"abc\ndef", {"Ctrl-PgDn", "!"}, "abc\ndef!"},
        {"abc\ndef", {"Ctrl-PgDn", "Ctrl-Home", "!"}, "!bc\ndef"},
        {"ab\ncd", {"Right", "Right", "Right", "Z"}, "ab\nZd"},  // Right at the end goes on
        {"ab\ncd", {"Down", "Left", "Z"}, "abZ\ncd"},            // Left at the start goes back
        {"line1\r\nline2", {"End", "Enter", "n", "e", "w"}, "line1\r\nnew\r\nline2"},
        {"x", {"Ins", "Tab", "Tab"}, "\t\tx"},
        {"", {"Enter", "Enter", "BkSp"}, "\n"},
    };
    for (const Case& c : cases) {
        runtime_->keyboard().set_insert_mode(false);
        TextBuffer text{std::string(c.text)};
        keys(c.keys);
        key("Ctrl-W");
        EXPECT_EQ(edit(text), EditEnd::Saved) << c.text;
        EXPECT_EQ(text.text(), c.expected) << c.text;
    }
}

TEST_F(TextEditorTest, WordWrapIsForTheScreenOnly) {
    runtime_->keyboard().set_insert_mode(true);
    std::string paragraph;
    for (int i = 0; i < 30; ++i) paragraph += "word" + std::to_string(i) + " ";
    paragraph += "end";
    TextBuffer text;
    type(paragraph);
    key("Enter");
    type("next");
    key("Ctrl-W");
    ASSERT_EQ(edit(text), EditEnd::Saved);
    EXPECT_EQ(text.text(), paragraph + "\nnext");
    // The rows break between words, none longer than the line length, and hold it all.
    std::string joined;
    int r = 0;
    for (; r < 15 && row(r) != "next"; ++r) {
        EXPECT_LE(row(r).size(), 70u) << r;
        EXPECT_NE(row(r).back(), ' ');
        joined += row(r) + " ";
    }
    EXPECT_GE(r, 3);
    EXPECT_EQ(right_trimmed(joined), paragraph);
    EXPECT_EQ(row(r), "next");
}

TEST_F(TextEditorTest, ALongWordIsCutAndTheCursorFollowsTheRows) {
    runtime_->keyboard().set_insert_mode(true);
    TextBuffer text{std::string(75, 'x') + " tail"};
    std::size_t first_end = 0;
    keys({"End"});
    step([&](pc::Machine&) { first_end = editor_->column(); });
    keys({"Down", "End"});
    key("Ctrl-W");
    edit(text);
    EXPECT_EQ(first_end, 69u);  // End on a row that goes on: its last character
    EXPECT_EQ(row(0), std::string(70, 'x'));
    EXPECT_EQ(row(1), "xxxxx tail");
    EXPECT_EQ(editor_->column(), 80u);  // End on the second row: the line's end
    EXPECT_EQ(editor_->window_column(), 10);
}

TEST_F(TextEditorTest, UpAndDownKeepTheColumnAndPagesMoveTheWindow) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += (i == 2 ? std::string("ab") : "line " + std::to_string(i)) + "\n";
    TextBuffer text{lines};
    keys({"End", "Down", "Down"});  // through the short line, back to column 6
    key("Ctrl-W");
    edit(text);
    EXPECT_EQ(editor_->line(), 3u);
    EXPECT_EQ(editor_->column(), 6u);

    keys({"PgDn"});
    std::string top_after_page;
    step([&](pc::Machine&) { top_after_page = row(0); });
    keys({"PgUp", "Ctrl-W"});
    editor_->run();  // carries on where it ended
    EXPECT_EQ(top_after_page, "line 16");
    EXPECT_EQ(editor_->line(), 3u);
}

TEST_F(TextEditorTest, ScrollLockMovesTheTextUnderTheCursor) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\n";
    TextBuffer text{lines};
    // A user function that asks for scroll lock at start-up.
    int asked = 0;
    runtime_->procedures().define("UF", [&](std::span<const platform::Value> a) {
        if (a[0].num() == platform::edit_mode::kStartUp && asked++ == 0)
            return platform::Value(platform::edit_action::kToggleScroll);
        return platform::Value(0);
    });
    TextEditorOptions o = notepad_window();
    o.user_function = "uf";
    int cursor_row = -1;
    std::string top;
    keys({"Down", "Down", "Down"});
    step([&](pc::Machine& m) {
        cursor_row = m.video.cursor_row();
        top = row(0);
    });
    keys({"Ctrl-PgDn", "Up"});
    key("Ctrl-W");
    edit(text, o);
    EXPECT_TRUE(editor_->scroll_lock());
    EXPECT_EQ(cursor_row, 5);
    EXPECT_EQ(top, "line 4");
    EXPECT_EQ(editor_->line(), 40u);
}

TEST_F(TextEditorTest, TheUserFunctionIsAskedAsTheProtocolSays) {
    struct Call {
        int mode, line, column;
    };
    std::vector<Call> calls;
    std::vector<int> start_answers = {platform::edit_action::kToggleInsert,
                                      platform::edit_action::kToggleWrap, 0};
    runtime_->procedures().define("UF", [&](std::span<const platform::Value> a) {
        const int mode = static_cast<int>(a[0].num());
        calls.push_back({mode, static_cast<int>(a[1].num()), static_cast<int>(a[2].num())});
        if (mode == platform::edit_mode::kStartUp) {
            int answer = start_answers.front();
            start_answers.erase(start_answers.begin());
            return platform::Value(answer);
        }
        if (mode == platform::edit_mode::kIdle) return platform::Value(0);
        switch (runtime_->keyboard().lastkey()) {
            case key::kF4: return platform::Value(platform::edit_action::kInsertLine);
            case key::kF3: return platform::Value(platform::edit_action::kDeleteLine);
            case key::kEsc: return platform::Value(platform::edit_action::kIgnore);
            case key::kCtrlW: return platform::Value(platform::edit_action::kAbandon);
            default: return platform::Value(0);
        }
    });
    runtime_->keyboard().set_insert_mode(false);
    TextBuffer text{std::string("abc\ndef")};
    TextEditorOptions o = notepad_window();
    o.user_function = "UF";
    key("F7");           // not the editor's: mode 1
    key("x");            // the editor's own: not passed on
    key("F7");           // now mode 2
    key("F4");           // inserts a line before line 1
    keys({"Down", "F3"});  // deletes "xbc"
    key("Esc");          // ignored
    key("Ctrl-W");       // abandons
    EXPECT_EQ(edit(text, o), EditEnd::Abandoned);
    EXPECT_TRUE(runtime_->keyboard().insert_mode());  // toggled at start-up
    EXPECT_FALSE(editor_->word_wrap());
    EXPECT_EQ(text.text(), "\ndef");

    std::vector<int> key_modes;
    int idle = 0;
    for (const Call& c : calls) {
        if (c.mode == 0) ++idle;
        if (c.mode == 1 || c.mode == 2) key_modes.push_back(c.mode);
    }
    ASSERT_GE(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].mode, 3);
    EXPECT_EQ(key_modes, (std::vector<int>{1, 2, 2, 2, 2, 2}));
    EXPECT_GT(idle, 0);
    // Line from 1, column from 0, as the cursor stood: after "x", F7 sees line 1 column 1.
    bool found = false;
    for (const Call& c : calls)
        if (c.mode == 2 && c.line == 1 && c.column == 1) found = true;
    EXPECT_TRUE(found);
}

TEST_F(TextEditorTest, ABoundKeyRunsItsProcedureAndIsNotEdited) {
    int ran = 0;
    runtime_->procedures().define("HELPME", [&](std::span<const platform::Value>) {
        ++ran;
        return platform::Value();
    });
    runtime_->keyboard().set_key(key::kF1, "HELPME");
    TextBuffer text{std::string("keep")};
    keys({"F1", "Ctrl-W"});
    edit(text);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(text.changed());
}

TEST_F(TextEditorTest, TheMousePlacesTheCursor) {
    runtime_->keyboard().set_insert_mode(true);
    TextBuffer text{std::string("first\nsecond line\nthird")};
    click(6, 8);     // row 2 of the text, column 4
    key("*");
    click(7, 60);    // past the end of "third": its end
    key("!");
    click(2, 10);    // outside the window: nothing
    key("Ctrl-W");
    edit(text);
    EXPECT_EQ(text.text(), "first\nseco*nd line\nthird!");
}

TEST_F(TextEditorTest, TheWheelScrollsTheTextAndTheCursorStaysInTheWindow) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\n";
    TextBuffer text{lines};
    std::vector<std::string> tops;
    std::vector<std::size_t> cursor_lines;
    auto look = [&] {
        step([&](pc::Machine&) {
            tops.push_back(row(0));
            cursor_lines.push_back(editor_->line());
        });
    };
    step([](pc::Machine& m) { m.mouse.turn_wheel(2); });  // down: six rows, the cursor is pushed
    look();
    step([](pc::Machine& m) { m.mouse.turn_wheel(-1); });  // up: the cursor is still in view
    look();
    step([](pc::Machine& m) { m.mouse.turn_wheel(30); });  // no further than the last page
    look();
    key("Ctrl-W");
    edit(text);
    EXPECT_EQ(tops, (std::vector<std::string>{"line 7", "line 4", "line 27"}));
    EXPECT_EQ(cursor_lines, (std::vector<std::size_t>{7, 7, 27}));
}

TEST_F(TextEditorTest, WithoutWrapALongLineScrollsSideways) {
    std::vector<int> answers = {platform::edit_action::kToggleWrap, 0};
    runtime_->procedures().define("UF", [&](std::span<const platform::Value> a) {
        if (a[0].num() != platform::edit_mode::kStartUp) return platform::Value(0);
        int r = answers.front();
        answers.erase(answers.begin());
        return platform::Value(r);
    });
    TextEditorOptions o = notepad_window();
    o.user_function = "UF";
    std::string line;
    for (int i = 0; i < 20; ++i) line += "col" + std::to_string(i * 10) + std::string(5, '.');
    TextBuffer text{line};
    keys({"End", "Ctrl-W"});
    edit(text, o);
    EXPECT_EQ(editor_->column(), line.size());
    const int wc = editor_->window_column();
    EXPECT_GE(wc, 0);
    EXPECT_LT(wc, 71);
    // The row ends with the line's end, where the cursor stands.
    EXPECT_EQ(row(0).substr(0, static_cast<std::size_t>(wc)),
              line.substr(line.size() - static_cast<std::size_t>(wc)));
}

TEST_F(TextEditorTest, AOneLineFieldEndsWithEnterOrEsc) {
    runtime_->keyboard().set_insert_mode(true);
    TextEditorOptions o;
    o.top = o.bottom = 11;
    o.left = 29;
    o.right = 58;
    o.single_line = true;
    TextBuffer name(platform::TextEncoding::Cp437);
    const std::string path = "C:\\a\\rather\\long\\path\\to\\some\\file.txt";
    type(path);
    keys({"Up", "Tab", "Enter"});
    EXPECT_EQ(edit(name, o), EditEnd::Saved);
    EXPECT_EQ(name.text(), path);
    const auto shown = static_cast<std::size_t>(editor_->window_column());
    EXPECT_EQ(right_trimmed(row_text(11, 29, 30)), path.substr(path.size() - shown));
    keys({"Home", "x", "Esc"});
    EXPECT_EQ(editor_->run(), EditEnd::Abandoned);
    EXPECT_EQ(name.text(), "x" + path);
}

TEST_F(TextEditorTest, MemoeditGivesBackTheTextAsItWasAfterAbandoning) {
    runtime_->keyboard().set_insert_mode(true);
    keys({"a", "Esc"});
    EXPECT_EQ(platform::MEMOEDIT(*runtime_, "text", notepad_window()), "text");
    keys({"a", "Ctrl-W"});
    EXPECT_EQ(platform::MEMOEDIT(*runtime_, "text", notepad_window()), "atext");
}

}  // namespace
}  // namespace tessaro::platform
