// The run time's tables as procedures use them: numbered work areas (1..250) holding an open
// table under an alias, a record pointer that moves as the language moves it (EOF at record
// count + 1, BOF staying on the first record), the deleted-records-hidden setting, a filter,
// index files kept up to date and searched by key, and the field source that expressions read
// the current record through.
//
// Every fault is a RuntimeFault naming the operation ("USE", "APPEND", "PACK", "INDEX ON",
// ...), the file and the cause; opening a missing or locked file is kind Open, so that callers
// running the operation through ErrorHandler::attempt offer a retry.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/expression.h"
#include "platform/lang/value.h"
#include "platform/tables/dbf.h"

namespace tessaro::pc {
class Dos;
}

namespace tessaro::platform {

class ErrorHandler;
class Variables;
class Procedures;
class IndexFile;

class WorkAreas {
public:
    static constexpr int kAreas = 250;

    // A DOS file name as a host path; nullopt (and a DOS error code) when it cannot be.
    using Resolver = std::function<std::optional<std::string>(std::string_view dos_name, int& dos_code)>;
    using Today = std::function<TableDate()>;

    // Names resolved by `resolve`, header dates from `today`; damage found on open that still
    // leaves a table readable is reported to `errors`.
    WorkAreas(Resolver resolve, Today today, ErrorHandler& errors);
    // Names resolved through the emulated DOS (case-insensitive, current directory), dates
    // from its clock (work_areas_dos.cpp).
    WorkAreas(pc::Dos& dos, ErrorHandler& errors);
    ~WorkAreas();  // closes every area, writing back changed indexes
    WorkAreas(const WorkAreas&) = delete;
    WorkAreas& operator=(const WorkAreas&) = delete;

    // What filters, index keys and locate conditions are evaluated with (variables,
    // procedures, clock); the field source is always the area being evaluated.
    void set_context(Variables* variables, const Procedures* procedures,
                     std::function<pc::CivilTime()> now = {});
    // An evaluation context whose fields are those of the selected area.
    EvalContext context() const;
    // The selected area's current record, for expressions (browser columns and the like).
    const FieldSource& fields() const;

    // --- settings ----------------------------------------------------------------------------
    void set_deleted(bool hidden);  // SET DELETED ON: records marked deleted are skipped
    bool deleted_hidden() const { return deleted_hidden_; }
    void set_exact(bool exact);     // SET EXACT (seek and filters)
    bool exact() const { return exact_; }

    // --- selection -----------------------------------------------------------------------------
    void select(int area);                // 1..250; 0 selects the lowest unused area
    bool select(std::string_view alias);  // false (nothing changes) when no area has it
    int selected() const { return current_; }
    int area_of(std::string_view alias) const;  // 0 when no open area has this alias
    bool used() const;                          // USED(): a table is open in the selected area
    std::string alias() const;                  // ALIAS(): "" when none is open
    std::string dbf() const;                    // the file as it was named in USE

    // --- opening and closing -------------------------------------------------------------------
    // USE file [INDEX ...] [ALIAS ...] in the selected area (closing what was open there).
    // ".DBF" is added to a name without extension, ".NTX" to an index name without one.
    // An index that no longer matches its table is rebuilt. The first record becomes current
    // (first in the first index's order). A file already open in another area is refused
    // (kind Open): two areas on one file would each keep their own picture of it.
    void use(std::string_view file, const std::vector<std::string>& indexes = {},
             std::string_view alias = {});
    void close();      // USE with no file: closes the selected area
    void close_all();  // CLOSE ALL / CLOSE DATABASES; area 1 becomes selected

    // CREATE file: an empty structure table (FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3,
    // FIELD_DEC N3), opened in the selected area.
    void create_structure(std::string_view file);
    // CREATE file FROM structure: the new table's fields are the structure table's records;
    // the new table is opened in the selected area.
    void create_from(std::string_view file, std::string_view structure_file);
    // A table with the given fields (not opened).
    void create(std::string_view file, const std::vector<FieldDef>& fields);

    // --- structure of the selected area --------------------------------------------------------
    const std::vector<FieldDef>& structure() const;  // empty when no table is open
    int field_index(std::string_view name) const;    // -1 when none

    // --- the current record --------------------------------------------------------------------
    long recno() const;
    long reccount() const;
    bool eof() const;
    bool bof() const;
    bool found() const;
    bool deleted() const;  // the current record is marked deleted
    // A field of the current record (blank at EOF); nullopt when there is no such field.
    std::optional<Value> field(std::string_view name) const;
    Value field(int index) const;

