// The run time's keyboard services: a type-ahead buffer of run-time key codes (Enter 13, F2 -1,
// Alt-V 303, ...), INKEY-style waits and polls, NEXTKEY, LASTKEY, keys bound to procedures
// (SET KEY), KEYBOARD (stuffing) and the insert mode of field editing.
//
// Keys reach the buffer through a keyboard driver: the extension library installs its own
// (enhanced-keyboard reading with the inactivity check inside "key waiting?"); without one a
// plain driver reads the BIOS buffer and translates with the run time's key table.
//
// Waits release the time slice through pc::Machine::idle(); plain polls never wait.
//
// The null keystroke: code 0 in the buffer (KEYBOARD CHR(0)) means "nothing". Reading it
// removes it and sets the last key to 0; a poll then answers 0, a wait goes on waiting.
//
// Bound keys: a key bound to a procedure is not returned by any read that handles bindings;
// the procedure runs instead (the last key is the bound key while it runs). A procedure may
// unbind and rebind keys, its own included, while it runs; a name with no procedure behind it
// is simply not run. Every service is re-entrant: a bound procedure or the driver's inactivity
// expression may wait for keys itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Procedures;

// What the keyboard services ask of the hardware side.
class KeyboardDriver {
public:
    virtual ~KeyboardDriver() = default;
    // Whether a key is waiting at the hardware. The library's driver runs its inactivity check
    // here (which may evaluate an expression that itself waits for keys).
    virtual bool key_waiting() = 0;
    // Removes the waiting key and returns it as a run-time key code; nullopt when none.
    virtual std::optional<int> read_key() = 0;
};

class Keyboard {
public:
    static constexpr std::size_t kDefaultCapacity = 50;

    Keyboard(pc::Machine& machine, Procedures& procedures);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // --- driver ------------------------------------------------------------------------------
    // Installs the driver keys are read through (the caller keeps it alive); null puts back
    // the plain driver. Returns the driver that was installed before.
    KeyboardDriver* set_driver(KeyboardDriver* driver);
    KeyboardDriver& driver();

    // --- type-ahead buffer -------------------------------------------------------------------
    // Queues a code at the end; false (dropped) when the buffer is full.
    bool push(int code);
    // KEYBOARD: empties the buffer, then queues the codes in order (those beyond the capacity
    // are dropped). The text form queues each byte's code (CP437), CHR(0) as the null key.
    void stuff(std::span<const int> codes);
    void stuff(std::string_view text);
    void stuff_code(int code);  // KEYBOARD CHR(n) for one code
    // CLEAR TYPEAHEAD.
    void clear();
    // Keys typed so far (the driver's too) taken out of the way, so that a question can wait
    // for a key pressed after it appeared; put_back() returns them in front of any newer
    // keys (those beyond the capacity are dropped).
    std::deque<int> set_aside();
    void put_back(std::deque<int> earlier);
    std::size_t pending() const { return buffer_.size(); }
    std::size_t capacity() const { return capacity_; }
    void set_capacity(std::size_t n);  // at least 1; codes beyond it are dropped

    // Moves every key the driver has waiting into the buffer (until the buffer is full) and
    // returns how many it moved. Asks the driver "key waiting?" at least once, so the
    // inactivity check runs. A key the driver queues itself while answering "no key" (the
    // inactivity timer's Esc) is seen by the next read, not by this one.
    std::size_t take_driver_keys();

    // --- reading -----------------------------------------------------------------------------
    // INKEY(seconds): waits for a key up to `seconds` (fractions allowed; 0 waits for ever) on
    // the PC clock; 0 on timeout. Bound keys run their procedure and are not returned. The
    // last key follows the result when a key is returned.
    int inkey(double seconds);
    // INKEY(): one poll, never waits: the next key or 0. Bound keys are handled as above.
    int poll();
    // The next key code without removing it; 0 when none (a null key also reads 0).
    int nextkey();
    // The raw read beneath poll(): the next code from the buffer (after asking the driver),
    // bound or not, removed; nullopt when none. Sets nothing. A null key reads 0.
    std::optional<int> read_raw();
    // Runs the procedure bound to `code` when there is one (the last key becomes `code`);
    // false when the key is not bound.
    bool run_bound(int code);

    int lastkey() const { return lastkey_; }
    void set_lastkey(int code) { lastkey_ = code; }

    // --- SET KEY -----------------------------------------------------------------------------
    // Binds a key code to a procedure name (the name is looked up when the key is pressed);
    // an empty name unbinds it.
    void set_key(int code, std::string_view procedure);
    void clear_key(int code) { set_key(code, {}); }
    // The procedure name bound to a code, empty when none.
    std::string key_procedure(int code) const;
    bool bound(int code) const { return bindings_.count(code) != 0; }

    // --- field-editing insert mode (READINSERT) ----------------------------------------------
    bool insert_mode() const { return insert_mode_; }
    void set_insert_mode(bool on) { insert_mode_ = on; }

    pc::Machine& machine() { return machine_; }

private:
    class PlainDriver;
    pc::Machine& machine_;
    Procedures& procedures_;
    std::unique_ptr<PlainDriver> plain_;
    KeyboardDriver* driver_;
    std::deque<int> buffer_;
    std::size_t capacity_ = kDefaultCapacity;
    std::map<int, std::string> bindings_;
    int lastkey_ = 0;
    bool insert_mode_ = false;
};

}  // namespace tessaro::platform
