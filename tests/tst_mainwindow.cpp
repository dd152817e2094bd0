// The main window as its user meets it: typing, the key filter, calculating by button, Enter,
// menu and shortcut, the options, start-up from the settings file and the amount memory.
#include "tests/FormTest.h"

#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

using toolkit::Instance;

namespace {
// Written as an escape, so the expected amounts do not depend on the encoding of the source. The
// shown and stored results carry this sign, while the default amount in the store reads as a
// backslash and a zero (see amountMemoryOnAndOff).
const QString Y = QStringLiteral("\u00A5");
}

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and fetches its columns by name. Tests drive the
// real window and find its controls by object name, so renaming a control breaks them at run time,
// not at compile time.
class TestForm1 : public FormTest {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and again before each data row, and cleanup
    // after it. No row may therefore count on settings or windows left by the one before.
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void firstStartWithAnEmptyStore();
    void keyFilter_data();
    void keyFilter();
    void pastedAndComposedText();
    void calculateEveryWay_data();
    void calculateEveryWay();
    void optionsDecideTheComputation_data();
    void optionsDecideTheComputation();
    void shortcutsWinOverTheLineEdit();
    void clicksOnTheFields();
    void directionLabelsAndPadPrompt();
    void chosenOptionsRecalculate_data();
    void chosenOptionsRecalculate();
    void restartRestoresTheLastRun();
    void startupSkipsWhatDoesNotConvert_data();
    void startupSkipsWhatDoesNotConvert();
    void amountMemoryOnAndOff();
    void amountMemoryWithAHandEditedFlag();
    void rateThatCannotComputeBeeps();
    void optionThatCannotComputeEmptiesTheResults_data();
    void optionThatCannotComputeEmptiesTheResults();
    void rateLineFollowsTheStore();
    void menusAsGiven();
    void negativeZeroIsShownAsZero_data();
    void negativeZeroIsShownAsZero();
};

void TestForm1::firstStartWithAnEmptyStore()
{
    // The store is empty here, so everything checked below is a built-in default: 5 %, Option1,
    // Option4 and no amount memory.
    MainWindow& main = startMain();
    QCOMPARE(main.windowTitle(), QStringLiteral("Kalvena"));
    // Centred, but for half the frame, which no window shown before could tell.
    QVERIFY(qAbs(main.outerLeft() - (MainWindow::screenWidth() / 2 - main.outerWidth() / 2)) <= 60);
    QVERIFY(qAbs(main.outerTop() - (MainWindow::screenHeight() / 2 - main.outerHeight() / 2)) <= 60);
    QVERIFY(control<QRadioButton>(&main, "Option1")->isChecked());
    QVERIFY(control<QRadioButton>(&main, "Option4")->isChecked());
    QVERIFY(!toolkit::find<QAction>(&main, "jidokin")->isChecked());
    auto* rateLine = control<QLabel>(&main, "Label8");
    QCOMPARE(rateLine->text(), QStringLiteral("現在の税率は、5%です。"));
    // The middle is compared with one pixel of slack, because halving an odd width drops half a
    // pixel on either side.
    QVERIFY(qAbs(rateLine->x() + rateLine->width() / 2 - main.width() / 2) <= 1);
    for (const char* field : {"Text1", "Text2", "Text3"})
        QVERIFY(text(&main, field).isEmpty());
    // Focus must start in the price field, so that a user can type at once without clicking.
    QCOMPARE(QApplication::focusWidget(), control(&main, "Text1"));
    // Nothing but the main window at start: no pad, dialog, calculator or help window.
    QVERIFY(!Instance<NumberPad>::existing() && !Instance<TaxRateDialog>::existing() && !Instance<MiniCalculator>::existing());
    // The popup menus of the menu bar are top-level widgets in Qt even while closed, so they have
    // to be let through here.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(window == &main || qobject_cast<QMenu*>(window), qPrintable(window->metaObject()->className()));
    // The rounding's click rule stores it, once the window is on the screen.
    QTRY_COMPARE(SettingsStore().read(Key::Keisan, QStringLiteral("none")), QStringLiteral("Kirisute"));
}

