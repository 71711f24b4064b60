// DOS programs in the menu end to end: the first start's two sample entries pointed at
// directories that hold a small DOS program really run it in DOSBox (headless, on SDL's
// dummy drivers), and its ERRORLEVEL is the exit status the end notice gives; without DOSBox
// the entry says which package to install and nothing runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::write_file;

const std::string kWritten = "WRITTEN BY DOS";

// A .COM program (loaded at offset 100h) that creates OUT.TXT in the current directory,
// writes kWritten into it and ends with ERRORLEVEL 3.
std::string make_com() {
    const std::string name = std::string("OUT.TXT") + '\0';
    const auto text_length = static_cast<char>(kWritten.size());
    const std::string code = {
        '\xB4', '\x3C',               // 100  mov ah,3Ch      ; create a file
        '\x31', '\xC9',               // 102  xor cx,cx       ; with no attributes
        '\xBA', '\x25', '\x01',       // 104  mov dx,0125h    ; named at `name`
        '\xCD', '\x21',               // 107  int 21h
        '\x72', '\x15',               // 109  jc 0120h        ; not made: ERRORLEVEL 1
        '\x89', '\xC3',               // 10B  mov bx,ax       ; the handle
        '\xB4', '\x40',               // 10D  mov ah,40h      ; write to it
        '\xB9', text_length, '\x00',  // 10F  mov cx,length
        '\xBA', '\x2D', '\x01',       // 112  mov dx,012Dh    ; from `text`
        '\xCD', '\x21',               // 115  int 21h
        '\xB4', '\x3E',               // 117  mov ah,3Eh      ; close the handle
        '\xCD', '\x21',               // 119  int 21h
        '\xB8', '\x03', '\x4C',       // 11B  mov ax,4C03h    ; end with ERRORLEVEL 3
        '\xCD', '\x21',               // 11E  int 21h
        '\xB8', '\x01', '\x4C',       // 120  mov ax,4C01h    ; end with ERRORLEVEL 1
        '\xCD', '\x21',               // 123  int 21h
    };
    return code + name + kWritten;    // 125 name, 12D text
}

