// The printer port: a pipe to a print command per job, or a file appended to.
#include "pc/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/cp437.h"

extern char** environ;

namespace tessaro::pc {

namespace {

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// SIGPIPE ignored for as long as it lives: a print command that exits early must turn into
// a failed write, not the end of the run.
class IgnoreSigpipe {
public:
    IgnoreSigpipe() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGPIPE, &ign, &old_);
    }
    ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

private:
    struct sigaction old_ {};
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// CP437 text as UTF-8 for a spooler: the ASCII half, controls included (form feed, tab,
// carriage return, line feed are the printout's own layout), stays as it is.
std::string as_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            out += cp437_utf8(b);
    }
    return out;
}

}  // namespace

PrinterPort::PrinterPort() {
    const char* raw = std::getenv("TESSARO_PRINTER_RAW");
    raw_ = raw && std::string_view(raw) == "1";
    const char* v = std::getenv("TESSARO_PRINTER");
    if (v && *v) {
        destination_ = v;
    } else {
        destination_ = on_path("lp") ? (raw_ ? "|lp -o raw" : "|lp") : "PRINTER.TXT";
    }
}

PrinterPort::~PrinterPort() { end_job(); }

// The command is the configured destination, not data: the bytes never reach the shell's
// command line. It reads the job on its standard input; what it says (`lp`'s request id, or
// its complaint that there is no printer) goes nowhere near the screen, which is the user's.
bool PrinterPort::start_job() {
    if (!destination_.empty() && destination_[0] == '|') {
        const std::string command = destination_.substr(1);
        if (command.find_first_not_of(" \t") == std::string::npos) return false;
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char sh[] = "/bin/sh", dash_c[] = "-c";
        std::string line = command;
        char* argv[] = {sh, dash_c, line.data(), nullptr};
        // The command starts with the signals as a program of its own expects them, not
        // with SIGPIPE ignored as it is here while the job is written.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[0]);
        if (failed != 0) {
            ::close(pipe_fds[1]);
            return false;
        }
        fd_ = pipe_fds[1];
        command_ = pid;
        return true;
    }
    // Relative names land in the DOS current directory (the process's cwd).
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    command_ = -1;
    return fd_ >= 0;
}

bool PrinterPort::write(std::string_view bytes) {
    IgnoreSigpipe guard;
    if (fd_ < 0 && !start_job()) return false;
    if (bytes.empty()) return true;
    // Unbuffered, so a full disk or a command that stopped reading shows up on this write,
    // not at the end of the job.
    if (command_ >= 0 && !raw_) return write_all(fd_, as_utf8(bytes));
    return write_all(fd_, bytes);
}

bool PrinterPort::end_job() {
    if (fd_ < 0) return true;
    IgnoreSigpipe guard;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (command_ >= 0) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(command_, &status, 0)) < 0 && errno == EINTR) {
        }
        ok = ok && r == command_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        command_ = -1;
    }
    return ok;
}

}  // namespace tessaro::pc
