// Writes the manual page tessaro(1) at build time: the reference sections (options,
// environment, files: from the tables --help is written from, so neither can leave one out)
// and then the user manual, so that the manual is written once: the lines the help file keeps
// (front matter and page breaks left out), each topic title (a line starting in the first
// column) a section, the topic's text as it stands. The index of help record numbers is the
// help's own and is left out here, with the manual's pointers to it.
//
//   tessaro_manpage MANUAL-M.TXT VERSION DATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/help.h"
namespace {

// A line of roff text as the characters it holds: backslashes escaped, and a line that would
// start with a control character made plain.
std::string roff_text(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The manual's topics the page leaves out.
const std::vector<std::string> kLeftOut{"INDEX OF TOPICS"};

// A line without its pointers to a topic the page leaves out: " (see INDEX OF TOPICS ...)".
std::string without_pointers(std::string line) {
    for (const std::string& title : kLeftOut) {
        for (std::size_t at; (at = line.find("(see " + title)) != std::string::npos;) {
            const std::size_t close = line.find(')', at);
            std::size_t from = at;
            while (from > 0 && line[from - 1] == ' ') --from;
            line.erase(from, close == std::string::npos ? std::string::npos : close + 1 - from);
        }
    }
    return line;
}

// A described item: its name in bold (names joined by ", " or " .. " each bold), its text as
// one filled paragraph.
void tagged(std::ostringstream& page, const std::string& name, const std::string& text) {
    page << ".TP\n";
    std::string bold;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t cut = name.size(), next = name.size();
        for (const char* separator : {", ", " .. "}) {
            const std::size_t found = name.find(separator, at);
            if (found < cut) {
                cut = found;
                next = found + std::string_view(separator).size();
            }
        }
        bold += "\\fB" + roff_text(name.substr(at, cut - at)) + "\\fR" +
                roff_text(name.substr(cut, next - cut));
        at = next;
    }
    page << bold << "\n";
    std::string flat = text;
    for (char& c : flat)
        if (c == '\n') c = ' ';
    page << roff_text(flat) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tessaro_manpage MANUAL VERSION DATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "tessaro_manpage: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    using namespace tessaro::app;

    std::ostringstream page;
    page << ".TH TESSARO 1 " << argv[3] << " \"Tessaro " << argv[2] << "\" \"User Commands\"\n"
         << ".SH NAME\ntessaro \\- full-screen, text-mode menu shell\n"
         << ".SH SYNOPSIS\n.B tessaro\n[\\fIOPTION\\fR]...\n"
         << ".SH DESCRIPTION\n"
         << "Tessaro keeps a list of programs, runs the one picked with the keys or the mouse\n"
         << "and comes back when it ends. Around that list it offers DOS-style utilities,\n"
         << "program-list maintenance, a directory browser with a file viewer and desk\n"
         << "utilities. It runs in a terminal of 80 columns and 25 rows or more, or with\n"
         << ".B \\-\\-window\n"
         << "in a window of its own.\n"
         << ".PP\n"
         << "The sections after SEE ALSO are its user manual, which Tessaro also shows as its\n"
         << "help (F1).\n"
         << ".SH OPTIONS\n"
         << "Long options may be cut short where that leaves them unique;\n"
         << ".B \\-\\-\n"
         << "ends the options.\n";
    for (const OptionSpec& o : option_specs()) {
        if (o.hidden) continue;
        page << ".TP\n";
        if (o.short_name) page << ".BR \\-" << o.short_name << " \", \" ";
        else page << ".B ";
        page << "\\-\\-" << roff_text(o.name);
        if (o.value) page << " \\fI" << o.value << "\\fR";
        page << "\n";
        std::string help = o.help;
        for (char& c : help)
            if (c == '\n') c = ' ';
        page << roff_text(help) << "\n";
    }
    page << ".SH ENVIRONMENT\n";
    for (const Described& d : environment_variables()) tagged(page, d.name, d.text);
    page << ".SH FILES\n"
         << "Tessaro keeps its data in one directory: the one\n"
         << ".B \\-\\-data\n"
         << "or\n"
         << ".B TESSARO_HOME\n"
         << "names; else the current directory when it holds a program list (ZEL01.DBF), or\n"
         << "when it may be written and is neither the home directory nor the root; else\n"
         << ".IR ~/.local/share/tessaro\n"
         << "(\\fB$XDG_DATA_HOME\\fR/tessaro), made on the first start. Programs of the menu\n"
         << "still run in their entries' directories. A start whose data is not in the\n"
         << "current directory shows on its title screen where the data is;\n"
         << ".B tessaro \\-\\-help\n"
         << "says where it would be.\n"
         << ".PP\n"
         << "The files of the data directory:\n";
    for (const Described& d : data_files()) tagged(page, d.name, d.text);
    tagged(page, "/usr/share/tessaro/MANUAL-M.TXT", "the manual installed with the program");
    tagged(page, "~/.cache/tessaro/HELP-M.HP4",
           "the help of a data directory that cannot be written ($XDG_CACHE_HOME/tessaro)");
    page << ".SH EXIT STATUS\n"
         << ".TP\n.B 0\nTessaro was left from its main menu, or a script was used up.\n"
         << ".TP\n.B 1\nThe system could not go on (a table that cannot be read, a terminal\n"
         << "that cannot show it, a data directory that cannot be made); the reason is on\n"
         << "standard error.\n"
         << ".TP\n.B 2\nA wrong option or script, or\n.B \\-\\-window\nwith no display to show it.\n"
         << ".TP\n.B 3\nAn\n.B expect\nline of a script did not find its text on the screen.\n"
         << ".SH SEE ALSO\n"
         << ".BR sh (1),\n.BR lp (1),\n.BR tmux (1)\n";
    bool in_text = false;  // inside a no-fill block
    bool skipping = false;
    for (const std::string& line : help_lines(text.str())) {
        if (is_topic_heading(line)) {
            skipping = false;
            for (const std::string& t : kLeftOut) skipping |= line == t;
            if (in_text) page << ".fi\n";
            in_text = false;
            if (!skipping) page << ".SH " << roff_text(line) << "\n";
            continue;
        }
        if (skipping) continue;
        if (!in_text) {
            page << ".nf\n";
            in_text = true;
        }
        page << roff_text(without_pointers(line)) << "\n";
    }
    if (in_text) page << ".fi\n";

    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << "tessaro_manpage: cannot write " << argv[4] << "\n";
        std::remove(argv[4]);
        return 1;
    }
    return 0;
}
