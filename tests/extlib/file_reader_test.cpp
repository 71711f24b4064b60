#include "extlib/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "library_fixture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::extlib {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t npos = std::string_view::npos;

// A byte in the case a search folds to: ASCII letters only.
char fold(char ch, std::optional<bool> upper) {
    const auto c = static_cast<unsigned char>(ch);
    if (upper && *upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (upper && !*upper && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    return ch;
}

std::string fold(std::string text, std::optional<bool> upper) {
    for (char& c : text) c = fold(c, upper);
    return text;
}

// The search done the slow, obvious way: fold each byte, compare at every place.
std::size_t plain_find(std::string_view bytes, std::string_view text, std::optional<bool> upper) {
    if (text.empty()) return npos;
    for (std::size_t i = 0; i + text.size() <= bytes.size(); ++i) {
        std::size_t j = 0;
        while (j < text.size() && fold(bytes[i + j], upper) == text[j]) ++j;
        if (j == text.size()) return i;
    }
    return npos;
}

// A text to look for: mostly a piece of `bytes` put in the case the search folds to, with now
// and then one byte changed or the case left as it was (so that it cannot match).
std::string pick_text(std::mt19937& rng, std::string_view bytes, std::size_t length,
                      std::optional<bool> upper) {
    length = std::min(length, bytes.size());
    std::string text(bytes.substr(rng() % (bytes.size() - length + 1), length));
    const unsigned how = rng() % 8;
    if (how != 0) text = fold(text, upper);
    if (how == 1 && !text.empty()) text[rng() % text.size()] ^= static_cast<char>(1 + rng() % 255);
    return text;
}

std::string random_bytes(std::mt19937& rng, std::string_view alphabet, std::size_t n) {
    std::string out(n, ' ');
    for (char& c : out) c = alphabet[rng() % alphabet.size()];
    return out;
}

std::string all_bytes() {
    std::string out;
    for (int c = 0; c < 256; ++c) out += static_cast<char>(c);
    return out;
}

const std::optional<bool> kFoldings[] = {std::nullopt, true, false};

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

TEST(FindFolded, FoldsAsciiLettersOnly) {
    struct Case {
        std::string bytes, text;
        std::optional<bool> upper;
        std::size_t expected;
    };
    const Case cases[] = {
        {"xx Needle", "NEEDLE", true, 3},
        {"xx NEEDLE", "needle", false, 3},
        {"xx Needle", "Needle", std::nullopt, 3},
        {"xx Needle", "needle", std::nullopt, npos},
        {"xx needle", "Needle", true, npos},  // a lower-case letter never survives the fold
        {"xx NEEDLE", "Needle", false, npos},
        {"@[`{", "@[`{", true, 0},  // the bytes beside the letters are not letters
        {"``", "@", true, npos},
        {"{{", "[", false, npos},
        {"\x82\x84", "\x90", true, npos},  // accented letters are compared as they are
        {"\x90\x8E", "\x82", false, npos},
        {"\x82\x84", "\x82\x84", true, 0},
        {"abc", "ABCD", true, npos},  // longer than the bytes
        {"abc", "", true, npos},
        {"", "A", true, npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40) + " / " + c.text.substr(0, 40));
        EXPECT_EQ(find_folded(c.bytes, c.text, c.upper), c.expected);
    }
}

// A run of one letter against a text that begins and ends with it: nearly every place looks
// like a match until its middle is compared, so the search changes its way part way through.
// Wherever the real match lies, before or after that change, it is found.
TEST(FindFolded, ARunOfOneLetterStillGivesTheFirstPlace) {
    const std::string fooled = std::string(34, 'A') + "B" + std::string(40, 'A');
    const std::string run(3000, 'a');
    EXPECT_EQ(find_folded(run, fooled, true), npos);
    for (std::size_t b = 34; b < 1500; ++b) {
        std::string bytes = run;
        bytes[b] = 'b';
        bytes[b + 200] = 'B';  // a later match
        ASSERT_EQ(find_folded(bytes, fooled, true), b - 34) << "b at " << b;
    }
}

TEST(FindFolded, AgreesWithAPlainSearch) {
    struct Case {
        const char* what;
        std::string alphabet;
        std::size_t max_bytes, max_text;
    };
    const Case cases[] = {
        {"two letters, both cases", "aAbB", 300, 12},
        {"letters and their neighbours", "aAzZ@[`{ \n", 300, 20},
        {"accented letters", "aA\x82\x90\x84\x8E\x81\x9A", 200, 8},
        {"every byte", all_bytes(), 2000, 40},
        {"long runs", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaAb", 20000, 300},
    };
    std::mt19937 rng(1234);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 400; ++trial) {
            const std::string bytes = random_bytes(rng, c.alphabet, rng() % (c.max_bytes + 1));
            const std::optional<bool> upper = kFoldings[trial % 3];
            const std::string text = pick_text(rng, bytes, 1 + rng() % c.max_text, upper);
            SCOPED_TRACE(std::string(c.what) + ", trial " + std::to_string(trial));
            EXPECT_EQ(find_folded(bytes, text, upper), plain_find(bytes, text, upper));
        }
    }
}

TEST_F(FileReader, LocateAgreesWithAPlainSearchAcrossChunkEdges) {
    std::mt19937 rng(99);
    const std::string alphabet = "abcdeABCDE .\n\x82\x90";
    for (int trial = 0; trial < 24; ++trial) {
        std::string bytes = random_bytes(rng, alphabet, 2 * kLocateChunk + rng() % 5000);
        const std::optional<bool> upper = kFoldings[trial % 3];
        // Chunks are counted from where the search starts. A text of its own is planted across
        // the first or the second chunk's edge (the second chunk starts the text's length
        // before the first one's end), or kept out of the file.
        const std::size_t start = rng() % 3 == 0 ? rng() % 1000 : 0;
        std::string text = random_bytes(rng, "fghFGH", 2 + rng() % 30);
        const std::size_t edge = start + (trial % 2 ? kLocateChunk : 2 * kLocateChunk - text.size());
        const std::size_t at = edge - 1 - rng() % (text.size() - 1);
        if (trial % 4 != 3) bytes.replace(at, text.size(), text);
        text = fold(text, upper);
        SCOPED_TRACE("trial " + std::to_string(trial));
        long h = open(bytes);
        FSEEK(lib, h, static_cast<long>(start));
        const std::size_t expected = plain_find(std::string_view(bytes).substr(start), text, upper);
        const double found = FLOCATE(lib, h, text, upper);
        if (expected == npos) {
            EXPECT_EQ(found, -2);
            EXPECT_EQ(FTELL(lib, h), start);
        } else {
            EXPECT_EQ(found, start + expected);
            EXPECT_EQ(FTELL(lib, h), start + expected);
        }
        FCLOSE(lib, h);
        open_.pop_back();
    }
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
