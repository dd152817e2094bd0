// The bill window 明細計算 as its user meets it: opened with Ctrl+R and created only then, a bill
// typed by keys with Enter and Tab moving from cell to cell, undo and redo, cells that are not
// numbers, the rates applied on Enter or on leaving their field, the line keys and the context
// menu, CSV files, the current file and the questions before a bill is replaced, the file
// dialogs' folder and the focus after every dialog, the clipboard both ways, the bill in
// progress on disk (corrupt ones kept aside), its place and size, and the summary as a table
// for screen readers.
#include "tests/FormTest.h"

#include "core/BillFile.h"
#include "core/NumberText.h"
#include "forms/BillForm.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Help.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

#include <gmpxx.h>

#include <array>
#include <random>

using toolkit::Instance;

namespace {

// The name a screen reader reads.
QString readName(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString billFile(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/Morvel/meisai.csv"); }

// Each character as a keyboard delivers it, to whatever has the focus: typing into the table
// opens the cell's editor, which then takes the rest.
void type(const QString& text)
{
    for (QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        if (c.unicode() < 128)
            QTest::keyClicks(focus, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Types each cell and presses Enter after it; an empty cell is passed with Enter alone.
void enterCells(const QStringList& cells)
{
    for (const QString& cell : cells) {
        type(cell);
        press(Qt::Key_Return);
    }
}

// The names of a table cell's row or column header cells, as a screen reader reads them. Qt makes
// these interfaces anew at each call and leaves them to the caller; each is handed to Qt's
// interface cache and deleted through it, which is right also where the cache already holds it.
QStringList headerNames(const QList<QAccessibleInterface*>& headers)
{
    QStringList names;
    for (QAccessibleInterface* header : headers) {
        names << header->text(QAccessible::Name);
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
    }
    return names;
}

// Answers each menu, dialog or message box that comes up while it lives, once each, as the user
// would: once it is on the screen. Keys sent sooner reach a window whose activation is still
// queued; that activation, coming after the window has closed, leaves no window active and the
// focus nowhere. Its timer ends with the test's scope, so nothing the answer refers to outlives it.
class WhenShown {
public:
    explicit WhenShown(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* up = QApplication::activePopupWidget();
            if (!up)
                up = QApplication::activeModalWidget();
            if (!up || up == m_handled || !up->windowHandle() || !up->windowHandle()->isExposed())
                return;
            m_handled = up;
            m_answer(up);
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
    QPointer<QWidget> m_handled;
    std::function<void(QWidget*)> m_answer;
};

} // namespace

class TestBillForm : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup()
    {
        toolkit::testing::answerFileDialogs(std::nullopt);
        closeAll();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<toolkit::HelpWindow*>(w))
                delete w;
    }

    void openedByCtrlROnly();
    void billTypedByKeys();
    void negativeZeroShownAsZero();
    void undoAndRedo();
    void cellsThatAreNotNumbers();
    void options();
    void rateTakesEffectOnEnterOrLeaving_data();
    void rateTakesEffectOnEnterOrLeaving();
    void rateChangeUndone();
    void commandTakesATypedRate();
    void ratesRoundTripWithANote_data();
    void ratesRoundTripWithANote();
    void shiftJisFileOpens();
    void fullWidthDigits_data();
    void fullWidthDigits();
    void lineKeys();
    void csvFilesAndClipboard();
    void currentFileInTheTitle();
    void editThatChangesNothing();
    void currentFileKeptOverARestart();
    void sameFileSameBill();
    void longNameKeptWhole();
    void billOverTheLimitRefused();
    void anotherInstanceSavedMeanwhile();
    void saveAsWithAndWithoutSuffix_data();
    void saveAsWithAndWithoutSuffix();
    void askBeforeDiscard_data();
    void askBeforeDiscard();
    void dialogsOpenInTheLastFolder_data();
    void dialogsOpenInTheLastFolder();
    void focusReturnsAfterEveryDialog_data();
    void focusReturnsAfterEveryDialog();
    void pasteFromASpreadsheet_data();
    void pasteFromASpreadsheet();
    void pasteWhereNothingGoes();
    void tabWalksTheCells();
    void contextMenuAndEscape();
    void billSurvivesReopening();
    void corruptSavedBill_data();
    void corruptSavedBill();
    void damagedJournalTold();
    void saveFailureToldOnce();
    void placeAndSizeRemembered();
    void opensBesideTheMainWindow();
    void oversizedSavedSizeFits_data();
    void oversizedSavedSizeFits();
    void garbageSettingsSkipped();
    void accessibleSummary();
    void totalAnnounced();
    void absurdNumbers();
    void randomKeysKeepTheBillWhole();
    void helpAtTheWindowsTopic();

private:
    BillForm& open();
    static QTableView* grid(BillForm& f) { return control<QTableView>(&f, "Grid1"); }
    static QString cell(BillForm& f, int row, int column)
    {
        return f.model()->index(row, column).data().toString();
    }
    // The summary's figure: rows standard, reduced, outside, bill; columns 税抜, 消費税,
    // 明細ごとの税, 税込.
    static QTableView* summary(BillForm& f) { return control<QTableView>(&f, "Summary"); }
    static QString figure(BillForm& f, int row, int column)
    {
        return summary(f)->model()->index(row, column).data().toString();
    }
    static QString figures(BillForm& f, int row)
    {
        QStringList all;
        for (int c = 0; c < 4; ++c)
            all << figure(f, row, c);
        return all.join(QLatin1Char(' '));
    }
    // The bill in progress as the next start reads it: the file with its journal.
    QByteArray savedBill() const { return BillStore::keptText(billFile(*m_dir)).value_or(QByteArray()); }
};

BillForm& TestBillForm::open()
{
    MainWindow& main = Instance<MainWindow>::existing() ? *Instance<MainWindow>::existing() : startMain();
    QApplication::setActiveWindow(&main);
    QTest::keyClick(main.text1(), Qt::Key_R, Qt::ControlModifier);
    BillForm* bill = Instance<BillForm>::existing();
    if (!bill)
        qFatal("the bill window did not open");
    QApplication::setActiveWindow(bill);
    if (!QTest::qWaitForWindowActive(bill)) // keys would go elsewhere: the case cannot pass
        QTest::qFail("bill window not active", __FILE__, __LINE__);
    return *bill;
}

void TestBillForm::openedByCtrlROnly()
{
    MainWindow& main = startMain();
    QVERIFY(!Instance<BillForm>::existing()); // not created at start
    auto* meisai = control<QAction>(&main, "meisai");
    QCOMPARE(meisai->text(), QStringLiteral("明細計算(&R)"));
    // In the 操作 menu, right after the number pad.
    const QList<QAction*> items = control<QMenu>(&main, "sosa")->actions();
    QCOMPARE(items.indexOf(meisai), items.indexOf(control<QAction>(&main, "sujinyu")) + 1);

    BillForm& bill = open();
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算"));
    QVERIFY(bill.isVisible());
    QCOMPARE(QApplication::focusWidget(), grid(bill));
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(0, 0));
    QCOMPARE(bill.model()->rowCount(), 1);
    QCOMPARE(figures(bill, 3), QStringLiteral("¥0 ¥0  ¥0"));
    QVERIFY(!QFile::exists(billFile(*m_dir))); // opening changes nothing on disk

    // Ctrl+R again brings the same window.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(main.text1(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(Instance<BillForm>::existing(), &bill);
}

void TestBillForm::billTypedByKeys()
{
    BillForm& bill = open();
    // 品名, 単価, 数量, 税率 per line; Enter after the last cell of the last line adds a line.
    enterCells({"りんご", "1,234", "", "", "牛乳", "¥567", "2", "8", "切手", "84", "", ""});
    QCOMPARE(bill.model()->rowCount(), 4);
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(3, 0));
    // 税率 of 切手: the list in the cell, moved by the arrow keys.
    grid(bill)->setCurrentIndex(bill.model()->index(2, BillModel::kZeiritsu));
    press(Qt::Key_F2);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCOMPARE(cell(bill, 0, 1), QStringLiteral("1,234")); // kept as typed
    QCOMPARE(cell(bill, 0, 4), QStringLiteral("¥1,234"));
    QCOMPARE(cell(bill, 1, 3), QStringLiteral("8% 軽減"));
    QCOMPARE(cell(bill, 1, 4), QStringLiteral("¥1,134"));
    QCOMPARE(cell(bill, 2, 3), QStringLiteral("対象外"));
    QCOMPARE(figures(bill, 0), QStringLiteral("¥1,234 ¥123  ¥1,357"));
    QCOMPARE(figures(bill, 1), QStringLiteral("¥1,134 ¥90  ¥1,224"));
    QCOMPARE(figures(bill, 2), QStringLiteral("¥84   ¥84"));
    QCOMPARE(figures(bill, 3), QStringLiteral("¥2,452 ¥213  ¥2,665"));

    // A second 10 % line: 1,801 × 10 % once is 180, line by line 179, shown beside it.
    grid(bill)->setCurrentIndex(bill.model()->index(3, 0));
    enterCells({"みかん", "567", "", ""});
    QCOMPARE(figures(bill, 0), QStringLiteral("¥1,801 ¥180 ¥179 ¥1,981"));
    QVERIFY(!control<QLabel>(&bill, "Label9")->text().contains(QStringLiteral("除いた")));

    // A click elsewhere while a cell is edited keeps its text and goes where it was clicked.
    type(QStringLiteral("x"));
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())); // the cell's editor
    const QModelIndex elsewhere = bill.model()->index(1, BillModel::kTanka);
    QTest::mouseClick(grid(bill)->viewport(), Qt::LeftButton, {}, grid(bill)->visualRect(elsewhere).center());
    QCOMPARE(cell(bill, 4, 0), QStringLiteral("x"));
    QCOMPARE(grid(bill)->currentIndex(), elsewhere);

    // Typing into a filled cell replaces it; every edit is on disk at once.
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kSuryo));
    enterCells({"0.3"});
    QCOMPARE(cell(bill, 0, 4), QStringLiteral("¥370")); // 370.2 truncated
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(0, BillModel::kZeiritsu));
    const BillCsv::Outcome saved = BillCsv::read(savedBill().toStdString(), BillCsv::Form::Csv, bill.model()->bill());
    QVERIFY(saved.contents);
    QVERIFY(saved.contents->lines == bill.model()->bill().lines());
    QCOMPARE(beeps(), 0);
    QVERIFY(messages().isEmpty());
}

