/*
 * Reads and changes dBASE table files, and turns field bytes into values and back. An open table
 * holds a shared InUse lock for as long as its descriptor lives. load_header() fills the layout
 * and the record count that reading and writing rely on. Each change runs inside a WriteScope,
 * which takes the exclusive Writing lock, moves to a replaced file if there is one and reads the
 * header again. The file's state is remembered after each step, so that a later difference shows
 * that another copy wrote.
 */
#include "platform/tables/dbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos.h"
#include "platform/lang/blank_text.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

namespace {

constexpr std::size_t kHeaderFixed = 32;
constexpr std::size_t kDescriptor = 32;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

// Numbers in the file have their low byte first: 10 27 00 00 (hex) is 10000. The top byte is
// widened before its shift because 0x80 or more, moved up 24 bits, would not fit a signed int.
std::uint32_t get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Takes off zero bytes as well as blanks, since names in a header may be filled up with either.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(b, e - b));
}

void set_date_bytes(std::uint8_t* p, TableDate d) {
    // The year is kept in one byte as years since 1900, so 2024 is stored as 124; years outside
    // 1900 to 2155 are held at the nearest end.
    p[0] = static_cast<std::uint8_t>(std::clamp(d.year - 1900, 0, 255));
    p[1] = static_cast<std::uint8_t>(d.month);
    p[2] = static_cast<std::uint8_t>(d.day);
}

// Expects fields that have been through normalise(): each length goes into a single byte and the
// two totals into 16 bits.
std::vector<std::uint8_t> build_header(const std::vector<FieldDef>& fields, TableDate today,
                                       std::uint32_t count, std::uint8_t version,
                                       std::uint8_t language_driver) {
    // The last byte is the terminator: three fields give 32 + 3 * 32 + 1 = 129 bytes.
    std::size_t hdrlen = kHeaderFixed + kDescriptor * fields.size() + 1;
    // Starts at 1 for the deletion mark in front of each record's fields.
    std::size_t reclen = 1;
    for (const auto& f : fields) reclen += static_cast<std::size_t>(f.length);
    std::vector<std::uint8_t> h(hdrlen, 0);
    h[0] = version;
    set_date_bytes(&h[1], today);
    put32(&h[4], count);
    put16(&h[8], static_cast<std::uint16_t>(hdrlen));
    put16(&h[10], static_cast<std::uint16_t>(reclen));
    h[DbfTable::kLanguageDriverOffset] = language_driver;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::uint8_t* d = &h[kHeaderFixed + kDescriptor * i];
        // The name has 11 bytes in the descriptor. Copying at most 10 into the zeroed buffer
        // leaves it ended by a zero.
        std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
        d[11] = static_cast<std::uint8_t>(fields[i].type);
        d[16] = static_cast<std::uint8_t>(fields[i].length);
        d[17] = static_cast<std::uint8_t>(fields[i].decimals);
    }
    h[hdrlen - 1] = kTerminator;
    return h;
}

// Returns the error instead of throwing it, because load_header() also keeps one in damage_ for a
// table that can still be read.
RuntimeError corrupt(const std::string& name, const std::string& cause) {
    return RuntimeError{ErrorKind::Corrupt, "USE", name, cause, 0};
}

}  // namespace

// Checks a field list and returns it in the form the file needs: names trimmed and in upper case,
// fixed lengths filled in, offsets counted anew. Offsets in the input are ignored. The first thing
// found wrong is thrown as a fault.
std::vector<FieldDef> DbfTable::normalise(const std::vector<FieldDef>& in, const std::string& name) {
    auto bad = [&](const std::string& cause) -> void {
        throw RuntimeFault(RuntimeError{ErrorKind::Other, "CREATE", name, cause, 0});
    };
    if (in.empty()) bad("No fields");
    if (in.size() > 128) bad("Too many fields");
    std::vector<FieldDef> out;
    // Byte 0 of a record is the deletion mark, so the first field starts at 1.
    std::size_t offset = 1;
    for (const auto& f0 : in) {
        FieldDef f = f0;
        f.name = upper_ascii(trim(f.name));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (f.name.empty() || f.name.size() > 10) bad("Invalid field name");
        if (!(std::isalpha(static_cast<unsigned char>(f.name[0])) || f.name[0] == '_'))
            bad("Invalid field name");
        for (char c : f.name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) bad("Invalid field name");
        // Names in the output are already in upper case, so "Name" and "NAME" count as the same.
        for (const auto& o : out)
            if (o.name == f.name) bad("Field name is duplicated: " + f.name);
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254) bad("Field length out of range: " + f.name);
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            if (f.length < 1 || f.length > 19) bad("Field length out of range: " + f.name);
            // Decimals need room for the point and one digit before it: a width of 5 allows up to
            // 3 of them, as in 9.999.
            if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                bad("Decimals out of range: " + f.name);
            break;
        // Dates and logicals have one possible width, so whatever the caller gave is replaced.
        case 'D': f.length = 8; f.decimals = 0; break;
        case 'L': f.length = 1; f.decimals = 0; break;
        case 'M': bad("Memo fields are not supported: " + f.name); break;
        default: bad("Invalid field type: " + f.name);
        }
        f.offset = offset;
        offset += static_cast<std::size_t>(f.length);
        out.push_back(std::move(f));
    }
    // By now the offset is the length of the whole record with its deletion mark; 4000 passes and
    // 4001 does not.
    if (offset > 4000) bad("Record too long");
    return out;
}

