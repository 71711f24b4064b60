// Serial ports COM1..COM4: /dev/ttyS0..3 unless TESSARO_COM1..4 name another device. A port
// exists when its device is a terminal device. It is opened raw as a Hayes modem expects it
// (2400 baud, 8 data bits, no parity, one stop bit, RTS/CTS handshake, the carrier line
// ignored, DTR dropped on close so the modem hangs up).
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
    // The BIOS data area's base address for the port (0x3F8, 0x2F8, 0x3E8, 0x2E8), 0 when absent.
    std::uint16_t base_address(int port) const;
    bool open(int port);
    bool is_open(int port) const;
    // Every byte as given; false when the device stopped taking them (what was taken is sent).
    bool write(int port, std::string_view bytes);
    // Output still queued gets a short time to go out; the rest is discarded.
    void close(int port);
    void set_device(int port, std::string path);  // tests

private:
    std::array<std::string, 4> devices_;
    std::array<int, 4> fds_{-1, -1, -1, -1};
};

}  // namespace tessaro::pc
