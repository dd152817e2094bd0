// The bill window's documents as its user meets them: 発行者の設定 with the registration
// number checked key by key, 書類の設定 and what it refuses, PDF として保存 read back with poppler
// (the numbering, a reprint, a document without a profile, the text under the pages as typed,
// which CTest also runs under each font and locale through with_fonts.sh), 印刷プレビュー with
// its pages on white paper in a dark theme, and the dialogs' labels, access keys and names.
#include "documents/DocumentRegister.h"
#include "documents/print/DocumentFont.h"
#include "tests/InvoiceFormTest.h"
#include "tests/PdfText.h"
#include "toolkit/FileDialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QGraphicsView>
#include <QPrintDialog>
#include <QSpinBox>
#include <QToolButton>

class TestInvoiceForm : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(pdftest::havePoppler(), "pdftotext (poppler-utils) is needed"); }
    void init() { freshStore(); }
    void cleanup()
    {
        toolkit::testing::answerFileDialogs(std::nullopt);
        QApplication::setPalette(QPalette());
        closeAll();
    }
    void registrationCheckedAsTyped_data();
    void registrationCheckedAsTyped();
    void profileStoredOnOkOnly();
    void documentSettingsOnThePage();
    void documentSettingsRefused_data();
    void documentSettingsRefused();
    void documentSettingsKeptOverARestart();
    void numberAdvancesAfterEachDocument();
    void withoutProfileStillMade();
    void textUnderThePage();
    void noJapaneseFont();
    void previewOnWhitePaper_data();
    void previewOnWhitePaper();
    void labelsNameTheirFields_data();
    void labelsNameTheirFields();
    void okByItsAccessKey();
    void previewByKeyboard();

private:
    QString pdfText(BillForm& bill, const QString& name)
    {
        const QString path = m_dir->filePath(name);
        toolkit::testing::answerFileDialogs(path);
        toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
        const QString file = QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".pdf") : path;
        return QFileInfo::exists(file) ? pdftest::squeezed(pdftest::pages(file).join(QLatin1Char('\n'))) : QString();
    }
};

void TestInvoiceForm::registrationCheckedAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("stored");
    QTest::newRow("published number") << "T7000012050002" << "" << "T7000012050002";
    QTest::newRow("without T, full-width") << "７００００１２０５０００２" << "" << "T7000012050002";
    QTest::newRow("check digit typo")
        << "T1000012050002" << "登録番号の最初の数字は、続く12桁からは 7 になるはずです。番号を確かめてください。"
        << "T1000012050002";
    QTest::newRow("a digit of the twelve wrong")
        << "T7000012050003" << "登録番号の最初の数字は、続く12桁からは 6 になるはずです。番号を確かめてください。"
        << "T7000012050003";
    QTest::newRow("too short") << "T70000" << "登録番号は T と13桁の数字です。" << "T70000";
}

void TestInvoiceForm::registrationCheckedAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(QString, stored);
    BillForm& bill = openBill();
    const bool opened = inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("発行者の設定"));
        auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("torokuBango"));
        auto* shown = dialog.findChild<QLabel*>(QStringLiteral("torokuKeikoku"));
        number->setFocus();
        typeText(number, typed);
        QCOMPARE(shown->text(), warning);
        QCOMPARE(shown->isVisible(), !warning.isEmpty());
        QCOMPARE(number->accessibleDescription(), warning);
        // The warning may be accepted: the number is kept as the user typed it.
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("hakkoshaMei")), QStringLiteral("店"));
        pressOk(dialog);
    });
    QVERIFY(opened);
    QCOMPARE(QString::fromStdString(IssuerProfile::load().registration), stored);
    QCOMPARE(QString::fromStdString(IssuerProfile::load().name), QStringLiteral("店"));
    QVERIFY(messages().isEmpty());
}

