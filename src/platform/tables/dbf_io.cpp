/*
 * Turns system calls on table and settings files into whole operations that either finish or raise
 * a RuntimeFault carrying a DOS error code. A file is replaced through a temporary neighbour: data
 * is buffered, flushed, patched and synced there, and commit() then renames it over the target
 * under the locks the caller asked for. Whole-file reading goes the other way, with
 * open_for_reading() checking kind and size on the descriptor and read_open_file() fetching the
 * bytes up to a limit. The lower helpers report through a return value and errno, which their
 * callers turn into faults, so errno has to survive any clean-up in between.
 */
#include "platform/tables/dbf_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/dos.h"

namespace tessaro::platform {

// Maps an errno to the DOS code and the words shown to the user. Numbers not listed keep the
// system's own text under the general failure code. EWOULDBLOCK reads "File is in use" because
// take_lock() sets it when a lock stays held elsewhere.
HostFault host_fault(int err) {
    namespace de = pc::dos_error;
    switch (err) {
    case ENOENT: return {de::kFileNotFound, "File not found"};
    case ENOTDIR: return {de::kPathNotFound, "Path not found"};
    case EACCES:
    case EPERM: return {de::kAccessDenied, "Access denied"};
    case EROFS: return {de::kWriteProtected, "Write protected"};
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return {de::kDiskFull, "Disk full"};
    case EWOULDBLOCK: return {de::kAccessDenied, "File is in use"};
    case EMFILE:
    case ENFILE: return {de::kTooManyOpenFiles, "Too many open files"};
    case EEXIST: return {de::kFileExists, "File already exists"};
    case EISDIR: return {de::kAccessDenied, "Is a directory"};
    default: return {de::kGeneralFailure, std::strerror(err)};
    }
}

void throw_host_fault(ErrorKind kind, const std::string& operation, const std::string& file,
                      int err) {
    HostFault f = host_fault(err);
    throw RuntimeFault(RuntimeError{kind, operation, file, f.cause, f.dos_code});
}

// --- locks ----------------------------------------------------------------------------------

namespace {

// Far past the data of any table or settings file; other tools that lock records lock bytes
// of the file itself or other far offsets, not these two.
constexpr off_t kLockBase = 0x7FFFFF00;

// The two regions are neighbouring single bytes, InUse at 0x7FFFFF00 and the other at 0x7FFFFF01,
// so holding one never blocks the other. Locking bytes past the end of a file is allowed and does
// not make it grow.
off_t lock_offset(LockRegion region) { return kLockBase + (region == LockRegion::InUse ? 0 : 1); }

std::atomic<long long> g_lock_wait_ms{2000};

// Uses open file description locks: they belong to the open, not the process, so two opens of one
// file within the same program exclude each other too, and closing one does not drop the other's
// lock. A false return leaves the reason in errno.
bool set_lock(int fd, LockRegion region, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = lock_offset(region);
    fl.l_len = 1;
    // The kernel refuses these lock commands with EINVAL unless l_pid is 0, and take_lock() would
    // read that as a system without locks.
    fl.l_pid = 0;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::chrono::milliseconds lock_wait() { return std::chrono::milliseconds(g_lock_wait_ms.load()); }

void set_lock_wait(std::chrono::milliseconds wait) { g_lock_wait_ms = wait.count(); }

// Tries at once, then again after pauses of 1, 2, 4, 8 and then 16 ms each until the deadline.
// True means the caller may go on, which includes file systems that offer no locks. False with
// EWOULDBLOCK means another holder kept it; any other errno is a real failure of the call.
bool take_lock(int fd, LockRegion region, LockMode mode, bool wait) {
    const short type = mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
    const auto deadline = std::chrono::steady_clock::now() + lock_wait();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (set_lock(fd, region, type)) return true;
        const int err = errno;
        // No lock service here (a file system or server without one): used unlocked.
        if (err == EINVAL || err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP) return true;
        if (err != EAGAIN && err != EACCES) return false;
        if (!wait || std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

void drop_lock(int fd, LockRegion region) {
    // Callers may release a lock on their way out of a failed operation, so the errno they are
    // about to report is kept.
    const int err = errno;
    set_lock(fd, region, F_UNLCK);
    errno = err;
}

// Called ahead of each step that alters the disk. With TESSARO_KILL_AT_WRITE=3 the process is
// killed just before its third such step, leaving the files as an abrupt stop would. Unset, zero
// or non-numeric values turn this off; the variable is read once, on the first call.
void before_disk_change() {
    static const long kill_at = [] {
        const char* v = std::getenv("TESSARO_KILL_AT_WRITE");
        return v ? std::atol(v) : 0L;
    }();
    static long changes = 0;
    if (kill_at > 0 && ++changes == kill_at) ::raise(SIGKILL);
}

// --- host paths ----------------------------------------------------------------------------

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a.dbf" gives "/", since cutting at the slash would leave an empty name; "data/a.dbf" gives
    // "data".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A rename is only sure to survive a power cut once the directory holding it is synced. Failure
// here is not reported: the new file is already in place.
void sync_directory(const std::string& dir) {
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

// --- replacement files -----------------------------------------------------------------------

namespace {

// Follows links, so that a replacement renames over the file a link points to and leaves the link
// itself alone. A path that cannot be resolved, such as one not created yet, is used as given.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string r = real;
    std::free(real);
    return r;
}
}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string operation, std::string name)
    : target_(resolved(target)), operation_(std::move(operation)), name_(std::move(name)) {
    auto slash = target_.rfind('/');
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The temporary file sits in the target's own directory because rename() cannot cross file
    // systems.
    temp_ = directory_of(target_) + "/." + base + ".XXXXXX";
    std::vector<char> buf(temp_.begin(), temp_.end());
    buf.push_back('\0');
    before_disk_change();
    fd_ = ::mkstemp(buf.data());
    if (fd_ < 0) throw_host_fault(ErrorKind::Open, operation_, name_, errno);
    temp_.assign(buf.data());
    take_lock(fd_, LockRegion::InUse, LockMode::Exclusive);
}

// Without a successful commit() the temporary file is removed and the target stays as it was,
// which is what makes an exception halfway through harmless to the old file.
ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

// Writes out the whole buffer, going on from where a partial write stopped. However many write()
// calls it takes, it counts as one disk change, and an empty buffer counts as none.
void ReplacementFile::drain() {
    std::size_t done = 0;
    if (!buffer_.empty()) before_disk_change();
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_host_fault(ErrorKind::Write, operation_, name_, errno);
        }
        if (n == 0) throw_host_fault(ErrorKind::Write, operation_, name_, ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void ReplacementFile::write(const void* data, std::size_t n) {
    buffer_.append(static_cast<const char*>(data), n);
    // Small writes gather until 65536 bytes are waiting, so a table can be written record by
    // record without a system call for each.
    if (buffer_.size() >= (1u << 16)) drain();
}

// Overwrites bytes already written, for instance a header whose count is known only at the end.
// The buffer is drained first so that those bytes are in the file; the positioned write leaves the
// file position alone, so later write() calls still continue at the end.
void ReplacementFile::patch(std::uint64_t offset, const void* data, std::size_t n) {
    drain();
    if (!write_exact(fd_, data, n, offset)) throw_host_fault(ErrorKind::Write, operation_, name_, errno);
}

// The order matters: contents are complete and synced before the rename makes them visible under
// the target's name, so a reader finds either the whole old file or the whole new one. Nothing may
// be written through this object afterwards, as the descriptor is closed.
void ReplacementFile::commit(TargetLock lock) {
    drain();
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0) {
        // mkstemp() creates files open to their owner only, so the old file's permissions are
        // carried over.
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, hence the second call to put it back. A mask of
        // 022 gives a new file mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        throw_host_fault(ErrorKind::Write, operation_, name_, errno);
    // close() can still report a delayed write error. The descriptor is marked gone either way, so
    // the destructor does not close it a second time.
    if (::close(fd_) != 0) {
        fd_ = -1;
        throw_host_fault(ErrorKind::Write, operation_, name_, errno);
    }
    fd_ = -1;
    // A writer of the old file finishes first; one that comes after finds the new file.
    int old = -1;
    if (lock != TargetLock::HeldByCaller) {
        // Opened for writing because an exclusive lock needs a writable descriptor. When there is
        // no target yet, old stays -1 and no lock is needed.
        old = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        struct stat ost {};
        if (old >= 0 && (::fstat(old, &ost) != 0 || !S_ISREG(ost.st_mode))) {
            ::close(old);
            old = -1;
        }
        // WritingAndUnused first asks for the InUse byte, which fails while another open table
        // holds its shared lock; the Writing byte is then taken in both cases. Closing old
        // releases whatever was obtained.
        if (old >= 0 && ((lock == TargetLock::WritingAndUnused &&
                          !take_lock(old, LockRegion::InUse, LockMode::Exclusive)) ||
                         !take_lock(old, LockRegion::Writing, LockMode::Exclusive))) {
            ::close(old);
            throw_host_fault(ErrorKind::Open, operation_, name_, EWOULDBLOCK);
        }
    }
    before_disk_change();
    const bool renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
    const int err = errno;
    // The old file's locks are held until the rename is done, so no writer that respects them can
    // slip a change into a file about to be dropped.
    if (old >= 0) ::close(old);
    if (!renamed) throw_host_fault(ErrorKind::Write, operation_, name_, err);
    committed_ = true;
    sync_directory(directory_of(target_));
}

namespace {

[[noreturn]] void refuse(ErrorKind kind, const WholeFileRead& how, std::string cause, int code) {
    throw RuntimeFault(RuntimeError{kind, how.operation, how.name, std::move(cause), code});
}

// What the name stands for when it is no regular file, in the user's words; empty when it is
// one (or cannot be looked at).
std::string not_a_file(const std::string& host_path, const std::string& name) {
    struct stat link {};
    // lstat() looks at the name itself and stat() at what it leads to; when only the first
    // succeeds on a link, the link is broken.
    if (::lstat(host_path.c_str(), &link) != 0) return {};
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0)
        return S_ISLNK(link.st_mode) ? name + " is a broken link" : std::string();
    const char* what = S_ISREG(st.st_mode)    ? nullptr
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                    : "something else";
    return what ? name + " is " + what + ", not a file" : std::string();
}

[[noreturn]] void refuse_too_large(const WholeFileRead& how, std::uint64_t size) {
    const std::string start = how.too_large.empty() ? how.name + " is too large" : how.too_large;
    refuse(how.too_large_kind, how, start + " (" + size_text(size) + "; the limit is " +
                                        size_text(how.limit) + ")",
           0);
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    std::uint64_t unit = 1024;
    int u = 0;
    // Stops at TB, so larger sizes are simply shown as many TB.
    while (u < 3 && bytes >= unit * 1024) {
        unit *= 1024;
        ++u;
    }
    // Tenths below 10 units, whole units above; either way rounded up.
    if (bytes < 10 * unit) {
        const std::uint64_t tenths = (bytes * 10 + unit - 1) / unit;
        // Rounding up keeps a size just over a limit distinct from it: 1048577 bytes shows as "1.1
        // MB" against a limit of "1.0 MB". 10239 bytes rounds to 100 tenths and falls through to
        // "10 KB" rather than "10.0 KB".
        if (tenths < 100)
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[u];
    }
    return std::to_string(bytes / unit + (bytes % unit != 0)) + " " + kUnits[u];
}

// Returns a descriptor the caller must close, or -1 when the file is missing and
// how.missing_is_empty allows that; other failures throw. A size equal to the limit is accepted.
int open_for_reading(const std::string& host_path, const WholeFileRead& how, std::uint64_t& size) {
    size = 0;
    // O_NONBLOCK: a named pipe with no writer cannot hold the open up (and a regular file
    // reads as it always does); O_NOCTTY: a terminal under the name never becomes ours.
    const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // Asked before the missing-file case, so a broken link is refused instead of passing for
        // an empty file.
        const std::string what = not_a_file(host_path, how.name);
        if (!what.empty()) refuse(ErrorKind::Open, how, what, pc::dos_error::kAccessDenied);
        if (how.missing_is_empty && (err == ENOENT || err == ENOTDIR)) return -1;
        throw_host_fault(how.open_kind, how.operation, how.name, err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw_host_fault(ErrorKind::Read, how.operation, how.name, err);
    }
    // A directory or device can open for reading without error, so the kind is checked on the
    // descriptor itself, which cannot change to another file meanwhile.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        std::string what = not_a_file(host_path, how.name);
        if (what.empty()) what = how.name + " is not a file";
        refuse(ErrorKind::Open, how, what, pc::dos_error::kAccessDenied);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    if (size > how.limit) {
        ::close(fd);
        refuse_too_large(how, size);
    }
    return fd;
}

// Reads from offset 0 whatever the file position, and leaves fd open. The given size is only a
// first guess: a shorter file is trimmed, a longer one read on to its end.
std::string read_open_file(int fd, std::uint64_t size, const WholeFileRead& how) {
    if (size > how.limit) refuse_too_large(how, size);
    std::string out;
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    auto fail = [&](int err) { throw_host_fault(ErrorKind::Read, how.operation, how.name, err); };
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) break;  // shorter now than when it was opened
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    // A file that has grown since (or one whose size the system does not report, as those
    // under /proc) is read on, never past the limit.
    char more[8192];
    for (;;) {
        const ssize_t n = ::pread(fd, more, sizeof more, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // Checked before appending, so the result never holds more than the limit.
        if (got > how.limit) refuse_too_large(how, got);
        out.append(more, static_cast<std::size_t>(n));
    }
    return out;
}

std::string read_whole_file(const std::string& host_path, const WholeFileRead& how) {
    std::uint64_t size = 0;
    const int fd = open_for_reading(host_path, how, size);
    // A permitted missing file gives the same empty string as a file of no bytes.
    if (fd < 0) return {};
    try {
        std::string out = read_open_file(fd, size, how);
        ::close(fd);
        return out;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Fills all n bytes or returns false. Reaching the end of the file early sets EIO, so that callers
// find a meaningful errno; the buffer may then be partly filled.
bool read_exact(int fd, void* buf, std::size_t n, std::uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Returns true only once all n bytes are written. After a false return some of them may already be
// in the file, so undoing a partial change is up to the caller.
bool write_exact(int fd, const void* buf, std::size_t n, std::uint64_t offset) {
    before_disk_change();
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

// The common reflected CRC-32, a byte at a time through a table built on first use. Entry 128, for
// example, shifts down to 1 in seven steps and becomes 0xEDB88320 on the eighth. No input gives 0.
std::uint32_t crc32(const void* data, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace tessaro::platform
