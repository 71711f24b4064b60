// Tessaro's start measured from outside, against a small full-screen program that starts the
// same way (less, on a file), the two run in turn within each benchmark; medians reported as
// Tessaro's figure, the peer's and the ratio:
//   BM_VersionAgainstLess     `tessaro --version` and `less --version` to their end: wall time
//                             from the fork (ms) and page faults (the child's getrusage).
//   BM_FirstFrameAgainstLess  from the fork to the first full frame on an 80 x 25 pseudo-
//                             terminal (ms): Tessaro's title screen drawn to its last row,
//                             less's first page of a file with its prompt under it; and the
//                             page faults taken and the time spent on a CPU by then (cpu_ms,
//                             which a loaded machine's waits for a CPU do not lengthen).
//   BM_MenuRssAgainstLess     resident memory (VmRSS, and RssFile: pages of the program and its
//                             libraries) at Tessaro's main menu and at less's first page.
// Tessaro is the binary beside this one, started in a directory whose data files an earlier
// start made; less gets no preprocessor (LESSOPEN) and no history file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "support/file_text.h"
#include "support/pty_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessaro::test_support::PtyProgram;
using tessaro::test_support::TempDir;

std::string tessaro_binary() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "tessaro").string();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(benchmark::State& state, const std::string& what, const std::vector<double>& ours,
            const std::vector<double>& peers) {
    const double a = median(ours), b = median(peers);
    state.counters["tessaro_" + what] = a;
    state.counters["less_" + what] = b;
    state.counters["ratio_" + what] = b > 0 ? a / b : 0;
}

// One run of a program to its end with its output thrown away: wall time in ms and the page
// faults it took; nullopt when it could not be run or failed.
struct Run {
    double ms = 0;
    double faults = 0;
};
std::optional<Run> run_to_end(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    std::vector<std::string> copy = words;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Run r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    return r;
}

void BM_VersionAgainstLess(benchmark::State& state) {
    std::vector<double> ms[2], faults[2];
    const std::vector<std::string> programs[2] = {{tessaro_binary(), "--version"},
                                                  {"less", "--version"}};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const auto r = run_to_end(programs[i]);
            if (!r) {
                state.SkipWithError(("could not run " + programs[i][0]).c_str());
                return;
            }
            ms[i].push_back(r->ms);
            faults[i].push_back(r->faults);
        }
    }
    report(state, "ms", ms[0], ms[1]);
    report(state, "faults", faults[0], faults[1]);
}
BENCHMARK(BM_VersionAgainstLess)->Iterations(40)->Unit(benchmark::kMillisecond);

// A program on an 80 x 25 pseudo-terminal whose output is read into a screen model; `full`
// says when the screen holds the program's first full frame.
class Watched : public PtyProgram {
public:
    using Full = std::function<bool(const tessaro::testing::ScreenModel&)>;
    Watched(Setup setup, Full full) : PtyProgram(std::move(setup)), screen_(25, 80), full_(std::move(full)) {
        on_output([this](std::string_view chunk) {
            screen_.feed(std::string(chunk));
            if (frame_ms_ < 0 && full_(screen_)) {
                frame_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
                frame_faults_ = faults_so_far(pid());
                frame_cpu_ms_ = cpu_ms_so_far(pid());
            }
        });
    }
    bool launch(const std::string& program, const std::vector<std::string>& args) {
        started_ = Clock::now();
        return start(program, args);
    }
    // The time from the start to the first full frame, in ms; negative when none came.
    double first_frame_ms() {
        pump_until([this] { return frame_ms_ >= 0; }, 10000);
        return frame_ms_;
    }
    // The page faults the program had taken, and its time on a CPU, when the frame was seen.
    double first_frame_faults() const { return frame_faults_; }
    double first_frame_cpu_ms() const { return frame_cpu_ms_; }
    const tessaro::testing::ScreenModel& screen() const { return screen_; }

private:
    // minflt and majflt of /proc/PID/stat (fields 10 and 12, after the name in parentheses).
    static double faults_so_far(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(all.substr(close + 2));
        std::string f[10];
        for (std::string& x : f) fields >> x;  // state .. majflt: fields 3 to 12
        return std::atof(f[7].c_str()) + std::atof(f[9].c_str());
    }
    // The first field of /proc/PID/schedstat: nanoseconds on a CPU.
    static double cpu_ms_so_far(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
        double ns = -1;
        in >> ns;
        return ns / 1e6;
    }

    tessaro::testing::ScreenModel screen_;
    Full full_;
    Clock::time_point started_;
    double frame_ms_ = -1;
    double frame_faults_ = -1;
    double frame_cpu_ms_ = -1;
};

