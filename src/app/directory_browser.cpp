#include "app/directory_browser.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "common/geometry.h"
#include "extlib/library.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/legends.h"
#include "ui/pick_list.h"
#include "ui/sounds.h"
#include "ui/text_viewer.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::app {

namespace {

constexpr int kListSlot = 5, kViewerSlot = 6;
constexpr int kMaskLength = 30;         // columns of the mask field
constexpr std::size_t kMaskRoom = 255;  // characters it holds
const std::string kStartMask = "*.*" + std::string(26, ' ');

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What F3 and F5 tell the browser they run in (the list, SORT_IT and C_MASK).
struct Browser {
    DirectoryList list;
    bool sort_it = false;
    bool new_mask = false;
};
Browser* active = nullptr;

std::string mask(platform::Variables& vars) {
    std::string m = vars.get(shared::kMask);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

// A legend item written again at row 0 in one of the colour variables; the VIEW colour
// afterwards, as the browser draws in it.
void show_item(platform::Runtime& rt, const std::optional<ui::LegendItem>& item,
               const shared::Shared<std::string>& colour) {
    platform::Screen& screen = rt.screen();
    screen.set_colour_string(rt.variables().get(colour));
    if (item) screen.say(0, item->column, item->text);
    screen.set_colour_string(rt.variables().get(shared::kView));
}
std::optional<ui::LegendItem> item_of(std::string_view procedure) {
    return ui::legend_item(ui::legend::kDirectory, procedure);
}
std::optional<ui::LegendItem> item_of(int code) { return ui::legend_key_item(ui::legend::kDirectory, code); }

void no_files_found(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::ScopedScreen saved(rt.screen());
    ui::ISOUND(tk);
    ui::framed_window(tk, 10, 30, 12, 50);
    rt.screen().say(11, 32, "No Files Found...");
    rt.screen().set_colour_string(rt.variables().get(shared::kView));
    rt.keyboard().inkey(0.35);
}

void show_legend(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    rt.screen().set_colour_string(rt.variables().get(shared::kStatus));
    ui::write_legend(tk, ui::legend::kDirectory);
    rt.screen().set_colour_string(rt.variables().get(shared::kView));
}

// Where the pick list ended: its first element and highlighted line.
struct ListPlace {
    long first = 1, line = 1;
};

// The pick list on slot 5; with `resume`, it starts where it ended at `place` (back from the
// viewer, the file just viewed is still highlighted). `place` is where it ends this time.
int pick(ui::Toolkit& tk, const ui::PickItems& list, bool resume, ListPlace& place) {
    platform::Variables& vars = tk.runtime.variables();
    const long before = ui::setting(tk, ui::slot::kResume);
    if (resume) {
        ui::set_setting(tk, ui::slot::kResume, 1);
        ui::set_setting(tk, ui::slot::kFirstElement, place.first);
        ui::set_setting(tk, ui::slot::kActiveLine, place.line);
    }
    const common::GeometryVariables at = common::geometry_variables(vars, kListSlot);
    const int chosen = ui::MX_CHOICE(tk, at.top, at.left, at.bottom, at.right, list);
    ui::set_setting(tk, ui::slot::kResume, before);
    place = {ui::setting(tk, ui::slot::kFirstElement), ui::setting(tk, ui::slot::kActiveLine)};
    return chosen;
}

void view(ui::Toolkit& tk, const std::string& path) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    platform::ScopedScreen saved(rt.screen());
    extlib::ScopedPointer pointer(tk.lib, true);
    show_item(rt, item_of(ui::key::kEnter), shared::kEnhanc);
    const common::GeometryVariables at = common::geometry_variables(vars, kViewerSlot);
    ui::MX_VIEW(tk, at.top, at.left, at.bottom, at.right, platform::Value(path));
    show_item(rt, item_of(ui::key::kEnter), shared::kStatus);
    show_item(rt, item_of(ui::key::kEsc), shared::kStatus);
}

std::string cut_left(const std::string& text, int room) {
    if (room <= 0) return {};
    const std::size_t n = static_cast<std::size_t>(room);
    if (text.size() <= n) return text;
    if (n <= 3) return text.substr(text.size() - n);
    return "..." + text.substr(text.size() - (n - 3));
}

// The list as the pick list shows it: the lines made when shown, the highlighted entry's whole
// name on the status line (the name part cuts long names), and the directory listed on the top
// border.
class ListItems final : public ui::PickItems {
public:
    ListItems(const DirectoryList& list, std::string title)
        : list_(list), title_(std::move(title)) {}
    int count() const override { return static_cast<int>(list_.size()); }
    std::string line(int e) const override { return list_.line(index(e)); }
    char lead(int e) const override {
        const std::string part = name_part(list_.name(index(e)));
        const auto p = part.find_first_not_of(' ');
        return p == std::string::npos ? '\0' : part[p];
    }
    int longest() const override { return static_cast<int>(list_.longest()); }
    std::optional<std::string> status(int e) const override {
        if (e < 1 || e > count()) return std::string();
        return pc::utf8_to_cp437(list_.name(index(e)));
    }
    std::string title(int room) const override { return cut_left(title_, room); }

private:
    static std::size_t index(int e) { return static_cast<std::size_t>(e - 1); }
    const DirectoryList& list_;
    std::string title_;
};

}  // namespace

