/*
 * Drives the run time on an emulated PC whose drive C: is a fresh temporary directory, and checks
 * what the user sees and keeps when an operation fails. A test puts a callback on the console,
 * then runs the operation through errors().attempt(); when the error screen waits for a key, the
 * callback looks at the screen and presses the answer, so the whole exchange happens inside that
 * one call. The callback must therefore be set before attempt(). The last tests follow settings to
 * the tables, the cursor and the printer.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pc/machine.h"
#include "platform/io/error_screen.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

// Lets the test look at the screen whenever the run time waits for a key, and answer then.
class WatchingConsole final : public test_support::TickingConsole {
public:
    using TickingConsole::TickingConsole;
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        TickingConsole::wait(m, max_micros);
        if (on_wait) on_wait(m);
        // The callback runs first, so a wait it answers does not count as idle. The count is not
        // reset between waits: the 101st one without a key throws, and a question nobody answers
        // ends the test instead of hanging it.
        if (m.keyboard.size() == 0 && m.pending_keys() == 0 && ++idle_ > 100) throw pc::PowerOff{9};
    }
    std::function<void(pc::Machine&)> on_wait;

private:
    int idle_ = 0;
};

// Each row ends in a newline, so a search finds a text only where it stands within one row.
std::string screen_text(const pc::VideoAdapter& v) {
    std::string s;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) s += static_cast<char>(v.char_at(r, c));
        s += '\n';
    }
    return s;
}

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest() {
        console = std::make_unique<WatchingConsole>(*time);
        machine->attach(console.get());
        machine->dos.set_current_drive('C');
        rt = std::make_unique<Runtime>(*machine);
    }
    ~RuntimeTest() override {
        // The run time goes while its console is still attached. The console is then detached
        // because it is destroyed before the machine, which would be left with a dangling pointer.
        rt.reset();
        machine->attach(nullptr);
    }
    // Answers with `word` the first time the run time waits, noting the screen then.
    void answer_when_asked(std::uint16_t word) {
        console->on_wait = [this, word](pc::Machine& m) {
            if (answered) return;
            answered = true;
            seen = screen_text(m.video);
            m.press_key(word);
        };
    }

    // The order of these members matters: the drive map takes its path from dir, and time and
    // machine point into pc_.
    test_support::TempDir dir{"tessaro-rt"};
    test_support::VirtualPc pc_{pc::DriveMap{{'C', dir.string()}}};
    pc::VirtualTime* time = pc_.time;
    pc::Machine* machine = pc_.machine.get();
    std::unique_ptr<WatchingConsole> console;
    std::unique_ptr<Runtime> rt;
    bool answered = false;
    std::string seen;
};

TEST_F(RuntimeTest, AnOpenErrorAsksRetryAndNGivesUpLeavingTheScreenAndFilesAsTheyWere) {
    rt->screen().say(12, 20, "underneath");
    // F2 stands for the key the program read last; the N typed at the error screen must not
    // replace it.
    rt->keyboard().set_lastkey(key::kF2);
    answer_when_asked(0x314E);  // N
    const bool done = rt->errors().attempt([&] { rt->tables().use("ZEL01"); });
    EXPECT_FALSE(done);
    EXPECT_NE(seen.find("Retry? (Y/N)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ZEL01"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Operation: USE"), std::string::npos) << seen;
    EXPECT_EQ(rt->screen().text_at(12, 20, 10), "underneath");
    EXPECT_EQ(rt->keyboard().lastkey(), key::kF2);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(RuntimeTest, YRetriesTheOperation) {
    int tries = 0;
    console->on_wait = [&](pc::Machine& m) {
        if (answered) return;
        answered = true;
        m.press_key(0x1E61);  // 'a' is not an answer: the question stays
        m.press_key(0x1559);  // Y
    };
    const bool done = rt->errors().attempt([&] {
        // True on the second run only: the first finds no table and fails, the second creates it
        // and opens it.
        if (tries++ == 1)
            rt->tables().create("ZEL01.DBF", {FieldDef{"NAME", 'C', 10, 0, 0}});
        rt->tables().use("ZEL01");
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(rt->errors().count(), 1);
}

TEST_F(RuntimeTest, ADiskThatFillsDuringAWriteReachesTheHandlerAndTheOldFileStays) {
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Declared after the mount, so that the file system is gone before the fixture removes the
    // directory it is mounted on.
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount(p.c_str()); }
    } unmount{small};
    {
        std::ofstream(small / "NOTE.TXT") << "old text";
    }
    FileServices files(machine->dos);
    answer_when_asked(0x314E);  // any key acknowledges a write error
    const bool done = rt->errors().attempt(
        [&] { files.write_text("SMALL\\NOTE.TXT", std::string(200 * 1024, 'x')); });
    EXPECT_FALSE(done);
    EXPECT_NE(seen.find("Press any key"), std::string::npos) << seen;
    ASSERT_NE(rt->errors().last(), nullptr);
    EXPECT_EQ(rt->errors().last()->kind, ErrorKind::Write);
    EXPECT_EQ(slurp(small / "NOTE.TXT"), "old text");
    int entries = 0;
    for (auto& e : fs::directory_iterator(small)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(RuntimeTest, SettingsReachTheTablesAndTheCursor) {
    EXPECT_FALSE(rt->tables().deleted_hidden());
    rt->settings().set_deleted(true);
    rt->settings().set_exact(true);
    EXPECT_TRUE(rt->tables().deleted_hidden());
    EXPECT_TRUE(rt->tables().exact());
    rt->settings().set_cursor(false);
    EXPECT_FALSE(machine->video.cursor_visible());
    rt->settings().set_cursor(true);
    EXPECT_TRUE(machine->video.cursor_visible());
    // The call must return true although it turns the setting off, so its result is not the new
    // value.
    EXPECT_FALSE(rt->settings().SETCANCEL(false) == false);
    EXPECT_FALSE(rt->settings().cancel());
}

TEST_F(RuntimeTest, DeviceSetToPrintSendsPositionedOutputToThePrinterChannel) {
    // A print command: the job must be handed over once output goes back to the screen.
    machine->printer.set_destination("|cat > '" + (dir / "lp.txt").string() + "'");
    rt->settings().set_device(Device::Printer);
    rt->screen().say(1, 2, "ab");
    rt->settings().set_device(Device::Screen);
    rt->screen().say(1, 2, "cd");
    // Row 1, column 2 reaches the printer as one line break and two blanks before the text.
    EXPECT_EQ(slurp(dir / "lp.txt"), "\r\n  ab");
    EXPECT_EQ(rt->screen().text_at(1, 2, 2), "cd");
}

}  // namespace
}  // namespace tessaro::platform
