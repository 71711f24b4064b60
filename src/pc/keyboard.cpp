// The BIOS type-ahead buffer and the DOS direct console input built on it.
#include "pc/keyboard.h"

namespace tessaro::pc {

bool BiosKeyboard::store_key(std::uint16_t word) {
    if (full()) return false;
    buffer_.push_back(word);
    ++generation_;
    return true;
}

std::optional<std::uint16_t> BiosKeyboard::check() const {
    if (buffer_.empty()) return std::nullopt;
    return buffer_.front();
}

std::optional<std::uint16_t> BiosKeyboard::read() {
    if (buffer_.empty()) return std::nullopt;
    std::uint16_t word = buffer_.front();
    buffer_.pop_front();
    ++generation_;
    return word;
}

std::optional<std::uint8_t> BiosKeyboard::dos_direct_input() {
    if (pending_scan_) {
        std::uint8_t scan = *pending_scan_;
        pending_scan_.reset();
        return scan;
    }
    std::optional<std::uint16_t> word = read();
    if (!word) return std::nullopt;
    std::uint8_t ch = static_cast<std::uint8_t>(*word & 0xFF);
    // Enhanced keys carry E0h as their character; DOS turns both forms into 0, scan.
    if (ch == 0 || (ch == 0xE0 && (*word >> 8) != 0)) {
        pending_scan_ = static_cast<std::uint8_t>(*word >> 8);
        return std::uint8_t{0};
    }
    return ch;
}

}  // namespace tessaro::pc
