// The printer port: a pipe to a print command per job, or a file appended to.
#include "pc/printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaro::pc {

namespace {

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// SIGPIPE ignored for as long as it lives: a print command that exits early must turn into
// a failed write, not the end of the run.
class IgnoreSigpipe {
public:
    IgnoreSigpipe() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGPIPE, &ign, &old_);
    }
    ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

private:
    struct sigaction old_ {};
};

}  // namespace

PrinterPort::PrinterPort() {
    const char* v = std::getenv("TESSARO_PRINTER");
    if (v && *v) {
        destination_ = v;
    } else {
        destination_ = on_path("lp") ? "|lp" : "PRINTER.TXT";
    }
}

PrinterPort::~PrinterPort() { end_job(); }

bool PrinterPort::write(std::string_view bytes) {
    IgnoreSigpipe guard;
    if (!out_) {
        if (!destination_.empty() && destination_[0] == '|') {
            std::string command = destination_.substr(1);
            if (command.find_first_not_of(" \t") == std::string::npos) return false;
            // The command is the configured destination, not data: the bytes never reach
            // the shell's command line.
            out_ = ::popen(command.c_str(), "we");
            piped_ = true;
        } else {
            // Relative names land in the DOS current directory (the process's cwd).
            out_ = std::fopen(destination_.c_str(), "abe");
            piped_ = false;
        }
        if (!out_) return false;
    }
    if (bytes.empty()) return true;
    std::size_t n = std::fwrite(bytes.data(), 1, bytes.size(), out_);
    if (n != bytes.size()) return false;
    // Flush so a full disk or a closed pipe shows up on this write, not at the end of the job.
    return std::fflush(out_) == 0;
}

bool PrinterPort::end_job() {
    if (!out_) return true;
    IgnoreSigpipe guard;
    bool ok;
    if (piped_) {
        int status = ::pclose(out_);
        ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        ok = std::fclose(out_) == 0;
    }
    out_ = nullptr;
    piped_ = false;
    return ok;
}

}  // namespace tessaro::pc
