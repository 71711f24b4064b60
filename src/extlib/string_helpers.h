// Small string functions of the window toolkit: trimming, padding, right part, last
// occurrence, centring, the longest element of an array, first-letter search and tab
// expansion. Texts are CP437 bytes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"
#include "platform/lang/value.h"

namespace tessaro::extlib {

// Tabs to blanks up to the next multiple of the tab size (8 when not given; cut to 100, 0 as 1).
std::string TABEXPAND(Library& lib, std::string_view text, std::optional<NumArg> tab_size = std::nullopt);
std::string ALLTRIM(Library& lib, std::string_view text);
// Exactly `length` characters: cut, or padded with the pad character (a blank by default).
std::string UNTRIM(Library& lib, std::string_view text, NumArg length,
                   std::optional<std::string_view> pad = std::nullopt);
std::string RIGHT(Library& lib, std::string_view text, NumArg count);
// 1-based position of the last occurrence of the first character of `character`; 0 for none.
long ATLAST(Library& lib, std::string_view character, std::string_view text);
// `width` characters (the screen's columns when 0 or not given) with the text centred.
std::string STRCENTER(Library& lib, std::string_view text, std::optional<NumArg> width = std::nullopt,
                      std::optional<std::string_view> fill = std::nullopt);
long AMAXSTRLEN(Library& lib, const platform::Value& array);
// The first element from `start` (1 by default) whose first non-blank character is the
// letter, without regard to case; 0 for none.
long ATEST(Library& lib, std::string_view letter, const platform::Value& array,
           std::optional<NumArg> start = std::nullopt);

}  // namespace tessaro::extlib
