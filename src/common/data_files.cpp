#include "common/data_files.h"

#include <cstring>
#include <string_view>

#include "pc/console.h"
#include "pc/machine.h"
#include "platform/lang/error_handler.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/data_directory.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"

namespace tessaro::common {

using platform::FieldDef;

std::vector<FieldDef> program_list_fields() {
    return {{"NAME", 'C', 50, 0, 0}, {"PATH", 'C', 40, 0, 0}, {"PROGRAM", 'C', 20, 0, 0},
            {"MEMORY", 'N', 4, 0, 0}, {"PASSWORD", 'C', 15, 0, 0}};
}

std::vector<FieldDef> settings_fields() {
    return {{"STAND", 'C', 7, 0, 0},   {"ENHAN", 'C', 7, 0, 0},   {"ACTIV", 'C', 7, 0, 0},
            {"VIEWSCR", 'C', 7, 0, 0}, {"WIND", 'C', 7, 0, 0},    {"STAT", 'C', 7, 0, 0},
            {"BGCOLOR", 'C', 7, 0, 0}, {"CALEN", 'C', 7, 0, 0},   {"MODE", 'N', 1, 0, 0},
            {"SAVER", 'N', 1, 0, 0},   {"BGROUND", 'N', 3, 0, 0}, {"COMPANY", 'C', 40, 0, 0}};
}

std::vector<FieldDef> phone_fields() {
    return {{"NAME", 'C', 30, 0, 0}, {"PHONE", 'C', 14, 0, 0}, {"COMMENTS", 'C', 30, 0, 0}};
}

std::vector<FieldDef> appointment_fields() {
    std::vector<FieldDef> f{{"ADATE", 'D', 8, 0, 0}};
    for (const char* slot : {"A800", "A830", "A900", "A930", "A1000", "A1030", "A1100", "A1130",
                             "A1200", "A1230", "A100", "A130", "A200", "A230", "A300", "A330",
                             "A400", "A430", "A500", "A530", "A600", "A630", "A700", "A730"})
        f.push_back({slot, 'C', 30, 0, 0});
    return f;
}

std::vector<FieldDef> help_fields() { return {{"HELPFIELD", 'C', 65, 0, 0}}; }

std::vector<FieldDef> tree_fields(bool graphic) {
    if (graphic) return {{"FIELD1", 'C', 60, 0, 0}};
    return {{"FIELDS", 'C', 60, 0, 0}, {"FIELD1", 'C', 60, 0, 0}};
}

std::vector<std::string> default_colours(bool colour) {
    if (colour) return {"6+/1", "1/7", "7/4", "0/3", "7+/4", "3+/1", "2+/1", "7+/2"};
    return {"7/0", "0/7", "1+/0", "7/0", "7/0", "0/7", "0/7", "7/0"};
}

void create_through_structure_table(platform::WorkAreas& tables, platform::FileServices& files,
                                    const std::string& file, const std::vector<FieldDef>& fields) {
    // The structure table is made beside the new table, where the system may write.
    const std::size_t cut = file.find_last_of("\\/:");
    const std::string structure =
        (cut == std::string::npos ? std::string() : file.substr(0, cut + 1)) + "TEMPLATE.DBF";
    bool made = false;
    try {
        tables.create_structure(structure);
        for (const auto& f : fields) {
            tables.append_blank();
            tables.replace("FIELD_NAME", platform::Value(f.name));
            tables.replace("FIELD_TYPE", platform::Value(std::string(1, f.type)));
            tables.replace("FIELD_LEN", platform::Value(f.length));
            tables.replace("FIELD_DEC", platform::Value(0));
        }
        tables.create_from(file, structure);
        made = true;
        tables.close_all();
        files.erase(structure);
    } catch (...) {
        try {
            tables.close_all();
        } catch (...) {
        }
        if (files.exists(structure)) try { files.erase(structure); } catch (...) {}
        if (made && files.exists(file)) try { files.erase(file); } catch (...) {}
        throw;
    }
}

namespace {

using platform::Value;

// One table of the first run: made and filled as a unit under a temporary name and put in
// place only when complete, so that a fault, or a copy killed half way, leaves nothing half
// made under the table's name (a retry starts from scratch), and of two copies making it at
// once the first one's table stands.
void make_table(platform::WorkAreas& tables, platform::FileServices& files, const std::string& file,
                const std::vector<FieldDef>& fields,
                const std::vector<std::vector<std::pair<const char*, Value>>>& records) {
    const std::string building = files.temporary_name(file);
    create_through_structure_table(tables, files, building, fields);
    try {
        tables.use(building);
        for (const auto& rec : records) {
            tables.append_blank();
            for (const auto& [name, value] : rec) tables.replace(name, value);
        }
        tables.close_all();
        files.publish(building, file);
    } catch (...) {
        try {
            tables.close_all();
        } catch (...) {
        }
        if (files.exists(building)) try { files.erase(building); } catch (...) {}
        throw;
    }
}

void fill(pc::VideoAdapter& v, int top, int left, int bottom, int right, std::uint8_t attr) {
    if (right >= pc::VideoAdapter::kColumns) right = pc::VideoAdapter::kColumns - 1;
    for (int r = top; r <= bottom && r < v.rows(); ++r)
        if (left <= right)
            v.fill(pc::VideoAdapter::offset(r, left), static_cast<std::size_t>(right - left + 1),
                   ' ', attr);
}

void put(pc::VideoAdapter& v, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (row < v.rows()) v.put(row, col, ch, attr);
}

// How long a terminal shows the creation message before the tables replace it.
constexpr std::int64_t kMessageMicros = 700'000;

void show_message(pc::VideoAdapter& v, bool colour) {
    constexpr std::uint8_t kDefault = 0x07;
    fill(v, 0, 0, v.rows() - 1, pc::VideoAdapter::kColumns - 1, kDefault);
    const std::uint8_t a = colour ? 0x1E : 0x70;  // gr+/b, or n/w on a monochrome display
    fill(v, 10, 20, 12, 60, a);
    for (int c = 21; c < 60; ++c) {
        put(v, 10, c, 0xCD, a);
        put(v, 12, c, 0xCD, a);
    }
    put(v, 10, 20, 0xC9, a);
    put(v, 10, 60, 0xBB, a);
    put(v, 12, 20, 0xC8, a);
    put(v, 12, 60, 0xBC, a);
    put(v, 11, 20, 0xBA, a);
    put(v, 11, 60, 0xBA, a);
    const char* text = "     Creating Data Files.....";
    for (std::size_t i = 0; i < std::strlen(text); ++i)
        put(v, 11, 25 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), a);
}

}  // namespace

