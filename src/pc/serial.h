// Serial ports COM1..COM4: /dev/ttyS0..3 unless TESSARO_COM1..4 name another device. A port
// exists when its device is a terminal device; it is opened raw (no echo, no line discipline).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::pc {

class SerialPorts {
public:
    SerialPorts();  // device names from the environment
    ~SerialPorts();
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    std::string device(int port) const;  // port 1..4
    bool exists(int port) const;
    // The BIOS data area's base address for the port (0x3F8, 0x2F8, 0x3E8, 0x2E8), 0 when absent.
    std::uint16_t base_address(int port) const;
    bool open(int port);   // raw, 8N1, the device's current speed
    bool is_open(int port) const;
    bool write(int port, std::string_view bytes);  // every byte as given, or false
    void close(int port);
    void set_device(int port, std::string path);  // tests

private:
    std::array<std::string, 4> devices_;
    std::array<int, 4> fds_{-1, -1, -1, -1};
};

}  // namespace tessaro::pc
