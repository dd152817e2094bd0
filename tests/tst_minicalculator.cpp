// The mini calculator window: keyboard and buttons bound to the engine, the refusals' beeps,
// copy to the clipboard, its place and its fresh start at each opening.
#include "tests/FormTest.h"

#include "forms/MiniCalculator.h"

#include <QAction>
#include <QClipboard>

using toolkit::Instance;

// Drives the calculator with key and mouse events on its controls and judges it by two texts: the
// entry in Text1 and the running value in Label1. Every case gets its window from open(), which
// goes through the main window's action. Refusals are counted with beeps(), and the expected
// counts start from zero in each case. Qt Test runs init() and cleanup() around each case and each
// data row, so a row must not count on a window left by the one before.
class TestForm3 : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void typedChainNeverShowsTheOperator();
    void keysClearAndFilter_data();
    void keysClearAndFilter();
    void buttons();
    void pointRefusedByKeyAndButton();
    void memoryStoreAndRecall();
    void copy();
    void placedLeftOfTheMainWindow();
    void clickedButtonKeepsTheFocus();
    void reopeningStartsAfresh_data();
    void reopeningStartsAfresh();
    void pastedEntries_data();
    void pastedEntries();
    void resizingMovesNothing();

private:
    MiniCalculator& open();
    // Looked up at each call from the window passed in, so nothing kept here dangles after a case
    // closes the calculator.
    toolkit::TextBox* entry(MiniCalculator& f) { return control<toolkit::TextBox>(&f, "Text1"); }
    QString running(MiniCalculator& f) { return control<QLabel>(&f, "Label1")->text(); }
};

MiniCalculator& TestForm3::open()
{
    // A main window that a case has already started is reused: placedLeftOfTheMainWindow() moves
    // it first and needs that very window here.
    MainWindow& main = Instance<MainWindow>::existing() ? *Instance<MainWindow>::existing() : startMain();
    toolkit::find<QAction>(&main, "miniden")->trigger();
    MiniCalculator* calc = Instance<MiniCalculator>::existing();
    // qFatal() ends the whole run, so the pointer is not null when it is dereferenced below.
    if (!calc)
        qFatal("the calculator did not open");
    QApplication::setActiveWindow(calc);
    // qFail() only records the failure and does not leave open(), so the caller still gets a valid
    // window and runs on.
    if (!QTest::qWaitForWindowActive(calc)) // keys would go elsewhere: the case cannot pass
        QTest::qFail("calculator not active", __FILE__, __LINE__);
    return *calc;
}

void TestForm3::typedChainNeverShowsTheOperator()
{
    MiniCalculator& calc = open();
    QCOMPARE(calc.windowTitle(), QStringLiteral("新･ミニ電卓"));
    QCOMPARE(QApplication::focusWidget(), entry(calc));
    QStringList shown;
    // Collects each text the entry takes on the way, because an operator shown for a moment and
    // then removed would not be seen in the final text.
    connect(entry(calc), &QLineEdit::textChanged, this, [&](const QString& t) { shown << t; });
    QTest::keyClicks(entry(calc), QStringLiteral("12+3"));
    QTest::keyClick(entry(calc), Qt::Key_Return);
    QCOMPARE(entry(calc)->text(), QStringLiteral("15"));
    // Enter puts the result in the entry but leaves the left operand, 12, as the running value.
    QCOMPARE(running(calc), QStringLiteral("12"));
    for (const QString& t : shown)
        QVERIFY2(!t.contains(QLatin1Char('+')), qPrintable(t));
    QCOMPARE(beeps(), 0);
}

