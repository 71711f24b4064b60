#include "dosutil/directory_tree.h"

#include <cctype>
#include <optional>
#include <span>
#include <utility>

#include "common/data_files.h"
#include "common/geometry.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/system_functions.h"
#include "pc/machine.h"
#include "platform/commands/commands.h"
#include "platform/commands/overlay.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/error.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/legends.h"
#include "ui/sounds.h"
#include "ui/table_browser.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::dosutil {

namespace {

constexpr int kSlot = 4;  // the tree window's geometry slot
constexpr std::size_t kLabel = 6;  // "Path: " before each path of the listing
constexpr const char* kListing = "DIR.TXT";
constexpr const char* kTable = "DIR.DBF";

// The listing and the tree table are the system's own scratch files: beside its data, or in
// its cache directory when the data directory cannot be written.
std::string listing_file(platform::Runtime& rt) { return rt.data().scratch_file(kListing); }
std::string table_file(platform::Runtime& rt) { return rt.data().scratch_file(kTable); }

// The command that writes the listing; a target with a blank in it is quoted.
std::string tree_command(platform::Runtime& rt, bool graphic) {
    std::string target = listing_file(rt);
    if (target.find(' ') != std::string::npos) target = '"' + target + '"';
    return (graphic ? "TREE \\>" : "TREE>") + target;
}

std::string right_trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// What the screen keeps of the listing: per record (from 1), the whole path for the mask,
// which may be longer than the characters the record shows (empty for a line of the graphic
// form that draws no directory).
struct TreeTable {
    std::vector<std::string> paths;
    bool graphic = false;
};

// Counts the directories in the bottom line of the box while the command walks the drive.
class CountInBox {
public:
    explicit CountInBox(ui::Toolkit& tk) : commands_(tk.runtime.overlay().commands()) {
        platform::Screen& screen = tk.runtime.screen();
        previous_ = commands_.set_progress([&screen](std::uint64_t done) {
            const std::string text = " " + std::to_string(done) + " directories ";
            screen.say(17, 59 - static_cast<int>(text.size()), text);
        });
    }
    ~CountInBox() { commands_.set_progress(std::move(previous_)); }
    CountInBox(const CountInBox&) = delete;
    CountInBox& operator=(const CountInBox&) = delete;

private:
    platform::Commands& commands_;
    platform::Commands::Progress previous_;
};

// Steps 1 to 3: the box, DIR.DBF made and opened, the command run and its listing imported.
// False when the table could not be made, the user stopped the command or its listing could
// not be read (the user gave up at the error screen).
bool build_table(ui::Toolkit& tk, platform::FileServices& files, TreeTable& tree) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    ui::use_colour_variable(tk, shared::kWindow);
    extlib::BOX(tk.lib, 15, 20, 17, 60, "", -1, 3, 8);
    rt.screen().say(16, 23, "Processing Tree Information.....");

    tree.graphic = extlib::DOSVERS(tk.lib) == 4.0;
    const bool made = rt.errors().attempt([&] {
        common::create_through_structure_table(t, files, table_file(rt),
                                               common::tree_fields(tree.graphic));
        t.use(table_file(rt));
    });
    if (!made) return false;

    {
        CountInBox count(tk);
        extlib::MOUSE(tk.lib, false);
        // Whether the listing was made shows in the listing below; the swap call's own answer
        // is not kept in RESULT, which is also the calculator's running result: a tree looked
        // at between two sums must not lose the sum.
        rt.overlay().OVERLAY(tree_command(rt, tree.graphic), 0, "", "");
        extlib::MOUSE(tk.lib, true);
    }
    if (rt.overlay().commands().stopped()) return false;

    std::string text;
    const bool read = rt.errors().attempt([&] {
        const std::string listing = listing_file(rt);
        if (!files.exists(listing))
            throw platform::RuntimeFault(
                platform::RuntimeError{platform::ErrorKind::Open, "APPEND FROM", listing, "File not found", 2});
        text = files.read_text(listing);
    });
    if (!read) return false;
    rt.errors().attempt([&] { tree.paths = import_listing(t, text, tree.graphic); });
    return true;
}

