/*
 * Queues key codes in a type-ahead buffer and serves polls, waits and peeks from it. When a read
 * finds buffer_ empty, take_driver_keys() fills it from the current driver, and read_raw() takes
 * codes off the front. poll() and inkey() offer non-null codes to run_bound() before returning
 * them. Bound procedures and drivers may call back into the same object, so the buffer, the
 * bindings and the last key can change during such a call.
 */
#include "platform/io/keyboard.h"

#include <algorithm>
#include <cmath>

#include "pc/machine.h"
#include "platform/io/key_table.h"
#include "platform/lang/procedures.h"

namespace tessaro::platform {

// Without the library's driver: the BIOS buffer read with the enhanced services.
class Keyboard::PlainDriver final : public KeyboardDriver {
public:
    explicit PlainDriver(pc::Machine& machine) : machine_(machine) {}
    bool key_waiting() override { return machine_.keyboard.check().has_value(); }
    std::optional<int> read_key() override {
        auto word = machine_.keyboard.read();
        if (!word) return std::nullopt;
        return runtime_key_code(*word);
    }

private:
    pc::Machine& machine_;
};

// driver_ is initialised from plain_, so plain_ must stay declared before it in the class.
Keyboard::Keyboard(pc::Machine& machine, Procedures& procedures)
    : machine_(machine),
      procedures_(procedures),
      plain_(std::make_unique<PlainDriver>(machine)),
      driver_(plain_.get()) {}

// Defined here because unique_ptr needs the complete PlainDriver to delete it, and the header only
// declares that class.
Keyboard::~Keyboard() = default;

// The plain driver is reported as null, so passing the result back to set_driver() restores it
// too.
KeyboardDriver* Keyboard::set_driver(KeyboardDriver* driver) {
    KeyboardDriver* before = driver_ == plain_.get() ? nullptr : driver_;
    driver_ = driver ? driver : plain_.get();
    return before;
}

KeyboardDriver& Keyboard::driver() { return *driver_; }

bool Keyboard::push(int code) {
    if (buffer_.size() >= capacity_) return false;
    buffer_.push_back(code);
    return true;
}

void Keyboard::stuff(std::span<const int> codes) {
    buffer_.clear();
    for (int c : codes)
        if (!push(c)) break;
}

// The cast keeps bytes from 128 up positive; as a signed char, 0xFF would be queued as -1, the
// code of F2.
void Keyboard::stuff(std::string_view text) {
    buffer_.clear();
    for (char ch : text)
        if (!push(static_cast<unsigned char>(ch))) break;
}

void Keyboard::stuff_code(int code) {
    buffer_.clear();
    push(code);
}

void Keyboard::clear() { buffer_.clear(); }

std::deque<int> Keyboard::set_aside() {
    take_driver_keys();
    std::deque<int> earlier;
    earlier.swap(buffer_);
    return earlier;
}

// The newest keys are the ones dropped: with capacity 3, earlier 65, 66 and buffered 67, 68 leave
// 65, 66, 67.
void Keyboard::put_back(std::deque<int> earlier) {
    for (int code : buffer_) earlier.push_back(code);
    while (earlier.size() > capacity_) earlier.pop_back();
    buffer_.swap(earlier);
}

void Keyboard::set_capacity(std::size_t n) {
    capacity_ = std::max<std::size_t>(n, 1);
    while (buffer_.size() > capacity_) buffer_.pop_back();
}

std::size_t Keyboard::take_driver_keys() {
    // The driver is asked even when the buffer is full, so its inactivity check still runs.
    KeyboardDriver& d = *driver_;
    std::size_t moved = 0;
    while (d.key_waiting()) {
        if (buffer_.size() >= capacity_) break;  // left in the BIOS buffer until there is room
        auto code = d.read_key();
        if (!code) break;
        buffer_.push_back(*code);
        ++moved;
    }
    return moved;
}

std::optional<int> Keyboard::read_raw() {
    if (buffer_.empty() && take_driver_keys() == 0) return std::nullopt;
    int code = buffer_.front();
    buffer_.pop_front();
    return code;
}

// A bound key counts as handled even when no procedure has that name, so callers drop it. The last
// key is set before the call and not restored after it, so a change the procedure makes stays.
bool Keyboard::run_bound(int code) {
    auto it = bindings_.find(code);
    if (it == bindings_.end()) return false;
    std::string name = it->second;  // the procedure may rebind or unbind the key
    lastkey_ = code;
    if (procedures_.exists(name)) procedures_.call(name);
    return true;
}

// Bound keys are worked through in one call until an ordinary key, a null key or an empty buffer
// ends it. With no key the last key stays as it was.
int Keyboard::poll() {
    machine_.poll();
    for (;;) {
        auto code = read_raw();
        if (!code) return 0;
        if (*code == 0) {  // the null keystroke
            lastkey_ = 0;
            return 0;
        }
        if (run_bound(*code)) continue;
        lastkey_ = *code;
        return *code;
    }
}

int Keyboard::inkey(double seconds) {
    // Written as a negation so that negative values and NaN wait for ever as 0 does.
    const bool forever = !(seconds > 0);
    const pc::LocalMicros deadline =
        machine_.clock.now() + (forever ? 0 : static_cast<std::int64_t>(std::llround(seconds * 1e6)));
    machine_.poll();
    for (;;) {
        auto code = read_raw();
        if (code) {
            if (*code == 0) {
                lastkey_ = 0;
                continue;
            }
            if (run_bound(*code)) continue;
            lastkey_ = *code;
            return *code;
        }
        // Tested only after a read found nothing, so a key already waiting wins over an expired
        // deadline. The deadline is fixed once, so time spent in bound procedures counts towards
        // it.
        if (!forever && machine_.clock.now() >= deadline) return 0;
        if (!forever) machine_.wake_by(deadline);
        machine_.idle();
    }
}

// Bound keys are reported like others, without running their procedure, and the last key is not
// touched.
int Keyboard::nextkey() {
    if (buffer_.empty() && take_driver_keys() == 0) return 0;
    return buffer_.empty() ? 0 : buffer_.front();
}

void Keyboard::set_key(int code, std::string_view procedure) {
    if (procedure.empty()) bindings_.erase(code);
    else bindings_[code] = std::string(procedure);
}

std::string Keyboard::key_procedure(int code) const {
    auto it = bindings_.find(code);
    return it == bindings_.end() ? std::string() : it->second;
}

}  // namespace tessaro::platform
