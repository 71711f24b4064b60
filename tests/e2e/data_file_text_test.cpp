// The text form of the tables and memory-variable files a case starts with: each description
// against the exact bytes of its file, and the refusal of malformed ones naming the line.
#include "e2e/data_file_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::e2e {
namespace {

// Built by count, because a plain literal handed to std::string ends at its first zero byte.
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// A field descriptor as the header holds it: the name in 11 bytes, the type, 4 bytes, the
// length, the decimals and 14 bytes more.
std::string descriptor(const std::string& name, char type, int length, int decimals = 0) {
    // 11 + 1 + 4 + 1 + 1 + 14 = 32 bytes. The name must have at most 11 characters, or the count
    // of zeros after it would wrap round. Variables in a memory-variable file begin with a block
    // of the same shape, so the cases below use this for both.
    return name + zeros(11 - name.size()) + type + zeros(4) + static_cast<char>(length) +
           static_cast<char>(decimals) + zeros(14);
}

// The eight bytes of the double in the order they lie in memory, which is lowest first on a
// little-endian machine.
std::string le_double(double d) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = reinterpret_cast<const char*>(&d)[i];
    return s;
}

// Each case describes a single file and compares all of its bytes, so a change in the header, the
// padding or the end mark shows up as well as one in the data. The expected bytes are put together
// here by hand, not by the builder that read_data_files uses.
TEST(DataFileText, EachDescriptionMakesItsFileByteForByte) {
    struct Case {
        const char* what;
        const char* text;
        // A std::string and not a char pointer, since most of the expected files contain zero
        // bytes.
        std::string bytes;
    };
    // 89 12 19: the header's date unless another is given.
    const std::string date = "\x03\x59\x0C\x13";
    // In the first case 41h is the header length, 32 + 32 + 1 = 65, and the 4 after it is the
    // record length, the deletion mark and 3 characters. Literals with zeros inside are given
    // their length, 8 or 12, and 20 zeros fill the header's first 32 bytes. Count 258 is stored as
    // 02 01 and record length 300 as 2C 01, low byte first. In the case with header-length 16 the
    // descriptor and record are still expected in full. The text "ab" has length 3 because its
    // closing zero is counted.
    const Case cases[] = {
        {"a character field, its record blank-padded",
         "table T.DBF\n  field A C 3\n  record ab\n",
         date + std::string("\x01\0\0\0\x41\0\x04\0", 8) + zeros(20) + descriptor("A", 'C', 3) +
             "\x0D" + " ab " + "\x1A"},
        {"a number right-aligned with its decimals, a deleted record, a quoted value",
         "table T.DBF\n  field N N 5 1\n  field NAME C 4\n  deleted 2.5 \"a b\"\n  record 10 \"\"\n",
         date + std::string("\x02\0\0\0\x61\0\x0A\0", 8) + zeros(20) + descriptor("N", 'N', 5, 1) +
             descriptor("NAME", 'C', 4) + "\x0D" + "*  2.5a b " + "    10    " + "\x1A"},
        {"no fields and no records",
         "table E.DBF\n",
         date + std::string("\0\0\0\0\x21\0\x01\0", 8) + zeros(20) + "\x0D" + "\x1A"},
        {"what the header says instead of what the fields and records give",
         "table T.DBF\n  field A C 1\n  record x\n  count 258\n  header-length 16\n"
         "  record-length 300\n  updated 2001-02-03\n",
         std::string("\x03\x65\x02\x03\x02\x01\0\0\x10\0\x2C\x01", 12) + zeros(20) +
             descriptor("A", 'C', 1) + "\x0D" + " x" + "\x1A"},
        {"escapes: a quote, a backslash, any byte",
         "table T.DBF\n  field A C 4\n  record \"\\\"\\\\\\x00\\xfF\"\n",
         date + std::string("\x01\0\0\0\x41\0\x05\0", 8) + zeros(20) + descriptor("A", 'C', 4) +
             "\x0D" + std::string(" \"\\\0\xFF", 5) + "\x1A"},
        {"cut inside a record: no end mark",
         "table T.DBF\n  field A C 3\n  record abc\n  count 0\n  cut 67\n",
         date + std::string("\0\0\0\0\x41\0\x04\0", 8) + zeros(20) + descriptor("A", 'C', 3) +
             "\x0D" + " a"},
        {"variables as the run time saves them",
         "variables V.MEM\n  number MX_1 2\n  number RATE 2.5 decimals 1\n  number W 3 length 8\n"
         "  logical O_EXT .T.\n  text Q \"ab\"\n",
         descriptor("MX_1", static_cast<char>(0xCE), 10) + le_double(2) +
             descriptor("RATE", static_cast<char>(0xCE), 12, 1) + le_double(2.5) +
             descriptor("W", static_cast<char>(0xCE), 8) + le_double(3) +
             descriptor("O_EXT", static_cast<char>(0xCC), 1) + "\x01" +
             descriptor("Q", static_cast<char>(0xC3), 3) + std::string("ab\0", 3) + "\x1A"},
        {"a field whose type the header gives as another letter, after its record",
         "table T.DBF\n  field A C 1\n  field B C 1\n  record x y\n  field-type B X\n"
         "  field-type A \"\\x00\"\n",
         date + std::string("\x01\0\0\0\x61\0\x03\0", 8) + zeros(20) +
             descriptor("A", '\0', 1) + descriptor("B", 'X', 1) + "\x0D" + " xy" + "\x1A"},
        {"a file of bytes, cut",
         "file Z.DBF\n  bytes \"\\x03\\x59\" \"garbage\"\n  bytes \"!\"\n  cut 8\n",
         "\x03\x59garbag"},
    };
    for (const Case& c : cases) {
        std::vector<DataFile> files;
        std::string error;
        // ASSERT ends the test at the first description that is refused, and `what` tells which
        // one it was.
        ASSERT_TRUE(read_data_files(c.text, files, error)) << c.what << ": " << error;
        // Guards the files[0] below.
        ASSERT_EQ(files.size(), 1u) << c.what;
        EXPECT_EQ(files[0].bytes, c.bytes) << c.what;
    }
}

