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

off_t lock_offset(LockRegion region) { return kLockBase + (region == LockRegion::InUse ? 0 : 1); }

std::atomic<long long> g_lock_wait_ms{2000};

bool set_lock(int fd, LockRegion region, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = lock_offset(region);
    fl.l_len = 1;
    fl.l_pid = 0;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::chrono::milliseconds lock_wait() { return std::chrono::milliseconds(g_lock_wait_ms.load()); }

void set_lock_wait(std::chrono::milliseconds wait) { g_lock_wait_ms = wait.count(); }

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
    const int err = errno;
    set_lock(fd, region, F_UNLCK);
    errno = err;
}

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
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sync_directory(const std::string& dir) {
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

// --- replacement files -----------------------------------------------------------------------

namespace {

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
    temp_ = directory_of(target_) + "/." + base + ".XXXXXX";
    std::vector<char> buf(temp_.begin(), temp_.end());
    buf.push_back('\0');
    before_disk_change();
    fd_ = ::mkstemp(buf.data());
    if (fd_ < 0) throw_host_fault(ErrorKind::Open, operation_, name_, errno);
    temp_.assign(buf.data());
    take_lock(fd_, LockRegion::InUse, LockMode::Exclusive);
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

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
    if (buffer_.size() >= (1u << 16)) drain();
}

void ReplacementFile::patch(std::uint64_t offset, const void* data, std::size_t n) {
    drain();
    if (!write_exact(fd_, data, n, offset)) throw_host_fault(ErrorKind::Write, operation_, name_, errno);
}

void ReplacementFile::commit(TargetLock lock) {
    drain();
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        throw_host_fault(ErrorKind::Write, operation_, name_, errno);
    if (::close(fd_) != 0) {
        fd_ = -1;
        throw_host_fault(ErrorKind::Write, operation_, name_, errno);
    }
    fd_ = -1;
    // A writer of the old file finishes first; one that comes after finds the new file.
    int old = -1;
    if (lock != TargetLock::HeldByCaller) {
        old = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        struct stat ost {};
        if (old >= 0 && (::fstat(old, &ost) != 0 || !S_ISREG(ost.st_mode))) {
            ::close(old);
            old = -1;
        }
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
    if (old >= 0) ::close(old);
    if (!renamed) throw_host_fault(ErrorKind::Write, operation_, name_, err);
    committed_ = true;
    sync_directory(directory_of(target_));
}

std::string read_whole_file(const std::string& host_path, ErrorKind open_kind,
                            const std::string& operation, const std::string& name,
                            bool missing_is_empty) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing_is_empty && (errno == ENOENT || errno == ENOTDIR)) return {};
        throw_host_fault(open_kind, operation, name, errno);
    }
    std::string out;
    char buf[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw_host_fault(ErrorKind::Read, operation, name, err);
        }
        if (got == 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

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
