// libFuzzer target: the index reader on arbitrary file contents: a loaded index must be
// searchable and walkable; anything else must be a RuntimeFault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/tables/index_file.h"

using namespace tessaro::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/tessaro-fuzz-ix-" + std::to_string(::getpid()) + ".ntx";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        // A table large enough that its index may be as large as anything the fuzzer makes:
        // the reader is exercised, not the size bound (an index past it is never parsed).
        auto ix = IndexFile::load(path, "FUZZ.NTX", 1u << 20);
        for (std::size_t i = 0; i < ix->size(); ++i) {
            std::string k(ix->key(i));
            if (ix->find(k, ix->recno(i)) >= ix->size()) __builtin_trap();
            if (ix->lower_bound(k.substr(0, 1)) > i) __builtin_trap();
        }
        ix->insert("A", 1);
        if (ix->size() > 0) ix->erase(0);
    } catch (const RuntimeFault&) {
    }
    return 0;
}