// A pipe has no bytes, and a size is passed on as a number beside the bytes. The text asks for
// 3221225472 bytes, yet the result holds just the two that were written; the number is also too
// large for a signed 32-bit integer.
TEST(DataFileText, PipesAndFilesWithAHoleAreMadeByTheRunner) {
    std::vector<DataFile> files;
    std::string error;
    ASSERT_TRUE(read_data_files("pipe P.TXT\nfile BIG.TXT\n  bytes \"ab\"\n  size 3221225472\n"
                                "file SMALL.TXT\n  bytes \"c\"\n",
                                files, error))
        << error;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].pipe);
    EXPECT_EQ(files[0].bytes, "");
    // Tests that no size is set, which is different from a size of 0.
    EXPECT_FALSE(files[0].size);
    EXPECT_FALSE(files[1].pipe);
    EXPECT_EQ(files[1].bytes, "ab");
    // Compared as optionals, so a missing size is reported as a difference and an empty optional
    // is not read.
    EXPECT_EQ(files[1].size, std::optional<std::uint64_t>(3221225472u));
    EXPECT_FALSE(files[2].pipe);
    EXPECT_FALSE(files[2].size);
}

TEST(DataFileText, FilesComeInTheirOrderWithTheLineTheyStartAt) {
    std::vector<DataFile> files;
    std::string error;
    ASSERT_TRUE(read_data_files("# comment\r\n\r\nfile B\r\n  bytes \"b\"\r\n  # inside\r\n"
                                "variables \"A A.MEM\"\n",
                                files, error))
        << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "B");
    EXPECT_EQ(files[0].line, 3);
    EXPECT_EQ(files[0].bytes, "b");
    // The name is quoted in the text because it contains a blank; the quotes are not part of it.
    EXPECT_EQ(files[1].name, "A A.MEM");
    EXPECT_EQ(files[1].line, 6);
    // Variables without a single entry still get their end mark.
    EXPECT_EQ(files[1].bytes, "\x1A");
}

