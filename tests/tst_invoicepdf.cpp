// The bill's documents as PDF files, read back with poppler: `kalvena --pdf` on a saved bill of
// 120 lines run as a script runs it (no display), every required item, the ※ marks, the
// per-rate block with the bill's own figures, the header row and the page number on every page
// and the totals on the last one, the Japanese font embedded; each kind of document and its
// optional items; the numbering across runs; and the command line's errors.
#include "BillCsv.h"
#include "BillStore.h"
#include "InvoicePainter.h"
#include "IssuerProfile.h"
#include "PdfText.h"

#include <QDate>
#include <QtTest>

namespace {

QString s(const std::string& text) { return QString::fromStdString(text); }

QString todayText()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

const Invoice::Issuer kIssuer{"かるべな商店", "T7000012050002", "東京都千代田区霞が関3-1-1", "03-0000-0000",
                              "かるべな銀行 本店\n普通 1234567 カルベナシヨウテン"};

} // namespace

class TestInvoicePdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commandLineBill();
    void documentItems_data();
    void documentItems();
    void paper_data();
    void paper();
    void numbering();
    void billsOwnRates();
    void longFiguresWhole_data();
    void longFiguresWhole();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    // Runs kalvena as a script does: no display, the settings in the test's folder.
    int kalvena(const QStringList& args, QString* err = nullptr, const QString& lang = QStringLiteral("ja_JP.UTF-8"));
    QString writeBill(const BillCalc::Bill& bill, const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInvoicePdf::initTestCase()
{
    QVERIFY2(pdftest::havePoppler(), "pdftotext, pdffonts and pdfinfo (poppler-utils) are needed");
}

void TestInvoicePdf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::setUserFolder(m_dir->path());
    BillStore::setUserFolder(m_dir->path());
}

int TestInvoicePdf::kalvena(const QStringList& args, QString* err, const QString& lang)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KALVENA_BINARY), args);
    if (!process.waitForFinished(60000))
        qFatal("kalvena --pdf did not finish");
    if (err)
        *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString TestInvoicePdf::writeBill(const BillCalc::Bill& bill, const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the bill");
    file.write(QByteArray::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)));
    return path;
}

