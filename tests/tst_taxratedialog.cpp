// The tax rate dialog through the real window: the field and the slider in step, the two
// messages with their titles, storing exactly as typed, Cancel, Enter and Esc, the keypad, and
// the main window's results computed afresh at a confirmed rate.
#include "tests/FormTest.h"

#include "forms/TaxRateDialog.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QClipboard>
#include <QRadioButton>
#include <QScrollBar>

using toolkit::Instance;

// Drives the rate dialog as a user would, with clicks, keys and pastes, and checks its field, its
// slider, the stored rate and the main window behind it. The dialog is modal, so the call that
// opens it does not return until it closes. For that reason each case hands its steps to
// withDialog, which runs them from a timer inside the dialog's own event loop and makes sure that
// it closes. What was stored or recalculated is checked after withDialog returns. The slider
// counts in tenths of a percent, so 5 % is position 50.
class TestForm9 : public FormTest {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row, so no row sees a rate stored or a
    // window left by the one before.
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void opensModalOnTheStoredRate_data();
    void opensModalOnTheStoredRate();
    void fieldAndSliderInStep_data();
    void fieldAndSliderInStep();
    void sliderEnds();
    void okStoresTheTextAsTyped_data();
    void okStoresTheTextAsTyped();
    void typingReplacesTheOpenedRate_data();
    void typingReplacesTheOpenedRate();
    void okWithoutANumber_data();
    void okWithoutANumber();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void resultsFollowAConfirmedRate_data();
    void resultsFollowAConfirmedRate();
    void keypad();
    void pastedTextLeavesTheSlider_data();
    void pastedTextLeavesTheSlider();

private:
    // Opens the dialog from the main window's menu and runs `steps` on it while it is open;
    // closes it with Cancel if the steps left it open. Returns whether it was still open.
    bool withDialog(const std::function<void(TaxRateDialog&)>& steps, bool byShortcut = false);
    QScrollBar* slider(TaxRateDialog& d) { return control<QScrollBar>(&d, "HScroll1"); }
    toolkit::TextBox* field(TaxRateDialog& d) { return control<toolkit::TextBox>(&d, "Text1"); }
};

bool TestForm9::withDialog(const std::function<void(TaxRateDialog&)>& steps, bool byShortcut)
{
    // A main window that is already up is used again, so a case may start it first and enter a
    // price before opening the dialog.
    MainWindow& main = Instance<MainWindow>::existing() ? *Instance<MainWindow>::existing() : startMain();
    bool stillOpen = false;
    bool ran = false;
    // Queued before the dialog is opened, because opening it blocks. The timer fires once the
    // modal loop runs, while this function is still waiting below, so the captured locals are
    // alive.
    QTimer::singleShot(0, [&] {
        TaxRateDialog* dialog = Instance<TaxRateDialog>::existing();
        if (!dialog)
            return;
        ran = true;
        QApplication::setActiveWindow(dialog);
        if (!QTest::qWaitForWindowActive(dialog)) // keys would go elsewhere: the case cannot pass
            QTest::qFail("dialog not active", __FILE__, __LINE__);
        const QPointer<TaxRateDialog> guard(dialog); // the steps may unload and delete it
        // A QCOMPARE that fails in the steps returns from their lambda alone. The lines below
        // still run and close the dialog.
        steps(*dialog);
        stillOpen = guard && !guard->isUnloaded();
        // Without this the modal loop would go on and the trigger below would never return.
        if (stillOpen)
            click(guard, "Command4");
    });
    if (byShortcut)
        QTest::keyClick(main.text1(), Qt::Key_Z, Qt::ControlModifier);
    else
        toolkit::find<QAction>(&main, "zeiritsu")->trigger();
    if (!ran)
        QTest::qFail("the rate dialog never opened", __FILE__, __LINE__); // the case cannot pass
    // The cases go on to type into the main window, which needs to be the active one again.
    QApplication::setActiveWindow(&main);
    return stillOpen;
}

void TestForm9::opensModalOnTheStoredRate_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    QTest::newRow("empty store") << "" << "5" << 50;
    // 12.34 puts the slider at 123, and the opened field shows the slider's value, 12.3, not the
    // stored text.
    QTest::newRow("two decimals show as the slider's tenths") << "12.34" << "12.3" << 123;
    QTest::newRow("trailing point shows as the slider's value") << "5." << "5" << 50;
    // Text that is no number is shown as stored, with the slider at its lowest position.
    QTest::newRow("not a number") << "abc" << "abc" << 0;
}

