#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tessaro::pc {
namespace {

ChildResult run(const std::string& line, std::vector<std::pair<std::string, std::string>> env = {},
                std::string dir = {}) {
    ChildRequest r;
    r.command_line = line;
    r.environment = std::move(env);
    r.host_directory = std::move(dir);
    return run_child_process(r, true);
}

// The command processor is chosen from these; each test starts without them.
class Process : public ::testing::Test {
protected:
    test_support::ScopedEnv comspec_{"COMSPEC"};
    test_support::ScopedEnv shell_{"SHELL"};
};

TEST_F(Process, ExitStatusAndSignal) {
    struct Case {
        const char* line;
        int exit_status;
        int signal;
    };
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"kill -TERM $$", -1, SIGTERM},
        {"kill -INT $$", -1, SIGINT},  // our own dispositions do not reach the child
        {"no-such-command-here 2>/dev/null", 127, 0},
    };
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &old);
    for (const auto& c : cases) {
        ChildResult r = run(c.line);
        EXPECT_TRUE(r.ran) << c.line;
        EXPECT_EQ(r.exit_status, c.exit_status) << c.line;
        EXPECT_EQ(r.signal, c.signal) << c.line;
    }
    sigaction(SIGINT, &old, nullptr);
}

TEST_F(Process, BlockedSignalsAreNotInherited) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old);
    ChildResult r = run("kill -USR1 $$; exit 0");
    sigprocmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(r.signal, SIGUSR1);
}

TEST_F(Process, EnvironmentDirectoryAndCapture) {
    ChildResult r = run("printf '%s|%s' \"$TESSARO_X\" \"$PATH_TEST\"",
                        {{"TESSARO_X", "hello world"}, {"PATH_TEST", "a;b"}});
    EXPECT_EQ(r.output, "hello world|a;b");
    setenv("TESSARO_REPLACED", "old", 1);
    r = run("printf %s \"$TESSARO_REPLACED\"", {{"TESSARO_REPLACED", "new"}});
    EXPECT_EQ(r.output, "new");
    unsetenv("TESSARO_REPLACED");
    r = run("pwd", {}, "/tmp");
    EXPECT_EQ(r.output, "/tmp\n");
    r = run("echo out; echo err >&2");
    EXPECT_EQ(r.output, "out\nerr\n");
    r = run("cat; echo done");  // standard input is empty, not the terminal
    EXPECT_EQ(r.output, "done\n");
    // The command line reaches the shell as one argument, with its metacharacters.
    r = run("set -- a 'b c'; echo $#");
    EXPECT_EQ(r.output, "2\n");
}

// A program with a window of its own writes its messages into a file, not over the screen;
// the file holds only this run's, and capture (headless) still takes them instead.
TEST_F(Process, OutputIntoAFileInsteadOfTheTerminal) {
    test_support::TempDir dir{"tessaro-output"};
    const std::string file = dir.file("out.log");
    {
        std::ofstream old(file);
        old << "an earlier run's messages\n";
    }
    ChildRequest r;
    r.command_line = "echo banner; echo complaint >&2; exit 4";
    r.output_file = file;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ChildResult done = run_child_process(r, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(done.exit_status, 4);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "banner\ncomplaint\n");
    const ChildResult captured = run_child_process(r, true);
    EXPECT_EQ(captured.output, "banner\ncomplaint\n");
}

TEST_F(Process, MissingDirectoryMeansNotRun) {
    ChildResult r = run("true", {}, "/no/such/directory");
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.exit_status, -1);
    EXPECT_NE(r.output.find("No such file"), std::string::npos);
}

TEST_F(Process, InteractiveShellWithoutInputEnds) {
    ChildRequest req;
    ChildResult r = run_child_process(req, true);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Process, CommandProcessorChoice) {
    const test_support::TempDir scratch("tessaro-proc");
    const std::string dir = scratch.string();
    const std::string exe = dir + "/myshell", plain = dir + "/notexec";
    std::ofstream(exe) << "#!/bin/sh\nexit 0\n";
    std::ofstream(plain) << "";
    ::chmod(exe.c_str(), 0755);
    ::chmod(plain.c_str(), 0644);
    struct Case {
        const char* comspec;
        const char* shell;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/bin/sh"},
        {exe.c_str(), "/bin/sh", exe},
        {plain.c_str(), exe.c_str(), exe},
        {"C:\\COMMAND.COM", nullptr, "/bin/sh"},
        {nullptr, dir.c_str(), "/bin/sh"},  // a directory is no program
    };
    for (const auto& c : cases) {
        comspec_.set(c.comspec);
        shell_.set(c.shell);
        EXPECT_EQ(command_processor(), c.expected);
    }
}

}  // namespace
}  // namespace tessaro::pc

