// The directory listing read through the emulated DOS directory search.
#include "platform/tables/directory_reader.h"

namespace tessaro::platform {

DirectoryListing read_directory(const pc::Dos& dos, std::string_view mask) {
    std::size_t e = mask.size();
    while (e > 0 && mask[e - 1] == ' ') --e;
    std::size_t b = 0;
    while (b < e && mask[b] == ' ') ++b;
    std::string m(mask.substr(b, e - b));
    // A mask of blanks only is trimmed to nothing and lists everything.
    if (m.empty()) m = "*.*";
    std::vector<pc::DirEntry> entries;
    pc::Dos::Search search;
    pc::DirEntry entry;
    const std::uint8_t wanted = pc::attr::kHidden | pc::attr::kSystem | pc::attr::kDirectory;
    // A result that tests false means an entry was found, for find_next as well. The first match
    // is stored before the loop, because find_next writes over entry.
    if (!dos.find_first(m, wanted, search, entry)) {
        entries.push_back(entry);
        while (!dos.find_next(search, entry)) entries.push_back(entry);
    }
    return listing_from_entries(entries);
}

}  // namespace tessaro::platform