bool tessaro_title_drawn(const tessaro::testing::ScreenModel& s) {
    std::string shade;
    for (int i = 0; i < 80; ++i) shade += "\u2591";
    return s.row(9).find("Version 1.00") != std::string::npos && s.row(24) == shade;
}

bool less_page_drawn(const tessaro::testing::ScreenModel& s) {
    return s.row(0).rfind("line 1 ", 0) == 0 && s.row(23).rfind("line 24 ", 0) == 0 &&
           s.row(24).find_first_not_of(' ') != std::string::npos;
}

// The places both programs run in: Tessaro's directory with its data files made by a first
// start to the main menu, and the file less shows.
struct Places {
    TempDir dir{"tessaro-peers"};
    std::string text_file;
    bool ready = false;
    Places() {
        std::string text;
        for (int i = 1; i <= 200; ++i)
            text += "line " + std::to_string(i) + " of a plain text file that less shows\n";
        text_file = dir.file("page.txt");
        tessaro::test_support::write_file(text_file, text);
        Watched first(tessaro_setup(), tessaro_title_drawn);
        ready = first.launch(tessaro_binary(), {}) && first.first_frame_ms() >= 0 && reach_menu(first);
    }
    PtyProgram::Setup tessaro_setup() const {
        PtyProgram::Setup s;
        s.directory = dir.string();
        s.environment = {{"TESSARO_SOUND", "off"}};
        return s;
    }
    PtyProgram::Setup less_setup() const {
        PtyProgram::Setup s;
        s.directory = dir.string();
        s.environment = {{"LESSOPEN", std::nullopt}, {"LESSCLOSE", std::nullopt},
                         {"LESS", std::nullopt},     {"LESSHISTFILE", "-"}};
        return s;
    }
    static bool reach_menu(Watched& t) {
        t.pump_for(100);
        t.send(" ");
        t.pump_for(200);
        t.send(" ");
        return t.pump_until([&] { return t.screen().contains("Option #:"); }, 10000);
    }
};

void BM_FirstFrameAgainstLess(benchmark::State& state) {
    Places places;
    if (!places.ready) {
        state.SkipWithError("Tessaro did not reach its main menu");
        return;
    }
    std::vector<double> ms[2], faults[2], cpu[2];
    for (auto _ : state) {
        Watched ours(places.tessaro_setup(), tessaro_title_drawn);
        Watched peer(places.less_setup(), less_page_drawn);
        const double a = ours.launch(tessaro_binary(), {}) ? ours.first_frame_ms() : -1;
        const double b = peer.launch("less", {places.text_file}) ? peer.first_frame_ms() : -1;
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "no title screen from Tessaro" : "no first page from less");
            return;
        }
        ms[0].push_back(a);
        ms[1].push_back(b);
        faults[0].push_back(ours.first_frame_faults());
        faults[1].push_back(peer.first_frame_faults());
        cpu[0].push_back(ours.first_frame_cpu_ms());
        cpu[1].push_back(peer.first_frame_cpu_ms());
    }
    report(state, "ms", ms[0], ms[1]);
    report(state, "faults", faults[0], faults[1]);
    report(state, "cpu_ms", cpu[0], cpu[1]);
}
BENCHMARK(BM_FirstFrameAgainstLess)->Iterations(20)->Unit(benchmark::kMillisecond);

// VmRSS and RssFile of a process, in MB.
struct Resident {
    double total = 0, file = 0;
};
Resident resident(pid_t pid) {
    Resident r;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.total = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("RssFile:", 0) == 0) r.file = std::atof(line.c_str() + 8) / 1024;
    }
    return r;
}

void BM_MenuRssAgainstLess(benchmark::State& state) {
    Places places;
    if (!places.ready) {
        state.SkipWithError("Tessaro did not reach its main menu");
        return;
    }
    std::vector<double> total[2], file[2];
    for (auto _ : state) {
        Watched ours(places.tessaro_setup(), tessaro_title_drawn);
        if (!ours.launch(tessaro_binary(), {}) || ours.first_frame_ms() < 0 || !Places::reach_menu(ours)) {
            state.SkipWithError("Tessaro did not reach its main menu");
            return;
        }
        Watched peer(places.less_setup(), less_page_drawn);
        if (!peer.launch("less", {places.text_file}) || peer.first_frame_ms() < 0) {
            state.SkipWithError("no first page from less");
            return;
        }
        ours.pump_for(300);
        peer.pump_for(300);
        const Resident a = resident(ours.pid()), b = resident(peer.pid());
        total[0].push_back(a.total);
        total[1].push_back(b.total);
        file[0].push_back(a.file);
        file[1].push_back(b.file);
    }
    report(state, "rss_mb", total[0], total[1]);
    report(state, "file_mb", file[0], file[1]);
}
BENCHMARK(BM_MenuRssAgainstLess)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
