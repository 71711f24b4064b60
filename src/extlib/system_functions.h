// The library's system information and control functions, mapped onto the host: memory and
// processor figures report the host, date and time go through the emulated DOS clock offset,
// drives and directories through the emulated DOS, sounds through the speaker with their
// lengths waited out on the PC clock, re-boot restarts the program.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"

namespace tessaro::extlib {

// Memory in the units the memory report shows: installed and available host memory stand for
// conventional memory (kilobytes, bytes); extended memory is what lies above the first
// megabyte; no expanded-memory manager exists.
long DOSMEM(Library& lib);
double FRE(Library& lib);
long EXPMEM(Library& lib);
long EXTMEM(Library& lib);
long EGAMEM(Library& lib);
// Any host processor is at least the newest class the function knows (80386); its floating
// point unit reports as 80387, 0 when the host has none.
long CPUTYPE(Library& lib);
long NDPTYPE(Library& lib);
double DOSVERS(Library& lib);
// Both restart the program; the run's date and time offset goes over to the new start.
[[noreturn]] void WARMBOOT(Library& lib);
[[noreturn]] void COLDBOOT(Library& lib);
void PARK(Library& lib, NumArg drive);
// False, and the clock left as it runs, for a text date_parts or time_parts refuses.
bool SETDATE(Library& lib, std::string_view mm_dd_yy);
bool SETTIME(Library& lib, std::string_view hh_mm_ss);

// The date and time texts as SETDATE and SETTIME read them: two decimal digits at characters
// 1-2, 4-5 and 7-8 each (whatever stands between them). Nothing when a part is not two digits
// ("1:30:00", " 1:30") or is out of DOS's range: hours 0-23, minutes and seconds 0-59; months
// 1-12, the month's days (29 February in leap years only), the years 1980 to 2049 (two year
// digits are 1950 to 2049, as wherever the run time reads a date; DOS keeps none before 1980).
struct DateParts {
    int year, month, day;
    bool operator==(const DateParts&) const = default;
};
struct TimeParts {
    int hour, minute, second;
    bool operator==(const TimeParts&) const = default;
};
std::optional<DateParts> date_parts(std::string_view mm_dd_yy);
std::optional<TimeParts> time_parts(std::string_view hh_mm_ss);
bool ISCOM(Library& lib, std::optional<NumArg> port = std::nullopt);
void SOUND(Library& lib, NumArg frequency, NumArg duration,
           std::optional<NumArg> repeats = std::nullopt, std::optional<NumArg> step = std::nullopt);
void TONE(Library& lib, NumArg frequency, NumArg ticks);
// Bytes of the drive (the current one when not given), -1 for an invalid drive. The figures
// are the host's whole figures, not cut to 32 bits.
double DISKSIZE(Library& lib, std::optional<std::string_view> drive = std::nullopt);
double DISKSPACE(Library& lib, std::optional<std::string_view> drive = std::nullopt);
double DISKSPACE(Library& lib, NumArg drive_number);  // 0 current, 1 A, 3 C
std::string CURDRIVE(Library& lib);
std::string CURDIR(Library& lib, std::optional<std::string_view> drive = std::nullopt);
void SETDRIVE(Library& lib, std::string_view drive);
bool CHDIR(Library& lib, std::string_view path);
bool ISDRIVE(Library& lib, std::optional<std::string_view> drive = std::nullopt);

// The length of one SOUND duration unit on the PC clock.
inline constexpr std::int64_t kSoundUnitMicros = 2000;

}  // namespace tessaro::extlib