void TestBillForm::undoAndRedo()
{
    BillForm& bill = open();
    enterCells({"a", "1000", "", ""});
    enterCells({"b", "500"});
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥1,650"));
    auto* grid1 = grid(bill);
    press(Qt::Key_Z, Qt::ControlModifier); // 単価 500 goes
    QCOMPARE(cell(bill, 1, 1), QString());
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥1,100"));
    QCOMPARE(grid1->currentIndex(), bill.model()->index(1, BillModel::kTanka)); // where it was undone
    QVERIFY(!Instance<TaxRateDialog>::existing()); // the main window's Ctrl+Z is not this window's
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(cell(bill, 1, 1), QStringLiteral("500"));
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell(bill, 1, 0), QString()); // 品名 b went too
    press(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(cell(bill, 1, 0), QStringLiteral("b"));

    // The options and a deleted line come back; the option buttons follow.
    auto* option4 = control<QRadioButton>(&bill, "Option4");
    QTest::mouseClick(option4, Qt::LeftButton);
    QVERIFY(option4->isChecked());
    grid1->setFocus();
    grid1->setCurrentIndex(bill.model()->index(0, 0));
    press(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(bill.model()->rowCount(), 1);
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("b"));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("a"));
    QCOMPARE(bill.model()->rowCount(), 2);
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(control<QRadioButton>(&bill, "Option3")->isChecked());
    QCOMPARE(bill.model()->bill().rounding(), BillCalc::Rounding::Kirisute);
    // Undoing everything leaves the bill it opened with, and the disk follows.
    while (bill.model()->undoStack()->canUndo())
        press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bill.model()->rowCount(), 1);
    QVERIFY(bill.model()->bill().line(0) == BillCalc::Line());
    QVERIFY(!control<QAction>(&bill, "modosu")->isEnabled());
    QVERIFY(!savedBill().contains("1000"));
}

void TestBillForm::cellsThatAreNotNumbers()
{
    BillForm& bill = open();
    enterCells({"a", "1000", "", ""});
    enterCells({"b", "千円", "", ""});
    enterCells({"c", "200", "2個", ""});
    const QModelIndex price = bill.model()->index(1, BillModel::kTanka);
    QCOMPARE(price.data().toString(), QStringLiteral("千円")); // nothing typed is discarded
    QVERIFY(price.data(Qt::BackgroundRole).isValid());
    QVERIFY(!price.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    QVERIFY(bill.model()->index(2, BillModel::kSuryo).data(Qt::BackgroundRole).isValid());
    QVERIFY(!bill.model()->index(2, BillModel::kTanka).data(Qt::BackgroundRole).isValid());
    QVERIFY(!bill.model()->index(0, BillModel::kTanka).data(Qt::BackgroundRole).isValid());
    QCOMPARE(cell(bill, 1, 4), QString());
    QCOMPARE(figures(bill, 3), QStringLiteral("¥1,000 ¥100  ¥1,100"));
    auto* leftOut = control<QLabel>(&bill, "Label9");
    QVERIFY(leftOut->text().startsWith(QStringLiteral("計算から除いた行: 2 行")));
    QCOMPARE(readName(leftOut), leftOut->text());

    // Mended, the line counts again and the mark goes.
    grid(bill)->setCurrentIndex(price);
    enterCells({"\u00A5" "2,000"});
    QVERIFY(!price.data(Qt::BackgroundRole).isValid());
    QCOMPARE(figure(bill, 3, 0), QStringLiteral("¥3,000"));
    QVERIFY(leftOut->text().startsWith(QStringLiteral("計算から除いた行: 1 行")));
    // Delete empties a cell; an empty quantity counts as one.
    grid(bill)->setCurrentIndex(bill.model()->index(2, BillModel::kSuryo));
    press(Qt::Key_Delete);
    QCOMPARE(cell(bill, 2, BillModel::kSuryo), QString());
    QCOMPARE(figure(bill, 3, 0), QStringLiteral("¥3,200"));
    QVERIFY(leftOut->text().isEmpty());
    press(Qt::Key_Right);
    press(Qt::Key_Delete); // 税率 cannot be emptied
    QCOMPARE(beeps(), 1);
}

void TestBillForm::options()
{
    BillForm& bill = open();
    enterCells({"a", "1000", "", "", "b", "1000", "", "8"});
    QTest::mouseClick(control<QRadioButton>(&bill, "Option2"), Qt::LeftButton); // 税込
    QCOMPARE(figures(bill, 0), QStringLiteral("¥910 ¥90  ¥1,000"));
    QTest::mouseClick(control<QRadioButton>(&bill, "Option5"), Qt::LeftButton); // 切り上げ
    QCOMPARE(figures(bill, 0), QStringLiteral("¥909 ¥91  ¥1,000"));
    QVERIFY(savedBill().contains("税込（内税）"));
    QVERIFY(savedBill().contains("切り上げ"));
}

void TestBillForm::rateTakesEffectOnEnterOrLeaving_data()
{
    QTest::addColumn<QString>("typed");  // after selecting the field's text; "paste:" pastes
    QTest::addColumn<bool>("byTab");     // leaves the field by Tab instead of Enter
    QTest::addColumn<QString>("shown");  // the field afterwards
    QTest::addColumn<QString>("stored"); // HyojunZeiritsu afterwards ("none": never written)
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("tax"); // 消費税 of a 1,000 yen 10 % line
    const QString none;
    const QString unwritten = QStringLiteral("none");
    const QString over = QStringLiteral("500%までしか計算できません。");
    const QString nan = QStringLiteral("数字を入力してください。");
    QTest::newRow("600 refused, 10 kept") << "600" << false << "10" << unwritten << over << "¥100";
    QTest::newRow("500 the largest") << "500" << false << "500" << "500" << none << "¥5,000";
    QTest::newRow("12.5 by Enter") << "12.5" << false << "12.5" << "12.5" << none << "¥125";
    QTest::newRow("7 by Tab") << "7" << true << "7" << "7" << none << "¥70";
    QTest::newRow("0 by Tab") << "0" << true << "0" << "0" << none << "¥0";
    QTest::newRow("a letter and a second point dropped") << "12a.5." << false << "12.5" << "12.5" << none << "¥125";
    QTest::newRow("negative pasted") << "paste:-5" << false << "10" << unwritten << nan << "¥100";
    QTest::newRow("words pasted") << "paste:十" << true << "10" << unwritten << nan << "¥100";
    QTest::newRow("emptied") << "" << true << "10" << unwritten << nan << "¥100";
    QTest::newRow("1E+3 pasted") << "paste:1E+3" << false << "10" << unwritten << over << "¥100";
}

void TestBillForm::rateTakesEffectOnEnterOrLeaving()
{
    QFETCH(QString, typed);
    QFETCH(bool, byTab);
    m_recorder.reset(); // the real message box, closed by Enter
    BillForm& bill = open();
    enterCells({"a", "1000", "", ""});
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    text1->setFocus();
    text1->selectAll();
    if (typed.startsWith(QLatin1String("paste:"))) {
        QApplication::clipboard()->setText(typed.mid(6));
        QTest::keyClick(text1, Qt::Key_V, Qt::ControlModifier);
    } else if (typed.isEmpty()) {
        QTest::keyClick(text1, Qt::Key_Delete);
    } else {
        typeText(text1, typed);
    }
    // Nothing is applied or stored while typing.
    SettingsStore store;
    QCOMPARE(store.read(Key::HyojunZeiritsu, QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥100"));
    QString shownMessage;
    const WhenShown answer([&](QWidget* up) {
        if (auto* box = qobject_cast<QMessageBox*>(up)) {
            shownMessage = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    QTest::keyClick(text1, byTab ? Qt::Key_Tab : Qt::Key_Return);
    QTEST(shownMessage, "message");
    QTEST(text1->text(), "shown");
    QTEST(store.read(Key::HyojunZeiritsu, QStringLiteral("none")), "stored");
    QTEST(figure(bill, 0, 1), "tax");
    QFETCH(QString, shown);
    QCOMPARE(cell(bill, 0, BillModel::kZeiritsu), shown + QStringLiteral("%"));
    if (!shownMessage.isEmpty())
        QCOMPARE(QApplication::focusWidget(), text1); // back in the field it refused
}

void TestBillForm::commandTakesATypedRate()
{
    // A rate typed and not yet confirmed is what the field shows: a command run from there (the
    // clipboard copy, as saving and printing) works on it, not on the rate before.
    BillForm& bill = open();
    enterCells({"a", "1000", "", ""});
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    text1->setFocus();
    text1->selectAll();
    typeText(text1, QStringLiteral("8"));
    QTest::keyClick(text1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("a\t1000\t1\t8%\t1000")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("標準税率\t8")), qPrintable(copied));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥80"));
    QCOMPARE(SettingsStore().read(Key::HyojunZeiritsu), QStringLiteral("8"));
}

void TestBillForm::rateChangeUndone()
{
    BillForm& bill = open();
    enterCells({"a", "1000", "", ""});
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    SettingsStore store;
    // The view hears of a rate change through the rate column, whatever it reads afresh.
    QSignalSpy changed(bill.model(), &QAbstractItemModel::dataChanged);
    auto toldRateColumn = [&] {
        for (const QList<QVariant>& args : changed) {
            const auto from = args[0].value<QModelIndex>(), to = args[1].value<QModelIndex>();
            if (from.row() == 0 && from.column() <= BillModel::kZeiritsu && to.column() >= BillModel::kZeiritsu)
                return true;
        }
        return false;
    };
    text1->setFocus();
    text1->selectAll();
    typeText(text1, QStringLiteral("12"));
    QTest::keyClick(text1, Qt::Key_Return);
    QVERIFY(toldRateColumn());
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥120"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("12"));
    // Ctrl+Z in the field undoes the typing first, while there is typing to undo.
    typeText(text1, QStringLiteral("5"));
    QCOMPARE(text1->text(), QStringLiteral("125"));
    QTest::keyClick(text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text1->text(), QStringLiteral("12"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥120"));
    // Then the rate change, as any change of the bill.
    changed.clear();
    QTest::keyClick(text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text1->text(), QStringLiteral("10"));
    QCOMPARE(cell(bill, 0, BillModel::kZeiritsu), QStringLiteral("10%"));
    QVERIFY(toldRateColumn());
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥100"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("10"));
    QCOMPARE(cell(bill, 0, BillModel::kTanka), QStringLiteral("1000")); // only the rate
    // Redone from the table.
    grid(bill)->setFocus();
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(text1->text(), QStringLiteral("12"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥120"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("12"));
    // The reduced rate the same way, undone from the table.
    auto* text2 = control<toolkit::TextBox>(&bill, "Text2");
    text2->setFocus();
    text2->selectAll();
    typeText(text2, QStringLiteral("6"));
    QTest::keyClick(text2, Qt::Key_Tab);
    QCOMPARE(store.read(Key::KeigenZeiritsu), QStringLiteral("6"));
    grid(bill)->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text2->text(), QStringLiteral("8"));
    QCOMPARE(store.read(Key::KeigenZeiritsu), QStringLiteral("8"));
    QCOMPARE(text1->text(), QStringLiteral("12"));
    QVERIFY(messages().isEmpty());
}

void TestBillForm::ratesRoundTripWithANote_data()
{
    QTest::addColumn<QByteArray>("file");   // besides its lines: 品名,単価 / a,1000 at 10 %
    QTest::addColumn<QString>("settings");  // HyojunZeiritsu in the settings when it is opened
    QTest::addColumn<QString>("rate");      // the standard rate the bill has afterwards
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("note");
    const QByteArray lines("品名,単価,数量,税率\r\na,1000,1,10%\r\n\r\n");
    QTest::newRow("made at 10, settings at 12: kept at 10, told")
        << lines + "標準税率,10\r\n軽減税率,8\r\n" << "12" << "10" << "¥100"
        << "この明細は 標準 10%、軽減 8% で作られています。設定の税率（標準 12%、軽減 8%）とは違います。"
           "\nファイルに価格と端数処理の指定がありません。税抜（外税）、切り捨てで計算しています。";
    QTest::newRow("made at 10, settings at 10: no note") << lines + "価格,税抜\r\n端数処理,切り捨て\r\n標準税率,10\r\n軽減税率,8\r\n" << "10" << "10"
                                                        << "¥100" << "";
    QTest::newRow("full-width rate in the file")
        << QByteArray("品名,単価,数量,税率\r\na,1000,1,１２%\r\n\r\n価格,税抜（外税）\r\n端数処理,切り捨て\r\n標準税率,１２\r\n軽減税率,８\r\n") << "12" << "12" << "¥120"
                                                 << "";
    // Each rate the file gives is used, the other is the one in use: the lines are taxed at the
    // rates their bare numbers were read against, as in a document made from the same file.
    QTest::newRow("one rate in the file: it, the other in use, told")
        << QByteArray("品名,単価,数量,税率\r\na,1000,1,8\r\n\r\n標準税率,8\r\n") << "10" << "8" << "¥80"
        << "この明細は 標準 8%、軽減 8% で作られています。設定の税率（標準 10%、軽減 8%）とは違います。"
           "\nファイルに価格と端数処理の指定がありません。税抜（外税）、切り捨てで計算しています。";
    QTest::newRow("no rates: the rates in use, told")
        << QByteArray("品名,単価\r\na,1000\r\n") << "12" << "12" << "¥120"
        << "ファイルに税率がありません。いまの税率（標準 12%、軽減 8%）で計算しています。"
           "\nファイルに価格と端数処理の指定がありません。税抜（外税）、切り捨てで計算しています。";
}

void TestBillForm::ratesRoundTripWithANote()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, settings);
    QFETCH(QString, rate);
    writeSettingsFile("[Setting]\nHyojunZeiritsu=" + settings.toUtf8() + "\n");
    const QString name = m_dir->filePath(QStringLiteral("made.csv"));
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    BillForm& bill = open();
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(messages().isEmpty());
    QCOMPARE(control<QLineEdit>(&bill, "Text1")->text(), rate);
    QTEST(figure(bill, 0, 1), "tax");
    QFETCH(QString, note);
    auto* shown = control<QLabel>(&bill, "Note");
    QCOMPARE(shown->text(), note);
    QCOMPARE(shown->isVisible(), !note.isEmpty());
    QCOMPARE(SettingsStore().read(Key::HyojunZeiritsu), settings); // opening re-taxes nothing
    // Saved, the file holds the bill's rates, which bring back the same figures.
    const QString again = m_dir->filePath(QStringLiteral("again.csv"));
    toolkit::testing::answerFileDialogs(again);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(readFile(again).contains("標準税率," + rate.toUtf8() + "\r\n"));
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(control<QLineEdit>(&bill, "Text1")->text(), settings); // a new bill at the settings' rates
    QVERIFY(shown->isHidden());
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(control<QLineEdit>(&bill, "Text1")->text(), rate);
    QTEST(figure(bill, 0, 1), "tax");
    // The bill in progress keeps its rates over a restart too.
    closeAll();
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
    BillForm& reopened = open();
    QCOMPARE(control<QLineEdit>(&reopened, "Text1")->text(), rate);
    QTEST(figure(reopened, 0, 1), "tax");
}

void TestBillForm::shiftJisFileOpens()
{
    // 品名,単価 / 牛乳,200 / 日本茶,150 in Shift_JIS, as a spreadsheet on Japanese Windows saves it.
    const QByteArray sjis("\x95\x69\x96\xbc,\x92\x50\x89\xbf\r\n\x8b\x8d\x93\xfb,200\r\n\x93\xfa\x96\x7b\x92\x83,150\r\n");
    const QString name = m_dir->filePath(QStringLiteral("sjis.csv"));
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(sjis);
    out.close();
    BillForm& bill = open();
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(messages().isEmpty());
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("牛乳"));
    QCOMPARE(cell(bill, 1, 0), QStringLiteral("日本茶"));
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥385"));
    QVERIFY(control<QLabel>(&bill, "Note")->text().contains(QStringLiteral("Shift_JIS のファイルとして読みました。")));
    // Saved over, it is UTF-8 with a byte-order mark.
    enterCells({"x"}); // a change to save: 牛乳 becomes x
    press(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(readFile(name).startsWith("\xEF\xBB\xBF品名,単価,数量,税率,金額\r\n"));
    QVERIFY(readFile(name).contains("日本茶,150"));
}

void TestBillForm::fullWidthDigits_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::newRow("１２３４") << "１２３４" << "" << "¥1,234";
    QTest::newRow("￥１，２３４") << "￥１，２３４" << "２" << "¥2,468";
    QTest::newRow("－５ × ０．５") << "－５" << "０．５" << "-¥2";
    QTest::newRow("half and full mixed") << "1２0" << "3" << "¥360";
}

void TestBillForm::fullWidthDigits()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    BillForm& bill = open();
    enterCells({"a", price, quantity});
    QCOMPARE(cell(bill, 0, BillModel::kTanka), price); // kept as typed
    QTEST(cell(bill, 0, BillModel::kKingaku), "amount");
    // Pasted the same.
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kTanka));
    QApplication::clipboard()->setText(price);
    press(Qt::Key_V, Qt::ControlModifier);
    QTEST(cell(bill, 0, BillModel::kKingaku), "amount");
    // And a rate typed in full width.
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    text1->setFocus();
    text1->selectAll();
    typeText(text1, QStringLiteral("１２．５"));
    QTest::keyClick(text1, Qt::Key_Return);
    QCOMPARE(text1->text(), QStringLiteral("12.5"));
    QCOMPARE(cell(bill, 0, BillModel::kZeiritsu), QStringLiteral("12.5%"));
    QCOMPARE(SettingsStore().read(Key::HyojunZeiritsu), QStringLiteral("12.5"));
    QVERIFY(messages().isEmpty());
}

void TestBillForm::lineKeys()
{
    BillForm& bill = open();
    enterCells({"a", "1", "", "", "b", "2", "", "", "c", "3", "", ""});
    QCOMPARE(bill.model()->rowCount(), 4);
    grid(bill)->setCurrentIndex(bill.model()->index(1, 1));
    press(Qt::Key_Delete, Qt::ControlModifier); // Ctrl+Delete as Ctrl+D
    QCOMPARE(cell(bill, 1, 0), QStringLiteral("c"));
    press(Qt::Key_I, Qt::ControlModifier); // a line above
    QCOMPARE(bill.model()->rowCount(), 4);
    QCOMPARE(cell(bill, 1, 0), QString());
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(1, 0));
    type(QStringLiteral("x"));
    press(Qt::Key_Return);
    QCOMPARE(cell(bill, 1, 0), QStringLiteral("x"));
    QCOMPARE(figure(bill, 3, 0), QStringLiteral("¥4"));
    // The last line cannot go; it is emptied.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(bill.model()->rowCount(), 1);
    QVERIFY(bill.model()->bill().line(0) == BillCalc::Line());
    // Ctrl+N starts a new bill, undoably, once told not to save the lines typed.
    enterCells({"z", "9"});
    m_recorder->answers = {1};
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(cell(bill, 0, 0), QString());
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("z"));
}

