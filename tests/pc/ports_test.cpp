#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/printer.h"
#include "pc/serial.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tessaro::pc {
namespace {

using test_support::slurp;

class Ports : public ::testing::Test {
protected:
    test_support::TempDir scratch_{"tessaro-ports"};
    const std::string dir_ = scratch_.string();
};

TEST_F(Ports, PrinterAppendsToAFile) {
    PrinterPort p;
    p.set_destination(dir_ + "/PRINTER.TXT");
    EXPECT_TRUE(p.write("page 1\f"));
    EXPECT_TRUE(p.end_job());
    EXPECT_TRUE(p.write("page 2\f"));
    EXPECT_TRUE(p.end_job());
    EXPECT_EQ(slurp(dir_ + "/PRINTER.TXT"), "page 1\fpage 2\f");
    p.set_destination(dir_ + "/no/such/dir/out.txt");
    EXPECT_FALSE(p.write("x"));
}

TEST_F(Ports, PrinterPipesEachJob) {
    PrinterPort p;
    const std::string out = dir_ + "/piped.txt";
    p.set_destination("|cat >> " + out);
    EXPECT_TRUE(p.write("one "));
    EXPECT_TRUE(p.write("job"));
    EXPECT_TRUE(p.end_job());
    EXPECT_EQ(slurp(out), "one job");
}

TEST_F(Ports, PrinterPipeThatStopsReadingFailsTheWrite) {
    PrinterPort p;
    p.set_destination("|exit 0");
    std::string block(64 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i) failed = !p.write(block);
    EXPECT_TRUE(failed);  // and the test program is still alive: SIGPIPE was not fatal
    p.end_job();
}

TEST_F(Ports, PrinterDefaultDestination) {
    test_support::ScopedEnv printer("TESSARO_PRINTER", "|lp -d office");
    EXPECT_EQ(PrinterPort().destination(), "|lp -d office");
    printer.set(nullptr);
    const std::string d = PrinterPort().destination();
    EXPECT_TRUE(d == "|lp" || d == "PRINTER.TXT") << d;
}

// Printing through the host's spooler: a fake `lp` first on the PATH records its arguments
// and the job it was given, and says what `lp` says on its own output.
TEST_F(Ports, ThePrintSpoolerIsGivenUtf8UnlessRaw) {
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directory(bin);
    test_support::write_file(bin + "/lp",
                             "#!/bin/sh\n"
                             "printf '%s' \"$*\" > \"" + dir_ + "/lp.args\"\n"
                             "cat > \"" + dir_ + "/lp.job\"\n"
                             "echo 'request id is desk-1 (1 file(s))'\n");
    std::filesystem::permissions(bin + "/lp", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    test_support::ScopedEnv on_path("PATH", (bin + ":" + (path ? path : "")).c_str());
    test_support::ScopedEnv unset("TESSARO_PRINTER");
    // "Größe", a line end, a tab and a form feed, and a box corner, in code page 437.
    const std::string job = "Gr\x94\xE1" "e\r\n\tA\xC9\f";
    struct Case {
        const char* raw;
        const char* args;
        std::string printed;
    } cases[] = {
        {nullptr, "", "Größe\r\n\tA╔\f"},
        {"1", "-o raw", job},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw ? c.raw : "not raw");
        test_support::ScopedEnv raw("TESSARO_PRINTER_RAW", c.raw);
        PrinterPort p;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(p.write(job));
        EXPECT_TRUE(p.end_job());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "lp's request id reached the screen";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(slurp(dir_ + "/lp.args"), c.args);
        EXPECT_EQ(slurp(dir_ + "/lp.job"), c.printed);
    }
    // A file (or a device) takes the code page's own bytes.
    {
        PrinterPort p;
        p.set_destination(dir_ + "/PRINTER.TXT");
        EXPECT_TRUE(p.write(job));
        EXPECT_TRUE(p.end_job());
        EXPECT_EQ(slurp(dir_ + "/PRINTER.TXT"), job);
    }
}

// `lp` installed with no printer queue complains and fails: the job is a printer that is not
// ready, and the complaint stays off the screen.
TEST_F(Ports, ASpoolerWithoutAQueueIsAPrinterNotReady) {
    PrinterPort p;
    p.set_destination("|echo 'lp: Error - no default destination available.' >&2; exit 1");
    testing::internal::CaptureStderr();
    p.write("page\f");
    EXPECT_FALSE(p.end_job());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Serial, PortsExistOnlyOnTerminalDevices) {
    SerialPorts s;
    s.set_device(1, "/dev/null");
    s.set_device(2, "/no/such/device");
    EXPECT_FALSE(s.exists(1));
    EXPECT_FALSE(s.exists(2));
    EXPECT_EQ(s.base_address(1), 0);
    EXPECT_FALSE(s.open(1));
    EXPECT_FALSE(s.write(1, "x"));
    EXPECT_FALSE(s.exists(0));
    EXPECT_FALSE(s.exists(5));
}

TEST(Serial, WritesReachAPseudoTerminal) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminals";
    SerialPorts s;
    s.set_device(3, ::ptsname(master));
    EXPECT_TRUE(s.exists(3));
    EXPECT_EQ(s.base_address(3), 0x3E8);
    ASSERT_TRUE(s.open(3));
    EXPECT_TRUE(s.is_open(3));
    ASSERT_TRUE(s.write(3, std::string("ATDT555\r\n", 9)));
    char buf[32];
    ssize_t n = ::read(master, buf, sizeof buf);
    // Raw: the line discipline adds nothing ("\n" is not turned into "\r\n").
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "ATDT555\r\n");
    s.close(3);
    EXPECT_FALSE(s.is_open(3));
    ::close(master);
}

