#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "console/headless/child_log.h"
#include "console/headless/headless_console.h"
#include "console/headless/screen_text.h"
#include "console/headless/script.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::console {
namespace {

using Kind = ScriptCommand::Kind;

TEST(HeadlessScript, LinesParseIntoCommands) {
    struct Case {
        const char* line;
        Kind kind;
        std::size_t keys;
        int a, b;  // count / row, col / button as each kind uses them
        const char* text;
    };
    const Case cases[] = {
        {"key Enter", Kind::Key, 1, 0, 0, ""},
        {"  key Shift-Tab Alt-V  y ", Kind::Key, 3, 0, 0, ""},
        {"KEY ScrollLock", Kind::Key, 1, 0, 0, ""},
        {"type \"héllo \\\"x\\\"\"", Kind::Type, 9, 0, 0, ""},
        {"type \"a€b\"", Kind::Type, 3, 0, 0, ""},  // typed all the same: the system refuses €
        {"key €", Kind::Key, 1, 0, 0, ""},
        {"tick 18", Kind::Tick, 0, 18, 0, ""},
        {"mouse 24 79", Kind::Mouse, 0, 24, 79, ""},
        {"click 0 0", Kind::Click, 0, 0, 0, ""},
        {"press right", Kind::Press, 0, 2, 0, ""},
        {"release middle", Kind::Release, 0, 4, 0, ""},
        {"screen", Kind::Screen, 0, 0, 0, ""},
        {"attrs 3", Kind::Attrs, 0, 3, 0, ""},
        {"expect 1 2 \"╒═╕ ok\"", Kind::Expect, 0, 1, 2, "\xD5\xCD\xB8 ok"},
        {"sounds\r", Kind::Sounds, 0, 0, 0, ""},
        {"cursor", Kind::Cursor, 0, 0, 0, ""},
        {"expect cursor 11 23", Kind::ExpectCursor, 0, 11, 23, ""},
        {"EXPECT Cursor Off", Kind::ExpectCursor, 0, -1, -1, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto cmd = parse_script_line(c.line, 7, error);
        ASSERT_TRUE(cmd) << c.line << ": " << error;
        EXPECT_EQ(cmd->kind, c.kind) << c.line;
        EXPECT_EQ(cmd->line, 7);
        EXPECT_EQ(cmd->keys.size(), c.keys) << c.line;
        switch (c.kind) {
            case Kind::Tick: EXPECT_EQ(cmd->count, c.a); break;
            case Kind::Press:
            case Kind::Release: EXPECT_EQ(cmd->button, c.a); break;
            case Kind::Attrs: EXPECT_EQ(cmd->row, c.a); break;
            case Kind::Mouse:
            case Kind::Click:
            case Kind::Expect:
                EXPECT_EQ(cmd->row, c.a) << c.line;
                EXPECT_EQ(cmd->col, c.b) << c.line;
                break;
            case Kind::ExpectCursor:
                // -1: the cursor is wanted off
                EXPECT_EQ(cmd->hidden, c.a < 0) << c.line;
                if (c.a >= 0) {
                    EXPECT_EQ(cmd->row, c.a) << c.line;
                    EXPECT_EQ(cmd->col, c.b) << c.line;
                }
                break;
            default: break;
        }
        EXPECT_EQ(cmd->text, c.text) << c.line;
    }
}

TEST(HeadlessScript, BlankLinesAndCommentsGiveNothing) {
    for (const char* line : {"", "   ", "# key Enter", "   # comment"}) {
        std::string error = "x";
        EXPECT_FALSE(parse_script_line(line, 1, error)) << line;
        EXPECT_EQ(error, "") << line;
    }
}

TEST(HeadlessScript, BadLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"key", "at least one key"},
        {"key Enter Foo", "unknown key name \"Foo\""},
        {"key Alt-é", "no key of a PC keyboard gives"},
        {"type hello", "double quotes"},
        {"type \"open", "no closing quote"},
        {"type \"\"", "needs some text"},
        {"type \"a\\nb\"", "backslash"},
        {"type \"a\tb\"", "types \"\t\""},  // a control character: a key's name is wanted
        {"type \"a\" b", "unexpected \"b\""},
        {"tick", "count of ticks"},
        {"tick 0", "count of ticks"},
        {"tick 2x", "count of ticks"},
        {"mouse 50 0", "row (0-49)"},
        {"mouse 3", "row (0-49)"},
        {"click 1 80", "column (0-79)"},
        {"press both", "left, right or middle"},
        {"screen now", "unexpected \"now\""},
        {"attrs", "attrs needs a row"},
        {"expect 0 0 \"€\"", "code page 437 has no"},
        {"expect 0 75 \"123456\"", "past column 79"},
        {"tick 3 4", "unexpected \"4\""},
        {"expect cursor", "or off"},
        {"expect cursor 11", "or off"},
        {"expect cursor off now", "unexpected \"now\""},
        {"cursor 3", "unexpected \"3\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_script_line(c.line, 12, error)) << c.line;
        EXPECT_NE(error.find("script line 12: "), std::string::npos) << c.line << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << ": " << error;
    }
}

TEST(HeadlessScript, TextScriptIsCheckedWholeAndResumes) {
    EXPECT_THROW(script_from_text("key Enter\n\nkey Nope\n"), ScriptError);
    auto s = script_from_text("key a\n# note\nkey b\nkey c\n", 2);
    auto first = s->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->line, 3);  // lines 1 and 2 count as run
    EXPECT_EQ(s->lines_taken(), 3);
    EXPECT_TRUE(s->next());
    EXPECT_FALSE(s->next());
}

