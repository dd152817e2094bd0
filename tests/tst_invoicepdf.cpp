// The bill's documents as PDF files, read back with poppler: `kalvena --pdf` on a saved bill of
// 120 lines run as a script runs it (no display), every required item, the ※ marks, the
// per-rate block with the bill's own figures, the header row and the page number on every page
// and the totals on the last one, the Japanese font embedded; the text under the pages is the
// text drawn on them, character for character and in order, for names full of the characters
// whose glyphs Japanese fonts share; each kind of document and its optional items; the numbering
// across runs; the command line's errors, and a machine without a Japanese font.
//
// CTest runs it through with_fonts.sh, once for each font the documents are tested with (Noto
// Sans CJK JP, IPAGothic, IPAexGothic: the only font fontconfig offers) and each locale
// (C.UTF-8, ja_JP.UTF-8, whose font names are Japanese), which KALVENA_TEST_FONT and LANG say.
#include "core/BillFile.h"
#include "documents/DocumentRegister.h"
#include "documents/print/DocumentFont.h"
#include "documents/print/InvoicePainter.h"
#include "documents/print/ToUnicode.h"
#include "settings/BillStore.h"
#include "settings/IssuerProfile.h"
#include "settings/SafeFile.h"
#include "tests/PdfText.h"

#include <QDate>
#include <QFontDatabase>
#include <QtTest>

#include <sys/stat.h>

