// Numbers far too large for what they stand for, in every data file the start reads: a row of
// 3e9 in LOCATION.MEM, a font choice of 1e300 in FONT.MEM, a memory figure and a background
// pattern of 1e19 in wider fields than the system makes. Each start reaches the menu at its
// proper place with the legend on row 0, runs the entry with a figure it can use, and (in
// the sanitizer build) converts no such number to an int.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// The one number of a memory-variable file of one numeric variable; NaN when it is not one.
double only_number(const std::string& bytes) {
    if (bytes.size() != 32 + 8 + 1 || (bytes[11] & 0x7F) != 'N') return std::nan("");
    double d = 0;
    std::memcpy(&d, bytes.data() + 32, sizeof d);
    return d;
}

// Numbers no settings file should hold, in every settings file the system reads: each start
// is clean (in the sanitizer build no number is converted out of an int's range, which would
// end the run) and what the number stands for takes its default: the video-type window starts
// on its first item, every window at its default place, the dialler on COM1. A NaN, which no
// run time writes, makes the file damaged: the fault is shown where the file is read, and the
// defaults stand.
TEST(FileNumbers, HostileNumbersInEverySettingsFileGiveTheDefaults) {
    const double values[] = {1e300, -1e300, std::nan(""), -2147483649.0, 2147483648.0, 43.7};
    auto all = [](const std::vector<std::string>& names, double v) {
        std::vector<std::pair<std::string, double>> out;
        for (const std::string& n : names) out.emplace_back(n, v);
        return out;
    };
    std::vector<std::string> geometry, palette;
    for (const auto& [name, value] : default_geometry()) geometry.push_back(name);
    for (int i = 0; i < 8; ++i) palette.push_back("MX_PAL" + std::to_string(i));
    std::vector<std::string> location = geometry;
    location.push_back("MX_1");
    location.insert(location.end(), palette.begin(), palette.end());

    // "@READ@" marks where the file is read: there a damaged file's fault is answered.
    const std::string damaged = "tick 3\nexpect 12 11 \"Cause:     Corrupt memory file\"\nkey Space\n";
    const std::string menu = "tick 5\nexpect 6 15 \"\xe2\x95\x92\"\n"
                             "expect 23 54 \"Tuesday  December, 19 1989\"\n";
    const std::string leave = "key Esc\ntick 3\nkey Y\ntick 3\n";
    // The phone directory in its default place.
    const std::string phone = "key F10\nkey 9\ntick 3\nexpect 9 4 \"Fire Department\"\n";
    const struct {
        const char* file;
        std::function<std::vector<std::pair<std::string, double>>(double)> variables;
        std::string script;
        std::function<void(const fs::path&)> check;
    } uses[] = {
        // Enter takes the item the window starts on, which FONT.MEM then keeps.
        {"FONT.MEM", [&](double v) { return all({"MX_1"}, v); },
         "key Enter Enter\n@READ@" + menu +
             "key F10\ntick 3\nkey V\ntick 3\nexpect 4 11 \"1. 80X25 CGA/EGA/VGA\"\n"
             "key Enter\n" + menu + leave,
         [](const fs::path& dir) {
             EXPECT_EQ(only_number(test_support::slurp(dir / "FONT.MEM")), 1);
         }},
        {"LOCATION.MEM", [&](double v) { return all(location, v); },
         "@READ@key Enter Enter\n" + menu + phone + "key Esc\n" + menu + leave, nullptr},
        {"PALETTE.MEM", [&](double v) { return all(palette, v); },
         "key Enter Enter\n@READ@" + menu + leave, nullptr},
        {"COM_PORT.MEM", [&](double v) { return all({"Q_PORT"}, v); },
         "key Enter Enter\n" + menu + phone +
             "key F2\n@READ@tick 3\nexpect 11 24 \"COM1 Port not found....\"\ntick 10\n"
             "key Esc\n" + menu + leave,
         nullptr},
        // A number where a logical belongs: extended memory is not used.
        {"USE_EXT.MEM", [&](double v) { return all({"O_EXT"}, v); },
         "@READ@key Enter Enter\n" + menu + leave, nullptr},
    };
    for (const auto& use : uses) {
        for (const double v : values) {
            SCOPED_TRACE(std::string(use.file) + " holding " + std::to_string(v));
            std::string script = use.script;
            script.replace(script.find("@READ@"), 6, std::isnan(v) ? damaged : "");
            RunPlace place;
            write_file(place.directory() / use.file, mem_bytes(use.variables(v)));
            RunOptions o;
            o.environment["TESSARO_COM1"] = "/nonexistent/ttyS0";
            const RunResult r = place.run(script, o);
            EXPECT_EQ(r.status, 0) << r.err << r.dump;
            EXPECT_EQ(r.err, "");
            if (use.check) use.check(place.directory());
        }
    }
}

}  // namespace
}  // namespace tessaro::e2e
