// The built-in BACKUP and RESTORE: one standard tar archive on the destination drive.
#pragma once
#include <string_view>

#include "platform/commands/built_in.h"

namespace tessaro::platform {

// The file of the library BACKUP and RESTORE write and read archives with.
inline constexpr const char* kArchiveLibraryFile = "libarchive.so.13";

// The archive BACKUP writes, in the destination directory.
inline constexpr std::string_view kBackupArchive = "BACKUP.TAR";

// BACKUP source destination [/S]: the files matching `source` (a DOS path with a wildcard
// mask, a directory, or one file; with /S its subdirectories too, on the same file system,
// no symbolic links followed) go into one tar archive (GNU form), BACKUP.TAR, in the root of the
// destination drive (or the destination directory when one is named). Members are named by
// their path from the source drive's root ("DOS/UTIL/X.COM"), so ordinary tools restore the
// same tree. Symbolic links are stored as links; named pipes, sockets and devices are named
// and passed over (`skipped`). A line per file and a total are written; the archive replaces
// an older one only once it is complete, or when the user stops the run (then it holds the
// files done so far). A run that fails (disk full) leaves the older archive as it was.
// libarchive is opened when either program first runs (`library` names its file; the
// default is the installed library's): without it the program says so and does nothing.
BuiltInOutcome backup_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console,
                              const char* library = kArchiveLibraryFile);

// RESTORE drive: target [/S]: the members of the drive's BACKUP.TAR whose directory is the
// target's (with /S, also those below it) and whose name matches the target's mask are put
// back under the target drive at their own paths, never through a symbolic link. Files are
// written whole before they take a name, a file replacing an older one only once its data is
// on disk; the user is asked before a file newer than the archived copy is replaced. Links
// are made as links when their target stays inside the drive. Members that name no file or
// link, or a path leading out of the drive, are refused with a line each.
BuiltInOutcome restore_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console,
                               const char* library = kArchiveLibraryFile);

}  // namespace tessaro::platform