void DbfTable::create(const std::string& host_path, const std::string& name,
                      const std::vector<FieldDef>& fields, TableDate today,
                      std::uint8_t language_driver) {
    // Checked first, so that a bad field list throws before any file is touched.
    auto defs = normalise(fields, name);
    auto header = build_header(defs, today, 0, 0x03, language_driver);
    ReplacementFile out(host_path, "CREATE", name);
    // An empty table is just the header, with a count of 0, and the end mark.
    out.write(header.data(), header.size());
    std::uint8_t eof = kEndOfFile;
    out.write(&eof, 1);
    // A table that another copy has open is not made anew under it.
    out.commit(ReplacementFile::TargetLock::WritingAndUnused);
}

std::unique_ptr<DbfTable> DbfTable::open(const std::string& host_path, const std::string& name,
                                         bool read_only) {
    // Owned from the start, so that a throw further down closes the descriptor through the
    // destructor.
    std::unique_ptr<DbfTable> t(new DbfTable());
    t->path_ = host_path;
    t->name_ = name;
    int fd = -1;
    if (!read_only) {
        fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC);
        // A file that may not be written is opened for reading instead, and read_only() tells the
        // caller. Other failures, such as a missing file, are faults at once.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) read_only = true;
        else if (fd < 0) throw_host_fault(ErrorKind::Open, "USE", name, errno);
    }
    if (fd < 0) {
        fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw_host_fault(ErrorKind::Open, "USE", name, errno);
    }
    t->fd_ = fd;
    t->read_only_ = read_only;
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw_host_fault(ErrorKind::Open, "USE", name, errno);
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) throw_host_fault(ErrorKind::Open, "USE", name, EISDIR);
    // Held until the descriptor is closed. It is how a copy that wants to make the table anew
    // learns that this one is in use.
    if (!take_lock(fd, LockRegion::InUse, LockMode::Shared))
        throw_host_fault(ErrorKind::Open, "USE", name, EWOULDBLOCK);
    t->read_header_shared("USE");
    return t;
}

// The header as it is now, never half written: under the shared Writing lock.
void DbfTable::read_header_shared(const char* operation) {
    if (!take_lock(fd_, LockRegion::Writing, LockMode::Shared))
        throw_host_fault(ErrorKind::Open, operation, name_, EWOULDBLOCK);
    try {
        load_header();
    } catch (...) {
        drop_lock(fd_, LockRegion::Writing);
        throw;
    }
    // Taken while the lock is still held, so that the state belongs to the header just read and
    // not to a later write.
    remember_state();
    drop_lock(fd_, LockRegion::Writing);
}

// Device and inode tell which file it is; size, time and record count tell whether it changed. The
// count is the one load_header() last stored, so the header has to be read before the states are
// compared.
DbfTable::FileState DbfTable::file_state() const {
    FileState s;
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        s.device = static_cast<std::uint64_t>(st.st_dev);
        s.inode = static_cast<std::uint64_t>(st.st_ino);
        s.size = static_cast<std::uint64_t>(st.st_size);
        s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    s.records = count_;
    return s;
}

void DbfTable::remember_state() { seen_ = file_state(); }

// Reading the flag clears it, so a change is reported once and the caller has to act on it then.
bool DbfTable::take_changed_elsewhere() {
    const bool changed = changed_elsewhere_;
    changed_elsewhere_ = false;
    return changed;
}

