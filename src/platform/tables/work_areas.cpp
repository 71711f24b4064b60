#include "platform/tables/work_areas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/dbf_io.h"
#include "platform/tables/index_file.h"
#include "platform/tables/structure_table.h"

namespace tessaro::platform {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The base name of a DOS or host path, without its extension.
std::string base_name(std::string_view path) {
    auto cut = path.find_last_of("\\/:");
    std::string_view b = cut == std::string_view::npos ? path : path.substr(cut + 1);
    auto dot = b.rfind('.');
    if (dot != std::string_view::npos && dot > 0) b = b.substr(0, dot);
    return upper_ascii(b);
}

[[noreturn]] void fault(ErrorKind kind, const char* operation, const std::string& file,
                        const std::string& cause, int code = 0) {
    throw RuntimeFault(RuntimeError{kind, operation, file, cause, code});
}

}  // namespace

struct WorkAreas::OpenIndex {
    std::unique_ptr<IndexFile> file;
    Expression key;
    bool dirty = false;
};

class WorkAreas::AreaFields final : public FieldSource {
public:
    AreaFields(const WorkAreas& owner, const Area& area) : owner_(owner), area_(area) {}
    std::optional<Value> field(std::string_view name) const override;
    std::optional<Value> field(std::string_view alias, std::string_view name) const override;
    long recno() const override;
    bool deleted() const override;
    bool eof() const override;
    bool bof() const override;
    long reccount() const override;
    bool found() const override;

private:
    const WorkAreas& owner_;
    const Area& area_;
};

struct WorkAreas::Area {
    int number = 0;
    std::unique_ptr<DbfTable> table;
    std::string alias, shown;
    std::string record;
    std::uint32_t recno = 1;
    bool eof = true, bof = false, found = false;
    std::vector<std::unique_ptr<OpenIndex>> indexes;
    std::size_t ipos = 0;
    std::optional<Expression> filter;
    std::optional<Expression> condition;  // LOCATE
    std::unique_ptr<AreaFields> fields;
};

class WorkAreas::CurrentFields final : public FieldSource {
public:
    explicit CurrentFields(const WorkAreas& owner) : owner_(owner) {}
    const FieldSource* target() const {
        const Area* a = owner_.area_ptr(owner_.current_);
        return a && a->table ? a->fields.get() : nullptr;
    }
    std::optional<Value> field(std::string_view name) const override {
        auto* t = target();
        return t ? t->field(name) : std::nullopt;
    }
    std::optional<Value> field(std::string_view alias, std::string_view name) const override {
        int n = owner_.area_of(alias);
        const Area* a = n ? owner_.area_ptr(n) : nullptr;
        return a ? a->fields->field(name) : std::nullopt;
    }
    long recno() const override { auto* t = target(); return t ? t->recno() : 0; }
    bool deleted() const override { auto* t = target(); return t && t->deleted(); }
    bool eof() const override { auto* t = target(); return t && t->eof(); }
    bool bof() const override { auto* t = target(); return t && t->bof(); }
    long reccount() const override { auto* t = target(); return t ? t->reccount() : 0; }
    bool found() const override { auto* t = target(); return t && t->found(); }

private:
    const WorkAreas& owner_;
};

std::optional<Value> WorkAreas::AreaFields::field(std::string_view name) const {
    if (!area_.table) return std::nullopt;
    const auto& fs = area_.table->fields();
    for (const auto& f : fs)
        if (same_name(f.name, name)) return field_value(f, area_.record);
    return std::nullopt;
}
std::optional<Value> WorkAreas::AreaFields::field(std::string_view alias, std::string_view name) const {
    int n = owner_.area_of(alias);
    const Area* a = n ? owner_.area_ptr(n) : nullptr;
    return a ? a->fields->field(name) : std::nullopt;
}
long WorkAreas::AreaFields::recno() const { return area_.table ? static_cast<long>(area_.recno) : 0; }
bool WorkAreas::AreaFields::deleted() const { return area_.table && !area_.eof && !area_.record.empty() && area_.record[0] == '*'; }
bool WorkAreas::AreaFields::eof() const { return !area_.table || area_.eof; }
bool WorkAreas::AreaFields::bof() const { return !area_.table || area_.bof; }
long WorkAreas::AreaFields::reccount() const { return area_.table ? static_cast<long>(area_.table->record_count()) : 0; }
bool WorkAreas::AreaFields::found() const { return area_.table && area_.found; }

