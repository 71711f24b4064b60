// A DOS program run from the menu in DOSBox, as a person waits for it: from Enter on the
// sample entry BASIC (C:\DOS\BASIC.COM, a .COM whose first instruction creates OUT.TXT) to the
// program's first instruction (OUT.TXT's birth time, its modification time where the file
// system keeps no birth time), and from Enter to the menu drawn again after the program's end.
// The whole system runs (start-up, the menu, the entry) on a virtual clock, headless; the
// program runs for real in DOSBox on SDL's dummy drivers, as a headless run starts it.
//
// Counters (milliseconds, wall clock; each figure of each run is printed too):
//   to_first_instruction_ms   mean, Enter to OUT.TXT's birth
//   to_menu_ms                mean, Enter to the rebuilt menu
//   min_to_first_ms, min_to_menu_ms, max_to_menu_ms
// --runs=N (default 10) entries are run in one start of the system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/start_up.h"
#include "console/keymap.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/process.h"
#include "support/quiet_console.h"

namespace {

using namespace tessaro;
namespace fs = std::filesystem;

int g_runs = 10;

// The .COM of the end-to-end tests: creates OUT.TXT, writes a line, ends with ERRORLEVEL 3.
std::string make_com() {
    const std::string text = "WRITTEN BY DOS";
    const std::string code = {
        '\xB4', '\x3C', '\x31', '\xC9', '\xBA', '\x25', '\x01', '\xCD', '\x21',  // create OUT.TXT
        '\x72', '\x15', '\x89', '\xC3',                                          // keep the handle
        '\xB4', '\x40', '\xB9', static_cast<char>(text.size()), '\x00',          // write the text
        '\xBA', '\x2D', '\x01', '\xCD', '\x21',
        '\xB4', '\x3E', '\xCD', '\x21',                                          // close
        '\xB8', '\x03', '\x4C', '\xCD', '\x21',                                  // ERRORLEVEL 3
        '\xB8', '\x01', '\x4C', '\xCD', '\x21',                                  // ERRORLEVEL 1
    };
    return code + std::string("OUT.TXT") + '\0' + text;
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// OUT.TXT's birth (or modification) time in wall-clock milliseconds; 0 when it is not there.
double born_ms(const std::string& path) {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return 0;
    const statx_timestamp t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::uint16_t word_of(const char* name) {
    const auto event = console::key_from_name(name);
    const auto word = event ? console::key_word(*event) : std::nullopt;
    if (!word) std::abort();
    return *word;
}

struct Done {};

struct Figures {
    std::vector<double> to_first, to_menu;
};

// Plays the person: past the title, then Down and Enter on BASIC whenever the menu is back,
// timing each round; programs run for real with their output captured, as headless.
class PersonConsole final : public test_support::QuietConsole {
public:
    PersonConsole(pc::VirtualTime& time, std::string out_file, Figures& figures)
        : time_(time), out_file_(std::move(out_file)), figures_(figures) {}

    void wait(pc::Machine& m, std::int64_t max_micros) override {
        time_.advance(std::max<std::int64_t>(max_micros, 1));
        const bool menu = row_has(m, 9, 16, "BASIC") && row_has(m, 8, 16, "Quorvik");
        if (!menu) {
            if (!running_) m.press_key(word_of("Enter"));  // the title screen
            return;
        }
        if (running_) {
            const double back = wall_ms();
            const double born = born_ms(out_file_);
            if (born == 0) {
                std::fprintf(stderr, "the program made no OUT.TXT\n");
                std::abort();
            }
            figures_.to_first.push_back(born - enter_);
            figures_.to_menu.push_back(back - enter_);
            std::printf("run %zu: Enter to first instruction %.1f ms, Enter to menu %.1f ms\n",
                        figures_.to_menu.size(), born - enter_, back - enter_);
            std::error_code ec;
            fs::remove(out_file_, ec);
            running_ = false;
        }
        if (static_cast<int>(figures_.to_menu.size()) >= g_runs) throw Done{};
        m.press_key(word_of("Down"));
        m.press_key(word_of("Enter"));
        enter_ = wall_ms();
        running_ = true;
    }

    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest& request) override {
        return pc::run_child_process(request, /*capture=*/true);
    }

private:
    static bool row_has(pc::Machine& m, int row, int col, const char* text) {
        for (std::size_t i = 0; text[i]; ++i)
            if (m.video.char_at(row, col + static_cast<int>(i)) != static_cast<std::uint8_t>(text[i]))
                return false;
        return true;
    }

    pc::VirtualTime& time_;
    std::string out_file_;
    Figures& figures_;
    bool running_ = false;
    double enter_ = 0;
};

void BM_DosProgramFromTheMenu(benchmark::State& state) {
    char tmpl[] = "/tmp/tessaro-bench-dosbox-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "DOS");
    {
        std::FILE* f = std::fopen((root / "DOS" / "BASIC.COM").c_str(), "wb");
        const std::string com = make_com();
        std::fwrite(com.data(), 1, com.size(), f);
        std::fclose(f);
    }
    const fs::path old_cwd = fs::current_path();
    fs::current_path(root);
    ::unsetenv("TESSARO_DOSBOX");
    Figures figures;
    for (auto _ : state) {
        auto time = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
        pc::VirtualTime& clock = *time;
        pc::Machine machine(std::move(time), pc::AdapterType::VGA, pc::DriveMap{{'C', root.string()}});
        PersonConsole console(clock, (root / "DOS" / "OUT.TXT").string(), figures);
        machine.attach(&console);
        {
            app::Shell shell(machine);
            try {
                app::ZEL_D(shell);
            } catch (const Done&) {
            }
        }
        machine.attach(nullptr);
    }
    fs::current_path(old_cwd);
    fs::remove_all(root);
    if (figures.to_menu.empty()) {
        state.SkipWithError("no program ran");
        return;
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return s / static_cast<double>(v.size());
    };
    state.counters["to_first_instruction_ms"] = mean(figures.to_first);
    state.counters["to_menu_ms"] = mean(figures.to_menu);
    state.counters["min_to_first_ms"] = *std::min_element(figures.to_first.begin(), figures.to_first.end());
    state.counters["min_to_menu_ms"] = *std::min_element(figures.to_menu.begin(), figures.to_menu.end());
    state.counters["max_to_menu_ms"] = *std::max_element(figures.to_menu.begin(), figures.to_menu.end());
}
BENCHMARK(BM_DosProgramFromTheMenu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0) g_runs = std::max(1, std::atoi(argv[i] + 7));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