std::string DirectoryList::line(std::size_t i) const { return list_line(scan_.entry(i)); }

bool DirectoryList::is_directory(std::size_t i) const {
    return (scan_.attributes(i) & pc::attr::kDirectory) != 0;
}

std::size_t DirectoryList::longest() const {
    scan_.describe_all();
    std::size_t n = 0;
    for (std::size_t i = 0; i < size(); ++i) n = std::max(n, line(i).size());
    return n;
}

std::string listing_title(const pc::Dos& dos, std::string_view mask, int room) {
    const std::string m = platform::trim_blanks(mask);
    const std::string dir = mask_directory(m);
    std::string text;
    if (std::optional<std::string> host = dos.to_host(dir.empty() ? "." : dir))
        text = dos.to_dos(*host);
    if (text.empty()) text = dir;
    if (!text.empty() && text.back() != '\\' && text.back() != '/' && text.back() != ':')
        text += '\\';
    return cut_left(pc::utf8_to_cp437(text + mask_pattern(m)), room);
}

std::string name_part(std::string_view name) {
    std::string shown = pc::utf8_to_cp437(name);
    if (shown.size() > static_cast<std::size_t>(kNamePart)) {
        shown.resize(kNamePart - 1);
        shown += kCutMark;
    }
    shown.resize(kNamePart, ' ');
    return shown;
}

std::string size_part(std::uint64_t bytes, int room) {
    std::string text = std::to_string(bytes);
    static constexpr char kUnits[] = "KMGTPE";
    std::uint64_t scaled = bytes;
    for (int u = 0; static_cast<int>(text.size()) > room && u < 6; ++u) {
        scaled = scaled / 1024 + (scaled % 1024 != 0);  // rounded up, never past the top
        text = std::to_string(scaled) + kUnits[u];
    }
    if (text.size() < static_cast<std::size_t>(kSizePart)) text.insert(0, kSizePart - text.size(), ' ');
    return text;
}

std::string_view attribute_word(std::uint8_t a) {
    if (a & pc::attr::kReadOnly) return "Read Only";
    if (a & pc::attr::kHidden) return "Hidden";
    if (a & pc::attr::kSystem) return "System";
    if (a & pc::attr::kDirectory) return "Directory";
    if (a & pc::attr::kArchive) return "Archive";
    return {};
}