namespace tessaro::pc {
namespace {

TEST_F(Process, AProgramStartedDirectlyGetsItsArgumentsAsTheyAre) {
    ChildRequest r;
    r.program = {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME;x", "&"};
    r.command_line = "what the record shows";
    const ChildResult result = run_child_process(r, true);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "a b|$HOME;x|&|");
    r.program = {"/nonexistent/dosbox"};
    EXPECT_FALSE(run_child_process(r, true).ran);
}

TEST_F(Process, TheStatusAProgramLeavesInItsFileIsTheOneReported) {
    test_support::TempDir dir("tessaro-status");
    const std::string status = dir.file("STATUS.TXT");
    struct Case {
        const char* script;  // run with $1 the status file
        int exit_status;
        int signal;
    };
    const Case cases[] = {
        {"printf '3\\r\\n' > \"$1\"", 3, 0},
        {"printf '255 ' > \"$1\"; exit 1", 255, 0},
        {"exit 4", 4, 0},                          // no file: its own status
        {"printf 'oops' > \"$1\"; exit 5", 5, 0},  // no number in it
        {"printf '7' > \"$1\"; kill -TERM $$", -1, SIGTERM},  // a signal stays a signal
    };
    for (const Case& c : cases) {
        std::filesystem::remove(status);
        ChildRequest r;
        r.program = {"/bin/sh", "-c", c.script, "sh", status};
        r.status_file = status;
        const ChildResult result = run_child_process(r, true);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
    }
}

TEST(StatusInFile, ADecimalNumberFromNoughtTo255) {
    test_support::TempDir dir("tessaro-status");
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},        {"3\r\n", 3},      {"  42 \r\n", 42}, {"255", 255}, {"256", std::nullopt},
        {"", std::nullopt}, {"x3", std::nullopt}, {"12ab", 12}, {"-1", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        std::ofstream(dir.file("S"), std::ios::trunc) << text;
        EXPECT_EQ(status_in_file(dir.file("S")), want) << text;
    }
    EXPECT_EQ(status_in_file(dir.file("missing")), std::nullopt);
}

TEST(FindExecutable, OnThePathOrAsNamed) {
    test_support::TempDir dir("tessaro-path");
    std::ofstream(dir.file("tool")) << "#!/bin/sh\n";
    ::chmod(dir.file("tool").c_str(), 0755);
    std::ofstream(dir.file("data")) << "x";
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string path = "/nonexistent:" + dir.string();
    EXPECT_EQ(find_executable("tool", path.c_str()), dir.file("tool"));
    EXPECT_EQ(find_executable("data", path.c_str()), "");
    EXPECT_EQ(find_executable("sub", path.c_str()), "");
    EXPECT_EQ(find_executable("tool", "/nonexistent"), "");
    EXPECT_EQ(find_executable(dir.file("tool"), "/nonexistent"), dir.file("tool"));
    EXPECT_EQ(find_executable("", path.c_str()), "");
}

TEST(ProcessEnd, DescribedInWords) {
    struct Case {
        ChildResult result;
        const char* words;
    };
    const Case cases[] = {
        {{true, 0, 0, {}}, ""},
        {{true, 127, 0, {}}, "exit status 127"},
        {{true, -1, 9, {}}, "killed by signal 9 (Killed)"},
        {{false, -1, 0, {}}, "could not be started"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_end(c.result), c.words);
}

// A program handed the terminal runs in a process group of its own, so that a signal meant
// for it (Ctrl-C, or ours passed on) reaches it and what it started, not us.
TEST(ProcessHandover, TheProgramHasAGroupOfItsOwn) {
    ChildRequest r;
    r.command_line = "read -r _ _ _ _ group _ < /proc/$$/stat; echo \"$$ $group\"";
    TerminalHandover handover;  // no terminal here
    const ChildResult result = run_child_process(r, true, &handover);
    ASSERT_EQ(result.exit_status, 0) << result.output;
    long pid = 0, group = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "%ld %ld", &pid, &group), 2) << result.output;
    EXPECT_EQ(pid, group);
    EXPECT_NE(group, static_cast<long>(::getpgrp()));
    EXPECT_EQ(running_child_group(), 0);
}

// Processes of a group that still run (zombies left for the system to collect do not count).
int live_members(int group) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z')
            ++n;
    }
    return n;
}

// Ending while a program runs: the program gets the signal; one that ignores it is killed
// after the grace time. Either way nothing of it is left running.
TEST(ProcessHandover, EndingPassesTheSignalOnAndKillsWhatStays) {
    struct Case {
        const char* line;
        int signal;  // how it should end
    };
    const Case cases[] = {{"exec sleep 30", SIGTERM}, {"trap '' TERM; sleep 30 & wait; sleep 30", SIGKILL}};
    for (const Case& c : cases) {
        ChildRequest r;
        r.command_line = c.line;
        TerminalHandover handover;
        ChildResult result;
        std::thread waiter([&] { result = run_child_process(r, true, &handover); });
        while (running_child_group() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int group = running_child_group();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it set its trap
        end_running_child(SIGTERM, 300);
        waiter.join();
        EXPECT_EQ(running_child_group(), 0) << c.line;
        // The group's leader was collected by the ending; no member of the group is left once
        // the system has collected what the leader had started.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = live_members(group) == 0;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << c.line;
    }
}

}  // namespace
}  // namespace tessaro::pc
