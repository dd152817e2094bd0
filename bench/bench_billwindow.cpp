// The window 明細計算 at 10,000 lines, on the offscreen platform: opening a CSV file in the real
// window (read, parsed, shown, and the bill in progress saved), one edit in it (summary and
// save included), the same edit on the table alone (model and view, no save), and the save of
// the bill in progress by itself.
#include "BillCsv.h"
#include "BillForm.h"
#include "BillStore.h"
#include "FileDialog.h"
#include "SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 10000;

QByteArray csv()
{
    QByteArray text("品名,単価,数量,税率\r\n");
    for (int i = 0; i < kLines; ++i)
        text += "品目 " + QByteArray::number(i) + ",\"" + QByteArray::number(1 + i % 99) + "," +
                QByteArray::number(100 + i % 900) + "\"," + (i % 7 == 0 ? "0.5" : "1") + "," +
                (i % 3 == 0 ? "8% 軽減" : i % 3 == 1 ? "10%" : "対象外") + "\r\n";
    return text;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString csvFile()
{
    static const QString name = [] {
        const QString file = folder().filePath(QStringLiteral("bill.csv"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(csv());
        return file;
    }();
    return name;
}

BillForm& window()
{
    BillForm& form = toolkit::Instance<BillForm>::get();
    form.show();
    return form;
}

void openCsv(benchmark::State& state)
{
    BillForm& form = window();
    toolkit::testing::answerFileDialogs(csvFile());
    auto* hiraku = form.findChild<QAction*>(QStringLiteral("hiraku"));
    for (auto _ : state) {
        hiraku->trigger();
        QCoreApplication::processEvents(); // the view lays out and paints
    }
    if (form.model()->rowCount() != kLines)
        state.SkipWithError("the file did not open");
}

void editInWindow(benchmark::State& state)
{
    BillForm& form = window();
    BillModel* model = form.model();
    if (model->rowCount() != kLines) {
        toolkit::testing::answerFileDialogs(csvFile());
        form.findChild<QAction*>(QStringLiteral("hiraku"))->trigger();
    }
    const QModelIndex price = model->index(kLines / 2, BillModel::kTanka);
    int n = 0;
    for (auto _ : state) {
        model->setData(price, n++ % 2 ? QStringLiteral("1,980") : QStringLiteral("¥2,480"));
        QCoreApplication::processEvents();
    }
}

void editTableOnly(benchmark::State& state)
{
    BillModel model;
    const BillCsv::Outcome read = BillCsv::read(csv().toStdString(), BillCsv::Form::Csv, model.bill());
    model.restore(read.contents->lines, BillCalc::Prices::Zeinuki, BillCalc::Rounding::Kirisute);
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    const QModelIndex price = model.index(kLines / 2, BillModel::kTanka);
    view.scrollTo(price);
    int n = 0;
    for (auto _ : state) {
        model.setData(price, n++ % 2 ? QStringLiteral("1,980") : QStringLiteral("¥2,480"));
        benchmark::DoNotOptimize(model.bill().summary());
        QCoreApplication::processEvents();
    }
}

void saveInProgress(benchmark::State& state)
{
    BillModel model;
    const BillCsv::Outcome read = BillCsv::read(csv().toStdString(), BillCsv::Form::Csv, model.bill());
    model.restore(read.contents->lines, BillCalc::Prices::Zeinuki, BillCalc::Rounding::Kirisute);
    BillStore store;
    store.restore(model.bill());
    const QModelIndex price = model.index(kLines / 2, BillModel::kTanka);
    int n = 0;
    for (auto _ : state) {
        model.setData(price, n++ % 2 ? QStringLiteral("1,980") : QStringLiteral("¥2,480"));
        store.save(model.bill());
    }
}

} // namespace

BENCHMARK(openCsv)->Name("window/10000/open-csv")->Unit(benchmark::kMillisecond);
BENCHMARK(editInWindow)->Name("window/10000/edit-with-save")->Unit(benchmark::kMillisecond);
BENCHMARK(editTableOnly)->Name("table/10000/edit")->Unit(benchmark::kMicrosecond);
BENCHMARK(saveInProgress)->Name("store/10000/save")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SettingsStore::setUserFolder(folder().path());
    BillStore::setUserFolder(folder().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    toolkit::end();
    return 0;
}