void TestInvoicePdf::commandLineBill()
{
    QVERIFY(IssuerProfile::save(kIssuer));
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(120));
    const QString csv = writeBill(bill, QStringLiteral("明細.csv"));
    const QString pdf = m_dir->filePath(QStringLiteral("請求書.pdf"));
    QString err;
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}, &err), 0);
    // Made without a recipient, which the command line cannot know: said, and written all the same.
    QVERIFY2(err.contains(QStringLiteral("宛名")), qPrintable(err));

    const QStringList pages = pdftest::pages(pdf);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    const QString all = pdftest::squeezed(pages.join(QLatin1Char('\n')));
    // The issuer, the registration number, the title and number, the dates.
    for (const QString& item : {QStringLiteral("請求書"), QStringLiteral("かるべな商店"), QStringLiteral("登録番号 T7000012050002"),
                                QStringLiteral("東京都千代田区霞が関3-1-1"), QStringLiteral("TEL 03-0000-0000"),
                                QStringLiteral("No. 000001"), QStringLiteral("発行日 ") + todayText(),
                                QStringLiteral("取引年月日: ") + todayText(), QStringLiteral("振込先"),
                                QStringLiteral("普通 1234567 カルベナシヨウテン"), QStringLiteral("（宛名なし） 御中"),
                                QStringLiteral("適格請求書の記載事項が足りません: 宛名")})
        QVERIFY2(all.contains(item), qPrintable(item));

    // Every line once, reduced ones marked, on the page its order gives.
    const BillCalc::Summary summary = bill.summary();
    int marked = 0;
    for (std::size_t i = 0; i < bill.size(); ++i) {
        const BillCalc::Line& line = bill.line(i);
        const QString row = QStringLiteral("%1%2 %3 %4 %5")
                                .arg(line.category == BillCalc::Category::Keigen ? QStringLiteral("※ ") : QString(),
                                     s(line.name) + (line.category == BillCalc::Category::Taishogai
                                                         ? QStringLiteral("（対象外）")
                                                         : QString()),
                                     s(line.price), s(line.quantity), s(bill.result(i).amount.currency()));
        QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n) ?") + QRegularExpression::escape(row) + QStringLiteral(" ?\\n"))
                     .match(all)
                     .hasMatch(),
                 qPrintable(row));
        marked += line.category == BillCalc::Category::Keigen;
    }
    QCOMPARE(all.count(QStringLiteral("※")), marked + 1); // and the note
    QVERIFY(all.contains(QStringLiteral("※は軽減税率対象")));

    // Each page: the header row, its number; the totals on the last page only.
    for (int p = 0; p < pages.size(); ++p) {
        const QString page = pdftest::squeezed(pages[p]);
        QVERIFY2(page.contains(QStringLiteral("品名 単価 数量 金額")), qPrintable(QString::number(p)));
        QVERIFY2(page.contains(QStringLiteral("%1 / %2").arg(p + 1).arg(pages.size())), qPrintable(page));
        QCOMPARE(page.contains(QStringLiteral("合計（税込）")), p == pages.size() - 1);
    }
    // The per-rate block: each rate's lines and its tax rounded once, the bill's own figures.
    const QString last = pdftest::squeezed(pages.last());
    const auto& rates = summary.rates;
    for (const QString& row :
         {QStringLiteral("10%対象（税抜） %1 消費税 %2").arg(s(rates[0].before.currency()), s(rates[0].tax.currency())),
          QStringLiteral("8%対象（税抜） %1 消費税 %2").arg(s(rates[1].before.currency()), s(rates[1].tax.currency())),
          QStringLiteral("対象外 %1").arg(s(rates[2].before.currency())),
          QStringLiteral("合計（税込） %1 消費税 %2").arg(s(summary.bill.after.currency()), s(summary.bill.tax.currency()))})
        QVERIFY2(last.contains(row), qPrintable(row + QStringLiteral("\n---\n") + last));
    QVERIFY(all.contains(QStringLiteral("ご請求金額 %1（税込）").arg(s(summary.bill.after.currency()))));

    // The Japanese font travels with the file.
    const QList<QStringList> fonts = pdftest::fonts(pdf);
    QVERIFY(!fonts.isEmpty());
    for (const QStringList& font : fonts)
        QVERIFY2(font[3] == QLatin1String("yes"), qPrintable(font.join(QLatin1Char(' '))));
    QVERIFY(std::any_of(fonts.begin(), fonts.end(), [](const QStringList& f) {
        return f[0].contains(QLatin1String("IPA")) || f[0].contains(QLatin1String("Noto"));
    }));
}

void TestInvoicePdf::documentItems_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("simplified");
    QTest::addColumn<bool>("withholding");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The bill: ¥100,000 at 10 % and ¥3,000 at 8 %, before tax.
    QTest::newRow("請求書 with withholding")
        << int(Invoice::Kind::Seikyusho) << false << true << ""
        << QStringList{"請求書", "株式会社みほん 御中", "件名: 原稿料", "2026年12月1日〜12月31日分", "源泉徴収税額 -¥10,516",
                       "差引ご請求金額 ¥102,724", "ご請求金額 ¥102,724（税込）", "合計（税込） ¥113,240 消費税 ¥10,240",
                       "10%対象（税抜） ¥100,000 消費税 ¥10,000", "8%対象（税抜） ¥3,000 消費税 ¥240", "備考",
                       "月末締め翌月末払い", "振込先", "下記のとおりご請求申し上げます。"}
        << QStringList{"お預り", "適格請求書の記載事項が足りません"};
    QTest::newRow("領収書 with change")
        << int(Invoice::Kind::Ryoshusho) << false << false << "120,000"
        << QStringList{"領収書", "領収金額 ¥113,240（税込）", "お預り ¥120,000", "お釣り ¥6,760", "上記正に領収いたしました。"}
        << QStringList{"振込先", "源泉徴収税額"};
    QTest::newRow("適格簡易請求書: no recipient needed")
        << int(Invoice::Kind::Ryoshusho) << true << false << ""
        << QStringList{"領収書", "（適格簡易請求書）", "登録番号 T7000012050002"}
        << QStringList{"御中", "株式会社みほん", "お預り", "適格請求書の記載事項が足りません"};
    QTest::newRow("納品書") << int(Invoice::Kind::Nohinsho) << false << false << ""
                           << QStringList{"納品書", "合計金額 ¥113,240（税込）", "下記のとおり納品いたします。"}
                           << QStringList{"振込先", "ご請求金額"};
}

