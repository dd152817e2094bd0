// The window 発行済み書類 as its user meets it: documents saved as PDF from the bill window,
// the window opened by Ctrl+Shift+R, the table of what was issued, newest first, with its
// columns; the search keys typed and Enter pressed, combined, a key that cannot be read; the kept
// copy opened (the same bytes as the file saved) and saved elsewhere; 取消 with its reason and
// 訂正 starting a new bill whose document is recorded as the correction; the CSV read back.
#include "InvoiceFormTest.h"
#include "DocumentRegister.h"
#include "FileDialog.h"
#include "InvoiceOutput.h"
#include "PdfText.h"
#include "RegisterForm.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

// Catches what the program asks the desktop to open.
class Opened : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestRegisterForm : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup()
    {
        toolkit::testing::answerFileDialogs(std::nullopt);
        closeAll();
    }
    void listedAndSearched();
    void badKeysTold_data();
    void badKeysTold();
    void copyOpenedAndSaved();
    void cancelAndCorrect();
    void keptAsThePageSaysIt();
    void alteredRegisterShownAndAsked();
    void csvExported();
    void csvOfAFailedSearchTold();
    void readByAScreenReader();
    void largeRegisterReadAsScrolled();
    void serverChosen_data();
    void serverChosen();

private:
    // Three documents from the bill window: recipients, bills and the PDF files they went to.
    void issueThree(BillForm& bill);
    void savePdf(BillForm& bill, const QString& name)
    {
        toolkit::testing::answerFileDialogs(m_dir->filePath(name));
        toolkit::find<QAction>(&bill, "pdfhozon")->trigger();
        toolkit::testing::answerFileDialogs(std::nullopt);
    }
    RegisterForm& openRegister(BillForm& bill)
    {
        QApplication::setActiveWindow(&bill);
        QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
        if (!form || !form->isVisible())
            qFatal("発行済み書類 did not open");
        QApplication::setActiveWindow(form);
        if (!QTest::qWaitForWindowActive(form))
            qWarning("発行済み書類 not active");
        return *form;
    }
    static QString cell(RegisterForm& form, int row, int column)
    {
        return form.model()->index(row, column).data().toString();
    }
    static QStringList column(RegisterForm& form, int column)
    {
        QStringList values;
        for (int row = 0; row < form.model()->rowCount(); ++row)
            values << cell(form, row, column);
        return values;
    }
    static void type(RegisterForm& form, const char* field, const QString& text)
    {
        auto* edit = form.findChild<QLineEdit*>(QLatin1String(field));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    }
    static QString found(RegisterForm& form) { return form.findChild<QLabel*>(QStringLiteral("kensu"))->text(); }
    QByteArray bytes(const QString& name) const
    {
        QFile file(name.startsWith(QLatin1Char('/')) ? name : m_dir->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void TestRegisterForm::issueThree(BillForm& bill)
{
    saveProfile();
    QVERIFY(setRecipient(bill, QStringLiteral("株式会社かるべな")));
    enterCells({"原稿", "30000", "1", ""});
    savePdf(bill, QStringLiteral("1.pdf"));
    QVERIFY(setRecipient(bill, QStringLiteral("ｶﾙﾍﾞﾅ商店")));
    enterCells({"校正", "5000", "1", ""});
    savePdf(bill, QStringLiteral("2.pdf"));
    QVERIFY(setRecipient(bill, QStringLiteral("みほん商事")));
    enterCells({"弁当", "1000", "1", "8"});
    savePdf(bill, QStringLiteral("3.pdf"));
    QVERIFY(messages().isEmpty());
}

void TestRegisterForm::listedAndSearched()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    // The title names the register in use.
    QCOMPARE(form.windowTitle(), QStringLiteral("発行済み書類 — ") + DocumentRegister::standardFileName());
    QCOMPARE(form.model()->rowCount(), 3);
    QStringList headers;
    for (int c = 0; c < form.model()->columnCount(); ++c)
        headers << form.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"番号", "種類", "発行日", "取引年月日", "宛名", "合計", "消費税 10%", "消費税 8%", "状態"}));
    // Newest first, the figures of each document.
    QCOMPARE(column(form, RegisterModel::kBango), (QStringList{"000003", "000002", "000001"}));
    QCOMPARE(column(form, RegisterModel::kAtena), (QStringList{"みほん商事", "ｶﾙﾍﾞﾅ商店", "株式会社かるべな"}));
    QCOMPARE(column(form, RegisterModel::kGokei), (QStringList{"¥39,580", "¥38,500", "¥33,000"}));
    QCOMPARE(column(form, RegisterModel::kZei8), (QStringList{"¥80", "¥0", "¥0"}));
    QCOMPARE(column(form, RegisterModel::kShurui), (QStringList{"請求書", "請求書", "請求書"}));
    QCOMPARE(found(form), QStringLiteral("3 件"));

    // 取引先, full-width and half-width alike, by Enter in the field.
    type(form, "torihikisaki", QStringLiteral("カルベナ"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("torihikisaki")), Qt::Key_Return);
    QCOMPARE(column(form, RegisterModel::kBango), (QStringList{"000002"}));
    QCOMPARE(found(form), QStringLiteral("1 件"));
    // With an amount range too: none.
    type(form, "kingakuKara", QStringLiteral("39,000"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("kingakuKara")), Qt::Key_Return);
    QCOMPARE(found(form), QStringLiteral("0 件"));
    // The amount alone, and today's dates: two.
    type(form, "torihikisaki", QString());
    type(form, "kingakuKara", QStringLiteral("３４０００"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    type(form, "torihikiKara", today);
    type(form, "torihikiMade", today);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("kensaku")), Qt::LeftButton);
    QCOMPARE(column(form, RegisterModel::kBango), (QStringList{"000003", "000002"}));
    // A kind no one issued.
    form.findChild<QComboBox*>(QStringLiteral("shurui"))->setCurrentText(QStringLiteral("領収書"));
    QVERIFY(form.search());
    QCOMPARE(found(form), QStringLiteral("0 件"));
    QVERIFY(messages().isEmpty());
}

