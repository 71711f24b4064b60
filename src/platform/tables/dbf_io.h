// Host file helpers shared by the table, index, memory-variable and file services: a
// replacement file that takes the place of the old one only once it is complete (temporary
// file in the same directory, fsync, rename), the locks by which several copies of the system
// share one directory, host paths taken apart and directories flushed, and host error numbers
// in DOS terms.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lang/error.h"

namespace tessaro::platform {

// The DOS error code and the words for a host errno.
struct HostFault {
    int dos_code = 0;
    std::string cause;
};
HostFault host_fault(int err);
// A RuntimeFault for a host errno; kind Open for ENOENT/EACCES-style open failures when
// `opening`, Write for ENOSPC and other write failures.
[[noreturn]] void throw_host_fault(ErrorKind kind, const std::string& operation,
                                   const std::string& file, int err);

// --- locks between copies ----------------------------------------------------------------
//
// Several copies of the system may work on one directory at once (several terminals, or a
// network file system). They keep out of each other's way with open file description locks
// (fcntl F_OFD_SETLK) on two bytes far past any data:
//   InUse    shared while a table is open; exclusive on a temporary file while it is written,
//            so that start-up's clean-up can tell a live temporary file from litter.
//   Writing  exclusive around every change of a file (append, replace, pack, a replacement
//            by rename); shared while a header is read, so that it is never read half written.
// These locks belong to the open file, not to the process: two opens in one process exclude
// each other just as two copies do, and closing some other descriptor of the file keeps them.
// A network file system takes them to its server (they are byte-range locks there too). Where
// the host cannot lock at all (no lock service), files are used unlocked rather than refused.
enum class LockRegion { InUse, Writing };
enum class LockMode { Shared, Exclusive };

// How long a lock is waited for before the file counts as in use (process-wide; tests make
// it short). The waits are polls, so a copy that holds a lock for long is not waited on.
std::chrono::milliseconds lock_wait();
void set_lock_wait(std::chrono::milliseconds wait);

// Takes the lock, waiting at most lock_wait() (or not at all when `wait` is false). False,
// with errno EWOULDBLOCK, when another open file holds a conflicting lock all that time.
bool take_lock(int fd, LockRegion region, LockMode mode, bool wait = true);
void drop_lock(int fd, LockRegion region);

// The test switch of the killed-write tests: with TESSARO_KILL_AT_WRITE=N in the environment
// the process kills itself (SIGKILL) just before its Nth change to a file (a write, a new
// temporary file, a rename, an erase, a truncation). Every writer of the run time calls it.
void before_disk_change();

// --- host paths ----------------------------------------------------------------------------

// The directory part of a host path: "." for a bare name, "/" for a name at the root.
std::string directory_of(const std::string& path);
// The last part of a host path.
std::string base_of(const std::string& path);
// Flushes a directory after a rename into it, so that the new name survives a crash; a
// directory that cannot be opened is passed over.
void sync_directory(const std::string& dir);

// --- replacement files -----------------------------------------------------------------------

class ReplacementFile {
public:
    // Creates the temporary file beside `target` (beside the file a symbolic link names, so
    // that the link stays a link) and holds its InUse lock; throws RuntimeFault (kind Open)
    // when the directory does not allow it.
    ReplacementFile(std::string target, std::string operation, std::string name);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; throws RuntimeFault kind Write ("Disk full", ...).
    void write(const void* data, std::size_t n);
    void write(std::string_view s) { write(s.data(), s.size()); }
    // Overwrites bytes already written (a header completed at the end).
    void patch(std::uint64_t offset, const void* data, std::size_t n);
    // How the file it replaces is locked while the new one takes its place.
    enum class TargetLock {
        Writing,           // its Writing lock: another copy's writer of it finishes first
        HeldByCaller,      // the caller holds that lock already, on its own open of the file
        WritingAndUnused,  // and no copy may have it open at all (a table made anew)
    };
    // fsync, permissions of the file it replaces (or 0666 less the umask), rename over the
    // target, fsync of the directory. Throws RuntimeFault kind Write; the target is then
    // unchanged. Kind Open ("File is in use") when the lock on the old file is not had.
    void commit(TargetLock lock = TargetLock::Writing);
    // The host path the file replaces (a symbolic link resolved).
    const std::string& target() const { return target_; }
    int fd() const { return fd_; }

private:
    std::string target_, temp_, operation_, name_;
    int fd_ = -1;
    bool committed_ = false;
    std::string buffer_;
    void drain();
};

// --- whole files -------------------------------------------------------------------------
//
// Every file read whole (an index, a text to import, the manual, a memory-variable file, the
// editor's text) is read by read_whole_file: only a regular file is read, the open cannot
// wait (a named pipe or a device under the name is refused, not read), and the size the file
// has when it is opened is checked against a bound suited to its use before anything is
// read. The bytes go straight into a string of the file's size: one allocation, no copy.

// What a whole-file read is for: the words of its faults and how large a file it takes.
struct WholeFileRead {
    WholeFileRead(std::string operation_, std::string name_, std::uint64_t limit_)
        : operation(std::move(operation_)), name(std::move(name_)), limit(limit_) {}

    std::string operation;                  // "SET INDEX", "MEMOREAD", ...
    std::string name;                       // the file as the user named it
    std::uint64_t limit = 0;                // the largest file taken, in bytes
    ErrorKind open_kind = ErrorKind::Open;  // the fault of a file that cannot be opened
    bool missing_is_empty = false;          // a file that is not there reads as empty
    ErrorKind too_large_kind = ErrorKind::Read;
    // The start of the cause for a file over the limit; the sizes follow in parentheses.
    // Empty: "NAME is too large".
    std::string too_large;
};

// The host file's bytes. Throws RuntimeFault: `open_kind` when it cannot be opened (or reads
// as empty when missing and `missing_is_empty`), kind Open when the name is something other
// than a regular file (the cause says what: "ZEL04.NTX is a named pipe, not a file",
// "... is a broken link"), `too_large_kind` when it is larger than the limit (checked
// before reading, and again while reading a file that grows), kind Read when a read fails.
std::string read_whole_file(const std::string& host_path, const WholeFileRead& how);

// The same read on a file already opened by open_for_reading (see there); `size` from its
// fstat. The descriptor stays open.
std::string read_open_file(int fd, std::uint64_t size, const WholeFileRead& how);
// Opens the host file for read_open_file: the descriptor, or -1 when it is missing and
// `missing_is_empty`; `size` is its size. Throws as read_whole_file does.
int open_for_reading(const std::string& host_path, const WholeFileRead& how, std::uint64_t& size);

// A size for the user: "512 bytes", "12 KB", "2.0 GB" (units of 1,024), rounded up so that a
// file just over a limit never reads as the limit itself.
std::string size_text(std::uint64_t bytes);

// Full pread/pwrite; false with errno set on failure (a short write sets ENOSPC).
bool read_exact(int fd, void* buf, std::size_t n, std::uint64_t offset);
bool write_exact(int fd, const void* buf, std::size_t n, std::uint64_t offset);

std::uint32_t crc32(const void* data, std::size_t n);

}  // namespace tessaro::platform
