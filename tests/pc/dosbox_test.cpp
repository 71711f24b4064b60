// DOS programs in DOSBox: whether and how DOSBox starts, what its configuration and batch
// file say, what is refused before anything runs, and the run's private directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/dosbox.h"
#include "pc/private_directory.h"
#include "support/file_text.h"
#include "support/quiet_console.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/virtual_pc.h"

namespace tessaro::pc {
namespace {

namespace fs = std::filesystem;

// Splits at newlines and drops one carriage return at the end of each line, so text with DOS and
// with Unix line ends compares alike: "a\r\nb\n" gives "a" and "b", with no empty line after the
// last newline. A test of the line ends themselves has to look at the raw text instead.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Pads with blanks to the 80 columns of a row. The resize would also cut a longer text, so what is
// passed in must fit in 80 characters.
std::string platform_row(std::string text) {
    text.resize(80, ' ');
    return text;
}

TEST(DosBoxStart, FromTheSettingTheInstallationAndTheDisplay) {
    struct Case {
        bool off, installed, headless, display;
        DosBoxStart start;
    };
    // The rows fix an order of precedence: the setting wins even where nothing is installed, a
    // missing installation comes before the questions of headless and display, and the display
    // decides only for a run that is not headless.
    const Case cases[] = {
        {true, true, false, true, DosBoxStart::Off},
        {true, false, true, false, DosBoxStart::Off},
        {false, false, true, true, DosBoxStart::NotInstalled},
        {false, false, false, false, DosBoxStart::NotInstalled},
        {false, true, true, false, DosBoxStart::Hidden},   // headless never needs a display
        {false, true, true, true, DosBoxStart::Hidden},
        {false, true, false, true, DosBoxStart::Shown},    // a window, or a terminal on a desktop
        {false, true, false, false, DosBoxStart::NoDisplay},  // a terminal over SSH
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosbox_start(c.off, c.installed, c.headless, c.display), c.start)
            << c.off << c.installed << c.headless << c.display;
}

TEST(DosBoxStart, NoticesNameTheProgramAndWhatIsMissing) {
    EXPECT_EQ(dosbox_notice(DosBoxStart::NoDisplay, "C:\\VRN4\\VRN4.EXE"),
              "C:\\VRN4\\VRN4.EXE is a DOS program and needs a display to run in DOSBox");
    EXPECT_EQ(dosbox_notice(DosBoxStart::NotInstalled, "C:\\VRN4\\VRN4.EXE"),
              "C:\\VRN4\\VRN4.EXE is a DOS program; install the dosbox package to run it");
    // An empty notice means there is nothing to tell the user, so a start that goes ahead and one
    // switched off both give none.
    for (DosBoxStart s : {DosBoxStart::Hidden, DosBoxStart::Shown, DosBoxStart::Off})
        EXPECT_EQ(dosbox_notice(s, "C:\\X.COM"), "");
}

TEST(DosBoxStart, DisplayFromAnyOfTheThreeVariables) {
    // A null pointer is an unset variable, and an empty value counts the same. One variable with
    // text in it is enough, whichever of the three it is.
    EXPECT_FALSE(display_present(nullptr, nullptr, nullptr));
    EXPECT_FALSE(display_present("", "", ""));
    EXPECT_TRUE(display_present(":0", nullptr, nullptr));
    EXPECT_TRUE(display_present(nullptr, "wayland-0", nullptr));
    EXPECT_TRUE(display_present(nullptr, nullptr, "dummy"));
}

TEST(DosBoxProgram, TheSettingNamesItOrSwitchesItOff) {
    test_support::TempDir bin("tessaro-dosbox-bin");
    for (const char* name : {"dosbox", "dosbox-x"}) {
        const std::string path = bin.file(name);
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before chmod adds the execute bits that a newly written file lacks.
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), 0755);
    }
    std::ofstream(bin.file("plain")) << "not executable\n";
    // The first directory does not exist, so a lookup succeeds only if it goes on to the next
    // entry of the search path.
    const std::string search = "/nonexistent:" + bin.string();
    // Kept in a variable because the table below stores only its c_str() pointer, which must stay
    // valid while the cases run.
    const std::string named = bin.file("dosbox-x");
    struct Case {
        const char* setting;
        bool off;
        std::string path;
    };
    // Unset and empty both fall back to the name "dosbox". A bare name is looked up along the
    // search path, while one with a slash is taken as the path itself. Switched off and not found
    // both leave the path empty, so only the off flag tells them apart.
    const Case cases[] = {
        {nullptr, false, bin.file("dosbox")},
        {"", false, bin.file("dosbox")},
        {"dosbox-x", false, bin.file("dosbox-x")},
        {"off", true, ""},
        {"OFF", true, ""},
        {"no-such-dosbox", false, ""},
        {"plain", false, ""},  // found but not executable
        {"/nonexistent/dosbox", false, ""},
        {named.c_str(), false, named},
    };
    for (const Case& c : cases) {
        const DosBoxProgram p = dosbox_program(c.setting, search.c_str());
        EXPECT_EQ(p.off, c.off) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(p.path, c.path) << (c.setting ? c.setting : "(unset)");
    }
    EXPECT_EQ(dosbox_program(nullptr, "/nonexistent").path, "");
}

