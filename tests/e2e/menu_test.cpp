// The main menu end to end through the headless back end: the first start, the status rows,
// the exit query, the legend, a 43-row screen, the window geometry kept across starts, and
// running entries (with and without a password).
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

std::string expect_line(int row, int col, const std::string& text) {
    return "expect " + std::to_string(row) + " " + std::to_string(col) + " \"" + text + "\"\n";
}

// Past the title screen: a key, and a second one that ends the 3-second wait.
const std::string kPastTitle = "key Enter Enter\n";
const std::string kMenuShown = expect_line(7, 16, "          Your Company Main Menu") +
                               expect_line(8, 16, "Quorvik Version 4.0") +
                               expect_line(9, 16, "BASIC");

// --- a run directory the test prepares and keeps across starts ----------------------------

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class RunDirectory {
public:
    RunDirectory() {
        std::string tmpl = (fs::temp_directory_path() / "tessaro-menu-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~RunDirectory() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

    // Runs the system here on the script; the result's dump and child log are this run's.
    RunResult run(const std::string& script) const {
        write_file(dir_ / "script.txt", script);
        std::error_code ec;
        fs::remove(dir_ / "child.log", ec);
        const std::string command = "cd '" + dir_.string() + "' && '" + TESSARO_BINARY +
                                    "' --script script.txt --dump dump.txt --child-log child.log"
                                    " --clock 1989-12-19T09:05:00 </dev/null >.stdout 2>.stderr";
        const int raw = std::system(command.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        r.out = read_file(dir_ / ".stdout");
        r.err = read_file(dir_ / ".stderr");
        r.dump = read_file(dir_ / "dump.txt");
        r.child_log = read_file(dir_ / "child.log");
        return r;
    }

private:
    fs::path dir_;
};

// A memory-variable file of numeric variables, in the published layout.
std::string mem_file(const std::vector<std::pair<std::string, double>>& vars) {
    std::string out;
    for (const auto& [name, value] : vars) {
        std::string header(32, '\0');
        std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 10));
        header[11] = static_cast<char>('N' | 0x80);
        header[16] = 8;
        out += header;
        char data[8];
        std::memcpy(data, &value, 8);
        out.append(data, 8);
    }
    out += '\x1A';
    return out;
}

struct Entry {
    std::string name, path, program;
    int memory;
    std::string password;
};

// The program list ZEL01.DBF in the dBASE III layout, holding `entries`.
std::string program_list(const std::vector<Entry>& entries) {
    struct F {
        const char* name;
        char type;
        int len;
    };
    const F fields[] = {{"NAME", 'C', 50}, {"PATH", 'C', 40}, {"PROGRAM", 'C', 20},
                        {"MEMORY", 'N', 4}, {"PASSWORD", 'C', 15}};
    const int header_len = 32 + 32 * 5 + 1, record_len = 130;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 89, h[2] = 12, h[3] = 19;
    const auto n = static_cast<std::uint32_t>(entries.size());
    std::memcpy(&h[4], &n, 4);
    h[8] = static_cast<char>(header_len & 0xFF), h[9] = static_cast<char>(header_len >> 8);
    h[10] = static_cast<char>(record_len & 0xFF), h[11] = static_cast<char>(record_len >> 8);
    for (const F& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.name, std::strlen(f.name));
        d[11] = f.type;
        d[16] = static_cast<char>(f.len);
        h += d;
    }
    h += '\x0D';
    auto pad = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    for (const Entry& e : entries) {
        std::string mem = std::to_string(e.memory);
        h += ' ' + pad(e.name, 50) + pad(e.path, 40) + pad(e.program, 20) +
             std::string(4 - mem.size(), ' ') + mem + pad(e.password, 15);
    }
    h += '\x1A';
    return h;
}

// Leaves through the exit query, giving each step time to settle.
const std::string kLeave = "key Esc\ntick 3\nkey Y\ntick 3\n" + expect_line(0, 0, "never");

// --- the tests ------------------------------------------------------------------------------

