// The DOS utilities and the maintenance screen at the sizes they must handle: the built-in
// TREE over 10,000 directories, the import of its listing into DIR.DBF with the tree lines
// built, the pack of a 10,000-entry program list after one entry is deleted, and BACKUP and
// RESTORE of 10,000 small files beside tar doing the same in the same run.
//
// The BACKUP and RESTORE benchmarks run the built-in as the F2 menu does (through Commands,
// its report going to the screen) and time it by the wall clock, as the peer is timed:
//   BM_RestoreOneDirectory  10,000 files in one directory; peer `tar -xf` then `sync -f` on
//                           the target (RESTORE has the data on disk when it says it is done)
//   BM_RestoreTree          the same number of files in 100 directories of 100
//   BM_Backup               the one directory into a fresh archive; peer `tar -cf`
// Counters: ours_ms, peer_ms (means over the iterations) and ratio = ours / peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "common/data_files.h"
#include "dosutil/directory_tree.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "platform/commands/archive.h"
#include "platform/commands/commands.h"
#include "platform/commands/tree.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/work_areas.h"
#include "support/ticking_console.h"
#include "support/virtual_pc.h"

namespace {

using namespace tessaro;
namespace fs = std::filesystem;

// A scratch directory with a drive of 10,000 directories: 20 at the top, 20 below each of
// those, 24 below each of those (20 + 400 + 9,600).
class TreeDrive {
public:
    TreeDrive() {
        char tmpl[] = "/tmp/tessaro-bench-tree-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
                for (int c = 0; c < 24; ++c)
                    fs::create_directories(root_ / ("Top " + std::to_string(a)) / ("SUB" + std::to_string(b)) /
                                           ("leaf" + std::to_string(c)));
        clock_ = std::make_unique<pc::SystemClock>(
            std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0)));
        dos_ = std::make_unique<pc::Dos>(*clock_, pc::DriveMap{{'C', root_.string()}});
        dos_->set_current_drive('C');
    }
    ~TreeDrive() { fs::remove_all(root_); }
    pc::Dos& dos() { return *dos_; }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    std::unique_ptr<pc::SystemClock> clock_;
    std::unique_ptr<pc::Dos> dos_;
};

TreeDrive& tree_drive() {
    static TreeDrive drive;
    return drive;
}

// Work areas on a scratch directory of their own.
struct Tables {
    fs::path dir;
    platform::ErrorHandler errors;
    platform::Variables vars;
    std::unique_ptr<platform::WorkAreas> areas;
    Tables() {
        char tmpl[] = "/tmp/tessaro-bench-tables-XXXXXX";
        dir = ::mkdtemp(tmpl);
        areas = std::make_unique<platform::WorkAreas>(
            [this](std::string_view n, int&) { return std::optional<std::string>((dir / std::string(n)).string()); },
            [] { return platform::TableDate{1989, 12, 19}; }, errors);
        areas->set_context(&vars, nullptr);
    }
    ~Tables() {
        areas.reset();
        fs::remove_all(dir);
    }
};

void BM_TreeWalk10000Directories(benchmark::State& state) {
    TreeDrive& drive = tree_drive();
    for (auto _ : state) {
        bool ok = false;
        std::string listing = platform::tree_report(drive.dos(), "", false, ok);
        benchmark::DoNotOptimize(listing);
    }
}
BENCHMARK(BM_TreeWalk10000Directories)->Unit(benchmark::kMillisecond);

void BM_TreeImport10000Directories(benchmark::State& state) {
    bool ok = false;
    const std::string listing = platform::tree_report(tree_drive().dos(), "", false, ok);
    Tables t;
    for (auto _ : state) {
        t.areas->close_all();
        t.areas->create("DIR.DBF", common::tree_fields(false));
        t.areas->use("DIR.DBF");
        auto paths = dosutil::import_listing(*t.areas, listing, false);
        benchmark::DoNotOptimize(paths);
    }
    state.counters["records"] = static_cast<double>(t.areas->reccount());
}
BENCHMARK(BM_TreeImport10000Directories)->Unit(benchmark::kMillisecond);

void BM_PackOf10000Entries(benchmark::State& state) {
    Tables t;
    t.areas->create("PRISTINE.DBF", common::program_list_fields());
    t.areas->use("PRISTINE.DBF");
    for (int i = 0; i < 10000; ++i) {
        t.areas->append_blank();
        t.areas->replace("NAME", platform::Value("Program number " + std::to_string(i)));
        t.areas->replace("PATH", platform::Value(std::string("C:\\APPS")));
        t.areas->replace("PROGRAM", platform::Value(std::string("RUN.EXE")));
        t.areas->replace("MEMORY", platform::Value(256));
    }
    t.areas->close_all();
    for (auto _ : state) {
        state.PauseTiming();
        t.areas->close_all();
        fs::copy_file(t.dir / "PRISTINE.DBF", t.dir / "ZEL01.DBF", fs::copy_options::overwrite_existing);
        t.areas->use("ZEL01.DBF");
        t.areas->go(5000);
        state.ResumeTiming();
        t.areas->delete_record();
        t.areas->pack();
    }
    state.counters["records"] = static_cast<double>(t.areas->reccount());
}
BENCHMARK(BM_PackOf10000Entries)->Unit(benchmark::kMillisecond);

