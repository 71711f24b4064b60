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

// The drawing of DOS 4.00's TREE: each directory line gives the path from the start line down
// through the directories it is drawn below; the other lines give none.
const std::string kBranch = "\xC3\xC4\xC4\xC4", kLastBranch = "\xC0\xC4\xC4\xC4", kBar = "\xB3   ",
                  kGap = "    ", kHeading = "Directory PATH listing\r\nVolume Serial Number is 0000-0000\r\n";

TEST(DrawnPaths, FollowTheDrawingFromItsStartLine) {
    const struct {
        const char* what;
        std::string listing;
        std::vector<std::string> paths;
    } cases[] = {
        {"the drawing of a small drive",
         kHeading + "C:\\\r\n" + kBranch + "DOS\r\n" + kBar + kLastBranch + "UTIL\r\n" + kBar + kGap +
             kLastBranch + "OLD\r\n" + kBranch + "GAMES\r\n" + kLastBranch + "WP\r\n" + kGap +
             kLastBranch + "DOCS\r\n",
         {"", "", "", "C:\\DOS", "C:\\DOS\\UTIL", "C:\\DOS\\UTIL\\OLD", "C:\\GAMES", "C:\\WP",
          "C:\\WP\\DOCS"}},
        {"a drive without subdirectories", kHeading + "C:\\\r\nNo sub-directories exist\r\n\r\n",
         {"", "", "", "", ""}},
        {"from a directory, long names with blanks, the ASCII drawing",
         "D:\\WORK\r\n+---My Letters\r\n|   \\---1989 and before\r\n\\---Old\r\n",
         {"", "D:\\WORK\\My Letters", "D:\\WORK\\My Letters\\1989 and before", "D:\\WORK\\Old"}},
        {"from the current directory", "C:.\r\n" + kLastBranch + "SUB\r\n", {"", "C:SUB"}},
        {"no start line: the root", kLastBranch + "DOS\r\n", {"\\DOS"}},
        {"a line drawn deeper than the one before it is no directory",
         "C:\\\r\n" + kBar + kBar + kLastBranch + "LOST\r\n" + kLastBranch + "DOS\r\n",
         {"", "", "C:\\DOS"}},
        {"a line like the start line within the drawing changes nothing",
         "C:\\\r\n" + kLastBranch + "A\r\nX:\\ODD\r\n" + kGap + kLastBranch + "B\r\n",
         {"", "C:\\A", "", "C:\\A\\B"}},
        {"a branch with no name draws nothing", "C:\\\r\n" + kLastBranch + "\r\n", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(drawn_paths(c.listing), c.paths) << c.what;
}

TEST(TextLines, EndAtCrLfLfOrCr) {
    EXPECT_EQ(text_lines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(text_lines("a\r\n\r\nb\r\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(text_lines("\n\n"), (std::vector<std::string_view>{"", ""}));
}

}  // namespace
}  // namespace tessaro::dosutil
