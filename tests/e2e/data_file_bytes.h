// The system's own tables for end-to-end tests that prepare a directory with files of any
// shape (fields wider than the system makes them, damaged files), and reading back the tables
// and memory-variable files the system left there.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/table_bytes.h"

namespace tessaro::e2e {

// The bytes are made by the builder all tests share.
using FieldDesc = test_support::DbfField;
using test_support::dbf_bytes;
using test_support::mem_bytes;

// The fields of the system's own tables.
std::vector<FieldDesc> program_list_fields();  // ZEL01.DBF
std::vector<FieldDesc> settings_fields();      // ZEL02.DBF
std::vector<FieldDesc> phone_fields();         // ZEL03.DBF
// The settings record of a first run on a colour display, field by field (ZEL02.DBF).
std::vector<std::string> default_settings_record();

// A table's records as the file holds them: each record's field texts (trailing blanks
// kept), deleted ones too. Empty when the bytes are not a table.
struct TableRecords {
    bool valid = false;
    std::vector<std::string> field_names;
    std::vector<std::vector<std::string>> records;
};
TableRecords read_dbf(const std::string& bytes);

// The names of a memory-variable file's variables in file order; nullopt when the bytes are
// not a whole memory-variable file.
std::optional<std::vector<std::string>> mem_names(const std::string& bytes);
// The 28 window geometry slots at their default places (MX_TR1 .. MX_BC7).
std::vector<std::pair<std::string, double>> default_geometry();

}  // namespace tessaro::e2e
