// The emulated DOS: drive letters mapped to host directories, the current drive and a current
// directory per drive, DOS paths resolved to host files without regard to case, file handles,
// directory search with DOS wildcards, disk figures, date and time through the run's offset.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace tessaro::pc {

// DOS extended error codes (interrupt 21h function 59h).
namespace dos_error {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kCurrentDirectory = 16;  // removing the current directory
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kWriteProtected = 19;
constexpr int kGeneralFailure = 31;
constexpr int kDiskFull = 39;
constexpr int kFileExists = 80;
constexpr int kCannotMake = 82;
}  // namespace dos_error

// A DOS error code with the host's own words for it (for the run time's error handler).
struct DosFault {
    int code = dos_error::kNone;
    std::string detail;  // host errno text, empty when none
    explicit operator bool() const { return code != dos_error::kNone; }
};
std::string dos_error_text(int code);  // "File not found", "Disk full", ...

// File attribute bits as DOS reports them.
namespace attr {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolume = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

struct DirEntry {
    std::string name;        // the host's real name, whole (long names are real names)
    std::uint8_t attributes = 0;
    std::uint64_t size = 0;
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // local time
    std::string host_path;
};

// The entries of one directory that a mask matches, its names read once. An entry's details
// (attributes, size, time) are read from the directory's open descriptor the first time they
// are asked for, so that a large directory can be shown without looking at every file first.
// Copies share the descriptor.
class DirectoryScan {
public:
    DirectoryScan() = default;
    // Entries already known in full, in the order given (a listing made elsewhere).
    static DirectoryScan of_entries(const std::vector<DirEntry>& entries);

    std::size_t size() const { return items_.size(); }
    std::string_view name(std::size_t i) const {
        return std::string_view(names_).substr(items_[i].at, items_[i].length);
    }
    // The entry with its details (read now when they were not yet).
    DirEntry entry(std::size_t i) const;
    std::uint8_t attributes(std::size_t i) const;
    // Reads the details still missing, of every entry (a large directory by a few threads
    // side by side, each on its own entries).
    void describe_all() const;
    // The entries in a new order: entry i becomes the one that was order[i].
    void reorder(const std::vector<std::size_t>& order);

private:
    friend class Dos;
    struct Directory;
    // The names, each ended by a NUL, are held one after the other in `names_`: a large
    // directory's names take one allocation, and the items that sort are small.
    struct Item {
        std::uint32_t at = 0, length = 0;  // the name's place in names_
        mutable bool described = false;
        mutable std::uint8_t attributes = 0;
        mutable std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
        mutable std::int16_t year = 1980;
        mutable std::uint64_t size = 0;
    };
    void describe(const Item& item) const;
    void add(std::string_view name);
    // "." and ".." first, then the names in byte order.
    void sort_names();
    const char* c_name(const Item& item) const { return names_.data() + item.at; }
    std::shared_ptr<const Directory> dir_;
    std::string names_;
    std::vector<Item> items_;
};

// Drive letter (upper case) -> host directory.
using DriveMap = std::map<char, std::string>;

// C: -> "/" unless TESSARO_DRIVES ("A=/media/floppy;D=/home/me") says otherwise.
DriveMap drives_from_environment();

// DOS wildcard match (`*`, `?`, `*.*` every name; a name without a dot matches "NAME.*"-style
// masks as DOS does), without regard to case.
bool dos_wildcard_match(std::string_view mask, std::string_view name);

// Whether DOS could give a new file this name, a path as typed (drive, directories, name): no
// wildcard (* ?), none of < > | " and no control character in any part, no colon but the
// drive's, and a last part that is no device (CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3, with
// or without an extension, in any case). Blanks and long names pass: long host names are real
// names here.
bool dos_file_name_allowed(std::string_view path);

class Dos {
public:
    enum class Access { Read = 0, Write = 1, ReadWrite = 2 };
    enum class Whence { Begin = 0, Current = 1, End = 2 };

    Dos(SystemClock& clock, DriveMap drives);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // --- drives and directories ---------------------------------------------------------
    bool drive_valid(char letter) const;
    const DriveMap& drives() const { return drives_; }
    char current_drive() const { return current_drive_; }
    DosFault set_current_drive(char letter);
    // Current directory of a drive (0 = current drive), without drive and leading "\":
    // "" at the root, "TMP\WORK" below it, spelt as the host spells the directories.
    std::string current_directory(char drive = 0) const;
    DosFault change_directory(std::string_view dos_path);
    DosFault make_directory(std::string_view dos_path);
    DosFault remove_directory(std::string_view dos_path);

