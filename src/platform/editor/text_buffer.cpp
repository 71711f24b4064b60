#include "platform/editor/text_buffer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <cstring>
#include <stdexcept>

#include "pc/cp437.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string_view line_end_bytes(LineEnd end) {
    switch (end) {
        case LineEnd::LF: return "\n";
        case LineEnd::CRLF: return "\r\n";
        case LineEnd::CR: return "\r";
        case LineEnd::None: break;
    }
    return {};
}

bool valid_utf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII go eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        char32_t c = 0;
        std::size_t length = 0;
        if (!pc::next_utf8(bytes, i, c, length)) return false;
        i += length;
    }
    return true;
}

TextBuffer::TextBuffer(TextEncoding encoding) : encoding_(encoding) { lines_.push_back(Line{}); }

TextBuffer::TextBuffer(std::string bytes) : original_(std::move(bytes)) {
    encoding_ = valid_utf8(original_) ? TextEncoding::Utf8 : TextEncoding::Cp437;
    load();
}

TextBuffer::TextBuffer(std::string bytes, TextEncoding encoding) : original_(std::move(bytes)) {
    // Bytes that are not UTF-8 can only be kept as they are.
    encoding_ =
        encoding == TextEncoding::Utf8 && !valid_utf8(original_) ? TextEncoding::Cp437 : encoding;
    load();
}

void TextBuffer::load() {
    if (original_.size() >= kOriginal) throw std::length_error("a text of 4 GiB or more");
    std::size_t start = 0;
    if (encoding_ == TextEncoding::Utf8 && std::string_view(original_).substr(0, 3) == kBom) {
        bom_ = true;
        start = kBom.size();
    }
    const char* data = original_.data();
    const std::size_t n = original_.size();
    std::array<std::size_t, 4> counts{};
    // Lines end at LF, CR LF or a CR on its own; two searches a line keep this one fast pass.
    const bool any_cr = std::memchr(data + start, '\r', n - start) != nullptr;
    // The lines are counted first, so that their vector is made once at its size: grown by
    // doubling, it would take up to twice that, and a copy while it grows.
    std::size_t ends = 0;
    for (const char* p = data + start; (p = static_cast<const char*>(std::memchr(p, '\n', data + n - p)));
         ++p)
        ++ends;
    if (any_cr) {
        for (const char* p = data + start; (p = static_cast<const char*>(std::memchr(p, '\r', data + n - p)));
             ++p)
            ends += p + 1 == data + n || p[1] != '\n';
    }
    lines_.reserve(ends + 1);
    std::size_t s = start;
    for (;;) {
        const void* lf_p = s < n ? std::memchr(data + s, '\n', n - s) : nullptr;
        std::size_t lf = lf_p ? static_cast<std::size_t>(static_cast<const char*>(lf_p) - data) : n;
        std::size_t cut = lf;
        LineEnd end = lf_p ? LineEnd::LF : LineEnd::None;
        std::size_t next = lf_p ? lf + 1 : n;
        if (any_cr && lf > s) {
            const void* cr_p = std::memchr(data + s, '\r', lf - s);
            if (cr_p) {
                const auto cr = static_cast<std::size_t>(static_cast<const char*>(cr_p) - data);
                if (lf_p && cr + 1 == lf) {
                    cut = cr;
                    end = LineEnd::CRLF;
                } else {
                    cut = cr;
                    end = LineEnd::CR;
                    next = cr + 1;
                }
            }
        }
        lines_.push_back(
            Line{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(cut - s), kOriginal, end});
        ++counts[static_cast<std::size_t>(end)];
        if (end == LineEnd::None) break;
        s = next;
    }
    usual_end_ = LineEnd::LF;
    if (counts[static_cast<std::size_t>(LineEnd::CRLF)] >
        counts[static_cast<std::size_t>(usual_end_)])
        usual_end_ = LineEnd::CRLF;
    if (counts[static_cast<std::size_t>(LineEnd::CR)] >
        counts[static_cast<std::size_t>(usual_end_)])
        usual_end_ = LineEnd::CR;
}