void TestRegisterForm::badKeysTold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("no such day") << "torihikiKara" << "2026-02-30"
                                 << "「2026-02-30」は日付として読めません。2026-12-01 の形で入力してください。";
    QTest::newRow("words for a date") << "torihikiMade" << "きのう"
                                      << "「きのう」は日付として読めません。2026-12-01 の形で入力してください。";
    QTest::newRow("a fraction of a yen") << "kingakuKara" << "10.5" << "「10.5」は円の金額として読めません。";
    QTest::newRow("beyond any amount") << "kingakuMade" << "99999999999999999999" << "「99999999999999999999」は円の金額として読めません。";
}

void TestRegisterForm::badKeysTold()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    type(form, field.toLatin1().constData(), typed);
    auto* edit = form.findChild<QLineEdit*>(field);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, told);
    // The list stays as it was; the field keeps the focus for the correction.
    QCOMPARE(form.model()->rowCount(), 3);
    QVERIFY(edit->hasFocus());
}

void TestRegisterForm::copyOpenedAndSaved()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    form.table()->setFocus();
    form.table()->setCurrentIndex(form.model()->index(1, 0)); // 000002
    QTest::keyClick(form.table(), Qt::Key_Return);             // opens it
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opened.urls.size(), 1);
    QCOMPARE(bytes(opened.urls[0].toLocalFile()), bytes(QStringLiteral("2.pdf")));
    QVERIFY(!bytes(QStringLiteral("2.pdf")).isEmpty());
    // Saved elsewhere: the same bytes again.
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("控え")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    QCOMPARE(bytes(QStringLiteral("控え.pdf")), bytes(QStringLiteral("2.pdf")));
    QVERIFY(messages().isEmpty());
}

