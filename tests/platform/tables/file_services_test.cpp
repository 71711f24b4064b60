// File services: rename, copy (never onto its own source), move, erase, whole-file read and
// write that replace a file only once the new text is complete; on every fault (an existing
// target, a full disk, a read-only file system, another file system) every file stays as it
// was.
#include "platform/tables/file_services.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/tables/dbf_io.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;

namespace {

// Runs FileServices on a scratch directory of the host. Tests name files relative to it, and
// path() gives the host path for checking results without going through the services.
class FileServicesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the mount is gone by the time
        // scratch_ removes its directory. MNT_DETACH detaches it even if something in it is still
        // open.
        if (mounted_) ::umount2((dir_ + "/mnt").c_str(), MNT_DETACH);
    }
    // A small file system of its own at mnt (root only); false when none can be mounted.
    bool mount_small(unsigned long flags = 0) {
        fs::create_directory(path("mnt"));
        // The 64k limit lets a 200 KiB file fill the disk at once. mounted_ is set only after
        // success, so TearDown never unmounts what was not mounted.
        if (::mount("tmpfs", path("mnt").c_str(), "tmpfs", flags, "size=64k") != 0) return false;
        mounted_ = true;
        return true;
    }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    void put(const std::string& n, const std::string& text) { tessaro::test_support::write_file(path(n), text); }
    tessaro::test_support::TempDir scratch_{"tessaro-fs"};
    const std::string dir_ = scratch_.string();
    bool mounted_ = false;
    // The resolver turns a typed name into a host path. Names on Q: yield no path and a DOS error
    // code instead, which stands for a drive that cannot be reached. It reads dir_ at each call,
    // through the captured this.
    FileServices files_{[this](std::string_view n, int& code) -> std::optional<std::string> {
        if (n.rfind("Q:", 0) == 0) {
            code = 15;
            return std::nullopt;
        }
        return dir_ + "/" + std::string(n);
    }};
};

ErrorKind kind_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeFault& e) {
        return e.error().kind;
    }
    // Reached only when f threw nothing. The value equals none of the kinds the tests expect, so a
    // missing fault fails the comparison. Exceptions other than RuntimeFault pass through to the
    // test framework.
    return static_cast<ErrorKind>(-1);
}

TEST_F(FileServicesTest, RenameCopyErase) {
    put("A.TXT", "alpha");
    put("B.TXT", "beta");
    EXPECT_TRUE(files_.exists("A.TXT"));
    // Trailing blanks are ignored, as names may come from fixed-width fields.
    EXPECT_TRUE(files_.exists("A.TXT   "));
    EXPECT_FALSE(files_.exists("NONE.TXT"));
    fs::create_directory(path("SUB"));
    EXPECT_FALSE(files_.exists("SUB"));

    // The two refusals differ in kind: an existing target gives Other, a missing source gives
    // Open. Neither may change a file, which the next rename relies on.
    EXPECT_EQ(kind_of([&] { files_.rename("A.TXT", "B.TXT"); }), ErrorKind::Other);  // target exists
    EXPECT_EQ(kind_of([&] { files_.rename("NONE.TXT", "C.TXT"); }), ErrorKind::Open);
    files_.rename("A.TXT", "C.TXT");
    EXPECT_FALSE(fs::exists(path("A.TXT")));
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");

    files_.copy("C.TXT", "B.TXT");  // replaces the target
    EXPECT_EQ(slurp(path("B.TXT")), "alpha");
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");
    EXPECT_EQ(kind_of([&] { files_.copy("C.TXT", "C.TXT"); }), ErrorKind::Other);
    // The same file under another spelling. Comparing the two names as text would miss it, and the
    // copy would then have its own source as target.
    EXPECT_EQ(kind_of([&] { files_.copy("C.TXT", "./C.TXT"); }), ErrorKind::Other);
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");
    EXPECT_EQ(kind_of([&] { files_.copy("NONE.TXT", "D.TXT"); }), ErrorKind::Open);
    EXPECT_FALSE(fs::exists(path("D.TXT")));

    files_.erase("B.TXT");
    EXPECT_FALSE(fs::exists(path("B.TXT")));
    EXPECT_EQ(kind_of([&] { files_.erase("B.TXT"); }), ErrorKind::Open);
    // A name that does not resolve is reported with the same kind as a file that is missing.
    EXPECT_EQ(kind_of([&] { files_.erase("Q:\\X.TXT"); }), ErrorKind::Open);
}

