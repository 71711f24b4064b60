// The key tester driven end to end through the headless back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <string>

#include "e2e/harness.h"

namespace tessaro::e2e {
namespace {

// Where the tester shows its values (the row and the column the value starts at).
constexpr int kWordRow = 12, kCodeRow = 13, kMouseRow = 14, kButtonsRow = 15, kMotionRow = 16;
constexpr int kValueCol = 51;

// Runs the script against the key tester (without --keytest the real system starts).
RunResult run_tester(const std::string& script, RunOptions options = {}) {
    options.extra_args.insert(options.extra_args.begin(), "--keytest");
    return run_script(script, options);
}

std::string expect_line(int row, int col, const std::string& text) {
    return "expect " + std::to_string(row) + " " + std::to_string(col) + " \"" + text + "\"\n";
}

TEST(KeyTester, ShowsTheWordAndCodeOfEveryKey) {
    struct Case {
        const char* key;
        const char* word;
        const char* code;
    };
    const Case cases[] = {
        {"a", "1E61  scan 1E  char 61", "97  'a'"},
        {"Enter", "1C0D", "13  Enter"},
        {"Up", "48E0  scan 48  char E0", "5  Up"},
        {"Shift-Up", "4838", "56  '8'"},
        {"Ctrl-Home", "77E0", "29  Ctrl-Home"},
        {"F1", "3B00", "28  F1"},
        {"F2", "3C00", "-1  F2"},
        {"Shift-F10", "5D00", "-19  Shift-F10"},
        {"F12", "8600", "-41  F12"},
        {"Shift-Tab", "0F00", "271  Shift-Tab"},
        {"Alt-V", "2F00", "303  Alt-V"},
        {"Alt-S", "1F00", "287  Alt-S"},
        {"é", "0082  scan 00  char 82", "130  CHR(130)"},
    };
    std::string script;
    for (const Case& c : cases) {
        script += std::string("key ") + c.key + "\n";
        script += expect_line(kWordRow, kValueCol, c.word);
        script += expect_line(kCodeRow, kValueCol, c.code);
    }
    const RunResult r = run_tester(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.row(21).find("Last keys:"), std::string::npos);
}

TEST(KeyTester, ShowsTheShiftStateBits) {
    const RunResult r = run_tester(
        "key Shift-Up\n" + expect_line(20, 1, "Shift state 22: ------ LShift ---- ---") +
        "key Ins\n" + expect_line(20, 1, "Shift state A0: ------ ------ ---- --- ------ Num ---- Ins") +
        "key CapsLock ScrollLock\n" +
        expect_line(20, 1, "Shift state F0: ------ ------ ---- --- Scroll Num Caps Ins"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(KeyTester, MouseShowsCellButtonsAndMotion) {
    const std::string script =
        "click 7 33\n" + expect_line(kMouseRow, kValueCol, "row 7  col 33") +
        expect_line(kButtonsRow, kValueCol, "none") +
        // From the centre (row 12, column 40): 8 mickeys a column, 16 a row.
        expect_line(kMotionRow, kValueCol, "x -56  y -80  total -56 -80") +
        "mouse 3 4\npress left\npress right\n" +
        expect_line(kButtonsRow, kValueCol, "left right") +
        expect_line(kMouseRow, kValueCol, "row 3  col 4") + "release left\nrelease right\n" +
        expect_line(kButtonsRow, kValueCol, "none");
    const RunResult r = run_tester(script);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(KeyTester, EscTwiceInARowEndsIt) {
    // Had the tester gone on, the failing expect would end the run with status 3.
    const RunResult ended = run_tester("key Esc Esc\nexpect 0 0 \"never\"\n");
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");

    const RunResult running = run_tester("key Esc a Esc\nscreen\n");
    EXPECT_EQ(running.status, 0) << running.err;
    EXPECT_NE(running.out.find("Press Esc again to end."), std::string::npos) << running.out;
    EXPECT_NE(running.out.find("Last keys: Esc 'a' Esc"), std::string::npos) << running.out;
}

TEST(KeyTester, FailedExpectExitsThreeWithTheMessageAndStillDumps) {
    const RunResult r = run_tester("key x\nexpect 0 1 \"Nonsense\"\nkey y\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("script line 2: expect failed at row 0, column 1: wanted \"Nonsense\", "
                         "found \"Tessaro \""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.row(0).find("Tessaro key tester"), std::string::npos) << r.dump;
    EXPECT_NE(r.row(kWordRow).find("2D78"), std::string::npos) << r.dump;  // 'y' never came
}

TEST(KeyTester, TheSameScriptGivesTheSameRun) {
    const std::string script =
        "mouse 3 10\nclick 20 70\ntype \"Hello, wörld!\"\ntick 40\nkey Shift-Left Ctrl-F5\n"
        "press right\nmouse 24 79\ntick 5\nrelease right\nscreen\nsounds\nkey CapsLock\n"
        "type \"abc\"\nattrs 20\nscreen\n";
    const RunResult a = run_tester(script);
    const RunResult b = run_tester(script);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.status, b.status);
    EXPECT_FALSE(a.dump.empty());
    EXPECT_EQ(a.dump, b.dump);
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.dump.find("Last keys:"), std::string::npos);
    EXPECT_NE(a.dump.find("'A' 'B' 'C'"), std::string::npos) << a.dump;
}

TEST(KeyTester, ScriptFromStandardInputRunsTheSame) {
    const std::string script = "key F2\n" + expect_line(kCodeRow, kValueCol, "-1  F2") +
                               "key Esc\nkey Nope\n";
    RunOptions from_stdin;
    from_stdin.from_stdin = true;
    const RunResult r = run_tester(script, from_stdin);
    // Read as it runs, a bad line is found only when its turn comes.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script line 4: unknown key name \"Nope\""), std::string::npos) << r.err;
    EXPECT_NE(r.row(kWordRow).find("011B"), std::string::npos) << r.dump;
}

TEST(KeyTester, AfterARebootTheScriptGoesOnWhereItWas) {
    RunOptions resumed;
    resumed.environment["TESSARO_HEADLESS_RESUME"] = "2 628000000000000";
    const RunResult r = run_tester("key a\nkey b\nkey c\n", resumed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.row(21).find("Last keys: 'c'"), std::string::npos) << r.dump;
}

TEST(TessaroOptions, HelpVersionAndBadOptions) {
    const RunResult version = run_binary({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tessaro 1.0.0\n", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("Copyright (C) 2026 The Tessaro developers"), std::string::npos);
    EXPECT_NE(version.out.find("License: MIT"), std::string::npos);

    const RunResult help = run_binary({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script"), std::string::npos);
    // Where the data lives, the settings of the environment and the keys a new user needs.
    for (const char* word : {"data directory", "Here that is ", "--data DIR", "TESSARO_HOME",
                             "TESSARO_DRIVES", "TESSARO_ADAPTER", "TESSARO_SOUND",
                             "TESSARO_COM1", "TESSARO_PRINTER", "TESSARO_DOSVER", "Ctrl-O"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case bad[] = {
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"--script"}, "option '--script' requires an argument"},
        {{"--d", "x"}, "option '--d' is ambiguous; possibilities: '--data' '--dump'"},
        {{"--help=yes"}, "option '--help' doesn't allow an argument"},
        {{"menu"}, "unexpected argument 'menu'"},
        {{"--clock", "1989-13-40T09:00"}, "--clock wants a time"},
        {{"--child-log", "x.log"}, "--child-log needs --script"},
        {{"--script", "missing.txt"}, "cannot read the script"},
    };
    for (const Case& c : bad) {
        const RunResult r = run_binary(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A bad option gets one line and where to look, not the whole help.
    const RunResult bogus = run_binary({"--bogus"});
    EXPECT_EQ(bogus.err, "tessaro: unrecognized option '--bogus'\n"
                         "Try 'tessaro --help' for more information.\n");
    // A terminal that cannot place the cursor gets a sentence, not escape codes.
    for (const char* term : {"dumb", ""}) {
        RunPlace place;
        const int status = run_program(place.directory(), {TESSARO_BINARY}, {{"TERM", term}}, 30,
                                       "/dev/null", place.file("stdout"), place.file("stderr"));
        EXPECT_EQ(status, 1) << term;
        std::ifstream err(place.file("stderr")), out(place.file("stdout"));
        const std::string said((std::istreambuf_iterator<char>(err)), {});
        const std::string drawn((std::istreambuf_iterator<char>(out)), {});
        EXPECT_NE(said.find("cannot place the cursor"), std::string::npos) << term;
        EXPECT_EQ(drawn.find('\x1b'), std::string::npos) << term;
    }
}

TEST(TessaroOptions, WithNoTerminalTheMessageSaysWhatToRunWithInstead) {
    // Started in a session of its own with no terminal (as from a service): one line, the
    // cause and the options that need none, and the status of a run that could not start.
    RunPlace place;
    const int status = run_program(place.directory(), {TESSARO_BINARY}, {{"TERM", "xterm"}}, 30,
                                   "/dev/null", place.file("stdout"), place.file("stderr"));
    EXPECT_EQ(status, 1);
    std::ifstream err(place.file("stderr"));
    const std::string said((std::istreambuf_iterator<char>(err)), {});
    EXPECT_EQ(said.rfind("tessaro: no terminal to run in (cannot open /dev/tty: ", 0), 0u) << said;
    EXPECT_NE(said.find("); use --window for a window of its own, or --script FILE to run "
                        "without a screen\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(TessaroOptions, ABadScriptLineStopsTheRunBeforeItStarts) {
    const RunResult r = run_tester("key a\nkey Sideways\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script line 2: unknown key name \"Sideways\""), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tessaro::e2e
