// DOS paths to host paths and back: drive prefix, both separators, "." and "..", and
// component lookup without regard to case (an exact match wins).
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/case_fold.h"
#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace tessaro::pc {

using dos_detail::fault_from_errno;

namespace {

std::vector<std::string> split_dos(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// The name in `dir` that `name` stands for: itself when it exists, else the one entry equal
// to it without regard to case (the first in byte order when several are).
std::optional<std::string> find_in_directory(const std::string& dir, const std::string& name) {
    struct stat st {};
    std::string exact = dir + (dir.back() == '/' ? "" : "/") + name;
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (iequals(n, name) && (!found || n < *found)) found = std::string(n);
    }
    ::closedir(d);
    return found;
}

bool is_device(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    // DOS pads a name to its eight characters with blanks: "CON .TXT" is the console too.
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (iequals(base, device)) return true;
    if (base.size() != 4 || base[3] < '1') return false;
    return (iequals(base.substr(0, 3), "COM") && base[3] <= '4') ||
           (iequals(base.substr(0, 3), "LPT") && base[3] <= '3');
}

}  // namespace

bool dos_file_name_allowed(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("*?<>|\":").find(c) != std::string_view::npos) return false;
    }
    const std::vector<std::string> parts = split_dos(path);
    // A drive or root alone names a directory, which a copy or move goes into.
    return parts.empty() || !is_device(parts.back());
}

std::optional<Dos::Resolved> Dos::resolve(std::string_view dos_path, DosFault* fault) const {
    auto fail = [&](int code, std::string detail = {}) -> std::optional<Resolved> {
        if (fault) *fault = DosFault{code, std::move(detail)};
        return std::nullopt;
    };
    if (dos_path.find('\0') != std::string_view::npos) return fail(dos_error::kPathNotFound);
    Resolved r;
    r.drive = current_drive_;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        r.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
        dos_path.remove_prefix(2);
        if (!drive_valid(r.drive)) return fail(dos_error::kInvalidDrive);
    }
    if (!drive_valid(r.drive)) return fail(dos_error::kInvalidDrive);
    std::vector<std::string> parts;
    const bool absolute = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
    if (!absolute) {
        auto it = current_dirs_.find(r.drive);
        if (it != current_dirs_.end()) parts = split_dos(it->second);
    }
    for (auto& p : split_dos(dos_path)) {
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();  // never above the drive's root
            continue;
        }
        parts.push_back(std::move(p));
    }
    // Walk down, taking each directory's own spelling.
    std::string host = drives_.at(r.drive);
    r.exists = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::optional<std::string> name = find_in_directory(host, parts[i]);
        if (!name) {
            if (!last) return fail(dos_error::kPathNotFound);
            r.exists = false;
            name = parts[i];
        }
        host += (host.back() == '/' ? "" : "/") + *name;
        r.components.push_back(std::move(*name));
        if (!last) {
            struct stat st {};
            if (::stat(host.c_str(), &st) != 0)
                return fail(dos_error::kPathNotFound, std::strerror(errno));
            if (!S_ISDIR(st.st_mode)) return fail(dos_error::kPathNotFound);
        }
    }
    if (r.exists && !r.components.empty()) {
        struct stat st {};
        r.exists = ::lstat(host.c_str(), &st) == 0;
    }
    r.host = std::move(host);
    return r;
}

std::optional<std::string> Dos::to_host(std::string_view dos_path, DosFault* fault) const {
    std::optional<Resolved> r = resolve(dos_path, fault);
    if (!r) return std::nullopt;
    return r->host;
}

std::string Dos::to_dos(std::string_view host_path) const {
    std::string path(host_path);
    if (path.empty()) return {};
    if (path[0] != '/') {
        std::string buf(PATH_MAX, '\0');
        if (!::getcwd(buf.data(), buf.size())) return {};
        buf.resize(std::strlen(buf.c_str()));
        path = buf + "/" + path;
    }
    // Lexical clean-up: "." and ".." and doubled separators.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string p = path.substr(start, end - start);
        start = end + 1;
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(p));
    }
    std::string clean = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) clean += (i ? "/" : "") + parts[i];
    auto holds = [&](const std::string& root) {
        return root == "/" || clean == root ||
               (clean.size() > root.size() && clean.compare(0, root.size(), root) == 0 &&
                clean[root.size()] == '/');
    };
    char best = 0;
    std::string best_root;
    for (const auto& [letter, given] : drives_) {
        // A root is matched as given and as the kernel spells it (links resolved).
        char buf[PATH_MAX];
        const std::string real = ::realpath(given.c_str(), buf) ? std::string(buf) : given;
        for (const std::string& root : {given, real}) {
            // The drive with the longest root holds it; the current drive wins a tie.
            if (holds(root) && (best == 0 || root.size() > best_root.size() ||
                                (root.size() == best_root.size() && letter == current_drive_))) {
                best = letter;
                best_root = root;
            }
        }
    }
    if (best == 0) return {};
    const std::string& root = best_root;
    std::string rest = clean.size() > root.size() ? clean.substr(root == "/" ? 1 : root.size() + 1)
                                                  : std::string();
    if (root == "/" && clean == "/") rest.clear();
    for (char& c : rest)
        if (c == '/') c = '\\';
    return std::string(1, best) + ":\\" + rest;
}

bool Dos::exists(std::string_view dos_path) const {
    std::optional<Resolved> r = resolve(dos_path, nullptr);
    return r && r->exists;
}

DosFault Dos::attributes(std::string_view dos_path, std::uint8_t& out) const {
    DosFault fault;
    std::optional<Resolved> r = resolve(dos_path, &fault);
    if (!r) return fault;
    if (!r->exists) return {dos_error::kFileNotFound, {}};
    out = host_attributes(r->host);
    return {};
}

}  // namespace tessaro::pc