void TestRegisterForm::cancelAndCorrect()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    form.table()->setCurrentIndex(form.model()->index(2, 0)); // 000001
    // 取消 asks for the reason.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->labelText().contains(QStringLiteral("請求書 No. 000001")));
        typeText(dialog->findChild<QLineEdit*>(), QStringLiteral("金額の誤り"));
        dialog->accept();
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("torikeshi")), Qt::LeftButton);
    QCOMPARE(cell(form, 2, RegisterModel::kJotai), QStringLiteral("取消（金額の誤り）"));

    // 訂正 of 000002: the bill window gets its bill, asking first about the lines it has.
    form.table()->setCurrentIndex(form.model()->index(1, 0));
    m_recorder->answers = {1}; // discard the bill in progress
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("teisei")), Qt::LeftButton);
    QCOMPARE(bill.model()->bill().lines().size(), std::size_t(2)); // 原稿 and 校正
    enterCells({"交通費", "800", "1", ""});
    savePdf(bill, QStringLiteral("4.pdf"));
    QVERIFY(form.search());
    QCOMPARE(column(form, RegisterModel::kBango), (QStringList{"000004", "000003", "000002", "000001"}));
    QCOMPARE(cell(form, 0, RegisterModel::kAtena), QStringLiteral("ｶﾙﾍﾞﾅ商店"));
    QCOMPARE(cell(form, 0, RegisterModel::kJotai), QStringLiteral("訂正（No. 000002 を訂正）"));
    QCOMPARE(cell(form, 2, RegisterModel::kJotai), QStringLiteral("訂正済み（No. 000004）"));
    // The old copy stays.
    DocumentRegister reg;
    QCOMPARE(reg.pdf(form.model()->rows()[2].id), std::optional(bytes(QStringLiteral("2.pdf"))));
    // The next document is no correction.
    enterCells({"宿泊", "9000", "1", ""});
    savePdf(bill, QStringLiteral("5.pdf"));
    QVERIFY(form.search());
    QCOMPARE(cell(form, 0, RegisterModel::kJotai), QString());
}

// What is recorded is what the page says: a correction takes over every field of the document
// it corrects and its page says which number it replaces; the simplified form names nobody and
// is found by its title; a new bill starts without the last sale's お預り and withholding; a bill
// with no lines issues nothing.
void TestRegisterForm::keptAsThePageSaysIt()
{
    BillForm& bill = openBill();
    saveProfile();
    QVERIFY(setRecipient(bill, QStringLiteral("みほん商事")));
    auto* documents = bill.findChild<InvoiceOutput*>();
    QVERIFY(documents);
    const documents::BillDocuments::Fields first{
        {"document.kind", "0"},           {"document.recipient", "みほん商事"}, {"document.honorific", "1"},
        {"document.subject", "12月分"},   {"document.note", "手渡し"},          {"document.received", "50000"},
        {"document.withholding", "1"},    {"document.issued", "2026-12-20"},    {"document.dealFrom", "2026-12-1"},
        {"document.dealTo", "2026-12-31"}};
    documents->setFields(first);
    enterCells({"原稿", "30000", "1", ""});
    savePdf(bill, QStringLiteral("1.pdf"));
    // Other fields for the next sale, then 訂正 of No. 000001.
    documents->setFields({{"document.recipient", "他社"}, {"document.honorific", "0"}, {"document.note", ""},
                          {"document.received", ""}, {"document.withholding", "0"}, {"document.subject", ""},
                          {"document.issued", "2026-12-25"}, {"document.dealFrom", "2026-12-25"}});
    RegisterForm& form = openRegister(bill);
    form.table()->setCurrentIndex(form.model()->index(0, 0));
    m_recorder->answers = {1};
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("teisei")), Qt::LeftButton);
    const documents::BillDocuments::Fields carried = documents->fields();
    for (const auto& [name, value] : first) {
        if (name == "document.issued")
            continue; // the correction is issued today
        QVERIFY2(carried.count(name) && carried.at(name) == value,
                 qPrintable(QString::fromStdString(name + ": " + (carried.count(name) ? carried.at(name) : "none"))));
    }
    savePdf(bill, QStringLiteral("2.pdf"));
    const QString page = pdftest::squeezed(pdftest::pages(m_dir->filePath(QStringLiteral("2.pdf"))).join(QLatin1Char('\n')));
    QVERIFY2(page.contains(QStringLiteral("（訂正: No. 000001 を訂正したもの）")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("2026年12月1日〜12月31日分")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("手渡し")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("みほん商事")), qPrintable(page));
    QVERIFY(form.search());
    QCOMPARE(cell(form, 0, RegisterModel::kJotai), QStringLiteral("訂正（No. 000001 を訂正）"));
    // The simplified form: its title is the kind, and the recipient greyed out is not kept.
    documents->setFields({{"document.kind", "1"}, {"document.simplified", "1"}, {"document.recipient", "見えない宛名"}});
    enterCells({"弁当", "500", "1", "8"});
    savePdf(bill, QStringLiteral("3.pdf"));
    DocumentRegister reg;
    DocumentRegister::Query receipts;
    receipts.kind = QStringLiteral("領収書");
    const std::vector<DocumentRegister::Row> found = reg.search(receipts);
    QCOMPARE(found.size(), std::size_t(1));
    QCOMPARE(found[0].number, 3LL);
    QCOMPARE(found[0].recipient, QString());
    QCOMPARE(found[0].form, QStringLiteral("適格簡易請求書"));
    receipts.kind = QStringLiteral("適格簡易請求書");
    QCOMPARE(reg.search(receipts).size(), std::size_t(1));
    receipts.who = QStringLiteral("見えない");
    receipts.kind.clear();
    QCOMPARE(reg.search(receipts).size(), std::size_t(0));
    // A new bill: the お預り and the withholding of the last sale are gone.
    documents->setFields({{"document.received", "1000"}, {"document.withholding", "1"}});
    m_recorder->answers = {1}; // the lines in the window are given up
    toolkit::find<QAction>(&bill, "shinki")->trigger();
    QCOMPARE(documents->fields().at("document.received"), std::string());
    QCOMPARE(documents->fields().at("document.withholding"), std::string("0"));
    // With no lines, nothing is issued, and that is said.
    m_recorder->messages.clear();
    savePdf(bill, QStringLiteral("empty.pdf"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("empty.pdf"))));
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages()[0].text.contains(QStringLiteral("明細に品目がないため、書類を発行しません")), qPrintable(messages()[0].text));
    QCOMPARE(reg.count(), 3);
}

