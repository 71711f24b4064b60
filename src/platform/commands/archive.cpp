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
//   Symbolic links go in as links; named pipes, sockets and devices are named and passed over.
// - RESTORE never follows a symbolic link on the way to what it writes: every directory is
//   opened from the one above it without following links, starting at the target drive's root,
//   so a link in the tree (one already there, or one the archive itself made) cannot lead a
//   member out of the drive. A new file is written without a name and linked into its
//   directory once whole; a file that replaces an older one is written under a temporary name
//   and renamed over it only once its data is on disk (the replacements are gathered and the
//   file system flushed once for all of them), and the whole target is flushed before the run
//   says it is done. No directory is read more than once. A file newer than the archived
//   copy is replaced only when the user says so. Member names are checked before anything is
//   written: plain files and symbolic links (whose target stays inside the drive) on relative
//   paths with no "." or ".." step.
// - Both remove what a killed run of theirs left where they write (their own temporary names,
//   unlocked and a minute old), and BACKUP never archives such a file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>

#include "pc/dos.h"
#include "platform/commands/archive.h"
#include "platform/commands/archive_library.h"
#include "platform/commands/command_text.h"
#include "platform/tables/dbf_io.h"

namespace tessaro::platform {

using namespace commands_detail;

namespace {

constexpr std::size_t kChunk = 1 << 16;
// Files at least this large show how far they have got.
constexpr std::uint64_t kShowPercentFrom = 1 << 20;

// The temporary names of the two programs: the prefix and six letters or digits.
constexpr std::string_view kBackupTemporary = ".BACKUP.TAR.";
constexpr std::string_view kRestoreTemporary = ".RESTORE.TMP.";
// A leftover younger than this may be a live run's that has not locked it yet.
constexpr std::time_t kStaleSeconds = 60;

bool is_temporary(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool is_own_temporary(std::string_view name) {
    return is_temporary(name, kBackupTemporary) || is_temporary(name, kRestoreTemporary);
}

// Removes `name` in `dir` when it is what a killed run left: no copy holds its lock and it has
// not changed for a minute. A link (the temporary name of a link being replaced) has no lock;
// its age has to do.
void remove_if_stale(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    const std::time_t now = std::time(nullptr);
    if (S_ISLNK(st.st_mode)) {
        if (now - st.st_mtime >= kStaleSeconds) {
            before_disk_change();
            ::unlinkat(dir, name.c_str(), 0);
        }
        return;
    }
    if (!S_ISREG(st.st_mode)) return;
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleSeconds &&
        take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false)) {
        before_disk_change();
        ::unlinkat(dir, name.c_str(), 0);
    }
    ::close(fd);
}

// Six letters or digits for a temporary name.
std::string random_suffix() {
    static std::mt19937 random{std::random_device{}()};
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, ' ');
    for (char& c : s) c = kLetters[random() % kLetters.size()];
    return s;
}

// The names in a directory (without "." and ".."), with the kind readdir tells (DT_UNKNOWN
// where the file system does not say). False when it cannot be read.
bool read_names(int fd, std::vector<std::pair<std::string, unsigned char>>& names) {
    const int d2 = ::dup(fd);
    DIR* d = d2 >= 0 ? ::fdopendir(d2) : nullptr;
    if (!d) {
        if (d2 >= 0) ::close(d2);
        return false;
    }
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        names.emplace_back(n, e->d_type);
    }
    ::closedir(d);
    return true;
}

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
    const ArchiveLibrary* la;
    void operator()(archive* a) const { la->archive_write_free(a); }
};
struct EntryDeleter {
    const ArchiveLibrary* la;
    void operator()(archive_entry* e) const { la->archive_entry_free(e); }
};

