// The window 発行済み書類 as its user meets it: documents saved as PDF from the bill window,
// the window opened by Ctrl+Shift+R, the table of what was issued, newest first, with its
// columns; the search keys typed and Enter pressed, combined, a key that cannot be read; the kept
// copy opened (the same bytes as the file saved) and saved elsewhere; 取消 with its reason and
// 訂正 starting a new bill whose document is recorded as the correction; the CSV read back; the
// search row's rules (what it takes, what it refuses, what it says) and what each command says
// it did.
#include "documents/DocumentRegister.h"
#include "documents/InvoiceOutput.h"
#include "documents/RegisterForm.h"
#include "tests/InvoiceFormTest.h"
#include "tests/PdfText.h"
#include "toolkit/Controls.h"
#include "toolkit/FileDialog.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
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
    void damagedCopyNeitherOpenedNorSaved();
    void failedRecordLeavesTheReplacedFile();
    void datesAsShownAccepted_data();
    void datesAsShownAccepted();
    void searchRowSaysWhatItSearches();
    void countSpokenAfterEverySearch();
    void emptyRegisterSaysHowDocumentsCome();
    void commandsSayWhatTheyDid();
    void keyboardReachesEveryRecord();
    void reprintedToAFile();
    void closedByKeysAndSizeKept();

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
    // A record made straight in the register (as another program, or many documents, would).
    static bool record(DocumentRegister& reg, const QString& fingerprint, const QString& kind, const QString& recipient,
                       const QString& total)
    {
        const DocumentRegister::Taken taken = reg.take(fingerprint);
        DocumentRegister::Entry e;
        e.number = taken.number;
        e.kind = kind;
        e.issued = e.dealFrom = QDate(2026, 12, 1);
        e.recipient = recipient;
        e.total = total;
        e.fingerprint = fingerprint;
        return taken.ok && reg.record(e, "%PDF-1.4");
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
    const QString forms = QStringLiteral("2026-12-01、2026/12/1 または 2026年12月1日 の形で入力してください。");
    QTest::newRow("no such day") << "torihikiKara" << "2026-02-30" << "「2026-02-30」は日付として読めません。" + forms;
    QTest::newRow("words for a date") << "torihikiMade" << "きのう" << "「きのう」は日付として読めません。" + forms;
    QTest::newRow("no such day, as the table writes a date") << "torihikiMade" << "2026年2月30日"
                                                              << "「2026年2月30日」は日付として読めません。" + forms;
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

    // A record of a kind the program does not make (another program's) is not corrected as a
    // 請求書: said, and the bill stays.
    QVERIFY(record(reg, QStringLiteral("quote"), QStringLiteral("見積書"), QString(), QStringLiteral("100")));
    QVERIFY(form.search());
    form.table()->setCurrentIndex(form.model()->index(0, 0));
    const std::size_t lines = bill.model()->bill().lines().size();
    const qsizetype told = messages().size();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("teisei")), Qt::LeftButton);
    QCOMPARE(messages().size(), told + 1); // not asked whether to keep the bill's lines
    QCOMPARE(messages().last().text, QStringLiteral("No. 000006 の書類の種類「見積書」が分からないため、訂正できません。"));
    QCOMPARE(bill.model()->bill().lines().size(), lines);
    enterCells({"宿泊", "9000", "1", ""});
    savePdf(bill, QStringLiteral("7.pdf"));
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
    // Its correction is a simplified receipt again, naming nobody.
    QVERIFY(form.search());
    form.table()->setCurrentIndex(form.model()->index(0, 0));
    m_recorder->answers = {1};
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("teisei")), Qt::LeftButton);
    QCOMPARE(documents->fields().at("document.kind"), std::string("1"));
    QCOMPARE(documents->fields().at("document.simplified"), std::string("1"));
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
    QCOMPARE(name("kingakuKara"), QStringLiteral("税込合計から"));
    QCOMPARE(name("kingakuMade"), QStringLiteral("税込合計まで"));
    QCOMPARE(name("torihikisaki"), QStringLiteral("取引先"));
    // The kind's box is named 種類, labelled by 種類, and read by its choice.
    QAccessibleInterface* kind = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QStringLiteral("shurui")));
    QCOMPARE(kind->text(QAccessible::Name), QStringLiteral("種類"));
    QCOMPARE(kind->text(QAccessible::Value), QStringLiteral("すべて"));
    QVERIFY(kind->textInterface());
    QCOMPARE(kind->textInterface()->text(0, kind->textInterface()->characterCount()), QStringLiteral("すべて"));
    const auto labels = kind->relations(QAccessible::Label);
    QVERIFY(!labels.isEmpty());
    QVERIFY(labels.first().first->text(QAccessible::Name).startsWith(QStringLiteral("種類")));
    QCOMPARE(name("ichiran"), QStringLiteral("発行済み書類 3 件")); // the number found, not the rows read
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
        for (int i = 1; i <= kRecords; ++i)
            QVERIFY(record(reg, QStringLiteral("doc-%1").arg(i), QStringLiteral("請求書"), QStringLiteral("取引先%1").arg(i),
                           QString::number(i)));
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