void TestInvoiceForm::profileStoredOnOkOnly()
{
    saveProfile();
    BillForm& bill = openBill();
    // Cancel leaves the stored profile.
    QVERIFY(inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) {
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("hakkoshaMei"))->text(), QStringLiteral("かるべな商店"));
        dialog.findChild<QLineEdit*>(QStringLiteral("hakkoshaMei"))->setText(QStringLiteral("別の名前"));
        dialog.reject();
    }));
    QCOMPARE(QString::fromStdString(IssuerProfile::load().name), QStringLiteral("かるべな商店"));
    // OK stores every field, the bank account's lines and the next number too.
    QVERIFY(inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) {
        auto* account = dialog.findChild<QPlainTextEdit*>(QStringLiteral("furikomisaki"));
        account->setFocus();
        account->selectAll();
        typeText(account, QStringLiteral("ゆうちょ銀行"));
        QTest::keyClick(account, Qt::Key_Return);
        typeText(account, QStringLiteral("普通 7654321"));
        dialog.findChild<QSpinBox*>(QStringLiteral("tsugiBango"))->setValue(120);
        pressOk(dialog);
    }));
    QCOMPARE(QString::fromStdString(IssuerProfile::load().bankAccount), QStringLiteral("ゆうちょ銀行\n普通 7654321"));
    QCOMPARE(IssuerProfile::nextNumber(), 120LL);
    // A next number beyond the field's range, from a hand-edited file, is kept by OK.
    QVERIFY(IssuerProfile::setNextNumber(5000000000LL));
    QVERIFY(inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) { pressOk(dialog); }));
    QCOMPARE(IssuerProfile::nextNumber(), 5000000000LL);
    QVERIFY(IssuerProfile::setNextNumber(120));
    enterCells({"品", "100", "1", ""});
    const QString text = pdfText(bill, QStringLiteral("a.pdf"));
    QVERIFY(text.contains(QStringLiteral("No. 000120")));
    // Each line of the account on a line of its own, at the left.
    QStringList starts;
    for (const QString& line : text.split(QLatin1Char('\n')))
        starts << line.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY(starts.contains(QStringLiteral("ゆうちょ銀行")));
    QVERIFY(text.contains(QStringLiteral("\n普通 7654321")) || text.contains(QStringLiteral("\n 普通 7654321")));
}

void TestInvoiceForm::documentSettingsOnThePage()
{
    saveProfile();
    BillForm& bill = openBill();
    enterCells({"お弁当", "540", "2", "8", "割り箸", "10", "2", ""});
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("書類の設定"));
        dialog.findChild<QComboBox*>(QStringLiteral("shurui"))->setCurrentIndex(1); // 領収書
        auto* recipient = dialog.findChild<QLineEdit*>(QStringLiteral("atena"));
        typeText(recipient, QStringLiteral("山田太郎"));
        dialog.findChild<QComboBox*>(QStringLiteral("keisho"))->setCurrentIndex(1); // 様
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("kenmei")), QStringLiteral("お弁当代"));
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("oazukari")), QStringLiteral("2000"));
        pressOk(dialog);
        QVERIFY(!dialog.isVisible());
    }));
    const QString text = pdfText(bill, QStringLiteral("領収書"));
    // 1,080 at 8 %: 86 tax, cut; 20 at 10 %: 2 tax; 1,188 to pay, 812 back.
    for (const QString& item : {QStringLiteral("領収書"), QStringLiteral("山田太郎 様"), QStringLiteral("件名: お弁当代"),
                                QStringLiteral("領収金額 ¥1,188（税込）"), QStringLiteral("※ お弁当 540 2 ¥1,080"),
                                QStringLiteral("8%対象（税抜） ¥1,080 消費税 ¥86"),
                                QStringLiteral("10%対象（税抜） ¥20 消費税 ¥2"), QStringLiteral("お預り ¥2,000"),
                                QStringLiteral("お釣り ¥812")})
        QVERIFY2(text.contains(item), qPrintable(item + QStringLiteral("\n---\n") + text));
    QVERIFY(!text.contains(QStringLiteral("振込先")));
    QVERIFY(messages().isEmpty()); // a qualified invoice: nothing to warn about
}

