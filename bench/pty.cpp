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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessaro::test_support::PtyProgram;
using tessaro::test_support::TempDir;

std::string binary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "tessaro").string();
}

// Tessaro started in `dir` on an 80 x 25 pseudo-terminal; this side is the terminal, one that
// answers the start-up queries at once or (not `answers`) never.
class PtySession : public PtyProgram {
  public:
    PtySession(const TempDir& dir, bool answers) : PtyProgram(setup(dir, answers)) {
        on_output([this](std::string_view) {
            if (first_frame_ < 0 && output().find("\x1b[2J") != std::string::npos)
                first_frame_ = std::chrono::duration<double>(Clock::now() - started_).count();
        });
        started_ = Clock::now();
        start(binary());
    }
    bool ok() const { return open() && started(); }

    bool wrote(const std::string& bytes, std::size_t from = 0, int millis = 10000) {
        return PtyProgram::wrote(bytes, from, millis);
    }
    // Sends `s` and returns the time to the first byte that comes back (-1: none in 2 s).
    double send_and_time(const std::string& s) {
        read_available();
        const std::size_t before = output().size();
        const auto t0 = Clock::now();
        send(s);
        if (!pump_until([&] { return output().size() > before; }, 2000)) return -1;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // From the start to the main menu with its list drawn.
    bool reach_menu() {
        if (!wrote("Q U O R V I K") && !wrote("Version")) return false;
        pump_for(300);
        send(" ");
        pump_for(300);
        send(" ");
        return wrote("Main Menu") && wrote("Option #:");
    }
    // Where the first frame (the screen cleared and drawn) was seen, in seconds from start.
    double first_frame_seconds() const { return first_frame_; }

  private:
    static Setup setup(const TempDir& dir, bool answers) {
        Setup s;
        s.directory = dir.string();
        s.environment = {{"TESSARO_SOUND", "off"}};
        if (!answers) s.answer.clear();
        return s;
    }
    Clock::time_point started_;
    double first_frame_ = -1;
};

// The data files of a first start, made once in `dir`.
bool prepare(const TempDir& dir) {
    PtySession s(dir, true);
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
    TempDir dir("tessaro-pty");
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    PtySession s(dir, true);
    if (!s.reach_menu()) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    double worst = 0;
    std::vector<double> all;
    bool down = true;
    for (auto _ : state) {
        s.pump_for(500);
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
    TempDir dir("tessaro-pty");
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    ProcSample a, b;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PtySession s(dir, true);
        if (!s.reach_menu()) {
            state.SkipWithError("could not reach the main menu");
            return;
        }
        s.pump_for(1000);
        a = sample(s.pid());
        const std::size_t before = s.output().size();
        s.pump_for(kSeconds * 1000);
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
    TempDir dir("tessaro-pty");
    if (!prepare(dir)) {
        state.SkipWithError("could not reach the main menu");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        PtySession s(dir, answers);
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
