#include "console/terminal/key_delivery.h"

#include "console/keymap.h"
#include "pc/keyboard.h"

namespace tessaro::console::terminal {

namespace {

constexpr std::uint8_t kHeldBits =
    pc::shift::kRightShift | pc::shift::kLeftShift | pc::shift::kCtrl | pc::shift::kAlt;
constexpr std::uint8_t kShiftBits = pc::shift::kRightShift | pc::shift::kLeftShift;

std::uint8_t modifier_bit(ModifierKey m) {
    switch (m) {
        case ModifierKey::LeftShift:
            return pc::shift::kLeftShift;
        case ModifierKey::RightShift:
            return pc::shift::kRightShift;
        case ModifierKey::LeftCtrl:
        case ModifierKey::RightCtrl:
            return pc::shift::kCtrl;
        case ModifierKey::LeftAlt:
        case ModifierKey::RightAlt:
            return pc::shift::kAlt;
        case ModifierKey::None:
            break;
    }
    return 0;
}

}  // namespace

void KeyDelivery::deliver(const KeyInput& in, std::int64_t now) {
    std::uint8_t state = keyboard_.shift_state();
    std::uint8_t held = 0;
    if (in.from_kitty) {
        state &= static_cast<std::uint8_t>(~(pc::shift::kCapsLock | pc::shift::kNumLock));
        if (in.kitty & kitty_mods::kCapsLock) state |= pc::shift::kCapsLock;
        if (in.kitty & kitty_mods::kNumLock) state |= pc::shift::kNumLock;
        if (in.modifier_key != ModifierKey::None) {
            std::uint8_t bit = modifier_bit(in.modifier_key);
            if (in.action == KeyInput::Action::Release)
                kitty_held_ &= static_cast<std::uint8_t>(~bit);
            else
                kitty_held_ |= bit;
        } else {
            // the report's modifiers are the truth; the side of Shift comes from the key seen
            std::uint8_t shift = kitty_held_ & kShiftBits;
            kitty_held_ = 0;
            if (in.kitty & kitty_mods::kShift) kitty_held_ |= shift ? shift : pc::shift::kLeftShift;
            if (in.kitty & kitty_mods::kCtrl) kitty_held_ |= pc::shift::kCtrl;
            if (in.kitty & kitty_mods::kAlt) kitty_held_ |= pc::shift::kAlt;
        }
        held = kitty_held_;
        transient_ = false;
    } else {
        if (in.key.modifiers & mods::kShift) held |= pc::shift::kLeftShift;
        if (in.key.modifiers & mods::kCtrl) held |= pc::shift::kCtrl;
        if (in.key.modifiers & mods::kAlt) held |= pc::shift::kAlt;
        transient_ = held != 0;
        transient_since_ = now;
    }
    std::uint8_t next = static_cast<std::uint8_t>((state & ~kHeldBits) | held);
    if (next != keyboard_.shift_state()) keyboard_.set_shift_state(next);

    if (in.modifier_key != ModifierKey::None || in.action == KeyInput::Action::Release) return;
    switch (in.key.key) {
        case Key::ScrollLock:
            keyboard_.toggle(pc::shift::kScrollLock);
            return;
        case Key::NumLock:
        case Key::CapsLock:
            return;  // the lock bits of the next report say where they stand
        case Key::F12:
            keyboard_.toggle(pc::shift::kScrollLock);
            break;
        default:
            break;
    }
    if (auto word = key_word(in.key))
        press_(*word);
    else if (untypable(in.key) && refuse_)
        refuse_();
}

bool KeyDelivery::tick(std::int64_t now) {
    if (!transient_ || now - transient_since_ < kHoldMicros) return false;
    transient_ = false;
    std::uint8_t s = keyboard_.shift_state();
    if (!(s & kHeldBits)) return false;
    keyboard_.set_shift_state(static_cast<std::uint8_t>(s & ~kHeldBits));
    return true;
}

std::int64_t KeyDelivery::deadline() const {
    return transient_ ? transient_since_ + kHoldMicros : std::numeric_limits<std::int64_t>::max();
}

void KeyDelivery::release_all() {
    transient_ = false;
    kitty_held_ = 0;
    std::uint8_t s = keyboard_.shift_state();
    if (s & kHeldBits) keyboard_.set_shift_state(static_cast<std::uint8_t>(s & ~kHeldBits));
}

}  // namespace tessaro::console::terminal
