#include "app/help.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "common/data_files.h"
#include "common/geometry.h"
#include "extlib/library.h"
#include "extlib/shared_variables.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/data_directory.h"
#include "platform/tables/dbf.h"
#include "platform/tables/dbf_io.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "ui/sounds.h"
#include "ui/table_browser.h"
#include "ui/toolkit.h"

#ifndef TESSARO_DATA_FROM_BIN
#define TESSARO_DATA_FROM_BIN "../share/tessaro"
#endif

// Beside a program run where it was built: a file naming the source tree's data folder, so
// that the program itself holds no build path.
constexpr const char* kSourceDataPointer = "tessaro.datadir";

namespace tessaro::app {

namespace {

constexpr int kFrontMatterLines = 63;
constexpr std::array<int, 7> kPageBreaks{117, 173, 223, 282, 334, 391, 403};
constexpr int kPageBreakLines = 4;
constexpr std::string_view kHeading = "            Quorvik Tessaro Help Screen";
constexpr std::size_t kWidestHelpHeading = 78;  // inside a frame on 80 columns
constexpr std::string_view kTemporary = "HELP-M.$$$";

// The manual is text of some thousands of lines; a file far larger is no manual.
constexpr std::uint64_t kManualLimit = std::uint64_t{16} << 20;

// The manual's text; `name` is how a fault names it. A name that is no regular file (a pipe
// would hold the read up for ever) or a file over the limit throws RuntimeFault.
std::string read_manual(const std::string& host_path, const std::string& name) {
    return platform::read_whole_file(host_path,
                                     platform::WholeFileRead{"HELPTXT", name, kManualLimit});
}

// The line of a pointer file beside the program; nothing when it is no small regular file.
std::optional<std::string> read_pointer_file(const std::string& host_path) {
    try {
        return platform::read_whole_file(host_path, platform::WholeFileRead{"HELPTXT", host_path, 4096});
    } catch (const platform::RuntimeFault&) {
        return std::nullopt;
    }
}

// "F1=Help" on row 0 in a colour; the colour in force stays what it was.
void write_help_item(platform::Runtime& rt, const shared::Shared<std::string>& colour_variable) {
    platform::ScopedColour colour(rt.screen(), rt.variables().get(colour_variable));
    rt.screen().say(0, 0, "F1=Help");
}

// Work area 10 closed and the screen's own area selected again, however the help ends.
class HelpArea {
public:
    explicit HelpArea(platform::WorkAreas& tables) : tables_(tables), area_(tables.selected()) {
        tables_.select(kHelpWorkArea);
    }
    ~HelpArea() {
        try {
            tables_.select(kHelpWorkArea);
            tables_.close();
        } catch (...) {
        }
        tables_.select(area_);
    }
    HelpArea(const HelpArea&) = delete;
    HelpArea& operator=(const HelpArea&) = delete;

private:
    platform::WorkAreas& tables_;
    int area_;
};

// The toolkit settings of the screen underneath, as they were once the help ends; the help's
// own window starts afresh. A list that resumes where its last window ended (the directory
// list back from the viewer) must not send the help to where that window ended.
class FreshListSettings {
public:
    explicit FreshListSettings(ui::Toolkit& tk) : lib_(tk.lib), saved_(tk.lib.toolkit) {
        ui::set_setting(tk, ui::slot::kResume, 0);
    }
    ~FreshListSettings() { lib_.toolkit = saved_; }
    FreshListSettings(const FreshListSettings&) = delete;
    FreshListSettings& operator=(const FreshListSettings&) = delete;

private:
    extlib::Library& lib_;
    decltype(extlib::Library::toolkit) saved_;
};

// Something named HELP-M.HP4 that is not a file goes to the error handler before anything is
// built or opened; false when the user gave up.
bool help_file_name_usable(platform::Runtime& rt) {
    return rt.errors().attempt([&] {
        if (std::optional<platform::RuntimeError> fault =
                help_file_fault(rt.machine().dos, help_file(rt)))
            throw platform::RuntimeFault(*fault);
    });
}

// The host path of the DOS name `name` when it is a file (links followed); a device or a pipe
// is not read, so that looking a topic up can never wait.
std::optional<std::string> regular_file(const pc::Dos& dos, std::string_view name) {
    std::optional<std::string> host = dos.to_host(name);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return host;
}

std::vector<std::string> help_file_records(const std::string& host) {
    const std::unique_ptr<platform::DbfTable> table =
        platform::DbfTable::open(host, std::string(kHelpFile), true);
    std::vector<std::string> records;
    const int index = table->field_index("HELPFIELD");
    if (index < 0) return records;
    const platform::FieldDef& field = table->fields()[static_cast<std::size_t>(index)];
    records.reserve(table->record_count());
    std::string raw;
    for (std::uint32_t n = 1; n <= table->record_count(); ++n) {
        table->read(n, raw);
        const bool deleted = !raw.empty() && raw[0] == '*';
        records.push_back(deleted ? std::string() : platform::field_value(field, raw).str());
    }
    return records;
}

void not_found(ui::Toolkit& tk) {
    platform::Screen& screen = tk.runtime.screen();
    ui::ISOUND(tk);
    const std::string saved = screen.save();
    screen.clear_region(12, 20, 15, 60);
    screen.box(12, 20, 15, 60, platform::BoxStyle::Single);
    screen.say(13, 29, "File HELP-M.HP4 not found");
    screen.say(14, 27, "Press any key to continue....");
    tk.runtime.keyboard().inkey(0);
    screen.restore(saved);
}

void show_help(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    // Undone in reverse order: the screen (with row 0) first, then the legend item in the
    // status colour, the colour string, F1, the legend mode and the flag.
    platform::ScopedVariable in_help(vars, shared::kInhelp, true);
    platform::ScopedVariable legend_mode(vars, shared::kMouLoop, 0);
    platform::ScopedKey f1(rt.keyboard(), ui::key::kF1);
    platform::ScopedColour colour(rt.screen());
    struct StatusItem {
        platform::Runtime& rt;
        ~StatusItem() { write_help_item(rt, shared::kStatus); }
    } status_item{rt};
    write_help_item(rt, shared::kEnhanc);
    platform::ScopedScreen screen(rt.screen());
    HelpArea area(rt.tables());
    if (!rt.errors().attempt([&] { rt.tables().use(help_file(rt)); })) return;
    const platform::Value context = vars.get(shared::kHelpst.name());
    // Past either end the browser starts at the end of the file, as for any context too large.
    rt.tables().go(context.is_number() ? platform::clamp_to_int(context.num(), 0, INT_MAX, 1) : 1);
    // The browser ends each column's heading with a separator; the help's one column has its
    // heading as wide as the widest window can show, so the separator never shows in it.
    std::string heading(kHeading);
    heading.resize(kWidestHelpHeading, ' ');
    std::vector<std::string> headings{heading};
    const std::vector<std::string> expressions{"HELPFIELD"};
    FreshListSettings fresh(tk);
    const common::GeometryVariables place = common::geometry_variables(vars, 7);
    ui::MX_DBFVIEW(tk, place.top, place.left, place.bottom, place.right, &headings, &expressions);
}

}  // namespace

bool help_leaves_out(int line) {
    if (line >= 1 && line <= kFrontMatterLines) return true;
    for (int start : kPageBreaks) {
        if (line >= start && line < start + kPageBreakLines) return true;
    }
    return false;
}

std::vector<std::string> help_lines(std::string_view manual) {
    if (auto eof = manual.find('\x1A'); eof != std::string_view::npos) manual = manual.substr(0, eof);
    std::vector<std::string> kept;
    int number = 0;
    std::size_t at = 0;
    while (at < manual.size()) {
        std::size_t end = manual.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = manual.size();
        const std::string_view line = manual.substr(at, end - at);
        at = end + 1;
        if (end < manual.size() && manual[end] == '\r' && at < manual.size() && manual[at] == '\n')
            ++at;
        if (!help_leaves_out(++number)) kept.emplace_back(line);
    }
    return kept;
}

// The manual shipped with the program: in TESSARO_DATA_DIR when that is set; else installed
// beside the program (share/tessaro from its bin); else, for a program run where it was built,
// in the data folder named by the file tessaro.datadir beside it.
std::optional<std::string> installed_manual() {
    auto regular = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    const std::string name(kManualFile);
    if (const char* dir = std::getenv("TESSARO_DATA_DIR"); dir && *dir) {
        const std::string path = std::string(dir) + "/" + name;
        return regular(path) ? std::optional<std::string>(path) : std::nullopt;
    }
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return std::nullopt;
    exe.resize(static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string bin = exe.substr(0, slash + 1);
    if (const std::string path = bin + TESSARO_DATA_FROM_BIN + "/" + name; regular(path))
        return path;
    if (std::optional<std::string> pointer = read_pointer_file(bin + kSourceDataPointer)) {
        std::string dir = *pointer;
        while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
        if (const std::string path = dir + "/" + name; !dir.empty() && regular(path)) return path;
    }
    return std::nullopt;
}

std::string help_file(platform::Runtime& rt) {
    const platform::DataDirectory& data = rt.data();
    if (const std::string there = data.file(kHelpFile); rt.machine().dos.exists(there))
        return there;
    return data.scratch_file(kHelpFile);
}

void build_help_file(platform::WorkAreas& tables, platform::FileServices& files,
                     std::string_view manual, std::string_view target) {
    const std::string help(target);
    const std::size_t cut = help.find_last_of("\\/:");
    const std::string temporary =
        (cut == std::string::npos ? std::string() : help.substr(0, cut + 1)) + std::string(kTemporary);
    const int selected = tables.selected();
    tables.select(kHelpWorkArea);
    try {
        tables.close();
        if (files.exists(temporary)) files.erase(temporary);
        tables.create(temporary, common::help_fields());
        tables.use(temporary);
        for (const std::string& line : help_lines(manual)) {
            tables.append_blank();
            tables.replace("HELPFIELD", platform::Value(line.substr(0, kHelpLineLength)));
        }
        tables.close();
        files.rename(temporary, help);
    } catch (...) {
        try {
            tables.close();
            if (files.exists(temporary)) files.erase(temporary);
        } catch (...) {
        }
        tables.select(selected);
        throw;
    }
    tables.select(selected);
}

std::optional<platform::RuntimeError> help_file_fault(const pc::Dos& dos, std::string_view help) {
    const std::optional<std::string> host = dos.to_host(help);
    struct stat link {};
    if (!host || ::lstat(host->c_str(), &link) != 0) return std::nullopt;
    struct stat st {};
    const bool followed = ::stat(host->c_str(), &st) == 0;
    if (followed && S_ISREG(st.st_mode)) return std::nullopt;
    std::string cause(kHelpFile);
    if (!followed) {
        cause += " is a broken link";
    } else if (S_ISDIR(st.st_mode)) {
        cause += " is a directory";
    } else {
        cause += " is not a file";
    }
    return platform::RuntimeError{platform::ErrorKind::Open, "HELPTXT", std::string(help), cause};
}

bool is_topic_heading(std::string_view line) {
    return !line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '\f';
}

std::optional<int> topic_record(const std::vector<std::string>& records, std::string_view title) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string_view held = std::string_view(records[i]).substr(0, kHelpLineLength);
        while (!held.empty() && held.back() == ' ') held.remove_suffix(1);
        if (is_topic_heading(held) && held == title) return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

namespace {

// Where the records F1 would show come from: the help file, or the manual it will be built
// from (when the help file is not there yet, or is not a file, which F1 reports).
struct HelpSource {
    std::string host;
    bool help_file = false;
};

std::optional<HelpSource> current_help_source(platform::Runtime& rt) {
    const pc::Dos& dos = rt.machine().dos;
    if (std::optional<std::string> help = regular_file(dos, help_file(rt))) return HelpSource{*help, true};
    std::optional<std::string> manual = regular_file(dos, rt.data().file(kManualFile));
    if (!manual) manual = installed_manual();
    if (manual) return HelpSource{*manual, false};
    return std::nullopt;
}

std::vector<std::string> records_of(const HelpSource& source) {
    try {
        if (source.help_file) return help_file_records(source.host);
        return help_lines(read_manual(source.host, std::string(kManualFile)));
    } catch (const platform::RuntimeFault&) {
        // A help file that cannot be read has no topics; F1 reports why.
    }
    return {};
}

}  // namespace

std::vector<std::string> current_help_records(platform::Runtime& rt) {
    try {
        if (const std::optional<HelpSource> source = current_help_source(rt)) return records_of(*source);
    } catch (const platform::RuntimeFault&) {
        // A help that cannot be read has no topics; F1 reports why.
    }
    return {};
}

int help_topic_context(platform::Runtime& rt, std::string_view title) {
    // Every screen names its topic each time it opens (the main menu on every pass): the
    // records are made again only when the file they come from holds other bytes.
    struct Cached {
        std::string host;
        std::string bytes;
        std::vector<std::string> records;
    };
    static std::optional<Cached> cached;
    std::optional<HelpSource> source;
    std::string bytes;
    try {
        source = current_help_source(rt);
        if (!source) return 1;
        bytes = read_manual(source->host,
                            std::string(source->help_file ? kHelpFile : kManualFile));
    } catch (const platform::RuntimeFault&) {
        return 1;  // a help that cannot be read has no topics; F1 reports why
    }
    if (!cached || cached->host != source->host || cached->bytes != bytes) {
        std::vector<std::string> records = source->help_file ? records_of(*source) : help_lines(bytes);
        cached = Cached{source->host, std::move(bytes), std::move(records)};
    }
    return topic_record(cached->records, title).value_or(1);
}

void HELPTXT(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::FileServices files(rt.machine().dos);
    if (!help_file_name_usable(rt)) return;
    const std::string help = help_file(rt);
    if (!files.exists(help)) {
        const std::string local_manual = rt.data().file(kManualFile);
        std::optional<std::string> installed;
        if (!files.exists(local_manual)) {
            installed = installed_manual();
            if (!installed) {
                not_found(tk);
                return;
            }
        }
        const bool built = rt.errors().attempt([&] {
            std::optional<std::string> host = installed;
            if (!host) host = rt.machine().dos.to_host(local_manual);
            if (!host) {
                throw platform::RuntimeFault(platform::RuntimeError{
                    platform::ErrorKind::Open, "HELPTXT", std::string(kManualFile), "Path not found"});
            }
            build_help_file(rt.tables(), files,
                            read_manual(*host, installed ? *installed : std::string(kManualFile)),
                            help);
        });
        if (!built) return;
    }
    show_help(tk);
}

}  // namespace tessaro::app