TEST(HeadlessScript, DescriptorScriptReadsNoFurtherThanItsLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "key a\ntick 2\nrest stays\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    auto s = script_from_fd(fds[0]);
    EXPECT_EQ(s->next()->kind, Kind::Key);
    EXPECT_EQ(s->next()->kind, Kind::Tick);
    char rest[32] = {};
    EXPECT_EQ(::read(fds[0], rest, sizeof rest - 1), 11);
    EXPECT_STREQ(rest, "rest stays\n");
    ::close(fds[0]);
}

// A machine on a virtual clock driven by a headless console over a script text.
struct Rig {
    explicit Rig(const std::string& script, const std::string& child_log = "")
        : machine(std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0)),
                  pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}}) {
        HeadlessOptions o;
        o.out = &out;
        o.err = &err;
        o.child_log_path = child_log;
        std::string error;
        console = make_headless_console(machine, script_from_text(script), o, &error);
        EXPECT_TRUE(console) << error;
        machine.attach(console.get());
    }
    ~Rig() { machine.attach(nullptr); }
    void wait() { console->wait(machine, 0); }
    int power_off_status() {
        try {
            for (int i = 0; i < 1000; ++i) wait();
        } catch (const pc::PowerOff& p) {
            return p.status;
        }
        return -1;
    }
    std::vector<std::uint16_t> keys() {
        machine.poll();
        std::vector<std::uint16_t> words;
        while (auto w = machine.keyboard.read()) words.push_back(*w);
        return words;
    }

    std::ostringstream out, err;
    pc::Machine machine;
    std::unique_ptr<pc::Console> console;
};

TEST(HeadlessConsole, EachKeyIsPressedAtItsOwnWait) {
    Rig r("key a Shift-Up\ntype \"Hi\"\n");
    r.wait();
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x1E61});
    r.wait();
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x4838});
    EXPECT_TRUE(r.machine.keyboard.shift_state() & pc::shift::kLeftShift);
    r.wait();
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x2348});
    EXPECT_FALSE(r.machine.keyboard.shift_state() & pc::shift::kLeftShift);
    r.wait();
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x1769});
    EXPECT_EQ(r.power_off_status(), 0);
}

TEST(HeadlessConsole, LockKeysToggleAndCapsLockTurnsLetters) {
    Rig r("key CapsLock\ntype \"aB1\"\nkey Shift-a\nkey ScrollLock\n");
    const std::uint8_t before = r.machine.keyboard.shift_state();
    r.wait();
    EXPECT_TRUE(r.machine.keyboard.shift_state() & pc::shift::kCapsLock);
    EXPECT_TRUE(r.keys().empty());
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 4; ++i) {
        r.wait();
        for (auto w : r.keys()) words.push_back(w);
    }
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x1E41, 0x3062, 0x0231, 0x1E61}));
    r.wait();
    EXPECT_EQ(r.machine.keyboard.shift_state(),
              before ^ pc::shift::kCapsLock ^ pc::shift::kScrollLock);
}

TEST(HeadlessConsole, TicksPassOnePerWait) {
    Rig r("tick 3\n");
    const std::uint32_t start = r.machine.timer.ticks();
    for (std::uint32_t i = 1; i <= 3; ++i) {
        r.wait();
        EXPECT_EQ(r.machine.timer.ticks(), start + i);
    }
    EXPECT_EQ(r.power_off_status(), 0);
    EXPECT_EQ(r.machine.timer.ticks(), start + 3);
}

