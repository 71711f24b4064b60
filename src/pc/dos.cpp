// The emulated DOS: drive map, current drive and directories, disk figures, date and time.
#include "pc/dos.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "pc/dos_internal.h"

namespace tessaro::pc {

namespace dos_detail {

DosFault fault_from_errno(int err, int missing) {
    DosFault f;
    f.detail = std::strerror(err);
    switch (err) {
        case 0: f.code = dos_error::kGeneralFailure; break;
        case ENOENT: f.code = missing; break;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: f.code = dos_error::kPathNotFound; break;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY: f.code = dos_error::kAccessDenied; break;
        case EMFILE:
        case ENFILE: f.code = dos_error::kTooManyOpenFiles; break;
        case EBADF: f.code = dos_error::kInvalidHandle; break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: f.code = dos_error::kDiskFull; break;
        case EEXIST: f.code = dos_error::kFileExists; break;
        case EXDEV: f.code = dos_error::kNotSameDevice; break;
        case EINVAL: f.code = dos_error::kInvalidFunction; break;
        default: f.code = dos_error::kGeneralFailure; break;
    }
    return f;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace dos_detail

using dos_detail::fault_from_errno;

std::string dos_error_text(int code) {
    switch (code) {
        case dos_error::kNone: return "No error";
        case dos_error::kInvalidFunction: return "Invalid function";
        case dos_error::kFileNotFound: return "File not found";
        case dos_error::kPathNotFound: return "Path not found";
        case dos_error::kTooManyOpenFiles: return "Too many open files";
        case dos_error::kAccessDenied: return "Access denied";
        case dos_error::kInvalidHandle: return "Invalid handle";
        case dos_error::kInvalidDrive: return "Invalid drive";
        case dos_error::kCurrentDirectory: return "Attempt to remove current directory";
        case dos_error::kNotSameDevice: return "Not same device";
        case dos_error::kNoMoreFiles: return "No more files";
        case dos_error::kWriteProtected: return "Write protected";
        case dos_error::kGeneralFailure: return "General failure";
        case dos_error::kDiskFull: return "Disk full";
        case dos_error::kFileExists: return "File exists";
        case dos_error::kCannotMake: return "Cannot make directory entry";
        default: return "Error " + std::to_string(code);
    }
}

namespace {

// "/a/b/" -> "/a/b"; "/" stays; relative paths are refused (empty).
std::string normalise_root(std::string path) {
    if (path.empty() || path[0] != '/') return {};
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True when `root` is `path` or a directory above it.
bool root_holds(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The root as the kernel spells it (symbolic links resolved), to compare with getcwd().
std::string canonical(const std::string& root) {
    char buf[PATH_MAX];
    if (::realpath(root.c_str(), buf)) return buf;
    return root;
}

std::string host_cwd() {
    std::string buf(PATH_MAX, '\0');
    if (!::getcwd(buf.data(), buf.size())) return "/";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

}  // namespace

// "4.00", "3.30" or "3.3" (the minor number is in hundredths, as DOS reports it).
void Dos::parse_version(const char* text) {
    const char* p = text;
    int major = 0, minor = 0, minor_digits = 0;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return;
    while (std::isdigit(static_cast<unsigned char>(*p))) major = major * 10 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)) && minor_digits < 3) {
            minor = minor * 10 + (*p++ - '0');
            ++minor_digits;
        }
        if (minor_digits == 0 || minor_digits > 2) return;
        if (minor_digits == 1) minor *= 10;
    }
    if (*p != '\0' || major < 2 || major > 9) return;
    version_major_ = major;
    version_minor_ = minor;
}

DriveMap drives_from_environment() {
    DriveMap map;
    const char* v = std::getenv("TESSARO_DRIVES");
    if (v && *v) {
        std::string all(v);
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            std::string item = all.substr(start, end - start);
            start = end + 1;
            std::size_t eq = item.find('=');
            if (eq != 1) continue;
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
            if (letter < 'A' || letter > 'Z') continue;
            std::string root = normalise_root(item.substr(2));
            if (root.empty()) continue;
            map[letter] = root;
        }
    }
    if (map.empty()) map['C'] = "/";
    return map;
}

Dos::Dos(SystemClock& clock, DriveMap drives) : clock_(clock) {
    for (auto& [letter, root] : drives) {
        char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        std::string r = normalise_root(root);
        if (up >= 'A' && up <= 'Z' && !r.empty()) drives_[up] = r;
    }
    if (const char* ver = std::getenv("TESSARO_DOSVER")) parse_version(ver);
    // The current drive is the one whose root holds the host's current directory most closely.
    const std::string cwd = host_cwd();
    char best = 0;
    std::size_t best_len = 0;
    std::string best_root;
    for (const auto& [letter, root] : drives_) {
        const std::string real = canonical(root);
        if (root_holds(real, cwd) && (best == 0 || real.size() > best_len)) {
            best = letter;
            best_len = real.size();
            best_root = real;
        }
    }
    if (best == 0) {
        for (char l = 'C'; l <= 'Z'; ++l) {
            if (!drives_.count(l)) {
                drives_[l] = "/";
                best = l;
                best_root = "/";
                break;
            }
        }
    }
    if (best == 0) {  // every letter is mapped and none holds the cwd: start at A's root
        best = drives_.begin()->first;
        best_root.clear();
    }
    current_drive_ = best;
    for (const auto& entry : drives_) current_dirs_[entry.first] = "";
    const std::string& root = best_root;
    if (!root.empty() && root_holds(root, cwd) && cwd.size() > root.size()) {
        std::string rel = cwd.substr(root == "/" ? 1 : root.size() + 1);
        for (char& c : rel)
            if (c == '/') c = '\\';
        current_dirs_[best] = rel;
    }
}

Dos::~Dos() {
    for (auto& [handle, file] : files_) {
        if (file && file->fd >= 0) ::close(file->fd);
    }
}

bool Dos::drive_valid(char letter) const {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return drives_.count(letter) != 0;
}

DosFault Dos::sync_host_directory() {
    std::optional<Resolved> here = resolve(std::string(1, current_drive_) + ":.", nullptr);
    if (here && ::chdir(here->host.c_str()) == 0) return {};
    DosFault f = fault_from_errno(errno, dos_error::kPathNotFound);
    // The directory went away under us: fall back to the drive's root.
    current_dirs_[current_drive_] = "";
    if (::chdir(drives_.at(current_drive_).c_str()) != 0)
        return fault_from_errno(errno, dos_error::kPathNotFound);
    return f;
}

DosFault Dos::set_current_drive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (!drive_valid(letter)) return {dos_error::kInvalidDrive, {}};
    const char previous = current_drive_;
    current_drive_ = letter;
    DosFault f = sync_host_directory();
    if (f && ::chdir(drives_.at(letter).c_str()) != 0) {
        // Neither the directory nor the root can be entered: stay where we were.
        current_drive_ = previous;
        sync_host_directory();
        return f;
    }
    return {};
}