void TestInvoiceForm::documentSettingsRefused_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("period");
    QTest::addColumn<QString>("told");
    QTest::newRow("less than the amount") << "1000" << false << "お預りの金額が領収金額より少なくなっています。";
    QTest::newRow("a fraction of a yen") << "2000.5" << false << "お預りの金額は円単位の数で入力してください。";
    QTest::newRow("period ending before it starts") << "" << true << "期間の終わりが始まりより前です。";
}

void TestInvoiceForm::documentSettingsRefused()
{
    QFETCH(QString, received);
    QFETCH(bool, period);
    QFETCH(QString, told);
    BillForm& bill = openBill();
    enterCells({"お弁当", "1080", "1", "8"});
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("shurui"))->setCurrentIndex(1);
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("oazukari")), received);
        if (period) {
            dialog.findChild<QCheckBox*>(QStringLiteral("kikan"))->setChecked(true);
            auto* to = dialog.findChild<QDateEdit*>(QStringLiteral("torihikiOwari"));
            to->setDate(to->date().addDays(-1));
        }
        pressOk(dialog);
        QVERIFY(dialog.isVisible()); // stays open, as typed
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("oazukari"))->text(), received);
    }));
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, told);
    QCOMPARE(messages()[0].style, toolkit::kExclamation);
}

void TestInvoiceForm::documentSettingsKeptOverARestart()
{
    BillForm& bill = openBill();
    enterCells({"原稿", "30000", "1", ""});
    QDate from, to;
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("shurui"))->setCurrentIndex(2); // 納品書
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("atena")), QStringLiteral("株式会社みほん"));
        dialog.findChild<QComboBox*>(QStringLiteral("keisho"))->setCurrentIndex(1);
        typeText(dialog.findChild<QLineEdit*>(QStringLiteral("kenmei")), QStringLiteral("12月分, \"原稿料\""));
        dialog.findChild<QCheckBox*>(QStringLiteral("kikan"))->setChecked(true);
        auto* start = dialog.findChild<QDateEdit*>(QStringLiteral("torihikibi"));
        start->setDate(QDate(2026, 12, 1));
        auto* end = dialog.findChild<QDateEdit*>(QStringLiteral("torihikiOwari"));
        end->setDate(QDate(2026, 12, 31));
        from = start->date();
        to = end->date();
        pressOk(dialog);
        QVERIFY(!dialog.isVisible());
    }));
    // The program ends and starts again: 書類の設定 is what the user typed.
    closeAll();
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
    BillForm& again = openBill();
    QCOMPARE(again.model()->index(0, 0).data().toString(), QStringLiteral("原稿"));
    QVERIFY(inDialog<QDialog>(again, "shoruisettei", [&](QDialog& dialog) {
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("shurui"))->currentIndex(), 2);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("atena"))->text(), QStringLiteral("株式会社みほん"));
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("keisho"))->currentIndex(), 1);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("kenmei"))->text(), QStringLiteral("12月分, \"原稿料\""));
        QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("kikan"))->isChecked());
        QCOMPARE(dialog.findChild<QDateEdit*>(QStringLiteral("torihikibi"))->date(), from);
        QCOMPARE(dialog.findChild<QDateEdit*>(QStringLiteral("torihikiOwari"))->date(), to);
        dialog.reject();
    }));
    QVERIFY(messages().isEmpty());
}