void TestBillForm::csvFilesAndClipboard()
{
    BillForm& bill = open();
    enterCells({"カンマ, と \"引用符\"", "1,234", "3", "8", "値引き", "-100", "0.5", ""});
    std::vector<BillCalc::Line> typed = bill.model()->bill().lines();
    // The empty line that the last Enter added is written nowhere.
    QCOMPARE(typed.size(), std::size_t(3));
    QVERIFY(typed.back() == BillCalc::Line());
    typed.pop_back();
    const QString file = m_dir->filePath(QStringLiteral("請求"));
    toolkit::testing::answerFileDialogs(file);
    press(Qt::Key_S, Qt::ControlModifier);
    QFile saved(file + QStringLiteral(".csv")); // the suffix is added
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF品名,単価,数量,税率,金額\r\n\"カンマ, と \"\"引用符\"\"\",\"1,234\",3,8% 軽減,3702\r\n"));

    // The clipboard holds the same bill, tab-separated, and reads back to it.
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY(copied.startsWith(QStringLiteral("品名\t単価\t数量\t税率\t金額\n")));
    QVERIFY(copied.contains(QStringLiteral("\n合計\t")));
    const BillCsv::Outcome pasted = BillCsv::read(copied.toStdString(), BillCsv::Form::Tsv, bill.model()->bill());
    QVERIFY(pasted.contents);
    QVERIFY(pasted.contents->lines == typed);

    // A new bill, then the file opened again: the same bill; the opening can be undone.
    press(Qt::Key_N, Qt::ControlModifier);
    toolkit::testing::answerFileDialogs(saved.fileName());
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(bill.model()->bill().lines() == typed);
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥3,943"));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bill.model()->rowCount(), 1);
    press(Qt::Key_Y, Qt::ControlModifier);

    // A file that does not read: a message naming the line, the bill as it was.
    QFile broken(m_dir->filePath(QStringLiteral("broken.csv")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("品名,単価\na,1\n\"b,2\n");
    broken.close();
    toolkit::testing::answerFileDialogs(broken.fileName());
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages()[0].text.contains(QStringLiteral("3 行目")));
    QCOMPARE(messages()[0].style, 48);
    QVERIFY(bill.model()->bill().lines() == typed);
    toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("missing.csv")));
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(messages().size(), 2);
    toolkit::testing::answerFileDialogs(QString()); // cancelled
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(messages().size(), 2);

    // A long bill opens whole and follows an edit like a short one.
    QByteArray big("品名,単価,数量,税率\n");
    for (int i = 0; i < 10000; ++i)
        big += "品" + QByteArray::number(i) + ",105,1," + (i % 2 ? "8%" : "10%") + "\n";
    QFile bigFile(m_dir->filePath(QStringLiteral("big.csv")));
    QVERIFY(bigFile.open(QIODevice::WriteOnly));
    bigFile.write(big);
    bigFile.close();
    toolkit::testing::answerFileDialogs(bigFile.fileName());
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(bill.model()->rowCount(), 10000);
    QCOMPARE(figures(bill, 1), QStringLiteral("¥525,000 ¥42,000 ¥40,000 ¥567,000"));
    grid(bill)->setCurrentIndex(bill.model()->index(9999, BillModel::kTanka));
    enterCells({"110"});
    QCOMPARE(figure(bill, 1, 0), QStringLiteral("¥525,005"));
}

void TestBillForm::currentFileInTheTitle()
{
    BillForm& bill = open();
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算"));
    QVERIFY(!bill.windowTitle().endsWith(QLatin1String(" *")));
    enterCells({"a", "100"});
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 *")); // lines in no file
    // Ctrl+S on a bill without a file asks for a name.
    const QString name = m_dir->filePath(QStringLiteral("receipt.csv"));
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    QVERIFY(!bill.windowTitle().endsWith(QLatin1String(" *")));
    QVERIFY(readFile(name).contains("a,100,1,10%,100"));
    enterCells({"200"}); // 数量 of a
    QVERIFY(bill.windowTitle().endsWith(QLatin1String(" *")));
    // Ctrl+S again saves over it without a dialog: a cancelled one would save nothing.
    toolkit::testing::answerFileDialogs(QString());
    press(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!bill.windowTitle().endsWith(QLatin1String(" *")));
    QVERIFY(readFile(name).contains("a,100,200,10%,20000"));
    // Undone back to what the file holds is saved again; undone past it is not.
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(bill.windowTitle().endsWith(QLatin1String(" *")));
    press(Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!bill.windowTitle().endsWith(QLatin1String(" *")));
    // Ctrl+Shift+S saves under another name, which becomes the bill's.
    const QString other = m_dir->filePath(QStringLiteral("copy.csv"));
    toolkit::testing::answerFileDialogs(other);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - copy.csv"));
    QCOMPARE(readFile(other), readFile(name));
    // A new bill has no file; an opened one has its own.
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算"));
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    QVERIFY(!bill.windowTitle().endsWith(QLatin1String(" *")));
    // Undoing the opening gives back the bill before it and its file (none).
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算"));
    QVERIFY(messages().isEmpty());
}