void TestForm3::keysClearAndFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("running");
    QTest::newRow("D clears both") << "7*6=D" << "" << "";
    QTest::newRow("d clears both") << "7*6=d" << "" << "";
    // Enter computes without folding: 42 goes to the entry and 7 stays beside it. The D rows above
    // start from this same state, so they have two texts to clear.
    QTest::newRow("multiply") << "7*6=" << "42" << "7";
    QTest::newRow("divide") << "10/4=" << "2.5" << "10";
    QTest::newRow("subtract") << "3-5=" << "-2" << "3";
    QTest::newRow("letters and blanks dropped") << "1a b2x" << "12" << "";
    QTest::newRow("second point dropped") << "1.2.3" << "1.23" << "";
    // The "+" moves 5 to the running value and empties the entry. The "-" then finds no operand
    // and only replaces the pending "+", so Enter gives 5 - 3 = 2, not 5 + 3 = 8.
    QTest::newRow("operator switches on an empty entry") << "5+-3=" << "2" << "5";
    // The second "+" folds 0.1 + 0.2 into the running value, which must read 0.3 and not the
    // 0.30000000000000004 held by the double.
    QTest::newRow("tenths") << "0.1+0.2+" << "" << "0.3";
    // The second "/" would fold 10 / 0. The running value stays 10, and the entry is emptied all
    // the same.
    QTest::newRow("divide by zero leaves the value") << "10/0/" << "" << "10";
}

void TestForm3::keysClearAndFilter()
{
    QFETCH(QString, typed);
    MiniCalculator& calc = open();
    for (QChar c : typed) {
        // In the data "=" means the Enter key of the keypad, sent with its modifier. The other
        // cases press Return, so both keys are covered.
        if (c == QLatin1Char('='))
            QTest::keyClick(entry(calc), Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClicks(entry(calc), QString(c));
    }
    QTEST(entry(calc)->text(), "entry");
    QTEST(running(calc), "running");
}

void TestForm3::buttons()
{
    MiniCalculator& calc = open();
    // In this window the index within Command1 is the digit itself, unlike on the number pad.
    click(&calc, "Command1", 7);
    click(&calc, "Command4"); // ×
    click(&calc, "Command1", 6);
    click(&calc, "Command7"); // ＝
    QCOMPARE(entry(calc)->text(), QStringLiteral("42"));
    QCOMPARE(running(calc), QStringLiteral("7"));
    // The running 7 and the pending × outlive the first ＝, so the shown result 42 becomes the
    // right operand.
    click(&calc, "Command7"); // ＝ again: 7 × 42
    QCOMPARE(entry(calc)->text(), QStringLiteral("294"));
    click(&calc, "Command9"); // ←
    QCOMPARE(entry(calc)->text(), QStringLiteral("29"));
    click(&calc, "Command2"); // ＋ folds 7 × 29
    QCOMPARE(running(calc), QStringLiteral("203"));
    click(&calc, "Command1", 0);
    // The 0 typed before is a real operand and not an empty entry, so － folds 203 + 0 = 203
    // instead of only switching the operator.
    click(&calc, "Command3"); // － folds 203 + 0
    click(&calc, "Command1", 3);
    click(&calc, "Command5"); // ÷ folds 203 − 3
    QCOMPARE(running(calc), QStringLiteral("200"));
    click(&calc, "Command8"); // AC
    QVERIFY(entry(calc)->text().isEmpty());
    QVERIFY(running(calc).isEmpty());
    click(&calc, "Command9"); // ← on the empty entry beeps
    QCOMPARE(beeps(), 1);
}

void TestForm3::pointRefusedByKeyAndButton()
{
    MiniCalculator& calc = open();
    click(&calc, "Command1", 1);
    click(&calc, "Command6"); // ．
    click(&calc, "Command6");
    QCOMPARE(beeps(), 1);
    QTest::mouseClick(entry(calc), Qt::LeftButton);
    QCOMPARE(entry(calc)->selectedText(), QStringLiteral("1.")); // a click selects the entry
    // Drops the selection made by the click. Otherwise the first accepted key would replace "1."
    // instead of adding to it.
    entry(calc)->end(false);
    QTest::keyClicks(entry(calc), QStringLiteral(".5"));
    QCOMPARE(entry(calc)->text(), QStringLiteral("1.5"));
    QCOMPARE(beeps(), 1); // the key is dropped without a beep
}

void TestForm3::memoryStoreAndRecall()
{
    MiniCalculator& calc = open();
    auto* recall = control<QPushButton>(&calc, "Command11");
    QVERIFY(!recall->isEnabled());
    QTest::keyClicks(entry(calc), QStringLiteral("3.5"));
    click(&calc, "Command10"); // M stores 4, half to even
    QVERIFY(recall->isEnabled());
    click(&calc, "Command11"); // the entry is not empty: refused
    QCOMPARE(beeps(), 1);
    // AC empties the entry but keeps the memory, since the recall that follows still finds the 4.
    click(&calc, "Command8");
    click(&calc, "Command11");
    QCOMPARE(entry(calc)->text(), QStringLiteral("4"));
    QVERIFY(!recall->isEnabled()); // recalled once
    // One more than 2147483647, the largest signed 32-bit value.
    QApplication::clipboard()->setText(QStringLiteral("2147483648"));
    // The recalled 4 has to go first, or the paste would be added to it.
    entry(calc)->clear();
    QTest::keyClick(entry(calc), Qt::Key_V, Qt::ControlModifier);
    click(&calc, "Command10"); // beyond 32 bits: refused
    QCOMPARE(beeps(), 2);
    // Recall stays disabled, so the refused value was not stored in part or cut to fit.
    QVERIFY(!recall->isEnabled());
}

void TestForm3::copy()
{
    MiniCalculator& calc = open();
    // A known text shows that the refused copy leaves the clipboard alone instead of emptying it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    click(&calc, "Command12");
    QCOMPARE(beeps(), 1);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::keyClicks(entry(calc), QStringLiteral("1.25"));
    click(&calc, "Command12");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1.25"));
    QCOMPARE(beeps(), 1);
    // The entry, not the running value beside it.
    QTest::keyClicks(entry(calc), QStringLiteral("+3"));
    QCOMPARE(running(calc), QStringLiteral("1.25"));
    click(&calc, "Command12");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3"));
}

void TestForm3::placedLeftOfTheMainWindow()
{
    MainWindow& main = startMain();
    // Moved before the calculator opens, so a calculator placed at some fixed spot would fail the
    // check.
    main.move(400, 120);
    MiniCalculator& calc = open();
    // The calculator's right edge must meet the main window's left edge within 15 units, while the
    // tops must match exactly.
    QVERIFY(qAbs(calc.outerLeft() + calc.outerWidth() - main.outerLeft()) <= 15);
    QCOMPARE(calc.outerTop(), main.outerTop());
}

void TestForm3::clickedButtonKeepsTheFocus()
{
    MiniCalculator& calc = open();
    auto* seven = control<QPushButton>(&calc, "Command1", 7);
    QTest::mouseClick(seven, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), seven);
    // The mouse click typed the first 7 and this key types the second, which makes the 77 expected
    // below.
    QTest::keyClick(seven, Qt::Key_Return); // Enter presses the focused button again
    QTest::keyClicks(seven, QStringLiteral("+9")); // typed keys do nothing on a button
    QCOMPARE(entry(calc)->text(), QStringLiteral("77"));
    QVERIFY(running(calc).isEmpty());
    entry(calc)->setFocus();
    QTest::keyClick(entry(calc), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control(&calc, "Command1", 0));
}