[[noreturn]] void DbfTable::conflict(const char* operation, const std::string& cause) const {
    fail(ErrorKind::Write, operation, cause, pc::dos_error::kAccessDenied);
}

// Another copy may have put a new file in place of this one (a pack, or a table made
// anew): the writes go to the file the name stands for now, never to the one it replaced.
void DbfTable::follow_replacement(const char* operation) {
    // After each switch the name is looked up again, because the file may have been replaced once
    // more between opening and locking it. Five switches without coming to rest end in a conflict.
    for (int tries = 0; tries < 5; ++tries) {
        struct stat here {}, there {};
        if (::fstat(fd_, &here) != 0) throw_host_fault(ErrorKind::Write, operation, name_, errno);
        if (::stat(path_.c_str(), &there) != 0) {
            if (errno == ENOENT) conflict(operation, "Table was removed by another user");
            return;  // cannot tell; the file at hand is used
        }
        // The same device and inode mean that the open file is still the one under the name.
        if (here.st_dev == there.st_dev && here.st_ino == there.st_ino) return;
        int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw_host_fault(ErrorKind::Open, operation, name_, errno);
        // Both locks on the new file are taken before the old descriptor is given up, so a failure
        // here leaves the table on the file it had.
        if (!take_lock(fd, LockRegion::InUse, LockMode::Shared) ||
            !take_lock(fd, LockRegion::Writing, LockMode::Exclusive)) {
            ::close(fd);
            throw_host_fault(ErrorKind::Open, operation, name_, EWOULDBLOCK);
        }
        ::close(fd_);  // and with it the locks on the replaced file
        fd_ = fd;
        // The cached records came from the replaced file.
        cache_count_ = 0;
        changed_elsewhere_ = true;
    }
    conflict(operation, "Table is being replaced by another user");
}

// Before every change: the exclusive Writing lock, the file the name stands for, and its
// header as the last writer left it (so an append lands after every record another copy
// added).
void DbfTable::begin_write(const char* operation) {
    if (read_only_) fail(ErrorKind::Write, operation, "File is read-only", pc::dos_error::kAccessDenied);
    if (!take_lock(fd_, LockRegion::Writing, LockMode::Exclusive))
        throw_host_fault(ErrorKind::Open, operation, name_, EWOULDBLOCK);
    // When this throws, the WriteScope was never fully built and its destructor will not run, so
    // the lock has to be dropped here. By then fd_ may be the new file, which is locked too.
    try {
        follow_replacement(operation);
        // load_header() overwrites the layout, so the old one is copied for comparison. The caller
        // built its record for that layout; written into another one, its bytes would land in the
        // wrong fields.
        const std::vector<FieldDef> fields = fields_;
        const std::size_t reclen = reclen_, hdrlen = hdrlen_;
        load_header();
        bool same = reclen == reclen_ && hdrlen == hdrlen_ && fields.size() == fields_.size();
        for (std::size_t i = 0; same && i < fields.size(); ++i)
            same = fields[i].name == fields_[i].name && fields[i].type == fields_[i].type &&
                   fields[i].length == fields_[i].length && fields[i].decimals == fields_[i].decimals;
        if (!same) conflict(operation, "Table was replaced by another user");
        const FileState now = file_state();
        // seen_ dates from this table's own last look or write, so a difference means another copy
        // wrote in between.
        if (!(now == seen_)) {
            changed_elsewhere_ = true;
            cache_count_ = 0;
        }
    } catch (...) {
        drop_lock(fd_, LockRegion::Writing);
        throw;
    }
}

void DbfTable::end_write() {
    // Remembered before the lock goes; otherwise the next change would take this one for another
    // copy's work.
    remember_state();
    drop_lock(fd_, LockRegion::Writing);
}

