// The built-in BACKUP, RESTORE and FORMAT: a round trip gives back the same bytes, times and
// permissions; the archive is one ordinary tar file; stopping keeps only whole members; a full
// disk leaves the older archive; RESTORE asks before replacing a newer file and never writes
// outside the drive.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "../io/screen_test_support.h"
#include "platform/commands/archive.h"
#include "platform/commands/commands.h"
#include "platform/commands/tree.h"
#include "platform/tables/dbf_io.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::write_file;

// Takes a built-in's report and answers its questions from a list of keys; says "stop" once it
// has been asked `stop_after` times.
class ScriptedConsole final : public BuiltInConsole {
public:
    // All output lands in one string, so a test can search for a line no matter how many calls a
    // command used to write it.
    void write(std::string_view t) override { text += t; }
    // The count moves only when stop_after is zero or more. With stop_after = 2 the first two
    // polls answer no, and the third and later ones answer yes; 0 stops at the very first poll.
    bool stop_requested() override { return stop_after >= 0 && ++polls > stop_after; }
    // Throws when the keys run out, so an unexpected question ends the test at once instead of
    // hanging it. waits is raised before the throw and therefore also counts the question that
    // found no key.
    int wait_key() override {
        ++waits;
        if (keys.empty()) throw std::runtime_error("the program waited for a key nobody pressed");
        const int k = keys.front();
        keys.pop_front();
        return k;
    }
    std::string text;
    std::deque<int> keys;
    // A negative value means the run is never stopped, and polls then stays at 0.
    int stop_after = -1;
    int polls = 0;
    int waits = 0;
};

// Tar keeps modification times to the second.
long long seconds(fs::file_time_type t) {
    // The epoch of the file clock is left open by the standard, so counts may be below zero. floor
    // takes -1.5 s to -2, the same as a copy kept at -2 s; a plain cast would give -1 and the two
    // would differ.
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The standard fixes the sequence of mt19937, so the same length and seed give the same bytes in
// each run. Each character keeps only the low byte of one generated number, so zero bytes and line
// ends can occur too.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Every file below a directory: relative path -> bytes.
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> out;
    // A directory that is not there counts as empty; without this test the iterator would throw.
    if (!fs::exists(root)) return out;
    // The iterator does not descend into links to directories, but is_regular_file follows links,
    // so a link to a file appears under its own name with the target's bytes. Empty directories
    // leave no trace in the map.
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
    return out;
}

// The member names of a tar file as the system's own tar lists them. Literal quoting keeps a
// UTF-8 name as its bytes whatever the locale: under C, tar writes it as octal escapes.
std::vector<std::string> tar_listing(const fs::path& archive) {
    std::vector<std::string> names;
    // Errors are folded into the output, so a complaint from tar shows up as an extra name in the
    // comparison that fails.
    const std::string cmd = "tar --quoting-style=literal -tf '" + archive.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        names.push_back(s);
    }
    // pclose gives the exit status of the command. A damaged or cut-off archive can still list
    // some names, so the status is checked as well as the names.
    EXPECT_EQ(::pclose(p), 0) << "tar could not read " << archive;
    return names;
}

// Each test has its own tree: src is backed up, floppy holds the archive, dest receives the
// restored files. Since src and dest are separate, a file found in dest can only come from the
// test itself or from a restore.
class BackupRestoreTest : public ::testing::Test {
protected:
    BackupRestoreTest() {
        for (const char* d : {"src", "floppy", "dest"}) fs::create_directories(dir / d);
    }
    // C: is the tree being backed up (or restored to), A: the "floppy".
    std::unique_ptr<testing::Pc> machine(const fs::path& c, const fs::path& a) {
        // No drive but C: and A: is mapped. The refusal cases count on this when they name Q: as a
        // drive that does not exist.
        return std::make_unique<testing::Pc>(pc::DriveMap{{'C', c.string()}, {'A', a.string()}});
    }
    // The path is relative to src and uses forward slashes; parent directories are made first, so
    // a test can name a deep file in one call.
    void put(const std::string& rel, const std::string& bytes) {
        fs::create_directories((dir / "src" / rel).parent_path());
        write_file(dir / "src" / rel, bytes);
    }
    // Seven files, each with its own difficulty: a space in a name, a name outside ASCII, no bytes
    // at all, nested directories, and 3 MB of data. Tests count on the number 7, so a file added
    // here changes their expected values.
    void sample_tree() {
        put("README.TXT", "read me\r\n");
        put("My Letter.doc", "Dear sir,\n");
        put("\xC3\x9Cnicode.txt", "utf-8 name\n");
        put("empty.dat", "");
        put("DOS/UTIL/TOOL.COM", random_bytes(4000, 1));
        put("DOS/UTIL/OLD/big.bin", random_bytes(3 << 20, 2));
        put("WP/DOCS/letter.txt", "a letter\n");
        // Owner read and write only (0600) differs from the mode a new file gets under the usual
        // umask, so a restore that dropped permissions would be noticed.
        fs::permissions(dir / "src" / "README.TXT", fs::perms::owner_read | fs::perms::owner_write);
        // A time 400 days back cannot be mistaken for the moment of the restore, which is what the
        // file would carry if its time were not set.
        fs::last_write_time(dir / "src" / "WP/DOCS/letter.txt",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    // The machine lives for this one call. Nothing passes from a backup to a later restore except
    // what lies in the floppy directory.
    BuiltInOutcome backup(const std::string& args, ScriptedConsole& console) {
        auto pc = machine(dir / "src", dir / "floppy");
        return backup_command(pc->machine->dos, args, console);
    }
    BuiltInOutcome restore(const std::string& args, ScriptedConsole& console) {
        auto pc = machine(dir / "dest", dir / "floppy");
        return restore_command(pc->machine->dos, args, console);
    }
    // Members are built before the constructor body runs, so the body can already create
    // directories in it.
    test_support::TempDir dir{"tessaro-backup"};
};

TEST_F(BackupRestoreTest, ARoundTripGivesBackTheSameBytesTimesAndPermissions) {
    sample_tree();
    ScriptedConsole out;
    const BuiltInOutcome b = backup("C:\\*.* A: /S", out);
    EXPECT_EQ(b.exit_status, 0) << out.text;
    EXPECT_EQ(b.files, 7u);
    EXPECT_NE(out.text.find("\\DOS\\UTIL\\TOOL.COM"), std::string::npos);
    EXPECT_NE(out.text.find("\\My Letter.doc"), std::string::npos);
    // The two UTF-8 bytes C3 9C of the name become the single byte 9A on the screen. The hex
    // escape ends by itself at the n, which is no hex digit.
    EXPECT_NE(out.text.find("\\\x9Anicode.txt"), std::string::npos);  // shown through CP437
    EXPECT_NE(out.text.find("7 files ("), std::string::npos);
    EXPECT_NE(out.text.find("backed up to A:\\BACKUP.TAR"), std::string::npos);

    const auto listed = tar_listing(dir / "floppy" / "BACKUP.TAR");
    // Compared as sets, because the order in which a directory is walked is not part of what this
    // test requires.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"README.TXT", "My Letter.doc", "\xC3\x9Cnicode.txt", "empty.dat",
                                     "DOS/UTIL/TOOL.COM", "DOS/UTIL/OLD/big.bin", "WP/DOCS/letter.txt"}));
    // Counts the entries of the floppy directory: the archive must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "floppy"), fs::directory_iterator()), 1)
        << "no temporary file is left beside the archive";

    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    EXPECT_EQ(r.exit_status, 0) << in.text;
    EXPECT_EQ(r.files, 7u);
    // Both maps are compared whole, so a missing file, an extra file and a changed byte all fail
    // here.
    EXPECT_EQ(files_below(dir / "dest"), files_below(dir / "src"));
    for (const char* rel : {"README.TXT", "WP/DOCS/letter.txt", "DOS/UTIL/OLD/big.bin"}) {
        EXPECT_EQ(seconds(fs::last_write_time(dir / "dest" / rel)), seconds(fs::last_write_time(dir / "src" / rel))) << rel;
        EXPECT_EQ(fs::status(dir / "dest" / rel).permissions(), fs::status(dir / "src" / rel).permissions()) << rel;
    }
}

