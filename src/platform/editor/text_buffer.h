// The text the text editor works on: the file's bytes kept as they were read, and a vector of
// lines that point into them. A line is copied out only when it is edited, so opening a large
// file costs one pass over it, an edit costs the length of its line, and every line the user
// did not touch is written back byte for byte with its own line end (LF, CR LF or CR).
//
// Characters: a file that is valid UTF-8 is edited as Unicode characters (a leading byte-order
// mark is kept and not shown), any other file as bytes of code page 437. Either way the editor
// sees one CP437 byte per character (a character CP437 lacks shows as '?', and stays what it
// is in the file), and what the user types arrives as CP437 and is stored in the file's own
// encoding. Positions are counted in characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::platform {

enum class LineEnd : std::uint8_t { None, LF, CRLF, CR };
enum class TextEncoding : std::uint8_t { Utf8, Cp437 };

std::string_view line_end_bytes(LineEnd end);

// The largest file the editor takes: a text the user pages through on the screen, held
// whole in memory with its lines.
inline constexpr std::uint64_t kEditLimit = std::uint64_t{256} << 20;

class TextBuffer {
public:
    // An empty text (one empty line), stored as UTF-8 unless told otherwise.
    explicit TextBuffer(TextEncoding encoding = TextEncoding::Utf8);
    // The text of a file, its encoding decided from its bytes. The bytes are kept as they are
    // given (moved in, never copied); a text of 4 GiB or more throws std::length_error.
    explicit TextBuffer(std::string bytes);
    TextBuffer(std::string bytes, TextEncoding encoding);

    TextEncoding encoding() const { return encoding_; }
    bool has_bom() const { return bom_; }
    // The end a new line takes: the one most lines of the file end with (LF when none do).
    LineEnd usual_end() const { return usual_end_; }

    std::size_t line_count() const { return lines_.size(); }
    // The line's bytes in the file's encoding, without its end.
    std::string_view raw(std::size_t line) const;
    LineEnd end(std::size_t line) const { return lines_[line].end; }
    // Characters in the line.
    std::size_t length(std::size_t line) const;
    // The line as the editor shows it: one CP437 byte per character.
    void cells(std::size_t line, std::string& out) const;
    std::string cells(std::size_t line) const;

    // No bytes at all (line ends count as text).
    bool empty() const;
    std::uint64_t byte_size() const;
    // Whether anything was edited since the text was made (or since mark_unchanged).
    bool changed() const { return changed_; }
    void mark_unchanged() { changed_ = false; }
    // Grows with every edit; lets a reader tell that what it worked out from the text is old.
    std::uint64_t generation() const { return generation_; }

    // --- edits (positions in characters, clamped to the line) ---------------------------------
    // Inserts characters typed as CP437.
    void insert(std::size_t line, std::size_t pos, std::string_view cp437);
    // Replaces the characters from `pos` by those given, adding at the end what runs past it.
    void overwrite(std::size_t line, std::size_t pos, std::string_view cp437);
    void erase(std::size_t line, std::size_t pos, std::size_t count);
    // Ends the line at `pos`: the first part takes the usual end, the rest keeps the line's own.
    void split(std::size_t line, std::size_t pos);
    // Joins the line with the next one (which must exist); the result keeps the next one's end.
    void join(std::size_t line);
    // An empty line with the usual end before `line`.
    void insert_line(std::size_t line);
    // Removes the line; the only line of a text is emptied instead.
    void erase_line(std::size_t line);

    // --- the whole text --------------------------------------------------------------------
    std::string text() const;
    // The text in pieces, in order (what text() would join).
    void write(const std::function<void(std::string_view)>& sink) const;

private:
    static constexpr std::uint32_t kOriginal = 0xFFFFFFFF;
    // Sixteen bytes a line: a text's lines take less memory than the text itself unless they
    // are very short. Offsets in 32 bits hold texts below 4 GiB (the editor takes far less).
    struct Line {
        std::uint32_t offset = 0;  // into original_ while own == kOriginal
        std::uint32_t size = 0;
        std::uint32_t own = kOriginal;  // index into owned_ once the line was edited
        LineEnd end = LineEnd::None;
    };
    static_assert(sizeof(Line) == 16);

    void load();
    // The line's own copy, made on its first edit.
    std::string& owned(std::size_t line);
    void release(Line& line);
    void set_owned(Line& line, std::string bytes);
    // Byte offset of character `pos` in the raw line (the line's byte length when past it).
    std::size_t byte_offset(std::string_view raw, std::size_t pos) const;
    // CP437 characters as the file's bytes.
    std::string encode(std::string_view cp437) const;
    void touched();

    std::string original_;
    std::vector<Line> lines_;
    std::vector<std::string> owned_;
    std::vector<std::uint32_t> free_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    bool bom_ = false;
    LineEnd usual_end_ = LineEnd::LF;
    bool changed_ = false;
    std::uint64_t generation_ = 0;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool valid_utf8(std::string_view bytes);

// Writes the text to a host file through a temporary file beside it that replaces it only when
// complete (a link is followed, so the file it names is replaced). A file that may not be
// written is refused. Throws RuntimeFault (kind Write: "Disk full", "Access denied", ...) with
// the old file intact. `name` is the file as the user named it.
void save_text_file(const TextBuffer& text, const std::string& host_path, const std::string& name);

}  // namespace tessaro::platform