void TestForm1::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "1050" << "1050";
    // The filter drops characters one by one and keeps the rest: from 1a.-2 b3 the digits 1, 2 and
    // 3 remain, in order.
    QTest::newRow("letters, point and minus dropped") << "1a.-2 b3" << "123";
    QTest::newRow("full-width digits dropped") << "１２3" << "3";
    QTest::newRow("lone zero cleared") << "0" << "";
    // Each zero typed into the empty field is cleared before the next key arrives, so 0007 ends as
    // 7 and not as 0007. In the row below, the zero follows a 1 and stays.
    QTest::newRow("leading zeros never stay") << "0007" << "7";
    QTest::newRow("zero after a digit") << "10" << "10";
}

void TestForm1::keyFilter()
{
    QFETCH(QString, typed);
    MainWindow& main = startMain();
    typeText(main.text1(), typed);
    // QTEST compares with the column of that name in the current row, so "shown" needs no QFETCH.
    QTEST(main.text1()->text(), "shown");
    const QString shown = main.text1()->text();
    QTest::keyClick(main.text1(), Qt::Key_Backspace); // control keys pass the filter
    // For the row with nothing shown, left(-1) returns the whole string, which is empty too, so
    // the comparison holds without a special case.
    QCOMPARE(main.text1()->text(), shown.left(shown.size() - 1));
}

