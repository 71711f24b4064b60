// READS: the one-line field editor of the list windows' search and goto inputs. It edits a
// character variable in place (its length is the field's width), with insert mode, word moves,
// undo and an optional validation expression, and returns the key that ended editing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"
#include "platform/lang/value.h"

namespace tessaro::extlib {

// `field` must hold a character value; the edited text is stored back into it (also before
// the validation expression is evaluated, so the expression sees the text).
long READS(Library& lib, NumArg row, NumArg col, platform::Value& field,
           std::optional<NumArg> attribute = std::nullopt,
           std::optional<std::string_view> validation = std::nullopt);
long READS(Library& lib, NumArg row, NumArg col, std::string& field,
           std::optional<NumArg> attribute = std::nullopt,
           std::optional<std::string_view> validation = std::nullopt);

// The editing rules on a text, for the editor and its tests.
namespace field_edit {
std::size_t end_position(const std::string& text, std::size_t cursor);
std::size_t word_right(const std::string& text, std::size_t cursor);
std::size_t word_left(const std::string& text, std::size_t cursor);
void delete_word_right(std::string& text, std::size_t cursor);
}  // namespace field_edit

}  // namespace tessaro::extlib
