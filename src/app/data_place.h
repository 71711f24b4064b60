// Which directory holds the system's data files, chosen once at start-up, in this order: the
// --data option; TESSARO_HOME; the current directory when it already holds a program list,
// or when it may be written and is neither the home directory nor the root (a scratch or project directory
// keeps its own list, as it always has); else the user's data directory
// $XDG_DATA_HOME/tessaro (~/.local/share/tessaro), made on first use. Started from / or from
// the home directory, the data thus goes where it belongs instead of failing or littering.
#pragma once
#include <optional>
#include <string>

namespace tessaro::app {

// What the choice depends on, gathered from the host (or written by a test).
struct DataPlaceFacts {
    std::string option;          // --data, as given; empty when not given
    std::string tessaro_home;    // TESSARO_HOME; empty when unset
    std::string cwd;             // the current directory (absolute, links resolved)
    std::string home;            // the home directory (absolute, links resolved); may be empty
    bool cwd_has_program_list = false;  // ZEL01.DBF in any case
    bool cwd_writable = false;
    std::string xdg_data_home;   // XDG_DATA_HOME; empty when unset
};

struct DataPlace {
    std::string directory;  // absolute
    std::string why;        // in words, for --help: "the --data option", ...
};

// The choice itself, with no look at the host. A relative --data or TESSARO_HOME is taken
// from the current directory; a relative XDG_DATA_HOME is ignored, as the XDG rules say.
DataPlace choose_data_place(const DataPlaceFacts& facts);

// The facts as this process sees them.
DataPlaceFacts data_place_facts(const std::optional<std::string>& option);

// The writable place for the system's own files when the data directory cannot be written:
// $XDG_CACHE_HOME/tessaro, else ~/.cache/tessaro; empty when there is no home directory.
std::string cache_place();

}  // namespace tessaro::app