void TestForm1::pastedAndComposedText()
{
    MainWindow& main = startMain();
    // Composed text from an input method does not go in.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("１２３"));
    // The commit string is sent straight to the widget, past the key events, so the key filter
    // alone would not stop it.
    QApplication::sendEvent(main.text1(), &composed);
    QVERIFY(main.text1()->text().isEmpty());
    // With this attribute off, Qt does not offer the field to an input method at all. The event
    // above tests the second barrier, for text that is delivered regardless.
    QVERIFY(!main.text1()->testAttribute(Qt::WA_InputMethodEnabled));

    // Pasted text goes in as it is: a pasted negative price computes.
    QApplication::clipboard()->setText(QStringLiteral("-10"));
    QTest::keyClick(main.text1(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(main.text1()->text(), QStringLiteral("-10"));
    // Half up is chosen because it settles the figures below: -10 × 1.05 = -10.5 becomes -10,
    // which leaves a tax of 0. Truncation would go down to -11.
    control<QRadioButton>(&main, "Option3")->click();
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(text(&main, "Text2"), "-" + Y + "10");
    QCOMPARE(text(&main, "Text3"), Y + "0");

    // A pasted lone zero is cleared by the change rule like a typed one.
    main.text1()->clear();
    QApplication::clipboard()->setText(QStringLiteral("0"));
    QTest::keyClick(main.text1(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(main.text1()->text().isEmpty());
}

void TestForm1::calculateEveryWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("button") << "button";
    QTest::newRow("Enter in the price field") << "enter";
    QTest::newRow("Enter on a focused option") << "enter-option";
    QTest::newRow("Ctrl+K in the price field") << "ctrl+k";
    QTest::newRow("menu item") << "menu";
}

void TestForm1::calculateEveryWay()
{
    QFETCH(QString, way);
    MainWindow& main = startMain();
    // All ways start from 1000 with the default options, so they must agree on 1000 × 1.05 = 1050
    // and a tax of 50.
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    if (way == QLatin1String("button")) {
        click(&main, "Command1");
    } else if (way == QLatin1String("enter")) {
        QTest::keyClick(main.text1(), Qt::Key_Return);
    } else if (way == QLatin1String("enter-option")) {
        auto* option = control<QRadioButton>(&main, "Option2");
        option->setFocus();
        // This is the Enter of the number block, a different key code from the Key_Return used in
        // the price field, so both are covered.
        QTest::keyClick(option, Qt::Key_Enter, Qt::KeypadModifier);
        // Option1 is still selected: focusing does not select.
    } else if (way == QLatin1String("ctrl+k")) {
        QTest::keyClick(main.text1(), Qt::Key_K, Qt::ControlModifier);
    } else {
        // Triggering the action stands for choosing the menu item, without opening the popup menu,
        // which would run its own event handling.
        toolkit::find<QAction>(&main, "keisan")->trigger();
    }
    QCOMPARE(main.text1()->text(), Y + "1,000");
    QCOMPARE(text(&main, "Text2"), Y + "1,050");
    QCOMPARE(text(&main, "Text3"), Y + "50");

    // Its own output computes again to the same fields.
    click(&main, "Command1");
    QCOMPARE(main.text1()->text(), Y + "1,000");
    QCOMPARE(text(&main, "Text2"), Y + "1,050");
}

void TestForm1::optionsDecideTheComputation_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("rounding");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    // Going back divides by the rate: 1080 / 1.08 = 1000, and the tax is the remaining 80. The
    // amount comes out whole, so a tiny floating-point error below 1000 would show here as ¥999
    // once truncated.
    QTest::newRow("1080 at 8% back, truncated") << "8" << "1080" << "Option2" << "Option4" << Y + "1,000" << Y + "80";
    // 108 × 1.08 = 116.64. Half up gives 117 with a tax of 9, and the next row truncates the same
    // amount to 116 with a tax of 8.
    QTest::newRow("108 at 8% on, half up") << "8" << "108" << "Option1" << "Option3" << Y + "117" << Y + "9";
    QTest::newRow("108 at 8% on, truncated") << "8" << "108" << "Option1" << "Option4" << Y + "116" << Y + "8";
    QTest::newRow("1100 at 10% back, truncated") << "10" << "1100" << "Option2" << "Option4" << Y + "1,000" << Y + "100";
    // An exact half: 10 × 1.05 = 10.5 goes up to 11, and the tax of 0.5 becomes 1.
    QTest::newRow("10 at 5% on, half up") << "5" << "10" << "Option1" << "Option3" << Y + "11" << Y + "1";
}

void TestForm1::optionsDecideTheComputation()
{
    QFETCH(QString, rate);
    QFETCH(QString, price);
    QFETCH(QString, direction);
    QFETCH(QString, rounding);
    // The rate is stored before the window starts, so the run also covers reading it from the
    // store.
    SettingsStore().save(Key::Zeiritsu, rate);
    MainWindow& main = startMain();
    // The options are clicked while the price is still empty, so the result checked below comes
    // from the Enter key and not from a recalculation by the click.
    QTest::mouseClick(control<QRadioButton>(&main, qPrintable(direction)), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(&main, qPrintable(rounding)), Qt::LeftButton);
    QTest::mouseClick(main.text1(), Qt::LeftButton);
    QTest::keyClicks(main.text1(), price);
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QTEST(text(&main, "Text2"), "text2");
    QTEST(text(&main, "Text3"), "text3");
}

void TestForm1::shortcutsWinOverTheLineEdit()
{
    MainWindow& main = startMain();
    QTest::keyClicks(main.text1(), QStringLiteral("12"));
    // The cursor goes to the front because the line edit's own Ctrl+K deletes from the cursor to
    // the end. At the end of the text it would delete nothing, and the test could not tell the two
    // apart.
    main.text1()->setCursorPosition(0);

    // Ctrl+Z opens the rate dialog, not the line edit's undo.
    bool dialogSeen = false;
    // The timer is set before the key press because the dialog runs while keyClick has not yet
    // returned. The callback fires inside the dialog's event loop, notes that it is visible and
    // closes it with Command4. Without it the test would hang there.
    QTimer::singleShot(0, [&] {
        TaxRateDialog* dialog = Instance<TaxRateDialog>::existing();
        dialogSeen = dialog && dialog->isVisible();
        if (dialog)
            click(dialog, "Command4");
    });
    QTest::keyClick(main.text1(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(dialogSeen);
    // Had the undo run as well, the typed 12 would be gone.
    QCOMPARE(main.text1()->text(), QStringLiteral("12"));
    QTRY_COMPARE(QApplication::activeWindow(), &main); // back from the dialog

    // Ctrl+K calculates instead of deleting to the end of the line.
    QTest::keyClick(main.text1(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(text(&main, "Text2"), Y + "12"); // 12 × 1.05 truncated

    // Ctrl+S opens the pad, Ctrl+J switches the amount memory, Ctrl+E ends.
    QTest::keyClick(main.text1(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(Instance<NumberPad>::existing() && Instance<NumberPad>::existing()->isVisible());
    // The pad may have taken the activation, and window shortcuts go to the active window. The
    // main window must be active again before the next key.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(main.text1(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("1"));
    QTest::keyClick(main.text1(), Qt::Key_E, Qt::ControlModifier);
    // Ending from the main window has to take the open pad along and store the window position,
    // which the two checks below cover.
    QVERIFY(!Instance<MainWindow>::existing());
    QVERIFY(!Instance<NumberPad>::existing());
    QVERIFY(!SettingsStore().read(Key::Tp).isEmpty());
}

void TestForm1::clicksOnTheFields()
{
    MainWindow& main = startMain();
    QTest::keyClicks(main.text1(), QStringLiteral("1234"));
    // A single click selects the whole price, which is why the keys that follow replace it instead
    // of adding to it.
    QTest::mouseClick(main.text1(), Qt::LeftButton);
    QCOMPARE(main.text1()->selectedText(), QStringLiteral("1234"));
    QTest::keyClicks(main.text1(), QStringLiteral("56")); // a new price replaces the old one
    QCOMPARE(main.text1()->text(), QStringLiteral("56"));
    click(&main, "Command1");
    auto* result = control<QLineEdit>(&main, "Text2");
    QTest::mouseClick(result, Qt::LeftButton);
    // The result can be selected for copying although it cannot be edited.
    QCOMPARE(result->selectedText(), result->text());
    QVERIFY(result->isReadOnly());
    QTest::mouseDClick(main.text1(), Qt::LeftButton);
    QVERIFY(main.text1()->text().isEmpty());
}

void TestForm1::directionLabelsAndPadPrompt()
{
    MainWindow& main = startMain();
    auto* label1 = control<QLabel>(&main, "Label1");
    auto* label3 = control<QLabel>(&main, "Label3");
    QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    QCOMPARE(label1->text(), QStringLiteral("税込価格"));
    QCOMPARE(label3->text(), QStringLiteral("税抜価格"));
    QCOMPARE(SettingsStore().read(Key::Henkan), QStringLiteral("Zeikomi"));
    QVERIFY(!Instance<NumberPad>::existing()); // the pad, still closed, takes its prompt when opened
    // existing() only looks, while get() creates the pad if there is none. The order matters: the
    // check above must come before this call.
    QCOMPARE(control<QLabel>(&Instance<NumberPad>::get(), "Label1")->text(), QStringLiteral("税込価格の入力"));

    // With the pad open, selecting by code runs the rule too.
    control<QRadioButton>(&main, "Option1")->setChecked(true);
    QCOMPARE(label1->text(), QStringLiteral("税抜価格"));
    QCOMPARE(label3->text(), QStringLiteral("税込価格"));
    QCOMPARE(control<QLabel>(Instance<NumberPad>::existing(), "Label1")->text(), QStringLiteral("税抜価格の入力"));
    QCOMPARE(SettingsStore().read(Key::Henkan), QStringLiteral("Zeinuki"));
}

void TestForm1::chosenOptionsRecalculate_data()
{
    QTest::addColumn<QString>("typed"); // then calculated; "!" empties the price field after
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("byKey"); // an arrow key from the selected option instead of a click
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    // 1000 / 1.05 = 952.38, truncated to 952. The tax is what is left of the price, 1000 - 952 =
    // 48. Truncating the tax by itself, 47.62, would give 47.
    QTest::newRow("direction turned back") << "1000" << "Option2" << false << Y + "952" << Y + "48";
    QTest::newRow("direction by arrow key") << "1000" << "Option2" << true << Y + "952" << Y + "48";
    // At the start 10 × 1.05 = 10.5 is truncated to 10. Choosing half up must turn it into 11 and
    // the tax into 1 without another press of the button.
    QTest::newRow("rounding to half up") << "10" << "Option3" << false << Y + "11" << Y + "1";
    QTest::newRow("rounding by arrow key") << "10" << "Option3" << true << Y + "11" << Y + "1";
    QTest::newRow("no price: results emptied") << "1000!" << "Option2" << false << "" << "";
}

void TestForm1::chosenOptionsRecalculate()
{
    QFETCH(QString, typed);
    QFETCH(QString, option);
    QFETCH(bool, byKey);
    MainWindow& main = startMain();
    // remove() changes the string it is called on, so it works on a copy. The "!" in typed is
    // needed again below.
    QTest::keyClicks(main.text1(), QString(typed).remove(QLatin1Char('!')));
    click(&main, "Command1");
    // This makes sure there are old results, so that the row expecting empty fields proves that
    // they were emptied and not that they never existed.
    QVERIFY(!text(&main, "Text2").isEmpty());
    if (typed.endsWith(QLatin1Char('!')))
        QTest::mouseDClick(main.text1(), Qt::LeftButton);
    auto* chosen = control<QRadioButton>(&main, option.toLatin1().constData());
    if (byKey) {
        // From the option selected at start, the arrow towards the other one.
        const char* from = option == QLatin1String("Option2") ? "Option1" : "Option4";
        auto* selected = control<QRadioButton>(&main, from);
        // Qt passes the selection on with an arrow key only when the focused radio button is
        // itself checked, so the start must be the option selected by default. The arrow also
        // depends on the layout: Option2 lies to the right of Option1, Option3 to the left of
        // Option4.
        selected->setFocus();
        QTest::keyClick(selected, option == QLatin1String("Option2") ? Qt::Key_Right : Qt::Key_Left);
        QVERIFY(chosen->isChecked());
    } else {
        QTest::mouseClick(chosen, Qt::LeftButton);
    }
    QTEST(text(&main, "Text2"), "text2");
    QTEST(text(&main, "Text3"), "text3");

    // Selected by code, as at startup: nothing is computed.
    QTest::keyClicks(main.text1(), QStringLiteral("2000"));
    control<QRadioButton>(&main, option == QLatin1String("Option2") ? "Option1" : "Option4")->setChecked(true);
    QTEST(text(&main, "Text2"), "text2");
}

void TestForm1::restartRestoresTheLastRun()
{
    {
        MainWindow& main = startMain();
        main.move(123, 45);
        QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
        QTest::mouseClick(control<QRadioButton>(&main, "Option3"), Qt::LeftButton);
        toolkit::find<QAction>(&main, "jidokin")->trigger();
        QCOMPARE(text(&main, "Text1"), Y + "0"); // nothing remembered yet
        // The ¥0 just loaded would otherwise stay in front of the typed digits.
        main.text1()->clear();
        // Going back with half up, 1050 / 1.05 = 1000 with a tax of 50. These are the amounts the
        // second start has to show.
        QTest::keyClicks(main.text1(), QStringLiteral("1050"));
        click(&main, "Command1");
        main.close(); // the close box
        QVERIFY(!Instance<MainWindow>::existing());
    }
    // A window handed to deleteLater is destroyed only by an event loop, and none runs at this
    // level. Sending the pending deletions by hand gets the old window out of the way before the
    // next one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsStore store;
    // Positions are stored in units of 1/15 pixel: 123 × 15 = 1845 and 45 × 15 = 675.
    QCOMPARE(store.read(Key::Lf), QStringLiteral("1845"));
    QCOMPARE(store.read(Key::Tp), QStringLiteral("675"));

    MainWindow& again = startMain();
    QCOMPARE(again.pos(), QPoint(123, 45));
    QVERIFY(control<QRadioButton>(&again, "Option2")->isChecked());
    QVERIFY(control<QRadioButton>(&again, "Option3")->isChecked());
    QCOMPARE(control<QLabel>(&again, "Label1")->text(), QStringLiteral("税込価格"));
    QVERIFY(toolkit::find<QAction>(&again, "jidokin")->isChecked());
    // Nothing is calculated after the restart, so the amounts come from the store, where the last
    // calculation put them while the memory was on.
    QCOMPARE(text(&again, "Text1"), Y + "1,050");
    QCOMPARE(text(&again, "Text2"), Y + "1,000");
    QCOMPARE(text(&again, "Text3"), Y + "50");
}

void TestForm1::startupSkipsWhatDoesNotConvert_data()
{
    QTest::addColumn<QByteArray>("file");
    // With -1 the test skips the position check altogether, so those rows say nothing about where
    // the window lands.
    QTest::addColumn<int>("top");  // pixels; -1: centred
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("rateLine");
    QTest::addColumn<QString>("text2"); // after calculating 10
    // 40000 is above 32767, the largest 16-bit integer, so the top falls to 0, while the left is
    // still read as 150 / 15 = 10. One bad value does not spoil its neighbour.
    QTest::newRow("top beyond a small integer") << QByteArray("[Setting]\nTp=40000\nLf=150\n") << 0 << 10
                                                << "現在の税率は、5%です。" << Y + "10";
    // Position keys that are present but unreadable give 0, unlike missing ones, which leave the
    // window centred. The text in Text1 to Text3 must not show either, as "yes" does not switch
    // the memory on.
    QTest::newRow("garbage in every key")
        << QByteArray("[Setting]\nTp=abc\nLf=1E+999\nHenkan=\xff\xfe\nKeisan=-1\nZeiritsu=@Rect(1 2 3 4)\n"
                      "Jidokin=yes\nText1=\x01\nText2=\"\nText3=,,,\n")
        << 0 << 0 << "現在の税率は、5%です。" << Y + "10";
    // The stored words are matched exactly: zeikomi differs from Zeikomi only in its first letter
    // and still counts as the default. Text1=1 is ignored because no flag switches the memory on.
    QTest::newRow("near misses of the stored words")
        << QByteArray("[Setting]\nHenkan=zeikomi\nKeisan=4SHA5NYU\nText1=1\n") << -1 << -1
        << "現在の税率は、5%です。" << Y + "10";
    // 1500.4 becomes 1500, and 1500 / 15 = 100. 2999.5 lies halfway and goes to the even 3000,
    // which is 200 pixels.
    QTest::newRow("position rounded half to even") << QByteArray("[Setting]\nTp=1500.4\nLf=2999.5\n") << 100
                                                   << 200 << "現在の税率は、5%です。" << Y + "10";
    QTest::newRow("rate kept as typed") << QByteArray("[Setting]\nZeiritsu=20\n") << -1 << -1
                                        << "現在の税率は、20%です。" << Y + "12";
    // The line shows the stored text, zero included, while the calculation takes its value: 10 ×
    // 1.08 = 10.8, truncated to 10.
    QTest::newRow("rate with a leading zero kept as typed") << QByteArray("[Setting]\nZeiritsu=08\n") << -1 << -1
                                                            << "現在の税率は、08%です。" << Y + "10";
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("unreadable binary file") << QByteArray("\x00\x01\x02\xff", 4) << -1 << -1
                                            << "現在の税率は、5%です。" << Y + "10";
}

void TestForm1::startupSkipsWhatDoesNotConvert()
{
    QFETCH(QByteArray, file);
    QFETCH(int, top);
    QFETCH(int, left);
    // The file must be in place before startMain, as these values are read at start-up.
    writeSettingsFile(file);
    MainWindow& main = startMain();
    if (top != -1) {
        QCOMPARE(main.pos().y(), top);
        QCOMPARE(main.pos().x(), left);
    }
    QTEST(control<QLabel>(&main, "Label8")->text(), "rateLine");
    // A direction or rounding other than the one that selects Option2 or Option3 means the
    // defaults; a flag that does not read as a number means no amount memory.
    QVERIFY(control<QRadioButton>(&main, "Option1")->isChecked());
    QVERIFY(control<QRadioButton>(&main, "Option4")->isChecked());
    QCOMPARE(control<QLabel>(&main, "Label1")->text(), QStringLiteral("税抜価格"));
    QVERIFY(!toolkit::find<QAction>(&main, "jidokin")->isChecked());
    for (const char* field : {"Text1", "Text2", "Text3"})
        QVERIFY(text(&main, field).isEmpty());
    // Whatever the file held, the window computes with what it shows: 10 at that rate, truncated.
    QTest::keyClicks(main.text1(), QStringLiteral("10"));
    click(&main, "Command1");
    QTEST(text(&main, "Text2"), "text2");
}

void TestForm1::amountMemoryOnAndOff()
{
    MainWindow& main = startMain();
    QAction* jidokin = toolkit::find<QAction>(&main, "jidokin");
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    click(&main, "Command1"); // memory off: nothing stored
    // The backslash form is the default for an amount that was never stored, so reading it back
    // shows that the calculation above wrote nothing.
    QCOMPARE(SettingsStore().read(Key::Text2), QStringLiteral("\\0"));

    jidokin->trigger(); // on: the stored default shows as zero yen
    QVERIFY(jidokin->isChecked());
    QCOMPARE(text(&main, "Text1"), Y + "0");
    QCOMPARE(text(&main, "Text3"), Y + "0");
    QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("1"));

    // Switching on has put ¥0 into the field, and the new price must not be added to it.
    main.text1()->clear();
    QTest::keyClicks(main.text1(), QStringLiteral("2000"));
    click(&main, "Command1");
    QCOMPARE(SettingsStore().read(Key::Text1), Y + "2,000");
    QCOMPARE(SettingsStore().read(Key::Text2), Y + "2,100");
    QCOMPARE(SettingsStore().read(Key::Text3), Y + "100");

    jidokin->trigger(); // off: the fields empty at once
    QVERIFY(!jidokin->isChecked());
    for (const char* field : {"Text1", "Text2", "Text3"})
        QVERIFY(text(&main, field).isEmpty());
    QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("0"));

    jidokin->trigger(); // on again: the last stored amounts
    // Switching off emptied the fields but left the stored amounts alone, so 2000 × 1.05 = 2100
    // comes back.
    QCOMPARE(text(&main, "Text2"), Y + "2,100");
}

void TestForm1::amountMemoryWithAHandEditedFlag()
{
    // The file is written as bytes, so the yen sign is turned into UTF-8 to be read back as the
    // same character.
    writeSettingsFile("[Setting]\nJidokin=on\nText1=" + Y.toUtf8() + "5\n");
    MainWindow& main = startMain();
    QAction* jidokin = toolkit::find<QAction>(&main, "jidokin");
    QVERIFY(!jidokin->isChecked()); // startup: not a number counts as off
    // The command must go by the state the window shows. The stored text "on" would otherwise
    // leave open which way to switch.
    jidokin->trigger();             // so the command switches it on
    QVERIFY(jidokin->isChecked());
    QCOMPARE(text(&main, "Text1"), Y + "5");
    QCOMPARE(SettingsStore().read(Key::Jidokin), QStringLiteral("1"));
}

void TestForm1::rateThatCannotComputeBeeps()
{
    SettingsStore().save(Key::Zeiritsu, QStringLiteral("five"));
    MainWindow& main = startMain();
    QTest::keyClick(main.text1(), Qt::Key_Return); // empty price: silently nothing
    QCOMPARE(beeps(), 0);
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(beeps(), 1);
    // The price gets its yen sign and separators only when a calculation succeeds, so after a
    // failure it stays as typed and can be corrected.
    QCOMPARE(main.text1()->text(), QStringLiteral("1000"));
    QVERIFY(text(&main, "Text2").isEmpty());
}

void TestForm1::optionThatCannotComputeEmptiesTheResults_data()
{
    QTest::addColumn<QString>("rate"); // stored after the first calculation, as another instance may
    QTest::addColumn<QString>("option");
    // At -100 the factor is 1 - 1 = 0, and going back would divide by it. The rounding row stays
    // in the other direction, where 1000 × 0 could be computed, yet it must fail too: the rate is
    // refused either way.
    QTest::newRow("rate -100, direction") << "-100" << "Option2";
    QTest::newRow("rate -100, rounding") << "-100" << "Option3";
    QTest::newRow("rate not a number, direction") << "five" << "Option2";
}

void TestForm1::optionThatCannotComputeEmptiesTheResults()
{
    // The old results do not stay beside an option they were not computed with.
    QFETCH(QString, rate);
    QFETCH(QString, option);
    MainWindow& main = startMain();
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(text(&main, "Text2"), Y + "1,050");
    // The window is not told of this change. The click below has to read the rate from the store
    // again, or it would compute with the old 5 %.
    SettingsStore().save(Key::Zeiritsu, rate);
    QTest::mouseClick(control<QRadioButton>(&main, option.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(control<QRadioButton>(&main, option.toLatin1().constData())->isChecked());
    QCOMPARE(beeps(), 1);
    // The price stays, so only the two results are emptied, and the option stays selected although
    // nothing could be computed.
    QCOMPARE(text(&main, "Text1"), Y + "1,000");
    QCOMPARE(text(&main, "Text2"), QString());
    QCOMPARE(text(&main, "Text3"), QString());
    // Even a rate that fails is shown, so the user can see what caused the beep.
    QCOMPARE(control<QLabel>(&main, "Label8")->text(), QStringLiteral("現在の税率は、") + rate + QStringLiteral("%です。"));
}

void TestForm1::rateLineFollowsTheStore()
{
    // Another instance stores a rate: the line shows it when the window is activated, and a
    // calculation shows the rate it used.
    MainWindow& main = startMain();
    auto* rateLine = control<QLabel>(&main, "Label8");
    SettingsStore().save(Key::Zeiritsu, QStringLiteral("8"));
    NumberPad& pad = Instance<NumberPad>::get();
    // The pad is here to take the activation away. Activating a window that is already active
    // would send no event, and the line would not be read again.
    pad.show();
    QApplication::setActiveWindow(&pad);
    QVERIFY(QTest::qWaitForWindowActive(&pad));
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(rateLine->text(), QStringLiteral("現在の税率は、8%です。"));
    // The new text may have another width, so the label must be centred again whenever it changes.
    QVERIFY(qAbs(rateLine->x() + rateLine->width() / 2 - main.client()->width() / 2) <= 1);

    // No window is activated between this line and the Enter key, so the new rate can reach the
    // line only through the calculation, 1000 × 1.10 = 1100.
    SettingsStore().save(Key::Zeiritsu, QStringLiteral("10"));
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(text(&main, "Text2"), Y + "1,100");
    QCOMPARE(rateLine->text(), QStringLiteral("現在の税率は、10%です。"));
}

void TestForm1::menusAsGiven()
{
    MainWindow& main = startMain();
    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
    } items[] = {
        {"keisan", "計算(&K)", "Ctrl+K"},         {"miniden", "新･ミニ電卓(&M)", "Ctrl+M"},
        {"sujinyu", "数字入力盤(&S)", "Ctrl+S"},  {"end", "終了(&E)", "Ctrl+E"},
        {"zeiritsu", "税率設定(&Z)", "Ctrl+Z"},   {"jidokin", "自動金額記憶をする(&J)", "Ctrl+J"},
        {"help", "トピックの検索(&H)", "F1"},     {"version", "バージョン情報(&A)", ""},
    };
    for (const auto& item : items) {
        QAction* action = toolkit::find<QAction>(&main, item.name);
        // A missing action ends the test here with its name, before the next line would use a null
        // pointer.
        QVERIFY2(action, item.name);
        QCOMPARE(action->text(), QString::fromUtf8(item.caption));
        // The portable form keeps the comparison independent of how the platform spells its keys.
        // The empty string for "version" means that it has no shortcut.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(item.shortcut));
        QVERIFY(action->isEnabled() && action->isVisible());
    }
    QStringList menus;
    for (QAction* menu : main.menuBar()->actions())
        menus << menu->text();
    // The list is compared as a whole, so the order of the menus and their number count as well.
    QCOMPARE(menus, (QStringList{"操作(&S)", "設定(&T)", "ヘルプ(&H)"}));
}

// A negative price whose yen are all zero once rounded half up, either way: every field shows ¥0,
// never -¥0. (Truncation takes a negative fraction to -¥1.)
void TestForm1::negativeZeroIsShownAsZero_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("rounding");
    QTest::newRow("-0 on, half up") << "-0" << "Option1" << "Option3";
    // -0.4 × 1.05 = -0.42, and half up takes it to zero. Rounding a small negative number can
    // leave a negative zero in floating point, whose sign must not reach the text.
    QTest::newRow("-0.4 on, half up") << "-0.4" << "Option1" << "Option3";
    // -0.3 / 1.05 is about -0.29, which also rounds to zero, this time through the division.
    QTest::newRow("-0.3 back, half up") << "-0.3" << "Option2" << "Option3";
    QTest::newRow("-0.00 back, half up") << "-0.00" << "Option2" << "Option3";
}

void TestForm1::negativeZeroIsShownAsZero()
{
    QFETCH(QString, price);
    QFETCH(QString, direction);
    QFETCH(QString, rounding);
    MainWindow& main = startMain();
    QTest::mouseClick(control<QRadioButton>(&main, qPrintable(direction)), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(&main, qPrintable(rounding)), Qt::LeftButton);
    // Pasted, as the keys type no minus sign.
    QApplication::clipboard()->setText(price);
    QTest::mouseClick(main.text1(), Qt::LeftButton);
    QTest::keyClick(main.text1(), Qt::Key_V, Qt::ControlModifier);
    // The rule that clears a lone zero must leave "-0" and "-0.00" alone, or there would be no
    // price to compute.
    QCOMPARE(main.text1()->text(), price);
    QTest::keyClick(main.text1(), Qt::Key_Return);
    // The price field is rounded and formatted along with the results, so -0.4 turns into ¥0 there
    // too.
    QCOMPARE(main.text1()->text(), Y + "0");
    QCOMPARE(text(&main, "Text2"), Y + "0");
    QCOMPARE(text(&main, "Text3"), Y + "0");
}

// The macro supplies main with a QApplication, which the widgets need. The moc file is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_mainwindow.moc"
