// The phone directory and the dialler as the user meets them: the sample entries, adding,
// editing and deleting through the forms, Esc changing nothing, the empty directory's first
// form; dialling a Hayes modem at the far end of a pseudo-terminal pair, a missing port, a
// port that takes nothing, a call across midnight; the port setup; the elapsed-time helpers.
#include "utilities/phone.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/data_files.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/dbf.h"
#include "platform/tables/file_services.h"
#include "platform/tables/mem_file.h"
#include "support/file_text.h"
#include "support/table_bytes.h"
#include "utility_fixture.h"

namespace tessaro::utilities {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using test_support::slurp;

// The run-time functions behind the call timer, called directly as C++ functions;
// TheHelpersAreCalledByNameWithTheirArguments goes to the same ones by name.
TEST(ElapsedTime, TheHelpersOfTheCallTimer) {
    // 3725 is 1 * 3600 + 2 * 60 + 5, and 86399 is the last second of a day.
    EXPECT_EQ(TIMESTRING(3725), "01:02:05");
    EXPECT_EQ(TIMESTRING(0), "00:00:00");
    EXPECT_EQ(TIMESTRING(86399), "23:59:59");
    // The second argument is the whole width, sign and decimal point included: -5 in three places
    // is "-05", and 2.5 in six with two decimals is "002.50". Without a width the result has ten
    // places.
    EXPECT_EQ(STRZERO(5, 2), "05");
    EXPECT_EQ(STRZERO(-5, 3), "-05");
    EXPECT_EQ(STRZERO(5), "0000000005");
    EXPECT_EQ(STRZERO(2.5, 6, 2), "002.50");
    EXPECT_EQ(STRZERO(123, 2), "**");  // too wide stays as the run time shows it
    // The result takes the sign of the divisor, not of the dividend: -7 is -1 * 24 + 17, and 7 is
    // -1 * -24 - 17. A divisor of 0 gives the dividend back.
    EXPECT_DOUBLE_EQ(MODULUS(-7, 24), 17);
    EXPECT_DOUBLE_EQ(MODULUS(7, -24), -17);
    EXPECT_DOUBLE_EQ(MODULUS(7, 0), 7);
    EXPECT_DOUBLE_EQ(MODULUS(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(SECS_GO("01:02:05"), 3725);
    // At the columns of hh:mm:ss this text holds "1:", ":5" and two blanks, so only the hour
    // counts: 3600 seconds, not 3725.
    EXPECT_DOUBLE_EQ(SECS_GO("1:2:5   "), 3600);  // each part is read at its own place
    EXPECT_EQ(ELAPTIME("09:05:00", "10:07:09"), "01:02:09");
    // Ten seconds up to midnight and five after it; a plain difference of the two times would be
    // negative.
    EXPECT_EQ(ELAPTIME("23:59:50", "00:00:05"), "00:00:15");  // across midnight
}

// A Hayes modem at the far end of a socat pseudo-terminal pair: it echoes what it receives and
// answers each command line as a modem does (CONNECT for a dial, OK otherwise).
class FakeModem {
public:
    // Starts socat as a child process, which makes two connected pseudo-terminals and a link to
    // each in `dir`: the dialler is given com1, and this class opens modem.
    explicit FakeModem(const fs::path& dir) : port_(dir / "com1"), peer_(dir / "modem") {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Raw mode without echo passes the bytes through unchanged. The echo a modem gives
            // comes from serve() instead.
            const std::string a = "pty,raw,echo=0,link=" + port_.string();
            const std::string b = "pty,raw,echo=0,link=" + peer_.string();
            ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The links appear some time after the fork, so both are waited for, up to 500 * 10 ms or
        // 5 seconds. If socat cannot run, the loop runs out, the open below fails and ready() is
        // false.
        for (int i = 0; i < 500 && !(fs::exists(port_) && fs::exists(peer_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // O_NONBLOCK lets serve() read until nothing is left without hanging the test, and
        // O_NOCTTY keeps this terminal from becoming the controlling one of the test process.
        fd_ = ::open(peer_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~FakeModem() {
        if (fd_ >= 0) ::close(fd_);
        // The check matters when fork failed: kill with a pid of -1 would signal every process the
        // test may signal. After SIGTERM, waitpid collects the child so that no zombie stays
        // behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would close the same descriptor and stop the same child a second time.
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // False where the pair could not be made; the tests then skip themselves.
    bool ready() const { return fd_ >= 0; }
    std::string port() const { return port_.string(); }
    const std::string& received() const { return received_; }

    // Takes what has arrived and answers every complete command line.
    void serve() {
        char buf[256];
        // Drains the terminal in pieces of up to 256 bytes; an empty line gives -1 at once and
        // ends the loop. received_ keeps everything for the checks, while line_ keeps only what
        // has not been answered yet.
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            received_.append(buf, static_cast<std::size_t>(n));
            line_.append(buf, static_cast<std::size_t>(n));
            reply(std::string(buf, static_cast<std::size_t>(n)));  // echo
        }
        // The carriage return ends a command and is erased with it, after the answer. From "ATDT
        // 5\rAT" the first part is answered with CONNECT, and "AT" stays in line_ until its own
        // carriage return comes in a later call.
        for (std::size_t cr; (cr = line_.find('\r')) != std::string::npos; line_.erase(0, cr + 1))
            reply(line_.compare(0, 4, "ATDT") == 0 ? "\r\nCONNECT 2400\r\n" : "\r\nOK\r\n");
    }
    // Serves until `text` has arrived, for a few seconds at most.
    void serve_until(std::string_view text) {
        // At most 300 waits of 10 ms, about 3 seconds. The search covers all that was ever
        // received, so text that came in during an earlier serve() ends the loop at once.
        for (int i = 0; i < 300 && received_.find(text) == std::string::npos; ++i) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 10);
            serve();
        }
    }

private:
    void reply(const std::string& s) {
        if (::write(fd_, s.data(), s.size()) < 0) {
            // The answer is only for show; the dialler reads nothing back.
        }
    }
    fs::path port_, peer_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string received_, line_;
};

// A test queues its keys and screen looks first and then calls PHONE, which works through them in
// that order whenever it waits for a key. What the looks saw is therefore collected in a vector
// and checked after PHONE has returned.
class PhoneTest : public testing::UtilityTest {
protected:
    PhoneTest() {
        platform::FileServices files(machine_->dos);
        common::create_data_files(tables(), files, runtime_->errors(), nullptr, true);
        tables().use("ZEL01");  // the main menu's table, which the directory replaces
    }
    platform::WorkAreas& tables() { return runtime_->tables(); }

    // The directory's entries as "name|phone|comments", in record order, deleted ones marked.
    std::vector<std::string> entries() {
        // The entries are read from the file itself, so the open tables are closed first. Only the
        // number of the selected area is put back; the tables stay closed, and a test that goes on
        // after this call starts without them.
        const int area = tables().selected();
        tables().close_all();
        std::vector<std::string> out;
        {
            auto t = platform::DbfTable::open((dir_ / "ZEL03.DBF").string(), "ZEL03.DBF", true);
            std::string raw;
            // Record numbers start at 1.
            for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
                t->read(r, raw);
                // The first byte of a dBASE record is its deletion mark, '*' for a deleted record
                // and a blank otherwise.
                std::string line = raw[0] == '*' ? "*" : "";
                for (std::size_t f = 0; f < t->fields().size(); ++f) {
                    std::string v = platform::field_value(t->fields()[f], raw).str();
                    // Cuts the padding of the field. For a value of blanks only, find_last_not_of
                    // gives npos, and npos + 1 is 0, so the whole value goes.
                    v.erase(v.find_last_not_of(' ') + 1);
                    line += (f ? "|" : "") + v;
                }
                out.push_back(line);
            }
        }
        tables().select(area);
        return out;
    }
    // Browser line i of the directory's default window (rows 9 and 10).
    std::string line(int i) const { return row_text(8 + i, 4, 30); }
    // Steps until `done` holds (looked at once a wait) or `limit` waits have passed, then
    // `then` (one such wait at a time).
    void until(std::function<bool()> done, int limit, std::function<void()> then) {
        // There is one counter and one poller, so a second until() may start only when the first
        // has finished.
        poll_left_ = limit;
        // The function is kept in a member because it queues itself again by name, long after
        // until() has returned; `done` and `then` are copied into it for the same reason. `then`
        // also runs when the limit is used up, so a condition that never came true shows in the
        // test's own checks and not as an endless wait.
        poller_ = [this, done, then](pc::Machine&) {
            if (done() || --poll_left_ <= 0) {
                then();
                return;
            }
            // Not done yet: look again at the next wait. Keys meant to follow the condition are
            // queued in `then`, since in advance nobody knows how many waits it takes.
            step(poller_);
        };
        step(poller_);
    }
    std::function<void(pc::Machine&)> poller_;
    int poll_left_ = 0;
    // A number left blank is stored with the brackets and dash of its mask, so it does not read as
    // empty. entries() has cut the blanks after the dash.
    const std::vector<std::string> kSamples{"Fire Department| (   )   -|Call in case of Fire",
                                            "Police Department| (   )   -|Call in case Crime"};
};

TEST_F(PhoneTest, TheSampleEntriesAreListedAndEscGoesBackToTheProgramList) {
    std::vector<std::string> seen;
    look([&] {
        seen.push_back(text(0, 0, 62));
        seen.push_back(line(1));
        seen.push_back(line(2));
        seen.push_back(text(8, 4, 14));
    });
    key("Esc");
    PHONE(*tk_);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "F1=Help  F2=Dial Phone  F4=Edit  F6=Add  F7=Delete  ESC=Exit  ");
    EXPECT_EQ(seen[1], "Fire Department               ");
    EXPECT_EQ(seen[2], "Police Department             ");
    EXPECT_EQ(seen[3], "          Name");
    // PHONE has put the menu's table back in place of the directory.
    EXPECT_EQ(tables().alias(), "ZEL01");
    // On the way out PHONE leaves one Esc in the keyboard for its caller, which takes the user
    // back past the menu to the program list.
    EXPECT_EQ(runtime_->keyboard().pending(), 1u);
    EXPECT_EQ(runtime_->keyboard().nextkey(), ui::key::kEsc);
    EXPECT_EQ(entries(), kSamples);
}

// A directory whose PHONE field another tool made numeric takes no new entry: the fault is
// shown, and no blank record is left behind by the value that did not fit.
TEST_F(PhoneTest, AnEntryTheDirectoryCannotHoldAddsNoRecord) {
    // The table must not be open while its file is replaced; ZEL01 is opened again below because
    // this closes it as well.
    tables().close_all();
    test_support::write_file(
        dir_ / "ZEL03.DBF",
        test_support::dbf_bytes({{"NAME", 'C', 30}, {"PHONE", 'N', 14}, {"COMMENTS", 'C', 30}},
                                {{"Doctor", "5551234", "Call"}}));
    tables().use("ZEL01");
    key("F6");
    type("Nurse");
    // One Enter for each of the three fields. The form hands over PHONE as text, which the numeric
    // column cannot take.
    keys({"Enter", "Enter", "Enter"});
    key("Space");  // the error screen
    key("Esc");
    PHONE(*tk_);
    ASSERT_NE(runtime_->errors().last(), nullptr);
    EXPECT_EQ(runtime_->errors().last()->cause, "Data type mismatch in field PHONE");
    // One record, the one there was (entries() shows the texts; the number reads as none).
    EXPECT_EQ(entries(), std::vector<std::string>({"Doctor||Call"}));
}

// One session in PHONE that adds an entry, edits it and deletes another, with the screen looked at
// in each form. The order counts, since every step works on the list the step before has left.
TEST_F(PhoneTest, AddEditAndDeleteGoThroughTheirForms) {
    std::vector<std::string> seen;
    key("F6");
    look([&] { seen.push_back(text(10, 30, 19)); });
    type("Doctor");
    key("Enter");
    // Eleven digits fill the mask completely, giving 1(555)123-4567.
    type("15551234567");
    key("Enter");
    type("Weekdays");
    key("Enter");
    // The window shows two entries, so the third becomes visible only after scrolling, and then on
    // the second line.
    keys({"Down", "Down"});  // the browser again; the new entry comes into view below
    look([&] { seen.push_back(line(2)); });
    key("F4");
    look([&] { seen.push_back(text(10, 30, 20) + "|" + text(11, 15, 6) + "|" + text(12, 23, 14)); });
    // Typing overwrites from the first column. The seven characters of the new name cover the six
    // of "Doctor", so nothing of the old name is left over.
    type("Dr. Who");
    // Enter passes through the phone number and the comments without changing them; entries()
    // still shows both at the end.
    keys({"Enter", "Enter", "Enter"});
    // Back to the first entry, so that F7 meets the Fire Department and not the entry just edited.
    key("Ctrl-Home");
    key("F7");
    look([&] {
        seen.push_back(text(10, 29, 22));
        seen.push_back(text(11, 8, 22) + "|" + text(14, 20, 32));
    });
    // The question starts with N, and the Y counts only once Enter confirms it.
    key("Y");
    key("Enter");
    look([&] { seen.push_back(line(1) + "|" + line(2)); });
    key("Esc");
    PHONE(*tk_);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], "Phone Directory Add");
    EXPECT_EQ(seen[1], "Doctor                        ");
    EXPECT_EQ(seen[2], "Phone Directory Edit|Doctor|1(555)123-4567");
    EXPECT_EQ(seen[3], "Phone Directory Delete");
    EXPECT_EQ(seen[4], "Name:  Fire Department|Delete this Entry Item? <Y/N>  N");
    EXPECT_EQ(seen[5], "Police Department             |Dr. Who                       ");
    // entries() would show a record that is only marked as deleted with a '*'. There is none, so
    // the delete has removed the record from the file.
    EXPECT_EQ(entries(), std::vector<std::string>({"Police Department| (   )   -|Call in case Crime",
                                                   "Dr. Who|1(555)123-4567|Weekdays"}));
}

TEST_F(PhoneTest, AFormOrTheQuestionLeftWithEscOrNoChangesNothing) {
    // Each case ends in the form or at the question. In the second, Esc in the phone field also
    // drops the name already confirmed with Enter; in the fourth, Enter takes the N that the
    // question starts with.
    const std::vector<std::vector<std::string>> cases{
        {"F4", "x", "Esc"}, {"F6", "x", "Enter", "Esc"}, {"F7", "Esc"}, {"F7", "Enter"},
        {"F7", "Y", "Esc"}};
    // The whole file is compared, so a deletion mark or a changed record count would show as well
    // as a changed text.
    const std::string before = slurp(dir_ / "ZEL03.DBF");
    for (const auto& c : cases) {
        keys(c);
        // This Esc leaves the browser, to which the form or the question has gone back.
        key("Esc");
        PHONE(*tk_);
        EXPECT_EQ(slurp(dir_ / "ZEL03.DBF"), before) << c[0] << " " << c[1];
        // PHONE leaves an Esc for its caller, which would otherwise be the first key of the next
        // case.
        runtime_->keyboard().clear();
    }
}

TEST_F(PhoneTest, AnEmptyDirectoryOpensTheAddFormFirst) {
    tables().close_all();
    fs::remove(dir_ / "ZEL03.DBF");  // made anew, empty
    std::string title;
    look([&] { title = text(10, 30, 19); });
    // One Esc is enough: it leaves the form, and with no entry to browse PHONE ends too.
    key("Esc");
    PHONE(*tk_);
    EXPECT_EQ(title, "Phone Directory Add");
    EXPECT_EQ(tables().alias(), "ZEL03");  // left at once, the directory still open
    // Unlike the exit from the browser, this one leaves no Esc for the caller.
    EXPECT_EQ(runtime_->keyboard().pending(), 0u);
    EXPECT_TRUE(entries().empty());

    std::string first;
    // The second run starts with the add form again, so the name can be typed without F6. After
    // the third Enter the browser appears with the new entry.
    type("Doctor");
    keys({"Enter", "Enter", "Enter"});
    look([&] { first = line(1); });
    key("Esc");
    PHONE(*tk_);
    EXPECT_EQ(first, "Doctor                        ");
    EXPECT_EQ(entries(), std::vector<std::string>({"Doctor| (   )   -|"}));
}

TEST_F(PhoneTest, AMissingPortIsNamedAndNothingIsSent) {
    watch_printer_errors();
    struct Case {
        int saved_port;  // 0: no COM_PORT.MEM
        std::string message;
    } cases[] = {{0, "COM1 Port not found...."}, {2, "COM2 Port not found...."}};
    // Without a saved port the dialler uses COM1; with Q_PORT saved as 2 it uses COM2. Neither has
    // a device here.
    for (const Case& c : cases) {
        // Removed in each round, so that the case without a saved port really has none.
        fs::remove(dir_ / "COM_PORT.MEM");
        if (c.saved_port) {
            platform::Variables v;
            v.set("Q_PORT", c.saved_port);
            platform::MemFile::save((dir_ / "COM_PORT.MEM").string(), v, "Q_PORT");
        }
        std::vector<std::string> seen;
        key("F2");
        look([&] { seen.push_back(text(11, 24, 23)); });
        // Takes the message away; the look after it finds the browser back with its first entry.
        key("Space");
        look([&] { seen.push_back(text(0, 9, 13) + "|" + line(1)); });
        key("Esc");
        PHONE(*tk_);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], c.message);
        EXPECT_EQ(seen[1], "F2=Dail Phone|Fire Department               ");
        runtime_->keyboard().clear();
    }
    // A missing port has a message of its own and does not count as a printer error, unlike a port
    // that is there but takes nothing.
    EXPECT_EQ(printer_errors_, 0);
}

