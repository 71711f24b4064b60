#include "e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string make_temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "tessaro-e2e-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Runs the binary in `dir` with stdout and stderr going to files there.
int run_in(const std::string& dir, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, int timeout_seconds,
           const std::string& stdin_path = "/dev/null") {
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int in_fd = ::open(stdin_path.c_str(), O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::setsid();  // no controlling terminal: the run must not need one
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        std::string binary = TESSARO_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::vector<std::string> RunResult::dump_rows() const {
    std::vector<std::string> rows;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

std::string RunResult::row(int n) const {
    const auto rows = dump_rows();
    return n >= 0 && n < static_cast<int>(rows.size()) ? rows[n] : std::string();
}

bool RunResult::dump_contains(const std::string& text) const {
    return dump.find(text) != std::string::npos;
}

RunResult run_script(const std::string& script, const RunOptions& options) {
    RunResult r;
    r.directory = options.directory.empty() ? make_temp_dir() : options.directory;
    {
        std::ofstream s(r.directory + "/script.txt", std::ios::binary);
        s << script;
    }
    const std::string script_path = r.directory + "/script.txt";
    std::vector<std::string> args = {"--script", options.from_stdin ? "-" : "script.txt",
                                     "--dump", "dump.txt", "--clock", options.clock};
    if (options.child_log) {
        args.push_back("--child-log");
        args.push_back("child.log");
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    r.status = run_in(r.directory, args, options.environment, options.timeout_seconds,
                      options.from_stdin ? script_path : "/dev/null");
    r.out = read_file(r.directory + "/.stdout");
    r.err = read_file(r.directory + "/.stderr");
    r.dump = read_file(r.directory + "/dump.txt");
    if (options.child_log) r.child_log = read_file(r.directory + "/child.log");
    std::error_code ec;
    if (options.directory.empty()) {
        fs::remove_all(r.directory, ec);
    } else {
        for (const char* f : {"script.txt", "dump.txt", "child.log", ".stdout", ".stderr"})
            fs::remove(r.directory + "/" + f, ec);
    }
    return r;
}

RunResult run_binary(const std::vector<std::string>& args, int timeout_seconds) {
    RunResult r;
    r.directory = make_temp_dir();
    r.status = run_in(r.directory, args, {}, timeout_seconds);
    r.out = read_file(r.directory + "/.stdout");
    r.err = read_file(r.directory + "/.stderr");
    std::error_code ec;
    fs::remove_all(r.directory, ec);
    return r;
}

bool parse_child_log(const std::string& text, std::vector<ChildRecord>& out) {
    out.clear();
    std::size_t pos = 0;
    auto line = [&](std::string& l) {
        if (pos >= text.size()) return false;
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;
        l = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    auto field = [&](const std::string& name, std::string& value) {
        std::string l;
        if (!line(l) || l.rfind(name + ": ", 0) != 0) return false;
        value = l.substr(name.size() + 2);
        return true;
    };
    while (pos < text.size()) {
        ChildRecord rec;
        std::string l, v;
        if (!line(l) || l.rfind("run ", 0) != 0) return false;
        rec.number = std::stoi(l.substr(4));
        if (!field("command", rec.command) || !field("directory", rec.directory) ||
            !field("host-directory", rec.host_directory) || !field("memory", v))
            return false;
        rec.memory = std::stoi(v);
        for (;;) {
            const std::size_t save = pos;
            if (!line(l)) return false;
            if (l.rfind("environment: ", 0) == 0) {
                rec.environment.push_back(l.substr(13));
                continue;
            }
            pos = save;
            break;
        }
        if (!field("exit", rec.exit) || !field("output", v)) return false;
        const std::size_t n = std::stoul(v);
        if (pos + n > text.size()) return false;
        rec.output = text.substr(pos, n);
        pos += n;
        if (!line(l) || !l.empty() || !line(l) || l != "end") return false;
        out.push_back(std::move(rec));
    }
    return true;
}

}  // namespace tessaro::e2e