    // --- paths ----------------------------------------------------------------------------
    // A DOS path ("C:\TMP\x.txt", "x.txt", "..\Y") as a host path. Existing components are
    // matched without regard to case; a missing last component keeps the given spelling.
    std::optional<std::string> to_host(std::string_view dos_path, DosFault* fault = nullptr) const;
    // A host path as a DOS path on the drive that holds it ("C:\TMP\X"); empty when no drive does.
    std::string to_dos(std::string_view host_path) const;

    // --- files ------------------------------------------------------------------------------
    DosFault open(std::string_view dos_path, Access access, int& handle);
    DosFault create(std::string_view dos_path, std::uint8_t attributes, int& handle);  // truncates
    DosFault close(int handle);
    DosFault read(int handle, void* buffer, std::size_t count, std::size_t& got);
    // Reads at `offset` without moving the file's position (one host call for the whole read
    // where the host gives it, no seek before it).
    DosFault read_at(int handle, std::int64_t offset, void* buffer, std::size_t count,
                     std::size_t& got);
    // A short write (disk full) is reported as kDiskFull with `written` the bytes that went.
    // A write of 0 bytes writes nothing (truncate() is the explicit form of DOS's 0-byte write).
    DosFault write(int handle, const void* buffer, std::size_t count, std::size_t& written);
    DosFault seek(int handle, std::int64_t offset, Whence whence, std::int64_t& position);
    DosFault truncate(int handle);  // at the current position (a write of 0 bytes)
    bool handle_valid(int handle) const;
    int host_fd(int handle) const;  // -1 when invalid

    DosFault remove(std::string_view dos_path);
    DosFault rename(std::string_view from, std::string_view to);
    DosFault attributes(std::string_view dos_path, std::uint8_t& out) const;
    bool exists(std::string_view dos_path) const;

    // --- directory search (4Eh / 4Fh) -------------------------------------------------------
    // Every entry whose name matches the mask and whose attributes are allowed: normal files
    // always, hidden, system and directories only when asked for. "." and ".." are listed for
    // directories below a root when directories are asked for, as DOS lists them.
    struct Search {
        std::vector<DirEntry> entries;
        std::size_t next = 0;
    };
    DosFault find_first(std::string_view mask, std::uint8_t attributes, Search& search,
                        DirEntry& out) const;
    DosFault find_next(Search& search, DirEntry& out) const;
    // The same entries, in the same order, their details left to be read when asked for.
    // kFileNotFound when none matches.
    DosFault scan(std::string_view mask, std::uint8_t attributes, DirectoryScan& out) const;
    // The attributes DOS would show for a host file (Samba's user.DOSATTRIB when present).
    static std::uint8_t host_attributes(const std::string& host_path);

    // --- disk ---------------------------------------------------------------------------
    // Total and free bytes of a drive (0 = current); false for an invalid drive.
    bool disk_space(char drive, std::uint64_t& total, std::uint64_t& free) const;

    // --- date, time, version --------------------------------------------------------------
    CivilTime now() const { return clock_.civil(); }
    // 2Bh / 2Dh: false (nothing changed) when DOS would refuse the date or time.
    bool set_date(int year, int month, int day);
    bool set_time(int hour, int minute, int second, int hundredths);
    // 30h: 5.00 unless TESSARO_DOSVER says otherwise ("4.00").
    int version_major() const { return version_major_; }
    int version_minor() const { return version_minor_; }

private:
    struct OpenFile;
    struct Resolved {
        char drive = 0;
        std::vector<std::string> components;  // below the drive's root, host spelling
        std::string host;                     // the host path
        bool exists = false;
    };
    // Resolves a DOS path component by component; nullopt with the fault when a drive or a
    // directory on the way is missing.
    std::optional<Resolved> resolve(std::string_view dos_path, DosFault* fault) const;
    DosFault sync_host_directory();
    void parse_version(const char* text);
    int free_handle() const;
    SystemClock& clock_;
    DriveMap drives_;
    std::map<char, std::string> current_dirs_;  // per drive, DOS form without leading "\"
    char current_drive_ = 'C';
    std::map<int, std::unique_ptr<OpenFile>> files_;
    int version_major_ = 5, version_minor_ = 0;
};

}  // namespace tessaro::pc