// A port another program holds is named with who has it, and the call is not made; the lock
// stays that program's.
TEST_F(PhoneTest, APortInUseIsNamedWithItsHolderAndNothingIsSent) {
    FakeModem modem(dir_);
    if (!modem.ready()) GTEST_SKIP() << "socat cannot make a pseudo-terminal pair here";
    machine_->serial.set_device(1, modem.port());
    // Lock files are looked for in the test's own directory, so the locks of the system are
    // neither read nor touched.
    machine_->serial.set_lock_directory(dir_.string());
    const std::string lock = machine_->serial.lock_file(1);
    // The usual form of a serial lock file: the process number right-aligned in ten characters,
    // then a newline. Process 1 runs as long as the system does, so the lock names a living
    // holder.
    test_support::write_file(lock, "         1\n");
    watch_printer_errors();
    std::vector<std::string> seen;
    key("F2");
    look([&] {
        seen.push_back(text(11, 12, 57));
        seen.push_back(text(12, 12, 57));
        seen.push_back(text(13, 12, 28));
    });
    key("Space");
    key("Esc");
    PHONE(*tk_);
    ASSERT_EQ(seen.size(), 3u);
    // The message is padded to 57 characters because the look took that many columns of the row.
    EXPECT_EQ(seen[0], platform::padded("COM1 (" + modem.port() + "): in use", 57));
    EXPECT_EQ(seen[1], platform::padded("Another program (process 1) has it", 57));
    EXPECT_EQ(seen[2], "Press any key to continue...");
    EXPECT_EQ(modem.received(), "");
    EXPECT_EQ(test_support::slurp(lock), "         1\n");
    EXPECT_EQ(printer_errors_, 0);
}

