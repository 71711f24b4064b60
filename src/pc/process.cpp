// Starting the command processor as a child process and collecting how it ended.
#include "pc/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace tessaro::pc {

namespace {

bool executable_file(const char* path) {
    if (!path || !*path) return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// The environment the child gets: ours, with the request's variables added or replaced.
std::vector<std::string> child_environment(const ChildRequest& request) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : request.environment) {
            if (k == name) replaced = true;
        }
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : request.environment) {
        if (k.empty() || k.find('=') != std::string::npos) continue;
        env.push_back(k + "=" + v);
    }
    return env;
}

// The group of the program under a hand-over (0: none), for the signal handlers.
std::atomic<int> g_child_group{0};
std::atomic<int> g_child_terminal{-1};  // the terminal the group was handed, -1 for none
static_assert(std::atomic<int>::is_always_lock_free);

// Gives the terminal's foreground to `group`. A background process that does this gets
// SIGTTOU, so it is held off meanwhile.
void give_terminal(int fd, pid_t group) {
    if (fd < 0) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    while (::tcsetpgrp(fd, group) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

[[noreturn]] void child_fail(int pipe_fd, int err) {
    if (pipe_fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(pipe_fd, &err, sizeof err);
    }
    _exit(127);
}

}  // namespace

std::string command_processor() {
    const char* comspec = std::getenv("COMSPEC");
    if (executable_file(comspec)) return comspec;
    const char* shell = std::getenv("SHELL");
    if (executable_file(shell)) return shell;
    return "/bin/sh";
}

std::string find_executable(const std::string& name, const char* path) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return executable_file(name.c_str()) ? name : std::string();
    if (!path) path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the current directory, as the shell takes it.
        std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (executable_file(candidate.c_str())) return candidate;
        start = end + 1;
    }
    return {};
}

std::optional<int> status_in_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[16];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    int value = -1;
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255) return std::nullopt;
        } else if (value >= 0 || (c != ' ' && c != '\t')) {
            break;
        }
    }
    if (value < 0) return std::nullopt;
    return value;
}

std::string describe_end(const ChildResult& r) {
    if (!r.ran) return "could not be started";
    if (r.signal != 0) {
        const char* name = ::strsignal(r.signal);
        return "killed by signal " + std::to_string(r.signal) +
               (name ? " (" + std::string(name) + ")" : std::string());
    }
    if (r.exit_status != 0) return "exit status " + std::to_string(r.exit_status);
    return {};
}

std::string end_notice(const ChildResult& r) {
    const std::string how = describe_end(r);
    if (how.empty()) return {};
    return "The program ended: " + how + ". Press any key to return to Tessaro.";
}

int running_child_group() { return g_child_group.load(); }

void end_running_child(int sig, int grace_ms) {
    const pid_t group = g_child_group.load();
    if (group <= 0) return;
    g_child_group.store(0);
    ::kill(-group, sig);
    ::kill(-group, SIGCONT);  // a stopped group cannot act on the signal
    // The group has ended when its leader is collected and no member is left (a member may
    // ignore the signal the leader died of).
    const struct timespec step {0, 10 * 1000 * 1000};
    bool leader_collected = false;
    for (int waited = 0; waited < grace_ms; waited += 10) {
        if (!leader_collected) {
            int status = 0;
            const pid_t w = ::waitpid(group, &status, WNOHANG);
            leader_collected = w == group || (w < 0 && errno == ECHILD);
        }
        if (leader_collected && ::kill(-group, 0) != 0) break;
        ::nanosleep(&step, nullptr);
    }
    ::kill(-group, SIGKILL);
    if (!leader_collected) {
        int status = 0;
        ::waitpid(group, &status, 0);
    }
    // The terminal comes back to us, so that what follows can put its settings back.
    give_terminal(g_child_terminal.exchange(-1), ::getpgrp());
}

