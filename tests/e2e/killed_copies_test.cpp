// What a start finds after a copy was killed or a file was damaged: the leftovers of a killed
// copy are cleared and a lost table is made again; every data file damaged in every way
// (empty, cut short, random bytes, values far too large) still gives the menu or a clear
// error; and a copy killed at any one of the writes of a first run or of an exit loses
// nothing: the next start has every table whole and leaves no litter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/data_file_bytes.h"
#include "e2e/harness.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::write_file;

const std::string kLegend = "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit";
const std::string kFirstRunForm = "No Menu Options installed";
const std::string kErrorBox = "Cause:";

struct Outcome {
    int status = -1;
    std::string screens, err;
};

Outcome run_in(const RunPlace& place, const std::string& script,
               const std::map<std::string, std::string>& environment = {}) {
    RunOptions options;
    options.environment = environment;
    const RunResult r = place.run(script, options);
    return {r.status, r.out, r.err};
}

// Looks at the screen before every key, so that whatever a start shows on the way (an error
// box, the title, the menu) is seen; N answers a retry question with no and is a wrong key
// anywhere else. The script ends without leaving: the run ends as if the power went off.
const std::string kLookAround = "screen\nkey Space\nscreen\nkey Space\ntick 5\nscreen\nkey N\ntick 5\n"
                                "screen\nkey N\ntick 5\nscreen\n";
const std::string kStartAndLeave = "key Space Space\ntick 5\nscreen\nkey Esc\ntick 3\nkey Y\ntick 3\n";

bool sanitizer_quiet(const std::string& err) {
    return err.find("Sanitizer") == std::string::npos && err.find("runtime error") == std::string::npos;
}

void age_everything(const fs::path& dir, int seconds) {
    const timespec t{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {t, t};
    for (const auto& e : fs::directory_iterator(dir))
        ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::size_t records(const fs::path& table) {
    const TableRecords t = read_dbf(slurp(table));
    return t.valid ? t.records.size() : 0;
}

// The tables of a first run hold their default records, whole.
void expect_default_tables(const fs::path& dir) {
    const TableRecords list = read_dbf(slurp(dir / "ZEL01.DBF"));
    ASSERT_TRUE(list.valid);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0][0].substr(0, 19), "Quorvik Version 4.0");
    EXPECT_EQ(list.records[1][0].substr(0, 5), "BASIC");
    const TableRecords settings = read_dbf(slurp(dir / "ZEL02.DBF"));
    ASSERT_TRUE(settings.valid);
    ASSERT_EQ(settings.records.size(), 1u);
    EXPECT_EQ(settings.records[0][10], "176");
    EXPECT_EQ(records(dir / "ZEL03.DBF"), 2u);
}

// Runs `job(n)` for n = 1, 2, ... a few at a time until a job says it reached no n-th write.
void for_every_write(const std::function<bool(int)>& job) {
    constexpr int kAtOnce = 4;
    std::atomic<bool> done{false};
    for (int base = 1; !done && base < 2000; base += kAtOnce) {
        std::vector<std::thread> workers;
        for (int n = base; n < base + kAtOnce; ++n)
            workers.emplace_back([&, n] {
                if (!job(n)) done = true;
            });
        for (auto& w : workers) w.join();
    }
    EXPECT_TRUE(done) << "the kills never ran out";
}

// --- leftovers ------------------------------------------------------------------------------

