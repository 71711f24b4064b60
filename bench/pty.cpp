// Tessaro on a pseudo-terminal, measured from outside as a terminal and the kernel see it:
//   BM_PtyKeyToFirstByte        the time from a key written to the terminal (Down or Up at
//                               the main menu, after a quiet half second) to the first byte
//                               of the answer; manual time is the mean, median_ms and max_ms.
//   BM_PtyIdleMainMenu          per second at the idle main menu: wakeups (voluntary context
//                               switches of the process), reads (read calls, failed ones
//                               included), bytes written to the terminal, cpu_ms.
//   BM_PtyFirstFrame/answers:N  the time from the start of the program to its first frame
//                               (the screen cleared and drawn), on a terminal that answers
//                               the start-up queries at once (1) or never (0).
// The program is the tessaro binary beside this one, run in a directory of its own (its data
// files made by a first start that is not measured).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string binary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "tessaro").string();
}

class RunDirectory {
  public:
    RunDirectory() {
        std::string tmpl = (fs::temp_directory_path() / "tessaro-pty-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~RunDirectory() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Tessaro started in `dir` on an 80 x 25 pseudo-terminal; this side is the terminal.
class PtySession {
  public:
    PtySession(const std::string& dir, bool answers) : answers_(answers) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(master_);
            ::close(slave);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            // A UTF-8 terminal, whatever the locale the tests run in
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("TESSARO_SOUND", "off", 1);
            ::unsetenv("COLORTERM");
            const std::string exe = binary();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtySession() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return master_ >= 0 && pid_ > 0; }
    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // Reads until `done` or the time is up; false on time-out.
    bool until(const std::function<bool()>& done, int millis = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(millis);
        for (;;) {
            read_available();
            if (done()) return true;
            const auto now = Clock::now();
            if (now >= end) return false;
            struct pollfd p = {master_, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }
    bool wrote(const std::string& bytes, std::size_t from = 0, int millis = 10000) {
        return until([&] { return output_.find(bytes, from) != std::string::npos; }, millis);
    }
    // Reads for `millis` whatever comes.
    void quiet(int millis) {
        until([] { return false; }, millis);
    }
    void send(const std::string& s) {
        [[maybe_unused]] auto r = ::write(master_, s.data(), s.size());
    }
    // Sends `s` and returns the time to the first byte that comes back (-1: none in 2 s).
    double send_and_time(const std::string& s) {
        read_available();
        const std::size_t before = output_.size();
        const auto t0 = Clock::now();
        send(s);
        for (;;) {
            struct pollfd p = {master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return -1;
            read_available();
            if (output_.size() > before)
                return std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    // From the start to the main menu with its list drawn.
    bool reach_menu() {
        if (!wrote("Q U O R V I K") && !wrote("Version")) return false;
        quiet(300);
        send(" ");
        quiet(300);
        send(" ");
        return wrote("Main Menu") && wrote("Option #:");
    }
    const std::string& output() const { return output_; }
    // Where the first frame (the screen cleared and drawn) was seen, in seconds from start.
    double first_frame_seconds() const { return first_frame_; }

  private:
    void read_available() {
        char buf[8192];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        if (first_frame_ < 0 && output_.find("\x1b[2J") != std::string::npos)
            first_frame_ = std::chrono::duration<double>(Clock::now() - started_).count();
        if (answers_ && !answered_ && output_.find("\x1b[c") != std::string::npos) {
            answered_ = true;
            send("\x1b[?62;22c");
        }
    }
    bool answers_;
    bool answered_ = false;
    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::string output_;
    double first_frame_ = -1;
};

// The data files of a first start, made once in `dir`.
bool prepare(const RunDirectory& dir) {
    PtySession s(dir.path(), true);
    return s.ok() && s.reach_menu();
}

// Counters of a process from /proc.
struct ProcSample {
    long long voluntary = 0, reads = 0, cpu_ns = 0;
};
ProcSample sample(pid_t pid) {
    ProcSample s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntary = std::atoll(line.c_str() + 24);
    std::ifstream io(base + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("syscr:", 0) == 0) s.reads = std::atoll(line.c_str() + 6);
    std::ifstream sched(base + "/schedstat");  // time on the CPU in nanoseconds first
    sched >> s.cpu_ns;
    return s;
}

void BM_PtyKeyToFirstByte(benchmark::State& state) {
    RunDirectory dir;
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    PtySession s(dir.path(), true);
    if (!s.reach_menu()) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    double worst = 0;
    std::vector<double> all;
    bool down = true;
    for (auto _ : state) {
        s.quiet(500);
        const double t = s.send_and_time(down ? "\x1b[B" : "\x1b[A");
        down = !down;
        if (t < 0) {
            state.SkipWithError("no answer to a key");
            return;
        }
        worst = std::max(worst, t);
        all.push_back(t);
        state.SetIterationTime(t);
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) state.counters["median_ms"] = all[all.size() / 2] * 1000;
    state.counters["max_ms"] = worst * 1000;
}
BENCHMARK(BM_PtyKeyToFirstByte)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PtyIdleMainMenu(benchmark::State& state) {
    constexpr int kSeconds = 5;
    RunDirectory dir;
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    ProcSample a, b;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PtySession s(dir.path(), true);
        if (!s.reach_menu()) {
            state.SkipWithError("could not reach the main menu");
            return;
        }
        s.quiet(1000);
        a = sample(s.pid());
        const std::size_t before = s.output().size();
        s.quiet(kSeconds * 1000);
        b = sample(s.pid());
        bytes = s.output().size() - before;
    }
    state.counters["wakeups"] = static_cast<double>(b.voluntary - a.voluntary) / kSeconds;
    state.counters["reads"] = static_cast<double>(b.reads - a.reads) / kSeconds;
    state.counters["bytes"] = static_cast<double>(bytes) / kSeconds;
    state.counters["cpu_ms"] = static_cast<double>(b.cpu_ns - a.cpu_ns) / 1e6 / kSeconds;
}
BENCHMARK(BM_PtyIdleMainMenu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PtyFirstFrame(benchmark::State& state) {
    const bool answers = state.range(0) != 0;
    RunDirectory dir;
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        PtySession s(dir.path(), answers);
        if (!s.wrote("\x1b[2J")) {
            state.SkipWithError("no first frame");
            return;
        }
        const double t = s.first_frame_seconds();
        worst = std::max(worst, t);
        state.SetIterationTime(t);
    }
    state.counters["max_ms"] = worst * 1000;
}
BENCHMARK(BM_PtyFirstFrame)->ArgName("answers")->Arg(1)->Arg(0)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
