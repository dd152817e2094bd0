// Hostile input in every window: pasted texts of every kind and long random key sequences.
// Nothing may crash or hang, and every amount a window shows must be one its rules allow.
#include "tests/FormTest.h"

#include "core/NumberText.h"
#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"

#include <QAction>
#include <QClipboard>
#include <QScrollBar>

#include <random>

using toolkit::Instance;

namespace {

QStringList hostileTexts()
{
    // The array literal "1\0" "2" is split so that the escape ends at the zero; written as one
    // literal it would read \02. The explicit length of 3 keeps the NUL and the 2 after it in the
    // string.
    return {QString(10000, QLatin1Char('9')),
            QStringLiteral("1") + QString(400, QLatin1Char('0')),
            QString::fromUtf8("1\0" "2", 3),
            QStringLiteral("\u202E" "123\u202C"),
            QStringLiteral("\U0001F600" "5"),
            QStringLiteral("1E+308"),
            QStringLiteral("-1E+308"),
            QStringLiteral("1.7976931348623157E+308"),
            QStringLiteral("4.9E-324"),
            QStringLiteral("-0"),
            QStringLiteral("\\0"),
            QStringLiteral("\u00A5-5"),
            QStringLiteral("..."),
            QStringLiteral(" "),
            QString(40000, QLatin1Char('1')),
            QStringLiteral("1,000,000.5"),
            QStringLiteral("inf"),
            QStringLiteral("nan"),
            QStringLiteral("0x10"),
            QString(QChar(0xFFFF)) + QChar(0xD800)};
}

// One step of a random sequence. When text is set it is typed as a character and key and modifiers
// are ignored; when it is 0, key is pressed with modifiers.
struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    char text = 0;
};

// Keys that type, edit, move the focus, press buttons and paste.
std::vector<Press> typingKeys()
{
    std::vector<Press> keys;
    // Key_unknown only fills the field here, since press() types the character whenever text is
    // set.
    for (char c : std::string("0123456789.+-*/Dda ,E"))
        keys.push_back({Qt::Key_unknown, Qt::NoModifier, c});
    for (Qt::Key k : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Tab,
                      Qt::Key_Space, Qt::Key_Return, Qt::Key_PageUp, Qt::Key_PageDown})
        keys.push_back({k});
    // press() knows a paste by this key alone and puts a new hostile text on the clipboard first,
    // so Key_V must not be listed for anything else.
    keys.push_back({Qt::Key_V, Qt::ControlModifier});
    // Selecting everything lets the next key replace or delete the whole field, which single edits
    // would seldom do.
    keys.push_back({Qt::Key_A, Qt::ControlModifier});
    return keys;
}

// A shown amount is allowed when it is empty or whole yen in currency form, every digit
// written and grouped in threes.
bool allowedAmount(const QString& text)
{
    // An empty field passes, so a window may answer bad input by showing nothing.
    if (text.isEmpty())
        return true;
    // A negative exponent means digits after the decimal point, hence not whole yen. Refusing it
    // here also keeps the cast to an unsigned size below valid.
    const auto value = NumberText::readDecimal(text.toStdString());
    if (!value || value->exponent < 0)
        return false;
    // The digits are written out in full before comparing: digits "12" with exponent 3 become
    // "12000".
    const std::string digits = value->digits + std::string(static_cast<std::size_t>(value->exponent), '0');
    // The text must equal the currency form rebuilt from its own value, so a misplaced comma, a
    // stray sign or exponent notation fails even though the number can be read.
    return NumberText::currencyFromDigits(digits, value->negative) == text.toStdString();
}

} // namespace

// Each test starts from a fresh store and ends with its windows closed, so settings and windows
// left by one random run do not reach the next.
class TestHostile : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void pastedIntoTheMainWindow();
    void randomKeysOnTheMainWindowAndPad();
    void randomKeysOnTheCalculator();
    void randomKeysOnTheRateDialog();

