// Whole-file services the procedures use: does a file exist, rename, copy and erase it, read a
// text file into a string and write a string to a file. Copies and writes never lose the
// old data: the new file replaces the old one only when it is complete, and a copy onto its
// own source is refused. Also what keeps a directory tidy when a copy of the system is killed
// half way: files built under a temporary name and put in place whole, and start-up's
// clean-up of what such a copy left.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tessaro::pc {
class Dos;
}

namespace tessaro::platform {

class FileServices {
public:
    // A DOS file name as a host path; nullopt (and a DOS error code) when it cannot be.
    using Resolver = std::function<std::optional<std::string>(std::string_view dos_name, int& dos_code)>;
    explicit FileServices(Resolver resolve);
    explicit FileServices(pc::Dos& dos);  // file_services_dos.cpp

    // FILE(): true when the name is an existing file (not a directory).
    bool exists(std::string_view name) const;
    // RENAME from TO to: refused when `to` exists or `from` does not. Throws RuntimeFault.
    void rename(std::string_view from, std::string_view to);
    // COPY FILE from TO to: the source is only read; a copy onto the source itself is refused.
    // Throws RuntimeFault; on failure the target is as it was.
    void copy(std::string_view from, std::string_view to);
    // ERASE: throws RuntimeFault (kind Open, "File not found") when there is no such file.
    void erase(std::string_view name);
    // MEMOREAD(): the file's bytes; a missing file reads as empty. Other faults throw.
    std::string read_text(std::string_view name) const;
    // MEMOWRIT(): replaces the file only once the text is written whole. Throws RuntimeFault
    // (Write, "Disk full", ...) with the old file intact.
    void write_text(std::string_view name, std::string_view text);
    // The same, as the language's function: false on failure, the fault in `error`.
    bool try_write_text(std::string_view name, std::string_view text, RuntimeError* error = nullptr);

    // A new, unused name to build a file under before publish() puts it in place: the
    // temporary-file pattern beside `name` (".ZEL01.DBF.x1Y2z3" for "ZEL01.DBF"), which
    // the clean-up below knows as this system's own.
    std::string temporary_name(std::string_view name) const;
    // Puts the complete file `temporary` in place as `name`, unless `name` exists by now
    // (another copy made it first): then `temporary` is erased and `name` is left as it is.
    // True when `temporary` became `name`. Throws RuntimeFault.
    bool publish(std::string_view temporary, std::string_view name);

    // Start-up's clean-up in the current directory: removes what this system's writers leave
    // when a copy is killed half way, and nothing else: temporary files of its own pattern
    // (a dot, a DOS name, a dot, six letters or digits: ".LOCATION.MEM.Ab12Cd") and the
    // scratch structure table TEMPLATE.DBF. A file is left alone while any copy holds it
    // (its lock is taken) or when it changed less than `min_age` ago (a copy may have made it
    // a moment ago and not locked it yet). Returns the names removed; never throws.
    static constexpr std::chrono::seconds kStaleAge{60};
    std::vector<std::string> remove_stale_files(std::chrono::seconds min_age = kStaleAge);

private:
    std::string host(std::string_view name, const char* operation) const;
    Resolver resolve_;
};

}  // namespace tessaro::platform
