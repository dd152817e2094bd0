// 受け取った請求書を検算 in the bill window's ファイル menu, as its user meets it: a received
// invoice with a tax a yen off and a line amount wrong opens as a bill whose disagreeing rows
// are marked (in words, bold red) and told to a screen reader as the window opens, with the
// keyboard on the first of them; an invoice that agrees says so; a hostile file is refused in a
// message box and no window opens; a cancelled dialog does nothing.
#include "core/UblNames.h"
#include "forms/ReceivedInvoiceForm.h"
#include "tests/FormTest.h"
#include "toolkit/FileDialog.h"

#include <QTableView>

using toolkit::Instance;

namespace {

// Builds a one-line invoice in which quantity 2, line amount 1200, taxable amount 1200 and the 10
// % rate are fixed, so a test makes figures agree or differ only through the four arguments. They
// agree at price 600 (2 × 600 = 1200), tax 120 and inclusive 1320. The arguments go into the XML
// unescaped, so pass plain digits. `tax` fills the subtotal and `taxTotal` the document total,
// though the total comes first in the XML.
QByteArray invoice(const char* price, const char* tax, const char* taxTotal, const char* inclusive)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice ") +
           QByteArray::fromStdString(Ubl::rootDeclarations("Invoice")) +
           QByteArray(">"
                      "<cbc:CustomizationID>urn:peppol:pint:billing-1@jp-1</cbc:CustomizationID>"
                      "<cbc:ID>INV-7</cbc:ID><cbc:IssueDate>2026-12-21</cbc:IssueDate>"
                      "<cbc:DocumentCurrencyCode>JPY</cbc:DocumentCurrencyCode>"
                      "<cac:InvoicePeriod><cbc:StartDate>2026-12-01</cbc:StartDate><cbc:EndDate>2026-12-20</cbc:EndDate></cac:InvoicePeriod>"
                      "<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>T4011001098993</cbc:CompanyID>"
                      "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity>"
                      "<cbc:RegistrationName>カルベナ商店</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>"
                      "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>株式会社 物産"
                      "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>"
                      "<cac:TaxTotal><cbc:TaxAmount currencyID=\"JPY\">") +
           taxTotal +
           "</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"JPY\">1200</cbc:TaxableAmount>"
           "<cbc:TaxAmount currencyID=\"JPY\">" +
           tax +
           "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>10</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
           "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"JPY\">1200</cbc:LineExtensionAmount>"
           "<cbc:TaxExclusiveAmount currencyID=\"JPY\">1200</cbc:TaxExclusiveAmount>"
           "<cbc:TaxInclusiveAmount currencyID=\"JPY\">" +
           inclusive + "</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"JPY\">" + inclusive +
           "</cbc:PayableAmount></cac:LegalMonetaryTotal>"
           "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity>2</cbc:InvoicedQuantity>"
           "<cbc:LineExtensionAmount currencyID=\"JPY\">1200</cbc:LineExtensionAmount><cac:Item><cbc:Name>りんご</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
           "<cbc:Percent>10</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item>"
           "<cac:Price><cbc:PriceAmount currencyID=\"JPY\">" + price +
           "</cbc:PriceAmount></cac:Price></cac:InvoiceLine>"
           "</Invoice>";
}

// Returns the first visible form, or nullptr if there is none. Hidden forms are skipped, so a form
// that has been closed but not yet deleted counts as gone.
ReceivedInvoiceForm* openedForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<ReceivedInvoiceForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

class TestReceivedForm : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    // Qt Test runs this after each test function, including one that a failed QVERIFY or QCOMPARE
    // left early, so forms and dialog answers do not leak into the next test.
    void cleanup()
    {
        // nullopt holds no answer at all, unlike the null QString that hostileFileRefused() uses
        // as a cancelled dialog.
        toolkit::testing::answerFileDialogs(std::nullopt);
        // topLevelWidgets() returns a list of its own, so deleting a form does not disturb the
        // loop. Hidden forms are deleted too, which openedForm() would miss.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ReceivedInvoiceForm*>(w))
                delete w;
        closeAll();
    }

    void disagreementsMarkedAndTold();
    void allAgree();
    void hostileFileRefused();