std::string list_line(const pc::DirEntry& e) {
    std::string line = name_part(e.name);
    // A name that fills its part keeps a blank before the size.
    const bool full = line.back() != ' ';
    line += size_part(e.size, full ? kSizePart - 1 : kSizePart);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "     %02d/%02d/%02d     %02d:%02d:%02d     ", e.month % 100,
                  e.day % 100, e.year % 100, e.hour % 100, e.minute % 100, e.second % 100);
    line += stamp;
    line += attribute_word(e.attributes);
    return line;
}

std::string mask_directory(std::string_view mask) {
    std::string m = platform::trim_blanks(mask);
    const auto cut = m.find_last_of("\\/");
    if (cut != std::string::npos) return m.substr(0, cut + 1);
    if (m.size() >= 2 && m[1] == ':') return m.substr(0, 2);
    return {};
}

std::string mask_pattern(std::string_view mask) {
    const std::string m = platform::trim_blanks(mask);
    const std::string pattern = m.substr(mask_directory(m).size());
    return pattern.empty() ? std::string("*.*") : pattern;
}

std::string mask_for_directory(std::string_view mask, std::string_view name) {
    if (name == ".") return platform::trim_blanks(mask);
    std::string dir = mask_directory(mask);
    const std::string pattern = mask_pattern(mask);
    if (name != "..") return dir + std::string(name) + "\\" + pattern;
    // The parent: the last directory of the mask goes, unless there is none to take away
    // (the current directory, or a run of ".."), when one ".." is added.
    std::size_t keep = dir.size() >= 2 && dir[1] == ':' ? 2 : 0;
    if (keep < dir.size() && (dir[keep] == '\\' || dir[keep] == '/')) ++keep;
    std::string last;
    std::size_t start = dir.size();
    if (dir.size() > keep) {
        start = dir.find_last_of("\\/", dir.size() - 2);
        start = start == std::string::npos || start < keep ? keep : start + 1;
        last = dir.substr(start, dir.size() - 1 - start);
    }
    if (!last.empty() && last != "..") return dir.substr(0, start) + pattern;
    if (keep > 0 && dir.size() == keep && (dir.back() == '\\' || dir.back() == '/'))
        return dir + pattern;  // the root has no parent
    return dir + "..\\" + pattern;
}

DirectoryList read_entries(const pc::Dos& dos, std::string_view mask) {
    std::string m = platform::trim_blanks(mask);
    if (m.empty()) m = "*.*";
    pc::DirectoryScan scan;
    const std::uint8_t wanted = pc::attr::kHidden | pc::attr::kSystem | pc::attr::kDirectory;
    if (dos.scan(m, wanted, scan)) return {};
    return DirectoryList(std::move(scan));
}

void sort_by_name(DirectoryList& list) {
    auto rank = [](std::string_view n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::string_view x = list.name(a);
        const std::string_view y = list.name(b);
        if (rank(x) != rank(y)) return rank(x) < rank(y);
        const auto [px, py] = std::mismatch(x.begin(), x.end(), y.begin(), y.end(),
                                            [](char c, char d) { return fold(c) == fold(d); });
        if (px == x.end() || py == y.end()) {
            if (x.size() != y.size()) return x.size() < y.size();
            return x < y;
        }
        return static_cast<unsigned char>(fold(*px)) < static_cast<unsigned char>(fold(*py));
    });
    list.reorder(order);
}

void D(ui::Toolkit& tk) { D(tk, {}); }