TEST(HeadlessConsole, ClickHoldsTheButtonForOneWait) {
    Rig r("click 5 6\nmouse 9 70\npress right\nrelease right\n");
    r.wait();
    EXPECT_EQ(r.machine.mouse.row(), 5);
    EXPECT_EQ(r.machine.mouse.col(), 6);
    EXPECT_EQ(r.machine.mouse.buttons(), pc::button::kLeft);
    r.wait();
    EXPECT_EQ(r.machine.mouse.buttons(), 0);
    r.wait();
    EXPECT_EQ(r.machine.mouse.row(), 9);
    EXPECT_EQ(r.machine.mouse.col(), 70);
    r.wait();
    EXPECT_EQ(r.machine.mouse.buttons(), pc::button::kRight);
    r.wait();
    EXPECT_EQ(r.machine.mouse.buttons(), 0);
    EXPECT_TRUE(r.machine.mouse.installed());
}

TEST(HeadlessConsole, OutputCommandsRunWithoutEndingTheWait) {
    Rig r("screen\nattrs 1\nsounds\nexpect 1 2 \"A╒\"\nkey x\nsounds\n");
    auto& v = r.machine.video;
    v.put(1, 2, 'A', 0x1F);
    v.put(1, 3, 0xD5, 0x07);
    r.machine.speaker.sound(440, 3);
    r.machine.speaker.bell();
    r.wait();  // everything up to the key
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x2D78});
    const std::string out = r.out.str();
    EXPECT_NE(out.find("\n  A╒\n"), std::string::npos) << out;
    EXPECT_NE(out.find("07 07 1F 07 07"), std::string::npos) << out;
    EXPECT_NE(out.find("sound 440 3\nbell\n"), std::string::npos) << out;
    EXPECT_EQ(r.power_off_status(), 0);
    EXPECT_EQ(r.out.str(), out);  // the log was emptied: the second `sounds` prints nothing
}

TEST(HeadlessConsole, ASystemThatNeverWaitsStillGetsTheScript) {
    Rig r("key a\n");
    for (int i = 0; i < 1'000'000 && r.machine.pending_keys() == 0 && !r.machine.keyboard.check();
         ++i)
        r.console->pump(r.machine);
    EXPECT_EQ(r.keys(), std::vector<std::uint16_t>{0x1E61});
    EXPECT_NE(r.err.str().find("without waiting"), std::string::npos);
}

TEST(HeadlessConsole, FailedExpectEndsTheRunWithStatusThree) {
    Rig r("expect 4 10 \"Menu\"\n");
    r.machine.video.put(4, 10, 'M', 7);
    r.machine.video.put(4, 11, 'a', 7);
    EXPECT_EQ(r.power_off_status(), 3);
    EXPECT_NE(r.err.str().find("script line 1: expect failed at row 4, column 10: wanted "
                               "\"Menu\", found \"Ma  \""),
              std::string::npos)
        << r.err.str();
}

