/*
 * Widens one field by copying the whole table. Each record is read from the old file, its field is
 * padded, and the result is appended to a new table beside the old one, which then takes over the
 * old name by a rename. Until that rename the old file is only read, so a fault midway leaves it
 * as it was, and Scratch deletes the unfinished copy.
 */
#include "platform/table_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "pc/dos.h"
#include "platform/dbf_io.h"
#include "platform/error.h"

namespace tessaro::platform {

namespace {

// Carried by the faults raised here and by append(); those from DbfTable::open() and create() say
// USE and CREATE instead.
constexpr const char* kOperation = "MODIFY STRUCTURE";

[[noreturn]] void fail(ErrorKind kind, const std::string& name, std::string cause,
                       int dos_code = 0) {
    throw RuntimeFault(RuntimeError{kind, kOperation, name, std::move(cause), dos_code});
}

// The new table while it is being written; removed again unless it took the old one's place.
class Scratch {
public:
    // Only remembers the path. If the file was never made, the unlink in the destructor simply
    // finds nothing.
    explicit Scratch(std::string path) : path_(std::move(path)) {}
    ~Scratch() {
        if (!kept_) ::unlink(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// "/a/b.dbf" gives "/a", "/b.dbf" gives "/" and a bare "b.dbf" gives ".".
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The field's text in a field of the new width: numbers stay right-aligned, texts left-aligned.
std::string widened(const FieldDef& field, std::string_view text, int length) {
    // The length must not be less than the text's, or the unsigned subtraction wraps;
    // widen_field() returns early in that case. From width 3 to 5, the number " 12" becomes "
    // 12" and the text "AB " becomes "AB   ".
    const std::string pad(static_cast<std::size_t>(length) - text.size(), ' ');
    if (field.type == 'N' || field.type == 'F') return pad + std::string(text);
    return std::string(text) + pad;
}

}  // namespace

bool widen_field(const std::string& host_path, const std::string& name, std::string_view field,
                 int length, TableDate today) {
    std::unique_ptr<DbfTable> old = DbfTable::open(host_path, name);
    if (old->read_only()) fail(ErrorKind::Write, name, "File is read-only", pc::dos_error::kAccessDenied);
    // A damaged table shows only the records its file really holds; a copy would get a matching
    // count and hide the loss.
    if (old->damage()) throw RuntimeFault(*old->damage());
    const int index = old->field_index(field);
    if (index < 0) fail(ErrorKind::Other, name, "Field not found: " + std::string(field));
    // A copy with the old offset and width, which are still needed to cut the field out of the old
    // records.
    const FieldDef target = old->fields()[static_cast<std::size_t>(index)];
    if (target.type != 'C' && target.type != 'N' && target.type != 'F')
        fail(ErrorKind::Other, name, "Field cannot be widened: " + target.name);
    if (target.length >= length) return false;

    std::vector<FieldDef> fields = old->fields();
    fields[static_cast<std::size_t>(index)].length = length;
    // Works out the offsets anew and refuses a width beyond the type's limit before a file is
    // made.
    fields = DbfTable::normalise(fields, name);

    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0) throw_host_fault(ErrorKind::Open, kOperation, name, errno);
    // In the same directory, since a rename cannot cross file systems; the process id keeps two
    // processes apart.
    Scratch scratch(host_path + ".~" + std::to_string(::getpid()));
    DbfTable::create(scratch.path(), name, fields, today);
    {
        // The inner block closes the new table before it is renamed.
        std::unique_ptr<DbfTable> fresh = DbfTable::open(scratch.path(), name);
        std::string raw;
        const std::size_t at = target.offset, old_length = static_cast<std::size_t>(target.length);
        for (std::uint32_t recno = 1; recno <= old->record_count(); ++recno) {
            old->read(recno, raw);
            // With offset 11 and a width going from 8 to 10, bytes 11 to 18 become ten bytes and
            // later fields move up by two. Byte 0, the deletion mark, is carried over.
            raw.replace(at, old_length, widened(target, std::string_view(raw).substr(at, old_length), length));
            fresh->append(raw, today, kOperation);
        }
        fresh->flush();
    }
    // The new file gets the old one's permission bits before it becomes visible under the real
    // name.
    if (::chmod(scratch.path().c_str(), st.st_mode & 07777) != 0 ||
        std::rename(scratch.path().c_str(), host_path.c_str()) != 0)
        throw_host_fault(ErrorKind::Write, kOperation, name, errno);
    scratch.keep();
    // Syncing the directory makes the rename itself last through a crash. The table is already in
    // place, so a failure to open the directory is no fault.
    const int dir = ::open(directory_of(host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace tessaro::platform