// When DOSBox ends before its program reports back, the user reads how it ended and the last
// of what it said, one line a row, without the control characters a terminal would act on.
TEST(DosBoxFailure, SaysHowDosBoxEndedAndWhatItSaidLast) {
    test_support::TempDir dir{"tessaro-dosbox-log"};
    const std::string log = dir.file("dosbox.log");
    std::string text;
    for (int i = 1; i <= 9; ++i) text += "line " + std::to_string(i) + "\n\n";
    text += "Exit to error: \x1b[31mno video mode\x1b[0m\r\n";
    test_support::write_file(log, text);
    const std::vector<std::string> said = last_lines(log, 3);
    // Each escape character becomes one blank and the rest of its sequence stays as text, which is
    // why two blanks stand before "[31m". The carriage return at the end is dropped.
    ASSERT_EQ(said, (std::vector<std::string>{"line 8", "line 9", "Exit to error:  [31mno video mode [0m"}));
    EXPECT_TRUE(last_lines(dir.file("missing.log"), 3).empty());
    EXPECT_TRUE(last_lines(dir.string(), 3).empty()) << "a directory is no log";
    const std::string notice = dosbox_failure("exit status 1", said);
    // Each row but the last is padded to 80 columns and the last is left as it is. With the
    // heading and three lines that is 3 * 80 + 37 = 277 characters, and 277 % 80 gives back the 37
    // of the last line, which therefore starts at 240.
    ASSERT_EQ(notice.size() % 80, said.back().size());
    EXPECT_EQ(notice.substr(0, 80), platform_row("DOSBox ended before its program did (exit status 1). It said:"));
    EXPECT_EQ(notice.substr(80, 80), platform_row("line 8"));
    EXPECT_EQ(notice.substr(240), said.back());
    // With no status and no output, both the parentheses and "It said:" are left out.
    EXPECT_EQ(dosbox_failure("", {}), "DOSBox ended before its program did.");
}

TEST(DosBoxPlan, MemorySizeOnlyBeyondConventionalMemory) {
    // Kilobytes become whole megabytes, rounded up: 1024 gives 1, 1025 gives 2 and 9999 gives 10.
    // Up to and including 640 the answer is 0, so 641 is the first size to give a megabyte.
    const std::pair<int, int> cases[] = {{0, 0},     {256, 0},   {640, 0},  {641, 1},
                                         {1024, 1},  {1025, 2},  {4096, 4}, {9999, 10}};
    for (const auto& [kb, mb] : cases) EXPECT_EQ(dosbox_memsize(kb), mb) << kb;
}

