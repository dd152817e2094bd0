// The program at the keyboard, with the keys as the X11 platform delivers them: editing keys
// with their real texts (Delete comes with U+007F), a Tab walk over every window in its tab
// order, the rate slider by its keys, windows opened again while minimised or behind another,
// and a hand-edited direction that the options, labels and pad's prompt agree on.
#include "tests/FormTest.h"

#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/Help.h"

#include <QAction>
#include <QClipboard>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>

using toolkit::HelpWindow;
using toolkit::Instance;

// Drives the forms with simulated keys and clicks and checks focus, text, selection and window
// state afterwards. QTest pairs each test slot with the _data() slot of the same name and runs it
// once per row, with a store set up before and the windows closed after, so rows do not build on
// each other. Tests of a single form do their work in a lambda handed to inWindow(), and the
// others start the main window themselves. QVERIFY and QCOMPARE return only from the function or
// lambda they stand in, so code after inWindow() or directionAgrees() still runs when a check
// inside has failed.
class TestKeyboard : public FormTest {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() around every data row, not just once per test function. A
    // settings file that a row needs must therefore be written inside the test itself, after this.
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void editingKeys_data();
    void editingKeys();
    void tabWalk_data();
    void tabWalk();
    void rateSliderKeys_data();
    void rateSliderKeys();
    void rateSliderTakesTheFocusOnAClick();
    void openingAnOpenWindowAgain_data();
    void openingAnOpenWindowAgain();
    void handEditedDirection_data();
    void handEditedDirection();
    void arrowsInOptionGroups_data();
    void arrowsInOptionGroups();

private:
    static void press(QWidget* widget, const QString& key);
    static void pressAll(QWidget* widget, const QString& keys)
    {
        // Keys are parted by single blanks, so "Home Right Del Del" makes four separate clicks on
        // the same widget. No key name may contain a blank, which is why the table has "PageUp"
        // and not "Page Up".
        for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            press(widget, key);
    }
    // Whether options, field labels, field names and the pad's prompt tell one direction.
    static void directionAgrees(MainWindow& main);
};

// A key with the text X11 gives it: Delete U+007F, Backspace U+0008, Ctrl+letter its control
// character, the arrows, Home and End none. "Shift+" and "Ctrl+" may lead.
void TestKeyboard::press(QWidget* widget, const QString& key)
{
    Qt::KeyboardModifiers modifiers;
    QString name = key;
    // Prefixes are stripped in this order, Ctrl before Shift. "Ctrl+Shift+Home" would be
    // understood, while "Shift+Ctrl+Home" would keep its "Ctrl+" and match no name.
    for (auto [prefix, modifier] : {std::pair{"Ctrl+", Qt::ControlModifier}, std::pair{"Shift+", Qt::ShiftModifier}}) {
        if (name.startsWith(QLatin1String(prefix))) {
            modifiers |= modifier;
            name = name.mid(int(qstrlen(prefix)));
        }
    }
    // Key code and text for each name, built once and shared by all calls. An empty text is as
    // deliberate as a filled one: a field that inserts or filters by event text sees the
    // difference.
    static const QHash<QString, std::pair<Qt::Key, QString>> named = {
        {"Del", {Qt::Key_Delete, QString(QChar(0x7F))}}, {"BS", {Qt::Key_Backspace, QString(QChar(0x08))}},
        {"Home", {Qt::Key_Home, {}}},  {"End", {Qt::Key_End, {}}},
        {"Left", {Qt::Key_Left, {}}},  {"Right", {Qt::Key_Right, {}}},
        {"Up", {Qt::Key_Up, {}}},      {"Down", {Qt::Key_Down, {}}},
        {"PageUp", {Qt::Key_PageUp, {}}}, {"PageDown", {Qt::Key_PageDown, {}}},
    };
    Qt::Key code;
    QString text;
    if (named.contains(name)) {
        std::tie(code, text) = named.value(name);
    } else {
        // Whatever is not in the table must be one capital letter with Ctrl. A new named key
        // belongs in the table, since the arithmetic below only holds for A to Z.
        Q_ASSERT(name.size() == 1 && name[0].isUpper() && (modifiers & Qt::ControlModifier));
        code = Qt::Key(Qt::Key_A + (name[0].unicode() - 'A'));
        // Control characters count from U+0001: Ctrl+A gives 1, Ctrl+C gives 3 and Ctrl+V, the
        // 22nd letter, gives 22.
        text = QChar(name[0].unicode() - 'A' + 1);
    }
    // Sends press and release with the text passed in explicitly, where keyClick() would derive a
    // text from the key code by itself.
    QTest::sendKeyEvent(QTest::Click, widget, code, text, modifiers);
}

