// The built-in BACKUP and RESTORE: one tar archive (written and read with libarchive) on the
// destination drive, so that ordinary tools open it as well. The archive is in the GNU tar
// form, which keeps host names byte for byte whatever their length or encoding and needs no
// character-set conversion (the system runs in the C locale); RESTORE reads POSIX archives too.
//
// Keeping data safe:
// - BACKUP writes a temporary file beside the archive and renames it into place only when it is
//   complete (or when the user stopped the run, with the files done so far). A member whose
//   file cannot be read to its end is taken out again: the archive is cut back to where that
//   member began and a fresh writer carries on from there, so no member is ever half there.
// - RESTORE writes each file to a temporary name in its directory, flushes it and renames it
//   over the old one; a file newer than the archived copy is replaced only when the user says
//   so. Member names are checked before anything is written: only plain files on relative
//   paths with no "." or ".." step are restored.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "pc/dos.h"
#include "platform/commands/archive.h"
#include "platform/commands/command_text.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

using namespace commands_detail;

namespace {

constexpr std::size_t kChunk = 1 << 16;
// Files at least this large show how far they have got.
constexpr std::uint64_t kShowPercentFrom = 1 << 20;

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool same_no_case(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

std::string plural(std::uint64_t n, const char* word) {
    return grouped(n) + " " + word + (n == 1 ? "" : "s");
}

// A file pattern as the two programs take it: the drive, the directory as its steps
// below the drive's root, and the mask of file names.
struct FilePattern {
    char drive = 0;
    std::vector<std::string> steps;
    std::string mask = "*.*";
    // The mask is one name that is no directory now; restoring, it may be a directory the
    // archive holds.
    bool mask_may_be_directory = false;
};

std::string dos_directory(const FilePattern& f) {
    std::string p = std::string(1, f.drive) + ":\\";
    for (std::size_t i = 0; i < f.steps.size(); ++i) p += (i ? "\\" : "") + f.steps[i];
    return p;
}

std::string shown_path(const std::vector<std::string>& steps, std::string_view name) {
    std::string p;
    for (const auto& s : steps) p += "\\" + shown_name(s);
    return p + "\\" + shown_name(name);
}

bool is_directory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lexically, against the drive's current directory: "C:\DOS\*.COM", "C:\", "C:", "\WP", "X.TXT".
// The last step is a mask when it holds a wildcard, or when it names no existing directory
// (one file); a pattern ending in "\" or naming a directory means all its files.
std::optional<FilePattern> parse_pattern(const pc::Dos& dos, std::string_view text) {
    FilePattern f;
    std::string s(text);
    if (s.size() >= 2 && s[1] == ':') {
        f.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        s.erase(0, 2);
    } else {
        f.drive = dos.current_drive();
    }
    if (!dos.drive_valid(f.drive)) return std::nullopt;
    std::vector<std::string> steps;
    if (s.empty() || s[0] != '\\') {
        const std::string cur = dos.current_directory(f.drive);
        std::size_t at = 0;
        while (at < cur.size()) {
            std::size_t e = cur.find('\\', at);
            if (e == std::string::npos) e = cur.size();
            if (e > at) steps.push_back(cur.substr(at, e - at));
            at = e + 1;
        }
    }
    const bool ends_in_separator = !s.empty() && s.back() == '\\';
    std::vector<std::string> given;
    std::size_t at = 0;
    while (at <= s.size()) {
        std::size_t e = s.find('\\', at);
        if (e == std::string::npos) e = s.size();
        given.push_back(s.substr(at, e - at));
        at = e + 1;
    }
    std::optional<std::string> last;
    if (!ends_in_separator && !given.empty() && !given.back().empty()) {
        last = given.back();
        given.pop_back();
    }
    for (const auto& g : given) {
        if (g.empty() || g == ".") continue;
        if (g == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(g);
    }
    if (last) {
        if (*last == ".." || *last == ".") {
            if (*last == ".." && !steps.empty()) steps.pop_back();
        } else if (has_wildcard(*last)) {
            f.mask = *last;
        } else {
            FilePattern probe = f;
            probe.steps = steps;
            probe.steps.push_back(*last);
            auto host = dos.to_host(dos_directory(probe));
            if (host && is_directory(*host)) {
                steps.push_back(*last);
            } else {
                f.mask = *last;
                f.mask_may_be_directory = true;
            }
        }
    }
    f.steps = std::move(steps);
    return f;
}

// The steps of a host path below a drive's root, spelt as the host spells them.
std::optional<std::vector<std::string>> steps_below(const std::string& root, const std::string& host) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::string rest;
    if (r == "/") {
        rest = host;
    } else if (host == r) {
        rest.clear();
    } else if (host.size() > r.size() && host.compare(0, r.size(), r) == 0 && host[r.size()] == '/') {
        rest = host.substr(r.size());
    } else {
        return std::nullopt;
    }
    std::vector<std::string> steps;
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t e = rest.find('/', at);
        if (e == std::string::npos) e = rest.size();
        if (e > at) steps.push_back(rest.substr(at, e - at));
        at = e + 1;
    }
    return steps;
}

// Asks a yes/no question; nullopt when the user stops the run instead.
std::optional<bool> ask(BuiltInConsole& console, const std::string& question) {
    console.write(question);
    for (;;) {
        const int k = console.wait_key();
        if (k == 'Y' || k == 'y' || k == 'N' || k == 'n') {
            console.write(std::string(1, static_cast<char>(std::toupper(k))) + kEol);
            return k == 'Y' || k == 'y';
        }
        if (k == 27 || k == 3) {
            console.write(kEol);
            return std::nullopt;
        }
    }
}

// How far a large file has got, written over itself at the end of its line.
class PercentShown {
public:
    PercentShown(BuiltInConsole& console, std::uint64_t size) : console_(console), size_(size) {}
    ~PercentShown() {
        if (shown_ >= 0) console_.write("\b\b\b\b    ");
    }
    void at(std::uint64_t done) {
        if (size_ < kShowPercentFrom) return;
        const int p = static_cast<int>(done * 100 / size_);
        if (p == shown_) return;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%3d%%", shown_ >= 0 ? "\b\b\b\b" : "", p);
        console_.write(buf);
        shown_ = p;
    }

private:
    BuiltInConsole& console_;
    std::uint64_t size_;
    int shown_ = -1;
};

// ---------------------------------------------------------------------------------- BACKUP --

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The temporary archive file and the libarchive writer on it. The writer passes every byte
// straight to the file (no blocking), so the file's length is always where the next member
// starts, and a member can be cut off again.
class ArchiveOut {
public:
    ~ArchiveOut() {
        discarding_ = true;  // whatever the writer still has to say is not wanted
        writer_.reset();
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    bool create(const std::string& directory) {
        std::string t = directory + (directory.back() == '/' ? "" : "/") + ".BACKUP.TAR.XXXXXX";
        fd_ = ::mkstemp(t.data());
        if (fd_ < 0) {
            err_ = errno;
            return false;
        }
        temp_ = t;
        // Held while written, so that start-up's clean-up of another copy leaves it alone.
        take_lock(fd_, LockRegion::InUse, LockMode::Exclusive, false);
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        return start_writer();
    }

    bool is_temp(const struct stat& st) const { return st.st_dev == dev_ && st.st_ino == ino_; }
    archive* writer() { return writer_.get(); }
    std::uint64_t offset() const { return offset_; }
    int error() const { return err_; }

    // Takes the member begun at `start` out again and starts a fresh writer there. The old
    // writer is closed properly (so that it frees all it holds) with its last words thrown away.
    bool cut_back(std::uint64_t start) {
        discarding_ = true;
        archive_write_close(writer_.get());
        writer_.reset();
        discarding_ = false;
        if (::ftruncate(fd_, static_cast<off_t>(start)) != 0) {
            err_ = errno;
            return false;
        }
        offset_ = start;
        return start_writer();
    }

    // Ends the archive and puts it in place of `target`.
    bool commit(const std::string& target) {
        if (archive_write_close(writer_.get()) != ARCHIVE_OK) {
            if (!err_) err_ = EIO;
            return false;
        }
        writer_.reset();
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0 || ::close(fd_) != 0) {
            err_ = errno;
            fd_ = -1;
            return false;
        }
        fd_ = -1;
        if (::rename(temp_.c_str(), target.c_str()) != 0) {
            err_ = errno;
            return false;
        }
        temp_.clear();
        sync_directory(directory_of(target));
        return true;
    }

private:
    static la_ssize_t write_cb(archive*, void* self, const void* data, size_t n) {
        auto* out = static_cast<ArchiveOut*>(self);
        if (out->discarding_) return static_cast<la_ssize_t>(n);
        if (!write_exact(out->fd_, data, n, out->offset_)) {
            out->err_ = errno;
            return -1;
        }
        out->offset_ += n;
        return static_cast<la_ssize_t>(n);
    }

