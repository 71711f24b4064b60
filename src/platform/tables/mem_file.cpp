/*
 * Turns named values into one byte image and back, and moves that image to and from disk. Both
 * encoders pass their values through append_entry and close with the end mark. Saving finishes the
 * image in memory before a ReplacementFile is opened, and the new content takes effect at its
 * commit. Restoring goes the other way: read_all fetches the bytes under a size limit,
 * decode_named turns them into a list, and the list is then assigned. The display name travels
 * along as a parameter so that faults can report it.
 */
#include "platform/tables/mem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/lang/variables.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr char kEndMark = 0x1A;
constexpr std::size_t kMaxText = 65534;  // the length, with its NUL, must fit in 16 bits
// No settings file comes near this; a larger one is not a memory-variable file.
constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;
// Julian day numbers of 0001-01-01 and 9999-12-31.
constexpr double kFirstDay = 1721426, kLastDay = 5373484;

[[noreturn]] void fail(ErrorKind kind, const char* operation, const std::string& file, int err) {
    throw_host_fault(kind, operation, file, err);
}

[[noreturn]] void corrupt(const std::string& file) {
    RuntimeError e;
    e.kind = ErrorKind::Corrupt;
    e.operation = "RESTORE";
    e.file = file;
    e.cause = "Corrupt memory file";
    throw RuntimeFault(std::move(e));
}

// An explicit name wins; otherwise the part after the last slash is used, so "/data/FONT.MEM" is
// reported as "FONT.MEM" and a path without a slash is reported whole.
std::string shown_name(const std::string& host_path, std::string_view shown) {
    if (!shown.empty()) return std::string(shown);
    const std::size_t slash = host_path.rfind('/');
    return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

void put_double(std::string& out, double d) {
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    // The image holds doubles low byte first, so a big-endian host reverses them here and again in
    // get_double.
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + 8);
    out.append(reinterpret_cast<const char*>(b), 8);
}

double get_double(const unsigned char* p) {
    unsigned char b[8];
    std::memcpy(b, p, 8);
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + 8);
    double d;
    std::memcpy(&d, b, 8);
    return d;
}

// The display width and decimals a number is described with: ten integer places, and the
// decimal places it needs (up to nine).
void numeric_shape(double n, int& width, int& decimals) {
    decimals = 0;
    // Tries 0, 1, 2... decimals until the scaled number is a whole one. For 2.5 the first pass
    // sees 2.5 and goes on, the second sees 25 and stops, giving 1 decimal and width 10 + 1 + 1 =
    // 12.
    while (decimals < 9) {
        const double scale = std::pow(10.0, decimals);
        const double scaled = n * scale;
        // The tolerance grows with the number because a decimal fraction seldom scales to an exact
        // integer in binary. NaN and infinity fail this test each time and end with 9 decimals.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
            break;
        ++decimals;
    }
    width = 10 + (decimals > 0 ? decimals + 1 : 0);
}

void append_entry(std::string& out, const std::string& name, const Value& v) {
    if (name.empty()) return;  // no reader could give it back
    char header[kHeaderSize] = {};
    // The header starts as zeros, so the byte after a short name is the NUL at which decode_named
    // stops.
    std::memcpy(header, name.data(), std::min(name.size(), kNameSignificant));
    std::string data;
    switch (v.type()) {
        case Type::Character: {
            const std::string& s = v.str();
            // The length counts the closing NUL. A text of 300 characters gives 301, stored as
            // 0x2D in byte 16 and 0x01 in byte 17; a longer one than kMaxText is cut so that the
            // length is 65535 at most.
            const std::size_t len = std::min(s.size(), kMaxText) + 1;
            header[11] = static_cast<char>(0xC3);
            header[16] = static_cast<char>(len & 0xFF);
            header[17] = static_cast<char>(len >> 8);
            data.assign(s, 0, len - 1);
            data += '\0';
            break;
        }
        case Type::Numeric: {
            int width, decimals;
            // Width and decimals merely describe the number: decode_named ignores both and takes
            // the eight data bytes as they are.
            numeric_shape(v.num(), width, decimals);
            header[11] = static_cast<char>(0xCE);
            header[16] = static_cast<char>(width);
            header[17] = static_cast<char>(decimals);
            put_double(data, v.num());
            break;
        }
        case Type::Date:
            header[11] = static_cast<char>(0xC4);
            header[16] = 8;
            // The day number is written as it stands; the range check is made on reading.
            put_double(data, static_cast<double>(v.date().jdn));
            break;
        case Type::Logical:
            header[11] = static_cast<char>(0xCC);
            header[16] = 1;
            data += v.logical() ? '\1' : '\0';
            break;
        default: return;  // arrays and the rest have no place in a memory file
    }
    // Nothing reaches the output before the type has been accepted, so a skipped value leaves no
    // stray header behind.
    out.append(header, kHeaderSize);
    out += data;
}