void TestKeyboard::editingKeys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed"); // into the field first
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("clipboard"); // empty: not looked at
    QTest::newRow("Form1 Home Delete") << "Form1" << "1234" << "Home Del" << "234" << "";
    // The caret starts before 1, Right puts it after the 1, and the two deletes take the 2 and the
    // 3, leaving 14.
    QTest::newRow("Form1 Delete in the middle") << "Form1" << "1234" << "Home Right Del Del" << "14" << "";
    QTest::newRow("Form1 Delete at the end") << "Form1" << "1234" << "End Del" << "1234" << "";
    QTest::newRow("Form1 Ctrl+A Delete") << "Form1" << "1234" << "Ctrl+A Del" << "" << "";
    // Deleting the 1 would leave a single 0; the row expects the field to be empty instead.
    QTest::newRow("Form1 Delete leaving a lone zero") << "Form1" << "10" << "Home Del" << "" << "";
    // Typing leaves the caret at the end. Left puts it between 3 and 4, Shift+Home selects 123,
    // and Del removes the selection, so 4 remains.
    QTest::newRow("Form1 Shift+Home Delete") << "Form1" << "1234" << "Left Shift+Home Del" << "4" << "";
    QTest::newRow("Form1 cut and paste twice") << "Form1" << "1234" << "Ctrl+A Ctrl+X Ctrl+V Ctrl+V" << "12341234"
                                               << "1234";
    QTest::newRow("Form1 Backspace") << "Form1" << "1234" << "Left BS" << "124" << "";
    QTest::newRow("Form9 Home Delete") << "Form9" << "12.5" << "Home Del" << "2.5" << "";
    // End and two Lefts put the caret between 2 and the point, so Del takes the point and 12.5
    // becomes 125.
    QTest::newRow("Form9 Delete the point") << "Form9" << "12.5" << "End Left Left Del" << "125" << "";
    QTest::newRow("Form9 Ctrl+A Delete") << "Form9" << "12.5" << "Ctrl+A Del" << "" << "";
    QTest::newRow("Form9 cut and paste") << "Form9" << "12" << "Ctrl+A Ctrl+X Ctrl+V" << "12" << "12";
    QTest::newRow("Form9 Backspace") << "Form9" << "12.5" << "Left BS" << "125" << "";
    QTest::newRow("Form3 Home Delete") << "Form3" << "12.5" << "Home Del" << "2.5" << "";
    QTest::newRow("Form3 Shift+Home Delete") << "Form3" << "123" << "Left Shift+Home Del" << "3" << "";
    QTest::newRow("Form3 Ctrl+A Delete") << "Form3" << "123" << "Ctrl+A Del" << "" << "";
    // End drops the selection that Ctrl+A made. Without it the paste would replace the 12 by
    // itself and show 12, not 1212.
    QTest::newRow("Form3 copy and paste") << "Form3" << "12" << "Ctrl+A Ctrl+C End Ctrl+V" << "1212" << "12";
    QTest::newRow("Form3 Backspace") << "Form3" << "123" << "BS" << "12" << "";
}

