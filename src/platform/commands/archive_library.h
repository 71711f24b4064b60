// libarchive, opened when BACKUP or RESTORE first runs: a run that never archives maps neither
// it nor what it brings along (the XML and Unicode libraries, the compressors), and a host
// without it still runs everything else. The functions the two programs call are taken from
// the library into one table; they are named as the library names them.
#pragma once
#include <archive.h>
#include <archive_entry.h>

#include <string>

#include "platform/commands/archive.h"

namespace tessaro::platform {

#define TESSARO_ARCHIVE_FUNCTIONS(X)                                                            \
    X(archive_write_new) X(archive_write_free) X(archive_write_set_format_gnutar)               \
    X(archive_write_set_bytes_per_block) X(archive_write_open) X(archive_write_header)          \
    X(archive_write_data) X(archive_write_finish_entry) X(archive_write_close)                  \
    X(archive_read_new) X(archive_read_free) X(archive_read_support_format_tar)                 \
    X(archive_read_open_filename) X(archive_read_next_header) X(archive_read_data)              \
    X(archive_entry_new) X(archive_entry_free) X(archive_entry_set_pathname)                    \
    X(archive_entry_set_filetype) X(archive_entry_set_perm) X(archive_entry_set_size)           \
    X(archive_entry_set_mtime) X(archive_entry_set_uid) X(archive_entry_set_gid)                \
    X(archive_entry_set_symlink) X(archive_entry_pathname) X(archive_entry_pathname_utf8)       \
    X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_symlink)                \
    X(archive_entry_size) X(archive_entry_perm) X(archive_entry_mtime)                          \
    X(archive_entry_mtime_nsec)

struct ArchiveLibrary {
#define TESSARO_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    TESSARO_ARCHIVE_FUNCTIONS(TESSARO_ARCHIVE_MEMBER)
#undef TESSARO_ARCHIVE_MEMBER
};

// The functions from the library `file` (a name the dynamic linker looks for, or a path),
// opened on the first call that finds it whole and kept for the rest of the run. Null, with
// the reason in `why`, when it cannot be opened or lacks one of them; a later call tries again
// (the library may have been installed meanwhile).
const ArchiveLibrary* archive_library(std::string* why, const char* file = kArchiveLibraryFile);

}  // namespace tessaro::platform
