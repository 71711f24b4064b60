#include "platform/tables/table_rewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "pc/dos.h"
#include "platform/lang/error.h"
#include "platform/tables/dbf_io.h"
#include "platform/tables/file_services.h"

namespace tessaro::platform {

namespace {

constexpr const char* kOperation = "MODIFY STRUCTURE";

[[noreturn]] void fail(ErrorKind kind, const std::string& name, std::string cause,
                       int dos_code = 0) {
    throw RuntimeFault(RuntimeError{kind, kOperation, name, std::move(cause), dos_code});
}

// The table of the new layout while it is built, under this system's temporary-file pattern
// beside the old one (start-up clears it away should a kill leave it); removed afterwards.
class Scratch {
public:
    explicit Scratch(const std::string& host_path) {
        const std::string dir = directory_of(host_path);
        FileServices here([dir](std::string_view n, int&) -> std::optional<std::string> {
            return dir + "/" + std::string(n);
        });
        path_ = dir + "/" + here.temporary_name(base_of(host_path));
    }
    ~Scratch() { ::unlink(path_.c_str()); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The field's text in a field of the new width: numbers stay right-aligned, texts left-aligned.
std::string widened(const FieldDef& field, std::string_view text, int length) {
    const std::string pad(static_cast<std::size_t>(length) - text.size(), ' ');
    if (field.type == 'N' || field.type == 'F') return pad + std::string(text);
    return std::string(text) + pad;
}

// What tells the old file as it was read from the same file changed since.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool widen_field(const std::string& host_path, const std::string& name, std::string_view field,
                 int length, TableDate today) {
    std::vector<FieldDef> fields;
    std::vector<std::string> records;
    struct stat read_as {};
    std::uint8_t language_driver = DbfTable::kCodePage437;
    {
        std::unique_ptr<DbfTable> old = DbfTable::open(host_path, name);
        if (old->read_only())
            fail(ErrorKind::Write, name, "File is read-only", pc::dos_error::kAccessDenied);
        if (old->damage()) fail(ErrorKind::Corrupt, name, old->damage()->cause);
        language_driver = old->language_driver();
        const int index = old->field_index(field);
        if (index < 0) fail(ErrorKind::Other, name, "Field not found: " + std::string(field));
        const FieldDef target = old->fields()[static_cast<std::size_t>(index)];
        if (target.type != 'C' && target.type != 'N' && target.type != 'F')
            fail(ErrorKind::Other, name, "Field cannot be widened: " + target.name);
        if (target.length >= length) return false;
        fields = old->fields();
        fields[static_cast<std::size_t>(index)].length = length;
        fields = DbfTable::normalise(fields, name);
        const std::size_t at = target.offset, old_length = static_cast<std::size_t>(target.length);
        std::string raw;
        for (std::uint32_t recno = 1; recno <= old->record_count(); ++recno) {
            old->read(recno, raw);
            raw.replace(at, old_length,
                        widened(target, std::string_view(raw).substr(at, old_length), length));
            records.push_back(raw);
        }
        if (::stat(host_path.c_str(), &read_as) != 0)
            throw_host_fault(ErrorKind::Open, kOperation, name, errno);
    }  // closed: a table of another layout takes its place only when no one has it open

    Scratch scratch(host_path);
    DbfTable::create(scratch.path(), name, fields, today, language_driver);
    // What the new table comes to: its header, the records and the end mark.
    std::uint64_t built = 1;
    {
        std::unique_ptr<DbfTable> fresh = DbfTable::open(scratch.path(), name);
        for (const std::string& raw : records) fresh->append(raw, today, kOperation);
        built += fresh->header_length() + std::uint64_t{fresh->record_count()} * fresh->record_length();
    }
    ReplacementFile out(host_path, kOperation, name);
    WholeFileRead how(kOperation, name, built);
    how.open_kind = ErrorKind::Write;
    out.write(read_whole_file(scratch.path(), how));
    // A change another copy made since the records were read would be lost.
    struct stat now {};
    if (::stat(host_path.c_str(), &now) != 0 || !same_file(read_as, now))
        throw_host_fault(ErrorKind::Open, kOperation, name, EWOULDBLOCK);
    out.commit(ReplacementFile::TargetLock::WritingAndUnused);
    return true;
}

}  // namespace tessaro::platform
