// The notepad and the word processor as the user meets them: the frame's indicators and
// messages, the save question, saving what the user wrote with their own line ends, names
// that cannot be edited, and a full disk that loses nothing.
#include "utilities/notepad.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/variables.h"
#include "support/file_text.h"
#include "ui/toolkit_harness.h"
#include "utilities/procedures.h"

namespace tessaro::utilities {
namespace {

using test_support::slurp;
using test_support::write_file;

constexpr char kFrameLine = static_cast<char>(205);

class NotepadTest : public ui::testing::ToolkitTest {
protected:
    NotepadTest() {
        define_procedures(*tk_);
        set_var(shared::kEdit, false);
        runtime_->keyboard().set_insert_mode(false);
    }
    std::string bottom(int col, int n) const { return row_text(20, col, n); }
    std::string indicators() const { return bottom(36, 3); }
    // The message field with the frame's corner before it and the indicators after it.
    std::string message_field() const { return bottom(3, 36); }
    static std::string framed(std::string_view message, std::string_view indicators = "ISW") {
        return "\xD4" + PAD_IT(message, 32) + std::string(indicators);
    }
    std::filesystem::path notepad() const { return dir_ / "notepad.txt"; }
    // Runs a check at the next wait, while the screen is up.
    void look(std::function<void()> f) {
        step([f = std::move(f)](pc::Machine&) { f(); });
    }
    // A tmpfs of `size` mounted on a new directory made current for DOS; false when this
    // machine does not let the test mount one.
    bool mount_tmpfs(const std::string& options) {
        mount_ = dir_ / "small";
        std::filesystem::create_directory(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounted_ = true;
        return true;
    }
    void use_mounted_directory() {
        ASSERT_FALSE(machine_->dos.change_directory(machine_->dos.to_dos(mount_.string())));
    }
    ~NotepadTest() override {
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    std::filesystem::path mount_;
    bool mounted_ = false;
};

TEST_F(NotepadTest, OpensWithTheIndicatorsAndEscWithoutAChangeLeavesAtOnce) {
    std::string legend, title, shown, ruler;
    look([&] {
        legend = row_text(0, 0, 80);
        title = row_text(3, 36, 7);
        shown = indicators();
        ruler = row_text(4, 4, 71);
    });
    key("Esc");
    ME(*tk_);
    EXPECT_EQ(legend.substr(0, 79),
              "F1=Help  F3=Delete Line  F4=Insert Line  F5=Word Wrap  F6=Scroll Lock  ESC=Exit");
    EXPECT_EQ(title, "NotePad");
    EXPECT_EQ(shown, "ISW");
    EXPECT_EQ(ruler.substr(0, 12), "\x08....\xAF....1.");  // the cursor's mark on column 0
    EXPECT_EQ(ruler.substr(65, 6), "\xAF....7");
    EXPECT_FALSE(std::filesystem::exists(notepad()));
    EXPECT_EQ(console_.remaining(), 0u);
}

TEST_F(NotepadTest, AfterTypingEscAsksWhetherToSave) {
    struct Case {
        std::vector<std::string> answer;
        const char* file_after;
    } cases[] = {
        {{"X", "n"}, "old\n"},   // X does nothing; n leaves the file as it was
        {{"N"}, "old\n"},
        {{"y"}, "xold\n"},
        {{"x", "Y"}, "xold\n"},
    };
    for (const Case& c : cases) {
        write_file(notepad(), "old\n");
        runtime_->keyboard().set_insert_mode(false);
        set_var("RET_VAL", 0);
        std::vector<std::string> questions;
        key("x");
        key("Esc");
        for (const std::string& k : c.answer) {
            look([&] { questions.push_back(bottom(8, 11)); });
            key(k);
        }
        ME(*tk_);
        EXPECT_EQ(slurp(notepad()), c.file_after) << c.answer.back();
        ASSERT_EQ(questions.size(), c.answer.size());
        for (const std::string& q : questions) EXPECT_EQ(q, "Save [yn]? ");
    }
}

TEST_F(NotepadTest, FrameMessagesAndToggles) {
    std::string no_changes, name, wrap_off, wrap_on, insert_off, press, echoed, window_row;
    key("Alt-W");
    look([&] { no_changes = message_field(); });
    key("Alt-F");
    look([&] { name = message_field(); });
    key("Alt-M");
    look([&] { press = message_field(); });
    key("q");
    look([&] {
        echoed = message_field();
        window_row = row_text(6, 0, 5);
    });
    key("F5");
    look([&] { wrap_off = indicators(); });
    key("F5");
    look([&] { wrap_on = indicators(); });
    key("Ins");
    look([&] { insert_off = indicators(); });
    key("Esc");
    ME(*tk_);
    EXPECT_EQ(no_changes, framed("No changes to write."));
    EXPECT_EQ(name, framed("notepad.txt"));
    EXPECT_EQ(press, framed("Press any key to continue..."));
    EXPECT_EQ(echoed, framed("Press any key to continue...q"));
    EXPECT_EQ(window_row.substr(3), "\xB3 ");  // the window's side and text are left alone
    EXPECT_EQ(wrap_off.substr(2), std::string(1, kFrameLine));
    EXPECT_EQ(wrap_on.substr(2), "W");
    EXPECT_EQ(insert_off[0], kFrameLine);
    EXPECT_FALSE(std::filesystem::exists(notepad()));
}

TEST_F(NotepadTest, TheLineAndColumnFollowTheCursorAndAreNeverCut) {
    std::string file = "one\ntwo\n";
    for (int i = 0; i < 12000; ++i) file += "\n";
    file += std::string(123456, 'x');
    write_file(notepad(), file);
    std::vector<std::string> shown;
    auto frame = [&] { shown.push_back(bottom(50, 25)); };
    keys({"Down", "End"});
    look(frame);
    keys({"Ctrl-PgDn"});
    look(frame);
    keys({"Ctrl-Home"});
    look(frame);
    key("Esc");
    ME(*tk_);
    const std::string f(1, kFrameLine), ff = f + f;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Line: 2   " + ff + "Col: 3  " + ff + ff + f);
    EXPECT_EQ(shown[1], "Line: 12003" + f + "Col: 123456" + ff);
    EXPECT_EQ(shown[2], "Line: 1   " + ff + "Col: 0  " + ff + ff + f);  // nothing left over
}

TEST_F(NotepadTest, AParagraphTypedWithWrapIsSavedAsTheLinesEndedWithEnter) {
    std::string paragraph;
    for (int i = 0; i < 40; ++i) paragraph += "lorem" + std::to_string(i) + " ";
    type(paragraph);
    key("Enter");
    type("second");
    keys({"Alt-W"});
    ME(*tk_);
    EXPECT_EQ(slurp(notepad()), paragraph + "\nsecond");
}

TEST_F(NotepadTest, AnEmptiedTextIsWrittenAsAnEmptyFile) {
    // Saved with Alt-W and with Y to the question, over a file of one line and of two.
    const struct {
        const char* file;
        std::vector<std::string> keys;
    } cases[] = {
        {"keep\n", {"Ctrl-Y", "Ctrl-Y", "Alt-W"}},
        {"one\ntwo\n", {"Ctrl-Y", "Ctrl-Y", "Ctrl-Y", "Esc", "y"}},
    };
    for (const auto& c : cases) {
        write_file(notepad(), c.file);
        keys(c.keys);
        ME(*tk_);
        EXPECT_TRUE(std::filesystem::exists(notepad())) << c.file;
        EXPECT_EQ(slurp(notepad()), "") << c.file;
    }
}

TEST_F(NotepadTest, ChangingOneCharacterOfALargeFileChangesThatByteAlone) {
    // Ten megabytes of UTF-8 with CR LF ends.
    std::string file;
    file.reserve(10u << 20);
    for (int i = 0; file.size() < (10u << 20); ++i)
        file += "Zeile " + std::to_string(i) + " mit Umlauten \xC3\xA4\xC3\xB6\xC3\xBC und mehr Text\r\n";
    file += "last line without an end";
    write_file(notepad(), file);
    keys({"Ctrl-PgDn", "Up", "Home", "Ins", "z", "Alt-W"});
    ME(*tk_);
    const std::string after = slurp(notepad());
    ASSERT_EQ(after.size(), file.size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < file.size(); ++i)
        if (after[i] != file[i]) differ.push_back(i);
    ASSERT_EQ(differ.size(), 1u);
    EXPECT_EQ(file[differ[0]], 'Z');
    EXPECT_EQ(after[differ[0]], 'z');
}

TEST_F(NotepadTest, AFullDiskKeepsTheUserInTheEditorWithTheTextAndTheOldFile) {
    if (!mount_tmpfs("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    write_file(mount_ / "notepad.txt", "the old notes\n");
    {
        // Fill what is left.
        FILE* f = std::fopen((mount_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    use_mounted_directory();
    runtime_->keyboard().set_insert_mode(true);
    std::string error_row, message, first_row, question;
    type(std::string(3000, 'n'));
    key("Alt-W");
    look([&] { error_row = row_text(24, 0, 16); });
    key("Enter");  // the error stays until a key
    look([&] {
        message = message_field();
        first_row = row_text(5, 4, 5);
    });
    key("Esc");  // the text is still unsaved: the question comes
    look([&] { question = bottom(8, 11); });
    key("n");
    ME(*tk_);
    EXPECT_EQ(error_row, "DISK WRITE ERROR");
    EXPECT_EQ(message, framed("Not saved: Disk full"));
    EXPECT_EQ(first_row, "nnnnn");
    EXPECT_EQ(question, "Save [yn]? ");
    EXPECT_EQ(slurp(mount_ / "notepad.txt"), "the old notes\n");
    for (const auto& e : std::filesystem::directory_iterator(mount_))
        EXPECT_TRUE(e.path().filename() == "notepad.txt" || e.path().filename() == "filler") << e.path();
}

TEST_F(NotepadTest, AfterAFailedWriteTheTextCanBeWrittenAgain) {
    if (!mount_tmpfs("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_file(mount_ / "notepad.txt", "old\n");
    const auto filler = mount_ / "filler";
    write_file(filler, std::string(60 * 1024, 'f'));
    use_mounted_directory();
    runtime_->keyboard().set_insert_mode(true);
    type(std::string(8000, 'a'));
    key("Alt-W");
    step([&](pc::Machine& m) {
        std::filesystem::remove(filler);  // room again
        m.press_key(0x1C0D);                // Enter: the error is read
    });
    key("Alt-W");
    ME(*tk_);
    EXPECT_EQ(slurp(mount_ / "notepad.txt"), std::string(8000, 'a') + "old\n");
}

class WordProcessorTest : public NotepadTest {
protected:
    WordProcessorTest() { set_var(shared::kEdit, true); }
};

TEST_F(WordProcessorTest, EscOrABlankNameReturnsWithoutEditing) {
    for (const std::vector<std::string>& ks : {std::vector<std::string>{"Esc"},
                                                std::vector<std::string>{" ", " ", "Enter"}}) {
        std::string prompt;
        look([&] { prompt = row_text(11, 22, 6); });
        keys(ks);
        ME(*tk_);
        EXPECT_EQ(prompt, "Edit: ");
        EXPECT_NE(row_text(3, 30, 8), "Editing ");
        EXPECT_EQ(console_.remaining(), 0u);
    }
}

TEST_F(WordProcessorTest, ANamedFileAnywhereOnTheDrives) {
    std::filesystem::create_directories(dir_ / "Some Long Directory Name" / "and deeper");
    const std::string rel = "Some Long Directory Name\\and deeper\\Letter.TXT";
    std::string title, shown_name;
    type(rel);
    key("Enter");
    look([&] { title = row_text(3, 0, 80); });
    type("Dear reader");
    key("Alt-F");
    look([&] { shown_name = message_field(); });
    key("Alt-W");
    ME(*tk_);
    const std::string writing = bottom(3, 36);  // left on the screen as the editor ended
    EXPECT_NE(title.find("Editing " + rel), std::string::npos);
    // A name longer than the field keeps its end; so does the one after "Writing ".
    EXPECT_EQ(shown_name, framed("...ry name\\and deeper\\letter.txt"));
    EXPECT_EQ(writing.substr(5), "Writing ...deeper\\Letter.TXTISW");
    EXPECT_EQ(slurp(dir_ / "Some Long Directory Name" / "and deeper" / "Letter.TXT"), "Dear reader");
}

TEST_F(WordProcessorTest, ANameThatCannotBeEditedIsRefusedBeforeEditing) {
    std::filesystem::create_directory(dir_ / "folder");
    struct Case {
        std::string name;
        const char* message;
    } cases[] = {
        {"folder", "That is a directory, not a file."},
        {"nowhere\\x.txt", "There is no such directory."},
        {"Q:\\x.txt", "There is no such drive."},
    };
    for (const Case& c : cases) {
        std::string message, field_again;
        type(c.name);
        key("Enter");
        look([&] { message = row_text(11, 21, 39); });
        key("Enter");  // the message is read; the name can be corrected
        look([&] { field_again = row_text(11, 22, 6); });
        key("Esc");
        ME(*tk_);
        EXPECT_EQ(message, PAD_IT(c.message, 39)) << c.name;
        EXPECT_EQ(field_again, "Edit: ");
    }
}

TEST_F(WordProcessorTest, AFileOnAReadOnlyDiskIsRefused) {
    if (!mount_tmpfs("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_file(mount_ / "ro.txt", "read only\n");
    ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    use_mounted_directory();
    std::string message;
    type("ro.txt");
    key("Enter");
    look([&] { message = row_text(11, 21, 39); });
    keys({"Enter", "Esc"});
    ME(*tk_);
    EXPECT_EQ(message, PAD_IT("That file cannot be written.", 39));
}

}  // namespace
}  // namespace tessaro::utilities