    bool start_writer() {
        writer_.reset(archive_write_new());
        archive* a = writer_.get();
        if (!a || archive_write_set_format_gnutar(a) != ARCHIVE_OK ||
            archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK ||
            archive_write_open(a, this, nullptr, write_cb, nullptr) != ARCHIVE_OK) {
            if (!err_) err_ = EIO;
            return false;
        }
        return true;
    }

    std::unique_ptr<archive, ArchiveDeleter> writer_;
    int fd_ = -1;
    std::string temp_;
    std::uint64_t offset_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int err_ = 0;
    bool discarding_ = false;
};

class Backup {
public:
    Backup(BuiltInConsole& console, ArchiveOut& out, const std::string& mask, bool subdirectories)
        : console_(console), out_(out), mask_(mask), subdirectories_(subdirectories) {}

    // Walks the directory `fd` (steps: its path below the root). False when the run ends
    // (stopped, or the archive could not be written).
    bool walk(int fd, std::vector<std::string>& steps, dev_t device) {
        std::vector<std::pair<std::string, bool>> names;  // name, is a directory
        if (!list(fd, names)) {
            console_.write("Cannot read " + shown_path(steps, "") + kEol);
            ++outcome.failed;
            return true;
        }
        for (const auto& [name, dir] : names) {
            if (dir || !dos_wildcard_match_name(name)) continue;
            if (!file(fd, steps, name)) return false;
        }
        if (!subdirectories_) return true;
        for (const auto& [name, dir] : names) {
            if (!dir) continue;
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (sub < 0 || ::fstat(sub, &st) != 0 || st.st_dev != device) {
                if (sub >= 0) ::close(sub);
                continue;
            }
            steps.push_back(name);
            const bool go_on = walk(sub, steps, device);
            steps.pop_back();
            ::close(sub);
            if (!go_on) return false;
        }
        return true;
    }

