// Bytes Tessaro writes to its terminal, measured from outside on an 80 x 25 pseudo-terminal
// that has 24-bit colour (COLORTERM=truecolor) and synchronized output (it answers the mode
// query), against the goals and, when they are installed, against peer programs run on the
// same terminal in the same run:
//   BM_BytesPerHighlightMove   the main menu's highlight moved (Down, then Up, alternately);
//                              the peer is mc's file panel moved the same way (goal 168).
//   BM_BytesPerTypedCharacter  a character typed in the notepad; the peer is nano typing
//                              into a new file (goal 71).
//   BM_BytesPerIdleSecond      the idle main menu, the median of ten seconds (and their
//                              mean: a minute's digit may fall into one); the goal is the
//                              clock's colon alone, a cursor move to its cell and the
//                              character (8 bytes a second).
// A key's bytes are what comes from the key until the terminal has been quiet for a while;
// the figure is the median of many keys, so a clock tick that falls into one window does not
// count. The program is the tessaro binary beside this one, run in a directory of its own
// (its data files made by a first start that is not measured).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessaro::test_support::PtyProgram;
using tessaro::test_support::TempDir;

constexpr int kKeys = 21;
constexpr double kHighlightGoal = 168;
constexpr double kTypedGoal = 71;
constexpr double kIdleGoal = 8;  // ESC [ 2 4 ; 4 H and the colon or its blank

std::string tessaro_binary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "tessaro").string();
}

// A program on the measuring terminal, started in `dir` with HOME there too (a peer's
// settings stay in the scratch directory).
class Measured : public PtyProgram {
  public:
    explicit Measured(const TempDir& dir) : PtyProgram(setup(dir)) {
        on_output([this](std::string_view) { last_output_ = Clock::now(); });
    }
    bool run(const std::string& program, const std::vector<std::string>& args = {}) {
        return start(program, args) && open();
    }
    bool shows(const std::string& text, int millis = 10000) { return wrote(text, 0, millis); }
    // Reads until nothing has come for `quiet_millis` (at most `max_millis` in all).
    void settle(int quiet_millis = 150, int max_millis = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(max_millis);
        last_output_ = Clock::now();
        pump_until(
            [&] {
                const auto now = Clock::now();
                return now >= end || now - last_output_ >= std::chrono::milliseconds(quiet_millis);
            },
            max_millis);
    }
    // The bytes that answer `key`: from the key until the terminal goes quiet; nullopt when
    // nothing came.
    std::optional<std::size_t> answer_to(const std::string& key) {
        settle();
        const std::size_t before = output().size();
        send(key);
        if (!pump_until([&] { return output().size() > before; }, 2000)) return std::nullopt;
        settle(120);
        return output().size() - before;
    }

  private:
    static Setup setup(const TempDir& dir) {
        Setup s;
        s.directory = dir.string();
        s.environment = {{"COLORTERM", "truecolor"},
                         {"TESSARO_SOUND", "off"},
                         {"HOME", dir.string()},
                         {"XDG_CONFIG_HOME", dir.string()}};
        // Synchronized output reported as there (reset), then the device attributes.
        s.answer = "\x1b[?2026;2$y\x1b[?62;22c";
        return s;
    }
    Clock::time_point last_output_ = Clock::now();
};

double median(std::vector<std::size_t> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[v.size() / 2]);
}

// The median bytes of kKeys keys, each from `keys(i)`; -1 when a key got no answer.
double median_answer(Measured& p, const std::function<std::string(int)>& keys) {
    std::vector<std::size_t> bytes;
    for (int i = 0; i < kKeys; ++i) {
        const std::optional<std::size_t> n = p.answer_to(keys(i));
        if (!n) return -1;
        bytes.push_back(*n);
    }
    return median(bytes);
}

bool tessaro_menu(Measured& t) {
    if (!t.run(tessaro_binary())) return false;
    if (!t.shows("Q U O R V I K") && !t.shows("Version")) return false;
    t.settle(300);
    t.send(" ");
    t.settle(300);
    t.send(" ");
    return t.shows("Main Menu") && t.shows("Option #:");
}

