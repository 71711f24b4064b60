// Tables and memory-variable files written as text, so that a reader of a case folder sees
// what they hold, and made into their exact bytes when the case runs. The form is described
// in tests/e2e/cases/README.md (the `data_files` file):
//
//   table ZEL01.DBF
//     field NAME C 50
//     field MEMORY N 4
//     record "BASIC" 256
//     deleted "Old entry" 0
//     count 3                  what the header says instead of the records there are
//   variables FONT.MEM
//     number MX_1 2
//   file ZEL04.DBF
//     bytes "\x03\x59garbage"
//     size 3221225472          the rest a hole: a huge file that takes no disk
//   pipe MANUAL-M.TXT          a named pipe
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::e2e {

struct DataFile {
    std::string name;  // a plain file name
    std::string bytes;
    int line = 0;      // where its description starts, from 1
    bool pipe = false;                  // a named pipe, not a file (no bytes)
    std::optional<std::uint64_t> size;  // the file extended to this size with a hole
};

// The files the text describes, in its order. False with "line N: why" in `error` when a
// line is malformed or does not fit what comes before it.
bool read_data_files(const std::string& text, std::vector<DataFile>& out, std::string& error);

}  // namespace tessaro::e2e
