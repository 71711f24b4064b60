/*
 * Checks the bytes a printer channel sends and what it does when sending fails. Output arrives as
 * positioned text, raw writes or redirected screen output, and goes to a file, the machine's
 * printer or a serial device. Positions become line feeds, spaces, carriage returns and form
 * feeds, so the files are compared byte for byte after the channel is closed. A failed write
 * consults the PRINT_ERRO procedure, whose result decides whether it is tried again.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>

#include "platform/io/printer_channel.h"
#include "screen_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

// The directory is declared before the PC that maps drive C to it, and the channel comes last
// because it is built from both the machine and the procedures. Making C the current drive lets a
// bare name such as PAGE.TXT land in the temporary directory.
class PrinterChannelTest : public ::testing::Test {
protected:
    PrinterChannelTest() : pc({{'C', dir.string()}}), channel(*pc.machine, pc.procedures) {
        pc.machine->dos.set_current_drive('C');
    }

    test_support::TempDir dir{"tessaro-printer"};
    testing::Pc pc;
    PrinterChannel channel;
};

TEST_F(PrinterChannelTest, APageReachesItsRowsAndColumnsAndEndsWithOneFormFeed) {
    ASSERT_TRUE(channel.set_destination("PAGE.TXT"));
    Screen screen(*pc.machine, &pc.settings, &channel);
    pc.settings.set_device(Device::Printer);
    screen.say(2, 4, "Title");
    screen.say(2, 12, "x");   // further along the same line
    screen.say(4, 1, "ab");
    screen.say(4, 0, "c");    // left of where the head is: back to the line start
    channel.eject();
    pc.settings.set_device(Device::Screen);
    screen.say(0, 0, "on screen");
    channel.close();

    // Row 2 takes two line ends and column 4 four spaces. "Title" ends at column 9, so column 12
    // needs three more spaces. Going back from column 3 to 0 on row 4 is a bare carriage return,
    // and eject adds the form feed; close adds none.
    EXPECT_EQ(slurp(dir / "PAGE.TXT"), "\r\n\r\n    Title   x\r\n\r\n ab\rc\f");
    EXPECT_EQ(screen.text_at(0, 0, 9), "on screen");
    EXPECT_EQ(channel.prow(), 0);
    EXPECT_EQ(channel.pcol(), 0);
}

TEST_F(PrinterChannelTest, ARowAboveTheCurrentOneStartsANewPage) {
    ASSERT_TRUE(channel.set_destination("P2.TXT"));
    channel.say(1, 0, "one");
    // Row 0 lies above row 1, and paper cannot move back, so a form feed comes first and the two
    // spaces count from the new page.
    channel.say(0, 2, "two");
    channel.close();
    EXPECT_EQ(slurp(dir / "P2.TXT"), "\r\none\f  two");
}

TEST_F(PrinterChannelTest, APseudoTerminalGetsTheBytesAsSent) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    pc.machine->serial.set_device(2, name);
    ASSERT_TRUE(channel.set_destination("com2:"));
    // The line feed, control byte and 0xFF must pass untouched. A terminal's default output
    // processing would turn "\n" into "\r\n" and break the comparison.
    const std::string sent = std::string("ATDT(555)123-4567\r") + "\n\x01\xff";
    EXPECT_TRUE(channel.write(sent));
    std::string got;
    pollfd p{master, POLLIN, 0};
    // A read may return only part of the data, so the loop gathers pieces until the length matches
    // or nothing arrives for two seconds.
    while (got.size() < sent.size() && ::poll(&p, 1, 2000) > 0) {
        char buf[256];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, sent);
    channel.close();
    ::close(slave);
    ::close(master);
}

TEST_F(PrinterChannelTest, AFailureCallsPrintErroWhichDecidesBetweenRetryAndDrop) {
    // The directory is not created yet, which is what makes opening lp.txt fail.
    const fs::path missing = dir / "sub";
    pc.machine->printer.set_destination((missing / "lp.txt").string());
    ASSERT_TRUE(channel.set_destination("PRN"));
    channel.set_origin("APP_PRN", 42);

    // No handler yet: the output is dropped.
    EXPECT_FALSE(channel.write("lost"));

    std::vector<std::string> calls;
    bool retry = true;
    pc.procedures.define("PRINT_ERRO", [&](std::span<const Value> args) {
        calls.push_back(args[0].str() + ":" + std::to_string(static_cast<int>(args[1].num())));
        // Creating the directory removes the cause, so the retry succeeds after a single call.
        if (retry) fs::create_directories(missing);  // the printer is made ready
        return Value(retry);
    });
    EXPECT_TRUE(channel.write("kept"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "APP_PRN:42");

    pc.machine->printer.set_destination((dir / "gone" / "lp.txt").string());
    retry = false;
    EXPECT_FALSE(channel.write("dropped"));
    // One more call, not a loop: a false result gives up on the write at once.
    EXPECT_EQ(calls.size(), 2u);
    channel.close();
    pc.machine->printer.end_job();
    EXPECT_EQ(slurp(missing / "lp.txt"), "kept");
}

TEST_F(PrinterChannelTest, ADeviceThatCannotBeReachedTakesTheFailurePath) {
    pc.machine->serial.set_device(3, (dir / "no-such-tty").string());
    EXPECT_FALSE(channel.set_destination("COM3"));
    int calls = 0;
    pc.procedures.define("PRINT_ERRO", [&](std::span<const Value>) {
        ++calls;
        return Value(false);
    });
    EXPECT_FALSE(channel.write("ATDT1\r"));
    EXPECT_FALSE(channel.write("ATH\r"));
    // Each write asks the handler anew; an earlier refusal does not silence later ones.
    EXPECT_EQ(calls, 2);
}

TEST_F(PrinterChannelTest, PrintOnAndConsoleOffSendUnpositionedOutputToThePrinterOnly) {
    ASSERT_TRUE(channel.set_destination("OUT.TXT"));
    Screen screen(*pc.machine, &pc.settings, &channel);
    pc.settings.set_print(true);
    pc.settings.set_console(false);
    screen.out("ATH\r");
    pc.settings.set_print(false);
    pc.settings.set_console(true);
    channel.close();
    EXPECT_EQ(slurp(dir / "OUT.TXT"), "ATH\r");
    // With the console off, the same text must leave no trace on the screen.
    EXPECT_EQ(screen.text_at(0, 0, 3), "   ");
}

}  // namespace
}  // namespace tessaro::platform