// A cell opened and left with its text as it was, or typed over with the same text, is no change:
// a bill just opened stays saved, with nothing to undo, and Ctrl+O asks nothing.
void TestBillForm::editThatChangesNothing()
{
    const QString name = m_dir->filePath(QStringLiteral("same.csv"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("品名,単価,数量,税率\r\n牛乳,200,2,8%\r\n箱,50,1,10%\r\n");
    file.close();
    BillForm& bill = open();
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - same.csv"));
    const std::vector<BillCalc::Line> opened = bill.model()->bill().lines();
    auto* undo = bill.model()->undoStack();
    const int steps = undo->count();
    QVERIFY(undo->isClean());

    // The first line typed over, cell by cell, with Tab; the rate's list left as it was.
    grid(bill)->setFocus();
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kHinmei));
    for (const QString& text : {QStringLiteral("牛乳"), QStringLiteral("200"), QStringLiteral("2")}) {
        type(text);
        press(Qt::Key_Tab);
    }
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(0, BillModel::kZeiritsu));
    press(Qt::Key_F2);
    QVERIFY(qobject_cast<QComboBox*>(QApplication::focusWidget()));
    press(Qt::Key_Tab);
    // Each cell of the second line opened with F2 and left with Enter.
    for (int column = BillModel::kHinmei; column <= BillModel::kSuryo; ++column) {
        grid(bill)->setCurrentIndex(bill.model()->index(1, column));
        press(Qt::Key_F2);
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        press(Qt::Key_Return);
    }
    QVERIFY(bill.model()->bill().lines() == opened);
    QCOMPARE(undo->count(), steps);
    QVERIFY(undo->isClean());
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - same.csv"));

    // Opening another file asks nothing: there is nothing to lose.
    const QString other = m_dir->filePath(QStringLiteral("other.csv"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.write("品名,単価\nother,5\n");
    otherFile.close();
    m_recorder->answers = {2}; // キャンセル, were it asked
    toolkit::testing::answerFileDialogs(other);
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(messages().isEmpty(), qPrintable(messages().isEmpty() ? QString() : messages().last().text));
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("other"));
}

void TestBillForm::saveAsWithAndWithoutSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing"); // a file of that name with .csv is there already
    QTest::addColumn<int>("answer");    // to the question about replacing it, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("written"); // the file that holds the bill afterwards; "" none
    QTest::newRow("mybill, new") << "mybill" << false << 0 << false << "mybill.csv";
    QTest::newRow("mybill over mybill.csv, yes") << "mybill" << true << 0 << true << "mybill.csv";
    QTest::newRow("mybill over mybill.csv, no") << "mybill" << true << 1 << true << "";
    QTest::newRow("mybill.csv, asked by the dialog") << "mybill.csv" << true << 1 << false << "mybill.csv";
    QTest::newRow("mybill.txt as typed") << "mybill.txt" << false << 1 << false << "mybill.txt";
}

void TestBillForm::saveAsWithAndWithoutSuffix()
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, written);
    const QString target = m_dir->filePath(QStringLiteral("mybill.csv"));
    if (existing) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    BillForm& bill = open();
    enterCells({"新しい", "100"});
    m_recorder->answers = {answer};
    toolkit::testing::answerFileDialogs(m_dir->filePath(typed));
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const bool questioned = !messages().isEmpty() && messages().last().style == toolkit::kQuestion;
    QTEST(questioned, "asked");
    if (questioned)
        QCOMPARE(messages().last().text, QStringLiteral("「mybill.csv」は既にあります。\n置き換えますか?"));
    if (written.isEmpty()) {
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(bill.model()->fileName().isEmpty());
    } else {
        QVERIFY(readFile(m_dir->filePath(written)).contains("新しい,100"));
        QCOMPARE(bill.model()->fileName(), m_dir->filePath(written));
        QCOMPARE(announced().last().second, QStringLiteral("「%1」に保存しました。").arg(written)); // heard
    }
    if (written.isEmpty())
        for (const auto& told : announced())
            QVERIFY(!told.second.contains(QStringLiteral("保存しました")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("mybill")))); // never the name without .csv
}

void TestBillForm::askBeforeDiscard_data()
{
    QTest::addColumn<bool>("opening"); // Ctrl+O, else Ctrl+N
    QTest::addColumn<QString>("state");  // empty, unsaved, saved, edited (a saved bill changed)
    QTest::addColumn<int>("answer");     // 保存, 保存しない, キャンセル
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("savedBefore"); // the lines as last typed are in a file afterwards
    for (bool opening : {false, true}) {
        const char* key = opening ? "Ctrl+O" : "Ctrl+N";
        auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", key, name) << opening; };
        row("empty bill") << "empty" << 2 << false << true << false;
        row("saved bill") << "saved" << 2 << false << true << true;
        row("saved and edited, do not save") << "edited" << 1 << true << true << false;
        if (!opening) // Ctrl+O would give the save the name of the file to open
            row("unsaved, save") << "unsaved" << 0 << true << true << true;
        row("unsaved, do not save") << "unsaved" << 1 << true << true << false;
        row("unsaved, cancel") << "unsaved" << 2 << true << false << false;
        row("saved and edited, save") << "edited" << 0 << true << true << true;
        row("saved and edited, cancel") << "edited" << 2 << true << false << false;
    }
}

