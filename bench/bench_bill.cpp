// The bill of the window 明細計算 without the window, at 10,000 lines: one edit and the summary
// after it (the sums kept per rate) beside the same bill computed afresh (the linear baseline),
// a change of rate and of rounding, which go over every line, and the CSV written and read.
#include "BillCalc.h"
#include "BillCsv.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using BillCalc::Bill;
using BillCalc::Category;
using BillCalc::Line;

constexpr int kLines = 10000;

// Lines as people type them: prices in currency form, some fractions of quantity, a discount now and
// then, all three rates.
std::vector<Line> lines(int count)
{
    std::vector<Line> all;
    all.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string price = NumberText::currencyFromDigits(std::to_string(100 + (i * 7919) % 99900), i % 50 == 49);
        all.push_back({"品目 " + std::to_string(i), price, i % 7 == 0 ? "0.5" : std::to_string(1 + i % 3),
                       static_cast<Category>(i % 3)});
    }
    return all;
}

Bill bill(int count)
{
    Bill b;
    b.assign(lines(count));
    return b;
}

void editOneLine(benchmark::State& state)
{
    Bill b = bill(kLines);
    Line line = b.line(kLines / 2);
    int n = 0;
    for (auto _ : state) {
        line.price = n++ % 2 ? "1,980" : "¥2,480";
        b.replace(kLines / 2, line);
        benchmark::DoNotOptimize(b.summary());
    }
}

// The baseline: the whole bill read and summed again after the edit.
void editOneLineAfresh(benchmark::State& state)
{
    std::vector<Line> all = lines(kLines);
    Bill b;
    int n = 0;
    for (auto _ : state) {
        all[kLines / 2].price = n++ % 2 ? "1,980" : "¥2,480";
        b.assign(all);
        benchmark::DoNotOptimize(b.summary());
    }
}

void changeRate(benchmark::State& state)
{
    Bill b = bill(kLines);
    int n = 0;
    for (auto _ : state) {
        b.setRate(Category::Hyojun, n++ % 2 ? "10" : "12.5");
        benchmark::DoNotOptimize(b.summary());
    }
}

void changeRounding(benchmark::State& state)
{
    Bill b = bill(kLines);
    int n = 0;
    for (auto _ : state) {
        b.setRounding(n++ % 2 ? BillCalc::Rounding::Kirisute : BillCalc::Rounding::Shishagonyu);
        benchmark::DoNotOptimize(b.summary());
    }
}

void writeCsv(benchmark::State& state)
{
    const Bill b = bill(kLines);
    for (auto _ : state)
        benchmark::DoNotOptimize(BillCsv::write(b, BillCsv::Form::Csv));
}

// Read and made a bill: what opening a file costs besides the disk and the window.
void readCsv(benchmark::State& state)
{
    const std::string text = BillCsv::write(bill(kLines), BillCsv::Form::Csv);
    const Bill rates;
    for (auto _ : state) {
        BillCsv::Outcome read = BillCsv::read(text, BillCsv::Form::Csv, rates);
        Bill b;
        b.assign(std::move(read.contents->lines));
        benchmark::DoNotOptimize(b.summary());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(editOneLine)->Name("bill/10000/edit-one-line")->Unit(benchmark::kMicrosecond);
BENCHMARK(editOneLineAfresh)->Name("bill/10000/edit-one-line-afresh")->Unit(benchmark::kMillisecond);
BENCHMARK(changeRate)->Name("bill/10000/change-rate")->Unit(benchmark::kMillisecond);
BENCHMARK(changeRounding)->Name("bill/10000/change-rounding")->Unit(benchmark::kMillisecond);
BENCHMARK(writeCsv)->Name("bill/10000/write-csv")->Unit(benchmark::kMillisecond);
BENCHMARK(readCsv)->Name("bill/10000/read-csv")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
