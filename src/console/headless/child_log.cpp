#include "console/headless/child_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tessaro::console {
namespace {

std::string escaped(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string format_child_record(int number, const pc::ChildRequest& request,
                                const std::string& dos_directory, const pc::ChildResult& result) {
    std::string r = "run " + std::to_string(number) + "\n";
    r += "command: " + escaped(request.command_line) + "\n";
    r += "directory: " + escaped(dos_directory) + "\n";
    r += "host-directory: " + escaped(request.host_directory) + "\n";
    r += "memory: " + std::to_string(request.memory_kb) + "\n";
    for (const auto& [name, value] : request.environment)
        r += "environment: " + escaped(name + "=" + value) + "\n";
    if (!request.program.empty()) {
        std::string program;
        for (const std::string& word : request.program) program += (program.empty() ? "" : " ") + word;
        r += "program: " + escaped(program) + "\n";
    }
    for (const std::string& drive : request.drives) r += "drive: " + escaped(drive) + "\n";
    if (!result.ran) r += "exit: not run\n";
    else if (result.signal != 0) r += "exit: signal " + std::to_string(result.signal) + "\n";
    else r += "exit: " + std::to_string(result.exit_status) + "\n";
    r += "output: " + std::to_string(result.output.size()) + "\n";
    r += result.output;
    r += "\nend\n";
    return r;
}

bool append_child_record(const std::string& path, const std::string& record) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace tessaro::console
