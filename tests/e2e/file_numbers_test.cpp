// Numbers far too large for what they stand for, in every data file the start reads: a row of
// 3e9 in LOCATION.MEM, a font choice of 1e300 in FONT.MEM, a memory figure and a background
// pattern of 1e19 in wider fields than the system makes. Each start reaches the menu at its
// proper place with the legend on row 0, runs the entry with a figure it can use, and (in
// the sanitizer build) converts no such number to an int.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/data_file_bytes.h"
#include "e2e/harness.h"
#include "e2e/live_run.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

const std::string kLegend = "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit";

std::vector<std::string> entry(const std::string& memory) {
    return {"Echo", "C:\\", "echo hi", memory, ""};
}

std::vector<std::pair<std::string, double>> geometry_with(const std::string& name, double value) {
    auto g = default_geometry();
    for (auto& [n, v] : g)
        if (n == name) v = value;
    return g;
}

// The settings table with MODE and BGROUND nineteen digits wide.
std::string wide_settings(const std::string& mode, const std::string& background) {
    auto fields = settings_fields();
    auto rec = default_settings_record();
    fields[8].length = fields[10].length = 19;
    rec[8] = mode;
    rec[10] = background;
    return dbf_bytes(fields, {rec});
}

std::string shade_row() {
    std::string r;
    for (int i = 0; i < 80; ++i) r += "\xe2\x96\x91";
    return r;
}

TEST(FileNumbers, NumbersTooLargeInTheDataFilesAreRefusedOrClamped) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        int memory;  // the figure the entry runs with
    };
    const Case cases[] = {
        {"a main menu row of 3e9", {{"LOCATION.MEM", mem_bytes(geometry_with("MX_TR1", 3e9))}}, 256},
        {"a main menu column of -3e9", {{"LOCATION.MEM", mem_bytes(geometry_with("MX_TC1", -3e9))}}, 256},
        {"a font choice of 1e300", {{"FONT.MEM", mem_bytes({{"MX_1", 1e300}})}}, 256},
        {"a memory figure of 1e19",
         {{"ZEL01.DBF", [] {
               auto fields = program_list_fields();
               fields[3].length = 19;
               return dbf_bytes(fields, {entry("10000000000000000000")});
           }()}},
         0},
        {"a background and video mode of 1e19",
         {{"ZEL02.DBF", wide_settings("10000000000000000000", "10000000000000000000")}}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir("tessaro-numbers");
        write_file(dir / "ZEL01.DBF", dbf_bytes(program_list_fields(), {entry("256")}));
        for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);

        LiveRun run(dir.string(), {}, {"--child-log", "child.log"});
        run.send("key Enter Enter\n");
        const std::string menu = run.screen_with("Echo");
        EXPECT_EQ(screen_row(menu, 0), kLegend) << menu;
        EXPECT_EQ(screen_row(menu, 2), shade_row()) << menu;  // the standard background pattern
        EXPECT_EQ(screen_row(menu, 6).find("\xe2\x95\x92"), 15u * 3) << menu;  // the frame in its default place
        EXPECT_NE(screen_row(menu, 8).find("\xe2\x94\x82" "Echo"), std::string::npos) << menu;
        EXPECT_NE(screen_row(menu, 23).find("December, 19 1989"), std::string::npos) << menu;  // 25 rows
        run.send("key Enter\ntick 3\n");
        run.screen_with("Echo");
        run.send("key Esc\ntick 3\nkey Y\ntick 3\n");
        EXPECT_EQ(run.finish(), 0);
        EXPECT_EQ(run.err(), "");
        std::vector<ChildRecord> children;
        ASSERT_TRUE(parse_child_log(test_support::slurp(dir / "child.log"), children));
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0].memory, c.memory);
        EXPECT_EQ(children[0].output, "hi\n");
    }
}

}  // namespace
}  // namespace tessaro::e2e
