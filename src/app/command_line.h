// What the program says about how it is started: its options (read here, in the GNU manner),
// the environment variables it reads and the files it keeps. One table each, from which
// --help and the manual page are both written, so that neither can leave one out.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::app {

struct OptionSpec {
    const char* name;        // without the dashes: "script"
    const char* value;       // the value's name in the help ("FILE"); nullptr: takes none
    const char* help;        // what it does, one or more lines joined by '\n'
    bool hidden = false;     // left out of the help, and only taken when spelt out whole
    char short_name = 0;     // '-h' for --help
};

// Every option the program takes.
const std::vector<OptionSpec>& option_specs();

struct ParsedOption {
    std::string name;                  // the option's full name
    std::optional<std::string> value;  // for an option that takes one
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;  // words that are not options (after "--", too)
    std::string error;                  // empty when the line was read
};

// Reads the arguments after the program name: "--name=value" and "--name value", a name cut
// short where it stays unique ("--scr" for --script; the full name wins over a longer one),
// "--" ending the options, short options ("-h"). The first fault ends the reading with its
// one-line message in `error` ("unrecognized option '--frob'").
CommandLine parse_command_line(const std::vector<std::string>& args,
                               const std::vector<OptionSpec>& specs = option_specs());

struct Described {
    const char* name;
    const char* text;  // one or more lines joined by '\n'
};

// The environment variables the program reads (and those it sets across a re-boot).
const std::vector<Described>& environment_variables();
// The files it keeps in its data directory.
const std::vector<Described>& data_files();

// The text of --help; `data_line` says where the data directory is (may be empty).
std::string usage_text(std::string_view data_line);

// The second and later lines of --version: copyright and licence.
inline constexpr std::string_view kCopyright = "Copyright (C) 2026 The Tessaro developers";
inline constexpr std::string_view kLicence =
    "License: MIT <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

}  // namespace tessaro::app
