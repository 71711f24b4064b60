#include "pc/dos_program.h"

#include "pc/case_fold.h"

namespace tessaro::pc {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The last component of a DOS path: after the last "\" or the drive's colon.
std::string_view base_name(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool host_executable(std::string_view head) {
    return head.substr(0, 4) == "\x7F" "ELF" || head.substr(0, 2) == "#!";
}

}  // namespace

std::optional<ProgramKind> dos_kind(std::string_view name, std::string_view head) {
    const std::string_view ext = extension(name);
    if (iequals(ext, ".BAT")) return ProgramKind::Batch;
    if (iequals(ext, ".COM") && !host_executable(head)) return ProgramKind::Program;
    if (iequals(ext, ".EXE") && (head.substr(0, 2) == "MZ" || head.substr(0, 2) == "ZM"))
        return ProgramKind::Program;
    return std::nullopt;
}

ProgramChoice choose_program(std::string_view command, const FileLookUp& look) {
    ProgramChoice choice;
    const std::string_view line = trim(command);
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, blank);
    const std::string_view arguments =
        blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
    if (word.empty() || word.find('/') != std::string_view::npos) return choice;

    const std::string_view base = base_name(word);
    const std::string_view directory_part = word.substr(0, word.size() - base.size());
    if (base.empty()) return choice;
    const bool command_processor =
        directory_part.empty() && (iequals(base, "COMMAND") || iequals(base, "COMMAND.COM"));
    // DOSBox's own prompt, even where the directory keeps a COMMAND.COM of its own.
    if (command_processor && arguments.empty()) {
        choice.kind = ProgramKind::Prompt;
        return choice;
    }

    // A name with an extension is looked for as it stands, as DOS does; one without it is
    // tried with each extension DOS starts, in DOS's order.
    std::string candidates[4] = {std::string(word)};
    std::size_t count = 1;
    if (extension(base).empty())
        for (const char* ext : {".COM", ".EXE", ".BAT"}) candidates[count++] = std::string(word) + ext;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<FileLook> found = look(candidates[i]);
        if (!found || found->directory) continue;
        const std::optional<ProgramKind> kind = dos_kind(found->name, found->head);
        if (!kind) continue;
        choice.kind = *kind;
        choice.path = std::string(directory_part) + found->name;
        choice.arguments = std::string(arguments);
        return choice;
    }

    // No file of the name: COMMAND with arguments is DOSBox's own command processor, which
    // DOSBox finds on its drive Z:.
    if (command_processor) {
        choice.kind = ProgramKind::Program;
        choice.path = "COMMAND";
        choice.arguments = std::string(arguments);
    }
    return choice;
}

}  // namespace tessaro::pc
