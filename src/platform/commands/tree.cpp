// The built-in TREE: a walk of a drive's directories that stays on the file system of its start
// (as `find -xdev` does: a mount point is listed, never entered), follows no symbolic link,
// never enters a directory twice (a recursive bind mount), and asks now and then whether to
// go on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "pc/dos.h"
#include "platform/commands/command_text.h"
#include "platform/commands/tree.h"

namespace tessaro::platform {

namespace {

using commands_detail::kEol;
using commands_detail::trim;
// Deeper than any real tree; a guard on the walker's own stack and open directories.
constexpr int kMaxDepth = 200;
// How many directories are listed between two questions whether to go on.
constexpr std::uint64_t kAskEvery = 64;

struct Subdirectory {
    std::string name;
    std::string key;  // the name in upper case, for sorting
    bool enter = true;  // false for a mount point: listed, not walked
};

class Walker {
public:
    Walker(dev_t device, const KeepGoing& keep_going) : device_(device), keep_going_(keep_going) {}

    // The subdirectories of the open directory `fd`, sorted without regard to case (the host's
    // order breaking ties). `fd` stays open.
    std::vector<Subdirectory> read(int fd) {
        std::vector<Subdirectory> subs;
        const int dup_fd = ::dup(fd);
        if (dup_fd < 0) return subs;
        DIR* d = ::fdopendir(dup_fd);
        if (!d) {
            ::close(dup_fd);
            return subs;
        }
        ::rewinddir(d);
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
            struct stat st {};
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
            Subdirectory s;
            s.name = n;
            s.key = s.name;
            for (char& c : s.key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            s.enter = st.st_dev == device_;
            subs.push_back(std::move(s));
        }
        ::closedir(d);
        std::sort(subs.begin(), subs.end(), [](const Subdirectory& a, const Subdirectory& b) {
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
        return subs;
    }

    // Opens a subdirectory to walk it; -1 when it cannot be (or was entered before).
    int enter(int parent, const Subdirectory& s) {
        if (!s.enter || depth_ >= kMaxDepth) return -1;
        const int fd = ::openat(parent, s.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != device_ ||
            std::find(ancestors_.begin(), ancestors_.end(), st.st_ino) != ancestors_.end()) {
            ::close(fd);
            return -1;
        }
        ancestors_.push_back(st.st_ino);
        ++depth_;
        return fd;
    }
    void leave(int fd) {
        ::close(fd);
        ancestors_.pop_back();
        --depth_;
    }
    void start(ino_t root) { ancestors_.assign(1, root); }

    // Counts a listed directory; false once the walk is to stop.
    bool counted() {
        ++count_;
        if (stopped_) return false;
        if (keep_going_ && count_ % kAskEvery == 0 && !keep_going_(count_)) stopped_ = true;
        return !stopped_;
    }
    bool told_to_stop() const { return stopped_; }
    std::uint64_t count() const { return count_; }

private:
    dev_t device_;
    const KeepGoing& keep_going_;
    std::vector<ino_t> ancestors_;
    int depth_ = 0;
    std::uint64_t count_ = 0;
    bool stopped_ = false;
};

// The DOS 3.x listing: a "Path:" paragraph per directory with its subdirectories, depth first.
// `subs` are the subdirectories of `fd`, read once and handed down.
void path_list(Walker& w, int fd, const std::string& dos_path, const std::vector<Subdirectory>& subs,
               std::string& out) {
    for (const auto& s : subs) {
        if (!w.counted()) return;
        const std::string child = dos_path + "\\" + s.name;
        out += "Path: " + child + kEol + kEol;
        const int cfd = w.enter(fd, s);
        const std::vector<Subdirectory> grand = cfd >= 0 ? w.read(cfd) : std::vector<Subdirectory>{};
        if (grand.empty()) {
            out += std::string("Sub-directories:  None") + kEol + kEol;
        } else {
            for (std::size_t i = 0; i < grand.size(); ++i)
                out += (i == 0 ? std::string("Sub-directories:  ") : std::string(18, ' ')) +
                       grand[i].name + kEol;
            out += kEol;
        }
        if (cfd >= 0) {
            path_list(w, cfd, child, grand, out);
            w.leave(cfd);
        }
    }
}

// The DOS 4.00 drawing: one line per directory under line characters.
void graphic(Walker& w, int fd, const std::string& prefix, std::string& out) {
    const auto subs = w.read(fd);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        if (!w.counted()) return;
        const bool last = i + 1 == subs.size();
        out += prefix + (last ? "\xC0\xC4\xC4\xC4" : "\xC3\xC4\xC4\xC4") + subs[i].name + kEol;
        const int cfd = w.enter(fd, subs[i]);
        if (cfd < 0) continue;
        graphic(w, cfd, prefix + (last ? "    " : "\xB3   "), out);
        w.leave(cfd);
    }
}

}  // namespace

std::string tree_report(pc::Dos& dos, std::string_view start, bool graphic_form, bool& ok,
                        const KeepGoing& keep_going, bool* stopped) {
    ok = false;
    if (stopped) *stopped = false;
    std::string s = trim(start);
    // Options (/F, /A) are accepted and have no effect on the listing of directories.
    if (auto slash = s.find('/'); slash != std::string::npos) s = trim(s.substr(0, slash));
    const char drive = s.size() >= 2 && s[1] == ':'
                           ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])))
                           : dos.current_drive();
    std::string dos_start;
    bool from_current = false;
    if (s.empty() || (s.size() == 2 && s[1] == ':')) {
        if (graphic_form) {
            dos_start = std::string(1, drive) + ":\\" + dos.current_directory(drive);
            from_current = true;
        } else {
            dos_start = std::string(1, drive) + ":\\";
        }
    } else {
        dos_start = s;
    }
    auto host = dos.to_host(dos_start);
    if (!host) return {};
    const int root = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (root < 0) return {};
    if (::fstat(root, &st) != 0) {
        ::close(root);
        return {};
    }
    ok = true;
    Walker walker(st.st_dev, keep_going);
    walker.start(st.st_ino);

    // The start as a DOS path from its drive's root, without the drive: "" for the root.
    std::string full = dos.to_dos(*host);
    std::string rooted = full.size() >= 2 && full[1] == ':' ? full.substr(2) : full;
    if (rooted == "\\") rooted.clear();

    std::string out;
    if (graphic_form) {
        out += std::string("Directory PATH listing") + kEol;
        out += std::string("Volume Serial Number is 0000-0000") + kEol;
        const std::string letter = full.size() >= 2 ? full.substr(0, 2) : std::string(1, drive) + ":";
        out += (from_current ? letter + "." : letter + (rooted.empty() ? "\\" : rooted)) + kEol;
        std::string body;
        graphic(walker, root, "", body);
        out += body.empty() ? std::string("No sub-directories exist") + kEol + kEol : body;
    } else {
        out += kEol;
        out += std::string("DIRECTORY PATH LISTING") + kEol + kEol;
        path_list(walker, root, rooted, walker.read(root), out);
    }
    ::close(root);
    if (stopped) *stopped = walker.told_to_stop();
    return out;
}

}  // namespace tessaro::platform
