// The utilities menu: its items, the help context and state each item runs with, the way
// every item leaves, and items whose procedures are not there.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/help_topic.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "utilities/utilities_menu.h"
#include "utilities_fixture.h"

namespace tessaro::utilities::testing {
namespace {

// What a utility of another screen found when the menu called it by name.
struct Seen {
    std::string procedure;
    double help = 0, legend = 0;
    bool edit = false, cursor = false, alt_d_dials = false;
};

class UtilitiesMenuTest : public UtilitiesTest {
protected:
    // The help's topic lookup, standing in for the help screen's: every title asked for gets
    // a record of its own.
    UtilitiesMenuTest() {
        runtime_->procedures().define(
            common::kHelpTopicProcedure, [this](std::span<const platform::Value> args) {
                topics_.push_back(args.empty() ? std::string() : args[0].str());
                return platform::Value(static_cast<double>(topics_.size()));
            });
    }
    // The topic a help context was looked up for.
    std::string topic(double context) const {
        return context >= 1 && context <= static_cast<double>(topics_.size())
                   ? topics_[static_cast<std::size_t>(context) - 1]
                   : std::string();
    }
    void define(const std::string& name) {
        runtime_->procedures().define(name, [this, name](std::span<const platform::Value>) {
            seen.procedure = name;
            seen.help = vars().get_number("HELPST");
            seen.legend = vars().get(shared::kMouLoop);
            seen.edit = vars().get(shared::kEdit);
            seen.cursor = runtime_->settings().cursor();
            seen.alt_d_dials = runtime_->keyboard().key_procedure(ui::key::kAltD) == "DIAL";
            // A colour of its own, to see whether the menu sets SCREEN after it.
            runtime_->screen().set_colour_string("gr/bg");
            return platform::Value();
        });
    }
    void menu() { F10_KEY(*tk_); }
    std::string colour() const { return runtime_->screen().colour_string(); }
    Seen seen;
    std::vector<std::string> topics_;
};

TEST_F(UtilitiesMenuTest, ShowsItsFifteenItemsInItsWindow) {
    std::vector<std::string> lines;
    step([&](pc::Machine&) {
        for (int row = 1; row <= 17; ++row) lines.push_back(row_text(row, 36, 24));
    });
    key("Esc");
    menu();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines.front(), "\xD5" + std::string(22, '\xCD') + "\xB8");
    EXPECT_EQ(lines[1], "\xB3" "1. Color Parameters   " "\xB3");
    EXPECT_EQ(lines[12], "\xB3" "S. Screen Saver(Alt+V)" "\xB3");
    EXPECT_EQ(lines[15], "\xB3" "E. Extended Memory    " "\xB3");
    EXPECT_EQ(lines.back(), "\xD4" + std::string(22, '\xCD') + "\xBE");
}

TEST_F(UtilitiesMenuTest, ItemsOfOtherScreensRunByNameWithTheirState) {
    const struct {
        const char* key;
        const char* procedure;
        const char* topic;
        bool edit, cursor;
        double legend;
        bool alt_d, leaves_directly;
    } cases[] = {
        {"2", "ME", "NOTEPAD", false, true, 1, false, false},
        {"6", "CALC", "CALCULATOR", false, false, 1, false, false},
        {"7", "CALENDAR", "CALENDAR", false, false, 1, false, false},
        {"8", "ME", "WORD PROCESSOR", true, true, 1, false, false},
        {"9", "PHONE", "PHONE DIRECTORY", false, false, 3, true, true},
        {"v", "FONT", "VIDEO TYPE SETTINGS", false, false, 1, false, true},
        {"m", "PHONE_SE", "PHONE/MODEM SETUP", false, false, 1, false, true},
    };
    for (const char* name : {"ME", "CALC", "CALENDAR", "PHONE", "FONT", "PHONE_SE"}) define(name);
    vars().set(shared::kMouLoop, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        seen = Seen{};
        runtime_->settings().set_cursor(false);
        key(c.key);
        menu();
        EXPECT_EQ(seen.procedure, c.procedure);
        EXPECT_EQ(topic(seen.help), c.topic);
        EXPECT_EQ(seen.edit, c.edit);
        EXPECT_EQ(seen.cursor, c.cursor);
        EXPECT_EQ(seen.legend, c.legend);
        EXPECT_EQ(seen.alt_d_dials, c.alt_d);
        // What the item changed for its run is back as it was.
        EXPECT_FALSE(vars().get(shared::kEdit));
        EXPECT_FALSE(runtime_->settings().cursor());
        EXPECT_EQ(vars().get(shared::kMouLoop), 1);
        EXPECT_FALSE(runtime_->keyboard().bound(ui::key::kAltD));
        EXPECT_EQ(colour().substr(0, 6) == "GR/BG,", c.leaves_directly) << colour();
        EXPECT_TRUE(program_list_intact());
    }
}

TEST_F(UtilitiesMenuTest, AnItemWhoseProcedureIsMissingDoesNothing) {
    for (const char* name : {"ME", "CALC", "CALENDAR", "PHONE", "FONT", "PHONE_SE"})
        runtime_->procedures().remove(name);
    for (const char* k : {"2", "6", "7", "8", "9", "V", "M"}) {
        SCOPED_TRACE(k);
        runtime_->screen().set_colour_string("gr/bg");
        key(k);
        menu();
        EXPECT_EQ(runtime_->keyboard().pending(), 0u);
        EXPECT_TRUE(program_list_intact());
    }
}

TEST_F(UtilitiesMenuTest, EscLeavesThroughTheCommonEnd) {
    runtime_->screen().set_colour_string("gr/bg");
    common::set_help_topic(*runtime_, "UTILITIES MENU (F10)");
    key("Esc");
    menu();
    EXPECT_EQ(colour().substr(0, 5), "GR+/B");  // SCREEN: 6+/1
    EXPECT_EQ(topic(vars().get_number("HELPST")), "UTILITIES MENU (F10)");
    EXPECT_EQ(runtime_->keyboard().pending(), 0u);
}

TEST_F(UtilitiesMenuTest, ALowerCaseLetterChoosesItsItemAtOnce) {
    std::string first_pattern;
    key("b");
    step([&](pc::Machine&) { first_pattern = row_text(11, 36, 8); });
    key("Esc");
    menu();
    EXPECT_EQ(first_pattern, "1.  \xB0\xB0\xB0 ");
    EXPECT_EQ(topic(vars().get_number("HELPST")), "BACKGROUND");
}

}  // namespace
}  // namespace tessaro::utilities::testing