void TestInvoicePdf::documentItems()
{
    QFETCH(int, kind);
    QFETCH(bool, simplified);
    QFETCH(bool, withholding);
    QFETCH(QString, received);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    BillCalc::Bill bill;
    bill.assign({{"原稿", "100000", "1", BillCalc::Category::Hyojun}, {"資料代", "1500", "2", BillCalc::Category::Keigen}});
    Invoice::Document d;
    d.kind = static_cast<Invoice::Kind>(kind);
    d.simplified = simplified;
    d.withholding = withholding;
    d.received = received.toStdString();
    d.issued = {2027, 1, 5};
    d.dealFrom = {2026, 12, 1};
    d.dealTo = Invoice::Date{2026, 12, 31};
    d.recipient = "株式会社みほん";
    d.subject = "原稿料";
    d.note = "月末締め翌月末払い";
    d.issuer = kIssuer;
    const QString pdf = m_dir->filePath(QStringLiteral("doc.pdf"));
    QCOMPARE(print::writePdf(pdf, print::Paper::A4, d, Invoice::figures(bill, d)), QString());
    const QString text = pdftest::squeezed(pdftest::pages(pdf).join(QLatin1Char('\n')));
    for (const QString& item : present)
        QVERIFY2(text.contains(item), qPrintable(item + QStringLiteral("\n---\n") + text));
    for (const QString& item : absent)
        QVERIFY2(!text.contains(item), qPrintable(item));
}

void TestInvoicePdf::paper_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("points");
    QTest::addColumn<int>("pages");
    // 210 × 297 mm and JIS B5, 182 × 257 mm; the smaller sheet holds fewer lines.
    QTest::newRow("A4") << int(print::Paper::A4) << "595 x 842" << 3;
    QTest::newRow("B5") << int(print::Paper::B5) << "516 x 729" << 4;
}

void TestInvoicePdf::paper()
{
    QFETCH(int, paper);
    QFETCH(QString, points);
    QFETCH(int, pages);
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(90));
    Invoice::Document d;
    d.issuer = kIssuer;
    d.recipient = "客";
    const QString pdf = m_dir->filePath(QStringLiteral("paper.pdf"));
    QCOMPARE(print::writePdf(pdf, static_cast<print::Paper>(paper), d, Invoice::figures(bill, d)), QString());
    QCOMPARE(pdftest::pageSize(pdf), points);
    const QStringList text = pdftest::pages(pdf);
    QCOMPARE(text.size(), pages);
    QVERIFY(pdftest::squeezed(text.last()).contains(QStringLiteral("%1 / %1").arg(pages)));
}

void TestInvoicePdf::numbering()
{
    QVERIFY(IssuerProfile::save(kIssuer));
    QVERIFY(IssuerProfile::setNextNumber(41));
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(3));
    const QString csv = writeBill(bill, QStringLiteral("a.csv"));
    const QString pdf = m_dir->filePath(QStringLiteral("a.pdf"));
    const auto number = [&] {
        return pdftest::squeezed(pdftest::pages(pdf).value(0)).contains(QStringLiteral("No. 000041")) ? 41
               : pdftest::squeezed(pdftest::pages(pdf).value(0)).contains(QStringLiteral("No. 000042")) ? 42
                                                                                                          : 0;
    };
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    QCOMPARE(number(), 41);
    // The same bill again is a reprint: the same number.
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    QCOMPARE(number(), 41);
    QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    // Another bill is another document.
    bill.assign(pdftest::lines(4));
    writeBill(bill, QStringLiteral("a.csv"));
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    QCOMPARE(number(), 42);
    QCOMPARE(IssuerProfile::nextNumber(), 43LL);
}

// A bill saved at other rates than the settings' is made at its own.
void TestInvoicePdf::billsOwnRates()
{
    QVERIFY(IssuerProfile::save(kIssuer));
    QVERIFY(SettingsStore().save(Key::HyojunZeiritsu, QStringLiteral("10")));
    BillCalc::Bill bill;
    QVERIFY(bill.setRate(BillCalc::Category::Hyojun, "12"));
    QVERIFY(bill.setRate(BillCalc::Category::Keigen, "6.5"));
    bill.assign({{"A", "1000", "1", BillCalc::Category::Hyojun}, {"B", "2000", "1", BillCalc::Category::Keigen}});
    const QString csv = writeBill(bill, QStringLiteral("rates.csv"));
    const QString pdf = m_dir->filePath(QStringLiteral("rates.pdf"));
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    const QString text = pdftest::squeezed(pdftest::pages(pdf).join(QLatin1Char('\n')));
    QVERIFY2(text.contains(QStringLiteral("12%対象（税抜） ¥1,000 消費税 ¥120")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("6.5%対象（税抜） ¥2,000 消費税 ¥130")), qPrintable(text));
}

