// The run time's key table: how a BIOS key word becomes the key code the system's procedures
// test (Enter 13, Up 5, F2 -1, Alt-V 303, ...), and the names the key tester shows for codes.
#pragma once
#include <cstdint>
#include <string>

namespace tessaro::platform {

// The key code of a BIOS key word: a word whose character byte is 0 or 0xE0 is an extended key
// (256 + scan code, then translated through the table); any other word gives its character.
int runtime_key_code(std::uint16_t word);

// Translates an extended code (256 + scan code) through the table; codes the table does not
// list stay as they are (Alt-V stays 303).
int translate_extended(int code_256_plus_scan);

// A readable name for a key code: "Up", "F2", "Shift-Tab", "Alt-V", "Ctrl-A", "'a'".
std::string key_code_name(int code);

}  // namespace tessaro::platform
