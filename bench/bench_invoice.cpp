// The bill's documents at 1,000 lines, on the offscreen platform: the document's figures from the
// bill, the whole PDF file written (27 pages of A4, the Japanese font embedded), and the print
// preview opened until its pages are laid out, as 印刷プレビュー opens it.
#include "InvoicePainter.h"
#include "SafeFile.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 1000;

const BillCalc::Bill& bill()
{
    static const BillCalc::Bill b = [] {
        BillCalc::Bill made;
        std::vector<BillCalc::Line> lines;
        for (int i = 0; i < kLines; ++i)
            lines.push_back({"品目 " + std::to_string(i), std::to_string(100 + i % 900), i % 7 ? "1" : "0.5",
                             i % 3 == 0 ? BillCalc::Category::Keigen : BillCalc::Category::Hyojun});
        made.assign(std::move(lines));
        return made;
    }();
    return b;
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
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = print::pdf(print::pageSize(print::Paper::A4), d, Invoice::figures(bill(), d));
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
BENCHMARK(pdf)->Name("document/1000/pdf")->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Name("document/1000/preview-open")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
