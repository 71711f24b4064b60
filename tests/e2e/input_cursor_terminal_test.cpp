// The text cursor at a real terminal: while a field of a form opened from inside a list window
// is being edited, the terminal is told to show its cursor, at the cell where the next
// character goes; back in the list it is hidden again. Tessaro runs on a pseudo-terminal;
// what it writes is read back into a screen model that follows the cursor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/temp_dir.h"
#include "support/tessaro_terminal.h"

namespace {

using tessaro::test_support::TessaroTerminal;

TEST(InputCursorAtTheTerminal, ShownAtTheFieldAndHiddenInTheList) {
    tessaro::test_support::TempDir dir("tessaro-cursor");
    TessaroTerminal::Setup setup;
    setup.directory = dir.path().string();
    TessaroTerminal t(setup);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.reach_menu()) << t.screen().text();
    t.key("\x1b[19~");  // F8
    ASSERT_TRUE(t.shows("F5=Company Name")) << t.screen().text();
    t.key("\x1b[17~");  // F6
    ASSERT_TRUE(t.shows("Program Add")) << t.screen().text();
    auto at = [&](int row, int col) {
        return t.pump_until([&] {
            return t.screen().cursor_visible() && t.screen().cursor_row() == row &&
                   t.screen().cursor_col() == col;
        });
    };
    EXPECT_TRUE(at(11, 23)) << "cursor " << t.screen().cursor_visible() << " at "
                            << t.screen().cursor_row() << "," << t.screen().cursor_col();
    t.key("ab");
    EXPECT_TRUE(at(11, 25)) << "cursor " << t.screen().cursor_visible() << " at "
                            << t.screen().cursor_row() << "," << t.screen().cursor_col();
    t.key("\x1b");
    EXPECT_TRUE(t.pump_until([&] { return !t.screen().cursor_visible(); }));
    t.key("\x1b");  // out of the maintenance screen
    ASSERT_TRUE(t.shows("F8=Maintenance")) << t.screen().text();
    const int status = t.quit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