TEST(KilledCopies, StartUpClearsWhatAKilledCopyLeftAndMakesTheLostTable) {
    RunPlace place;
    const fs::path& dir = place.directory();
    write_file(dir / "ZEL01.DBF", dbf_bytes(program_list_fields(), {{"Payroll", "C:\\", "pay", "0", ""}}));
    write_file(dir / "ZEL02.DBF", dbf_bytes(settings_fields(), {default_settings_record()}));
    // ZEL03.DBF was lost with a first run killed half way.
    const std::vector<std::string> litter = {".LOCATION.MEM.Ab12Cd", ".ZEL01.DBF.x1Y2z3",
                                             ".ZEL03.DBF.q9W8e7", ".TEMPLATE.DBF.qwerty", "TEMPLATE.DBF"};
    const std::vector<std::string> kept = {"notes.txt", ".profile", ".ZEL01.DBF.bak"};
    for (const auto& n : litter) write_file(dir / n, "half written");
    for (const auto& n : kept) write_file(dir / n, "the user's");
    age_everything(dir, 120);
    write_file(dir / ".ZEL02.DBF.Fresh1", "being written");  // a moment old: maybe another copy's

    const Outcome o = run_in(place, kStartAndLeave);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.screens.find("Payroll"), std::string::npos) << o.screens;
    for (const auto& n : litter) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : kept) EXPECT_EQ(slurp(dir / n), "the user's") << n;
    EXPECT_TRUE(fs::exists(dir / ".ZEL02.DBF.Fresh1"));
    EXPECT_EQ(records(dir / "ZEL03.DBF"), 2u);  // made again with its default records
    const TableRecords list = read_dbf(slurp(dir / "ZEL01.DBF"));
    ASSERT_EQ(list.records.size(), 1u);  // the user's own list as it was
    EXPECT_EQ(list.records[0][0].substr(0, 7), "Payroll");
}

// --- damaged files --------------------------------------------------------------------------

// A memory-variable entry of any type letter and data, for files other writers produce.
std::string mem_entry(const std::string& name, char type, const std::string& data, int length) {
    std::string h(32, '\0');
    std::copy(name.begin(), name.end(), h.begin());
    h[11] = static_cast<char>(type | 0x80);
    h[16] = static_cast<char>(length & 0xFF);
    h[17] = static_cast<char>((length >> 8) & 0xFF);
    return h + data;
}

std::string mem_logical(const std::string& name, bool value) {
    return mem_entry(name, 'L', std::string(1, value ? '\1' : '\0'), 1) + '\x1A';
}

// Every N field nineteen digits wide and as full as it goes, every C field full of 0xFF.
std::string oversized_table(std::vector<FieldDesc> fields, std::size_t count) {
    std::vector<std::string> rec;
    for (FieldDesc& f : fields) {
        if (f.type == 'N') {
            f.length = 19;
            rec.push_back("9999999999999999999");
        } else {
            rec.push_back(std::string(static_cast<std::size_t>(f.length), '\xFF'));
        }
    }
    return dbf_bytes(fields, std::vector<std::vector<std::string>>(count, rec));
}

