// Serial ports on host terminal devices, opened raw and written without blocking.
#include "pc/serial.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tessaro::pc {

namespace {

using Clock = std::chrono::steady_clock;

bool valid_port(int port) { return port >= 1 && port <= 4; }

// Non-blocking from the start: a serial device without CLOCAL would otherwise hold the open
// until the modem raises the carrier.
int open_device(const std::string& path) {
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    int fd = open_device(device(port));
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::uint16_t SerialPorts::base_address(int port) const {
    static const std::uint16_t kBase[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    return exists(port) ? kBase[port - 1] : 0;
}

bool SerialPorts::open(int port) {
    if (!valid_port(port)) return false;
    if (is_open(port)) return true;
    int fd = open_device(device(port));
    if (fd < 0) return false;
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