void TestBillForm::askBeforeDiscard()
{
    QFETCH(bool, opening);
    QFETCH(QString, state);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, savedBefore);
    const QString other = m_dir->filePath(QStringLiteral("other.csv"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.write("品名,単価\nother,5\n");
    otherFile.close();
    const QString mine = m_dir->filePath(QStringLiteral("mine.csv"));
    BillForm& bill = open();
    if (state != QLatin1String("empty"))
        enterCells({"mine", "300"});
    if (state == QLatin1String("saved") || state == QLatin1String("edited")) {
        toolkit::testing::answerFileDialogs(mine);
        press(Qt::Key_S, Qt::ControlModifier);
    }
    if (state == QLatin1String("edited"))
        enterCells({"2"});
    m_recorder->answers = {answer};
    toolkit::testing::answerFileDialogs(opening ? other : mine); // the file opened, or saved
    press(opening ? Qt::Key_O : Qt::Key_N, Qt::ControlModifier);
    const bool questioned = !messages().isEmpty() && messages().last().style == toolkit::kQuestion;
    QTEST(questioned, "asked");
    if (questioned) {
        QCOMPARE(messages().last().text, QStringLiteral("この明細の変更はファイルに保存されていません。\n保存しますか?"));
        QCOMPARE(messages().last().title, QStringLiteral("明細計算"));
    }
    const QString first = cell(bill, 0, 0);
    QCOMPARE(first, replaced ? (opening ? QStringLiteral("other") : QString())
                             : (state == QLatin1String("empty") ? QString() : QStringLiteral("mine")));
    if (state != QLatin1String("empty")) {
        QCOMPARE(readFile(mine).contains(state == QLatin1String("edited") ? "mine,300,2," : "mine,300,"), savedBefore);
    }
    QCOMPARE(QApplication::focusWidget(), grid(bill));
}

void TestBillForm::dialogsOpenInTheLastFolder_data()
{
    QTest::addColumn<bool>("documents"); // ~/Documents exists
    QTest::addColumn<QString>("steps");  // o: open a file in sub/, s: save in sub/, f: a save that fails in gone/
    QTest::addColumn<QString>("folder"); // relative to the home folder
    QTest::newRow("first time, documents") << true << "" << "Documents";
    QTest::newRow("first time, no documents: home") << false << "" << ".";
    QTest::newRow("after an opening") << false << "o" << "sub";
    QTest::newRow("after a save") << true << "s" << "sub";
    QTest::newRow("a failed save is not remembered") << true << "sf" << "sub";
    QTest::newRow("a failed save, first") << false << "f" << ".";
}

void TestBillForm::dialogsOpenInTheLastFolder()
{
    QFETCH(bool, documents);
    QFETCH(QString, steps);
    QFETCH(QString, folder);
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdgConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", xdgConfig);
        toolkit::testing::forgetFolder();
    });
    const QString fakeHome = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(fakeHome + QStringLiteral("/sub")));
    if (documents)
        QVERIFY(QDir().mkpath(fakeHome + QStringLiteral("/Documents")));
    qputenv("HOME", fakeHome.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (fakeHome + QStringLiteral("/.config")).toLocal8Bit());
    toolkit::testing::forgetFolder();
    QFile sample(fakeHome + QStringLiteral("/sub/in.csv"));
    QVERIFY(sample.open(QIODevice::WriteOnly));
    sample.write("品名,単価\na,1\n");
    sample.close();

    BillForm& bill = open();
    for (QChar step : steps) {
        const QString name = step == QLatin1Char('o')   ? sample.fileName()
                             : step == QLatin1Char('s') ? fakeHome + QStringLiteral("/sub/out.csv")
                                                        : fakeHome + QStringLiteral("/gone/out.csv");
        toolkit::testing::answerFileDialogs(name);
        press(step == QLatin1Char('o') ? Qt::Key_O : Qt::Key_S, step == QLatin1Char('o') ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    }
    // The real dialog, as it opens.
    toolkit::testing::answerFileDialogs(std::nullopt);
    QString shown;
    const WhenShown answer([&](QWidget* up) {
        if (auto* dialog = qobject_cast<QFileDialog*>(up)) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(shown, QDir(QDir(fakeHome).filePath(folder)).absolutePath());
    Q_UNUSED(bill);
}

void TestBillForm::focusReturnsAfterEveryDialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("open by typing a path and Enter") << "open";
    QTest::newRow("open cancelled by Esc") << "cancel";
    QTest::newRow("a file that does not read") << "broken";
    QTest::newRow("save as by typing a name") << "saveas";
    QTest::newRow("a save that fails") << "savefail";
    QTest::newRow("ask before discarding, cancelled") << "ask";
}

void TestBillForm::focusReturnsAfterEveryDialog()
{
    QFETCH(QString, action);
    m_recorder.reset(); // every box and dialog as the user meets it
    const QString good = m_dir->filePath(QStringLiteral("good.csv"));
    const QString broken = m_dir->filePath(QStringLiteral("broken.csv"));
    for (const auto& [name, content] : {std::pair(good, QByteArray("品名,単価\n開いた,1\n")),
                                        std::pair(broken, QByteArray("品名,単価\n\"a\n"))}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    BillForm& bill = open();
    enterCells({"a", "100", "", ""});
    if (action != QLatin1String("ask")) {
        // Saved, so that opening does not ask first.
        toolkit::testing::answerFileDialogs(m_dir->filePath(QStringLiteral("first.csv")));
        press(Qt::Key_S, Qt::ControlModifier);
        toolkit::testing::answerFileDialogs(std::nullopt);
    }
    const QModelIndex left = bill.model()->index(0, BillModel::kTanka);
    grid(bill)->setCurrentIndex(left);
    grid(bill)->setFocus();

    // Every dialog and box that comes up is answered as the user would, in turn.
    QStringList seen;
    const WhenShown answer([&](QWidget* modal) {
        seen << QLatin1String(modal->metaObject()->className());
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const QString path = action == QLatin1String("open")     ? good
                                 : action == QLatin1String("broken") ? broken
                                 : action == QLatin1String("saveas") ? m_dir->filePath(QStringLiteral("typed.csv"))
                                                                     : m_dir->filePath(QStringLiteral("gone/x.csv"));
            if (action == QLatin1String("cancel")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                field->setText(path);
                QTest::keyClick(field, Qt::Key_Return);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    const bool saving = action == QLatin1String("saveas") || action == QLatin1String("savefail");
    press(saving ? Qt::Key_S : Qt::Key_O, saving ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    const QStringList expected = action == QLatin1String("ask")                                   ? QStringList{"QMessageBox"}
                                 : action == QLatin1String("broken") || action == QLatin1String("savefail") ? QStringList{"QFileDialog", "QMessageBox"}
                                                                                                 : QStringList{"QFileDialog"};
    QCOMPARE(seen, expected);
    QVERIFY2(!seen.isEmpty(), "no dialog was shown");
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(QApplication::activeWindow(), &bill);
    QCOMPARE(QApplication::focusWidget(), grid(bill));
    if (action == QLatin1String("open"))
        QCOMPARE(cell(bill, 0, 0), QStringLiteral("開いた"));
    else
        QCOMPARE(grid(bill)->currentIndex(), left);
    if (action == QLatin1String("saveas"))
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("typed.csv"))));
    // The keyboard goes on where it was.
    type(QStringLiteral("7"));
    press(Qt::Key_Return);
    QCOMPARE(cell(bill, 0, action == QLatin1String("open") ? BillModel::kHinmei : BillModel::kTanka),
             QStringLiteral("7"));
}

void TestBillForm::currentFileKeptOverARestart()
{
    BillForm& bill = open();
    enterCells({"a", "100"});
    const QString name = m_dir->filePath(QStringLiteral("receipt.csv"));
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    // Closed and opened again (Ctrl+W, Ctrl+R): the file is still the bill's, nothing unsaved.
    press(Qt::Key_W, Qt::ControlModifier);
    BillForm& reopened = open();
    QCOMPARE(reopened.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    toolkit::testing::answerFileDialogs(QString()); // Ctrl+O: no question, only the dialog
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(messages().isEmpty());
    // A change not in the file stays unsaved over a restart of the program.
    const auto quantity = [](BillForm& f, const QString& typed) {
        grid(f)->setCurrentIndex(f.model()->index(0, BillModel::kSuryo));
        enterCells({typed});
    };
    quantity(reopened, QStringLiteral("3"));
    QCOMPARE(reopened.windowTitle(), QStringLiteral("明細計算 - receipt.csv *"));
    closeAll();
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
    BillForm& restarted = open();
    QCOMPARE(restarted.windowTitle(), QStringLiteral("明細計算 - receipt.csv *"));
    // Ctrl+S saves over the file, without a dialog.
    toolkit::testing::answerFileDialogs(QString());
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(restarted.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    QVERIFY(readFile(name).contains("a,100,3,10%,300"));
    QVERIFY(messages().isEmpty());

    // Changed on disk by someone else meanwhile: said under the table at the next start, and
    // asked before Ctrl+S writes over it.
    closeAll();
    QFile changed(name);
    QVERIFY(changed.open(QIODevice::WriteOnly));
    changed.write("品名,単価\r\nほかの人,1\r\n");
    changed.close();
    const QByteArray theirs = readFile(name);
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
    BillForm& after = open();
    QCOMPARE(after.windowTitle(), QStringLiteral("明細計算 - receipt.csv"));
    QVERIFY(control<QLabel>(&after, "Note")->text().contains(
        QStringLiteral("「receipt.csv」は、この明細を保存した後に変更されたか、なくなっています。")));
    m_recorder->answers = {2}; // キャンセル
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].style, toolkit::kQuestion);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("「receipt.csv」は、この明細を開くか保存した後に")));
    QCOMPARE(readFile(name), theirs);
    m_recorder->answers = {0}; // 上書き保存
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(messages().size(), 2);
    QVERIFY(readFile(name).contains("a,100,3,10%,300"));
    // Once written, the file is this bill's again: no more questions.
    quantity(after, QStringLiteral("4"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(messages().size(), 2);
    // Gone: asked too, and written anew when the user says so.
    QVERIFY(QFile::remove(name));
    quantity(after, QStringLiteral("5"));
    m_recorder->answers = {0};
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(messages().size(), 3);
    QCOMPARE(messages()[2].style, toolkit::kQuestion);
    QVERIFY(readFile(name).contains("a,100,5,10%,500"));
}

void TestBillForm::sameFileSameBill()
{
    // A spreadsheet's file: lines only, no options, no rates.
    const QString name = m_dir->filePath(QStringLiteral("hand.csv"));
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("品名,単価,数量,税率\r\na,1001,3,10\r\nb,333,3,8\r\n");
    out.close();
    BillForm& bill = open();
    const QString note = QStringLiteral("ファイルに税率がありません。いまの税率（標準 10%、軽減 8%）で計算しています。\n"
                                        "ファイルに価格と端数処理の指定がありません。税抜（外税）、切り捨てで計算しています。");
    // After a 税込 / 四捨五入 bill, after a 税抜 / 切り捨て one, and after one of 切り上げ: the
    // options of a new bill, every time.
    for (const char* before : {"Option4", "Option3", "Option5"}) {
        press(Qt::Key_N, Qt::ControlModifier);
        QTest::mouseClick(control<QRadioButton>(&bill, before[6] == '3' ? "Option1" : "Option2"), Qt::LeftButton);
        QTest::mouseClick(control<QRadioButton>(&bill, before), Qt::LeftButton);
        grid(bill)->setFocus();
        toolkit::testing::answerFileDialogs(name);
        press(Qt::Key_O, Qt::ControlModifier);
        QVERIFY(messages().isEmpty());
        QVERIFY(control<QRadioButton>(&bill, "Option1")->isChecked());
        QVERIFY(control<QRadioButton>(&bill, "Option3")->isChecked());
        // 3,003 at 10 %: 300 tax; 999 at 8 %: 79 tax (79.92 cut).
        QCOMPARE(figures(bill, 3), QStringLiteral("¥4,002 ¥379  ¥4,381"));
        QCOMPARE(control<QLabel>(&bill, "Note")->text(), note);
    }
}

void TestBillForm::longNameKeptWhole()
{
    // A 品名 of ten megabytes (full-width characters, so a cut could split one) between two
    // lines of a file.
    const std::string longName = std::string("長") + std::string(10 << 20, 'x') + "末";
    const QString name = m_dir->filePath(QStringLiteral("long.csv"));
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("品名,単価\r\n前,1\r\n");
    out.write(longName.data(), static_cast<qint64>(longName.size()));
    out.write(",2\r\n後,3\r\n");
    out.close();
    BillForm& bill = open();
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(messages().isEmpty());
    QCOMPARE(bill.model()->bill().line(1).name, longName);
    // The cell shows its beginning; the line is counted as any other.
    const QString shown = cell(bill, 1, BillModel::kHinmei);
    QVERIFY(shown.startsWith(QStringLiteral("長xxx")));
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    QVERIFY(shown.toUtf8().size() <= int(BillModel::kShownBytes) + 3);
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥6"));
    // The keys move over it; F2 does not open it in an editor, it beeps.
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kHinmei));
    press(Qt::Key_Down);
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(1, BillModel::kHinmei));
    press(Qt::Key_F2);
    QCOMPARE(beeps(), 1);
    QCOMPARE(QApplication::focusWidget(), grid(bill));
    press(Qt::Key_Down);
    QCOMPARE(grid(bill)->currentIndex(), bill.model()->index(2, BillModel::kHinmei));
    press(Qt::Key_Up);
    // Copied whole; saved whole, to the file and in the bill in progress.
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), longName);
    const QString again = m_dir->filePath(QStringLiteral("again.csv"));
    toolkit::testing::answerFileDialogs(again);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(readFile(again).contains(QByteArray::fromStdString("\r\n" + longName + ",2,1,10%,2\r\n")));
    QVERIFY(savedBill().contains(QByteArray::fromStdString(longName)));
    // Typing over it replaces it, as one change that undo takes back whole.
    type(QStringLiteral("短"));
    press(Qt::Key_Return);
    QCOMPARE(cell(bill, 1, BillModel::kHinmei), QStringLiteral("短"));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(bill.model()->bill().line(1).name, longName);
    QVERIFY(messages().isEmpty());
}

void TestBillForm::billOverTheLimitRefused()
{
    BillForm& bill = open();
    enterCells({"a", "100"});
    QTRY_VERIFY(!savedBill().isEmpty());
    const QByteArray kept = savedBill();
    // Rows pasted that make the bill's file larger than any bill is read: refused before it is
    // written, in the bill in progress (told once, in the bar) and by 名前を付けて保存 (a box).
    const std::string huge(BillCsv::kMaxBytes, 'x');
    bill.model()->insertLines(1, {{huge, "1", "1", BillCalc::Category::Hyojun}});
    bill.model()->insertLines(2, {{"b", "1", "1", BillCalc::Category::Hyojun}});
    QVERIFY(messages().isEmpty());
    QCOMPARE(toolkit::find<QLabel>(&bill, "SaveBar")->text(),
             QStringLiteral("明細が大きすぎて保存できません（64 MB まで）。\n") + BillStore::standardFileName());
    QCOMPARE(savedBill(), kept);
    const QString name = m_dir->filePath(QStringLiteral("huge.csv"));
    toolkit::testing::answerFileDialogs(name);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, QStringLiteral("明細が大きすぎて「%1」に保存できません（64 MB まで）。").arg(name));
    QVERIFY(!QFileInfo::exists(name));
    QCOMPARE(bill.windowTitle(), QStringLiteral("明細計算 *"));
    // Taken back: saved again.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(savedBill(), kept);
    QCOMPARE(messages().size(), 1);
}