TEST(KilledCopies, EveryDataFileDamagedStillGivesTheMenuOrAClearError) {
    // The files of a copy that has run before.
    std::map<std::string, std::string> good = {
        {"ZEL01.DBF", dbf_bytes(program_list_fields(), {{"Payroll", "C:\\", "pay", "0", ""},
                                                      {"Ledger", "C:\\", "ledger", "256", ""}})},
        {"ZEL02.DBF", dbf_bytes(settings_fields(), {default_settings_record()})},
        {"ZEL03.DBF", dbf_bytes(phone_fields(), {{"Fire Department", " (   )   -    ", "Call"}})},
        {"LOCATION.MEM", mem_bytes(default_geometry())},
        {"FONT.MEM", mem_bytes({{"MX_1", 2}})},
        {"PALETTE.MEM", mem_bytes({{"MX_PAL0", 0}, {"MX_PAL1", 9}, {"MX_PAL2", 2}, {"MX_PAL3", 3},
                                   {"MX_PAL4", 4}, {"MX_PAL5", 5}, {"MX_PAL6", 20}, {"MX_PAL7", 7}})},
        {"USE_EXT.MEM", mem_logical("O_EXT", true)},
    };
    auto oversized = [](const std::string& file) -> std::string {
        if (file == "ZEL01.DBF") return oversized_table(program_list_fields(), 3);
        if (file == "ZEL02.DBF") return oversized_table(settings_fields(), 1);
        if (file == "ZEL03.DBF") return oversized_table(phone_fields(), 2);
        if (file == "USE_EXT.MEM") return mem_bytes({{"O_EXT", 1e308}});  // a number for a logical
        if (file == "LOCATION.MEM") {
            auto g = default_geometry();
            for (std::size_t i = 0; i < g.size(); ++i) g[i].second = i % 2 ? 1e308 : -1e308;
            return mem_bytes(g);
        }
        std::vector<std::pair<std::string, double>> huge = {{"MX_1", 1e308}};
        for (int i = 0; i < 8; ++i) huge.emplace_back("MX_PAL" + std::to_string(i), i % 2 ? 1e308 : -1e308);
        return mem_bytes(huge);
    };
    struct Damage {
        const char* what;
        std::function<std::string(const std::string& file, const std::string& bytes)> make;
    };
    std::mt19937 random(19891219);
    auto noise = [&random](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random() & 0xFF);
        return s;
    };
    const Damage damages[] = {
        {"empty", [](const std::string&, const std::string&) { return std::string(); }},
        {"only part of the header", [](const std::string&, const std::string& b) { return b.substr(0, 20); }},
        {"cut in half", [](const std::string&, const std::string& b) { return b.substr(0, b.size() / 2); }},
        {"the end cut off", [](const std::string&, const std::string& b) { return b.substr(0, b.size() - 5); }},
        {"random bytes", [&](const std::string&, const std::string& b) { return noise(b.size()); }},
        {"a block of random bytes", [&](const std::string&, const std::string&) { return noise(4096); }},
        {"a record count far too large",
         [](const std::string&, const std::string& b) { return b.substr(0, 4) + "\xFF\xFF\xFF\x7F" + b.substr(8); }},
        {"values far too large", [&](const std::string& f, const std::string&) { return oversized(f); }},
    };

    struct Run {
        std::string what;
        Outcome outcome;
        std::map<std::string, std::string> before, after;
    };
    std::vector<Run> runs;
    std::mutex lock;
    std::vector<std::thread> workers;
    std::vector<std::function<void()>> jobs;
    for (const auto& [file, bytes] : good)
        for (const Damage& d : damages) {
            std::map<std::string, std::string> files = good;
            files[file] = d.make(file, bytes);
            jobs.push_back([&, files, what = file + ", " + d.what] {
                RunPlace place;
                const fs::path& dir = place.directory();
                for (const auto& [n, b] : files) write_file(dir / n, b);
                Run r{what, run_in(place, kLookAround), files, {}};
                for (const auto& n : names_in(dir)) r.after[n] = slurp(dir / n);
                std::lock_guard<std::mutex> g(lock);
                runs.push_back(std::move(r));
            });
        }
    std::atomic<std::size_t> next{0};
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < jobs.size();) jobs[i]();
        });
    for (auto& w : workers) w.join();

    ASSERT_EQ(runs.size(), good.size() * std::size(damages));
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        const Outcome& o = r.outcome;
        EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << "\n" << o.err;
        EXPECT_TRUE(sanitizer_quiet(o.err)) << o.err;
        const bool menu = o.screens.find(kLegend) != std::string::npos ||
                          o.screens.find(kFirstRunForm) != std::string::npos;
        const bool error = o.screens.find(kErrorBox) != std::string::npos;
        EXPECT_TRUE(menu || error) << o.screens.substr(0, 4000) << "\n" << o.err;
        // Nothing lost: the tables are only read; a settings file is at most written anew,
        // whole, by the exit after a list that cannot be opened.
        for (const auto& [name, bytes] : r.before) {
            auto it = r.after.find(name);
            ASSERT_TRUE(it != r.after.end()) << name << " lost";
            if (name.find(".DBF") != std::string::npos || it->second == bytes) continue;
            EXPECT_EQ(name, "LOCATION.MEM") << "changed";
            EXPECT_TRUE(mem_names(it->second)) << name << " written in part";
        }
        for (const auto& [name, bytes] : r.after) EXPECT_TRUE(r.before.count(name)) << name << " left behind";
    }
}