private:
    // Sends one randomly chosen press to whatever has the focus. The generator belongs to the
    // caller and has a fixed seed, so the same run of keys comes back each time.
    void press(std::mt19937& random, const std::vector<Press>& keys)
    {
        const Press& p = keys[random() % keys.size()];
        if (p.key == Qt::Key_V)
            QApplication::clipboard()->setText(m_hostile[random() % m_hostile.size()]);
        // The target is looked up for every press, because the key before may have moved the focus
        // or closed the window that had it.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target)
            return;
        if (p.text)
            QTest::keyClicks(target, QString(QLatin1Char(p.text)));
        else
            QTest::keyClick(target, p.key, p.modifiers);
    }
    const QStringList m_hostile = hostileTexts();
};

// Pastes each of the 20 texts under each of the four options and three rates, 240 pastes in all,
// and checks both result fields after Return.
void TestHostile::pastedIntoTheMainWindow()
{
    MainWindow& main = startMain();
    for (const QString& rate : {QStringLiteral("5"), QStringLiteral("1E+300"), QStringLiteral("-100")}) {
        // The rate is saved while the main window is already open; 1E+300 and -100 lie far outside
        // the 0 to 500 that the rate dialog's test compares.
        SettingsStore().save(Key::Zeiritsu, rate);
        for (const QString& pasted : m_hostile) {
            for (const char* option : {"Option1", "Option2", "Option3", "Option4"}) {
                toolkit::find<QAbstractButton>(&main, option)->click();
                main.text1()->clear();
                QApplication::clipboard()->setText(pasted);
                // Pasting by keyboard instead of calling setText sends the text through the
                // field's own handling of input.
                QTest::keyClick(main.text1(), Qt::Key_V, Qt::ControlModifier);
                QTest::keyClick(main.text1(), Qt::Key_Return);
                // The message is cut to 40 and 60 characters, as a pasted text can be 40,000 long.
                QVERIFY2(allowedAmount(text(&main, "Text2")), qPrintable(pasted.left(40) + " → " + text(&main, "Text2").left(60)));
                QVERIFY2(allowedAmount(text(&main, "Text3")), qPrintable(pasted.left(40)));
            }
        }
    }
}

void TestHostile::randomKeysOnTheMainWindowAndPad()
{
    std::mt19937 random(11);
    MainWindow& main = startMain();
    std::vector<Press> keys = typingKeys();
    keys.push_back({Qt::Key_K, Qt::ControlModifier});
    keys.push_back({Qt::Key_J, Qt::ControlModifier});
    NumberPad& pad = Instance<NumberPad>::get();
    pad.show();
    const auto padKeys = toolkit::array(&pad, "Command1");
    for (int i = 0; i < 4000; ++i) {
        // About one step in five clicks the pad, and the others send a key to the main window.
        if (random() % 5 == 0) {
            // The pad's buttons, as a mouse would press them.
            const char* others[] = {"Command2", "Command3", "Command4"};
            // Two clicks in three go to the Command1 array, the rest to one of the three single
            // buttons.
            QPushButton* button = random() % 3 ? padKeys[random() % padKeys.size()].second
                                               : toolkit::find<QPushButton>(&pad, others[random() % 3]);
            button->click();
        } else {
            // The main window is made active again before each key, since the pad is open beside
            // it and could otherwise receive the keys.
            QApplication::setActiveWindow(&main);
            press(random, keys);
        }
        // The step number is enough to find a failure again, because the seed is fixed.
        QVERIFY2(allowedAmount(text(&main, "Text2")), qPrintable(QString::number(i)));
        QVERIFY2(allowedAmount(text(&main, "Text3")), qPrintable(QString::number(i)));
    }
}

