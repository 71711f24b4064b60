// Host file helpers shared by the table, index and file services: a replacement file that
// takes the place of the old one only once it is complete (temporary file in the same
// directory, fsync, rename), and host error numbers in DOS terms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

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

class ReplacementFile {
public:
    // Creates the temporary file beside `target`; throws RuntimeFault (kind Open) when the
    // directory does not allow it.
    ReplacementFile(std::string target, std::string operation, std::string name);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; throws RuntimeFault kind Write ("Disk full", ...).
    void write(const void* data, std::size_t n);
    void write(std::string_view s) { write(s.data(), s.size()); }
    // Overwrites bytes already written (a header completed at the end).
    void patch(std::uint64_t offset, const void* data, std::size_t n);
    // fsync, permissions of the file it replaces (or 0666 less the umask), rename over the
    // target, fsync of the directory. Throws RuntimeFault kind Write; the target is then
    // unchanged.
    void commit();
    int fd() const { return fd_; }

private:
    std::string target_, temp_, operation_, name_;
    int fd_ = -1;
    bool committed_ = false;
    std::string buffer_;
    void drain();
};

// A whole host file's bytes. A file that cannot be opened throws `open_kind` (or reads as
// empty when `missing_is_empty` and it does not exist); a failed read (a directory) throws
// kind Read. `operation` and `name` are what the fault names.
std::string read_whole_file(const std::string& host_path, ErrorKind open_kind,
                            const std::string& operation, const std::string& name,
                            bool missing_is_empty = false);

// Full pread/pwrite; false with errno set on failure (a short write sets ENOSPC).
bool read_exact(int fd, void* buf, std::size_t n, std::uint64_t offset);
bool write_exact(int fd, const void* buf, std::size_t n, std::uint64_t offset);

std::uint32_t crc32(const void* data, std::size_t n);

}  // namespace tessaro::platform