TEST_F(PhoneTest, DiallingSendsTheTwoCommandLinesToTheModem) {
    FakeModem modem(dir_);
    if (!modem.ready()) GTEST_SKIP() << "socat cannot make a pseudo-terminal pair here";
    machine_->serial.set_device(1, modem.port());
    watch_printer_errors();
    std::vector<std::string> seen;
    key("F2");
    look([&] {
        seen.push_back(text(11, 28, 22));
        seen.push_back(text(13, 32, 15));
        seen.push_back(text(15, 25, 27));
        seen.push_back(text(16, 25, 26));
    });
    // The call goes on while the modem answers; the time runs until a key.
    until([&] { modem.serve(); return text(15, 44, 8) == "00:00:03"; }, 2000, [&] {
        seen.push_back(text(15, 44, 8));
        key("Space");
        look([&] { seen.push_back(text(0, 9, 13)); });
        key("Esc");
    });
    // Returns only after the keys queued by until()'s last function have been used: Space ends the
    // call and Esc leaves the browser.
    PHONE(*tk_);
    // The hang-up goes out when the call is stopped, after the last serve() of the wait, so it has
    // to be fetched here.
    modem.serve_until("ATH\r");
    // After ATDT come the 14 characters of the field as stored, with the blank in front, the
    // brackets, the dash and the blanks at the end. A carriage return alone ends each line. The
    // modem's echo and answers are not in here, since received() holds only what the dialler sent.
    EXPECT_EQ(modem.received(), "ATDT (   )   -    \rATH\r");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], "Dialing  (   )   -    ");
    EXPECT_EQ(seen[1], "Fire Department");
    EXPECT_EQ(seen[2], "  Elapsed Time:    00:00:00");
    EXPECT_EQ(seen[3], "     Press any key to stop");
    EXPECT_EQ(seen[4], "00:00:03");
    EXPECT_EQ(seen[5], "F2=Dail Phone");
    EXPECT_EQ(printer_errors_, 0);
    EXPECT_FALSE(machine_->serial.is_open(1));
}

