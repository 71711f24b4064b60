// The text cursor as the run time drives it: SET CURSOR is carried out each time it is given,
// also when the extension library switched the adapter's cursor behind the setting (as the
// list windows do); the cursor guard puts back both; a field being read shows the cursor
// where the next character goes.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "pc/machine.h"
#include "platform/io/field_input.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/runtime/runtime.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace tessaro::platform {
namespace {

// What the adapter showed at a wait for a key.
struct Seen {
    bool shown;
    int row, col;
    bool operator==(const Seen&) const = default;
};

// Notes the cursor at every wait, then presses the next key.
class KeyConsole final : public test_support::TickingConsole {
public:
    using TickingConsole::TickingConsole;
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        TickingConsole::wait(m, max_micros);
        if (m.keyboard.size() != 0 || m.pending_keys() != 0) return;
        seen.push_back({m.video.cursor_visible(), m.video.cursor_row(), m.video.cursor_col()});
        if (keys.empty()) throw pc::PowerOff{9};
        m.press_key(keys.front());
        keys.pop_front();
    }
    std::deque<std::uint16_t> keys;
    std::vector<Seen> seen;
};

class CursorTest : public ::testing::Test {
protected:
    CursorTest() : pc_({{'C', "/tmp"}}) {
        console_ = std::make_unique<KeyConsole>(*pc_.time);
        pc_.machine->attach(console_.get());
        rt_ = std::make_unique<Runtime>(*pc_.machine);
    }
    ~CursorTest() override { pc_.machine->attach(nullptr); }
    // As the library's CSROFF does: the adapter's hidden bit, the setting untouched.
    void hide_behind_the_setting() {
        pc::VideoAdapter& v = pc_.machine->video;
        v.set_cursor_shape(static_cast<std::uint16_t>(v.cursor_shape() | 0x2000));
        rt_->screen().geometry().cursor_shape = v.cursor_shape();
    }
    bool shown() const { return pc_.machine->video.cursor_visible(); }

    test_support::VirtualPc pc_;
    std::unique_ptr<KeyConsole> console_;
    std::unique_ptr<Runtime> rt_;
};

TEST_F(CursorTest, SetCursorIsCarriedOutEachTimeItIsGiven) {
    Settings& s = rt_->settings();
    ASSERT_TRUE(s.cursor());
    hide_behind_the_setting();
    s.set_cursor(true);  // the setting was on already
    EXPECT_TRUE(shown());
    rt_->screen().cursor_on();
    s.set_cursor(false);
    EXPECT_FALSE(shown());
    rt_->screen().cursor_on();  // shown behind the setting
    s.set_cursor(false);
    EXPECT_FALSE(shown());
}

TEST_F(CursorTest, TheGuardPutsBackTheSettingAndWhatTheScreenShowed) {
    struct Case {
        bool setting, shown;  // before the guard
        bool on;              // what the guard asks for
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, true},
                          {false, true, true}, {true, true, true},  {false, false, false}};
    Settings& s = rt_->settings();
    Screen& screen = rt_->screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + std::to_string(c.shown) + std::to_string(c.on));
        s.set_cursor(c.setting);
        if (c.shown)
            screen.cursor_on();
        else
            screen.cursor_off();
        {
            ScopedCursor cursor(s, screen, c.on);
            EXPECT_EQ(s.cursor(), c.on);
            EXPECT_EQ(shown(), c.on);
        }
        EXPECT_EQ(s.cursor(), c.setting);
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(CursorTest, AFieldShowsTheCursorWhereTheNextCharacterGoes) {
    constexpr std::uint16_t kA = 0x1E61, kEnter = 0x1C0D;
    struct Case {
        bool setting;  // SET CURSOR while the field is read
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        // Hidden behind the setting before the input: shown at the field, moving on as typed.
        {true, {{true, 5, 17}, {true, 5, 18}, {true, 5, 19}}},
        {false, {{false, 5, 17}, {false, 5, 18}, {false, 5, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        rt_->settings().set_cursor(c.setting);
        hide_behind_the_setting();
        console_->seen.clear();
        console_->keys = {kA, kA, kEnter};
        Value v(std::string(8, ' '));
        FieldInput input(*rt_);
        input.say_get(5, 10, "Name: ", bind_value(v));
        input.read();
        EXPECT_EQ(console_->seen, c.seen);
        EXPECT_EQ(v.str(), "aa      ");
        EXPECT_FALSE(shown());  // as the screen had it before the input
    }
}

}  // namespace
}  // namespace tessaro::platform