// The variable names of a memory-variable file, in file order.
std::vector<std::string> mem_file_names(const std::string& bytes) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at + 32 <= bytes.size() && bytes[at] != '\x1A') {
        names.emplace_back(bytes.c_str() + at);  // NUL-terminated within its 11 bytes
        const char type = static_cast<char>(bytes[at + 11] & 0x7F);
        const auto len = static_cast<unsigned char>(bytes[at + 16]) +
                         (type == 'C' ? 256u * static_cast<unsigned char>(bytes[at + 17]) : 0u);
        at += 32 + (type == 'N' || type == 'D' ? 8 : type == 'L' ? 1 : len);
    }
    return names;
}

TEST(MainMenu, FirstStartShowsTheTitleThenTheMenuWithItsStatusRows) {
    const std::string script =
        expect_line(5, 33, "Q U O R V I K") + expect_line(9, 34, "Version 1.00") +
        expect_line(10, 10, "This software comes with no warranties expressed or implied") +
        kPastTitle + kMenuShown +
        expect_line(0, 0, "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit") +
        expect_line(6, 15, "\u2552") + expect_line(14, 62, "\u255B") +  // rows 6-14, columns 15-62
        expect_line(23, 54, "Tuesday  December, 19 1989") +
        "tick 20\n" + expect_line(23, 1, " 9:05 am") +
        "key CapsLock\ntick 20\n" + expect_line(23, 31, "<CAPS>") + "screen\n";
    const RunResult r = run_script(script);
    ASSERT_EQ(r.status, 0) << r.err;

    // The figures are those of the real drive C: (the host's root file system).
    const std::string out = r.out;
    auto at = out.find("Disk Size: ");
    ASSERT_NE(at, std::string::npos) << out;
    at = out.rfind('\n', at) + 1;  // the row's start (npos + 1 is 0)
    EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<long>(at), '\n'), 24) << out;
    const std::string row = out.substr(at, out.find('\n', at) - at);
    unsigned long long size = 0, used = 0, available = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), " Disk Size: %llu Space Used: %llu Space Available: %llu",
                          &size, &used, &available),
              3)
        << row;
    struct statvfs st {};
    ASSERT_EQ(::statvfs("/", &st), 0);
    EXPECT_EQ(size, static_cast<unsigned long long>(st.f_blocks) * st.f_frsize);
    EXPECT_EQ(size, used + available);
    // However wide the figures, the three texts never run into each other.
    EXPECT_EQ(row[row.find("Space Used: ") - 1], ' ') << row;
    EXPECT_EQ(row[row.find("Space Available: ") - 1], ' ') << row;
}

TEST(MainMenu, EveryAdapterShowsTheMenuInItsOwnSettings) {
    struct Case {
        const char* adapter;
        const char* background;  // the attribute of the pattern: BGCOLOR of the settings record
    };
    const Case cases[] = {{"mda", "70"}, {"cga", "1A"}, {"ega", "1A"}, {"vga", "1A"}};
    for (const Case& c : cases) {
        RunOptions o;
        o.environment["TESSARO_ADAPTER"] = c.adapter;
        const RunResult r = run_script(kPastTitle + kMenuShown + "tick 3\nattrs 20\n", o);
        EXPECT_EQ(r.status, 0) << c.adapter << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, 2), c.background) << c.adapter << ": " << r.out;
    }
}

TEST(MainMenu, ExitQueryAnsweredNoRebuildsAndYesLeaves) {
    const std::string script = kPastTitle + "key Esc\ntick 3\n" +
                               expect_line(11, 26, "Are you sure you want to exit?") +
                               "tick 3\nkey N\ntick 3\n" + kMenuShown + expect_line(11, 16, " ") +
                               "key Down\ntick 3\n" +  // the menu is live: no stray Esc ended it
                               "key Esc\ntick 3\n" + expect_line(11, 26, "Are you sure you want to exit?") +
                               "tick 3\nkey Y\ntick 3\n" + expect_line(0, 0, "never");
    const RunResult r = run_script(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.dump.find_first_not_of(" \n"), std::string::npos) << r.dump;  // cleared
}