TEST(DosBoxPlan, ThePrivateDriveIsALetterNoDriveHas) {
    // The search starts at Y and goes down, so with Y mapped the answer is X.
    EXPECT_EQ(private_drive_letter({}), 'Y');
    EXPECT_EQ(private_drive_letter({{'C', "/"}, {'Y', "/y"}}), 'X');
    DriveMap all;
    // Z is left unmapped on purpose: the answer is still 0, which shows that Z is not offered even
    // when it is the only free letter.
    for (char l = 'A'; l <= 'Y'; ++l) all[l] = "/";
    EXPECT_EQ(private_drive_letter(all), 0);
    all.erase('B');
    EXPECT_EQ(private_drive_letter(all), 'B');
}

// Builds a plan that is accepted as it stands, so a test that changes one thing knows what its
// result comes from. Drive D has a blank in its host directory, which the mount line has to carry
// inside quotes.
DosBoxPlan plan_of(std::string path, std::string arguments = "",
                   ProgramKind kind = ProgramKind::Program) {
    DosBoxPlan plan;
    plan.drives = {{'C', "/home/me"}, {'D', "/srv/old tools"}};
    plan.drive = 'C';
    // Written without a drive or a leading backslash. An empty string is the root directory, for
    // which the configuration says "cd \".
    plan.directory = "VRN4";
    plan.program.kind = kind;
    plan.program.path = std::move(path);
    plan.program.arguments = std::move(arguments);
    plan.private_drive = 'Y';
    plan.private_directory = "/tmp/tessaro-dosbox-Ab12Cd";
    return plan;
}

