#include "platform/commands/overlay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "pc/machine.h"

namespace tessaro::platform {

namespace {

bool blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// Characters a shell would act on inside a prompt or a single-quoted text.
bool unsafe_in_prompt(char c) { return c == '$' || c == '`' || c == '\\' || c == '\''; }

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Environment parse_environment(std::string_view text) {
    Environment env;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (auto eq = part.find('='); eq != std::string_view::npos && eq > 0)
            env.emplace_back(std::string(part.substr(0, eq)), std::string(part.substr(eq + 1)));
        start = end + 1;
    }
    return env;
}

std::string prompt_to_ps1(std::string_view prompt, char drive) {
    std::string out;
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        const char c = prompt[i];
        if (c != '$') {
            if (!unsafe_in_prompt(c)) out += c;
            continue;
        }
        if (++i >= prompt.size()) break;
        switch (std::toupper(static_cast<unsigned char>(prompt[i]))) {
            case '_': out += '\n'; break;
            case 'P': out += "$PWD"; break;
            case 'G': out += '>'; break;
            case 'L': out += '<'; break;
            case 'B': out += '|'; break;
            case 'Q': out += '='; break;
            case 'N': out += drive; break;
            case 'E': out += '\x1b'; break;
            case 'H': out += '\b'; break;
            case '$': break;  // a literal dollar sign would be expanded by the shell
            default: break;
        }
    }
    return out;
}

Environment interactive_shell_environment(const Environment& environment, char drive,
                                          std::string& rc_path) {
    rc_path.clear();
    Environment env = environment;
    std::string ps1;
    bool has_prompt = false;
    for (const auto& [name, value] : environment) {
        if (name == "PROMPT") {
            ps1 = prompt_to_ps1(value, drive);
            has_prompt = true;
        }
    }
    // EXIT in any case leaves the shell, as it leaves a DOS command processor.
    std::string rc;
    for (int caps = 1; caps < 16; ++caps) {
        std::string word = "exit";
        for (std::size_t i = 0; i < word.size(); ++i)
            if (caps & (1 << i)) word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
        rc += "alias " + word + "=exit\n";
    }
    if (has_prompt) rc += "PS1='" + ps1 + "'\n";

    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaro-shell-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd >= 0) {
        const bool ok = write_all(fd, rc);
        ::close(fd);
        if (ok) {
            rc_path = path;
            env.emplace_back("ENV", path);
            env.emplace_back("PROMPT_COMMAND", ". " + path);
        } else {
            ::unlink(path.c_str());
        }
    }
    if (has_prompt) env.emplace_back("PS1", ps1);
    return env;
}

bool Overlay::OVERLAY(std::string_view command, int memory, std::string_view extra,
                      std::string_view environment) {
    (void)extra;  // the command processor is always found through COMSPEC
    last_ = pc::ChildResult{};
    if (command.size() >= kMaxCommand) return false;
    Environment env = parse_environment(environment);
    std::string rc_path;
    if (blank(command))
        env = interactive_shell_environment(env, commands_.machine().dos.current_drive(), rc_path);
    last_ = commands_.run(blank(command) ? std::string_view() : command, memory, env);
    if (!rc_path.empty()) ::unlink(rc_path.c_str());
    return last_.ran;
}

bool Overlay::O_USEEXT(bool on) {
    const bool old = use_extended_;
    use_extended_ = on;
    return old;
}

}  // namespace tessaro::platform
