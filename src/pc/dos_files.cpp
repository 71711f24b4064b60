// DOS file handles over host file descriptors, and removing and renaming files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace tessaro::pc {

using dos_detail::fault_from_errno;

namespace {

constexpr int kFirstHandle = 5;  // 0-4 are the standard devices
constexpr int kMaxHandles = 255;

}  // namespace

int Dos::free_handle() const {
    int h = kFirstHandle;
    for (const auto& entry : files_) {
        if (entry.first != h) break;
        ++h;
    }
    return h < kFirstHandle + kMaxHandles ? h : -1;
}

bool Dos::handle_valid(int handle) const { return files_.count(handle) != 0; }

int Dos::host_fd(int handle) const {
    auto it = files_.find(handle);
    return it == files_.end() ? -1 : it->second->fd;
}

DosFault Dos::open(std::string_view dos_path, Access access, int& handle) {
    handle = -1;
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (!r->exists || r->components.empty())
        return {r->components.empty() ? dos_error::kAccessDenied : dos_error::kFileNotFound, {}};
    // DOS opens a read-only file for reading only, whoever asks.
    if (access != Access::Read && (host_attributes(r->host) & attr::kReadOnly))
        return {dos_error::kAccessDenied, {}};
    const int h = free_handle();
    if (h < 0) return {dos_error::kTooManyOpenFiles, {}};
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read: flags |= O_RDONLY; break;
        case Access::Write: flags |= O_WRONLY; break;
        case Access::ReadWrite: flags |= O_RDWR; break;
        default: return {dos_error::kInvalidFunction, {}};
    }
    int fd = ::open(r->host.c_str(), flags);
    if (fd < 0) return fault_from_errno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return {dos_error::kAccessDenied, {}};
    }
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->host_path = r->host;
    file->access = access;
    files_[h] = std::move(file);
    handle = h;
    return {};
}

DosFault Dos::create(std::string_view dos_path, std::uint8_t attributes, int& handle) {
    handle = -1;
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (r->components.empty()) return {dos_error::kAccessDenied, {}};
    struct stat st {};
    if (r->exists && ::stat(r->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {dos_error::kAccessDenied, {}};
    const int h = free_handle();
    if (h < 0) return {dos_error::kTooManyOpenFiles, {}};
    int fd = ::open(r->host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fault_from_errno(errno, dos_error::kPathNotFound);
    if ((attributes & attr::kReadOnly) && ::fstat(fd, &st) == 0) {
        // The handle stays writable, as DOS's own create gives it; later opens see read-only.
        ::fchmod(fd, st.st_mode & ~static_cast<mode_t>(0222));
    }
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->host_path = r->host;
    file->access = Access::ReadWrite;
    files_[h] = std::move(file);
    handle = h;
    return {};
}

DosFault Dos::close(int handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    int fd = it->second->fd;
    files_.erase(it);
    if (::close(fd) != 0 && errno != EINTR) return fault_from_errno(errno);
    return {};
}

DosFault Dos::read(int handle, void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    if (it->second->access == Access::Write) return {dos_error::kAccessDenied, {}};
    auto* out = static_cast<char*>(buffer);
    while (got < count) {
        ssize_t n = ::read(it->second->fd, out + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fault_from_errno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

DosFault Dos::read_at(int handle, std::int64_t offset, void* buffer, std::size_t count,
                      std::size_t& got) {
    got = 0;
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    if (it->second->access == Access::Write) return {dos_error::kAccessDenied, {}};
    if (offset < 0) return {dos_error::kInvalidFunction, {}};
    auto* out = static_cast<char*>(buffer);
    while (got < count) {
        ssize_t n = ::pread(it->second->fd, out + got, count - got,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fault_from_errno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

DosFault Dos::write(int handle, const void* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    if (it->second->access == Access::Read) return {dos_error::kAccessDenied, {}};
    const auto* in = static_cast<const char*>(buffer);
    while (written < count) {
        ssize_t n = ::write(it->second->fd, in + written, count - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fault_from_errno(errno);
        }
        if (n == 0) return {dos_error::kDiskFull, {}};
        written += static_cast<std::size_t>(n);
    }
    return {};
}

DosFault Dos::seek(int handle, std::int64_t offset, Whence whence, std::int64_t& position) {
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    int w;
    switch (whence) {
        case Whence::Begin: w = SEEK_SET; break;
        case Whence::Current: w = SEEK_CUR; break;
        case Whence::End: w = SEEK_END; break;
        default: return {dos_error::kInvalidFunction, {}};
    }
    off_t p = ::lseek(it->second->fd, static_cast<off_t>(offset), w);
    if (p < 0) return fault_from_errno(errno);
    position = p;
    return {};
}

DosFault Dos::truncate(int handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return {dos_error::kInvalidHandle, {}};
    if (it->second->access == Access::Read) return {dos_error::kAccessDenied, {}};
    off_t p = ::lseek(it->second->fd, 0, SEEK_CUR);
    if (p < 0 || ::ftruncate(it->second->fd, p) != 0) return fault_from_errno(errno);
    return {};
}

DosFault Dos::remove(std::string_view dos_path) {
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (!r->exists) return {dos_error::kFileNotFound, {}};
    struct stat st {};
    if (::lstat(r->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {dos_error::kAccessDenied, {}};
    // DOS will not delete a read-only file.
    if (host_attributes(r->host) & attr::kReadOnly) return {dos_error::kAccessDenied, {}};
    if (::unlink(r->host.c_str()) != 0) return fault_from_errno(errno);
    return {};
}

DosFault Dos::rename(std::string_view from, std::string_view to) {
    DosFault fault;
    std::optional<Resolved> src = resolve(from, &fault);
    if (!src) return fault;
    if (!src->exists || src->components.empty()) return {dos_error::kFileNotFound, {}};
    std::optional<Resolved> dst = resolve(to, &fault);
    if (!dst) return fault;
    if (dst->drive != src->drive) return {dos_error::kNotSameDevice, {}};
    if (dst->components.empty()) return {dos_error::kAccessDenied, {}};
    std::string target = dst->host;
    if (dst->exists) {
        // A change of case only: the target found is the source itself.
        if (dst->host != src->host) return {dos_error::kAccessDenied, {}};
        std::string given(to);
        std::size_t cut = given.find_last_of("\\/:");
        std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
        target = dst->host.substr(0, dst->host.size() - dst->components.back().size()) + name;
        if (target == src->host) return {};
    }
    if (!dst->exists) {
        // Never replace a file that appeared since the lookup.
        if (::renameat2(AT_FDCWD, src->host.c_str(), AT_FDCWD, target.c_str(),
                        RENAME_NOREPLACE) == 0)
            return {};
        if (errno == EEXIST) {
            DosFault f = fault_from_errno(EEXIST);
            f.code = dos_error::kAccessDenied;  // DOS's answer for a name already taken
            return f;
        }
        if (errno != EINVAL && errno != ENOSYS) return fault_from_errno(errno);
    }
    if (::rename(src->host.c_str(), target.c_str()) != 0) return fault_from_errno(errno);
    return {};
}

}  // namespace tessaro::pc
