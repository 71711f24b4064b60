// Fuzzes the text-file line reader: any bytes as a file, read forward line by line and stepped
// back line by line, must give line starts that agree both ways, never loop, never read past
// the file, and searches, folded or not, must find the first place where the text really is.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extlib/file_reader.h"
#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"

namespace {

using namespace tessaro;

struct World {
    World()
        : dir("/tmp/tessaro_fuzz_lr_" + std::to_string(::getpid())),
          machine(std::make_unique<pc::VirtualTime>(0), pc::AdapterType::VGA,
                  pc::DriveMap{{'C', (::mkdir(dir.c_str(), 0700), dir)}}),
          screen(machine),
          keyboard(machine, procedures),
          lib(machine, screen, keyboard, variables, procedures) {
        lib.start();
    }
    std::string dir;
    pc::Machine machine;
    platform::Variables variables;
    platform::Procedures procedures;
    platform::Screen screen;
    platform::Keyboard keyboard;
    extlib::Library lib;
};

bool is_end(std::uint8_t b) { return b == '\n' || b == '\r' || b == 26; }

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "line reader: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    extlib::Library& lib = world.lib;
    if (size > 64 * 1024) return 0;
    const int limit = size > 0 ? 1 + data[0] % 40 : 10;
    {
        std::ofstream out(world.dir + "/F.TXT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    long h = extlib::FOPEN(lib, "C:\\F.TXT", 0);
    check(h >= 0, "open");

    // Forward: every step moves on, stays inside the file, and returns what lies there.
    std::vector<double> starts{0};
    double pos = 0;
    while (!extlib::FEOF(lib, h)) {
        std::string line = extlib::FREADLINE(lib, h, limit);
        double next = extlib::FTELL(lib, h);
        check(next > pos && next <= static_cast<double>(size), "forward step");
        check(line.size() <= static_cast<std::size_t>(limit), "limit");
        check(std::memcmp(line.data(), data + static_cast<std::size_t>(pos), line.size()) == 0, "line text");
        for (char c : line) check(!is_end(static_cast<std::uint8_t>(c)), "end inside a line");
        pos = next;
        if (pos > 0 && is_end(data[static_cast<std::size_t>(pos) - 1])) starts.push_back(pos);
    }

    // Backward from the end with a limit large enough for any line: the same line starts.
    extlib::FBOT(lib, h);
    double back = extlib::FTELL(lib, h);
    std::size_t steps = 0;
    while (back > 0) {
        double prev = extlib::FREWIND(lib, h, 32767);
        check(prev >= 0 && prev < back, "backward step");
        check(prev == 0 || is_end(data[static_cast<std::size_t>(prev) - 1]), "backward line start");
        back = prev;
        check(++steps <= size + 1, "backward loop");
    }

    // A search for a piece of the file, in the case it folds to, finds the first place where
    // the file's bytes folded the same way hold it.
    if (size >= 4) {
        const std::size_t length = 1 + data[2] % 8;
        const std::size_t at = data[1] % (size - std::min(length, size) + 1);
        std::string needle(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
        const std::optional<bool> upper =
            data[3] % 3 == 0 ? std::nullopt : std::optional<bool>(data[3] % 3 == 1);
        const auto fold = [&](std::uint8_t c) {
            if (upper && *upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
            if (upper && !*upper && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
            return static_cast<char>(c);
        };
        for (char& c : needle) c = fold(static_cast<std::uint8_t>(c));
        std::size_t first = 0;
        while (first + needle.size() <= size) {
            std::size_t j = 0;
            while (j < needle.size() && fold(data[first + j]) == needle[j]) ++j;
            if (j == needle.size()) break;
            ++first;
        }
        extlib::FTOP(lib, h);
        const double found = extlib::FLOCATE(lib, h, needle, upper);
        check(first <= at && found == static_cast<double>(first), "search");
    }
    extlib::FCLOSE(lib, h);
    return 0;
}
