// The bill of the window 明細計算 without the window, at 10,000 lines: one edit and the summary
// after it (the sums kept per rate) beside the same bill computed afresh (the linear baseline),
// a change of rate and of rounding, which go over every line, and the CSV written and read.
// At 100,000 lines: a file read from disk and made a bill, one edit with the save of the bill
// in progress (BillStore's journal) beside the whole file rewritten, and 1,000 pasted rows.
#include "core/BillCalc.h"
#include "core/BillClipboard.h"
#include "core/BillFile.h"
#include "settings/BillStore.h"
#include "settings/SafeFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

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

constexpr int kBig = 100000;

QString bigFile(const QTemporaryDir& folder)
{
    const QString name = folder.filePath(QStringLiteral("big.csv"));
    QFile file(name);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(BillCsv::write(bill(kBig), BillCsv::Form::Csv)));
    return name;
}

// What opening a file costs besides the window: read from disk, read as CSV, made a bill.
void readBigFile(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString name = bigFile(folder);
    const Bill rates;
    for (auto _ : state) {
        const auto content = BillStore::readFile(name);
        BillCsv::Outcome read = BillCsv::read(content->toStdString(), BillCsv::Form::Csv, rates);
        Bill b;
        b.assign(std::move(read.contents->lines));
        benchmark::DoNotOptimize(b.summary());
    }
}

// One edit as the window makes it: the line replaced, the summary, the bill in progress saved.
void editAndSave(benchmark::State& state)
{
    const QTemporaryDir folder;
    BillStore store(folder.filePath(QStringLiteral("meisai.csv")));
    Bill b = bill(kBig);
    store.restore(b);
    store.compact(b);
    Line line = b.line(kBig / 2);
    int n = 0;
    for (auto _ : state) {
        line.price = n++ % 2 ? "1,980" : "¥2,480";
        b.replace(kBig / 2, line);
        benchmark::DoNotOptimize(b.summary());
        if (store.save(b) != BillStore::Saved::Done)
            state.SkipWithError("not saved");
    }
}

// The baseline: the whole file written through a temporary file and renamed on every edit.
void editAndSaveWhole(benchmark::State& state)
{
    const QTemporaryDir folder;
    Bill b = bill(kBig);
    Line line = b.line(kBig / 2);
    int n = 0;
    for (auto _ : state) {
        line.price = n++ % 2 ? "1,980" : "¥2,480";
        b.replace(kBig / 2, line);
        benchmark::DoNotOptimize(b.summary());
        // As the program writes a whole file: checked, fsync'ed, renamed.
        if (!SafeFile::write(folder.filePath(QStringLiteral("meisai.csv")),
                             QByteArray::fromStdString(BillCsv::write(b, BillCsv::Form::Csv)))
                 .ok())
            state.SkipWithError("not saved");
    }
}

// 1,000 rows copied from a spreadsheet, read and inserted in the middle of the long bill.
void pasteRows(benchmark::State& state)
{
    std::string text = "品名\t単価\t数量\t税率\t金額\r\n";
    for (const Line& line : lines(1000))
        text += line.name + "\t" + line.price + "\t" + line.quantity + "\t" +
                (line.category == Category::Keigen ? "8%" : "10%") + "\t100\r\n";
    Bill b = bill(kBig);
    for (auto _ : state) {
        BillCsv::Outcome pasted = BillCsv::pasteRows(text, b);
        b.insertLines(kBig / 2, std::move(pasted.contents->lines));
        benchmark::DoNotOptimize(b.summary());
        state.PauseTiming();
        b.removeLines(kBig / 2, 1000);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(readBigFile)->Name("bill/100000/read-file")->Unit(benchmark::kMillisecond);
BENCHMARK(editAndSave)->Name("bill/100000/edit-and-save")->Unit(benchmark::kMillisecond);
BENCHMARK(editAndSaveWhole)->Name("bill/100000/edit-and-save-whole-file")->Unit(benchmark::kMillisecond);
BENCHMARK(pasteRows)->Name("bill/100000/paste-1000-rows")->Unit(benchmark::kMillisecond);
BENCHMARK(editOneLine)->Name("bill/10000/edit-one-line")->Unit(benchmark::kMicrosecond);
BENCHMARK(editOneLineAfresh)->Name("bill/10000/edit-one-line-afresh")->Unit(benchmark::kMillisecond);
BENCHMARK(changeRate)->Name("bill/10000/change-rate")->Unit(benchmark::kMillisecond);
BENCHMARK(changeRounding)->Name("bill/10000/change-rounding")->Unit(benchmark::kMillisecond);
BENCHMARK(writeCsv)->Name("bill/10000/write-csv")->Unit(benchmark::kMillisecond);
BENCHMARK(readCsv)->Name("bill/10000/read-csv")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