// --- construction ------------------------------------------------------------------------------

WorkAreas::WorkAreas(Resolver resolve, Today today, ErrorHandler& errors)
    : resolve_(std::move(resolve)), today_(std::move(today)), errors_(errors),
      current_fields_(std::make_unique<CurrentFields>(*this)) {
    areas_.resize(kAreas);
}

WorkAreas::~WorkAreas() {
    for (auto& a : areas_) {
        if (!a || !a->table) continue;
        try {
            close_area(*a);
        } catch (...) {
            // a destructor cannot report; the index is rebuilt on its next open
        }
    }
}

void WorkAreas::set_context(Variables* variables, const Procedures* procedures,
                            std::function<pc::CivilTime()> now) {
    variables_ = variables;
    procedures_ = procedures;
    now_ = std::move(now);
}

EvalContext WorkAreas::context_for(const Area& a) const {
    EvalContext c;
    if (!variables_) {
        auto* self = const_cast<WorkAreas*>(this);
        if (!self->own_variables_) self->own_variables_ = std::make_unique<Variables>();
        c.variables = self->own_variables_.get();
    } else {
        c.variables = variables_;
    }
    c.procedures = procedures_;
    c.fields = a.fields.get();
    c.options.exact = exact_;
    c.now = now_;
    return c;
}

EvalContext WorkAreas::context() const {
    EvalContext c;
    if (const Area* a = area_ptr(current_); a && a->table) {
        c = context_for(*a);
    } else {
        Area none;
        c = context_for(none);
    }
    c.fields = current_fields_.get();
    return c;
}

const FieldSource& WorkAreas::fields() const { return *current_fields_; }

void WorkAreas::set_deleted(bool hidden) { deleted_hidden_ = hidden; }
void WorkAreas::set_exact(bool exact) { exact_ = exact; }

// --- areas -----------------------------------------------------------------------------------

WorkAreas::Area* WorkAreas::area_ptr(int n) const {
    if (n < 1 || n > kAreas) return nullptr;
    return areas_[static_cast<std::size_t>(n - 1)].get();
}

WorkAreas::Area& WorkAreas::area() {
    auto& slot = areas_[static_cast<std::size_t>(current_ - 1)];
    if (!slot) {
        slot = std::make_unique<Area>();
        slot->number = current_;
        slot->fields = std::make_unique<AreaFields>(*this, *slot);
    }
    return *slot;
}
const WorkAreas::Area& WorkAreas::area() const { return const_cast<WorkAreas*>(this)->area(); }

WorkAreas::Area& WorkAreas::open_area(const char* operation) const {
    Area& a = const_cast<WorkAreas*>(this)->area();
    if (!a.table) fault(ErrorKind::Other, operation, "", "No table is open in work area " + std::to_string(current_));
    return a;
}

void WorkAreas::select(int n) {
    if (n == 0) {
        for (int i = 1; i <= kAreas; ++i) {
            Area* a = area_ptr(i);
            if (!a || !a->table) {
                current_ = i;
                return;
            }
        }
        fault(ErrorKind::Other, "SELECT", "", "No work area is free");
    }
    if (n < 1 || n > kAreas) fault(ErrorKind::Other, "SELECT", "", "Work area out of range");
    current_ = n;
}

bool WorkAreas::select(std::string_view alias) {
    int n = area_of(alias);
    if (n == 0) return false;
    current_ = n;
    return true;
}

int WorkAreas::area_of(std::string_view alias_text) const {
    std::string alias = trim_blanks(alias_text);
    for (int i = 1; i <= kAreas; ++i) {
        Area* a = area_ptr(i);
        if (a && a->table && same_name(a->alias, alias)) return i;
    }
    if (alias.size() == 1) {  // A..J name areas 1..10
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(alias[0])));
        if (c >= 'A' && c <= 'J') return c - 'A' + 1;
    }
    return 0;
}

bool WorkAreas::used() const {
    const Area* a = area_ptr(current_);
    return a && a->table;
}
std::string WorkAreas::alias() const { return used() ? area_ptr(current_)->alias : std::string(); }
std::string WorkAreas::dbf() const { return used() ? area_ptr(current_)->shown : std::string(); }

