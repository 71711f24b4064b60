// The system's data files: the layouts of its tables (program list, settings, phone
// directory, appointments, help file, tree table) and the first-run creation step CREAT_IT,
// which makes the program list, the settings table and the phone directory with their
// default records.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/lang/value.h"
#include "platform/tables/dbf.h"

namespace tessaro::pc {
class VideoAdapter;
}
namespace tessaro::platform {
class Runtime;
class WorkAreas;
class FileServices;
class ErrorHandler;
class DataDirectory;
}  // namespace tessaro::platform

namespace tessaro::common {

// Field lists as the creation steps write them into the structure table.
std::vector<platform::FieldDef> program_list_fields();   // ZEL01.DBF, record length 130
std::vector<platform::FieldDef> settings_fields();       // ZEL02.DBF, record length 102
std::vector<platform::FieldDef> phone_fields();          // ZEL03.DBF, record length 75
std::vector<platform::FieldDef> appointment_fields();    // ZEL04.DBF, record length 729
std::vector<platform::FieldDef> help_fields();           // HELP-M.HP4, record length 66
std::vector<platform::FieldDef> tree_fields(bool graphic);  // DIR.DBF: 121, or 61 under DOS 4.00

// The settings record's colour fields, in field order (STAND .. CALEN).
std::vector<std::string> default_colours(bool colour_display);

// The screen-saver delay of a new settings record, and of one whose delay is not 1 or more.
inline constexpr int kDefaultSaverMinutes = 5;

// The settings record a first run writes: the colours of the display, mode 1, the default
// delay, the light-shade background and the default company name.
std::vector<std::pair<const char*, platform::Value>> settings_record(bool colour_display);

// The settings table open in the current work area gets the default record back when it has
// none (it then holds no user data); true when it was added.
bool restore_settings_record(platform::WorkAreas& tables, bool colour_display);

// Makes `file` through the structure table TEMPLATE.DBF (beside it) as every creation step of
// the system does (structure records, CREATE FROM, close all, erase TEMPLATE.DBF). On a fault neither a
// half-made table nor TEMPLATE.DBF is left behind; the fault is thrown on.
void create_through_structure_table(platform::WorkAreas& tables, platform::FileServices& files,
                                    const std::string& file,
                                    const std::vector<platform::FieldDef>& fields);

// The tables of the first run, each made (with its default records) only when it does not
// exist, so that no record the user entered is lost. Each table is one step run through the
// error handler (a retry repeats the step; giving up leaves the files as they were). Draws
// the creation message into `video` when given. The tables go into `data` (when given; else
// the current directory). Returns false when a step was given up.
bool create_data_files(platform::WorkAreas& tables, platform::FileServices& files,
                       platform::ErrorHandler& errors, pc::VideoAdapter* video,
                       bool colour_display, const platform::DataDirectory* data = nullptr);

// The creation step: message box, the three tables, screen cleared, no table open.
void CREAT_IT(platform::Runtime& rt);

}  // namespace tessaro::common