std::string_view TextBuffer::raw(std::size_t line) const {
    const Line& l = lines_[line];
    if (l.own != kOriginal) return owned_[l.own];
    return std::string_view(original_.data() + l.offset, static_cast<std::size_t>(l.size));
}

std::size_t TextBuffer::length(std::size_t line) const {
    const std::string_view r = raw(line);
    if (encoding_ == TextEncoding::Cp437) return r.size();
    std::size_t count = 0;
    for (char c : r) count += !continuation(static_cast<unsigned char>(c));
    return count;
}

void TextBuffer::cells(std::size_t line, std::string& out) const {
    const std::string_view r = raw(line);
    if (encoding_ == TextEncoding::Cp437)
        out.assign(r);
    else
        out = pc::utf8_to_cp437(r);
}

std::string TextBuffer::cells(std::size_t line) const {
    std::string out;
    cells(line, out);
    return out;
}

bool TextBuffer::empty() const {
    return lines_.size() == 1 && raw(0).empty() && lines_[0].end == LineEnd::None;
}

std::uint64_t TextBuffer::byte_size() const {
    std::uint64_t total = bom_ ? kBom.size() : 0;
    for (const Line& l : lines_) {
        total += l.own == kOriginal ? l.size : owned_[l.own].size();
        total += line_end_bytes(l.end).size();
    }
    return total;
}

std::size_t TextBuffer::byte_offset(std::string_view raw, std::size_t pos) const {
    if (encoding_ == TextEncoding::Cp437) return pos < raw.size() ? pos : raw.size();
    std::size_t chars = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (continuation(static_cast<unsigned char>(raw[i]))) continue;
        if (chars == pos) return i;
        ++chars;
    }
    return raw.size();
}

std::string TextBuffer::encode(std::string_view cp437) const {
    if (encoding_ == TextEncoding::Cp437) return std::string(cp437);
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            pc::append_utf8(out, pc::cp437_to_unicode(b));
    }
    return out;
}

void TextBuffer::touched() {
    changed_ = true;
    ++generation_;
}

void TextBuffer::set_owned(Line& line, std::string bytes) {
    if (line.own != kOriginal) {
        owned_[line.own] = std::move(bytes);
        return;
    }
    if (!free_.empty()) {
        line.own = free_.back();
        free_.pop_back();
        owned_[line.own] = std::move(bytes);
    } else {
        line.own = static_cast<std::uint32_t>(owned_.size());
        owned_.push_back(std::move(bytes));
    }
}

std::string& TextBuffer::owned(std::size_t line) {
    Line& l = lines_[line];
    if (l.own == kOriginal) set_owned(l, std::string(raw(line)));
    return owned_[l.own];
}

void TextBuffer::release(Line& line) {
    if (line.own != kOriginal) {
        std::string().swap(owned_[line.own]);
        free_.push_back(line.own);
    }
    line.own = kOriginal;
    line.offset = 0;
    line.size = 0;
}

void TextBuffer::insert(std::size_t line, std::size_t pos, std::string_view cp437) {
    if (cp437.empty()) return;
    std::string& s = owned(line);
    s.insert(byte_offset(s, pos), encode(cp437));
    touched();
}

void TextBuffer::overwrite(std::size_t line, std::size_t pos, std::string_view cp437) {
    if (cp437.empty()) return;
    std::string& s = owned(line);
    const std::size_t from = byte_offset(s, pos);
    const std::size_t to = from + byte_offset(std::string_view(s).substr(from), cp437.size());
    s.replace(from, to - from, encode(cp437));
    touched();
}