// Without libarchive (absent, or a library that is not it) each program names what it needs
// and touches nothing; with it a later run works.
TEST_F(BackupRestoreTest, WithoutTheLibraryEachProgramSaysWhatItNeedsAndWritesNothing) {
    sample_tree();
    {
        ScriptedConsole out;
        ASSERT_EQ(backup("C:\\*.* A: /S", out).exit_status, 0) << out.text;
    }
    // The archive's bytes are kept so that the runs without the library can be held against them.
    const std::string archived = slurp(dir / "floppy" / "BACKUP.TAR");
    struct Case {
        const char* library;
        const char* reason;  // in what the program says after the first line
    };
    for (const Case& c : {Case{"libarchive-absent.so.13", "libarchive-absent.so.13"},
                          Case{"libm.so.6", "libm.so.6 has no function archive_"}}) {
        SCOPED_TRACE(c.library);
        // The source now differs from what was archived, so a backup that did rewrite the archive
        // would not produce the same bytes by chance.
        put("NEW.TXT", "not backed up");
        auto from = machine(dir / "src", dir / "floppy");
        ScriptedConsole b;
        EXPECT_EQ(backup_command(from->machine->dos, "C:\\*.* A: /S", b, c.library).exit_status, 2);
        // rfind with start 0 can match only at position 0, so this asks whether the text begins
        // with the line.
        EXPECT_EQ(b.text.rfind("BACKUP needs libarchive (the libarchive13 package)\r\n", 0), 0u) << b.text;
        EXPECT_NE(b.text.find(c.reason), std::string::npos) << b.text;
        EXPECT_EQ(slurp(dir / "floppy" / "BACKUP.TAR"), archived);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "floppy"), fs::directory_iterator()), 1);

        auto to = machine(dir / "dest", dir / "floppy");
        ScriptedConsole r;
        EXPECT_EQ(restore_command(to->machine->dos, "A: C:\\ /S", r, c.library).exit_status, 2);
        EXPECT_EQ(r.text.rfind("RESTORE needs libarchive (the libarchive13 package)\r\n", 0), 0u) << r.text;
        EXPECT_TRUE(files_below(dir / "dest").empty());
    }
    ScriptedConsole in;
    EXPECT_EQ(restore("A: C:\\ /S", in).exit_status, 0) << in.text;
    // Seven and not eight: NEW.TXT was added after the only backup that succeeded.
    EXPECT_EQ(files_below(dir / "dest").size(), 7u);
}

// The first two fields are the parameter strings of the two commands, run one after the other.
// restored lists what must then be in dest, as host paths relative to the drive's root.
struct Selection {
    const char* backup;
    const char* restore;
    std::set<std::string> restored;
};

// GoogleTest finds PrintTo through the namespace of the type. Without it a failing case would be
// shown as the raw bytes of the struct, pointers included.
void PrintTo(const Selection& s, std::ostream* os) { *os << s.backup << " / " << s.restore; }

class BackupRestoreSelection : public BackupRestoreTest, public ::testing::WithParamInterface<Selection> {};

TEST_P(BackupRestoreSelection, TheMaskAndTheSwitchChooseTheFiles) {
    // Three files at the root, two in DOS and one below that, so each case shows both what the
    // mask selects and how deep the switch reaches. b.txt in small letters must still match *.TXT.
    put("A.TXT", "a");
    put("b.txt", "b");
    put("C.DOC", "c");
    put("DOS/D.TXT", "d");
    put("DOS/E.COM", "e");
    put("DOS/UTIL/F.TXT", "f");
    ScriptedConsole out, in;
    ASSERT_EQ(backup(GetParam().backup, out).exit_status, 0) << out.text;
    restore(GetParam().restore, in);
    std::set<std::string> got;
    for (const auto& [rel, bytes] : files_below(dir / "dest")) got.insert(rel);
    EXPECT_EQ(got, GetParam().restored) << in.text;
}