namespace {

// Straight at the register's SQLite file, past the program: `statements` run in order.
bool alterRegister(const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(DocumentRegister::standardFileName());
        ok = db.open();
        for (const QString& statement : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

} // namespace

// A kept copy whose bytes no longer match their SHA-256 (changed on the disk past the
// program): neither opened nor saved elsewhere; the user is told the copy cannot be read.
void TestRegisterForm::damagedCopyNeitherOpenedNorSaved()
{
    BillForm& bill = openBill();
    issueThree(bill);
    QVERIFY(alterRegister({QStringLiteral("DROP TRIGGER copies_kept_u"),
                           QStringLiteral("UPDATE copies SET pdf = CAST('%PDF-1.4 another' AS BLOB) "
                                          "WHERE document = (SELECT id FROM documents WHERE number = 2)")}));
    RegisterForm& form = openRegister(bill);
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    form.table()->setFocus();
    form.table()->setCurrentIndex(form.model()->index(1, 0)); // 000002
    QTest::keyClick(form.table(), Qt::Key_Return);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages().last().text.startsWith(QStringLiteral("この書類の控えを読めません")), qPrintable(messages().last().text));
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("控え")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("控え.pdf"))));
    QCOMPARE(messages().size(), 2);
    QVERIFY(messages().last().text.startsWith(QStringLiteral("この書類の控えを読めません")));
    // The other copies still open as they were saved.
    form.table()->setCurrentIndex(form.model()->index(0, 0)); // 000003
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("控え3")));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    QCOMPARE(bytes(QStringLiteral("控え3.pdf")), bytes(QStringLiteral("3.pdf")));
}

// The record of a document failing after its PDF file was written (its commit refused, here by
// a deferred check the test adds to the file): the document is not issued, and the file the
// user saved over is there byte for byte as it was; nothing is recorded.
void TestRegisterForm::failedRecordLeavesTheReplacedFile()
{
    BillForm& bill = openBill();
    issueThree(bill);
    const QByteArray old("%PDF-1.4 the file that had the name\n%%EOF\n");
    {
        QFile file(m_dir->filePath(QStringLiteral("old.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    QVERIFY(alterRegister({QStringLiteral("CREATE TABLE trap (n INTEGER REFERENCES numbers(number) DEFERRABLE INITIALLY DEFERRED)"),
                           QStringLiteral("CREATE TRIGGER trap_t AFTER UPDATE ON numbers WHEN NEW.state = 'issued' "
                                          "BEGIN INSERT INTO trap VALUES (-1); END")}));
    QVERIFY(setRecipient(bill, QStringLiteral("よんばん商会")));
    enterCells({"校閲", "7000", "1", ""});
    savePdf(bill, QStringLiteral("old.pdf"));
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages().last().text.contains(QStringLiteral("発行済み書類に記録できない")), qPrintable(messages().last().text));
    QCOMPARE(bytes(QStringLiteral("old.pdf")), old);
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("old*")}, QDir::Files), QStringList{QStringLiteral("old.pdf")});
    DocumentRegister reg;
    QCOMPARE(reg.count(), 3);
}

// A date typed as the table shows it, or with slashes, is the same key as 2026-12-01.
void TestRegisterForm::datesAsShownAccepted_data()
{
    QTest::addColumn<QString>("form"); // QDate's format of the typed date
    QTest::newRow("as the table shows it") << "yyyy年M月d日";
    QTest::newRow("with slashes") << "yyyy/M/d";
    QTest::newRow("full-width, as the table shows it") << "ｙｙｙｙ年M月d日";
}

