// An end-to-end case kept as files in a folder of its own (the format is described in
// tests/e2e/cases/README.md): reading the folder, and checking the screen a run left against
// the wanted one, with failure messages that show the rows side by side.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/data_file_text.h"

namespace tessaro::e2e {

// In a wanted screen row: any one cell. As the last character of the row: anything from there
// to the row's end. No screen can show it (code page 437 has no such character).
inline constexpr std::string_view kAnyCell = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One line of the `expect` file: the text (UTF-8) wanted at the cell.
struct ExpectLine {
    int line = 0;  // in the file, from 1
    int row = 0, col = 0;
    std::string text;
};

struct CaseFolder {
    std::filesystem::path folder;
    std::string script;                               // the headless script, as it stands
    std::optional<std::vector<std::string>> screen;   // the whole final screen, row by row
    std::vector<ExpectLine> expects;                  // cells of the final screen
    std::map<std::string, std::string> environment;   // from `env`
    std::vector<std::string> args;                    // after the standard arguments
    int status = 0;                                   // the exit status wanted
    std::optional<std::filesystem::path> setup;       // copied into the run directory first
    std::vector<DataFile> data_files;                 // made there beside what setup/ holds
    std::optional<std::filesystem::path> after;       // run there afterwards; must exit 0
};

// Reads the case in `folder`. False with a message naming the file (and its line) when the
// folder has no script or a file is malformed.
bool read_case(const std::filesystem::path& folder, CaseFolder& out, std::string& error);

// The folders under `cases`, by name, sorted.
std::vector<std::string> case_names(const std::filesystem::path& cases);

// Whether the found row (as a dump prints it: trailing blanks left out) is the wanted one,
// cell by cell; cells past either row's end count as blanks, kAnyCell as anything.
bool row_matches(std::string_view wanted, std::string_view found);

// Empty when every row matches; otherwise every row, numbered, the differing ones as a
// "-" (wanted) and "+" (found) pair with a caret under the first cell that differs.
std::string screen_diff(const std::vector<std::string>& wanted,
                        const std::vector<std::string>& found);

// The found screen with `text` written over row `row` from column `col`: what an expect for
// that text wanted to see (rows past the screen's end are added blank).
std::vector<std::string> with_text_at(std::vector<std::string> rows, int row, int col,
                                      std::string_view text);

// Empty when the rows hold the expected text at its cell; otherwise what was found there.
std::string check_expect(const ExpectLine& expect, const std::vector<std::string>& rows);

// The rows of a dump or of a `screen` file (a carriage return before a newline is dropped).
std::vector<std::string> split_rows(std::string_view text);

}  // namespace tessaro::e2e
