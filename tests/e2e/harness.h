// Runs the tessaro binary headless on a script, in a fresh temporary directory, and collects
// what the run left: exit status, standard output and error, the screen dump, the child log.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessaro::e2e {

struct RunOptions {
    std::string clock = "1989-12-19T09:05:00";
    std::vector<std::string> extra_args;                // after the standard ones
    std::map<std::string, std::string> environment;     // added to the test's own
    bool child_log = false;                             // pass --child-log
    bool from_stdin = false;                            // feed the script as `--script -`
    int timeout_seconds = 60;                           // the run is killed after this
};

struct RunResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it
    std::string out, err;
    std::string dump;       // the screen as UTF-8 rows
    std::string child_log;  // empty unless asked for

    std::vector<std::string> dump_rows() const;
    // The dump's row (empty when it has no such row).
    std::string row(int n) const;
    bool dump_contains(const std::string& text) const;
};

// A fresh temporary directory for runs. Its `run/` folder is the system's current directory,
// kept across the runs made here (a second start sees what the first left); each run's
// script, dump, output and child log lie beside it, out of the system's sight.
class RunPlace {
public:
    RunPlace();
    // The system's current directory.
    const std::filesystem::path& directory() const { return run_; }
    // A file of the runs' own beside the run directory ("dump.txt", "stdout", "stderr",
    // "child.log", "script.txt").
    std::filesystem::path file(const std::string& name) const { return root_ / name; }
    const std::filesystem::path& root() const { return root_.path(); }
    // Leaves everything in place when the object goes, for a look after a failure.
    void keep() { root_.keep(); }

    RunResult run(const std::string& script, const RunOptions& options = {}) const;
    // The binary with arbitrary arguments (no script), for option handling tests.
    RunResult run_arguments(const std::vector<std::string>& args, int timeout_seconds = 30) const;

private:
    test_support::TempDir root_{"tessaro-e2e"};
    std::filesystem::path run_;
};

// A run in a place of its own, removed afterwards.
RunResult run_script(const std::string& script, const RunOptions& options = {});
RunResult run_binary(const std::vector<std::string>& args, int timeout_seconds = 30);

// Runs `argv` (the program first) in `directory` with standard input from `stdin_path` and
// standard output and error to the given files, the environment added to the test's own, in
// a session of its own (no controlling terminal); killed after `timeout_seconds`. Gives the
// exit status, or 128 + the signal that ended it.
int run_program(const std::filesystem::path& directory, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& environment, int timeout_seconds,
                const std::filesystem::path& stdin_path, const std::filesystem::path& stdout_path,
                const std::filesystem::path& stderr_path);

// One record of the child log.
struct ChildRecord {
    int number = 0;
    std::string command, directory, host_directory;
    int memory = 0;
    std::vector<std::string> environment;
    std::string program;              // a program started directly (DOSBox), empty otherwise
    std::vector<std::string> drives;  // "C: /host" for each drive a DOS program saw
    std::string exit;  // "0", "signal 9", "not run"
    std::string output;
};
// False when the text is not a well-formed child log.
bool parse_child_log(const std::string& text, std::vector<ChildRecord>& out);

}  // namespace tessaro::e2e