void TestRegisterForm::datesAsShownAccepted()
{
    QFETCH(QString, form);
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form_ = openRegister(bill);
    const QDate today = QDate::currentDate();
    const auto typed = [&](const QDate& d) {
        if (!form.startsWith(QStringLiteral("ｙ")))
            return d.toString(form);
        // Digits as a Japanese input method gives them.
        QString text = d.toString(QStringLiteral("yyyy年M月d日"));
        for (QChar& c : text)
            if (c.isDigit())
                c = QChar(c.unicode() - u'0' + 0xFF10);
        return text;
    };
    type(form_, "torihikiKara", typed(today));
    type(form_, "torihikiMade", typed(today));
    QTest::keyClick(form_.findChild<QLineEdit*>(QStringLiteral("torihikiMade")), Qt::Key_Return);
    QVERIFY(messages().isEmpty());
    QCOMPARE(found(form_), QStringLiteral("3 件"));
    // The day after: a key, not one ignored.
    type(form_, "torihikiKara", typed(today.addDays(1)));
    type(form_, "torihikiMade", QString());
    QTest::keyClick(form_.findChild<QLineEdit*>(QStringLiteral("torihikiKara")), Qt::Key_Return);
    QVERIFY(messages().isEmpty());
    QCOMPARE(found(form_), QStringLiteral("0 件"));
}

// The search row says what it searches: the amounts are the totals with tax, the date fields
// tell the reader their forms, no grey example reads as a key in force and each is legible;
// ends the wrong way round are told, not answered with 0 件.
void TestRegisterForm::searchRowSaysWhatItSearches()
{
    BillForm& bill = openBill();
    issueThree(bill); // ¥33,000, ¥38,500 and ¥39,580 with tax
    RegisterForm& form = openRegister(bill);
    const auto labelOf = [&](const char* object) {
        for (QLabel* l : form.findChildren<QLabel*>())
            if (l->buddy() && l->buddy()->objectName() == QLatin1String(object))
                return l->text();
        return QString();
    };
    QCOMPARE(labelOf("kingakuKara"), QStringLiteral("税込合計(&M)"));
    // The total before tax is not a key: ¥30,000 of 原稿 is found by its ¥33,000.
    type(form, "kingakuKara", QStringLiteral("30000"));
    type(form, "kingakuMade", QStringLiteral("30000"));
    QVERIFY(form.search());
    QCOMPARE(found(form), QStringLiteral("0 件"));
    type(form, "kingakuKara", QStringLiteral("33,000"));
    type(form, "kingakuMade", QStringLiteral("¥33000"));
    QVERIFY(form.search());
    QCOMPARE(column(form, RegisterModel::kBango), QStringList{"000001"});

    for (const char* name : {"torihikiKara", "torihikiMade"}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QLatin1String(name)));
        for (const char* example : {"2026-12-01", "2026/12/1", "2026年12月1日"})
            QVERIFY2(read->text(QAccessible::Description).contains(QString::fromUtf8(example)), name);
    }
    // An example that reads as a key would look like one in force.
    for (const char* name : {"torihikiKara", "torihikiMade", "kingakuKara", "kingakuMade"}) {
        auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
        edit->clear();
        QVERIFY(!edit->placeholderText().isEmpty());
        QVERIFY2(!DocumentRegister::readDate(edit->placeholderText()) && !DocumentRegister::readYen(edit->placeholderText()),
                 qPrintable(edit->placeholderText()));
    }
    // Legible on the field, in a light and a dark palette.
    const QPalette before = QApplication::palette();
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    for (const auto& [base, text] : {std::pair{"#ffffff", "#000000"}, std::pair{"#242424", "#ffffff"}}) {
        QPalette palette = before;
        palette.setColor(QPalette::Base, QColor(base));
        palette.setColor(QPalette::Text, QColor(text));
        palette.setColor(QPalette::PlaceholderText, QColor(128, 128, 128, 255));
        QApplication::setPalette(palette);
        QApplication::processEvents();
        for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
            const double ratio = toolkit::contrastRatio(edit->palette().color(QPalette::Active, QPalette::PlaceholderText),
                                                        edit->palette().color(QPalette::Active, QPalette::Base));
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(edit->objectName(), base).arg(ratio)));
        }
    }

    // Ends the wrong way round: told, the list as it was, the end to correct in focus.
    type(form, "kingakuKara", QString());
    type(form, "kingakuMade", QString());
    QVERIFY(form.search());
    type(form, "torihikiKara", QStringLiteral("2026-12-31"));
    type(form, "torihikiMade", QStringLiteral("2026/12/1"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("torihikiMade")), Qt::Key_Return);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages().last().text, QStringLiteral("取引年月日の始まり（2026-12-31）が終わり（2026/12/1）より後です。"));
    QCOMPARE(form.model()->rowCount(), 3);
    QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("torihikiMade"))->hasFocus());
    type(form, "torihikiKara", QString());
    type(form, "torihikiMade", QString());
    type(form, "kingakuKara", QStringLiteral("40000"));
    type(form, "kingakuMade", QStringLiteral("３００００"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("kingakuKara")), Qt::Key_Return);
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages().last().text, QStringLiteral("税込合計の下限（40000）が上限（３００００）より大きくなっています。"));
    QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("kingakuMade"))->hasFocus());
}

