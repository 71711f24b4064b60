// The text editor's buffer: lines and their own ends as read, characters through code page
// 437, edits that touch only their line, and saving that never loses the old file.
#include "platform/editor/text_buffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/lang/error.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

std::vector<std::string> lines_of(const TextBuffer& t) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.line_count(); ++i) out.emplace_back(t.raw(i));
    return out;
}

TEST(TextBuffer, LinesEndAsTheFileEndsThemAndComeBackByteForByte) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V lines;
        std::vector<LineEnd> ends;
        LineEnd usual;
    } cases[] = {
        {"", {""}, {LineEnd::None}, LineEnd::LF},
        {"one", {"one"}, {LineEnd::None}, LineEnd::LF},
        {"a\n", {"a", ""}, {LineEnd::LF, LineEnd::None}, LineEnd::LF},
        {"a\r\nb\r\n", {"a", "b", ""}, {LineEnd::CRLF, LineEnd::CRLF, LineEnd::None}, LineEnd::CRLF},
        {"a\rb", {"a", "b"}, {LineEnd::CR, LineEnd::None}, LineEnd::CR},
        {"a\r\nb\nc\r\nd", {"a", "b", "c", "d"},
         {LineEnd::CRLF, LineEnd::LF, LineEnd::CRLF, LineEnd::None}, LineEnd::CRLF},
        {"\r\r\n\n", {"", "", "", ""},
         {LineEnd::CR, LineEnd::CRLF, LineEnd::LF, LineEnd::None}, LineEnd::LF},
        {"tab\there\x1A", {"tab\there\x1A"}, {LineEnd::None}, LineEnd::LF},
    };
    for (const Case& c : cases) {
        TextBuffer t(c.bytes);
        EXPECT_EQ(lines_of(t), c.lines) << c.bytes;
        ASSERT_EQ(t.line_count(), c.ends.size());
        for (std::size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(t.end(i), c.ends[i]) << c.bytes << " " << i;
        EXPECT_EQ(t.usual_end(), c.usual) << c.bytes;
        EXPECT_EQ(t.text(), c.bytes);
        EXPECT_EQ(t.byte_size(), c.bytes.size());
        EXPECT_EQ(t.empty(), c.bytes.empty());
        EXPECT_FALSE(t.changed());
    }
}

TEST(TextBuffer, Utf8IsShownThroughCodePage437AndTypedCharactersStoredAsUtf8) {
    // é is 0x82 in CP437; the snowman has no CP437 character and shows as '?'.
    TextBuffer t(std::string("caf\xC3\xA9 \xE2\x98\x83!\n"));
    ASSERT_EQ(t.encoding(), TextEncoding::Utf8);
    EXPECT_EQ(t.cells(0), "caf\x82 ?!");
    EXPECT_EQ(t.length(0), 7u);
    // Typing "ü" (0x81) after the snowman: the snowman stays what it is in the file.
    t.insert(0, 6, "\x81");
    EXPECT_EQ(t.text(), "caf\xC3\xA9 \xE2\x98\x83\xC3\xBC!\n");
    t.erase(0, 3, 1);  // the é
    EXPECT_EQ(t.text(), "caf \xE2\x98\x83\xC3\xBC!\n");
    t.overwrite(0, 4, "ab");  // the snowman and the ü
    EXPECT_EQ(t.text(), "caf ab!\n");
    EXPECT_TRUE(t.changed());
}

TEST(TextBuffer, ABomIsKeptAndNotShown) {
    TextBuffer t(std::string("\xEF\xBB\xBFhi\n"));
    EXPECT_TRUE(t.has_bom());
    EXPECT_EQ(t.cells(0), "hi");
    t.insert(0, 0, ">");
    EXPECT_EQ(t.text(), "\xEF\xBB\xBF>hi\n");
}

TEST(TextBuffer, BytesThatAreNotUtf8AreCodePage437AndStayBytes) {
    TextBuffer t(std::string("\x82t\xE9\n"));  // not UTF-8: 0xE9 with no continuation
    ASSERT_EQ(t.encoding(), TextEncoding::Cp437);
    EXPECT_EQ(t.cells(0), "\x82t\xE9");
    t.insert(0, 1, "\x81");
    EXPECT_EQ(t.text(), "\x82\x81t\xE9\n");
    // An empty text forced to CP437 (a DOS name field) stores typed bytes as they are.
    TextBuffer name(TextEncoding::Cp437);
    name.insert(0, 0, "\x81.txt");
    EXPECT_EQ(name.text(), "\x81.txt");
}

