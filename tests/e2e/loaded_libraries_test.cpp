// What a run in a terminal maps: at the main menu none of the libraries of the window (SDL2,
// the sound servers, X11, Wayland, libvterm) and none of libarchive's (the XML and Unicode
// libraries); libarchive comes in with the first BACKUP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/tessaro_terminal.h"

namespace {

namespace fs = std::filesystem;
using tessaro::test_support::TessaroTerminal;

// The files of the libraries a process has mapped, by the name of the file.
std::vector<std::string> mapped_libraries(pid_t pid) {
    std::vector<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
        const std::string name = fs::path(line.substr(slash)).filename().string();
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// The libraries of `names` whose file name holds `part`.
std::string holding(const std::vector<std::string>& names, const std::string& part) {
    std::string found;
    for (const std::string& n : names)
        if (n.find(part) != std::string::npos) found += n + " ";
    return found;
}

TEST(LoadedLibraries, TheMainMenuInATerminalMapsNoWindowSoundOrArchiveLibrary) {
    tessaro::test_support::TempDir dir("tessaro-libraries");
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "DATA");
    tessaro::test_support::write_file(dir.path() / "DATA" / "LETTER.TXT", "Dear sir,\r\n");
    TessaroTerminal::Setup setup;
    setup.directory = dir.path().string();
    setup.environment = {{"TESSARO_DRIVES", "C=" + dir.path().string() + ";A=" + (dir.path() / "a").string()}};
    TessaroTerminal t(setup);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.reach_menu()) << t.screen().text();

    const std::vector<std::string> at_menu = mapped_libraries(t.pid());
    ASSERT_FALSE(holding(at_menu, "libc.so").empty()) << "the maps were not read";
    for (const char* part : {"SDL", "pulse", "asound", "X11", "xcb", "wayland", "vterm", "icu",
                             "xml2", "archive"})
        EXPECT_EQ(holding(at_menu, part), "") << part;

    t.key("\x1bOQ");  // F2: the DOS utilities
    t.key("7");       // Backup
    t.key("\x19");    // Ctrl-Y: the parameters cleared
    t.key("C:\\DATA\\*.* A: /S\r");
    ASSERT_TRUE(t.shows("backed up to A:\\BACKUP.TAR")) << t.screen().text();
    EXPECT_NE(holding(mapped_libraries(t.pid()), "libarchive"), "");
    EXPECT_TRUE(fs::exists(dir.path() / "a" / "BACKUP.TAR"));
}

}  // namespace