std::vector<std::pair<const char*, platform::Value>> settings_record(bool colour) {
    const auto c = default_colours(colour);
    return {{"STAND", Value(c[0])},   {"ENHAN", Value(c[1])}, {"ACTIV", Value(c[2])},
            {"VIEWSCR", Value(c[3])}, {"WIND", Value(c[4])},  {"STAT", Value(c[5])},
            {"BGCOLOR", Value(c[6])}, {"CALEN", Value(c[7])}, {"MODE", Value(1)},
            {"SAVER", Value(kDefaultSaverMinutes)}, {"BGROUND", Value(176)},
            {"COMPANY", Value("          Your Company Main Menu")}};
}

bool restore_settings_record(platform::WorkAreas& tables, bool colour) {
    tables.go_top();
    if (!tables.eof()) return false;
    const auto record = settings_record(colour);
    tables.append_record({record.begin(), record.end()});
    return true;
}

bool create_data_files(platform::WorkAreas& tables, platform::FileServices& files,
                       platform::ErrorHandler& errors, pc::VideoAdapter* video, bool colour,
                       const platform::DataDirectory* data) {
    auto name = [data](std::string_view file) {
        return data ? data->file(file) : std::string(file);
    };
    if (video) show_message(*video, colour);
    bool all = true;
    if (!files.exists(name("ZEL01.DBF")))
        all &= errors.attempt([&] {
            make_table(tables, files, name("ZEL01.DBF"), program_list_fields(),
                       {{{"NAME", Value("Quorvik Version 4.0")}, {"PATH", Value("C:\\VRN4")},
                         {"PROGRAM", Value("VRN4")}, {"MEMORY", Value(0)}},
                        {{"NAME", Value("BASIC")}, {"PATH", Value("C:\\DOS")},
                         {"PROGRAM", Value("BASIC")}, {"MEMORY", Value(256)}}});
        });
    if (!files.exists(name("ZEL02.DBF")))
        all &= errors.attempt([&] {
            make_table(tables, files, name("ZEL02.DBF"), settings_fields(),
                       {settings_record(colour)});
        });
    if (!files.exists(name("ZEL03.DBF")))
        all &= errors.attempt([&] {
            make_table(tables, files, name("ZEL03.DBF"), phone_fields(),
                       {{{"NAME", Value("Fire Department")}, {"PHONE", Value(" (   )   -    ")},
                         {"COMMENTS", Value("Call in case of Fire")}},
                        {{"NAME", Value("Police Department")}, {"PHONE", Value(" (   )   -    ")},
                         {"COMMENTS", Value("Call in case Crime")}}});
        });
    try {
        tables.close_all();
    } catch (const platform::RuntimeFault& f) {
        errors.report(f.error());
    }
    if (video) fill(*video, 0, 0, video->rows() - 1, pc::VideoAdapter::kColumns - 1, 0x07);
    return all;
}

void CREAT_IT(platform::Runtime& rt) {
    pc::Machine& machine = rt.machine();
    platform::FileServices files(machine.dos);
    pc::VideoAdapter& video = machine.video;
    // The tables are made in a few milliseconds, far under one frame of a terminal: without
    // a pause the message would never reach the screen, or flash too briefly to be read.
    // A key cuts the pause short (and stays for the title screen); scripted runs skip it.
    if (pc::Console* console = machine.console(); console && !console->headless()) {
        show_message(video, video.colour());
        console->flush(machine);
        machine.sleep(kMessageMicros, true);
    }
    create_data_files(rt.tables(), files, rt.errors(), &video, video.colour(), &rt.data());
}

}  // namespace tessaro::common