void TestInvoiceForm::numberAdvancesAfterEachDocument()
{
    saveProfile();
    BillForm& bill = openBill();
    QVERIFY(setRecipient(bill, QStringLiteral("株式会社みほん")));
    enterCells({"原稿", "30000", "1", ""});
    QVERIFY(pdfText(bill, QStringLiteral("1.pdf")).contains(QStringLiteral("No. 000001")));
    QCOMPARE(announced().last().second, QStringLiteral("「1.pdf」に PDF を保存しました。")); // heard, not seen
    // The same document again: asked, and said to be the same, a reprint keeps its number.
    m_recorder->answers = {0};
    QVERIFY(pdfText(bill, QStringLiteral("1again.pdf")).contains(QStringLiteral("No. 000001")));
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text,
             QStringLiteral("この明細の書類は No. 000001 として発行済みです。\n\n同じ書類をもう一度出すときは「同じ書類」"
                            "（No. 000001 の控えと同じ番号、同じ内容）、別の取引の書類にするときは「新しい書類」"
                            "（新しい番号）を選んでください。"));
    m_recorder->messages.clear();
    // The user stops at the question: nothing is made.
    m_recorder->answers = {2};
    QVERIFY(pdfText(bill, QStringLiteral("1stopped.pdf")).isEmpty());
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
    m_recorder->messages.clear();
    // Recorded once, with the bytes the customer got, the same bytes both times.
    const auto bytes = [this](const char* name) {
        QFile file(m_dir->filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        DocumentRegister reg;
        const std::vector<DocumentRegister::Row> rows = reg.search({});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].number, 1LL);
        QCOMPARE(rows[0].recipient, QStringLiteral("株式会社みほん"));
        QCOMPARE(rows[0].total, QStringLiteral("33000"));
        QCOMPARE(bytes("1.pdf"), bytes("1again.pdf"));
        QCOMPARE(reg.pdf(rows[0].id), std::optional(bytes("1.pdf")));
    }
    // A changed bill is the next document.
    enterCells({"校正", "5000", "1", ""});
    QVERIFY(pdfText(bill, QStringLiteral("2.pdf")).contains(QStringLiteral("No. 000002")));
    // A cancelled save makes nothing.
    enterCells({"交通費", "800", "1", ""});
    toolkit::testing::answerFileDialogs(QString());
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    QCOMPARE(IssuerProfile::nextNumber(), 3LL);
    // Nor a file that cannot be written, which is told.
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("nowhere/3.pdf")));
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    QCOMPARE(IssuerProfile::nextNumber(), 3LL);
    QCOMPARE(messages().size(), 1);
    QVERIFY(!announced().last().second.contains(QStringLiteral("3.pdf"))); // no success told
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("「%1」に保存できません: ").arg(m_dir->filePath(QStringLiteral("nowhere/3.pdf")))));
    QVERIFY(pdfText(bill, QStringLiteral("3.pdf")).contains(QStringLiteral("No. 000003")));
    // Nothing taken for the file that could not be made: three records, no gap.
    DocumentRegister reg;
    QCOMPARE(reg.search({}).size(), std::size_t(3));
    QVERIFY(reg.gaps().empty());
    // The same bill again, said to be another sale: a new document with a number of its own,
    // and one more record.
    m_recorder->messages.clear();
    m_recorder->answers = {1};
    QVERIFY(pdfText(bill, QStringLiteral("3again.pdf")).contains(QStringLiteral("No. 000004")));
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("この明細の書類は No. 000003 として発行済みです。")));
    QCOMPARE(reg.search({}).size(), std::size_t(4));
    QCOMPARE(reg.search({}).front().number, 4LL);
}

void TestInvoiceForm::withoutProfileStillMade()
{
    BillForm& bill = openBill();
    enterCells({"品", "100", "1", ""});
    const QString text = pdfText(bill, QStringLiteral("draft.pdf"));
    QVERIFY(text.contains(QStringLiteral("（未設定）")));
    QVERIFY(text.contains(QStringLiteral("適格請求書の記載事項が足りません: 発行者の名称、登録番号、宛名")));
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, QStringLiteral("この書類はまだ適格請求書の記載事項を満たしていません。\n・発行者の名称\n"
                                                "・登録番号\n・宛名\n発行者の設定と書類の設定で補えます。"));
}

