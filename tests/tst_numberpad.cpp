// The number input pad: typing into the main window's price field, its refusals, its
// calculate key, its prompt and its place beside the main window.
#include "tests/FormTest.h"

#include "forms/NumberPad.h"

#include <QRadioButton>

using toolkit::Instance;

// The pad's keys act on the main window's price field, so the cases click on the pad and read the
// outcome in text1, Text2 and Text3 of the main window. The main window is started first in each
// case, because the pad takes its place and its prompt from it. Instance::get() creates the pad if
// there is none, while existing() only looks for it.
class TestForm7 : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void digitsThenCalculate();
    void zeroBackspaceAndClear();
    void placedBesideTheMainWindow();
    void keyboardOnThePad();
    void promptFollowsTheDirection();
    void reopeningCreatesItAfresh();
};

void TestForm7::digitsThenCalculate()
{
    MainWindow& main = startMain();
    Instance<NumberPad>::get().show();
    NumberPad* pad = Instance<NumberPad>::existing();
    // The index follows the pad's own key order, not the digit: 4 is the 1 key and 9 the 0 key.
    for (int i : {4, 9, 9, 9}) // captions 1 0 0 0
        click(pad, "Command1", i);
    QCOMPARE(main.text1()->text(), QStringLiteral("1000"));
    click(pad, "Command4");
    QCOMPARE(main.text1()->text(), QStringLiteral("\u00A5" "1,000"));
    // The 5 % tax on 1000 is 50, so the taxed price is 1,050 and Text3 shows the tax alone.
    QCOMPARE(text(&main, "Text2"), QStringLiteral("\u00A5" "1,050"));
    QCOMPARE(text(&main, "Text3"), QStringLiteral("\u00A5" "50"));
}

void TestForm7::zeroBackspaceAndClear()
{
    MainWindow& main = startMain();
    NumberPad& pad = Instance<NumberPad>::get();
    pad.show();
    click(&pad, "Command1", 9); // 0 on the empty field is dropped by its change rule
    QVERIFY(main.text1()->text().isEmpty());
    click(&pad, "Command2"); // backspace on the empty field beeps
    QCOMPARE(beeps(), 1);
    for (int i : {7, 9, 2}) // 4 0 3
        click(&pad, "Command1", i);
    click(&pad, "Command2");
    // The keys gave 403 and backspace took the last digit. The 0 is kept here because a 4 stands
    // before it.
    QCOMPARE(main.text1()->text(), QStringLiteral("40"));
    click(&pad, "Command3");
    QVERIFY(main.text1()->text().isEmpty());
    QCOMPARE(beeps(), 1);
}

void TestForm7::placedBesideTheMainWindow()
{
    MainWindow& main = startMain();
    main.move(150, 90);
    NumberPad& pad = Instance<NumberPad>::get();
    // The distance between the left edges is the pad's own width plus 1295, within 15 units.
    QVERIFY(qAbs(pad.outerLeft() - (main.outerLeft() + pad.outerWidth() + 1295)) <= 15);
    QCOMPARE(pad.outerTop(), main.outerTop());
    QCOMPARE(pad.windowTitle(), QStringLiteral("数字入力盤"));
    QVERIFY(!pad.isVisible()); // created by a touch, hidden until shown
}

void TestForm7::keyboardOnThePad()
{
    MainWindow& main = startMain();
    NumberPad& pad = Instance<NumberPad>::get();
    pad.show();
    QApplication::setActiveWindow(&pad);
    QVERIFY(QTest::qWaitForWindowActive(&pad));
    QCOMPARE(QApplication::focusWidget(), control(&pad, "Command1", 0)); // the 7 key
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // presses the focused key
    QCOMPARE(main.text1()->text(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control(&pad, "Command4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // calculates
    // 7 with 5 % tax is 7.35, shown in whole yen.
    QCOMPARE(text(&main, "Text2"), QStringLiteral("\u00A5" "7"));
    main.text1()->setText(QStringLiteral("20"));
    QTest::keyClick(&pad, Qt::Key_K, Qt::AltModifier); // its access key
    // Polled, so a press that the access key completes later from the event loop still counts. 20
    // with 5 % is 21.
    QTRY_COMPARE(text(&main, "Text2"), QStringLiteral("\u00A5" "21"));
}

void TestForm7::promptFollowsTheDirection()
{
    MainWindow& main = startMain();
    NumberPad& pad = Instance<NumberPad>::get();
    auto* prompt = control<QLabel>(&pad, "Label1");
    QCOMPARE(prompt->text(), QStringLiteral("税抜価格の入力"));
    // The pad already exists, though hidden, so its prompt has to follow the change live.
    QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    QCOMPARE(prompt->text(), QStringLiteral("税込価格の入力"));
}

void TestForm7::reopeningCreatesItAfresh()
{
    MainWindow& main = startMain();
    NumberPad* first = &Instance<NumberPad>::get();
    first->show();
    first->close(); // the close box unloads it
    // Checked without waiting: close() has removed the pad by the time it returns, and first is no
    // longer usable.
    QVERIFY(!Instance<NumberPad>::existing());
    main.move(300, 60);
    NumberPad& second = Instance<NumberPad>::get();
    QCOMPARE(second.outerTop(), main.outerTop()); // placed beside the main window's new place
    QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    second.close();
    // This third pad is created after the direction was changed, so its prompt must be right from
    // the start and not only follow a later click.
    QCOMPARE(control<QLabel>(&Instance<NumberPad>::get(), "Label1")->text(), QStringLiteral("税込価格の入力"));
}

QTEST_MAIN(TestForm7)
#include "tst_numberpad.moc"