void TestHostile::randomKeysOnTheCalculator()
{
    std::mt19937 random(12);
    startMain();
    const std::vector<Press> keys = typingKeys();
    // The texts "inf" and "nan" are refused separately, so the check does not depend on how
    // isNumber treats them.
    auto isShownNumber = [](const QString& t) {
        return t.isEmpty() || (NumberText::isNumber(t.toStdString()) && !t.contains(QLatin1String("inf"), Qt::CaseInsensitive) &&
                               !t.contains(QLatin1String("nan"), Qt::CaseInsensitive));
    };
    int openings = 0;
    for (int i = 0; i < 5000; ++i) {
        MiniCalculator* calc = Instance<MiniCalculator>::existing();
        // Opens the calculator when a key has closed it, and otherwise about once in 400 steps
        // sends Escape and triggers the action again.
        if (!calc || random() % 400 == 0) {
            if (calc)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : calc, Qt::Key_Escape);
            toolkit::find<QAction>(Instance<MainWindow>::existing(), "miniden")->trigger();
            calc = Instance<MiniCalculator>::existing();
            QApplication::setActiveWindow(calc);
            ++openings;
        }
        press(random, keys);
        // The pointer is fetched again because the key just sent may have closed the calculator;
        // then there is no label to read.
        if ((calc = Instance<MiniCalculator>::existing())) {
            const QString running = toolkit::find<QLabel>(calc, "Label1")->text();
            QVERIFY2(isShownNumber(running), qPrintable(running.left(60)));
        }
    }
    // More than one opening shows that the run also went through closing and reopening.
    QVERIFY(openings > 1);
}

void TestHostile::randomKeysOnTheRateDialog()
{
    std::mt19937 random(13);
    MainWindow& main = startMain();
    std::vector<Press> keys = typingKeys();
    keys.push_back({Qt::Key_Escape});
    int pressed = 0;
    while (pressed < 3000) {
        // The timer is set before the action is triggered, so that the lambda runs from the event
        // loop while the dialog is open. The press count grows only in here.
        QTimer::singleShot(0, [&] {
            // The QPointer turns null if a key destroys the dialog, which makes the checks after
            // each press possible.
            QPointer<TaxRateDialog> dialog = Instance<TaxRateDialog>::existing();
            QApplication::setActiveWindow(dialog);
            // One opening takes at most 600 presses, so reaching 3000 needs at least five. A press
            // that closes the dialog leaves by the break and is not counted.
            for (int i = 0; i < 600 && dialog && !dialog->isUnloaded(); ++i, ++pressed) {
                if (random() % 6 == 0) {
                    const auto buttons = toolkit::array(dialog, "Command1");
                    buttons[random() % buttons.size()].second->click();
                } else {
                    press(random, keys);
                }
                if (!dialog || dialog->isUnloaded())
                    break;
                const int position = toolkit::find<QScrollBar>(dialog, "HScroll1")->value();
                QVERIFY(position >= 0 && position <= 5000);
                // The scroll bar stands at ten times the rate: 8.5 belongs to position 85 and 500
                // to 5000. Text that is no number or lies outside 0 to 500 is not compared.
                const auto value = NumberText::toNumber(toolkit::find<QLineEdit>(dialog, "Text1")->text().toStdString());
                if (value && *value >= 0 && *value <= 500)
                    QCOMPARE(int(*NumberText::toSmallInt(*value * 10)), position);
            }
            if (dialog && !dialog->isUnloaded())
                dialog->unload();
        });
        toolkit::find<QAction>(&main, "zeiritsu")->trigger();
        QApplication::setActiveWindow(&main);
        // A failed QVERIFY inside the lambda returns only from the lambda, so the failure has to
        // be looked for here to end the test.
        if (QTest::currentTestFailed())
            return;
    }
    for (const auto& message : messages())
        QVERIFY(message.text == QStringLiteral("500%までしか計算できません。") ||
                message.text == QStringLiteral("数字を入力してください。"));
    // Whatever the dialog stored, the main window still calculates or beeps, never breaks.
    main.text1()->setText(QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QVERIFY(allowedAmount(text(&main, "Text2")));
}

// QTEST_MAIN creates the application object that the windows, the focus and the clipboard need.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