// Paths stay relative to the drive's root: backing up C:\DOS gives back DOS/D.TXT, not D.TXT. A
// directory without a mask means all files in it. In the fifth case the archive holds the whole
// tree, and it is RESTORE without /S that leaves out DOS. In the last, C:\DOS\UTIL without /S
// takes only the files directly in UTIL.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BackupRestoreSelection,
    ::testing::Values(
        Selection{"C:\\*.TXT A:", "A: C:\\ /S", {"A.TXT", "b.txt"}},
        Selection{"C:\\*.TXT A: /S", "A: C:\\ /S", {"A.TXT", "b.txt", "DOS/D.TXT", "DOS/UTIL/F.TXT"}},
        Selection{"C:\\DOS A: /S", "A: C:\\ /S", {"DOS/D.TXT", "DOS/E.COM", "DOS/UTIL/F.TXT"}},
        Selection{"c:\\dos\\e.com A:", "A: C:\\ /S", {"DOS/E.COM"}},
        Selection{"C:\\*.* A:/S", "A: C:\\", {"A.TXT", "b.txt", "C.DOC"}},
        Selection{"C:\\*.* A: /S", "A: C:\\DOS\\*.TXT /S", {"DOS/D.TXT", "DOS/UTIL/F.TXT"}},
        Selection{"C:\\*.* A: /S", "A: c:\\dos\\util", {"DOS/UTIL/F.TXT"}}));

TEST_F(BackupRestoreTest, StoppingKeepsOnlyWholeMembers) {
    put("A.TXT", "first");
    put("B.TXT", "second");
    // 4 MB make 64 pieces of 64 KB, so a stop after 13 polls falls far from the end of this file,
    // with both small files already complete.
    put("BIG/big.bin", random_bytes(4 << 20, 3));
    ScriptedConsole out;
    // Asked once per file and once per 64 KB: the stop comes in the middle of big.bin.
    out.stop_after = 3 + 10;
    const BuiltInOutcome b = backup("C:\\*.* A: /S", out);
    EXPECT_TRUE(b.stopped);
    EXPECT_EQ(b.files, 2u);
    EXPECT_NE(out.text.find("Stopped. 2 files"), std::string::npos) << out.text;
    // Compared as a list, so order counts too. A piece of big.bin left in the archive would add a
    // name or make tar fail.
    EXPECT_EQ(tar_listing(dir / "floppy" / "BACKUP.TAR"), (std::vector<std::string>{"A.TXT", "B.TXT"}));

    ScriptedConsole in;
    EXPECT_EQ(restore("A: C:\\ /S", in).files, 2u);
    EXPECT_EQ(slurp(dir / "dest" / "B.TXT"), "second");
    // Not even the directory is made for a member that never got into the archive.
    EXPECT_FALSE(fs::exists(dir / "dest" / "BIG"));
}

TEST_F(BackupRestoreTest, StoppingBeforeAnyFileLeavesTheOlderArchive) {
    put("A.TXT", "a");
    // Plain text is enough here, since the test only asks whether these bytes are still there
    // afterwards.
    write_file(dir / "floppy" / "BACKUP.TAR", "the older archive");
    ScriptedConsole out;
    // The very first poll already says stop, so no member can have been completed.
    out.stop_after = 0;
    const BuiltInOutcome b = backup("C:\\*.* A:", out);
    EXPECT_TRUE(b.stopped);
    EXPECT_EQ(slurp(dir / "floppy" / "BACKUP.TAR"), "the older archive");
}

TEST_F(BackupRestoreTest, AFullDiskLeavesTheOlderArchiveAndNoTemporaryFile) {
    const fs::path mnt = dir / "floppy";
    // A tiny file system stands in for a full disk. Mounting one needs privileges, so the test is
    // skipped where that fails.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    struct Unmount {
        fs::path p;
        // Runs on each way out of the test, and before the fixture's own directory goes. A lazy
        // unmount succeeds even if something still has a file open there.
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};
    // Written after the mount, because the mount hides whatever the directory held before.
    write_file(mnt / "BACKUP.TAR", "the older archive");
    put("SMALL.TXT", "small");
    // 1 MB cannot fit into 256 KB, and random bytes would not shrink even if they were compressed.
    put("LARGE.BIN", random_bytes(1 << 20, 4));
    ScriptedConsole out;
    const BuiltInOutcome b = backup("C:\\*.* A:", out);
    EXPECT_EQ(b.exit_status, 2);
    EXPECT_NE(out.text.find("Disk full"), std::string::npos) << out.text;
    EXPECT_EQ(slurp(mnt / "BACKUP.TAR"), "the older archive");
    EXPECT_EQ(std::distance(fs::directory_iterator(mnt), fs::directory_iterator()), 1);
}