// Pairs begin_write() with end_write() on every way out, including a throw halfway through the
// change.
struct DbfTable::WriteScope {
    DbfTable& table;
    WriteScope(DbfTable& t, const char* operation) : table(t) { table.begin_write(operation); }
    ~WriteScope() { table.end_write(); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
};

// Collects everything in local variables and stores it only after the last check, so a refused
// header leaves the earlier layout in place.
void DbfTable::load_header() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_host_fault(ErrorKind::Read, "USE", name_, errno);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < kHeaderFixed + 1) throw RuntimeFault(corrupt(name_, "Not a table (file too short)"));
    std::uint8_t fixed[kHeaderFixed];
    if (!read_exact(fd_, fixed, kHeaderFixed, 0)) throw_host_fault(ErrorKind::Read, "USE", name_, errno);
    // Neither length can be relied on yet: the header must hold at least one descriptor and a byte
    // more (32 + 32 + 1 = 65) and must not be longer than the file.
    std::size_t hdrlen = get16(&fixed[8]);
    std::size_t reclen = get16(&fixed[10]);
    std::uint32_t count = get32(&fixed[4]);
    if (hdrlen < kHeaderFixed + kDescriptor + 1 || hdrlen > size)
        throw RuntimeFault(corrupt(name_, "Header length disagrees with the file"));
    std::vector<std::uint8_t> h(hdrlen);
    if (!read_exact(fd_, h.data(), hdrlen, 0)) throw_host_fault(ErrorKind::Read, "USE", name_, errno);
    std::vector<FieldDef> fields;
    // Offsets are added up from the field lengths, starting after the deletion mark, and not taken
    // from the descriptors.
    std::size_t off = kHeaderFixed, pos = 1;
    // A header that ends right after its descriptors, without the terminator, is accepted.
    while (off < hdrlen) {
        if (h[off] == kTerminator) break;
        if (off + kDescriptor > hdrlen)
            throw RuntimeFault(corrupt(name_, "Field descriptor runs past the header"));
        const std::uint8_t* d = &h[off];
        FieldDef f;
        // The name ends at the first zero byte, and whatever follows it within the 11 bytes is
        // ignored.
        std::size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        f.name = upper_ascii(trim(std::string_view(reinterpret_cast<const char*>(d), n)));
        // A type of 0 needs its own test below, since strchr would find it in the zero that ends
        // the list of types.
        f.type = static_cast<char>(std::toupper(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        if (f.name.empty()) throw RuntimeFault(corrupt(name_, "Field without a name"));
        // The dBASE III types, and F (read as N); a field of any other type could be neither
        // shown nor written, so the table is refused before anything is done with it.
        if (std::strchr("CNDLMF", f.type) == nullptr || f.type == 0) {
            // A printable type is shown in quotes and any other in hexadecimal, so 0 appears as
            // 00h.
            const auto b = static_cast<unsigned char>(f.type);
            char shown[16];
            if (b >= 0x20 && b < 0x7F)
                std::snprintf(shown, sizeof shown, "'%c'", b);
            else
                std::snprintf(shown, sizeof shown, "%02Xh", b);
            throw RuntimeFault(corrupt(name_, "Field " + f.name + " has an unknown type " + shown));
        }
        if (f.length == 0) throw RuntimeFault(corrupt(name_, "Field of length 0: " + f.name));
        f.offset = pos;
        pos += static_cast<std::size_t>(f.length);
        fields.push_back(std::move(f));
        off += kDescriptor;
    }
    if (fields.empty()) throw RuntimeFault(corrupt(name_, "Table has no fields"));
    // Spare bytes after the last field are accepted, but a record too short for its fields is not.
    // This also makes the length at least 2, so the division below is never by zero.
    if (reclen < pos) throw RuntimeFault(corrupt(name_, "Record length disagrees with the fields"));
    // With a 129-byte header and 20-byte records, a file of 1000 bytes holds 871 / 20 = 43 whole
    // records. The end mark is a single byte and cannot count as a record.
    std::uint64_t available = (size - hdrlen) / reclen;
    damage_.reset();
    cache_count_ = 0;
    if (count > available) {
        damage_ = corrupt(name_, "Record count disagrees with the file size: " + std::to_string(count) +
                                     " in the header, " + std::to_string(available) + " in the file");
        // Cut down to what the file holds, so that reads stay inside it. If the header says 50 and
        // the file has 43, the table opens with 43 and damage_ keeps the reason.
        count = static_cast<std::uint32_t>(available);
    }
    version_ = h[0];
    header_ = std::move(h);
    fields_ = std::move(fields);
    count_ = count;
    reclen_ = reclen;
    hdrlen_ = hdrlen;
}

DbfTable::~DbfTable() {
    if (fd_ >= 0) ::close(fd_);
}

void DbfTable::fail(ErrorKind kind, const char* operation, const std::string& cause, int code) const {
    throw RuntimeFault(RuntimeError{kind, operation, name_, cause, code});
}

// Names in the layout are in upper case already, so only the argument is folded. The first match
// wins, and -1 means there is none.
int DbfTable::field_index(std::string_view field_name) const {
    std::string n = upper_ascii(trim(field_name));
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == n) return static_cast<int>(i);
    return -1;
}

