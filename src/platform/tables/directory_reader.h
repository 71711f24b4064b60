// The directory listing that fills arrays: for a DOS mask, every matching entry (hidden and
// system files and directories included) with its name, size, date, time ("hh:mm:ss") and
// attribute letters in the order R H S D A ("RHD").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

struct DirectoryListing {
    std::vector<std::string> names;
    std::vector<double> sizes;
    std::vector<Date> dates;
    std::vector<std::string> times;
    std::vector<std::string> attributes;
    std::size_t size() const { return names.size(); }
};

// "R", "H", "S", "D", "A" for the bits that are set, in that order.
std::string attribute_letters(std::uint8_t attributes);
// The listing of entries as DOS found them, in the order found.
DirectoryListing listing_from_entries(const std::vector<pc::DirEntry>& entries);
// Searches the mask (trailing blanks ignored) with hidden, system and directory entries;
// an empty listing when nothing matches or the path does not exist.
DirectoryListing read_directory(const pc::Dos& dos, std::string_view mask);
// ADIR(): puts the listing into whichever arrays are given (null to leave one out), as many
// elements as each array holds; returns the number of entries found.
int fill_directory_arrays(const DirectoryListing& listing, const ArrayRef& names,
                          const ArrayRef& sizes, const ArrayRef& dates, const ArrayRef& times,
                          const ArrayRef& attributes);

}  // namespace tessaro::platform
