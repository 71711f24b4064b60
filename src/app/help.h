// Context help: the user manual MANUAL-M.TXT turned once into the help file HELP-M.HP4 (a
// table of 65-character lines without the manual's front matter and page breaks) and shown in
// a table browser from the record the current screen names in HELPST. The help leaves the
// screen underneath as it found it: its table, record pointer, work area, colours, keys and
// legend mode.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::pc {
class Dos;
}

namespace tessaro::platform {
class WorkAreas;
class FileServices;
class Runtime;
struct RuntimeError;
}  // namespace tessaro::platform

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

inline constexpr std::string_view kHelpFile = "HELP-M.HP4";
inline constexpr std::string_view kManualFile = "MANUAL-M.TXT";
inline constexpr int kHelpLineLength = 65;
inline constexpr int kHelpWorkArea = 10;

// Whether the help file leaves out line `line` (from 1) of the manual: the front matter
// (lines 1 to 63) and the four lines of each page break (from 117, 173, 223, 282, 334, 391
// and 403). Every screen's help context counts the lines that are left.
bool help_leaves_out(int line);

// The manual's lines (ended by LF, CR LF or CR; a Ctrl-Z ends the text) that the help file
// keeps, whole, in order: record n of the help file is element n - 1, cut to 65 characters.
std::vector<std::string> help_lines(std::string_view manual);

// The manual installed with the program (share/tessaro beside its bin directory), as a host
// path; nullopt when there is none.
std::optional<std::string> installed_manual();

// Writes HELP-M.HP4 in the current directory from the manual's text, in work area 10 (other
// areas are not touched; area 10 is left closed). The table is made under a temporary name
// and takes its place only when complete, so a fault or a crash never leaves a help file that
// holds part of the manual. Throws the run time's fault.
void build_help_file(platform::WorkAreas& tables, platform::FileServices& files,
                     std::string_view manual);

// What keeps HELP-M.HP4 in the current directory from being read or built: something of that
// name that is not a file (a directory, a link to nothing, a device); nullopt when the name is
// free or a file. Retry is offered: the user may put it right and answer Y.
std::optional<platform::RuntimeError> help_file_fault(const pc::Dos& dos);

// Topics. A record that starts with a character other than a blank starts a topic; the line
// (trailing blanks aside), the heading as the manual writes it, is the topic's key.
bool is_topic_heading(std::string_view line);

// The record (from 1) among `records` where the topic `title` starts: the first heading that
// reads `title` as the help file holds it (cut to 65 characters); nullopt when none does.
std::optional<int> topic_record(const std::vector<std::string>& records, std::string_view title);

// The records F1 would show: HELP-M.HP4's when it is a file here, else those F1 would build it
// from (MANUAL-M.TXT here, else the installed manual); none when there is no help or it cannot
// be read. Deleted records are kept as empty lines, so that every record keeps its number.
std::vector<std::string> current_help_records(platform::Runtime& rt);

// HELPTOPIC: the help context of the topic `title` in the help F1 would show, the record where
// it starts; 1, the first record, when that help has no such topic or there is no help.
int help_topic_context(platform::Runtime& rt, std::string_view title);

// F1: builds the help file when it is missing (from MANUAL-M.TXT in the current directory,
// else from the installed manual), then shows it from record HELPST; with no help file and no
// manual, the "File HELP-M.HP4 not found" box until a key is pressed.
void HELPTXT(ui::Toolkit& tk);

}  // namespace tessaro::app
