#include "platform/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <random>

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

// rename() that never replaces an existing `dst`: 0, or the errno (EEXIST when `dst` exists).
int rename_no_replace(const std::string& src, const std::string& dst) {
    before_disk_change();
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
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
    if (n.size() < 1 + 3 + 7 || n[0] != '.' || n[n.size() - 7] != '.') return false;
    for (std::size_t i = n.size() - 6; i < n.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(n[i]))) return false;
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
    if (int err = rename_no_replace(src, dst); err != 0) {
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
    before_disk_change();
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

std::string FileServices::temporary_name(std::string_view name) const {
    static std::mt19937 random{std::random_device{}()};
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string n = trim(name);
    const auto cut = n.find_last_of("\\/:");
    const std::string place = cut == std::string::npos ? std::string() : n.substr(0, cut + 1);
    const std::string base = cut == std::string::npos ? n : n.substr(cut + 1);
    for (;;) {
        std::string candidate = place + "." + base + ".";
        for (int i = 0; i < 6; ++i) candidate += kLetters[random() % kLetters.size()];
        int code = 0;
        auto p = resolve_(candidate, code);
        struct stat st {};
        if (!p || ::lstat(p->c_str(), &st) != 0) return candidate;
    }
}

bool FileServices::publish(std::string_view temporary, std::string_view name) {
    const std::string src = host(temporary, "CREATE"), dst = host(name, "CREATE");
    const int err = rename_no_replace(src, dst);
    if (err == 0) return true;
    if (err != EEXIST) throw_host_fault(ErrorKind::Write, "CREATE", trim(name), err);
    before_disk_change();
    ::unlink(src.c_str());
    return false;
}

std::vector<std::string> FileServices::remove_stale_files(std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    int code = 0;
    const auto here = resolve_(".", code);
    if (!here) return removed;
    DIR* dir = ::opendir(here->c_str());
    if (!dir) return removed;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (!own_temporary(n) && !same_name(n, "TEMPLATE.DBF")) continue;
        const std::string p = *here + "/" + n;
        const int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held by a copy that is writing or using it, or too young to tell: left alone.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           now - st.st_mtime >= min_age.count() &&
                           take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false);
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