std::string Dos::current_directory(char drive) const {
    char d = drive == 0 ? current_drive_
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    auto it = current_dirs_.find(d);
    return it == current_dirs_.end() ? std::string() : it->second;
}

DosFault Dos::change_directory(std::string_view dos_path) {
    if (dos_path.empty()) return {dos_error::kPathNotFound, {}};
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault.code == dos_error::kFileNotFound
                      ? DosFault{dos_error::kPathNotFound, fault.detail}
                      : fault;
    struct stat st {};
    if (!r->exists || ::stat(r->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {dos_error::kPathNotFound, {}};
    std::string rel;
    for (const auto& c : r->components) {
        if (!rel.empty()) rel += '\\';
        rel += c;
    }
    if (r->drive == current_drive_) {
        if (::chdir(r->host.c_str()) != 0) return fault_from_errno(errno, dos_error::kPathNotFound);
    }
    current_dirs_[r->drive] = rel;
    return {};
}

DosFault Dos::make_directory(std::string_view dos_path) {
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (r->components.empty() || r->exists) return {dos_error::kAccessDenied, {}};
    if (::mkdir(r->host.c_str(), 0777) != 0) {
        DosFault f = fault_from_errno(errno, dos_error::kPathNotFound);
        if (f.code == dos_error::kFileExists) f.code = dos_error::kAccessDenied;
        return f;
    }
    return {};
}

DosFault Dos::remove_directory(std::string_view dos_path) {
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (!r->exists) return {dos_error::kPathNotFound, {}};
    if (r->components.empty()) return {dos_error::kAccessDenied, {}};
    // DOS refuses to remove any drive's current directory (or one above it).
    for (const auto& [drive, rel] : current_dirs_) {
        if (drive != r->drive) continue;
        std::string mine;
        for (const auto& c : r->components) mine += (mine.empty() ? "" : "\\") + c;
        if (rel == mine || (rel.size() > mine.size() && rel.compare(0, mine.size(), mine) == 0 &&
                            rel[mine.size()] == '\\'))
            return {dos_error::kCurrentDirectory, {}};
    }
    if (::rmdir(r->host.c_str()) != 0) return fault_from_errno(errno, dos_error::kPathNotFound);
    return {};
}

bool Dos::disk_space(char drive, std::uint64_t& total, std::uint64_t& free) const {
    char d = drive == 0 ? current_drive_
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    auto it = drives_.find(d);
    if (it == drives_.end()) return false;
    struct statvfs vfs {};
    if (::statvfs(it->second.c_str(), &vfs) != 0) return false;
    total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

bool Dos::set_date(int year, int month, int day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month))
        return false;
    const CivilTime now = clock_.civil();
    clock_.set_now(from_civil(year, month, day, now.hour, now.minute, now.second,
                              now.hundredths));
    return true;
}

bool Dos::set_time(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99)
        return false;
    const CivilTime now = clock_.civil();
    clock_.set_now(from_civil(now.year, now.month, now.day, hour, minute, second, hundredths));
    return true;
}

}  // namespace tessaro::pc