    BuiltInOutcome outcome;
    bool write_failed = false;
    std::optional<struct stat> skip;  // the archive being replaced, never backed up itself

private:
    bool dos_wildcard_match_name(const std::string& name) const {
        return pc::dos_wildcard_match(mask_, name);
    }

    static bool list(int fd, std::vector<std::pair<std::string, bool>>& names) {
        const int d2 = ::dup(fd);
        DIR* d = d2 >= 0 ? ::fdopendir(d2) : nullptr;
        if (!d) {
            if (d2 >= 0) ::close(d2);
            return false;
        }
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            struct stat st {};
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) names.emplace_back(n, S_ISDIR(st.st_mode));
        }
        ::closedir(d);
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            const std::string ua = upper(a.first), ub = upper(b.first);
            return ua != ub ? ua < ub : a.first < b.first;
        });
        return true;
    }

    // Archives one file; false when the run ends.
    bool file(int dirfd, const std::vector<std::string>& steps, const std::string& name) {
        if (console_.stop_requested()) return stop();
        const int in = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (in >= 0) ::close(in);
            console_.write(shown_path(steps, name) + "  cannot be read" + kEol);
            ++outcome.failed;
            return true;
        }
        if (out_.is_temp(st) || (skip && skip->st_dev == st.st_dev && skip->st_ino == st.st_ino)) {
            ::close(in);
            return true;
        }
        console_.write(shown_path(steps, name));
        std::string member;
        for (const auto& s : steps) member += s + "/";
        member += name;

        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), st.st_mode & 07777);
        archive_entry_set_size(entry.get(), st.st_size);
        archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_set_uid(entry.get(), st.st_uid);
        archive_entry_set_gid(entry.get(), st.st_gid);

        const std::uint64_t start = out_.offset();
        if (archive_write_header(out_.writer(), entry.get()) < ARCHIVE_WARN) {
            ::close(in);
            return write_failure();
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        std::uint64_t done = 0;
        std::string buf(kChunk, '\0');
        bool short_read = false, stopped = false;
        {
            PercentShown percent(console_, size);
            while (done < size) {
                if (console_.stop_requested()) {
                    stopped = true;
                    break;
                }
                const ssize_t got = ::read(in, buf.data(), std::min<std::uint64_t>(kChunk, size - done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    short_read = true;
                    break;
                }
                if (archive_write_data(out_.writer(), buf.data(), static_cast<size_t>(got)) < 0) {
                    ::close(in);
                    return write_failure();
                }
                done += static_cast<std::uint64_t>(got);
                percent.at(done);
            }
        }
        ::close(in);
        if (stopped || short_read) {
            if (!out_.cut_back(start)) return write_failure();
            if (stopped) {
                console_.write(kEol);
                return stop();
            }
            console_.write("  could not be read to its end" + std::string(kEol));
            ++outcome.failed;
            return true;
        }
        if (archive_write_finish_entry(out_.writer()) < ARCHIVE_WARN) return write_failure();
        console_.write(kEol);
        ++outcome.files;
        outcome.bytes += size;
        return true;
    }

    bool stop() {
        outcome.stopped = true;
        return false;
    }
    bool write_failure() {
        write_failed = true;
        return false;
    }

    BuiltInConsole& console_;
    ArchiveOut& out_;
    std::string mask_;
    bool subdirectories_;
};

