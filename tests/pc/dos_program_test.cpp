// Which program a menu entry's command names: a DOS program in the entry's directory (run in
// DOSBox) or the host's command.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pc/dos_program.h"

namespace tessaro::pc {
namespace {

// A directory as the lookup sees it: DOS path (upper case) -> what is there.
using Directory = std::map<std::string, FileLook>;

FileLookUp view_of(const Directory& dir) {
    return [&dir](std::string_view path) -> std::optional<FileLook> {
        std::string key(path);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto it = dir.find(key);
        if (it == dir.end()) return std::nullopt;
        return it->second;
    };
}

FileLook file(const char* name, std::string head) { return FileLook{name, false, std::move(head)}; }
FileLook folder(const char* name) { return FileLook{name, true, ""}; }

const std::string kMz = "MZ\x90\x00";
const std::string kCom = "\xB4\x3C\x31\xC9";
const std::string kElf = "\x7F" "ELF";

TEST(ChooseProgram, LooksTheNameUpAsDosWould) {
    struct Case {
        const char* what;
        Directory dir;
        const char* command;
        ProgramKind kind;
        const char* path;
        const char* arguments;
    };
    const Case cases[] = {
        {"no file of the name", {}, "BASIC", ProgramKind::Host, "", ""},
        {"the name as given", {{"BASIC.EXE", file("BASIC.EXE", kMz)}}, "BASIC.EXE",
         ProgramKind::Program, "BASIC.EXE", ""},
        {"with .COM", {{"BASIC.COM", file("basic.com", kCom)}}, "BASIC", ProgramKind::Program,
         "basic.com", ""},
        {"with .EXE", {{"VRN4.EXE", file("Vrn4.Exe", kMz)}}, "vrn4", ProgramKind::Program,
         "Vrn4.Exe", ""},
        {"with .BAT", {{"GO.BAT", file("go.bat", "@ech")}}, "go", ProgramKind::Batch, "go.bat", ""},
        {".COM comes before .EXE and .BAT",
         {{"X.COM", file("X.COM", kCom)}, {"X.EXE", file("X.EXE", kMz)}, {"X.BAT", file("X.BAT", "")}},
         "x", ProgramKind::Program, "X.COM", ""},
        {".EXE comes before .BAT", {{"X.EXE", file("X.EXE", kMz)}, {"X.BAT", file("X.BAT", "")}},
         "X", ProgramKind::Program, "X.EXE", ""},
        {"a given extension is not added to", {{"X.EXE.COM", file("X.EXE.COM", kCom)}}, "X.EXE",
         ProgramKind::Host, "", ""},
        {"a directory of the same name is passed over",
         {{"BASIC", folder("basic")}, {"BASIC.COM", folder("BASIC.COM")}, {"BASIC.EXE", file("BASIC.EXE", kMz)}},
         "BASIC", ProgramKind::Program, "BASIC.EXE", ""},
        {"a host command of the same name is not DOS's", {{"BASIC", file("basic", kElf)}}, "basic",
         ProgramKind::Host, "", ""},
        {"a DOS program beside a host command of its name",
         {{"BASIC", file("basic", "#!/b")}, {"BASIC.EXE", file("BASIC.EXE", kMz)}}, "BASIC",
         ProgramKind::Program, "BASIC.EXE", ""},
        {"a host executable named .COM", {{"TOOL.COM", file("tool.com", "#!/b")}}, "tool",
         ProgramKind::Host, "", ""},
        {"an .EXE without the MZ header", {{"SETUP.EXE", file("setup.exe", "PK\x03\x04")}}, "SETUP",
         ProgramKind::Host, "", ""},
        {"the ZM header DOS takes too", {{"OLD.EXE", file("OLD.EXE", "ZM\0\0")}}, "OLD",
         ProgramKind::Program, "OLD.EXE", ""},
        {"an empty .COM", {{"NOP.COM", file("NOP.COM", "")}}, "NOP", ProgramKind::Program, "NOP.COM", ""},
        {"arguments after the name", {{"VRN4.EXE", file("VRN4.EXE", kMz)}}, "VRN4 /X  DATA.DBF  ",
         ProgramKind::Program, "VRN4.EXE", "/X  DATA.DBF"},
        {"blank padding of the field", {{"VRN4.EXE", file("VRN4.EXE", kMz)}}, "  VRN4              ",
         ProgramKind::Program, "VRN4.EXE", ""},
        {"a DOS path keeps its directory", {{"..\\BIN\\ZIP.EXE", file("zip.exe", kMz)}},
         "..\\BIN\\ZIP -r", ProgramKind::Program, "..\\BIN\\zip.exe", "-r"},
        {"a drive and a path", {{"D:\\DOS\\BASIC.COM", file("BASIC.COM", kCom)}}, "D:\\DOS\\BASIC",
         ProgramKind::Program, "D:\\DOS\\BASIC.COM", ""},
        {"a host path is the host's", {{"BIN/BASIC.EXE", file("BASIC.EXE", kMz)}}, "bin/basic.exe",
         ProgramKind::Host, "", ""},
        {"an absolute host path", {}, "/usr/bin/env ls", ProgramKind::Host, "", ""},
        {"a blank command", {}, "                    ", ProgramKind::Host, "", ""},
        {"COMMAND is DOSBox's prompt", {}, "COMMAND", ProgramKind::Prompt, "", ""},
        {"command.com in any case", {{"COMMAND.COM", file("COMMAND.COM", kMz)}}, "command.com",
         ProgramKind::Prompt, "", ""},
        {"COMMAND with arguments is DOSBox's command processor", {}, "COMMAND /C DIR",
         ProgramKind::Program, "COMMAND", "/C DIR"},
        {"COMMAND with a path is looked up", {}, "C:\\DOS\\COMMAND", ProgramKind::Host, "", ""},
    };
    for (const Case& c : cases) {
        const ProgramChoice choice = choose_program(c.command, view_of(c.dir));
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        EXPECT_EQ(choice.path, c.path) << c.what;
        EXPECT_EQ(choice.arguments, c.arguments) << c.what;
    }
}

TEST(ChooseProgram, AsksOnlyForTheNamesDosWouldTry) {
    std::vector<std::string> asked;
    const FileLookUp record = [&asked](std::string_view path) -> std::optional<FileLook> {
        asked.emplace_back(path);
        return std::nullopt;
    };
    choose_program("vrn4 /x", record);
    EXPECT_EQ(asked, (std::vector<std::string>{"vrn4", "vrn4.COM", "vrn4.EXE", "vrn4.BAT"}));
    asked.clear();
    choose_program("SETUP.EXE", record);
    EXPECT_EQ(asked, (std::vector<std::string>{"SETUP.EXE"}));
}

TEST(DosKind, ByExtensionAndHeader) {
    struct Case {
        const char* name;
        std::string head;
        std::optional<ProgramKind> kind;
    };
    const Case cases[] = {
        {"A.BAT", "", ProgramKind::Batch},      {"a.bat", kElf, ProgramKind::Batch},
        {"A.COM", kCom, ProgramKind::Program},  {"A.COM", kElf, std::nullopt},
        {"A.COM", "#!", std::nullopt},          {"A.EXE", kMz, ProgramKind::Program},
        {"A.EXE", "M", std::nullopt},           {"A.EXE", "", std::nullopt},
        {"A", kMz, std::nullopt},               {"A.OVL", kMz, std::nullopt},
        {"A.TXT", "", std::nullopt},            {"COM", kCom, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_kind(c.name, c.head), c.kind) << c.name;
}

}  // namespace
}  // namespace tessaro::pc
