// Fuzz target: any bytes read as a memory-variable file decode or fail as Corrupt, and what
// decodes writes back to an image that decodes to the same variables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/tables/mem_file.h"

using namespace tessaro::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<MemEntry> entries;
    try {
        entries = MemFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const RuntimeFault& f) {
        if (f.error().kind != ErrorKind::Corrupt) __builtin_trap();
        return 0;
    }
    const std::vector<MemEntry> again = MemFile::decode(MemFile::encode(entries));
    if (again.size() != entries.size()) __builtin_trap();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (again[i].name != entries[i].name || !(again[i].value == entries[i].value))
            __builtin_trap();
    return 0;
}
