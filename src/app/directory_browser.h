// The directory browser (F9, and Enter in the directory tree): the entries of a file mask, one
// line each (name, size, date, time, attribute word), in the pick list; F3 sorts them by name,
// F5 changes the mask, Enter views the highlighted file in the text viewer (or lists the
// highlighted directory).
//
// Host directories are not DOS directories, so each line keeps the entry's whole name beside
// it: a name too long for the 15-column name part is shown cut with a mark, and sorting,
// viewing and listing a directory use the whole name. The viewer opens the entry in the
// directory the mask names. A directory of any size is listed whole.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"

namespace tessaro::platform {
class Value;
}

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

inline constexpr int kNamePart = 15;
inline constexpr int kSizePart = 10;
// The last column of a name cut to fit its part.
inline constexpr char kCutMark = '~';

// The entries of a listing, in the order shown: the whole name (as the host spells it) and,
// made when asked for, the line the pick list shows. An entry's size, time and attributes are
// read the first time its line is wanted, so a large directory's first screen looks at the
// few entries it shows.
class DirectoryList {
public:
    DirectoryList() = default;
    explicit DirectoryList(pc::DirectoryScan scan) : scan_(std::move(scan)) {}
    std::size_t size() const { return scan_.size(); }
    std::string_view name(std::size_t i) const { return scan_.name(i); }
    std::string line(std::size_t i) const;
    bool is_directory(std::size_t i) const;
    // The length of the longest line (every entry is looked at).
    std::size_t longest() const;
    // Entry i becomes the one that was order[i].
    void reorder(const std::vector<std::size_t>& order) { scan_.reorder(order); }

private:
    pc::DirectoryScan scan_;
};

// The name part: the name as CP437 shows it, blank-padded to 15 columns; a longer name is cut
// to 14 with the mark in the 15th.
std::string name_part(std::string_view name);
// The size right-aligned in 10 columns, as the number text shows it while it has at most
// `room` characters; a bigger size in kilobytes, megabytes and so on ("12345678K"), so that
// it always fits and never shows asterisks.
std::string size_part(std::uint64_t bytes, int room = kSizePart);
// "Read Only", "Hidden", "System", "Directory" or "Archive" by the first attribute set, in
// that order; empty when none is.
std::string_view attribute_word(std::uint8_t attributes);
// The whole list line of an entry.
std::string list_line(const pc::DirEntry& entry);

// The directory a listing shows, as the top of its window names it: the mask's drive and
// directory in full with its pattern ("C:\HOME\ME\*.TXT"), at most `room` columns, cut at
// the left behind "..." when longer.
std::string listing_title(const pc::Dos& dos, std::string_view mask, int room);

// The drive and directory a mask names, as it is written ("C:\DOS\", "C:", ""), and the file
// pattern after them ("*.TXT"; "*.*" when none). Trailing blanks do not belong to the mask.
std::string mask_directory(std::string_view mask);
std::string mask_pattern(std::string_view mask);
// The mask that lists directory `name` (an entry of `mask`'s listing) with the same pattern:
// "." gives the mask itself, ".." the parent directory.
std::string mask_for_directory(std::string_view mask, std::string_view name);

// Every entry the mask matches (hidden, system and directories included), in the order the
// directory search returns them; empty when none matches or the directory cannot be read.
DirectoryList read_entries(const pc::Dos& dos, std::string_view mask);
// Sorted by name: "." and ".." first, then without regard to case (ties in character order).
void sort_by_name(DirectoryList& list);

// D: the browser on MASK (from the main menu "*.*", from the tree the mask it set; a mask
// given as the first argument is taken instead). DIR_SORT (F3) and CH_MASK (F5) run inside
// its list.
void D(ui::Toolkit& tk, std::span<const platform::Value> args);
void D(ui::Toolkit& tk);
void DIR_SORT(ui::Toolkit& tk);
void CH_MASK(ui::Toolkit& tk);

}  // namespace tessaro::app
