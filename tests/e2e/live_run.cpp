#include "e2e/live_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tessaro::e2e {

LiveRun::LiveRun(const std::string& dir, const std::map<std::string, std::string>& environment,
                 const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Standard error goes beside the directory, which stays as the system leaves it.
    std::string err_template = (std::filesystem::temp_directory_path() / "tessaro-live-err-XXXXXX").string();
    const int err_fd = ::mkostemp(err_template.data(), O_CLOEXEC);
    if (err_fd < 0) throw std::runtime_error("mkstemp failed");
    err_path_ = err_template;
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err_fd, 2);
        ::setsid();
        for (const auto& [k, v] : environment) ::setenv(k.c_str(), v.c_str(), 1);
        std::string binary = TESSARO_BINARY;
        std::vector<std::string> args = {binary, "--script", "-", "--clock", "1989-12-19T09:05:00"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err_fd);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    ::signal(SIGPIPE, SIG_IGN);  // a run that ended early must not end the test
}

LiveRun::~LiveRun() {
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    ::unlink(err_path_.c_str());
}

void LiveRun::send(const std::string& lines) {
    if (to_child_ < 0) return;
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(to_child_, lines.data() + done, lines.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void LiveRun::drain(int timeout_ms) {
    pollfd p{from_child_, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) > 0) {
        char buf[4096];
        const ssize_t n = ::read(from_child_, buf, sizeof buf);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
        timeout_ms = 0;
    }
    output_ += pending_;
    pending_.clear();
}

std::string LiveRun::read_line(int timeout_ms, bool& ok) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            ok = true;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{from_child_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(from_child_, buf, sizeof buf);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    ok = false;
    return {};
}

std::string LiveRun::screen(int timeout_seconds) {
    // A row's attributes follow the screen: the line that shows where the screen ends.
    send("screen\nattrs 0\n");
    static const std::regex attrs("^([0-9A-F]{2} ){79}[0-9A-F]{2}$");
    std::string text;
    for (;;) {
        bool ok = false;
        std::string line = read_line(timeout_seconds * 1000, ok);
        if (!ok) return {};
        if (std::regex_match(line, attrs)) return text;
        text += line + "\n";
    }
}

std::string screen_row(const std::string& screen, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
        at = screen.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at >= screen.size()) return {};
    return screen.substr(at, screen.find('\n', at) - at);
}

std::string LiveRun::screen_with(const std::string& text, int tries) {
    std::string s;
    for (int i = 0; i < tries; ++i) {
        s = screen();
        if (s.find(text) != std::string::npos || s.empty()) return s;
        send("tick 1\n");
    }
    return s;
}

int LiveRun::finish(int timeout_seconds) {
    if (to_child_ >= 0) {
        ::close(to_child_);
        to_child_ = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        // Output is read as it comes, so that a full pipe never holds the run up.
        drain(5);
    }
    drain(0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return status_;
}

std::string LiveRun::err() const {
    std::ifstream in(err_path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tessaro::e2e
