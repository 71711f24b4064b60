/*
 * Sends output bytes to one destination at a time: the printer port, a serial port or a DOS file,
 * chosen by name. write() passes bytes on unchanged and follows them to know the print position,
 * say() builds the line ends and blanks that reach a position, and eject() sends a form feed.
 * These go through emit(), which hands the bytes to raw_write() and, when that fails, lets the
 * error procedure decide on another try. The position is updated before emit() runs, so it does
 * not depend on the outcome.
 */
#include "platform/io/printer_channel.h"

#include <cctype>
#include <span>
#include <string>

#include "pc/machine.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

namespace {

std::string upper_trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    std::string out;
    // toupper() accepts only unsigned char values (or EOF), so a character above 0x7F has to be
    // cast first where char is signed.
    for (std::size_t i = b; i < e; ++i)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return out;
}

// "COM1".."COM4" (with or without the colon) -> 1..4, else 0.
int serial_port_of(const std::string& name) {
    std::string n = name;
    if (!n.empty() && n.back() == ':') n.pop_back();
    if (n.size() == 4 && n.compare(0, 3, "COM") == 0 && n[3] >= '1' && n[3] <= '4')
        return n[3] - '0';
    return 0;
}

// An empty name means the printer port, and so does a lone ":", which is empty once the colon is
// taken off.
bool is_printer_name(const std::string& name) {
    std::string n = name;
    if (!n.empty() && n.back() == ':') n.pop_back();
    return n.empty() || n == "PRN" || n == "LPT1" || n == "LPT2" || n == "LPT3";
}

}  // namespace

PrinterChannel::PrinterChannel(pc::Machine& machine, Procedures& procedures)
    : machine_(machine), procedures_(procedures) {}

PrinterChannel::~PrinterChannel() { close(); }

bool PrinterChannel::set_destination(std::string_view name) {
    close();
    const std::string n = upper_trimmed(name);
    name_ = n;
    if (is_printer_name(n)) {
        kind_ = Kind::Printer;
        return true;
    }
    if (int port = serial_port_of(n)) {
        // Stored before the open is tried, so that after a failure raw_write() still knows which
        // port to try again.
        port_ = port;
        if (machine_.serial.open(port)) {
            kind_ = Kind::Serial;
            return true;
        }
        // The device is named but cannot be reached: every output takes the failure path.
        kind_ = Kind::None;
        return false;
    }
    int handle = -1;
    // The file is created under the name as given, outer blanks removed but case kept, while name_
    // holds the upper-case form. Names such as "COM5" or "LPT4" match neither test above and end
    // up here too.
    std::string dos_name(name);
    while (!dos_name.empty() && dos_name.back() == ' ') dos_name.pop_back();
    while (!dos_name.empty() && dos_name.front() == ' ') dos_name.erase(dos_name.begin());
    if (auto fault = machine_.dos.create(dos_name, 0, handle); fault) {
        // port_ is still 0 from close(), so raw_write() fails at once here instead of trying a
        // serial port.
        kind_ = Kind::None;
        return false;
    }
    handle_ = handle;
    kind_ = Kind::File;
    return true;
}

void PrinterChannel::close() {
    // kind_ and the port or handle tell what to release, so this must run before they are reset
    // below. Afterwards the channel stands on the printer port and can be used again; the print
    // position is left as it was.
    switch (kind_) {
        case Kind::Serial: machine_.serial.close(port_); break;
        case Kind::File:
            if (handle_ >= 0) machine_.dos.close(handle_);
            break;
        case Kind::Printer: machine_.printer.end_job(); break;
        case Kind::None: break;
    }
    handle_ = -1;
    port_ = 0;
    kind_ = Kind::Printer;
    name_.clear();
}

bool PrinterChannel::end_job() {
    // Only the printer port has a job to end; for the other destinations this succeeds without
    // doing anything.
    return kind_ != Kind::Printer || machine_.printer.end_job();
}

bool PrinterChannel::raw_write(std::string_view bytes) {
    // Nothing to send counts as success on every destination, even Kind::None, so the error
    // procedure is not called for it.
    if (bytes.empty()) return true;
    switch (kind_) {
        case Kind::Printer: return machine_.printer.write(bytes);
        case Kind::Serial: return machine_.serial.write(port_, bytes);
        case Kind::File: {
            std::size_t written = 0;
            auto fault = machine_.dos.write(handle_, bytes.data(), bytes.size(), written);
            // DOS can report fewer bytes written without a fault, as on a full disk; that counts
            // as a failure too.
            return !fault && written == bytes.size();
        }
        case Kind::None:
            // A COM port that was not ready when named may be ready by the next try.
            if (port_ > 0 && machine_.serial.open(port_)) {
                kind_ = Kind::Serial;
                return machine_.serial.write(port_, bytes);
            }
            return false;
    }
    return false;
}

bool PrinterChannel::emit(std::string_view bytes) {
    // The loop has no limit of its own: it ends when the bytes are written, when there is no
    // handler, or when the handler answers anything but true. The handler is looked up and kind_
    // is read afresh on each pass, so a destination changed by the handler is used for the next
    // try.
    for (;;) {
        if (raw_write(bytes)) return true;
        auto handler = procedures_.find(kErrorProcedure);
        if (!handler) return false;
        const Value args[] = {Value(origin_), Value(line_)};
        const Value answer = (*handler)(std::span<const Value>(args));
        // Only an explicit true asks for another try; false (or nothing) drops the output.
        if (!(answer.is_logical() && answer.logical())) return false;
    }
}

void PrinterChannel::track(std::string_view bytes) {
    for (char c : bytes) {
        // "AB\r\n" takes column 0 to 2, back to 0, and then one row down. A line feed alone keeps
        // the column, and control characters not listed here count as one column.
        switch (c) {
            case '\r': col_ = 0; break;
            case '\n': ++row_; break;
            case '\f': row_ = 0; col_ = 0; break;
            case '\b': if (col_ > 0) --col_; break;
            default: ++col_; break;
        }
    }
}

bool PrinterChannel::write(std::string_view bytes) {
    // The position follows what was meant to go out, written or dropped, so a page keeps its
    // layout after one failed line.
    track(bytes);
    return emit(bytes);
}

bool PrinterChannel::say(int row, int col, std::string_view text) {
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    std::string out;
    // Paper cannot move back, so a smaller row means a new page. From row 2, column 10, say(4, 5,
    // "AB") sends two CR LF pairs, five blanks and the text, and ends at row 4, column 7; say(3,
    // 0, ...) after that sends a form feed and three CR LF pairs.
    if (row < row_) {
        out += '\f';
        row_ = 0;
        col_ = 0;
    }
    while (row_ < row) {
        out += "\r\n";
        ++row_;
        col_ = 0;
    }
    if (col < col_) {
        out += '\r';
        col_ = 0;
    }
    // The carriage return above ensures that col is not less than col_, so the count cannot be
    // negative.
    out.append(static_cast<std::size_t>(col - col_), ' ');
    col_ = col;
    out += text;
    col_ += static_cast<int>(text.size());
    return emit(out);
}

bool PrinterChannel::eject() {
    row_ = 0;
    col_ = 0;
    return emit("\f");
}

}  // namespace tessaro::platform
