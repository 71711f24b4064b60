#include "e2e/case_folder.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "console/headless/script.h"
#include "pc/cp437.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

// The row cut into cells, one UTF-8 sequence each (the dump writes one per cell).
std::vector<std::string_view> cells_of(std::string_view row) {
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < row.size();) {
        const auto b = static_cast<unsigned char>(row[i]);
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        len = std::min(len, row.size() - i);
        cells.push_back(row.substr(i, len));
        i += len;
    }
    return cells;
}

std::string_view cell_at(const std::vector<std::string_view>& cells, std::size_t i) {
    return i < cells.size() ? cells[i] : std::string_view(" ");
}

// The first cell where the rows differ; -1 when they match.
int first_difference(std::string_view wanted, std::string_view found) {
    const auto w = cells_of(wanted), f = cells_of(found);
    const std::size_t n = std::max(w.size(), f.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view want = cell_at(w, i);
        if (want == kAnyCell) {
            if (i + 1 == w.size()) return -1;  // the rest of the row is anything
            continue;
        }
        if (want != cell_at(f, i)) return static_cast<int>(i);
    }
    return -1;
}

// The file's lines that carry something: blank lines and lines starting with '#' are skipped.
// Each comes with its line number.
std::vector<std::pair<int, std::string>> content_lines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (const std::string& line : split_rows(text)) {
        ++number;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        lines.emplace_back(number, line);
    }
    return lines;
}

std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool read_expects(const fs::path& file, std::vector<ExpectLine>& out, std::string& error) {
    for (const auto& [number, line] : content_lines(test_support::slurp(file))) {
        // The script's own `expect` command reads the line, so both spell texts alike.
        std::string why;
        const auto cmd = console::parse_script_line("expect " + line, number, why);
        if (!cmd) {
            const auto colon = why.find(": ");
            error = "expect line " + std::to_string(number) + ": " +
                    (colon == std::string::npos ? why : why.substr(colon + 2));
            return false;
        }
        ExpectLine e;
        e.line = number;
        e.row = cmd->row;
        e.col = cmd->col;
        for (char b : cmd->text) e.text += pc::cp437_utf8(static_cast<std::uint8_t>(b));
        out.push_back(std::move(e));
    }
    return true;
}

bool read_environment(const fs::path& file, std::map<std::string, std::string>& out,
                      std::string& error) {
    for (const auto& [number, line] : content_lines(test_support::slurp(file))) {
        const std::string entry = trimmed(line);
        const auto eq = entry.find('=');
        if (eq == 0 || eq == std::string::npos) {
            error = "env line " + std::to_string(number) + ": NAME=VALUE is wanted, not \"" +
                    entry + "\"";
            return false;
        }
        out[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return true;
}

bool read_status(const fs::path& file, int& out, std::string& error) {
    const std::string text = trimmed(test_support::slurp(file));
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || out < 0 ||
        out > 255) {
        error = "status: an exit status (0-255) is wanted, not \"" + text + "\"";
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> split_rows(std::string_view text) {
    std::vector<std::string> rows;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view row = text.substr(0, nl);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        rows.emplace_back(row);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return rows;
}

bool read_case(const fs::path& folder, CaseFolder& out, std::string& error) {
    out = CaseFolder{};
    out.folder = folder;
    auto has = [&](const char* name) { return fs::exists(folder / name); };
    // A misspelt name would be a check that silently never runs.
    static const char* const kKnown[] = {"script", "screen", "expect", "setup", "data_files",
                                         "env",    "args",   "status", "after"};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        if (std::find(std::begin(kKnown), std::end(kKnown), file) == std::end(kKnown)) {
            error = "unknown file \"" + file + "\" in the case folder";
            return false;
        }
    }
    if (!fs::is_regular_file(folder / "script")) {
        error = "the case has no script file";
        return false;
    }
    out.script = test_support::slurp(folder / "script");
    if (has("screen")) out.screen = split_rows(test_support::slurp(folder / "screen"));
    if (has("expect") && !read_expects(folder / "expect", out.expects, error)) return false;
    if (has("env") && !read_environment(folder / "env", out.environment, error)) return false;
    if (has("args")) {
        for (const std::string& line : split_rows(test_support::slurp(folder / "args")))
            if (!line.empty()) out.args.push_back(line);
    }
    if (has("status") && !read_status(folder / "status", out.status, error)) return false;
    if (has("setup")) {
        if (!fs::is_directory(folder / "setup")) {
            error = "setup must be a folder";
            return false;
        }
        out.setup = folder / "setup";
    }
    if (has("data_files")) {
        if (!read_data_files(test_support::slurp(folder / "data_files"), out.data_files, error)) {
            error = "data_files " + error;
            return false;
        }
        for (const DataFile& f : out.data_files) {
            // Which of the two would the run see?
            if (out.setup && fs::exists(fs::symlink_status(*out.setup / f.name))) {
                error = "data_files line " + std::to_string(f.line) + ": " + f.name +
                        " is in setup/ too";
                return false;
            }
        }
    }
    if (has("after")) out.after = folder / "after";
    return true;
}

std::vector<std::string> case_names(const fs::path& cases) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cases, ec))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool row_matches(std::string_view wanted, std::string_view found) {
    return first_difference(wanted, found) < 0;
}

