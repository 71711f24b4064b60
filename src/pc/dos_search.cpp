// Directory search with DOS wildcards, and the attributes DOS shows for host files.
//
// Matching: a name splits at its last dot into name part and extension ("a.tar.gz" is
// "a.tar" + "gz"; ".profile" is "" + "profile"); a mask splits the same way. Within a part,
// `?` matches one character or the end of the part, and `*` matches the rest of the part
// (whatever follows it in that part of the mask is ignored, as DOS ignores it). A mask without
// a dot has an empty extension part ("*" is "*.", names without an extension). A mask with
// more than one dot is matched against the whole name instead, `*` any run and `?` any one
// character. Case never matters.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <thread>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace tessaro::pc {

using dos_detail::fault_from_errno;

namespace {

char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool match_part(std::string_view mask, std::string_view part) {
    std::size_t i = 0;
    for (; i < mask.size(); ++i) {
        if (mask[i] == '*') return true;
        if (i >= part.size()) {
            // Past the end of the part only `?` and `*` may remain.
            return mask.find_first_not_of("?*", i) == std::string_view::npos;
        }
        if (mask[i] != '?' && fold(mask[i]) != fold(part[i])) return false;
    }
    return i == part.size();
}

bool match_glob(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || fold(mask[m]) == fold(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

void split_name(std::string_view name, std::string_view& base, std::string_view& ext) {
    if (name == "." || name == "..") {
        base = name;
        ext = {};
        return;
    }
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        base = name;
        ext = {};
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

// Samba keeps DOS attributes in user.DOSATTRIB: either the text "0x20" or an NDR blob
// (version word, switch word, then for version 1 the attribute word, for later versions a
// flags word and then the attribute word).
std::optional<std::uint8_t> samba_attributes(const std::string& path) {
    unsigned char buf[256];
    ssize_t n = ::getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    if (n >= 3 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
        unsigned value = 0;
        bool any = false;
        for (ssize_t i = 2; i < n && std::isxdigit(buf[i]); ++i) {
            value = value * 16 + static_cast<unsigned>(std::isdigit(buf[i])
                                                           ? buf[i] - '0'
                                                           : std::tolower(buf[i]) - 'a' + 10);
            any = true;
            if (value > 0xFFFF) break;
        }
        if (any) return static_cast<std::uint8_t>(value & 0x3F);
        return std::nullopt;
    }
    if (n >= 8) {
        const unsigned version = buf[0] | (buf[1] << 8);
        std::size_t at = version == 1 ? 4 : 8;
        if (version >= 1 && version <= 5 && static_cast<std::size_t>(n) >= at + 4)
            return static_cast<std::uint8_t>(buf[at] & 0x3F);
    }
    return std::nullopt;
}

}  // namespace

bool dos_wildcard_match(std::string_view mask, std::string_view name) {
    if (mask.empty() || name.empty()) return false;
    if (std::count(mask.begin(), mask.end(), '.') > 1) return match_glob(mask, name);
    std::string_view mbase, mext, nbase, next;
    std::size_t dot = mask.find('.');
    if (dot == std::string_view::npos) {
        mbase = mask;
    } else {
        mbase = mask.substr(0, dot);
        mext = mask.substr(dot + 1);
    }
    split_name(name, nbase, next);
    return match_part(mbase, nbase) && match_part(mext, next);
}

namespace {

// The attributes from what stat (or, for a dangling link, lstat) found.
std::uint8_t attributes_from(const std::string& host_path, const struct stat& st, bool followed) {
    const bool dir = followed && S_ISDIR(st.st_mode);
    if (std::optional<std::uint8_t> samba = samba_attributes(host_path)) {
        std::uint8_t a = static_cast<std::uint8_t>(*samba & ~(attr::kDirectory | attr::kVolume));
        return dir ? static_cast<std::uint8_t>(a | attr::kDirectory) : a;
    }
    std::uint8_t a = 0;
    if (dir) a |= attr::kDirectory;
    if (!followed || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) a |= attr::kSystem;
    if (!(st.st_mode & S_IWUSR)) a |= attr::kReadOnly;
    std::size_t slash = host_path.find_last_of('/');
    std::string_view name = slash == std::string::npos ? std::string_view(host_path)
                                                       : std::string_view(host_path).substr(slash + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= attr::kHidden;
    return a;
}

// stat, or lstat when the name is a dangling link; false when neither works.
bool stat_entry(const std::string& path, struct stat& st, bool& followed) {
    followed = ::stat(path.c_str(), &st) == 0;
    return followed || ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::uint8_t Dos::host_attributes(const std::string& host_path) {
    struct stat st {};
    bool followed = false;
    if (!stat_entry(host_path, st, followed)) return 0;
    return attributes_from(host_path, st, followed);
}

DosFault Dos::find_first(std::string_view mask, std::uint8_t attributes, Search& search,
                         DirEntry& out) const {
    search = Search{};
    std::string path(mask);
    std::size_t cut = path.find_last_of("\\/");
    std::string dir_part, name_mask;
    if (cut == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') {
            dir_part = path.substr(0, 2);
            name_mask = path.substr(2);
        } else {
            name_mask = path;
        }
    } else {
        dir_part = path.substr(0, cut + 1);
        name_mask = path.substr(cut + 1);
    }
    if (name_mask.empty()) name_mask = "*.*";
    DosFault fault;
    std::optional<Resolved> dir = resolve(dir_part.empty() ? "." : dir_part, &fault);
    if (!dir) return fault.code == dos_error::kFileNotFound
                      ? DosFault{dos_error::kPathNotFound, {}}
                      : fault;
    struct stat st {};
    if (!dir->exists || ::stat(dir->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {dos_error::kPathNotFound, {}};
    // A search for the volume label alone finds none: host drives have no label.
    if (attributes == attr::kVolume) return {dos_error::kNoMoreFiles, {}};
    const std::uint8_t allowed =
        static_cast<std::uint8_t>(attributes & (attr::kHidden | attr::kSystem | attr::kDirectory));

    DIR* d = ::opendir(dir->host.c_str());
    if (!d) return fault_from_errno(errno, dos_error::kPathNotFound);
    std::vector<DirEntry> found;
    const bool below_root = !dir->components.empty();
    while (dirent* e = ::readdir(d)) {
        std::string name(e->d_name);
        const bool dots = name == "." || name == "..";
        if (dots && !below_root) continue;
        if (!dos_wildcard_match(name_mask, name)) continue;
        DirEntry entry;
        entry.name = std::move(name);
        found.push_back(std::move(entry));
    }
    ::closedir(d);
    // What the host says of each entry. A stat and an extended-attribute read per entry are
    // most of a listing's time, all of it waiting on the kernel: a large directory is looked
    // at by a few threads side by side, each on its own entries (nothing else is shared).
    std::vector<std::uint8_t> keep(found.size(), 1);
    const std::string& host = dir->host;
    auto describe = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < found.size(); i += step) {
            DirEntry& entry = found[i];
            const bool dots = entry.name == "." || entry.name == "..";
            entry.host_path = host + (host.back() == '/' ? "" : "/") + entry.name;
            // One stat serves the attributes, the size and the time.
            struct stat es {};
            bool followed = false;
            const bool known = stat_entry(entry.host_path, es, followed);
            entry.attributes = dots ? attr::kDirectory
                               : known ? attributes_from(entry.host_path, es, followed)
                                       : std::uint8_t{0};
            const std::uint8_t special = static_cast<std::uint8_t>(
                entry.attributes & (attr::kHidden | attr::kSystem | attr::kDirectory));
            if ((special & ~allowed) != 0) {
                keep[i] = 0;
                continue;
            }
            if (!known) continue;
            entry.size = S_ISDIR(es.st_mode) ? 0 : static_cast<std::uint64_t>(es.st_size);
            std::tm tm{};
            std::time_t t = es.st_mtime;
            localtime_r(&t, &tm);
            entry.year = tm.tm_year + 1900;
            entry.month = tm.tm_mon + 1;
            entry.day = tm.tm_mday;
            entry.hour = tm.tm_hour;
            entry.minute = tm.tm_min;
            entry.second = tm.tm_sec;
        }
    };
    constexpr std::size_t kEntriesPerThread = 4096;
    const std::size_t threads = std::min<std::size_t>(
        {found.size() / kEntriesPerThread + 1, 8, std::max(1u, std::thread::hardware_concurrency())});
    if (threads <= 1) {
        describe(0, 1);
    } else {
        std::vector<std::thread> pool;
        for (std::size_t k = 1; k < threads; ++k) pool.emplace_back(describe, k, threads);
        describe(0, threads);
        for (std::thread& t : pool) t.join();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!keep[i]) continue;
        if (kept != i) found[kept] = std::move(found[i]);
        ++kept;
    }
    found.resize(kept);
    // Host directories have no order of their own worth keeping: "." and ".." first, then
    // names in byte order so every run lists the same way.
    std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
        const bool ad = a.name == "." || a.name == "..";
        const bool bd = b.name == "." || b.name == "..";
        if (ad != bd) return ad;
        return a.name < b.name;
    });
    search.entries = std::move(found);
    search.next = 0;
    if (search.entries.empty()) return {dos_error::kFileNotFound, {}};
    return find_next(search, out);
}

DosFault Dos::find_next(Search& search, DirEntry& out) const {
    if (search.next >= search.entries.size()) return {dos_error::kNoMoreFiles, {}};
    out = search.entries[search.next++];
    return {};
}

}  // namespace tessaro::pc
