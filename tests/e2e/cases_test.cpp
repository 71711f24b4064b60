// Every folder under tests/e2e/cases is one end-to-end case, its own test (Cases/Case.Run/NAME):
// its script runs headless in a fresh directory, then the exit status, standard error, the
// final screen and the case's own `after` check are compared with what the folder wants.
// The format is described in tests/e2e/cases/README.md.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless/script.h"
#include "e2e/case_folder.h"
#include "e2e/harness.h"
#include "pc/cp437.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(TESSARO_SOURCE_DIR) / "tests" / "e2e" / "cases";
constexpr int kAfterTimeoutSeconds = 60;

bool plain_name(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// GoogleTest takes only letters, digits and underscores; the test of a folder named otherwise
// fails, saying so.
std::string test_name(const std::string& folder) {
    std::string name = folder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string numbered(const std::vector<std::string>& rows) {
    std::ostringstream out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string n = std::to_string(r);
        out << "  " << std::string(3 - std::min<std::size_t>(n.size(), 3), ' ') << n << " |"
            << rows[r] << "|\n";
    }
    return rows.empty() ? "(no screen was dumped)\n" : out.str();
}

// The case's environment, `$CASE_RUN` in a value standing for the run directory (whose name
// is only known when the case runs): `TESSARO_DRIVES=C=$CASE_RUN` makes it drive C:.
std::map<std::string, std::string> environment_of(const CaseFolder& c, const fs::path& run) {
    std::map<std::string, std::string> env = c.environment;
    static const std::string kRun = "$CASE_RUN";
    for (auto& [name, value] : env) {
        for (auto at = value.find(kRun); at != std::string::npos;) {
            value.replace(at, kRun.size(), run.string());
            at = value.find(kRun, at + run.string().size());
        }
    }
    return env;
}

std::string line_of(const std::string& text, int number) {
    const auto lines = split_rows(text);
    return number >= 1 && number <= static_cast<int>(lines.size()) ? lines[number - 1] : "";
}

// What to say when the run ended with another status than wanted. A failed `expect` of the
// script is shown with its line and the screen at that moment against the one it wanted.
std::string explain_status(const CaseFolder& c, const RunResult& r,
                           const std::vector<std::string>& found) {
    std::ostringstream out;
    out << "exit status " << r.status << ", wanted " << c.status << "\n";
    int line = 0, row = 0, col = 0;
    const auto at = r.err.find("script line ");
    if (r.status == 3 && at != std::string::npos &&
        std::sscanf(r.err.c_str() + at, "script line %d: expect failed at row %d, column %d",
                    &line, &row, &col) == 3) {
        const std::string text = line_of(c.script, line);
        out << "script line " << line << ": " << text << "\n" << r.err;
        std::string why;
        if (const auto cmd = console::parse_script_line(text, line, why)) {
            std::string wanted;
            for (char b : cmd->text) wanted += pc::cp437_utf8(static_cast<std::uint8_t>(b));
            out << "the screen then (- wanted, + found):\n"
                << screen_diff(with_text_at(found, row, col, wanted), found);
            return out.str();
        }
    } else {
        out << "standard error:\n" << r.err;
    }
    out << "the screen at the end:\n" << numbered(found);
    return out.str();
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, Run) {
    const std::string name = GetParam();
    ASSERT_TRUE(plain_name(name)) << "case folder names are letters, digits and underscores: \""
                                  << name << "\"";
    CaseFolder c;
    std::string error;
    ASSERT_TRUE(read_case(kCases / name, c, error)) << (kCases / name).string() << ": " << error;

    RunPlace place;
    SCOPED_TRACE("case " + (kCases / name).string() + ", run kept in " + place.root().string());
    // What the run starts with is put together beside the run directory first, where it
    // stays as it was for `after` to compare with.
    const fs::path start = place.file("setup");
    fs::create_directory(start);
    if (c.setup)
        fs::copy(*c.setup, start, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const DataFile& f : c.data_files)
        if (!f.pipe && !f.size) test_support::write_file(start / f.name, f.bytes);
    fs::copy(start, place.directory(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Pipes cannot be copied, and a copy of a file with a hole would fill the hole in: both
    // are made in each place.
    for (const DataFile& f : c.data_files) {
        for (const fs::path& where : {start, place.directory()}) {
            const fs::path p = where / f.name;
            if (f.pipe) {
                ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
            } else if (f.size) {
                test_support::write_file(p, f.bytes);
                ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(*f.size)), 0) << p;
            }
        }
    }
    RunOptions options;
    options.environment = environment_of(c, place.directory());
    options.extra_args = c.args;
    const RunResult r = place.run(c.script, options);
    const std::vector<std::string> found = split_rows(r.dump);

    if (r.status != c.status) {
        ADD_FAILURE() << explain_status(c, r, found);
    } else {
        if (c.status == 0 && !r.err.empty())
            ADD_FAILURE() << "the run wrote to standard error:\n" << r.err;
        for (const ExpectLine& e : c.expects) {
            const std::string wrong = check_expect(e, found);
            if (wrong.empty()) continue;
            ADD_FAILURE() << "expect line " << e.line << ": " << e.row << " " << e.col << " \""
                          << e.text << "\": " << wrong << "\n(- wanted, + found):\n"
                          << screen_diff(with_text_at(found, e.row, e.col, e.text), found);
        }
        if (c.screen) {
            const std::string diff = screen_diff(*c.screen, found);
            if (!diff.empty())
                ADD_FAILURE() << "the final screen is not the wanted one (- wanted, + found):\n"
                              << diff;
        }
        if (c.after) {
            std::map<std::string, std::string> env = environment_of(c, place.directory());
            env["TESSARO_BINARY"] = TESSARO_BINARY;
            env["CASE_FOLDER"] = c.folder.string();
            env["CASE_SETUP"] = start.string();
            env["CASE_DUMP"] = place.file("dump.txt").string();
            env["CASE_STDOUT"] = place.file("stdout").string();
            env["CASE_STDERR"] = place.file("stderr").string();
            // The system's own python3 first: the Debian packages the checks read tables with
            // (python3-dbfread) belong to it, not to a python3 that a user's PATH may name first.
            const char* path = std::getenv("PATH");
            env["PATH"] = std::string("/usr/bin:/bin") + (path ? ":" + std::string(path) : "");
            const int status =
                run_program(place.directory(), {"bash", c.after->string()}, env,
                            kAfterTimeoutSeconds, "/dev/null", place.file("after.stdout"),
                            place.file("after.stderr"));
            if (status != 0)
                ADD_FAILURE() << "after ended with status " << status << "\n"
                              << test_support::slurp(place.file("after.stdout"))
                              << test_support::slurp(place.file("after.stderr"));
        }
    }
    if (HasFailure()) place.keep();
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_names(kCases)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return test_name(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Case);

}  // namespace
}  // namespace tessaro::e2e