void D(ui::Toolkit& tk, std::span<const platform::Value> args) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    if (!args.empty() && args[0].is_string()) {
        vars.set(shared::kMask, args[0].str());
    } else if (!vars.get(shared::kTree)) {
        vars.set(shared::kMask, kStartMask);
    }
    Browser browser;
    struct Active {
        Browser* outer = active;
        explicit Active(Browser* b) { active = b; }
        ~Active() { active = outer; }
    } in_force(&browser);
    ui::LegendKeys keys(rt, ui::legend::kDirectory);
    ui::Row0Scope row0(tk);
    rt.screen().set_colour_string(vars.get(shared::kView));
    bool refused_before = false;
    for (;;) {
        browser.new_mask = false;
        browser.list = read_entries(rt.machine().dos, mask(vars));
        if (browser.list.size() == 0) {
            no_files_found(tk);
            // With nothing in the current directory itself there is nothing to fall back on.
            if (platform::trim_blanks(mask(vars)) == "*.*") return;
            vars.set(shared::kMask, kStartMask);
            continue;
        }
        const ListItems items(browser.list, listing_title(rt.machine().dos, mask(vars), 1 << 16));
        bool read_again = false;
        bool viewed = false;
        ListPlace place;
        while (!read_again) {
            show_legend(tk);
            int chosen = 0;
            {
                extlib::ScopedPointer pointer(tk.lib, true);
                chosen = pick(tk, items, viewed, place);
            }
            viewed = false;
            if (browser.sort_it) {
                browser.sort_it = false;
                continue;
            }
            rt.screen().set_colour_string(vars.get(shared::kView));
            if (chosen == 0) {
                if (!browser.new_mask) return;
                read_again = true;
            } else if (chosen >= 1) {
                const std::size_t i = static_cast<std::size_t>(chosen - 1);
                const std::string name(browser.list.name(i));
                if (browser.list.is_directory(i)) {
                    vars.set(shared::kMask, mask_for_directory(mask(vars), name));
                    read_again = true;
                } else {
                    view(tk, mask_directory(mask(vars)) + name);
                    viewed = true;
                    // F3 or F5 in the viewer: the list comes back as the key leaves it when
                    // pressed in the list, sorted from its top or read again for the new mask,
                    // so that one Esc still leaves.
                    if (browser.sort_it) {
                        browser.sort_it = false;
                        viewed = false;
                    }
                    if (browser.new_mask) read_again = true;
                }
            } else if (chosen <= ui::result::kEmptyList) {
                // The window no longer fits the screen: once more at its default place.
                if (refused_before) return;
                refused_before = true;
                common::reset_geometry(vars, kListSlot);
            } else {
                ui::BSOUND(tk);
            }
        }
    }
}

void DIR_SORT(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    show_item(rt, item_of("DIR_SORT"), shared::kEnhanc);
    if (active) {
        active->sort_it = true;
        sort_by_name(active->list);
    }
    show_item(rt, item_of("DIR_SORT"), shared::kStatus);
    rt.keyboard().stuff_code(ui::key::kEnter);
}

void CH_MASK(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    platform::Keyboard& keyboard = rt.keyboard();
    extlib::ScopedPointer hidden(tk.lib, false);
    show_item(rt, item_of("CH_MASK"), shared::kEnhanc);
    if (active) active->new_mask = true;
    ui::LegendKeys unbound(rt, ui::legend::kDirectory, false);

    ui::framed_window(tk, 12, 15, 14, 70);
    // The mask as it is, in the case of the names on disk (host names keep their case): the
    // field shows 30 columns and scrolls over a longer mask (a deep directory from the tree).
    // The first character typed at its start replaces the mask suggested; editing keys edit it.
    const std::string before = mask(vars);
    platform::Value field(
        before + std::string(before.size() < kMaskRoom ? kMaskRoom - before.size() : 0, ' '));
    platform::FieldInput input(rt);
    input.say_get(13, 20, "Enter new Mask: ", platform::bind_value(field),
                  "@KS" + std::to_string(kMaskLength));
    int ended = 0;
    {
        platform::ScopedCursor cursor(rt.settings(), rt.screen());
        ended = input.read();
    }
    if (ended != ui::key::kEsc) {
        const std::string typed = platform::trim_blanks(field.str());
        if (typed != before) vars.set(shared::kMask, typed);
    }

    rt.screen().set_colour_string(vars.get(shared::kScreen));
    rt.screen().restore(vars.get(shared::kBackScrn));
    show_item(rt, item_of("CH_MASK"), shared::kStatus);
    keyboard.stuff_code(ui::key::kEsc);
}

}  // namespace tessaro::app