TEST_F(PhoneTest, ACallStartedBeforeMidnightCountsOnAcrossIt) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    machine_->serial.set_device(1, name);
    // Ten seconds before midnight: at a count of 15 the clock stands at 00:00:05 of the next day.
    machine_->clock.set_now(pc::from_civil(1989, 12, 19, 23, 59, 50));
    std::string shown;
    key("F2");
    // Texts of the form hh:mm:ss compare in the order of their times, and blanks sort below
    // digits, so a screen without the timer does not end the wait.
    until([&] { return text(15, 44, 8) >= "00:00:15"; }, 2000, [&] {
        shown = text(15, 44, 8);
        key("Space");
        key("Esc");
    });
    PHONE(*tk_);
    EXPECT_EQ(shown, "00:00:15");
    ::close(slave);
    ::close(master);
}

TEST_F(PhoneTest, APortThatTakesNothingIsNotReadyAndTheScreenGoesOn) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The terminal stays open and valid but accepts no bytes, which is a different case from a
    // missing port.
    tcflow(slave, TCOOFF);  // output held for good
    machine_->serial.set_device(1, name);
    watch_printer_errors();
    std::vector<std::string> seen;
    key("F2");
    look([&] { seen.push_back(text(11, 30, 21)); });
    key("Space");  // the message goes at once on a key
    // The dial command was not taken, yet the call screen stands and waits for a key like that of
    // any other call.
    look([&] { seen.push_back(text(16, 25, 26)); });
    key("Space");  // stops the call; the hang-up is not taken either
    look([&] { seen.push_back(text(11, 30, 21)); });
    key("Space");
    look([&] { seen.push_back(line(1)); });
    key("Esc");
    PHONE(*tk_);
    // One for the dial command and one for the hang-up.
    EXPECT_EQ(printer_errors_, 2);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "COM Port is not Ready");
    EXPECT_EQ(seen[1], "     Press any key to stop");
    EXPECT_EQ(seen[2], "COM Port is not Ready");
    EXPECT_EQ(seen[3], "Fire Department               ");
    EXPECT_FALSE(machine_->serial.is_open(1));
    // Output is released before the check, so that anything still held back would now reach the
    // master side. The read does not block: with nothing there it gives -1.
    tcflow(slave, TCOON);
    char buf[64];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_LE(::read(master, buf, sizeof buf), 0);  // nothing went out
    ::close(slave);
    ::close(master);
}

