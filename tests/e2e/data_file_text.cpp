/*
 * Turns the text description of a case's files into their names and exact bytes. read_data_files
 * cuts the text into lines and hands those that are neither blank nor comments to a Reader, which
 * splits them into tokens and collects one section at a time. A section becomes a DataFile only
 * when the next one starts or finish is called, so lines such as count, cut and field-type can
 * follow the records they affect. The first refused line ends the reading, with its reason and
 * line number passed up through `why` and `at`.
 */
#include "e2e/data_file_text.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/table_bytes.h"

namespace tessaro::e2e {
namespace {

// The quoted mark is kept because the same characters can be right in one form and refused in the
// other: a text value must be quoted, a number must not be, and a quoted first word is no keyword.
struct Token {
    std::string text;
    bool quoted = false;
};

// A line's words and quoted texts. Bytes outside printable ASCII are written \xNN inside
// quotes, so the description shows every byte the file gets.
bool split_tokens(std::string_view line, std::vector<Token>& out, std::string& why) {
    static const char kHex[] = "0123456789ABCDEF";
    // The whole line is checked before any token is made. A tab passes; other control bytes, 7Fh
    // and everything above are refused, so the two bytes of an accented UTF-8 letter have to be
    // written as two \xNN escapes.
    for (const char c : line) {
        // Unsigned, so that C3h compares as 195 and its upper half is a valid index into kHex.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b >= 0x7F) {
            why = std::string("the byte ") + kHex[b >> 4] + kHex[b & 15] + "h is written \\x" +
                  kHex[b >> 4] + kHex[b & 15] + " inside quotes";
            return false;
        }
    }
    // The value of a hex digit in either case, or -1, which the escape check below relies on to
    // refuse something like \x4".
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // The only successful way out: trailing blanks have been skipped and every token is
        // complete.
        if (i == line.size()) return true;
        Token t;
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') {
                    why = "a quote inside the word \"" + t.text + "\" (a text is quoted whole)";
                    return false;
                }
                t.text += line[i++];
            }
            out.push_back(std::move(t));
            continue;
        }
        t.quoted = true;
        for (++i;; ++i) {
            if (i == line.size()) {
                why = "a text without its closing quote";
                return false;
            }
            if (line[i] == '"') break;
            if (line[i] != '\\') {
                t.text += line[i];
                continue;
            }
            // A backslash at the very end of the line gives a zero here, which matches no escape.
            // It cannot be mistaken for a byte of the line, since zero bytes were refused above.
            const char e = i + 1 < line.size() ? line[i + 1] : '\0';
            if (e == '"' || e == '\\') {
                t.text += e;
                ++i;
            } else if (e == 'x' && i + 3 < line.size() && hex(line[i + 2]) >= 0 &&
                       hex(line[i + 3]) >= 0) {
                // \x41 gives 4 * 16 + 1 = 65. Adding 3 leaves i on the second digit, and the
                // loop's own step moves past it.
                t.text += static_cast<char>(hex(line[i + 2]) * 16 + hex(line[i + 3]));
                i += 3;
            } else {
                why = "an unknown escape in a text (\\\", \\\\ and \\xNN are known)";
                return false;
            }
        }
        // Past the closing quote there must be a blank or the end of the line, so "a"b is refused
        // instead of being read as two tokens.
        ++i;
        if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            why = "a text runs into the next word";
            return false;
        }
        out.push_back(std::move(t));
    }
}

// The number must fill the whole text and lie between low and high, both included. from_chars
// takes a minus sign but no plus sign and no leading blank. `out` can be changed even when the
// answer is false, as with 256 against a limit of 255, so callers use it only after true.
bool whole_number(const std::string& text, long long low, long long high, long long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out >= low &&
           out <= high;
}

