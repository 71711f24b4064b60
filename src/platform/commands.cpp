#include "platform/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "pc/machine.h"
#include "platform/screen.h"

namespace tessaro::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxTreeDepth = 32;  // far deeper than a DOS path of 64 characters can reach
constexpr const char* kEol = "\r\n";

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

bool less_no_case(const std::string& a, const std::string& b) {
    const std::string ua = upper(a), ub = upper(b);
    return ua != ub ? ua < ub : a < b;
}

// Subdirectories of a host directory, sorted, symbolic links and other file systems left out
// (a drive mapped to "/" must not wander into /proc).
std::vector<std::string> subdirectories(const std::string& host, dev_t device) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(host, fs::directory_options::skip_permission_denied, ec);
    if (ec) return names;
    for (const auto& entry : it) {
        std::error_code e2;
        if (entry.symlink_status(e2).type() != fs::file_type::directory) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || st.st_dev != device) continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), less_no_case);
    return names;
}

bool host_device(const std::string& host, dev_t& device) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    device = st.st_dev;
    return true;
}

std::string join_host(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// `subs` are the subdirectories of `host`, read once and handed down.
void path_list(const std::string& host, const std::string& dos_path,
               const std::vector<std::string>& subs, dev_t device, int depth, std::string& out) {
    if (depth > kMaxTreeDepth) return;
    for (const auto& name : subs) {
        const std::string child_dos = dos_path + "\\" + name;
        const std::string child_host = join_host(host, name);
        out += "Path: " + child_dos + kEol + kEol;
        const auto grand = subdirectories(child_host, device);
        if (grand.empty()) {
            out += std::string("Sub-directories:  None") + kEol + kEol;
        } else {
            for (std::size_t i = 0; i < grand.size(); ++i)
                out += (i == 0 ? std::string("Sub-directories:  ") : std::string(18, ' ')) +
                       grand[i] + kEol;
            out += kEol;
        }
        path_list(child_host, child_dos, grand, device, depth + 1, out);
    }
}

void graphic(const std::string& host, const std::string& prefix, dev_t device, int depth,
             std::string& out) {
    if (depth > kMaxTreeDepth) return;
    const auto subs = subdirectories(host, device);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const bool last = i + 1 == subs.size();
        out += prefix + (last ? "\xC0\xC4\xC4\xC4" : "\xC3\xC4\xC4\xC4") + subs[i] + kEol;
        graphic(join_host(host, subs[i]), prefix + (last ? "    " : "\xB3   "), device, depth + 1,
                out);
    }
}

std::string right(std::uint64_t n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*llu", width, static_cast<unsigned long long>(n));
    return buf;
}

}  // namespace

ParsedCommand parse_command(std::string_view line) {
    ParsedCommand c;
    std::string s = trim(line);
    std::size_t i = 0;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '>' && s[i] != '<' &&
           s[i] != '|' && s[i] != '/')
        ++i;
    c.name = upper(s.substr(0, i));
    std::string rest = s.substr(i);
    if (auto gt = rest.find('>'); gt != std::string::npos) {
        std::size_t j = gt + 1;
        if (j < rest.size() && rest[j] == '>') {
            c.append = true;
            ++j;
        }
        while (j < rest.size() && rest[j] == ' ') ++j;
        std::size_t k = j;
        while (k < rest.size() && rest[k] != ' ' && rest[k] != '\t') ++k;
        c.output = rest.substr(j, k - j);
        rest = rest.substr(0, gt) + rest.substr(k);
    }
    c.arguments = trim(rest);
    return c;
}

std::string current_host_directory(pc::Dos& dos) {
    std::string dos_dir = std::string(1, dos.current_drive()) + ":\\" + dos.current_directory();
    auto host = dos.to_host(dos_dir);
    return host ? *host : std::string();
}

