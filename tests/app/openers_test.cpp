// The main menu's openers: what every opener does around its screen, from one table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/main_menu.h"
#include "app/openers.h"
#include "app/start_up.h"
#include "app_fixture.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"

namespace tessaro::app::testing {
namespace {

// What the screen found while it ran (a plain function, as the table holds them).
struct Seen {
    double help = 0, legend = 0;
    bool returning = false, keys_bound = false;
    bool throws = false;
};
Seen seen;

void test_screen(ui::Toolkit& tk) {
    platform::Variables& vars = tk.runtime.variables();
    platform::Keyboard& kb = tk.runtime.keyboard();
    seen.help = vars.get_number("HELPST");
    seen.legend = vars.get(shared::kMouLoop);
    seen.returning = vars.get(shared::kReturning);
    for (int k : {ui::key::kF2, ui::key::kF8, ui::key::kF9, ui::key::kF10})
        seen.keys_bound |= kb.bound(k);
    kb.stuff(std::string_view("xyz"));  // a screen may leave keys of its own behind
    if (seen.throws) throw std::runtime_error("screen failed");
}

class OpenerTest : public AppTest {
protected:
    void SetUp() override {
        keys({"Enter", "Enter"});
        ASSERT_TRUE(menu_prologue(*shell_));
        build_menu_screen(*shell_);
        for (int k : {ui::key::kF2, ui::key::kF8, ui::key::kF9, ui::key::kF10})
            shell_->rt.keyboard().set_key(k, "SOMETHING");
        seen = Seen{};
    }
};

TEST_F(OpenerTest, EveryOpenerDoesTheSameStepsAroundItsScreen) {
    struct Case {
        const char* procedure;
        int column;
        const char* item;
        bool throws;
    };
    const Case cases[] = {{"F2_KEY", 9, "F2=DOS", false},
                          {"F8_KEY", 17, "F8=Maintenance", true},
                          {"F9_KEY", 33, "F9=Directory", false},
                          {"F10_KEY", 47, "F10=Utility", true}};
    // The topics, in an order of their own, where no other manual has them.
    write_topic_manual({"UTILITIES MENU (F10)", "DIRECTORY BROWSER (F9)",
                        "PROGRAM-LIST MAINTENANCE (F8)", "DOS UTILITIES (F2)"});
    platform::Variables& vars = shell_->rt.variables();
    platform::Keyboard& kb = shell_->rt.keyboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        const Opener* row = nullptr;
        for (const Opener& o : openers())
            if (o.procedure == c.procedure) row = &o;
        ASSERT_NE(row, nullptr);
        Opener plugged = *row;
        plugged.screen = test_screen;
        vars.set(shared::kReturning, false);
        vars.set(shared::kMouLoop, 1);
        seen = Seen{};
        seen.throws = c.throws;
        try {
            run_opener(shell_->tk, plugged);
            EXPECT_FALSE(c.throws);
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(c.throws);
        }
        EXPECT_EQ(help_record(seen.help), row->help_topic);
        EXPECT_EQ(seen.legend, row->legend_mode ? row->legend_mode : 1);
        EXPECT_EQ(seen.returning, !row->returning_after);
        EXPECT_FALSE(seen.keys_bound);
        // Whatever the screen left, the menu finds exactly one Esc and the rebuild request.
        EXPECT_EQ(kb.pending(), 1u);
        EXPECT_EQ(kb.nextkey(), ui::key::kEsc);
        kb.clear();
        EXPECT_TRUE(vars.get(shared::kReturning));
        EXPECT_EQ(row_text(0, c.column, static_cast<int>(std::string(c.item).size())), c.item);
    }
}

TEST_F(OpenerTest, TheLegendItemIsHighlighted) {
    Opener plugged = openers()[1];  // F8
    plugged.screen = test_screen;
    const std::uint8_t normal = attr(0, 17);
    run_opener(shell_->tk, plugged);
    EXPECT_NE(attr(0, 17), normal);
    EXPECT_EQ(attr(0, 30), attr(0, 17));
    EXPECT_EQ(attr(0, 31), normal);
}

}  // namespace
}  // namespace tessaro::app::testing
