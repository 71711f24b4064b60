/*
 * Carries out file commands (rename, copy, move, erase, existence tests, whole-text reads and
 * writes) on host files named in DOS style. The commands that change files trim and resolve their
 * names through host(), directly or by way of target() and source(), and report failures as
 * RuntimeFault. New contents go to a temporary file beside the target and are renamed into place,
 * so a failed write leaves an existing target as it was. Temporary names share one pattern, by
 * which remove_stale_files later finds leftovers.
 */
#include "platform/tables/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <random>

#include "pc/dos.h"
#include "platform/lang/blank_text.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

namespace {

[[noreturn]] void fault(ErrorKind kind, const char* op, std::string_view file, const char* cause, int code) {
    throw RuntimeFault(RuntimeError{kind, op, std::string(file), cause, code});
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// rename() that never replaces an existing `dst`: 0, or the errno (EEXIST when `dst` exists).
int rename_no_replace(const std::string& src, const std::string& dst) {
    before_disk_change();
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean that the flag or the call is not supported, and lead to the
    // fallbacks. Other errors go straight back: move and rename depend on seeing EXDEV to switch
    // to copying.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without no-replace renames: a hard link refuses an existing name too.
    if (::link(src.c_str(), dst.c_str()) == 0) {
        ::unlink(src.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (::lstat(dst.c_str(), &st) == 0) return EEXIST;  // neither: the check has to do
    return ::rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
}

// A DOS file name of up to 8 characters, a dot and up to 3 more, as this system's own files
// are named.
bool dos_name(std::string_view n) {
    const auto dot = n.find('.');
    // In ZEL01.DBF the first dot stands at index 5 and leaves 3 characters after it. A.B.C passes
    // this test but fails in the loop, where a second dot is not a permitted character.
    if (dot == std::string_view::npos || dot == 0 || dot > 8 || n.size() - dot - 1 < 1 ||
        n.size() - dot - 1 > 3)
        return false;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const auto c = static_cast<unsigned char>(n[i]);
        if (i == dot) continue;
        if (!std::isalnum(c) && std::string_view("_-$~!#%&@^").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

// ".ZEL01.DBF.Ab12Cd": a replacement or build of ZEL01.DBF; "..ZEL01.DBF.Ab12Cd.x1Y2z3"
// the replacement file that made that build.
bool own_temporary(std::string_view n) {
    // The shortest match has 11 characters: the leading dot, three for a name such as A.B, then a
    // dot and six letters or digits. The length is tested first because the subtractions would
    // wrap round on a shorter name.
    if (n.size() < 1 + 3 + 7 || n[0] != '.' || n[n.size() - 7] != '.') return false;
    for (std::size_t i = n.size() - 6; i < n.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(n[i]))) return false;
    // Drops the leading dot and the last seven characters: .ZEL01.DBF.Ab12Cd has 17, so the 9 from
    // index 1 give ZEL01.DBF. Each recursive call works on a name eight characters shorter, so the
    // recursion ends.
    const std::string_view inner = n.substr(1, n.size() - 8);
    return dos_name(inner) || own_temporary(inner);
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Copies the open source into a new file `dst` that must not exist yet: written beside it
// under a temporary name with the source's permissions and time, flushed, then named. Throws
// RuntimeFault with nothing left behind.
void copy_to_new(int in, const struct stat& s, const std::string& dst, const char* op,
                 const std::string& from, const std::string& to) {
    // A name of its own length (the target's may already be as long as names go), in the
    // pattern start-up's clean-up knows.
    std::string temp = directory_of(dst) + "/.COPY.TMP.XXXXXX";
    before_disk_change();
    // mkstemp writes the name it chose over the six X characters, so temp holds the real name from
    // here on. The file is open to its owner only until fchmod below.
    const int out = ::mkstemp(temp.data());
    if (out < 0) throw_host_fault(ErrorKind::Open, op, to, errno);
    // Held while written, so that start-up's clean-up of another copy leaves it alone.
    take_lock(out, LockRegion::InUse, LockMode::Exclusive, false);
    // The errno comes in by value, because close and unlink may change it before the fault is
    // thrown. It serves only while out is open; after the final close the descriptor must not be
    // closed again.
    auto give_up = [&](ErrorKind kind, const std::string& file, int err) {
        ::close(out);
        ::unlink(temp.c_str());
        throw_host_fault(kind, op, file, err);
    };
    char buf[1 << 16];
    std::uint64_t at = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) give_up(ErrorKind::Read, from, errno);
        if (n == 0) break;
        before_disk_change();
        // Writes go to an explicit offset, so at must grow by exactly the bytes read each time.
        if (!write_exact(out, buf, static_cast<std::size_t>(n), at)) give_up(ErrorKind::Write, to, errno);
        at += static_cast<std::uint64_t>(n);
    }
    const struct timespec times[2] = {s.st_atim, s.st_mtim};
    // The times are set after the last write, which would otherwise change them again. The mask
    // keeps the nine permission bits and drops set-user-ID and the like. The fsync precedes the
    // rename, so that dst does not name a file with unflushed contents.
    if (::fchmod(out, s.st_mode & 0777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)
        give_up(ErrorKind::Write, to, errno);
    // A close can still report a write error, so it is checked before the file gets its final
    // name.
    if (::close(out) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw_host_fault(ErrorKind::Write, op, to, err);
    }
    // An existing dst is detected here; copy with Existing::Refuse makes no earlier test for one
    // and relies on this fault.
    if (const int err = rename_no_replace(temp, dst); err != 0) {
        ::unlink(temp.c_str());
        if (err == EEXIST) fault(ErrorKind::Other, op, to, "File already exists", pc::dos_error::kFileExists);
        throw_host_fault(ErrorKind::Write, op, to, err);
    }
    sync_directory(directory_of(dst));
}

// An open source file (not a directory) with its status.
int open_source(const std::string& src, struct stat& s, const char* op, const std::string& from) {
    // The descriptor returned belongs to the caller, who must close it on failure paths too.
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw_host_fault(ErrorKind::Open, op, from, errno);
    // The host opens a directory for reading without complaint, so only the status can tell it
    // from a file.
    if (::fstat(in, &s) != 0 || S_ISDIR(s.st_mode)) {
        ::close(in);
        fault(ErrorKind::Open, op, from, "File not found", pc::dos_error::kFileNotFound);
    }
    return in;
}

// A target that names a directory stands for the source's name inside it.
std::string into_directory(const std::string& dst, const std::string& src) {
    struct stat d {};
    // With the source /d/A.TXT, the target /bak becomes /bak/A.TXT when /bak is a directory or a
    // link to one. A target that does not exist is returned unchanged.
    if (::stat(dst.c_str(), &d) == 0 && S_ISDIR(d.st_mode))
        return dst + (dst.back() == '/' ? "" : "/") + base_of(src);
    return dst;
}

// A target that names the source itself in other letters ("plain.txt" for Plain.TXT, which
// DOS's matching without regard to case finds): the host path of the source spelt as typed,
// or empty when the target is another file or the very spelling the source has.
std::string respelt(const std::string& src, const std::string& dst, std::string_view to) {
    // Equal host paths mean that both typed names were resolved to one file. For Plain.TXT and
    // C:\plain.txt the last part typed is plain.txt, which differs from the name on disk, so the
    // result is that directory plus /plain.txt.
    if (src != dst) return {};
    std::string typed = trim_blanks(to);
    while (!typed.empty() && (typed.back() == '\\' || typed.back() == '/')) typed.pop_back();
    const auto cut = typed.find_last_of("\\/:");
    if (cut != std::string::npos) typed.erase(0, cut + 1);
    if (typed.empty() || typed == "." || typed == ".." || typed == base_of(dst)) return {};
    return directory_of(dst) + "/" + typed;
}

// Gives the file `src` the spelling `respelt`. A file system that ignores case itself sees
// the new spelling as taken (by the file itself) and is asked for a plain rename instead.
int rename_spelling(const std::string& src, const std::string& respelt) {
    int err = rename_no_replace(src, respelt);
    struct stat a {}, b {};
    // Device and inode must agree before the plain rename, which would replace whatever holds the
    // new name. If a different file has that spelling, EEXIST stands and the file is kept.
    if (err == EEXIST && ::lstat(src.c_str(), &a) == 0 && ::lstat(respelt.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        before_disk_change();
        err = ::rename(src.c_str(), respelt.c_str()) == 0 ? 0 : errno;
    }
    if (err == 0) sync_directory(directory_of(respelt));
    return err;
}

// Compares device and inode instead of paths, so a hard link or symbolic link to the source is
// recognised as the source. A dst that does not exist is never the same file.
bool same_file(const struct stat& s, const std::string& dst) {
    struct stat d {};
    return ::stat(dst.c_str(), &d) == 0 && d.st_dev == s.st_dev && d.st_ino == s.st_ino;
}

}  // namespace

FileServices::FileServices(Resolver resolve) : resolve_(std::move(resolve)) {}

std::string FileServices::host(std::string_view name, const char* operation) const {
    std::string n = trim_blanks(name);
    if (n.empty()) fault(ErrorKind::Open, operation, n, "File name missing", 2);
    int code = 0;
    auto p = resolve_(n, code);
    // When no path comes back, code 15 is reported as an invalid drive and other codes as a path
    // not found, with 3 standing in for a code still at 0.
    if (!p) fault(ErrorKind::Open, operation, n, code == 15 ? "Invalid drive" : "Path not found", code ? code : 3);
    return *p;
}

std::string FileServices::target(std::string_view name, const char* operation) const {
    const std::string n = trim_blanks(name);
    // A blank name skips this check so that host() can report it as missing.
    if (!n.empty() && !pc::dos_file_name_allowed(n))
        fault(ErrorKind::Other, operation, n, "Invalid file name", pc::dos_error::kPathNotFound);
    return host(name, operation);
}

std::string FileServices::source(std::string_view name, const char* operation) const {
    std::string p = host(name, operation);
    struct stat st {};
    // A name with * or ? passes only if the resolved path exists literally; lstat lets a broken
    // link count as existing.
    if (has_wildcard(trim_blanks(name)) && ::lstat(p.c_str(), &st) != 0)
        fault(ErrorKind::Other, operation, trim_blanks(name), "Wildcards are not allowed here",
              pc::dos_error::kFileNotFound);
    return p;
}

bool FileServices::exists(std::string_view name) const {
    std::string n = trim_blanks(name);
    if (n.empty()) return false;
    int code = 0;
    auto p = resolve_(n, code);
    struct stat st {};
    // A path that exists is settled here, wildcards or not, and a directory yields false.
    if (p && ::stat(p->c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    const auto cut = n.find_last_of("\\:");
    const std::string mask = cut == std::string::npos ? n : n.substr(cut + 1);
    if (!has_wildcard(mask)) return false;
    // "X.*" in the current directory; "C:*.*", "C:\\*.*", "\\DOS\\*.*" as the DOS layer reads
    // the part before the mask.
    std::string dir_name = cut == std::string::npos ? "." : n.substr(0, cut + 1);
    if (dir_name.size() > 1 && dir_name.back() == '\\' && dir_name[dir_name.size() - 2] != ':')
        dir_name.pop_back();
    auto dir = resolve_(dir_name, code);
    if (!dir) return false;
    DIR* d = ::opendir(dir->c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (!pc::dos_wildcard_match(mask, e->d_name)) continue;
        const std::string full = *dir + (dir->back() == '/' ? "" : "/") + e->d_name;
        // stat follows links, so a link to a file counts and a broken one does not. One match that
        // is not a directory is enough.
        if (::stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

void FileServices::rename(std::string_view from, std::string_view to) {
    std::string src = source(from, "RENAME"), dst = target(to, "RENAME");
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0) throw_host_fault(ErrorKind::Open, "RENAME", trim_blanks(from), errno);
    // This must come before the test for an existing target: when only the letter case changes,
    // dst is the source itself and would be refused as already there.
    if (const std::string spelt = respelt(src, dst, to); !spelt.empty()) {
        if (const int err = rename_spelling(src, spelt); err != 0)
            throw_host_fault(err == EEXIST ? ErrorKind::Other : ErrorKind::Write, "RENAME", trim_blanks(to), err);
        return;
    }
    if (::lstat(dst.c_str(), &st) == 0) fault(ErrorKind::Other, "RENAME", trim_blanks(to), "File already exists", 80);
    if (const int err = rename_no_replace(src, dst); err != 0) {
        // A rename cannot cross file systems; move starts again from the names as typed and copies
        // the contents.
        if (err == EXDEV) {
            move(from, to);
            return;
        }
        throw_host_fault(err == EEXIST ? ErrorKind::Other : ErrorKind::Write, "RENAME", trim_blanks(to), err);
    }
}

void FileServices::copy(std::string_view from, std::string_view to, Existing existing) {
    const std::string src = source(from, "COPY");
    const std::string shown_from = trim_blanks(from), shown_to = trim_blanks(to);
    struct stat s {};
    const std::string to_host = target(to, "COPY");
    const int in = open_source(src, s, "COPY", shown_from);
    const std::string dst = into_directory(to_host, src);
    // Tested after into_directory, so that copying /d/A.TXT to the directory /d is caught as well.
    if (same_file(s, dst)) {
        ::close(in);
        fault(ErrorKind::Other, "COPY", shown_to, "File cannot be copied onto itself", 5);
    }
    try {
        // Under Refuse the new file takes the permissions of the source; a replacement keeps those
        // of the file it replaces.
        if (existing == Existing::Refuse) {
            copy_to_new(in, s, dst, "COPY", shown_from, shown_to);
        } else {
            ReplacementFile out(dst, "COPY", shown_to);
            char buf[1 << 16];
            for (;;) {
                ssize_t n = ::read(in, buf, sizeof buf);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw_host_fault(ErrorKind::Read, "COPY", shown_from, errno);
                }
                if (n == 0) break;
                out.write(buf, static_cast<std::size_t>(n));
            }
            // A throw before this point leaves the old target in place, and the destructor of out
            // removes the temporary file.
            out.commit();
            // The replacement carries the time of copying, so the source's times are put on it by
            // path once it has its name.
            const struct timespec times[2] = {s.st_atim, s.st_mtim};
            ::utimensat(AT_FDCWD, dst.c_str(), times, 0);
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void FileServices::move(std::string_view from, std::string_view to) {
    const std::string src = source(from, "MOVE");
    const std::string shown_from = trim_blanks(from), shown_to = trim_blanks(to);
    struct stat s {};
    const std::string to_host = target(to, "MOVE");
    if (const std::string spelt = respelt(src, to_host, to); !spelt.empty()) {
        if (const int err = rename_spelling(src, spelt); err != 0)
            throw_host_fault(err == EEXIST ? ErrorKind::Other : ErrorKind::Write, "MOVE", shown_to, err);
        return;
    }
    // Opening comes before the rename is tried, so a directory is refused here, and the open file
    // is ready if the contents must be copied.
    const int in = open_source(src, s, "MOVE", shown_from);
    const std::string dst = into_directory(to_host, src);
    struct stat d {};
    if (same_file(s, dst)) {
        ::close(in);
        fault(ErrorKind::Other, "MOVE", shown_to, "File cannot be moved onto itself", 5);
    }
    // lstat also sees a broken link as a name already taken.
    if (::lstat(dst.c_str(), &d) == 0) {
        ::close(in);
        fault(ErrorKind::Other, "MOVE", shown_to, "File already exists", pc::dos_error::kFileExists);
    }
    const int err = rename_no_replace(src, dst);
    if (err == 0) {
        ::close(in);
        sync_directory(directory_of(dst));
        return;
    }
    // Only EXDEV goes on to the copy below. ENOENT is reported against the source name, other
    // errors against the target.
    if (err != EXDEV) {
        ::close(in);
        throw_host_fault(err == EEXIST ? ErrorKind::Other : ErrorKind::Write, "MOVE",
                         err == ENOENT ? shown_from : shown_to, err);
    }
    try {
        copy_to_new(in, s, dst, "MOVE", shown_from, shown_to);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    // The copy is flushed and named by now, so a crash before the unlink leaves both files rather
    // than neither.
    before_disk_change();
    if (::unlink(src.c_str()) != 0) {
        // The source stays; so that nothing is doubled, the copy goes again.
        const int unlink_err = errno;
        before_disk_change();
        ::unlink(dst.c_str());
        throw_host_fault(ErrorKind::Write, "MOVE", shown_from, unlink_err);
    }
    // copy_to_new flushed the target's directory; the removal of the old name is in the source's
    // directory.
    sync_directory(directory_of(src));
}

void FileServices::erase(std::string_view name) {
    std::string p = source(name, "ERASE");
    struct stat st {};
    // lstat looks at the name itself, so erasing a symbolic link removes the link and leaves its
    // target, and a broken link can be erased too.
    if (::lstat(p.c_str(), &st) != 0) throw_host_fault(ErrorKind::Open, "ERASE", trim_blanks(name), errno);
    if (S_ISDIR(st.st_mode)) fault(ErrorKind::Other, "ERASE", trim_blanks(name), "Access denied", 5);
    before_disk_change();
    if (::unlink(p.c_str()) != 0) throw_host_fault(ErrorKind::Write, "ERASE", trim_blanks(name), errno);
}

std::string FileServices::read_text(std::string_view name, std::uint64_t limit,
                                    const std::string& too_large) const {
    std::string n = trim_blanks(name);
    int code = 0;
    auto p = n.empty() ? std::nullopt : resolve_(n, code);
    // A blank name or one that cannot be resolved reads as empty text, just as a missing file
    // does; a file that is there but cannot be opened raises a fault of kind Read.
    if (!p) return {};
    WholeFileRead how("MEMOREAD", n, limit);
    how.open_kind = ErrorKind::Read;
    how.missing_is_empty = true;
    how.too_large = too_large;
    return read_whole_file(*p, how);
}

void FileServices::write_text(std::string_view name, std::string_view text) {
    std::string p = host(name, "MEMOWRIT");
    ReplacementFile out(p, "MEMOWRIT", trim_blanks(name));
    out.write(text);
    out.commit();
}

bool FileServices::try_write_text(std::string_view name, std::string_view text, RuntimeError* error) {
    try {
        write_text(name, text);
        return true;
    } catch (const RuntimeFault& f) {
        // Only a RuntimeFault becomes false; other exceptions pass through. The caller may give a
        // null error to ignore the details.
        if (error) *error = f.error();
        return false;
    }
}

std::string FileServices::temporary_name(std::string_view name) const {
    static std::mt19937 random{std::random_device{}()};
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string n = trim_blanks(name);
    const auto cut = n.find_last_of("\\/:");
    const std::string place = cut == std::string::npos ? std::string() : n.substr(0, cut + 1);
    const std::string base = cut == std::string::npos ? n : n.substr(cut + 1);
    for (;;) {
        // C:\DATA\ZEL01.DBF gives a name such as C:\DATA\.ZEL01.DBF.Ab12Cd, in the same directory,
        // so that publish can rename it without crossing file systems, and in the form
        // own_temporary accepts.
        std::string candidate = place + "." + base + ".";
        for (int i = 0; i < 6; ++i) candidate += kLetters[random() % kLetters.size()];
        int code = 0;
        auto p = resolve_(candidate, code);
        struct stat st {};
        // The name is only free at this moment, since nothing is created. A candidate that cannot
        // be resolved is returned too, which keeps the loop from running for ever on a bad path.
        if (!p || ::lstat(p->c_str(), &st) != 0) return candidate;
    }
}

bool FileServices::publish(std::string_view temporary, std::string_view name) {
    const std::string src = host(temporary, "CREATE"), dst = host(name, "CREATE");
    const int err = rename_no_replace(src, dst);
    if (err == 0) return true;
    // An existing name is an expected outcome: the temporary file is discarded and false tells the
    // caller that the other file stays. After other errors the temporary file is left where it is.
    if (err != EEXIST) throw_host_fault(ErrorKind::Write, "CREATE", trim_blanks(name), err);
    before_disk_change();
    ::unlink(src.c_str());
    return false;
}

std::vector<std::string> FileServices::remove_stale_files(std::string_view directory,
                                                          std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    int code = 0;
    const auto here = resolve_(directory, code);
    if (!here) return removed;
    DIR* dir = ::opendir(here->c_str());
    if (!dir) return removed;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (!own_temporary(n) && !same_name(n, "TEMPLATE.DBF")) continue;
        const std::string p = *here + "/" + n;
        // O_RDWR is needed because an exclusive fcntl lock requires a descriptor open for writing.
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from waiting on a
        // special file.
        const int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held by a copy that is writing or using it, or too young to tell: left alone.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           now - st.st_mtime >= min_age.count() &&
                           take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false);
        // The lock is asked for last, after the file type and age have passed, and is held until
        // the close below, so the name is removed while no other open file holds InUse.
        if (stale) {
            before_disk_change();
            if (::unlink(p.c_str()) == 0) removed.push_back(n);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace tessaro::platform
