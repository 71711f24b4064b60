#include "extlib/string_helpers.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;
using StringHelpers = LibraryTest;

TEST_F(StringHelpers, TabExpansion) {
    EXPECT_EQ(TABEXPAND(lib, "a\tb", 8), "a       b");
    EXPECT_EQ(TABEXPAND(lib, "12345678\tb"), "12345678        b");
    EXPECT_EQ(TABEXPAND(lib, "\tx", 0), " x");
    EXPECT_EQ(TABEXPAND(lib, "a\tb", 200).size(), 101u);  // cut to 100
}

TEST_F(StringHelpers, TrimPadRightAndLast) {
    EXPECT_EQ(ALLTRIM(lib, "  ab c  "), "ab c");
    EXPECT_EQ(ALLTRIM(lib, "    "), "");
    EXPECT_EQ(UNTRIM(lib, "abc", 5), "abc  ");
    EXPECT_EQ(UNTRIM(lib, "abc", 2), "ab");
    EXPECT_EQ(UNTRIM(lib, "abc", 5, std::string_view("*")), "abc**");
    EXPECT_EQ(UNTRIM(lib, "abc", -4), "");
    EXPECT_EQ(ATLAST(lib, "\\", "C:\\VRN4\\FILE.TXT"), 8);
    EXPECT_EQ(ATLAST(lib, "\\", "FILE.TXT"), 0);
    EXPECT_EQ(RIGHT(lib, "C:\\VRN4\\FILE.TXT", 8), "FILE.TXT");
    EXPECT_EQ(RIGHT(lib, "abc", -1), "abc");
}

TEST_F(StringHelpers, CentringAndArrays) {
    EXPECT_EQ(STRCENTER(lib, "abc", 8, std::string_view("-")), "--abc---");
    EXPECT_EQ(STRCENTER(lib, "abcdefghij", 4), "defg");
    EXPECT_EQ(STRCENTER(lib, "x").size(), 80u);
    platform::Value a = platform::Value::array(3);
    (*a.arr())[0] = platform::Value("Apple");
    (*a.arr())[1] = platform::Value(" banana");
    (*a.arr())[2] = platform::Value("Cherry");
    EXPECT_EQ(ATEST(lib, "b", a), 2);
    EXPECT_EQ(ATEST(lib, "c", a, 3), 3);
    EXPECT_EQ(ATEST(lib, "a", a, 2), 0);
    EXPECT_EQ(ATEST(lib, "", a), 0);
    EXPECT_EQ(AMAXSTRLEN(lib, a), 7);
    EXPECT_EQ(AMAXSTRLEN(lib, platform::Value::array(0)), 0);
}

}  // namespace
}  // namespace tessaro::extlib