TEST_F(FileServicesTest, WholeFileText) {
    EXPECT_EQ(files_.read_text("NOTEPAD.TXT"), "");  // missing reads as empty
    // The explicit length of 16 counts every byte: 8 for the first line with CR LF, 7 for the
    // second with a lone LF, and 1 for the end-of-file mark. All must come back unchanged, with no
    // line-end conversion and no cut at the mark.
    std::string text("line 1\r\nline 2\n\x1A", 16);
    files_.write_text("notepad.txt", text);
    EXPECT_EQ(files_.read_text("notepad.txt"), text);
    // Writing an empty text leaves a file of zero bytes; it does not erase the file. Since a
    // missing file also reads as empty, the size is checked on the host.
    files_.write_text("notepad.txt", "");
    EXPECT_EQ(fs::file_size(path("notepad.txt")), 0u);
    RuntimeError err;
    // The try_ form reports failure through its result and err instead of throwing. The operation
    // names the function the caller used.
    EXPECT_FALSE(files_.try_write_text("NODIR/x.txt", "x", &err));
    EXPECT_EQ(err.operation, "MEMOWRIT");
}

TEST_F(FileServicesTest, FullDiskKeepsTheOldFile) {
    if (!mount_small()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    files_.write_text("mnt/NOTE.TXT", "the old text");
    RuntimeError err;
    // 200 KiB cannot fit into 64 KiB, so the write breaks off part way. The old text survives only
    // if the new one is completed elsewhere before it takes the name.
    EXPECT_FALSE(files_.try_write_text("mnt/NOTE.TXT", std::string(200 * 1024, 'x'), &err));
    EXPECT_EQ(err.kind, ErrorKind::Write);
    EXPECT_EQ(err.cause, "Disk full");
    EXPECT_EQ(slurp(path("mnt/NOTE.TXT")), "the old text");
    // The big file lies outside the small mount, so creating it succeeds and only the copy runs
    // out of space.
    put("BIG.TXT", std::string(200 * 1024, 'y'));
    EXPECT_EQ(kind_of([&] { files_.copy("BIG.TXT", "mnt/NOTE.TXT"); }), ErrorKind::Write);
    EXPECT_EQ(slurp(path("mnt/NOTE.TXT")), "the old text");
    // Counts every entry, hidden ones too, so a partial file under any name would be seen.
    int entries = 0;
    for (auto& e : fs::directory_iterator(path("mnt"))) (void)e, ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

std::string error_cause(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeFault& e) {
        return e.error().cause;
    }
    // A call that throws nothing yields this text, which matches no expected cause. Tests use this
    // helper where the kind alone would not tell two refusals apart, such as an existing target
    // and a copy onto itself.
    return "no fault";
}

TEST_F(FileServicesTest, CopyThatRefusesAnExistingTargetChangesNothing) {
    put("A.TXT", "alpha");
    put("B.TXT", "beta");
    using E = FileServices::Existing;
    EXPECT_EQ(error_cause([&] { files_.copy("A.TXT", "B.TXT", E::Refuse); }), "File already exists");
    // The self-copy is recognised before the existing target is, although both conditions hold;
    // the message depends on that order.
    EXPECT_EQ(error_cause([&] { files_.copy("A.TXT", "./A.TXT", E::Refuse); }),
              "File cannot be copied onto itself");
    EXPECT_EQ(slurp(path("A.TXT")), "alpha");
    EXPECT_EQ(slurp(path("B.TXT")), "beta");

    // Two days back, so the copy cannot carry the same time just by being made now.
    const auto stamp = fs::last_write_time(path("A.TXT")) - std::chrono::hours(48);
    fs::last_write_time(path("A.TXT"), stamp);
    files_.copy("A.TXT", "C.TXT", E::Refuse);
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");
    EXPECT_EQ(fs::last_write_time(path("C.TXT")), stamp);  // a copy keeps the file's time
    fs::create_directory(path("SUB"));
    files_.copy("A.TXT", "SUB", E::Refuse);  // into the directory, under its own name
    EXPECT_EQ(slurp(path("SUB/A.TXT")), "alpha");
    // A.TXT, B.TXT, C.TXT and SUB: the refused copies and the finished ones left no temporary file
    // beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

TEST_F(FileServicesTest, MoveLeavesOnlyTheTargetAndRefusesWhatWouldLoseAFile) {
    put("A.TXT", "alpha");
    put("B.TXT", "beta");
    // Unlike copy, move has no option to replace: an existing target is refused each time. The
    // three refusals come first, and the checks after them prove both files whole before the move
    // that succeeds.
    EXPECT_EQ(error_cause([&] { files_.move("A.TXT", "B.TXT"); }), "File already exists");
    EXPECT_EQ(error_cause([&] { files_.move("A.TXT", "A.TXT"); }), "File cannot be moved onto itself");
    EXPECT_EQ(error_cause([&] { files_.move("NONE.TXT", "C.TXT"); }), "File not found");
    EXPECT_EQ(slurp(path("A.TXT")), "alpha");
    EXPECT_EQ(slurp(path("B.TXT")), "beta");
    files_.move("A.TXT", "My Moved File.txt");
    EXPECT_FALSE(fs::exists(path("A.TXT")));
    EXPECT_EQ(slurp(path("My Moved File.txt")), "alpha");
}

TEST_F(FileServicesTest, AcrossFileSystemsMoveAndRenameCopyThenErase) {
    if (!mount_small()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    put("A.TXT", "alpha");
    put("B.TXT", "beta");
    // The system's rename cannot cross from one file system to another, so both move and rename
    // must fall back to copying and then erasing the source. The result has to look the same as a
    // plain rename.
    files_.move("A.TXT", "mnt/A.TXT");
    EXPECT_FALSE(fs::exists(path("A.TXT")));
    EXPECT_EQ(slurp(path("mnt/A.TXT")), "alpha");
    files_.rename("B.TXT", "mnt/B2.TXT");
    EXPECT_FALSE(fs::exists(path("B.TXT")));
    EXPECT_EQ(slurp(path("mnt/B2.TXT")), "beta");

    // A copy that does not fit: the source stays, the other file system has no trace of it.
    put("BIG.TXT", std::string(200 * 1024, 'y'));
    // The source may be erased only after the copy is complete. Here the copy fails, so BIG.TXT
    // must keep its full size.
    EXPECT_EQ(error_cause([&] { files_.move("BIG.TXT", "mnt/BIG.TXT"); }), "Disk full");
    EXPECT_EQ(fs::file_size(path("BIG.TXT")), 200u * 1024u);
    EXPECT_EQ(error_cause([&] { files_.copy("BIG.TXT", "mnt/BIG.TXT", FileServices::Existing::Refuse); }),
              "Disk full");
    // The two entries are A.TXT and B2.TXT from the moves above; neither failed attempt added a
    // third.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("mnt")), fs::directory_iterator()), 2);
}

TEST_F(FileServicesTest, AReadOnlyFileSystemKeepsEveryFile) {
    if (!mount_small()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // Written while the mount still takes writes; the remount below then makes it read-only with
    // the file inside.
    tessaro::test_support::write_file(path("mnt/IN.TXT"), "inside");
    ASSERT_EQ(::mount("tmpfs", path("mnt").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    put("OUT.TXT", "outside");
    // Moving out copies first; the source cannot go, so the copy goes again.
    EXPECT_EQ(error_cause([&] { files_.move("mnt/IN.TXT", "IN.TXT"); }), "Write protected");
    // The copy out succeeds, but erasing the source fails. Leaving the copy would turn a failed
    // move into two files, so it is taken back.
    EXPECT_FALSE(fs::exists(path("IN.TXT")));
    EXPECT_EQ(slurp(path("mnt/IN.TXT")), "inside");
    EXPECT_EQ(error_cause([&] { files_.copy("OUT.TXT", "mnt/OUT.TXT", FileServices::Existing::Refuse); }),
              "Write protected");
    EXPECT_EQ(error_cause([&] { files_.erase("mnt/IN.TXT"); }), "Write protected");
    EXPECT_EQ(error_cause([&] { files_.rename("mnt/IN.TXT", "mnt/X.TXT"); }), "Write protected");
    EXPECT_EQ(slurp(path("mnt/IN.TXT")), "inside");
    EXPECT_EQ(slurp(path("OUT.TXT")), "outside");
}

TEST_F(FileServicesTest, WildcardsFindFilesButOperationsTakeOneFile) {
    put("NOTE.TXT", "note");
    // Its name matches both *.TXT and D*.T?T. The second pattern fits nothing else here, so it
    // shows that the directory is passed over.
    fs::create_directory(path("DIR.TXT"));  // a directory matches no file test
    EXPECT_TRUE(files_.exists("*.TXT"));
    EXPECT_TRUE(files_.exists("N?TE.*"));
    EXPECT_FALSE(files_.exists("*.DOC"));
    EXPECT_FALSE(files_.exists("D*.T?T"));
    // Each operation must refuse the pattern itself rather than act on the first match, and X.TXT
    // must not appear.
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { files_.copy("*.TXT", "X.TXT", FileServices::Existing::Refuse); },
             [&] { files_.move("*.TXT", "X.TXT"); },
             [&] { files_.rename("*.TXT", "X.TXT"); },
             [&] { files_.erase("*.TXT"); }})
        EXPECT_EQ(error_cause(op), "Wildcards are not allowed here");
    EXPECT_EQ(slurp(path("NOTE.TXT")), "note");
    EXPECT_FALSE(fs::exists(path("X.TXT")));
    // A star in the source is taken literally when a file of exactly that name exists; only
    // otherwise is it a wildcard. Such host files can thus still be renamed to something DOS can
    // hold.
    put("odd*name.txt", "a host name may hold a star");
    files_.rename("odd*name.txt", "plain.txt");
    EXPECT_EQ(slurp(path("plain.txt")), "a host name may hold a star");
}

TEST_F(FileServicesTest, ANewNameDosCouldNotGiveIsRefusedAndNothingIsMade) {
    put("A.TXT", "alpha");
    fs::create_directory(path("SUB"));
    using E = FileServices::Existing;
    // Every way of giving a file a new name goes through the same list, labelled so that a failure
    // tells which operation and name it was. Both copy modes are there because the name check must
    // not depend on how an existing target is treated.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> operations{
        {"rename", [&](const std::string& to) { files_.rename("A.TXT", to); }},
        {"copy", [&](const std::string& to) { files_.copy("A.TXT", to, E::Refuse); }},
        {"copy replacing", [&](const std::string& to) { files_.copy("A.TXT", to, E::Replace); }},
        {"move", [&](const std::string& to) { files_.move("A.TXT", to); }}};
    for (const auto& operation : operations) {
        const char* what = operation.first;
        const auto& op = operation.second;
        // Wildcards, a forbidden character and device names. A device name is refused in any case,
        // with an extension (COM3.DAT), behind a directory (SUB\AUX) and with blanks around it.
        for (const char* to : {"x*.txt", "b?.txt", "PRN", "con.txt", "Nul", "COM3.DAT", "lpt1",
                               "a|b.txt", "SUB\\AUX", "  CON  "}) {
            EXPECT_EQ(error_cause([&] { op(to); }), "Invalid file name") << what << " to " << to;
            // Only A.TXT and SUB may be there. This is checked after each attempt, so a stray file
            // is pinned to the name that made it.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
                << what << " to " << to;
            EXPECT_TRUE(fs::is_empty(path("SUB"))) << what << " to " << to;
            EXPECT_EQ(slurp(path("A.TXT")), "alpha") << what << " to " << to;
        }
    }
}

// As the DOS layer resolves names: an entry of the directory equal to the name without regard
// to case stands for it (an exact spelling first).
class FileServicesCaseBlindTest : public FileServicesTest {
protected:
    FileServices blind_{[this](std::string_view n, int&) -> std::optional<std::string> {
        const std::string name(n);
        // The exact spelling has to win: with Twin.txt and twin.txt both present, the scan below
        // could return either one, depending on directory order.
        if (fs::exists(path(name))) return path(name);
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string have = e.path().filename().string();
            // The lengths are compared first because std::equal takes the second range to be as
            // long as the first and would read past a shorter name.
            if (have.size() == name.size() &&
                std::equal(have.begin(), have.end(), name.begin(), [](char a, char b) {
                    // toupper is defined only for unsigned char values and EOF, so a plain
                    // negative char must be cast first.
                    return std::toupper(static_cast<unsigned char>(a)) ==
                           std::toupper(static_cast<unsigned char>(b));
                }))
                return path(have);
        }
        // Nothing matched: the name is returned as typed, so that a new file can be made with that
        // spelling.
        return path(name);
    }};
    // The names exactly as the directory spells them, without regard to its order. exists()
    // through the case-blind resolver could not show whether a file was respelled.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(FileServicesCaseBlindTest, ARenameOrMoveThatChangesOnlyTheCaseRespellsTheFile) {
    // In each case source and target resolve to the same file. For "Plain.txt" to "PLAIN.TXT" both
    // lead to plain.txt, so a bare test for an existing target would refuse the change.
    const struct {
        const char* what;
        const char* file;  // the one file there
        const char* from;  // as typed
        const char* to;
        bool move;
    } cases[] = {
        {"rename to small letters", "Plain.TXT", "Plain.TXT", "plain.txt", false},
        {"rename to capitals, the source typed in other letters", "plain.txt", "Plain.txt",
         "PLAIN.TXT", false},
        {"rename of a long name", "My Letter.txt", "my letter.txt", "My letter.TXT", false},
        {"move to small letters", "REPORT.DOC", "REPORT.DOC", "report.doc", true},
        {"move to capitals, the source typed in other letters", "report.doc", "REPORT.DOC",
         "Report.Doc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, since a file left from the one before could match the next name
        // without regard to case.
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        put(c.file, "text");
        if (c.move)
            blind_.move(c.from, c.to);
        else
            blind_.rename(c.from, c.to);
        // Exactly one file in the new spelling: the old name is gone and no second file was made.
        EXPECT_EQ(names(), std::set<std::string>{c.to});
        EXPECT_EQ(slurp(path(c.to)), "text");
    }
}

TEST_F(FileServicesCaseBlindTest, ANameThatIsAnotherFileOrTheSameSpellingIsStillRefused) {
    // Two names that differ only in case need a host file system that tells them apart.
    put("Twin.txt", "upper");
    put("twin.txt", "lower");
    put("Only.txt", "only");
    // Twin.txt and twin.txt are two files: neither takes the other's name.
    EXPECT_EQ(error_cause([&] { blind_.rename("Twin.txt", "twin.txt"); }), "File already exists");
    EXPECT_EQ(error_cause([&] { blind_.move("Twin.txt", "twin.txt"); }), "File already exists");
    // The typed source only.TXT resolves to Only.txt, which is already the target's spelling.
    // Nothing would change, so rename reports an existing file and move reports a move onto
    // itself.
    EXPECT_EQ(error_cause([&] { blind_.rename("only.TXT", "Only.txt"); }), "File already exists");
    EXPECT_EQ(error_cause([&] { blind_.move("only.TXT", "Only.txt"); }), "File cannot be moved onto itself");
    // A copy needs a second name, which other letters do not give it.
    EXPECT_EQ(error_cause([&] { blind_.copy("Only.txt", "ONLY.TXT", FileServices::Existing::Refuse); }),
              "File cannot be copied onto itself");
    EXPECT_EQ(names(), (std::set<std::string>{"Twin.txt", "twin.txt", "Only.txt"}));
    EXPECT_EQ(slurp(path("Twin.txt")), "upper");
    EXPECT_EQ(slurp(path("twin.txt")), "lower");
}

// Makes the file look as if it was last changed `seconds` ago.
void age(const std::string& p, int seconds) {
    // Both the access and the modification time are set, to the whole second.
    const timespec t{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

TEST_F(FileServicesTest, CleanUpRemovesOnlyItsOwnStaleFiles) {
    struct Case {
        const char* name;
        int age;
        bool removed;
    };
    // To be removed, a file needs a leading dot, a DOS name with extension, then a dot and six
    // letters or digits, or it is the scratch table TEMPLATE.DBF in any case. It must also be old
    // enough: 120 seconds is, 5 is not. The kept names each break one of these: "bak" is too
    // short, "abc-12" has a hyphen, and LONGFILENAME exceeds eight characters.
    const Case cases[] = {
        {".LOCATION.MEM.Ab12Cd", 120, true},   // a settings file's replacement
        {".ZEL01.DBF.x1Y2z3", 120, true},      // a table's replacement or first build
        {".TEMPLATE.DBF.qwerty", 120, true},
        {"..ZEL01.DBF.x1Y2z3.Ab12Cd", 120, true},  // made while building the one above
        {"TEMPLATE.DBF", 120, true},           // the scratch structure table
        {"template.dbf", 120, true},           // as another tool may spell it
        {".ZEL02.DBF.young1", 5, false},       // a copy may have made it a moment ago
        {"TEMPLATE.DBF.keep", 120, false},     // not a name of ours
        {".ZEL01.DBF.bak", 120, false},
        {".ZEL01.DBF.abc-12", 120, false},
        {".profile.Ab12Cd", 120, false},       // no DOS name inside
        {".LONGFILENAME.TXT.Ab12Cd", 120, false},
        {"ZEL01.DBF", 120, false},
        {"notes.txt", 120, false},
    };
    for (const Case& c : cases) {
        put(c.name, "x");
        // Set after the file is written, because writing would bring its time up to now again.
        age(path(c.name), c.age);
    }
    // One that another copy is still writing: its lock is held.
    put(".FONT.MEM.Held12", "x");
    age(path(".FONT.MEM.Held12"), 120);
    // The name and age of this file both qualify it for removal, so the lock alone must keep it.
    // The descriptor stays open during the clean-up, as the lock lasts no longer than that.
    const int held = ::open(path(".FONT.MEM.Held12").c_str(), O_RDWR);
    ASSERT_TRUE(take_lock(held, LockRegion::InUse, LockMode::Exclusive, false));

    std::vector<std::string> removed = files_.remove_stale_files();
    ::close(held);
    // Both lists are sorted because the clean-up reports files in directory order, which is not
    // fixed.
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> want;
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(path(c.name)), !c.removed) << c.name;
        if (c.removed) want.emplace_back(c.name);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(removed, want);
    EXPECT_TRUE(fs::exists(path(".FONT.MEM.Held12")));
    fs::create_directory(path(".ZEL03.DBF.dirABC"));  // never a directory
    age(path(".ZEL03.DBF.dirABC"), 120);
    // With the lock gone the same file is now stale and is removed. It is the only one reported:
    // the others went in the first pass, and the directory is kept although its name and age would
    // fit.
    EXPECT_EQ(files_.remove_stale_files(), std::vector<std::string>{".FONT.MEM.Held12"});
    EXPECT_TRUE(fs::is_directory(path(".ZEL03.DBF.dirABC")));
}

TEST_F(FileServicesTest, AFileBuiltUnderATemporaryNameIsPublishedOnce) {
    // Two copies of the program building the same table must not write into one file, so each call
    // gives a new name.
    const std::string first = files_.temporary_name("ZEL01.DBF");
    const std::string second = files_.temporary_name("ZEL01.DBF");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(".ZEL01.DBF.", 0), 0u) << first;
    // The dot goes before the file name and not before the path, so the temporary file stays in
    // the target's directory.
    EXPECT_EQ(files_.temporary_name("C:\\DATA\\ZEL02.DBF").rfind("C:\\DATA\\.ZEL02.DBF.", 0), 0u);
    put(first, "first copy's table");
    put(second, "second copy's table");
    EXPECT_TRUE(files_.publish(first, "ZEL01.DBF"));
    // Losing the race is a false result, not a fault. The loser's own temporary file is removed as
    // well, and the published table keeps the first content.
    EXPECT_FALSE(files_.publish(second, "ZEL01.DBF"));  // the first one stands
    EXPECT_EQ(slurp(path("ZEL01.DBF")), "first copy's table");
    EXPECT_FALSE(fs::exists(path(first)));
    EXPECT_FALSE(fs::exists(path(second)));

    // Left by a copy killed before it could publish: what the clean-up takes for its own.
    const std::string left = files_.temporary_name("ZEL03.DBF");
    put(left, "half made");
    age(path(left), 120);
    // Ties the two methods together: a change to the form of temporary_name must be matched in
    // remove_stale_files, or abandoned files would stay for good.
    EXPECT_EQ(files_.remove_stale_files(), std::vector<std::string>{left});
}

}  // namespace
