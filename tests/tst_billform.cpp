// The bill window 明細計算 as its user meets it: opened with Ctrl+R and created only then, a bill
// typed by keys with Enter moving from cell to cell, undo and redo, cells that are not
// numbers, the rates, the line keys, CSV files and the clipboard, the bill in progress on disk
// (corrupt ones kept aside), its place and size, and the accessible names of the summary.
#include "FormTest.h"

#include "BillCsv.h"
#include "BillForm.h"
#include "FileDialog.h"
#include "Form9.h"
#include "Help.h"
#include "NumberText.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>

#include <random>

using toolkit::Instance;

namespace {

// The name a screen reader reads.
QString readName(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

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
    void undoAndRedo();
    void cellsThatAreNotNumbers();
    void optionsAndRates();
    void lineKeys();
    void csvFilesAndClipboard();
    void billSurvivesReopening();
    void corruptSavedBill_data();
    void corruptSavedBill();
    void saveFailureToldOnce();
    void placeAndSizeRemembered();
    void garbageSettingsSkipped();
    void accessibleSummary();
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
    static QString figure(BillForm& f, int row, int column)
    {
        return control<QLabel>(&f, "Label8", row * 4 + column)->text();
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
    Form1& main = Instance<Form1>::existing() ? *Instance<Form1>::existing() : startMain();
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
    Form1& main = startMain();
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
    QVERIFY(!Instance<Form9>::existing()); // the main window's Ctrl+Z is not this window's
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

void TestBillForm::optionsAndRates()
{
    BillForm& bill = open();
    enterCells({"a", "1000", "", "", "b", "1000", "", "8"});
    QTest::mouseClick(control<QRadioButton>(&bill, "Option2"), Qt::LeftButton); // 税込
    QCOMPARE(figures(bill, 0), QStringLiteral("¥910 ¥90  ¥1,000"));
    QTest::mouseClick(control<QRadioButton>(&bill, "Option5"), Qt::LeftButton); // 切り上げ
    QCOMPARE(figures(bill, 0), QStringLiteral("¥909 ¥91  ¥1,000"));
    QVERIFY(savedBill().contains("税込（内税）"));
    QVERIFY(savedBill().contains("切り上げ"));

    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    QCOMPARE(text1->text(), QStringLiteral("10"));
    QCOMPARE(control<toolkit::TextBox>(&bill, "Text2")->text(), QStringLiteral("8"));
    SettingsStore store;
    text1->selectAll();
    QTest::keyClicks(text1, QStringLiteral("12a.5.")); // the letter and the second point are dropped
    QCOMPARE(text1->text(), QStringLiteral("12.5"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("12.5"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥112")); // 1,000 × 12.5 / 112.5 = 111.1…, up
    QCOMPARE(cell(bill, 0, 3), QStringLiteral("12.5%"));

    // Above 500: refused as the rate dialog refuses, the rate in use (50, typed on the way)
    // back in the field.
    text1->selectAll();
    QTest::keyClicks(text1, QStringLiteral("501"));
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, QStringLiteral("500%までしか計算できません。"));
    QCOMPARE(messages()[0].style, 48);
    QCOMPARE(messages()[0].title, QStringLiteral("エラー"));
    QCOMPARE(text1->text(), QStringLiteral("50"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("50"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥334")); // 1,000 × 50 / 150, up
    // Empty or pasted nonsense: left as it is, marked, nothing stored.
    const QColor base = text1->palette().color(QPalette::Base);
    text1->clear();
    QVERIFY(text1->palette().color(QPalette::Base) != base);
    QApplication::clipboard()->setText(QStringLiteral("-5"));
    QTest::keyClick(text1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(text1->text(), QStringLiteral("-5"));
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("50"));
    QCOMPARE(figure(bill, 0, 1), QStringLiteral("¥334"));
    QTest::keyClick(text1, Qt::Key_Home);
    QTest::keyClick(text1, Qt::Key_Delete);
    QCOMPARE(text1->text(), QStringLiteral("5"));
    QCOMPARE(text1->palette().color(QPalette::Base), base);
    QCOMPARE(store.read(Key::HyojunZeiritsu), QStringLiteral("5"));
    QCOMPARE(messages().size(), 1);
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
    // Ctrl+N starts a new bill, undoably.
    enterCells({"z", "9"});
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

void TestBillForm::saveFailureToldOnce()
{
    // A file where the data folder should be: nothing can be saved there.
    QFile blocker(m_dir->filePath(QStringLiteral("Morvel")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BillForm& bill = open();
    enterCells({"a", "100", "", ""});
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, QStringLiteral("明細を保存できません。\n") + BillStore::standardFileName());
    QCOMPARE(messages()[0].style, 48);
    QCOMPARE(figure(bill, 3, 3), QStringLiteral("¥110")); // the window goes on
    // Once the folder can be written again, the next change saves the whole bill.
    QVERIFY(QFile::remove(blocker.fileName()));
    enterCells({"b"});
    QCOMPARE(messages().size(), 1);
    QVERIFY(savedBill().contains("a,100,1,10%,100"));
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
    // The table took the extra room; the summary kept to the lower edge.
    auto* grid1 = grid(again);
    auto* total = control<QLabel>(&again, "Label6");
    const int gap = again.client()->minimumHeight() - toolkit::toPixels(4200 + 300); // below 合計, smallest
    QCOMPARE(again.client()->height() - (total->y() + total->height()), gap);
    QVERIFY(grid1->geometry().bottom() < control<QWidget>(&again, "Frame1")->y());
    QCOMPARE(grid1->width(), toolkit::toPixels(8760) + 90);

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

void TestBillForm::accessibleSummary()
{
    BillForm& bill = open();
    enterCells({"a", "1234", "", "", "b", "567", "", ""});
    QCOMPARE(readName(grid(bill)), QStringLiteral("明細"));
    for (int i = 0; i < 16; ++i) {
        auto* label = control<QLabel>(&bill, "Label8", i);
        QCOMPARE(readName(label), label->text());
    }
    auto* perItem = control<QLabel>(&bill, "Label8", 2);
    QCOMPARE(readName(perItem), QStringLiteral("¥179"));
    QCOMPARE(perItem->accessibleDescription(), QStringLiteral("標準税率 10%の明細ごとの税"));
    QCOMPARE(control<QLabel>(&bill, "Label8", 13)->accessibleDescription(), QStringLiteral("合計の消費税"));
    QCOMPARE(readName(control<QWidget>(&bill, "Text1")), QStringLiteral("標準税率"));
    QCOMPARE(readName(control<QWidget>(&bill, "Text2")), QStringLiteral("軽減税率"));
    QCOMPARE(readName(control<QWidget>(&bill, "Option2")), QStringLiteral("税込（内税）"));
    QCOMPARE(readName(control<QWidget>(&bill, "Option5")), QStringLiteral("切り上げ"));
    // The description follows the rate.
    auto* text1 = control<toolkit::TextBox>(&bill, "Text1");
    text1->selectAll();
    QTest::keyClicks(text1, QStringLiteral("9"));
    QCOMPARE(perItem->accessibleDescription(), QStringLiteral("標準税率 9%の明細ごとの税"));
    QCOMPARE(readName(perItem), perItem->text());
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
    for (int i = 0; i < 16; ++i) {
        const QString text = control<QLabel>(&bill, "Label8", i)->text();
        QVERIFY2(text.isEmpty() || currency.match(text).hasMatch(), qPrintable(text));
    }
    QCOMPARE(cell(bill, 0, BillModel::kKingaku), QString()); // 10,000 nines are beyond the numbers' range: left out
    QCOMPARE(cell(bill, 3, BillModel::kKingaku).size(), 1 + 617 + 205); // 1E+308 × 1E+308, exactly
    QVERIFY(messages().isEmpty());
}

void TestBillForm::randomKeysKeepTheBillWhole()
{
    // Long random key sequences: typing, moving, Enter, Delete, Esc, undo and redo, lines
    // inserted and deleted, new bills, options by arrow keys and the rate fields by Tab. The
    // window must keep its bill, its summary and the file on disk in step.
    BillForm& bill = open();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text = QString();
    };
    std::vector<Key> keys;
    for (QChar c : QStringLiteral("0123456789.,-E ax\u00A5"))
        keys.push_back({Qt::Key_unknown, Qt::NoModifier, QString(c)});
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Tab,
                      Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_F2, Qt::Key_Escape})
        keys.push_back({k});
    for (Qt::Key k : {Qt::Key_Z, Qt::Key_Z, Qt::Key_Y, Qt::Key_D, Qt::Key_I, Qt::Key_N, Qt::Key_Delete})
        keys.push_back({k, Qt::ControlModifier});
    keys.push_back({Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier});
    std::mt19937 random(15);
    for (int step = 0; step < 3000; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != &bill) {
            QApplication::setActiveWindow(&bill);
            grid(bill)->setFocus();
        }
        const Key& k = keys[random() % keys.size()];
        if (k.key == Qt::Key_unknown)
            type(k.text);
        else
            press(k.key, k.modifiers);
    }
    grid(bill)->setFocus();
    press(Qt::Key_Escape);

    const BillCalc::Bill& kept = bill.model()->bill();
    BillCalc::Bill fresh;
    fresh.setPrices(kept.prices());
    fresh.setRounding(kept.rounding());
    QVERIFY(fresh.setRate(BillCalc::Category::Hyojun, kept.rateText(BillCalc::Category::Hyojun)));
    QVERIFY(fresh.setRate(BillCalc::Category::Keigen, kept.rateText(BillCalc::Category::Keigen)));
    fresh.assign(kept.lines());
    const BillCalc::Summary expected = fresh.summary();
    QCOMPARE(figure(bill, 3, 0), QString::fromStdString(expected.bill.before.currency()));
    QCOMPARE(figure(bill, 3, 1), QString::fromStdString(expected.bill.tax.currency()));
    QCOMPARE(figure(bill, 3, 3), QString::fromStdString(expected.bill.after.currency()));
    const BillCsv::Outcome saved = BillCsv::read(savedBill().toStdString(), BillCsv::Form::Csv, kept);
    QVERIFY(saved.contents);
    QVERIFY(saved.contents->lines == BillCsv::contentsOf(kept).lines);
    QCOMPARE(saved.contents->prices, std::optional(kept.prices()));
    QCOMPARE(saved.contents->rounding, std::optional(kept.rounding()));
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
                             "税抜（外税）", "税込（内税）", "CSV", "明細ごとの税", "500%までしか計算できません。"})
        QVERIFY2(topic.contains(QString::fromUtf8(word)), word);
}

QTEST_MAIN(TestBillForm)
#include "tst_billform.moc"