private:
    BillForm& openBill();
    QString write(const QString& name, const QByteArray& bytes);
};

// Starts the main window and reaches the bill window by Ctrl+R, as a user would. Each test calls
// this first, because the "kensan" action is looked up in the bill window.
BillForm& TestReceivedForm::openBill()
{
    MainWindow& main = startMain();
    QTest::keyClick(main.text1(), Qt::Key_R, Qt::ControlModifier);
    BillForm* bill = Instance<BillForm>::existing();
    // A reference must be returned, so a missing window ends the whole run here instead of failing
    // one test.
    if (!bill)
        qFatal("the bill window did not open");
    QApplication::setActiveWindow(bill);
    // qFail records the failure but does not leave the function, so the caller still gets the bill
    // and carries on.
    if (!QTest::qWaitForWindowActive(bill))
        QTest::qFail("bill window not active", __FILE__, __LINE__);
    return *bill;
}

// Writes the bytes under m_dir and returns the full path. The QFile closes on return, which
// flushes its buffer, so the content is on disk before the dialog answer hands the path on. The
// name matters: it turns up in the window title and in the refusal message.
QString TestReceivedForm::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the invoice");
    return path;
}

void TestReceivedForm::disagreementsMarkedAndTold()
{
    BillForm& bill = openBill();
    // The line of 1,200 at 2 × 610 = 1,220; 1,200 × 10 % = 120, stated 121; the totals add up.
    toolkit::testing::answerFileDialogs(write(QStringLiteral("受領.xml"), invoice("610", "121", "121", "1321")));
    QAction* command = toolkit::find<QAction>(&bill, "kensan");
    QCOMPARE(command->text(), QStringLiteral("受け取った請求書を検算(&K)..."));
    // The dialog answer has to be set before this. The form is looked up straight afterwards with
    // no wait, so it must already be visible when trigger() returns.
    command->trigger();
    ReceivedInvoiceForm* form = openedForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("受け取った請求書の検算 - 受領.xml"));
    QVERIFY(messages().isEmpty());

    // The line as a bill, its amount marked.
    const CheckTableModel* lines = form->lines();
    QCOMPARE(lines->rowCount(), 1);
    const auto cell = [](const CheckTableModel* model, int row, int column) {
        return model->data(model->index(row, column)).toString();
    };
    // Columns 4 to 6 hold the stated amount, the computed amount and the verdict.
    QCOMPARE(QStringList({cell(lines, 0, 0), cell(lines, 0, 1), cell(lines, 0, 2), cell(lines, 0, 3), cell(lines, 0, 4),
                          cell(lines, 0, 5), cell(lines, 0, 6)}),
             QStringList({"りんご", "¥610", "2", "10% (S)", "¥1,200", "¥1,220", "不一致"}));
    QVERIFY(lines->rows()[0].flagged);

    // The figures: the tax marked, the others not.
    const CheckTableModel* checks = form->checks();
    // The tax row is found by its label, so the test does not depend on where it stands; -1 means
    // not found. Each flag adds 0 or 1 to the count.
    int taxRow = -1, flaggedRows = 0;
    for (int row = 0; row < checks->rowCount(); ++row) {
        flaggedRows += checks->rows()[std::size_t(row)].flagged;
        if (cell(checks, row, 0) == QStringLiteral("10% (S) の消費税額"))
            taxRow = row;
    }
    // Must come before taxRow is used as an index, since QVERIFY leaves the function on failure.
    QVERIFY(taxRow >= 0);
    // One here, although the summary below says two: the other disagreement is the line amount,
    // flagged in the lines model. The stated total still matches the stated tax, as 1200 + 121 =
    // 1321.
    QCOMPARE(flaggedRows, 1);
    QCOMPARE(QStringList({cell(checks, taxRow, 1), cell(checks, taxRow, 2), cell(checks, taxRow, 3)}),
             QStringList({"¥121", "¥120", "不一致"}));
    const QModelIndex verdict = checks->index(taxRow, 3);
    QCOMPARE(checks->data(verdict, Qt::ForegroundRole).value<QColor>(), QColor(0xB0, 0x00, 0x20));
    QVERIFY(checks->data(verdict, Qt::FontRole).value<QFont>().bold());
    // An invalid variant leaves the view's own font in place, so an agreeing row carries no
    // emphasis.
    QVERIFY(!checks->data(checks->index(0, 3), Qt::FontRole).isValid()); // 仕様: agrees
    // The number of checks is taken from the report, so adding a check does not break this text;
    // the count of two disagreements is fixed.
    QCOMPARE(form->findChild<QLabel*>(QStringLiteral("kekka"))->text(),
             QStringLiteral("%1 項目を検算しました。2 項目が一致しないか、記載がありません。").arg(form->report().findings.size()));

    // Told as the window opens, the keyboard on the first row that disagrees.
    QVERIFY(QTest::qWaitFor([&] { return !announced().isEmpty(); }, 2000));
    QCOMPARE(announced().size(), 1);
    QCOMPARE(announced().last().first, QStringLiteral("kensan"));
    // The spoken text gives the summary first, then the line disagreement, then the tax one.
    QCOMPARE(announced().last().second,
             QStringLiteral("%1 項目を検算しました。2 項目が一致しないか、記載がありません。"
                            "明細 1「りんご」の金額: 不一致 — 記載 ¥1,200、計算 ¥1,220。"
                            "10% (S) の消費税額: 不一致 — 記載 ¥121、計算 ¥120。")
                 .arg(form->report().findings.size()));
    auto* table = form->findChild<QTableView*>(QStringLiteral("kensanKekka"));
    QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == table; }, 2000));
    // The focused table starts on the tax row, even though the announcement names the line first.
    QCOMPARE(table->currentIndex().row(), taxRow);

    // Esc closes it; the bill window is as it was.
    QTest::keyClick(table, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !openedForm(); }, 2000));
    QCOMPARE(bill.model()->bill().size(), std::size_t(1));
}

