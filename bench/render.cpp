// What the terminal renderer writes and how long a frame takes: bytes for one changed cell,
// for two changed 46-cell lines (a list window's highlight moving: must stay under 300 bytes)
// and for a full 80 x 25 repaint, and the CPU time of a full 80 x 50 frame.
//
// Then the renderer's work at the real main menu, drawn through the terminal's display
// policy on a virtual clock (so a second is a second of the system's time, not of the
// benchmark's):
//   BM_MainMenuIdle            per idle second: cells_compared, bytes, frames (the wake-ups
//                              of the real process are measured through a pty: bench/pty.cpp).
//   BM_MainMenuHighlightMove   per move of the highlight (Down, then Up, alternately):
//                              cells_compared, bytes, frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/start_up.h"
#include "console/keymap.h"
#include "console/terminal/display.h"
#include "console/terminal/renderer.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"

namespace {

using tessaro::console::terminal::ColorMode;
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
    tessaro::pc::ScreenSnapshot frame() const {
        tessaro::pc::ScreenSnapshot f;
        f.rows = rows;
        f.cells = mem.data();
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

// --- the main menu through the display policy ---------------------------------------------

using namespace tessaro;

// Thrown by the last step: the session is over.
struct SessionOver {};

// A terminal on a virtual clock: waits end at their deadline, at a held-back frame's turn or
// when the next step of the script is due; each step runs at its moment (a key, a reading).
class VirtualTerminal final : public pc::Console {
  public:
    using Step = std::function<void(pc::Machine&)>;
    explicit VirtualTerminal(pc::VirtualTime& time)
        : time_(time), display_([this](std::string_view b) { written_ += b.size(); }) {
        display_.renderer().set_color_mode(console::terminal::ColorMode::TrueColor);
    }

    // Runs `step` once `after` microseconds of the system's time have passed since the one
    // before it.
    void at(std::int64_t after, Step step) { steps_.push_back({after, std::move(step)}); }

    const console::terminal::RenderStats& stats() const { return display_.renderer().stats(); }

    void pump(pc::Machine&) override {}
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        const std::int64_t deadline = time_.now() + std::max<std::int64_t>(max_micros, 1);
        for (;;) {
            const std::int64_t now = time_.now();
            std::int64_t wake = std::min(deadline, display_.frame_deadline());
            std::int64_t step_due = console::terminal::Display::kNever;
            if (!steps_.empty()) {
                if (!step_started_) {
                    step_since_ = now;
                    step_started_ = true;
                }
                step_due = std::max(now, step_since_ + steps_.front().after);
                wake = std::min(wake, step_due);
            }
            if (wake > now) time_.advance(wake - now);
            display_.settle(m, time_.now());
            if (step_due <= time_.now()) {
                Step s = std::move(steps_.front().run);
                steps_.pop_front();
                step_started_ = false;
                s(m);
                return;
            }
            if (time_.now() >= deadline) return;
        }
    }
    void present(pc::Machine& m) override { display_.present(m, time_.now()); }
    void flush(pc::Machine& m) override { display_.flush(m, time_.now()); }
    void beep() override {}
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest&) override { return {}; }
    void restore() override {}
    bool headless() const override { return false; }

  private:
    struct Timed {
        std::int64_t after;
        Step run;
    };
    pc::VirtualTime& time_;
    console::terminal::Display display_;
    std::deque<Timed> steps_;
    std::int64_t step_since_ = 0;
    bool step_started_ = false;
    std::uint64_t written_ = 0;
};

std::uint16_t word_of(const char* name) {
    auto event = console::key_from_name(name);
    auto word = event ? console::key_word(*event) : std::nullopt;
    if (!word) std::abort();
    return *word;
}

// A directory of its own for the data files the first start creates.
class RunDirectory {
  public:
    RunDirectory() : old_(std::filesystem::current_path()) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "tessaro-render-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~RunDirectory() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::filesystem::path old_, dir_;
};

// What the renderer did between two readings.
struct Work {
    double cells = 0, bytes = 0, frames = 0;
};
Work between(const console::terminal::RenderStats& a, const console::terminal::RenderStats& b) {
    return {static_cast<double>(b.cells_compared - a.cells_compared),
            static_cast<double>(b.bytes - a.bytes), static_cast<double>(b.frames - a.frames)};
}

// Starts the system in an empty directory, past the title screen to the main menu, lets it
// settle, then hands the console to `script` (which schedules its own steps and ends the
// session by throwing SessionOver from its last one).
void run_main_menu(const std::function<void(VirtualTerminal&)>& script) {
    RunDirectory dir;
    auto time = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
    pc::VirtualTime& clock = *time;
    pc::Machine machine(std::move(time), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
    VirtualTerminal terminal(clock);
    machine.attach(&terminal);
    machine.mouse.set_installed(true);
    const std::uint16_t enter = word_of("Enter");
    terminal.at(1'000'000, [enter](pc::Machine& m) { m.press_key(enter); });
    terminal.at(500'000, [enter](pc::Machine& m) { m.press_key(enter); });
    script(terminal);
    {
        app::Shell shell(machine);
        try {
            app::ZEL_D(shell);
        } catch (const SessionOver&) {
        }
    }
    machine.attach(nullptr);
}

constexpr int kIdleSeconds = 20;

void BM_MainMenuIdle(benchmark::State& state) {
    Work w;
    for (auto _ : state) {
        run_main_menu([&](VirtualTerminal& t) {
            auto stats = std::make_shared<console::terminal::RenderStats>();
            // two seconds to settle at the menu, then the idle time measured
            t.at(2'000'000, [&t, stats](pc::Machine&) { *stats = t.stats(); });
            t.at(kIdleSeconds * 1'000'000LL, [&t, &w, stats](pc::Machine&) {
                w = between(*stats, t.stats());
                throw SessionOver{};
            });
        });
    }
    state.counters["cells_compared"] = w.cells / kIdleSeconds;
    state.counters["bytes"] = w.bytes / kIdleSeconds;
    state.counters["frames"] = w.frames / kIdleSeconds;
}
BENCHMARK(BM_MainMenuIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kMoves = 20;

void BM_MainMenuHighlightMove(benchmark::State& state) {
    Work total;
    for (auto _ : state) {
        run_main_menu([&](VirtualTerminal& t) {
            const std::uint16_t down = word_of("Down"), up = word_of("Up");
            auto stats = std::make_shared<console::terminal::RenderStats>();
            auto mark = [&t, stats] { *stats = t.stats(); };
            // each move is measured from its key to a tenth of a second later, short of the
            // clock's next change
            t.at(2'000'000, [mark](pc::Machine&) { mark(); });
            for (int i = 0; i < kMoves; ++i) {
                t.at(1'000, [i, down, up](pc::Machine& m) { m.press_key(i % 2 ? up : down); });
                t.at(100'000, [&t, &total, stats](pc::Machine&) {
                    Work w = between(*stats, t.stats());
                    total.cells += w.cells;
                    total.bytes += w.bytes;
                    total.frames += w.frames;
                });
                t.at(900'000, [mark](pc::Machine&) { mark(); });
            }
            t.at(1'000, [](pc::Machine&) -> void { throw SessionOver{}; });
        });
    }
    state.counters["cells_compared"] = total.cells / kMoves;
    state.counters["bytes"] = total.bytes / kMoves;
    state.counters["frames"] = total.frames / kMoves;
}
BENCHMARK(BM_MainMenuHighlightMove)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
