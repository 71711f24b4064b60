// The run time's printer channel: output for the printer port (PRN, LPT1) or, once a DOS
// device COM1..COM4 is named, for that serial port opened raw, or for a file. Positioned
// output reaches its row and column with line ends and blanks, a form feed ends a page. When
// output cannot be written the procedure PRINT_ERRO is called with the procedure name and line;
// unless it answers true (try again) the output that failed is dropped.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Procedures;

class PrinterChannel {
public:
    static constexpr const char* kErrorProcedure = "PRINT_ERRO";

    PrinterChannel(pc::Machine& machine, Procedures& procedures);
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // SET PRINTER TO name: "COM1".."COM4" (a trailing ":" allowed) the serial port, "PRN",
    // "LPT1".."LPT3" or empty the printer port, anything else a DOS file (created afresh).
    // The previous destination is closed first. False when it cannot be opened (the channel
    // then writes nowhere and every output goes the failure path).
    bool set_destination(std::string_view name);
    // SET PRINTER TO without a name: back to the printer port, the open device closed.
    void close();
    const std::string& destination() const { return name_; }
    // Ends the printer port's job so that a print command prints it now (output to it is
    // over for the moment: the device is back on the screen and printing is off). False when
    // the print command took the job but failed it (no queue, a refused job).
    bool end_job();

    // Unpositioned output (?? with SET PRINT ON; the dialler's commands): bytes exactly as
    // given. Returns true when they were written.
    bool write(std::string_view bytes);
    // Positioned output (@ row, col SAY with SET DEVICE TO PRINT): a row above the current one
    // starts a new page; rows below are reached with CR LF, columns with blanks (CR first when
    // the column lies to the left).
    bool say(int row, int col, std::string_view text);
    // EJECT: a form feed, the position back to row 0, column 0.
    bool eject();
    int prow() const { return row_; }  // PROW()
    int pcol() const { return col_; }  // PCOL()
    void set_position(int row, int col) { row_ = row; col_ = col; }  // SETPRC()

    // The procedure name and line handed to PRINT_ERRO (the caller's, when it says).
    void set_origin(std::string procedure, int line) { origin_ = std::move(procedure); line_ = line; }

private:
    bool emit(std::string_view bytes);
    bool raw_write(std::string_view bytes);
    void track(std::string_view bytes);

    pc::Machine& machine_;
    Procedures& procedures_;
    std::string name_;
    enum class Kind { Printer, Serial, File, None } kind_ = Kind::Printer;
    int port_ = 0;    // serial port 1..4
    int handle_ = -1; // DOS file handle
    int row_ = 0, col_ = 0;
    std::string origin_;
    int line_ = 0;
};

}  // namespace tessaro::platform
