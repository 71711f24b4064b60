// The checks the end-to-end cases rest on: a wanted row against a found one (a fault here
// would let every case pass), the row diff a failure prints, expect lines, and a case folder
// refused with a message that names the faulty file.
#include "e2e/case_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::e2e {
namespace {

const std::string any(kAnyCell);

TEST(CaseScreen, RowsMatchCellByCell) {
    struct Row {
        std::string wanted, found;
        bool match;
    };
    const Row rows[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc   ", "abc", true},  // blanks past the dump's row end
        {"abc", "abc   ", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "x", false},
        {"\u2591\u2592", "\u2591\u2592", true},
        {"\u2591\u2592", "\u2591\u2591", false},  // cells of the same length in UTF-8
        {"a" + any + "c", "abc", true},
        {"a" + any + "c", "a\u2593c", true},  // a wildcard cell takes a character of 3 bytes
        {"a" + any + "c", "abd", false},
        {"a" + any + "c", "a", false},  // the c wanted, a blank found
        {"a" + any, "a", true},         // at the end: anything, also nothing
        {"a" + any, "ab  cdef", true},
        {"a" + any, "b", false},
        {any, "anything at all", true},
        {any + "b", "xb", true},
        {any + "b", "xc", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(row_matches(r.wanted, r.found), r.match)
            << "wanted \"" << r.wanted << "\", found \"" << r.found << "\"";
}

TEST(CaseScreen, TheDiffShowsEveryRowAndMarksTheFirstDifferingCell) {
    EXPECT_EQ(screen_diff({"ab", "cd"}, {"ab", "cd  "}), "");
    EXPECT_EQ(screen_diff({"\u2591\u2591x", "same"}, {"\u2591\u2591y", "same"}),
              "-   0 |\u2591\u2591x|\n"
              "+   0 |\u2591\u2591y|\n"
              "         ^ column 2\n"  // counted in cells, not in bytes
              "    1 |same|\n");
    EXPECT_EQ(screen_diff({"a"}, {"a", "b"}),
              "wanted 1 rows, found 2\n"
              "    0 |a|\n"
              "-   1 (no row)\n"
              "+   1 |b|\n");
}

TEST(CaseScreen, ExpectedTextAtACell) {
    const std::vector<std::string> rows = {"F1=Help", "  \u2552\u2550\u2550\u2555"};
    struct Check {
        int row, col;
        std::string text;
        std::string says;  // empty: it holds
    };
    const Check checks[] = {
        {0, 0, "F1=Help", ""},
        {0, 3, "Help", ""},
        {0, 3, "Help   ", ""},  // blanks past the row's end
        {0, 3, "Hold", "found \"Help\""},
        {0, 5, "lp!", "found \"lp \""},
        {1, 2, "\u2552\u2550", ""},
        {1, 4, "\u2550\u2555", ""},
        {1, 4, "\u2550\u2555x", "found \"\u2550\u2555 \""},
        {2, 0, " ", "the screen has only 2 rows"},
    };
    for (const Check& c : checks) {
        ExpectLine e;
        e.row = c.row;
        e.col = c.col;
        e.text = c.text;
        EXPECT_EQ(check_expect(e, rows), c.says) << c.row << " " << c.col << " " << c.text;
    }
    // What the failure shows as wanted: the found row with the text put in.
    EXPECT_EQ(with_text_at(rows, 1, 3, "XY"),
              (std::vector<std::string>{"F1=Help", "  \u2552XY\u2555"}));
    EXPECT_EQ(with_text_at(rows, 3, 2, "Z"),
              (std::vector<std::string>{"F1=Help", "  \u2552\u2550\u2550\u2555", "", "  Z"}));
}

TEST(CaseFolderFiles, AreReadWithTheirOwnSyntax) {
    test_support::TempDir dir("tessaro-casefolder");
    using test_support::write_file;
    write_file(dir / "script", "key Enter\n");
    write_file(dir / "screen", "row 0\r\nrow 1\n\n");
    write_file(dir / "expect", "# comment\n\n5 33 \"Q \\\"U\\\" \u2591\"\r\n24 1 \"x\"\n");
    write_file(dir / "env", "TESSARO_ADAPTER=mda\nEMPTY=\n  A=b=c  \n");
    write_file(dir / "args", "--child-log\nchild.log\n");
    write_file(dir / "status", "3\n");
    std::filesystem::create_directory(dir / "setup");
    write_file(dir / "data_files", "# the fault\nfile ZEL04.DBF\n  bytes \"\\x03garbage\"\n");
    write_file(dir / "after", "true\n");
    CaseFolder c;
    std::string error;
    ASSERT_TRUE(read_case(dir, c, error)) << error;
    EXPECT_EQ(c.script, "key Enter\n");
    ASSERT_TRUE(c.screen);
    EXPECT_EQ(*c.screen, (std::vector<std::string>{"row 0", "row 1", ""}));
    ASSERT_EQ(c.expects.size(), 2u);
    EXPECT_EQ(c.expects[0].line, 3);
    EXPECT_EQ(c.expects[0].row, 5);
    EXPECT_EQ(c.expects[0].col, 33);
    EXPECT_EQ(c.expects[0].text, "Q \"U\" \u2591");
    EXPECT_EQ(c.expects[1].line, 4);
    EXPECT_EQ(c.environment, (std::map<std::string, std::string>{
                                 {"TESSARO_ADAPTER", "mda"}, {"EMPTY", ""}, {"A", "b=c"}}));
    EXPECT_EQ(c.args, (std::vector<std::string>{"--child-log", "child.log"}));
    EXPECT_EQ(c.status, 3);
    EXPECT_TRUE(c.setup);
    ASSERT_EQ(c.data_files.size(), 1u);
    EXPECT_EQ(c.data_files[0].name, "ZEL04.DBF");
    EXPECT_EQ(c.data_files[0].bytes, "\x03garbage");
    EXPECT_TRUE(c.after);
}

TEST(CaseFolderFiles, AFaultyFolderIsRefusedNamingTheFile) {
    struct Fault {
        const char* file;
        const char* content;
        const char* says;
    };
    const Fault faults[] = {
        {"expects", "1 1 \"x\"\n", "unknown file \"expects\" in the case folder"},
        {"expect", "1 1 \"x\"\n3 x \"y\"\n", "expect line 2: "},
        {"expect", "60 0 \"x\"\n", "expect line 1: "},
        {"expect", "0 0 x\n", "expect line 1: "},
        {"env", "A=1\nNOVALUE\n", "env line 2: NAME=VALUE is wanted"},
        {"env", "=x\n", "env line 1: "},
        {"status", "zero\n", "status: an exit status (0-255) is wanted, not \"zero\""},
        {"status", "256\n", "status: "},
        {"status", "", "status: "},
        {"setup", "a file", "setup must be a folder"},
        {"data_files", "table T.DBF\n  field A Q 1\n", "data_files line 2: a field is"},
        {"data_file", "table T.DBF\n", "unknown file \"data_file\" in the case folder"},
    };
    for (const Fault& f : faults) {
        test_support::TempDir dir("tessaro-casefolder");
        test_support::write_file(dir / "script", "tick 1\n");
        test_support::write_file(dir / f.file, f.content);
        CaseFolder c;
        std::string error;
        EXPECT_FALSE(read_case(dir, c, error)) << f.file << ": " << f.content;
        EXPECT_EQ(error.rfind(f.says, 0), 0u) << error;
    }
    {
        // The same file from both: which one the run would see is left to chance.
        test_support::TempDir dir("tessaro-casefolder");
        test_support::write_file(dir / "script", "tick 1\n");
        std::filesystem::create_directory(dir / "setup");
        test_support::write_file(dir / "setup" / "ZEL01.DBF", "");
        test_support::write_file(dir / "data_files", "file A\n  bytes \"a\"\nfile ZEL01.DBF\n");
        CaseFolder c;
        std::string error;
        EXPECT_FALSE(read_case(dir, c, error));
        EXPECT_EQ(error, "data_files line 3: ZEL01.DBF is in setup/ too");
    }
    test_support::TempDir empty("tessaro-casefolder");
    CaseFolder c;
    std::string error;
    EXPECT_FALSE(read_case(empty, c, error));
    EXPECT_EQ(error, "the case has no script file");
}

}  // namespace
}  // namespace tessaro::e2e
