// The directory tree's lines: the paths of a DOS path listing, grouped under the directory at
// the head of each group and cut to the 60-character field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosutil/directory_tree.h"

namespace tessaro::dosutil {
namespace {

// The line characters, spelt out: ├─ for a head, │ and └─ for a member.
std::string head(const std::string& rest) { return "\xC3\xC4" + rest; }
std::string member(int blanks, const std::string& rest) {
    return "\xB3" + std::string(static_cast<std::size_t>(blanks), ' ') + "\xC0\xC4" + rest;
}

struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TreeLines : public ::testing::TestWithParam<Case> {};

TEST_P(TreeLines, GroupUnderTheHeadOfEachGroup) {
    EXPECT_EQ(tree_lines(GetParam().paths), GetParam().lines);
}

const std::string kLong = "\\" + std::string(40, 'A');

INSTANTIATE_TEST_SUITE_P(
    Paths, TreeLines,
    ::testing::Values(
        Case{"no directories", {}, {}},
        Case{"the six directories of a small drive",
             {"\\DOS", "\\DOS\\UTIL", "\\DOS\\UTIL\\OLD", "\\GAMES", "\\WP", "\\WP\\DOCS"},
             {head("DOS"), member(3, "UTIL"), member(3, "UTIL\\OLD"), head("GAMES"), head("WP"),
              member(2, "DOCS")}},
        Case{"a name that only begins like the head's is no member",
             {"\\DOS", "\\DOSX", "\\DOSX\\BIN"},
             {head("DOS"), head("DOSX"), member(4, "BIN")}},
        Case{"long names with blanks, in any case",
             {"\\My Documents", "\\My Documents\\Letters 1989", "\\my documents2"},
             {head("My Documents"), member(12, "Letters 1989"), head("my documents2")}},
        Case{"a member line is cut to the field",
             {kLong, kLong + "\\" + std::string(30, 'B')},
             {head(std::string(40, 'A')), member(40, std::string(17, 'B'))}},
        Case{"a head line is cut to the field",
             {"\\" + std::string(70, 'C')},
             {head(std::string(58, 'C'))}}));

TEST(ListedPaths, TakeThePathLinesOfTheListingWhole) {
    const std::string listing =
        "\r\nDIRECTORY PATH LISTING\r\n\r\n"
        "Path: \\DOS\r\n\r\nSub-directories:  UTIL\r\n                  \\ODD\r\n\r\n"
        "Path: \\DOS\\UTIL\r\n\r\nSub-directories:  None\r\n\r\n"
        "Path: \\" + std::string(70, 'L') + "  \r\n\r\nSub-directories:  None\r\n";
    EXPECT_EQ(listed_paths(listing),
              (std::vector<std::string>{"\\DOS", "\\DOS\\UTIL", "\\" + std::string(70, 'L')}));
    EXPECT_TRUE(listed_paths("").empty());
    EXPECT_TRUE(listed_paths("No sub-directories exist\r\n").empty());
}

TEST(TextLines, EndAtCrLfLfOrCr) {
    EXPECT_EQ(text_lines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(text_lines("a\r\n\r\nb\r\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(text_lines("\n\n"), (std::vector<std::string_view>{"", ""}));
}

}  // namespace
}  // namespace tessaro::dosutil
