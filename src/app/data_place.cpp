#include "app/data_place.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include "pc/case_fold.h"

namespace tessaro::app {

namespace {

constexpr const char* kProgramList = "ZEL01.DBF";

std::string from(const std::string& cwd, const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    if (cwd.empty() || cwd == "/") return "/" + path;
    return cwd + "/" + path;
}

// A path with "." parts, doubled and trailing slashes taken out, so that it reads as given.
std::string tidy(const std::string& path) {
    std::string out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

std::string getenv_string(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string home_directory() {
    std::string home = getenv_string("HOME");
    if (home.empty() || home[0] != '/') {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return home.empty() || home[0] != '/' ? std::string() : home;
}

bool holds_program_list(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        if (pc::iequals(e->d_name, kProgramList)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

DataPlace choose_data_place(const DataPlaceFacts& f) {
    if (!f.option.empty()) return {tidy(from(f.cwd, f.option)), "the --data option"};
    if (!f.tessaro_home.empty()) return {tidy(from(f.cwd, f.tessaro_home)), "TESSARO_HOME"};
    if (f.cwd_has_program_list) return {f.cwd, "the current directory holds a program list"};
    // The root is nobody's place for data, not even root's.
    if (f.cwd_writable && f.cwd != f.home && f.cwd != "/") return {f.cwd, "the current directory"};
    if (!f.xdg_data_home.empty() && f.xdg_data_home[0] == '/')
        return {tidy(f.xdg_data_home + "/tessaro"), "XDG_DATA_HOME"};
    if (!f.home.empty()) return {tidy(f.home + "/.local/share/tessaro"), "the user's data directory"};
    return {f.cwd, "the current directory (there is no home directory)"};
}

DataPlaceFacts data_place_facts(const std::optional<std::string>& option) {
    DataPlaceFacts f;
    if (option) f.option = *option;
    f.tessaro_home = getenv_string("TESSARO_HOME");
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size())) {
        cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    } else {
        cwd = "/";
    }
    f.cwd = cwd;
    const std::string home = home_directory();
    f.home = home.empty() ? home : real_path(home);
    f.cwd_has_program_list = holds_program_list(f.cwd);
    f.cwd_writable = ::access(f.cwd.c_str(), W_OK) == 0;
    f.xdg_data_home = getenv_string("XDG_DATA_HOME");
    return f;
}

std::string cache_place() {
    const std::string xdg = getenv_string("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/') return tidy(xdg + "/tessaro");
    const std::string home = home_directory();
    return home.empty() ? std::string() : tidy(home + "/.cache/tessaro");
}

}  // namespace tessaro::app