TEST(DosBoxPlan, RefusesWhatABatchFileOrAMountWouldActOn) {
    struct Case {
        const char* what;
        DosBoxPlan plan;
        const char* refusal;  // what the notice says after "... was not started: "; "" for none
    };
    // The plan is taken by value, so each row of the table edits a copy of its own and one row
    // cannot affect another.
    auto with = [](DosBoxPlan p, auto change) {
        change(p);
        return p;
    };
    // A refusal names only the offending part: "VRN4\Accounts2024" is refused for "Accounts2024",
    // whose 12 letters exceed 8. The component ".." passes although it is no 8.3 name. A quote is
    // accepted among the arguments but refused in a host directory, because the mount line puts
    // that directory between quotes.
    const Case cases[] = {
        {"a plain program", plan_of("VRN4.EXE", "/X DATA.DBF"), ""},
        {"a path with a drive and ..", plan_of("D:\\..\\BIN\\ZIP.EXE", "-r A:"), ""},
        {"a quote in an argument is DOS's own", plan_of("X.COM", "\"A B\""), ""},
        {"an ampersand", plan_of("X.COM", "A&DEL *.*"),
         "its command holds \"&\", which a DOS batch file would act on"},
        {"a pipe", plan_of("X.COM", "A|B"), "its command holds \"|\", which a DOS batch file would act on"},
        {"redirection", plan_of("X.COM", ">NUL"),
         "its command holds \">\", which a DOS batch file would act on"},
        {"input redirection", plan_of("X.COM", "<IN"),
         "its command holds \"<\", which a DOS batch file would act on"},
        {"a variable", plan_of("X.COM", "%PATH%"),
         "its command holds \"%\", which a DOS batch file would act on"},
        {"a new line", plan_of("X.COM", "A\nDEL *.*"),
         "its command holds the control character 0Ah, which a DOS batch file would act on"},
        {"a long program name", plan_of("LONGPROGRAM.EXE"),
         "DOSBox cannot reach \"LONGPROGRAM.EXE\", which is not a DOS name (8 letters, a dot, 3)"},
        {"a long extension", plan_of("X.EXEC"),
         "DOSBox cannot reach \"X.EXEC\", which is not a DOS name (8 letters, a dot, 3)"},
        {"a blank in the directory", with(plan_of("X.COM"), [](DosBoxPlan& p) { p.directory = "OLD TOOLS"; }),
         "DOSBox cannot enter \"OLD TOOLS\", which is not a DOS name (8 letters, a dot, 3)"},
        {"a long directory deeper down",
         with(plan_of("X.COM"), [](DosBoxPlan& p) { p.directory = "VRN4\\Accounts2024"; }),
         "DOSBox cannot enter \"Accounts2024\", which is not a DOS name (8 letters, a dot, 3)"},
        {"a percent sign in the directory",
         with(plan_of("X.COM"), [](DosBoxPlan& p) { p.directory = "A%B"; }),
         "DOSBox cannot enter \"A%B\", which is not a DOS name (8 letters, a dot, 3)"},
        {"a quote in a drive's host directory",
         with(plan_of("X.COM"), [](DosBoxPlan& p) { p.drives.emplace_back('E', "/mnt/a\"b"); }),
         "drive E: is /mnt/a\"b, whose name holds \"\"\", which DOSBox cannot mount"},
        {"a new line in a drive's host directory",
         with(plan_of("X.COM"), [](DosBoxPlan& p) { p.drives.emplace_back('E', "/mnt/a\nb"); }),
         "drive E: is /mnt/a\nb, whose name holds the control character 0Ah, which DOSBox cannot mount"},
        {"no letter left", with(plan_of("X.COM"), [](DosBoxPlan& p) { p.private_drive = 0; }),
         "every drive letter is mapped, and DOSBox needs one for its own files"},
        {"the prompt has no program to check", plan_of("", "", ProgramKind::Prompt), ""},
    };
    for (const Case& c : cases) {
        const std::string got = plan_refusal(c.plan, "C:\\VRN4\\X.COM");
        // An accepted plan must give a wholly empty string, not the prefix with nothing after it,
        // so the first character of the refusal decides which is expected. The program name in the
        // prefix is the one passed to plan_refusal, whatever path the plan holds.
        const std::string want =
            *c.refusal ? std::string("C:\\VRN4\\X.COM was not started: ") + c.refusal : "";
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(DosBoxConfiguration, MountsEveryDriveEntersTheDirectoryAndCallsTheBatch) {
    DosBoxPlan plan = plan_of("VRN4.EXE", "/X");
    plan.directory = "VRN4\\DATA";
    plan.drive = 'D';
    plan.memory_kb = 2048;
    const std::vector<std::string> lines = lines_of(dosbox_configuration(plan));
    // The order matters: drives must be mounted before one is made current, the drive must be
    // current before its directory is entered, and Y: must exist before RUN.BAT is called from it.
    // Without "call", DOS would not come back from the batch file and "exit" would never be
    // reached.
    const std::vector<std::string> autoexec = {
        "[autoexec]",
        "@echo off",
        "mount C \"/home/me\" >NUL",
        "mount D \"/srv/old tools\" >NUL",
        "mount Y \"/tmp/tessaro-dosbox-Ab12Cd\" >NUL",
        "D:",
        "cd \\VRN4\\DATA",
        "call Y:\\RUN.BAT",
        "exit",
    };
    const auto at = std::find(lines.begin(), lines.end(), "[autoexec]");
    ASSERT_NE(at, lines.end());
    // The comparison runs to the end of the configuration, so anything written after the
    // [autoexec] lines would fail here.
    EXPECT_EQ(std::vector<std::string>(at, lines.end()), autoexec);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "memsize=2"), lines.end());
    // Shown, DOSBox keeps its own video and sound.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "nosound=true"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "output=surface"), lines.end());
}

TEST(DosBoxConfiguration, HiddenRunsHaveNoSoundAndNoWindowOfTheirOwn) {
    DosBoxPlan plan = plan_of("X.COM");
    plan.hidden = true;
    const std::vector<std::string> lines = lines_of(dosbox_configuration(plan));
    for (const char* want : {"[sdl]", "output=surface", "[mixer]", "nosound=true", "mididevice=none"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
    // Conventional memory asked for: DOSBox's own memory size stands.
    EXPECT_EQ(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("memsize", 0) == 0; }),
              lines.end());
}

