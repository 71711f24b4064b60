// The list windows' per-line cost: scrolling a line at a time through a long pick list, a long
// text file and a long table, keys fed straight into the emulated keyboard (no console). The
// figure to watch is items per second staying flat as the list, file or table grows: a
// one-line scroll moves the line buffer and reads one line or record, never the whole list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"
#include "ui/pick_list.h"
#include "ui/table_browser.h"
#include "ui/text_viewer.h"

namespace {

using namespace tessaro;

constexpr std::uint16_t kDownWord = 0x5000;
constexpr std::uint16_t kEscWord = 0x011B;

struct Bench {
    Bench() {
        dir = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        machine = std::make_unique<pc::Machine>(
            std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0)),
            pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
        runtime = std::make_unique<platform::Runtime>(*machine);
        lib = std::make_unique<extlib::Library>(*runtime);
        lib->start();
        tk = std::make_unique<ui::Toolkit>(ui::Toolkit{*runtime, *lib});
    }
    ~Bench() {
        tk.reset();
        lib.reset();
        runtime.reset();
        machine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void downs(long n) {
        for (long i = 0; i < n; ++i) machine->press_key(kDownWord);
        machine->press_key(kEscWord);
    }
    std::filesystem::path dir;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<extlib::Library> lib;
    std::unique_ptr<ui::Toolkit> tk;
};

void BM_PickListLineScroll(benchmark::State& state) {
    Bench b;
    long n = state.range(0);
    std::vector<std::string> items;
    for (long i = 0; i < n; ++i) items.push_back("FILE" + std::to_string(i) + ".TXT    12345  12/19/89");
    for (auto _ : state) {
        b.downs(n - 1);
        ui::Rect w{3, 5, 20, 72};
        benchmark::DoNotOptimize(ui::MX_CHOICE(*b.tk, w, items));
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}
BENCHMARK(BM_PickListLineScroll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ViewerLineScroll(benchmark::State& state) {
    Bench b;
    long lines = state.range(0);
    {
        std::ofstream f(b.dir / "big.txt");
        for (long i = 0; i < lines; ++i) f << "line " << i << "\twith a tab and some text to read\n";
    }
    const long steps = 2000;
    for (auto _ : state) {
        b.downs(steps);
        ui::Rect w{4, 4, 21, 77};
        benchmark::DoNotOptimize(ui::MX_VIEW(*b.tk, w, platform::Value("big.txt")));
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_ViewerLineScroll)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BrowserLineScroll(benchmark::State& state) {
    Bench b;
    long records = state.range(0);
    auto& t = b.runtime->tables();
    t.create("LIST", {{"NAME", 'C', 30, 0, 0}, {"MEMORY", 'N', 4, 0, 0}});
    t.use("LIST");
    for (long i = 0; i < records; ++i) {
        t.append_blank();
        t.replace("NAME", platform::Value("Entry " + std::to_string(i)));
        t.replace("MEMORY", platform::Value(static_cast<int>(i % 640)));
    }
    std::vector<std::string> headings{"Description", "Memory"};
    std::vector<std::string> expressions{"name", "STR(memory)"};
    const long steps = 2000;
    for (auto _ : state) {
        t.go_top();
        b.downs(steps);
        ui::Rect w{6, 15, 14, 62};
        benchmark::DoNotOptimize(ui::MX_DBFVIEW(*b.tk, w, &headings, &expressions));
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_BrowserLineScroll)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
