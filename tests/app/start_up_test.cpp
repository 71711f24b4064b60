// The start-up prologue: options, hot keys, settings files, first-run creation, shared
// variables, the inactivity timer and the title screen's waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "app_fixture.h"
#include "extlib/shared_variables.h"
#include "platform/commands/overlay.h"
#include "platform/io/keyboard.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"

namespace tessaro::app::testing {
namespace {

class StartUpTest : public AppTest {
protected:
    platform::Variables& vars() { return shell_->rt.variables(); }
    double seconds_now() const { return static_cast<double>(time_->now()) / 1e6; }
};

TEST_F(StartUpTest, FirstStartCreatesTheTablesAndBuildsTheSharedState) {
    keys({"Enter", "Enter"});  // past the title screen
    ASSERT_TRUE(menu_prologue(*shell_));
    for (const char* f : {"ZEL01.DBF", "ZEL02.DBF", "ZEL03.DBF"})
        EXPECT_TRUE(std::filesystem::exists(file(f))) << f;

    // From the settings record of a colour display.
    EXPECT_EQ(vars().get(shared::kScreen), "6+/1   ,1/7    ,N,7/4    ");
    EXPECT_EQ(vars().get(shared::kWindow), "7+/4   ");
    EXPECT_EQ(vars().get(shared::kMcompany).substr(0, 32), "          Your Company Main Menu");
    EXPECT_EQ(vars().get(shared::kStrng), 176);
    EXPECT_EQ(vars().get(shared::kMsaver), 5);
    EXPECT_EQ(vars().get(shared::kVmode), 1);
    EXPECT_FALSE(vars().get(shared::kReturning));
    EXPECT_FALSE(vars().get(shared::kInhelp));
    EXPECT_TRUE(vars().exists(shared::kLline));
    EXPECT_FALSE(vars().exists(shared::kOExt));
    // No LOCATION.MEM: the default geometry of the seven windows.
    const int defaults[][4] = {{6, 15, 14, 62}, {7, 3, 12, 35}, {7, 5, 12, 77}, {6, 12, 15, 61},
                               {3, 5, 12, 72},  {4, 4, 21, 77}, {2, 3, 20, 76}};
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(vars().get(shared::kMxTr[n]), defaults[n - 1][0]) << n;
        EXPECT_EQ(vars().get(shared::kMxTc[n]), defaults[n - 1][1]) << n;
        EXPECT_EQ(vars().get(shared::kMxBr[n]), defaults[n - 1][2]) << n;
        EXPECT_EQ(vars().get(shared::kMxBc[n]), defaults[n - 1][3]) << n;
    }

    const platform::Settings& set = shell_->rt.settings();
    EXPECT_FALSE(set.scoreboard());
    EXPECT_FALSE(set.bell());
    EXPECT_TRUE(set.wrap());
    EXPECT_TRUE(set.deleted());
    EXPECT_TRUE(set.confirm());
    EXPECT_FALSE(set.cancel());
    EXPECT_FALSE(set.exact());
    EXPECT_EQ(shell_->rt.keyboard().key_procedure(ui::key::kAltV), "SCRNSAV");
    EXPECT_EQ(shell_->rt.keyboard().key_procedure(ui::key::kF1), "HELPTXT");
    EXPECT_FALSE(shell_->rt.overlay().use_extended());
    // The inactivity timer: five minutes of 1080 ticks.
    EXPECT_EQ(shell_->lib.timer.timeout, 5u * 1080u);
    EXPECT_EQ(shell_->lib.timer.expression, "SCRNSAV()");
    EXPECT_EQ(shell_->lib.timer.key_code, 0);
    // The settings table is left open for the first pass.
    EXPECT_EQ(shell_->rt.tables().alias(), "ZEL02");
}

TEST_F(StartUpTest, SettingsFilesOfAnEarlierRunAreRead) {
    {
        platform::Variables saved;
        // The files as an earlier run left them, under the names they have on disk.
        saved.set("MX_TR1", 3);
        saved.set("MX_TC1", 20);
        saved.set("MX_BR1", 11);
        saved.set("MX_BC1", 70);
        saved.set("MX_TR2", 8);
        platform::MemFile::save(file("LOCATION.MEM").string(), saved, "MX_*");
        platform::Variables ext;
        ext.set("O_EXT", true);
        platform::MemFile::save(file("USE_EXT.MEM").string(), ext, "O_EXT");
    }
    keys({"Enter", "Enter"});
    ASSERT_TRUE(menu_prologue(*shell_));
    EXPECT_EQ(vars().get(shared::kMxTr[1]), 3);
    EXPECT_EQ(vars().get(shared::kMxBc[1]), 70);
    EXPECT_EQ(vars().get(shared::kMxTr[2]), 8);
    EXPECT_TRUE(shell_->rt.overlay().use_extended());
    EXPECT_TRUE(vars().get(shared::kOExt));
}

TEST_F(StartUpTest, TitleScreenWaitsForAKeyThenUpToThreeSeconds) {
    struct Case {
        const char* what;
        int idle_before_second;  // waits (ticks) before the second key; -1 for none
        double least, most;      // seconds the second wait took
    };
    const Case cases[] = {
        {"second key at once", 0, 0.0, 0.2},
        {"no second key", -1, 2.9, 3.3},
    };
    for (const Case& c : cases) {
        nothing(30);  // the title stays while no key comes
        double after_first = 0;
        key("Enter");
        step([&](pc::Machine&) { after_first = seconds_now(); });
        if (c.idle_before_second >= 0) key("x");
        const double start = seconds_now();
        title_screen(*shell_);
        EXPECT_GT(after_first - start, 1.0) << c.what;  // 30 idle waits of a tick each
        const double second = seconds_now() - after_first;
        EXPECT_GE(second, c.least) << c.what;
        EXPECT_LE(second, c.most) << c.what;
        EXPECT_EQ(row_text(9, 34, 12), "Version 1.00") << c.what;
        EXPECT_EQ(row_text(5, 33, 13), "Q U O R V I K") << c.what;
    }
}

}  // namespace
}  // namespace tessaro::app::testing