BuiltInOutcome failed(BuiltInConsole& console, const std::string& message) {
    console.write(message + kEol);
    BuiltInOutcome o;
    o.exit_status = 2;
    return o;
}

// The two parameters and the one switch both programs take; an error text when they are not.
std::optional<std::string> check_arguments(const Arguments& a, bool& subdirectories) {
    subdirectories = false;
    for (const auto& s : a.switches) {
        if (s == "S")
            subdirectories = true;
        else
            return "Invalid switch - /" + s;
    }
    if (a.words.size() < 2) return std::string("Required parameter missing");
    if (a.words.size() > 2) return std::string("Too many parameters - ") + a.words[2];
    return std::nullopt;
}

// The directory a drive parameter ("A:", "A:\SAVE") names, as a host path.
std::optional<std::string> drive_directory(const pc::Dos& dos, const std::string& word, char& drive) {
    auto pattern = parse_pattern(dos, word.size() == 2 && word[1] == ':' ? word + "\\" : word);
    if (!pattern) return std::nullopt;
    drive = pattern->drive;
    if (pattern->mask != "*.*") pattern->steps.push_back(pattern->mask);  // names a directory, not files
    auto host = dos.to_host(dos_directory(*pattern));
    if (!host || !is_directory(*host)) return std::nullopt;
    return host;
}

// "A:\BACKUP.TAR" for the archive in a drive's directory.
std::string archive_dos_name(const pc::Dos& dos, char drive, const std::string& dir_host) {
    std::string name = std::string(1, drive) + ":";
    if (auto steps = steps_below(dos.drives().at(drive), dir_host))
        for (const auto& s : *steps) name += "\\" + s;
    return name + "\\" + std::string(kBackupArchive);
}

std::string host_error(int err) { return err == ENOSPC ? "Disk full" : std::strerror(err); }