// For each text the call has to fail and its message has to name the right line and reason. The
// texts cover the tokens, the section lines, the values of each kind, and the checks made only
// when a section ends.
TEST(DataFileText, AMalformedDescriptionIsRefusedNamingTheLine) {
    struct Case {
        const char* text;
        // The start of the expected message, long enough to tell the reason; the wording after it
        // may differ.
        const char* says;
    };
    // Some cases sit right at a limit: lengths 0 and 256 on either side of 1-255, a name of 11
    // characters against 10, 4 decimals in a field 3 long, 65536 for a two-byte number. A quoted
    // "count" is refused because a keyword must be a bare word. In the text with a tab and 01h the
    // tab is accepted and the message names the byte after it. The variables with cut 2 have only
    // their end mark, hence the 1 byte in the message.
    const Case cases[] = {
        {"  field A C 3\n", "line 1: a description starts with a table, variables, file or pipe line"},
        {"pipe P\n  bytes \"a\"\n", "line 2: a pipe has no lines of its own"},
        {"pipe\n", "line 1: pipe is followed by a plain file name"},
        {"table T\n  field A C 3\n  field-type B X\n", "line 3: field-type is followed by"},
        {"table T\n  field A C 3\n  field-type A XY\n", "line 3: field-type is followed by"},
        {"file F\n  size -1\n", "line 2: size is followed by the number of bytes"},
        {"file F\n  bytes \"abc\"\n  size 2\n", "line 3: size 2 is less than the file's 3 bytes"},
        {"table ../T.DBF\n", "line 1: table is followed by a plain file name"},
        {"table\n", "line 1: table is followed by a plain file name"},
        {"file F\n  bytes \"a\"\nfile F\n", "line 3: F is described twice (first at line 1)"},
        {"table T\n  field A X 3\n", "line 2: a field is NAME TYPE LENGTH"},
        {"table T\n  field A C 0\n", "line 2: a field is"},
        {"table T\n  field A C 256\n", "line 2: a field is"},
        {"table T\n  field ELEVENCHARS C 1\n", "line 2: a field is"},
        {"table T\n  field A N 3 4\n", "line 2: a field is"},
        {"table T\n  field A C 1\n  record x\n  field B C 1\n",
         "line 4: a field after the records (the fields come first)"},
        {"table T\n  field A C 3\n  record abcd\n",
         "line 3: the value of A has 4 characters, more than its length 3"},
        {"table T\n  field A C 3\n\n  record a b\n", "line 4: 2 values for 1 fields"},
        {"table T\n  field A C 3\n  record\n", "line 3: 0 values for 1 fields"},
        {"table T\n  frobnicate 1\n", "line 2: \"frobnicate\" is not a line of a table"},
        {"table T\n  \"count\" 1\n", "line 2: \"count\" is not a line of a table"},
        {"table T\n  count -1\n", "line 2: count is followed by the number of records"},
        {"table T\n  header-length 65536\n", "line 2: header-length is followed by a number"},
        {"table T\n  updated 1989-13-01\n", "line 2: updated is followed by a date"},
        {"table T\n  updated 89-12-19\n", "line 2: updated is followed by a date"},
        {"table T\n  cut\n", "line 2: cut is followed by the number of bytes"},
        {"variables V\n  number X abc\n", "line 2: a number is NAME VALUE"},
        {"variables V\n  number X 1 width 8\n", "line 2: a number is NAME VALUE"},
        {"variables V\n  number X\n", "line 2: number is followed by a name"},
        {"variables V\n  logical X yes\n", "line 2: a logical is NAME .T. or NAME .F."},
        {"variables V\n  text X abc\n", "line 2: a text is NAME \"text\""},
        {"variables V\n  record 1\n", "line 2: \"record\" is not a line of variables"},
        {"file F\n  record 1\n", "line 2: a file holds bytes lines"},
        {"file F\n  bytes abc\n", "line 2: bytes are quoted texts"},
        {"file F\n  bytes \"abc\n", "line 2: a text without its closing quote"},
        {"file F\n  bytes \"\\q\"\n", "line 2: an unknown escape in a text"},
        {"file F\n  bytes \"\\x4\"\n", "line 2: an unknown escape in a text"},
        {"file F\n  bytes \"a\"b\n", "line 2: a text runs into the next word"},
        {"file F\n  bytes a\"b\"\n", "line 2: a quote inside the word"},
        {"file F\n  bytes \"\xC3\xA9\"\n", "line 2: the byte C3h is written \\xC3 inside quotes"},
        {"file F\n  bytes \"a\tb\x01\"\n", "line 2: the byte 01h is written \\x01 inside quotes"},
        // Found when the description ends, told at the line that is wrong.
        {"file F\n  bytes \"ab\"\n  cut 3\n\nfile G\n",
         "line 3: cut 3 is past the end of the file (2 bytes)"},
        {"variables V\n  cut 2\n", "line 2: cut 2 is past the end of the file (1 bytes)"},
    };
    for (const Case& c : cases) {
        std::vector<DataFile> files;
        std::string error;
        // EXPECT lets the loop go on, so one run shows every text that is wrongly accepted or
        // wrongly explained.
        EXPECT_FALSE(read_data_files(c.text, files, error)) << c.text;
        // rfind from position 0 can match only at the start, so the result is 0 exactly when the
        // message begins with `says`. An empty message fails here too.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << "\n  gave: " << error;
    }
}

}  // namespace
}  // namespace tessaro::e2e