void TestKeyboard::editingKeys()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(QString, clipboard);
    // Several rows expect the same clipboard text, such as 12, so content left from an earlier row
    // could make a failed cut or copy look like a success.
    QApplication::clipboard()->clear();
    inWindow(window, [&](QWidget& form) {
        auto* field = control<toolkit::TextBox>(&form, "Text1");
        pressAll(field, QStringLiteral("Ctrl+A BS")); // the rate dialog opens on the stored rate
        typeText(field, typed);
        // Settles the starting text first, so that a mismatch further down is due to the keys of
        // the row and not to the typing.
        QCOMPARE(field->text(), typed);
        pressAll(field, keys);
        QTEST(field->text(), "shown");
        if (!clipboard.isEmpty())
            QCOMPARE(QApplication::clipboard()->text(), clipboard);
        // The slider counts tenths of a percent: 2.5 in the field must give 25, and 125 must give
        // 1250. An empty field has no number to compare and is passed over.
        if (window == QLatin1String("Form9") && !field->text().isEmpty()) // the slider follows
            QCOMPARE(control<QScrollBar>(&form, "HScroll1")->value(), qRound(field->text().toDouble() * 10));
    });
    // Covers all the keys sent above, so a Del at the end of the text, which has nothing to
    // delete, must pass without a beep or a message too.
    QCOMPARE(beeps(), 0);
    QVERIFY(messages().isEmpty());
}

void TestKeyboard::tabWalk_data()
{
    // Tab enters an option group at its selected option and leaves it at the next control; the
    // arrow keys move and select within the group (checked after the walk). Qt itself enters a
    // group at the option that last had the focus, at first the first one of the tab order.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("setup"); // "file:" settings, "memory": a number stored with M, "tab:" page
    QTest::addColumn<QStringList>("order"); // from the control the window opens on
    QStringList calculator{"Text1"};
    for (int i = 0; i <= 9; ++i)
        calculator << QStringLiteral("Command1(%1)").arg(i);
    for (int i = 2; i <= 10; ++i)
        calculator << QStringLiteral("Command%1").arg(i);
    // The copy is taken here because Command11 comes between Command10 and Command12: the two
    // lists share their beginning and part only at this point.
    QStringList withRecall = calculator;
    calculator << "Command12" << "Command13";
    withRecall << "Command11" << "Command12" << "Command13";
    // Only the selected option of each group appears, here Option1 and Option4. The next row
    // selects the other two through the settings and expects Option2 and Option3 in the same
    // places.
    QTest::newRow("Form1") << "Form1" << "" << QStringList{"Text1", "Command1", "Text2", "Text3", "Option1", "Option4"};
    QTest::newRow("Form1, the other options selected")
        << "Form1" << "file:Henkan=Zeikomi\nKeisan=4sha5nyu"
        << QStringList{"Text1", "Command1", "Text2", "Text3", "Option2", "Option3"};
    QTest::newRow("Form3, recall disabled") << "Form3" << "" << calculator;
    QTest::newRow("Form3, recall enabled") << "Form3" << "memory" << withRecall;
    // The order is not that of the indices: Command4 follows Command1(0), and Command1(1) comes
    // last.
    QTest::newRow("Form7") << "Form7" << ""
                           << QStringList{"Command1(0)", "Command4", "Command1(2)", "Command1(3)", "Command1(4)",
                                          "Command1(5)", "Command1(6)", "Command1(7)", "Command1(8)", "Command1(9)",
                                          "Command2", "Command3", "Command1(1)"};
    QTest::newRow("Form9") << "Form9" << ""
                           << QStringList{"Text1", "Command3", "Command4", "Command1(0)", "Command1(1)", "Command1(3)",
                                          "Command1(4)", "Command1(5)", "Command1(6)", "Command1(7)", "Command1(8)",
                                          "Command1(9)", "Command1(10)", "Command2", "Command5", "HScroll1",
                                          "Command6", "Command7"};
    // The viewer on each page, chosen on the page tabs: the tabs, the page's controls, the topic.
    QTest::newRow("help, contents") << "help" << "tab:0" << QStringList{"qt_tabwidget_tabbar", "contents", "topic"};
    // qt_tabwidget_tabbar is the object name Qt itself gives the tab bar of a QTabWidget.
    QTest::newRow("help, keywords") << "help" << "tab:1"
                                    << QStringList{"qt_tabwidget_tabbar", "indexFilter", "index", "topic"};
    // The QPushButton entry is a class name: the walk labels a control without an object name by
    // its class.
    QTest::newRow("help, search")
        << "help" << "tab:2" << QStringList{"qt_tabwidget_tabbar", "searchWords", "QPushButton", "results", "topic"};
}

