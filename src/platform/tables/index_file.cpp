/*
 * Keeps a table's index in memory as two parallel arrays, fixed-length key bytes and record
 * numbers, in ascending order of key and then record number, and moves it to and from disk.
 * index_key() turns a value into bytes whose memcmp order is the value order, and the binary
 * searches for seek, insert and find rest on that order. A changed index goes through
 * mark_changing(), which flags the file on disk, then insert() and erase() in memory, then save(),
 * which writes a complete unflagged file. load() checks sizes, checksum and order before it hands
 * the entries back.
 */
#include "platform/tables/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "platform/lang/blank_text.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'X', 'I', 'N', 'D', 'E', 'X'};
// Bytes before the expression: magic 8, version 4, flag 1, type 1, key length 2, expression length
// 2, then records 4, size 8, time 8 and header checksum 4 of the table, entry count 4 and entries
// checksum 4, which makes 50.
constexpr std::size_t kFixed = 50;
constexpr std::size_t kFlagOffset = 12;

// Lowest byte first whatever the host's byte order, so 0x0102 in two bytes is stored as 02 01;
// get() reverses it. Higher bytes that do not fit are dropped.
void put(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint64_t get(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

char index_key_type(const Value& v) {
    if (v.is_string()) return 'C';
    if (v.is_number()) return 'N';
    if (v.is_date()) return 'D';
    if (v.is_logical()) return 'L';
    return 0;
}

// A value of another type gives nullopt and is not converted.
std::optional<std::string> index_key(const Value& v, char type, std::size_t len) {
    switch (type) {
    case 'C': {
        if (!v.is_string()) return std::nullopt;
        return padded(v.str(), len);
    }
    case 'N': {
        if (!v.is_number()) return std::nullopt;
        double d = v.num();
        if (d == 0) d = 0;  // -0 and +0 are one key
        // A NaN shares the key of zero, so it has a fixed place in the order and a seek for 0
        // reaches it too.
        if (std::isnan(d)) d = 0;
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // Positive numbers get the sign bit set and negative ones have every bit inverted, so that
        // larger negatives sort lower. The leading bytes become 3FFF for -2, 400F for -1, 8000 for
        // 0 and BFF0 for 1, which ascend as unsigned bytes.
        bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
        std::string s(8, '\0');
        // Highest byte first, because memcmp decides on the first byte that differs.
        for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
        s.resize(len, '\0');
        return s;
    }
    case 'D': {
        if (!v.is_date()) return std::nullopt;
        // An empty date stays blank and sorts before every real date, since a blank is lower than
        // a digit.
        std::string s(8, ' ');
        if (!v.date().empty()) {
            int y, m, d;
            date_to_ymd(v.date(), y, m, d);
            char buf[16];
            // The year is clamped to four digits so that month and day keep their columns within
            // the eight bytes taken.
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", std::clamp(y, 0, 9999), m, d);
            s.assign(buf, 8);
        }
        s.resize(len, ' ');
        return s;
    }
    case 'L':
        if (!v.is_logical()) return std::nullopt;
        return std::string(len, v.logical() ? 'T' : 'F');
    default: return std::nullopt;
    }
}

IndexFile::IndexFile(std::string host_path, std::string name, std::string expression, char key_type,
                     std::size_t key_length)
    : path_(std::move(host_path)), name_(std::move(name)), expression_(std::move(expression)),
      type_(key_type), keylen_(key_length) {}

// Negative, zero or positive as entry i is before, equal to or after (key, recno). Exactly keylen_
// bytes are read from key, so callers first bring it to that length.
int IndexFile::compare_at(std::size_t i, std::string_view key, std::uint32_t recno) const {
    int c = std::memcmp(keys_.data() + i * keylen_, key.data(), keylen_);
    if (c != 0) return c;
    return recnos_[i] < recno ? -1 : recnos_[i] > recno ? 1 : 0;
}

void IndexFile::assign(std::vector<std::pair<std::string, std::uint32_t>> entries) {
    // Equal keys fall in record number order. The sort sees the keys as passed, before
    // key_of_length(), so the stored order holds for keys already of the index's length.
    std::sort(entries.begin(), entries.end());
    keys_.assign(entries.size() * keylen_, ' ');
    recnos_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string k = key_of_length(entries[i].first);
        std::memcpy(keys_.data() + i * keylen_, k.data(), keylen_);
        recnos_[i] = entries[i].second;
    }
}

std::string IndexFile::key_of_length(std::string_view key) const {
    return padded(std::string(key.substr(0, keylen_)), keylen_);
}

// Binary search over the half-open range lo to hi; gives size() when every entry comes before the
// pair.
std::size_t IndexFile::first_not_before(const std::string& k, std::uint32_t recno) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (compare_at(mid, k, recno) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::size_t IndexFile::find(std::string_view key, std::uint32_t recno) const {
    const std::string k = key_of_length(key);
    const std::size_t at = first_not_before(k, recno);
    if (at < size() && compare_at(at, k, recno) == 0) return at;
    return size();
}

std::size_t IndexFile::lower_bound(std::string_view key) const {
    // With keys ADAM, BAKER and BROWN, a search for B compares one byte and gives position 1. An
    // empty key compares nothing and gives 0. The entry found may be greater than the key, so the
    // caller has to compare it.
    std::size_t n = std::min(key.size(), keylen_);
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (std::memcmp(keys_.data() + mid * keylen_, key.data(), n) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The pair must not be in the index yet: nothing here looks for it, and load() refuses a file
// holding the same pair twice.
std::size_t IndexFile::insert(std::string_view key, std::uint32_t recno) {
    const std::string k = key_of_length(key);
    const std::size_t lo = first_not_before(k, recno);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(lo * keylen_), k.begin(), k.end());
    recnos_.insert(recnos_.begin() + static_cast<std::ptrdiff_t>(lo), recno);
    return lo;
}

void IndexFile::erase(std::size_t pos) {
    // Ignoring a position past the end lets the result of find() be passed on directly, even when
    // it found nothing.
    if (pos >= size()) return;
    auto b = keys_.begin() + static_cast<std::ptrdiff_t>(pos * keylen_);
    keys_.erase(b, b + static_cast<std::ptrdiff_t>(keylen_));
    recnos_.erase(recnos_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void IndexFile::mark_changing() {
    if (marked_) return;
    marked_ = true;
    // Opened without O_CREAT or O_TRUNC, so no file is made and the entries stay in place; just
    // the flag byte changes. The checksum covers the entries alone and so still matches.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;  // not saved yet: nothing on disk to mark
    unsigned char flag = 1;
    bool ok = write_exact(fd, &flag, 1, kFlagOffset);
    // Kept before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (!ok) throw_host_fault(ErrorKind::Write, "INDEX", name_, err);
}

void IndexFile::save(const TableFingerprint& table, const char* operation) {
    // The order and widths of these fields are the offsets load() reads, so both change together,
    // along with kFixed and kVersion.
    std::string head(kMagic, sizeof kMagic);
    put(head, kVersion, 4);
    head.push_back(0);  // not being written: this is the complete file
    head.push_back(type_);
    put(head, keylen_, 2);
    put(head, expression_.size(), 2);
    put(head, table.records, 4);
    put(head, table.size, 8);
    put(head, static_cast<std::uint64_t>(table.mtime_ns), 8);
    put(head, table.header_crc, 4);
    put(head, recnos_.size(), 4);
    std::string body;
    body.reserve(recnos_.size() * (keylen_ + 4));
    for (std::size_t i = 0; i < recnos_.size(); ++i) {
        body.append(keys_.data() + i * keylen_, keylen_);
        put(body, recnos_[i], 4);
    }
    put(head, crc32(body.data(), body.size()), 4);
    head += expression_;
    ReplacementFile out(path_, operation, name_);
    out.write(head);
    out.write(body);
    out.commit();
    // Updated after commit() has returned, so an exception while writing leaves the old
    // fingerprint and mark. Clearing marked_ makes the next change flag the new file again.
    fingerprint_ = table;
    interrupted_ = false;
    marked_ = false;
}

std::unique_ptr<IndexFile> IndexFile::load(const std::string& host_path, const std::string& name,
                                           std::uint32_t table_records) {
    auto corrupt = [&](const char* cause) {
        throw RuntimeFault(RuntimeError{ErrorKind::Corrupt, "SET INDEX", name, cause, 0});
    };
    WholeFileRead how{"SET INDEX", name, std::numeric_limits<std::uint64_t>::max()};
    std::uint64_t size = 0;
    // Closes the descriptor on every way out, including the exceptions thrown by corrupt().
    struct Descriptor {
        int fd;
        ~Descriptor() { ::close(fd); }
    } file{open_for_reading(host_path, how, size)};
    // The header first: it says how long the key is, and so how large an index of the table's
    // records can be. One that is larger holds entries of records the table does not have; it
    // is not read, and comes back untrusted, to be built anew from the table.
    unsigned char head[kFixed];
    if (size < kFixed || !read_exact(file.fd, head, kFixed, 0) ||
        std::memcmp(head, kMagic, sizeof kMagic) != 0)
        corrupt("Not an index file");
    if (get(head + 8, 4) != kVersion) corrupt("Index file of another version");
    const char key_type = static_cast<char>(head[13]);
    const std::size_t key_length = get(head + 14, 2), expression_length = get(head + 16, 2);
    // Zero is tested separately because strchr also matches the terminating zero of the string.
    if (key_type == 0 || std::strchr("CNDL", key_type) == nullptr) corrupt("Index key of unknown type");
    if (key_length < 1 || key_length > 254) corrupt("Index key length out of range");
    if (expression_length < 1 || expression_length > 255) corrupt("Index key expression missing");
    // For 100 records, a 10-byte key and a 4-byte expression this is 50 + 4 + 100 * 14 = 1454. The
    // 64-bit product cannot overflow with a 32-bit record count and keys of at most 254 bytes.
    const std::uint64_t largest =
        kFixed + expression_length + std::uint64_t{table_records} * (key_length + 4);
    if (size > largest) {
        std::string expression(expression_length, ' ');
        if (!read_exact(file.fd, expression.data(), expression.size(), kFixed))
            corrupt("Index key expression missing");
        auto idx = std::make_unique<IndexFile>(host_path, name, expression, key_type, key_length);
        idx->interrupted_ = true;
        return idx;
    }
    how.limit = largest;
    const std::string data = read_open_file(file.fd, size, how);
    if (data.size() < kFixed) corrupt("Not an index file");
    // From here on the values come from this second read of the header, so they are checked again
    // before any offset or size is built on them.
    auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (get(p + 8, 4) != kVersion) corrupt("Index file of another version");
    char type = static_cast<char>(p[13]);
    std::size_t keylen = get(p + 14, 2);
    std::size_t exprlen = get(p + 16, 2);
    TableFingerprint fp;
    fp.records = static_cast<std::uint32_t>(get(p + 18, 4));
    fp.size = get(p + 22, 8);
    fp.mtime_ns = static_cast<std::int64_t>(get(p + 30, 8));
    fp.header_crc = static_cast<std::uint32_t>(get(p + 38, 4));
    std::uint64_t count = get(p + 42, 4);
    std::uint32_t body_crc = static_cast<std::uint32_t>(get(p + 46, 4));
    if (std::strchr("CNDL", type) == nullptr || type == 0) corrupt("Index key of unknown type");
    if (keylen < 1 || keylen > 254) corrupt("Index key length out of range");
    if (exprlen < 1 || exprlen > 255) corrupt("Index key expression missing");
    std::uint64_t expect = kFixed + exprlen + count * (keylen + 4);
    // An exact match bounds count by the bytes really read, which keeps the arrays below and the
    // entry loop within the data.
    if (expect != data.size()) corrupt("Index file size disagrees with its header");
    std::size_t body_at = kFixed + exprlen;
    if (crc32(p + body_at, data.size() - body_at) != body_crc) corrupt("Index entries damaged");
    auto idx = std::make_unique<IndexFile>(host_path, name, data.substr(kFixed, exprlen), type, keylen);
    idx->fingerprint_ = fp;
    // A flagged file still has its entries loaded; the caller learns of the flag through
    // interrupted().
    idx->interrupted_ = p[kFlagOffset] != 0;
    idx->keys_.resize(static_cast<std::size_t>(count) * keylen);
    idx->recnos_.resize(static_cast<std::size_t>(count));
    const unsigned char* e = p + body_at;
    for (std::size_t i = 0; i < count; ++i, e += keylen + 4) {
        std::memcpy(idx->keys_.data() + i * keylen, e, keylen);
        idx->recnos_[i] = static_cast<std::uint32_t>(get(e + keylen, 4));
        if (idx->recnos_[i] == 0) corrupt("Index entries damaged");
        // Each entry must be strictly after the one before, as the binary searches require. Key A
        // with records 5 and 7 passes; record 5 twice does not.
        if (i > 0 && idx->compare_at(i - 1, std::string_view(reinterpret_cast<const char*>(e), keylen),
                                     idx->recnos_[i]) >= 0)
            corrupt("Index entries out of order");
    }
    return idx;
}

}  // namespace tessaro::platform
