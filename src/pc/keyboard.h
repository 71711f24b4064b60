// The BIOS keyboard: a type-ahead buffer of key words (scan code << 8 | character, PC scan
// code set 1) and the shift-state byte, with the enhanced keyboard services.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>

namespace tessaro::pc {

// Bits of the BIOS shift-state byte (0040:0017).
namespace shift {
constexpr std::uint8_t kRightShift = 0x01;
constexpr std::uint8_t kLeftShift = 0x02;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kAlt = 0x08;
constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;
constexpr std::uint8_t kInsert = 0x80;
}  // namespace shift

class BiosKeyboard {
public:
    static constexpr std::size_t kCapacity = 15;  // as the BIOS's 16-word ring holds

    // 05h: store a key word; false when the buffer is full.
    bool store_key(std::uint16_t word);
    // 11h: the next key word without removing it.
    std::optional<std::uint16_t> check() const;
    // 10h (non-blocking here; Machine::read_key waits): remove and return the next key word.
    std::optional<std::uint16_t> read();
    // 06h DL=FFh, DOS direct console input: the character, or 0 followed by the scan code
    // on the next call for an extended key.
    std::optional<std::uint8_t> dos_direct_input();

    std::size_t size() const { return buffer_.size(); }
    bool full() const { return buffer_.size() >= kCapacity; }
    void clear() { buffer_.clear(); pending_scan_.reset(); }

    // 02h: shift state byte. Back ends set the held keys and toggles.
    std::uint8_t shift_state() const { return shift_state_; }
    void set_shift_state(std::uint8_t s) { shift_state_ = s; ++generation_; }
    void toggle(std::uint8_t bits) { shift_state_ ^= bits; ++generation_; }
    std::uint64_t generation() const { return generation_; }

private:
    std::deque<std::uint16_t> buffer_;
    std::optional<std::uint8_t> pending_scan_;
    std::uint8_t shift_state_ = shift::kNumLock;
    std::uint64_t generation_ = 0;
};

}  // namespace tessaro::pc
