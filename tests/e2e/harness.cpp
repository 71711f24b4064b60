/*
 * Starts a program in a child process, waits for it under a time limit, and turns the files it
 * leaves into strings a test can compare. Both ways of running the binary in a RunPlace go through
 * run_program, and the two free functions wrap a RunPlace that lives for one call. A script run
 * first writes its script and clears the old dump and child log, then runs, then reads the results
 * back. The child log text can afterwards be split into records by a parser that checks its layout
 * as it goes.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/file_text.h"

namespace tessaro::e2e {

namespace fs = std::filesystem;
using test_support::slurp;

int run_program(const fs::path& directory, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& environment, int timeout_seconds,
                const fs::path& stdin_path, const fs::path& stdout_path,
                const fs::path& stderr_path) {
    if (argv.empty()) throw std::invalid_argument("run_program: no program");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The change of directory comes before the opens, so a relative path for any of the three
        // streams is resolved inside `directory`. Failures here end the child with 126, and a
        // failed exec with 127; the caller sees both as ordinary exit statuses.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        const int in_fd = ::open(stdin_path.c_str(), O_RDONLY);
        const int out_fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::setsid();  // no controlling terminal: the run must not need one
        // Set after the fork, so the test's own environment stays as it was; a name already
        // inherited is overwritten.
        for (const auto& [k, v] : environment) ::setenv(k.c_str(), v.c_str(), 1);
        // execvp wants writable, null-terminated strings and a null pointer at the end of the
        // list. `args` points into `copy`, so `copy` must not change once the pointers are taken.
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (std::string& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        // WNOHANG makes the wait return at once while the child still runs, which lets the loop
        // check the deadline; a blocking wait could hang the test.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking wait above reaps the child and fills `status`, so a run killed for time
            // normally comes out as 128 + 9 = 137.
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::vector<std::string> RunResult::dump_rows() const {
    std::vector<std::string> rows;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// Splits the whole dump again on each call; a negative or too large `n` gives an empty string.
std::string RunResult::row(int n) const {
    const auto rows = dump_rows();
    return n >= 0 && n < static_cast<int>(rows.size()) ? rows[n] : std::string();
}

bool RunResult::dump_contains(const std::string& text) const {
    return dump.find(text) != std::string::npos;
}

RunPlace::RunPlace() : run_(root_ / "run") { fs::create_directory(run_); }

RunResult RunPlace::run(const std::string& script, const RunOptions& options) const {
    const fs::path script_path = file("script.txt"), dump = file("dump.txt"),
                   child_log = file("child.log");
    test_support::write_file(script_path, script);
    std::error_code ec;
    fs::remove(dump, ec);  // each run's own, also in a place used before
    fs::remove(child_log, ec);
    std::vector<std::string> args = {TESSARO_BINARY,
                                     "--script",
                                     options.from_stdin ? "-" : script_path.string(),
                                     "--dump",
                                     dump.string(),
                                     "--clock",
                                     options.clock};
    if (options.child_log) {
        args.push_back("--child-log");
        args.push_back(child_log.string());
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    RunResult r;
    // With from_stdin the script file becomes standard input, matching the "-" argument; otherwise
    // the program reads end of file at once.
    r.status = run_program(run_, args, options.environment, options.timeout_seconds,
                           options.from_stdin ? script_path : fs::path("/dev/null"),
                           file("stdout"), file("stderr"));
    // Read only after run_program has returned, when the child has ended and its output is
    // complete.
    r.out = slurp(file("stdout"));
    r.err = slurp(file("stderr"));
    r.dump = slurp(dump);
    if (options.child_log) r.child_log = slurp(child_log);
    return r;
}

RunResult RunPlace::run_arguments(const std::vector<std::string>& args,
                                  int timeout_seconds) const {
    std::vector<std::string> argv = {TESSARO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    r.status = run_program(run_, argv, {}, timeout_seconds, "/dev/null", file("stdout"),
                           file("stderr"));
    r.out = slurp(file("stdout"));
    r.err = slurp(file("stderr"));
    return r;
}

RunResult run_script(const std::string& script, const RunOptions& options) {
    // The temporary RunPlace lasts until the end of this statement, and the result holds the file
    // contents as strings, so it doesn't depend on the directory.
    return RunPlace().run(script, options);
}

RunResult run_binary(const std::vector<std::string>& args, int timeout_seconds) {
    return RunPlace().run_arguments(args, timeout_seconds);
}

// Empty text is well formed and gives no records. When the result is false, `out` keeps the
// records completed before the bad one.
bool parse_child_log(const std::string& text, std::vector<ChildRecord>& out) {
    out.clear();
    std::size_t pos = 0;
    auto line = [&](std::string& l) {
        if (pos >= text.size()) return false;
        const std::size_t nl = text.find('\n', pos);
        // A last line without its newline counts as cut off and fails.
        if (nl == std::string::npos) return false;
        l = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    auto field = [&](const std::string& name, std::string& value) {
        std::string l;
        if (!line(l) || l.rfind(name + ": ", 0) != 0) return false;
        // The 2 skips the colon and space: for "memory: 256", 6 + 2 = 8 leaves "256".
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
            // The number of these optional lines isn't known beforehand, so the first line of
            // another kind is put back for the "exit" check below.
            const std::size_t save = pos;
            if (!line(l)) return false;
            if (l.rfind("environment: ", 0) == 0) {
                rec.environment.push_back(l.substr(13));
                continue;
            }
            // Taken only before any drive line and while no program is set; otherwise the line is
            // put back and the "exit" check rejects the record.
            if (l.rfind("program: ", 0) == 0 && rec.program.empty() && rec.drives.empty()) {
                rec.program = l.substr(9);
                continue;
            }
            if (l.rfind("drive: ", 0) == 0) {
                rec.drives.push_back(l.substr(7));
                continue;
            }
            pos = save;
            break;
        }
        if (!field("exit", rec.exit) || !field("output", v)) return false;
        // The output is taken by byte count because it may itself contain newlines or a line
        // reading "end". Output "hi\n" has count 3; the newline after those bytes reads as the
        // empty line required before "end".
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
