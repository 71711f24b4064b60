#include "extlib/system_functions.h"

#include "platform/lang/value.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "pc/clock_carry.h"
#include "pc/machine.h"

namespace tessaro::extlib {

namespace {

// A /proc/meminfo figure in kilobytes; -1 when missing.
long meminfo_kb(const char* key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    long value = 0;
    std::string unit;
    while (in >> name >> value) {
        std::getline(in, unit);
        if (name == std::string(key) + ":") return value;
    }
    return -1;
}

char drive_letter(std::string_view text) {
    if (text.empty()) return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Drive number (0 current, 1 A) to the letter the DOS layer takes; nullopt when invalid.
std::optional<char> letter_of(Library& lib, int number) {
    if (number == 0) return lib.machine().dos.current_drive();
    if (number < 1 || number > 26) return std::nullopt;
    return static_cast<char>('A' + number - 1);
}

double disk_figure(Library& lib, int number, bool free_space) {
    auto letter = letter_of(lib, number);
    if (!letter || !lib.machine().dos.drive_valid(*letter)) return -1;
    std::uint64_t total = 0, free = 0;
    if (!lib.machine().dos.disk_space(*letter, total, free)) return -1;
    return static_cast<double>(free_space ? free : total);
}

// The two digits at `at` and `at` + 1 as a number; nothing unless both are decimal digits
// (a blank or a separator in their place would otherwise count as a digit of its own).
std::optional<int> two_digits(std::string_view s, std::size_t at) {
    if (at + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return std::nullopt;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// A clock moved by hand is no time without a key: the inactivity count starts again, or the
// screen saver would start at once (forward) or wait for a day (back).
bool clock_set(Library& lib, bool accepted) {
    if (accepted) lib.timer.started = false;
    return accepted;
}

void speaker_wait(Library& lib, std::int64_t micros) { lib.machine().sleep(micros, false); }

int ticks_for(std::int64_t micros) {
    return static_cast<int>((micros * pc::Timer::kTicksPerSecond + 999999) / 1000000);
}

}  // namespace

long DOSMEM(Library&) {
    long kb = meminfo_kb("MemTotal");
    return kb < 0 ? 640 : kb;
}

double FRE(Library&) {
    long kb = meminfo_kb("MemAvailable");
    if (kb < 0) kb = meminfo_kb("MemFree");
    return kb < 0 ? 0 : static_cast<double>(kb) * 1024;
}

long EXPMEM(Library&) { return 0; }

long EXTMEM(Library&) {
    long kb = meminfo_kb("MemTotal");
    return kb > 1024 ? kb - 1024 : 0;
}

long EGAMEM(Library& lib) { return lib.video.adapter < 2 ? 0 : 256; }

long CPUTYPE(Library&) { return 80386; }

long NDPTYPE(Library&) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::string w;
            while (words >> w)
                if (w == "fpu") return 80387;
            return 0;
        }
    }
    return 80387;  // hosts that list no x86 flags have floating-point hardware
}

double DOSVERS(Library& lib) {
    return lib.machine().dos.version_major() + lib.machine().dos.version_minor() / 100.0;
}

void WARMBOOT(Library& lib) {
    pc::keep_clock_offset(lib.machine().clock);
    lib.machine().restart();
}
void COLDBOOT(Library& lib) {
    pc::keep_clock_offset(lib.machine().clock);
    lib.machine().restart();
}

void PARK(Library&, NumArg) {}

std::optional<DateParts> date_parts(std::string_view text) {
    const auto month = two_digits(text, 0), day = two_digits(text, 3), yy = two_digits(text, 6);
    if (!month || !day || !yy) return std::nullopt;
    // Two year digits mean what they mean everywhere the run time reads a date (1950 to
    // 2049); DOS keeps no year before 1980.
    const int year = platform::year_of_two_digits(*yy);
    if (year < 1980 || *month < 1 || *month > 12 || *day < 1 || *day > pc::days_in_month(year, *month))
        return std::nullopt;
    return DateParts{year, *month, *day};
}

std::optional<TimeParts> time_parts(std::string_view text) {
    const auto hour = two_digits(text, 0), minute = two_digits(text, 3), second = two_digits(text, 6);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return TimeParts{*hour, *minute, *second};
}

bool SETDATE(Library& lib, std::string_view text) {
    const std::optional<DateParts> d = date_parts(text);
    return clock_set(lib, d && lib.machine().dos.set_date(d->year, d->month, d->day));
}

bool SETTIME(Library& lib, std::string_view text) {
    const std::optional<TimeParts> t = time_parts(text);
    return clock_set(lib, t && lib.machine().dos.set_time(t->hour, t->minute, t->second, 99));
}

bool ISCOM(Library& lib, std::optional<NumArg> port) {
    int n = port ? port->integer() : 1;
    if (n < 1 || n > 4) return false;
    return lib.machine().serial.base_address(n) != 0;
}

void SOUND(Library& lib, NumArg frequency, NumArg duration, std::optional<NumArg> repeats,
           std::optional<NumArg> step) {
    int f = frequency.integer();
    if (f < 20) f = 20;
    int d = duration.integer();
    if (d == 0) d = 1;
    int n = repeats ? repeats->integer() : 0;
    if (n == 0) n = 1;
    int s = (repeats && step) ? step->integer() : 0;
    std::int64_t micros = static_cast<std::int64_t>(static_cast<std::uint16_t>(d)) * kSoundUnitMicros;
    for (int i = 0; i < static_cast<std::uint16_t>(n); ++i) {
        lib.machine().speaker.sound(f, ticks_for(micros));
        speaker_wait(lib, micros);
        f = static_cast<std::uint16_t>(f + s);
        if (static_cast<std::uint16_t>(f) <= 20) f = 20;
    }
}

void TONE(Library& lib, NumArg frequency, NumArg ticks) {
    int f = frequency.integer();
    if (f < 20) f = 20;
    int t = ticks.integer();
    if (t == 0) t = 1;
    std::uint16_t count = static_cast<std::uint16_t>(t);
    lib.machine().speaker.sound(f, count);
    std::uint16_t noted = static_cast<std::uint16_t>(lib.machine().timer.ticks());
    int changes = 0;
    while (changes < count) {
        speaker_wait(lib, static_cast<std::int64_t>(1000000 / pc::Timer::kTicksPerSecond) + 1);
        std::uint16_t now = static_cast<std::uint16_t>(lib.machine().timer.ticks());
        while (noted != now && changes < count) {
            ++noted;
            ++changes;
        }
    }
}

double DISKSIZE(Library& lib, std::optional<std::string_view> drive) {
    int n = 0;
    if (drive) n = drive->empty() ? -1 : drive_letter(*drive) - 64;
    return disk_figure(lib, n, false);
}

double DISKSPACE(Library& lib, std::optional<std::string_view> drive) {
    int n = 0;
    if (drive) n = drive->empty() ? -1 : drive_letter(*drive) - 64;
    return disk_figure(lib, n, true);
}

double DISKSPACE(Library& lib, NumArg drive_number) {
    return disk_figure(lib, drive_number.integer() & 0xFF, true);
}

std::string CURDRIVE(Library& lib) { return {lib.machine().dos.current_drive(), ':'}; }

std::string CURDIR(Library& lib, std::optional<std::string_view> drive) {
    pc::Dos& dos = lib.machine().dos;
    char letter = dos.current_drive();
    if (drive) {
        std::string_view rest = skip_blanks(*drive);
        if (!rest.empty()) letter = drive_letter(rest);
    }
    if (!dos.drive_valid(letter)) return {};
    return std::string{letter, ':', '\\'} + dos.current_directory(letter);
}

void SETDRIVE(Library& lib, std::string_view drive) {
    std::string_view rest = skip_blanks(drive);
    if (rest.empty() || !std::isalpha(static_cast<unsigned char>(rest[0]))) return;
    lib.machine().dos.set_current_drive(drive_letter(rest));
}

bool CHDIR(Library& lib, std::string_view path) {
    std::string_view rest = skip_blanks(path);
    rest = rest.substr(0, rest.find(' '));
    if (rest.empty()) return false;
    return !lib.machine().dos.change_directory(rest);
}

bool ISDRIVE(Library& lib, std::optional<std::string_view> drive) {
    pc::Dos& dos = lib.machine().dos;
    char letter = drive && !drive->empty() ? drive_letter(*drive) : dos.current_drive();
    if (!dos.drive_valid(letter)) return false;
    auto it = dos.drives().find(letter);
    return it != dos.drives().end() && ::access(it->second.c_str(), R_OK | X_OK) == 0;
}

}  // namespace tessaro::extlib