// A register altered past the program: the window says what its check found, and no document
// is issued until the user has said seeing it; then issuing goes on without asking again.
void TestRegisterForm::alteredRegisterShownAndAsked()
{
    BillForm& bill = openBill();
    issueThree(bill);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(DocumentRegister::standardFileName());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER documents_kept_u")));
        QVERIFY(q.exec(QStringLiteral("UPDATE documents SET total = '1' WHERE number = 2")));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    RegisterForm& form = openRegister(bill);
    QVERIFY2(found(form).startsWith(QStringLiteral("台帳の検査で見つかったこと: ")), qPrintable(found(form)));
    QVERIFY2(found(form).contains(QStringLiteral("No. 000002 の記録が書き換えられています")), qPrintable(found(form)));
    QVERIFY2(found(form).contains(QStringLiteral("トリガーが消されていました（documents_kept_u）")), qPrintable(found(form)));
    // Issuing asks; not gone on with, nothing is issued.
    form.close(); // back in the bill window
    QApplication::setActiveWindow(&bill);
    QVERIFY(QTest::qWaitForWindowActive(&bill));
    enterCells({"宿泊", "9000", "1", ""});
    m_recorder->answers = {1};
    savePdf(bill, QStringLiteral("4.pdf"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("4.pdf"))));
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages()[0].text.contains(QStringLiteral("No. 000002 の記録が書き換えられています")), qPrintable(messages()[0].text));
    QVERIFY(messages()[0].text.endsWith(QStringLiteral("確認して発行を続けますか？")));
    // Seen: issued, and the next one is not asked about.
    m_recorder->messages.clear();
    m_recorder->answers = {0};
    savePdf(bill, QStringLiteral("4.pdf"));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("4.pdf"))));
    QCOMPARE(messages().size(), 1);
    m_recorder->messages.clear();
    enterCells({"交通費", "800", "1", ""});
    savePdf(bill, QStringLiteral("5.pdf"));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("5.pdf"))));
    QVERIFY(messages().isEmpty());
    DocumentRegister reg;
    QCOMPARE(reg.count(), 5);
}

