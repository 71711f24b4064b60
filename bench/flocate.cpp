// Text search and line stepping of the file viewer's reader on a large generated file:
// FLOCATE with case folding against `grep -F -i -b -m1` on the same file, once in a UTF-8 locale
// and once in the C locale (bytes per second of each and the ratios), and FREWIND stepping back
// 10,000 lines from the end. Beside them, the in-memory search of one chunk on ordinary text and
// on a run of one letter that nearly matches everywhere (which must stay linear).
//
//   bench_flocate [--size=1G] [Google Benchmark flags]
//
// The file (default 1 GB) is written to /tmp and removed at the end; the searched text lies
// 1,000 bytes before its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "extlib/file_reader.h"
#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"

namespace {

using namespace tessaro;

std::uint64_t g_size = 1ull << 30;
std::string g_path;
std::int64_t g_needle_at = 0;
constexpr const char* kNeedleInFile = "Tessaro Needle Marker";
constexpr const char* kNeedleUpper = "TESSARO NEEDLE MARKER";

std::uint64_t parse_size(const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    std::uint64_t mult = 1;
    if (end && *end) {
        switch (*end) {
            case 'k': case 'K': mult = 1ull << 10; break;
            case 'm': case 'M': mult = 1ull << 20; break;
            case 'g': case 'G': mult = 1ull << 30; break;
            default: break;
        }
    }
    return static_cast<std::uint64_t>(v * static_cast<double>(mult));
}

// Lines of mixed-case words, LF ends, the needle 1,000 bytes before the end.
void generate() {
    g_path = "/tmp/tessaro_flocate_" + std::to_string(::getpid()) + ".txt";
    std::ofstream out(g_path, std::ios::binary);
    static const char* words[] = {"alpha", "Bravo", "CHARLIE", "delta", "Echo", "foxtrot",
                                  "Golf", "hotel", "India", "JULIET", "kilo", "Lima"};
    std::mt19937 rng(42);
    std::string block;
    const std::uint64_t body = g_size > 2000 ? g_size - 1000 : g_size / 2;
    std::uint64_t written = 0;
    while (written < body) {
        block.clear();
        while (block.size() < (1 << 20)) {
            int n = 4 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i) {
                block += words[rng() % 12];
                block += ' ';
            }
            block += '\n';
        }
        std::uint64_t take = std::min<std::uint64_t>(block.size(), body - written);
        out.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
    out << '\n';
    g_needle_at = static_cast<std::int64_t>(written + 1);
    out << kNeedleInFile << '\n';
    written += 1 + std::strlen(kNeedleInFile) + 1;
    while (written < g_size) {
        out << "tail line\n";
        written += 10;
    }
}

// A library over an emulated PC whose drive C is the host's root.
struct Reader {
    Reader()
        : machine(pc::make_host_time(), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}}),
          screen(machine),
          keyboard(machine, procedures),
          lib(machine, screen, keyboard, variables, procedures) {
        lib.start();
        std::string dos = "C:" + g_path;
        for (char& c : dos)
            if (c == '/') c = '\\';
        handle = extlib::FOPEN(lib, dos, 0);
    }
    ~Reader() { extlib::FCLOSE(lib, handle); }
    pc::Machine machine;
    platform::Variables variables;
    platform::Procedures procedures;
    platform::Screen screen;
    platform::Keyboard keyboard;
    extlib::Library lib;
    long handle = -1;
};

void BM_FlocateFolded(benchmark::State& state) {
    Reader r;
    if (r.handle < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state) {
        extlib::FTOP(r.lib, r.handle);
        double at = extlib::FLOCATE(r.lib, r.handle, kNeedleUpper, true);
        if (at != static_cast<double>(g_needle_at)) {
            state.SkipWithError("FLOCATE did not find the text where it is");
            return;
        }
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * g_needle_at);
}

void BM_GrepFixedIgnoreCase(benchmark::State& state, const char* locale) {
    const std::string cmd = std::string("LC_ALL=") + locale +
                            " grep -F -i -b -m1 'tessaro needle marker' '" + g_path + "'";
    for (auto _ : state) {
        std::FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("cannot run grep");
            return;
        }
        char line[256] = {};
        bool got = std::fgets(line, sizeof line, p) != nullptr;
        ::pclose(p);
        if (!got || std::strtoll(line, nullptr, 10) != g_needle_at) {
            state.SkipWithError("grep did not find the text where it is");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_needle_at);
}

void BM_FrewindTenThousandLines(benchmark::State& state) {
    Reader r;
    for (auto _ : state) {
        extlib::FBOT(r.lib, r.handle);
        double pos = 0;
        for (int i = 0; i < 10000; ++i) pos = extlib::FREWIND(r.lib, r.handle);
        benchmark::DoNotOptimize(pos);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// 1 MiB searched in memory for a text that is not there.
void find_in_memory(benchmark::State& state, const std::string& bytes, const std::string& text) {
    for (auto _ : state) {
        std::size_t at = extlib::find_folded(bytes, text, true);
        if (at != std::string::npos) {
            state.SkipWithError("found a text that is not there");
            return;
        }
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_FindFoldedWords(benchmark::State& state) {
    std::string bytes;
    std::mt19937 rng(7);
    static const char* words[] = {"alpha ", "Bravo ", "CHARLIE ", "delta ", "Echo\n", "Tango "};
    while (bytes.size() < (1u << 20)) bytes += words[rng() % 6];
    find_in_memory(state, bytes, kNeedleUpper);
}

void BM_FindFoldedOneLetterRun(benchmark::State& state) {
    find_in_memory(state, std::string(1u << 20, 'a'), std::string(30, 'A') + "B" + std::string(30, 'A'));
}

BENCHMARK(BM_FindFoldedWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFoldedOneLetterRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlocateFolded)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Wall time: grep works in a child process, whose CPU time is not ours.
BENCHMARK_CAPTURE(BM_GrepFixedIgnoreCase, utf8_locale, "C.UTF-8")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_GrepFixedIgnoreCase, c_locale, "C")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FrewindTenThousandLines)->Unit(benchmark::kMillisecond);

// The console report, then how FLOCATE's speed compares with each grep's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) speed_[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto speed = [&](const char* prefix) {
            for (const auto& [name, v] : speed_)
                if (name.find(prefix) == 0) return v;
            return 0.0;
        };
        const double ours = speed("BM_FlocateFolded");
        if (ours <= 0) return;
        std::printf("\nFLOCATE %.1f MB/s\n", ours / 1e6);
        for (const char* locale : {"utf8_locale", "c_locale"}) {
            const double grep = speed(("BM_GrepFixedIgnoreCase/" + std::string(locale)).c_str());
            if (grep > 0)
                std::printf("grep (%s) %.1f MB/s, FLOCATE/grep %.2f\n", locale, grep / 1e6,
                            ours / grep);
        }
    }

private:
    std::map<std::string, double> speed_;
};

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) g_size = parse_size(argv[i] + 7);
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (g_size < 4096) g_size = 4096;
    generate();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove(g_path);
    return 0;
}
