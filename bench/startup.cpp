// Start-up to the first frame of the title screen, in CPU time: the run time and library
// brought up, the settings files and tables read (or, on a first run, created), the shared
// variables built, the background and the title screen drawn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell.h"
#include "app/start_up.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "support/quiet_console.h"

namespace {

using namespace tessaro;

// Ends the run at the first wait that finds the title screen drawn.
struct TitleShown {};

class TitleConsole final : public test_support::QuietConsole {
public:
    explicit TitleConsole(pc::VirtualTime& time) : time_(time) {}
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        time_.advance(std::max<std::int64_t>(max_micros, 1));
        static const std::string version = "Version 1.00";
        for (std::size_t i = 0; i < version.size(); ++i) {
            if (m.video.char_at(9, 34 + static_cast<int>(i)) != static_cast<std::uint8_t>(version[i]))
                return;
        }
        throw TitleShown{};
    }

private:
    pc::VirtualTime& time_;
};

void start_once() {
    auto time = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
    pc::VirtualTime& clock = *time;
    pc::Machine machine(std::move(time), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
    TitleConsole console(clock);
    machine.attach(&console);
    {
        app::Shell shell(machine);
        try {
            app::ZEL_D(shell);
        } catch (const TitleShown&) {
        }
    }
    machine.attach(nullptr);
}

class Directory {
public:
    Directory() : old_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaro-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~Directory() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    void empty() {
        for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e);
    }

private:
    std::filesystem::path old_, dir_;
};

// A start in a directory that already holds the tables of an earlier run.
void BM_StartToTitle(benchmark::State& state) {
    Directory dir;
    start_once();  // the first run creates the tables
    for (auto _ : state) start_once();
}
BENCHMARK(BM_StartToTitle)->Unit(benchmark::kMillisecond);

// The first start in an empty directory, the creation of the tables included.
void BM_FirstStartToTitle(benchmark::State& state) {
    Directory dir;
    for (auto _ : state) {
        state.PauseTiming();
        dir.empty();
        state.ResumeTiming();
        start_once();
    }
}
BENCHMARK(BM_FirstStartToTitle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
