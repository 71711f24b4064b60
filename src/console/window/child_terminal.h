// A program run from the window: it gets a pseudo-terminal of its own (its controlling
// terminal, standard input, output and error), and what it writes there becomes a screen of
// cells through libvterm. Two helper threads do the blocking: one runs and waits for the
// program, one reads its output; each calls `wake` when there is something for the window's
// own thread, which alone touches the screen. Keys go to the program as a terminal sends them.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/window/scan_keys.h"
#include "pc/process.h"
#include "pc/screen_snapshot.h"

namespace tessaro::console::window {

// One cell of the program's screen.
struct ChildCell {
    char32_t ch = 0;  // 0: nothing written there
    std::uint32_t fg = 0xAAAAAA, bg = 0x000000;
    bool underline = false;
    bool blink = false;
    bool operator==(const ChildCell&) const = default;
};

class ChildTerminal {
public:
    ChildTerminal(int rows, int columns);
    ~ChildTerminal();
    ChildTerminal(const ChildTerminal&) = delete;
    ChildTerminal& operator=(const ChildTerminal&) = delete;

    // The screen as the program finds it: the adapter's cells as it shows them (characters,
    // colours, underline and blink) and the cursor where the adapter has it.
    void seed(const pc::ScreenSnapshot& screen);
    // Starts the program; false (with the reason in `error`) when no pseudo-terminal could be
    // had. `wake` is called from the helper threads.
    bool start(const pc::ChildRequest& request, std::function<void()> wake, std::string* error);
    // Puts the output that arrived on the screen; true when there was some.
    bool take_output();
    // The program has ended (its output may still be coming in).
    bool ended() const { return ended_.load(); }
    // After ended(): stops the reader, takes the last output and gives the result.
    pc::ChildResult finish();
    // The window is closing: the program's group is hung up, and killed when it will not end.
    void hang_up();

    // A key as the PC keyboard gave it, sent as a terminal sends it (the characters of typing
    // keys come through text() unless Ctrl or Alt is held).
    void key(PcKey key, std::uint8_t shift_state);
    void text(char32_t c);
    // Text written to the screen itself (not to the program): the notice after its end.
    void show(std::string_view utf8);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    ChildCell cell(int row, int col) const;
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The program rang the bell since the last call.
    bool take_bell();

private:
    struct Vt;
    friend struct ChildTerminalAccess;
    void stop_reader();
    void write_to_program(const char* bytes, std::size_t n);
    void read_loop();

    int rows_, columns_;
    std::unique_ptr<Vt> vt_;
    int master_ = -1, slave_ = -1;
    int stop_[2] = {-1, -1};
    std::thread runner_, reader_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::string arrived_;  // under mutex_
    std::atomic<bool> ended_{false};
    std::atomic<bool> started_{false};
    pc::ChildResult result_;  // written by the runner before ended_
    int cursor_row_ = 0, cursor_col_ = 0;
    bool cursor_visible_ = true;
    bool bell_ = false;
};

}  // namespace tessaro::console::window
