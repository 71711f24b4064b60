// Work that may hang or swallow memory when the code under test regresses, run in a forked
// child: an alarm ends it after a few seconds, and (outside the sanitizer builds, which reserve
// address space of their own) its address space is capped, so that a read of a whole device or
// of a huge file fails at once instead of holding up or exhausting the machine. The child gives
// back one text; the parent learns how it ended.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace tessaro::test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct ChildOutcome {
    bool finished = false;  // the work returned; otherwise `how` says what ended the child
    std::string text;       // what the work returned
    std::string how;
};

// Runs `work` in a child of this process and gives back its text. The child is killed by
// SIGALRM after `seconds`; its address space is limited to `memory_limit` bytes (none in
// sanitizer builds). An exception out of `work` ends the child with its message.
inline ChildOutcome in_child(const std::function<std::string()>& work, unsigned seconds = 10,
                             std::size_t memory_limit = std::size_t{1} << 30) {
    ChildOutcome out;
    int fds[2];
    if (::pipe(fds) != 0) {
        out.how = "no pipe";
        return out;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        out.how = "no fork";
        return out;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        if (!kAddressSanitizer) {
            const rlimit limit{memory_limit, memory_limit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::string text;
        int status = 0;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
            status = 3;
        } catch (...) {
            text = "exception";
            status = 3;
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        out.how = WTERMSIG(status) == SIGALRM ? "hung (killed after " + std::to_string(seconds) + " s)"
                                              : std::string("killed by ") + ::strsignal(WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        out.how = "ended with status " + std::to_string(WEXITSTATUS(status)) + ": " + out.text;
    } else {
        out.finished = true;
    }
    return out;
}

}  // namespace tessaro::test_support
