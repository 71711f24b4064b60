// Where the system keeps its own files (the tables, the settings files, the notepad, the help
// file) and how it names them. The data directory is fixed at start-up and need not be the
// DOS current directory: the user may work in another directory (the DOS window, the
// directory browser and the DOS utilities act there) while the system's files stay where
// they are. Each of its files is named by a DOS path into the data directory, so that the
// current directory, which follows the user, never decides where a table is opened.
//
// A read-only data directory (a program list shared on a network) still gets what the system
// must write besides the user's data, the help file and the tree's scratch table, in a
// writable place of its own (the cache directory).
#pragma once
#include <string>
#include <string_view>

namespace tessaro::pc {
class Dos;
}

namespace tessaro::platform {

class DataDirectory {
public:
    // Unset: every file is named as it stands, in the DOS current directory.
    explicit DataDirectory(const pc::Dos& dos) : dos_(dos) {}

    // Fixes the data directory (a host directory) and the writable place for when it cannot
    // be written (empty: none). False, with the reason, when no drive holds the directory.
    bool set(const std::string& host_directory, const std::string& host_cache = {},
             std::string* why = nullptr);
    bool is_set() const { return !host_.empty(); }
    // The host directory; "" when unset.
    const std::string& host() const { return host_; }

    // Whether the DOS current directory is the data directory (always, when unset).
    bool is_current() const;

    // A file of the data directory as a DOS name: the bare name while the DOS current
    // directory is the data directory (as the system names its files there, and as its
    // messages show them), else the DOS path into the data directory.
    std::string file(std::string_view name) const;

    // Whether the system may write in the data directory.
    bool writable() const;
    // A file the system itself writes (the help file, scratch tables): in the data directory
    // when that can be written, else in the cache directory, made (mode 0700) on first use.
    std::string scratch_file(std::string_view name) const;

private:
    std::string in(const std::string& host_directory, const std::string& dos_directory,
                   std::string_view name) const;
    const pc::Dos& dos_;
    std::string host_, dos_path_;
    mutable std::string cache_host_, cache_dos_;
};

// mkdir -p: each missing directory of `path` made with `mode`; directories that exist are
// left as they are. False (errno set) when one cannot be made or a part is not a directory.
bool make_directories(const std::string& path, unsigned mode = 0700);

}  // namespace tessaro::platform
