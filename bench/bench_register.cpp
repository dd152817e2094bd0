// The register of issued documents at 100,000 records, on the offscreen platform: the window
// 発行済み書類 opened until it shows its table (the register opened and checked, every record
// counted and the first page listed), a search combining a date range, an amount range and part of a name, and one
// document issued as PDF として保存 issues it (the number taken, the PDF drawn and written, the
// record with its copy committed) beside the same PDF drawn and written alone; and, timed once,
// the chain made over the records already there (the migration of an older register) and
// --verify's every check (every link, every row, every copy's SHA-256, every number).
#include "documents/DocumentRegister.h"
#include "documents/Issuing.h"
#include "documents/RegisterForm.h"
#include "documents/print/InvoicePainter.h"
#include "settings/BillStore.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

constexpr int kRecords = 100000;

const char* const kNames[] = {"株式会社かるべな", "ｶﾙﾍﾞﾅ商店", "みほん商事", "ABC Trading", "山田太郎", "東京出版",
                              "大阪印刷", "北海道物産", "九州運輸", "合同会社ほし"};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The register filled as a program issuing for years would have filled it: one record a
// document, its number, a copy of about 30 kB (a real invoice's size). Written in one
// transaction straight into the tables the register made, for speed, as a register of the
// schema before the chain, which the first opening then chains as it migrates it.
void fill()
{
    SettingsStore::setUserFolder(folder().path());
    BillStore::setUserFolder(folder().path());
    {
        DocumentRegister reg;
        if (reg.open().state != DocumentRegister::Opened::State::Ok)
            std::abort();
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(DocumentRegister::standardFileName());
    if (!db.open())
        std::abort();
    std::mt19937 random(29);
    QSqlQuery q(db);
    for (const char* statement : {"DROP TABLE events", "ALTER TABLE documents DROP COLUMN form",
                                  "ALTER TABLE documents DROP COLUMN fields", "DROP INDEX copies_sha256", "DROP TABLE issuer",
                                  "UPDATE meta SET value = '3' WHERE key = 'schema'"})
        if (!q.exec(QString::fromLatin1(statement)))
            std::abort();
    q.exec(QStringLiteral("BEGIN"));
    QSqlQuery number(db), doc(db), copy(db);
    number.prepare(QStringLiteral("INSERT INTO numbers VALUES (?, 'issued', ?, '', '2026-01-01T00:00:00Z')"));
    doc.prepare(QStringLiteral(
        "INSERT INTO documents (id, number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, "
        "subject, issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
        "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
        "recorded_at) VALUES (?, ?, '請求書', ?, ?, '', ?, ?, ?, '', 'かるべな商店', 'T7000012050002', '10%', ?, ?, '8%', "
        "'0', '0', '0', ?, ?, ?, '', '', '', ?, '品名,単価,数量,税率\r\n', NULL, '2026-01-01T00:00:00Z')"));
    copy.prepare(QStringLiteral("INSERT INTO copies VALUES (?, ?, ?)"));
    const QDate first(2020, 1, 1);
    for (int i = 1; i <= kRecords; ++i) {
        const QString print = QStringLiteral("bench-%1").arg(i);
        number.addBindValue(i);
        number.addBindValue(print);
        number.exec();
        const QString date = first.addDays(i * 2555 / kRecords).toString(Qt::ISODate);
        const QString name = QString::fromUtf8(kNames[random() % std::size(kNames)]) + QString::number(random() % 1000);
        const long long base = 1000 + random() % 1000000;
        doc.addBindValue(i);
        doc.addBindValue(i);
        doc.addBindValue(date);
        doc.addBindValue(date);
        doc.addBindValue(date);
        doc.addBindValue(name);
        doc.addBindValue(DocumentRegister::fold(name));
        doc.addBindValue(QString::number(base));
        doc.addBindValue(QString::number(base / 10));
        doc.addBindValue(QString::number(base + base / 10));
        doc.addBindValue(base + base / 10);
        doc.addBindValue(QString::number(base / 10));
        doc.addBindValue(print);
        doc.exec();
        const QByteArray pdf = "%PDF-1.4 " + QByteArray::number(i) + QByteArray(30 * 1024, 'x');
        copy.addBindValue(i);
        copy.addBindValue(pdf);
        copy.addBindValue(QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
        copy.exec();
    }
    q.exec(QStringLiteral("UPDATE counter SET next = %1").arg(kRecords + 1));
    q.exec(QStringLiteral("COMMIT"));
    q = QSqlQuery();
    number = QSqlQuery();
    doc = QSqlQuery();
    copy = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

void windowOpens(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto* form = new RegisterForm({});
        form->show();
        QCoreApplication::processEvents(); // laid out and painted
        rows = static_cast<int>(form->model()->found());
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
    if (rows != kRecords)
        state.SkipWithError("not every record found");
    state.counters["rows"] = rows;
}

void combinedSearch(benchmark::State& state)
{
    DocumentRegister reg;
    reg.open();
    DocumentRegister::Query query;
    query.from = QDate(2023, 1, 1);
    query.to = QDate(2023, 12, 31);
    query.min = 100000;
    query.max = 500000;
    query.who = QStringLiteral("カルベナ");
    std::size_t found = 0;
    for (auto _ : state)
        found = reg.search(query).size();
    if (found == 0)
        state.SkipWithError("nothing found");
    state.counters["found"] = static_cast<double>(found);
}

const BillCalc::Bill& bill()
{
    static const BillCalc::Bill b = [] {
        BillCalc::Bill made;
        std::vector<BillCalc::Line> lines;
        for (int i = 0; i < 20; ++i)
            lines.push_back({"品目 " + std::to_string(i), std::to_string(100 + i), "1",
                             i % 3 == 0 ? BillCalc::Category::Keigen : BillCalc::Category::Hyojun});
        made.assign(std::move(lines));
        return made;
    }();
    return b;
}

Invoice::Document document(int n)
{
    Invoice::Document d;
    d.issued = d.dealFrom = {2026, 12, 20};
    d.recipient = "株式会社みほん " + std::to_string(n); // another document each time
    d.issuer = {"かるべな商店", "T7000012050002", "東京都千代田区霞が関3-1-1", "03-0000-0000", "かるべな銀行 本店 普通 1234567"};
    return d;
}

// The PDF alone, as it was written before the register: drawn and written whole.
void pdfAlone(benchmark::State& state)
{
    const QString file = folder().filePath(QStringLiteral("alone.pdf"));
    int n = 0;
    for (auto _ : state) {
        Invoice::Document d = document(++n);
        d.number = n;
        const std::optional<QByteArray> bytes = print::pdf(print::pageSize(print::Paper::A4), d, Invoice::figures(bill(), d));
        if (!bytes || !issuing::writeWhole(file, *bytes).isEmpty())
            state.SkipWithError("not written");
    }
}

// The same with the register: numbered, written, recorded with its copy.
void pdfIssued(benchmark::State& state)
{
    const QString file = folder().filePath(QStringLiteral("issued.pdf"));
    int n = 0;
    for (auto _ : state) {
        DocumentRegister reg;
        if (!issuing::toPdf(reg, bill(), document(1000000 + ++n), print::pageSize(print::Paper::A4), file).ok)
            state.SkipWithError("not issued");
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::fprintf(stderr, "filling the register with %d records...\n", kRecords);
    fill();
    {
        // The first opening migrates the register: the chain made over every record there.
        QElapsedTimer timer;
        timer.start();
        DocumentRegister reg;
        if (reg.open().state != DocumentRegister::Opened::State::Ok || !reg.findings().isEmpty())
            std::abort();
        std::printf("register/chain made over 100000 records (once)  %6.0f ms\n",
                    static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    {
        // kalvena --register --verify: every check, timed once.
        QElapsedTimer timer;
        timer.start();
        DocumentRegister reg;
        const DocumentRegister::Verified verified = reg.verify();
        if (!verified.ok || !verified.findings.isEmpty() || verified.copies != kRecords)
            std::abort();
        std::printf("register/--verify, 100000 records of 30 kB     %6.0f ms (%lld events)\n",
                    static_cast<double>(timer.nsecsElapsed()) / 1e6, static_cast<long long>(verified.events));
    }
    {
        // The first opening in a process checks the database (quick_check of the records'
        // tables, the chain's recent end, the rows counted against the events): timed once,
        // apart from the repeated openings below.
        QElapsedTimer timer;
        timer.start();
        auto* form = new RegisterForm({});
        form->show();
        QCoreApplication::processEvents();
        std::printf("register/window opens first, with its check   %6.1f ms (%lld found)\n",
                    static_cast<double>(timer.nsecsElapsed()) / 1e6, static_cast<long long>(form->model()->found()));
        delete form;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("register/window opens, 100000 records", windowOpens)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("register/date, amount and name combined", combinedSearch)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("register/PDF drawn and written alone", pdfAlone)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("register/PDF issued: numbered, written, recorded", pdfIssued)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