std::string tree_report(pc::Dos& dos, std::string_view start, bool graphic_form, bool& ok) {
    ok = false;
    std::string s = trim(start);
    // Options (/F, /A) are accepted and have no effect on the listing of directories.
    if (auto slash = s.find('/'); slash != std::string::npos) s = trim(s.substr(0, slash));
    const char drive = s.size() >= 2 && s[1] == ':'
                           ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])))
                           : dos.current_drive();
    std::string dos_start;
    bool from_current = false;
    if (s.empty() || (s.size() == 2 && s[1] == ':')) {
        if (graphic_form) {
            dos_start = std::string(1, drive) + ":\\" + dos.current_directory(drive);
            from_current = true;
        } else {
            dos_start = std::string(1, drive) + ":\\";
        }
    } else {
        dos_start = s;
    }
    auto host = dos.to_host(dos_start);
    dev_t device{};
    if (!host || !host_device(*host, device)) return {};
    ok = true;

    // The start as a DOS path from its drive's root, without the drive: "" for the root.
    std::string full = dos.to_dos(*host);
    std::string rooted = full.size() >= 2 && full[1] == ':' ? full.substr(2) : full;
    if (rooted == "\\") rooted.clear();

    std::string out;
    if (graphic_form) {
        out += std::string("Directory PATH listing") + kEol;
        out += std::string("Volume Serial Number is 0000-0000") + kEol;
        const std::string letter = full.size() >= 2 ? full.substr(0, 2) : std::string(1, drive) + ":";
        out += (from_current ? letter + "." : letter + (rooted.empty() ? "\\" : rooted)) + kEol;
        std::string body;
        graphic(*host, "", device, 0, body);
        out += body.empty() ? std::string("No sub-directories exist") + kEol + kEol : body;
    } else {
        out += kEol;
        out += std::string("DIRECTORY PATH LISTING") + kEol + kEol;
        path_list(*host, rooted, subdirectories(*host, device), device, 0, out);
    }
    return out;
}

std::string chkdsk_report(pc::Dos& dos, std::string_view arguments, bool& ok) {
    std::string a = trim(arguments);
    char drive = dos.current_drive();
    if (a.size() >= 2 && a[1] == ':') drive = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
    std::uint64_t total = 0, free = 0;
    ok = dos.disk_space(drive, total, free);
    if (!ok) return std::string("Invalid drive specification") + kEol;
    std::string out;
    out += kEol;
    out += std::string("Volume in drive ") + drive + " has no label" + kEol;
    out += kEol;
    out += right(total, 12) + " bytes total disk space" + kEol;
    out += right(total >= free ? total - free : 0, 12) + " bytes in use" + kEol;
    out += right(free, 12) + " bytes available on disk" + kEol;
    out += kEol;
    return out;
}

bool Commands::built_in(std::string_view line) {
    const auto c = parse_command(line);
    return c.name == "TREE" || c.name == "CHKDSK";
}

bool Commands::deliver(const ParsedCommand& command, const std::string& report) {
    if (command.output.empty()) {
        screen_.out(report);
        return true;
    }
    auto& dos = machine_.dos;
    int handle = -1;
    if (command.append && dos.exists(command.output)) {
        if (dos.open(command.output, pc::Dos::Access::Write, handle)) return false;
        std::int64_t pos = 0;
        dos.seek(handle, 0, pc::Dos::Whence::End, pos);
    } else if (dos.create(command.output, 0, handle)) {
        return false;
    }
    std::size_t written = 0;
    const bool fine = !dos.write(handle, report.data(), report.size(), written) &&
                      written == report.size();
    const bool closed = !dos.close(handle);
    return fine && closed;
}

pc::ChildResult Commands::run_built_in(const ParsedCommand& command) {
    pc::ChildResult result;
    bool ok = false;
    std::string report;
    if (command.name == "TREE") {
        const bool graphic_form =
            machine_.dos.version_major() == 4 && machine_.dos.version_minor() == 0;
        report = tree_report(machine_.dos, command.arguments, graphic_form, ok);
        if (!ok) report = std::string("Invalid path") + kEol;
    } else {
        report = chkdsk_report(machine_.dos, command.arguments, ok);
    }
    if (!deliver(command, report)) {
        // The redirection file could not be written: as the command processor does, nothing
        // counts as run.
        result.ran = false;
        result.exit_status = 1;
        return result;
    }
    result.ran = true;
    result.exit_status = ok ? 0 : 1;
    return result;
}

pc::ChildResult Commands::run(std::string_view line, int memory_kb, const Environment& environment) {
    if (built_in(line)) return run_built_in(parse_command(line));
    pc::ChildRequest request;
    request.command_line = trim(line);
    request.host_directory = current_host_directory(machine_.dos);
    request.memory_kb = memory_kb;
    request.environment = environment;
    return machine_.run_child(request);
}

}  // namespace tessaro::platform
