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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <mutex>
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

// Whether a file system holds DOS attributes is asked once per device, not once per file: on
// one that cannot hold them every read fails, and the reads cost as much as the stat beside
// them. A device that answered "not supported", or that has shown an attribute, is
// remembered for the run; one that can hold them but where the directory listed has none of
// its own is asked again at the next listing (one call a listing).
class DosAttributeDevices {
public:
    enum class Answer { Unknown, None, Stored };
    Answer known(dev_t device) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(device);
        return it == devices_.end() ? Answer::Unknown : it->second;
    }
    void remember(dev_t device, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_[device] = answer;
    }

private:
    std::mutex mutex_;
    std::map<dev_t, Answer> devices_;
};

DosAttributeDevices& dos_attribute_devices() {
    static DosAttributeDevices devices;
    return devices;
}

// Whether the files of the open directory `fd` (on `device`) are worth asking for theirs.
bool directory_may_hold_dos_attributes(int fd, dev_t device) {
    using Answer = DosAttributeDevices::Answer;
    DosAttributeDevices& devices = dos_attribute_devices();
    const Answer known = devices.known(device);
    if (known != Answer::Unknown) return known == Answer::Stored;
    if (::fgetxattr(fd, "user.DOSATTRIB", nullptr, 0) >= 0) {
        devices.remember(device, Answer::Stored);
        return true;
    }
    if (errno == ENOTSUP || errno == EOPNOTSUPP) {
        devices.remember(device, Answer::None);
        return false;
    }
    // ENODATA: the file system could hold them, and this directory has none. Anything else
    // (no permission to read it) says nothing: the files are asked as before.
    return errno != ENODATA;
}

// The attributes from what stat (or, for a dangling link, lstat) found; `host_path` is read
// for Samba's attributes when `ask_dos` says the file system may hold them.
std::uint8_t attributes_from(std::string_view name, const std::string& host_path,
                             const struct stat& st, bool followed, bool ask_dos) {
    const bool dir = followed && S_ISDIR(st.st_mode);
    if (ask_dos) {
        if (std::optional<std::uint8_t> samba = samba_attributes(host_path)) {
            dos_attribute_devices().remember(st.st_dev, DosAttributeDevices::Answer::Stored);
            std::uint8_t a =
                static_cast<std::uint8_t>(*samba & ~(attr::kDirectory | attr::kVolume));
            return dir ? static_cast<std::uint8_t>(a | attr::kDirectory) : a;
        }
    }
    std::uint8_t a = 0;
    if (dir) a |= attr::kDirectory;
    if (!followed || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) a |= attr::kSystem;
    if (!(st.st_mode & S_IWUSR)) a |= attr::kReadOnly;
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= attr::kHidden;
    return a;
}

std::string_view last_component(const std::string& host_path) {
    std::size_t slash = host_path.find_last_of('/');
    return slash == std::string::npos ? std::string_view(host_path)
                                      : std::string_view(host_path).substr(slash + 1);
}

bool is_dots(std::string_view name) { return name == "." || name == ".."; }

// How many threads look at a large directory side by side: one for each `per_thread`
// entries, at most 8 and no more than the processor has.
std::size_t threads_for(std::size_t entries, std::size_t per_thread) {
    return std::min<std::size_t>(
        {entries / per_thread + 1, 8, std::max(1u, std::thread::hardware_concurrency())});
}

// std::sort on a large range by a few threads, each sorting its part, the parts then merged.
template <class It>
void sort_side_by_side(It first, It last) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    const std::size_t parts = std::min<std::size_t>(threads_for(n, 16384), 4);
    if (parts <= 1) {
        std::sort(first, last);
        return;
    }
    std::vector<It> bounds;
    for (std::size_t k = 0; k <= parts; ++k)
        bounds.push_back(first + static_cast<std::ptrdiff_t>(n * k / parts));
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < parts; ++k)
        pool.emplace_back([&, k] { std::sort(bounds[k], bounds[k + 1]); });
    std::sort(bounds[0], bounds[1]);
    for (std::thread& t : pool) t.join();
    for (std::size_t k = 1; k < parts; ++k) std::inplace_merge(first, bounds[k], bounds[k + 1]);
}

}  // namespace