TEST(TextBuffer, Utf8Validity) {
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain ascii text, long enough for the fast path", true},
        {"\xC3\xA9", true},         {"\xF0\x9F\x98\x80", true},  {"\xC3", false},
        {"\xC0\xAF", false},        {"\xE0\x80\xAF", false},     {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"\x80", false},            {"abcdefgh\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextBuffer, SplittingJoiningAndLinesKeepTheirOwnEnds) {
    TextBuffer t(std::string("ab\r\ncd\r\nlast"));
    t.split(0, 1);  // a | b: the first part takes the usual end, the rest keeps its own
    EXPECT_EQ(t.text(), "a\r\nb\r\ncd\r\nlast");
    t.split(3, 4);  // at the end of the last line: a new empty last line
    EXPECT_EQ(t.text(), "a\r\nb\r\ncd\r\nlast\r\n");
    EXPECT_EQ(t.line_count(), 5u);
    t.join(1);  // b + cd, with cd's end
    EXPECT_EQ(t.text(), "a\r\nbcd\r\nlast\r\n");
    t.join(2);  // last + the empty line: the text ends without an end again
    EXPECT_EQ(t.text(), "a\r\nbcd\r\nlast");
    t.insert_line(0);
    EXPECT_EQ(t.text(), "\r\na\r\nbcd\r\nlast");
    t.insert_line(t.line_count());  // after the last line
    EXPECT_EQ(t.text(), "\r\na\r\nbcd\r\nlast\r\n");
    t.erase_line(2);
    EXPECT_EQ(t.text(), "\r\na\r\nlast\r\n");
    // An LF file gets LF ends for its new lines.
    TextBuffer lf(std::string("x\ny"));
    lf.split(1, 0);
    EXPECT_EQ(lf.text(), "x\n\ny");
}

TEST(TextBuffer, TheOnlyLineIsEmptiedRatherThanRemoved) {
    TextBuffer typed;
    typed.insert(0, 0, "x");
    EXPECT_FALSE(typed.empty());
    TextBuffer t(std::string("only"));
    t.erase_line(0);
    EXPECT_EQ(t.line_count(), 1u);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.text(), "");
}

TEST(TextBuffer, AnEditLeavesEveryOtherLineByteForByte) {
    // Mixed ends, a line that is not UTF-8 keeps the file in CP437, trailing blanks, no end.
    std::string file;
    for (int i = 0; i < 2000; ++i) {
        file += "line " + std::to_string(i) + (i % 7 == 0 ? "  " : "");
        file += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    }
    file += "\xB0 end";
    TextBuffer t(file);
    t.overwrite(1000, 0, "L");
    const std::string out = t.text();
    ASSERT_EQ(out.size(), file.size());
    std::size_t differing = 0, at = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] != file[i]) ++differing, at = i;
    EXPECT_EQ(differing, 1u);
    EXPECT_EQ(file[at], 'l');
    // Untouched stretches go out as few pieces, not a piece per line.
    int pieces = 0;
    t.write([&](std::string_view) { ++pieces; });
    EXPECT_LE(pieces, 4);
}

TEST(TextBuffer, SaveReplacesTheFileOnlyWhenWrittenWhole) {
    test_support::TempDir dir("tessaro-text");
    const std::string path = dir.file("note.txt");
    test_support::write_file(path, "old\n");
    ::chmod(path.c_str(), 0640);
    TextBuffer t(std::string("new\n"));
    t.insert(0, 0, "all ");
    save_text_file(t, path, "NOTE.TXT");
    EXPECT_EQ(test_support::slurp(path), "all new\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions

    // Through a link, the file it names is replaced and the link stays a link.
    const std::string link = dir.file("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    save_text_file(TextBuffer(std::string("via link\n")), link, "LINK.TXT");
    EXPECT_EQ(test_support::slurp(path), "via link\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // A file that cannot be written is reported, and nothing is left behind.
    EXPECT_THROW(save_text_file(t, dir.file("missing/x.txt"), "X.TXT"), RuntimeFault);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
    EXPECT_EQ(entries, 2);
}

TEST(TextBuffer, AFileThatMayNotBeWrittenIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to save as another user";
    test_support::TempDir dir("tessaro-text");
    const std::string path = dir.file("locked.txt");
    test_support::write_file(path, "locked\n");
    ::chmod(path.c_str(), 0444);
    ::chmod(dir.string().c_str(), 0777);  // the directory would let a rename replace it
    ASSERT_EQ(::seteuid(65534), 0);
    bool refused = false;
    try {
        save_text_file(TextBuffer(std::string("new\n")), path, "LOCKED.TXT");
    } catch (const RuntimeFault& f) {
        refused = f.error().kind == ErrorKind::Write;
    }
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(test_support::slurp(path), "locked\n");
}

}  // namespace
}  // namespace tessaro::platform