void TestKeyboard::tabWalk()
{
    QFETCH(QString, window);
    QFETCH(QString, setup);
    QFETCH(QStringList, order);
    // Has to happen before inWindow() opens the form. mid(5) cuts off "file:", and the rest may
    // hold several settings lines separated by newlines.
    if (setup.startsWith(QLatin1String("file:")))
        writeSettingsFile("[Setting]\n" + setup.mid(5).toUtf8() + "\n");
    inWindow(window, [&](QWidget& form) {
        auto label = [](const QWidget* w) {
            return !w ? QStringLiteral("(none)")
                      : w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        };
        if (setup == QLatin1String("memory")) {
            typeText(control(&form, "Text1"), QStringLiteral("5"));
            click(&form, "Command10");
            // Puts the focus back on Text1, where the expected order begins, whatever the click on
            // Command10 did to it.
            QTest::mouseClick(control(&form, "Text1"), Qt::LeftButton);
        } else if (setup.startsWith(QLatin1String("tab:"))) {
            auto* tabs = form.findChild<QTabBar*>();
            QVERIFY(tabs);
            tabs->setFocus();
            // One Right for each page after the first: "tab:2" presses twice and "tab:0" not at
            // all. The comparison below confirms that the page was reached.
            for (int i = 0; i < setup.mid(4).toInt(); ++i)
                QTest::keyClick(tabs, Qt::Key_Right);
            QCOMPARE(tabs->currentIndex(), setup.mid(4).toInt());
        }
        // The walk starts wherever the focus is now, so the first name in the order also checks
        // which control the window opens on.
        QWidget* start = QApplication::focusWidget();
        QStringList walked{label(start)};
        QList<QWidget*> reached{start};
        // Ends the walk even if Tab gets caught in a loop that never returns to the start. With an
        // order of 6 names it gives up after 18 presses, and the list walked then shows the loop.
        for (int i = 0; i < 3 * order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            walked << label(QApplication::focusWidget());
            reached << QApplication::focusWidget();
        }
        // Must be noted now, because the arrow checks below move the focus away from where the
        // walk ended.
        const bool round = QApplication::focusWidget() == start;

        // Nothing a mouse can focus is left out, but the options the arrows of a group reach.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            // Widgets with a focus proxy are passed over because they hand the focus on to another
            // widget. An unselected option is excused here, and the arrow check below takes care
            // of it.
            const auto* option = qobject_cast<QRadioButton*>(w);
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) && !w->focusProxy() &&
                !(option && !option->isChecked()))
                QVERIFY2(reached.contains(w), qPrintable(label(w)));
        }

        // From the selected option of each group, the arrow towards the other reaches and selects it.
        QList<QRadioButton*> entered;
        for (QWidget* w : reached)
            if (auto* option = qobject_cast<QRadioButton*>(w); option && option->isChecked())
                entered << option;
        // The selected options were gathered beforehand because each pass changes a selection.
        // Each group is expected to have two options: with more, "other" would be merely the last
        // sibling found, which one arrow press need not reach.
        for (QRadioButton* option : entered) {
            QRadioButton* other = nullptr;
            for (auto* sibling : option->parentWidget()->findChildren<QRadioButton*>())
                if (sibling != option)
                    other = sibling;
            QVERIFY(other);
            option->setFocus();
            // The side is taken from the positions on screen, so the check works whether the first
            // or the second option of the pair is selected.
            QTest::keyClick(option, other->x() > option->x() ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget(), other);
            QVERIFY(other->isChecked());
        }

        // Compared last: a control that the walk missed has by then been reported by its own name.
        QCOMPARE(walked, order);
        QVERIFY(round); // and round to the first again
    });
}