// --- killed writes --------------------------------------------------------------------------

TEST(KilledCopies, AKillAtAnyWriteOfAFirstRunLosesNothing) {
    std::mutex lock;
    int writes = 0;
    for_every_write([&](int n) {
        RunPlace place;
        const fs::path& dir = place.directory();
        const Outcome killed = run_in(place, kStartAndLeave, {{"TESSARO_KILL_AT_WRITE", std::to_string(n)}});
        if (killed.status != 128 + 9) {
            EXPECT_EQ(killed.status, 0) << killed.err;
            return false;  // the whole first run and its exit made fewer than n writes
        }
        // The next start, a while later: the leftovers are old, no other copy is running.
        age_everything(dir, 120);
        const Outcome next = run_in(place, kStartAndLeave);
        std::lock_guard<std::mutex> g(lock);
        SCOPED_TRACE("killed at write " + std::to_string(n));
        writes = std::max(writes, n);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(sanitizer_quiet(next.err)) << next.err;
        EXPECT_NE(next.screens.find(kLegend), std::string::npos) << next.screens;
        expect_default_tables(dir);
        EXPECT_EQ(names_in(dir),
                  (std::set<std::string>{"LOCATION.MEM", "ZEL01.DBF", "ZEL02.DBF", "ZEL03.DBF"}));
        return true;
    });
    EXPECT_GT(writes, 50);  // the tables, their structure tables and the settings file
}

TEST(KilledCopies, AKillAtAnyWriteOfAnExitKeepsTheSettingsFileWhole) {
    RunPlace first;
    ASSERT_EQ(run_in(first, kStartAndLeave).status, 0);
    std::map<std::string, std::string> files;
    for (const auto& n : names_in(first.directory())) files[n] = slurp(first.directory() / n);
    ASSERT_TRUE(files.count("LOCATION.MEM"));

    for_every_write([&](int n) {
        RunPlace place;
        const fs::path& dir = place.directory();
        for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
        const Outcome killed = run_in(place, kStartAndLeave, {{"TESSARO_KILL_AT_WRITE", std::to_string(n)}});
        if (killed.status != 128 + 9) return false;
        SCOPED_TRACE("killed at write " + std::to_string(n));
        // The old settings file or the new one, never a part of either (both hold the same).
        EXPECT_EQ(slurp(dir / "LOCATION.MEM"), files["LOCATION.MEM"]);
        age_everything(dir, 120);
        const Outcome next = run_in(place, kStartAndLeave);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_NE(next.screens.find(kLegend), std::string::npos);
        std::set<std::string> want;
        for (const auto& f : files) want.insert(f.first);
        EXPECT_EQ(names_in(dir), want);
        return true;
    });
}