std::string read_all(const std::string& host_path, const std::string& file, bool& missing) {
    WholeFileRead how{"RESTORE", file, kMaxFileSize};
    how.missing_is_empty = true;
    how.too_large_kind = ErrorKind::Corrupt;
    std::uint64_t size = 0;
    const int fd = open_for_reading(host_path, how, size);
    // An absent file and an empty one both give an empty image; this flag is what tells them apart
    // for the caller.
    missing = fd < 0;
    if (missing) return {};
    try {
        std::string image = read_open_file(fd, size, how);
        ::close(fd);
        return image;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::vector<MemEntry> decode_named(std::string_view image, const std::string& file) {
    std::vector<MemEntry> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    std::size_t pos = 0;
    // Reading stops at the end mark, whatever follows it, or at the end of the bytes. An empty
    // image gives an empty list.
    while (pos < image.size() && image[pos] != kEndMark) {
        // pos is below the image size here, so the subtraction cannot wrap around.
        if (image.size() - pos < kHeaderSize) corrupt(file);
        const unsigned char* h = bytes + pos;
        std::size_t name_len = 0;
        while (name_len < 11 && h[name_len] != 0) ++name_len;
        MemEntry e;
        e.name = variable_key(std::string_view(reinterpret_cast<const char*>(h), name_len));
        if (e.name.empty()) corrupt(file);
        pos += kHeaderSize;
        const std::size_t left = image.size() - pos;
        const unsigned char* d = bytes + pos;
        // Clearing the high bit makes 0xC3 and 0x43 both read as 'C'.
        switch (h[11] & 0x7F) {
            case 'C': {
                const std::size_t len = h[16] | (static_cast<std::size_t>(h[17]) << 8);
                if (left < len) corrupt(file);
                // The text ends at its first NUL, but pos moves on by the full stored length,
                // since that is where the next header begins.
                std::size_t text_len = 0;
                while (text_len < len && d[text_len] != 0) ++text_len;
                e.value = Value(std::string(reinterpret_cast<const char*>(d), text_len));
                pos += len;
                break;
            }
            case 'N': {
                if (left < 8) corrupt(file);
                const double n = get_double(d);
                if (!std::isfinite(n)) corrupt(file);
                e.value = Value(n);
                pos += 8;
                break;
            }
            case 'D': {
                if (left < 8) corrupt(file);
                const double j = get_double(d);
                // Anything that is not a day of years 1 to 9999 reads as the empty date.
                Date date;
                // NaN fails both comparisons and leaves the date empty. The range test must come
                // before the rounding, as it guarantees that the result fits 32 bits.
                if (j >= kFirstDay && j <= kLastDay) date.jdn = static_cast<std::int32_t>(std::lround(j));
                e.value = Value(date);
                pos += 8;
                break;
            }
            case 'L':
                if (left < 1) corrupt(file);
                e.value = Value(d[0] != 0);
                pos += 1;
                break;
            default: corrupt(file);
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

std::string MemFile::encode(const Variables& variables, std::string_view pattern, bool like) {
    std::string out;
    // The dereference relies on matching returning names that find can look up in the same
    // unchanged set.
    for (const std::string& name : variables.matching(pattern, like))
        append_entry(out, name, *variables.find(name));
    out += kEndMark;
    return out;
}

std::string MemFile::encode(std::span<const MemEntry> entries) {
    std::string out;
    // Names given by a caller go through variable_key, as decoded ones do; an entry whose key
    // comes out empty is dropped by append_entry.
    for (const MemEntry& e : entries) append_entry(out, variable_key(e.name), e.value);
    out += kEndMark;
    return out;
}

std::vector<MemEntry> MemFile::decode(std::string_view image) { return decode_named(image, {}); }

void MemFile::save(const std::string& name, const Variables& variables,
                   std::string_view pattern, bool like, std::string_view shown) {
    const std::string file = shown_name(name, shown);
    // Encoding comes first, so a failure in it happens before anything is touched on disk.
    const std::string image = encode(variables, pattern, like);
    // The optional lets the try block cover the construction alone while the object lives on to
    // the commit.
    std::optional<ReplacementFile> out;
    try {
        // A symbolic link stays a link: the file it names is the one replaced.
        out.emplace(name, "SAVE", file);
    } catch (const RuntimeFault& f) {
        RuntimeError e = f.error();
        e.kind = ErrorKind::Write;  // no temporary file: nothing could be written
        throw RuntimeFault(std::move(e));
    }
    struct stat old{};
    // The check is made on the resolved target, not on the link. When stat fails, as it does for a
    // file that does not exist yet, the check is passed over and the save goes on.
    if (::stat(out->target().c_str(), &old) == 0 &&
        (!S_ISREG(old.st_mode) || ::access(out->target().c_str(), W_OK) != 0))
        fail(ErrorKind::Write, "SAVE", file, EACCES);  // DOS will not overwrite a read-only file
    out->write(image);
    // Kind Write, or Open ("File is in use") while another copy replaces the same file.
    out->commit();
}

void MemFile::restore(const std::string& host_path, Variables& variables, std::string_view shown) {
    if (!restore_if_exists(host_path, variables, shown))
        fail(ErrorKind::Open, "RESTORE", shown_name(host_path, shown), ENOENT);
}

bool MemFile::restore_if_exists(const std::string& host_path, Variables& variables,
                                std::string_view shown) {
    const std::string file = shown_name(host_path, shown);
    bool missing = false;
    const std::string image = read_all(host_path, file, missing);
    // This test must precede decoding: the empty image of a missing file would decode without
    // fault and be reported as restored.
    if (missing) return false;
    // Decoded whole before anything is assigned: a damaged file sets no variable.
    for (MemEntry& e : decode_named(image, file)) variables.set(e.name, std::move(e.value));
    return true;
}

}  // namespace tessaro::platform
