// The emulated PC as one object: adapter, keyboard, timer, mouse driver, DOS, speaker, serial
// and printer ports, and the console back end it meets the person through. Everything above
// pc/ reaches the hardware through a Machine.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/printer.h"
#include "pc/serial.h"
#include "pc/speaker.h"
#include "pc/timer.h"
#include "pc/video.h"

namespace tessaro::pc {

class Machine {
public:
    Machine(std::unique_ptr<TimeSource> time, AdapterType adapter, DriveMap drives);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    SystemClock clock;
    VideoAdapter video;
    BiosKeyboard keyboard;
    Timer timer;
    MouseDriver mouse;
    Dos dos;
    Speaker speaker;
    SerialPorts serial;
    PrinterPort printer;

    void attach(Console* console);
    Console* console() const { return console_; }

    // A poll made in the middle of work: takes arrived input, runs due ticks, shows the
    // screen. Never waits.
    void poll();
    // A poll that finds no key releases the time slice: waits for input or until something
    // is due (see wake_by; a tick handler's next change; at most about two seconds), then
    // runs due ticks. Returns at once when a key is already waiting.
    void idle();
    // The same for a loop that waits for the mouse (a button's release): a key waiting in the
    // buffer does not cut the wait short, since the loop will not read it.
    void idle_for_mouse();
    // Waits up to `micros` (timed waits of the run time), running ticks; ends early on a key
    // when `until_key`.
    void sleep(std::int64_t micros, bool until_key);
    // Something above needs to run again by `when` (system clock): a timed wait's end, the
    // inactivity timer's deadline. Holds for the next wait only, so a loop asks again each
    // time round; the earliest request counts.
    void wake_by(LocalMicros when);

    // --- fed by back ends -----------------------------------------------------------------
    // Keys the type-ahead buffer has no room for yet wait in a host queue, in the order they
    // came, and go into the buffer as it empties (at every poll): a terminal delivers a paste,
    // a fast link or a tool that types faster than any program reads 15 keys.
    static constexpr std::size_t kHeldKeys = 4096;
    // A key as a script or a test hands it over: Ins toggles the insert bit, and the word
    // goes to the type-ahead buffer, or to the host queue behind the keys already there.
    void press_key(std::uint16_t word);
    std::size_t pending_keys() const { return pending_.size(); }
    // A keystroke from the host's keyboard, as the keyboard interrupt takes it: the same, while
    // the host queue holds fewer than kHeldKeys; beyond them the key is dropped and the speaker
    // beeps (see refuse_key). False when refused.
    bool strike_key(std::uint16_t word);
    // A key the PC's keyboard gives no word for (a character code page 437 lacks): nothing
    // reaches the buffer and the speaker beeps, as for a key the buffer refuses. One beep for
    // a run of refused keys within one batch of input (what one poll or wait brought).
    void refuse_key();

    // Runs another program through the console back end (terminal hand-over or headless log).
    ChildResult run_child(const ChildRequest& request);
    // Re-boot: restores the terminal and starts Tessaro again in place of this process.
    [[noreturn]] void restart();
    // The command line restart() starts again with (main records it first).
    static void set_restart_argv(int argc, char** argv);

private:
    void feed_keyboard();
    // Waits for input until something is due, then polls (no console: returns at once).
    void release_time_slice();
    // How long the console may wait from now: until `until` or the first thing due before.
    std::int64_t wait_micros(LocalMicros until);
    Console* console_ = nullptr;
    std::deque<std::uint16_t> pending_;
    LocalMicros wake_by_;
    bool refusing_ = false;  // the last key handed over was refused (one beep per run)
    std::uint64_t input_batch_ = 0;  // counts the back end's deliveries (pumps and waits)
    std::uint64_t refused_in_ = 0;   // the batch of the last refusal
};

}  // namespace tessaro::pc