TEST(HeadlessConsole, TheCursorIsPrintedAndExpectedWhereTheAdapterHasIt) {
    struct Case {
        const char* check;
        bool shown;
        int row, col;
        int status;
        const char* says;  // on standard output (status 0) or error
    };
    const Case cases[] = {
        {"cursor", true, 11, 23, 0, "cursor on at row 11, column 23\n"},
        {"cursor", false, 4, 0, 0, "cursor off at row 4, column 0\n"},
        {"expect cursor 11 23", true, 11, 23, 0, ""},
        {"expect cursor off", false, 11, 23, 0, ""},
        // Hidden, or shown elsewhere: the run fails, saying what it found.
        {"expect cursor 11 23", false, 11, 23, 3,
         "script line 1: expect failed: wanted the cursor on at row 11, column 23, found it off "
         "at row 11, column 23"},
        {"expect cursor 11 23", true, 11, 24, 3, "found it on at row 11, column 24"},
        {"expect cursor off", true, 2, 5, 3, "wanted the cursor off, found it on at row 2, column 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        Rig r(std::string(c.check) + "\n");
        r.machine.video.set_cursor_position(c.row, c.col);
        r.machine.video.set_cursor_shape(c.shown ? 0x0607 : 0x2607);
        EXPECT_EQ(r.power_off_status(), c.status);
        const std::string said = c.status == 0 ? r.out.str() : r.err.str();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

TEST(HeadlessConsole, ExpectBelowTheLastRowFails) {
    Rig r("expect 30 0 \" \"\n");
    EXPECT_EQ(r.power_off_status(), 3);
    EXPECT_NE(r.err.str().find("the screen has 25 rows"), std::string::npos) << r.err.str();
}

TEST(HeadlessConsole, RestoreKeepsThePlaceForAReboot) {
    Rig r("key a\ntick 2\nkey b\n");
    r.wait();
    r.wait();
    ::unsetenv(kResumeVariable);
    r.console->restore();
    const char* v = std::getenv(kResumeVariable);
    ASSERT_TRUE(v);
    EXPECT_EQ(std::string(v), "2 " + std::to_string(r.machine.clock.source().now()));
    ::unsetenv(kResumeVariable);
}

TEST(HeadlessConsole, NeedsAVirtualClock) {
    pc::Machine m(pc::make_host_time(), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
    std::string error;
    EXPECT_FALSE(make_headless_console(m, script_from_text(""), {}, &error));
    EXPECT_NE(error.find("virtual clock"), std::string::npos);
}

TEST(HeadlessConsole, ProgramsRunAreCapturedAndLogged) {
    const test_support::TempDir dir("tessaro-headless");
    const std::string log = (dir / "child.log").string();
    {
        // A program that ends badly is shown with how it ended until a key: one key each.
        Rig r("expect 1 0 \"The program ended: exit status 4. Press any key\"\nkey x\nkey y\n", log);
        r.machine.video.set_cursor_position(0, 0);
        pc::ChildRequest req;
        req.command_line = "echo hi; exit 4";
        req.host_directory = dir.string();
        req.memory_kb = 128;
        req.environment = {{"OVERLAYED", "Y"}};
        const pc::ChildResult res = r.machine.run_child(req);
        EXPECT_EQ(res.exit_status, 4);
        EXPECT_EQ(res.output, "hi\n");
        r.machine.run_child(req);
    }
    const std::string want_tail = "memory: 128\nenvironment: OVERLAYED=Y\nexit: 4\noutput: 3\nhi\n\nend\n";
    const std::string s = test_support::slurp(log);
    EXPECT_EQ(s.rfind("run 1\ncommand: echo hi; exit 4\n", 0), 0u) << s;
    EXPECT_NE(s.find("\nrun 2\n"), std::string::npos) << s;
    EXPECT_NE(s.find("host-directory: " + dir.string() + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find(want_tail), std::string::npos) << s;
}

TEST(HeadlessChildLog, RecordsEscapeControlsAndReportSignals) {
    pc::ChildRequest req;
    req.command_line = "a\tb";
    req.host_directory = "/tmp";
    pc::ChildResult killed;
    killed.ran = true;
    killed.signal = 9;
    EXPECT_EQ(format_child_record(3, req, "C:\\TMP", killed),
              "run 3\ncommand: a\\x09b\ndirectory: C:\\TMP\nhost-directory: /tmp\nmemory: 0\n"
              "exit: signal 9\noutput: 0\n\nend\n");
    pc::ChildResult not_run;
    EXPECT_NE(format_child_record(1, req, "", not_run).find("exit: not run\n"),
              std::string::npos);
}

TEST(HeadlessChildLog, ADosProgramsRecordNamesDosBoxAndTheDrives) {
    pc::ChildRequest req;
    req.command_line = "MAKE.COM /X";
    req.host_directory = "/srv/c/WORK";
    req.memory_kb = 256;
    req.environment = {{"SDL_VIDEODRIVER", "dummy"}};
    req.program = {"/usr/bin/dosbox", "-conf", "/tmp/d/dosbox.conf", "-exit"};
    req.drives = {"C: /srv/c", "D: /home/me\nx"};
    pc::ChildResult ended;
    ended.ran = true;
    ended.exit_status = 3;
    EXPECT_EQ(format_child_record(1, req, "C:\\WORK", ended),
              "run 1\ncommand: MAKE.COM /X\ndirectory: C:\\WORK\nhost-directory: /srv/c/WORK\n"
              "memory: 256\nenvironment: SDL_VIDEODRIVER=dummy\n"
              "program: /usr/bin/dosbox -conf /tmp/d/dosbox.conf -exit\n"
              "drive: C: /srv/c\ndrive: D: /home/me\\x0Ax\nexit: 3\noutput: 0\n\nend\n");
}

TEST(HeadlessScreenText, RowsAreUtf8WithTrailingBlanksRemoved) {
    pc::VideoAdapter v(pc::AdapterType::VGA);
    v.set_mode(3);
    v.put(0, 0, 0x00, 7);
    v.put(0, 1, 0xC9, 7);
    v.put(0, 2, 0x01, 7);
    v.put(0, 79, 0xFF, 7);  // a no-break space is not a blank
    v.put(1, 5, 'x', 7);
    v.put(1, 6, 0x00, 7);
    const pc::ScreenSnapshot screen = pc::screen_snapshot(v);
    const std::string text = screen_text(screen);
    const std::string row0 = " ╔☺" + std::string(76, ' ') + "\u00A0";
    EXPECT_EQ(text.substr(0, text.find('\n')), row0);
    EXPECT_EQ(screen_row_text(screen, 1), "     x");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

}  // namespace
}  // namespace tessaro::console