TEST(DosBoxConfiguration, ThePromptStaysUntilExitExceptHeadless) {
    DosBoxPlan plan = plan_of("", "", ProgramKind::Prompt);
    plan.directory = "";
    std::vector<std::string> lines = lines_of(dosbox_configuration(plan));
    ASSERT_GE(lines.size(), 2u);
    // A shown prompt has no "exit" after these two lines, so DOSBox stays open until the user
    // types it.
    EXPECT_EQ(lines[lines.size() - 2], "cd \\");
    EXPECT_EQ(lines.back(), "echo Type EXIT to return to Tessaro.");
    // There is no program whose exit code would have to be written down, so the prompt gets no
    // batch file.
    EXPECT_EQ(dosbox_batch(plan), "");
    // Nobody could type EXIT into a hidden prompt, so the configuration has to end it.
    plan.hidden = true;
    lines = lines_of(dosbox_configuration(plan));
    EXPECT_EQ(lines.back(), "exit");
}

// What the batch file leaves in the status file for an exit code, the IF ERRORLEVEL chain
// followed as DOS follows it (each IF holds for the code and every code above).
struct BatchOutcome {
    // The line that is not a label, a jump, an echo or the opening "@echo off". It stays empty if
    // the batch file runs no program.
    std::string program_line;
    std::vector<std::string> written;  // "N >Y:\STATUS.TXT" for each echo that ran
};
// Knows only the few commands such a batch file needs and takes any other line for the program.
// Nothing is really run: the code passed in is the ERRORLEVEL for the whole walk.
BatchOutcome follow(const std::string& batch, int code) {
    const std::vector<std::string> lines = lines_of(batch);
    BatchOutcome out;
    // Labels are collected before the walk, so that a goto can jump forward to a line not yet
    // reached.
    std::map<std::string, std::size_t> labels;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == ':') labels[lines[i].substr(1)] = i;
    // The step limit ends a batch file whose jumps form a circle, so that it shows up as a wrong
    // result and not as a test that hangs.
    for (std::size_t i = 0, steps = 0; i < lines.size() && steps < 10000; ++i, ++steps) {
        std::string l = lines[i];
        if (l.empty() || l == "@echo off" || l[0] == ':') continue;
        if (l.rfind("if errorlevel ", 0) == 0) {
            // "if errorlevel " is 14 characters long, so what remains is the number, "goto" and
            // the label. When the condition holds, the line is rewritten as a plain goto and
            // handled by the next branch.
            std::istringstream in(l.substr(14));
            int n = 0;
            std::string go, label;
            in >> n >> go >> label;
            // For code 99, "if errorlevel 100" is passed over while "if errorlevel 9" holds.
            if (code < n) continue;
            l = go + " " + label;
        }
        if (l.rfind("goto ", 0) == 0) {
            const auto it = labels.find(l.substr(5));
            if (it == labels.end()) {
                ADD_FAILURE() << "no label for " << l;
                return out;
            }
            // The loop's own increment then moves on to the line after the label.
            i = it->second;
            continue;
        }
        if (l.rfind("echo ", 0) == 0) {
            out.written.push_back(l.substr(5));
            continue;
        }
        // A second command is reported as a failure and also replaces the first, so the caller
        // sees the later one.
        if (!out.program_line.empty()) ADD_FAILURE() << "a second command: " << l;
        out.program_line = l;
    }
    return out;
}

