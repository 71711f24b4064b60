// Tables (.DBF) and memory-variable files (.MEM) made byte by byte, for tests that prepare
// files of any shape: as the run time writes them, as other tools write them, or damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test_support {

struct DbfField {
    std::string name;  // at most 10 characters are kept
    char type;         // C, N, D, L or M
    int length;
    int decimals = 0;
};

// What a table's header says. The lengths follow from the fields unless given: a header
// that says something else is how a damaged table looks.
struct DbfHeader {
    std::vector<DbfField> fields;
    std::uint32_t count = 0;              // the records the header counts
    int year = 89, month = 12, day = 19;  // the last update (the year less 1900)
    std::optional<std::size_t> header_length;  // instead of 32 + 32 a field + 1 + extra_bytes
    std::optional<std::size_t> record_length;  // instead of 1 + the fields' lengths
    std::size_t extra_bytes = 0;  // zero bytes after the field terminator, as some tools write
};

std::size_t dbf_record_length(const std::vector<DbfField>& fields);

std::string dbf_header(const DbfHeader& header);

// One record: the deletion flag (blank, or '*' when deleted), then each field's text, N
// right-aligned and every other type left-aligned, blank-padded to the field's length and cut
// to it. Fields without a value are blank.
std::string dbf_record(const std::vector<DbfField>& fields, const std::vector<std::string>& values,
                       bool deleted = false);

// A whole table as the run time writes it: the header counting the records, the records
// (none deleted) and the end mark.
std::string dbf_bytes(const std::vector<DbfField>& fields,
                      const std::vector<std::vector<std::string>>& records);

inline constexpr char kEndMark = '\x1A';

// One variable of a memory-variable file: its 32-byte header (the name, the type letter with
// bit 7 set, the length (both bytes for a text) and the decimals) and then `data` as it is.
std::string mem_entry(const std::string& name, char type, const std::string& data, int length,
                      int decimals = 0);
// A number as the run time saves it: an 8-byte double; the run time gives a whole number the
// length 10.
std::string mem_number(const std::string& name, double value, int length = 10, int decimals = 0);
std::string mem_logical(const std::string& name, bool value);
// A text and the zero byte after it; the length counts both.
std::string mem_text(const std::string& name, const std::string& text);

// A memory-variable file of numbers (length 10) with its end mark.
std::string mem_bytes(const std::vector<std::pair<std::string, double>>& numbers);

}  // namespace tessaro::test_support
