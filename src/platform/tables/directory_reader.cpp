/*
 * Turns DOS directory entries into five parallel columns and copies those columns into arrays the
 * caller supplies. listing_from_entries adds one row per entry it keeps, and fill_directory_arrays
 * reads the rows by index, so the columns must stay equal in length.
 */
#include "platform/tables/directory_reader.h"

#include <cstdio>

namespace tessaro::platform {

std::string attribute_letters(std::uint8_t a) {
    std::string s;
    if (a & pc::attr::kReadOnly) s += 'R';
    if (a & pc::attr::kHidden) s += 'H';
    if (a & pc::attr::kSystem) s += 'S';
    if (a & pc::attr::kDirectory) s += 'D';
    if (a & pc::attr::kArchive) s += 'A';
    return s;
}

DirectoryListing listing_from_entries(const std::vector<pc::DirEntry>& entries) {
    DirectoryListing l;
    for (const auto& e : entries) {
        // A volume label is not a file; skipping it before the first push keeps the columns
        // aligned.
        if (e.attributes & pc::attr::kVolume) continue;
        l.names.push_back(e.name);
        l.sizes.push_back(static_cast<double>(e.size));
        l.dates.push_back(date_from_ymd(e.year, e.month, e.day));
        char t[16];
        // The remainders hold each field to two digits: 9, 5 and 7 give "09:05:07".
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", e.hour % 100, e.minute % 100, e.second % 100);
        l.times.emplace_back(t);
        l.attributes.push_back(attribute_letters(e.attributes));
    }
    return l;
}

int fill_directory_arrays(const DirectoryListing& l, const ArrayRef& names, const ArrayRef& sizes,
                          const ArrayRef& dates, const ArrayRef& times, const ArrayRef& attributes) {
    auto fill = [&](const ArrayRef& arr, auto&& value) {
        if (!arr) return;
        for (std::size_t i = 0; i < arr->size() && i < l.size(); ++i) (*arr)[i] = value(i);
    };
    fill(names, [&](std::size_t i) { return Value(l.names[i]); });
    fill(sizes, [&](std::size_t i) { return Value(l.sizes[i]); });
    fill(dates, [&](std::size_t i) { return Value(l.dates[i]); });
    fill(times, [&](std::size_t i) { return Value(l.times[i]); });
    fill(attributes, [&](std::size_t i) { return Value(l.attributes[i]); });
    // With 10 entries and arrays of 4, four elements are set in each and 10 is returned.
    return static_cast<int>(l.size());
}

}  // namespace tessaro::platform
