// The DOS utilities and the maintenance screen at the sizes they must handle: the built-in
// TREE over 10,000 directories, the import of its listing into DIR.DBF with the tree lines
// built, and the pack of a 10,000-entry program list after one entry is deleted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/data_files.h"
#include "dosutil/directory_tree.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "platform/commands/archive.h"
#include "platform/commands/commands.h"
#include "platform/commands/tree.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/work_areas.h"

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

}  // namespace

BENCHMARK_MAIN();
