// The emulated PC's single flow of control: polls, idle waits, key delivery and re-boot.
#include "pc/machine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaro::pc {

namespace {

std::vector<std::string>& restart_args() {
    static std::vector<std::string> args;
    return args;
}

constexpr std::int64_t kTickMicros = 54925;  // 65536 / 1193180 s, rounded up
constexpr LocalMicros kNoTime = std::numeric_limits<LocalMicros>::max();
// The longest idle wait: the ticks the timer replays at most, so none is lost.
constexpr std::int64_t kLongestWait = Timer::kMaxReplayedTicks * kTickMicros;

}  // namespace

Machine::Machine(std::unique_ptr<TimeSource> time, AdapterType adapter, DriveMap drives)
    : clock(std::move(time)),
      video(adapter),
      timer(clock),
      dos(clock, std::move(drives)),
      wake_by_(kNoTime) {
    speaker.set_enabled(sound_enabled_by_environment());
}

void Machine::attach(Console* console) {
    console_ = console;
    if (console_) {
        speaker.set_listener([this](const SoundEvent&) {
            if (console_) console_->beep();
        });
    } else {
        speaker.set_listener(nullptr);
    }
}

void Machine::feed_keyboard() {
    while (!pending_.empty() && !keyboard.full()) {
        keyboard.store_key(pending_.front());
        pending_.pop_front();
    }
}

void Machine::poll() {
    ++input_batch_;
    if (console_) console_->pump(*this);
    feed_keyboard();
    timer.run_due();
    if (console_) console_->present(*this);
}

void Machine::idle() {
    poll();
    if (keyboard.check()) return;
    release_time_slice();
}

void Machine::idle_for_mouse() {
    poll();
    release_time_slice();
}

void Machine::wake_by(LocalMicros when) { wake_by_ = std::min(wake_by_, when); }

std::int64_t Machine::wait_micros(LocalMicros until) {
    const LocalMicros due = std::min({until, wake_by_, timer.next_run_time()});
    wake_by_ = kNoTime;
    const LocalMicros now = clock.now();
    if (due <= now) return 1;
    return std::min<std::int64_t>(due - now, kLongestWait);
}

void Machine::release_time_slice() {
    if (!console_) return;
    ++input_batch_;
    console_->wait(*this, wait_micros(kNoTime));
    poll();
}

void Machine::sleep(std::int64_t micros, bool until_key) {
    if (micros <= 0) {
        poll();
        return;
    }
    const LocalMicros start = clock.source().now();
    for (;;) {
        poll();
        if (until_key && keyboard.check()) return;
        const std::int64_t elapsed = clock.source().now() - start;
        if (elapsed >= micros) return;
        if (!console_) {
            // Nothing can make time pass but a virtual clock moved here.
            if (auto* v = dynamic_cast<VirtualTime*>(&clock.source())) {
                v->advance(std::min<std::int64_t>(micros - elapsed, kTickMicros));
                continue;
            }
            return;
        }
        ++input_batch_;
        console_->wait(*this, wait_micros(clock.now() + (micros - elapsed)));
    }
}

void Machine::press_key(std::uint16_t word) {
    if (word == 0x5200 || word == 0x52E0) keyboard.toggle(shift::kInsert);
    feed_keyboard();
    if (pending_.empty() && !keyboard.full()) {
        keyboard.store_key(word);
    } else {
        pending_.push_back(word);
    }
    refusing_ = false;
}

bool Machine::strike_key(std::uint16_t word) {
    feed_keyboard();
    if (pending_.size() < kHeldKeys) {
        press_key(word);
        return true;
    }
    // Ins still toggles the insert state when its key is refused, as the interrupt does.
    if (word == 0x5200 || word == 0x52E0) keyboard.toggle(shift::kInsert);
    refuse_key();
    return false;
}

void Machine::refuse_key() {
    if (!refusing_ || refused_in_ != input_batch_) speaker.bell();
    refusing_ = true;
    refused_in_ = input_batch_;
}

ChildResult Machine::run_child(const ChildRequest& request) {
    if (console_) {
        console_->flush(*this);
        ChildResult r = console_->run_child(*this, request);
        // Hours may have passed: the tick chain must not replay them.
        timer.run_due();
        return r;
    }
    return run_child_process(request, false);
}

void Machine::set_restart_argv(int argc, char** argv) {
    auto& args = restart_args();
    args.clear();
    for (int i = 0; i < argc && argv[i]; ++i) args.emplace_back(argv[i]);
}

void Machine::restart() {
    if (console_) {
        console_->flush(*this);
        console_->restore();
    }
    auto& args = restart_args();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    if (argv.empty()) argv.push_back(const_cast<char*>("tessaro"));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // The image could not be started again: end the run rather than carry on half-restored.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace tessaro::pc