// A pseudo-terminal pair: the port's device is the slave side, the test holds both ends.
struct Pty {
    int master = -1, slave = -1;
    char name[256] = {};
    Pty() { ok = ::openpty(&master, &slave, name, nullptr, nullptr) == 0; }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    bool ok = false;
};

TEST(Serial, OpenedRawAsAModemExpects) {
    Pty pty;
    if (!pty.ok) GTEST_SKIP() << "no pseudo-terminals";
    SerialPorts s;
    s.set_device(1, pty.name);
    ASSERT_TRUE(s.open(1));
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    const tcflag_t wanted = CREAD | CLOCAL | HUPCL | CRTSCTS;
    EXPECT_EQ(tio.c_cflag & wanted, wanted);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B2400));
    s.close(1);
}

// A device that takes nothing must turn into a failed write, never a wait without end (the
// test would hang), and closing the port afterwards must not wait for it either.
TEST(Serial, ADeviceThatTakesNothingFailsTheWrite) {
    const std::string command = "ATDT(555)123-4567\r";
    struct Case {
        const char* name;
        void (*fault)(Pty&);
    } cases[] = {
        {"output stopped", [](Pty& p) { tcflow(p.slave, TCOOFF); }},
        {"other end gone", [](Pty& p) { ::close(p.master); p.master = -1; }},
    };
    for (const Case& c : cases) {
        Pty pty;
        if (!pty.ok) GTEST_SKIP() << "no pseudo-terminals";
        SerialPorts s;
        s.set_device(2, pty.name);
        ASSERT_TRUE(s.open(2)) << c.name;
        c.fault(pty);
        EXPECT_FALSE(s.write(2, command)) << c.name;
        s.close(2);
        EXPECT_FALSE(s.is_open(2)) << c.name;
    }
    // Output that resumes is taken again by the next opening.
    Pty pty;
    SerialPorts s;
    s.set_device(2, pty.name);
    tcflow(pty.slave, TCOOFF);
    ASSERT_TRUE(s.open(2));
    EXPECT_FALSE(s.write(2, command));
    tcflow(pty.slave, TCOON);
    EXPECT_TRUE(s.write(2, command));
}

// A process id that no process has: a child that has ended and been waited for.
int ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<int>(child);
}

TEST(Serial, TheLockFileSaysWhoHasThePortAndGoesWithTheClose) {
    struct Case {
        const char* what;
        int holder;         // the process the lock file names before the open; 0: no lock file
        bool opens;
    };
    const Case cases[] = {
        {"no lock", 0, true},
        {"a lock of an ended program is taken over", ended_process(), true},
        {"a lock of this very process (a re-boot keeps its pid) is taken over",
         static_cast<int>(::getpid()), true},
        {"a lock of a live program keeps the port for it", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        if (!pty.ok) GTEST_SKIP() << "no pseudo-terminals";
        test_support::TempDir locks{"tessaro-locks"};
        SerialPorts s;
        s.set_device(1, pty.name);
        s.set_lock_directory(locks.string());
        const std::string lock = s.lock_file(1);
        EXPECT_EQ(lock.rfind(locks.string() + "/LCK..pts_", 0), 0u) << lock;
        if (c.holder) test_support::write_file(lock, std::to_string(c.holder) + "\n");
        int holder = 0;
        EXPECT_EQ(s.status(1, &holder), c.opens ? PortStatus::Ready : PortStatus::InUse);
        EXPECT_EQ(holder, c.opens ? 0 : c.holder);
        ASSERT_EQ(s.open(1), c.opens);
        if (!c.opens) {
            EXPECT_EQ(std::stoi(slurp(lock)), c.holder) << "the other program's lock is left alone";
            continue;
        }
        char own[16];
        std::snprintf(own, sizeof own, "%10d\n", static_cast<int>(::getpid()));
        EXPECT_EQ(slurp(lock), own);
        int exclusive = 0;
        ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1) << "opened for this process alone";
        s.close(1);
        EXPECT_FALSE(std::filesystem::exists(lock));
        ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
    }
}

TEST(Serial, APortWithoutALockDirectoryIsStillOpenedExclusively) {
    Pty pty;
    if (!pty.ok) GTEST_SKIP() << "no pseudo-terminals";
    SerialPorts s;
    s.set_device(1, pty.name);
    s.set_lock_directory("/no/such/lock/directory");
    ASSERT_TRUE(s.open(1));
    int exclusive = 0;
    ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
}

// A device this user may not open is a port that is there, refused for a reason the dialler
// can name (the dialout group), not a port that is missing.
TEST(Serial, ADeviceThatMayNotBeOpenedIsThereButDenied) {
    Pty pty;
    if (!pty.ok) GTEST_SKIP() << "no pseudo-terminals";
    ASSERT_EQ(::chmod(pty.name, 0600), 0);
    const std::string device = pty.name;
    // Root opens anything: the check runs as an ordinary user in a child.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            if (::setuid(65534) != 0) ::_exit(10);
        } else if (::chmod(device.c_str(), 0) != 0) {
            ::_exit(11);
        }
        SerialPorts s;
        s.set_device(1, device);
        const bool denied = s.status(1) == PortStatus::PermissionDenied && s.exists(1) && !s.open(1);
        ::_exit(denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) >= 10) GTEST_SKIP() << "cannot drop the right to open the device";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Serial, DevicesFromEnvironment) {
    setenv("TESSARO_COM2", "/dev/ttyUSB0", 1);
    SerialPorts s;
    unsetenv("TESSARO_COM2");
    EXPECT_EQ(s.device(1), "/dev/ttyS0");
    EXPECT_EQ(s.device(2), "/dev/ttyUSB0");
    EXPECT_EQ(s.device(4), "/dev/ttyS3");
}

}  // namespace
}  // namespace tessaro::pc
