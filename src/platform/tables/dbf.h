// A table file in the dBASE III layout (.DBF), read and written byte for byte as other
// dBASE-reading tools expect it: 32-byte header, 32-byte field descriptors, a 0x0D terminator,
// fixed-length records with a ' '/'*' deletion flag and 0x1A after the last record.
// Files written by other tools are read too (either year byte, an extra byte after the
// terminator, a missing 0x1A, Y/N logicals, memo fields shown as "Memo").
//
// Several copies of the system may have one table open at once (dbf_io.h has the locks): an
// open table holds a shared lock, every change takes the exclusive writing lock for just as
// long as it lasts, and under it the header is read again, so that a change lands on the
// file as the last writer left it and an append follows every record another copy added.
// Records read between changes may be older than another copy's last change; opening the
// table again shows them all.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/error.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

struct FieldDef {
    std::string name;        // upper case, at most 10 characters
    char type = 'C';         // C N D L; M and F are read (F as N), never created
    int length = 0;          // characters
    int decimals = 0;
    std::size_t offset = 0;  // position in the record, counted from the deletion flag (0)
};

// The "last update" date kept in the header.
struct TableDate {
    int year = 1980, month = 1, day = 1;
};

// What an index keeps of its table to notice a table changed behind its back.
struct TableFingerprint {
    std::uint32_t records = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint32_t header_crc = 0;
    bool operator==(const TableFingerprint&) const = default;
};

class DbfTable {
public:
    // Opens an existing table (read-write unless `read_only` or the file allows only reading).
    // `name` is the file as the system named it, for error reports. Throws RuntimeFault: Open
    // when the file cannot be opened or stays locked by another copy's write, Corrupt when
    // the header cannot be read.
    static std::unique_ptr<DbfTable> open(const std::string& host_path, const std::string& name,
                                          bool read_only = false);
    // The language-driver byte (offset 29) that says which code page the text is in, so that
    // other dBASE-reading tools decode it right: 0x01, code page 437, the system's own.
    static constexpr std::uint8_t kCodePage437 = 0x01;
    static constexpr std::size_t kLanguageDriverOffset = 29;

    // Writes an empty table with `fields`; an existing file of that name is replaced only once
    // the new one is complete, and not while another copy has it open (Open, "File is in
    // use"). The header names the code page (`language_driver`; a table rebuilt from one made
    // elsewhere passes that table's byte on). Throws RuntimeFault (Open, Write, Other for a
    // bad field list).
    static void create(const std::string& host_path, const std::string& name,
                       const std::vector<FieldDef>& fields, TableDate today,
                       std::uint8_t language_driver = kCodePage437);
    // Checks and completes a field list (names, types, lengths, offsets); throws Other.
    static std::vector<FieldDef> normalise(const std::vector<FieldDef>& fields,
                                           const std::string& name);

    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const std::string& name() const { return name_; }
    const std::string& host_path() const { return path_; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    int field_index(std::string_view field_name) const;  // -1 when none
    std::uint32_t record_count() const { return count_; }
    // The header's language-driver byte as the file has it (0 in tables made by older tools).
    std::uint8_t language_driver() const { return header_[kLanguageDriverOffset]; }
    std::size_t record_length() const { return reclen_; }
    std::size_t header_length() const { return hdrlen_; }
    bool read_only() const { return read_only_; }
    TableDate last_update() const;
    // An inconsistency found on open that still left the table readable (a record count
    // larger than the file holds: only the records really there are used).
    const std::optional<RuntimeError>& damage() const { return damage_; }

    // A record of spaces (deletion flag ' ').
    std::string blank_record() const;
    // Raw records, record_length() bytes each, recno from 1. Throw RuntimeFault.
    void read(std::uint32_t recno, std::string& out) const;
    // With `expected`, the record is written only while the file still holds `expected`
    // there; otherwise another copy changed it (or packed the table) since it was read, and
    // the write is refused (kind Write, "Record was changed by another user").
    void write(std::uint32_t recno, const std::string& raw, const char* operation = "REPLACE",
               const std::string* expected = nullptr);
    // Adds a record after the last one; the header's count and date follow. On failure the
    // file is left as it was. Returns the new record number.
    std::uint32_t append(const std::string& raw, TableDate today, const char* operation = "APPEND");
    // Rewrites the table keeping only the records `keep` accepts (called with the raw
    // record): a new file beside the old one replaces it only once complete.
    void rewrite(const std::function<bool(const std::string&)>& keep, TableDate today,
                 const char* operation);
    void pack(TableDate today) {
        rewrite([](const std::string& r) { return r.empty() || r[0] != '*'; }, today, "PACK");
    }
    void zap(TableDate today) {
        rewrite([](const std::string&) { return false; }, today, "ZAP");
    }
    void flush();  // to the disk
    TableFingerprint fingerprint() const;
    // True once after a change made through this object found that another copy had changed
    // the file since this object last looked at it: what is kept beside the table (index
    // entries) must be made again from the file.
    bool take_changed_elsewhere();

private:
    // What tells this object's own last look at the file from another copy's change.
    struct FileState {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtime_ns = 0;
        std::uint32_t records = 0;
        bool operator==(const FileState&) const = default;
    };
    struct WriteScope;

    DbfTable() = default;
    void read_header_shared(const char* operation);
    void begin_write(const char* operation);
    void end_write();
    void follow_replacement(const char* operation);
    FileState file_state() const;
    void remember_state();
    [[noreturn]] void conflict(const char* operation, const std::string& cause) const;
    void load_header();
    void write_header(TableDate today, std::uint32_t count);
    [[noreturn]] void fail(ErrorKind kind, const char* operation, const std::string& cause,
                           int dos_code = 0) const;

    std::string path_, name_;
    int fd_ = -1;
    bool read_only_ = false;
    std::uint8_t version_ = 0x03;
    std::vector<std::uint8_t> header_;  // the whole header as read or written
    std::vector<FieldDef> fields_;
    std::uint32_t count_ = 0;
    std::size_t reclen_ = 0, hdrlen_ = 0;
    std::optional<RuntimeError> damage_;
    FileState seen_;
    bool changed_elsewhere_ = false;
    // Records read ahead a page at a time (skipping reads neighbours); kept in step with
    // every write of this object.
    mutable std::string cache_;
    mutable std::uint32_t cache_first_ = 0, cache_count_ = 0, last_read_ = 0;
};

// A field's value in a raw record: C as stored (blank-padded), N as a number (0 when
// blank), D as a date (empty when blank or not a date), L true for T/t/Y/y, M as "Memo".
Value field_value(const FieldDef& field, std::string_view raw_record);
// Stores a value in a raw record. Throws RuntimeFault kind Expression for a value of the
// wrong type, a number too wide for the field, or a memo field.
void set_field_value(const FieldDef& field, std::string& raw_record, const Value& value);
// The field text for a value: C padded/cut, N right-aligned with its decimals (empty when it
// does not fit), D as YYYYMMDD, L as T/F.
std::optional<std::string> encode_field(const FieldDef& field, const Value& value);

}  // namespace tessaro::platform