void TestKeyboard::rateSliderKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    // From the stored 5 %, the slider at 50 tenths.
    QTest::newRow("Right: a tenth up") << "Right" << 51 << "5.1";
    // Positions are tenths of a percent, so 49 shows as 4.9. The rows fix the single step at 1,
    // the page step at 10 and the range at 0 to 5000.
    QTest::newRow("Left: a tenth down") << "Left" << 49 << "4.9";
    QTest::newRow("Up: a tenth up") << "Up" << 51 << "5.1";
    QTest::newRow("Down: a tenth down") << "Down" << 49 << "4.9";
    QTest::newRow("Page Up: a percent up") << "PageUp" << 60 << "6";
    QTest::newRow("Page Down: a percent down") << "PageDown" << 40 << "4";
    QTest::newRow("End: the top") << "End" << 5000 << "500";
    QTest::newRow("Home: zero") << "Home" << 0 << "0";
}

void TestKeyboard::rateSliderKeys()
{
    QFETCH(QString, key);
    inWindow(QStringLiteral("Form9"), [&](QWidget& dialog) {
        auto* slider = control<QScrollBar>(&dialog, "HScroll1");
        // All the positions in the rows are counted from 50, so any other start would make them
        // meaningless.
        QCOMPARE(slider->value(), 50);
        // Reaches the slider by Tab as a user would. By the order in tabWalk_data() it is 15
        // presses from Text1; the limit of 30 only keeps a slider that Tab never reaches from
        // hanging the test.
        for (int i = 0; i < 30 && QApplication::focusWidget() != slider; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), slider);
        press(slider, key);
        QTEST(slider->value(), "position");
        QTEST(text(&dialog, "Text1"), "shown");
        // The key must change the value and the text without the focus jumping to the field that
        // was updated.
        QCOMPARE(QApplication::focusWidget(), slider);
    });
    QVERIFY(messages().isEmpty());
}

void TestKeyboard::rateSliderTakesTheFocusOnAClick()
{
    inWindow(QStringLiteral("Form9"), [&](QWidget& dialog) {
        auto* slider = control<QScrollBar>(&dialog, "HScroll1");
        // The focus has to be elsewhere first, or the check after the click would prove nothing. A
        // QScrollBar takes no focus by default, so it depends on the policy set for this one.
        QCOMPARE(QApplication::focusWidget(), control(&dialog, "Text1"));
        // Without a position mouseClick() hits the middle of the widget, while the thumb, at 50 of
        // 5000, is close to the left end.
        QTest::mouseClick(slider, Qt::LeftButton); // on the track, right of the thumb: a large step
        QCOMPARE(QApplication::focusWidget(), slider);
        // How far a click on the track goes is left open. The checks that follow are relative to
        // the value reached: from 150, for instance, Page Up must give 160 and the text 16.
        const int clicked = slider->value();
        QVERIFY(clicked > 50);
        QCOMPARE(text(&dialog, "Text1"), QString::number(clicked / 10.0));
        press(slider, QStringLiteral("PageUp"));
        QCOMPARE(slider->value(), clicked + 10);
        QCOMPARE(text(&dialog, "Text1"), QString::number((clicked + 10) / 10.0));
    });
}

void TestKeyboard::openingAnOpenWindowAgain_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("byShortcut"); // else the menu item
    QTest::addColumn<QString>("state");   // "minimised" or "behind" the main window
    QTest::newRow("mini calculator minimised, Ctrl+M") << "miniden" << true << "minimised";
    QTest::newRow("mini calculator behind, menu") << "miniden" << false << "behind";
    QTest::newRow("pad minimised, menu") << "sujinyu" << false << "minimised";
    QTest::newRow("pad behind, Ctrl+S") << "sujinyu" << true << "behind";
}