std::string screen_diff(const std::vector<std::string>& wanted,
                        const std::vector<std::string>& found) {
    const std::size_t n = std::max(wanted.size(), found.size());
    bool same = wanted.size() == found.size();
    for (std::size_t r = 0; same && r < n; ++r) same = row_matches(wanted[r], found[r]);
    if (same) return {};

    std::ostringstream out;
    if (wanted.size() != found.size())
        out << "wanted " << wanted.size() << " rows, found " << found.size() << "\n";
    auto number = [](std::size_t r) {
        std::string s = std::to_string(r);
        return std::string(3 - std::min<std::size_t>(s.size(), 3), ' ') + s;
    };
    for (std::size_t r = 0; r < n; ++r) {
        const bool have_w = r < wanted.size(), have_f = r < found.size();
        const int at = have_w && have_f ? first_difference(wanted[r], found[r]) : 0;
        if (have_w && have_f && at < 0) {
            out << "  " << number(r) << " |" << found[r] << "|\n";
            continue;
        }
        out << "- " << number(r) << " " << (have_w ? "|" + wanted[r] + "|" : "(no row)") << "\n";
        out << "+ " << number(r) << " " << (have_f ? "|" + found[r] + "|" : "(no row)") << "\n";
        if (have_w && have_f)
            out << std::string(7 + static_cast<std::size_t>(at), ' ') << "^ column " << at << "\n";
    }
    return out.str();
}

std::vector<std::string> with_text_at(std::vector<std::string> rows, int row, int col,
                                      std::string_view text) {
    if (row < 0 || col < 0) return rows;
    if (rows.size() <= static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row) + 1);
    const auto cells = cells_of(rows[static_cast<std::size_t>(row)]);
    const auto put = cells_of(text);
    std::string out;
    const std::size_t end = std::max(cells.size(), static_cast<std::size_t>(col) + put.size());
    for (std::size_t i = 0; i < end; ++i) {
        const std::size_t c = static_cast<std::size_t>(col);
        out += i >= c && i < c + put.size() ? put[i - c] : cell_at(cells, i);
    }
    out.erase(out.find_last_not_of(' ') + 1);
    rows[static_cast<std::size_t>(row)] = out;
    return rows;
}

std::string check_expect(const ExpectLine& expect, const std::vector<std::string>& rows) {
    if (expect.row >= static_cast<int>(rows.size()))
        return "the screen has only " + std::to_string(rows.size()) + " rows";
    const auto cells = cells_of(rows[static_cast<std::size_t>(expect.row)]);
    const auto want = cells_of(expect.text);
    std::string found;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::string_view cell = cell_at(cells, static_cast<std::size_t>(expect.col) + i);
        found += cell;
        same = same && cell == want[i];
    }
    return same ? std::string() : "found \"" + found + "\"";
}

}  // namespace tessaro::e2e