// A RESTORE killed at any one of its changes: every file it was putting back is the old one or
// the new one whole, and the next RESTORE clears what the killed one left and puts back all.
TEST(KilledCopies, ARestoreKilledAtAnyChangeLeavesEveryFileWholeOrOld) {
    RunPlace first;
    ASSERT_EQ(run_in(first, kStartAndLeave).status, 0);
    std::map<std::string, std::string> tables;
    for (const auto& n : names_in(first.directory())) tables[n] = slurp(first.directory() / n);

    // The archive: three files that replace older ones (one large enough to be written in
    // several pieces) and three that are new, one of them in a new directory.
    test_support::TempDir stage{"tessaro-killed-restore"};
    std::map<std::string, std::string> archived, old;
    for (int i = 1; i <= 3; ++i) {
        archived["DATA/R" + std::to_string(i) + ".TXT"] = std::string(i == 2 ? 200000 : 3000, static_cast<char>('a' + i));
        old["DATA/R" + std::to_string(i) + ".TXT"] = "old " + std::to_string(i);
    }
    archived["DATA/N1.TXT"] = std::string(5000, 'n');
    archived["DATA/N2.TXT"] = std::string(150000, 'm');
    archived["DATA/SUB/N3.TXT"] = "new in a new directory";
    for (const auto& [rel, bytes] : archived) {
        fs::create_directories((stage / "tree" / rel).parent_path());
        write_file(stage / "tree" / rel, bytes);
    }
    const std::string tar = "tar --format=gnu -C '" + (stage / "tree").string() + "' -cf '" +
                            (stage / "BACKUP.TAR").string() + "' DATA";
    ASSERT_EQ(std::system(tar.c_str()), 0);
    const std::string script = "key Space Space\ntick 5\nkey F2\nkey 8\nkey Enter\ntick 2\nkey Enter\ntick 5\n";

    auto files_in = [](const fs::path& data) {
        std::map<std::string, std::string> out;
        if (!fs::exists(data)) return out;
        for (const auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file()) out[fs::relative(e.path(), data.parent_path()).string()] = slurp(e.path());
        return out;
    };
    int changes = 0;
    std::mutex lock;
    for_every_write([&](int n) {
        RunPlace place;
        const fs::path& dir = place.directory();
        for (const auto& [name, bytes] : tables) write_file(dir / name, bytes);
        for (const auto& [rel, bytes] : old) {
            fs::create_directories((dir / rel).parent_path());
            write_file(dir / rel, bytes);
        }
        age_everything(dir / "DATA", 7200);
        fs::create_directories(place.root() / "a");
        fs::copy_file(stage / "BACKUP.TAR", place.root() / "a" / "BACKUP.TAR");
        const std::map<std::string, std::string> drives = {
            {"TESSARO_DRIVES", "C=" + dir.string() + ";A=" + (place.root() / "a").string()}};
        auto with_kill = drives;
        with_kill["TESSARO_KILL_AT_WRITE"] = std::to_string(n);
        const Outcome killed = run_in(place, script, with_kill);
        if (killed.status != 128 + 9) {
            EXPECT_EQ(killed.status, 0) << killed.err;
            EXPECT_EQ(files_in(dir / "DATA"), archived);
            return false;  // the whole restore made fewer than n changes
        }
        std::lock_guard<std::mutex> g(lock);
        SCOPED_TRACE("killed at change " + std::to_string(n));
        changes = std::max(changes, n);
        for (const auto& e : fs::recursive_directory_iterator(dir / "DATA")) {
            const std::string name = e.path().filename().string();
            if (e.is_directory()) continue;
            if (name.rfind(".RESTORE.TMP.", 0) == 0) continue;  // the killed run's, for the next to clear
            const std::string rel = fs::relative(e.path(), dir).string();
            const std::string bytes = slurp(e.path());
            const bool is_old = old.count(rel) && old.at(rel) == bytes;
            const bool is_new = archived.count(rel) && archived.at(rel) == bytes;
            EXPECT_TRUE(is_old || is_new) << rel << " holds " << bytes.size() << " bytes";
        }
        for (const auto& [rel, bytes] : old) EXPECT_TRUE(fs::exists(dir / rel)) << rel;
        // A while later, with no other copy running, the restore is made again.
        for (const auto& e : fs::recursive_directory_iterator(dir / "DATA"))
            if (e.path().filename().string().rfind(".RESTORE.TMP.", 0) == 0) age_everything(e.path().parent_path(), 120);
        const Outcome next = run_in(place, script, drives);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(files_in(dir / "DATA"), archived);
        for (const auto& e : fs::recursive_directory_iterator(dir / "DATA"))
            EXPECT_EQ(e.path().filename().string().rfind(".RESTORE.TMP.", 0), std::string::npos) << e.path();
        return true;
    });
    EXPECT_GT(changes, 12);  // a temporary file, a write and a rename for each file at least
}

}  // namespace
}  // namespace tessaro::e2e
