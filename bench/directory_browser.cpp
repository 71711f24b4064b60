// The directory browser where a person waits: listing a directory of 100,000 entries (reading
// it, the lines its first screen shows, the first screen of the pick list) and sorting them,
// beside `ls -l` and `ls -f` on the same directory in the same run; and the file viewer opened from the browser on a
// 1 GiB file (first screen, Ctrl+End, from the top a search for a text that is not there),
// beside `less`
// doing the same on the same file in a pseudo-terminal.
//
// Counters:
//   BM_ListDirectory   list_mb (heap the listing holds), entries; the time is wall time.
//   BM_SortDirectory   entries; the time is the sort alone.
//   BM_LsLong          `ls -l DIR > /dev/null`, wall time.
//   BM_FirstScreenBesideLs  ours_ms (D on the directory to the frame showing its first line),
//                      ls_f_ms (`ls -f DIR > /dev/null`), ratio (ours over ls -f), from the
//                      same iterations.
//   BM_ViewerInBrowser first_screen_ms, ctrl_end_ms, search_ms: from the key (or the call) to
//                      the frame that shows the result, through D, the pick list and MX_VIEW.
//   BM_Less            first_screen_ms, ctrl_end_ms (G), search_ms (/text): from the key to
//                      the output that shows the result (less -n: no line numbers counted,
//                      as the viewer counts none).
// Files are made once under /tmp and removed at the end: --entries=N (default 100000),
// --viewer_file_size=N (suffix K, M or G; default 1G).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/directory_browser.h"
#include "app/procedures.h"
#include "app/shell.h"
#include "common/geometry.h"
#include "console/keymap.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "platform/lang/variables.h"
#include "support/pty_program.h"
#include "support/ticking_console.h"
#include "ui/pick_list.h"
#include "ui/toolkit.h"

namespace {

using namespace tessaro;
using Clock = std::chrono::steady_clock;

long g_entries = 100000;
std::uint64_t g_file_size = 1ull << 30;
const std::string kMissing = "no such text anywhere";

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string fixture_root() { return "/tmp/tessaro-dirbench-" + std::to_string(::getpid()); }

// A directory of g_entries empty files with names of several lengths, made once.
const std::string& big_directory() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = fixture_root() + "/many";
    std::filesystem::create_directories(dir);
    for (long i = 0; i < g_entries; ++i) {
        std::string name = dir + "/" + (i % 3 == 0 ? "Report_" : i % 3 == 1 ? "a" : "longer_file_name_") +
                           std::to_string(i) + (i % 2 ? ".txt" : ".dat");
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    return dir;
}

// A 1 GiB text file of numbered lines, made once.
const std::string& big_file() {
    static std::string path;
    if (!path.empty()) return path;
    std::filesystem::create_directories(fixture_root() + "/file");
    path = fixture_root() + "/file/big.txt";
    std::string chunk;
    for (int i = 0; chunk.size() < (1u << 20); ++i)
        chunk += "Line " + std::to_string(i) + " of the big file, with some words after it.\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::uint64_t left = g_file_size; left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        std::fwrite(chunk.data(), 1, n, f);
        left -= n;
    }
    std::fputs("The last line of the file.\n", f);
    std::fclose(f);
    return path;
}

std::string dos_path(const std::string& host) {
    std::string s = "C:" + host;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Thrown when a step waited too long for its screen: the benchmark stops rather than hang.
struct StepStuck {};

// A console that runs one step at each wait the system makes (keys, measurements).
class StepConsole final : public test_support::TickingConsole {
public:
    using Step = std::function<bool(pc::Machine&)>;  // false: try again at the next wait
    explicit StepConsole(pc::VirtualTime& time) : TickingConsole(time), time_(time) {}
    void add(Step s) { steps_.push_back(std::move(s)); }
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        time_.advance(std::max<std::int64_t>(max_micros, 1));
        if (steps_.empty() || !steps_.front()(m)) {
            if (++idle_ > 2'000'000) throw StepStuck{};
            return;
        }
        idle_ = 0;
        steps_.pop_front();
    }

private:
    pc::VirtualTime& time_;
    std::deque<Step> steps_;
    long idle_ = 0;
};