TEST_F(BackupRestoreTest, RestoreAsksBeforeReplacingANewerFile) {
    put("NEWER.TXT", "archived newer");
    put("OLDER.TXT", "archived older");
    ScriptedConsole out;
    ASSERT_EQ(backup("C:\\*.* A:", out).exit_status, 0);
    // The archive keeps this time to the second. The hour added or taken off below is far larger
    // than the lost fraction, so which copy is newer is never in doubt.
    const auto stamp = fs::last_write_time(dir / "src" / "NEWER.TXT");
    // Puts both files back to their starting state before each run, since the run before may have
    // replaced them.
    auto prepare = [&] {
        write_file(dir / "dest" / "NEWER.TXT", "edited since");
        fs::last_write_time(dir / "dest" / "NEWER.TXT", stamp + std::chrono::hours(1));
        write_file(dir / "dest" / "OLDER.TXT", "stale");
        fs::last_write_time(dir / "dest" / "OLDER.TXT", stamp - std::chrono::hours(1));
    };

    prepare();
    ScriptedConsole no;
    no.keys = {'x', 'n'};  // a key that is no answer is passed over
    restore("A: C:\\", no);
    EXPECT_EQ(no.waits, 2);
    EXPECT_NE(no.text.find("\\NEWER.TXT is newer than the backup copy. Replace it (Y/N)? N"),
              std::string::npos) << no.text;
    EXPECT_EQ(slurp(dir / "dest" / "NEWER.TXT"), "edited since");
    // OLDER.TXT was replaced without a question: both keys were spent on NEWER.TXT, and a third
    // wait would have thrown.
    EXPECT_EQ(slurp(dir / "dest" / "OLDER.TXT"), "archived older");

    prepare();
    ScriptedConsole yes;
    yes.keys = {'Y'};
    restore("A: C:\\", yes);
    EXPECT_EQ(slurp(dir / "dest" / "NEWER.TXT"), "archived newer");

    prepare();
    ScriptedConsole esc;
    esc.keys = {27};
    EXPECT_TRUE(restore("A: C:\\", esc).stopped);
    EXPECT_EQ(slurp(dir / "dest" / "NEWER.TXT"), "edited since");
    // Esc ends the whole run, unlike N, which passes over one file. That OLDER.TXT is still stale
    // shows this only because NEWER.TXT is reached first.
    EXPECT_EQ(slurp(dir / "dest" / "OLDER.TXT"), "stale");
}

// A tar file with members the run must refuse beside one it must restore.
void write_hostile_archive(const fs::path& path) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    // ASSERT macros return from the function they stand in, which must be void. After a failure
    // here the calling test goes on.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    auto add = [&](const char* name, unsigned type, const std::string& data, const char* link = nullptr) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, 0644);
        // The size in the header must match the data that follows. Links and directories carry no
        // data, so theirs is 0.
        archive_entry_set_size(e, type == AE_IFREG ? static_cast<la_int64_t>(data.size()) : 0);
        if (link) archive_entry_set_symlink(e, link);
        archive_write_header(a, e);
        if (type == AE_IFREG) archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    };
    add("../evil.txt", AE_IFREG, "out of the drive");
    add("/abs.txt", AE_IFREG, "absolute");
    // Starts with a harmless name: sub goes down one level, the two dots pairs go up two, and the
    // file would end one level above the root.
    add("sub/../../x.txt", AE_IFREG, "climbs out");
    // On the host a backslash is an ordinary character in a name, but to a DOS program it
    // separates directories, so the same name would mean two different places.
    add("back\\slash.txt", AE_IFREG, "a backslash");
    add("link", AE_IFLNK, "", "/etc/passwd");
    add("sub/", AE_IFDIR, "");
    // The leading ./ is legal in tar and must not keep a good member from being restored; it lands
    // at sub/good.txt.
    add("./sub/good.txt", AE_IFREG, "restored");
    archive_write_close(a);
    archive_write_free(a);
}

TEST_F(BackupRestoreTest, RestoreWritesNothingOutsideTheDriveAndOnlyPlainFiles) {
    // C: is put one level down, so that a member climbing out with .. would land in dest, where
    // files_below can see it.
    fs::create_directories(dir / "dest" / "inner");
    write_hostile_archive(dir / "floppy" / "BACKUP.TAR");
    auto pc = std::make_unique<testing::Pc>(
        pc::DriveMap{{'C', (dir / "dest" / "inner").string()}, {'A', (dir / "floppy").string()}});
    ScriptedConsole in;
    const BuiltInOutcome r = restore_command(pc->machine->dos, "A: C:\\ /S", in);
    EXPECT_EQ(r.files, 1u) << in.text;
    // Seven members: five refused, one file restored, and the directory sub/ counted neither as a
    // file nor as a failure.
    EXPECT_EQ(r.failed, 5u);
    EXPECT_EQ(files_below(dir / "dest"), (std::map<std::string, std::string>{{"inner/sub/good.txt", "restored"}}));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

// backup chooses the program: true for BACKUP, false for RESTORE. message need only occur
// somewhere in the output.
struct Refusal {
    bool backup;
    const char* arguments;
    const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << (r.backup ? "BACKUP " : "RESTORE ") << r.arguments; }

class BackupRestoreRefusal : public BackupRestoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BackupRestoreRefusal, BadParametersAreReportedAndNothingIsWritten) {
    put("A.TXT", "a");
    ScriptedConsole c;
    const BuiltInOutcome o = GetParam().backup ? backup(GetParam().arguments, c) : restore(GetParam().arguments, c);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_NE(c.text.find(GetParam().message), std::string::npos) << c.text;
    // Holds for RESTORE too, because no case puts an archive on the floppy. The last case of the
    // table depends on exactly that.
    EXPECT_TRUE(fs::is_empty(dir / "floppy"));
    EXPECT_TRUE(fs::is_empty(dir / "dest"));
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, BackupRestoreRefusal,
    ::testing::Values(Refusal{true, "", "Required parameter missing"},
                      Refusal{true, "C:\\*.*", "Required parameter missing"},
                      Refusal{true, "C:\\*.* A: /X", "Invalid switch - /X"},
                      Refusal{true, "C:\\*.* A: B:", "Too many parameters - B:"},
                      Refusal{true, "C:\\*.* C:\\", "Source and target drives are the same"},
                      Refusal{true, "C:\\*.* Q:", "Invalid target - Q:"},
                      Refusal{true, "C:\\NOWHERE\\*.* A:", "Invalid path"},
                      Refusal{false, "Q: C:\\", "Invalid source - Q:"},
                      Refusal{false, "A: C:\\", "No backup archive A:\\BACKUP.TAR found"}));

// A member of a tar file a test writes itself.
struct Member {
    std::string name;
    // The fields have defaults, so a test can write {"top.txt"} for an empty regular file dated
    // now.
    unsigned type = AE_IFREG;
    std::string data = {};
    std::string link = {};  // a symbolic link's target, or the member a hard link names
    std::time_t mtime = 0;  // 0: now
    // A hard link keeps the regular file type, so this flag is what tells it from a file with
    // data.
    bool hard = false;
};

