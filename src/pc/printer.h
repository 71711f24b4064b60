// The printer port: PRN/LPT1 go to the host's print spooler through `lp` when it is
// installed, else they are appended to PRINTER.TXT in the current directory.
// TESSARO_PRINTER names a command ("|lp -d x") or a file (or a device) instead.
//
// What the system prints is code page 437. A file or a device takes those bytes as they are
// (a printer on a port, or a file another DOS tool reads). A print command is given UTF-8
// text, the form CUPS's text filter prints every character of (form feeds, tabs and line
// ends kept as they are); with TESSARO_PRINTER_RAW=1 it gets the CP437 bytes unchanged and
// the default command is `lp -o raw`, for a printer that has the code page itself.
#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>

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
    // Whether a command gets the bytes unchanged instead of as UTF-8.
    void set_raw(bool raw) { end_job(); raw_ = raw; }
    // Bytes go out as given (to a command: as UTF-8 unless raw); false when the destination
    // cannot take them.
    bool write(std::string_view bytes);
    // Ends the current job (closes the pipe so `lp` prints it; flushes the file). False when
    // the job could not be finished: a write failed, or the command ended with a complaint
    // (`lp` with no printer queue), which is not shown on the screen.
    bool end_job();

private:
    bool start_job();

    std::string destination_;
    bool raw_ = false;
    int fd_ = -1;
    pid_t command_ = -1;  // the print command of the job, -1 when the job is a file
};

}  // namespace tessaro::pc