void TestKeyboard::openingAnOpenWindowAgain()
{
    QFETCH(QString, action);
    QFETCH(bool, byShortcut);
    QFETCH(QString, state);
    MainWindow& main = startMain();
    const bool calculator = action == QLatin1String("miniden");
    // Used for the first opening and for the second, so both go the same way. The shortcut is sent
    // to a field of the main window, which is why that window must have the keyboard before the
    // second call.
    auto open = [&] {
        if (byShortcut)
            QTest::keyClick(main.text1(), calculator ? Qt::Key_M : Qt::Key_S, Qt::ControlModifier);
        else
            toolkit::find<QAction>(&main, qPrintable(action))->trigger();
        // The cast gives both branches a common type: pointers to two different form classes
        // cannot be mixed in one conditional expression.
        return calculator ? static_cast<toolkit::Form*>(Instance<MiniCalculator>::existing()) : Instance<NumberPad>::existing();
    };
    // The window that has the keyboard: QTest::qWaitForWindowActive() counts a tool window as
    // active whenever the main window it stands over is.
    auto hasTheKeyboard = [](QWidget* w) { return QGuiApplication::focusWindow() == w->windowHandle(); };
    toolkit::Form* window = open();
    QVERIFY(window && window->isVisible());
    QTRY_VERIFY(hasTheKeyboard(window));
    // focusWidget() of a window remembers its child with the focus even while the window is
    // inactive, so this can be compared after the window comes back.
    QWidget* focus = window->focusWidget();
    QVERIFY(focus);
    if (state == QLatin1String("minimised"))
        window->setWindowState(Qt::WindowMinimized);
    // Follows the minimising, so in both states the main window ends up in front with the
    // keyboard. The window system activates windows asynchronously, hence the wait below instead
    // of a plain check.
    main.raise();
    main.activateWindow();
    QTRY_VERIFY(hasTheKeyboard(&main));
    // Confirms the starting state: a minimised window must not have been restored by activating
    // the main window, nor one behind it minimised.
    QCOMPARE(window->isMinimized(), state == QLatin1String("minimised"));

    QCOMPARE(open(), window); // the same window, not a new one
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    QTRY_VERIFY(hasTheKeyboard(window));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->focusWidget(), focus);
    // Stricter than the line above: hasFocus() holds only if the widget really receives the keys,
    // not merely if its window remembers it.
    QVERIFY(focus->hasFocus());
}

void TestKeyboard::handEditedDirection_data()
{
    // The raw bytes written after "Henkan=". No row names the direction expected, because the test
    // asks only that all places showing it agree.
    QTest::addColumn<QByteArray>("henkan");
    QTest::newRow("garbage") << QByteArray("garbage");
    QTest::newRow("lower case") << QByteArray("zeikomi");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("trailing blank") << QByteArray("Zeikomi ");
    QTest::newRow("quoted trailing blank") << QByteArray("\"Zeikomi \"");
    QTest::newRow("Zeikomi") << QByteArray("Zeikomi");
    QTest::newRow("Zeinuki") << QByteArray("Zeinuki");
}

void TestKeyboard::directionAgrees(MainWindow& main)
{
    const bool zeinuki = control<QRadioButton>(&main, "Option1")->isChecked();
    // Exactly one of the two options must be selected; both or neither fails here, before the
    // labels are looked at.
    QVERIFY(zeinuki != control<QRadioButton>(&main, "Option2")->isChecked());
    const QString price = zeinuki ? QStringLiteral("税抜価格") : QStringLiteral("税込価格");
    const QString result = zeinuki ? QStringLiteral("税込価格") : QStringLiteral("税抜価格");
    QCOMPARE(control<QLabel>(&main, "Label1")->text(), price);
    QCOMPARE(control<QLabel>(&main, "Label3")->text(), result);
    QCOMPARE(main.text1()->accessibleName(), price);
    QCOMPARE(control(&main, "Text2")->accessibleName(), result);
    // The pad is optional: before it is opened this is skipped. With Option1 selected its prompt
    // must read 税抜価格の入力, the name of the input field plus a fixed ending.
    if (NumberPad* pad = Instance<NumberPad>::existing())
        QCOMPARE(control<QLabel>(pad, "Label1")->text(), price + QStringLiteral("の入力"));
}