void write_archive(const fs::path& path, const std::vector<Member>& members) {
    archive* a = archive_write_new();
    archive_write_set_format_gnutar(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.type);
        archive_entry_set_perm(e, m.type == AE_IFLNK ? 0777 : 0644);
        archive_entry_set_mtime(e, m.mtime ? m.mtime : std::time(nullptr), 0);
        // Only a regular file that is not a hard link gets a size and data; for other members the
        // data field is ignored. Tests use this to fill both data and link and let the type
        // decide.
        const bool data = m.type == AE_IFREG && !m.hard;
        archive_entry_set_size(e, data ? static_cast<la_int64_t>(m.data.size()) : 0);
        if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
        if (m.hard) archive_entry_set_hardlink(e, m.link.c_str());
        archive_write_header(a, e);
        if (data) archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The members of a tar file: name -> type and link target.
std::map<std::string, std::pair<unsigned, std::string>> archive_members(const fs::path& path) {
    // An archive that cannot be opened gives an empty map, which then fails the caller's
    // comparison. If a name occurs twice, the later member wins.
    std::map<std::string, std::pair<unsigned, std::string>> out;
    archive* a = archive_read_new();
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            // Null for anything but a symbolic link; it is turned into an empty string for the
            // map.
            const char* link = archive_entry_symlink(e);
            out[archive_entry_pathname(e)] = {archive_entry_filetype(e), link ? link : ""};
        }
    }
    archive_read_free(a);
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// "\DATA\plink\victim" for "DATA/plink/victim".
std::string dos_shown(std::string member) {
    std::replace(member.begin(), member.end(), '/', '\\');
    return "\\" + member;
}

