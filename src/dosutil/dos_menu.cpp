#include "dosutil/dos_menu.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/help_topic.h"
#include "dosutil/directory_tree.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "extlib/system_functions.h"
#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "ui/prompt_bar.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::dosutil {

namespace {

constexpr double kMessageSeconds = 0.35;
constexpr int kFieldWidth = 40;

constexpr std::array<DosMenuItem, 10> kItems{{{"1. Format Floppy Disk   ", "FORMAT FLOPPY DISK"},
                                              {"2. Check Disk           ", "CHECK DISK"},
                                              {"3. Rename File          ", "RENAME FILE"},
                                              {"4. Copy File            ", "COPY FILE"},
                                              {"5. Delete File          ", "DELETE FILE"},
                                              {"6. Move File            ", "MOVE FILE"},
                                              {"7. Backup to Floppy Disk", "BACKUP TO FLOPPY DISK"},
                                              {"8. Restore from Floppy  ", "RESTORE FROM FLOPPY"},
                                              {"9. DOS Window           ", "DOS WINDOW"},
                                              {"0. Tree Directory       ", "TREE DIRECTORY"}}};

// A message in its own window for 0.35 seconds or until a key (consumed).
void flash(ui::Toolkit& tk, int top, int left, int bottom, int right, int col, const std::string& text) {
    ui::ISOUND(tk);
    ui::framed_window(tk, top, left, bottom, right);
    tk.runtime.screen().say(top + 1, col, text);
}

// The screen given over to a DOS program: indicators and clock off, 80 x 25, the mouse off
// while it runs. The main menu rebuilds everything else afterwards.
void run_dos_program(ui::Toolkit& tk, std::string_view command, int memory,
                     std::string_view environment = {}) {
    platform::Runtime& rt = tk.runtime;
    extlib::KEYSTAT(tk.lib, false);
    extlib::UNCLOCK12(tk.lib);
    rt.screen().set_colour_string("");
    if (command.empty()) extlib::SETMODE(tk.lib, 3);
    rt.screen().clear();
    if (!command.empty()) extlib::SETMODE(tk.lib, 3);
    extlib::MOUSE(tk.lib, false);
    rt.overlay().OVERLAY(command, memory, "", environment);
    extlib::MOUSE(tk.lib, true);
}

void format_floppy(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 8, 25, 10, 45);
    const int choice = ui::M_PROMPT(tk, false, 1, {9, 9, 9}, {28, 33, 38}, {"A:", "B:", "Exit"});
    if (choice != 1 && choice != 2) return;
    const std::string drive = choice == 1 ? "A:" : "B:";
    if (!extlib::ISDRIVE(tk.lib, drive)) {
        flash(tk, 10, 25, 12, 55, 28, "Drive " + drive + " not Ready.....");
        ui::use_colour_variable(tk, shared::kScreen);
        rt.keyboard().inkey(kMessageSeconds);
        return;
    }
    run_dos_program(tk, "FORMAT " + drive, 128);
}

void check_disk(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    extlib::KEYSTAT(tk.lib, false);
    extlib::UNCLOCK12(tk.lib);
    screen.set_colour_string("");
    screen.clear();
    screen.set_colour_string("W");
    extlib::SETMODE(tk.lib, 3);
    screen.say(0, 0, "Working....");
    screen.say(1, 0, " ");
    extlib::MOUSE(tk.lib, false);
    rt.overlay().OVERLAY("CHKDSK", 0, "", "");
    extlib::MOUSE(tk.lib, true);
    screen.clear_region(0, 0, 0, 10);
    screen.say(22, 0, "Press any key to return.....");
    rt.keyboard().inkey(0);
}

// The two-name form of rename, copy and move; the trimmed names, or nothing when the user
// left with Esc or either name is blank.
std::optional<std::pair<std::string, std::string>> two_names(ui::Toolkit& tk, std::string_view title,
                                                             std::string_view second_label) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 10, 5, 13, 75);
    ui::CENTER(tk, 10, title);
    platform::Value file(std::string(kFieldWidth, ' ')), new_name(std::string(kFieldWidth, ' '));
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        platform::FieldInput input(rt);
        input.say_get(11, 10, "File Name: ", platform::bind_value(file));
        input.say_get(12, 10, second_label, platform::bind_value(new_name));
        input.read();
    }
    if (rt.keyboard().lastkey() == ui::key::kEsc) return std::nullopt;
    std::string a = platform::trim_blanks(file.str()), b = platform::trim_blanks(new_name.str());
    if (a.empty() || b.empty()) return std::nullopt;
    return std::make_pair(std::move(a), std::move(b));
}

