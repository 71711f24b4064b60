// Serial ports on host terminal devices, opened raw and written without blocking.
#include "pc/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tessaro::pc {

namespace {

using Clock = std::chrono::steady_clock;

bool valid_port(int port) { return port >= 1 && port <= 4; }

// Non-blocking from the start: a serial device without CLOCAL would otherwise hold the open
// until the modem raises the carrier. -1 with `why` when it cannot be opened.
int open_device(const std::string& path, PortStatus& why) {
    why = PortStatus::Missing;
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) why = PortStatus::PermissionDenied;
        if (errno == EBUSY) why = PortStatus::InUse;  // opened exclusively by another program
        return -1;
    }
    if (!isatty(fd)) {
        ::close(fd);
        return -1;
    }
    why = PortStatus::Ready;
    return fd;
}

// The process a UUCP lock file names (ten ASCII digits, or a binary int from older
// programs); 0 when it names none.
int lock_holder(const std::string& lock) {
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char buf[32] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n == static_cast<ssize_t>(sizeof(int))) {
        int pid = 0;
        std::memcpy(&pid, buf, sizeof pid);
        if (pid > 0) return pid;
    }
    return n > 0 ? std::atoi(buf) : 0;
}

bool process_lives(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

enum class Lock { Taken, HeldByOther, NotPossible };

// Takes the lock file for this process. A lock whose process has ended (or that names this
// very process: a re-boot keeps it) is stale and is taken over. Where no lock can be written
// (the directory is not there or not ours to write), the port is used without one, as the
// exclusive open still keeps other programs out.
Lock take_lock(const std::string& lock, int& holder) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
            const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
            ::close(fd);
            if (written) return Lock::Taken;
            ::unlink(lock.c_str());
            return Lock::NotPossible;
        }
        if (errno != EEXIST) return Lock::NotPossible;
        holder = lock_holder(lock);
        if (holder != static_cast<int>(::getpid()) && process_lives(holder)) return Lock::HeldByOther;
        ::unlink(lock.c_str());
    }
    return Lock::HeldByOther;
}

// Ten bits a byte (start, eight data, stop) at the port's speed.
Clock::duration sending_time(std::size_t bytes) {
    return std::chrono::microseconds(static_cast<std::int64_t>(bytes) * 10 * 1000000 /
                                     SerialPorts::kBaud);
}

void modem_line_settings(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
    tio.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL | CRTSCTS;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    cfsetispeed(&tio, B2400);
    cfsetospeed(&tio, B2400);
    tcsetattr(fd, TCSANOW, &tio);
}

int queued_output(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
    return queued;
}

}  // namespace

SerialPorts::SerialPorts() {
    for (int i = 0; i < 4; ++i) {
        std::string var = "TESSARO_COM" + std::to_string(i + 1);
        const char* v = std::getenv(var.c_str());
        devices_[static_cast<std::size_t>(i)] =
            v && *v ? std::string(v) : "/dev/ttyS" + std::to_string(i);
    }
}

SerialPorts::~SerialPorts() {
    for (int p = 1; p <= 4; ++p) close(p);
}

std::string SerialPorts::device(int port) const {
    return valid_port(port) ? devices_[static_cast<std::size_t>(port - 1)] : std::string();
}

bool SerialPorts::exists(int port) const {
    if (!valid_port(port)) return false;
    if (is_open(port)) return true;
    PortStatus why;
    int fd = open_device(device(port), why);
    if (fd < 0) return why != PortStatus::Missing;  // there, if not ours to use now
    ::close(fd);
    return true;
}

PortStatus SerialPorts::status(int port, int* holder) const {
    if (holder) *holder = 0;
    if (!valid_port(port)) return PortStatus::Missing;
    if (is_open(port)) return PortStatus::Ready;
    PortStatus why;
    int fd = open_device(device(port), why);
    if (fd < 0) return why;
    ::close(fd);
    const int pid = lock_holder(lock_file(port));
    if (pid != static_cast<int>(::getpid()) && process_lives(pid)) {
        if (holder) *holder = pid;
        return PortStatus::InUse;
    }
    return PortStatus::Ready;
}

std::string SerialPorts::lock_file(int port) const {
    std::string name = device(port);
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    else if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return lock_directory_ + "/LCK.." + name;
}

std::uint16_t SerialPorts::base_address(int port) const {
    static const std::uint16_t kBase[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    return exists(port) ? kBase[port - 1] : 0;
}

bool SerialPorts::open(int port) {
    if (!valid_port(port)) return false;
    if (is_open(port)) return true;
    PortStatus why;
    int fd = open_device(device(port), why);
    if (fd < 0) return false;
    int holder = 0;
    const Lock lock = take_lock(lock_file(port), holder);
    if (lock == Lock::HeldByOther || ::ioctl(fd, TIOCEXCL) != 0) {
        if (lock == Lock::Taken) ::unlink(lock_file(port).c_str());
        ::close(fd);
        return false;
    }
    locked_[static_cast<std::size_t>(port - 1)] = lock == Lock::Taken;
    modem_line_settings(fd);
    // Whatever the modem said before this call is of no interest to it.
    tcflush(fd, TCIFLUSH);
    fds_[static_cast<std::size_t>(port - 1)] = fd;
    return true;
}

bool SerialPorts::is_open(int port) const {
    return valid_port(port) && fds_[static_cast<std::size_t>(port - 1)] >= 0;
}

bool SerialPorts::write(int port, std::string_view bytes) {
    if (!is_open(port)) return false;
    int fd = fds_[static_cast<std::size_t>(port - 1)];
    const auto deadline =
        Clock::now() + sending_time(bytes.size()) + std::chrono::milliseconds(kStallMillis);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // The device takes nothing now: wait for room, but not past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

void SerialPorts::close(int port) {
    if (!is_open(port)) return;
    int& slot = fds_[static_cast<std::size_t>(port - 1)];
    const int fd = slot;
    slot = -1;
    // The exclusive open ends with the descriptor; the lock file goes now, whichever way the
    // close below ends.
    ::ioctl(fd, TIOCNXCL);
    if (locked_[static_cast<std::size_t>(port - 1)]) {
        ::unlink(lock_file(port).c_str());
        locked_[static_cast<std::size_t>(port - 1)] = false;
    }
    int queued = queued_output(fd);
    const auto deadline =
        Clock::now() + sending_time(static_cast<std::size_t>(queued > 0 ? queued : 0)) +
        std::chrono::milliseconds(kStallMillis);
    while (queued > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queued = queued_output(fd);
    }
    if (queued > 0) {
        // A device that holds its output (handshake lines down) can make the close itself
        // wait for it: what it holds is dropped and the close happens away from the screen.
        tcflush(fd, TCIOFLUSH);
        std::thread([fd] { ::close(fd); }).detach();
        return;
    }
    // Only what came in is dropped: output already taken may still be on its way (on a
    // pseudo-terminal, flushing it would take it back from the other side).
    tcflush(fd, TCIFLUSH);
    ::close(fd);
}

void SerialPorts::set_device(int port, std::string path) {
    if (!valid_port(port)) return;
    close(port);
    devices_[static_cast<std::size_t>(port - 1)] = std::move(path);
}

}  // namespace tessaro::pc