// The matching case: 2 × 600 = 1200, 10 % of that is 120, and 1200 + 120 = 1320.
void TestReceivedForm::allAgree()
{
    BillForm& bill = openBill();
    toolkit::testing::answerFileDialogs(write(QStringLiteral("ok.xml"), invoice("600", "120", "120", "1320")));
    toolkit::find<QAction>(&bill, "kensan")->trigger();
    ReceivedInvoiceForm* form = openedForm();
    QVERIFY(form);
    QVERIFY(form->report().agrees());
    QVERIFY(QTest::qWaitFor([&] { return !announced().isEmpty(); }, 2000));
    QCOMPARE(announced().last().second,
             QStringLiteral("%1 項目を検算しました。すべて一致します。").arg(form->report().findings.size()));
    for (const CheckTableModel::Row& row : form->checks()->rows())
        QVERIFY2(!row.flagged, qPrintable(row.cells.join(' ')));
}

// The entities would expand to only 8 × 10 = 80 characters, so the refusal expected here rests on
// the DOCTYPE being present, not on the size of the expansion.
void TestReceivedForm::hostileFileRefused()
{
    BillForm& bill = openBill();
    toolkit::testing::answerFileDialogs(write(
        QStringLiteral("laughs.xml"),
        "<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<Invoice xmlns=\"" + QByteArray::fromStdString(Ubl::documentNamespace("Invoice")) + "\">&b;</Invoice>"));
    toolkit::find<QAction>(&bill, "kensan")->trigger();
    QVERIFY(!openedForm());
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].style, toolkit::kExclamation);
    QCOMPARE(messages()[0].text, QStringLiteral("「laughs.xml」は検算できません。\n"
                                                "文書型宣言（DOCTYPE）があるファイルは読みません。DTD や外部の実体は開きません。"));
    toolkit::testing::answerFileDialogs(QString()); // cancelled
    toolkit::find<QAction>(&bill, "kensan")->trigger();
    QVERIFY(!openedForm());
    // The count is still the one message from the refused file, so cancelling added none.
    QCOMPARE(messages().size(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestReceivedForm)
#include "tst_receivedform.moc"
