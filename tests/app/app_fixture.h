// The app layer's test bench: an emulated PC on a virtual clock in a fresh temporary
// directory, the system's Shell on it, and a console that hands the system one input step
// each time it waits (a key, a mouse move, nothing). Time passes only in those waits.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "support/quiet_console.h"
#include "support/temp_dir.h"

namespace tessaro::app::testing {

// Thrown out of a wait when the steps are used up and the system still waits.
struct StepsUsedUp {};

class StepConsole final : public test_support::QuietConsole {
public:
    using Step = std::function<void(pc::Machine&)>;
    // A step that is taken only once it returns true (tried again at each wait until then).
    using Gate = std::function<bool(pc::Machine&)>;
    explicit StepConsole(pc::VirtualTime& time) : time_(time) {}
    void add(Step s) {
        steps_.push_back([s = std::move(s)](pc::Machine& m) {
            s(m);
            return true;
        });
    }
    void add_gate(Gate g) { steps_.push_back(std::move(g)); }
    std::size_t remaining() const { return steps_.size(); }

    void wait(pc::Machine& m, std::int64_t max_micros) override;
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest& request) override;

    std::vector<pc::ChildRequest> children;  // every program the system ran

private:
    pc::VirtualTime& time_;
    std::deque<Gate> steps_;
    int idle_waits_ = 0;
};

class AppTest : public ::testing::Test {
protected:
    explicit AppTest(pc::AdapterType adapter = pc::AdapterType::VGA);
    ~AppTest() override;

    // A key by its headless name ("Enter", "Alt-V", "a"), taken at the next wait.
    void key(const std::string& name);
    void keys(const std::vector<std::string>& names);
    void type(const std::string& text);
    void nothing(int waits = 1);
    void step(StepConsole::Step s) { console_.add(std::move(s)); }
    // The key, pressed once the screen shows `text` at (row, col) (anywhere in the row when
    // col is negative).
    void key_when(int row, int col, const std::string& text, const std::string& name);

    std::string row_text(int row, int col, int count) const;
    std::uint8_t attr(int row, int col) const { return machine_->video.attr_at(row, col); }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    // MANUAL-M.TXT in the test directory: after the front matter, each of `titles` as a topic
    // (its heading and a line of text) on a line the help file keeps.
    void write_topic_manual(const std::vector<std::string_view>& titles);
    // The record `context` of the help that manual gives ("" when it has none).
    std::string help_record(double context) const;

    test_support::TempDir temp_{"tessaro-app"};
    std::filesystem::path old_cwd_, dir_;
    pc::VirtualTime* time_ = nullptr;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<StepConsole> console_holder_;
    StepConsole& console_;
    std::unique_ptr<Shell> shell_;
};

}  // namespace tessaro::app::testing
