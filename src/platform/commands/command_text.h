// Text helpers the built-in DOS programs share: trimming, upper case, their arguments taken
// apart into words and switches, and host names shown through code page 437.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::platform::commands_detail {

inline constexpr const char* kEol = "\r\n";

std::string trim(std::string_view s);
std::string upper(std::string_view s);

// The words and switches of a built-in's arguments. Words are separated by blanks (a word in
// double quotes may hold blanks: a long name); "/S" and the like are switches, also when they
// follow a word without a blank ("A:/S"), and are kept upper case without the slash.
struct Arguments {
    std::vector<std::string> words;
    std::vector<std::string> switches;
};
Arguments split_arguments(std::string_view text);

// A host name (bytes as the host spells it) as the screen shows it: valid UTF-8 becomes the
// code page 437 characters ('?' for those it lacks); anything else is shown byte for byte.
std::string shown_name(std::string_view host_name);

// "12,345,678".
std::string grouped(unsigned long long n);

}  // namespace tessaro::platform::commands_detail
