// The benchmarks' session: the emulated PC on a virtual clock in a scratch directory, the run
// time, the library and the toolkit on it, and a console that plays a script of steps at the
// system's waits, rendering each frame as a terminal would get it when asked to. Each
// measurement is a step, so it is taken exactly where the system waits for the next key.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/keymap.h"
#include "console/terminal/renderer.h"
#include "extlib/library.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/screen_snapshot.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "support/quiet_console.h"
#include "ui/toolkit.h"

namespace tessaro::bench {

namespace term = tessaro::console::terminal;

// Thrown when the script is used up and the system still waits: the window did not end
// when it should have (the benchmark program stops rather than hang).
struct ScriptEnded {};

class ScriptConsole final : public test_support::QuietConsole {
public:
    using Step = std::function<void(pc::Machine&)>;
    explicit ScriptConsole(pc::VirtualTime& time) : time_(time) {
        renderer_.set_color_mode(term::ColorMode::TrueColor);
    }

    void add(Step s) { steps_.push_back(std::move(s)); }
    // Render every frame the system shows while it waits (what a terminal would get).
    void set_rendering(bool on) { rendering_ = on; }
    // The renderer's output for the last frame (what changed since the frame before).
    const std::string& last_output() const { return output_; }

    void wait(pc::Machine& m, std::int64_t max_micros) override {
        time_.advance(std::max<std::int64_t>(max_micros, 1));
        if (rendering_) {
            output_.clear();
            renderer_.render(pc::screen_snapshot(m.video, m.mouse), output_);
        }
        if (steps_.empty()) {
            if (++idle_waits_ > 1000) throw ScriptEnded{};
            return;
        }
        idle_waits_ = 0;
        Step s = std::move(steps_.front());
        steps_.pop_front();
        s(m);
    }

private:
    pc::VirtualTime& time_;
    std::deque<Step> steps_;
    term::Renderer renderer_;
    std::string output_;
    bool rendering_ = false;
    int idle_waits_ = 0;
};

inline std::uint16_t word_of(const char* name) {
    auto event = console::key_from_name(name);
    auto word = event ? console::key_word(*event) : std::nullopt;
    if (!word) {
        std::fprintf(stderr, "unknown key %s\n", name);
        std::abort();
    }
    return *word;
}

struct Session {
    // The scratch directory is the temporary directory's "<prefix>-<pid>".
    explicit Session(const std::string& prefix = "tessaro-bench") {
        dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        auto t = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
        time = t.get();
        machine = std::make_unique<pc::Machine>(std::move(t), pc::AdapterType::VGA,
                                                pc::DriveMap{{'C', "/"}});
        console = std::make_unique<ScriptConsole>(*time);
        machine->mouse.set_installed(true);
        machine->attach(console.get());
        runtime = std::make_unique<platform::Runtime>(*machine);
        lib = std::make_unique<extlib::Library>(*runtime);
        lib->start();
        tk = std::make_unique<ui::Toolkit>(ui::Toolkit{*runtime, *lib});
        // The colours the system's start-up gives its public variables.
        auto& v = runtime->variables();
        v.set("WINDOW", platform::Value("w/b"));
        v.set("SCREEN", platform::Value("w/n"));
        v.set("VIEW", platform::Value("n/w"));
        v.set("ENHANC", platform::Value("n/w"));
        v.set("STATUS", platform::Value("w/r"));
        v.set("INHELP", platform::Value(false));
        v.set("MOU_LOOP", platform::Value(1));
        // The pointer rests in the corner, away from every window.
        machine->mouse.move_to_cell(24, 79);
        int h = 0, vm = 0;
        machine->mouse.read_motion(h, vm);
    }
    ~Session() {
        tk.reset();
        lib.reset();
        runtime.reset();
        machine->attach(nullptr);
        machine.reset();
        std::error_code ec;
        std::filesystem::current_path(old_cwd, ec);
        std::filesystem::remove_all(dir, ec);
    }
    // A step that presses a key.
    void key(const char* name) {
        std::uint16_t w = word_of(name);
        console->add([w](pc::Machine& m) { m.press_key(w); });
    }
    // A step that runs `f` (a measurement) and then presses a key.
    void then_key(std::function<void()> f, const char* name) {
        std::uint16_t w = word_of(name);
        console->add([f = std::move(f), w](pc::Machine& m) {
            f();
            m.press_key(w);
        });
    }
    // A step that only runs `f`.
    void then(std::function<void()> f) {
        console->add([f = std::move(f)](pc::Machine&) { f(); });
    }
    const std::uint8_t* video() const { return machine->video.memory(); }

    std::filesystem::path dir, old_cwd;
    pc::VirtualTime* time = nullptr;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<ScriptConsole> console;
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<extlib::Library> lib;
    std::unique_ptr<ui::Toolkit> tk;
};

}  // namespace tessaro::bench