// The directory browser on the highlighted directory (when that screen exists); false, with
// nothing opened, for a line of the graphic form that draws no directory (its heading).
bool open_directory(ui::Toolkit& tk, const TreeTable& tree) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    std::string mask;
    if (tree.graphic) {
        const long r = t.recno();
        if (r >= 1 && static_cast<std::size_t>(r) <= tree.paths.size()) {
            const std::string& path = tree.paths[static_cast<std::size_t>(r - 1)];
            if (path.empty()) return false;
            mask = path + (path.back() == '\\' || path.back() == ':' ? "" : "\\") + "*.*";
        } else {
            // An empty listing: the directory the command started in.
            mask = "*.*" + std::string(26, ' ');
        }
    } else {
        const long r = t.recno();
        std::string path;
        if (r >= 1 && static_cast<std::size_t>(r) <= tree.paths.size())
            path = tree.paths[static_cast<std::size_t>(r - 1)];
        else if (auto f = t.field("FIELDS"))
            path = right_trimmed(f->str());
        mask = extlib::CURDRIVE(tk.lib) + path + "\\*.*";
    }
    rt.variables().set(shared::kMask, mask);
    const long record = t.recno();
    platform::ScopedScreen saved(rt.screen());
    {
        platform::ScopedKey saver(rt.keyboard(), ui::key::kAltS, "SCRNSAV");
        if (rt.procedures().exists("D")) rt.procedures().call("D");
    }
    // The tree goes on from the chosen directory, whatever the browser did with the tables.
    rt.errors().attempt([&] {
        if (!t.used()) t.use(table_file(rt));
        t.go(record);
    });
    ui::use_colour_variable(tk, shared::kView);
    return true;
}

// The depth and the name of a directory on a line of the graphic form ("│   └───UTIL" is
// UTIL at depth 1), or nothing for a line that draws none. The ASCII drawing ("|   \---")
// is read as well.
std::optional<std::pair<std::size_t, std::string_view>> drawn_directory(std::string_view line) {
    std::size_t depth = 0;
    for (;;) {
        const std::string_view group = line.substr(0, 4);
        if (group != "\xB3   " && group != "    " && group != "|   ") break;
        ++depth;
        line.remove_prefix(4);
    }
    for (std::string_view branch : {"\xC3\xC4\xC4\xC4", "\xC0\xC4\xC4\xC4", "+---", "\\---"})
        if (line.size() > branch.size() && line.substr(0, branch.size()) == branch)
            return std::make_pair(depth, line.substr(branch.size()));
    return std::nullopt;
}

// The line naming the directory the drawing starts from: a drive letter and a colon, then
// its path (C:\ or C:\WORK) or "." for the drive's current directory.
bool start_line(std::string_view line) {
    return line.size() >= 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0]));
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++at;
    }
    return lines;
}

std::vector<std::string> listed_paths(std::string_view listing) {
    std::vector<std::string> paths;
    for (std::string_view line : text_lines(listing)) {
        if (line.size() <= kLabel || line[kLabel] != '\\') continue;
        paths.push_back(right_trimmed(line.substr(kLabel)));
    }
    return paths;
}