TEST(DosBoxBatch, WritesTheExitCodeOnceForEveryCode) {
    // The newline count below equals the number of lines only if the last line is ended too, since
    // lines_of also returns an unfinished last line.
    const std::string batch = dosbox_batch(plan_of("VRN4.EXE", "/X"));
    // DOS line ends throughout.
    EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'),
              static_cast<std::ptrdiff_t>(lines_of(batch).size()));
    // Counts newlines without a carriage return before them. A newline at position 0 is counted
    // without looking at the character before it, which does not exist.
    std::size_t bare = 0;
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (batch[i] == '\n' && (i == 0 || batch[i - 1] != '\r')) ++bare;
    EXPECT_EQ(bare, 0u);
    // The codes lie at both ends of the 0 to 255 range of a DOS exit code and where the number of
    // digits changes, the places where a chain of comparisons is most easily off by one.
    for (int code : {0, 1, 2, 3, 9, 10, 99, 100, 127, 128, 200, 254, 255}) {
        const BatchOutcome o = follow(batch, code);
        EXPECT_EQ(o.program_line, "VRN4.EXE /X") << code;
        // Stops this test before written[0] is read from an empty list. Two entries would mean
        // that the chain ran on into another echo.
        ASSERT_EQ(o.written.size(), 1u) << code;
        EXPECT_EQ(o.written[0], std::to_string(code) + " >Y:\\STATUS.TXT") << code;
    }
}

TEST(DosBoxBatch, ABatchFileIsCalledSoItsCodeComesBack) {
    // In DOS a batch file started without "call" does not return to the one that started it, so
    // the lines that write the exit code would not run. A .COM program returns by itself and is
    // named plainly.
    EXPECT_EQ(follow(dosbox_batch(plan_of("go.bat", "ONE", ProgramKind::Batch)), 3).program_line,
              "call go.bat ONE");
    EXPECT_EQ(follow(dosbox_batch(plan_of("X.COM")), 0).program_line, "X.COM");
}