// The DOSBox the system finds: the first "dosbox" on the PATH.
std::string find_dosbox() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/dosbox";
        struct stat st {};
        if (end > start && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

const std::string kPastTitle = "key Enter Enter\n";
const std::string kMenuShown = "expect 8 16 \"Quorvik Version 4.0\"\nexpect 9 16 \"BASIC\"\n";

class DosBoxTest : public ::testing::Test {
protected:
    DosBoxTest() {
        fs::create_directories(drive / "DOS");
        fs::create_directories(drive / "VRN4");
        fs::create_directories(other);
        // The sample entries: BASIC in C:\DOS, the .COM itself; VRN4 in C:\VRN4, a batch file
        // that calls it, spelt in lower case as a host file may be.
        write_file(drive / "DOS" / "BASIC.COM", make_com());
        write_file(drive / "VRN4" / "make.com", make_com());
        write_file(drive / "VRN4" / "vrn4.bat", "@echo off\r\nMAKE\r\n");
    }

    RunResult run(const std::string& script, std::map<std::string, std::string> env = {}) {
        RunOptions o;
        o.child_log = true;
        o.environment = std::move(env);
        o.environment["TESSARO_DRIVES"] = "C=" + drive.string() + ";D=" + other.string();
        return place.run(script, o);
    }

    RunPlace place;
    const fs::path drive = place.directory();  // C:, the menu's own directory at its root
    const fs::path other = place.root() / "d";
};

TEST_F(DosBoxTest, TheSampleEntriesRunTheirDosProgramsAndGiveTheirExitCode) {
    ASSERT_FALSE(find_dosbox().empty()) << "dosbox is not installed (tools/deps.sh installs it)";
    const RunResult r = run(kPastTitle + kMenuShown +
                            "key Enter\ntick 3\nscreen\nkey x\ntick 3\n" + kMenuShown +
                            "key Down\nkey Enter\ntick 3\nscreen\nkey x\ntick 3\n" + kMenuShown);
    ASSERT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_TRUE(r.err.empty()) << r.err;

    // Each program made its file in its entry's directory, and ended with ERRORLEVEL 3.
    EXPECT_EQ(slurp(drive / "VRN4" / "OUT.TXT"), kWritten);
    EXPECT_EQ(slurp(drive / "DOS" / "OUT.TXT"), kWritten);
    std::size_t notices = 0;
    for (std::size_t at = 0; (at = r.out.find("The program ended: exit status 3. Press any key", at)) !=
                             std::string::npos;
         ++at)
        ++notices;
    EXPECT_EQ(notices, 2u) << r.out;

    std::vector<ChildRecord> runs;
    ASSERT_TRUE(parse_child_log(r.child_log, runs)) << r.child_log;
    ASSERT_EQ(runs.size(), 2u) << r.child_log;
    struct Want {
        const char* command;
        const char* directory;
        int memory;
    };
    const Want wants[] = {{"vrn4.bat", "C:\\VRN4", 0}, {"BASIC.COM", "C:\\DOS", 256}};
    for (std::size_t i = 0; i < 2; ++i) {
        const ChildRecord& rec = runs[i];
        EXPECT_EQ(rec.command, wants[i].command);
        EXPECT_EQ(rec.directory, wants[i].directory);
        EXPECT_EQ(rec.memory, wants[i].memory);
        EXPECT_EQ(rec.exit, "3") << rec.output;
        EXPECT_EQ(rec.program.rfind(find_dosbox() + " ", 0), 0u) << rec.program;
        EXPECT_EQ(rec.drives, (std::vector<std::string>{"C: " + drive.string(), "D: " + other.string()}));
        for (const char* hidden : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"})
            EXPECT_NE(std::find(rec.environment.begin(), rec.environment.end(), hidden),
                      rec.environment.end())
                << hidden;
    }
    // DOSBox's files went with each run.
    const std::string conf = runs[0].program.substr(runs[0].program.find("-conf ") + 6);
    EXPECT_FALSE(fs::exists(fs::path(conf.substr(0, conf.find(' '))).parent_path())) << conf;
}

TEST_F(DosBoxTest, WithoutDosBoxTheEntrySaysWhatToInstallAndRunsNothing) {
    const std::map<std::string, std::string> missing[] = {
        {{"TESSARO_DOSBOX", "/nonexistent/dosbox"}},
        {{"PATH", place.root().string()}},  // no dosbox on it, and no shell either
    };
    for (const auto& env : missing) {
        const RunResult r = run(kPastTitle + kMenuShown + "key Down\nkey Enter\ntick 3\n" +
                                    "expect 12 24 \"Loading Program Please Wait.....\"\n"
                                    "expect 14 0 \"C:\\\\DOS\\\\BASIC.COM is a DOS program; install the "
                                    "dosbox package to run it\"\n"
                                    "expect 15 0 \"Press any key to return to Tessaro.\"\n"
                                    "key x\ntick 3\n" + kMenuShown,
                                env);
        EXPECT_EQ(r.status, 0) << env.begin()->first << ": " << r.err << r.dump;
        EXPECT_EQ(r.child_log, "") << env.begin()->first;
        EXPECT_FALSE(fs::exists(drive / "DOS" / "OUT.TXT")) << env.begin()->first;
    }
}

TEST_F(DosBoxTest, SwitchedOffDosProgramsGoToTheHostsCommandProcessor) {
    const RunResult r = run(kPastTitle + kMenuShown + "key Down\nkey Enter\ntick 3\nkey x\ntick 3\n" +
                                kMenuShown,
                            {{"TESSARO_DOSBOX", "off"}, {"SHELL", "/bin/sh"}});
    ASSERT_EQ(r.status, 0) << r.err << r.dump;
    std::vector<ChildRecord> runs;
    ASSERT_TRUE(parse_child_log(r.child_log, runs)) << r.child_log;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].command, "BASIC");
    EXPECT_EQ(runs[0].program, "");
    EXPECT_EQ(runs[0].exit, "127");
    EXPECT_FALSE(fs::exists(drive / "DOS" / "OUT.TXT"));
}

}  // namespace
}  // namespace tessaro::e2e
