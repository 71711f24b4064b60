// Pieces shared by the emulated DOS's source files: the open-file record and errno mapping.
#pragma once
#include <string>
#include <string_view>

#include "pc/dos.h"

namespace tessaro::pc {

struct Dos::OpenFile {
    int fd = -1;
    std::string host_path;
    Access access = Access::Read;
};

namespace dos_detail {

// A DOS error for a failed host call; `missing` is the code ENOENT becomes (2 or 3).
DosFault fault_from_errno(int err, int missing = dos_error::kFileNotFound);
std::string lower(std::string_view s);

}  // namespace dos_detail

}  // namespace tessaro::pc