// ---------------------------------------------------------------------------------- RESTORE --

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// A member's name as steps; nullopt when it is not one to restore (absolute, "." or "..",
// a backslash inside a step).
std::optional<std::vector<std::string>> member_steps(std::string_view name) {
    while (name.size() >= 2 && name.substr(0, 2) == "./") name.remove_prefix(2);
    if (name.empty() || name[0] == '/') return std::nullopt;
    std::vector<std::string> steps;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t e = name.find('/', at);
        if (e == std::string_view::npos) e = name.size();
        const std::string_view step = name.substr(at, e - at);
        at = e + 1;
        if (step.empty() && at > name.size()) break;  // a trailing slash
        if (step.empty() || step == "." || step == ".." || step.find('\\') != std::string_view::npos)
            return std::nullopt;
        steps.emplace_back(step);
    }
    if (steps.empty()) return std::nullopt;
    return steps;
}

bool selected(const FilePattern& target, bool subdirectories, const std::vector<std::string>& steps) {
    if (target.mask_may_be_directory) {
        FilePattern as_directory = target;
        as_directory.steps.push_back(target.mask);
        as_directory.mask = "*.*";
        as_directory.mask_may_be_directory = false;
        if (selected(as_directory, subdirectories, steps)) return true;
    }
    const std::size_t dirs = steps.size() - 1;
    if (dirs < target.steps.size() || (!subdirectories && dirs != target.steps.size())) return false;
    for (std::size_t i = 0; i < target.steps.size(); ++i)
        if (!same_no_case(steps[i], target.steps[i])) return false;
    return pc::dos_wildcard_match(target.mask, steps.back());
}

class Restore {
public:
    Restore(pc::Dos& dos, BuiltInConsole& console, archive* reader, char drive)
        : dos_(dos), console_(console), reader_(reader), drive_(drive) {}

    // Restores the current member; false when the run ends.
    bool member(const std::vector<std::string>& steps, archive_entry* entry) {
        const std::vector<std::string> dirs(steps.begin(), steps.end() - 1);
        const std::string& name = steps.back();
        const std::string shown = shown_path(dirs, name);
        // The directories on the way, made where missing.
        std::string dos_path = std::string(1, drive_) + ":";
        for (const auto& d : dirs) {
            dos_path += "\\" + d;
            if (!dos_.exists(dos_path) && dos_.make_directory(dos_path)) {
                console_.write(shown + "  cannot be restored: its directory cannot be made" + kEol);
                ++outcome.failed;
                return true;
            }
        }
        auto host = dos_.to_host(dos_path + "\\" + name);
        if (!host) {
            console_.write(shown + "  cannot be restored" + kEol);
            ++outcome.failed;
            return true;
        }
        const std::time_t archived = archive_entry_mtime(entry);
        struct stat st {};
        if (::lstat(host->c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                console_.write(shown + "  not restored: not a plain file there" + kEol);
                ++outcome.failed;
                return true;
            }
            if (st.st_mtim.tv_sec > archived) {
                auto yes = ask(console_, shown + " is newer than the backup copy. Replace it (Y/N)? ");
                if (!yes) return stop();
                if (!*yes) return true;
            }
        }
        console_.write(shown);
        return write(*host, entry, shown);
    }

