#include "pc/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessaro::pc {

namespace {

// The registered directories: fixed slots of plain bytes, so a signal handler can read them.
// A slot's path is complete before its flag is set and the flag is cleared before the path
// is touched again.
constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free);

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Removes the directory and the files directly in it (it holds no directories) with system
// calls only: opendir and readdir may not be used in a signal handler.
void remove_now(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(LinuxDirent64) char buf[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buf + off);
                const char* name = d->d_name;
                if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                    ::unlinkat(fd, name, 0);
                off += d->d_reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

}  // namespace

PrivateDirectory::PrivateDirectory(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    if (path.size() >= kPathMax || !::mkdtemp(path.data())) return;
    path_ = path;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) continue;
        std::memcpy(g_paths[i], path_.c_str(), path_.size() + 1);
        g_used[i].store(true);
        slot_ = i;
        break;
    }
}

PrivateDirectory::~PrivateDirectory() {
    if (path_.empty()) return;
    // Removed before the slot is given up: a signal in between removes it again, harmlessly.
    remove_now(path_.c_str());
    if (slot_ >= 0) g_used[slot_].store(false);
}

bool PrivateDirectory::write(std::string_view name, std::string_view text) const {
    if (path_.empty()) return false;
    const std::string file = path_ + "/" + std::string(name);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

void remove_private_directories_now() {
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i].exchange(false)) continue;
        remove_now(g_paths[i]);
    }
}

}  // namespace tessaro::pc
