// The installed program: `cmake --install` puts the manual beside the program and the manual
// page made from it; a first start in an empty directory anywhere finds the manual, so F1
// shows the help at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::e2e {
namespace {

using test_support::slurp;
using test_support::TempDir;

TEST(Install, HelpWorksOnAFirstStartAnywhere) {
    TempDir prefix("tessaro-prefix"), run("tessaro-run");
    const std::string install = std::string("'") + TESSARO_CMAKE + "' --install '" +
                                TESSARO_BUILD_DIR + "' --prefix '" + prefix.string() +
                                "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    EXPECT_FALSE(slurp(prefix / "share/tessaro/MANUAL-M.TXT").empty());
    const std::string page = slurp(prefix / "share/man/man1/tessaro.1");
    EXPECT_NE(page.find(".TH TESSARO 1"), std::string::npos);
    EXPECT_NE(page.find(".SH DIRECTORY BROWSER (F9)"), std::string::npos);
    EXPECT_EQ(page.find(".SH INDEX OF TOPICS"), std::string::npos);
    EXPECT_EQ(page.find("INDEX OF TOPICS"), std::string::npos) << "no pointer to what is left out";
    for (const char* section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS",
                                "\\-\\-data", "\\-\\-window", "\\-\\-child\\-log",
                                "TESSARO_HOME", "ZEL01.DBF"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    // What the desktop and the shell need, and the licences.
    for (const char* file : {"share/applications/org.tessaro.Tessaro.desktop",
                             "share/applications/org.tessaro.Tessaro.Window.desktop",
                             "share/metainfo/org.tessaro.Tessaro.metainfo.xml",
                             "share/icons/hicolor/48x48/apps/tessaro.png",
                             "share/bash-completion/completions/tessaro",
                             "share/doc/tessaro/copyright"})
        EXPECT_FALSE(slurp(prefix / file).empty()) << file;
    // The pointer to the source tree stays in the build.
    EXPECT_FALSE(std::filesystem::exists(prefix / "bin/tessaro.datadir"));

    test_support::write_file(run / "script",
                             "key Enter Enter\n"
                             "key F1\n"
                             "tick 10\n"
                             "expect 4 4 \"MAIN MENU\"\n"
                             "key Esc\n"
                             "tick 2\n"
                             "expect 0 0 \"F1=Help  F2=DOS\"\n");
    const std::string start = "cd '" + run.string() + "' && '" + prefix.string() +
                              "/bin/tessaro' --script script --clock 1989-12-19T09:05:00 "
                              "> out 2> err";
    EXPECT_EQ(std::system(start.c_str()), 0) << slurp(run / "err");
    EXPECT_EQ(slurp(run / "err"), "");
    // The help file is built in the directory from the installed manual and kept there.
    EXPECT_FALSE(slurp(run / "HELP-M.HP4").empty());
}

}  // namespace
}  // namespace tessaro::e2e
