// What the terminal renderer writes and how long a frame takes: bytes for one changed cell,
// for two changed 46-cell lines (a list window's highlight moving: must stay under 300 bytes)
// and for a full 80 x 25 repaint, and the CPU time of a full 80 x 50 frame.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "console/terminal/renderer.h"
#include "pc/video.h"

namespace {

using tessaro::console::terminal::ColorMode;
using tessaro::console::terminal::Frame;
using tessaro::console::terminal::Renderer;

struct Screen {
    int rows = 25;
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(80 * 50 * 2);
    Screen() {
        // a menu-like screen: a blue desktop, a framed window, a highlighted line
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 80; ++c) put(r, c, 0xB1, 0x17);
        for (int r = 3; r < 20; ++r)
            for (int c = 16; c < 64; ++c)
                put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), 0x1F);
    }
    void put(int r, int c, std::uint8_t ch, std::uint8_t attr) {
        mem[static_cast<std::size_t>(r * 80 + c) * 2] = ch;
        mem[static_cast<std::size_t>(r * 80 + c) * 2 + 1] = attr;
    }
    void line(int r, std::uint8_t attr) {
        for (int c = 17; c < 17 + 46; ++c) put(r, c, static_cast<std::uint8_t>('A' + c % 26), attr);
    }
    Frame frame() const {
        Frame f;
        f.rows = rows;
        f.cells = mem.data();
        f.palette = tessaro::pc::kDefaultPalette;
        return f;
    }
};

void report_bytes(benchmark::State& state, std::size_t bytes) {
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OneChangedCell(benchmark::State& state) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    std::string out;
    r.render(s.frame(), out);
    std::size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        s.put(10, 40, static_cast<std::uint8_t>('A' + (i++ & 1)), 0x1F);
        out.clear();
        r.render(s.frame(), out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report_bytes(state, bytes);
}
BENCHMARK(BM_OneChangedCell);

void BM_TwoChangedLines(benchmark::State& state) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.line(8, 0x1F);
    s.line(9, 0x1F);
    std::string out;
    r.render(s.frame(), out);
    std::size_t bytes = 0;
    bool down = false;
    for (auto _ : state) {
        // the highlight bar moves one line: two lines change attribute
        s.line(8, down ? 0x1F : 0x70);
        s.line(9, down ? 0x70 : 0x1F);
        down = !down;
        out.clear();
        r.render(s.frame(), out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report_bytes(state, bytes);
    if (bytes >= 300) state.SkipWithError("two changed lines cost 300 bytes or more");
}
BENCHMARK(BM_TwoChangedLines);

void BM_FullRepaint80x25(benchmark::State& state) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        r.invalidate();
        out.clear();
        r.render(s.frame(), out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report_bytes(state, bytes);
}
BENCHMARK(BM_FullRepaint80x25);

void BM_FullFrame80x50(benchmark::State& state) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    r.set_terminal_size(50, 80);
    Screen s;
    s.rows = 50;
    std::string out;
    std::size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        // every cell changes: the worst frame there is
        for (std::size_t k = 0; k < 80 * 50; ++k)
            s.mem[k * 2 + 1] = static_cast<std::uint8_t>(k + i);
        ++i;
        out.clear();
        r.render(s.frame(), out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report_bytes(state, bytes);
}
BENCHMARK(BM_FullFrame80x50);

}  // namespace

BENCHMARK_MAIN();