// PDF として保存 gives a file whose text is what was typed: every 品名 whole and in order, the
// kanji that share their glyphs with radicals as kanji, the digits of every field, a name of 200
// characters over the lines it wraps onto.
void TestInvoiceForm::textUnderThePage()
{
    saveProfile();
    BillForm& bill = openBill();
    QVERIFY(setRecipient(bill, QStringLiteral("山田木材株式会社")));
    QString wraps;
    for (int i = 0; wraps.size() < 200; ++i)
        wraps += QStringLiteral("特選国産ひのき材%1本入り、").arg(i);
    wraps.truncate(200);
    const QStringList names{QStringLiteral("金額調整 発行日 12月分"), QStringLiteral("品目 山田 日本 行 目"),
                            QStringLiteral("人口 木 水 火 土"), QStringLiteral("ｶﾙﾍﾞﾅ ｼｮｳﾃﾝ ﾊﾟｿｺﾝ"),
                            QStringLiteral("⾦⾏⽇⽉と行"), wraps};
    QStringList cells;
    for (const QString& name : names)
        cells << name << QStringLiteral("1280") << QStringLiteral("2") << QString();
    enterCells(cells);
    const QString file = m_dir->filePath(QStringLiteral("text.pdf"));
    toolkit::testing::answerFileDialogs(file);
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    const QString all = pdftest::drawnPages(file).join(QString());
    QVERIFY(!all.isEmpty());
    // What the font has no glyph for (IPAGothic has no radicals) is a box, with no text.
    const auto shown = [](const QString& text) {
        QString out;
        for (char32_t c : pdftest::withoutSpace(text).toUcs4())
            if (print::documentFontShows(c))
                out += QString::fromUcs4(&c, 1);
        return out;
    };
    qsizetype at = 0;
    int radicals = 0;
    for (const QString& name : names) {
        const qsizetype found = all.indexOf(shown(name), at);
        QVERIFY2(found >= 0, qPrintable(name));
        at = found + shown(name).size();
        for (QChar c : shown(name))
            radicals += c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF;
    }
    // Those boxes were told before the file was made, each once, and only they.
    QString boxes;
    for (const QString& name : names)
        for (char32_t c : pdftest::withoutSpace(name).toUcs4())
            if (!print::documentFontShows(c) && !boxes.toUcs4().contains(c))
                boxes += QString::fromUcs4(&c, 1);
    QStringList told;
    for (const toolkit::testing::Message& m : messages())
        if (m.text.startsWith(QStringLiteral("書類のフォント ")))
            told << m.text.section(QStringLiteral(": "), 1).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(told, boxes.isEmpty() ? QStringList() : QStringList{boxes});
    if (qEnvironmentVariable("KALVENA_TEST_FONT") == QLatin1String("ipa")) // it has no radicals
        QVERIFY(!boxes.isEmpty());
    for (const char* item : {"No.000001", "登録番号T7000012050002", "TEL03-0000-0000", "普通1234567", "1,280", "¥2,560",
                             "山田木材株式会社御中"})
        QVERIFY2(all.contains(QString::fromUtf8(item)), item);
    // No kanji read as a radical: the only radicals are the ones typed.
    QCOMPARE(std::count_if(all.begin(), all.end(), [](QChar c) { return c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF; }),
             radicals);
}

// With no Japanese font, 印刷プレビュー, 印刷 and PDF として保存 say so and make nothing: no pages
// of boxes, no file, the number still free. Run where no font is offered (with_fonts.sh none).
void TestInvoiceForm::noJapaneseFont()
{
    if (qEnvironmentVariable("KALVENA_TEST_FONT") != QLatin1String("none"))
        QSKIP("run where no Japanese font is offered (with_fonts.sh none)");
    saveProfile();
    BillForm& bill = openBill();
    QVERIFY(setRecipient(bill, QStringLiteral("株式会社みほん")));
    enterCells({"原稿", "30000", "1", ""});
    const QString file = m_dir->filePath(QStringLiteral("none.pdf"));
    toolkit::testing::answerFileDialogs(file);
    for (const char* item : {"pdfhozon", "insatsu", "insatsupurebyu"}) {
        // A dialog that opened all the same is closed, and fails the case.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened = true;
                dialog->close();
            }
        });
        toolkit::find<QAction>(&bill, item)->trigger();
        QVERIFY2(!opened, item);
    }
    QCOMPARE(messages().size(), 3);
    for (const auto& message : messages())
        QVERIFY2(message.text.startsWith(QStringLiteral("日本語のフォントがありません")), qPrintable(message.text));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(IssuerProfile::nextNumber(), 1LL);
}