TEST(MainMenu, ClickingTheLegendsEscItemAsksToExit) {
    const std::string script = kPastTitle + kMenuShown + "click 0 74\ntick 3\n" +
                               expect_line(11, 26, "Are you sure you want to exit?") +
                               "tick 3\nkey Y\ntick 3\n" + expect_line(0, 0, "never");
    const RunResult r = run_script(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(MainMenu, AFortyThreeRowChoiceMovesTheStatusRowsDown) {
    RunDirectory dir;
    write_file(dir.path() / "FONT.MEM", mem_file({{"MX_1", 2}}));
    const RunResult r = dir.run(kPastTitle + kMenuShown + "tick 20\n" +
                                expect_line(41, 1, " 9:05 am") +
                                expect_line(41, 54, "Tuesday  December, 19 1989") +
                                expect_line(40, 0, "\u2591\u2591\u2591") + "screen\n" + kLeave);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The disk figures are on the last of the 43 rows.
    const auto at = r.out.find("Disk Size: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.begin() + static_cast<long>(at), '\n'), 42) << r.out;
}

TEST(MainMenu, TheMovedWindowIsWhereTheNextStartShowsIt) {
    RunDirectory dir;
    const RunResult first = dir.run(kPastTitle +
                                    "key ScrollLock\nkey Down Down Right\nkey ScrollLock\n"
                                    "tick 3\n" + expect_line(8, 16, "\u2552") + kLeave);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(dir.path() / "LOCATION.MEM"));
    // It holds the 28 geometry slots and MX_1, nothing else (no palette file was in use).
    std::vector<std::string> names = mem_file_names(read_file(dir.path() / "LOCATION.MEM"));
    std::sort(names.begin(), names.end());
    std::vector<std::string> wanted{"MX_1"};
    for (int n = 1; n <= 7; ++n)
        for (const char* slot : {"MX_TR", "MX_TC", "MX_BR", "MX_BC"})
            wanted.push_back(slot + std::to_string(n));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
    const RunResult second = dir.run(kPastTitle + expect_line(8, 16, "\u2552") +
                                     expect_line(9, 17, "          Your Company Main Menu") +
                                     kLeave);
    EXPECT_EQ(second.status, 0) << second.err;
}

TEST(MainMenu, RunningAnEntryLogsItsCommandDirectoryAndMemory) {
    RunDirectory dir;
    fs::create_directory(dir.path() / "tools");
    std::string tools = "C:" + (dir.path() / "tools").string();
    for (char& c : tools) c = c == '/' ? '\\' : c;
    write_file(dir.path() / "ZEL01.DBF",
               program_list({{"Echo", tools, "echo hello", 256, ""},
                             {"Locked", tools, "echo secret", 0, "SECRET"}}));
    const std::string script =
        kPastTitle + expect_line(8, 16, "Echo") + "key Enter\ntick 3\n" +
        expect_line(8, 16, "Echo") +  // the menu is back
        "click 9 20\ntick 3\n" +  // a click on a line chooses it
        expect_line(10, 17, "Enter program Password: ") + "type \"wrong\"\n" +
        expect_line(10, 43, "*****") + "key Enter\ntick 3\n" +
        expect_line(10, 28, "Incorrect Password.......") + "tick 10\n" +
        expect_line(8, 16, "Echo") + "click 9 20\ntick 3\n" +
        "type \"secret\"\nkey Enter\ntick 3\n" + expect_line(9, 16, "Locked") + kLeave;
    const RunResult r = dir.run(script);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<ChildRecord> runs;
    ASSERT_TRUE(parse_child_log(r.child_log, runs)) << r.child_log;
    ASSERT_EQ(runs.size(), 2u) << r.child_log;
    EXPECT_EQ(runs[0].command.substr(0, 10), "echo hello");
    EXPECT_EQ(fs::path(runs[0].host_directory), dir.path() / "tools");
    EXPECT_EQ(runs[0].memory, 256);
    EXPECT_EQ(runs[0].output, "hello\n");
    EXPECT_EQ(runs[1].command.substr(0, 11), "echo secret");
}

}  // namespace
}  // namespace tessaro::e2e
