// Tables and memory-variable files as bytes, for end-to-end tests that prepare a directory
// with files of any shape (fields wider than the system makes them, damaged files) and read
// back what the system left there.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::e2e {

struct FieldDesc {
    std::string name;
    char type;  // C or N
    int length;
};

// A dBASE III table with these fields and records; each record gives the text of every field
// (C blank-padded, N right-aligned to the field's length).
std::string dbf_bytes(const std::vector<FieldDesc>& fields,
                      const std::vector<std::vector<std::string>>& records);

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

// A memory-variable file of numeric variables.
std::string mem_bytes(const std::vector<std::pair<std::string, double>>& variables);
// The names of a memory-variable file's variables in file order; nullopt when the bytes are
// not a whole memory-variable file.
std::optional<std::vector<std::string>> mem_names(const std::string& bytes);
// The 28 window geometry slots at their default places (MX_TR1 .. MX_BC7).
std::vector<std::pair<std::string, double>> default_geometry();

}  // namespace tessaro::e2e
