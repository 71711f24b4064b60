// The structure table: a table with one record per field of another table (FIELD_NAME C10,
// FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3, the published structure-extended layout), from
// which new tables are created.
#pragma once
#include <vector>

#include "platform/tables/dbf.h"

namespace tessaro::platform {

// The four fields of a structure table.
std::vector<FieldDef> structure_table_fields();
// The field list a structure table describes (records marked deleted are left out).
// Throws RuntimeFault kind Corrupt when the table lacks the structure fields, Other when a
// record describes no valid field.
std::vector<FieldDef> fields_from_structure_table(const DbfTable& table);

}  // namespace tessaro::platform