void TestForm9::opensModalOnTheStoredRate()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(int, position);
    if (!stored.isEmpty())
        SettingsStore().save(Key::Zeiritsu, stored);
    startMain();
    withDialog(
        [&](TaxRateDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("税率設定"));
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            QCOMPARE(field(dialog)->text(), shown);
            QCOMPARE(slider(dialog)->value(), position);
            QCOMPARE(QApplication::focusWidget(), field(dialog));
            // The dialog is expected in the middle of the screen; the 60 leaves room for the
            // window system to shift it a little.
            QVERIFY(qAbs(dialog.outerLeft() - (TaxRateDialog::screenWidth() / 2 - dialog.outerWidth() / 2)) <= 60);
            QVERIFY(qAbs(dialog.outerTop() - (TaxRateDialog::screenHeight() / 2 - dialog.outerHeight() / 2)) <= 60);
        },
        true);
    QVERIFY(!Instance<TaxRateDialog>::existing()); // the show returned once it was unloaded
}

void TestForm9::fieldAndSliderInStep_data()
{
    QTest::addColumn<QString>("typed"); // into the emptied field
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("rangeMessage");
    // The text is typed key by key. 12.3 has already put the slider at 123, and 12.34 rounds to
    // 123 as well; the slider does not move, so nothing rewrites the field.
    QTest::newRow("more decimals than the slider stay") << "12.34" << "12.34" << 123 << false;
    // 12.35 is 123.5 tenths, a tie that goes to the even 124. The slider moves from 123 and writes
    // its own value, 12.4, over the typed text.
    QTest::newRow("half to even moves the slider") << "12.35" << "12.4" << 124 << false;
    QTest::newRow("trailing point stays") << "5." << "5." << 50 << false;
    // The 0 moves the slider to 0, then 08 moves it to 80, and that move rewrites the field as 8.
    QTest::newRow("typed 0 then 8 follows the slider") << "08" << "8" << 80 << false;
    // Here the 8 comes first and puts the slider at 80. With the 0 in front the value is the same,
    // so the slider stays and 08 is kept.
    QTest::newRow("leading zero put before 8 stays") << "8^0" << "08" << 80 << false;
    QTest::newRow("500 accepted") << "500" << "500" << 5000 << false;
    // A refused key empties the field but leaves the slider where the last accepted text put it:
    // 50 gave position 500. In the next row 500 had already given 5000.
    QTest::newRow("501 refused") << "501" << "" << 500 << true;
    QTest::newRow("500.5 refused") << "500.5" << "" << 5000 << true;
    // 1.25 is 12.5 tenths, a tie that goes to the even 12, where 1.2 had already put the slider.
    // The field therefore keeps its second decimal.
    QTest::newRow("letters and a second point dropped") << "1a.2.5" << "1.25" << 12 << false;
    QTest::newRow("lone point leaves the slider") << "." << "." << 50 << false;
}

void TestForm9::fieldAndSliderInStep()
{
    QFETCH(QString, typed);
    startMain();
    withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2"); // AC: an empty field moves nothing
        QCOMPARE(slider(dialog)->value(), 50);
        typeText(field(dialog), typed);
        QTEST(field(dialog)->text(), "shown");
        QTEST(slider(dialog)->value(), "position");
        QFETCH(bool, rangeMessage);
        QCOMPARE(messages().size(), rangeMessage ? 1 : 0);
        if (rangeMessage) {
            QCOMPARE(messages()[0].text, QStringLiteral("500%までしか計算できません。"));
            QCOMPARE(messages()[0].style, 48);
            QCOMPARE(messages()[0].title, QStringLiteral("エラー"));
        }
    });
}

