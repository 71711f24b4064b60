// The expression evaluator on a table-sized job: a date-range filter and a browser column
// evaluated over 100,000 records of an in-memory field source (no file access).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/lang/expression.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"

namespace {

using namespace tessaro::platform;

constexpr long kRecords = 100000;

// Records of the appointments layout: ADATE and one slot text per record.
class Records : public FieldSource {
public:
    Records() {
        const Date first = date_from_ymd(1989, 1, 1);
        for (long i = 0; i < kRecords; ++i) {
            dates_.emplace_back(Date{first.jdn + static_cast<std::int32_t>(i % 3650)});
            texts_.emplace_back(i % 7 ? "Dentist             " : "Lunch with the bank ");
        }
    }
    void go(long recno) { current_ = recno; }
    std::optional<Value> field(std::string_view name) const override {
        if (name == "ADATE") return dates_[static_cast<std::size_t>(current_ - 1)];
        if (name == "A800") return texts_[static_cast<std::size_t>(current_ - 1)];
        return std::nullopt;
    }
    long recno() const override { return current_; }
    bool deleted() const override { return false; }
    long reccount() const override { return kRecords; }

private:
    std::vector<Value> dates_, texts_;
    long current_ = 1;
};

void run(benchmark::State& state, const char* text) {
    Records records;
    Variables vars;
    vars.set("DELDATE", date_from_ymd(1990, 3, 1));
    vars.set("DELDATE2", date_from_ymd(1990, 6, 30));
    EvalContext ctx;
    ctx.variables = &vars;
    ctx.fields = &records;
    const Expression e = Expression::compile(text);
    for (auto _ : state) {
        long admitted = 0;
        for (long r = 1; r <= kRecords; ++r) {
            records.go(r);
            const Value v = e.evaluate(ctx);
            admitted += v.is_logical() ? v.logical() : !v.str().empty();
        }
        benchmark::DoNotOptimize(admitted);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_DateRangeFilter(benchmark::State& state) {
    run(state, "adate>=deldate.and.adate<=deldate2");
}
BENCHMARK(BM_DateRangeFilter)->Unit(benchmark::kMillisecond);

void BM_TextFilter(benchmark::State& state) {
    run(state, "UPPER(TRIM(a800))='LUNCH'.and..not.DELETED()");
}
BENCHMARK(BM_TextFilter)->Unit(benchmark::kMillisecond);

void BM_ColumnText(benchmark::State& state) { run(state, "DTOC(adate)+' '+SUBSTR(a800,1,10)"); }
BENCHMARK(BM_ColumnText)->Unit(benchmark::kMillisecond);

void BM_CompileAndEvaluateText(benchmark::State& state) {
    Variables vars;
    vars.set("XSAVER", 5);
    EvalContext ctx;
    ctx.variables = &vars;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate_text("xsaver>0", ctx));
}
BENCHMARK(BM_CompileAndEvaluateText);

}  // namespace

BENCHMARK_MAIN();