    BuiltInOutcome outcome;

private:
    bool write(const std::string& host, archive_entry* entry, const std::string& shown) {
        const std::string dir = directory_of(host);
        // A name of its own length: the file's own name may already be as long as names go.
        std::string temp = dir + (dir.back() == '/' ? "" : "/") + ".RESTORE.TMP.XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return fail(shown, errno, false);
        // Held while written, so that start-up's clean-up of another copy leaves it alone.
        take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false);
        const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
        std::uint64_t done = 0;
        std::string buf(kChunk, '\0');
        bool stopped = false;
        {
            PercentShown percent(console_, size);
            for (;;) {
                if (console_.stop_requested()) {
                    stopped = true;
                    break;
                }
                const la_ssize_t got = archive_read_data(reader_, buf.data(), buf.size());
                if (got == 0) break;
                if (got < 0) {
                    ::close(fd);
                    ::unlink(temp.c_str());
                    console_.write("  the backup archive is damaged" + std::string(kEol));
                    ++outcome.failed;
                    outcome.exit_status = 2;
                    return false;
                }
                if (!write_exact(fd, buf.data(), static_cast<std::size_t>(got), done)) {
                    const int err = errno;
                    ::close(fd);
                    ::unlink(temp.c_str());
                    return fail(shown, err, true);
                }
                done += static_cast<std::uint64_t>(got);
                percent.at(done);
            }
        }
        if (stopped) {
            ::close(fd);
            ::unlink(temp.c_str());
            console_.write(kEol);
            return stop();
        }
        mode_t mode = archive_entry_perm(entry) & 0777;
        if (mode == 0) mode = 0644;
        const long nsec = archive_entry_mtime_nsec(entry);
        const struct timespec times[2] = {{0, UTIME_NOW}, {archive_entry_mtime(entry), nsec}};
        if (::fchmod(fd, mode) != 0 || ::futimens(fd, times) != 0 || ::fsync(fd) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(shown, err, true);
        }
        if (::close(fd) != 0 || ::rename(temp.c_str(), host.c_str()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return fail(shown, err, true);
        }
        sync_directory(dir);
        console_.write(kEol);
        ++outcome.files;
        outcome.bytes += done;
        return true;
    }

    // A file that could not be written: reported; a full disk ends the run.
    bool fail(const std::string& shown, int err, bool name_written) {
        console_.write((name_written ? std::string() : shown) + "  cannot be restored: " +
                       host_error(err) + kEol);
        ++outcome.failed;
        if (err == ENOSPC) {
            outcome.exit_status = 2;
            return false;
        }
        return true;
    }

    bool stop() {
        outcome.stopped = true;
        return false;
    }

    pc::Dos& dos_;
    BuiltInConsole& console_;
    archive* reader_;
    char drive_;
};

}  // namespace

