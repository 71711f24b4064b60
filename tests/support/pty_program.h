// A program started on a pseudo-terminal of its own, with this side playing the terminal: it
// reads what the program writes, answers the device attributes query as a terminal does,
// sends keys, resizes the window and waits for the program's end. The tests and benchmarks
// that run Tessaro (or another full-screen program) the way a person at a terminal does use
// it, so that every such run gets the same terminal.
//
// Every run says its terminal is an xterm that speaks UTF-8 (TERM=xterm-256color,
// LC_ALL=C.UTF-8, no COLORTERM, no NO_COLOR), whatever the environment the tests run in; a
// run that needs another terminal says so in its Setup. The terminal's own side stays open here for as long
// as the object lives, so its settings can be read after the program has ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro::test_support {

class PtyProgram {
public:
    // What the terminal and the program start with.
    struct Setup {
        int rows = 25, cols = 80;
        // The directory the program starts in; empty: this process's own.
        std::string directory;
        // Set (a value) or unset (none) after the defaults above, in this order.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
        // Sent once when the program asks for the device attributes (ESC [ c); empty: the
        // query is never answered.
        std::string answer = "\x1b[?62;22c";
        // False: a crash leaves no core file.
        bool core_dump = true;
    };

    // Opens the pseudo-terminal; nothing runs on it before start.
    PtyProgram();
    explicit PtyProgram(Setup setup);
    // A program still running is killed (SIGKILL) and collected.
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Runs `program` (searched for in PATH unless it holds a "/") with `args` as the leader of
    // a session of its own whose controlling terminal this one is. False when the terminal
    // could not be opened, the process not be made, or a program was started already; a
    // program that cannot be run ends with status 127 (126: the directory cannot be entered).
    bool start(const std::string& program, const std::vector<std::string>& args = {});
    // The same with `child` run in the forked process in place of a program; the process ends
    // with status 0 should it return.
    bool start(const std::function<void()>& child);

    bool open() const { return master_ >= 0; }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The terminal's side the program has (for its settings, or `stty` run on it).
    int terminal() const { return slave_; }
    // The terminal's settings now, and as they were when it was opened.
    termios settings() const;
    const termios& settings_before() const { return before_; }
    // What differs between the settings now and those from when the terminal was opened
    // (flags, control characters, speed); empty when nothing does.
    std::string settings_changes() const;
    // The terminal is in raw mode: no line editing.
    bool raw() const;

    // Reads all the program has written by now (and any other descriptor given to also_read).
    void read_available();
    // Reads until `done` holds (true) or `millis` have gone by (false); `done` is asked after
    // every read, the first before any wait.
    bool pump_until(const std::function<bool()>& done, int millis = 5000);
    // Reads whatever comes for `millis`.
    void pump_for(int millis);
    // Reads until `bytes` has been written at `from` or later.
    bool wrote(std::string_view bytes, std::size_t from = 0, int millis = 5000);
    void send(std::string_view bytes);
    // A new window size: the terminal's process group gets SIGWINCH.
    void resize(int rows, int cols);
    void signal(int sig);
    // Waits up to `seconds` for the program's end, reading meanwhile; its wait status, -1 when
    // it is still running. A program already collected gives the status it ended with.
    int wait_end(int seconds = 10);
    // Waits up to `seconds` for the program to stop (Ctrl-Z, SIGSTOP) and reads what it wrote
    // before it did; false when it did not stop (or ended).
    bool wait_stopped(int seconds = 10);

    // Everything the program has written to the terminal so far.
    const std::string& output() const { return output_; }
    // The device attributes query has been answered.
    bool answered() const { return answered_; }
    // `f` sees every piece of output as it is read (after it is added to output()).
    void on_output(std::function<void(std::string_view)> f) { on_output_ = std::move(f); }
    // Another descriptor the program writes to (a pipe, made non-blocking here), read into
    // `into` whenever the terminal is read and waited on along with it.
    void also_read(int fd, std::string* into);

private:
    bool launch(const std::function<void()>& body);
    void wait_readable(int millis);

    struct Extra {
        int fd;
        std::string* into;
    };
    Setup setup_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    bool answered_ = false;
    std::size_t query_scan_ = 0;  // where the search for the attributes query goes on
    termios before_{};
    std::string output_;
    std::function<void(std::string_view)> on_output_;
    std::vector<Extra> extra_;
};

}  // namespace tessaro::test_support