TEST(PrivateDirectory, OnlyItsOwnerMayEnterAndItGoesWithItsFiles) {
    std::string path;
    {
        // The inner block ends the directory's life before the last check, which is why the path
        // is copied to a variable outside it.
        const PrivateDirectory dir("tessaro-private-test");
        ASSERT_TRUE(dir.ok());
        path = dir.path();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_TRUE(dir.write("RUN.BAT", "@echo off\r\n"));
        // The refused write must also leave the first content alone, which the next line confirms.
        EXPECT_FALSE(dir.write("RUN.BAT", "again")) << "an existing file is not written over";
        EXPECT_EQ(test_support::slurp(path + "/RUN.BAT"), "@echo off\r\n");
        ASSERT_EQ(::stat((path + "/RUN.BAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Made without write(), so the directory's removal has to take files it did not create
        // itself.
        std::ofstream(path + "/STATUS.TXT") << "3\r\n";  // what DOSBox leaves there
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(PrivateDirectory, RemovedWhenAnExceptionPassesAndByTheSignalPath) {
    std::string path;
    // Leaving the block by the exception destroys dir before the handler is entered, so the
    // directory must already be gone by the checks that follow.
    try {
        const PrivateDirectory dir("tessaro-private-test");
        path = dir.path();
        ASSERT_TRUE(dir.write("dosbox.conf", "[autoexec]\n"));
        throw std::runtime_error("the window closed");
    } catch (const std::runtime_error&) {
    }
    // An empty path does not exist either, so without this check the next one could pass without
    // having tested anything.
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path));

    // Two directories are alive at once, one with a file and one empty, so the call has to remove
    // both and not just the latest. Their destructors run afterwards, on directories that are
    // already gone.
    const PrivateDirectory a("tessaro-private-test"), b("tessaro-private-test");
    ASSERT_TRUE(a.write("RUN.BAT", "x"));
    remove_private_directories_now();
    EXPECT_FALSE(fs::exists(a.path()));
    EXPECT_FALSE(fs::exists(b.path()));
}

// A whole run up to the start of DOSBox, with a console that records what it was asked to
// run and what the run's directory held at that moment.
class RecordingConsole final : public test_support::QuietConsole {
public:
    void wait(Machine&, std::int64_t) override {}
    // Starts nothing. It finds the run's directory through the "-conf" argument, copies what the
    // tests want to see, and writes a program's exit code of 3 to the status file, apart from the
    // exit status 0 it reports for DOSBox itself.
    ChildResult run_child(Machine&, const ChildRequest& request) override {
        requests.push_back(request);
        const auto conf = std::find(request.program.begin(), request.program.end(), "-conf");
        EXPECT_NE(conf, request.program.end());
        // EXPECT_NE records a failure but goes on, so the missing argument has to be caught again
        // here before it is read. Testing for the end first keeps conf + 1 from passing it.
        if (conf == request.program.end() || conf + 1 == request.program.end()) return {};
        const std::string dir = fs::path(*(conf + 1)).parent_path().string();
        struct stat st {};
        // If stat fails the mode stays 0, which cannot match the 0700 a test expects.
        private_mode = ::stat(dir.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
        // Read now, because the directory and its files are removed before run_dos_program
        // returns.
        configuration = test_support::slurp(dir + "/dosbox.conf");
        batch = test_support::slurp(dir + "/RUN.BAT");
        // A prompt run asks for no status file, and then none is written.
        if (!request.status_file.empty()) std::ofstream(request.status_file) << "3\r\n";
        private_dir = dir;
        ChildResult r;
        r.ran = true;
        r.exit_status = 0;
        return r;
    }
    std::vector<ChildRequest> requests;
    unsigned private_mode = 0;
    std::string configuration, batch, private_dir;
};

class DosRunTest : public ::testing::Test {
protected:
    DosRunTest() {
        fs::create_directories(c_ / "WORK");
        fs::create_directories(d_.path());
        // The host name is in small letters while the tests type MAKE, make and MAKE /X, so
        // finding it depends on a lookup that ignores case and adds the extension.
        std::ofstream(c_ / "WORK" / "make.com") << "\xB4\x3C";
        // A script with no DOS extension, which must be left to the host.
        std::ofstream(c_ / "WORK" / "tool") << "#!/bin/sh\n";
        fs::current_path(c_.path());
        pc_ = std::make_unique<test_support::VirtualPc>(DriveMap{{'C', c_.string()}, {'D', d_.string()}});
        machine().attach(&console_);
        // The tests give no directory in their commands, so the C:\WORK in their expected results
        // comes from here.
        EXPECT_FALSE(machine().dos.change_directory("C:\\WORK"));
    }
    // This body runs before the members are destroyed: the machine lets go of the console, and the
    // process leaves the temporary directory before that is deleted. The error code keeps a failed
    // change from throwing out of a destructor.
    ~DosRunTest() override {
        machine().attach(nullptr);
        std::error_code ec;
        fs::current_path(old_cwd_, ec);
    }
    Machine& machine() { return *pc_->machine; }

    // Initialised before the constructor's body changes the current directory, so it holds the one
    // to go back to.
    fs::path old_cwd_ = fs::current_path();
    test_support::TempDir c_{"tessaro-dosrun-c"}, d_{"tessaro-dosrun-d"};
    // An executable that exists, so the lookup succeeds. It is never started, since
    // RecordingConsole only records the request.
    test_support::ScopedEnv dosbox_{"TESSARO_DOSBOX", "/bin/true"};
    // Declared before pc_, so it is destroyed after the machine that points to it.
    RecordingConsole console_;
    std::unique_ptr<test_support::VirtualPc> pc_;
};

TEST_F(DosRunTest, ADosProgramRunsInDosBoxWithEveryDriveAndItsExitCode) {
    // The blanks after the arguments must not reach DOSBox: the command line expected below ends
    // at "/X".
    const DosRun run = run_dos_program(machine(), "MAKE /X         ", 2048);
    ASSERT_TRUE(run.handled);
    EXPECT_EQ(run.notice, "");
    ASSERT_EQ(console_.requests.size(), 1u);
    const ChildRequest& r = console_.requests[0];
    ASSERT_GE(r.program.size(), 4u);
    EXPECT_EQ(r.program[0], "/bin/true");
    EXPECT_EQ(r.program.back(), "-exit");
    EXPECT_EQ(r.command_line, "make.com /X");
    EXPECT_EQ(fs::path(r.host_directory), c_.path() / "WORK");
    EXPECT_EQ(r.memory_kb, 2048);
    EXPECT_EQ(r.drives, (std::vector<std::string>{"C: " + c_.string(), "D: " + d_.string()}));
    // SDL's dummy drivers keep a hidden run from opening a window or a sound device, in addition
    // to what the configuration says.
    const std::vector<std::pair<std::string, std::string>> hidden = {{"SDL_VIDEODRIVER", "dummy"},
                                                                     {"SDL_AUDIODRIVER", "dummy"}};
    EXPECT_EQ(r.environment, hidden);
    EXPECT_EQ(console_.private_mode, 0700u);
    EXPECT_NE(console_.configuration.find("mount C \"" + c_.string() + "\" >NUL"), std::string::npos);
    EXPECT_NE(console_.configuration.find("mount D \"" + d_.string() + "\" >NUL"), std::string::npos);
    // The configuration has plain newlines, unlike the batch file with its DOS line ends.
    EXPECT_NE(console_.configuration.find("C:\ncd \\WORK\ncall Y:\\RUN.BAT\nexit\n"), std::string::npos)
        << console_.configuration;
    EXPECT_NE(console_.configuration.find("memsize=2"), std::string::npos);
    EXPECT_EQ(follow(console_.batch, 3).program_line, "make.com /X");
    // The run's files are gone once it is over.
    EXPECT_FALSE(console_.private_dir.empty());
    EXPECT_FALSE(fs::exists(console_.private_dir));
}

TEST_F(DosRunTest, CommandOpensDosBoxsPromptWhichEndsAtOnceHeadless) {
    const DosRun run = run_dos_program(machine(), "command", 0);
    ASSERT_TRUE(run.handled);
    ASSERT_EQ(console_.requests.size(), 1u);
    const ChildRequest& r = console_.requests[0];
    EXPECT_EQ(r.command_line, "COMMAND");
    EXPECT_EQ(r.status_file, "");
    EXPECT_EQ(console_.batch, "");
    const std::vector<std::string> lines = lines_of(console_.configuration);
    // Makes sure that end() - 3 below lies within the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"C:", "cd \\WORK", "exit"}));
}

TEST_F(DosRunTest, HostCommandsAndTheSettingOffAreNotDosBoxs) {
    for (const char* command : {"tool", "ls -l", "/bin/echo hi", "missing"}) {
        // Not handled and no notice together leave the command to the caller, even for a name that
        // exists nowhere.
        const DosRun run = run_dos_program(machine(), command, 0);
        EXPECT_FALSE(run.handled) << command;
        EXPECT_EQ(run.notice, "") << command;
    }
    // The same MAKE that runs in DOSBox otherwise is now left to the caller. A DOSBox that is
    // merely missing is different: there the command counts as handled and a notice says why
    // nothing ran.
    dosbox_.set("off");
    EXPECT_FALSE(run_dos_program(machine(), "MAKE", 0).handled);
    EXPECT_TRUE(console_.requests.empty());
}

TEST_F(DosRunTest, WithoutDosBoxNothingRunsAndTheNoticeNamesThePackage) {
    dosbox_.set("/nonexistent/dosbox");
    const DosRun run = run_dos_program(machine(), "make", 0);
    EXPECT_TRUE(run.handled);
    // The notice gives the full DOS path in capitals, although the command was "make" and the host
    // file is make.com.
    EXPECT_EQ(run.notice, "C:\\WORK\\MAKE.COM is a DOS program; install the dosbox package to run it");
    EXPECT_TRUE(console_.requests.empty());
}

TEST_F(DosRunTest, ARefusedCommandRunsNothing) {
    // The refusal must come before the console is asked for anything. Handled is true, so the
    // caller does not go on to try the command on the host, where ">" would mean redirection too.
    const DosRun run = run_dos_program(machine(), "MAKE A>B", 0);
    EXPECT_TRUE(run.handled);
    EXPECT_EQ(run.notice,
              "C:\\WORK\\MAKE.COM was not started: its command holds \">\", which a DOS batch file "
              "would act on");
    EXPECT_TRUE(console_.requests.empty());
}

}  // namespace
}  // namespace tessaro::pc