void TestBillForm::anotherInstanceSavedMeanwhile()
{
    open();
    enterCells({"こちら", "100"});
    QTRY_VERIFY(savedBill().contains("こちら,100"));
    // Another instance of the program, on the same home folder, adds a line and saves.
    const auto otherAdds = [](const std::string& name) {
        BillStore other;
        const BillStore::Restored kept = other.restore(BillCalc::Bill());
        BillCalc::Bill theirs = BillCsv::billOf(kept.contents);
        theirs.insert(BillCsv::writtenLines(theirs), {name, "5", "1", BillCalc::Category::Hyojun});
        QCOMPARE(other.compact(theirs), BillStore::Saved::Done);
    };
    otherAdds("あちら");
    // This window changed nothing since: closing writes nothing over it.
    press(Qt::Key_W, Qt::ControlModifier);
    QVERIFY(savedBill().contains("あちら,5"));
    BillForm& again = open();
    QCOMPARE(cell(again, 1, 0), QStringLiteral("あちら"));
    // A change here after the other saved: asked; taking the other's bill shows it.
    otherAdds("三つ目");
    grid(again)->setCurrentIndex(again.model()->index(0, BillModel::kSuryo));
    m_recorder->answers = {1}; // ほかの明細を読み込む
    enterCells({"2"});
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].style, toolkit::kQuestion);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("この明細は、ほかで開いている明細計算が変更して保存しました。")));
    QTRY_COMPARE(cell(again, 2, 0), QStringLiteral("三つ目"));
    QCOMPARE(cell(again, 0, BillModel::kSuryo), QStringLiteral("1")); // the 2 typed here gave way
    QVERIFY(savedBill().contains("三つ目,5"));
    // Again, and this time this window's bill replaces the other's.
    otherAdds("四つ目");
    grid(again)->setCurrentIndex(again.model()->index(0, BillModel::kSuryo));
    m_recorder->answers = {0}; // 置き換える
    enterCells({"3"});
    QCOMPARE(messages().size(), 2);
    QVERIFY(savedBill().contains("こちら,100,3,10%,300"));
    QVERIFY(!savedBill().contains("四つ目"));
    // Its own saves from then on ask nothing.
    grid(again)->setCurrentIndex(again.model()->index(0, BillModel::kSuryo));
    enterCells({"4"});
    QCOMPARE(messages().size(), 2);
    QVERIFY(savedBill().contains("こちら,100,4,10%,400"));
}

void TestBillForm::billSurvivesReopening()
{
    BillForm& first = open();
    enterCells({"残る", "300", "2", "8"});
    QTest::mouseClick(control<QRadioButton>(&first, "Option4"), Qt::LeftButton);
    grid(first)->setFocus();
    type(QStringLiteral("未確定")); // the window closes while the cell is edited
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    press(Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!Instance<BillForm>::existing());

    BillForm& again = open();
    QCOMPARE(cell(again, 1, 0), QStringLiteral("未確定"));
    QCOMPARE(again.model()->rowCount(), 2);
    QCOMPARE(cell(again, 0, 0), QStringLiteral("残る"));
    QCOMPARE(again.model()->bill().rounding(), BillCalc::Rounding::Shishagonyu);
    QVERIFY(control<QRadioButton>(&again, "Option4")->isChecked());
    QCOMPARE(figure(again, 1, 3), QStringLiteral("¥648"));
    QVERIFY(!again.model()->undoStack()->canUndo()); // a fresh history
    QVERIFY(messages().isEmpty());
}

void TestBillForm::corruptSavedBill_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
    QTest::newRow("neither UTF-8 nor Shift_JIS") << QByteArray("\x95\x69\x96\xbc,\x92\x50\x89\xbf\r\n\x80\xff");
    QTest::newRow("cut in a quote") << QByteArray("\xEF\xBB\xBF品名,単価\r\n\"途中");
    QTest::newRow("not a bill") << QByteArray("\x00\x01\x02garbage", 10);
    QTest::newRow("a folder") << QByteArray();
}

void TestBillForm::corruptSavedBill()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(m_dir->path() + QStringLiteral("/Morvel"));
    auto plant = [&] {
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(billFile(*m_dir)));
            return;
        }
        QFile file(billFile(*m_dir));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    plant();
    BillForm& bill = open();
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].style, 48);
    QCOMPARE(messages()[0].title, QStringLiteral("エラー"));
    QStringList aside = QDir(m_dir->path() + QStringLiteral("/Morvel")).entryList({"meisai-*.csv"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(messages()[0].text.contains(aside[0]));
    if (!content.isEmpty()) {
        QFile kept(m_dir->path() + QStringLiteral("/Morvel/") + aside[0]);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
    // A fresh bill, saved as usual.
    QCOMPARE(bill.model()->rowCount(), 1);
    enterCells({"新しい", "100"});
    QVERIFY(savedBill().contains("新しい"));

    // Broken again: a second name beside the first, which stays as it is.
    closeAll();
    m_recorder = std::make_unique<toolkit::testing::Recorder>();
    QFile::remove(billFile(*m_dir));
    plant();
    open();
    aside = QDir(m_dir->path() + QStringLiteral("/Morvel")).entryList({"meisai-*.csv"});
    QCOMPARE(aside.size(), 2);
    QCOMPARE(messages().size(), 1);
}

void TestBillForm::damagedJournalTold()
{
    // The bill in progress with three changes in its journal, the first of them damaged.
    {
        BillStore store;
        store.restore(BillCalc::Bill());
        BillCalc::Bill kept;
        kept.assign({{"元の行", "100", "1", BillCalc::Category::Hyojun}});
        QCOMPARE(store.save(kept), BillStore::Saved::Done);
        for (const char* name : {"一", "二", "三"}) {
            kept.insert(kept.size(), {name, "1", "1", BillCalc::Category::Hyojun});
            QCOMPARE(store.save(kept), BillStore::Saved::Done);
        }
    }
    const QString journal = m_dir->path() + QStringLiteral("/Morvel/meisai.journal");
    QByteArray log = readFile(journal);
    const qsizetype first = log.indexOf("\n+") + 1;
    log[log.indexOf('\n', first) + 2] = static_cast<char>(log[log.indexOf('\n', first) + 2] ^ 1);
    QFile damaged(journal);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(log);
    damaged.close();

    BillForm& bill = open();
    QCOMPARE(messages().size(), 1);
    const QStringList aside =
        QDir(m_dir->path() + QStringLiteral("/Morvel")).entryList({"meisai-*.journal"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(messages()[0].text.startsWith(QStringLiteral("保存されていた明細の変更の記録を、一部読めませんでした。")));
    QVERIFY(messages()[0].text.contains(aside[0]));
    QCOMPARE(readFile(m_dir->path() + QStringLiteral("/Morvel/") + aside[0]), log); // kept whole
    // The bill goes on from what could be read: the file, before the damaged entry.
    QCOMPARE(cell(bill, 0, 0), QStringLiteral("元の行"));
    QCOMPARE(bill.model()->rowCount(), 1);
    enterCells({"次", "5"});
    QVERIFY(savedBill().contains("次,5"));
}

void TestBillForm::saveFailureToldOnce()
{
    // A file where the data folder should be: nothing can be saved there.
    QFile blocker(m_dir->filePath(QStringLiteral("Morvel")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BillForm& bill = open();
    auto* bar = toolkit::find<QLabel>(&bill, "SaveBar");
    QVERIFY(bar->isHidden());
    enterCells({"a", "100", "", ""});
    // Said in the bar over the table, not in a box that would take the keys being typed.
    QCOMPARE(messages().size(), 0);
    QVERIFY(bar->isVisible());
    const QString told = bar->text();
    QVERIFY2(told.startsWith(QStringLiteral("明細を保存できません: ")) && told.contains(BillStore::standardFileName()),
             qPrintable(told));
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥110")); // the window goes on
    enterCells({"c", "200"});
    // Every key went where it was typed: no box took any of them.
    QCOMPARE(bill.model()->index(1, 0).data().toString(), QStringLiteral("c"));
    QCOMPARE(bill.model()->index(1, 1).data().toString(), QStringLiteral("200"));
    QCOMPARE(bar->text(), told); // once, and it stays
    QVERIFY(bar->isVisible());
    // Once the folder can be written again, the next change saves the whole bill, and says so.
    QVERIFY(QFile::remove(blocker.fileName()));
    enterCells({"b"});
    QCOMPARE(messages().size(), 0);
    QVERIFY(savedBill().contains("a,100,1,10%,100"));
    QCOMPARE(bar->text(), QStringLiteral("明細をまた保存できるようになりました。"));
    QVERIFY(QTest::qWaitFor([&] { return bar->isHidden(); }, 10000));
}

void TestBillForm::placeAndSizeRemembered()
{
    BillForm& first = open();
    QVERIFY(first.width() >= first.minimumWidth());
    first.resize(first.minimumWidth() + 90, first.minimumHeight() + 120);
    first.move(60, 45);
    const QSize size = first.size();
    const QPoint place = first.pos();
    QApplication::setActiveWindow(&first);
    press(Qt::Key_W, Qt::ControlModifier);
    SettingsStore store;
    QCOMPARE(store.read(Key::MeisaiWd), QString::number(size.width() * 15));
    QCOMPARE(store.read(Key::MeisaiHt), QString::number(size.height() * 15));
    QCOMPARE(store.read(Key::MeisaiLf), QString::number(place.x() * 15));

    BillForm& again = open();
    QCOMPARE(again.size(), size);
    QCOMPARE(again.pos(), place);
    // The table took the extra room; the summary kept to the lower edge, whole.
    auto* grid1 = grid(again);
    QVERIFY(grid1->height() > summary(again)->height());
    QVERIFY(summary(again)->geometry().bottom() < again.client()->height());
    QVERIFY(grid1->geometry().bottom() < control<QWidget>(&again, "Frame1")->y());

    // The program's end saves them too, although it runs no window's handler.
    again.move(80, 70);
    closeAll();
    QCOMPARE(store.read(Key::MeisaiTp), QString::number(70 * 15));
}

void TestBillForm::garbageSettingsSkipped()
{
    writeSettingsFile("[Setting]\nZeiritsu=8\nMeisaiTp=abc\nMeisaiLf=1E+99\nMeisaiWd=-\nMeisaiHt=99999999\n"
                      "HyojunZeiritsu=abc\nKeigenZeiritsu=600\n");
    BillForm& bill = open();
    QCOMPARE(control<toolkit::TextBox>(&bill, "Text1")->text(), QStringLiteral("10"));
    QCOMPARE(control<toolkit::TextBox>(&bill, "Text2")->text(), QStringLiteral("8"));
    QVERIFY(bill.width() >= bill.minimumWidth());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(bill.pos(), bill.size())));
    enterCells({"a", "1000", "", ""});
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥100"));
    SettingsStore store;
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("abc")); // skipped, not rewritten
    QCOMPARE(store.read(Key::KeigenZeiritsu), QStringLiteral("600"));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("8"));
    QVERIFY(messages().isEmpty());
}

void TestBillForm::pasteFromASpreadsheet_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("column");       // the current cell's column, on line 1 of two
    QTest::addColumn<QStringList>("names"); // 品名 of every line afterwards
    QTest::addColumn<QString>("total");     // 合計 税込
    const QString block = QStringLiteral("りんご\t120\t3\t8%\n牛乳\t200\t1\t8%\n切手\t84\t2\t対象外\n");
    const QStringList pasted{"上", "りんご", "牛乳", "切手", "下"};
    // 上 100 at 10 %, 下 50 at 10 %: 165; りんご 360 and 牛乳 200 at 8 %: 604; 切手 168.
    QTest::newRow("3 rows") << block << 1 << pasted << "¥937";
    QTest::newRow("3 rows with a header") << QStringLiteral("品名\t単価\t数量\t税率\n") + block << 0 << pasted << "¥937";
    QTest::newRow("3 rows, CRLF, no last line end") << QString(block).replace(QLatin1String("\n"), QLatin1String("\r\n")).chopped(2)
                                                    << 2 << pasted << "¥937";
    QTest::newRow("a value into 単価") << "1,000" << 1 << QStringList{"上", "下"} << "¥1,210";
    QTest::newRow("a value into 品名") << "みかん" << 0 << QStringList{"上", "みかん"} << "¥165";
    QTest::newRow("a value with a line end") << "300\n" << 1 << QStringList{"上", "下"} << "¥440";
}

void TestBillForm::pasteFromASpreadsheet()
{
    QFETCH(QString, clipboard);
    QFETCH(int, column);
    BillForm& bill = open();
    enterCells({"上", "100", "", "", "下", "50", "", ""});
    QApplication::clipboard()->setText(clipboard);
    grid(bill)->setCurrentIndex(bill.model()->index(1, column));
    const std::vector<BillCalc::Line> before = bill.model()->bill().lines();
    const int rows = bill.model()->rowCount();
    press(Qt::Key_V, Qt::ControlModifier);
    // Heard: how many lines came in, then the new total; a single value goes into its cell
    // without a word.
    QStringList told;
    for (const auto& t : announced())
        told << t.second;
    if (bill.model()->rowCount() > rows) {
        const qsizetype at = told.lastIndexOf(QStringLiteral("%1 行を貼り付けました。").arg(bill.model()->rowCount() - rows));
        QVERIFY2(at >= 0, qPrintable(told.join(QLatin1Char('|'))));
        QVERIFY(at == told.size() - 1 || told[at + 1].startsWith(QStringLiteral("合計 税込")));
    } else
        for (const auto& told : announced())
            QVERIFY(!told.second.contains(QStringLiteral("貼り付けました")));
    QStringList names;
    for (int r = 0; r < bill.model()->rowCount(); ++r)
        if (!cell(bill, r, 0).isEmpty())
            names << cell(bill, r, 0);
    QTEST(names, "names");
    QTEST(figure(bill, 3, 3), "total");
    QVERIFY(savedBill().contains(names[1].toUtf8()));
    // One change: one undo gives the bill back.
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(bill.model()->bill().lines() == before);
    QCOMPARE(beeps(), 0);
}

void TestBillForm::pasteWhereNothingGoes()
{
    BillForm& bill = open();
    enterCells({"a", "100"});
    QApplication::clipboard()->setText(QStringLiteral("5"));
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kKingaku)); // computed
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(beeps(), 1);
    QCOMPARE(cell(bill, 0, BillModel::kKingaku), QStringLiteral("¥100"));
    // Cut and copy of a cell, the bill's copy in the 編集 menu.
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kTanka));
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("100"));
    grid(bill)->setCurrentIndex(bill.model()->index(0, BillModel::kHinmei));
    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a"));
    QCOMPARE(cell(bill, 0, 0), QString());
    const QList<QAction*> edit = control<QMenu>(&bill, "henshu")->actions();
    QVERIFY(edit.contains(control<QAction>(&bill, "kopi")));
    QVERIFY(!control<QMenu>(&bill, "fairu")->actions().contains(control<QAction>(&bill, "kopi")));
}

