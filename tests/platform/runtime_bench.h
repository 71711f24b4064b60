// The run time's test bench: an emulated PC on a virtual clock with a mouse, the run time on
// it in a fresh temporary directory (the current one while the test runs), and a scripted
// console that hands the system one input step each time it waits for input (keys, mouse
// moves, button presses). Time passes only in those waits, by the length the system waited.
// The toolkit's bench (tests/ui/toolkit_harness.h) adds the extension library and the toolkit.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/keymap.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "support/quiet_console.h"
#include "support/temp_dir.h"

namespace tessaro::platform::testing {

// Thrown out of a wait when the script is used up and the system still waits: the screen
// under test did not end when it should have.
struct ScriptUsedUp {};

class ScriptConsole final : public test_support::QuietConsole {
public:
    using Step = std::function<void(pc::Machine&)>;
    explicit ScriptConsole(pc::VirtualTime& time) : time_(time) {}

    void add(Step s) { steps_.push_back(std::move(s)); }
    std::size_t remaining() const { return steps_.size(); }
    int waits() const { return waits_; }

    void wait(pc::Machine& m, std::int64_t max_micros) override;

private:
    pc::VirtualTime& time_;
    std::deque<Step> steps_;
    std::size_t sounds_seen_ = 0;
    pc::LocalMicros busy_until_ = 0;
    int idle_waits_ = 0;
    int waits_ = 0;
};

class RuntimeTest : public ::testing::Test {
public:
    RuntimeTest();
    ~RuntimeTest() override;

    // --- script steps ----------------------------------------------------------------------
    // A key by its headless name ("Enter", "Up", "Alt-S", "Shift-Right", "a").
    void key(const std::string& name);
    void keys(const std::vector<std::string>& names);
    void type(const std::string& text);
    void mouse_to(int row, int col);
    void press(int button_mask);
    void release(int button_mask);
    // Move, press the left button, let the system see it, release.
    void click(int row, int col);
    // A wait that brings nothing.
    void nothing(int count = 1);
    void step(ScriptConsole::Step s) { console_.add(std::move(s)); }
    // The shift state while the next steps run (Shift held, Scroll Lock on...).
    void shift_state(std::uint8_t bits);

    // --- what the screen shows ------------------------------------------------------------
    std::string row_text(int row, int col, int count) const;
    std::uint8_t attr(int row, int col) const;
    std::uint8_t ch(int row, int col) const;
    // Squeaks (1100 Hz then 1500 Hz) heard since the last call.
    int squeaks();

    // A numeric or character public variable, by name or through its descriptor.
    void set_var(const std::string& name, platform::Value v);
    template <class T, class U>
        requires platform::StorableAs<T, U>
    void set_var(const platform::Var<T>& var, U&& v) {
        set_var(std::string(var.name()), platform::Value(T(std::forward<U>(v))));
    }

protected:
    // The pointer out of the way at the bottom right, its motion already read.
    void park_mouse();

    test_support::TempDir temp_{"tessaro-ui"};
    std::filesystem::path old_cwd_;
    std::filesystem::path dir_;
    pc::VirtualTime* time_ = nullptr;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<ScriptConsole> console_holder_;
    ScriptConsole& console_;
    std::unique_ptr<platform::Runtime> runtime_;
    std::size_t sounds_read_ = 0;
};

}  // namespace tessaro::platform::testing
