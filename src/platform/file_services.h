// Whole-file services the procedures use: does a file exist, rename, copy and erase it, read a
// text file into a string and write a string to a file. Copies and writes never lose the
// old data: the new file replaces the old one only when it is complete, and a copy onto its
// own source is refused.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

private:
    std::string host(std::string_view name, const char* operation) const;
    Resolver resolve_;
};

}  // namespace tessaro::platform
