// What large files cost where a person meets them: the memory the editor takes to open a
// 100 MB text (its peak resident set, beside the file's size and beside vim and nano opening
// the same file where they are installed), and the system calls the file viewer's search
// makes per megabyte it reads (beside grep's for the same search).
//
//   bench_large_files [--size=100M] [Google Benchmark flags]
//
// Counters:
//   BM_EditorOpenPeak     peak_mb: the peak resident set of a fresh process that reads the
//                         file as the notepad does and makes the editor's text of it, above
//                         what the process held before (base_mb); ratio: peak_mb / file_mb.
//   BM_PeerEditorPeak/... the same for vim and nano on a pseudo-terminal, read once the file
//                         is on the screen (skipped when the editor is not installed).
//   BM_SearchSyscalls     FLOCATE over the whole file (the text is at its end), in a fresh
//                         process: reads_per_mb from the process's own count (/proc/self/io),
//                         and from strace -f -c, when installed, every call (syscalls_per_mb),
//                         reads (pread_per_mb + read_per_mb) and seeks (lseek_per_mb).
//   BM_GrepSyscalls       grep -F -c of the same text under strace, for comparison.
// A goal that fails ends its benchmark with an error: a peak above 1.5 times the file, more
// than one seek per megabyte searched.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extlib/file_reader.h"
#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/editor/text_buffer.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_services.h"
#include "support/pty_program.h"

