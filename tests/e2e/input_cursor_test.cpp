// The text cursor in every kind of field, end to end through the headless back end: it shows
// at the place where the next character goes while a field (or the notepad's text) is being
// edited, moves on as characters are typed, and is hidden again in the lists the forms return
// to. Many of these fields are reached from inside a list window, which hides the cursor for
// as long as it runs.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace tessaro::e2e {
namespace {

// Past the title screen: a key, and a second one that ends the 3-second wait.
const std::string kPastTitle = "key Enter Enter\n";

std::string expect_cursor(int row, int col) {
    return "expect cursor " + std::to_string(row) + " " + std::to_string(col) + "\n";
}

TEST(InputCursor, ShowsWhereTheNextCharacterGoesInEveryKindOfField) {
    struct Case {
        const char* field;
        const char* way;  // script lines from the main menu to the field
        int row, col;
        const char* typed;  // typed there; the cursor is then `typed` further on
        const char* back;   // keys that leave the field for a screen without one ("": none)
    };
    const Case cases[] = {
        {"maintenance add", "key F8\nkey F6\ntick 1\n", 11, 23, "ab", "key Esc\ntick 2\n"},
        {"maintenance edit", "key F8\nkey F4\ntick 1\n", 11, 23, "", "key Esc\ntick 2\n"},
        {"company name", "key F8\nkey F5\ntick 1\n", 18, 30, "", "key Esc\ntick 2\n"},
        {"new password", "key F8\nkey F10\ntick 1\n", 10, 39, "pw", "key Esc\ntick 2\n"},
        {"previous password",
         "key F8\nkey F10\ntick 1\ntype \"pw\"\nkey Enter\ntick 2\nkey F10\ntick 1\n", 10, 43, "p", ""},
        {"menu entry password",
         "key F8\nkey F10\ntick 1\ntype \"pw\"\nkey Enter\ntick 2\nkey Esc\ntick 3\nkey Enter\ntick 2\n",
         10, 43, "", ""},
        {"rename file", "key F2\nkey 3\ntick 1\n", 11, 22, "x.txt", ""},
        {"delete file", "key F2\nkey 5\ntick 1\n", 11, 25, "", ""},
        {"backup parameters", "key F2\nkey 7\ntick 1\n", 11, 27, "", ""},
        {"restore parameters", "key F2\nkey 8\ntick 1\n", 11, 28, "", ""},
        {"directory mask", "key F9\ntick 2\nkey F5\ntick 1\n", 13, 37, "", ""},
        {"time and date", "key F10\nkey 4\ntick 1\n", 11, 44, "", ""},
        {"saver delay", "key F10\nkey S\ntick 1\n", 11, 66, "", ""},
        {"colour codes", "key F10\nkey 1\ntick 1\n", 18, 34, "", ""},
        {"word processor name", "key F10\nkey 8\ntick 2\n", 11, 29, "a.txt", ""},
        {"appointment date", "key F10\nkey 7\ntick 1\nkey Enter\ntick 1\n", 14, 48, "", ""},
        {"appointment slot", "key F10\nkey 7\ntick 1\nkey Enter\ntick 1\nkey Enter\ntick 2\n", 8, 10,
         "Dentist", ""},
        {"phone form", "key F10\nkey 9\ntick 1\nkey F6\ntick 1\n", 11, 15, "Doc", "key Esc\ntick 2\n"},
        {"notepad", "key F10\nkey 2\ntick 2\n", 5, 4, "xy", ""},
        {"word processor",
         "key F10\nkey 8\ntick 2\ntype \"a.txt\"\nkey Enter\ntick 2\n", 5, 4, "xy", ""},
        {"calculator", "key F10\nkey 6\ntick 2\n", 3, 51, "", ""},
        // The help, run from F1 inside the form, shows a list window, which hides the cursor.
        {"a field the help was called from",
         "key F8\nkey F6\ntick 1\ntype \"ab\"\nkey F1\ntick 3\nkey Esc\ntick 3\n", 11, 25, "c",
         "key Esc\ntick 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string script = kPastTitle + c.way + expect_cursor(c.row, c.col);
        const std::string typed = c.typed;
        if (!typed.empty()) {
            script += "type \"" + typed + "\"\n" +
                      expect_cursor(c.row, c.col + static_cast<int>(typed.size()));
        }
        if (*c.back) script += std::string(c.back) + "expect cursor off\n";
        const RunResult r = run_script(script);
        EXPECT_EQ(r.status, 0) << r.err << r.dump;
    }
}

}  // namespace
}  // namespace tessaro::e2e