// The test every file command makes first; false (after the message) when there is no file.
bool found(ui::Toolkit& tk, platform::FileServices& files, const std::string& name) {
    if (files.exists(name)) return true;
    flash(tk, 15, 10, 17, 70, 15, name + " not found....");
    tk.runtime.keyboard().inkey(kMessageSeconds);
    return false;
}

enum class FileCommand { Rename, Copy, Move };

void file_command(ui::Toolkit& tk, FileCommand which) {
    platform::Runtime& rt = tk.runtime;
    ui::use_colour_variable(tk, shared::kScreen);
    static constexpr std::array<std::pair<const char*, const char*>, 3> kForms{
        {{"Rename File", "Rename To: "}, {"Copy File", "Copy To  : "}, {"Move File", "Move To  : "}}};
    const auto& [title, label] = kForms[static_cast<std::size_t>(which)];
    auto names = two_names(tk, title, label);
    if (!names) return;
    platform::FileServices files(rt.machine().dos);
    if (!found(tk, files, names->first)) return;
    rt.errors().attempt([&] {
        switch (which) {
            case FileCommand::Rename: files.rename(names->first, names->second); break;
            case FileCommand::Copy:
                files.copy(names->first, names->second, platform::FileServices::Existing::Refuse);
                break;
            case FileCommand::Move: files.move(names->first, names->second); break;
        }
    });
}

void delete_file(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    ui::use_colour_variable(tk, shared::kScreen);
    ui::framed_window(tk, 10, 5, 12, 75);
    ui::CENTER(tk, 10, "Delete File");
    platform::Value file(std::string(kFieldWidth, ' '));
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        platform::FieldInput input(rt);
        input.say_get(11, 10, "Delete File : ", platform::bind_value(file));
        input.read();
    }
    const std::string name = platform::trim_blanks(file.str());
    if (rt.keyboard().lastkey() == ui::key::kEsc || name.empty()) return;
    platform::FileServices files(rt.machine().dos);
    if (!found(tk, files, name)) return;
    rt.errors().attempt([&] { files.erase(name); });
}

// Backup and restore: the parameter form, then the command line.
void archive_command(ui::Toolkit& tk, std::string_view title, std::string_view label,
                     std::string_view command, std::string_view initial) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 10, 5, 12, 75);
    ui::CENTER(tk, 10, title);
    std::string start(initial);
    start.resize(kFieldWidth, ' ');
    platform::Value parameters(start);
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        platform::FieldInput input(rt);
        input.say_get(11, 7, label, platform::bind_value(parameters));
        input.read();
    }
    const std::string p = platform::trim_blanks(parameters.str());
    if (rt.keyboard().lastkey() == ui::key::kEsc || p.empty()) return;
    run_dos_program(tk, std::string(command) + " " + p, 0);
}

void tree_directory(ui::Toolkit& tk) {
    platform::Variables& vars = tk.runtime.variables();
    vars.set(shared::kTree, true);
    vars.set(shared::kMouLoop, 4);
    // TREE drops back to false however the tree ends.
    struct TreeOff {
        platform::Variables& vars;
        ~TreeOff() { vars.set(shared::kTree, false); }
    } off{vars};
    TREE(tk);
}

}  // namespace

std::span<const DosMenuItem> dos_menu_items() { return kItems; }

void F2_KEY(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    ui::framed_window(tk, 1, 1, 12, 26);
    std::vector<int> rows, cols;
    std::vector<std::string> prompts;
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        rows.push_back(2 + static_cast<int>(i));
        cols.push_back(2);
        prompts.emplace_back(kItems[i].prompt);
    }
    int choice = 0;
    {
        extlib::ScopedPointer pointer(tk.lib, true);
        choice = ui::M_PROMPT(tk, false, 1, rows, cols, prompts);
    }
    if (choice < 1 || choice > static_cast<int>(kItems.size())) {
        ui::use_colour_variable(tk, shared::kScreen);
        return;
    }
    common::set_help_topic(rt, kItems[static_cast<std::size_t>(choice - 1)].help_topic);
    switch (choice) {
        case 1: format_floppy(tk); break;
        case 2: check_disk(tk); break;
        case 3: file_command(tk, FileCommand::Rename); break;
        case 4: file_command(tk, FileCommand::Copy); break;
        case 5: delete_file(tk); break;
        case 6: file_command(tk, FileCommand::Move); break;
        case 7: archive_command(tk, "Backup Files", "Backup Parameters: ", "BACKUP", "C:\\*.* A:"); break;
        case 8: archive_command(tk, "Restore Files", "Restore Parameters: ", "RESTORE", "A: C:\\ /S"); break;
        case 9: run_dos_program(tk, "", 0, platform::kDosWindowEnvironment); break;
        case 10: tree_directory(tk); break;
        default: break;
    }
}

}  // namespace tessaro::dosutil