std::uint8_t Dos::host_attributes(const std::string& host_path) {
    struct stat st {};
    bool followed = ::stat(host_path.c_str(), &st) == 0;
    if (!followed && ::lstat(host_path.c_str(), &st) != 0) return 0;
    // One file: its own attribute is read whatever its file system was found to hold.
    return attributes_from(last_component(host_path), host_path, st, followed, true);
}

// The directory a scan reads its details from.
struct DirectoryScan::Directory {
    int fd = -1;
    std::string host;       // its host path, with a trailing slash
    bool ask_dos = false;  // its files may carry DOS attributes
    ~Directory() {
        if (fd >= 0) ::close(fd);
    }
};

DirectoryScan DirectoryScan::of_entries(const std::vector<DirEntry>& entries) {
    DirectoryScan scan;
    scan.items_.reserve(entries.size());
    for (const DirEntry& e : entries) {
        scan.add(e.name);
        Item& item = scan.items_.back();
        item.described = true;
        item.attributes = e.attributes;
        item.size = e.size;
        item.year = static_cast<std::int16_t>(e.year);
        item.month = static_cast<std::uint8_t>(e.month);
        item.day = static_cast<std::uint8_t>(e.day);
        item.hour = static_cast<std::uint8_t>(e.hour);
        item.minute = static_cast<std::uint8_t>(e.minute);
        item.second = static_cast<std::uint8_t>(e.second);
    }
    return scan;
}

void DirectoryScan::sort_names() {
    // The names themselves are sorted, as views into the one buffer that holds them, and the
    // items made again from them: no details have been read yet.
    std::vector<std::string_view> names;
    names.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) names.push_back(name(i));
    const auto rest = std::partition(names.begin(), names.end(), is_dots);
    std::sort(names.begin(), rest);
    sort_side_by_side(rest, names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        items_[i] = Item{};
        items_[i].at = static_cast<std::uint32_t>(names[i].data() - names_.data());
        items_[i].length = static_cast<std::uint32_t>(names[i].size());
    }
}

void DirectoryScan::add(std::string_view name) {
    Item& item = items_.emplace_back();
    item.at = static_cast<std::uint32_t>(names_.size());
    item.length = static_cast<std::uint32_t>(name.size());
    names_.append(name);
    names_.push_back('\0');
}

void DirectoryScan::describe(const Item& item) const {
    item.described = true;
    if (!dir_) return;
    // Relative to the directory's descriptor: the kernel looks up one name, not the path.
    struct stat st {};
    const char* name = c_name(item);
    const bool followed = ::fstatat(dir_->fd, name, &st, 0) == 0;
    const bool known = followed || ::fstatat(dir_->fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (is_dots(name)) {
        item.attributes = attr::kDirectory;
    } else if (known) {
        const std::string path = dir_->ask_dos ? dir_->host + name : std::string();
        item.attributes = attributes_from(name, path, st, followed, dir_->ask_dos);
    }
    if (!known) return;
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    std::tm tm{};
    std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    item.year = static_cast<std::int16_t>(tm.tm_year + 1900);
    item.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    item.day = static_cast<std::uint8_t>(tm.tm_mday);
    item.hour = static_cast<std::uint8_t>(tm.tm_hour);
    item.minute = static_cast<std::uint8_t>(tm.tm_min);
    item.second = static_cast<std::uint8_t>(tm.tm_sec);
}

DirEntry DirectoryScan::entry(std::size_t i) const {
    const Item& item = items_[i];
    if (!item.described) describe(item);
    DirEntry e;
    e.name = std::string(c_name(item), item.length);
    e.attributes = item.attributes;
    e.size = item.size;
    e.year = item.year;
    e.month = item.month;
    e.day = item.day;
    e.hour = item.hour;
    e.minute = item.minute;
    e.second = item.second;
    if (dir_) e.host_path = dir_->host + e.name;
    return e;
}

std::uint8_t DirectoryScan::attributes(std::size_t i) const {
    const Item& item = items_[i];
    if (!item.described) describe(item);
    return item.attributes;
}

void DirectoryScan::describe_all() const {
    // A stat per entry is most of the time, all of it waiting on the kernel: a large
    // directory is looked at by a few threads side by side, each on its own entries.
    auto work = [this](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < items_.size(); i += step)
            if (!items_[i].described) describe(items_[i]);
    };
    const std::size_t threads = threads_for(items_.size(), 4096);
    if (threads <= 1) {
        work(0, 1);
        return;
    }
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < threads; ++k) pool.emplace_back(work, k, threads);
    work(0, threads);
    for (std::thread& t : pool) t.join();
}

