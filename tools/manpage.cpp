// Writes the manual page tessaro(1) from the user manual, at build time, so that the manual is
// written once: the lines the help file keeps (front matter and page breaks left out), each
// topic title (a line starting in the first column) a section, the topic's text as it stands.
// The index of help record numbers is the help's own and is left out here.
//
//   tessaro_manpage MANUAL-M.TXT VERSION OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tessaro_manpage MANUAL VERSION OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "tessaro_manpage: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::ostringstream page;
    page << ".TH TESSARO 1 \"\" \"Tessaro " << argv[2] << "\" \"User Commands\"\n"
         << ".SH NAME\ntessaro \\- full-screen, text-mode menu shell\n"
         << ".SH SYNOPSIS\n.B tessaro\n[\\fIOPTION\\fR]...\n"
         << ".SH DESCRIPTION\n"
         << "Tessaro keeps a list of programs, runs the one picked with the keys or the mouse\n"
         << "and comes back when it ends. What follows is its user manual, which Tessaro also\n"
         << "shows as its help (F1).\n";
    bool in_text = false;  // inside a no-fill block
    bool skipping = false;
    for (const std::string& line : tessaro::app::help_lines(text.str())) {
        if (tessaro::app::is_topic_heading(line)) {
            skipping = line == "INDEX OF TOPICS";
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
        page << roff_text(line) << "\n";
    }
    if (in_text) page << ".fi\n";

    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << "tessaro_manpage: cannot write " << argv[3] << "\n";
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
