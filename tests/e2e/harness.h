// Runs the tessaro binary headless on a script, in a fresh temporary directory, and collects
// what the run left: exit status, standard output and error, the screen dump, the child log.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace tessaro::e2e {

struct RunOptions {
    std::string clock = "1989-12-19T09:05:00";
    std::vector<std::string> extra_args;                // after the standard ones
    std::map<std::string, std::string> environment;     // added to the test's own
    bool child_log = false;                             // pass --child-log
    bool from_stdin = false;                            // feed the script as `--script -`
    int timeout_seconds = 60;                           // the run is killed after this
    // An existing directory to run in, kept afterwards (runs on drives a test maps itself);
    // empty: a fresh temporary directory, removed with the run.
    std::string directory;
};

struct RunResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it
    std::string out, err;
    std::string dump;       // the screen as UTF-8 rows
    std::string child_log;  // empty unless asked for
    std::string directory;  // where the run took place (removed with the result)

    std::vector<std::string> dump_rows() const;
    // The dump's row (empty when it has no such row).
    std::string row(int n) const;
    bool dump_contains(const std::string& text) const;
};

RunResult run_script(const std::string& script, const RunOptions& options = {});

// Runs the binary with arbitrary arguments (no script), for option handling tests.
RunResult run_binary(const std::vector<std::string>& args, int timeout_seconds = 30);

// One record of the child log.
struct ChildRecord {
    int number = 0;
    std::string command, directory, host_directory;
    int memory = 0;
    std::vector<std::string> environment;
    std::string exit;  // "0", "signal 9", "not run"
    std::string output;
};
// False when the text is not a well-formed child log.
bool parse_child_log(const std::string& text, std::vector<ChildRecord>& out);

}  // namespace tessaro::e2e
