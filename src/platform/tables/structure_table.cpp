/*
 * Defines the columns of a structure table and reads such a table back as the field list for a new
 * one. Each undeleted record becomes a FieldDef, and DbfTable::normalise then judges the whole
 * list.
 */
#include "platform/tables/structure_table.h"

#include "platform/tables/file_numbers.h"

namespace tessaro::platform {

std::vector<FieldDef> structure_table_fields() {
    return DbfTable::normalise({{"FIELD_NAME", 'C', 10, 0, 0},
                                {"FIELD_TYPE", 'C', 1, 0, 0},
                                {"FIELD_LEN", 'N', 3, 0, 0},
                                {"FIELD_DEC", 'N', 3, 0, 0}},
                               "");
}

std::vector<FieldDef> fields_from_structure_table(const DbfTable& table) {
    int name = table.field_index("FIELD_NAME"), type = table.field_index("FIELD_TYPE");
    int len = table.field_index("FIELD_LEN"), dec = table.field_index("FIELD_DEC");
    // FIELD_DEC may be absent: the fields then get 0 decimals.
    if (name < 0 || type < 0 || len < 0)
        throw RuntimeFault(RuntimeError{ErrorKind::Corrupt, "CREATE FROM", table.name(),
                                        "Not a structure table", 0});
    const auto& f = table.fields();
    std::vector<FieldDef> out;
    std::string rec;
    for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
        table.read(r, rec);
        // An asterisk in the record's first byte is the dBASE mark for a deleted record. Record
        // numbers start at 1.
        if (!rec.empty() && rec[0] == '*') continue;
        FieldDef d;
        d.name = field_value(f[static_cast<std::size_t>(name)], rec).str();
        std::string t = field_value(f[static_cast<std::size_t>(type)], rec).str();
        // An empty type becomes a blank, so that t[0] is not taken from an empty text and
        // normalise decides on it.
        d.type = t.empty() ? ' ' : t[0];
        double l = field_value(f[static_cast<std::size_t>(len)], rec).num();
        double dd = dec >= 0 ? field_value(f[static_cast<std::size_t>(dec)], rec).num() : 0;
        // A length the layout cannot hold is refused below as a length of 0.
        d.length = int_in_range(l, 0, 255).value_or(0);
        d.decimals = int_in_range(dd, 0, 255).value_or(0);
        out.push_back(std::move(d));
    }
    try {
        return DbfTable::normalise(out, table.name());
    } catch (const RuntimeFault& e) {
        // The copy changes the operation alone, so the report names this command while kind and
        // cause stay as normalise set them.
        RuntimeError err = e.error();
        err.operation = "CREATE FROM";
        throw RuntimeFault(err);
    }
}

}  // namespace tessaro::platform