struct Session {
    Session() {
        auto t = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
        time = t.get();
        machine = std::make_unique<pc::Machine>(std::move(t), pc::AdapterType::VGA,
                                                pc::DriveMap{{'C', "/"}});
        console = std::make_unique<StepConsole>(*time);
        machine->attach(console.get());
        shell = std::make_unique<app::Shell>(*machine);
        app::define_procedures(shell->tk);
        auto& v = shell->rt.variables();
        common::assign_default_geometry(v);
        for (const char* c : {"VIEW", "STATUS", "ENHANC", "SCREEN", "WINDOW"}) v.set(c, "w/b");
        v.set("TREE", false);
        v.set("INHELP", false);
    }
    ~Session() {
        shell.reset();
        machine->attach(nullptr);
    }
    std::string row(int r, int c, int n) const {
        std::string s;
        for (int i = c; i < c + n; ++i) s += static_cast<char>(machine->video.char_at(r, i));
        return s;
    }
    void key(const char* name) {
        const std::uint16_t w = *console::key_word(*console::key_from_name(name));
        console->add([w](pc::Machine& m) {
            m.press_key(w);
            return true;
        });
    }
    bool row_has(int r, const std::string& text) const {
        return row(r, 0, 80).find(text) != std::string::npos;
    }
    // Waits until row `r` shows `text`, then records the time since `since`.
    void when_shown(int r, std::string text, Clock::time_point* since, double* out) {
        console->add([=, this](pc::Machine&) {
            if (!row_has(r, text)) return false;
            *out = ms_since(*since);
            return true;
        });
    }
    // Presses a key and starts the clock.
    void timed_key(const char* name, Clock::time_point* since) {
        const std::uint16_t w = *console::key_word(*console::key_from_name(name));
        console->add([w, since](pc::Machine& m) {
            *since = Clock::now();
            m.press_key(w);
            return true;
        });
    }

    pc::VirtualTime* time = nullptr;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<StepConsole> console;
    std::unique_ptr<app::Shell> shell;
};

void BM_ListDirectory(benchmark::State& state) {
    const std::string mask = dos_path(big_directory()) + "\\*.*";
    double list_mb = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        Session s;
        bool shown = false;
        // The first screen: the pick list's first line drawn, then Esc.
        s.console->add([&](pc::Machine&) { return shown = s.row(4, 6, 2) == ". "; });
        s.key("Esc");
        const auto heap_before = ::mallinfo2().uordblks;
        const auto start = Clock::now();
        app::DirectoryList list = app::read_entries(s.machine->dos, mask);
        ui::Rect w{3, 5, 12, 72};
        std::vector<std::string> lines;  // the lines the first screen shows
        for (std::size_t i = 0; i < list.size() && i < 6; ++i) lines.push_back(list.line(i));
        ui::MX_CHOICE(s.shell->tk, w, lines);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        list_mb = static_cast<double>(::mallinfo2().uordblks - heap_before) / (1 << 20);
        entries = list.size();
        if (!shown) state.SkipWithError("the first screen was not shown");
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["list_mb"] = list_mb;
    if (list_mb >= 30) state.SkipWithError("the listing holds 30 MB or more");
}
BENCHMARK(BM_ListDirectory)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortDirectory(benchmark::State& state) {
    Session s;
    const app::DirectoryList listed =
        app::read_entries(s.machine->dos, dos_path(big_directory()) + "\\*.*");
    for (auto _ : state) {
        state.PauseTiming();
        app::DirectoryList list = listed;
        state.ResumeTiming();
        app::sort_by_name(list);
        benchmark::DoNotOptimize(list.name(0).data());
    }
    state.counters["entries"] = static_cast<double>(listed.size());
}
BENCHMARK(BM_SortDirectory)->Iterations(5)->Unit(benchmark::kMillisecond);