std::vector<std::string> drawn_paths(std::string_view listing) {
    std::vector<std::string> paths;
    std::string start = "\\";
    bool drawing = false;
    std::vector<std::string_view> above;  // the directories the line before lies in, and it
    for (std::string_view line : text_lines(listing)) {
        std::string path;
        if (const auto drawn = drawn_directory(line); drawn && drawn->first <= above.size()) {
            drawing = true;
            above.resize(drawn->first);
            above.push_back(drawn->second);
            path = start;
            for (std::string_view name : above) {
                if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
                path += name;
            }
        } else if (!drawing && start_line(line)) {
            // "C:." is the current directory of C:, which "C:NAME" starts from.
            start = std::string(line.back() == '.' && line.size() == 3 ? line.substr(0, 2) : line);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> import_listing(platform::WorkAreas& t, std::string_view listing, bool graphic) {
    if (graphic) {
        for (std::string_view line : text_lines(listing)) {
            t.append_blank();
            t.replace("FIELD1", platform::Value(std::string(line.substr(0, kTreeFieldWidth))));
        }
        return drawn_paths(listing);
    }
    std::vector<std::string> paths = listed_paths(listing);
    const std::vector<std::string> lines = tree_lines(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        t.append_blank();
        t.replace("FIELDS", platform::Value(paths[i].substr(0, kTreePathWidth)));
        t.replace("FIELD1", platform::Value(lines[i]));
    }
    return paths;
}

std::vector<std::string> tree_lines(const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    lines.reserve(paths.size());
    std::string_view head;
    for (const std::string& p : paths) {
        const bool member = !head.empty() && p.size() > head.size() + 1 &&
                            p.compare(0, head.size(), head) == 0 && p[head.size()] == '\\';
        std::string line;
        if (member) {
            line = "\xB3" + std::string(head.size() - 1, ' ') + "\xC0\xC4" +
                   p.substr(head.size() + 1, kTreeFieldWidth - head.size());
        } else {
            line = "\xC3\xC4" + p.substr(1);
            head = p;
        }
        if (line.size() > kTreeFieldWidth) line.resize(kTreeFieldWidth);
        lines.push_back(std::move(line));
    }
    return lines;
}

void TREE(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    platform::Screen& screen = rt.screen();
    platform::Variables& vars = rt.variables();
    platform::FileServices files(rt.machine().dos);
    // However the screen ends, its temporary files go and the tables are closed; the table
    // the caller had open in this work area (the program list, under the main menu's
    // browser) is opened again on its record, as the caller's browser expects to find it.
    struct CleanUp {
        platform::Runtime& rt;
        platform::FileServices& files;
        std::string table;
        long record;
        ~CleanUp() {
            rt.tables().close_all();
            for (const std::string& f : {listing_file(rt), table_file(rt)})
                if (files.exists(f)) rt.errors().attempt([&] { files.erase(f); });
            if (table.empty()) return;
            rt.errors().attempt([&] {
                rt.tables().use(table);
                rt.tables().go(record);
            });
        }
    } clean_up{rt, files, t.used() ? t.dbf() : std::string(), t.used() ? t.recno() : 0};

    TreeTable tree;
    {
        platform::ScopedScreen saved(screen);
        if (!build_table(tk, files, tree)) return;
        if (const std::string listing = listing_file(rt); files.exists(listing))
            rt.errors().attempt([&] { files.erase(listing); });
        rt.errors().attempt([&] { t.go_top(); });
    }
    ui::use_colour_variable(tk, shared::kStatus);
    ui::Row0Scope row0(tk);
    ui::write_legend(tk, ui::legend::kTree);
    ui::use_colour_variable(tk, shared::kView);

    const std::vector<std::string> expressions{"field1"};
    common::WindowRefusals refusals(kSlot);
    for (;;) {
        std::vector<std::string> headings{"         Subdirectory Tree Information"};
        int result = 0;
        {
            extlib::ScopedPointer pointer(tk.lib, true);
            const common::GeometryVariables place = common::geometry_variables(vars, kSlot);
            result = ui::MX_DBFVIEW(tk, place.top, place.left, place.bottom, place.right,
                                    &headings, &expressions);
        }
        const int last = rt.keyboard().lastkey();
        switch (refusals.after(vars, result)) {
            case common::AfterWindow::Leave: return;
            case common::AfterWindow::OpenAgain: continue;
            case common::AfterWindow::Go: break;
        }
        if (last == ui::key::kEsc) break;
        if (last == ui::key::kEnter) {
            if (!open_directory(tk, tree)) ui::M_SQUEAK(tk);
            continue;
        }
        ui::BSOUND(tk);
    }
}

}  // namespace tessaro::dosutil
