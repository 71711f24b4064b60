// Reading the command line: long options with "=" or a separate value, names cut short while
// unique, "--" ending the options, short options, and one message for each kind of fault.
// Also what --help and the manual page are written from: every variable the program reads
// is described, and the bash completion offers every option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::app {
namespace {

// An empty `error` means the line must be read without fault. In a row with a message the other
// two expectations are not compared, so their empty strings say nothing about what was read before
// the fault.
struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    std::string options;   // "name=value name" as read, in order
    std::string operands;  // joined by blanks
    std::string error;
};

// GoogleTest finds this by the argument's type and prints `what` for a failing row instead of the
// raw bytes, so it has to stay in the namespace of ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

// Writes the options as one string for comparison. The test is whether a value is there, not
// whether it has text: a flag gives "window", while a value that was present but empty would give
// "data=".
std::string options_of(const CommandLine& line) {
    std::string out;
    for (const ParsedOption& o : line.options) {
        if (!out.empty()) out += ' ';
        out += o.name;
        if (o.value) out += "=" + *o.value;
    }
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    // The blank depends on what has been gathered so far, so an empty first word leaves no trace:
    // "" and "a" give "a", but "a" and "" give "a ".
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, ReadsTheOptionsAsGnuProgramsDo) {
    const ParseCase& c = GetParam();
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.error, c.error);
    // The message is compared in either case, so a row expecting success also fails when an error
    // is reported.
    if (c.error.empty()) {
        EXPECT_EQ(options_of(line), c.options);
        EXPECT_EQ(joined(line.operands), c.operands);
    }
}

// Expected options carry their full names: "--scr" fits script alone and "--ch" child-log alone,
// hence "script=s child-log=log". "--d" fits data and dump; the hidden debug-crash is not listed
// as a third possibility and is accepted when spelt out. A word after an option that needs a value
// is taken as that value even when it begins with dashes, so "--dump --x" reads as "dump=--x",
// whereas "--data=" counts as having no value.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCommandLine,
    ::testing::Values(
        ParseCase{"nothing", {}, "", "", ""},
        ParseCase{"flags", {"--window", "--keytest"}, "window keytest", "", ""},
        ParseCase{"value after =", {"--script=s.txt"}, "script=s.txt", "", ""},
        ParseCase{"value as the next word", {"--script", "s.txt"}, "script=s.txt", "", ""},
        ParseCase{"value that looks like an option", {"--dump", "--x"}, "dump=--x", "", ""},
        ParseCase{"value with =", {"--data=/a=b"}, "data=/a=b", "", ""},
        ParseCase{"standard input as the script", {"--script", "-"}, "script=-", "", ""},
        ParseCase{"unique abbreviation", {"--scr", "s", "--ch=log"}, "script=s child-log=log", "", ""},
        ParseCase{"abbreviation with =", {"--ver"}, "version", "", ""},
        ParseCase{"short help", {"-h"}, "help", "", ""},
        ParseCase{"-- ends the options", {"--window", "--", "--help", "x"}, "window", "--help x", ""},
        ParseCase{"operands stay in order", {"a", "--window", "b"}, "window", "a b", ""},
        ParseCase{"a lone dash is an operand", {"-"}, "", "-", ""},
        ParseCase{"the last of a repeated option is kept last", {"--data=a", "--data", "b"},
                  "data=a data=b", "", ""},
        ParseCase{"unknown", {"--frob"}, "", "", "unrecognized option '--frob'"},
        ParseCase{"unknown short", {"-x"}, "", "", "invalid option -- 'x'"},
        ParseCase{"ambiguous", {"--d"}, "", "", "option '--d' is ambiguous; possibilities: '--data' '--dump'"},
        ParseCase{"missing value at the end", {"--dump"}, "", "", "option '--dump' requires an argument"},
        ParseCase{"empty value", {"--data="}, "", "", "option '--data' requires an argument"},
        ParseCase{"abbreviated name in the message", {"--scr"}, "", "", "option '--script' requires an argument"},
        ParseCase{"value for a flag", {"--window=yes"}, "", "", "option '--window' doesn't allow an argument"},
        ParseCase{"a hidden option only whole", {"--debug"}, "", "", "unrecognized option '--debug'"},
        ParseCase{"a hidden option spelt out", {"--debug-crash"}, "debug-crash", "", ""},
        ParseCase{"the first fault ends the reading", {"--frob", "--bar"}, "", "",
                  "unrecognized option '--frob'"}));

// A test of its own table: a name that is a prefix of another wins when spelt whole.
TEST(ParseCommandLine, AFullNameWinsOverALongerOne) {
    // A null second member marks a flag, a name there an option with a value. "--log" begins both
    // names yet must pick the first; "--logg" fits the second alone, and "--lo" is whole for
    // neither, so it is ambiguous.
    const std::vector<OptionSpec> specs{{"log", "FILE", ""}, {"logging", nullptr, ""}};
    EXPECT_EQ(options_of(parse_command_line({"--log", "x"}, specs)), "log=x");
    EXPECT_EQ(options_of(parse_command_line({"--logg"}, specs)), "logging");
    EXPECT_EQ(parse_command_line({"--lo"}, specs).error,
              "option '--lo' is ambiguous; possibilities: '--log' '--logging'");
}

