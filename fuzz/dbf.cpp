// libFuzzer target: the table reader on arbitrary file contents. Every input must end in a
// table that reads consistently or in a RuntimeFault, never in a crash or a read past the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/tables/dbf.h"

using namespace tessaro::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/tessaro-fuzz-dbf-" + std::to_string(::getpid()) + ".dbf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        auto t = DbfTable::open(path, "FUZZ.DBF", true);
        std::string rec;
        std::uint32_t n = t->record_count() < 64 ? t->record_count() : 64;
        for (std::uint32_t r = 1; r <= n; ++r) {
            t->read(r, rec);
            for (const auto& fd : t->fields()) {
                Value v = field_value(fd, rec);
                (void)encode_field(fd, v);
            }
        }
    } catch (const RuntimeFault&) {
    }
    return 0;
}