void TestRegisterForm::csvExported()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    type(form, "kingakuMade", QStringLiteral("38500"));
    QVERIFY(form.search());
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("会計用")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("csvKakidashi")), Qt::LeftButton);
    const QByteArray csv = bytes(QStringLiteral("会計用.csv"));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QString d = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(QString::fromUtf8(csv.mid(3)),
             QStringLiteral("番号,種類,様式,発行日,取引年月日,取引年月日（まで）,宛名,件名,登録番号,10%対象（税抜）,"
                            "消費税 10%,8%対象（税抜）,消費税 8%,対象外,合計,源泉徴収税額,差引請求額,状態\r\n"
                            "2,請求書,,%1,%1,,ｶﾙﾍﾞﾅ商店,,T7000012050002,35000,3500,0,0,0,38500,0,38500,\r\n"
                            "1,請求書,,%1,%1,,株式会社かるべな,,T7000012050002,30000,3000,0,0,0,33000,0,33000,\r\n")
                 .arg(d));
}

// The register cannot be read when the CSV is made: told, and no empty list written as though
// the register held nothing, even when the table had found nothing either.
void TestRegisterForm::csvOfAFailedSearchTold()
{
    BillForm& bill = openBill();
    RegisterForm& form = openRegister(bill);
    QCOMPARE(form.model()->rowCount(), 0);
    const QString file = DocumentRegister::standardFileName();
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("空.csv")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("csvKakidashi")), Qt::LeftButton);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("空.csv"))));
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages().first().text, QStringLiteral("「%1」に保存できません。\n通常のファイルではありません")
                                          .arg(m_dir->filePath(QStringLiteral("空.csv"))));
    QDir(file).removeRecursively();
}

// As a screen reader meets the window: each field named, Tab through the search row to the
// table, the table's cells with their column headers, a field's text read piece by piece.
void TestRegisterForm::readByAScreenReader()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    const auto name = [&](const char* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QLatin1String(object)));
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QCOMPARE(name("torihikiKara"), QStringLiteral("取引年月日から"));
    QCOMPARE(name("torihikiMade"), QStringLiteral("取引年月日まで"));
    QCOMPARE(name("kingakuKara"), QStringLiteral("金額から"));
    QCOMPARE(name("kingakuMade"), QStringLiteral("金額まで"));
    QCOMPARE(name("torihikisaki"), QStringLiteral("取引先"));
    // The kind's box is read by its choice, labelled by 種類.
    QAccessibleInterface* kind = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QStringLiteral("shurui")));
    QCOMPARE(kind->text(QAccessible::Name), QStringLiteral("すべて"));
    const auto labels = kind->relations(QAccessible::Label);
    QVERIFY(!labels.isEmpty());
    QVERIFY(labels.first().first->text(QAccessible::Name).startsWith(QStringLiteral("種類")));
    QCOMPARE(name("ichiran"), QStringLiteral("発行済み書類"));
    QCOMPARE(name("torikeshi"), QStringLiteral("取消"));
    // Tab order: the search row, then the table, then the buttons.
    QStringList order;
    QWidget* at = form.findChild<QWidget*>(QStringLiteral("torihikiKara"));
    at->setFocus();
    for (int i = 0; i < 9; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"torihikiKara", "torihikiMade", "kingakuKara", "kingakuMade", "torihikisaki", "shurui",
                                 "kensaku", "ichiran", "hiraku"}));
    // The table as a table: its cells under their headers.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(form.table());
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->tableInterface()->rowCount(), 3);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, RegisterModel::kGokei);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("¥39,580"));
    // Qt makes the header cells it answers with anew for each question and leaves them to the
    // one who asked.
    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    QStringList headerNames;
    for (QAccessibleInterface* header : headers) {
        headerNames << header->text(QAccessible::Name);
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
    }
    QCOMPARE(headerNames, QStringList{QStringLiteral("合計")});
    // A field's text by words, as the reader asks it, answered with the program's own pieces.
    auto* who = form.findChild<QLineEdit*>(QStringLiteral("torihikisaki"));
    who->setText(QStringLiteral("¥108 かるべな"));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(who)->textInterface();
    QVERIFY(text);
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("108"));
}