TableDate DbfTable::last_update() const {
    TableDate d;
    int y = header_.size() > 3 ? header_[1] : 80;
    // A stored 124 and a stored 24 both give 2024, while 95 gives 1995.
    d.year = y < 80 ? 2000 + y : 1900 + y;  // two-digit writers and year-1900 writers alike
    d.month = header_.size() > 3 ? header_[2] : 1;
    d.day = header_.size() > 3 ? header_[3] : 1;
    return d;
}

// The blank in byte 0 also marks the record as not deleted. The length is the one append() asks
// for.
std::string DbfTable::blank_record() const { return std::string(reclen_, ' '); }

void DbfTable::read(std::uint32_t recno, std::string& out) const {
    if (recno < 1 || recno > count_) fail(ErrorKind::Read, "GOTO", "Record out of range");
    // An empty cache has a count of 0, which makes this true for every record number.
    if (recno < cache_first_ || recno >= cache_first_ + cache_count_) {
        // Neighbours of the last record read are read a page at a time; a jump (index order)
        // reads just the record.
        const bool near = recno + 1 == last_read_ || recno == last_read_ + 1;
        // With 100-byte records a page holds 40. Going on to record 101 loads 91 to 130: a quarter
        // of the page lies behind, the rest ahead. For a jump the page is 1 and the quarter 0, so
        // just that record is loaded.
        const std::uint32_t per_page =
            near ? static_cast<std::uint32_t>(std::max<std::size_t>(1, 4096 / reclen_)) : 1;
        std::uint32_t first = recno > per_page / 4 ? recno - per_page / 4 : 1;  // some behind, for skipping back
        std::uint32_t n = std::min(per_page, count_ - first + 1);
        // Emptied before the buffer is reused, so that a failed read does not leave it passing for
        // valid records.
        cache_count_ = 0;
        cache_.resize(static_cast<std::size_t>(n) * reclen_);
        std::uint64_t at = hdrlen_ + static_cast<std::uint64_t>(first - 1) * reclen_;
        if (!read_exact(fd_, cache_.data(), cache_.size(), at)) throw_host_fault(ErrorKind::Read, "READ", name_, errno);
        cache_first_ = first;
        cache_count_ = n;
    }
    // Also set when the record came from the cache, so that a step past the page's end still
    // counts as a neighbour.
    last_read_ = recno;
    out.assign(cache_, static_cast<std::size_t>(recno - cache_first_) * reclen_, reclen_);
}

// Overwrites one record. When expected is given, it holds the bytes the caller worked from, and
// the write is refused if the file no longer has them; with null there is no such check.
void DbfTable::write(std::uint32_t recno, const std::string& raw, const char* operation,
                     const std::string* expected) {
    if (read_only_) fail(ErrorKind::Write, operation, "File is read-only", pc::dos_error::kAccessDenied);
    if (recno < 1 || recno > count_ || raw.size() != reclen_) fail(ErrorKind::Other, operation, "Record out of range");
    WriteScope scope(*this, operation);
    // Tested again because begin_write() has read the count anew, and another copy may have
    // removed records since the first test.
    if (recno > count_) conflict(operation, "Record was changed by another user");
    std::uint64_t at = hdrlen_ + static_cast<std::uint64_t>(recno - 1) * reclen_;
    if (expected) {
        // Compared with the file and not with the cache, and under the exclusive lock, so that no
        // other copy can write between the check and the change.
        std::string now(reclen_, '\0');
        if (!read_exact(fd_, now.data(), now.size(), at)) throw_host_fault(ErrorKind::Read, operation, name_, errno);
        if (now != *expected) {
            cache_count_ = 0;
            conflict(operation, "Record was changed by another user");
        }
    }
    if (!write_exact(fd_, raw.data(), reclen_, at)) {
        // A failed write may have changed part of the record, so the cached bytes no longer count.
        cache_count_ = 0;
        throw_host_fault(ErrorKind::Write, operation, name_, errno);
    }
    if (recno >= cache_first_ && recno < cache_first_ + cache_count_)
        cache_.replace(static_cast<std::size_t>(recno - cache_first_) * reclen_, reclen_, raw);
}

