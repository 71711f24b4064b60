#include "extlib/file_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"

namespace tessaro::extlib {

namespace {

using Whence = pc::Dos::Whence;

bool is_end(std::uint8_t b) { return b == '\n' || b == '\r' || b == 26; }

std::optional<std::int64_t> seek(Library& lib, int handle, std::int64_t offset, Whence whence) {
    std::int64_t pos = 0;
    if (lib.machine().dos.seek(handle, offset, whence, pos)) return std::nullopt;
    return pos;
}

std::optional<std::int64_t> tell(Library& lib, int handle) {
    return seek(lib, handle, 0, Whence::Current);
}

std::optional<std::int64_t> length(Library& lib, int handle) {
    auto here = tell(lib, handle);
    if (!here) return std::nullopt;
    auto end = seek(lib, handle, 0, Whence::End);
    if (!end || !seek(lib, handle, *here, Whence::Begin)) return std::nullopt;
    return end;
}

// Reads up to `count` bytes at `pos` into `buf`, the file's position left where it was (the
// callers set it where they leave it); nullopt on an error.
std::optional<std::size_t> read_at(Library& lib, int handle, std::int64_t pos, std::uint8_t* buf,
                                   std::size_t count) {
    std::size_t got = 0;
    if (lib.machine().dos.read_at(handle, pos, buf, count, got)) return std::nullopt;
    return got;
}

int limit_of(const std::optional<NumArg>& limit) {
    return limit ? limit->integer() : kDefaultScanLimit;
}

struct LineScan {
    std::string text;
    std::int64_t next = 0;  // the position after what was consumed
};

// Scans one line forward from the current position: at most `limit` bytes of text; the end
// (LF, CR, CR LF, 26) is consumed, also when it follows the limit's last byte.
std::optional<LineScan> scan_line(Library& lib, int handle, int limit) {
    auto start = tell(lib, handle);
    if (!start) return std::nullopt;
    LineScan out;
    out.next = *start;
    if (limit <= 0) return out;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(limit) + 2);
    auto got = read_at(lib, handle, *start, buf.data(), buf.size());
    if (!got) return std::nullopt;
    std::size_t i = 0;
    const std::size_t n = *got;
    while (i < n && i < static_cast<std::size_t>(limit) && !is_end(buf[i])) ++i;
    out.text.assign(reinterpret_cast<const char*>(buf.data()), i);
    if (i < n && is_end(buf[i])) {
        std::size_t end = i + 1;
        if (buf[i] == '\r' && end < n && buf[end] == '\n') ++end;
        i = end;
    }
    out.next = *start + static_cast<std::int64_t>(i);
    if (!seek(lib, handle, out.next, Whence::Begin)) return std::nullopt;
    return out;
}

// Reads backwards in windows: the byte at `pos - 1`, `pos - 2`... through `at(p)`.
class BackReader {
public:
    BackReader(Library& lib, int handle) : lib_(lib), handle_(handle) {}
    std::optional<std::uint8_t> at(std::int64_t p) {
        if (p < base_ || p >= base_ + static_cast<std::int64_t>(size_)) {
            base_ = std::max<std::int64_t>(0, p - static_cast<std::int64_t>(buf_.size()) + 1);
            auto got = read_at(lib_, handle_, base_, buf_.data(), static_cast<std::size_t>(p - base_ + 1));
            if (!got || static_cast<std::int64_t>(*got) < p - base_ + 1) {
                size_ = 0;
                base_ = -1;
                return std::nullopt;
            }
            size_ = *got;
        }
        return buf_[static_cast<std::size_t>(p - base_)];
    }

private:
    Library& lib_;
    int handle_;
    std::array<std::uint8_t, 512> buf_{};
    std::int64_t base_ = -1;
    std::size_t size_ = 0;
};

// The start of the line holding the byte before `p` (p itself when the byte before ends a
// line), examining at most `budget` bytes; the lowest position examined when it runs out.
std::optional<std::int64_t> line_start_before(BackReader& r, std::int64_t p, int& budget) {
    std::int64_t q = p;
    while (q > 0) {
        if (budget <= 0) return q;
        --budget;
        auto b = r.at(q - 1);
        if (!b) return std::nullopt;
        if (is_end(*b)) return q;
        --q;
    }
    return 0;
}

// Length of the line end just before a line start (2 for CR LF).
std::optional<int> end_length_before(BackReader& r, std::int64_t s) {
    if (s >= 2) {
        auto a = r.at(s - 2);
        auto b = r.at(s - 1);
        if (!a || !b) return std::nullopt;
        if (*a == '\r' && *b == '\n') return 2;
    }
    return 1;
}

// A byte of the file folded as FLOCATE folds it.
std::uint8_t fold_byte(std::uint8_t c, std::optional<bool> upper_case) {
    if (upper_case && *upper_case && c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    if (upper_case && !*upper_case && c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c + 32);
    return c;
}

// The text as FLOCATE matches it: a byte b of the file matches byte j of the text when
// (b | mask[j]) == want[j]. Folding a file byte to the case of a text letter is the same as
// accepting both cases of that letter, so the file's bytes are never rewritten; a text letter
// of the other case can never match a folded byte.
struct FoldedText {
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> want;
    bool possible = true;

    FoldedText(std::string_view text, std::optional<bool> upper_case)
        : mask(text.size()), want(text.size()) {
        for (std::size_t j = 0; j < text.size(); ++j) {
            const auto c = static_cast<std::uint8_t>(text[j]);
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (fold_byte(c, upper_case) != c) possible = false;
            mask[j] = upper_case && letter ? 0x20 : 0;
            want[j] = static_cast<std::uint8_t>(c | mask[j]);
        }
    }

    // How many bytes from p match: the text's length when the whole text lies there.
    std::size_t matching(const std::uint8_t* p) const {
        std::size_t j = 0;
        while (j < want.size() && (p[j] | mask[j]) == want[j]) ++j;
        return j;
    }
};

// Knuth-Morris-Pratt over the folded bytes: slower than the filtered search on ordinary text,
// but linear whatever the bytes.
std::size_t find_linear(std::string_view bytes, std::string_view text,
                        std::optional<bool> upper_case) {
    const std::size_t l = text.size();
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    // border[j]: the length of the longest proper prefix of text[0..j] that is also its suffix.
    std::vector<std::size_t> border(l, 0);
    for (std::size_t j = 1, k = 0; j < l; ++j) {
        while (k > 0 && t[j] != t[k]) k = border[k - 1];
        if (t[j] == t[k]) ++k;
        border[j] = k;
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t c = fold_byte(static_cast<std::uint8_t>(bytes[i]), upper_case);
        while (j > 0 && c != t[j]) j = border[j - 1];
        if (c == t[j]) ++j;
        if (j == l) return i + 1 - l;
    }
    return std::string_view::npos;
}

double finish(Library& lib, int handle, std::optional<std::int64_t> pos) {
    if (!pos || !seek(lib, handle, *pos, Whence::Begin)) return -1;
    return static_cast<double>(*pos);
}

}  // namespace

// Places where the text's first and last bytes both match are found 16 at a time (the
// compiler's vector types, so one piece of code serves every processor); only those places are
// compared in full. Bytes that keep passing that test but fail the full comparison (a run of
// one letter against a text that begins and ends with it) would make this slow in proportion
// to the text's length, so past a budget the rest goes to the linear search.
std::size_t find_folded(std::string_view bytes, std::string_view text,
                        std::optional<bool> upper_case) {
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t l = text.size();
    const std::size_t n = bytes.size();
    if (l == 0 || l > n) return npos;
    const FoldedText folded(text, upper_case);
    if (!folded.possible) return npos;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t last = l - 1;
    const auto load = [&](std::size_t at) {
        Bytes16 v;
        std::memcpy(&v, p + at, sizeof v);
        return v;
    };
    const auto splat = [](std::uint8_t b) {
        Bytes16 v;
        std::memset(&v, b, sizeof v);
        return v;
    };
    const Bytes16 mask0 = splat(folded.mask[0]), want0 = splat(folded.want[0]);
    const Bytes16 mask1 = splat(folded.mask[last]), want1 = splat(folded.want[last]);
    std::size_t compared = 0;  // bytes compared in full so far
    std::size_t i = 0;
    for (; i + last + 16 <= n; i += 16) {
        const auto both = ((load(i) | mask0) == want0) & ((load(i + last) | mask1) == want1);
        std::uint64_t halves[2];
        std::memcpy(halves, &both, sizeof halves);
        if ((halves[0] | halves[1]) == 0) continue;
        for (std::size_t k = 0; k < 16; ++k) {
            if (!both[k]) continue;
            const std::size_t same = folded.matching(p + i + k);
            if (same == l) return i + k;
            compared += same + 1;
        }
        if (compared > 4 * i + 4096) {
            const std::size_t at = find_linear(bytes.substr(i + 16), text, upper_case);
            return at == npos ? npos : i + 16 + at;
        }
    }
    // Fewer than 16 places are left.
    for (; i + l <= n; ++i)
        if (folded.matching(p + i) == l) return i;
    return npos;
}

long FOPEN(Library& lib, std::string_view name, std::optional<NumArg> mode) {
    pc::Dos& dos = lib.machine().dos;
    int handle = -1;
    int m = mode ? (mode->integer() & 0x03) : 2;
    if (m == 3) return -1;
    pc::DosFault fault = dos.open(name, static_cast<pc::Dos::Access>(m), handle);
    if (fault && !mode && fault.code == pc::dos_error::kAccessDenied)
        fault = dos.open(name, pc::Dos::Access::Read, handle);
    return fault ? -1 : handle;
}

bool FCLOSE(Library& lib, NumArg handle) { return !lib.machine().dos.close(handle.integer()); }

double FLEN(Library& lib, NumArg handle) {
    auto n = length(lib, handle.integer());
    return n ? static_cast<double>(*n) : -1;
}

double FSEEK(Library& lib, NumArg handle, NumArg offset, std::optional<NumArg> origin) {
    int o = origin ? origin->integer() : 0;
    if (o < 0 || o > 2) return -1;
    auto pos = seek(lib, handle.integer(), offset.long_value(), static_cast<Whence>(o));
    return pos ? static_cast<double>(*pos) : -1;
}

bool FTOP(Library& lib, NumArg handle) {
    return seek(lib, handle.integer(), 0, Whence::Begin).has_value();
}

bool FBOT(Library& lib, NumArg handle) {
    return seek(lib, handle.integer(), 0, Whence::End).has_value();
}

double FTELL(Library& lib, NumArg handle) {
    auto pos = tell(lib, handle.integer());
    return pos ? static_cast<double>(*pos) : -1;
}

bool FBOF(Library& lib, NumArg handle) {
    auto pos = tell(lib, handle.integer());
    return pos && *pos == 0;
}

bool FEOF(Library& lib, NumArg handle) {
    int h = handle.integer();
    auto pos = tell(lib, h);
    if (!pos) return false;
    auto len = length(lib, h);
    return len && *pos >= *len;
}

std::string FREADLINE(Library& lib, NumArg handle, std::optional<NumArg> limit) {
    auto line = scan_line(lib, handle.integer(), limit_of(limit));
    return line ? line->text : std::string();
}

double FADVANCE(Library& lib, NumArg handle, std::optional<NumArg> limit) {
    auto line = scan_line(lib, handle.integer(), limit_of(limit));
    return line ? static_cast<double>(line->next) : -1;
}

double FREWIND(Library& lib, NumArg handle, std::optional<NumArg> limit) {
    int h = handle.integer();
    auto p = tell(lib, h);
    if (!p) return -1;
    if (*p == 0) return 0;
    auto len = length(lib, h);
    if (!len) return -1;
    int budget = limit_of(limit);
    BackReader r(lib, h);
    // The start of the current line; the end of the file counts as a line start, so that from
    // the end the last line is the previous one even without a final line end.
    auto s = *p >= *len ? std::optional<std::int64_t>(*p) : line_start_before(r, *p, budget);
    if (!s) return finish(lib, h, std::nullopt);
    if (*s == 0 || budget <= 0) return finish(lib, h, s);
    auto before = r.at(*s - 1);
    if (!before) return finish(lib, h, std::nullopt);
    std::int64_t end = *s;
    if (is_end(*before)) {
        auto e = end_length_before(r, *s);
        if (!e) return finish(lib, h, std::nullopt);
        end = *s - *e;
    }
    return finish(lib, h, line_start_before(r, end, budget));
}

double FBOL(Library& lib, NumArg handle, std::optional<NumArg> limit) {
    int h = handle.integer();
    auto p = tell(lib, h);
    if (!p) return -1;
    auto len = length(lib, h);
    if (!len || *p >= *len) return -1;
    int budget = limit_of(limit);
    BackReader r(lib, h);
    return finish(lib, h, line_start_before(r, *p, budget));
}

double FLOCATE(Library& lib, NumArg handle, std::string_view text, std::optional<bool> upper_case) {
    int h = handle.integer();
    const std::size_t l = text.size();
    auto len = length(lib, h);
    auto s = tell(lib, h);
    if (!len || !s) return -2;
    if (*len - *s < 1 || l == 0) return -2;
    std::vector<std::uint8_t> buf(std::max(kLocateChunk, l));
    std::int64_t chunk_start = *s;
    auto put_back = [&](double result) {
        seek(lib, h, *s, Whence::Begin);
        return result;
    };
    for (;;) {
        std::int64_t left = *len - chunk_start;
        std::size_t m = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buf.size()), left));
        if (left <= 0 || m == 0) return put_back(-2);
        auto got = read_at(lib, h, chunk_start, buf.data(), m);
        if (!got || *got < m) return -1;
        // Between chunks: a key waiting is read; Esc stops the search. Never waits.
        lib.machine().poll();
        if (auto key = lib.keyboard().read_raw(); key && *key == platform::key::kEsc)
            return put_back(-3);
        const std::size_t k =
            find_folded(std::string_view(reinterpret_cast<const char*>(buf.data()), m), text, upper_case);
        if (k != std::string_view::npos) {
            std::int64_t at = chunk_start + static_cast<std::int64_t>(k);
            seek(lib, h, at, Whence::Begin);
            return static_cast<double>(at);
        }
        if (chunk_start + static_cast<std::int64_t>(m) >= *len || m <= l) return put_back(-2);
        chunk_start += static_cast<std::int64_t>(m - l);
    }
}

}  // namespace tessaro::extlib
