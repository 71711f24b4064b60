// The controlling terminal while Tessaro owns it: raw mode on /dev/tty with the normal
// settings saved first, the alternate screen and input modes, and the guarantee that the
// terminal is given back on every way out (normal end, termination signals, a crash, a stop
// with Ctrl-Z or SIGTSTP). Signal handlers only write a precomputed restore string, reset the
// saved termios and re-raise; window-size changes and resumes are flagged and wake poll()
// through a self-pipe. One session exists at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal/terminal_profile.h"

namespace tessaro::console::terminal {

class TtySession {
  public:
    // Opens /dev/tty and saves its settings; null with a message when there is no terminal.
    // What the terminal is told on the way in and out follows `profile`.
    static std::unique_ptr<TtySession> open(const TerminalProfile& profile, std::string* error);
    ~TtySession();
    TtySession(const TtySession&) = delete;
    TtySession& operator=(const TtySession&) = delete;

    int fd() const { return fd_; }
    int wake_fd() const;  // readable when a flagged signal arrived

    // Raw mode, alternate screen, mouse, paste and focus reporting, the window title (and the
    // kitty flags when the terminal has them), as far as the terminal has each. Idempotent unless `again` (after a stop the shell may have
    // changed the settings behind our back).
    void enter(bool again = false);
    // The terminal as it was before we took it. Idempotent.
    void leave();
    bool active() const;
    // The kitty keyboard flags to push on enter (0: none); also decides the restore string.
    void set_kitty_flags(int flags);

    bool write_all(std::string_view bytes);
    // Rows and columns of the window; false when the terminal does not say.
    bool size(int& rows, int& cols) const;

    // Answers to our queries are on their way for up to `within_micros`: the terminal is not
    // given back (not even by a signal) before they are in or that time is over, so that a
    // late answer is never echoed into the shell or read by a child program. Answers that
    // arrive meanwhile on the way out are read and dropped.
    void expect_replies(std::int64_t within_micros);
    // The last answer (to the device attributes query) is in.
    void replies_in();
    bool replies_expected() const;
    // A flagged signal is waiting for take_events() (no system call: the flags alone).
    bool events_pending() const;
    // Flags raised by signals since the last call; empties the wake-up pipe.
    struct Events {
        bool resized = false;
        bool resumed = false;
    };
    Events take_events();

    // While another program has the terminal (in a process group of its own, the terminal's
    // foreground group): Ctrl-C, Ctrl-\ and Ctrl-Z reach it alone; a signal sent to us that
    // would end us is passed on to it, which is given a moment to end (then killed) before the
    // terminal is put back and we end.
    void child_signals(bool child_running);

    // With the terminal given back (leave()): waits for a key, which is read and dropped with
    // whatever else has been typed; the terminal's settings are as before afterwards.
    void wait_for_key();
    // Drops input typed but not read yet (keys typed while another program ran).
    void drop_typed_input();

  private:
    explicit TtySession(const TerminalProfile& profile) : profile_(profile) {}
    void install_handlers();
    void remove_handlers();
    int fd_ = -1;
    bool entered_ = false;
    int kitty_flags_ = 0;
    TerminalProfile profile_;
};

}  // namespace tessaro::console::terminal
