// A copy of the system running headless in a directory of the test's choosing, fed its script
// a few lines at a time while it runs and asked for its screen in between: what tests need to
// run several copies on one directory at once and watch each one.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <sys/types.h>

namespace tessaro::e2e {

// Row `n` of a screen as screen() gives it (empty when it has no such row).
std::string screen_row(const std::string& screen, int n);

class LiveRun {
public:
    // Starts the binary in `dir` on a script read from standard input (`--script -`), with
    // `arguments` after the standard ones.
    explicit LiveRun(const std::string& dir, const std::map<std::string, std::string>& environment = {},
                     const std::vector<std::string>& arguments = {});
    ~LiveRun();  // a run still going is killed
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Script lines, each ended by a newline.
    void send(const std::string& lines);
    // The screen as the system shows it at its next wait for input (empty when the run ended
    // or did not answer in time).
    std::string screen(int timeout_seconds = 30);
    // The screen once it shows `text`: screens are taken at waits (a sound's or a message's
    // too), so a tick is let pass between tries. The last screen when it never does.
    std::string screen_with(const std::string& text, int tries = 100);
    // Ends the script (the run then ends as if the power went off, unless the lines sent
    // already ended it) and waits: the exit status, 128 + signal when a signal ended it.
    int finish(int timeout_seconds = 30);
    // Standard error so far (sanitizer reports, "tessaro: ..." faults).
    std::string err() const;
    // What the run printed that screen() did not take (the screens of `screen` lines sent
    // with the script), complete once finish() returned.
    const std::string& output() const { return output_; }

private:
    std::string read_line(int timeout_ms, bool& ok);
    void drain(int timeout_ms);
    pid_t pid_ = -1;
    int to_child_ = -1, from_child_ = -1;
    std::string err_path_, pending_, output_;
    int status_ = -1;
};

}  // namespace tessaro::e2e