std::string WorkAreas::host(std::string_view file, const char* ext, const char* operation,
                            std::string& shown) const {
    std::string name = trim_blanks(file);
    if (name.empty()) fault(ErrorKind::Open, operation, "", "File name missing", 2);
    auto cut = name.find_last_of("\\/:");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (ext && last.find('.') == std::string::npos) name += ext;
    shown = name;
    int code = 0;
    auto path = resolve_(name, code);
    if (!path) fault(ErrorKind::Open, operation, shown, code == 15 ? "Invalid drive" : "Path not found", code ? code : 3);
    return *path;
}

// --- opening and closing -----------------------------------------------------------------------

void WorkAreas::use(std::string_view file, const std::vector<std::string>& indexes,
                    std::string_view alias_text) {
    std::string shown;
    std::string path = host(file, ".DBF", "USE", shown);
    Area& a = area();
    if (a.table) close_area(a);
    for (int i = 1; i <= kAreas; ++i) {
        Area* o = area_ptr(i);
        if (o && o->table && o != &a && o->table->host_path() == path)
            fault(ErrorKind::Open, "USE", shown, "File is already open", 4);
    }
    std::string alias = alias_text.empty() ? base_name(shown) : upper_ascii(trim_blanks(alias_text));
    for (int i = 1; i <= kAreas; ++i) {
        Area* o = area_ptr(i);
        if (o && o->table && o != &a && same_name(o->alias, alias))
            fault(ErrorKind::Other, "USE", shown, "Alias name already in use: " + alias);
    }
    auto table = DbfTable::open(path, shown);
    if (table->damage()) errors_.report(*table->damage());
    a.table = std::move(table);
    a.alias = alias;
    a.shown = shown;
    a.filter.reset();
    a.condition.reset();
    a.found = false;
    try {
        for (const auto& ix : indexes) a.indexes.push_back(open_index(a, ix));
    } catch (...) {
        a.indexes.clear();
        a.table.reset();
        throw;
    }
    go_top();
}

void WorkAreas::close_area(Area& a) {
    std::exception_ptr pending;
    try {
        save_indexes(a);
    } catch (...) {
        pending = std::current_exception();
    }
    a.indexes.clear();
    a.table.reset();
    a.alias.clear();
    a.shown.clear();
    a.record.clear();
    a.filter.reset();
    a.condition.reset();
    a.recno = 1;
    a.eof = true;
    a.bof = a.found = false;
    if (pending) std::rethrow_exception(pending);
}

void WorkAreas::close() {
    Area& a = area();
    if (a.table) close_area(a);
}