void TestForm9::sliderEnds()
{
    startMain();
    withDialog([&](TaxRateDialog& dialog) {
        slider(dialog)->setFocus();
        QTest::keyClick(slider(dialog), Qt::Key_End);
        // The top position, 5000 tenths, is the limit itself. It is written without decimals and
        // brings no range message, as the last check confirms.
        QCOMPARE(field(dialog)->text(), QStringLiteral("500"));
        QTest::keyClick(slider(dialog), Qt::Key_Home);
        QCOMPARE(field(dialog)->text(), QStringLiteral("0"));
        QTest::keyClick(slider(dialog), Qt::Key_PageUp); // the large step: a percent
        QCOMPARE(field(dialog)->text(), QStringLiteral("1"));
        QVERIFY(messages().isEmpty());
    });
}

void TestForm9::okStoresTheTextAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // "click", "enter" or "alt+o"
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text2"); // 1000 pre-tax, truncated, at the new rate
    QTest::newRow("8 by OK") << "8" << "click" << "8" << QStringLiteral("\u00A5" "1,080");
    QTest::newRow("5. by Enter") << "5." << "enter" << "5." << QStringLiteral("\u00A5" "1,050");
    // Storing 08 shows that OK takes the field's text and not the slider's value, which would be
    // written as 8.
    QTest::newRow("08 by Alt+O") << "8^0" << "alt+o" << "08" << QStringLiteral("\u00A5" "1,080");
    // 1000 * 112.34 / 100 = 1123.4 is cut to 1,123. The slider's 12.3 would give the same amount,
    // so it is the stored text that tells the two apart.
    QTest::newRow("12.34 by Enter") << "12.34" << "enter" << "12.34" << QStringLiteral("\u00A5" "1,123");
}

void TestForm9::okStoresTheTextAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    MainWindow& main = startMain();
    const bool stillOpen = withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2");
        typeText(field(dialog), typed);
        if (how == QLatin1String("click"))
            click(&dialog, "Command3");
        else if (how == QLatin1String("enter"))
            QTest::keyClick(field(dialog), Qt::Key_Return);
        else {
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
            // An access key presses its button after a moment; the dialog is gone after it.
            QTRY_VERIFY(!Instance<TaxRateDialog>::existing());
        }
    });
    // False means that the dialog closed by OK, Enter or Alt+O, and that withDialog did not have
    // to press Cancel.
    QVERIFY(!stillOpen);
    QFETCH(QString, stored);
    QCOMPARE(SettingsStore().read(Key::Zeiritsu), stored);
    auto* rateLine = control<QLabel>(&main, "Label8");
    // The rate line repeats the stored text as it is, so 5. shows its point and 08 its zero.
    QCOMPARE(rateLine->text(), QStringLiteral("現在の税率は、") + stored + QStringLiteral("%です。"));
    // One pixel is allowed because both halves are integer divisions.
    QVERIFY(qAbs(rateLine->x() + rateLine->width() / 2 - main.width() / 2) <= 1);
    QVERIFY(text(&main, "Text2").isEmpty()); // nothing recalculated
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return); // the next calculation uses it
    QTEST(text(&main, "Text2"), "text2");
}

void TestForm9::typingReplacesTheOpenedRate_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("first run's 5, then 8") << QByteArray() << "8" << "8";
    // The field opens with 12.3 selected, so the first key typed replaces all of it and nothing of
    // the old rate reaches the store.
    QTest::newRow("12.34 opened as 12.3, then 10.5") << QByteArray("[Setting]\nZeiritsu=12.34\n") << "10.5" << "10.5";
}

void TestForm9::typingReplacesTheOpenedRate()
{
    // The dialog opens with the rate selected: what is typed replaces it (it used to give 58).
    QFETCH(QByteArray, settings);
    QFETCH(QString, typed);
    if (!settings.isEmpty())
        writeSettingsFile(settings);
    // No main window has been started yet; withDialog starts it, after the settings file is in
    // place.
    withDialog([&](TaxRateDialog& dialog) {
        QCOMPARE(field(dialog)->selectedText(), field(dialog)->text());
        typeText(field(dialog), typed);
        QTest::keyClick(field(dialog), Qt::Key_Return);
    });
    QTEST(SettingsStore().read(Key::Zeiritsu), "stored");
}

void TestForm9::okWithoutANumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("lone point") << ".";
}