// A file that cannot be opened gives an empty string and no error, which is why the completion
// test first asserts that it got some text.
std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every TESSARO_ variable named in a string of the program is described for the user (the
// help and the manual page take their ENVIRONMENT from that table).
TEST(Environment, EveryVariableTheProgramReadsIsDescribed) {
    std::set<std::string> named;
    // Matches from an opening quote, so a name in a comment or a macro without quotes is passed
    // over. The capture stops at the first character outside capitals, digits and underscore:
    // "TESSARO_HOME=x" gives TESSARO_HOME.
    const std::regex literal("\"(TESSARO_[A-Z0-9_]+)");
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(TESSARO_SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file()) continue;
        // Kept in a named variable because the regex iterators below point into it; iterating over
        // a temporary would leave them dangling.
        const std::string text = read(entry.path());
        for (auto m = std::sregex_iterator(text.begin(), text.end(), literal);
             m != std::sregex_iterator(); ++m)
            named.insert((*m)[1]);
    }
    // With an empty set the loop below would pass without having checked anything.
    ASSERT_FALSE(named.empty());
    for (const std::string& name : named) {
        bool described = false;
        // The name may stand anywhere in the entry, so the table can carry more text beside it.
        for (const Described& d : environment_variables())
            described |= std::string_view(d.name).find(name) != std::string_view::npos;
        EXPECT_TRUE(described) << name << " is read but not described";
    }
    const std::string usage = usage_text("");
    for (const Described& d : environment_variables())
        EXPECT_NE(usage.find(d.name), std::string::npos) << d.name;
}

TEST(Usage, EveryOptionShownAndEveryLineFitsATerminal) {
    const std::string usage = usage_text("Here that is /a/very/long/path/of/the/data/directory.");
    // Compares two truths, so it checks both ways: an ordinary option has to appear in the help,
    // and a hidden one such as debug-crash must not.
    for (const OptionSpec& s : option_specs())
        EXPECT_EQ(usage.find("--" + std::string(s.name)) != std::string::npos, !s.hidden) << s.name;
    std::istringstream lines(usage);
    // getline drops the line end, so the limit of 80 is for the text alone, counted in bytes.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(Completion, OffersEveryOptionOfTheHelp) {
    // Searches the script as text; how it behaves is tested further down by running it.
    const std::string script = read(std::string(TESSARO_SOURCE_DIR) + "/data/completion/tessaro");
    ASSERT_FALSE(script.empty());
    for (const OptionSpec& s : option_specs()) {
        if (s.hidden) continue;
        EXPECT_NE(script.find("--" + std::string(s.name)), std::string::npos) << s.name;
    }
}

// The words are given as bash would split them. By default bash breaks a word at "=", so "--data="
// arrives as "--data", "=" and an empty word; the table holds that form and the unsplit
// "--data=s".
struct CompletionCase {
    std::vector<std::string> words;  // after "tessaro"; the last is the one being completed
    std::string offered;             // the sorted answers, joined by blanks
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << joined(c.words); }

class CompletionOf : public ::testing::TestWithParam<CompletionCase> {};

// The completion run by bash itself, in a directory holding one folder and one file.
TEST_P(CompletionOf, OffersWhatTheWordCanBe) {
    const CompletionCase& c = GetParam();
    test_support::TempDir here("tessaro-completion");
    // The folder and the file to be offered lie in w, while run.sh, out and err go one level up,
    // where they cannot turn up among the answers.
    std::filesystem::create_directories(here / "w" / "sub");
    test_support::write_file(here / "w" / "script.txt", "");
    std::string words = "tessaro";
    // The quotes keep an empty word as an array element of its own: "--data" and "" become tessaro
    // '--data' ''. A word holding a single quote would break the script.
    for (const std::string& w : c.words) words += " '" + w + "'";
    // Sets by hand the variables bash fills before it calls a completion function. For tessaro
    // '--data' '' the array has three elements, so COMP_CWORD is 2, the word being completed. The
    // answers come back one to a line, then sorted and joined by blanks.
    test_support::write_file(here / "run.sh",
                             ". '" + std::string(TESSARO_SOURCE_DIR) + "/data/completion/tessaro'\n"
                             "COMP_WORDS=(" + words + ")\n"
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                             "_tessaro\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '\n");
    // Runs inside w, so that relative names are completed from there. Errors go to a file of their
    // own, which the assertion shows if the run fails.
    const std::string command = "cd '" + here.string() + "/w' && bash ../run.sh > ../out 2> ../err";
    ASSERT_EQ(std::system(command.c_str()), 0) << test_support::slurp(here / "err");
    // The pipeline ends its output with a line end even when nothing is offered; trimming makes
    // that case equal to "".
    std::string out = test_support::slurp(here / "out");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out, c.offered);
}

// The directory holds one folder and one file, which shows what kind of name an option takes:
// --data offers sub alone, --dump both. --script adds "-" for standard input while the word is
// empty, but "scr" narrows the answers to script.txt. Hidden options are absent from the answer to
// "--".
INSTANTIATE_TEST_SUITE_P(
    Words, CompletionOf,
    ::testing::Values(
        CompletionCase{{"--"}, "--child-log --clock --data --dump --help --keytest --script "
                               "--version --window"},
        CompletionCase{{"--d"}, "--data --dump"},
        CompletionCase{{"--wi"}, "--window"},
        CompletionCase{{"--data", ""}, "sub"},
        CompletionCase{{"--data", "=", ""}, "sub"},
        CompletionCase{{"--data=s"}, "sub"},
        CompletionCase{{"--script", "scr"}, "script.txt"},
        CompletionCase{{"--script", ""}, "- script.txt sub"},
        CompletionCase{{"--dump", "s"}, "script.txt sub"},
        CompletionCase{{"--child-log", "=", "x"}, ""},
        CompletionCase{{"x"}, ""}));

}  // namespace
}  // namespace tessaro::app
