// Memory-variable files (.MEM) in the published dBASE III layout: the settings files
// (USE_EXT.MEM, LOCATION.MEM, FONT.MEM, PALETTE.MEM, COM_PORT.MEM) save and restore
// variables selected by name pattern. Per variable a 32-byte header (name, type letter with
// the high bit set, length, decimals) and then its data; the file ends with 0x1A.
//
// Saving writes a temporary file in the same directory and puts it in place only when it is
// complete (dbf_io.h's replacement file, under the old file's writing lock), so a failed save
// leaves the old file as it was. Restoring adds the file's
// variables and releases no others; a damaged file sets none of them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "platform/lang/error.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

class Variables;

struct MemEntry {
    std::string name;  // upper case, at most 10 characters
    Value value;       // Character, Numeric, Logical or Date
};

class MemFile {
public:
    // The file image of the variables selected by a LIKE (like = true) or EXCEPT (like =
    // false) pattern, in creation order. Arrays and other types a .MEM file cannot hold are
    // left out. Texts longer than 65534 characters are cut to that length.
    static std::string encode(const Variables& variables, std::string_view pattern = "*",
                              bool like = true);
    static std::string encode(std::span<const MemEntry> entries);
    // The variables of a file image. Accepts type letters with or without the high bit, text
    // lengths over 255 (high byte in the decimals byte), anything after a name's NUL, a
    // numeric length byte other than 8 and a missing end mark. A header or data cut short or
    // an unknown type throws RuntimeFault (kind Corrupt, cause "Corrupt memory file").
    static std::vector<MemEntry> decode(std::string_view image);

    // SAVE TO: `host_path` is the file on the host, `shown` the name used in error reports
    // (the file's own name when empty). Throws RuntimeFault kind Write (cause from the host
    // error: "Disk full", "Access denied", ...), or kind Open ("File is in use") while another
    // copy of the system replaces the same file, and leaves any old file intact.
    static void save(const std::string& host_path, const Variables& variables,
                     std::string_view pattern = "*", bool like = true,
                     std::string_view shown = {});
    // RESTORE FROM ... ADDITIVE: a missing file is a RuntimeFault of kind Open ("File not
    // found"), a damaged one kind Corrupt, an unreadable one kind Read.
    static void restore(const std::string& host_path, Variables& variables,
                        std::string_view shown = {});
    // As restore, but a missing file is no fault: false, and nothing changes.
    static bool restore_if_exists(const std::string& host_path, Variables& variables,
                                  std::string_view shown = {});

    // The same with a DOS path, resolved through the emulated DOS.
    static void save(const pc::Dos& dos, std::string_view dos_path, const Variables& variables,
                     std::string_view pattern = "*", bool like = true) {
        save(host_for(dos, dos_path, "SAVE", ErrorKind::Write), variables, pattern, like,
             dos_path);
    }
    static void restore(const pc::Dos& dos, std::string_view dos_path, Variables& variables) {
        restore(host_for(dos, dos_path, "RESTORE", ErrorKind::Open), variables, dos_path);
    }
    static bool restore_if_exists(const pc::Dos& dos, std::string_view dos_path,
                                  Variables& variables) {
        if (!dos.exists(dos_path)) return false;
        restore(dos, dos_path, variables);
        return true;
    }

private:
    static std::string host_for(const pc::Dos& dos, std::string_view dos_path,
                                const char* operation, ErrorKind kind) {
        pc::DosFault fault;
        auto host = dos.to_host(dos_path, &fault);
        if (!host) {
            RuntimeError e;
            e.kind = kind;
            e.operation = operation;
            e.file = std::string(dos_path);
            e.dos_code = fault.code ? fault.code : pc::dos_error::kPathNotFound;
            e.cause = pc::dos_error_text(e.dos_code);
            throw RuntimeFault(std::move(e));
        }
        return *host;
    }
};

}  // namespace tessaro::platform
