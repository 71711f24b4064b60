// What the text editor costs on a large file, where a person notices: opening a 10 MB file in
// the notepad, one keystroke in the middle of it, saving it, and the bytes the terminal gets
// for each typed character, beside what a line-oriented editor (nano, when installed) sends
// for the same typing in a pseudo-terminal of the same size.
//
// Counters:
//   BM_NotepadOpen        cpu_ms from calling the notepad to its first idle moment (read,
//                         lines found, window drawn), file_mb, lines.
//   BM_Keystroke/<key>    cpu_us of one key in the middle of the file (from the key to the
//                         editor's next wait: the edit, the user function, the redraw),
//                         terminal_bytes of the frame after it.
//   BM_Save               ms (wall) and cpu_ms of writing the file back with one line changed
//                         (temporary file, fsync, rename).
//   BM_TerminalBytesPerChar  bytes per typed character in the middle of a line, ours and
//                         nano's (nano_bytes_per_char; -1 when nano is not installed).
// A benchmark whose goal fails ends with an error saying so: open and save under 100 ms, a
// keystroke under 1 ms of CPU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/editor/text_buffer.h"
#include "platform/editor/text_editor.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"
#include "utilities/notepad.h"
#include "utilities/procedures.h"

#include "session.h"
#include "support/pty_program.h"