std::exception_ptr WorkAreas::on_every_open_area(const std::function<void(Area&)>& act) {
    std::exception_ptr first;
    for (auto& a : areas_) {
        if (!a || !a->table) continue;
        try {
            act(*a);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    return first;
}

void WorkAreas::close_all() {
    const std::exception_ptr fault = on_every_open_area([this](Area& a) { close_area(a); });
    current_ = 1;
    if (fault) std::rethrow_exception(fault);
}

void WorkAreas::create(std::string_view file, const std::vector<FieldDef>& fields) {
    std::string shown;
    std::string path = host(file, ".DBF", "CREATE", shown);
    for (int i = 1; i <= kAreas; ++i) {
        Area* o = area_ptr(i);
        if (o && o->table && o->table->host_path() == path)
            fault(ErrorKind::Open, "CREATE", shown, "File is already open", 4);
    }
    DbfTable::create(path, shown, fields, today_());
}

void WorkAreas::create_structure(std::string_view file) {
    close();
    create(file, structure_table_fields());
    use(file);
}

void WorkAreas::create_from(std::string_view file, std::string_view structure_file) {
    std::string shown;
    std::string path = host(structure_file, ".DBF", "CREATE", shown);
    std::vector<FieldDef> fields;
    bool read = false;
    for (int i = 1; i <= kAreas && !read; ++i) {
        Area* o = area_ptr(i);
        if (o && o->table && o->table->host_path() == path) {
            fields = fields_from_structure_table(*o->table);
            read = true;
        }
    }
    if (!read) {
        auto t = DbfTable::open(path, shown, true);
        fields = fields_from_structure_table(*t);
    }
    close();
    create(file, fields);
    use(file);
}

// --- structure and record --------------------------------------------------------------------

const std::vector<FieldDef>& WorkAreas::structure() const {
    static const std::vector<FieldDef> none;
    const Area* a = area_ptr(current_);
    return a && a->table ? a->table->fields() : none;
}

int WorkAreas::field_index(std::string_view name) const {
    const Area* a = area_ptr(current_);
    return a && a->table ? a->table->field_index(name) : -1;
}

long WorkAreas::recno() const { return current_fields_->recno(); }
long WorkAreas::reccount() const { return current_fields_->reccount(); }
bool WorkAreas::eof() const { return current_fields_->eof(); }
bool WorkAreas::bof() const { return current_fields_->bof(); }
bool WorkAreas::found() const { return current_fields_->found(); }
bool WorkAreas::deleted() const { return current_fields_->deleted(); }
std::optional<Value> WorkAreas::field(std::string_view name) const { return current_fields_->field(name); }

Value WorkAreas::field(int index) const {
    const Area* a = area_ptr(current_);
    if (!a || !a->table || index < 0 || index >= static_cast<int>(a->table->fields().size())) return Value();
    return field_value(a->table->fields()[static_cast<std::size_t>(index)], a->record);
}

// --- positioning -------------------------------------------------------------------------------

void WorkAreas::load(Area& a, std::uint32_t recno) {
    a.table->read(recno, a.record);
    a.recno = recno;
    a.eof = false;
}

void WorkAreas::set_eof(Area& a) {
    a.recno = a.table->record_count() + 1;
    a.record = a.table->blank_record();
    a.eof = true;
    a.ipos = a.indexes.empty() ? 0 : a.indexes.front()->file->size();
}

bool WorkAreas::visible(Area& a) {
    if (deleted_hidden_ && !a.record.empty() && a.record[0] == '*') return false;
    if (a.filter) return a.filter->test(context_for(a));
    return true;
}

Value WorkAreas::evaluate_on(Area& a, const Expression& expression, std::string record) {
    struct Restore {
        Area& a;
        std::string record;
        bool eof;
        ~Restore() {
            a.record = std::move(record);
            a.eof = eof;
        }
    } restore{a, std::move(a.record), a.eof};
    a.record = std::move(record);
    a.eof = false;
    return expression.evaluate(context_for(a));
}

std::string WorkAreas::key_of(Area& a, OpenIndex& idx, const std::string& record) {
    const Value v = evaluate_on(a, idx.key, record);
    const std::optional<std::string> k =
        platform::index_key(v, idx.file->key_type(), idx.file->key_length());
    if (!k) fault(ErrorKind::Expression, "INDEX", idx.file->name(), "Index key changes type: " + idx.file->expression());
    return *k;
}

// Finds the current record's place in the controlling index.
void WorkAreas::position_index(Area& a) {
    if (a.indexes.empty()) return;
    OpenIndex& idx = *a.indexes.front();
    if (a.eof) {
        a.ipos = idx.file->size();
        return;
    }
    std::size_t p = idx.file->find(key_of(a, idx, a.record), a.recno);
    if (p == idx.file->size()) {
        for (std::size_t i = 0; i < idx.file->size(); ++i)
            if (idx.file->recno(i) == a.recno) { p = i; break; }
    }
    a.ipos = p;
}

// Loads the first visible record at or after (before) the starting position; false when
// there is none.
bool WorkAreas::seek_visible(Area& a, bool forward) {
    // a.ipos (with an index) or a.recno (without) holds the starting position, inclusive.
    const bool ix = !a.indexes.empty();
    const std::size_t n = ix ? a.indexes.front()->file->size() : a.table->record_count();
    long long p = ix ? static_cast<long long>(a.ipos) : static_cast<long long>(a.recno) - 1;
    while (p >= 0 && p < static_cast<long long>(n)) {
        std::uint32_t r = ix ? a.indexes.front()->file->recno(static_cast<std::size_t>(p))
                             : static_cast<std::uint32_t>(p + 1);
        if (r >= 1 && r <= a.table->record_count()) {
            load(a, r);
            if (ix) a.ipos = static_cast<std::size_t>(p);
            if (visible(a)) return true;
        }
        p += forward ? 1 : -1;
    }
    return false;
}

void WorkAreas::go_top() {
    Area& a = open_area("GO TOP");
    a.found = false;
    a.ipos = 0;
    a.recno = 1;
    if (seek_visible(a, true)) {
        a.bof = false;
        return;
    }
    set_eof(a);
    a.bof = true;
}

void WorkAreas::go_bottom() {
    Area& a = open_area("GO BOTTOM");
    a.found = false;
    std::size_t n = a.indexes.empty() ? a.table->record_count() : a.indexes.front()->file->size();
    a.bof = false;
    if (n > 0) {
        a.ipos = n - 1;
        a.recno = static_cast<std::uint32_t>(n);
        if (seek_visible(a, false)) return;
    }
    set_eof(a);
    a.bof = true;
}

void WorkAreas::go(long recno) {
    Area& a = open_area("GOTO");
    a.found = false;
    a.bof = false;
    if (recno < 1 || recno > static_cast<long>(a.table->record_count())) {
        set_eof(a);
        return;
    }
    load(a, static_cast<std::uint32_t>(recno));
    position_index(a);
}

void WorkAreas::skip(long n) {
    Area& a = open_area("SKIP");
    a.found = false;
    const bool ix = !a.indexes.empty();
    if (n == 0) {
        if (!a.eof) load(a, a.recno);
        return;
    }
    if (n > 0) {
        a.bof = false;
        for (long i = 0; i < n; ++i) {
            if (a.eof) return;
            if (ix) ++a.ipos;
            else ++a.recno;
            if (!seek_visible(a, true)) {
                set_eof(a);
                return;
            }
        }
        return;
    }
    for (long i = 0; i > n; --i) {
        std::uint32_t here = a.recno;
        std::size_t here_pos = a.ipos;
        bool was_eof = a.eof;
        bool moved;
        if (ix) {
            if (a.ipos == 0) moved = false;
            else { --a.ipos; moved = seek_visible(a, false); }
        } else {
            if (a.recno <= 1) moved = false;
            else { --a.recno; moved = seek_visible(a, false); }
        }
        if (!moved) {
            // Before the first record: BOF, the pointer back on the first visible record.
            a.bof = true;
            if (was_eof) {
                set_eof(a);
            } else {
                load(a, here);
                a.ipos = here_pos;
            }
            return;
        }
        a.bof = false;
    }
}

// --- filters and locate ----------------------------------------------------------------------

Expression WorkAreas::compile(std::string_view text, const char* operation, const std::string& file) const {
    try {
        return Expression::compile(text);
    } catch (const RuntimeFault& f) {
        RuntimeError e = f.error();
        e.operation = operation;
        e.file = file;
        e.cause += ": " + std::string(text);
        throw RuntimeFault(e);
    }
}

void WorkAreas::set_filter(std::string_view text) {
    Area& a = open_area("SET FILTER");
    std::string t = trim_blanks(text);
    if (t.empty()) {
        a.filter.reset();
        return;
    }
    a.filter = compile(t, "SET FILTER", a.shown);
}

std::string WorkAreas::filter() const {
    const Area* a = area_ptr(current_);
    return a && a->table && a->filter ? a->filter->text() : std::string();
}

bool WorkAreas::locate(std::string_view condition) {
    Area& a = open_area("LOCATE");
    a.condition = compile(trim_blanks(condition), "LOCATE", a.shown);
    go_top();
    return find_condition(a);
}

bool WorkAreas::continue_locate() {
    Area& a = open_area("CONTINUE");
    if (!a.condition) return false;
    skip(1);
    return find_condition(a);
}

bool WorkAreas::find_condition(Area& a) {
    for (; !a.eof; skip(1)) {
        if (a.condition->test(context_for(a))) {
            a.found = true;
            return true;
        }
    }
    return false;
}

// --- changing records ----------------------------------------------------------------------

// Before a change: the index files on disk say they are being written, so that a crash
// before they are saved makes the next open rebuild them. Marked as needing a save only
// once the change has been made (index_changed).
void WorkAreas::touch_indexes(Area& a) {
    for (auto& idx : a.indexes)
        if (!idx->dirty) idx->file->mark_changing();
}

namespace {
template <class Indexes>
void index_changed(Indexes& indexes) {
    for (auto& idx : indexes) idx->dirty = true;
}
}  // namespace

void WorkAreas::append_blank() {
    Area& a = open_area("APPEND");
    append_raw(a, a.table->blank_record());
}

void WorkAreas::append_record(const std::vector<std::pair<std::string, Value>>& values) {
    Area& a = open_area("APPEND");
    std::string raw = a.table->blank_record();
    for (const auto& [name, value] : values) {
        const int fi = a.table->field_index(name);
        if (fi < 0)
            fault(ErrorKind::Expression, "APPEND", a.shown, "Variable not found: " + upper_ascii(trim_blanks(name)));
        try {
            set_field_value(a.table->fields()[static_cast<std::size_t>(fi)], raw, value);
        } catch (const RuntimeFault& f) {
            RuntimeError e = f.error();
            e.operation = "APPEND";
            e.file = a.shown;
            throw RuntimeFault(e);
        }
    }
    append_raw(a, raw);
}

void WorkAreas::append_raw(Area& a, const std::string& raw) {
    std::vector<std::string> keys;
    for (auto& idx : a.indexes) keys.push_back(key_of(a, *idx, raw));
    touch_indexes(a);
    std::uint32_t r = a.table->append(raw, today_(), "APPEND");
    index_changed(a.indexes);
    a.record = raw;
    a.recno = r;
    a.eof = a.bof = a.found = false;
    if (resync_indexes(a)) return;
    for (std::size_t i = 0; i < a.indexes.size(); ++i) {
        std::size_t p = a.indexes[i]->file->insert(keys[i], r);
        if (i == 0) a.ipos = p;
    }
}

void WorkAreas::replace(std::string_view name, const Value& value) {
    replace_fields({{std::string(name), value}});
}

void WorkAreas::replace_fields(const std::vector<std::pair<std::string, Value>>& values) {
    Area& a = open_area("REPLACE");
    std::vector<int> indexes;
    for (const auto& [name, value] : values) {
        const int fi = a.table->field_index(name);
        if (fi < 0)
            fault(ErrorKind::Expression, "REPLACE", a.shown, "Variable not found: " + upper_ascii(trim_blanks(name)));
        indexes.push_back(fi);
    }
    if (a.eof) return;  // no record at the end of the table: nothing to replace
    std::string raw = a.record;
    for (std::size_t i = 0; i < values.size(); ++i) {
        try {
            set_field_value(a.table->fields()[static_cast<std::size_t>(indexes[i])], raw, values[i].second);
        } catch (const RuntimeFault& f) {
            RuntimeError e = f.error();
            e.file = a.shown;
            throw RuntimeFault(e);
        }
    }
    if (raw == a.record) return;
    std::vector<std::string> before, after;
    for (auto& idx : a.indexes) {
        before.push_back(key_of(a, *idx, a.record));
        after.push_back(key_of(a, *idx, raw));
    }
    bool keys_change = before != after;
    if (keys_change) touch_indexes(a);
    a.table->write(a.recno, raw, "REPLACE", &a.record);
    if (keys_change) index_changed(a.indexes);
    a.record = raw;
    if (resync_indexes(a)) return;
    for (std::size_t i = 0; i < a.indexes.size(); ++i) {
        if (before[i] == after[i]) continue;
        IndexFile& f = *a.indexes[i]->file;
        std::size_t p = f.find(before[i], a.recno);
        if (p < f.size()) f.erase(p);
        std::size_t q = f.insert(after[i], a.recno);
        if (i == 0) a.ipos = q;
    }
}

void WorkAreas::delete_record() { mark_deleted("DELETE", true); }

void WorkAreas::recall() { mark_deleted("RECALL", false); }

void WorkAreas::mark_deleted(const char* operation, bool deleted) {
    Area& a = open_area(operation);
    if (a.eof || (a.record[0] == '*') == deleted) return;
    std::string raw = a.record;
    raw[0] = deleted ? '*' : ' ';
    a.table->write(a.recno, raw, operation, &a.record);
    a.record = raw;
    resync_indexes(a);
}

void WorkAreas::pack() { drop_records("PACK", false); }

void WorkAreas::zap() { drop_records("ZAP", true); }

void WorkAreas::drop_records(const char* operation, bool all) {
    Area& a = open_area(operation);
    touch_indexes(a);
    if (all)
        a.table->zap(today_());
    else
        a.table->pack(today_());
    a.table->take_changed_elsewhere();  // the indexes are made anew from the file anyway
    for (auto& idx : a.indexes) rebuild(a, *idx);
    go_top();
}

void WorkAreas::append_from_sdf(std::string_view text_file) {
    Area& a = open_area("APPEND FROM");
    std::string shown;
    std::string path = host(text_file, ".TXT", "APPEND FROM", shown);
    std::string data = read_whole_file(path, WholeFileRead{"APPEND FROM", shown, kImportLimit});
    if (auto eofmark = data.find('\x1A'); eofmark != std::string::npos) data.resize(eofmark);
    const auto& fields = a.table->fields();
    touch_indexes(a);
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find_first_of("\r\n", at);
        std::string_view line(data.data() + at, (end == std::string::npos ? data.size() : end) - at);
        at = end == std::string::npos ? data.size() : end + 1;
        if (end != std::string::npos && data[end] == '\r' && at < data.size() && data[at] == '\n') ++at;
        std::string raw = a.table->blank_record();
        std::size_t col = 0;
        for (const auto& f : fields) {
            if (col >= line.size()) break;
            std::string_view part = line.substr(col, static_cast<std::size_t>(f.length));
            col += static_cast<std::size_t>(f.length);
            std::string text(part);
            text.resize(static_cast<std::size_t>(f.length), ' ');
            if (f.type == 'C' || f.type == 'M') {
                if (f.type == 'C') raw.replace(f.offset, text.size(), text);
                continue;
            }
            std::string probe(f.offset + text.size(), ' ');
            probe.replace(f.offset, text.size(), text);
            Value v = field_value(f, probe);
            if (f.type == 'L' && trim_blanks(text).empty()) continue;
            if (f.type == 'D' && v.date().empty()) continue;
            if (f.type != 'L' && f.type != 'D' && trim_blanks(text).empty()) continue;
            if (auto enc = encode_field(f, v)) raw.replace(f.offset, enc->size(), *enc);
        }
        std::vector<std::string> keys;
        for (auto& idx : a.indexes) keys.push_back(key_of(a, *idx, raw));
        std::uint32_t r = a.table->append(raw, today_(), "APPEND FROM");
        index_changed(a.indexes);
        if (resync_indexes(a)) continue;
        for (std::size_t i = 0; i < a.indexes.size(); ++i) a.indexes[i]->file->insert(keys[i], r);
    }
    go_top();
}

// --- indexes -------------------------------------------------------------------------------

// After a change of the table: when another copy had changed the file before it, the index
// entries kept here miss that change, and they are made again from the file (which holds
// this change too). True when they were.
bool WorkAreas::resync_indexes(Area& a) {
    if (!a.table->take_changed_elsewhere()) return false;
    for (auto& idx : a.indexes) rebuild(a, *idx);
    position_index(a);
    return true;
}

void WorkAreas::rebuild(Area& a, OpenIndex& idx) {
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    entries.reserve(a.table->record_count());
    std::string rec;
    for (std::uint32_t r = 1; r <= a.table->record_count(); ++r) {
        a.table->read(r, rec);
        std::uint32_t saved = a.recno;
        a.recno = r;
        std::string k;
        try {
            k = key_of(a, idx, rec);
        } catch (...) {
            a.recno = saved;
            throw;
        }
        a.recno = saved;
        entries.emplace_back(std::move(k), r);
    }
    idx.file->assign(std::move(entries));
    idx.file->save(a.table->fingerprint(), "INDEX ON");
    idx.dirty = false;
}

std::unique_ptr<WorkAreas::OpenIndex> WorkAreas::build_index(Area& a, const std::string& expression,
                                                             const std::string& path,
                                                             const std::string& shown) {
    auto idx = std::make_unique<OpenIndex>(OpenIndex{nullptr, compile(expression, "INDEX ON", shown), false});
    // The key's type and length come from the first record (a blank one in an empty table).
    std::string sample = a.table->blank_record();
    if (a.table->record_count() > 0) a.table->read(1, sample);
    const Value v = evaluate_on(a, idx->key, std::move(sample));
    char type = index_key_type(v);
    if (type == 0) fault(ErrorKind::Expression, "INDEX ON", shown, "Invalid index key: " + expression);
    std::size_t len = type == 'C' ? std::clamp<std::size_t>(v.str().size(), 1, 254) : type == 'L' ? 1 : 8;
    idx->file = std::make_unique<IndexFile>(path, shown, expression, type, len);
    rebuild(a, *idx);
    return idx;
}

std::unique_ptr<WorkAreas::OpenIndex> WorkAreas::open_index(Area& a, const std::string& file) {
    std::string shown;
    std::string path = host(file, ".NTX", "SET INDEX", shown);
    auto loaded = IndexFile::load(path, shown, a.table->record_count());
    std::string expression = loaded->expression();
    if (loaded->interrupted() || !(loaded->fingerprint() == a.table->fingerprint()) ||
        loaded->size() != a.table->record_count())
        return build_index(a, expression, path, shown);
    return std::make_unique<OpenIndex>(OpenIndex{std::move(loaded), compile(expression, "SET INDEX", shown), false});
}

void WorkAreas::save_indexes(Area& a) {
    if (!a.table) return;
    for (auto& idx : a.indexes) {
        if (!idx->dirty) continue;
        idx->file->save(a.table->fingerprint(), "INDEX");
        idx->dirty = false;
    }
}

void WorkAreas::index_on(std::string_view key_expression, std::string_view file) {
    Area& a = open_area("INDEX ON");
    std::string shown;
    std::string path = host(file, ".NTX", "INDEX ON", shown);
    auto idx = build_index(a, trim_blanks(key_expression), path, shown);
    save_indexes(a);
    a.indexes.clear();
    a.indexes.push_back(std::move(idx));
    go_top();
}

void WorkAreas::set_index(const std::vector<std::string>& files) {
    Area& a = open_area("SET INDEX");
    save_indexes(a);
    a.indexes.clear();
    std::vector<std::unique_ptr<OpenIndex>> opened;
    for (const auto& f : files)
        if (!trim_blanks(f).empty()) opened.push_back(open_index(a, f));
    a.indexes = std::move(opened);
    go_top();
}

void WorkAreas::reindex() {
    Area& a = open_area("REINDEX");
    for (auto& idx : a.indexes) rebuild(a, *idx);
    go_top();
}

int WorkAreas::indexord() const {
    const Area* a = area_ptr(current_);
    return a && a->table && !a->indexes.empty() ? 1 : 0;
}

std::string WorkAreas::index_key() const {
    const Area* a = area_ptr(current_);
    return indexord() ? a->indexes.front()->file->expression() : std::string();
}

bool WorkAreas::seek(const Value& key) {
    Area& a = open_area("SEEK");
    if (a.indexes.empty()) fault(ErrorKind::Other, "SEEK", a.shown, "No index is in use");
    IndexFile& f = *a.indexes.front()->file;
    a.bof = false;
    std::string search;
    bool prefix = false;
    if (f.key_type() == 'C') {
        if (!key.is_string()) fault(ErrorKind::Expression, "SEEK", a.shown, "Data type mismatch");
        search = key.str();
        if (search.size() > f.key_length()) {
            bool blanks = std::all_of(search.begin() + static_cast<std::ptrdiff_t>(f.key_length()), search.end(),
                                      [](char c) { return c == ' '; });
            if (!blanks) {
                set_eof(a);
                a.found = false;
                return false;
            }
            search.resize(f.key_length());
        }
        if (exact_) search.resize(f.key_length(), ' ');
        prefix = true;
    } else {
        auto k = platform::index_key(key, f.key_type(), f.key_length());
        if (!k) fault(ErrorKind::Expression, "SEEK", a.shown, "Data type mismatch");
        search = *k;
    }
    (void)prefix;
    for (std::size_t p = f.lower_bound(search); p < f.size(); ++p) {
        if (f.key(p).substr(0, search.size()) != search) break;
        std::uint32_t r = f.recno(p);
        if (r < 1 || r > a.table->record_count()) continue;
        load(a, r);
        a.ipos = p;
        if (visible(a)) {
            a.found = true;
            return true;
        }
    }
    set_eof(a);
    a.found = false;
    return false;
}

void WorkAreas::flush() {
    const std::exception_ptr fault = on_every_open_area([this](Area& a) {
        save_indexes(a);
        a.table->flush();
    });
    if (fault) std::rethrow_exception(fault);
}

std::string field_text(const WorkAreas& tables, std::string_view name) {
    auto v = tables.field(name);
    return v ? v->str() : std::string();
}

}  // namespace tessaro::platform
