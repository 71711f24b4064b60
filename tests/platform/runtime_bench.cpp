#include "platform/runtime_bench.h"

#include <algorithm>

#include "platform/io/keyboard.h"

namespace tessaro::platform::testing {

namespace {

pc::Machine* make_machine(pc::VirtualTime*& time) {
    auto t = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
    time = t.get();
    return new pc::Machine(std::move(t), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
}

std::filesystem::path enter(const std::filesystem::path& dir, std::filesystem::path& old) {
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    return dir;
}

}  // namespace

void ScriptConsole::wait(pc::Machine& m, std::int64_t max_micros) {
    ++waits_;
    pc::LocalMicros now = time_.now();
    const auto& log = m.speaker.log();
    // A sound plays for its ticks, each as long as the library's tick wait (a tick and a
    // microsecond); meanwhile the system is not waiting for input and no step is taken.
    for (; sounds_seen_ < log.size(); ++sounds_seen_) {
        busy_until_ = now + static_cast<std::int64_t>(log[sounds_seen_].ticks) * 54926;
    }
    // The next step comes within a tick, as a key does; with none left the wait runs out.
    // While a sound plays, time runs no further than its end: a timed wait that follows the
    // sound (a message shown for a moment) still sees the steps meant for it.
    constexpr std::int64_t kTick = 54926;
    if (now < busy_until_) {
        time_.advance(std::clamp<std::int64_t>(max_micros, 1, busy_until_ - now));
        return;
    }
    time_.advance(steps_.empty() ? std::max<std::int64_t>(max_micros, 1)
                                 : std::clamp<std::int64_t>(max_micros, 1, kTick));
    if (!steps_.empty()) {
        idle_waits_ = 0;
        Step s = std::move(steps_.front());
        steps_.pop_front();
        s(m);
        return;
    }
    if (++idle_waits_ > 3000) throw ScriptUsedUp{};
}

RuntimeTest::RuntimeTest()
    : dir_(enter(temp_.path(), old_cwd_)),
      machine_(make_machine(time_)),
      console_holder_(std::make_unique<ScriptConsole>(*time_)),
      console_(*console_holder_) {
    machine_->mouse.set_installed(true);
    machine_->attach(&console_);
    runtime_ = std::make_unique<platform::Runtime>(*machine_);
    park_mouse();
}

void RuntimeTest::park_mouse() {
    machine_->mouse.move_to_cell(24, 79);
    int h = 0, v = 0;
    machine_->mouse.read_motion(h, v);
}

RuntimeTest::~RuntimeTest() {
    runtime_.reset();
    machine_->attach(nullptr);
    machine_.reset();
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
}

void RuntimeTest::key(const std::string& name) {
    auto event = console::key_from_name(name);
    ASSERT_TRUE(event) << name;
    auto word = console::key_word(*event);
    ASSERT_TRUE(word) << name;
    std::uint16_t w = *word;
    step([w](pc::Machine& m) { m.press_key(w); });
}

void RuntimeTest::keys(const std::vector<std::string>& names) {
    for (const auto& n : names) key(n);
}

void RuntimeTest::type(const std::string& text) {
    for (char c : text) key(std::string(1, c));
}

void RuntimeTest::mouse_to(int row, int col) {
    step([row, col](pc::Machine& m) { m.mouse.move_to_cell(row, col); });
}

void RuntimeTest::press(int button_mask) {
    step([button_mask](pc::Machine& m) { m.mouse.press(button_mask); });
}

void RuntimeTest::release(int button_mask) {
    step([button_mask](pc::Machine& m) { m.mouse.release(button_mask); });
}

void RuntimeTest::click(int row, int col) {
    mouse_to(row, col);
    press(pc::button::kLeft);
    release(pc::button::kLeft);
}

void RuntimeTest::nothing(int count) {
    for (int i = 0; i < count; ++i) step([](pc::Machine&) {});
}

void RuntimeTest::shift_state(std::uint8_t bits) {
    step([bits](pc::Machine& m) { m.keyboard.set_shift_state(bits); });
}

std::string RuntimeTest::row_text(int row, int col, int count) const {
    std::string s;
    for (int c = col; c < col + count; ++c) s += static_cast<char>(machine_->video.char_at(row, c));
    return s;
}

std::uint8_t RuntimeTest::attr(int row, int col) const { return machine_->video.attr_at(row, col); }
std::uint8_t RuntimeTest::ch(int row, int col) const { return machine_->video.char_at(row, col); }

int RuntimeTest::squeaks() {
    const auto& log = machine_->speaker.log();
    int n = 0;
    for (; sounds_read_ < log.size(); ++sounds_read_) {
        if (log[sounds_read_].frequency == 1500 && sounds_read_ > 0 &&
            log[sounds_read_ - 1].frequency == 1100) {
            ++n;
        }
    }
    return n;
}

void RuntimeTest::set_var(const std::string& name, platform::Value v) {
    runtime_->variables().set(name, std::move(v));
}

}  // namespace tessaro::platform::testing
