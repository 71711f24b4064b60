// The window back end's costs, on the X display in DISPLAY when there is one (run it under
// xvfb-run for the real driver), else on SDL's off-screen driver:
//   BM_WindowFirstFrame        opening the window and drawing the first whole screen (wall
//                              time; wanted under 100 ms).
//   BM_WindowHighlightMove     a list window's highlight moving one line (two 46-cell lines
//                              recoloured) and the frame drawn (CPU time; wanted under 1 ms);
//                              cells_painted per move.
//   BM_WindowIdleBlinking      the window idling with the cursor blinking: cpu_percent of one
//                              core over each wall second (wanted under 1), wake-ups a second.
// The pure painting of the picture is measured too, at scale 1 and 2 (BM_PicturePaint*).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/window/picture.h"
#include "console/window/screen_looks.h"
#include "console/window/window_console.h"
#include "pc/machine.h"

namespace {

using namespace tessaro;

std::int64_t now_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void use_a_display() {
    const char* d = std::getenv("DISPLAY");
    if (!(d && *d)) ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

// A main-menu-like screen: the shaded desktop, a framed window of lines, a highlight.
void draw_menu(pc::VideoAdapter& v) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) v.put(r, c, 0xB0, 0x17);
    for (int r = 6; r < 15; ++r)
        for (int c = 15; c < 63; ++c) v.put(r, c, static_cast<std::uint8_t>('a' + (r * 7 + c) % 26), 0x1E);
}

void highlight(pc::VideoAdapter& v, int row, std::uint8_t attr) {
    for (int c = 16; c < 62; ++c) v.put(row, c, v.char_at(row, c), attr);
}

// A machine on the host's clock shown in a window at scale 2.
struct Bench {
    explicit Bench(bool menu = false) {
        use_a_display();
        machine = std::make_unique<pc::Machine>(pc::make_host_time(), pc::AdapterType::VGA,
                                                pc::DriveMap{{'C', "/"}});
        if (menu) draw_menu(machine->video);
        console::WindowOptions o;
        o.scale = 2;
        o.sound = false;
        std::string error;
        console = console::make_window_console(*machine, o, &error);
        if (console) machine->attach(console.get());
        else this->error = error;
    }
    ~Bench() {
        if (machine) machine->attach(nullptr);
    }
    // False, with the benchmark told why, when the window could not be opened.
    bool opened(benchmark::State& state) {
        if (!console) state.SkipWithError(error.c_str());
        return console != nullptr;
    }
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<console::WindowConsole> console;
    std::string error;
};

void BM_WindowFirstFrame(benchmark::State& state) {
    use_a_display();
    for (auto _ : state) {
        const std::int64_t start = now_micros();
        Bench b(true);
        if (!b.opened(state)) return;
        b.console->flush(*b.machine);
        state.SetIterationTime(static_cast<double>(now_micros() - start) / 1e6);
    }
}
BENCHMARK(BM_WindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WindowHighlightMove(benchmark::State& state) {
    Bench b(true);
    if (!b.opened(state)) return;
    pc::VideoAdapter& v = b.machine->video;
    int row = 7;
    highlight(v, row, 0x70);
    b.console->flush(*b.machine);
    const std::uint64_t before = b.console->cells_painted();
    std::int64_t moves = 0;
    for (auto _ : state) {
        highlight(v, row, 0x1E);
        row = row == 7 ? 8 : 7;
        highlight(v, row, 0x70);
        b.console->flush(*b.machine);
        ++moves;
    }
    state.counters["cells_painted"] = benchmark::Counter(
        static_cast<double>(b.console->cells_painted() - before) / static_cast<double>(moves));
}
BENCHMARK(BM_WindowHighlightMove)->Unit(benchmark::kMicrosecond);

void BM_WindowIdleBlinking(benchmark::State& state) {
    Bench b(true);
    if (!b.opened(state)) return;
    pc::VideoAdapter& v = b.machine->video;
    v.set_cursor_position(10, 20);
    v.set_cursor_shape(0x0607);
    b.console->flush(*b.machine);
    double cpu = 0, wall = 0, frames = 0;
    for (auto _ : state) {
        const double c0 = cpu_seconds();
        const std::int64_t w0 = now_micros();
        const std::uint64_t p0 = b.console->cells_painted();
        // The idle poll the system makes at the menu, for two seconds.
        while (now_micros() - w0 < 2'000'000) b.machine->idle();
        cpu += cpu_seconds() - c0;
        wall += static_cast<double>(now_micros() - w0) / 1e6;
        frames += static_cast<double>(b.console->cells_painted() - p0);
    }
    state.counters["cpu_percent"] = benchmark::Counter(100.0 * cpu / wall);
    state.counters["cells_painted_per_s"] = benchmark::Counter(frames / wall);
}
BENCHMARK(BM_WindowIdleBlinking)->Unit(benchmark::kMillisecond)->Iterations(2);

// The painter alone: a full frame into memory.
void picture_paint(benchmark::State& state, int scale) {
    pc::VideoAdapter v(pc::AdapterType::VGA);
    draw_menu(v);
    pc::MouseDriver mouse;
    const pc::ScreenSnapshot in = pc::screen_snapshot(v, mouse);
    std::vector<console::window::CellLook> looks;
    console::window::resolve_screen(in, {}, looks);
    const int w = 640 * scale, h = 400 * scale;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    console::window::Picture p;
    p.set_layout(console::window::fit_layout(80, 25, 8, 16, w, h, false));
    std::vector<console::window::Rect> dirty;
    for (auto _ : state) {
        p.invalidate();
        dirty.clear();
        benchmark::DoNotOptimize(p.paint({pixels.data(), w, w, h}, looks, dirty));
    }
}
void BM_PicturePaintFullScale1(benchmark::State& s) { picture_paint(s, 1); }
void BM_PicturePaintFullScale2(benchmark::State& s) { picture_paint(s, 2); }
BENCHMARK(BM_PicturePaintFullScale1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PicturePaintFullScale2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