// Sets access and modification time to that many seconds ago. Links are not followed, so a link's
// own time changes and its target's does not.
void set_age(const fs::path& p, int seconds) {
    const timespec t{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class RestoreThroughALink : public BackupRestoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoreThroughALink, NothingIsWrittenThroughALinkInTheTreeAndTheRestIsRestored) {
    // C:\DATA\plink leads out of the drive; C:\DATA\inlink to another directory of it.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(dir / "dest" / "DATA");
    fs::create_directories(dir / "dest" / "OTHER");
    write_file(outside / "victim", "precious");
    write_file(dir / "dest" / "OTHER" / "victim", "precious");
    fs::create_directory_symlink(outside, dir / "dest" / "DATA" / "plink");
    // A relative target is resolved from the directory that holds the link, so ../OTHER seen from
    // DATA is the drive's own OTHER.
    fs::create_directory_symlink("../OTHER", dir / "dest" / "DATA" / "inlink");
    // The member is dated an hour ahead, so it is newer than either victim and no question about a
    // newer file can arise. Only the link is left as a reason to refuse it.
    const std::time_t later = std::time(nullptr) + 3600;
    // The member to be refused comes first; the good one after it shows that a refusal does not
    // end the run.
    write_archive(dir / "floppy" / "BACKUP.TAR",
                  {{GetParam(), AE_IFREG, "planted", "", later}, {"DATA/good.txt", AE_IFREG, "restored"}});

    ScriptedConsole in;  // no keys: a question would fail the test
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    EXPECT_EQ(slurp(outside / "victim"), "precious");
    EXPECT_EQ(slurp(dir / "dest" / "OTHER" / "victim"), "precious");
    // For the member under plink/new this also shows that no directory was created on the far side
    // of the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dest" / "OTHER"), fs::directory_iterator()), 1);
    EXPECT_EQ(slurp(dir / "dest" / "DATA" / "good.txt"), "restored");
    EXPECT_EQ(r.files, 1u) << in.text;
    EXPECT_EQ(r.failed, 1u) << in.text;
    // Named once, on a line that says why.
    const std::string shown = dos_shown(GetParam());
    EXPECT_EQ(occurrences(in.text, shown), 1u) << in.text;
    EXPECT_NE(in.text.find(shown + "  not restored: "), std::string::npos) << in.text;
    // The search heeds case and fits both plink and inlink. For data/PLINK/victim the reason must
    // therefore give the link's name as it stands on disk, not as the archive spells it.
    EXPECT_NE(in.text.find("link is a symbolic link\r\n"), std::string::npos) << in.text;
}

INSTANTIATE_TEST_SUITE_P(Members, RestoreThroughALink,
                         ::testing::Values("DATA/plink/victim", "data/PLINK/victim", "DATA/plink/new/victim",
                                           "DATA/inlink/victim", "Data/InLink/victim"));

TEST_F(BackupRestoreTest, ALinkFromTheArchiveIsMadeAsALinkAndNothingIsWrittenThroughIt) {
    fs::create_directories(dir / "outside");
    // Order matters: DATA/in is made as a link first, and the next member then names a path
    // through it. Of the six members, ok.txt and the link in are restored and the other four
    // refused.
    write_archive(dir / "floppy" / "BACKUP.TAR",
                  {{"DATA/sub/ok.txt", AE_IFREG, "restored"},
                   {"DATA/in", AE_IFLNK, "", "sub"},
                   {"DATA/in/f.txt", AE_IFREG, "through the link"},
                   {"DATA/up", AE_IFLNK, "", "../../outside"},
                   {"DATA/abs", AE_IFLNK, "", "/etc"},
                   {"DATA/hard", AE_IFREG, "", "DATA/sub/ok.txt", 0, true}});
    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    const fs::path data = dir / "dest" / "DATA";
    ASSERT_TRUE(fs::is_symlink(data / "in")) << in.text;
    EXPECT_EQ(fs::read_symlink(data / "in"), "sub");
    EXPECT_EQ(files_below(data / "sub"), (std::map<std::string, std::string>{{"ok.txt", "restored"}}));
    // symlink_status looks at the link itself. A plain exists follows it, so a dangling link would
    // pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "up")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "abs")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "hard"))) << "a hard link is not restored as an empty file";
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(r.files, 2u) << in.text;
    EXPECT_EQ(r.failed, 4u) << in.text;
    for (const char* line : {"\\DATA\\in\\f.txt  not restored: \\DATA\\in is a symbolic link\r\n",
                             "\\DATA\\up  not restored: the link points outside the drive\r\n",
                             "\\DATA\\abs  not restored: the link points outside the drive\r\n",
                             "\\DATA\\hard  not restored: a hard link to another member\r\n"})
        EXPECT_EQ(occurrences(in.text, line), 1u) << line << "\n" << in.text;
}

struct LinkTarget {
    const char* member;
    // Targets need not exist; the cases are about where a target points, not what is there.
    const char* target;  // "@" stands for the drive's root as a host path
    bool made;
};

void PrintTo(const LinkTarget& t, std::ostream* os) { *os << t.member << " -> " << t.target; }

class RestoreLinkTarget : public BackupRestoreTest, public ::testing::WithParamInterface<LinkTarget> {};

TEST_P(RestoreLinkTarget, ALinkIsMadeOnlyWhenItPointsInsideTheDrive) {
    std::string target = GetParam().target;
    if (target[0] == '@') target = (dir / "dest").string() + target.substr(1);
    write_archive(dir / "floppy" / "BACKUP.TAR", {{GetParam().member, AE_IFLNK, "", target}});
    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    const fs::path made = dir / "dest" / GetParam().member;
    if (GetParam().made) {
        ASSERT_TRUE(fs::is_symlink(made)) << in.text;
        // The link's text must be kept as archived, so ./x/../y is not shortened to y.
        EXPECT_EQ(fs::read_symlink(made).string(), target);
        EXPECT_EQ(r.files, 1u);
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
        EXPECT_NE(in.text.find(dos_shown(GetParam().member) + "  not restored: the link points outside the drive"),
                  std::string::npos) << in.text;
        EXPECT_EQ(r.failed, 1u);
    }
}

// Each target is followed from the link's own directory. SUB/l starts one level down: a/../../../x
// goes to level 2, then 1, 0 and above the root, so it is refused. A/B/l with ../../x ends exactly
// at the root and is made. @x gives a neighbour whose path merely begins with the same text as the
// drive's root, so comparing the bare prefix would not do.
INSTANTIATE_TEST_SUITE_P(Targets, RestoreLinkTarget,
                         ::testing::Values(LinkTarget{"l", "x.txt", true}, LinkTarget{"SUB/l", "../x.txt", true},
                                           LinkTarget{"A/B/l", "../../x", true}, LinkTarget{"l", "./x/../y", true},
                                           LinkTarget{"l", "@/SUB/x", true}, LinkTarget{"l", "../x", false},
                                           LinkTarget{"SUB/l", "../../x", false},
                                           LinkTarget{"SUB/l", "a/../../../x", false},
                                           LinkTarget{"l", "/etc/passwd", false}, LinkTarget{"l", "@/../x", false},
                                           LinkTarget{"l", "@x", false}));

struct Occupied {
    const char* there;  // "file", "link" (to a file outside the drive) or "directory"
    unsigned member_type;
    const char* reason;
};

void PrintTo(const Occupied& o, std::ostream* os) { *os << o.there << " / " << o.member_type; }

class RestoreOverAnotherKind : public BackupRestoreTest, public ::testing::WithParamInterface<Occupied> {};

TEST_P(RestoreOverAnotherKind, WhatIsThereIsKeptAndTheLineSaysWhatItIs) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    write_file(outside / "victim", "precious");
    const fs::path x = dir / "dest" / "X";
    const std::string there = GetParam().there;
    if (there == "file") write_file(x, "mine");
    if (there == "link") fs::create_symlink(outside / "victim", x);
    if (there == "directory") fs::create_directories(x);
    // Text and link target are both given, and write_archive uses the one that fits the type. The
    // later date rules out a refusal or question for being older.
    write_archive(dir / "floppy" / "BACKUP.TAR",
                  {{"X", GetParam().member_type, "planted", "elsewhere", std::time(nullptr) + 3600}});
    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\", in);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_NE(in.text.find(std::string("\\X  not restored: ") + GetParam().reason + "\r\n"), std::string::npos)
        << in.text;
    EXPECT_EQ(slurp(outside / "victim"), "precious");
    if (there == "file") {
        EXPECT_EQ(slurp(x), "mine");
    } else if (there == "link") {
        EXPECT_EQ(fs::read_symlink(x), outside / "victim");
    } else {
        EXPECT_TRUE(fs::is_empty(x));
    }
}

// A link over a link is not among these cases, because there the older link is replaced; a
// separate test covers it.
INSTANTIATE_TEST_SUITE_P(Kinds, RestoreOverAnotherKind,
                         ::testing::Values(Occupied{"link", AE_IFREG, "a symbolic link is there"},
                                           Occupied{"directory", AE_IFREG, "a directory is there"},
                                           Occupied{"directory", AE_IFLNK, "a directory is there"},
                                           Occupied{"file", AE_IFLNK, "a file is there"}));