void TestForm3::reopeningStartsAfresh_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "box";
    QTest::newRow("Alt+E") << "alt+e";
}

// Closes the calculator in one of four ways, opens it again and checks that nothing of the first
// window's state came along.
void TestForm3::reopeningStartsAfresh()
{
    QFETCH(QString, how);
    MiniCalculator* first = &open();
    // Leaves 5 as the running value, a pending "+" and 6 in the entry. The click after it stores 6
    // in the memory, so there is state of each kind to lose.
    QTest::keyClicks(entry(*first), QStringLiteral("5+6"));
    click(first, "Command10");
    QVERIFY(control<QPushButton>(first, "Command11")->isEnabled());
    if (how == QLatin1String("button"))
        click(first, "Command13");
    else if (how == QLatin1String("esc"))
        QTest::keyClick(entry(*first), Qt::Key_Escape);
    else if (how == QLatin1String("alt+e"))
        QTest::keyClick(first, Qt::Key_E, Qt::AltModifier);
    else
        first->close();
    // The window may go only once the event loop runs, hence the wait. The pointer first must not
    // be used after this.
    QTRY_VERIFY(!Instance<MiniCalculator>::existing());

    MiniCalculator& second = open();
    QVERIFY(entry(second)->text().isEmpty());
    QVERIFY(running(second).isEmpty());
    QVERIFY(!control<QPushButton>(&second, "Command11")->isEnabled());
    QTest::keyClicks(entry(second), QStringLiteral("2"));
    // Had the "5+" survived, Enter would show 7 here instead of 2.
    QTest::keyClick(entry(second), Qt::Key_Return); // no operator is pending any more
    QCOMPARE(entry(second)->text(), QStringLiteral("2"));
}

