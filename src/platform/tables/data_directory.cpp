/*
 * Turns the names of the system's own files into DOS names, going between host and DOS paths
 * through Dos. set() resolves and checks the directory once; file() and scratch_file() then build
 * names from the stored pair of host and DOS path. Host paths are compared as plain strings, so
 * both sides have to be in resolved form.
 */
#include "platform/tables/data_directory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos.h"

namespace tessaro::platform {

namespace {

// Resolves links and ".." so that one directory has one spelling; empty when the path does not
// exist.
std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

bool make_directories(const std::string& path, unsigned mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Searching from one past the last slash skips a leading one: "/a/b" is tried as "/a",
        // then as "/a/b".
        at = path.find('/', at + 1);
        const std::string part = path.substr(0, at);
        if (part.empty()) continue;
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        // Another copy may make it at the same moment: that is as good as making it.
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool DataDirectory::set(const std::string& host_directory, const std::string& host_cache,
                        std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const std::string real = real_path(host_directory);
    if (real.empty()) return fail(host_directory + ": no such directory");
    const std::string dos_path = dos_.to_dos(real);
    if (dos_path.empty())
        return fail(real + " is on no drive (TESSARO_DRIVES names the drives' directories)");
    // A host name with a backslash in it cannot be spelt in DOS: refuse rather than open the
    // tables somewhere else.
    if (dos_.to_host(dos_path).value_or(std::string()) != real)
        return fail(real + " cannot be named on its drive (" + dos_path + ")");
    // Stored only after both checks, so a refused call leaves the earlier directory in force.
    host_ = real;
    dos_path_ = dos_path;
    cache_host_ = host_cache;
    // Makes scratch_file() work out the DOS path of the new cache directory when it is first
    // needed.
    cache_dos_.clear();
    return true;
}

std::string DataDirectory::in(const std::string& host_directory, const std::string& dos_directory,
                              std::string_view name) const {
    if (dos_.to_host(".").value_or(std::string()) == host_directory) return std::string(name);
    std::string path = dos_directory;
    // A drive's root already ends in a backslash, "C:\", while "C:\DATA" needs one added. The
    // directory must not be empty here.
    if (path.back() != '\\') path += '\\';
    return path.append(name);
}

bool DataDirectory::is_current() const {
    return !is_set() || dos_.to_host(".").value_or(std::string()) == host_;
}

std::string DataDirectory::file(std::string_view name) const {
    if (!is_set()) return std::string(name);
    return in(host_, dos_path_, name);
}

bool DataDirectory::writable() const {
    return ::access(is_set() ? host_.c_str() : ".", W_OK) == 0;
}

// Falls back to file() whenever the cache directory is unset, cannot be made or cannot be named in
// DOS, so the caller gets a name in any case and meets the fault on writing.
std::string DataDirectory::scratch_file(std::string_view name) const {
    if (cache_host_.empty() || writable()) return file(name);
    if (cache_dos_.empty()) {
        if (!make_directories(cache_host_)) return file(name);
        const std::string real = real_path(cache_host_);
        const std::string dos_path = real.empty() ? std::string() : dos_.to_dos(real);
        if (dos_path.empty() || dos_.to_host(dos_path).value_or(std::string()) != real)
            return file(name);
        // The resolved form replaces the given one because in() compares it with the current
        // directory. A filled cache_dos_ marks the work as done for later calls.
        cache_host_ = real;
        cache_dos_ = dos_path;
    }
    return in(cache_host_, cache_dos_, name);
}

}  // namespace tessaro::platform
