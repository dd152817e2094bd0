// The window 明細計算 on the offscreen platform, at 10,000 and 100,000 lines: opening a CSV file
// in the real window (read, parsed, shown, and the bill in progress saved), one edit in it
// (summary, title and the save of the bill in progress included), a paste of 1,000 spreadsheet
// rows through the window's 貼り付け with the real clipboard, the same edit on the table alone
// (model and view, no save), and the store's save after an edit by itself; and a key answered
// in a bill with a 品名 of ten megabytes.
#include "core/BillFile.h"
#include "forms/BillForm.h"
#include "settings/BillStore.h"
#include "settings/SettingsStore.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Recorder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

QByteArray csv(int lines)
{
    QByteArray text("品名,単価,数量,税率\r\n");
    for (int i = 0; i < lines; ++i)
        text += "品目 " + QByteArray::number(i) + ",\"" + QByteArray::number(1 + i % 99) + "," +
                QByteArray::number(100 + i % 900) + "\"," + (i % 7 == 0 ? "0.5" : "1") + "," +
                (i % 3 == 0 ? "8% 軽減" : i % 3 == 1 ? "10%" : "対象外") + "\r\n";
    return text;
}

// 1,000 rows as a spreadsheet copies them: tab-separated, no header.
QString spreadsheetRows()
{
    QString rows;
    for (int i = 0; i < 1000; ++i)
        rows += QStringLiteral("貼付 %1\t%2\t%3\t%4\n").arg(i).arg(100 + i % 900).arg(1 + i % 3).arg(i % 2 ? "8%" : "10%");
    return rows;
}