namespace {

using namespace tessaro;

std::uint64_t g_size = 100ull << 20;
std::string g_path;
std::string g_self;
constexpr const char* kNeedle = "Tessaro Needle Marker";
constexpr const char* kFirstLine = "Line 0 of the notes";

std::uint64_t parse_size(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    std::uint64_t mult = 1;
    if (end && (*end == 'k' || *end == 'K')) mult = 1ull << 10;
    if (end && (*end == 'm' || *end == 'M')) mult = 1ull << 20;
    if (end && (*end == 'g' || *end == 'G')) mult = 1ull << 30;
    return static_cast<std::uint64_t>(v * static_cast<double>(mult));
}

// Lines of prose with a few characters beyond ASCII, CR LF ends, the needle on the last line.
void generate() {
    g_path = (std::filesystem::temp_directory_path() /
              ("tessaro-large-" + std::to_string(::getpid()) + ".txt"))
                 .string();
    std::ofstream out(g_path, std::ios::binary);
    std::string block;
    std::uint64_t written = 0;
    const std::uint64_t body = g_size - 64;
    for (long i = 0; written < body;) {
        block.clear();
        while (block.size() < (1u << 20))
            block += "Line " + std::to_string(i++) +
                     " of the notes: caf\xC3\xA9, na\xC3\xAFve, and a tab\there.\r\n";
        const std::uint64_t take = std::min<std::uint64_t>(block.size(), body - written);
        out.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
    out << "\r\n" << kNeedle << "\r\n";
}

double file_mb() { return static_cast<double>(std::filesystem::file_size(g_path)) / (1 << 20); }

// A figure of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long status_kb(const std::string& pid, const char* key) {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(std::string(key) + ":", 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

// The lines a command prints.
std::string output_of(const std::string& cmd) {
    std::string out;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// --- the child processes --------------------------------------------------------------------

// Opens the file as the notepad does (the whole-file read of the run time, then the editor's
// text made of the bytes) and prints "base_kb peak_kb lines".
int open_child(const std::string& path) {
    const long base = status_kb("self", "VmRSS");
    platform::FileServices files(
        [](std::string_view n, int&) { return std::optional<std::string>(std::string(n)); });
    std::string bytes = files.read_text(path);
    platform::TextBuffer text(std::move(bytes));
    const long peak = status_kb("self", "VmHWM");
    std::printf("%ld %ld %zu\n", base, peak, text.line_count());
    return 0;
}

// A library over an emulated PC whose drive C is the host's root.
struct Reader {
    Reader()
        : machine(pc::make_host_time(), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}}),
          screen(machine),
          keyboard(machine, procedures),
          lib(machine, screen, keyboard, variables, procedures) {
        lib.start();
    }
    pc::Machine machine;
    platform::Variables variables;
    platform::Procedures procedures;
    platform::Screen screen;
    platform::Keyboard keyboard;
    extlib::Library lib;
};

long read_calls() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long value = 0;
    while (in >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// FLOCATE from the top for the needle; prints "position reads" (reads counted by the kernel
// for the search alone).
int search_child(const std::string& path) {
    Reader r;
    std::string dos = "C:" + path;
    for (char& c : dos)
        if (c == '/') c = '\\';
    const long handle = extlib::FOPEN(r.lib, dos, 0);
    if (handle < 0) return 2;
    extlib::FTOP(r.lib, handle);
    const long before = read_calls();
    const double at = extlib::FLOCATE(r.lib, handle, kNeedle);
    const long reads = read_calls() - before;
    extlib::FCLOSE(r.lib, handle);
    std::printf("%.0f %ld\n", at, reads);
    return 0;
}

// --- the benchmarks -------------------------------------------------------------------------

void BM_EditorOpenPeak(benchmark::State& state) {
    long base = 0, peak = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const std::string out = output_of("'" + g_self + "' --open-child='" + g_path + "'");
        if (std::sscanf(out.c_str(), "%ld %ld %zu", &base, &peak, &lines) != 3) {
            state.SkipWithError(("the child gave " + out).c_str());
            return;
        }
    }
    const double peak_mb = static_cast<double>(peak - base) / 1024;
    state.counters["file_mb"] = file_mb();
    state.counters["base_mb"] = static_cast<double>(base) / 1024;
    state.counters["peak_mb"] = peak_mb;
    state.counters["ratio"] = peak_mb / file_mb();
    state.counters["lines"] = static_cast<double>(lines);
    if (peak_mb > 1.5 * file_mb()) state.SkipWithError("the editor's peak is above 1.5 times the file");
}

// The peer editor on a terminal of its own: its peak resident set once the file's first line
// is on the screen.
void BM_PeerEditorPeak(benchmark::State& state, const char* editor) {
    if (output_of(std::string("command -v ") + editor).empty()) {
        state.SkipWithError((std::string(editor) + " is not installed").c_str());
        return;
    }
    long peak = -1;
    for (auto _ : state) {
        test_support::PtyProgram p;
        const std::vector<std::string> args =
            std::string(editor) == "vim" ? std::vector<std::string>{"-u", "NONE", "-i", "NONE", "-n", g_path}
                                         : std::vector<std::string>{"--ignorercfiles", g_path};
        if (!p.start(editor, args)) {
            state.SkipWithError("cannot start the editor");
            return;
        }
        const bool shown = p.pump_until([&] { return p.output().find(kFirstLine) != std::string::npos; }, 120000);
        peak = status_kb(std::to_string(p.pid()), "VmHWM");
        p.send(std::string(editor) == "vim" ? "\x1b:qa!\r" : "\x18");
        p.wait_end(10);
        if (!shown) {
            state.SkipWithError("the file never showed");
            return;
        }
    }
    state.counters["file_mb"] = file_mb();
    state.counters["peak_mb"] = static_cast<double>(peak) / 1024;
    state.counters["ratio"] = static_cast<double>(peak) / 1024 / file_mb();
}

// strace's count of each call of a command and its children.
std::map<std::string, double> strace_counts(const std::string& cmd) {
    std::map<std::string, double> calls;
    const std::string out_file = g_path + ".strace";
    output_of("strace -f -c -o '" + out_file + "' " + cmd + " >/dev/null 2>&1");
    std::ifstream in(out_file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // % time, seconds, usecs/call, calls, [errors], syscall
        if (w.size() < 5 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        calls[w.back()] = std::atof(w[3].c_str());
    }
    std::filesystem::remove(out_file);
    return calls;
}

bool have_strace() { return !output_of("command -v strace").empty(); }

void BM_SearchSyscalls(benchmark::State& state) {
    double at = 0;
    long reads = 0;
    for (auto _ : state) {
        const std::string out = output_of("'" + g_self + "' --search-child='" + g_path + "'");
        if (std::sscanf(out.c_str(), "%lf %ld", &at, &reads) != 2 || at < 0) {
            state.SkipWithError(("the search gave " + out).c_str());
            return;
        }
    }
    const double mb = file_mb();
    state.counters["file_mb"] = mb;
    state.counters["reads_per_mb"] = static_cast<double>(reads) / mb;
    if (have_strace()) {
        auto calls = strace_counts("'" + g_self + "' --search-child='" + g_path + "'");
        // The process's start (loading, the library) is the same either way and small beside
        // 100 MB; what grows with the file is the search.
        state.counters["syscalls_per_mb"] = calls["total"] / mb;
        state.counters["pread_per_mb"] = calls["pread64"] / mb;
        state.counters["read_per_mb"] = calls["read"] / mb;
        state.counters["lseek_per_mb"] = calls["lseek"] / mb;
        if (calls["lseek"] / mb > 1) state.SkipWithError("the search seeks more than once a megabyte");
    }
}

void BM_GrepSyscalls(benchmark::State& state) {
    if (!have_strace()) {
        state.SkipWithError("strace is not installed");
        return;
    }
    std::map<std::string, double> calls;
    for (auto _ : state)
        calls = strace_counts(std::string("grep -F -c '") + kNeedle + "' '" + g_path + "'");
    const double mb = file_mb();
    state.counters["syscalls_per_mb"] = calls["total"] / mb;
    state.counters["read_per_mb"] = (calls["read"] + calls["pread64"]) / mb;
    state.counters["lseek_per_mb"] = calls["lseek"] / mb;
}

BENCHMARK(BM_EditorOpenPeak)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerEditorPeak, vim, "vim")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerEditorPeak, nano, "nano")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSyscalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepSyscalls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    g_self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(argv[0]);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--open-child=", 13) == 0) return open_child(argv[i] + 13);
        if (std::strncmp(argv[i], "--search-child=", 15) == 0) return search_child(argv[i] + 15);
        if (std::strncmp(argv[i], "--size=", 7) == 0)
            g_size = parse_size(argv[i] + 7);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (g_size < (1u << 20)) g_size = 1u << 20;
    generate();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(g_path);
    return 0;
}