// --- BACKUP and RESTORE ------------------------------------------------------------------------

using WallClock = std::chrono::steady_clock;

double seconds_since(WallClock::time_point start) {
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

// 10,000 files of 200 to 1,500 bytes, in one directory and in a tree, each with the archive our
// BACKUP made of it; made once under /tmp.
class ArchiveFiles {
public:
    static constexpr int kFiles = 10000;
    ArchiveFiles() {
        char tmpl[] = "/tmp/tessaro-bench-archive-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        std::mt19937 random(7);
        auto make = [&](const fs::path& p) {
            fs::create_directories(p.parent_path());
            std::string bytes(200 + random() % 1300, '\0');
            for (auto& c : bytes) c = static_cast<char>('a' + random() % 26);
            FILE* f = std::fopen(p.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        };
        for (int i = 0; i < kFiles; ++i) make(root_ / "flat" / "DATA" / ("F" + std::to_string(i) + ".TXT"));
        for (int i = 0; i < kFiles; ++i)
            make(root_ / "tree" / "DATA" / ("D" + std::to_string(i / 1000)) / ("E" + std::to_string(i / 100 % 10)) /
                 ("F" + std::to_string(i) + ".TXT"));
        for (const char* kind : {"flat", "tree"}) {
            fs::create_directories(root_ / (std::string(kind) + "-archive"));
            if (!backup(root_ / kind, root_ / (std::string(kind) + "-archive")))
                throw std::runtime_error("the benchmark's BACKUP failed");
        }
    }
    ~ArchiveFiles() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

    // Runs a built-in as the F2 menu does, C: and A: mapped to the two directories; the key
    // that the report waits for is pressed beforehand.
    static bool run(const std::string& line, const fs::path& c, const fs::path& a) {
        test_support::VirtualPc pc({{'C', c.string()}, {'A', a.string()}});
        test_support::TickingConsole console(*pc.time);
        pc.machine->attach(&console);
        platform::Screen screen(*pc.machine);
        platform::Commands commands(*pc.machine, screen);
        pc.machine->dos.set_current_drive('C');
        pc.machine->press_key(0x1C0D);
        const auto r = commands.run(line, 0, {});
        pc.machine->attach(nullptr);
        // The host's working directory followed drive C:, which the benchmark removes.
        if (::chdir("/tmp") != 0) return false;
        return r.ran && r.exit_status == 0;
    }
    static bool backup(const fs::path& source, const fs::path& floppy) {
        return run("BACKUP C:\\DATA A: /S", source, floppy);
    }

private:
    fs::path root_;
};

ArchiveFiles& archive_files() {
    static ArchiveFiles files;
    return files;
}

int shell(const std::string& command) { return std::system(command.c_str()); }

void report(benchmark::State& state, double ours, double peer) {
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1000 / n;
    state.counters["peer_ms"] = peer * 1000 / n;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

void restore_beside_tar(benchmark::State& state, const char* kind) {
    ArchiveFiles& files = archive_files();
    const fs::path target = files.root() / "target";
    const fs::path floppy = files.root() / (std::string(kind) + "-archive");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        fs::remove_all(target);
        fs::create_directories(target);
        shell("sync -f '" + target.string() + "'");
        auto start = WallClock::now();
        if (!ArchiveFiles::run("RESTORE A: C:\\ /S", target, floppy)) state.SkipWithError("RESTORE failed");
        const double t = seconds_since(start);
        ours += t;
        state.SetIterationTime(t);

        fs::remove_all(target);
        fs::create_directories(target);
        shell("sync -f '" + target.string() + "'");
        start = WallClock::now();
        if (shell("tar -xf '" + (floppy / "BACKUP.TAR").string() + "' -C '" + target.string() + "' && sync -f '" +
                  target.string() + "'") != 0)
            state.SkipWithError("tar failed");
        peer += seconds_since(start);
    }
    fs::remove_all(target);
    report(state, ours, peer);
}

void BM_RestoreOneDirectory(benchmark::State& state) { restore_beside_tar(state, "flat"); }
BENCHMARK(BM_RestoreOneDirectory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_RestoreTree(benchmark::State& state) { restore_beside_tar(state, "tree"); }
BENCHMARK(BM_RestoreTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Backup(benchmark::State& state) {
    ArchiveFiles& files = archive_files();
    const fs::path out = files.root() / "out";
    double ours = 0, peer = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        auto start = WallClock::now();
        if (!ArchiveFiles::backup(files.root() / "flat", out)) state.SkipWithError("BACKUP failed");
        const double t = seconds_since(start);
        ours += t;
        state.SetIterationTime(t);

        fs::remove_all(out);
        fs::create_directories(out);
        start = WallClock::now();
        if (shell("tar -cf '" + (out / "BACKUP.TAR").string() + "' -C '" + (files.root() / "flat").string() +
                  "' DATA") != 0)
            state.SkipWithError("tar failed");
        peer += seconds_since(start);
    }
    fs::remove_all(out);
    report(state, ours, peer);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
