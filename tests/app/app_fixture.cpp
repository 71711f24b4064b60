#include "app_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/help.h"

#include "console/keymap.h"

namespace tessaro::app::testing {

namespace {

pc::Machine* make_machine(pc::VirtualTime*& time, pc::AdapterType adapter) {
    auto t = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
    time = t.get();
    return new pc::Machine(std::move(t), adapter, pc::DriveMap{{'C', "/"}});
}

std::filesystem::path enter(const std::filesystem::path& dir, std::filesystem::path& old) {
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    return dir;
}

}  // namespace

void StepConsole::wait(pc::Machine& m, std::int64_t max_micros) {
    // The next step comes within a tick, as a key does; with none left the wait runs out.
    constexpr std::int64_t kTick = 54926;
    time_.advance(steps_.empty() ? std::max<std::int64_t>(max_micros, 1)
                                 : std::clamp<std::int64_t>(max_micros, 1, kTick));
    if (!steps_.empty()) {
        if (!steps_.front()(m)) {
            if (++idle_waits_ > 200) throw StepsUsedUp{};
            return;
        }
        idle_waits_ = 0;
        steps_.pop_front();
        return;
    }
    if (++idle_waits_ > 200) throw StepsUsedUp{};
}

pc::ChildResult StepConsole::run_child(pc::Machine&, const pc::ChildRequest& request) {
    children.push_back(request);
    return {};
}

AppTest::AppTest(pc::AdapterType adapter)
    : dir_(enter(temp_.path(), old_cwd_)),
      machine_(make_machine(time_, adapter)),
      console_holder_(std::make_unique<StepConsole>(*time_)),
      console_(*console_holder_) {
    machine_->mouse.set_installed(true);
    machine_->attach(&console_);
    // The emulated DOS takes its current directory from the host's at construction.
    shell_ = std::make_unique<Shell>(*machine_);
}

AppTest::~AppTest() {
    shell_.reset();
    machine_->attach(nullptr);
    machine_.reset();
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
}

void AppTest::key(const std::string& name) {
    auto event = console::key_from_name(name);
    ASSERT_TRUE(event) << name;
    auto word = console::key_word(*event);
    ASSERT_TRUE(word) << name;
    const std::uint16_t w = *word;
    step([w](pc::Machine& m) { m.press_key(w); });
}

void AppTest::key_when(int row, int col, const std::string& text, const std::string& name) {
    auto event = console::key_from_name(name);
    ASSERT_TRUE(event) << name;
    auto word = console::key_word(*event);
    ASSERT_TRUE(word) << name;
    const std::uint16_t w = *word;
    // A few more waits once the text shows: the screen may still poll the keyboard while it
    // settles (waiting for a mouse button to be let go reads a key too).
    console_.add_gate([this, row, col, text, w, seen = 0](pc::Machine& m) mutable {
        const bool shown = col < 0 ? row_text(row, 0, 80).find(text) != std::string::npos
                                   : row_text(row, col, static_cast<int>(text.size())) == text;
        if (!shown) return false;
        if (++seen < 4) return false;
        m.press_key(w);
        return true;
    });
}

void AppTest::keys(const std::vector<std::string>& names) {
    for (const auto& n : names) key(n);
}

void AppTest::type(const std::string& text) {
    for (char c : text) key(std::string(1, c));
}

void AppTest::nothing(int waits) {
    for (int i = 0; i < waits; ++i) step([](pc::Machine&) {});
}

void AppTest::write_topic_manual(const std::vector<std::string_view>& titles) {
    std::string text;
    int line = 0;
    auto add = [&](std::string_view s) {
        text.append(s).append("\n");
        ++line;
    };
    while (line < 63) add("front matter");
    for (std::string_view title : titles) {
        while (help_leaves_out(line + 1) || help_leaves_out(line + 2)) add("");
        add(title);
        add("  what the topic says");
    }
    std::ofstream(file("MANUAL-M.TXT"), std::ios::binary) << text;
}

std::string AppTest::help_record(double context) const {
    std::ifstream in(file("MANUAL-M.TXT"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> records = help_lines(text.str());
    if (context < 1 || context > static_cast<double>(records.size())) return {};
    return records[static_cast<std::size_t>(context) - 1];
}

std::string AppTest::row_text(int row, int col, int count) const {
    std::string s;
    for (int c = col; c < col + count; ++c) s += static_cast<char>(machine_->video.char_at(row, c));
    return s;
}

}  // namespace tessaro::app::testing