// The letters are compared as ASCII ranges, so the answer does not depend on the locale. Callers
// pass 10 as the longest, which leaves room for a closing zero in the 11 bytes a name has.
bool plain_name(const std::string& name, std::size_t longest) {
    if (name.empty() || name.size() > longest) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

enum class Kind { Table, Variables, File, Pipe };

// What has been read of the file being described. Nothing is checked against the finished bytes
// until end_section, so cut and size keep the line they came from and an error can name that line
// instead of the one that ended the section. count_given tells a written count of 0 from no count
// at all.
struct Section {
    Kind kind = Kind::File;
    DataFile file;
    test_support::DbfHeader header;
    bool count_given = false;
    std::size_t records = 0;
    std::string body;  // the records, the variables or the bytes
    std::optional<std::size_t> cut;
    int cut_line = 0;
    std::optional<std::uint64_t> size;
    int size_line = 0;
    // Types the header gives fields instead of their own, by field.
    std::vector<std::pair<std::size_t, char>> types;
};

// Collects the lines into sections and appends each finished one to the caller's list, which has
// to outlive the reader. The lines go to line() in order, then finish() is called once; after a
// false answer the reading stops.
class Reader {
public:
    explicit Reader(std::vector<DataFile>& out) : out_(out) {}

    // One line of the description; false with `why` when it is refused, and in `at` the line
    // that is at fault (an earlier one when the line ends a description that does not hold).
    bool line(int number, std::string_view text, std::string& why, int& at) {
        at = number;
        std::vector<Token> t;
        if (!split_tokens(text, t, why)) return false;
        // A quoted first word is turned into an empty one, so that it matches no keyword below.
        // t[0] exists because read_data_files skips blank lines before calling.
        const std::string word = t[0].quoted ? std::string() : t[0].text;
        if (word == "table" || word == "variables" || word == "file" || word == "pipe") {
            // The open section is ended first. This puts its file into out_, where begin looks for
            // duplicates, so two neighbouring sections of the same name are caught. If ending it
            // fails, the new one is not begun and `at` names the earlier line.
            return end_section(why, at) && begin(number, word, t, why);
        }
        if (!section_) {
            why = "a description starts with a table, variables, file or pipe line";
            return false;
        }
        if (section_->kind == Kind::Pipe) {
            why = "a pipe has no lines of its own";
            return false;
        }
        // Handled before the kinds part, since tables, variables and files can all be cut. Whether
        // the file is that long is known only at its end.
        if (word == "cut") {
            long long n = 0;
            if (t.size() != 2 || !whole_number(t[1].text, 0, 1LL << 32, n)) {
                why = "cut is followed by the number of bytes the file keeps";
                return false;
            }
            section_->cut = static_cast<std::size_t>(n);
            section_->cut_line = number;
            return true;
        }
        switch (section_->kind) {
            case Kind::Table: return table_line(word, t, why);
            case Kind::Variables: return variables_line(word, t, why);
            case Kind::File: return file_line(number, word, t, why);
            // Pipes were refused above; the case is here so that the switch names each kind.
            case Kind::Pipe: break;
        }
        return false;
    }

    // Ends the last description.
    bool finish(std::string& why, int& at) { return end_section(why, at); }

private:
    // Starts a section once the previous one has been closed. The name must be a single path
    // component, so slashes, backslashes, "." and ".." are refused. Names are compared byte for
    // byte, which makes T.DBF and t.dbf two files.
    bool begin(int number, const std::string& word, const std::vector<Token>& t, std::string& why) {
        const std::string name = t.size() == 2 ? t[1].text : std::string();
        if (t.size() != 2 || name.empty() || name == "." || name == ".." ||
            name.find_first_of("/\\") != std::string::npos) {
            why = word + " is followed by a plain file name";
            return false;
        }
        for (const DataFile& f : out_) {
            if (f.name == name) {
                why = name + " is described twice (first at line " + std::to_string(f.line) + ")";
                return false;
            }
        }
        // Builds a new Section, so no field, count or cut is carried over from the one before.
        section_.emplace();
        section_->kind = word == "table"       ? Kind::Table
                         : word == "variables" ? Kind::Variables
                         : word == "pipe"      ? Kind::Pipe
                                               : Kind::File;
        section_->file.name = name;
        section_->file.line = number;
        return true;
    }

    // Makes the bytes of the open section and moves it to the list. With no section open there is
    // nothing to do and the answer is true, as on the first keyword line or for an empty text.
    bool end_section(std::string& why, int& at) {
        if (!section_) return true;
        Section& s = *section_;
        std::string bytes;
        switch (s.kind) {
            case Kind::Table:
                if (!s.count_given) s.header.count = static_cast<std::uint32_t>(s.records);
                // The substitute letters go in only now, when the records have already been laid
                // out by the fields' own types. Given twice for one field, the later letter wins.
                for (const auto& [field, type] : s.types) s.header.fields[field].type = type;
                bytes = test_support::dbf_header(s.header) + s.body + test_support::kEndMark;
                break;
            case Kind::Variables: bytes = s.body + test_support::kEndMark; break;
            case Kind::File: bytes = s.body; break;
            case Kind::Pipe: s.file.pipe = true; break;
        }
        // The cut counts from the start of the whole file, header and end mark included. A table
        // with one field C 3 has a header of 32 + 32 + 1 = 65 bytes, so cut 67 keeps the deletion
        // mark and one character of the first record.
        if (s.cut) {
            if (*s.cut > bytes.size()) {
                why = "cut " + std::to_string(*s.cut) + " is past the end of the file (" +
                      std::to_string(bytes.size()) + " bytes)";
                at = s.cut_line;
                return false;
            }
            bytes.resize(*s.cut);
        }
        // Compared after the cut, so a file of 3 bytes with cut 1 may have size 2. The bytes are
        // not lengthened here; the size is passed on beside them.
        if (s.size) {
            if (*s.size < bytes.size()) {
                why = "size " + std::to_string(*s.size) + " is less than the file's " +
                      std::to_string(bytes.size()) + " bytes";
                at = s.size_line;
                return false;
            }
            s.file.size = s.size;
        }
        s.file.bytes = std::move(bytes);
        out_.push_back(std::move(s.file));
        // Closes the section, so that it cannot be added a second time.
        section_.reset();
        return true;
    }

    bool table_line(const std::string& word, const std::vector<Token>& t, std::string& why) {
        Section& s = *section_;
        std::vector<test_support::DbfField>& fields = s.header.fields;
        long long n = 0;
        if (word == "field") {
            // Earlier records were laid out for the fields known then, and one more field would no
            // longer match them.
            if (s.records > 0) {
                why = "a field after the records (the fields come first)";
                return false;
            }
            long long length = 0, decimals = 0;
            // The order of the tests matters: the token count comes before the tokens are indexed,
            // and the length is read before it serves as the upper limit for the decimals.
            const bool ok = (t.size() == 4 || t.size() == 5) && plain_name(t[1].text, 10) &&
                            t[2].text.size() == 1 &&
                            std::string_view("CNDLM").find(t[2].text[0]) != std::string_view::npos &&
                            whole_number(t[3].text, 1, 255, length) &&
                            (t.size() == 4 || whole_number(t[4].text, 0, length, decimals));
            if (!ok) {
                why = "a field is NAME TYPE LENGTH [DECIMALS]: a name of up to 10 letters, digits "
                      "and underscores, a type C, N, D, L or M, a length 1-255";
                return false;
            }
            fields.push_back({t[1].text, t[2].text[0], static_cast<int>(length),
                              static_cast<int>(decimals)});
            return true;
        }
        if (word == "record" || word == "deleted") {
            // The keyword itself is not a value. A table without fields therefore takes a bare
            // "record" line.
            if (t.size() - 1 != fields.size()) {
                why = std::to_string(t.size() - 1) + " values for " + std::to_string(fields.size()) +
                      " fields";
                return false;
            }
            std::vector<std::string> values;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string& v = t[i + 1].text;
                // A longer value is refused, not shortened, so the file holds what the description
                // shows.
                if (v.size() > static_cast<std::size_t>(fields[i].length)) {
                    why = "the value of " + fields[i].name + " has " + std::to_string(v.size()) +
                          " characters, more than its length " + std::to_string(fields[i].length);
                    return false;
                }
                values.push_back(v);
            }
            s.body += test_support::dbf_record(fields, values, word == "deleted");
            // Deleted records count as well: one deleted and one live record give a header count
            // of 2.
            ++s.records;
            return true;
        }
        if (word == "field-type") {
            // Finds the first field of that name. With the wrong number of tokens the loop does
            // not start, and the test below refuses the line before t[1] or t[2] is used.
            std::size_t i = 0;
            while (t.size() == 3 && i < fields.size() && fields[i].name != t[1].text) ++i;
            if (t.size() != 3 || i == fields.size() || t[2].text.size() != 1) {
                why = "field-type is followed by the name of a field above and the one type "
                      "letter (or \\xNN byte) the header gives it";
                return false;
            }
            s.types.emplace_back(i, t[2].text[0]);
            return true;
        }
        if (word == "count") {
            if (t.size() != 2 || !whole_number(t[1].text, 0, 0xFFFFFFFFLL, n)) {
                why = "count is followed by the number of records the header counts";
                return false;
            }
            s.header.count = static_cast<std::uint32_t>(n);
            s.count_given = true;
            return true;
        }
        if (word == "header-length" || word == "record-length") {
            // The limit is what two bytes hold. Only the number in the header changes; the fields
            // and records are still written in full.
            if (t.size() != 2 || !whole_number(t[1].text, 0, 0xFFFF, n)) {
                why = word + " is followed by a number 0-65535";
                return false;
            }
            (word == "header-length" ? s.header.header_length : s.header.record_length) =
                static_cast<std::size_t>(n);
            return true;
        }
        if (word == "updated") {
            long long y = 0, m = 0, d = 0;
            // A wrong number of tokens leaves v empty, so the length test refuses it before any
            // character is indexed.
            const std::string& v = t.size() == 2 ? t[1].text : std::string();
            if (v.size() != 10 || v[4] != '-' || v[7] != '-' ||
                !whole_number(v.substr(0, 4), 1900, 2155, y) ||
                !whole_number(v.substr(5, 2), 1, 12, m) || !whole_number(v.substr(8, 2), 1, 31, d)) {
                why = "updated is followed by a date YYYY-MM-DD (1900-2155)";
                return false;
            }
            // The years 1900 to 2155 become 0 to 255, which fits one byte: 1989 is stored as 89.
            s.header.year = static_cast<int>(y - 1900);
            s.header.month = static_cast<int>(m);
            s.header.day = static_cast<int>(d);
            return true;
        }
        // Shows t[0].text because `word` is empty when the first token was quoted.
        why = "\"" + t[0].text + "\" is not a line of a table (field, record, deleted, count, "
              "header-length, record-length, updated, field-type, cut)";
        return false;
    }

    bool variables_line(const std::string& word, const std::vector<Token>& t, std::string& why) {
        std::string& body = section_->body;
        // Done once for the three forms, so that each of them below can use t[1] and t[2] without
        // checking again.
        if ((word == "number" || word == "logical" || word == "text") &&
            (t.size() < 3 || !plain_name(t[1].text, 10))) {
            why = word + " is followed by a name of up to 10 letters, digits and underscores and "
                  "a value";
            return false;
        }
        if (word == "number") {
            const std::string& v = t[2].text;
            char* end = nullptr;
            const double value = std::strtod(v.c_str(), &end);
            // -1 stands for a length that was not given, which keeps a written "length 0" apart
            // from it.
            long long length = -1, decimals = 0;
            // strtod has to use up the whole value. The token count must be odd: keyword, name and
            // value, then pairs, so 3, 5 or 7 tokens.
            bool ok = !v.empty() && !t[2].quoted && end == v.c_str() + v.size() && t.size() % 2 == 1;
            for (std::size_t i = 3; ok && i + 1 < t.size(); i += 2) {
                if (t[i].text == "length") ok = whole_number(t[i + 1].text, 0, 255, length);
                else if (t[i].text == "decimals") ok = whole_number(t[i + 1].text, 0, 255, decimals);
                else ok = false;
            }
            if (!ok) {
                why = "a number is NAME VALUE [length N] [decimals N]";
                return false;
            }
            // The run time saves a number 10 wide, and one place more for the point and each
            // decimal.
            if (length < 0) length = 10 + (decimals > 0 ? decimals + 1 : 0);
            // With the default width, 2.5 with decimals 1 is saved 10 + 1 + 1 = 12 wide, and a
            // number without decimals 10 wide.
            body += test_support::mem_number(t[1].text, value, static_cast<int>(length),
                                             static_cast<int>(decimals));
            return true;
        }
        if (word == "logical") {
            if (t.size() != 3 || (t[2].text != ".T." && t[2].text != ".F.")) {
                why = "a logical is NAME .T. or NAME .F.";
                return false;
            }
            body += test_support::mem_logical(t[1].text, t[2].text == ".T.");
            return true;
        }
        if (word == "text") {
            if (t.size() != 3 || !t[2].quoted) {
                why = "a text is NAME \"text\"";
                return false;
            }
            body += test_support::mem_text(t[1].text, t[2].text);
            return true;
        }
        why = "\"" + t[0].text + "\" is not a line of variables (number, logical, text, cut)";
        return false;
    }

    bool file_line(int number, const std::string& word, const std::vector<Token>& t,
                   std::string& why) {
        if (word == "size") {
            long long n = 0;
            if (t.size() != 2 || !whole_number(t[1].text, 0, 1LL << 40, n)) {
                why = "size is followed by the number of bytes the file is made long";
                return false;
            }
            // Only noted here: bytes lines may still follow, so the comparison waits for
            // end_section.
            section_->size = static_cast<std::uint64_t>(n);
            section_->size_line = number;
            return true;
        }
        if (word != "bytes" || t.size() < 2) {
            why = "a file holds bytes lines: bytes \"text\"...";
            return false;
        }
        for (std::size_t i = 1; i < t.size(); ++i) {
            if (!t[i].quoted) {
                why = "bytes are quoted texts";
                return false;
            }
            // Texts are joined with nothing between them, across lines too: "ab" "c" and a later
            // "!" give abc!.
            section_->body += t[i].text;
        }
        return true;
    }

    std::vector<DataFile>& out_;
    // Empty before the first keyword line and after end_section has succeeded.
    std::optional<Section> section_;
};

}  // namespace

// An empty text is valid and gives no files. After a failure `out` may still hold the files
// finished before the bad line, so callers go by the answer.
bool read_data_files(const std::string& text, std::vector<DataFile>& out, std::string& error) {
    out.clear();
    Reader reader(out);
    int number = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // Lines may end in CR LF. Left in place, the CR would be refused by split_tokens as the
        // byte 0Dh.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Counted before blank lines and comments are skipped, so the numbers match those an
        // editor shows.
        ++number;
        const auto first = line.find_first_not_of(" \t");
        // A # opens a comment only as the first character after the blanks; elsewhere it is part
        // of a word or text.
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::string why;
        int at = 0;
        if (!reader.line(number, line, why, at)) {
            error = "line " + std::to_string(at) + ": " + why;
            return false;
        }
    }
    std::string why;
    int at = 0;
    // No keyword line follows the last section, so without this call its file would be missing
    // from the list.
    if (!reader.finish(why, at)) {
        error = "line " + std::to_string(at) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace tessaro::e2e