// A register of more records than a page: the number found is all of them, the table reads
// more as it is scrolled to its end, and the CSV holds every record found, read or not.
void TestRegisterForm::largeRegisterReadAsScrolled()
{
    constexpr int kRecords = RegisterModel::kPage * 2 + 50;
    {
        DocumentRegister reg;
        for (int i = 1; i <= kRecords; ++i) {
            const QString print = QStringLiteral("doc-%1").arg(i);
            const DocumentRegister::Taken taken = reg.take(print);
            QVERIFY(taken.ok);
            DocumentRegister::Entry e;
            e.number = taken.number;
            e.kind = QStringLiteral("請求書");
            e.issued = e.dealFrom = QDate(2026, 12, 1);
            e.recipient = QStringLiteral("取引先%1").arg(i);
            e.total = QString::number(i);
            e.fingerprint = print;
            QVERIFY(reg.record(e, "%PDF-1.4"));
        }
    }
    RegisterForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.model()->found(), kRecords);
    QVERIFY(form.model()->rowCount() < kRecords);
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("kensu"))->text(), QStringLiteral("%1 件").arg(kRecords));
    form.table()->setFocus();
    form.table()->setCurrentIndex(form.model()->index(0, 0));
    for (int i = 0; i < 20 && form.model()->rowCount() < kRecords; ++i) {
        QTest::keyClick(form.table(), Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    QCOMPARE(form.model()->rowCount(), kRecords);
    QCOMPARE(cell(form, kRecords - 1, RegisterModel::kBango), QStringLiteral("000001"));
    // Searched, then exported before scrolling: every record found is in the file.
    type(form, "kingakuKara", QStringLiteral("2"));
    QVERIFY(form.search());
    QVERIFY(form.model()->rowCount() < kRecords - 1);
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("all.csv")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("csvKakidashi")), Qt::LeftButton);
    const QStringList lines = QString::fromUtf8(bytes(QStringLiteral("all.csv")).mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 1 + (kRecords - 1) + 1);
    QVERIFY(lines[kRecords - 1].startsWith(QStringLiteral("2,請求書,")));
}

// 台帳の場所: a server is set only once it answers, a password is never taken into the
// settings, and an empty one is the SQLite file again.
void TestRegisterForm::serverChosen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("told"); // the message's start, or empty for none
    QTest::newRow("a server that does not answer") << "host=/nonexistent dbname=kalvena" << "host=db"
                                                   << "台帳を「host=/nonexistent dbname=kalvena」に置けません。";
    // Refused, and the password typed is not shown.
    QTest::newRow("a password") << "host=db password=secret" << "host=db"
                                << "台帳を「host=db password=********」に置けません。\n接続の設定にパスワードは書けません";
    QTest::newRow("empty: the file again") << "" << "" << "";
}

void TestRegisterForm::serverChosen()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, told);
    QVERIFY(SettingsStore().save(Key::DaichoSetsuzoku, QStringLiteral("host=db")));
    RegisterForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->textValue(), QStringLiteral("host=db"));
        dialog->setTextValue(typed);
        dialog->accept();
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("daichoSetsuzoku")), Qt::LeftButton);
    QCOMPARE(SettingsStore().read(Key::DaichoSetsuzoku), stored);
    if (told.isEmpty()) {
        QVERIFY(messages().isEmpty());
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("kensu"))->text(), QStringLiteral("0 件"));
    } else {
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].text.startsWith(told), qPrintable(messages()[0].text));
        QVERIFY(!messages()[0].text.contains(QStringLiteral("secret")));
    }
    QCOMPARE(form.windowTitle(), stored.isEmpty() ? QStringLiteral("発行済み書類 — ") + DocumentRegister::standardFileName()
                                                  : QStringLiteral("発行済み書類 — PostgreSQL（host=db）"));
}

QTEST_MAIN(TestRegisterForm)
#include "tst_registerform.moc"