void TestForm9::okWithoutANumber()
{
    QFETCH(QString, typed);
    startMain();
    const bool stillOpen = withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2");
        typeText(field(dialog), typed);
        click(&dialog, "Command3");
    });
    // OK has to leave the dialog open after the message. withDialog then closes it with Cancel.
    QVERIFY(stillOpen);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].text, QStringLiteral("数字を入力してください。"));
    QCOMPARE(messages()[0].style, 48);
    QCOMPARE(messages()[0].title, QStringLiteral("ｴﾗｰ")); // half-width, unlike the range message
    // The fallback "none" comes back when no rate is stored. A plain read could not tell an
    // untouched store from one holding the default rate.
    QCOMPARE(SettingsStore().read(Key::Zeiritsu, QStringLiteral("none")), QStringLiteral("none"));
}

void TestForm9::cancelStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "click";
    QTest::newRow("Esc in the field") << "esc";
    QTest::newRow("Esc on the OK button") << "esc-on-ok";
    QTest::newRow("Enter on the Cancel button") << "enter-on-cancel";
    QTest::newRow("close box") << "close";
}

void TestForm9::cancelStoresNothing()
{
    QFETCH(QString, how);
    MainWindow& main = startMain();
    const bool stillOpen = withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2");
        // 8 differs from the default 5, so a way out that stored it by mistake would show up in
        // both checks at the end.
        typeText(field(dialog), QStringLiteral("8"));
        if (how == QLatin1String("click")) {
            click(&dialog, "Command4");
        } else if (how == QLatin1String("esc")) {
            QTest::keyClick(field(dialog), Qt::Key_Escape);
        } else if (how == QLatin1String("esc-on-ok")) {
            control(&dialog, "Command3")->setFocus();
            QTest::keyClick(control(&dialog, "Command3"), Qt::Key_Escape);
        } else if (how == QLatin1String("enter-on-cancel")) {
            control(&dialog, "Command4")->setFocus();
            // Enter in the field confirms, but with the focus on Cancel it has to press Cancel.
            QTest::keyClick(control(&dialog, "Command4"), Qt::Key_Return);
        } else {
            dialog.close();
        }
    });
    QVERIFY(!stillOpen);
    QCOMPARE(SettingsStore().read(Key::Zeiritsu, QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(control<QLabel>(&main, "Label8")->text(), QStringLiteral("現在の税率は、5%です。"));
}

void TestForm9::keypad()
{
    startMain();
    withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2");
        // The index of a digit key is not its caption: 6, 3 and 10 enter 1, 0 and 9.
        for (int i : {6, 3, 10}) // captions 1 0 9
            click(&dialog, "Command1", i);
        QCOMPARE(field(dialog)->text(), QStringLiteral("109"));
        // 109 % is 1090 tenths; keypad clicks move the slider just as typing does.
        QCOMPARE(slider(dialog)->value(), 1090);
        click(&dialog, "Command6");
        click(&dialog, "Command1", 8); // 5
        QCOMPARE(field(dialog)->text(), QStringLiteral("109.5"));
        click(&dialog, "Command6"); // a second point beeps
        QCOMPARE(beeps(), 1);
        QCOMPARE(field(dialog)->text(), QStringLiteral("109.5"));
        click(&dialog, "Command5");
        QCOMPARE(field(dialog)->text(), QStringLiteral("109")); // 109. moved the slider back
        click(&dialog, "Command7"); // the standard rate
        QCOMPARE(field(dialog)->text(), QStringLiteral("5"));
        QCOMPARE(slider(dialog)->value(), 50);
        // The first backspace takes the 5 and is silent, the second finds the field empty. With
        // the beep of the second point that makes two.
        click(&dialog, "Command5");
        click(&dialog, "Command5"); // backspace on the empty field beeps
        QCOMPARE(beeps(), 2);
        QVERIFY(field(dialog)->text().isEmpty());
        QVERIFY(toolkit::array(&dialog, "Command1").size() == 10);
        // Ten buttons and a gap in the numbering: a loop over 0 to 9 would miss one button and ask
        // for one that does not exist.
        QVERIFY(!toolkit::find<QPushButton>(&dialog, "Command1", 2)); // index 2 is not used
    });
}