namespace {

QString s(const std::string& text) { return QString::fromStdString(text); }

// The document's PDF file as the window and the command line write it.
bool writePdf(const QString& path, print::Paper paper, const Invoice::Document& d, const Invoice::Figures& figures)
{
    const std::optional<QByteArray> bytes = print::pdf(print::pageSize(paper), d, figures);
    return bytes && SafeFile::write(path, *bytes).ok();
}

QString todayText()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

// The font with_fonts.sh offers, and the PostScript name the PDF must embed it under.
QString testFont() { return qEnvironmentVariable("KALVENA_TEST_FONT"); }
QString embeddedName()
{
    const QString font = testFont();
    return font == QLatin1String("noto")    ? QStringLiteral("NotoSansCJKjp-")
           : font == QLatin1String("ipa")   ? QStringLiteral("IPAGothic")
           : font == QLatin1String("ipaex") ? QStringLiteral("IPAexGothic")
                                            : QString();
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
    void totalsNeverAlone_data();
    void totalsNeverAlone();
    void numbering();
    void commandLineEInvoice();
    void billsOwnRates();
    void billWithoutOptions();
    void longFiguresWhole_data();
    void longFiguresWhole();
    void commandLineErrors_data();
    void commandLineErrors();
    void textUnderThePage_data();
    void textUnderThePage();
    void textOfEveryDocument_data();
    void textOfEveryDocument();
    void longBillSmall();
    void longestTextsWhole_data();
    void longestTextsWhole();
    void noJapaneseFont();
    void mendedTextMapRanges();
    void boxesOfEveryFieldTold_data();
    void boxesOfEveryFieldTold();
    void negativeZeroPrintedAsZero();

private:
    // Runs kalvena as a script does: no display, the settings in the test's folder.
    // Under the test's own locale unless `lang` names another.
    int kalvena(const QStringList& args, QString* err = nullptr, const QString& lang = QString());
    QString writeBill(const BillCalc::Bill& bill, const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInvoicePdf::initTestCase()
{
    QVERIFY2(pdftest::havePoppler(), "pdftotext, pdffonts and pdfinfo (poppler-utils) are needed");
    if (testFont() != QLatin1String("none"))
        QVERIFY2(print::haveDocumentFont(), "a Japanese font is needed (fonts-noto-cjk or fonts-ipafont-gothic)");
    if (!embeddedName().isEmpty())
        QVERIFY2(print::documentFontName().startsWith(embeddedName()), qPrintable(print::documentFontName()));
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
    env.insert(QStringLiteral("LANG"), lang.isEmpty() ? qEnvironmentVariable("LANG", QStringLiteral("ja_JP.UTF-8")) : lang);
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
    QVERIFY2(err.contains(QStringLiteral("宛名")) || err.contains(QStringLiteral("the recipient")), qPrintable(err));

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
        // The page number's spaces are narrow: poppler may read them or not.
        QVERIFY2(page.contains(QRegularExpression(QStringLiteral("%1 ?/ ?%2").arg(p + 1).arg(pages.size()))), qPrintable(page));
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
    // The one font offered, whatever the locale calls it.
    if (!embeddedName().isEmpty())
        for (const QStringList& font : fonts)
            QVERIFY2(font[0].startsWith(embeddedName()), qPrintable(font.join(QLatin1Char(' '))));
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
    QVERIFY(writePdf(pdf, print::Paper::A4, d, Invoice::figures(bill, d)));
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
    QVERIFY(writePdf(pdf, static_cast<print::Paper>(paper), d, Invoice::figures(bill, d)));
    QCOMPARE(pdftest::pageSize(pdf), points);
    const QStringList text = pdftest::pages(pdf);
    QCOMPARE(text.size(), pages);
    QVERIFY(pdftest::squeezed(text.last()).contains(QRegularExpression(QStringLiteral("%1 ?/ ?%1").arg(pages))));
}

void TestInvoicePdf::totalsNeverAlone_data()
{
    QTest::addColumn<bool>("tall"); // totals with the withholding, a received amount and a note
    QTest::newRow("plain totals") << false;
    QTest::newRow("tall totals") << true;
}

// Where a page ends: the bills around each point where one more line takes one more page. The
// longest bill of a page count ends with its last lines and the totals on one page, which they
// exactly fill; the next one takes lines with the totals to the new page, never the totals
// alone.
void TestInvoicePdf::totalsNeverAlone()
{
    QFETCH(bool, tall);
    Invoice::Document d;
    d.issuer = kIssuer;
    d.recipient = "客";
    if (tall) {
        d.kind = Invoice::Kind::Ryoshusho;
        d.withholding = true;
        d.received = "10000000";
        d.note = "一行目\n二行目\n三行目";
    }
    const QSizeF a4(210, 297);
    auto pageCount = [&](int n) {
        BillCalc::Bill bill;
        bill.assign(pdftest::lines(n));
        return print::InvoicePainter(d, Invoice::figures(bill, d), a4).pageCount();
    };
    int checked = 0;
    for (int n = 2; n <= 70 && checked < 2; ++n) {
        if (pageCount(n) == pageCount(n - 1))
            continue;
        ++checked;
        for (int lines : {n - 1, n}) {
            BillCalc::Bill bill;
            bill.assign(pdftest::lines(lines));
            const QString pdf = m_dir->filePath(QStringLiteral("fit%1.pdf").arg(lines));
            QVERIFY(writePdf(pdf, print::Paper::A4, d, Invoice::figures(bill, d)));
            const QStringList pages = pdftest::pages(pdf);
            QCOMPARE(pages.size(), pageCount(lines));
            // In compatibility form: a CJK font may map 目 to the radical ⽬ in the text layer.
            const QString last = pdftest::squeezed(pages.last()).normalized(QString::NormalizationForm_KC);
            QVERIFY2(last.contains(QStringLiteral("合計(税込)")), qPrintable(last));
            QVERIFY2(last.contains(QRegularExpression(QStringLiteral("品目%1\\D").arg(lines))),
                     qPrintable(QStringLiteral("%1 lines, the last page:\n").arg(lines) + last));
        }
    }
    QCOMPARE(checked, 2); // one page to two, two to three
}

void TestInvoicePdf::longestTextsWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("paper");
    QTest::newRow("請求書, A4") << int(Invoice::Kind::Seikyusho) << int(print::Paper::A4);
    QTest::newRow("領収書, B5") << int(Invoice::Kind::Ryoshusho) << int(print::Paper::B5);
    QTest::newRow("納品書, A4") << int(Invoice::Kind::Nohinsho) << int(print::Paper::A4);
}

// The longest texts the fields take, a 3,000-character 品名 (two of them) and 宛名: the PDF's
// text holds every character of each, every line's amount, and on the last page every rate's
// base and tax and the total; a line too long for a page goes on over the next.
void TestInvoicePdf::longestTextsWhole()
{
    QFETCH(int, kind);
    QFETCH(int, paper);
    // The 品名 in katakana, which nothing else on the page uses: its characters read back in
    // order whatever a page's end and the next page's header put between them.
    const QString kana = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン");
    const auto longName = [&](int seed) {
        QString name;
        for (int i = 0; i < 3000; ++i)
            name += kana[(i * 7 + i / 46 + seed) % kana.size()];
        return name;
    };
    const QString first = longName(0), second = longName(11);
    QString recipient;
    for (int i = 1; recipient.size() < 3000; ++i)
        recipient += QStringLiteral("東日本物流株式会社第%1倉庫経理部").arg(i);
    recipient.truncate(3000);
    Invoice::Document d;
    d.kind = static_cast<Invoice::Kind>(kind);
    d.issuer = kIssuer;
    d.issuer.bankAccount = "かるべな銀行 本店\n普通 1234567"; // its holder's name is in katakana
    d.recipient = recipient.toStdString();
    BillCalc::Bill bill;
    bill.assign({{"短い品", "1000", "2", BillCalc::Category::Hyojun},
                 {first.toStdString(), "1234", "3", BillCalc::Category::Hyojun},
                 {"軽減の品", "540", "5", BillCalc::Category::Keigen},
                 {second.toStdString(), "777", "1", BillCalc::Category::Hyojun}});
    const Invoice::Figures figures = Invoice::figures(bill, d);
    const QString pdf = m_dir->filePath(QStringLiteral("longest.pdf"));
    QVERIFY(writePdf(pdf, static_cast<print::Paper>(paper), d, figures));
    QStringList pages = pdftest::drawnPages(pdf);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    for (QString& page : pages)
        page = page.normalized(QString::NormalizationForm_KC);
    const QString all = pages.join(QString());
    QString katakana;
    for (QChar c : all)
        if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6)
            katakana += c;
    QCOMPARE(katakana.size(), 6000);
    QVERIFY(katakana == first + second);
    QVERIFY2(all.contains(recipient.normalized(QString::NormalizationForm_KC)), "the recipient is not whole");
    for (const Invoice::PageLine& line : figures.lines)
        QVERIFY2(all.contains(QString::fromStdString(line.amount.currency())), line.amount.currency().c_str());
    const QString& last = pages.last();
    QVERIFY(!figures.rates.empty());
    for (const Invoice::RateRow& rate : figures.rates) {
        QVERIFY2(last.contains(QString::fromStdString(rate.base.currency())), rate.base.currency().c_str());
        QVERIFY2(last.contains(QStringLiteral("消費税") + QString::fromStdString(rate.tax.currency())),
                 rate.tax.currency().c_str());
    }
    QVERIFY2(last.contains(QStringLiteral("合計(税込)") + QString::fromStdString(figures.total.currency())), qPrintable(last));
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
        const QRegularExpressionMatch found =
            QRegularExpression(QStringLiteral("No\\. 0000(4\\d)")).match(pdftest::squeezed(pdftest::pages(pdf).value(0)));
        return found.hasMatch() ? found.captured(1).toInt() : 0;
    };
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    QCOMPARE(number(), 41);
    QFile first(pdf);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray issued = first.readAll();
    first.close();
    // The same bill again is refused, naming both choices, and nothing is written.
    const QString again = m_dir->filePath(QStringLiteral("again.pdf"));
    QString err;
    const QString ja = QStringLiteral("ja_JP.UTF-8");
    QCOMPARE(kalvena({QStringLiteral("--pdf"), again, csv}, &err, ja), 1);
    QVERIFY(!QFileInfo::exists(again));
    QVERIFY2(err.contains(QStringLiteral("この明細の書類は No. 000041 として発行済みです。同じ書類の控えは "
                                         "kalvena --copy 41 出力.pdf で書き出せます。別の取引の新しい書類（新しい番号）"
                                         "にするときは --new を付けてください。")),
             qPrintable(err));
    QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    // Its kept copy, byte for byte.
    QCOMPARE(kalvena({QStringLiteral("--copy"), QStringLiteral("41"), again}), 0);
    QFile copy(again);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), issued);
    QCOMPARE(kalvena({QStringLiteral("--copy"), QStringLiteral("40"), again}, &err, ja), 1);
    QVERIFY2(err.contains(QStringLiteral("No. 000040 の記録は発行済み書類にありません")), qPrintable(err));
    // Or another sale of the same: a new number.
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv, QStringLiteral("--new")}), 0);
    QCOMPARE(number(), 42);
    QCOMPARE(IssuerProfile::nextNumber(), 43LL);
    // Another bill is another document.
    bill.assign(pdftest::lines(4));
    writeBill(bill, QStringLiteral("a.csv"));
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    QCOMPARE(number(), 43);
    QCOMPARE(IssuerProfile::nextNumber(), 44LL);
}

