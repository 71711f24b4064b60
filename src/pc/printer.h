// The printer port: PRN/LPT1 pipe to `lp` when it is installed, else append to PRINTER.TXT (in
// the current directory; the system names the one of its data directory). TESSARO_PRINTER
// names a command ("|lp -d x") or a file instead.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace tessaro::pc {

class PrinterPort {
public:
    PrinterPort();  // destination from the environment
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // "|command" pipes each job to the command; anything else is a file appended to.
    void set_destination(std::string destination) { end_job(); destination_ = std::move(destination); }
    const std::string& destination() const { return destination_; }
    // Bytes go out as given; false when the destination cannot take them.
    bool write(std::string_view bytes);
    // Ends the current job (closes the pipe so `lp` prints it; flushes the file).
    bool end_job();

private:
    std::string destination_;
    std::FILE* out_ = nullptr;
    bool piped_ = false;
};

}  // namespace tessaro::pc