void TextBuffer::erase(std::size_t line, std::size_t pos, std::size_t count) {
    if (count == 0) return;
    const std::string_view r = raw(line);
    const std::size_t from = byte_offset(r, pos);
    if (from >= r.size()) return;
    const std::size_t to = from + byte_offset(r.substr(from), count);
    std::string& s = owned(line);
    s.erase(from, to - from);
    touched();
}

void TextBuffer::split(std::size_t line, std::size_t pos) {
    Line& l = lines_[line];
    const std::string_view r = raw(line);
    const std::size_t cut = byte_offset(r, pos);
    Line rest;
    rest.end = l.end;
    if (l.own == kOriginal) {
        // Both halves still point into the file's bytes.
        rest.offset = l.offset + static_cast<std::uint32_t>(cut);
        rest.size = l.size - static_cast<std::uint32_t>(cut);
        l.size = static_cast<std::uint32_t>(cut);
    } else {
        std::string tail(r.substr(cut));
        owned_[l.own].resize(cut);
        set_owned(rest, std::move(tail));
    }
    l.end = usual_end_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1, rest);
    touched();
}

void TextBuffer::join(std::size_t line) {
    if (line + 1 >= lines_.size()) return;
    std::string& s = owned(line);
    s.append(raw(line + 1));
    lines_[line].end = lines_[line + 1].end;
    release(lines_[line + 1]);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1);
    touched();
}

void TextBuffer::insert_line(std::size_t line) {
    Line fresh;
    if (line >= lines_.size()) {
        // After the last line, which now needs an end of its own.
        lines_.back().end = usual_end_;
        lines_.push_back(fresh);
    } else {
        fresh.end = usual_end_;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line), fresh);
    }
    touched();
}

void TextBuffer::erase_line(std::size_t line) {
    if (lines_.size() == 1) {
        release(lines_[0]);
        lines_[0].end = LineEnd::None;
    } else {
        release(lines_[line]);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    }
    touched();
}

void TextBuffer::write(const std::function<void(std::string_view)>& sink) const {
    if (bom_) sink(kBom);
    // Untouched lines that follow each other in the file go out as one piece.
    bool in_run = false;
    std::size_t run_start = 0, run_end = 0;
    auto flush = [&] {
        if (in_run && run_end > run_start)
            sink(std::string_view(original_).substr(run_start, run_end - run_start));
        in_run = false;
    };
    for (const Line& l : lines_) {
        const std::string_view end = line_end_bytes(l.end);
        if (l.own == kOriginal) {
            const auto from = static_cast<std::size_t>(l.offset);
            const std::size_t body_end = from + static_cast<std::size_t>(l.size);
            const bool end_in_file = body_end + end.size() <= original_.size() &&
                                     original_.compare(body_end, end.size(), end) == 0;
            if (end_in_file) {
                if (!in_run || run_end != from) {
                    flush();
                    in_run = true;
                    run_start = from;
                }
                run_end = body_end + end.size();
                continue;
            }
            flush();
            sink(std::string_view(original_).substr(from, body_end - from));
            sink(end);
            continue;
        }
        flush();
        sink(owned_[l.own]);
        sink(end);
    }
    flush();
}

std::string TextBuffer::text() const {
    std::string out;
    out.reserve(static_cast<std::size_t>(byte_size()));
    write([&out](std::string_view piece) { out.append(piece); });
    return out;
}

void save_text_file(const TextBuffer& text, const std::string& host_path, const std::string& name) {
    std::string target = host_path;
    struct stat st {};
    if (::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(host_path.c_str(), nullptr)) {
            target = real;
            ::free(real);
        }
    }
    // The new file takes the old one's place by a rename, which the directory allows even where
    // the file itself may not be written: such a file is refused as a write would be.
    if (::access(target.c_str(), F_OK) == 0 &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw_host_fault(ErrorKind::Write, "MEMOWRIT", name, errno);
    ReplacementFile out(target, "MEMOWRIT", name);
    text.write([&out](std::string_view piece) { out.write(piece); });
    out.commit();
}

}  // namespace tessaro::platform