// A digit chooses its port at once, Enter takes the marked item, which is the first one at the
// start, and Left, Right and Esc leave the menu without a choice.
TEST_F(PhoneTest, ThePortSetupKeepsAChosenPortOnly) {
    struct Case {
        std::vector<std::string> keys;
        int saved;  // 0: nothing saved
    } cases[] = {{{"3"}, 3},     {{"Enter"}, 1}, {{"Down", "Enter"}, 2},
                 {{"Left"}, 0},  {{"Right"}, 0}, {{"Esc"}, 0}};
    for (const Case& c : cases) {
        // A file saved by the case before would pass for a choice made in this one.
        fs::remove(dir_ / "COM_PORT.MEM");
        std::string items;
        look([&] { items = text(9, 21, 8) + "|" + text(11, 20, 10) + "|" + text(14, 20, 10); });
        keys(c.keys);
        PHONE_SE(*tk_);
        const std::string& k = c.keys[0];
        EXPECT_EQ(items, "Com Port|1. COM1   |4. COM4   ") << k;
        if (c.saved == 0) {
            EXPECT_FALSE(fs::exists(dir_ / "COM_PORT.MEM")) << k;
            // Only a choice leaves an Esc for the caller; going out without one leaves none.
            EXPECT_NE(runtime_->keyboard().nextkey(), ui::key::kEsc) << k;
        } else {
            // The file holds just Q_PORT, the variable the dialler takes its port from.
            const auto saved = platform::MemFile::decode(slurp(dir_ / "COM_PORT.MEM"));
            ASSERT_EQ(saved.size(), 1u) << k;
            EXPECT_EQ(saved[0].name, "Q_PORT");
            EXPECT_EQ(saved[0].value, Value(c.saved)) << k;
            EXPECT_EQ(runtime_->keyboard().nextkey(), ui::key::kEsc) << k;
        }
        runtime_->keyboard().clear();
    }
}