// The temporary archive file and the libarchive writer on it. The writer hands every byte to
// a buffer of ours, which goes to the file in large blocks; the archive's length (file and
// buffer) is always where the next member starts, so a member can be cut off again.
class ArchiveOut {
public:
    explicit ArchiveOut(const ArchiveLibrary& la) : la_(la), writer_(nullptr, ArchiveDeleter{&la}) {}
    ~ArchiveOut() {
        discarding_ = true;  // whatever the writer still has to say is not wanted
        writer_.reset();
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    bool create(const std::string& directory) {
        remove_leftovers(directory);
        std::string t = directory + (directory.back() == '/' ? "" : "/") + std::string(kBackupTemporary) + "XXXXXX";
        before_disk_change();
        fd_ = ::mkstemp(t.data());
        if (fd_ < 0) {
            err_ = errno;
            return false;
        }
        temp_ = t;
        // Held while written, so that another copy's clean-up leaves it alone.
        take_lock(fd_, LockRegion::InUse, LockMode::Exclusive, false);
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        buffer_.reserve(kBlock + kChunk);
        return start_writer();
    }

    bool is_temp(const struct stat& st) const { return st.st_dev == dev_ && st.st_ino == ino_; }
    archive* writer() { return writer_.get(); }
    std::uint64_t offset() const { return written_ + buffer_.size(); }
    int error() const { return err_; }

    // Takes the member begun at `start` out again and starts a fresh writer there. The old
    // writer is closed properly (so that it frees all it holds) with its last words thrown away.
    bool cut_back(std::uint64_t start) {
        discarding_ = true;
        la_.archive_write_close(writer_.get());
        writer_.reset();
        discarding_ = false;
        if (start >= written_) {
            buffer_.resize(static_cast<std::size_t>(start - written_));
        } else {
            buffer_.clear();
            before_disk_change();
            if (::ftruncate(fd_, static_cast<off_t>(start)) != 0) {
                err_ = errno;
                return false;
            }
            written_ = start;
        }
        return start_writer();
    }

    // Ends the archive and puts it in place of `target`.
    bool commit(const std::string& target) {
        if (la_.archive_write_close(writer_.get()) != ARCHIVE_OK || !drain()) {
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
        before_disk_change();
        if (::rename(temp_.c_str(), target.c_str()) != 0) {
            err_ = errno;
            return false;
        }
        temp_.clear();
        sync_directory(directory_of(target));
        return true;
    }

private:
    // Writes of this size, or more, go to the file; tar itself writes 10 KiB.
    static constexpr std::size_t kBlock = 1 << 18;

    // A killed BACKUP's temporary archives in the directory it writes to.
    static void remove_leftovers(const std::string& directory) {
        const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        std::vector<std::pair<std::string, unsigned char>> names;
        if (read_names(dir, names))
            for (const auto& n : names)
                if (is_temporary(n.first, kBackupTemporary)) remove_if_stale(dir, n.first);
        ::close(dir);
    }

    bool drain() {
        if (buffer_.empty()) return true;
        before_disk_change();
        if (!write_exact(fd_, buffer_.data(), buffer_.size(), written_)) {
            err_ = errno;
            return false;
        }
        written_ += buffer_.size();
        buffer_.clear();
        return true;
    }

    static la_ssize_t write_cb(archive*, void* self, const void* data, size_t n) {
        auto* out = static_cast<ArchiveOut*>(self);
        if (out->discarding_) return static_cast<la_ssize_t>(n);
        out->buffer_.append(static_cast<const char*>(data), n);
        if (out->buffer_.size() >= kBlock && !out->drain()) return -1;
        return static_cast<la_ssize_t>(n);
    }

    bool start_writer() {
        writer_.reset(la_.archive_write_new());
        archive* a = writer_.get();
        if (!a || la_.archive_write_set_format_gnutar(a) != ARCHIVE_OK ||
            la_.archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK ||
            la_.archive_write_open(a, this, nullptr, write_cb, nullptr) != ARCHIVE_OK) {
            if (!err_) err_ = EIO;
            return false;
        }
        return true;
    }

    const ArchiveLibrary& la_;
    std::unique_ptr<archive, ArchiveDeleter> writer_;
    int fd_ = -1;
    std::string temp_;
    std::string buffer_;
    std::uint64_t written_ = 0;  // bytes in the file; the buffer follows them
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int err_ = 0;
    bool discarding_ = false;
};

// What BACKUP finds in a directory.
enum class EntryKind { File, Directory, Link, Other };

class Backup {
public:
    Backup(const ArchiveLibrary& la, BuiltInConsole& console, ArchiveOut& out, const std::string& mask,
           bool subdirectories)
        : la_(la), console_(console), out_(out), mask_(mask), subdirectories_(subdirectories),
          buf_(kChunk, '\0') {}

    // Walks the directory `fd` (steps: its path below the root). False when the run ends
    // (stopped, or the archive could not be written).
    bool walk(int fd, std::vector<std::string>& steps, dev_t device) {
        std::vector<Listed> names;
        if (!list(fd, names)) {
            console_.write("Cannot read " + shown_path(steps, "") + kEol);
            ++outcome.failed;
            return true;
        }
        for (const auto& e : names) {
            if (e.kind == EntryKind::Directory || !pc::dos_wildcard_match(mask_, e.name)) continue;
            const bool go_on = e.kind == EntryKind::File   ? file(fd, steps, e.name)
                               : e.kind == EntryKind::Link ? link(fd, steps, e.name)
                                                           : special(fd, steps, e.name);
            if (!go_on) return false;
        }
        if (!subdirectories_) return true;
        for (const auto& e : names) {
            if (e.kind != EntryKind::Directory) continue;
            const int sub = ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (sub < 0 || ::fstat(sub, &st) != 0 || st.st_dev != device) {
                if (sub >= 0) ::close(sub);
                continue;
            }
            steps.push_back(e.name);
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
    struct Listed {
        std::string name;
        std::string key;  // upper case, for the order of the listing
        EntryKind kind;
    };

    // The entries of a directory in DOS order, without the temporary files of these programs.
    static bool list(int fd, std::vector<Listed>& out) {
        std::vector<std::pair<std::string, unsigned char>> names;
        if (!read_names(fd, names)) return false;
        for (auto& [name, type] : names) {
            if (is_own_temporary(name)) continue;
            EntryKind kind = EntryKind::Other;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                kind = S_ISREG(st.st_mode)   ? EntryKind::File
                       : S_ISDIR(st.st_mode) ? EntryKind::Directory
                       : S_ISLNK(st.st_mode) ? EntryKind::Link
                                             : EntryKind::Other;
            } else {
                kind = type == DT_REG ? EntryKind::File
                       : type == DT_DIR ? EntryKind::Directory
                       : type == DT_LNK ? EntryKind::Link
                                        : EntryKind::Other;
            }
            std::string key = upper(name);
            out.push_back({std::move(name), std::move(key), kind});
        }
        std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
        return true;
    }

    static std::string member_name(const std::vector<std::string>& steps, const std::string& name) {
        std::string member;
        for (const auto& s : steps) member += s + "/";
        return member + name;
    }

    // A header for what `st` describes.
    std::unique_ptr<archive_entry, EntryDeleter> entry_for(const std::string& member, const struct stat& st,
                                                           unsigned type) const {
        std::unique_ptr<archive_entry, EntryDeleter> entry(la_.archive_entry_new(), EntryDeleter{&la_});
        la_.archive_entry_set_pathname(entry.get(), member.c_str());
        la_.archive_entry_set_filetype(entry.get(), type);
        la_.archive_entry_set_perm(entry.get(), st.st_mode & 07777);
        la_.archive_entry_set_size(entry.get(), type == AE_IFREG ? st.st_size : 0);
        la_.archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        la_.archive_entry_set_uid(entry.get(), st.st_uid);
        la_.archive_entry_set_gid(entry.get(), st.st_gid);
        return entry;
    }

    // Archives one file; false when the run ends. A small file's line is written once it is
    // done; a large one's name first, so that its percentage shows beside it.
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
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const bool name_first = size >= kShowPercentFrom;
        const std::string shown = shown_path(steps, name);
        if (name_first) console_.write(shown);
        auto entry = entry_for(member_name(steps, name), st, AE_IFREG);

        const std::uint64_t start = out_.offset();
        if (la_.archive_write_header(out_.writer(), entry.get()) < ARCHIVE_WARN) {
            ::close(in);
            return write_failure();
        }
        std::uint64_t done = 0;
        bool short_read = false, stopped = false;
        {
            PercentShown percent(console_, size);
            while (done < size) {
                if (name_first && console_.stop_requested()) {
                    stopped = true;
                    break;
                }
                const ssize_t got = ::read(in, buf_.data(), std::min<std::uint64_t>(kChunk, size - done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    short_read = true;
                    break;
                }
                if (la_.archive_write_data(out_.writer(), buf_.data(), static_cast<size_t>(got)) < 0) {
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
            console_.write((name_first ? std::string() : shown) + "  could not be read to its end" + kEol);
            ++outcome.failed;
            return true;
        }
        if (la_.archive_write_finish_entry(out_.writer()) < ARCHIVE_WARN) return write_failure();
        console_.write((name_first ? std::string() : shown) + kEol);
        ++outcome.files;
        outcome.bytes += size;
        return true;
    }

    // A symbolic link goes in as a link (its target as the host spells it), never followed.
    bool link(int dirfd, const std::vector<std::string>& steps, const std::string& name) {
        if (console_.stop_requested()) return stop();
        struct stat st {};
        std::string target(PATH_MAX, '\0');
        ssize_t n = -1;
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            n = ::readlinkat(dirfd, name.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            console_.write(shown_path(steps, name) + "  cannot be read" + kEol);
            ++outcome.failed;
            return true;
        }
        target.resize(static_cast<std::size_t>(n));
        auto entry = entry_for(member_name(steps, name), st, AE_IFLNK);
        la_.archive_entry_set_symlink(entry.get(), target.c_str());
        if (la_.archive_write_header(out_.writer(), entry.get()) < ARCHIVE_WARN ||
            la_.archive_write_finish_entry(out_.writer()) < ARCHIVE_WARN)
            return write_failure();
        console_.write(shown_path(steps, name) + kEol);
        ++outcome.files;
        return true;
    }

    // Named pipes, sockets and devices have no contents to keep: each is named and passed over.
    bool special(int dirfd, const std::vector<std::string>& steps, const std::string& name) {
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // gone
        const char* what = S_ISFIFO(st.st_mode)   ? "a named pipe"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "not a file";
        console_.write(shown_path(steps, name) + "  skipped: " + what + kEol);
        ++outcome.skipped;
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

    const ArchiveLibrary& la_;
    BuiltInConsole& console_;
    ArchiveOut& out_;
    std::string mask_;
    bool subdirectories_;
    std::string buf_;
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
    const ArchiveLibrary* la;
    void operator()(archive* a) const { la->archive_read_free(a); }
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

// A name folded for matching without regard to case, as the DOS layer matches names.
std::string folded(std::string_view s) {
    std::string f(s);
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

// A path taken apart lexically ("." and empty steps dropped, ".." kept).
std::vector<std::string_view> path_steps(std::string_view p) {
    std::vector<std::string_view> steps;
    std::size_t at = 0;
    while (at <= p.size()) {
        std::size_t e = p.find('/', at);
        if (e == std::string_view::npos) e = p.size();
        const std::string_view s = p.substr(at, e - at);
        if (!s.empty() && s != ".") steps.push_back(s);
        at = e + 1;
    }
    return steps;
}

// Whether a link `depth` directories below the drive's root, with this target, points at
// something inside the drive (read lexically: a relative target may not climb above the root,
// an absolute one must lie under the root's host path).
bool link_stays_inside(std::string_view target, std::size_t depth, const std::vector<std::string>& roots) {
    if (target.empty()) return false;
    if (target[0] != '/') {
        long at = static_cast<long>(depth);
        for (const auto s : path_steps(target)) {
            at += s == ".." ? -1 : 1;
            if (at < 0) return false;
        }
        return true;
    }
    std::vector<std::string_view> clean;
    for (const auto s : path_steps(target)) {
        if (s != "..")
            clean.push_back(s);
        else if (!clean.empty())
            clean.pop_back();
    }
    for (const auto& root : roots) {
        const auto r = path_steps(root);
        if (std::find(r.begin(), r.end(), "..") != r.end()) continue;
        if (clean.size() >= r.size() && std::equal(r.begin(), r.end(), clean.begin())) return true;
    }
    return false;
}

// An open directory, closed when the last of those who write into it lets go.
struct DirHandle {
    explicit DirHandle(int f) : fd(f) {}
    ~DirHandle() {
        if (fd >= 0) ::close(fd);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    int fd;
};

// A directory of the target drive as RESTORE knows it: opened (while on the way to the
// member at hand) from the one above it without following a link, and its names read once,
// when first opened, for matching names without regard to case.
struct TargetDir {
    std::string name;  // as the host spells it
    TargetDir* parent = nullptr;
    std::shared_ptr<DirHandle> handle;  // while open
    int fd = -1;                        // handle's, or -1
    dev_t dev = 0;
    bool listed = false;
    std::unordered_map<std::string, std::string> names;     // folded -> the name (first in byte order)
    std::unordered_map<std::string, std::string> spelt;     // a member's step -> the subdirectory's name
    std::unordered_map<std::string, std::unique_ptr<TargetDir>> children;  // by name

    void add_name(const std::string& n) {
        auto [it, fresh] = names.emplace(folded(n), n);
        if (!fresh && n < it->second) it->second = n;
    }
    // "\DATA\OLD" for the reports.
    std::string shown() const {
        return parent ? parent->shown() + "\\" + shown_name(name) : std::string();
    }
};

// What is at a name in a target directory: its spelling there and, when something is there,
// what it is.
struct Found {
    std::string name;
    std::optional<struct stat> st;
};

const char* kind_of(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? "a directory" : S_ISLNK(st.st_mode) ? "a symbolic link"
         : S_ISREG(st.st_mode) ? "a file" : "a special file";
}

class Restore {
public:
    Restore(const ArchiveLibrary& la, BuiltInConsole& console, archive* reader, const std::string& root)
        : la_(la), console_(console), reader_(reader), buf_(kChunk, '\0') {
        roots_.push_back(root);
        char real[PATH_MAX];
        if (::realpath(root.c_str(), real) && root != real) roots_.emplace_back(real);
        root_.fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root_.fd >= 0) {
            root_.handle = std::make_shared<DirHandle>(root_.fd);
            entered(root_);
        }
        // Each gathered replacement holds its file open; they stay well within the process's
        // allowance of open files.
        struct rlimit files {};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            pending_files_ = std::clamp<std::size_t>(files.rlim_cur / 2, 16, kPendingFiles);
    }
    ~Restore() {
        discard_pending();
        for (const auto& [dev, fd] : devices_) ::close(fd);
    }

    bool ready() const { return root_.fd >= 0; }

    // Restores the current member; false when the run ends.
    bool member(const std::vector<std::string>& steps, archive_entry* entry) {
        const std::vector<std::string> dirs(steps.begin(), steps.end() - 1);
        const std::string& name = steps.back();
        const std::string shown = shown_path(dirs, name);
        if (la_.archive_entry_hardlink(entry)) return refuse(shown, "a hard link to another member");
        const bool is_link = la_.archive_entry_filetype(entry) == AE_IFLNK;
        const char* target = is_link ? la_.archive_entry_symlink(entry) : nullptr;
        if (is_link && (!target || !link_stays_inside(target, dirs.size(), roots_)))
            return refuse(shown, "the link points outside the drive");

        std::string why;
        int err = 0;
        TargetDir* dir = directory(dirs, why, err);
        if (!dir) {
            refuse(shown, why);
            return !(err == ENOSPC && full_disk());
        }
        Found there = find(*dir, name);
        if (there.st && pending_names_.count({dir, there.name})) {
            // The archive holds this name twice: the first copy takes its place before the next.
            flush();
            there = find(*dir, name);
        }
        const std::time_t archived = la_.archive_entry_mtime(entry);
        if (there.st) {
            const bool same_kind = is_link ? S_ISLNK(there.st->st_mode) : S_ISREG(there.st->st_mode);
            if (!same_kind) return refuse(shown, std::string(kind_of(*there.st)) + " is there");
            if (there.st->st_mtim.tv_sec > archived) {
                // Whatever waits to take its place does so before a question that may wait long.
                flush();
                auto yes = ask(console_, shown + " is newer than the backup copy. Replace it (Y/N)? ");
                if (!yes) return stop();
                if (!*yes) return true;
            }
        }
        return is_link ? link(*dir, there, target, entry, shown) : file(*dir, there, entry, shown);
    }

    // Puts every gathered replacement in place and flushes each file system written to. Gives
    // false, with a report, when the data could not be put on disk.
    bool finish() {
        flush();
        bool fine = true;
        for (const auto& [dev, fd] : devices_) {
            if (::syncfs(fd) != 0) {
                console_.write("The restored files could not all be written to disk: " +
                               host_error(errno) + kEol);
                fine = false;
            }
        }
        return fine;
    }

    BuiltInOutcome outcome;

private:
    // A replacement written whole and waiting for its data to reach the disk before it takes
    // the old file's place. Its file stays open (and locked) until then.
    struct Pending {
        std::shared_ptr<DirHandle> dir;
        int fd;
        std::string temp, name, shown;
        dev_t dev;
        std::uint64_t bytes;
    };
    // Gathered replacements are put in place at least this often.
    static constexpr std::size_t kPendingFiles = 1024;
    static constexpr std::uint64_t kPendingBytes = 64ull << 20;

    // How a file written without a name gets one: linkat on the descriptor itself, or through
    // its /proc name where the kernel allows the first only to privileged callers.
    enum class LinkMethod { Unknown, None, EmptyPath, ProcName };

    static bool give_name(int fd, LinkMethod method, int dir, const std::string& name) {
        if (method == LinkMethod::EmptyPath) return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        return ::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    // Tried once for each file system, on a file of no size under a temporary name that goes
    // again at once.
    LinkMethod link_method(TargetDir& dir) {
        LinkMethod& m = link_methods_[dir.dev];
        if (m != LinkMethod::Unknown) return m;
        m = LinkMethod::None;
        const int fd = ::openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return m;
        const std::string probe = std::string(kRestoreTemporary) + random_suffix();
        for (LinkMethod tried : {LinkMethod::EmptyPath, LinkMethod::ProcName}) {
            before_disk_change();
            if (give_name(fd, tried, dir.fd, probe)) {
                before_disk_change();
                ::unlinkat(dir.fd, probe.c_str(), 0);
                m = tried;
                break;
            }
        }
        ::close(fd);
        return m;
    }

    bool refuse(const std::string& shown, const std::string& why) {
        console_.write(shown + "  not restored: " + why + kEol);
        ++outcome.failed;
        return true;
    }

    // Notes a directory opened for the first time: its file system is one to flush at the end,
    // its names are read, and what a killed RESTORE left in it is removed.
    void entered(TargetDir& d) {
        struct stat st {};
        if (::fstat(d.fd, &st) == 0) {
            d.dev = st.st_dev;
            if (!devices_.count(st.st_dev)) {
                const int keep = ::dup(d.fd);
                if (keep >= 0) devices_.emplace(st.st_dev, keep);
            }
        }
        if (d.listed) return;
        d.listed = true;
        std::vector<std::pair<std::string, unsigned char>> names;
        read_names(d.fd, names);
        for (const auto& n : names) {
            if (is_temporary(n.first, kRestoreTemporary))
                remove_if_stale(d.fd, n.first);
            else
                d.add_name(n.first);
        }
    }

    // The name in `d` that `step` stands for: itself when it is there, else the one that is the
    // same without regard to case. The names read when the directory was entered (and those
    // made since) say whether anything of the name can be there at all; a name that another
    // program makes meanwhile is not replaced unasked, as new files never replace anything.
    static Found find(TargetDir& d, const std::string& step) {
        Found f{step, std::nullopt};
        const auto it = d.names.find(folded(step));
        if (it == d.names.end()) return f;
        struct stat st {};
        if (::fstatat(d.fd, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            f.st = st;
            return f;
        }
        if (it->second != step && ::fstatat(d.fd, it->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            f.name = it->second;
            f.st = st;
        }
        return f;
    }

    // The directory that member directories `dirs` name, opened step by step from the root
    // and made where missing; nullptr (and why) when a step is a link or no directory, or
    // cannot be made. The directories on the way stay open for the next member.
    TargetDir* directory(const std::vector<std::string>& dirs, std::string& why, int& err) {
        std::vector<TargetDir*> chain{&root_};
        TargetDir* d = &root_;
        TargetDir* result = &root_;
        for (const auto& step : dirs) {
            TargetDir* child = nullptr;
            if (auto memo = d->spelt.find(step); memo != d->spelt.end()) {
                child = d->children[memo->second].get();
            } else {
                const Found there = find(*d, step);
                if (there.st && !S_ISDIR(there.st->st_mode)) {
                    why = d->shown() + "\\" + shown_name(there.name) + " is " + kind_of(*there.st);
                    result = nullptr;
                    break;
                }
                if (!there.st) {
                    before_disk_change();
                    if (::mkdirat(d->fd, there.name.c_str(), 0777) != 0 && errno != EEXIST) {
                        err = errno;
                        why = "its directory cannot be made: " + host_error(err);
                        result = nullptr;
                        break;
                    }
                    d->add_name(there.name);
                }
                auto& slot = d->children[there.name];
                if (!slot) {
                    slot = std::make_unique<TargetDir>();
                    slot->name = there.name;
                    slot->parent = d;
                }
                child = slot.get();
                d->spelt[step] = there.name;
            }
            if (child->fd < 0) {
                child->fd = ::openat(d->fd, child->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child->fd >= 0) child->handle = std::make_shared<DirHandle>(child->fd);
                if (child->fd < 0) {
                    err = errno;
                    struct stat st {};
                    why = child->shown() + " is " +
                          (::fstatat(d->fd, child->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                               ? std::string(kind_of(st))
                               : "not to be opened: " + host_error(err));
                    d->spelt.erase(step);
                    result = nullptr;
                    break;
                }
                entered(*child);
            }
            chain.push_back(child);
            d = child;
            result = child;
        }
        for (TargetDir* old : chain_)
            if (std::find(chain.begin(), chain.end(), old) == chain.end() && old != &root_) {
                old->handle.reset();
                old->fd = -1;
            }
        chain_ = std::move(chain);
        return result;
    }

    bool file(TargetDir& dir, const Found& there, archive_entry* entry, const std::string& shown) {
        const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(la_.archive_entry_size(entry), 0));
        const bool name_first = size >= kShowPercentFrom;
        if (name_first) console_.write(shown);
        // A new file is written without a name and given its own once whole, so a kill leaves
        // nothing behind; a replacement (or a new file where the file system cannot do that)
        // is written under a temporary name.
        const LinkMethod method = there.st ? LinkMethod::None : link_method(dir);
        std::string temp;
        int fd = -1;
        if (method != LinkMethod::None) {
            fd = ::openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        } else {
            for (int tries = 0; fd < 0 && tries < 100; ++tries) {
                temp = std::string(kRestoreTemporary) + random_suffix();
                before_disk_change();
                fd = ::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0 && errno != EEXIST) break;
            }
            // Held until the file has its place, so that another copy's clean-up leaves it alone.
            if (fd >= 0) take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false);
        }
        if (fd < 0) return fail(shown, errno, name_first);
        auto discard = [&] {
            ::close(fd);
            if (temp.empty()) return;
            before_disk_change();
            ::unlinkat(dir.fd, temp.c_str(), 0);
        };
        std::uint64_t done = 0;
        bool stopped = false;
        {
            PercentShown percent(console_, size);
            for (;;) {
                if (name_first && console_.stop_requested()) {
                    stopped = true;
                    break;
                }
                const la_ssize_t got = la_.archive_read_data(reader_, buf_.data(), buf_.size());
                if (got == 0) break;
                if (got < 0) {
                    discard();
                    console_.write((name_first ? std::string() : shown) + "  the backup archive is damaged" + kEol);
                    ++outcome.failed;
                    outcome.exit_status = 2;
                    return false;
                }
                before_disk_change();
                if (!write_exact(fd, buf_.data(), static_cast<std::size_t>(got), done)) {
                    const int e = errno;
                    discard();
                    return fail(shown, e, name_first);
                }
                done += static_cast<std::uint64_t>(got);
                percent.at(done);
            }
        }
        if (stopped) {
            discard();
            console_.write(kEol);
            return stop();
        }
        mode_t mode = la_.archive_entry_perm(entry) & 0777;
        if (mode == 0) mode = 0644;
        const long nsec = la_.archive_entry_mtime_nsec(entry);
        const struct timespec times[2] = {{0, UTIME_NOW}, {la_.archive_entry_mtime(entry), nsec}};
        if ((mode != 0600 && ::fchmod(fd, mode) != 0) || ::futimens(fd, times) != 0) {
            const int e = errno;
            discard();
            return fail(shown, e, name_first);
        }
        if (there.st) {
            // An older file is there: it gives way only to data already on disk.
            struct stat st {};
            ::fstat(fd, &st);
            pending_.push_back({dir.handle, fd, temp, there.name, shown, st.st_dev, done});
            pending_names_.insert({&dir, there.name});
            pending_bytes_ += done;
        } else if (method != LinkMethod::None) {
            before_disk_change();
            const bool linked = give_name(fd, method, dir.fd, there.name);
            const int e = errno;
            ::close(fd);
            if (!linked) return fail(shown, e, name_first);
            dir.add_name(there.name);
        } else {
            ::close(fd);
            before_disk_change();
            if (::renameat2(dir.fd, temp.c_str(), dir.fd, there.name.c_str(), RENAME_NOREPLACE) != 0 &&
                (errno != EINVAL || ::renameat(dir.fd, temp.c_str(), dir.fd, there.name.c_str()) != 0)) {
                const int e = errno;
                before_disk_change();
                ::unlinkat(dir.fd, temp.c_str(), 0);
                return fail(shown, e, name_first);
            }
            dir.add_name(there.name);
        }
        console_.write((name_first ? std::string() : shown) + kEol);
        ++outcome.files;
        outcome.bytes += done;
        if (pending_.size() >= pending_files_ || pending_bytes_ >= kPendingBytes) flush();
        return true;
    }

    // A link is made as a link: a new one under its name at once (the call itself is whole or
    // nothing), one replacing an older link under a temporary name renamed over it.
    bool link(TargetDir& dir, const Found& there, const char* target, archive_entry* entry, const std::string& shown) {
        std::string made = there.name;
        if (there.st) {
            made = std::string(kRestoreTemporary) + random_suffix();
        }
        before_disk_change();
        if (::symlinkat(target, dir.fd, made.c_str()) != 0) return fail(shown, errno, false);
        if (there.st) {
            before_disk_change();
            if (::renameat(dir.fd, made.c_str(), dir.fd, there.name.c_str()) != 0) {
                const int e = errno;
                before_disk_change();
                ::unlinkat(dir.fd, made.c_str(), 0);
                return fail(shown, e, false);
            }
        }
        dir.add_name(there.name);
        const struct timespec times[2] = {{0, UTIME_NOW}, {la_.archive_entry_mtime(entry), la_.archive_entry_mtime_nsec(entry)}};
        ::utimensat(dir.fd, there.name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        console_.write(shown + kEol);
        ++outcome.files;
        return true;
    }

    // Flushes the file systems the gathered replacements are on, then renames each over the
    // file it replaces. When the flush fails they are dropped and the old files kept.
    void flush() {
        if (pending_.empty()) return;
        std::set<dev_t> flushed;
        int flush_error = 0;
        for (const auto& p : pending_)
            if (flushed.insert(p.dev).second && ::syncfs(p.fd) != 0) flush_error = errno;
        for (const auto& p : pending_) {
            int e = flush_error;
            if (!e) {
                before_disk_change();
                if (::renameat(p.dir->fd, p.temp.c_str(), p.dir->fd, p.name.c_str()) != 0) e = errno;
            }
            if (e) {
                before_disk_change();
                ::unlinkat(p.dir->fd, p.temp.c_str(), 0);
                console_.write(p.shown + "  cannot be restored: " + host_error(e) + kEol);
                --outcome.files;
                outcome.bytes -= p.bytes;
                ++outcome.failed;
            }
            ::close(p.fd);
        }
        pending_.clear();
        pending_names_.clear();
        pending_bytes_ = 0;
    }

    // Leaves the old files where the run ends before their replacements could be flushed.
    void discard_pending() {
        for (const auto& p : pending_) {
            ::unlinkat(p.dir->fd, p.temp.c_str(), 0);
            ::close(p.fd);
        }
        pending_.clear();
        pending_names_.clear();
    }

    // A file that could not be written: reported; a full disk ends the run.
    bool fail(const std::string& shown, int err, bool name_written) {
        console_.write((name_written ? std::string() : shown) + "  cannot be restored: " +
                       host_error(err) + kEol);
        ++outcome.failed;
        return !(err == ENOSPC && full_disk());
    }

    bool full_disk() {
        outcome.exit_status = 2;
        return true;
    }

    bool stop() {
        outcome.stopped = true;
        return false;
    }

    const ArchiveLibrary& la_;
    BuiltInConsole& console_;
    archive* reader_;
    std::vector<std::string> roots_;  // the target drive's root, as given and as the kernel spells it
    TargetDir root_;
    std::vector<TargetDir*> chain_;   // the directories open now, from the root down
    std::map<dev_t, int> devices_;    // a directory open on each file system written to
    std::map<dev_t, LinkMethod> link_methods_;
    std::vector<Pending> pending_;
    std::set<std::pair<const TargetDir*, std::string>> pending_names_;
    std::uint64_t pending_bytes_ = 0;
    std::size_t pending_files_ = kPendingFiles;
    std::string buf_;
};

// The library for `program`, or null once the screen says what is missing.
const ArchiveLibrary* library_for(const char* program, const char* file, BuiltInConsole& console) {
    std::string why;
    const ArchiveLibrary* la = archive_library(&why, file);
    if (!la)
        console.write(std::string(program) + " needs libarchive (the libarchive13 package)" + kEol +
                      why + kEol);
    return la;
}

BuiltInOutcome no_library() {
    BuiltInOutcome o;
    o.exit_status = 2;
    return o;
}

}  // namespace

BuiltInOutcome backup_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console,
                              const char* library) {
    const ArchiveLibrary* la = library_for("BACKUP", library, console);
    if (!la) return no_library();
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
    ArchiveOut out(*la);
    if (!out.create(*target_dir)) {
        ::close(root);
        return failed(console, "Cannot write to " + target_name + ": " + host_error(out.error()));
    }
    console.write(std::string(kEol) + "Backing up " + shown_name(dos_directory(*source)) +
                  (source->steps.empty() ? "" : "\\") + shown_name(source->mask) + " to " +
                  target_name + kEol + kEol);
    Backup backup(*la, console, out, source->mask, subdirectories);
    struct stat old {};
    if (::lstat(archive_host->c_str(), &old) == 0) backup.skip = old;
    backup.walk(root, *steps, root_st.st_dev);
    ::close(root);

    BuiltInOutcome o = backup.outcome;
    auto report_skipped = [&] {
        if (o.skipped) console.write(plural(o.skipped, "special file") + " skipped." + kEol);
    };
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
        report_skipped();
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
    report_skipped();
    if (o.failed) console.write(plural(o.failed, "file") + " could not be backed up." + kEol);
    o.exit_status = o.stopped ? 1 : o.failed ? 2 : 0;
    return o;
}

BuiltInOutcome restore_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console,
                               const char* library) {
    const ArchiveLibrary* la = library_for("RESTORE", library, console);
    if (!la) return no_library();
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

    std::unique_ptr<archive, ReaderDeleter> reader(la->archive_read_new(), ReaderDeleter{la});
    if (!reader || la->archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        la->archive_read_open_filename(reader.get(), archive_host->c_str(), kChunk) != ARCHIVE_OK)
        return failed(console, "Cannot read " + archive_name);

    Restore restore(*la, console, reader.get(), dos.drives().at(target->drive));
    if (!restore.ready()) return failed(console, "Invalid drive specification");
    console.write(std::string(kEol) + "Restoring from " + archive_name + " to " +
                  shown_name(dos_directory(*target)) + (target->steps.empty() ? "" : "\\") +
                  shown_name(target->mask) + kEol + kEol);
    bool damaged = false;
    for (;;) {
        if (console.stop_requested()) {
            restore.outcome.stopped = true;
            break;
        }
        archive_entry* entry = nullptr;
        const int r = la->archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            damaged = true;
            break;
        }
        const char* name = la->archive_entry_pathname(entry);
        if (!name) name = la->archive_entry_pathname_utf8(entry);
        if (!name) continue;
        const auto type = la->archive_entry_filetype(entry);
        if (type == AE_IFDIR) continue;
        auto steps = member_steps(name);
        if (!steps) {
            console.write(shown_name(name) + "  skipped: a path leading out of the drive" + kEol);
            ++restore.outcome.failed;
            continue;
        }
        if (type != AE_IFREG && type != AE_IFLNK && !la->archive_entry_hardlink(entry)) {
            console.write(shown_name(name) + "  skipped: not a file or a link" + kEol);
            ++restore.outcome.failed;
            continue;
        }
        if (!selected(*target, subdirectories, *steps)) continue;
        if (!restore.member(*steps, entry)) break;
    }
    const bool on_disk = restore.finish();
    BuiltInOutcome o = restore.outcome;
    if (damaged) {
        console.write(std::string("The backup archive is damaged; the rest of it cannot be read.") + kEol);
        o.exit_status = 2;
    }
    if (!on_disk) o.exit_status = 2;
    console.write(std::string(kEol) + (o.stopped ? "Stopped. " : "") + plural(o.files, "file") +
                  " (" + plural(o.bytes, "byte") + ") restored." + kEol);
    if (o.failed) console.write(plural(o.failed, "file") + " could not be restored." + kEol);
    if (o.exit_status == 0) o.exit_status = o.stopped || o.files == 0 ? 1 : o.failed ? 2 : 0;
    return o;
}

}  // namespace tessaro::platform