void TestInvoiceForm::previewOnWhitePaper_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::newRow("light theme, one page") << false << 3 << 1;
    QTest::newRow("dark theme, a long bill") << true << 70 << 3;
}

void TestInvoiceForm::previewOnWhitePaper()
{
    QFETCH(bool, dark);
    QFETCH(int, lines);
    QFETCH(int, pages);
    if (dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(32, 32, 32));
        palette.setColor(QPalette::Base, QColor(20, 20, 20));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Dark, QColor(10, 10, 10));
        palette.setColor(QPalette::Mid, QColor(24, 24, 24));
        QApplication::setPalette(palette);
    }
    saveProfile();
    BillForm& bill = openBill();
    QStringList cells;
    for (int i = 1; i <= lines; ++i)
        cells << QStringLiteral("品%1").arg(i) << QString::number(100 * i) << QStringLiteral("1") << QString();
    enterCells(cells);
    QVERIFY(inDialog<QPrintPreviewDialog>(bill, "insatsupurebyu", [&](QPrintPreviewDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("印刷プレビュー"));
        auto* view = dialog.findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        QTRY_COMPARE(view->pageCount(), pages);
        view->setCurrentPage(1);
        view->fitInView();
        const QImage shot = view->grab().toImage();
        // Down the middle of the page, most is paper: white in either theme.
        int white = 0, all = 0;
        for (int y = shot.height() * 2 / 5; y < shot.height() * 9 / 10; ++y, ++all)
            white += shot.pixelColor(shot.width() / 2, y).lightness() > 240;
        QVERIFY2(white > all * 4 / 5, qPrintable(QStringLiteral("%1 of %2").arg(white).arg(all)));
        dialog.reject();
    }));
    QCOMPARE(IssuerProfile::nextNumber(), 1LL); // only looked at
    DocumentRegister reg;
    QCOMPARE(reg.count(), 0);
    QVERIFY(reg.gaps().empty());
}

void TestInvoiceForm::labelsNameTheirFields_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QStringList>("fields"); // access key, object name and name, in the label's order
    QTest::newRow("書類の設定") << "shoruisettei"
                             << QStringList{"S", "shurui", "種類", "D", "hakkobi", "発行日", "T", "torihikibi", "取引年月日",
                                            "A", "atena", "宛名", "J", "kenmei", "件名", "M", "biko", "備考",
                                            "R", "oazukari", "お預り", "Y", "yoshi", "PDF の用紙"};
    QTest::newRow("発行者の設定") << "hakkoshasettei"
                               << QStringList{"N", "hakkoshaMei", "名称", "R", "torokuBango", "登録番号", "A",
                                              "hakkoshaJusho", "住所", "T", "hakkoshaDenwa", "電話番号", "B",
                                              "furikomisaki", "振込先", "U", "tsugiBango", "次の書類番号"};
}

// Each label shows its access key (never a literal "&"), Alt and the key focus its field, and
// the field is read by the label's words, the label being its label to assistive technology.
void TestInvoiceForm::labelsNameTheirFields()
{
    QFETCH(QString, menuItem);
    QFETCH(QStringList, fields);
    BillForm& bill = openBill();
    QVERIFY(inDialog<QDialog>(bill, menuItem.toLatin1().constData(), [&](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog)); // access keys work in the active window
        if (auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("shurui")))
            kind->setCurrentIndex(1); // a receipt: お預り is open
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().contains(QLatin1Char('&')))
                QVERIFY2(label->buddy(), qPrintable(label->text() + QStringLiteral(" shows its & as it is")));
        for (int i = 0; i + 2 < fields.size(); i += 3) {
            auto* field = dialog.findChild<QWidget*>(fields[i + 1]);
            QVERIFY(field);
            QTest::keyClick(&dialog, fields[i][0].toLatin1(), Qt::AltModifier);
            QVERIFY2(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()), qPrintable(fields[i]));
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(field);
            QVERIFY(read);
            // A list to choose from is read by its choice on Linux, its label told by the relation.
            QCOMPARE(field->accessibleName(), fields[i + 2]);
            if (!qobject_cast<QComboBox*>(field))
                QCOMPARE(read->text(QAccessible::Name), fields[i + 2]);
            bool labelled = false;
            for (const auto& [other, relation] : read->relations(QAccessible::Label))
                labelled = labelled || (other->object() && qobject_cast<QLabel*>(other->object()) &&
                                        static_cast<QLabel*>(other->object())->buddy() == field);
            QVERIFY2(labelled, qPrintable(fields[i + 2] + QStringLiteral(" has no label")));
        }
    }));
}