TEST_F(BackupRestoreTest, LinksGoInAsLinksAndOtherSpecialFilesAreNamedAndPassedOver) {
    put("a.txt", "a");
    put("DOS/X.TXT", "x");
    fs::create_symlink("a.txt", dir / "src" / "rel");
    fs::create_directory_symlink("DOS", dir / "src" / "dirlink");
    fs::create_symlink("nowhere", dir / "src" / "dangling");
    // Opening a named pipe for reading waits for a writer, so a backup that tried to read this one
    // would hang.
    ASSERT_EQ(::mkfifo((dir / "src" / "pipe").c_str(), 0644), 0);
    ScriptedConsole out;
    const BuiltInOutcome b = backup("C:\\*.* A: /S", out);
    EXPECT_EQ(b.exit_status, 0) << out.text;
    // Two regular files and three links, the dangling one included. The pipe counts as skipped and
    // leaves the exit status at 0.
    EXPECT_EQ(b.files, 5u);
    EXPECT_EQ(b.skipped, 1u);
    EXPECT_NE(out.text.find("\\pipe  skipped: a named pipe\r\n"), std::string::npos) << out.text;
    // The two bytes are the contents of a.txt and X.TXT; the links add nothing to the sum.
    EXPECT_NE(out.text.find("5 files (2 bytes) backed up"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("1 special file skipped."), std::string::npos) << out.text;
    using Kind = std::pair<unsigned, std::string>;
    EXPECT_EQ(archive_members(dir / "floppy" / "BACKUP.TAR"),
              (std::map<std::string, Kind>{{"a.txt", {AE_IFREG, ""}},
                                           {"DOS/X.TXT", {AE_IFREG, ""}},
                                           {"rel", {AE_IFLNK, "a.txt"}},
                                           {"dirlink", {AE_IFLNK, "DOS"}},
                                           {"dangling", {AE_IFLNK, "nowhere"}}}));

    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    EXPECT_EQ(r.files, 5u) << in.text;
    EXPECT_EQ(fs::read_symlink(dir / "dest" / "rel"), "a.txt");
    EXPECT_EQ(fs::read_symlink(dir / "dest" / "dirlink"), "DOS");
    EXPECT_EQ(fs::read_symlink(dir / "dest" / "dangling"), "nowhere");
    EXPECT_EQ(slurp(dir / "dest" / "rel"), "a");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dest" / "pipe")));
}

TEST_F(BackupRestoreTest, ALinkReplacesAnOlderLinkAndIsNeverFollowed) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    write_file(outside / "victim", "precious");
    fs::create_symlink(outside / "victim", dir / "dest" / "L");
    // Makes the link two hours old, so the member dated now is the newer one and no question is
    // asked.
    set_age(dir / "dest" / "L", 7200);
    write_archive(dir / "floppy" / "BACKUP.TAR", {{"L", AE_IFLNK, "", "inside.txt"}});
    ScriptedConsole in;
    EXPECT_EQ(restore("A: C:\\", in).files, 1u) << in.text;
    EXPECT_EQ(fs::read_symlink(dir / "dest" / "L"), "inside.txt");
    EXPECT_EQ(slurp(outside / "victim"), "precious");
    // One entry, the link itself: neither its target inside.txt nor a temporary name may have been
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dest"), fs::directory_iterator()), 1);
}

TEST_F(BackupRestoreTest, ManyReplacementsAndANameTwiceAllEndInPlaceWithNoTemporaryLeft) {
    std::vector<Member> members;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        write_file(dir / "dest" / name, "old");
        // The old files must be older than the members, or each of them would raise a question
        // that has no key to answer it.
        set_age(dir / "dest" / name, 7200);
        members.push_back({name, AE_IFREG, "new " + std::to_string(i)});
    }
    // A second member for a name already replaced in this run. The later one must win, so 301
    // members are counted as restored but 300 files remain.
    members.push_back({"F7.TXT", AE_IFREG, "newer still"});
    write_archive(dir / "floppy" / "BACKUP.TAR", members);
    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\", in);
    EXPECT_EQ(r.exit_status, 0) << in.text;
    EXPECT_EQ(r.files, 301u);
    const auto files = files_below(dir / "dest");
    EXPECT_EQ(files.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        EXPECT_EQ(files.at(name), i == 7 ? "newer still" : "new " + std::to_string(i)) << name;
    }
}

