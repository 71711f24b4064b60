#include "extlib/field_editor.h"

#include <algorithm>
#include <array>

#include "extlib/video_state.h"
#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"

namespace tessaro::extlib {

namespace field_edit {

std::size_t end_position(const std::string& text, std::size_t cursor) {
    const std::size_t n = text.size();
    std::size_t end = 0;
    auto last = text.find_last_not_of(' ');
    if (last != std::string::npos) end = std::min(last + 1, n - 1);
    return cursor == end ? n - 1 : end;
}

std::size_t word_right(const std::string& text, std::size_t cursor) {
    const std::size_t last = text.size() - 1;
    std::size_t i = cursor;
    while (i < last && text[i] != ' ') ++i;
    while (i < last && text[i] == ' ') ++i;
    return i;
}

std::size_t word_left(const std::string& text, std::size_t cursor) {
    if (cursor == 0) return 0;
    std::size_t i = cursor - 1;
    while (i > 0 && text[i] == ' ') --i;
    while (i > 0 && text[i - 1] != ' ') --i;
    return i;
}

void delete_word_right(std::string& text, std::size_t cursor) {
    const std::size_t n = text.size();
    std::size_t i = cursor;
    while (i < n && text[i] != ' ') ++i;
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) {
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(cursor), text.end(), ' ');
        return;
    }
    std::string rest = text.substr(i);
    rest.resize(n - cursor, ' ');
    text.replace(cursor, n - cursor, rest);
}

}  // namespace field_edit

namespace {

constexpr std::array<int, 20> kExitKeys{
    platform::key::kEnter, platform::key::kEsc,  platform::key::kCtrlEnd, platform::key::kCtrlHome,
    platform::key::kPgUp,  platform::key::kPgDn, platform::key::kUp,      platform::key::kDown};

void draw(Library& lib, int row, int col, std::uint8_t attr, const std::string& text,
          std::size_t cursor) {
    pc::VideoAdapter& video = lib.machine().video;
    const long cells = static_cast<long>(lib.video.rows) * lib.video.columns;
    const long start = static_cast<long>(row) * lib.video.columns + col;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long at = start + static_cast<long>(i);
        if (at < 0 || at >= cells) break;
        video.write_cell(lib.video.page_offset + static_cast<std::size_t>(at) * 2,
                         static_cast<std::uint8_t>(text[i]), attr);
    }
    video.set_cursor_position(row, col + static_cast<int>(cursor));
}

void set_insert(Library& lib, bool on) {
    pc::BiosKeyboard& kb = lib.machine().keyboard;
    std::uint8_t flags = kb.shift_state();
    kb.set_shift_state(on ? (flags | 0x80) : (flags & 0x7F));
    lib.keyboard().set_insert_mode(on);
    std::uint16_t shape = lib.machine().video.cursor_shape();
    int start = (shape >> 8) & 0x1F;
    int hidden = (shape >> 8) & 0xE0;
    start = on ? std::max(start - 2, 0) : start + 2;
    set_cursor_shape(lib, static_cast<std::uint16_t>(((hidden | (start & 0x1F)) << 8) | (shape & 0xFF)));
}

bool truthy(const platform::Value& v) {
    if (v.is_logical()) return v.logical();
    if (v.is_number()) return v.num() != 0;
    return false;
}

}  // namespace

long READS(Library& lib, NumArg row, NumArg col, platform::Value& field,
           std::optional<NumArg> attribute, std::optional<std::string_view> validation) {
    std::optional<std::string> valid;
    if (attribute && validation && !validation->empty()) valid = std::string(*validation);
    std::uint8_t attr = lib.screen().current();
    if (attribute && (attribute->integer() & 0xFF) != 0)
        attr = static_cast<std::uint8_t>(attribute->integer() & 0xFF);
    const int r = row.integer(), c = col.integer();
    std::string text = field.str();
    if (text.empty()) return lib.reads.last_key;

    bool insert = false;
    {
        pc::BiosKeyboard& kb = lib.machine().keyboard;
        kb.set_shift_state(kb.shift_state() & 0x7F);
        lib.keyboard().set_insert_mode(false);
    }
    std::size_t cursor = 0;
    const std::string undo = text.substr(0, 256);
    auto restore_undo = [&] { std::copy(undo.begin(), undo.end(), text.begin()); };
    const std::size_t last = text.size() - 1;
    draw(lib, r, c, attr, text, cursor);

    int key = 0;
    for (;;) {
        key = lib.keyboard().inkey(0);
        lib.reads.last_key = key;
        if (key == platform::key::kEsc) {
            restore_undo();
            cursor = 0;
            draw(lib, r, c, attr, text, cursor);
            break;
        }
        if (std::find(kExitKeys.begin(), kExitKeys.begin() + 8, key) != kExitKeys.begin() + 8) {
            if (!valid) break;
            field = platform::Value(text);
            if (truthy(lib.evaluate(*valid))) break;
        }
        const bool ctrl = (lib.machine().keyboard.shift_state() & 0x04) != 0;
        switch (key) {
            case platform::key::kDel:
                text.erase(cursor, 1);
                text.push_back(' ');
                break;
            case platform::key::kBkSp:
                if (cursor > 0) {
                    text.erase(cursor - 1, 1);
                    text.push_back(' ');
                    --cursor;
                }
                break;
            case platform::key::kRight: if (cursor < last) ++cursor; break;
            case platform::key::kLeft: if (cursor > 0) --cursor; break;
            case platform::key::kIns:
                insert = !insert;
                set_insert(lib, insert);
                break;
            case platform::key::kCtrlY: std::fill(text.begin() + static_cast<std::ptrdiff_t>(cursor), text.end(), ' '); break;
            case platform::key::kCtrlU: restore_undo(); cursor = 0; break;
            case platform::key::kHome: cursor = ctrl ? field_edit::word_left(text, cursor) : 0; break;
            case platform::key::kEnd: cursor = ctrl ? field_edit::word_right(text, cursor) : field_edit::end_position(text, cursor); break;
            case platform::key::kCtrlRight: cursor = field_edit::word_right(text, cursor); break;
            case platform::key::kCtrlLeft: cursor = field_edit::word_left(text, cursor); break;
            case platform::key::kCtrlT:
                if (ctrl) field_edit::delete_word_right(text, cursor);
                break;
            default:
                if (key >= 32 && key <= 127) {
                    if (insert && cursor < last) {
                        text.pop_back();
                        text.insert(cursor, 1, static_cast<char>(key));
                    } else {
                        text[cursor] = static_cast<char>(key);
                    }
                    if (cursor < last) ++cursor;
                }
                break;
        }
        draw(lib, r, c, attr, text, cursor);
    }
    if (insert) set_insert(lib, false);
    field = platform::Value(text);
    return key;
}

long READS(Library& lib, NumArg row, NumArg col, std::string& field, std::optional<NumArg> attribute,
           std::optional<std::string_view> validation) {
    platform::Value v(field);
    long key = READS(lib, row, col, v, attribute, validation);
    field = v.str();
    return key;
}

}  // namespace tessaro::extlib
