// Whole-file services the procedures use: does a file exist, rename, copy, move and erase it,
// read a text file into a string and write a string to a file. None of them ever loses the
// source or leaves a file half-written: a new file takes its name only once it is complete
// and flushed, a copy or move onto its own source is refused, and a move erases the source
// only after the copy is safely on the disk (and takes the copy away again when the source
// cannot be erased). Also what keeps a directory tidy when a copy of the system is killed
// half way: files built under a temporary name and put in place whole, and start-up's
// clean-up of what such a copy left.
//
// Names: trimmed at both ends; long names, inner blanks and any case as the DOS layer resolves
// them. `*` and `?` are wildcards for the existence test only (true when any file matches);
// the operations take one file, so a name with a wildcard that names no file as it stands is
// refused. A new name (the target of a rename, copy or move) must be one DOS could give a
// file: no wildcard, no < > | " or control character, no device name (PRN, CON, NUL, ...);
// anything else is refused as "Invalid file name" with nothing made. A rename or move whose
// target differs from the source only in case (DOS finds the source under either spelling)
// gives the file the new spelling.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/error.h"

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

    // What a copy does when its target exists: the language's COPY FILE replaces it (once the
    // new copy is complete); the DOS utilities refuse and change nothing.
    enum class Existing { Replace, Refuse };

    // FILE(): true when the name is an existing file (not a directory), or, with a wildcard in
    // its last part, when some file there matches it.
    bool exists(std::string_view name) const;
    // RENAME from TO to: refused when `to` exists (other than as `from` spelt otherwise) or
    // `from` does not. Across file systems (another drive) the file is moved. Throws
    // RuntimeFault.
    void rename(std::string_view from, std::string_view to);
    // COPY FILE from TO to: the source is only read; a copy onto the source itself is refused.
    // A target that is a directory receives the file under its own name. The copy keeps the
    // source's permissions and modification time. Throws RuntimeFault; on failure the target
    // is as it was.
    void copy(std::string_view from, std::string_view to, Existing existing = Existing::Replace);
    // Moves a file (a rename where one can be done, else a copy, flushed, then the source
    // erased). Refused when the target exists or is the source; a directory target receives
    // the file under its own name. Throws RuntimeFault with every file as it was.
    void move(std::string_view from, std::string_view to);
    // ERASE: throws RuntimeFault (kind Open, "File not found") when there is no such file.
    void erase(std::string_view name);
    // MEMOREAD(): the file's bytes; a missing file reads as empty. Other faults throw: a
    // name that is no regular file (kind Open, the cause saying what it is), a file larger
    // than `limit` (kind Read, the cause `too_large` or "NAME is too large", then the sizes).
    static constexpr std::uint64_t kTextLimit = std::uint64_t{256} << 20;
    std::string read_text(std::string_view name, std::uint64_t limit = kTextLimit,
                          const std::string& too_large = {}) const;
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

    // Start-up's clean-up in `directory` (a DOS name; the current directory when "."): removes what this system's writers leave
    // when a copy is killed half way, and nothing else: temporary files of its own pattern
    // (a dot, a DOS name, a dot, six letters or digits: ".LOCATION.MEM.Ab12Cd") and the
    // scratch structure table TEMPLATE.DBF. A file is left alone while any copy holds it
    // (its lock is taken) or when it changed less than `min_age` ago (a copy may have made it
    // a moment ago and not locked it yet). Returns the names removed; never throws.
    static constexpr std::chrono::seconds kStaleAge{60};
    std::vector<std::string> remove_stale_files(std::string_view directory = ".",
                                                std::chrono::seconds min_age = kStaleAge);

private:
    std::string host(std::string_view name, const char* operation) const;
    // The host path of a new name a file is to take: refused ("Invalid file name") when DOS
    // could not give a file that name.
    std::string target(std::string_view name, const char* operation) const;
    // The host path of a file an operation works on (no wildcard unless it names a file).
    std::string source(std::string_view name, const char* operation) const;
    Resolver resolve_;
};

}  // namespace tessaro::platform