// Writes only the first 8 bytes: version, date and record count. The copy in memory follows once
// the write has succeeded; count_ is left to the caller.
void DbfTable::write_header(TableDate today, std::uint32_t count) {
    std::uint8_t fixed[8];
    fixed[0] = header_[0];
    set_date_bytes(&fixed[1], today);
    put32(&fixed[4], count);
    if (!write_exact(fd_, fixed, sizeof fixed, 0)) throw_host_fault(ErrorKind::Write, "APPEND", name_, errno);
    std::memcpy(header_.data(), fixed, sizeof fixed);
}

// Adds a record at the end and returns its number. The record is written first and the count
// raised after it, so a stop in between leaves a table whose header still describes the old
// records.
std::uint32_t DbfTable::append(const std::string& raw, TableDate today, const char* operation) {
    if (read_only_) fail(ErrorKind::Write, operation, "File is read-only", pc::dos_error::kAccessDenied);
    if (raw.size() != reclen_) fail(ErrorKind::Other, operation, "Record of the wrong length");
    WriteScope scope(*this, operation);
    // Keeps the count below the largest 32-bit number, so that a loop running up to and including
    // it can end.
    if (count_ == 0xFFFFFFFEu) fail(ErrorKind::Write, operation, "Too many records");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_host_fault(ErrorKind::Write, operation, name_, errno);
    auto old_size = static_cast<std::uint64_t>(st.st_size);
    // The place of the old end mark: a 129-byte header and three records of 20 bytes put the new
    // one at 189.
    std::uint64_t at = hdrlen_ + static_cast<std::uint64_t>(count_) * reclen_;
    // What the new record and end mark overwrite, to put back when the disk is full.
    std::string saved;
    if (old_size > at) {
        // No more than the record and its end mark will cover. In an intact file this is just the
        // old end mark.
        saved.resize(static_cast<std::size_t>(std::min<std::uint64_t>(old_size - at, reclen_ + 1)));
        if (!read_exact(fd_, saved.data(), saved.size(), at)) saved.clear();
    }
    // Bytes after the last record other than the end mark are what is left of a record whose
    // writing was cut short: they are kept for whoever repairs the file, not written over.
    if (saved.find_first_not_of(std::string_view("\x1A\0", 2)) != std::string::npos)
        fail(ErrorKind::Corrupt, operation,
             "The file holds part of a record after its last one; it is not written over");
    cache_count_ = 0;
    std::string block = raw;
    // The new end mark goes out in the same write as the record.
    block.push_back(static_cast<char>(kEndOfFile));
    if (!write_exact(fd_, block.data(), block.size(), at)) {
        // The steps that undo the write may change errno, so the cause is saved first. The covered
        // bytes are put back and the file is cut to its old length, which brings the old end mark
        // back to its place.
        int err = errno;
        if (!saved.empty()) write_exact(fd_, saved.data(), saved.size(), at);
        before_disk_change();
        if (::ftruncate(fd_, static_cast<off_t>(old_size)) != 0) { /* nothing more to undo */ }
        throw_host_fault(ErrorKind::Write, operation, name_, err);
    }
    try {
        write_header(today, count_ + 1);
    } catch (const RuntimeFault&) {
        // The record is on disk but not counted, so it is taken away again in the same manner
        // before the fault goes on.
        if (!saved.empty()) write_exact(fd_, saved.data(), saved.size(), at);
        before_disk_change();
        if (::ftruncate(fd_, static_cast<off_t>(old_size)) != 0) { /* nothing more to undo */ }
        throw;
    }
    // Raised only when record and header are both written. It happens before the WriteScope ends,
    // so the state remembered there has the new count.
    return ++count_;
}

