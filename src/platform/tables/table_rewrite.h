// Making a field of a table wider where a value no longer fits it (a setting of more digits
// than its field was made for). The table is rewritten whole: every other field, every record
// (deleted ones with their marks) and every value are kept, the widened field's values keep
// their alignment. The new table is written beside the old one and takes its place only once
// it is complete, so a fault at any point leaves the old table as it was.
#pragma once
#include <string>
#include <string_view>

#include "platform/tables/dbf.h"

namespace tessaro::platform {

// Widens `field` of the table at `host_path` (`name` is the file as the system names it, for
// fault reports) to `length` characters; false when it is already that wide or wider, and
// the file is then not touched. Character and numeric fields only. The new table takes the
// old one's place only while no copy has it open (this process's own opens included) and it
// is as it was read. Throws RuntimeFault: Open when the table cannot be opened or is in use,
// Corrupt when it is damaged (a rewrite would lose what cannot be read), Write for a
// read-only table or when the new file cannot be written, Other for a field the table lacks,
// one of another type or a length the format does not allow.
bool widen_field(const std::string& host_path, const std::string& name, std::string_view field,
                 int length, TableDate today);

}  // namespace tessaro::platform