void TestForm3::pastedEntries_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("afterPaste");
    QTest::addColumn<QString>("afterPlusTwoEquals"); // then + 2 Enter; "+" only switches the
                                                     // operator on an entry that is no number
    QTest::addColumn<int>("beeps");
    // A paste passes by the key filter, so the comma stays in the entry. The arithmetic then reads
    // the text only up to the comma: 1 + 2 = 3.
    QTest::newRow("grouping counts as 1") << "1,000" << "1,000" << "3" << 0;
    QTest::newRow("operator character cleared") << "+" << "" << "2" << 0;
    // Each of the keys the calculator reads as an operator, alone; not two of them.
    for (const char* key : {"-", "*", "/", "D", "d"})
        QTest::addRow("%s cleared", key) << key << "" << "2" << 0;
    // Not a number, so "+" neither folds nor clears it, and the 2 is added to the text as it
    // stands.
    QTest::newRow("two operator characters kept") << "//" << "//" << "//2" << 0;
    QTest::newRow("letters ignored by the operator") << "abc" << "abc" << "abc2" << 0;
    // The size is given because the NUL would otherwise end the text: one byte for 7, one for NUL,
    // four for the emoji.
    const QString nulAndEmoji = QString::fromUtf8("7\0" "\xF0\x9F\x98\x80", 6);
    QTest::newRow("NUL and emoji") << nulAndEmoji << nulAndEmoji << nulAndEmoji + QLatin1Char('2') << 0;
    QTest::newRow("10,000 digits, beyond the double range")
        << QString(10000, QLatin1Char('9')) << QString(10000, QLatin1Char('9'))
        << QString(10000, QLatin1Char('9')) + QLatin1Char('2') << 0;
    // Adding 2 changes nothing at this size, as neighbouring doubles lie much further apart than
    // that.
    QTest::newRow("largest double") << "1E+308" << "1E+308" << "1E+308" << 0;
}

void TestForm3::pastedEntries()
{
    QFETCH(QString, pasted);
    MiniCalculator& calc = open();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(entry(calc), Qt::Key_V, Qt::ControlModifier);
    QTEST(entry(calc)->text(), "afterPaste");
    QTest::keyClicks(entry(calc), QStringLiteral("+2"));
    QTest::keyClick(entry(calc), Qt::Key_Return);
    QTEST(entry(calc)->text(), "afterPlusTwoEquals");
    QTEST(beeps(), "beeps");
}

void TestForm3::resizingMovesNothing()
{
    MiniCalculator& calc = open();
    QVERIFY(calc.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(calc.windowFlags() & Qt::WindowMaximizeButtonHint));
    const QRect before = entry(calc)->geometry();
    const QRect equals = control(&calc, "Command7")->geometry();
    calc.resize(calc.width() + 120, calc.height() + 80);
    // Shows that the window really grew. In a window of fixed size the two geometry checks below
    // would pass without proving anything.
    QCOMPARE(calc.width(), calc.sizeHint().width() + 120); // it is sizable
    QCOMPARE(entry(calc)->geometry(), before);
    QCOMPARE(control(&calc, "Command7")->geometry(), equals);
}

// Creates the QApplication that the windows, the focus and the clipboard need, then runs the
// cases.
QTEST_MAIN(TestForm3)
#include "tst_minicalculator.moc"