void TestForm9::pastedTextLeavesTheSlider_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("letters") << "abc";
    // The value is a number, but its tenths are far outside what an int position can hold, so the
    // slider must be left alone.
    QTest::newRow("tenths beyond the slider") << "-1E+300";
    QTest::newRow("negative") << "-1";
    // The length is given because the text holds a NUL, where a plain C string would end: one byte
    // for the digit, one for the NUL and four for the emoji.
    QTest::newRow("NUL and emoji") << QString::fromUtf8("1\0" "\xF0\x9F\x98\x80", 6);
}

void TestForm9::pastedTextLeavesTheSlider()
{
    QFETCH(QString, pasted);
    startMain();
    withDialog([&](TaxRateDialog& dialog) {
        click(&dialog, "Command2");
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(field(dialog), Qt::Key_V, Qt::ControlModifier);
        // Letters are dropped when typed, but a paste goes in whole, and what the slider cannot
        // follow leaves it at 50 without a message.
        QCOMPARE(field(dialog)->text(), pasted);
        QCOMPARE(slider(dialog)->value(), 50);
        QVERIFY(messages().isEmpty());
        click(&dialog, "Command5"); // backspace takes a whole character
        // The emoji is two QChars. Cutting a single one would leave half a surrogate pair in the
        // field.
        QCOMPARE(field(dialog)->text(), toolkit::withoutLastCharacter(pasted));
    });
}

void TestForm9::resultsFollowAConfirmedRate_data()
{
    QTest::addColumn<QString>("direction"); // the option chosen before
    QTest::addColumn<QString>("typed");     // the rate confirmed; empty: Cancel
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    QTest::newRow("5 % to 10 %") << "Option1" << "10" << "¥1,100" << "¥100";
    // 1000 * 100 / 108 = 925.9... is cut to 925, so the tax is 1000 - 925 = 75.
    QTest::newRow("back from tax-included, 8 %") << "Option2" << "8" << "¥925" << "¥75";
    // Confirming an unchanged rate still counts: the amounts stay the same, but one more
    // announcement is expected.
    QTest::newRow("the same rate again") << "Option1" << "5" << "¥1,050" << "¥50";
    QTest::newRow("Cancel") << "Option1" << "" << "¥1,050" << "¥50";
}

// The results on the screen belong to the rate line beside them: a confirmed rate computes them
// afresh and tells a screen reader, as another direction or rounding does.
void TestForm9::resultsFollowAConfirmedRate()
{
    QFETCH(QString, direction);
    QFETCH(QString, typed);
    MainWindow& main = startMain();
    QTest::mouseClick(control<QRadioButton>(&main, direction.toLatin1().constData()), Qt::LeftButton);
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    // The first calculation may have been announced already, so the checks below count from here.
    const qsizetype heard = announced().size();
    withDialog([&](TaxRateDialog& dialog) {
        if (typed.isEmpty())
            return; // closed with Cancel
        // The opened rate is selected, so typing replaces it and the field need not be cleared
        // first.
        typeText(field(dialog), typed);
        QTest::keyClick(field(dialog), Qt::Key_Return);
    });
    QTEST(text(&main, "Text2"), "text2");
    QTEST(text(&main, "Text3"), "text3");
    // The price field already shows the currency form when the new rate is confirmed, and must
    // come through the second calculation unchanged.
    QCOMPARE(text(&main, "Text1"), QStringLiteral("¥1,000"));
    QCOMPARE(control<QLabel>(&main, "Label8")->text(),
             QStringLiteral("現在の税率は、%1%です。").arg(typed.isEmpty() ? QStringLiteral("5") : typed));
    if (typed.isEmpty()) {
        // Cancel leaves the results alone, so a screen reader must hear nothing new.
        QCOMPARE(announced().size(), heard);
        return;
    }
    // Exactly one more: the converted price and the tax are told in a single message, not field by
    // field.
    QCOMPARE(announced().size(), heard + 1);
    QFETCH(QString, text2);
    QFETCH(QString, text3);
    // The name of the converted price depends on the direction: tax-included for Option1, pre-tax
    // for Option2.
    QCOMPARE(announced().last().second, QStringLiteral("%1 %2、税金 %3")
                                            .arg(direction == QLatin1String("Option1") ? QStringLiteral("税込価格")
                                                                                       : QStringLiteral("税抜価格"),
                                                 text2, text3));
}

// Widgets, focus and the clipboard need a QApplication, which this main creates.
QTEST_MAIN(TestForm9)
#include "tst_taxratedialog.moc"
