// The text-file line reader used by the file viewer: files are opened by name and read by
// line through a DOS handle, with nothing kept between calls but DOS's file position. Lines
// end at LF, CR LF (one end) or CR; byte 26 ends a line too. A line start is the position right
// after a line's end (or 0). Each call reads through a small buffer of its own and leaves the
// position exactly where the next call expects it; no call reads a whole file.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"

namespace tessaro::extlib {

// The number of bytes a line function examines unless told otherwise.
inline constexpr int kDefaultScanLimit = 512;

// Without a mode the file is opened for reading and writing, or for reading when writing is
// refused (so read-only files can be viewed). -1 on failure.
long FOPEN(Library& lib, std::string_view name, std::optional<NumArg> mode = std::nullopt);
bool FCLOSE(Library& lib, NumArg handle);
double FLEN(Library& lib, NumArg handle);
double FSEEK(Library& lib, NumArg handle, NumArg offset, std::optional<NumArg> origin = std::nullopt);
bool FTOP(Library& lib, NumArg handle);
bool FBOT(Library& lib, NumArg handle);
double FTELL(Library& lib, NumArg handle);
bool FBOF(Library& lib, NumArg handle);
bool FEOF(Library& lib, NumArg handle);
// The line from the position (at most `limit` bytes of it), its end consumed.
std::string FREADLINE(Library& lib, NumArg handle, std::optional<NumArg> limit = std::nullopt);
// The start of the next line; -1 on a read error.
double FADVANCE(Library& lib, NumArg handle, std::optional<NumArg> limit = std::nullopt);
// The start of the previous line (0 at the top); -1 on a read or move error.
double FREWIND(Library& lib, NumArg handle, std::optional<NumArg> limit = std::nullopt);
// The start of the current line; -1 at the end of the file or on an error.
double FBOL(Library& lib, NumArg handle, std::optional<NumArg> limit = std::nullopt);
// The position of the text from the current position on (the file's letters folded to upper
// case with `upper_case` true, to lower case with false, compared as they are without it);
// -1 read error, -2 not found, -3 interrupted by Esc.
double FLOCATE(Library& lib, NumArg handle, std::string_view text,
               std::optional<bool> upper_case = std::nullopt);

// Bytes FLOCATE reads per chunk; a key is checked for between chunks.
inline constexpr std::size_t kLocateChunk = 64 * 1024;

// FLOCATE's search within one chunk: the offset of the first place in `bytes` where `text`
// lies, the bytes folded as FLOCATE folds them (letters A-Z and a-z only; `text` is compared
// unchanged), or npos. An empty text is never found.
std::size_t find_folded(std::string_view bytes, std::string_view text,
                        std::optional<bool> upper_case = std::nullopt);

}  // namespace tessaro::extlib