// kalvena --pint, alone and with --pdf: one document in two forms with one number, the register
// keeping the XML bytes beside the PDF, the same bytes again for the unchanged bill; what the
// e-invoice cannot carry, and a file that cannot be written, numbered and recorded nothing.
void TestInvoicePdf::commandLineEInvoice()
{
    QVERIFY(IssuerProfile::save(kIssuer));
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(3));
    const QString csv = writeBill(bill, QStringLiteral("a.csv"));
    const QString xml = m_dir->filePath(QStringLiteral("a.xml"));
    const QString pdf = m_dir->filePath(QStringLiteral("a.pdf"));
    const QStringList to{QStringLiteral("--recipient"), QStringLiteral("株式会社みほん"), QStringLiteral("--recipient-id"),
                         QStringLiteral("0188:3210987654321")};
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QString err;
    QCOMPARE(kalvena(QStringList{QStringLiteral("--pint"), xml} + to + QStringList{csv}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    const QByteArray first = bytes(xml);
    QVERIFY(first.contains("<cbc:ID>000001</cbc:ID>"));
    QVERIFY(first.contains("<cbc:RegistrationName>株式会社みほん</cbc:RegistrationName>"));
    QVERIFY(first.contains("<cbc:CompanyID>T7000012050002</cbc:CompanyID>"));
    // Both forms of the same bill: the same document, the e-invoice's kept bytes, the PDF numbered alike.
    const QString again = m_dir->filePath(QStringLiteral("again.xml"));
    // Asked for again, the command line refuses, naming both answers, and writes nothing.
    QCOMPARE(kalvena(QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--pint"), again} + to + QStringList{csv}, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("No. 000001")) && err.contains(QStringLiteral("--same")) &&
                 err.contains(QStringLiteral("--new")),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(again) && !QFileInfo::exists(pdf));
    QCOMPARE(kalvena(QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--pint"), again, QStringLiteral("--same")} + to +
                         QStringList{csv},
                     &err),
             0);
    QCOMPARE(bytes(again), first);
    QVERIFY(pdftest::squeezed(pdftest::pages(pdf).value(0)).contains(QStringLiteral("No. 000001")));
    // Either kept copy on the command line, by the name's ending; never into a FIFO, which would
    // wait for a reader for ever.
    const QString copied = m_dir->filePath(QStringLiteral("copied.xml"));
    QCOMPARE(kalvena({QStringLiteral("--copy"), QStringLiteral("1"), copied}, &err), 0);
    QCOMPARE(bytes(copied), first);
    QCOMPARE(kalvena({QStringLiteral("--copy"), QStringLiteral("1"), m_dir->filePath(QStringLiteral("copied.pdf"))}, &err), 0);
    QCOMPARE(bytes(m_dir->filePath(QStringLiteral("copied.pdf"))), bytes(pdf));
    const QString fifo = m_dir->filePath(QStringLiteral("fifo.xml"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(kalvena({QStringLiteral("--copy"), QStringLiteral("1"), fifo}, &err), 1);
    QVERIFY2(err.contains(fifo), qPrintable(err));
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
    {
        DocumentRegister reg;
        const std::vector<DocumentRegister::Row> rows = reg.search({});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(reg.einvoice(rows[0].id), std::optional(first));
        QCOMPARE(reg.pdf(rows[0].id), std::optional(bytes(pdf)));
    }
    // Refused before a number is taken: no Peppol ID of the recipient, a file that cannot be made.
    bill.assign(pdftest::lines(4));
    writeBill(bill, QStringLiteral("a.csv"));
    QCOMPARE(kalvena({QStringLiteral("--pint"), xml, QStringLiteral("--recipient"), QStringLiteral("株式会社みほん"), csv}, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("宛先の Peppol ID")), qPrintable(err));
    QCOMPARE(kalvena(QStringList{QStringLiteral("--pint"), m_dir->filePath(QStringLiteral("nowhere/b.xml"))} + to + QStringList{csv},
                     &err),
             1);
    QVERIFY2(err.contains(QStringLiteral("nowhere/b.xml")), qPrintable(err));
    QCOMPARE(bytes(xml), first);
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
    DocumentRegister reg;
    QCOMPARE(reg.count(), 1);
    QVERIFY(reg.gaps().empty());
}

// A bill saved at other rates than the settings' is made at its own.
void TestInvoicePdf::billWithoutOptions()
{
    // A spreadsheet's file, lines only: the options of a new bill (税抜, 切り捨て) and the rates
    // in use, as the bill window opens it whatever bill it had before.
    const QString csv = m_dir->filePath(QStringLiteral("hand.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("品名,単価,数量,税率\r\na,1001,3,10\r\nb,333,3,8\r\n");
    out.close();
    const QString pdf = m_dir->filePath(QStringLiteral("hand.pdf"));
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}), 0);
    const QString text = pdftest::squeezed(pdftest::pages(pdf).join(QLatin1Char('\n')));
    QVERIFY2(text.contains(QStringLiteral("¥4,381（税込）")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("10%対象（税抜） ¥3,003 消費税 ¥300")), qPrintable(text));
}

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
    QTest::addColumn<QString>("shownPrice"); // a plain number grouped as the amounts are
    QTest::addColumn<QString>("amount");
    QTest::newRow("30 digits") << "123456789012345678901234567890" << "1" << "123,456,789,012,345,678,901,234,567,890"
                               << "¥123,456,789,012,345,678,901,234,567,890";
    QTest::newRow("a long quantity") << "1" << "1000000000000.5" << "1" << "¥1,000,000,000,000";
    QTest::newRow("a long name's line") << "98765432109876543210" << "3" << "98,765,432,109,876,543,210"
                                        << "¥296,296,296,329,629,629,630";
    QTest::newRow("60 digits") << QString(60, QLatin1Char('9')) << "7" << QString(QStringLiteral("999,")).repeated(19) + "999"
                               << "¥6" + QString(QStringLiteral(",999")).repeated(19) + ",993";
}

// However long a figure is, every digit is on the page: never cut to fit its column, and never
// drawn over a label or another figure.
void TestInvoicePdf::longFiguresWhole()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, shownPrice);
    QFETCH(QString, amount);
    BillCalc::Bill bill;
    bill.assign({{std::string(200, 'x'), price.toStdString(), quantity.toStdString(), BillCalc::Category::Hyojun},
                 {"短い品名", "1280", "2", BillCalc::Category::Keigen}});
    Invoice::Document d;
    d.issuer = kIssuer;
    d.recipient = "客";
    d.withholding = true;
    const Invoice::Figures figures = Invoice::figures(bill, d);
    const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
    QVERIFY(writePdf(pdf, print::Paper::B5, d, figures));
    // pdftotext may split a figure drawn small; its characters stay in order.
    const QString text = pdftest::drawnPages(pdf).join(QString());
    for (const QString& f : {shownPrice, amount, QString::fromStdString(figures.total.currency()),
                             QString::fromStdString(figures.toPay.currency()),
                             QString::fromStdString(figures.rates[0].tax.currency()), QStringLiteral("1,280"),
                             QString(200, QLatin1Char('x'))})
        QVERIFY2(text.contains(f), qPrintable(f));
    // No two words of a page overlap.
    const QList<QList<pdftest::Word>> pages = pdftest::words(pdf);
    QVERIFY(!pages.isEmpty());
    for (const QList<pdftest::Word>& words : pages)
        for (int i = 0; i < words.size(); ++i)
            for (int j = i + 1; j < words.size(); ++j)
                QVERIFY2(!words[i].box.adjusted(0.3, 0.3, -0.3, -0.3).intersects(words[j].box.adjusted(0.3, 0.3, -0.3, -0.3)),
                         qPrintable(words[i].text + QStringLiteral(" / ") + words[j].text));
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

namespace {
// A character the font has no glyph for shows as a box, which has no text, or, where the font has
// the character it stands for (a compatibility ideograph's unified one), as that.
QString shown(const QString& text)
{
    QString out;
    for (char32_t c : text.toUcs4()) {
        if (print::documentFontShows(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        const QString same = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_C);
        const QList<uint> chars = same.toUcs4();
        if (same.size() != 0 && std::all_of(chars.begin(), chars.end(), [](uint u) { return print::documentFontShows(u); }))
            out += same;
    }
    return out;
}

// The PDF file's text, page by page in the order it is drawn, against the text the pages draw.
bool sameText(const QString& pdf, const Invoice::Document& d, const Invoice::Figures& figures, QSizeF paper,
              QString* told)
{
    QStringList drawn = pdftest::TextRecorder::pages(d, figures, paper);
    for (QString& page : drawn)
        page = shown(page);
    const QStringList read = pdftest::drawnPages(pdf);
    if (read.size() != drawn.size()) {
        *told = QStringLiteral("%1 pages read, %2 drawn").arg(read.size()).arg(drawn.size());
        return false;
    }
    for (int p = 0; p < drawn.size(); ++p) {
        // Where they part, with what comes before it.
        int at = 0;
        while (at < read[p].size() && at < drawn[p].size() && read[p][at] == drawn[p][at])
            ++at;
        if (read[p] != drawn[p]) {
            *told = QStringLiteral("page %1 after 「%2」: read 「%3」, drawn 「%4」")
                        .arg(p + 1)
                        .arg(drawn[p].mid(std::max(0, at - 20), std::min(at, 20)), read[p].mid(at, 20), drawn[p].mid(at, 20));
            return false;
        }
    }
    return true;
}
} // namespace

void TestInvoicePdf::textUnderThePage_data()
{
    QTest::addColumn<QStringList>("names");
    // Characters whose glyph the fonts share with a Kangxi radical, a CJK radical or a
    // compatibility ideograph, which a PDF's text used to give instead of them.
    QTest::newRow("radical glyphs") << QStringList{"金額調整", "発行日", "12月分", "品目", "山田木材", "日本茶",
                                                   "行灯", "目薬", "人口", "木工用", "水", "火鉢", "土", "入力",
                                                   "長尺", "里芋", "見本", "立て札", "車両", "辰砂", "言葉", "黄色"};
    // Typed as such (pasted from another document): drawn and read back as typed.
    QTest::newRow("radicals and compatibility ideographs as typed")
        << QStringList{"⾦⾏⽇⽉", "⼭⽥", "豈更", "行", "⾏行行", "⺠"};
    QTest::newRow("digits and Latin") << QStringList{"No. 000041", "T7000012050002", "TEL 03-0000-0000",
                                                     "A4 500枚", "Ver2.0", "0120-123-456"};
    // Their text is the file's mended map's (Qt's writer gives them none).
    QTest::newRow("beyond the BMP") << QStringList{"𠮷野家 牛丼", "𩸽の干物", "𠀋一"};
    QTest::newRow("half-width katakana") << QStringList{"ｶﾙﾍﾞﾅ ｼｮｳﾃﾝ", "ﾊﾟｿｺﾝ", "ｺﾋﾟｰ用紙"};
    QTest::newRow("full-width and symbols")
        << QStringList{"【業務用】コピー用紙 A4 高白色 500枚×5冊（2,500枚）箱入り", "全角　空白", "１２３４５",
                       "￥１，０００券", "〜～－‐", "※注意", "①②③"};
    QString wraps;
    for (int i = 0; wraps.size() < 200; ++i)
        wraps += QStringLiteral("特選国産ひのき材%1本入り、").arg(i);
    QTest::newRow("200 characters") << QStringList{wraps.left(200)};
}

// The PDF's text, page by page in the order it is drawn, is what the pages draw: every
// character of every 品名 and field as typed, none replaced by a radical, none lost.
void TestInvoicePdf::textUnderThePage()
{
    QFETCH(QStringList, names);
    const Invoice::Issuer issuer{"山田木材株式会社 日本橋支店", "T7000012050002", "東京都中央区日本橋1-2-3 日本橋ビル5階",
                                 "03-1234-5678", "日本銀行 本店 普通 7654321\nﾔﾏﾀﾞﾓｸｻﾞｲ(ｶ) 振込手数料は御社負担"};
    QVERIFY(IssuerProfile::save(issuer));
    QVERIFY(IssuerProfile::setNextNumber(41));
    BillCalc::Bill bill;
    std::vector<BillCalc::Line> lines;
    for (int i = 0; i < names.size(); ++i)
        lines.push_back({names[i].toStdString(), std::to_string(1280 + 7 * i), std::to_string(i % 3 + 1),
                         i % 2 ? BillCalc::Category::Keigen : BillCalc::Category::Hyojun});
    bill.assign(lines);
    const QString pdf = m_dir->filePath(QStringLiteral("text.pdf"));
    QString err;
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, writeBill(bill, QStringLiteral("text.csv"))}, &err), 0);
    // The characters the page draws as boxes, and those only, are told.
    QString boxes;
    for (const QString& name : names)
        for (char32_t c : name.toUcs4())
            if (shown(QString::fromUcs4(&c, 1)).isEmpty() && !boxes.toUcs4().contains(c))
                boxes += QString::fromUcs4(&c, 1);
    const QRegularExpression note(QStringLiteral("にない文字 (\\S+) は|has no glyph for (\\S+), which"));
    const QRegularExpressionMatch boxesTold = note.match(err);
    QCOMPARE(boxesTold.captured(1) + boxesTold.captured(2), boxes);
    if (testFont() == QLatin1String("ipa") && names.contains(QStringLiteral("𠮷野家 牛丼")))
        QVERIFY2(boxes.contains(QStringLiteral("𠮷")), qPrintable(err)); // IPAGothic has no 𠮷

    // The document the command line made: today's, number 41, the profile's issuer.
    Invoice::Document d;
    const QDate today = QDate::currentDate();
    d.issued = d.dealFrom = {today.year(), today.month(), today.day()};
    d.issuer = issuer;
    d.number = 41;
    QString told;
    QVERIFY2(sameText(pdf, d, Invoice::figures(bill, d), QSizeF(210, 297), &told), qPrintable(told));
    // And the names are there as typed, not merely as drawn.
    const QString all = pdftest::drawnPages(pdf).join(QString());
    for (const QString& name : names)
        QVERIFY2(all.contains(shown(pdftest::withoutSpace(name))), qPrintable(name));
    for (const char* item : {"No.000041", "登録番号T7000012050002", "TEL03-1234-5678", "普通7654321", "1,280"})
        QVERIFY2(all.contains(QString::fromUtf8(item)), item);
}