void TestInvoicePdf::longFiguresWhole_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::newRow("30 digits") << "123456789012345678901234567890" << "1" << "¥123,456,789,012,345,678,901,234,567,890";
    QTest::newRow("a long quantity") << "1" << "1000000000000.5" << "¥1,000,000,000,000";
    QTest::newRow("a long name's line") << "98765432109876543210" << "3" << "¥296,296,296,329,629,629,630";
}

// However long a figure is, every digit is on the page: never cut to fit its column.
void TestInvoicePdf::longFiguresWhole()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    BillCalc::Bill bill;
    bill.assign({{std::string(200, 'x'), price.toStdString(), quantity.toStdString(), BillCalc::Category::Hyojun}});
    Invoice::Document d;
    d.issuer = kIssuer;
    d.recipient = "客";
    d.withholding = true;
    const Invoice::Figures figures = Invoice::figures(bill, d);
    const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
    QCOMPARE(print::writePdf(pdf, print::Paper::B5, d, figures), QString());
    // pdftotext may split a figure drawn small; its characters stay in order.
    QString text = pdftest::pages(pdf).join(QString());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& f : {price, amount, QString::fromStdString(figures.total.currency()),
                             QString::fromStdString(figures.toPay.currency()),
                             QString::fromStdString(figures.rates[0].tax.currency())})
        QVERIFY2(text.contains(f), qPrintable(f));
}

void TestInvoicePdf::commandLineErrors_data()
{
    QTest::addColumn<QString>("bill");   // "" no file, "ok" a good bill, else the file's content
    QTest::addColumn<QString>("output"); // relative to the test's folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");    // under a Japanese locale
    QTest::addColumn<QString>("english"); // under any other
    QTest::newRow("no such bill") << "" << "out.pdf" << 1 << "kalvena: 明細「%1」を読めません。"
                                  << "kalvena: cannot read the bill %1";
    QTest::newRow("not a bill") << "\x01\x02 binary, no header" << "out.pdf" << 1
                                << "kalvena: 「%1」は明細の CSV ファイルとして読めません（1 行目）。"
                                << "kalvena: %1 is not a bill's CSV file (line 1)";
    QTest::newRow("folder that does not exist") << "ok" << "nowhere/out.pdf" << 1 << "kalvena: 「%2」に書けません: "
                                                << "kalvena: cannot write %2: ";
    QTest::newRow("output is a folder") << "ok" << "." << 1 << "kalvena: 「%2」に書けません: " << "kalvena: cannot write %2: ";
    QTest::newRow("no bill after the file") << "none" << "out.pdf" << 2
                                            << "kalvena: --pdf には PDF ファイルの名前の後に明細の CSV ファイルが必要です。"
                                            << "kalvena: --pdf needs the bill's CSV file after the PDF file's name";
}

void TestInvoicePdf::commandLineErrors()
{
    QFETCH(QString, bill);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QString, told);
    QFETCH(QString, english);
    QString csv = m_dir->filePath(QStringLiteral("missing.csv"));
    if (bill == QLatin1String("ok")) {
        BillCalc::Bill b;
        b.assign(pdftest::lines(2));
        csv = writeBill(b, QStringLiteral("ok.csv"));
    } else if (bill == QLatin1String("none")) {
        csv.clear();
    } else if (!bill.isEmpty()) {
        QFile file(m_dir->filePath(QStringLiteral("bad.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bill.toUtf8());
        csv = file.fileName();
    }
    QStringList args{QStringLiteral("--pdf"), m_dir->filePath(output)};
    if (!csv.isEmpty())
        args << csv;
    for (const auto& [lang, expected] : {std::pair{QStringLiteral("ja_JP.UTF-8"), told}, std::pair{QStringLiteral("C"), english}}) {
        QString err;
        QCOMPARE(kalvena(args, &err, lang), status);
        QString want = expected;
        want.replace(QStringLiteral("%1"), csv).replace(QStringLiteral("%2"), m_dir->filePath(output));
        QVERIFY2(err.startsWith(want), qPrintable(err));
    }
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("out.pdf"))));
    // Nothing was made, so the number is still free.
    QCOMPARE(IssuerProfile::nextNumber(), 1LL);
}

QTEST_MAIN(TestInvoicePdf)
#include "tst_invoicepdf.moc"