TEST_F(BackupRestoreTest, ARestoreToAReadOnlyTargetNamesEachFileOnceWithTheReason) {
    put("A.TXT", "a");
    put("SUB/B.TXT", "b");
    ScriptedConsole out;
    ASSERT_EQ(backup("C:\\*.* A: /S", out).exit_status, 0);
    const fs::path dest = dir / "dest";
    struct Unmount {
        fs::path p;
        // Stays false on the path without root, where nothing is mounted and there is nothing to
        // undo.
        bool mounted = false;
        ~Unmount() {
            if (mounted) ::umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{dest};
    // Permission bits do not hold root back, so root needs a file system mounted read-only. An
    // ordinary user cannot mount, but is stopped by a directory without write permission.
    if (::geteuid() == 0) {
        if (::mount("tmpfs", dest.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        unmount.mounted = true;
    } else {
        fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ScriptedConsole in;
    const BuiltInOutcome r = restore("A: C:\\ /S", in);
    EXPECT_EQ(r.files, 0u);
    EXPECT_EQ(r.failed, 2u) << in.text;
    for (const char* name : {"\\A.TXT", "\\SUB\\B.TXT"}) {
        EXPECT_EQ(occurrences(in.text, name), 1u) << in.text;
        // Two blanks separate the name from the reason, so this asks that something follows on the
        // same line.
        EXPECT_NE(in.text.find(std::string(name) + "  "), std::string::npos) << in.text;
    }
    EXPECT_NE(in.text.find(::geteuid() == 0 ? "Read-only file system" : "Permission denied"), std::string::npos)
        << in.text;
}

TEST_F(BackupRestoreTest, BackupNeverArchivesTheTemporaryFilesOfEitherProgram) {
    put("A.TXT", "a");
    put(".RESTORE.TMP.Ab12Cd", "half a restored file");
    put("SUB/.BACKUP.TAR.Xy12Zz", "half an archive");
    // Has the prefix but five characters after it. The names passed over end in exactly six
    // letters or digits, so this one counts as the user's file and is archived.
    put("SUB/.RESTORE.TMP.notes", "a file of the user's");
    ScriptedConsole out;
    EXPECT_EQ(backup("C:\\*.* A: /S", out).exit_status, 0) << out.text;
    const auto listed = tar_listing(dir / "floppy" / "BACKUP.TAR");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"A.TXT", "SUB/.RESTORE.TMP.notes"}));
    EXPECT_EQ(out.text.find("Ab12Cd"), std::string::npos) << out.text;
}

struct Leftover {
    const char* suffix;  // after the program's own prefix
    int age_seconds;
    bool locked;
    // What is expected of the run: true if the file must be gone afterwards.
    bool removed;
};

void PrintTo(const Leftover& l, std::ostream* os) {
    *os << l.suffix << " " << l.age_seconds << "s" << (l.locked ? " locked" : "");
}

// A file goes only if three things hold together: six letters or digits after the prefix, an age
// beyond some limit between 5 and 120 seconds, and no lock held on it. Each row that keeps the
// file breaks just one of them.
const Leftover kLeftovers[] = {
    {"Ab12Cd", 120, false, true},    // a killed run's
    {"Ab12Cd", 5, false, false},     // a live run may have made it a moment ago
    {"Ab12Cd", 120, true, false},    // a live run holds it
    {"notes", 120, false, false},    // not a name of ours
    {"Ab12Cd.txt", 120, false, false},
    {"Ab-2Cd", 120, false, false},
};

// The bool chooses the program: true for BACKUP, false for RESTORE.
class Leftovers : public BackupRestoreTest, public ::testing::WithParamInterface<std::tuple<bool, Leftover>> {};

TEST_P(Leftovers, AKilledRunsTemporaryFilesGoAtTheNextRunToThatPlace) {
    const auto& [backing_up, l] = GetParam();
    const std::string name = std::string(backing_up ? ".BACKUP.TAR." : ".RESTORE.TMP.") + l.suffix;
    std::vector<fs::path> places;
    if (backing_up) {
        places = {dir / "floppy" / name};
    } else {
        write_archive(dir / "floppy" / "BACKUP.TAR", {{"top.txt"}, {"SUB/new.txt"}});
        fs::create_directories(dir / "dest" / "SUB");
        // RESTORE is expected to clean each directory it writes to, so a leftover lies both at the
        // root and in SUB, and the archive has a member for each.
        places = {dir / "dest" / name, dir / "dest" / "SUB" / name};
    }
    std::vector<int> held;
    for (const auto& p : places) {
        write_file(p, "left over");
        if (l.locked) {
            // The descriptor stays open through the run, since closing it would give up the lock.
            // The command runs in this same process, so the case works only if a lock belongs to
            // the open file and not to the process.
            const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_TRUE(take_lock(fd, LockRegion::InUse, LockMode::Exclusive, false));
            held.push_back(fd);
        }
        // Comes last, because writing the file sets its time to now.
        set_age(p, l.age_seconds);
    }
    put("A.TXT", "a");
    ScriptedConsole c;
    const BuiltInOutcome o = backing_up ? backup("C:\\*.* A:", c) : restore("A: C:\\ /S", c);
    EXPECT_EQ(o.exit_status, 0) << c.text;
    for (const auto& p : places) EXPECT_EQ(fs::exists(p), !l.removed) << p;
    for (int fd : held) ::close(fd);
}

// Two programs times six rows gives twelve cases.
INSTANTIATE_TEST_SUITE_P(Names, Leftovers, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kLeftovers)));

TEST(FormatCommand, FormatsNothingAndSaysWhatTheDriveIs) {
    test_support::TempDir floppy{"tessaro-floppy"};
    write_file(floppy / "KEEP.TXT", "precious");
    testing::Pc pc({{'C', "/tmp"}, {'A', floppy.string()}});
    ScriptedConsole c;
    // One key is enough: FORMAT shows its text, waits once and ends. A second wait would throw.
    c.keys = {' '};
    format_command(pc.machine->dos, "a:", c);
    EXPECT_EQ(c.waits, 1);
    EXPECT_NE(c.text.find("Drive A: is the host directory " + floppy.string()), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("host's own tools"), std::string::npos);
    EXPECT_EQ(slurp(floppy / "KEEP.TXT"), "precious");

    ScriptedConsole unmapped;
    EXPECT_EQ(format_command(pc.machine->dos, "B:", unmapped).exit_status, 2);
    // A drive that is not mapped is refused without waiting for a key; this console has none to
    // give.
    EXPECT_EQ(unmapped.waits, 0);
    EXPECT_NE(unmapped.text.find("Invalid drive specification"), std::string::npos);
}

// Goes through the command interpreter with real key presses and a real screen, where the other
// tests call the commands with a scripted console.
TEST(BuiltInsOnTheScreen, BackupRunsThroughCommandsAndEscStopsIt) {
    test_support::TempDir d{"tessaro-backup-screen"};
    fs::create_directories(d / "c");
    fs::create_directories(d / "a");
    write_file(d / "c" / "X.TXT", "x");
    testing::Pc pc({{'C', (d / "c").string()}, {'A', (d / "a").string()}});
    pc.machine->dos.set_current_drive('C');
    Commands commands(*pc.machine, *pc.screen);
    // Esc stops it; the key after it is the one the report waits for.
    pc.press({testing::words::kEsc, testing::words::kEnter});
    auto r = commands.run("BACKUP C:\\*.* A:", 0, {});
    EXPECT_TRUE(r.ran);
    EXPECT_TRUE(commands.stopped());
    // Esc was already waiting when the run began, so it stopped before X.TXT was complete and no
    // archive is kept.
    EXPECT_FALSE(fs::exists(d / "a" / "BACKUP.TAR"));

    pc.press(testing::words::kEnter);
    r = commands.run("BACKUP C:\\*.* A:", 0, {});
    // The flag tells of the latest run only; the stop of the run before must not carry over.
    EXPECT_FALSE(commands.stopped());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(tar_listing(d / "a" / "BACKUP.TAR"), (std::vector<std::string>{"X.TXT"}));
    std::string screen;
    // Rows are joined with line ends, so text can be found wherever it stands on the screen but
    // cannot match across two rows.
    for (int row = 0; row < 25; ++row) screen += pc.screen->text_at(row, 0, 80) + "\n";
    EXPECT_NE(screen.find("\\X.TXT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press any key to continue"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tessaro::platform