// Copies the table into a new file with only the records that keep accepts, then goes on with that
// file. keep is called once for each record, in file order, with its raw bytes, deletion mark
// included. The records left are numbered anew from 1 without gaps.
void DbfTable::rewrite(const std::function<bool(const std::string&)>& keep, TableDate today,
                       const char* operation) {
    if (read_only_) fail(ErrorKind::Write, operation, "File is read-only", pc::dos_error::kAccessDenied);
    WriteScope scope(*this, operation);
    ReplacementFile out(path_, operation, name_);
    // Changed in a copy, so that header_ goes on describing the old file until the new one is
    // loaded.
    std::vector<std::uint8_t> header = header_;
    out.write(header.data(), header.size());  // the count is patched below
    std::uint32_t kept = 0;
    std::string rec;
    std::string chunk;
    // Records are read about 64 KB at a time: 655 of them at 100 bytes each, and at least one
    // however long a record is.
    const std::uint32_t batch = static_cast<std::uint32_t>(std::max<std::size_t>(1, (1u << 16) / reclen_));
    for (std::uint32_t first = 1; first <= count_; first += batch) {
        std::uint32_t n = std::min(batch, count_ - first + 1);
        chunk.resize(static_cast<std::size_t>(n) * reclen_);
        std::uint64_t at = hdrlen_ + static_cast<std::uint64_t>(first - 1) * reclen_;
        if (!read_exact(fd_, chunk.data(), chunk.size(), at)) throw_host_fault(ErrorKind::Read, operation, name_, errno);
        for (std::uint32_t i = 0; i < n; ++i) {
            rec.assign(chunk, static_cast<std::size_t>(i) * reclen_, reclen_);
            if (keep(rec)) {
                out.write(rec);
                ++kept;
            }
        }
    }
    std::uint8_t eof = kEndOfFile;
    out.write(&eof, 1);
    set_date_bytes(&header[1], today);
    put32(&header[4], kept);
    // The header went first, before the count was known: put the final count and date in.
    out.patch(0, header.data(), 8);
    // The old file stays locked for writing until the new one is in its place: another
    // copy's writer waits, and then finds the new file.
    out.commit(ReplacementFile::TargetLock::HeldByCaller);
    // The old descriptor still stands for the replaced file, so the new one has to be opened by
    // its name.
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw_host_fault(ErrorKind::Open, operation, name_, errno);
    take_lock(fd, LockRegion::InUse, LockMode::Shared);
    ::close(fd_);
    fd_ = fd;
    cache_count_ = 0;
    // Keeps other writers out while the header is read. The WriteScope drops this lock at the end,
    // as it works on whatever fd_ is by then.
    if (!take_lock(fd_, LockRegion::Writing, LockMode::Shared))
        throw_host_fault(ErrorKind::Open, operation, name_, EWOULDBLOCK);
    // Brings in the new record count and date from the file.
    load_header();
}

void DbfTable::flush() {
    // A table opened for reading only has nothing of its own to force to disk.
    if (fd_ >= 0 && !read_only_) ::fsync(fd_);
}

// A short summary for telling whether the table has changed. A record overwritten in place alters
// neither size, count nor header, so only the time of change shows it. The count and checksum come
// from the header as last loaded or written by this object.
TableFingerprint DbfTable::fingerprint() const {
    TableFingerprint f;
    f.records = count_;
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        f.size = static_cast<std::uint64_t>(st.st_size);
        f.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    f.header_crc = crc32(header_.data(), header_.size());
    return f;
}

// --- field values --------------------------------------------------------------------------

