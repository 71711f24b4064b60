// The system under random input: keys, ticks, mouse moves, clicks and button presses in any
// order, on every adapter. Each run must end cleanly when its script is used up, saying
// nothing on standard error (no fault, and no loop that polls without ever waiting).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace tessaro::e2e {
namespace {

std::string random_script(unsigned draw, int steps) {
    static const std::vector<std::string> keys = {
        "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Ctrl-Home", "Ctrl-End",
        "ScrollLock", "Shift-Up", "Shift-Down", "Shift-Left", "Shift-Right", "Alt-S", "Alt-G",
        "Alt-R", "Alt-V", "F1", "F2", "F8", "F9", "F10", "Esc", "n", "Enter", "Tab", "BkSp",
        "Ins", "Del", "a", "q", "5", "CapsLock", "NumLock"};
    static const char* buttons[] = {"left", "right"};
    std::mt19937 rng(draw);  // a fixed draw gives the same script on every run
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string s = "key Enter\ntick 80\n";  // past the title
    for (int i = 0; i < steps; ++i) {
        const int c = pick(100);
        if (c < 60) {
            s += "key " + keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
        } else if (c < 70) {
            s += "tick " + std::to_string(1 + pick(30));
        } else if (c < 80) {
            s += "mouse " + std::to_string(pick(25)) + " " + std::to_string(pick(80));
        } else if (c < 88) {
            s += "click " + std::to_string(pick(25)) + " " + std::to_string(pick(80));
        } else if (c < 94) {
            s += std::string("press ") + buttons[pick(2)];
        } else {
            s += std::string("release ") + buttons[pick(2)];
        }
        s += "\n";
    }
    return s;
}

TEST(RandomInput, EveryAdapterSurvivesAndNeverSpins) {
    const char* adapters[] = {"vga", "ega", "cga", "mda"};
    unsigned draw = 1;
    for (const char* adapter : adapters) {
        for (int run = 0; run < 2; ++run, ++draw) {
            SCOPED_TRACE(std::string(adapter) + " script " + std::to_string(draw));
            RunOptions options;
            options.environment["TESSARO_ADAPTER"] = adapter;
            options.child_log = true;  // entries run captured, never on the test's terminal
            options.timeout_seconds = 120;
            const RunResult r = run_script(random_script(draw, 250), options);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
}  // namespace tessaro::e2e