    // APPEND BLANK: a new blank record, which becomes current.
    void append_blank();
    // APPEND BLANK with REPLACE of the fields named, in one: every value is fitted into its
    // field first, so that one that does not fit (no such field, a value of another type, a
    // number too wide) throws RuntimeFault before the table is touched. The new record
    // becomes current.
    void append_record(const std::vector<std::pair<std::string, Value>>& values);
    // REPLACE field WITH value in the current record (written at once; indexes follow). At
    // the end of the table there is no record and nothing changes.
    void replace(std::string_view field, const Value& value);
    // REPLACE of several fields of the current record in one write: every value is fitted
    // into its field first, so that one that does not fit throws RuntimeFault before the
    // record is touched (no record is left with some of its fields new).
    void replace_fields(const std::vector<std::pair<std::string, Value>>& values);
    void delete_record();  // DELETE: mark the current record
    void recall();         // RECALL
    void pack();           // PACK: drop the marked records for good; indexes rebuilt; go top
    void zap();            // ZAP: drop every record
    // APPEND FROM file SDF: each line of the text file becomes a record, its characters
    // filling the fields in order. ".TXT" is added to a name without extension. A file
    // larger than kImportLimit, or no regular file, is refused before anything is appended.
    static constexpr std::uint64_t kImportLimit = std::uint64_t{256} << 20;
    void append_from_sdf(std::string_view text_file);

    // --- moving --------------------------------------------------------------------------------
    void go_top();
    void go_bottom();
    // GOTO n: record n whatever the filter says; a number outside 1..count gives the EOF
    // position.
    void go(long recno);
    // SKIP n in the controlling order, passing over hidden records; past the end EOF at
    // count + 1, before the first BOF on the first record.
    void skip(long n = 1);

    // SET FILTER TO text (compiled now; "" clears it). Evaluated as the pointer moves.
    void set_filter(std::string_view expression);
    std::string filter() const;
    // LOCATE FOR condition from the first record / CONTINUE from the next one.
    bool locate(std::string_view condition);
    bool continue_locate();

    // --- indexes -------------------------------------------------------------------------------
    // INDEX ON key TO file: builds, writes and opens the index as the only (controlling) one;
    // goes to the first record in key order.
    void index_on(std::string_view key_expression, std::string_view file);
    // SET INDEX TO files (empty: none); the first controls the order.
    void set_index(const std::vector<std::string>& files);
    void reindex();
    int indexord() const;            // 0 with no controlling index
    std::string index_key() const;   // the controlling key expression, "" when none
    // SEEK: the first record (in key order, not hidden) whose key matches; EOF and FOUND()
    // false when none does. With exact off a character key matches when it begins with the
    // text. Throws RuntimeFault kind Other without a controlling index.
    bool seek(const Value& key);

    // Writes every changed index and flushes the tables of every area.
    void flush();

private:
    struct Area;
    struct OpenIndex;
    class AreaFields;
    class CurrentFields;

    Area& area();
    const Area& area() const;
    Area* area_ptr(int n) const;
    Area& open_area(const char* operation) const;
    std::string host(std::string_view file, const char* ext, const char* operation,
                     std::string& shown) const;
    void close_area(Area& a);
    // `act` on every area with a table open, each tried even when one before it failed; the
    // first fault, for the caller to throw once the rest are done.
    std::exception_ptr on_every_open_area(const std::function<void(Area&)>& act);
    void load(Area& a, std::uint32_t recno);
    void set_eof(Area& a);
    bool visible(Area& a);
    void position_index(Area& a);
    void step(Area& a, long direction);
    bool seek_visible(Area& a, bool forward);
    // From the current record on, the first that meets the LOCATE condition (EOF if none).
    bool find_condition(Area& a);
    std::unique_ptr<OpenIndex> open_index(Area& a, const std::string& file);
    std::unique_ptr<OpenIndex> build_index(Area& a, const std::string& expression,
                                           const std::string& host_path, const std::string& shown);
    void rebuild(Area& a, OpenIndex& idx);
    bool resync_indexes(Area& a);
    // `expression` evaluated on `record` as the area's current record (not at EOF); the
    // area's own record and EOF are back afterwards, however the evaluation ends.
    Value evaluate_on(Area& a, const Expression& expression, std::string record);
    std::string key_of(Area& a, OpenIndex& idx, const std::string& record);
    void save_indexes(Area& a);
    void touch_indexes(Area& a);
    // Appends the record and makes it current, the indexes following.
    void append_raw(Area& a, const std::string& raw);
    // DELETE and RECALL: the current record marked deleted ('*') or not (' '), unless it is
    // so already.
    void mark_deleted(const char* operation, bool deleted);
    // PACK (the marked records) and ZAP (`all`): the table rewritten, its indexes made anew.
    void drop_records(const char* operation, bool all);
    EvalContext context_for(const Area& a) const;
    Expression compile(std::string_view text, const char* operation, const std::string& file) const;

    Resolver resolve_;
    Today today_;
    ErrorHandler& errors_;
    Variables* variables_ = nullptr;
    std::unique_ptr<Variables> own_variables_;
    const Procedures* procedures_ = nullptr;
    std::function<pc::CivilTime()> now_;
    bool deleted_hidden_ = false;
    bool exact_ = false;
    int current_ = 1;
    std::vector<std::unique_ptr<Area>> areas_;  // index 0..249 for areas 1..250
    std::unique_ptr<CurrentFields> current_fields_;
};

// The text of a field of the current record as it is stored (blank-padded to its width);
// empty when the table has no such field.
std::string field_text(const WorkAreas& tables, std::string_view name);

}  // namespace tessaro::platform