void TestBillForm::tabWalksTheCells()
{
    BillForm& bill = open();
    enterCells({"a", "1", "", "", "b", "2"});
    auto* grid1 = grid(bill);
    grid1->setCurrentIndex(bill.model()->index(0, 0));
    // 品名, 単価, 数量, 税率, then the next line; 金額 is passed over.
    const int walk[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
    for (const auto& at : walk) {
        press(Qt::Key_Tab);
        QCOMPARE(grid1->currentIndex(), bill.model()->index(at[0], at[1]));
        QCOMPARE(QApplication::focusWidget(), grid1);
    }
    // Past the last cell of the last line: the next control.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(&bill, "Option1"));
    QCOMPARE(bill.model()->rowCount(), 2);
    // Back into the table, and Shift+Tab cell by cell.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), grid1);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid1->currentIndex(), bill.model()->index(1, 2));
    // Tab while a cell is edited keeps its text and moves on.
    type(QStringLiteral("5"));
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    press(Qt::Key_Tab);
    QCOMPARE(cell(bill, 1, 2), QStringLiteral("5"));
    QCOMPARE(grid1->currentIndex(), bill.model()->index(1, 3));
    QCOMPARE(QApplication::focusWidget(), grid1);
    grid1->setCurrentIndex(bill.model()->index(0, 1));
    type(QStringLiteral("9"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(cell(bill, 0, 1), QStringLiteral("9"));
    QCOMPARE(grid1->currentIndex(), bill.model()->index(0, 0));
    // Ctrl+Tab leaves the table from anywhere in it.
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(&bill, "Option1"));
    // Tab goes on through the rates to the summary.
    control<QWidget>(&bill, "Text2")->setFocus();
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(summary(bill)));
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥20")); // 9 × 1 + 2 × 5 at 10 %: 19 + 1
}

void TestBillForm::contextMenuAndEscape()
{
    BillForm& bill = open();
    enterCells({"a", "100", "", "", "b", "200"});
    auto* grid1 = grid(bill);
    const QModelIndex at = bill.model()->index(0, BillModel::kSuryo);
    QStringList items;
    const WhenShown answer([&](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // 行を挿入, chosen by the keyboard.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint point = grid1->visualRect(at).center();
    QTest::mouseClick(grid1->viewport(), Qt::RightButton, {}, point);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, grid1->viewport()->mapToGlobal(point));
    QApplication::sendEvent(grid1->viewport(), &event);
    QCOMPARE(items, QStringList({"切り取り(&T)", "コピー(&C)", "貼り付け(&P)", "-", "行を挿入(&I)", "行を削除(&D)", "-",
                                 "元に戻す(&U)", "やり直し(&R)"}));
    QCOMPARE(bill.model()->rowCount(), 3);
    QCOMPARE(cell(bill, 0, 0), QString()); // inserted at the line clicked
    QCOMPARE(cell(bill, 1, 0), QStringLiteral("a"));

    // Esc outside editing changes nothing; in editing it drops the typing, keeping the cell.
    const std::vector<BillCalc::Line> before = bill.model()->bill().lines();
    grid1->setCurrentIndex(bill.model()->index(1, BillModel::kTanka));
    press(Qt::Key_Escape);
    QVERIFY(bill.model()->bill().lines() == before);
    QVERIFY(bill.isVisible());
    QCOMPARE(QApplication::focusWidget(), grid1);
    type(QStringLiteral("999"));
    press(Qt::Key_Escape);
    QCOMPARE(cell(bill, 1, BillModel::kTanka), QStringLiteral("100"));
    QCOMPARE(QApplication::focusWidget(), grid1);
    press(Qt::Key_Escape);
    QVERIFY(bill.model()->bill().lines() == before);
    QCOMPARE(beeps(), 0);
}

void TestBillForm::accessibleSummary()
{
    BillForm& bill = open();
    enterCells({"a", "1234", "", "", "b", "567", "", ""});
    QCOMPARE(readName(grid(bill)), QStringLiteral("明細"));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(summary(bill));
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("集計"));
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 4);
    QCOMPARE(cells->columnCount(), 4);
    const struct {
        int row, column;
        const char *value, *rowHeader, *columnHeader;
    } expected[] = {
        {0, 0, "標準 10% ¥1,801", "標準 10%", "税抜"},   {0, 1, "¥180", "標準 10%", "消費税"},
        {0, 2, "¥179", "標準 10%", "明細ごとの税"}, {0, 3, "¥1,981", "標準 10%", "税込"},
        {1, 0, "軽減 8% ¥0", "軽減 8%", "税抜"},         {2, 1, "", "対象外", "消費税"},
        {3, 3, "¥1,981", "合計", "税込"},
    };
    for (const auto& e : expected) {
        QAccessibleInterface* c = cells->cellAt(e.row, e.column);
        QVERIFY(c);
        QCOMPARE(c->text(QAccessible::Name), QString::fromUtf8(e.value));
        QAccessibleTableCellInterface* place = c->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(headerNames(place->rowHeaderCells()), QStringList(QString::fromUtf8(e.rowHeader)));
        QCOMPARE(headerNames(place->columnHeaderCells()), QStringList(QString::fromUtf8(e.columnHeader)));
        QVERIFY(c->state().readOnly || !(summary(bill)->model()->flags(summary(bill)->model()->index(e.row, e.column)) & Qt::ItemIsEditable));
    }
    // Figures to the right, the bill's row in bold.
    QCOMPARE(summary(bill)->model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
             Qt::AlignRight);
    QVERIFY(summary(bill)->model()->index(3, 0).data(Qt::FontRole).value<QFont>().bold());
    // The row's header follows the rate.
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    text1->setFocus();
    text1->selectAll();
    typeText(text1, QStringLiteral("9"));
    QTest::keyClick(text1, Qt::Key_Return);
    QCOMPARE(headerNames(cells->cellAt(0, 2)->tableCellInterface()->rowHeaderCells()),
             QStringList(QStringLiteral("標準 9%")));
    QCOMPARE(readName(control<QWidget>(&bill, "Text1")), QStringLiteral("標準税率"));
    QCOMPARE(readName(control<QWidget>(&bill, "Text2")), QStringLiteral("軽減税率"));
    QCOMPARE(readName(control<QWidget>(&bill, "Option2")), QStringLiteral("税込（内税）"));
    QCOMPARE(readName(control<QWidget>(&bill, "Option5")), QStringLiteral("切り上げ"));
}

void TestBillForm::totalAnnounced()
{
    BillForm& bill = open();
    enterCells({"a", "1000"});
    QCOMPARE(announced().size(), 1);
    QCOMPARE(announced().last().second, QStringLiteral("合計 税込 ¥1,100、消費税 ¥100"));
    // An edit that leaves the total as it is says nothing; each one that changes it, once.
    enterCells({"1", "", "b"});
    QCOMPARE(announced().size(), 1);
    enterCells({"1000"});
    QCOMPARE(announced().size(), 2);
    enterCells({"2"});
    QCOMPARE(announced().size(), 3);
    QCOMPARE(announced().last().second, QStringLiteral("合計 税込 ¥3,300、消費税 ¥300"));
    Q_UNUSED(bill);
}

void TestBillForm::opensBesideTheMainWindow()
{
    MainWindow& main = startMain();
    BillForm& bill = open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(bill.frameGeometry()));
    // To the right of the main window, at its top, unless the screen ends there.
    if (main.frameGeometry().right() + bill.frameGeometry().width() < screen.right()) {
        QVERIFY(bill.frameGeometry().left() >= main.frameGeometry().right());
        QCOMPARE(bill.frameGeometry().top(), main.frameGeometry().top());
    }
}

void TestBillForm::oversizedSavedSizeFits_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("wider and taller than the screen") << QByteArray("MeisaiWd=30000\nMeisaiHt=24000\n");
    QTest::newRow("the largest that reads") << QByteArray("MeisaiWd=32767\nMeisaiHt=32767\nMeisaiTp=0\nMeisaiLf=0\n");
    QTest::newRow("off the screen as well") << QByteArray("MeisaiWd=20000\nMeisaiHt=20000\nMeisaiTp=20000\nMeisaiLf=20000\n");
}