void TestInvoicePdf::textOfEveryDocument_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("simplified");
    QTest::newRow("請求書") << int(Invoice::Kind::Seikyusho) << false;
    QTest::newRow("領収書") << int(Invoice::Kind::Ryoshusho) << false;
    QTest::newRow("適格簡易請求書") << int(Invoice::Kind::Ryoshusho) << true;
    QTest::newRow("納品書") << int(Invoice::Kind::Nohinsho) << false;
}

// Every kind of document, every field filled with the characters of shared glyphs and digits:
// the file's text is the text drawn, on B5 as on A4.
void TestInvoicePdf::textOfEveryDocument()
{
    QFETCH(int, kind);
    QFETCH(bool, simplified);
    BillCalc::Bill bill;
    bill.assign({{"金目鯛の干物 12枚", "1280", "3", BillCalc::Category::Keigen},
                 {"行灯 木製 火袋付", "45000", "1", BillCalc::Category::Hyojun},
                 {"印紙代", "200", "1", BillCalc::Category::Taishogai}});
    Invoice::Document d;
    d.kind = static_cast<Invoice::Kind>(kind);
    d.simplified = simplified;
    d.withholding = kind == int(Invoice::Kind::Seikyusho);
    d.received = kind == int(Invoice::Kind::Ryoshusho) ? "100000" : "";
    d.issued = {2027, 1, 5};
    d.dealFrom = {2026, 12, 1};
    d.dealTo = Invoice::Date{2026, 12, 31};
    d.number = 120;
    d.recipient = "山田木材株式会社 日本橋支店";
    d.subject = "12月分 月見の会 会場費";
    d.note = "振込手数料は御社負担\n月末締め 翌月10日払い";
    d.issuer = {"土屋水産 人形町店", "T7000012050002", "東京都中央区日本橋人形町1-2-3\n人形町ビル5階", "03-1234-5678",
                "目黒信用金庫 本店 普通 7654321\nﾂﾁﾔｽｲｻﾝ(ｶ"};
    const Invoice::Figures figures = Invoice::figures(bill, d);
    for (const print::Paper paper : {print::Paper::A4, print::Paper::B5}) {
        const QString pdf = m_dir->filePath(QStringLiteral("every.pdf"));
        QVERIFY(writePdf(pdf, paper, d, figures));
        const QSizeF mm = print::pageSize(paper).size(QPageSize::Millimeter);
        QString told;
        QVERIFY2(sameText(pdf, d, figures, mm, &told), qPrintable(told));
    }
}