// F9's first screen beside `ls -f` (the names as the directory holds them, nothing else
// looked at), both on the same directory in the same iteration: D from its call to the frame
// that shows the list's first line.
void BM_FirstScreenBesideLs(benchmark::State& state) {
    const std::string& dir = big_directory();
    const std::string mask = dos_path(dir) + "\\*.*";
    const std::string command = "ls -f '" + dir + "' > /dev/null";
    double ours = 0, ls = 0;
    int runs = 0;
    for (auto _ : state) {
        auto since = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
        ls += ms_since(since);
        Session s;
        double shown = 0;
        s.when_shown(4, "\xB3.  ", &since, &shown);
        s.key("Esc");
        const platform::Value m(mask);
        since = Clock::now();
        app::D(s.shell->tk, std::span<const platform::Value>(&m, 1));
        if (shown == 0) state.SkipWithError("the first screen was not shown");
        ours += shown;
        ++runs;
    }
    state.counters["ours_ms"] = ours / runs;
    state.counters["ls_f_ms"] = ls / runs;
    state.counters["ratio"] = ours / ls;
}
BENCHMARK(BM_FirstScreenBesideLs)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LsLong(benchmark::State& state) {
    const std::string command = "ls -l '" + big_directory() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
    }
}
BENCHMARK(BM_LsLong)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// D on the file's directory; Down twice to the file; Enter views it; Ctrl+End; Alt+S and the
// missing text: each measured to the frame that shows its result.
void BM_ViewerInBrowser(benchmark::State& state) {
    const std::string& file = big_file();
    const std::string dir = dos_path(file.substr(0, file.rfind('/'))) + "\\*.*";
    double first = 0, end = 0, search = 0;
    for (auto _ : state) {
        Session s;
        Clock::time_point since{};
        s.console->add([&](pc::Machine&) { return s.row_has(6, "big.txt"); });
        s.key("Down");
        s.key("Down");
        s.timed_key("Enter", &since);
        s.when_shown(5, "Line 0 of the big file", &since, &first);
        s.timed_key("Ctrl-End", &since);
        s.console->add([&](pc::Machine&) {
            // The last line of the file is on the window's last text line (row 18).
            if (!s.row_has(18, "The last line")) return false;
            end = ms_since(since);
            return true;
        });
        // The search starts after the highlighted line: from the top, it reads the whole file.
        s.key("Ctrl-Home");
        s.console->add([&](pc::Machine&) { return s.row_has(5, "Line 0 of"); });
        s.key("Alt-S");
        for (char c : kMissing) {
            const std::string k(1, c == ' ' ? ' ' : c);
            s.key(c == ' ' ? "Space" : k.c_str());
        }
        s.timed_key("Enter", &since);
        s.when_shown(20, "Not Found", &since, &search);
        s.key("Esc");
        s.key("Esc");
        s.key("Esc");
        const platform::Value mask(dir);
        try {
            app::D(s.shell->tk, std::span<const platform::Value>(&mask, 1));
        } catch (const StepStuck&) {
            for (int r = 0; r < 25; ++r) std::fprintf(stderr, "%s\n", s.row(r, 0, 80).c_str());
            state.SkipWithError("a screen was not reached");
            break;
        }
        if (first == 0 || end == 0 || search == 0) state.SkipWithError("a screen was not reached");
    }
    state.counters["first_screen_ms"] = first;
    state.counters["ctrl_end_ms"] = end;
    state.counters["search_ms"] = search;
    state.counters["file_mb"] = static_cast<double>(g_file_size) / (1 << 20);
}
BENCHMARK(BM_ViewerInBrowser)->Iterations(3)->Unit(benchmark::kMillisecond);

// less in a pseudo-terminal of 80 x 25: start (to the first line shown), G (to the last
// line's text), /text Enter (to "Pattern not found").
class Pty {
public:
    explicit Pty(const std::string& file) : less_(setup()) {
        less_.start("less", {"-n", file});
    }
    bool ok() const { return less_.started(); }
    void send(const std::string& s) { less_.send(s); }
    // Reads until `text` has appeared in the output since the last call; false after 60 s.
    bool wait_for(const std::string& text) {
        const std::size_t from = mark_;
        const bool seen = less_.wrote(text, from, 60000);
        mark_ = less_.output().size();
        return seen;
    }

private:
    static test_support::PtyProgram::Setup setup() {
        test_support::PtyProgram::Setup s;
        s.environment = {{"TERM", "xterm"}, {"LESS", ""}};
        s.answer.clear();
        return s;
    }
    test_support::PtyProgram less_;
    std::size_t mark_ = 0;
};

void BM_Less(benchmark::State& state) {
    const std::string& file = big_file();
    if (std::system("command -v less > /dev/null") != 0) {
        state.SkipWithError("less is not installed");
        return;
    }
    double first = 0, end = 0, search = 0;
    for (auto _ : state) {
        auto since = Clock::now();
        Pty less(file);
        if (!less.ok() || !less.wait_for("Line 0 of the big file")) {
            state.SkipWithError("less showed no first screen");
            break;
        }
        first = ms_since(since);
        since = Clock::now();
        less.send("G");
        if (!less.wait_for("The last line")) {
            state.SkipWithError("less did not reach the end");
            break;
        }
        end = ms_since(since);
        less.send("g");
        less.wait_for("Line 0 of");
        since = Clock::now();
        less.send("/" + kMissing + "\r");
        if (!less.wait_for("Pattern not found")) {
            state.SkipWithError("less did not finish the search");
            break;
        }
        search = ms_since(since);
        less.send("q");
    }
    state.counters["first_screen_ms"] = first;
    state.counters["ctrl_end_ms"] = end;
    state.counters["search_ms"] = search;
}
BENCHMARK(BM_Less)->Iterations(3)->Unit(benchmark::kMillisecond);

std::uint64_t parse_size(const char* s) {
    char* end = nullptr;
    std::uint64_t n = std::strtoull(s, &end, 10);
    if (*end == 'K' || *end == 'k') n <<= 10;
    if (*end == 'M' || *end == 'm') n <<= 20;
    if (*end == 'G' || *end == 'g') n <<= 30;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--entries=", 10) == 0) g_entries = std::atol(argv[i] + 10);
        if (std::strncmp(argv[i], "--viewer_file_size=", 19) == 0) g_file_size = parse_size(argv[i] + 19);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(fixture_root(), ec);
    return 0;
}