// The number found is spoken after every search, none found as well, by Enter in a field and by
// 検索; the table is named by it, not by the rows read so far.
void TestRegisterForm::countSpokenAfterEverySearch()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    const auto spoken = [&] {
        QStringList texts;
        for (const auto& a : announced())
            texts << a.second;
        return texts;
    };
    m_recorder->announced.clear();
    type(form, "torihikisaki", QStringLiteral("カルベナ"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("torihikisaki")), Qt::Key_Return);
    QCOMPARE(spoken(), QStringList{"1 件"});
    type(form, "torihikisaki", QStringLiteral("存在しない"));
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("torihikisaki")), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(spoken(), (QStringList{"1 件", "0 件"}));
    type(form, "torihikisaki", QString());
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("kensaku")), Qt::LeftButton);
    QCOMPARE(spoken(), (QStringList{"1 件", "0 件", "3 件"}));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.table())->text(QAccessible::Name), QStringLiteral("発行済み書類 3 件"));
}

// An empty register says in one line how documents come into it; a search that finds nothing
// in a register with records does not.
void TestRegisterForm::emptyRegisterSaysHowDocumentsCome()
{
    BillForm& bill = openBill();
    RegisterForm& form = openRegister(bill);
    auto* note = form.findChild<QLabel*>(QStringLiteral("oshirase"));
    QCOMPARE(found(form), QStringLiteral("0 件"));
    QVERIFY(note->isVisible());
    for (const char* way : {"PDF として保存", "印刷", "--pdf"})
        QVERIFY2(note->text().contains(QString::fromUtf8(way)), qPrintable(note->text()));
    QVERIFY(!note->text().contains(QLatin1Char('\n')));
    // Read as its words.
    const QString read = QAccessible::queryAccessibleInterface(note)->text(QAccessible::Name);
    QVERIFY2(read.contains(QStringLiteral("コマンドラインの --pdf、--pint で")) && !read.contains(QLatin1Char('<')), qPrintable(read));
    // Documents issued from the bill window, while the register stays open.
    QApplication::setActiveWindow(&bill);
    QVERIFY(QTest::qWaitForWindowActive(&bill));
    bill.findChild<QWidget*>(QStringLiteral("Grid1"))->setFocus();
    issueThree(bill);
    QVERIFY(form.search());
    QCOMPARE(found(form), QStringLiteral("3 件"));
    QVERIFY(!note->isVisible());
    type(form, "torihikisaki", QStringLiteral("存在しない"));
    QVERIFY(form.search());
    QCOMPARE(found(form), QStringLiteral("0 件"));
    QVERIFY(!note->isVisible());
}