void TestKeyboard::handEditedDirection()
{
    QFETCH(QByteArray, henkan);
    // Written before startMain(), so that the edited value is already there when the program
    // starts.
    writeSettingsFile("[Setting]\nHenkan=" + henkan + "\n");
    MainWindow& main = startMain();
    directionAgrees(main);
    QTest::keyClick(main.text1(), Qt::Key_S, Qt::ControlModifier); // the pad, opened after the start
    QVERIFY(Instance<NumberPad>::existing());
    directionAgrees(main);
    // The pad stays open during both rounds, so its prompt must follow a change of direction and
    // not only be right when it opens. Starting at Option1, the rounds choose Option2 and then
    // Option1 again.
    for (int i = 0; i < 2; ++i) { // then the other direction chosen, and back
        auto* other = control<QRadioButton>(&main, control<QRadioButton>(&main, "Option1")->isChecked() ? "Option2"
                                                                                                     : "Option1");
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(other->isChecked());
        directionAgrees(main);
    }
}

void TestKeyboard::arrowsInOptionGroups_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("to"); // focused and selected
    QTest::newRow("変換方法, Down") << "Form1" << "Option1" << "Down" << "Option2";
    QTest::newRow("変換方法, Down, then Up") << "Form1" << "Option1" << "Down Up" << "Option1";
    QTest::newRow("計算方法, Up") << "Form1" << "Option4" << "Up" << "Option3";
    // The first Up goes from Option4 to Option3 and the second must stay there: the arrows do not
    // wrap round to the other end.
    QTest::newRow("計算方法, Up past the first") << "Form1" << "Option4" << "Up Up" << "Option3";
    QTest::newRow("端数処理, Down twice") << "BillForm" << "Option3" << "Down Down" << "Option5";
    // Goes from Option3 to 4, back to 3 and to 4 again, mixing a vertical arrow with a horizontal
    // one in the same group.
    QTest::newRow("端数処理, Down, Up, Right") << "BillForm" << "Option3" << "Down Up Right" << "Option4";
    QTest::newRow("価格, Down") << "BillForm" << "Option1" << "Down" << "Option2";
}

// Up and Down move within an option group as Left and Right do, the group laid out in a row,
// and the option reached is chosen (a direction chosen so renames the main window's fields).
void TestKeyboard::arrowsInOptionGroups()
{
    QFETCH(QString, window);
    QFETCH(QString, from);
    QFETCH(QString, keys);
    QFETCH(QString, to);
    inWindow(window, [&](QWidget& form) {
        auto* start = control<QRadioButton>(&form, from.toLatin1().constData());
        // The "from" column must name the option selected when the window opens; the test does not
        // select it itself.
        QVERIFY(start->isChecked());
        start->setFocus(Qt::TabFocusReason);
        // The receiver is looked up again for each key, because every arrow that moves the
        // selection also moves the focus to another option.
        for (const QString& key : keys.split(QLatin1Char(' ')))
            press(QApplication::focusWidget(), key);
        auto* reached = control<QRadioButton>(&form, to.toLatin1().constData());
        QCOMPARE(QApplication::focusWidget(), reached);
        QVERIFY(reached->isChecked());
        // Form1 is the main window, so the cast is valid only behind this check; BillForm is a
        // different class and has to stay out.
        if (window == QLatin1String("Form1"))
            directionAgrees(static_cast<MainWindow&>(form));
    });
}

// Supplies main() with the QApplication that widgets need. The .moc file is included below because
// a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
