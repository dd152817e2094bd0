// デジタルインボイスとして保存 as its user meets it in the bill window: the dialog with the Peppol
// IDs and the forms, one document in two forms with one number (e-invoice then PDF, PDF then
// e-invoice, both at once), the register keeping the XML bytes beside the PDF and 発行済み書類's
// 控えを保存 giving them back exactly, a kind that is not a Peppol invoice refused before anything
// is numbered, and a file that cannot be written recording nothing.
#include "documents/DocumentRegister.h"
#include "documents/RegisterForm.h"
#include "tests/InvoiceFormTest.h"
#include "toolkit/FileDialog.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

class TestEInvoiceForm : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup()
    {
        toolkit::testing::answerFileDialogs(std::nullopt);
        closeAll();
    }
    void oneDocumentTwoForms();
    void pdfFirstThenEInvoice();
    void bothAtOnce();
    void refusedBeforeNumbering();
    void failedWriteRecordsNothing();
    void keptCopySavedFromTheRegister();
    void correctionNamesTheInvoice();
    void cancellationToldToTheBuyer();

private:
    // A bill ready to issue: the profile, the recipient and two lines.
    BillForm& readyBill()
    {
        saveProfile();
        BillForm& bill = openBill();
        if (!setRecipient(bill, QStringLiteral("株式会社みほん")))
            qFatal("書類の設定 did not open");
        enterCells({"原稿", "30000", "1", ""});
        return bill;
    }
    // デジタルインボイスとして保存 with the recipient's ID and the forms (0: e-invoice, 1: both),
    // the file dialog answered with `name` in the case's folder.
    bool saveEInvoice(BillForm& bill, const QString& name, int forms = 0,
                      const QString& recipientId = QStringLiteral("0188:3210987654321"))
    {
        toolkit::testing::answerFileDialogs(name.isEmpty() ? QString() : m_dir->filePath(name));
        return inDialog<QDialog>(bill, "einvoicehozon", [&](QDialog& dialog) {
            auto* id = dialog.findChild<QLineEdit*>(QStringLiteral("atesakiId"));
            id->selectAll();
            typeText(id, recipientId);
            dialog.findChild<QComboBox*>(QStringLiteral("keishiki"))->setCurrentIndex(forms);
            pressOk(dialog);
        });
    }
    void savePdf(BillForm& bill, const QString& name)
    {
        toolkit::testing::answerFileDialogs(m_dir->filePath(name));
        toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
    }
    QByteArray bytes(const QString& name) const
    {
        QFile file(m_dir->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void TestEInvoiceForm::oneDocumentTwoForms()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("1.xml")));
    QVERIFY2(messages().isEmpty(), messages().isEmpty() ? "" : qPrintable(messages()[0].text));
    QCOMPARE(announced().last().second, QStringLiteral("「1.xml」にデジタルインボイスを保存しました。"));
    const QByteArray xml = bytes(QStringLiteral("1.xml"));
    QVERIFY(xml.contains("<cbc:ID>000001</cbc:ID>"));
    QVERIFY(xml.contains("<cbc:EndpointID schemeID=\"0188\">3210987654321</cbc:EndpointID>"));
    QVERIFY(xml.contains("<cbc:PayableAmount currencyID=\"JPY\">33000</cbc:PayableAmount>"));
    // The other form of the same, unchanged bill: asked, and said to be the same document, the
    // same number.
    m_recorder->answers = {0};
    savePdf(bill, QStringLiteral("1.pdf"));
    QVERIFY(messages().last().text.startsWith(QStringLiteral("この明細の書類は No. 000001 として発行済みです。")));
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
    DocumentRegister reg;
    const std::vector<DocumentRegister::Row> rows = reg.search({});
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].number, 1LL);
    QCOMPARE(reg.einvoice(rows[0].id), std::optional(xml));
    QCOMPARE(reg.pdf(rows[0].id), std::optional(bytes(QStringLiteral("1.pdf"))));
    // And the e-invoice again: the kept bytes.
    m_recorder->answers = {0};
    QVERIFY(saveEInvoice(bill, QStringLiteral("1again.xml")));
    QCOMPARE(bytes(QStringLiteral("1again.xml")), xml);
    // A changed bill is the next document.
    enterCells({"校正", "5000", "1", ""});
    QVERIFY(saveEInvoice(bill, QStringLiteral("2.xml")));
    QVERIFY(bytes(QStringLiteral("2.xml")).contains("<cbc:ID>000002</cbc:ID>"));
}

void TestEInvoiceForm::pdfFirstThenEInvoice()
{
    BillForm& bill = readyBill();
    savePdf(bill, QStringLiteral("1.pdf"));
    DocumentRegister reg;
    const qint64 id = reg.search({}).front().id;
    QVERIFY(!reg.einvoice(id));
    m_recorder->answers = {0}; // the same document
    QVERIFY(saveEInvoice(bill, QStringLiteral("1.xml")));
    QVERIFY(bytes(QStringLiteral("1.xml")).contains("<cbc:ID>000001</cbc:ID>"));
    QCOMPARE(reg.search({}).size(), std::size_t(1));
    QCOMPARE(reg.einvoice(id), std::optional(bytes(QStringLiteral("1.xml"))));
    QCOMPARE(IssuerProfile::nextNumber(), 2LL);
}