BuiltInOutcome backup_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console) {
    const Arguments a = split_arguments(arguments);
    bool subdirectories = false;
    if (auto error = check_arguments(a, subdirectories)) return failed(console, *error);
    auto source = parse_pattern(dos, a.words[0]);
    if (!source) return failed(console, "Invalid drive specification");
    char target_drive = 0;
    auto target_dir = drive_directory(dos, a.words[1], target_drive);
    if (!target_dir) return failed(console, "Invalid target - " + a.words[1]);
    if (target_drive == source->drive)
        return failed(console, "Source and target drives are the same");
    auto source_host = dos.to_host(dos_directory(*source));
    if (!source_host || !is_directory(*source_host)) return failed(console, "Invalid path - " + a.words[0]);
    auto steps = steps_below(dos.drives().at(source->drive), *source_host);
    if (!steps) return failed(console, "Invalid path - " + a.words[0]);
    const std::string target_name = archive_dos_name(dos, target_drive, *target_dir);
    auto archive_host = dos.to_host(target_name);
    if (!archive_host) return failed(console, "Invalid target - " + a.words[1]);

    const int root = ::open(source_host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat root_st {};
    if (root < 0 || ::fstat(root, &root_st) != 0) {
        if (root >= 0) ::close(root);
        return failed(console, "Invalid path - " + a.words[0]);
    }
    ArchiveOut out;
    if (!out.create(*target_dir)) {
        ::close(root);
        return failed(console, "Cannot write to " + target_name + ": " + host_error(out.error()));
    }
    console.write(std::string(kEol) + "Backing up " + shown_name(dos_directory(*source)) +
                  (source->steps.empty() ? "" : "\\") + shown_name(source->mask) + " to " +
                  target_name + kEol + kEol);
    Backup backup(console, out, source->mask, subdirectories);
    struct stat old {};
    if (::lstat(archive_host->c_str(), &old) == 0) backup.skip = old;
    backup.walk(root, *steps, root_st.st_dev);
    ::close(root);

    BuiltInOutcome o = backup.outcome;
    if (backup.write_failed) {
        console.write(std::string(kEol) + kEol + "Backup failed: " + host_error(out.error()) +
                      ". " + target_name + " is as it was." + kEol);
        o.exit_status = 2;
        return o;
    }
    if (o.files == 0) {
        // Nothing to keep: an older archive stays as it was.
        console.write(std::string(kEol) +
                      (o.stopped ? "Stopped before any file was backed up." : "No files were found to back up.") +
                      kEol);
        o.exit_status = o.failed ? 2 : 1;
        return o;
    }
    if (!out.commit(*archive_host)) {
        console.write(std::string(kEol) + "Backup failed: " + host_error(out.error()) + ". " +
                      target_name + " is as it was." + kEol);
        o.exit_status = 2;
        return o;
    }
    console.write(std::string(kEol) + (o.stopped ? "Stopped. " : "") + plural(o.files, "file") +
                  " (" + plural(o.bytes, "byte") + ") backed up to " + target_name + "." + kEol);
    if (o.failed) console.write(plural(o.failed, "file") + " could not be backed up." + kEol);
    o.exit_status = o.stopped ? 1 : o.failed ? 2 : 0;
    return o;
}

BuiltInOutcome restore_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console) {
    const Arguments a = split_arguments(arguments);
    bool subdirectories = false;
    if (auto error = check_arguments(a, subdirectories)) return failed(console, *error);
    char source_drive = 0;
    auto source_dir = drive_directory(dos, a.words[0], source_drive);
    if (!source_dir) return failed(console, "Invalid source - " + a.words[0]);
    auto target = parse_pattern(dos, a.words[1]);
    if (!target) return failed(console, "Invalid drive specification");
    if (target->drive == source_drive) return failed(console, "Source and target drives are the same");
    const std::string archive_name = archive_dos_name(dos, source_drive, *source_dir);
    auto archive_host = dos.to_host(archive_name);
    struct stat st {};
    if (!archive_host || ::stat(archive_host->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failed(console, "No backup archive " + archive_name + " found");

    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    if (!reader || archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        archive_read_open_filename(reader.get(), archive_host->c_str(), kChunk) != ARCHIVE_OK)
        return failed(console, "Cannot read " + archive_name);

    console.write(std::string(kEol) + "Restoring from " + archive_name + " to " +
                  shown_name(dos_directory(*target)) + (target->steps.empty() ? "" : "\\") +
                  shown_name(target->mask) + kEol + kEol);
    Restore restore(dos, console, reader.get(), target->drive);
    bool damaged = false;
    for (;;) {
        if (console.stop_requested()) {
            restore.outcome.stopped = true;
            break;
        }
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            damaged = true;
            break;
        }
        const char* name = archive_entry_pathname(entry);
        if (!name) name = archive_entry_pathname_utf8(entry);
        if (!name) continue;
        if (archive_entry_filetype(entry) == AE_IFDIR) continue;
        auto steps = member_steps(name);
        if (!steps || archive_entry_filetype(entry) != AE_IFREG) {
            console.write(shown_name(name) + "  skipped: not a plain file on a path inside the drive" + kEol);
            ++restore.outcome.failed;
            continue;
        }
        if (!selected(*target, subdirectories, *steps)) continue;
        if (!restore.member(*steps, entry)) break;
    }
    BuiltInOutcome o = restore.outcome;
    if (damaged) {
        console.write(std::string("The backup archive is damaged; the rest of it cannot be read.") + kEol);
        o.exit_status = 2;
    }
    console.write(std::string(kEol) + (o.stopped ? "Stopped. " : "") + plural(o.files, "file") +
                  " (" + plural(o.bytes, "byte") + ") restored." + kEol);
    if (o.failed) console.write(plural(o.failed, "file") + " could not be restored." + kEol);
    if (o.exit_status == 0) o.exit_status = o.stopped || o.files == 0 ? 1 : o.failed ? 2 : 0;
    return o;
}

}  // namespace tessaro::platform