namespace {

using namespace tessaro;

constexpr std::size_t kFileBytes = 10u << 20;

double cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Lines of prose with a few characters beyond ASCII, CR LF ends, to 10 MB.
const std::string& big_text() {
    static const std::string text = [] {
        std::string t;
        t.reserve(kFileBytes + 100);
        for (int i = 0; t.size() < kFileBytes; ++i)
            t += "Line " + std::to_string(i) +
                 " of the notes: caf\xC3\xA9, na\xC3\xAFve, and a tab\there.\r\n";
        return t;
    }();
    return text;
}

using bench::Session;
using bench::word_of;

// A session with the notepad's procedures and the notepad (not the word processor) chosen.
struct NotepadSession : Session {
    NotepadSession() : Session("tessaro-ed") {
        runtime->variables().set("EDIT", platform::Value(false));
        utilities::define_procedures(*tk);
    }
};

// The notepad's settings, as the notepad gives them to the editor and its user function.
platform::TextEditorOptions notepad_options(platform::Variables& v, std::size_t line);

// The big file in the notepad's editor, the cursor in its middle line, each frame rendered;
// the first steps let the first frame and the user function's start-up pass.
struct MiddleOfTheFile {
    MiddleOfTheFile()
        : text(std::string(big_text())),
          middle(text.line_count() / 2),
          editor(*s.runtime, text, notepad_options(s.runtime->variables(), middle)) {
        s.console->set_rendering(true);
        for (int i = 0; i < 3; ++i) s.then([] {});
    }
    // Ends the edit (Esc, and no to saving) and runs it.
    void run() {
        s.key("Esc");
        s.key("n");
        editor.run();
    }
    NotepadSession s;
    platform::TextBuffer text;
    std::size_t middle;
    platform::TextEditor editor;
};

platform::TextEditorOptions notepad_options(platform::Variables& v, std::size_t line) {
    for (auto [name, n] : {std::pair{"T", 3}, {"L", 3}, {"B", 20}, {"R", 75}, {"MSG_LEN", 47},
                           {"INIT_COUNT", 1}, {"RET_VAL", 0}})
        v.set(name, platform::Value(n));
    for (auto [name, b] : {std::pair{"UPDATE", true}, {"INS_ON", true}, {"SCRL_ON", true},
                           {"WORD_WRAP", true}, {"DEJA_VU", false}, {"ALTERED", false}})
        v.set(name, platform::Value(b));
    v.set("MEMOFILE", platform::Value("notepad.txt"));
    platform::TextEditorOptions o;
    o.top = 5;
    o.left = 4;
    o.bottom = 19;
    o.right = 74;
    o.user_function = "mfunc";
    o.line_length = 70;
    o.tab_size = 5;
    o.line = line;
    o.column = 12;
    return o;
}

void BM_NotepadOpen(benchmark::State& state) {
    double total = 0, worst = 0;
    for (auto _ : state) {
        NotepadSession s;
        {
            std::FILE* f = std::fopen("notepad.txt", "wb");
            std::fwrite(big_text().data(), 1, big_text().size(), f);
            std::fclose(f);
        }
        double start = 0, shown = 0;
        s.then([&] { shown = cpu_seconds(); });
        s.key("Esc");
        start = cpu_seconds();
        utilities::ME(*s.tk);
        const double cpu = shown - start;
        state.SetIterationTime(cpu);
        total += cpu;
        worst = std::max(worst, cpu);
    }
    state.counters["cpu_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
    state.counters["cpu_ms_max"] = worst * 1e3;
    state.counters["file_mb"] = static_cast<double>(big_text().size()) / (1 << 20);
    if (worst * 1e3 >= 100.0) state.SkipWithError("opening the 10 MB file took 100 ms or more");
}
BENCHMARK(BM_NotepadOpen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One key, again and again (200 times), in the middle of the file; each measured from the
// key to the editor's next wait.
void keystroke(benchmark::State& state, const char* key) {
    constexpr int kKeys = 200;
    double total = 0, worst = 0;
    std::size_t bytes = 0, lines = 0;
    int count = 0;
    for (auto _ : state) {
        MiddleOfTheFile m;
        NotepadSession& s = m.s;
        double started = 0, run_total = 0;
        for (int i = 0; i < kKeys; ++i) {
            s.then([&started, &s, key] {
                started = cpu_seconds();
                s.machine->press_key(word_of(key));
            });
            s.then([&] {
                const double cpu = cpu_seconds() - started;
                run_total += cpu;
                worst = std::max(worst, cpu);
                bytes += s.console->last_output().size();
                ++count;
            });
        }
        m.run();
        total += run_total;
        lines = m.text.line_count();
        state.SetIterationTime(run_total / kKeys);
    }
    state.counters["cpu_us"] = total / count * 1e6;
    state.counters["cpu_us_max"] = worst * 1e6;
    state.counters["terminal_bytes"] = static_cast<double>(bytes) / count;
    state.counters["lines"] = static_cast<double>(lines);
    if (worst * 1e3 >= 1.0) state.SkipWithError("a keystroke took 1 ms of CPU or more");
}
void BM_Keystroke_Type(benchmark::State& state) { keystroke(state, "x"); }
void BM_Keystroke_Enter(benchmark::State& state) { keystroke(state, "Enter"); }
void BM_Keystroke_BkSp(benchmark::State& state) { keystroke(state, "BkSp"); }
void BM_Keystroke_Down(benchmark::State& state) { keystroke(state, "Down"); }
void BM_Keystroke_PgDn(benchmark::State& state) { keystroke(state, "PgDn"); }
BENCHMARK(BM_Keystroke_Type)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_Enter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_BkSp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_Down)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_PgDn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tessaro-save-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    platform::TextBuffer text{std::string(big_text())};
    text.overwrite(text.line_count() / 2, 0, "l");
    double cpu_total = 0, wall_worst = 0;
    for (auto _ : state) {
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        platform::save_text_file(text, path, "SAVE.TXT");
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu_total += cpu_seconds() - cpu0;
        wall_worst = std::max(wall_worst, wall);
        state.SetIterationTime(wall);
    }
    ::unlink(path.c_str());
    state.counters["cpu_ms"] = cpu_total / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ms_max"] = wall_worst * 1e3;
    if (wall_worst * 1e3 >= 100.0) state.SkipWithError("saving the 10 MB file took 100 ms or more");
}
BENCHMARK(BM_Save)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- nano in a pseudo-terminal, for the bytes a line-oriented editor sends -------------------

// Everything the program writes until it has been quiet for `quiet_ms`: the bytes.
std::size_t drain(test_support::PtyProgram& p, int quiet_ms) {
    const std::size_t start = p.output().size();
    for (;;) {
        const std::size_t seen = p.output().size();
        if (!p.pump_until([&] { return p.output().size() > seen; }, quiet_ms))
            return p.output().size() - start;
    }
}

// Bytes per typed character nano sends, typing `chars` characters in the middle of a line in
// the middle of the file; -1 when nano cannot be run.
double nano_bytes_per_char(const std::string& file, std::size_t line, int chars) {
    if (::access("/usr/bin/nano", X_OK) != 0) return -1;
    test_support::PtyProgram::Setup setup;
    setup.answer.clear();
    test_support::PtyProgram nano(setup);
    const std::string at = "+" + std::to_string(line) + ",13";
    if (!nano.start("/usr/bin/nano", {"--ignorercfiles", "--restricted", at, file})) return -1;
    drain(nano, 1500);  // opened and drawn
    std::size_t total = 0;
    for (int i = 0; i < chars; ++i) {
        nano.send("x");
        total += drain(nano, 150);
    }
    return static_cast<double>(total) / chars;
}

void BM_TerminalBytesPerChar(benchmark::State& state) {
    constexpr int kChars = 20;
    double ours = 0, nano = -1;
    for (auto _ : state) {
        MiddleOfTheFile m;
        NotepadSession& s = m.s;
        std::size_t bytes = 0;
        for (int i = 0; i < kChars; ++i) {
            s.key("x");
            s.then([&] { bytes += s.console->last_output().size(); });
        }
        m.run();
        ours = static_cast<double>(bytes) / kChars;
        const std::string file = (s.dir / "nano.txt").string();
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(big_text().data(), 1, big_text().size(), f);
        std::fclose(f);
        nano = nano_bytes_per_char(file, m.middle + 1, kChars);
    }
    state.counters["bytes_per_char"] = ours;
    state.counters["nano_bytes_per_char"] = nano;
}
BENCHMARK(BM_TerminalBytesPerChar)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
