// The bill's documents at 1,000 and 10,000 lines, on the offscreen platform: the document's
// figures from the bill, the whole PDF file written (27 and 264 pages of A4, the Japanese font
// embedded), and the print preview opened until its pages are laid out, as 印刷プレビュー opens
// it. Before them, once, the document font made ready (the face found and copied in memory),
// which the first document of a run pays for.
#include "documents/print/DocumentFont.h"
#include "documents/print/InvoicePainter.h"
#include "settings/SafeFile.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// n lines, now and then a long name that wraps and a name of the kanji that share their glyphs.
const BillCalc::Bill& bill(int n = 1000)
{
    static std::map<int, BillCalc::Bill> bills;
    auto [it, made] = bills.try_emplace(n);
    if (made) {
        std::vector<BillCalc::Line> lines;
        for (int i = 0; i < n; ++i) {
            std::string name = "品目 " + std::to_string(i);
            if (i % 50 == 7)
                name = "【業務用】コピー用紙 A4 高白色 500枚×5冊（2,500枚）箱入り 山田木材の金目 " + std::to_string(i);
            lines.push_back({name, std::to_string(100 + i % 3000), i % 7 ? "1" : "0.5",
                             i % 3 == 0 ? BillCalc::Category::Keigen : BillCalc::Category::Hyojun});
        }
        it->second.assign(std::move(lines));
    }
    return it->second;
}

Invoice::Document document()
{
    Invoice::Document d;
    d.issued = d.dealFrom = {2026, 12, 20};
    d.recipient = "株式会社みほん";
    d.issuer = {"かるべな商店", "T7000012050002", "東京都千代田区霞が関3-1-1", "03-0000-0000", "かるべな銀行 本店 普通 1234567"};
    return d;
}

void figures(benchmark::State& state)
{
    const Invoice::Document d = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(Invoice::figures(bill(), d));
}

void pdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bill.pdf"));
    const Invoice::Document d = document();
    const BillCalc::Bill& b = bill(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = print::pdf(print::pageSize(print::Paper::A4), d, Invoice::figures(b, d));
        if (!bytes || !SafeFile::write(file, *bytes).ok())
            state.SkipWithError("the PDF file was not written");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(file).size());
}

void preview(benchmark::State& state)
{
    const Invoice::Document d = document();
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(print::pageSize(print::Paper::A4));
        QPrintPreviewDialog dialog(&printer);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) {
            print::render(*p, d, Invoice::figures(bill(), d));
        });
        dialog.show();
        auto* view = dialog.findChild<QPrintPreviewWidget*>();
        while (view->pageCount() == 0)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // the first pages painted
        pages = view->pageCount();
    }
    state.counters["pages"] = pages;
}

} // namespace

BENCHMARK(figures)->Name("document/1000/figures")->Unit(benchmark::kMicrosecond);
BENCHMARK(pdf)->Name("document/1000/pdf")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf)->Name("document/10000/pdf")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Name("document/1000/preview-open")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    if (!print::haveDocumentFont())
        std::fprintf(stderr, "no Japanese font: the documents are not made\n");
    std::printf("document/font-ready %s: %.1f ms\n", qPrintable(print::documentFontName()),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