// Alt+O presses OK wherever the focus is, a box of several lines too, which keeps its text.
void TestInvoiceForm::okByItsAccessKey()
{
    saveProfile();
    BillForm& bill = openBill();
    for (const char* item : {"hakkoshasettei", "shoruisettei"}) {
        int result = -1;
        QVERIFY(inDialog<QDialog>(bill, item, [&](QDialog& dialog) {
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* lines = dialog.findChildren<QPlainTextEdit*>().value(0);
            QVERIFY(lines);
            const QString before = lines->toPlainText();
            lines->setFocus();
            QTest::keyClick(lines, Qt::Key_O, Qt::AltModifier);
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(lines->toPlainText(), before);
            result = dialog.result();
        }));
        QCOMPARE(result, int(QDialog::Accepted));
    }
    QCOMPARE(QString::fromStdString(IssuerProfile::load().address), QStringLiteral("東京都千代田区霞が関3-1-1"));
}

void TestInvoiceForm::previewByKeyboard()
{
    // Opened on 印刷 and saying its page cannot be read; Tab walks every control, each named,
    // and comes round; Ctrl+P opens the print dialog; 閉じる closes it.
    BillForm& bill = openBill();
    QStringList cells;
    for (int i = 1; i <= 40; ++i) // two pages, so that the page buttons are in use
        cells << QStringLiteral("品%1").arg(i) << QStringLiteral("100") << QStringLiteral("1") << QString();
    enterCells(cells);
    bool printAsked = false;
    QVERIFY(inDialog<QPrintPreviewDialog>(bill, "insatsupurebyu", [&](QPrintPreviewDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY2(qobject_cast<QToolButton*>(QApplication::focusWidget()), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        QCOMPARE(QApplication::focusWidget()->accessibleName().isEmpty()
                     ? static_cast<QToolButton*>(QApplication::focusWidget())->defaultAction()->text()
                     : QApplication::focusWidget()->accessibleName(),
                 QStringLiteral("印刷"));
        QVERIFY(announced().last().second.contains(QStringLiteral("「PDF として保存」")));
        QStringList names;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 40; ++i) {
            QWidget* at = QApplication::focusWidget();
            // Its name, or the label it is read by.
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(at);
            const auto labels = read->relations(QAccessible::Label);
            names << (labels.isEmpty() ? read->text(QAccessible::Name) : labels.first().first->text(QAccessible::Name));
            QTest::keyClick(at, Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        QCOMPARE(QApplication::focusWidget(), start); // round, never stuck
        // (前のページ and 最初のページ are off on the first page.)
        for (const char* name : {"印刷", "閉じる", "ページ設定", "次のページ", "最後のページ", "拡大", "縮小", "倍率(Z)",
                                 "ページ番号", "幅に合わせる"})
            QVERIFY2(names.contains(QString::fromUtf8(name)), qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY2(!names.contains(QString()), qPrintable(names.join(QLatin1Char('|')))); // nothing unnamed
        QVERIFY(dialog.findChild<QGraphicsView*>()->accessibleName().contains(QStringLiteral("PDF として保存")));
        QTimer::singleShot(0, [&] {
            if (auto* print = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                printAsked = true;
                print->reject();
            }
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(printAsked);
        QVERIFY(dialog.isVisible());
        for (QToolButton* button : dialog.findChildren<QToolButton*>())
            if (button->defaultAction() && button->defaultAction()->text() == QStringLiteral("閉じる")) {
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            }
        QVERIFY(!dialog.isVisible());
    }));
}

QTEST_MAIN(TestInvoiceForm)
#include "tst_invoiceform.moc"
