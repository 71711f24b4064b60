#include "extlib/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library_fixture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::extlib {
namespace {

namespace fs = std::filesystem;

class FileReader : public ::testing::Test {
protected:
    FileReader() { lib.start(); }
    ~FileReader() override {
        for (long h : open_) FCLOSE(lib, h);
    }
    long open(const std::string& contents, const std::string& name = "T.TXT") {
        test_support::write_file(root / name, contents);
        long h = FOPEN(lib, "C:\\" + name);
        EXPECT_GE(h, 0);
        open_.push_back(h);
        return h;
    }
    std::vector<std::string> lines(long h) {
        std::vector<std::string> out;
        while (!FEOF(lib, h)) out.push_back(FREADLINE(lib, h));
        return out;
    }
    test_support::TempDir root{"tessaro-file-reader"};
    testing::LibraryRig rig{pc::AdapterType::VGA, pc::DriveMap{{'C', root.string()}}};
    Library& lib = rig.lib;
    std::vector<long> open_;
};

TEST_F(FileReader, LinesEndAtCrLfCrLfAndByte26) {
    using V = std::vector<std::string>;
    struct Case {
        std::string contents;
        V expected;
    };
    const Case cases[] = {
        {"one\r\ntwo\r\n", V{"one", "two"}},
        {"one\ntwo\n", V{"one", "two"}},
        {"one\rtwo\r", V{"one", "two"}},
        {"one\n\ntwo", V{"one", "", "two"}},  // a final line without an end
        {"one\x1Atwo\n", V{"one", "two"}},
        {"a\n\rb", V{"a", "", "b"}},  // LF then CR: two ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        long h = open(c.contents);
        EXPECT_EQ(lines(h), c.expected);
        EXPECT_TRUE(FEOF(lib, h));
    }
}

TEST_F(FileReader, LineStartsAreWhereTheNextLineBegins) {
    long h = open("first\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(FREADLINE(lib, h), "first");
    EXPECT_EQ(FTELL(lib, h), 7);
    EXPECT_EQ(FADVANCE(lib, h), 15);
    EXPECT_EQ(FREADLINE(lib, h), "third");
    EXPECT_TRUE(FBOT(lib, h));
    EXPECT_EQ(FTELL(lib, h), FLEN(lib, h));
}

TEST_F(FileReader, ALineLongerThanTheLimitIsReadInPieces) {
    long h = open("abcdefghijklmnop\nz\n");
    EXPECT_EQ(FREADLINE(lib, h, 10), "abcdefghij");
    EXPECT_EQ(FREADLINE(lib, h, 10), "klmnop");
    EXPECT_EQ(FREADLINE(lib, h, 10), "z");
    long g = open("0123456789\nnext\n", "U.TXT");  // exactly the limit: the end still goes
    EXPECT_EQ(FREADLINE(lib, g, 10), "0123456789");
    EXPECT_EQ(FREADLINE(lib, g, 10), "next");
}

TEST_F(FileReader, RewindAndBeginningOfLine) {
    for (std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end.size());
        const std::string text = "aa" + end + "bbbb" + end + "cc" + end;
        long h = open(text);
        const double second = 2 + static_cast<double>(end.size());
        const double third = second + 4 + static_cast<double>(end.size());
        EXPECT_EQ(FREWIND(lib, h), 0);  // at 0
        FSEEK(lib, h, static_cast<long>(third));
        EXPECT_EQ(FREWIND(lib, h), second);
        EXPECT_EQ(FTELL(lib, h), second);
        EXPECT_EQ(FREWIND(lib, h), 0);
        FSEEK(lib, h, static_cast<long>(second) + 2);  // inside the second line
        EXPECT_EQ(FBOL(lib, h), second);
        FSEEK(lib, h, 1);
        EXPECT_EQ(FBOL(lib, h), 0);
        EXPECT_TRUE(FBOT(lib, h));
        EXPECT_EQ(FBOL(lib, h), -1);
        EXPECT_EQ(FREWIND(lib, h), third);  // from the end: the last line's start
        FCLOSE(lib, h);
        open_.pop_back();
    }
}

TEST_F(FileReader, LocateFindsTextAcrossAChunkEdgeAndFoldsCase) {
    std::string text(kLocateChunk - 3, '.');
    text += "Needle";
    text += std::string(100, '.');
    long h = open(text);
    EXPECT_EQ(FLOCATE(lib, h, "Needle"), kLocateChunk - 3);
    EXPECT_EQ(FTELL(lib, h), kLocateChunk - 3);
    FTOP(lib, h);
    EXPECT_EQ(FLOCATE(lib, h, "NEEDLE", true), kLocateChunk - 3);
    FTOP(lib, h);
    EXPECT_EQ(FLOCATE(lib, h, "needle", false), kLocateChunk - 3);
    FTOP(lib, h);
    EXPECT_EQ(FLOCATE(lib, h, "NEEDLE"), -2);  // compared as they are
    EXPECT_EQ(FTELL(lib, h), 0);
    EXPECT_EQ(FLOCATE(lib, h, ""), -2);
    FBOT(lib, h);
    EXPECT_EQ(FLOCATE(lib, h, "Needle"), -2);  // nothing left to search
}

TEST_F(FileReader, EscInterruptsALocateAndPutsThePositionBack) {
    std::string text(3 * kLocateChunk, 'x');
    text += "end";
    long h = open(text);
    FSEEK(lib, h, 5);
    rig.machine->press_key(testing::word::ch('a'));  // another key is read and dropped
    EXPECT_EQ(FLOCATE(lib, h, "end"), 3 * kLocateChunk);
    FSEEK(lib, h, 5);
    rig.machine->press_key(testing::word::kEsc);
    EXPECT_EQ(FLOCATE(lib, h, "end"), -3);
    EXPECT_EQ(FTELL(lib, h), 5);
}

TEST_F(FileReader, OpenFailuresAndReadOnlyFiles) {
    EXPECT_EQ(FOPEN(lib, "C:\\NOSUCH.TXT"), -1);
    std::ofstream(root / "RO.TXT") << "read only\n";
    fs::permissions(root / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    long h = FOPEN(lib, "C:\\RO.TXT");
    if (::geteuid() != 0) {
        EXPECT_EQ(FOPEN(lib, "C:\\RO.TXT", 2), -1);
    }
    ASSERT_GE(h, 0);
    EXPECT_EQ(FREADLINE(lib, h), "read only");
    EXPECT_TRUE(FCLOSE(lib, h));
    EXPECT_FALSE(FCLOSE(lib, h));
    EXPECT_EQ(FLEN(lib, h), -1);
    EXPECT_EQ(FREADLINE(lib, h), "");
}

}  // namespace
}  // namespace tessaro::extlib
