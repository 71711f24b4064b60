// The one kind of fault the run time reports: which operation failed, on which file, and why.
// Every file, table, index, memory-variable and expression fault becomes a RuntimeError and
// goes to the default error handler (error_handler.h), the one place faults meet the user.
#pragma once
#include <stdexcept>
#include <string>

namespace tessaro::platform {

enum class ErrorKind {
    Open,        // a file could not be opened or created ("Retry? (Y/N)" is offered)
    Read,
    Write,       // includes a full disk
    Corrupt,     // a damaged table, index or memory-variable file
    Expression,  // a malformed expression or a run-time type fault in one
    Other,
};

struct RuntimeError {
    ErrorKind kind = ErrorKind::Other;
    std::string operation;  // "USE", "APPEND", "SAVE", "PACK", "INDEX ON", ...
    std::string file;       // the file as the system named it; empty when none
    std::string cause;      // "File not found", "Disk full", "Unbalanced parentheses", ...
    int dos_code = 0;       // the DOS error code when one applies
    std::string describe() const;  // "USE ZEL01.DBF: File not found"
};

// Thrown where an operation cannot go on; the error handler decides what happens next.
class RuntimeFault : public std::runtime_error {
public:
    explicit RuntimeFault(RuntimeError e) : std::runtime_error(e.describe()), error_(std::move(e)) {}
    const RuntimeError& error() const { return error_; }

private:
    RuntimeError error_;
};

}  // namespace tessaro::platform