// A bill of 1,000 lines makes a small file: the fonts go in as the glyphs used only.
void TestInvoicePdf::longBillSmall()
{
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(1000));
    Invoice::Document d;
    d.issuer = kIssuer;
    d.recipient = "株式会社みほん";
    const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
    QVERIFY(writePdf(pdf, print::Paper::A4, d, Invoice::figures(bill, d)));
    QVERIFY2(QFileInfo(pdf).size() < 400 * 1024, qPrintable(QString::number(QFileInfo(pdf).size())));
    for (const QStringList& font : pdftest::fonts(pdf))
        QVERIFY2(font[3] == QLatin1String("yes"), qPrintable(font.join(QLatin1Char(' '))));
}

// With no Japanese font, no document: the command line says why and writes nothing, in the
// user's language; the number stays free. Run with no font at all offered (with_fonts.sh none).
void TestInvoicePdf::noJapaneseFont()
{
    if (testFont() != QLatin1String("none"))
        QSKIP("run where no Japanese font is offered (with_fonts.sh none)");
    QVERIFY(!print::haveDocumentFont());
    BillCalc::Bill bill;
    bill.assign(pdftest::lines(2));
    const QString csv = writeBill(bill, QStringLiteral("b.csv"));
    const QString pdf = m_dir->filePath(QStringLiteral("none.pdf"));
    for (const auto& [lang, told] : {std::pair{QStringLiteral("ja_JP.UTF-8"), QStringLiteral("日本語のフォントがありません")},
                                     std::pair{QStringLiteral("C.UTF-8"), QStringLiteral("no Japanese font")}}) {
        QString err;
        QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, csv}, &err, lang), 1);
        QVERIFY2(err.contains(told), qPrintable(err));
    }
    QVERIFY(!QFileInfo::exists(pdf));
    QCOMPARE(IssuerProfile::nextNumber(), 1LL);
    QVERIFY(!writePdf(pdf, print::Paper::A4, Invoice::Document{}, Invoice::figures(bill, Invoice::Document{})));
    QVERIFY(!QFileInfo::exists(pdf));
}