// The data files of a first start, made once in `dir`.
bool prepare(const TempDir& dir) {
    Measured t(dir);
    return tessaro_menu(t);
}

std::string up_down(int i) { return i % 2 == 0 ? "\x1b[B" : "\x1b[A"; }
std::string letter(int i) { return std::string(1, static_cast<char>('a' + i % 26)); }

void report(benchmark::State& state, double ours, double goal, const char* peer_name,
            double peer) {
    state.counters["tessaro"] = ours;
    state.counters["goal"] = goal;
    if (peer >= 0) state.counters[peer_name] = peer;
    else state.SetLabel(std::string(peer_name) + " not measured (not installed?)");
    if (ours < 0) state.SkipWithError("Tessaro did not answer");
}

void BM_BytesPerHighlightMove(benchmark::State& state) {
    double ours = -1, peer = -1;
    for (auto _ : state) {
        TempDir dir("tessaro-bytes");
        if (prepare(dir)) {
            Measured t(dir);
            if (tessaro_menu(t)) ours = median_answer(t, up_down);
        }
        // The peer's panel lists a directory of 40 files.
        TempDir files("tessaro-bytes-mc");
        for (int i = 0; i < 40; ++i)
            std::ofstream(files.file("file" + std::to_string(100 + i) + ".txt")) << i;
        Measured mc(files);
        if (mc.run("mc", {"--nosubshell"}) && mc.shows("file101")) {
            mc.settle(500);
            // It sets application cursor keys, where a terminal sends ESC O B and ESC O A.
            peer = median_answer(mc, [](int i) { return i % 2 == 0 ? "\x1bOB" : "\x1bOA"; });
            mc.send("\x1b" "0");  // F10
        }
    }
    report(state, ours, kHighlightGoal, "mc", peer);
}
BENCHMARK(BM_BytesPerHighlightMove)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BytesPerTypedCharacter(benchmark::State& state) {
    double ours = -1, peer = -1;
    for (auto _ : state) {
        TempDir dir("tessaro-bytes");
        if (prepare(dir)) {
            Measured t(dir);
            if (tessaro_menu(t)) {
                t.send("\x1b[21~");  // F10: the utilities menu
                t.settle(300);
                t.send("2");  // the notepad
                if (t.shows("NotePad")) {
                    t.settle(500);
                    ours = median_answer(t, letter);
                }
            }
        }
        TempDir notes("tessaro-bytes-nano");
        Measured nano(notes);
        if (nano.run("nano", {"--ignorercfiles", "notes.txt"}) && nano.shows("notes.txt")) {
            nano.settle(500);
            peer = median_answer(nano, letter);
        }
    }
    report(state, ours, kTypedGoal, "nano", peer);
}
BENCHMARK(BM_BytesPerTypedCharacter)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BytesPerIdleSecond(benchmark::State& state) {
    constexpr int kSeconds = 10;
    double ours = -1, mean = -1;
    for (auto _ : state) {
        TempDir dir("tessaro-bytes");
        if (!prepare(dir)) break;
        Measured t(dir);
        if (!tessaro_menu(t)) break;
        t.settle(1000);
        const std::size_t start = t.output().size();
        std::vector<std::size_t> seconds;
        for (int i = 0; i < kSeconds; ++i) {
            const std::size_t before = t.output().size();
            t.pump_for(1000);
            seconds.push_back(t.output().size() - before);
        }
        ours = median(seconds);
        mean = static_cast<double>(t.output().size() - start) / kSeconds;
    }
    state.counters["tessaro"] = ours;
    state.counters["tessaro_mean"] = mean;
    state.counters["goal"] = kIdleGoal;
    if (ours < 0) state.SkipWithError("could not reach the main menu");
}
BENCHMARK(BM_BytesPerIdleSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