void TestEInvoiceForm::bothAtOnce()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("請求書"), 1));
    QCOMPARE(announced().last().second, QStringLiteral("「請求書.xml」にデジタルインボイスを、「請求書.pdf」に PDF を保存しました。"));
    DocumentRegister reg;
    const std::vector<DocumentRegister::Row> rows = reg.search({});
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(reg.einvoice(rows[0].id), std::optional(bytes(QStringLiteral("請求書.xml"))));
    QCOMPARE(reg.pdf(rows[0].id), std::optional(bytes(QStringLiteral("請求書.pdf"))));
    QVERIFY(bytes(QStringLiteral("請求書.pdf")).startsWith("%PDF"));
}

void TestEInvoiceForm::refusedBeforeNumbering()
{
    BillForm& bill = readyBill();
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("shurui"))->setCurrentIndex(1); // 領収書
        pressOk(dialog);
    }));
    QVERIFY(saveEInvoice(bill, QStringLiteral("r.xml")));
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages()[0].text.startsWith(QStringLiteral("デジタルインボイスにできません: 領収書は Peppol の請求書ではない")),
             qPrintable(messages()[0].text));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("r.xml"))));
    DocumentRegister reg;
    QCOMPARE(reg.count(), 0);
    QCOMPARE(IssuerProfile::nextNumber(), 1LL);
    // The dialog refuses an ID of the wrong form itself.
    bool refused = false;
    QVERIFY(inDialog<QDialog>(bill, "einvoicehozon", [&](QDialog& dialog) {
        auto* id = dialog.findChild<QLineEdit*>(QStringLiteral("atesakiId"));
        id->selectAll();
        typeText(id, QStringLiteral("3210987654321"));
        pressOk(dialog);
        refused = dialog.isVisible();
    }));
    QVERIFY(refused);
    QVERIFY(messages().last().text.contains(QStringLiteral("4桁の番号、コロン、ID の形")));
}

void TestEInvoiceForm::failedWriteRecordsNothing()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("nowhere/1.xml")));
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("「%1」に保存できません: ").arg(m_dir->filePath(QStringLiteral("nowhere/1.xml")))));
    DocumentRegister reg;
    QCOMPARE(reg.count(), 0);
    QVERIFY(reg.gaps().empty());
    // Both forms, the PDF's place not writable: neither file, nothing recorded.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("x.pdf"))); // a folder where the PDF would go
    QVERIFY(saveEInvoice(bill, QStringLiteral("x.xml"), 1));
    QCOMPARE(messages().size(), 2);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("x.xml"))));
    QCOMPARE(reg.count(), 0);
}

void TestEInvoiceForm::keptCopySavedFromTheRegister()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("1.xml")));
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form && form->isVisible());
    form->table()->setCurrentIndex(form->model()->index(0, 0));
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("控え.xml")));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    QCOMPARE(bytes(QStringLiteral("控え.xml")), bytes(QStringLiteral("1.xml")));
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("控え")));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    QVERIFY(bytes(QStringLiteral("控え.pdf")).startsWith("%PDF"));
    QVERIFY(messages().isEmpty());
}

// 取消 of a document issued as an e-invoice says that the buyer has booked it and must be told,
// and that a credit note, JP PINT's way, is not issued here; a PDF's 取消 says nothing more.
void TestEInvoiceForm::cancellationToldToTheBuyer()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("1.xml")));
    enterCells({"校正", "5000", "1", ""});
    savePdf(bill, QStringLiteral("2.pdf"));
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form && form->isVisible());
    const auto cancel = [&](int row) {
        form->table()->setCurrentIndex(form->model()->index(row, 0));
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            typeText(dialog->findChild<QLineEdit*>(), QStringLiteral("誤り"));
            dialog->accept();
        });
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("torikeshi")), Qt::LeftButton);
    };
    m_recorder->messages.clear();
    cancel(0); // No. 000002, a PDF
    QVERIFY2(messages().isEmpty(), messages().isEmpty() ? "" : qPrintable(messages()[0].text));
    cancel(1); // No. 000001, an e-invoice
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("請求書 No. 000001 を取り消しました。")));
    QVERIFY(messages()[0].text.contains(QStringLiteral("クレジットノート")));
}

// 訂正 from 発行済み書類, saved as e-invoice: the corrected invoice names the one it replaces, and
// the register records it as the correction.
void TestEInvoiceForm::correctionNamesTheInvoice()
{
    BillForm& bill = readyBill();
    QVERIFY(saveEInvoice(bill, QStringLiteral("1.xml")));
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form && form->isVisible());
    form->table()->setCurrentIndex(form->model()->index(0, 0));
    m_recorder->answers = {1}; // the bill in progress is the one issued: not kept
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("teisei")), Qt::LeftButton);
    enterCells({"校正", "5000", "1", ""});
    QVERIFY(saveEInvoice(bill, QStringLiteral("2.xml")));
    const QByteArray xml = bytes(QStringLiteral("2.xml"));
    QVERIFY(xml.contains("<cbc:ID>000002</cbc:ID>"));
    QVERIFY(xml.contains("<cac:BillingReference>\n    <cac:InvoiceDocumentReference>\n      <cbc:ID>000001</cbc:ID>"));
    DocumentRegister reg;
    const std::vector<DocumentRegister::Row> rows = reg.search({});
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[0].replacesNumber, std::optional<long long>(1));
    QCOMPARE(reg.einvoice(rows[0].id), std::optional(xml));
}

QTEST_MAIN(TestEInvoiceForm)
#include "tst_einvoiceform.moc"
