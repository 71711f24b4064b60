#include "platform/file_services.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dbf_io.h"

namespace tessaro::platform {

namespace {

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

[[noreturn]] void fault(ErrorKind kind, const char* op, std::string_view file, const char* cause, int code) {
    throw RuntimeFault(RuntimeError{kind, op, std::string(file), cause, code});
}

}  // namespace

FileServices::FileServices(Resolver resolve) : resolve_(std::move(resolve)) {}

std::string FileServices::host(std::string_view name, const char* operation) const {
    std::string n = trim(name);
    if (n.empty()) fault(ErrorKind::Open, operation, n, "File name missing", 2);
    int code = 0;
    auto p = resolve_(n, code);
    if (!p) fault(ErrorKind::Open, operation, n, code == 15 ? "Invalid drive" : "Path not found", code ? code : 3);
    return *p;
}

bool FileServices::exists(std::string_view name) const {
    std::string n = trim(name);
    if (n.empty()) return false;
    int code = 0;
    auto p = resolve_(n, code);
    struct stat st {};
    return p && ::stat(p->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void FileServices::rename(std::string_view from, std::string_view to) {
    std::string src = host(from, "RENAME"), dst = host(to, "RENAME");
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0) throw_host_fault(ErrorKind::Open, "RENAME", trim(from), errno);
    if (::lstat(dst.c_str(), &st) == 0) fault(ErrorKind::Other, "RENAME", trim(to), "File already exists", 80);
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // a file system without no-replace renames: the check above has to do
            if (::rename(src.c_str(), dst.c_str()) == 0) return;
            err = errno;
        }
        if (err == EXDEV) fault(ErrorKind::Other, "RENAME", trim(to), "Not same device", 17);
        throw_host_fault(err == EEXIST ? ErrorKind::Other : ErrorKind::Write, "RENAME", trim(to), err);
    }
}

void FileServices::copy(std::string_view from, std::string_view to) {
    std::string src = host(from, "COPY"), dst = host(to, "COPY");
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw_host_fault(ErrorKind::Open, "COPY", trim(from), errno);
    struct stat s {}, d {};
    if (::fstat(in, &s) != 0 || S_ISDIR(s.st_mode)) {
        ::close(in);
        fault(ErrorKind::Open, "COPY", trim(from), "File not found", 2);
    }
    if (::stat(dst.c_str(), &d) == 0 && d.st_dev == s.st_dev && d.st_ino == s.st_ino) {
        ::close(in);
        fault(ErrorKind::Other, "COPY", trim(to), "File cannot be copied onto itself", 5);
    }
    try {
        ReplacementFile out(dst, "COPY", trim(to));
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw_host_fault(ErrorKind::Read, "COPY", trim(from), errno);
            }
            if (n == 0) break;
            out.write(buf, static_cast<std::size_t>(n));
        }
        out.commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void FileServices::erase(std::string_view name) {
    std::string p = host(name, "ERASE");
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) throw_host_fault(ErrorKind::Open, "ERASE", trim(name), errno);
    if (S_ISDIR(st.st_mode)) fault(ErrorKind::Other, "ERASE", trim(name), "Access denied", 5);
    if (::unlink(p.c_str()) != 0) throw_host_fault(ErrorKind::Write, "ERASE", trim(name), errno);
}

std::string FileServices::read_text(std::string_view name) const {
    std::string n = trim(name);
    int code = 0;
    auto p = n.empty() ? std::nullopt : resolve_(n, code);
    if (!p) return {};
    return read_whole_file(*p, ErrorKind::Read, "MEMOREAD", n, true);
}

void FileServices::write_text(std::string_view name, std::string_view text) {
    std::string p = host(name, "MEMOWRIT");
    ReplacementFile out(p, "MEMOWRIT", trim(name));
    out.write(text);
    out.commit();
}

bool FileServices::try_write_text(std::string_view name, std::string_view text, RuntimeError* error) {
    try {
        write_text(name, text);
        return true;
    } catch (const RuntimeFault& f) {
        if (error) *error = f.error();
        return false;
    }
}

}  // namespace tessaro::platform