// The mending of a font's text map read on its own: a file whose map has a range of codes with
// a starting text and no array (which Qt 6.4 writes for single codes only), a range with an
// array, and a private-use code that stands for a character beyond the BMP. Every code keeps its
// own text: a range without an array counts up from its first character.
void TestInvoicePdf::mendedTextMapRanges()
{
    if (!print::haveDocumentFont())
        QSKIP("no Japanese face here: nothing is mended");
    const QByteArray name = print::documentFontName().toLatin1();
    char16_t alias = 0;
    char32_t aliased = 0;
    for (char32_t code = 0xE000; code < 0xF900 && !alias; ++code)
        if (const auto c = print::aliasedCharacter(name, char16_t(code))) {
            alias = char16_t(code);
            aliased = *c;
        }
    if (!alias)
        QSKIP("the face draws no character beyond the BMP: nothing is mended");
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                            "2 beginbfrange\n<0001> <0003> <0041>\n<0010> <0011> [<3042> <3044>]\nendbfrange\n"
                            "1 beginbfchar\n<0020> <" + QByteArray::number(alias, 16).toUpper() + ">\nendbfchar\n"
                            "endcmap\nend\nend\n";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 /Resources << /Font << /F1 3 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /ToUnicode 4 0 R >>",
        "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"};
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype startxref = pdf.size();
    pdf += xref + "trailer << /Root 1 0 R /Size 5 >>\nstartxref\n" + QByteArray::number(startxref) + "\n%%EOF\n";
    const QByteArray mended = print::mendText(pdf);
    QVERIFY(mended != pdf);
    // The mended map, written compressed: each stream's bytes inflated until one is a map.
    QByteArray map;
    static const QRegularExpression stream(QStringLiteral("/Length (\\d+)[^>]*>>\\s*stream\\r?\\n"));
    for (auto m = stream.globalMatch(QString::fromLatin1(mended)); m.hasNext() && map.isEmpty();) {
        const QRegularExpressionMatch found = m.next();
        const QByteArray deflated = mended.mid(found.capturedEnd(), found.captured(1).toInt());
        QByteArray prefixed(4, '\0');
        qToBigEndian<quint32>(quint32(1 << 20), prefixed.data());
        const QByteArray inflated = qUncompress(prefixed + deflated);
        if (inflated.contains("bfchar"))
            map = inflated;
    }
    QVERIFY2(!map.isEmpty(), mended.left(2000).constData());
    QString astral = QString::fromUcs4(&aliased, 1);
    QString astralHex;
    for (QChar c : astral)
        astralHex += QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper();
    const QList<std::pair<const char*, QString>> expected{
        {"<0001>", "0041"}, {"<0002>", "0042"}, {"<0003>", "0043"}, {"<0010>", "3042"}, {"<0011>", "3044"}, {"<0020>", astralHex}};
    for (const auto& [code, text] : expected)
        QVERIFY2(map.contains(QByteArray(code) + " <" + text.toLatin1() + ">"), map.constData());
}

