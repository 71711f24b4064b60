// Table benchmarks: appending, skipping, index build and seek, filters, and the per-step
// cost of skip and seek at 1,000 and 1,000,000 records (which must not grow with the table).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/work_areas.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;

namespace {

struct Bench {
    std::string dir;
    ErrorHandler errors;
    Variables vars;
    std::unique_ptr<WorkAreas> areas;
    Bench() {
        char tmpl[] = "/tmp/tessaro-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        areas = std::make_unique<WorkAreas>(
            [this](std::string_view n, int&) { return std::optional<std::string>(dir + "/" + std::string(n)); },
            [] { return TableDate{1989, 12, 19}; }, errors);
        areas->set_context(&vars, nullptr);
    }
    ~Bench() {
        areas.reset();
        fs::remove_all(dir);
    }
};

// A table of `n` records (ADATE D, N N 7, NAME C 10) written straight to the file: record i
// holds a date spread over the years, the number i and a name.
void make_table(Bench& b, const std::string& file, long n) {
    b.areas->create(file, {{"ADATE", 'D', 8, 0, 0}, {"N", 'N', 7, 0, 0}, {"NAME", 'C', 10, 0, 0}});
    std::string path = b.dir + "/" + file;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0, std::ios::end);
    auto end = static_cast<long>(f.tellp());
    f.seekp(end - 1);  // over the end mark
    std::mt19937 rng(7);
    char rec[64];
    for (long i = 1; i <= n; ++i) {
        int day = static_cast<int>(rng() % 36500);
        Date d{date_from_ymd(1950, 1, 1).jdn + day};
        int y, m, dd;
        date_to_ymd(d, y, m, dd);
        std::snprintf(rec, sizeof rec, " %04d%02d%02d%7ldname%06ld", y, m, dd, i % 10000000, i % 1000000);
        f.write(rec, 26);
    }
    f.put('\x1A');
    f.seekp(4);
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((n >> (8 * i)) & 0xFF));
}

void BM_Append(benchmark::State& state) {
    std::unique_ptr<Bench> b;
    for (auto _ : state) {
        state.PauseTiming();
        b.reset();
        b = std::make_unique<Bench>();
        b->areas->create("A.DBF", {{"NAME", 'C', 20, 0, 0}, {"N", 'N', 7, 0, 0}});
        b->areas->use("A.DBF");
        state.ResumeTiming();
        for (long i = 0; i < state.range(0); ++i) {
            b->areas->append_blank();
            b->areas->replace("N", Value(static_cast<double>(i)));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SkipThrough(benchmark::State& state) {
    Bench b;
    make_table(b, "S.DBF", state.range(0));
    b.areas->use("S.DBF");
    b.areas->set_deleted(true);
    for (auto _ : state) {
        long seen = 0;
        for (b.areas->go_top(); !b.areas->eof(); b.areas->skip()) ++seen;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SkipThrough)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IndexDatesAndSeek(benchmark::State& state) {
    Bench b;
    make_table(b, "I.DBF", 100000);
    b.areas->use("I.DBF");
    std::mt19937 rng(11);
    std::vector<Date> keys;
    for (int i = 0; i < 10000; ++i) keys.push_back(Date{date_from_ymd(1950, 1, 1).jdn + static_cast<int>(rng() % 36500)});
    for (auto _ : state) {
        b.areas->index_on("adate", "I.NTX");
        long found = 0;
        for (const Date& d : keys) found += b.areas->seek(Value(d));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_IndexDatesAndSeek)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
    Bench b;
    make_table(b, "F.DBF", 100000);
    b.areas->use("F.DBF");
    b.vars.set("LO", Value(date_from_ymd(1980, 1, 1)));
    b.vars.set("HI", Value(date_from_ymd(1989, 12, 31)));
    b.areas->set_filter("adate>=lo.and.adate<=hi");
    for (auto _ : state) {
        long seen = 0;
        for (b.areas->go_top(); !b.areas->eof(); b.areas->skip()) ++seen;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

// One table per size, kept for the per-step benchmarks.
Bench& sized(long n, bool indexed) {
    static std::map<std::pair<long, bool>, std::unique_ptr<Bench>> made;
    auto& slot = made[{n, indexed}];
    if (!slot) {
        slot = std::make_unique<Bench>();
        make_table(*slot, "P.DBF", n);
        slot->areas->use("P.DBF");
        if (indexed) slot->areas->index_on("adate", "P.NTX");
    }
    return *slot;
}

void BM_SkipStep(benchmark::State& state) {
    Bench& b = sized(state.range(0), state.range(1) != 0);
    b.areas->go_top();
    for (auto _ : state) {
        b.areas->skip();
        if (b.areas->eof()) b.areas->go_top();
    }
}
BENCHMARK(BM_SkipStep)->ArgsProduct({{1000, 1000000}, {0, 1}});

void BM_SeekStep(benchmark::State& state) {
    Bench& b = sized(state.range(0), true);
    std::mt19937 rng(3);
    const int base = date_from_ymd(1950, 1, 1).jdn;
    for (auto _ : state) benchmark::DoNotOptimize(b.areas->seek(Value(Date{base + static_cast<int>(rng() % 36500)})));
}
BENCHMARK(BM_SeekStep)->Arg(1000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