ChildResult run_child_process(const ChildRequest& request, bool capture,
                              const TerminalHandover* handover) {
    ChildResult result;
    const bool direct = !request.program.empty();
    const std::string shell = direct ? request.program.front() : command_processor();
    std::vector<std::string> args = direct ? request.program : std::vector<std::string>{shell};
    if (!direct && !request.command_line.empty()) {
        args.push_back("-c");
        args.push_back(request.command_line);
    }
    std::vector<std::string> env = child_environment(request);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2] = {-1, -1};
    if (capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    // Reports an exec failure back to us: closes unread on a successful exec.
    int status_pipe[2] = {-1, -1};
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        if (capture) {
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
        }
        return result;
    }

    pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {out_pipe[0], out_pipe[1], status_pipe[0], status_pipe[1]})
            if (fd >= 0) ::close(fd);
        return result;
    }
    if (pid == 0) {
        if (handover && handover->pseudo_terminal) {
            ::setsid();
            ::ioctl(handover->terminal_fd, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd)
                if (::dup2(handover->terminal_fd, fd) < 0) child_fail(status_pipe[1], errno);
        } else if (handover) {
            ::setpgid(0, 0);
            give_terminal(handover->terminal_fd, ::getpid());
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig == SIGKILL || sig == SIGSTOP) continue;
            sigaction(sig, &dfl, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (capture) {
            int devnull = ::open("/dev/null", O_RDONLY);
            if (devnull < 0 || ::dup2(devnull, 0) < 0) child_fail(status_pipe[1], errno);
            if (::dup2(out_pipe[1], 1) < 0 || ::dup2(out_pipe[1], 2) < 0)
                child_fail(status_pipe[1], errno);
        }
        if (!capture && !request.output_file.empty()) {
            const int out = ::open(request.output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) child_fail(status_pipe[1], errno);
        }
        if (!request.host_directory.empty() && ::chdir(request.host_directory.c_str()) != 0)
            child_fail(status_pipe[1], errno);
        ::execve(shell.c_str(), argv.data(), envp.data());
        child_fail(status_pipe[1], errno);
    }

    ::close(status_pipe[1]);
    // Not ours: a terminal whose foreground the groups take turns at.
    const int shared_terminal = handover && !handover->pseudo_terminal ? handover->terminal_fd : -1;
    if (handover) {
        // Both sides set the group, so neither waits on the other's timing.
        if (!handover->pseudo_terminal) ::setpgid(pid, pid);
        give_terminal(shared_terminal, pid);
        g_child_terminal.store(shared_terminal);
        g_child_group.store(pid);
    }
    if (capture) {
        ::close(out_pipe[1]);
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
            if (n > 0) {
                result.output.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        ::close(out_pipe[0]);
    }
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(status_pipe[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    ::close(status_pipe[0]);

    int status = 0;
    pid_t w;
    for (;;) {
        w = ::waitpid(pid, &status, handover ? WUNTRACED : 0);
        if (w < 0 && errno == EINTR) continue;
        if (w == pid && WIFSTOPPED(status)) {
            give_terminal(shared_terminal, ::getpgrp());
            if (handover->on_stopped) handover->on_stopped();
            give_terminal(shared_terminal, pid);
            ::kill(-pid, SIGCONT);
            continue;
        }
        break;
    }
    if (handover) {
        g_child_group.store(0);
        g_child_terminal.store(-1);
        give_terminal(shared_terminal, ::getpgrp());
    }
    result.ran = got != static_cast<ssize_t>(sizeof child_errno);
    if (w == pid) {
        if (WIFEXITED(status)) {
            result.exit_status = WEXITSTATUS(status);
            if (!request.status_file.empty())
                if (const auto left = status_in_file(request.status_file)) result.exit_status = *left;
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
    }
    if (!result.ran) {
        result.exit_status = -1;
        if (capture) {
            result.output += shell + ": " + std::strerror(child_errno) + "\n";
        }
    }
    return result;
}

}  // namespace tessaro::pc