void TestBillForm::oversizedSavedSizeFits()
{
    QFETCH(QByteArray, settings);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The values convert to sizes beyond this screen: the case is real.
    QVERIFY(toolkit::toPixels(20000) > screen.width() && toolkit::toPixels(20000) > screen.height());
    writeSettingsFile("[Setting]\n" + settings);
    BillForm& bill = open();
    QVERIFY2(bill.width() <= screen.width() && bill.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(bill.width()).arg(bill.height())));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(bill.frameGeometry()));
    QVERIFY(bill.width() > screen.width() / 2); // reduced to the screen, not to a default
    QVERIFY(summary(bill)->isVisible());
}

void TestBillForm::absurdNumbers()
{
    BillForm& bill = open();
    const QStringList texts{QString(10000, QLatin1Char('9')), QStringLiteral("1E+308"), QStringLiteral("-1E+308"),
                            QStringLiteral("4.9E-324"), QStringLiteral("1E-300"), QStringLiteral("\\0"),
                            QStringLiteral("\u00A5-5"), QStringLiteral("1,000,000.5"), QStringLiteral("inf"),
                            QStringLiteral("0x10"), QString::fromUtf8("1\0" "2", 3), QStringLiteral("\u202E" "123")};
    auto* grid1 = grid(bill);
    for (const QString& price : texts) {
        for (const QString& quantity : {QStringLiteral("1E+308"), QStringLiteral("0.5"), QStringLiteral("-1E-300")}) {
            const int row = bill.model()->rowCount() - 1;
            QApplication::clipboard()->setText(price);
            grid1->setCurrentIndex(bill.model()->index(row, BillModel::kTanka));
            press(Qt::Key_F2);
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_V, Qt::ControlModifier);
            press(Qt::Key_Return);
            QApplication::clipboard()->setText(quantity);
            press(Qt::Key_F2);
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_V, Qt::ControlModifier);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            QCOMPARE(cell(bill, row, BillModel::kTanka), price); // kept as pasted
        }
    }
    // Every figure shown is whole yen in currency form, every digit written, however long.
    const QRegularExpression currency(QStringLiteral("^-?\u00A5(0|[1-9][0-9]{0,2}(,[0-9]{3})*)$"));
    QTableView* table = summary(bill);
    for (int i = 0; i < 16; ++i) {
        const QString text = figure(bill, i / 4, i % 4);
        QVERIFY2(text.isEmpty() || currency.match(text).hasMatch(), qPrintable(text));
        // Never cut: the column is as wide as its figure, the table scrolls beyond the window.
        QVERIFY(table->columnWidth(i % 4) >= table->fontMetrics().horizontalAdvance(text));
    }
    QVERIFY(table->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(cell(bill, 0, BillModel::kKingaku), QString()); // 10,000 nines are beyond the numbers' range: left out
    QCOMPARE(cell(bill, 3, BillModel::kKingaku).size(), 1 + 617 + 205); // 1E+308 × 1E+308, exactly
    QVERIFY(messages().isEmpty());
}

void TestBillForm::randomKeysKeepTheBillWhole()
{
    // Long random key sequences: typing, moving, Enter, Tab, Delete, Esc, undo and redo, lines
    // inserted and deleted, new bills, options by arrow keys and the rate fields by Tab. The
    // window must keep its summary and the file on disk in step with the lines it shows; the
    // figures are checked against plain integer arithmetic here, not the bill's own.
    BillForm& bill = open();
    toolkit::testing::answerFileDialogs(QString()); // a save asked for is cancelled
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text = QString();
    };
    std::vector<Key> keys;
    // Whole numbers only (no point, no exponent), so that every line is whole yen.
    for (QChar c : QStringLiteral("0123456789012345-a \u00A5"))
        keys.push_back({Qt::Key_unknown, Qt::NoModifier, QString(c)});
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Tab,
                      Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_F2, Qt::Key_Escape})
        keys.push_back({k});
    for (Qt::Key k : {Qt::Key_Z, Qt::Key_Z, Qt::Key_Y, Qt::Key_D, Qt::Key_I, Qt::Key_N, Qt::Key_Delete})
        keys.push_back({k, Qt::ControlModifier});
    keys.push_back({Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier});
    keys.push_back({Qt::Key_Backtab, Qt::ShiftModifier});
    keys.push_back({Qt::Key_Tab, Qt::ControlModifier});
    // The figures by the rule: a line counts when 単価 and 数量 are whole numbers (an optional
    // sign and yen sign, blanks around), an empty 数量 is 1; the tax is rounded on each rate's
    // total, on its magnitude.
    int worthChecking = 0; // checks of a bill that came to something
    const auto check = [&] {
        const QRegularExpression whole(QStringLiteral("^[ \\t]*(?:-?\u00A5?|\u00A5-)([0-9]+)[ \\t]*$"));
        auto read = [&](const std::string& text, mpz_class& value) {
            const QString t = QString::fromStdString(text);
            const QRegularExpressionMatch m = whole.match(t);
            if (!m.hasMatch())
                return false;
            value = mpz_class(m.captured(1).toStdString(), 10);
            if (t.contains(QLatin1Char('-')))
                value = -value;
            return true;
        };
        const BillCalc::Bill& kept = bill.model()->bill();
        std::array<mpz_class, 3> totals;
        for (const BillCalc::Line& line : kept.lines()) {
            const QString quantityText = QString::fromStdString(line.quantity).trimmed();
            if (QString::fromStdString(line.name).trimmed().isEmpty() && QString::fromStdString(line.price).trimmed().isEmpty() &&
                (quantityText.isEmpty() || quantityText == QLatin1String("1")))
                continue;
            mpz_class price, quantity = 1;
            if (read(line.price, price) && (quantityText.isEmpty() || read(line.quantity, quantity)))
                totals[static_cast<std::size_t>(line.category)] += price * quantity;
        }
        const bool inclusive = kept.prices() == BillCalc::Prices::Zeikomi;
        auto rounded = [&](const mpz_class& numerator, const mpz_class& denominator) {
            // numerator / denominator, denominator > 0, on the magnitude
            const mpz_class magnitude = abs(numerator);
            mpz_class q = magnitude / denominator;
            const mpz_class r = magnitude % denominator;
            if (kept.rounding() == BillCalc::Rounding::Kiriage && r != 0)
                ++q;
            if (kept.rounding() == BillCalc::Rounding::Shishagonyu && 2 * r >= denominator)
                ++q;
            return numerator < 0 ? mpz_class(-q) : q;
        };
        auto yen = [](const mpz_class& v) {
            QString digits = QString::fromStdString(mpz_class(abs(v)).get_str());
            for (int i = int(digits.size()) - 3; i > 0; i -= 3)
                digits.insert(i, QLatin1Char(','));
            return (v < 0 ? QStringLiteral("-\u00A5") : QStringLiteral("\u00A5")) + digits;
        };
        mpz_class before = 0, tax = 0, after = 0;
        for (int c = 0; c < 3; ++c) {
            mpz_class rateTax = 0;
            if (c < 2) {
                // A whole number: no point can be typed here. The field shows it unless typed in.
                const std::string rateText = kept.rateText(static_cast<BillCalc::Category>(c));
                const mpz_class rate(rateText, 10);
                auto* field = control<QLineEdit>(&bill, c == 0 ? "Text1" : "Text2");
                if (!field->hasFocus())
                    QCOMPARE(field->text(), QString::fromStdString(rateText));
                rateTax = inclusive ? rounded(totals[c] * rate, 100 + rate) : rounded(totals[c] * rate, 100);
            }
            const mpz_class rateBefore = inclusive ? totals[c] - rateTax : totals[c];
            QCOMPARE(figure(bill, c, 0), yen(rateBefore));
            if (c < 2)
                QCOMPARE(figure(bill, c, 1), yen(rateTax));
            QCOMPARE(figure(bill, c, 3), yen(rateBefore + rateTax));
            before += rateBefore;
            tax += rateTax;
            after += rateBefore + rateTax;
        }
        QCOMPARE(figure(bill, 3, 0), yen(before));
        QCOMPARE(figure(bill, 3, 1), yen(tax));
        QCOMPARE(figure(bill, 3, 3), yen(after));
        worthChecking += after != 0;
        const BillCsv::Outcome saved = BillCsv::read(savedBill().toStdString(), BillCsv::Form::Csv, kept);
        QVERIFY(saved.contents);
        QVERIFY(saved.contents->lines == BillCsv::contentsOf(kept).lines); // the blank lines at the end are not written
        QCOMPARE(saved.contents->prices, std::optional(kept.prices()));
        QCOMPARE(saved.contents->rounding, std::optional(kept.rounding()));
    };
    std::mt19937 random(15);
    for (int step = 0; step < 3000; ++step) {
        // Back to the table from wherever Tab went, but the rate fields, now and then.
        QWidget* focus = QApplication::focusWidget();
        const bool typing = focus && (grid(bill)->isAncestorOf(focus) || focus == grid(bill) ||
                                      qobject_cast<toolkit::TextBox*>(focus));
        if (!focus || focus->window() != &bill || (!typing && random() % 4 == 0)) {
            QApplication::setActiveWindow(&bill);
            grid(bill)->setFocus();
        }
        m_recorder->answers = {int(random() % 3)}; // Ctrl+N asks: any of the three answers
        if (step % 250 == 249) {
            check();
            if (QTest::currentTestFailed())
                return;
        }
        const Key& k = keys[random() % keys.size()];
        if (k.key == Qt::Key_unknown)
            type(k.text);
        else
            press(k.key, k.modifiers);
    }
    grid(bill)->setFocus();
    press(Qt::Key_Escape);
    check();
    QVERIFY(worthChecking > 3);
    QVERIFY(bill.model()->rowCount() >= 1);
}

void TestBillForm::helpAtTheWindowsTopic()
{
    BillForm& bill = open();
    Q_UNUSED(bill);
    press(Qt::Key_F1);
    toolkit::HelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<toolkit::HelpWindow*>(w); h && h->isVisible())
            help = h;
    QVERIFY(help);
    const QString topic = help->findChild<QTextEdit*>(QStringLiteral("topic"))->toPlainText();
    QVERIFY2(topic.startsWith(QStringLiteral("明細計算")), qPrintable(topic.left(40)));
    for (const char* word : {"Ctrl+R", "Ctrl+D", "Ctrl+Z", "Ctrl+Y", "Enter", "切り捨て", "四捨五入", "切り上げ",
                             "税抜（外税）", "税込（内税）", "CSV", "明細ごとの税", "500%までしか計算できません。",
                             "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Tab", "Ctrl+V", "上書き保存", "名前を付けて保存", "Shift_JIS",
                             "保存しない"})
        QVERIFY2(topic.contains(QString::fromUtf8(word)), word);
}

// Negative prices whose yen are all zero once rounded (truncated as their positive counterparts):
// every amount and figure of the window shows ¥0, never -¥0.
void TestBillForm::negativeZeroShownAsZero()
{
    BillForm& bill = open();
    enterCells({"値引き", "-0.4", "", "", "端数", "-0.3", "1", "8", "調整", "-0", "", ""});
    QCOMPARE(bill.model()->rowCount(), 4);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(cell(bill, row, 4), QStringLiteral("¥0"));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const QString shown = figure(bill, row, column);
            QVERIFY2(shown.isEmpty() || shown == QStringLiteral("¥0"), qPrintable(figures(bill, row)));
        }
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥0"));
    QVERIFY(!control<QLabel>(&bill, "Label9")->text().contains(QLatin1Char('-')));
}

QTEST_MAIN(TestBillForm)
#include "tst_billform.moc"