Value field_value(const FieldDef& f, std::string_view raw) {
    // Takes the whole record with its deletion mark, since offsets count from there. A record too
    // short for the field gives an empty Value instead of a fault.
    if (f.offset + static_cast<std::size_t>(f.length) > raw.size()) return Value();
    std::string_view s = raw.substr(f.offset, static_cast<std::size_t>(f.length));
    switch (f.type) {
    case 'N':
    case 'F': {
        std::string t = trim(s);
        // A blank number reads as 0, so the two cannot be told apart afterwards.
        if (t.empty()) return Value(0.0);
        // A decimal comma is accepted: "12,50" reads as 12.5.
        for (char& c : t)
            if (c == ',') c = '.';
        char* end = nullptr;
        // Reads as far as the text makes a number, so "12AB" gives 12. Text with no number at its
        // start, such as "***", and values that are not finite give 0.
        double d = std::strtod(t.c_str(), &end);
        if (end == t.c_str() || !std::isfinite(d)) return Value(0.0);
        return Value(d);
    }
    case 'D': {
        // The width comes from the file's header and may be less than the eight digits of a date.
        // Blanks or any other character that is not a digit give the empty date.
        if (s.size() < 8) return Value(Date{});
        int y = 0, m = 0, d = 0;
        for (int i = 0; i < 8; ++i)
            if (s[static_cast<std::size_t>(i)] < '0' || s[static_cast<std::size_t>(i)] > '9') return Value(Date{});
        y = std::atoi(std::string(s.substr(0, 4)).c_str());
        m = std::atoi(std::string(s.substr(4, 2)).c_str());
        d = std::atoi(std::string(s.substr(6, 2)).c_str());
        return Value(date_from_ymd(y, m, d));
    }
    case 'L': {
        // T and Y in either case are true; everything else, including a blank or "?", is false.
        char c = s.empty() ? ' ' : s[0];
        return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    // A fixed word stands in for the memo, whose text is not read.
    case 'M': return Value(std::string("Memo"));
    // Character fields keep their trailing blanks.
    default: return Value(std::string(s));
    }
}

// The opposite of field_value(): gives the field's text, or nothing when the value has the wrong
// type or does not fit. set_field_value() turns that into a fault.
std::optional<std::string> encode_field(const FieldDef& f, const Value& v) {
    auto len = static_cast<std::size_t>(f.length);
    switch (f.type) {
    case 'C': {
        if (!v.is_string()) return std::nullopt;
        return padded(v.str(), len);
    }
    case 'N':
    case 'F': {
        if (!v.is_number()) return std::nullopt;
        double d = v.num();
        if (!std::isfinite(d)) return std::nullopt;
        // Halves round away from zero, as the language rounds, also for values such as
        // 2.675 whose binary form lies just below the half.
        double scale = std::pow(10.0, f.decimals);
        // Take 1.005 with 2 decimals: the product is 100.49999999999999, the tiny factor lifts it
        // just over 100.5, and it rounds to 101, so 1.01 is stored. From 1e15 on that factor would
        // add nearly a whole unit, so such values are left alone.
        double scaled = d * scale;
        if (std::fabs(scaled) < 1e15) d = std::round(scaled * (1 + 4 * DBL_EPSILON)) / scale;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", f.decimals, d);
        std::string s = buf;
        // -0.004 with 2 decimals prints as "-0.00" and becomes "0.00", while "-0.50" passes the
        // same test but keeps its sign because it is not zero.
        if (s == "-0" || s.rfind("-0.", 0) == 0) {
            // a negative value that rounds to zero is stored without its sign
            if (std::strtod(s.c_str(), nullptr) == 0.0) s.erase(0, 1);
        }
        // Too many digits are refused, not cut: 1000 with 2 decimals is "1000.00", 7 characters,
        // and does not fit a width of 5.
        if (s.size() > len) return std::nullopt;
        return std::string(len - s.size(), ' ') + s;
    }
    case 'D': {
        if (!v.is_date()) return std::nullopt;
        // Eight blanks stand for the empty date, and field_value() reads them back as one.
        if (v.date().empty()) return std::string(8, ' ');
        int y, m, d;
        date_to_ymd(v.date(), y, m, d);
        // The file has four digits for the year.
        if (y < 0 || y > 9999) return std::nullopt;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        return std::string(buf, 8);
    }
    case 'L':
        if (!v.is_logical()) return std::nullopt;
        return std::string(1, v.logical() ? 'T' : 'F');
    default: return std::nullopt;
    }
}

// Changes only the record in memory; the caller still has to hand it to write() or append(). A
// value that cannot be stored throws before the record is touched.
void set_field_value(const FieldDef& f, std::string& raw, const Value& v) {
    if (f.offset + static_cast<std::size_t>(f.length) > raw.size())
        throw RuntimeFault(RuntimeError{ErrorKind::Other, "REPLACE", "", "Record too short", 0});
    if (f.type == 'M')
        throw RuntimeFault(RuntimeError{ErrorKind::Expression, "REPLACE", "", "Memo field " + f.name + " cannot be replaced", 0});
    auto text = encode_field(f, v);
    if (!text) {
        // encode_field() gives the same empty answer for a wrong type and for a value that does
        // not fit, so the type is tested again to choose the message.
        bool type_ok = (f.type == 'C' && v.is_string()) || ((f.type == 'N' || f.type == 'F') && v.is_number()) ||
                       (f.type == 'D' && v.is_date()) || (f.type == 'L' && v.is_logical());
        throw RuntimeFault(RuntimeError{ErrorKind::Expression, "REPLACE", "",
                                        (type_ok ? "Numeric overflow in field " : "Data type mismatch in field ") + f.name, 0});
    }
    raw.replace(f.offset, static_cast<std::size_t>(f.length), *text);
}

}  // namespace tessaro::platform
