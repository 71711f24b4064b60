// Serial ports COM1..COM4: /dev/ttyS0..3 unless TESSARO_COM1..4 name another device. A port
// exists when its device is a terminal device. It is opened raw as a Hayes modem expects it
// (2400 baud, 8 data bits, no parity, one stop bit, RTS/CTS handshake, the carrier line
// ignored, DTR dropped on close so the modem hangs up).
//
// A port is taken as other serial programs on the host take one: the device is opened for
// this process alone (TIOCEXCL) and the UUCP lock file (/var/lock/LCK..ttyS0) says who has it
// while it is open; a lock left by a program that ended is taken over.
//
// Nothing here may hold the screen while a device does not answer: opening never waits for
// the carrier, a write gives up when the device takes no byte for a moment (a modem that is
// off, a cable without handshake, output stopped), and closing never waits long for output
// to drain.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::pc {

// Why a port cannot be used.
enum class PortStatus {
    Ready,
    Missing,           // no such device, or not a terminal device
    PermissionDenied,  // the device exists but this user may not open it
    InUse,             // another program holds the port (its lock file or an exclusive open)
};

class SerialPorts {
public:
    // The speed ports are opened at: every Hayes modem takes commands at it.
    static constexpr int kBaud = 2400;
    // How long a write waits beyond the bytes' own sending time for a device that takes
    // nothing, and how long a close waits for output still queued.
    static constexpr int kStallMillis = 250;

    SerialPorts();  // device names from the environment
    ~SerialPorts();
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    std::string device(int port) const;  // port 1..4
    bool exists(int port) const;
    // Whether the port could be opened now, and if not why; `holder` gets the process that
    // holds it, when its lock file names one.
    PortStatus status(int port, int* holder = nullptr) const;
    // The BIOS data area's base address for the port (0x3F8, 0x2F8, 0x3E8, 0x2E8), 0 when absent.
    std::uint16_t base_address(int port) const;
    bool open(int port);
    bool is_open(int port) const;
    // Every byte as given; false when the device stopped taking them (what was taken is sent).
    bool write(int port, std::string_view bytes);
    // Output still queued gets a short time to go out; the rest is discarded.
    void close(int port);
    void set_device(int port, std::string path);  // tests
    // Where the lock files go (/var/lock); tests use a directory of their own.
    void set_lock_directory(std::string path) { lock_directory_ = std::move(path); }
    // The lock file of a port's device ("/var/lock/LCK..ttyS0").
    std::string lock_file(int port) const;

private:
    std::array<std::string, 4> devices_;
    std::array<int, 4> fds_{-1, -1, -1, -1};
    std::array<bool, 4> locked_{};  // the lock file is ours and is removed on close
    std::string lock_directory_ = "/var/lock";
};

}  // namespace tessaro::pc