// Questions answered, message boxes counted, never shown.
toolkit::testing::Recorder& recorder()
{
    static toolkit::testing::Recorder r;
    return r;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString csvFile(int lines)
{
    static std::map<int, QString> names;
    if (!names.count(lines)) {
        const QString file = folder().filePath(QStringLiteral("bill-%1.csv").arg(lines));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(csv(lines));
        names[lines] = file;
    }
    return names[lines];
}

BillForm& window()
{
    BillForm& form = toolkit::Instance<BillForm>::get();
    form.show();
    return form;
}

void trigger(BillForm& form, const char* action) { form.findChild<QAction*>(QString::fromLatin1(action))->trigger(); }

// The window with a bill of `lines` lines opened and saved to its file, so that nothing asks.
BillForm& windowWith(int lines)
{
    BillForm& form = window();
    if (form.model()->rowCount() != lines || !form.model()->fileName().endsWith(QStringLiteral("-%1.csv").arg(lines))) {
        recorder().answers = {1}; // 保存しない, should it ask
        toolkit::testing::answerFileDialogs(csvFile(lines));
        trigger(form, "hiraku");
        QCoreApplication::processEvents();
    }
    return form;
}

void openCsv(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BillForm& form = window();
    for (auto _ : state) {
        state.PauseTiming();
        toolkit::testing::answerFileDialogs(csvFile(lines));
        recorder().answers = {1};
        state.ResumeTiming();
        trigger(form, "hiraku");
        QCoreApplication::processEvents(); // the view lays out and paints
    }
    if (form.model()->rowCount() != lines)
        state.SkipWithError("the file did not open");
}

void editInWindow(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BillModel* model = windowWith(lines).model();
    const QModelIndex price = model->index(lines / 2, BillModel::kTanka);
    int n = 0;
    for (auto _ : state) {
        model->setData(price, n++ % 2 ? QStringLiteral("1,980") : QStringLiteral("¥2,480"));
        QCoreApplication::processEvents();
    }
}

void pasteRows(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BillForm& form = windowWith(lines);
    QGuiApplication::clipboard()->setText(spreadsheetRows());
    auto* grid = form.findChild<QTableView*>(QStringLiteral("Grid1"));
    for (auto _ : state) {
        grid->setCurrentIndex(form.model()->index(lines / 2, 0));
        trigger(form, "haritsuke");
        QCoreApplication::processEvents();
        state.PauseTiming();
        trigger(form, "modosu"); // back to the same bill for the next paste
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (form.model()->rowCount() != lines)
        state.SkipWithError("the paste was not undone");
}

void editTableOnly(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BillModel model;
    const BillCsv::Outcome read = BillCsv::read(csv(lines).toStdString(), BillCsv::Form::Csv, model.bill());
    model.restore(read.contents->lines, BillCalc::Prices::Zeinuki, BillCalc::Rounding::Kirisute, model.rates());
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    const QModelIndex price = model.index(lines / 2, BillModel::kTanka);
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
    const int lines = static_cast<int>(state.range(0));
    BillModel model;
    const BillCsv::Outcome read = BillCsv::read(csv(lines).toStdString(), BillCsv::Form::Csv, model.bill());
    model.restore(read.contents->lines, BillCalc::Prices::Zeinuki, BillCalc::Rounding::Kirisute, model.rates());
    BillStore store(folder().filePath(QStringLiteral("store-%1.csv").arg(lines)));
    store.restore(model.bill());
    const QModelIndex price = model.index(lines / 2, BillModel::kTanka);
    int n = 0;
    for (auto _ : state) {
        model.setData(price, n++ % 2 ? QStringLiteral("1,980") : QStringLiteral("¥2,480"));
        store.save(model.bill());
    }
}

// A bill whose second 品名 is ten megabytes long, opened in the window: one arrow key answered
// (the cell left, the next one current, the view painted), then a key typed over the long cell
// and Esc, which opens its editor and closes it again. Each is to stay under 100 ms.
BillForm& windowWithLongName()
{
    static const QString file = [] {
        const QString name = folder().filePath(QStringLiteral("long-name.csv"));
        QFile out(name);
        out.open(QIODevice::WriteOnly);
        out.write("品名,単価\r\n前,1\r\n");
        out.write(QByteArray(10 << 20, 'x'));
        out.write(",2\r\n後,3\r\n");
        return name;
    }();
    BillForm& form = window();
    if (form.model()->fileName() != file) {
        recorder().answers = {1};
        toolkit::testing::answerFileDialogs(file);
        trigger(form, "hiraku");
        QCoreApplication::processEvents();
    }
    return form;
}

void longNameArrowKey(benchmark::State& state)
{
    BillForm& form = windowWithLongName();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("Grid1"));
    grid->setFocus();
    grid->setCurrentIndex(form.model()->index(0, BillModel::kHinmei));
    int n = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, n++ % 2 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    if (form.model()->bill().line(1).name.size() != std::size_t(10 << 20))
        state.SkipWithError("the long name was not kept whole");
}

void longNameTypedOver(benchmark::State& state)
{
    BillForm& form = windowWithLongName();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("Grid1"));
    grid->setFocus();
    for (auto _ : state) {
        grid->setCurrentIndex(form.model()->index(1, BillModel::kHinmei));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(grid, &press);
        QCoreApplication::processEvents();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &escape);
        QCoreApplication::processEvents();
    }
    if (form.model()->bill().line(1).name.size() != std::size_t(10 << 20))
        state.SkipWithError("the long name was not kept whole");
}

} // namespace

BENCHMARK(longNameArrowKey)->Name("window/10MB-name-arrow-key")->Unit(benchmark::kMillisecond);
BENCHMARK(longNameTypedOver)->Name("window/10MB-name-typed-over")->Unit(benchmark::kMillisecond);
BENCHMARK(openCsv)->Name("window/open-csv")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(editInWindow)->Name("window/edit-with-save")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteRows)->Name("window/paste-1000-rows")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(editTableOnly)->Name("table/edit")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveInProgress)->Name("store/edit-and-save")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SettingsStore::setUserFolder(folder().path());
    BillStore::setUserFolder(folder().path());
    recorder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    toolkit::end();
    return 0;
}