// Each command says what it did, under the table and to the reader; a cancelled record cannot
// be cancelled again.
void TestRegisterForm::commandsSayWhatTheyDid()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    auto* note = form.findChild<QLabel*>(QStringLiteral("oshirase"));
    form.table()->setCurrentIndex(form.model()->index(1, 0)); // 000002
    m_recorder->announced.clear();
    const QString copy = m_dir->filePath(QStringLiteral("控え.pdf"));
    toolkit::testing::answerFileDialogs(copy);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("hikaeHozon")), Qt::LeftButton);
    const QString saved = QStringLiteral("「%1」に控えを保存しました。").arg(copy);
    QCOMPARE(note->text(), saved);
    QVERIFY(note->isVisible());
    QCOMPARE(announced().last().second, saved);
    const QString csv = m_dir->filePath(QStringLiteral("会計用.csv"));
    toolkit::testing::answerFileDialogs(csv);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("csvKakidashi")), Qt::LeftButton);
    QCOMPARE(note->text(), QStringLiteral("「%1」に 3 件を書き出しました。").arg(csv));
    QVERIFY(messages().isEmpty());
    // The next search puts the count in its place.
    QVERIFY(form.search());
    QVERIFY(!note->isVisible());

    // 取消: on the record cancelled, off; on another, on.
    auto* cancel = form.findChild<QPushButton*>(QStringLiteral("torikeshi"));
    form.table()->setCurrentIndex(form.model()->index(2, 0)); // 000001
    QVERIFY(cancel->isEnabled());
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            dialog->setTextValue(QStringLiteral("二重発行"));
            dialog->accept();
        }
    });
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cell(form, 2, RegisterModel::kJotai), QStringLiteral("取消（二重発行）"));
    QCOMPARE(form.table()->currentIndex().row(), 2);
    QVERIFY(!cancel->isEnabled());
    QTest::keyClick(&form, Qt::Key_X, Qt::AltModifier); // its access key: nothing asked
    QVERIFY(!qobject_cast<QInputDialog*>(QApplication::activeModalWidget()));
    form.table()->setCurrentIndex(form.model()->index(1, 0));
    QVERIFY(cancel->isEnabled());
    form.table()->setCurrentIndex(form.model()->index(2, 0));
    QVERIFY(!cancel->isEnabled());
    QVERIFY(messages().isEmpty());
}

// At the keyboard: the first Tab into the table selects the record the buttons act on, and
// Enter presses the focused button as Space does.
void TestRegisterForm::keyboardReachesEveryRecord()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    form.table()->selectionModel()->clear();
    form.table()->setCurrentIndex({});
    auto* search = form.findChild<QPushButton*>(QStringLiteral("kensaku"));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Tab);
    QVERIFY(form.table()->hasFocus());
    const QModelIndexList selected = form.table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), form.table()->currentIndex().row());
    QVERIFY(form.findChild<QPushButton*>(QStringLiteral("hikaeHozon"))->isEnabled());
    // Enter on 控えを保存: saved, with the record selected.
    auto* save = form.findChild<QPushButton*>(QStringLiteral("hikaeHozon"));
    save->setFocus();
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("by-enter.pdf")));
    QTest::keyClick(save, Qt::Key_Return);
    QCOMPARE(bytes(QStringLiteral("by-enter.pdf")), bytes(QStringLiteral("3.pdf")));
    QVERIFY(!bytes(QStringLiteral("3.pdf")).isEmpty());
    QVERIFY(messages().isEmpty());
}

// 再印刷 to a file (the print dialog's PDF ファイルに出力): the kept PDF written there as it is,
// no print system asked, and said.
void TestRegisterForm::reprintedToAFile()
{
    BillForm& bill = openBill();
    issueThree(bill);
    RegisterForm& form = openRegister(bill);
    form.table()->setCurrentIndex(form.model()->index(1, 0)); // 000002
    const QString file = m_dir->filePath(QStringLiteral("再印刷.pdf"));
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        asked = true;
        dialog->printer()->setOutputFileName(file);
        dialog->done(QDialog::Accepted);
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("saiinsatsu")), Qt::LeftButton);
    QVERIFY(asked);
    QVERIFY(messages().isEmpty());
    QCOMPARE(bytes(file), bytes(QStringLiteral("2.pdf")));
    QVERIFY(!bytes(file).isEmpty());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("oshirase"))->text(),
             QStringLiteral("請求書 No. 000002 を「%1」に書き出しました。").arg(file));
}

// Esc and Ctrl+W close the window; it opens again at the size the user gave it, and at its
// content's while the user gave none.
void TestRegisterForm::closedByKeysAndSizeKept()
{
    BillForm& bill = openBill();
    issueThree(bill);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ControlModifier | Qt::Key_W)}) {
        RegisterForm& form = openRegister(bill);
        QPointer<RegisterForm> alive(&form);
        form.table()->setFocus();
        QTest::keySequence(&form, keys);
        QTRY_VERIFY(!alive);
    }
    // Not resized: nothing kept, the next opening follows the content.
    QCOMPARE(SettingsStore().read(Key::HakkozumiWd), QString());
    RegisterForm& form = openRegister(bill);
    form.resize(form.minimumSizeHint().width() + 3, form.height() + 40); // within the screen (800 × 600)
    const QSize given = form.size();
    QPointer<RegisterForm> old(&form);
    form.close();
    QTRY_VERIFY(!old);
    RegisterForm& again = openRegister(bill);
    QCOMPARE(again.size(), given);
}

QTEST_MAIN(TestRegisterForm)
#include "tst_registerform.moc"