TEST_F(PhoneTest, TheHelpersAreCalledByNameWithTheirArguments) {
    platform::Procedures& p = runtime_->procedures();
    // The array's length is the number of arguments: `five` gives STRZERO no width and so ten
    // places, while `minus_five` gives it a width of 3.
    const Value five[] = {Value(5)}, minus_five[] = {Value(-5), Value(3)};
    const Value times[] = {Value("23:59:50"), Value("00:00:05")};
    const Value mod[] = {Value(-7), Value(24)};
    EXPECT_EQ(p.call("STRZERO", five), Value("0000000005"));
    EXPECT_EQ(p.call("STRZERO", minus_five), Value("-05"));
    EXPECT_EQ(p.call("ELAPTIME", times), Value("00:00:15"));
    EXPECT_EQ(p.call("MODULUS", mod), Value(17));
    EXPECT_EQ(p.call("TIMESTRING", std::span<const Value>(five, 1)), Value("00:00:05"));
    // Only the first of the two times is passed: 23:59:50 is ten seconds short of the 86400 of a
    // full day.
    EXPECT_EQ(p.call("SECS_GO", std::span<const Value>(times, 1)), Value(86390));
    // These are only checked for being known by name; none of them is run.
    for (const char* name : {"CALENDAR", "APPOINT", "APP_CRE", "APP_PRN", "APP_DELE", "PHONE",
                             "DIAL", "PHONE_SE", "D_F4_KEY", "D_F6_KEY", "D_F7_KEY", "PRINT_ERRO"})
        EXPECT_TRUE(p.exists(name)) << name;
}

}  // namespace
}  // namespace tessaro::utilities