void TestInvoicePdf::boxesOfEveryFieldTold_data()
{
    QTest::addColumn<QString>("field");
    for (const char* field : {"recipient", "subject", "note", "issuer", "address", "line"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

// A character the document's face draws as a box (no glyph, so no text either), typed into any
// one field of the document, the recipient's name among them: named before the document is
// printed or saved, and only it.
void TestInvoicePdf::boxesOfEveryFieldTold()
{
    QFETCH(QString, field);
    if (!print::haveDocumentFont())
        QSKIP("no Japanese face here: nothing is drawn");
    char32_t box = 0;
    for (const char32_t c : {U'\uA000', U'\u0E01', U'\u16A0', U'\U0001F600'})
        if (!print::documentFontShows(c)) {
            box = c;
            break;
        }
    if (!box)
        QSKIP("the face draws every character tried");
    const std::string text = "かるべな" + QString::fromUcs4(&box, 1).toStdString() + "商事";
    Invoice::Document d;
    d.issued = d.dealFrom = {2026, 12, 1};
    d.number = 7;
    d.recipient = "株式会社みほん";
    d.subject = "12月分";
    d.issuer = {"山田木材株式会社", "T7000012050002", "東京都中央区日本橋1-2-3", "03-1234-5678", ""};
    BillCalc::Bill bill;
    std::vector<BillCalc::Line> lines{{"原稿", "1000", "1", BillCalc::Category::Hyojun}};
    if (field == QLatin1String("recipient"))
        d.recipient = text;
    else if (field == QLatin1String("subject"))
        d.subject = text;
    else if (field == QLatin1String("note"))
        d.note = text;
    else if (field == QLatin1String("issuer"))
        d.issuer.name = text;
    else if (field == QLatin1String("address"))
        d.issuer.address = text;
    else
        lines.front().name = text;
    bill.assign(lines);
    QCOMPARE(print::charactersNotShown(d, Invoice::figures(bill, d)), QString::fromUcs4(&box, 1));
}

// A bill of negative prices whose yen are all zero once rounded: the document's figures (each
// line, each rate's totals, the bill's) print as ¥0, never -¥0.
void TestInvoicePdf::negativeZeroPrintedAsZero()
{
    if (!print::haveDocumentFont())
        QSKIP("no Japanese face here: no document is made");
    QVERIFY(IssuerProfile::save(kIssuer));
    BillCalc::Bill bill;
    bill.assign({{"値引き", "-0.4", "1", BillCalc::Category::Hyojun},
                 {"端数", "-0.3", "1", BillCalc::Category::Keigen},
                 {"調整", "-0", "1", BillCalc::Category::Hyojun}});
    const QString pdf = m_dir->filePath(QStringLiteral("zero.pdf"));
    QCOMPARE(kalvena({QStringLiteral("--pdf"), pdf, writeBill(bill, QStringLiteral("zero.csv"))}), 0);
    const QString all = pdftest::squeezed(pdftest::pages(pdf).join(QLatin1Char('\n')));
    QVERIFY2(all.contains(QStringLiteral("¥0")), qPrintable(all));
    // The unit prices print as typed (-0.4); the amounts and totals are figures.
    for (const QString& signed_ : {QStringLiteral("-¥0"), QStringLiteral("−¥0"), QStringLiteral("¥-0")})
        QVERIFY2(!all.contains(signed_), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("値引き -0.4 1 ¥0")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("合計（税込） ¥0")), qPrintable(all));
}

QTEST_MAIN(TestInvoicePdf)
#include "tst_invoicepdf.moc"
