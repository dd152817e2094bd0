// 印刷 (Ctrl+P) from the bill window through the real print path: Qt's print dialog on the
// CUPS server that with_cups.sh started for this test, its default queue on Debian's PDF
// printer, and the PDF file that printer writes read back with poppler: the pages the printer
// received hold the document, its per-rate block and its page numbers, the text of a name full of
// kanji that share their glyphs with radicals as typed, and the number advanced. 発行済み書類's
// 再印刷 sends the kept copy to the printer chosen, and says so.
#include "documents/RegisterForm.h"
#include "tests/InvoiceFormTest.h"
#include "tests/PdfText.h"
#include "toolkit/FileDialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QPrintDialog>
#include <QPrinter>

class TestInvoicePrint : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("KALVENA_CUPS_OUTPUT"), "run by with_cups.sh, which starts CUPS");
        QVERIFY2(pdftest::havePoppler(), "pdftotext (poppler-utils) is needed");
    }
    void init() { freshStore(); }
    void cleanup() { closeAll(); }
    void printedThroughCups();
    void reprintedThroughCups();
};

void TestInvoicePrint::printedThroughCups()
{
    saveProfile();
    BillForm& bill = openBill();
    QVERIFY(setRecipient(bill, QStringLiteral("株式会社みほん")));
    QStringList cells;
    for (int i = 1; i <= 40; ++i)
        cells << QStringLiteral("品目%1").arg(i) << QString::number(90 + i) << QStringLiteral("2")
              << (i % 2 ? QStringLiteral("8") : QString());
    cells << QStringLiteral("金目鯛 月見 山田の行李") << QStringLiteral("1280") << QStringLiteral("1") << QString();
    enterCells(cells);
    const BillCalc::Summary summary = bill.model()->bill().summary();

    bool printed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The server's default queue is the one offered.
        QCOMPARE(dialog->printer()->printerName(), qEnvironmentVariable("KALVENA_CUPS_PRINTER"));
        printed = true;
        dialog->accept();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY2(printed, "the print dialog did not open");
    QVERIFY(messages().isEmpty());

    const QDir out(qEnvironmentVariable("KALVENA_CUPS_OUTPUT"));
    QTRY_VERIFY_WITH_TIMEOUT(!out.entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty(), 120000);
    const QString file = out.filePath(out.entryList({QStringLiteral("*.pdf")}, QDir::Files).first());
    // The printer writes the file as it goes: read it once it reads whole.
    QStringList pages;
    QTRY_COMPARE_WITH_TIMEOUT((pages = pdftest::pages(file)).size(), 2, 30000);
    const QString text = pdftest::squeezed(pages.join(QLatin1Char('\n')));
    const auto yen = [](const BillCalc::Amount& a) { return QString::fromStdString(a.currency()); };
    for (const QString& item :
         {QStringLiteral("請求書"), QStringLiteral("かるべな商店"), QStringLiteral("株式会社みほん 御中"), QStringLiteral("登録番号 T7000012050002"),
          QStringLiteral("No. 000001"), QStringLiteral("※ 品目1 91 2 ¥182"), QStringLiteral("品目40 130 2 ¥260"),
          QStringLiteral("10%対象（税抜） %1 消費税 %2").arg(yen(summary.rates[0].before), yen(summary.rates[0].tax)),
          QStringLiteral("8%対象（税抜） %1 消費税 %2").arg(yen(summary.rates[1].before), yen(summary.rates[1].tax)),
          QStringLiteral("金目鯛 月見 山田の行李 1,280 1 ¥1,280"), QStringLiteral("※は軽減税率対象")})
        QVERIFY2(text.contains(item), qPrintable(item + QStringLiteral("\n---\n") + text));
    // The page number's spaces are narrow: poppler may read them or not.
    for (const QString& number : {QStringLiteral("1 ?/ ?2"), QStringLiteral("2 ?/ ?2")})
        QVERIFY2(text.contains(QRegularExpression(number)), qPrintable(number));
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
}

void TestInvoicePrint::reprintedThroughCups()
{
    saveProfile();
    BillForm& bill = openBill();
    QVERIFY(setRecipient(bill, QStringLiteral("再印刷商事")));
    enterCells({"校正", "5000", "1", ""});
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("1.pdf")));
    toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    toolkit::testing::answerFileDialogs(std::nullopt);
    QVERIFY(messages().isEmpty());
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form && form->model()->rowCount() == 1);
    form->table()->setCurrentIndex(form->model()->index(0, 0));

    QString printer;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            printer = dialog->printer()->printerName();
            dialog->accept();
        }
    });
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("saiinsatsu")), Qt::LeftButton);
    QCOMPARE(printer, qEnvironmentVariable("KALVENA_CUPS_PRINTER"));
    QVERIFY(messages().isEmpty());
    QCOMPARE(form->findChild<QLabel*>(QStringLiteral("oshirase"))->text(),
             QStringLiteral("請求書 No. 000001 を「%1」で印刷しました。").arg(printer));
    // What the printer received (a file of its own beside those of the cases before): the
    // document as it was issued.
    const QDir out(qEnvironmentVariable("KALVENA_CUPS_OUTPUT"));
    const auto received = [&] {
        for (const QString& name : out.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            const QString text = pdftest::squeezed(pdftest::pages(out.filePath(name)).join(QLatin1Char('\n')));
            if (text.contains(QStringLiteral("再印刷商事 御中")))
                return text;
        }
        return QString();
    };
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(!(text = received()).isEmpty(), 120000);
    QVERIFY2(text.contains(QStringLiteral("No. 000001")) && text.contains(QStringLiteral("校正 5,000 1 ¥5,000")), qPrintable(text));
    QCOMPARE(IssuerProfile::nextNumber(), 2LL); // a reprint takes no number
}

QTEST_MAIN(TestInvoicePrint)
#include "tst_invoiceprint.moc"