void DirectoryScan::reorder(const std::vector<std::size_t>& order) {
    std::vector<Item> moved;
    moved.reserve(order.size());
    for (std::size_t i : order) moved.push_back(items_[i]);
    items_ = std::move(moved);
}

DosFault Dos::scan(std::string_view mask, std::uint8_t attributes, DirectoryScan& out) const {
    out = DirectoryScan{};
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
    if (!dir->exists) return {dos_error::kPathNotFound, {}};
    const int fd = ::open(dir->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {dos_error::kPathNotFound, {}};
        return fault_from_errno(errno, dos_error::kPathNotFound);
    }
    auto directory = std::make_shared<DirectoryScan::Directory>();
    directory->fd = fd;
    directory->host = dir->host + (dir->host.back() == '/' ? "" : "/");
    // A search for the volume label alone finds none: host drives have no label.
    if (attributes == attr::kVolume) return {dos_error::kNoMoreFiles, {}};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fault_from_errno(errno, dos_error::kPathNotFound);
    directory->ask_dos = directory_may_hold_dos_attributes(fd, st.st_dev);

    const int listed = ::dup(fd);
    DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!d) {
        const int err = errno;
        if (listed >= 0) ::close(listed);
        return fault_from_errno(err, dos_error::kPathNotFound);
    }
    const bool below_root = !dir->components.empty();
    while (dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (is_dots(name) && !below_root) continue;
        if (!dos_wildcard_match(name_mask, name)) continue;
        out.add(name);
    }
    ::closedir(d);
    // Host directories have no order of their own worth keeping: "." and ".." first, then
    // names in byte order so every run lists the same way.
    std::vector<DirectoryScan::Item>& items = out.items_;
    out.sort_names();
    out.dir_ = std::move(directory);
    const std::uint8_t allowed =
        static_cast<std::uint8_t>(attributes & (attr::kHidden | attr::kSystem | attr::kDirectory));
    constexpr std::uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
    if (allowed != kSpecial) {
        // Which entries are listed depends on their attributes: every entry is looked at.
        out.describe_all();
        std::erase_if(items, [&](const DirectoryScan::Item& item) {
            return (item.attributes & kSpecial & ~allowed) != 0;
        });
    }
    if (items.empty()) return {dos_error::kFileNotFound, {}};
    return {};
}

DosFault Dos::find_first(std::string_view mask, std::uint8_t attributes, Search& search,
                         DirEntry& out) const {
    search = Search{};
    DirectoryScan found;
    if (DosFault fault = scan(mask, attributes, found)) return fault;
    found.describe_all();
    search.entries.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) search.entries.push_back(found.entry(i));
    return find_next(search, out);
}

DosFault Dos::find_next(Search& search, DirEntry& out) const {
    if (search.next >= search.entries.size()) return {dos_error::kNoMoreFiles, {}};
    out = search.entries[search.next++];
    return {};
}

}  // namespace tessaro::pc
