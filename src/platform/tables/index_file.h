// Index files: the keys of a table in key order, for seek and for skipping in key order.
// The file format is this system's own (other tools do not read it): a header with a magic
// text, a version, a "being written" flag, the key type, length and expression, and a
// fingerprint of the table at the last update; then the entries sorted by key and record
// number, each the key bytes followed by the record number. An index whose flag is still set
// (left by a crash) or whose fingerprint no longer matches its table (the table was changed
// by another tool) is not trusted: the table services rebuild it.
//
// Keys are byte strings of the index's fixed key length: character keys as the text stands
// (blank-padded or cut), dates as DTOS ("19891219", blanks when empty), logicals as T/F, and
// numbers in an 8-byte form whose byte order is the numeric order.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/value.h"
#include "platform/tables/dbf.h"

namespace tessaro::platform {

// The key bytes of a value for an index of the given type and length; nullopt when the value
// has another type.
std::optional<std::string> index_key(const Value& v, char key_type, std::size_t key_length);
// The key type letter of a value (C N D L); 0 for a value no index can hold.
char index_key_type(const Value& v);

class IndexFile {
public:
    static constexpr std::uint32_t kVersion = 1;

    IndexFile(std::string host_path, std::string name, std::string expression, char key_type,
              std::size_t key_length);
    // Reads an index file of a table of `table_records` records. A file larger than such an
    // index can be is not read beyond its header: it comes back empty and interrupted(), to be
    // built anew. Throws RuntimeFault: Open when it cannot be opened or is not a regular file
    // (a named pipe, a device, a directory, a broken link), Corrupt when it is not an index of
    // this system or is damaged.
    static std::unique_ptr<IndexFile> load(const std::string& host_path, const std::string& name,
                                           std::uint32_t table_records);

    const std::string& host_path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::string& expression() const { return expression_; }
    char key_type() const { return type_; }
    std::size_t key_length() const { return keylen_; }
    // What the file says of its table and whether it was left half written.
    const TableFingerprint& fingerprint() const { return fingerprint_; }
    bool interrupted() const { return interrupted_; }

    std::size_t size() const { return recnos_.size(); }
    std::string_view key(std::size_t i) const {
        return std::string_view(keys_.data() + i * keylen_, keylen_);
    }
    std::uint32_t recno(std::size_t i) const { return recnos_[i]; }

    // Replaces every entry (a build); sorts them.
    void assign(std::vector<std::pair<std::string, std::uint32_t>> entries);
    void clear() { keys_.clear(); recnos_.clear(); }
    // Position of the entry (key, recno); size() when there is none.
    std::size_t find(std::string_view key, std::uint32_t recno) const;
    // First entry whose key is >= `key` compared over the length of `key` (a prefix search
    // when `key` is shorter than the key length).
    std::size_t lower_bound(std::string_view key) const;
    std::size_t insert(std::string_view key, std::uint32_t recno);  // returns its position
    void erase(std::size_t pos);

    // Marks the file on disk as being written (first change after opening); a crash before
    // save() leaves the mark, so the next open rebuilds. Throws RuntimeFault kind Write.
    void mark_changing();
    // Writes the whole file (replacement file, then rename) with the table's fingerprint.
    void save(const TableFingerprint& table, const char* operation = "INDEX ON");

private:
    std::string path_, name_, expression_;
    char type_ = 'C';
    std::size_t keylen_ = 0;
    TableFingerprint fingerprint_;
    bool interrupted_ = false;
    bool marked_ = false;
    std::vector<char> keys_;
    std::vector<std::uint32_t> recnos_;
    int compare_at(std::size_t i, std::string_view key, std::uint32_t recno) const;
    // A key cut or blank-padded to the index's key length.
    std::string key_of_length(std::string_view key) const;
    // The position of the first entry not before (`k`, `recno`) in the index's order.
    std::size_t first_not_before(const std::string& k, std::uint32_t recno) const;
};

}  // namespace tessaro::platform
