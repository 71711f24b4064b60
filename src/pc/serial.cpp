// Serial ports on host terminal devices, opened raw.
#include "pc/serial.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessaro::pc {

namespace {

bool valid_port(int port) { return port >= 1 && port <= 4; }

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
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
        tio.c_cflag |= CS8;
        tcsetattr(fd, TCSANOW, &tio);
    }
    // Writes block until the device takes them; reads are never made.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fds_[static_cast<std::size_t>(port - 1)] = fd;
    return true;
}

bool SerialPorts::is_open(int port) const {
    return valid_port(port) && fds_[static_cast<std::size_t>(port - 1)] >= 0;
}

bool SerialPorts::write(int port, std::string_view bytes) {
    if (!is_open(port)) return false;
    int fd = fds_[static_cast<std::size_t>(port - 1)];
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SerialPorts::close(int port) {
    if (!is_open(port)) return;
    int& fd = fds_[static_cast<std::size_t>(port - 1)];
    ::close(fd);
    fd = -1;
}

void SerialPorts::set_device(int port, std::string path) {
    if (!valid_port(port)) return;
    close(port);
    devices_[static_cast<std::size_t>(port - 1)] = std::move(path);
}

}  // namespace tessaro::pc
