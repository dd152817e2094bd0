// The windows as a screen reader reads them, through Qt's accessibility interfaces in this
// process: every control's role, name and description, labels read as their captions and
// following them, the rate slider in percent, the window roles, warnings as alerts and the
// version box as a dialog, the text fields' word, sentence and line pieces, and what the
// reader is told to speak (the events an assistive technology receives): the results after a
// calculation, the pad's digits, the number of search results.
#include "tests/FormTest.h"

#include "documents/DocumentDialog.h"
#include "documents/IssuerDialog.h"
#include "forms/BillForm.h"
#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/Help.h"

#include "toolkit/Accessible.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using toolkit::HelpWindow;
using toolkit::Instance;

namespace {

// One control as a screen reader should meet it; an empty object is the window itself.
struct Node {
    // Passed as it is to inWindow(), which hands the test the window of that name.
    const char* window;
    // The Qt object name that findChild() looks up. Numbered controls carry their index in it, as
    // Command1(4), and that index is a position in the window, not the digit on the key.
    const char* object;
    QAccessible::Role role;
    // UTF-8 text, decoded with fromUtf8() when the row is built and compared whole, so a changed
    // caption fails its row.
    const char* name;
};

constexpr QAccessible::Role kLabel = QAccessible::StaticText;
constexpr QAccessible::Role kText = QAccessible::EditableText;
constexpr QAccessible::Role kButton = QAccessible::PushButton;

// Each entry becomes one row of everyControl(), tagged with its window and object, so a pair
// listed twice would give two rows that cannot be told apart. Button names are expected with their
// bracketed letter, as 計算(K), whereas comboNamedAndReadByItsChoice() expects the label 種類(&K) to
// name its field 種類 without it.
const Node kNodes[] = {
    {"Form1", "", QAccessible::Window, "Kalvena"},
    {"Form1", "Label1", kLabel, "税抜価格"},
    {"Form1", "Text1", kText, "税抜価格"},
    {"Form1", "Command1", kButton, "計算(K)"},
    {"Form1", "Label3", kLabel, "税込価格"},
    {"Form1", "Text2", kText, "税込価格"},
    {"Form1", "Label6", kLabel, "税金"},
    {"Form1", "Text3", kText, "税金"},
    {"Form1", "Frame1", QAccessible::Grouping, "変換方法"},
    {"Form1", "Option1", QAccessible::RadioButton, "税抜→税込"},
    {"Form1", "Option2", QAccessible::RadioButton, "税込→税抜"},
    {"Form1", "Frame2", QAccessible::Grouping, "計算方法"},
    {"Form1", "Option3", QAccessible::RadioButton, "四捨五入"},
    {"Form1", "Option4", QAccessible::RadioButton, "切り捨て"},
    {"Form1", "Label8", kLabel, "現在の税率は、5%です。"},

    // Read after 7 and +: the running value is 7.
    {"Form3", "", QAccessible::Window, "新･ミニ電卓"},
    {"Form3", "Text1", kText, "入力"},
    {"Form3", "Command1(0)", kButton, "0"}, {"Form3", "Command1(1)", kButton, "1"},
    {"Form3", "Command1(2)", kButton, "2"}, {"Form3", "Command1(3)", kButton, "3"},
    {"Form3", "Command1(4)", kButton, "4"}, {"Form3", "Command1(5)", kButton, "5"},
    {"Form3", "Command1(6)", kButton, "6"}, {"Form3", "Command1(7)", kButton, "7"},
    {"Form3", "Command1(8)", kButton, "8"}, {"Form3", "Command1(9)", kButton, "9"},
    {"Form3", "Command2", kButton, "＋"},
    {"Form3", "Command3", kButton, "－"},
    {"Form3", "Command4", kButton, "×"},
    {"Form3", "Command5", kButton, "÷"},
    {"Form3", "Command6", kButton, "．"},
    {"Form3", "Command7", kButton, "＝"},
    {"Form3", "Command8", kButton, "AC"},
    {"Form3", "Command9", kButton, "←"},
    {"Form3", "Command10", kButton, "M"},
    {"Form3", "Command11", kButton, "C"},
    {"Form3", "Command12", kButton, "コピー(C)"},
    {"Form3", "Command13", kButton, "閉じる(E)"},
    {"Form3", "Label2", kLabel, "直前値："},
    {"Form3", "Label1", kLabel, "7"},

    {"BillForm", "", QAccessible::Window, "明細計算"},
    {"BillForm", "Grid1", QAccessible::Table, "明細"},

    {"Form7", "", QAccessible::Window, "数字入力盤"},
    {"Form7", "Label1", kLabel, "税抜価格の入力"},
    {"Form7", "Command1(0)", kButton, "7"}, {"Form7", "Command1(8)", kButton, "8"},
    {"Form7", "Command1(1)", kButton, "9"}, {"Form7", "Command1(7)", kButton, "4"},
    {"Form7", "Command1(6)", kButton, "5"}, {"Form7", "Command1(5)", kButton, "6"},
    {"Form7", "Command1(4)", kButton, "1"}, {"Form7", "Command1(3)", kButton, "2"},
    {"Form7", "Command1(2)", kButton, "3"}, {"Form7", "Command1(9)", kButton, "0"},
    {"Form7", "Command3", kButton, "AC"},
    {"Form7", "Command2", kButton, "←"},
    {"Form7", "Command4", kButton, "計算(K)"},

    {"Form9", "", QAccessible::Dialog, "税率設定"},
    {"Form9", "Command1(0)", kButton, "7"}, {"Form9", "Command1(1)", kButton, "8"},
    {"Form9", "Command1(10)", kButton, "9"}, {"Form9", "Command1(9)", kButton, "4"},
    {"Form9", "Command1(8)", kButton, "5"}, {"Form9", "Command1(7)", kButton, "6"},
    {"Form9", "Command1(6)", kButton, "1"}, {"Form9", "Command1(5)", kButton, "2"},
    {"Form9", "Command1(4)", kButton, "3"}, {"Form9", "Command1(3)", kButton, "0"},
    {"Form9", "Command6", kButton, "."},
    {"Form9", "Command2", kButton, "AC"},
    {"Form9", "Command5", kButton, "←"},
    {"Form9", "Command7", kButton, "標準"},
    {"Form9", "HScroll1", QAccessible::Slider, "税率"},
    {"Form9", "Text1", kText, "税率"},
    {"Form9", "Label1", kLabel, "％"},
    {"Form9", "Command3", kButton, "OK(O)"},
    {"Form9", "Command4", kButton, "キャンセル(C)"},

    {"help", "", QAccessible::Window, "Kalvena ヘルプ"},
    {"help", "contents", QAccessible::List, "目次"},
    {"help", "indexFilter", kText, "キーワード"},
    {"help", "index", QAccessible::List, "キーワードの一覧"},
    {"help", "searchWords", kText, "検索する語句"},
    {"help", "results", QAccessible::List, "検索結果"},
    {"help", "topic", kText, "トピック"}, // read-only, with a caret
};

// The symbol keys, as a screen reader describes them after their bare caption.
const struct {
    const char* window;
    const char* object;
    // Compared with the interface's Description, apart from the Name in kNodes: the key ＋ has the
    // name ＋ and the description 足す.
    const char* description;
} kDescriptions[] = {
    {"Form3", "Command2", "足す"},           {"Form3", "Command3", "引く"},
    {"Form3", "Command4", "掛ける"},         {"Form3", "Command5", "割る"},
    {"Form3", "Command6", "小数点"},         {"Form3", "Command7", "計算結果"},
    {"Form3", "Command8", "すべてクリア"},   {"Form3", "Command9", "1文字削除"},
    {"Form3", "Command10", "メモリーに記憶"}, {"Form3", "Command11", "メモリー呼び出し"},
    {"Form9", "Command6", "小数点"},         {"Form9", "Command2", "すべてクリア"},
    {"Form9", "Command5", "1文字削除"},      {"Form9", "Command7", "標準の税率"},
    {"Form7", "Command2", "1文字削除"},      {"Form7", "Command3", "すべてクリア"},
    {"Form7", "Command1(0)", "税抜価格の入力"}, // the first key carries the prompt
    {"Form7", "", "税抜価格の入力"},
};

// What a screen reader is given to speak in the window: the notification shown in it (its
// name), or nothing. The events that make the reader speak it are observed over the bus in the
// AT-SPI test, as the offscreen platform delivers none.
QString notified(QWidget* window)
{
    // Only direct children are searched, so a notification parented deeper in the window would not
    // be found and would count as nothing spoken.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        // The role alone is not enough: a notification that still exists but is hidden must not
        // pass for one being shown. The first match wins.
        if (iface && iface->role() == QAccessible::Notification && child->isVisible())
            return iface->text(QAccessible::Name);
    }
    // A null QString compares equal to an empty one, so a test that expects words fails here with
    // a plain mismatch.
    return QString();
}

} // namespace

// Runs in one process with the windows: a test opens a window with the FormTest helpers, works it
// by keys, clicks or setters, then asks the widgets' QAccessible interfaces what a reader would
// get. The slots ending in _data supply the rows for the slot of the same name, and each row opens
// its window afresh.
class TestAccessible : public FormTest {
    Q_OBJECT
private slots:
    // QtTest calls init() before each data row, not once per test, so the rate of 8 that
    // namesFollowTheCaptions() saves is not meant to reach another row, where 5% is expected.
    void init() { freshStore(); }
    // Also runs after a row that failed halfway, when the test itself has returned early and left
    // its windows open.
    void cleanup() { closeAll(); }

    void everyControl_data();
    void everyControl();
    void nothingFocusableIsUnnamed_data();
    void nothingFocusableIsUnnamed();
    void namesFollowTheCaptions();
    void messageBoxesAreAlerts_data();
    void messageBoxesAreAlerts();
    void descriptions_data();
    void descriptions();
    void sliderInPercent();
    void resultsAreSpoken_data();
    void resultsAreSpoken();
    void padSpeaksAndCloses();
    void helpTopicIsReadByLine();
    void searchResultsAreCounted_data();
    void searchResultsAreCounted();
    void textPieces_data();
    void textPieces();
    void everyFieldAnswersEveryOffset_data();
    void everyFieldAnswersEveryOffset();
    void comboNamedAndReadByItsChoice();

private:
    // Stops the whole run if the widget has no interface, so callers use the result without a null
    // check. Qt keeps the interface in its own cache; callers must not delete it.
    static QAccessibleInterface* accessible(QWidget* widget)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        if (!iface)
            qFatal("no accessible interface for %s", qPrintable(widget->objectName()));
        return iface;
    }
    static QString nameOf(QWidget* widget) { return accessible(widget)->text(QAccessible::Name); }
};

void TestAccessible::everyControl_data()
{
    // The column names matter: QFETCH and QTEST find them by these strings, and the types must
    // match what the rows stream in.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    for (const Node& node : kNodes)
        QTest::addRow("%s %s", node.window, *node.object ? node.object : "window")
            << node.window << node.object << node.role << QString::fromUtf8(node.name);
}

void TestAccessible::everyControl()
{
    QFETCH(QString, window);
    QFETCH(QString, object);
    // The checks run inside a lambda, so a failing QVERIFY or QCOMPARE returns from the lambda
    // only, and inWindow() then carries on with whatever follows the call.
    inWindow(window, [&](QWidget& form) {
        if (window == QLatin1String("Form3"))
            typeText(control(&form, "Text1"), QStringLiteral("7+"));
        // With an empty object name the window itself is the widget under test, as in the first
        // entry of each window in kNodes.
        QWidget* widget = object.isEmpty() ? &form : form.findChild<QWidget*>(object);
        QVERIFY2(widget, qPrintable(object));
        QAccessibleInterface* iface = accessible(widget);
        // QTEST compares with the current row's column of that name, so role and name need no
        // QFETCH of their own.
        QTEST(iface->role(), "role");
        QTEST(iface->text(QAccessible::Name), "name");
        if (object.isEmpty()) // the rate dialog is modal while it is shown; no other window is
            QCOMPARE(bool(iface->state().modal), window == QLatin1String("Form9"));
    });
}

void TestAccessible::nothingFocusableIsUnnamed_data()
{
    QTest::addColumn<QString>("window");
    // Every window listed must have more than three widgets to check, or the count at the end of
    // the test fails.
    for (const char* window : {"Form1", "Form3", "Form7", "Form9", "BillForm", "help"})
        QTest::newRow(window) << window;
}

void TestAccessible::nothingFocusableIsUnnamed()
{
    QFETCH(QString, window);
    inWindow(window, [&](QWidget& form) {
        if (window == QLatin1String("Form3"))
            typeText(control(&form, "Text1"), QStringLiteral("7+")); // the running value shows
        QList<QWidget*> widgets = form.findChildren<QWidget*>();
        // Collected before the form joins the list, these catch a control whose accessible name is
        // merely its object name, such as Command1 read aloud in place of a caption.
        QStringList objectNames;
        for (QWidget* w : widgets)
            if (!w->objectName().isEmpty())
                objectNames << w->objectName();
        // The window is checked too, although findChildren() does not return it.
        widgets.prepend(&form);
        int checked = 0;
        for (QWidget* w : widgets) {
            const auto* label = qobject_cast<QLabel*>(w);
            // A widget with a focus proxy passes the focus on to another widget, so the proxy is
            // the one the reader meets and the one that needs a name.
            const bool focusable = w->focusPolicy() != Qt::NoFocus && !w->focusProxy();
            // Three kinds get past this line: the window, whatever can take the focus, and labels
            // that show text. An empty label has nothing to read and is skipped.
            if (w != &form && !focusable && !(label && !label->text().isEmpty()))
                continue;
            const QString name = nameOf(w);
            // Carries the class name as well, since the inner widgets of a compound control may
            // have no object name to report.
            const QString what = w->objectName() + QLatin1Char(' ') + QLatin1String(w->metaObject()->className());
            QVERIFY2(!name.isEmpty(), qPrintable(what + " has no name"));
            QVERIFY2(!objectNames.contains(name), qPrintable(what + " is read as the object name " + name));
            ++checked;
        }
        // Guards against a pass with nothing tested: the window counts as one, so at least three
        // other widgets must have been checked.
        QVERIFY(checked > 3);
    });
}

void TestAccessible::namesFollowTheCaptions()
{
    MainWindow& main = startMain();
    // The pad is opened before the direction changes, so the loop below shows that an open pad
    // follows the main window's choice.
    toolkit::find<QAction>(&main, "sujinyu")->trigger();
    NumberPad* pad = Instance<NumberPad>::existing();
    QVERIFY(pad);
    // One direction per entry: the option to click, the captions expected for the price field and
    // the result field, and the pad's prompt.
    const struct {
        const char* option;
        const char* price;
        const char* result;
        const char* prompt;
    } directions[] = {
        {"Option2", "税込価格", "税抜価格", "税込価格の入力"},
        {"Option1", "税抜価格", "税込価格", "税抜価格の入力"},
    };
    // kNodes expects the main window to open with 税抜価格 as its price, so Option2 comes first: it
    // changes the captions, and Option1 then has to change them back. In the other order the first
    // click could pass without any effect.
    for (const auto& d : directions) {
        QTest::mouseClick(control<QRadioButton>(&main, d.option), Qt::LeftButton);
        QCOMPARE(nameOf(control(&main, "Label1")), QString::fromUtf8(d.price));
        QCOMPARE(nameOf(control(&main, "Text1")), QString::fromUtf8(d.price));
        QCOMPARE(nameOf(control(&main, "Label3")), QString::fromUtf8(d.result));
        QCOMPARE(nameOf(control(&main, "Text2")), QString::fromUtf8(d.result));
        QCOMPARE(nameOf(control(pad, "Label1")), QString::fromUtf8(d.prompt));
    }

    // Another instance stores a new rate: the calculation shows the rate it used, and the rate
    // line is read so.
    SettingsStore().save(Key::Zeiritsu, QStringLiteral("8"));
    // The rate line is read only after a calculation, as the calculation is what brings the newly
    // stored rate into a window that is already open.
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(nameOf(control(&main, "Label8")), QStringLiteral("現在の税率は、8%です。"));
}

void TestAccessible::messageBoxesAreAlerts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // part of the box's text, read as its value
    QTest::addColumn<QAccessible::Role>("role");
    // The version box informs: a dialog, not an alert the reader calls a warning.
    QTest::newRow("version box from the menu") << "version" << "バージョン情報" << "MIT" << QAccessible::Dialog;
    // The text column serves twice in this row: it is the message given to msgBox() and the part
    // looked for in what the reader gets.
    QTest::newRow("error box") << "error" << "エラー" << "500%までしか計算できません。" << QAccessible::AlertMessage;
}

void TestAccessible::messageBoxesAreAlerts()
{
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QAccessible::Role, role);
    m_recorder.reset(); // boxes are shown, not recorded
    MainWindow& main = startMain();
    // Set by the timer's lambda and checked at the end. Without it a run in which no box appeared
    // would pass, as the checks inside the lambda would never have run.
    bool seen = false;
    // Started before the box is opened, because opening it blocks in the box's own event loop; the
    // timer fires inside that loop. The lambda holds the locals by reference, which works because
    // this function is still waiting on the box at that moment.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) { // never left waiting on a box
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QMessageBox*>(w))
                    other->accept();
            return;
        }
        seen = true;
        // All three answers are taken while the box is open, and it is accepted before anything is
        // compared. A failing QCOMPARE returns at once, so a comparison made before accept() would
        // leave the box up and the test waiting for ever.
        QAccessibleInterface* iface = accessible(box);
        const QString value = iface->text(QAccessible::Value);
        const QAccessible::Role seenRole = iface->role();
        const QString name = iface->text(QAccessible::Name);
        box->accept();
        QCOMPARE(seenRole, role);
        QCOMPARE(name, title);
        QVERIFY2(value.contains(text), qPrintable(value));
    });
    // Both branches are expected to return only when the box has been closed by the lambda above.
    if (how == QLatin1String("version"))
        toolkit::find<QAction>(&main, "version")->trigger();
    else
        toolkit::msgBox(&main, text, toolkit::kExclamation, title);
    QVERIFY(seen);
}

void TestAccessible::descriptions_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("description");
    // An entry with an empty object asks for the window's own description, and its row is tagged
    // "window".
    for (const auto& d : kDescriptions)
        QTest::addRow("%s %s", d.window, *d.object ? d.object : "window")
            << d.window << d.object << QString::fromUtf8(d.description);
}

void TestAccessible::descriptions()
{
    QFETCH(QString, window);
    QFETCH(QString, object);
    inWindow(window, [&](QWidget& form) {
        QWidget* widget = object.isEmpty() ? &form : form.findChild<QWidget*>(object);
        QVERIFY2(widget, qPrintable(object));
        // Description is a separate text from Name; everyControl() checks the name of the same
        // keys.
        QTEST(accessible(widget)->text(QAccessible::Description), "description");
    });
}

void TestAccessible::sliderInPercent()
{
    inWindow(QStringLiteral("Form9"), [&](QWidget& dialog) {
        // The widget is a QScrollBar, yet the reader must be told of a slider, so its role is
        // checked as well as its values.
        auto* slider = control<QScrollBar>(&dialog, "HScroll1");
        QAccessibleInterface* iface = accessible(slider);
        QCOMPARE(iface->role(), QAccessible::Slider);
        QAccessibleValueInterface* value = iface->valueInterface();
        QVERIFY(value);
        // The opening value is the 5% of a fresh store. QCOMPARE on doubles allows a tiny relative
        // difference, so values such as 12.3 or 8.1 need not match to the last bit.
        QCOMPARE(value->currentValue().toDouble(), 5.0);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 500.0);
        QCOMPARE(value->minimumStepSize().toDouble(), 0.1);
        // The spoken text keeps one decimal even for a whole percentage: 5.0, not 5.
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("5.0"));
        // Set by the reader in percent, the field follows.
        value->setCurrentValue(12.3);
        QCOMPARE(text(&dialog, "Text1"), QStringLiteral("12.3"));
        value->setCurrentValue(9999.0); // beyond the end: the end
        QCOMPARE(value->currentValue().toDouble(), 500.0);
        // Up and Page Up raise the rate, as Right does.
        value->setCurrentValue(8.0);
        // The slider takes the focus before the keys are sent to it. From 8.0, Up adds the
        // smallest step of 0.1 to make 8.1, and Page Up adds a whole 1 to make 9.1.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(value->currentValue().toDouble(), 8.1);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(value->currentValue().toDouble(), 9.1);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("9.1"));
    });
}

void TestAccessible::resultsAreSpoken_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("focus"); // where the focus stays, and the notification: window, control
    // At the 5% of a fresh store, 1000 before tax gives 50 in tax and 1,050 in all. Three of the
    // four rows must speak exactly this, however the calculation was started.
    const QString result = QStringLiteral("税込価格 ¥1,050、税金 ¥50");
    QTest::newRow("Enter in the price field") << "enter" << result << "Form1 Text1";
    QTest::newRow("the 計算 button") << "button" << result << "Form1 Command1";
    QTest::newRow("the pad's 計算") << "pad" << result << "Form7 Command4";
    // The same 1000 is now a price with tax in it: 1000 / 1.05 is 952.38, shown as 952, which
    // leaves 48 as tax.
    QTest::newRow("another direction chosen") << "option" << QStringLiteral("税抜価格 ¥952、税金 ¥48") << "Form1 Option2";
}

void TestAccessible::resultsAreSpoken()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);
    MainWindow& main = startMain();
    // The pad's row leaves the field empty, because its own keys enter the 1000 further down.
    if (how != QLatin1String("pad"))
        QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    if (how == QLatin1String("option"))
        QTest::keyClick(main.text1(), Qt::Key_Return); // results there already, then recomputed
    // Stays null except in the pad's row, which is also the only one whose focus column names
    // Form7, so the window chosen at the end is not null in the other rows.
    QWidget* pad = nullptr;
    if (how == QLatin1String("pad")) {
        toolkit::find<QAction>(&main, "sujinyu")->trigger();
        pad = Instance<NumberPad>::existing();
        // The pad must be the active window before its keys are used, since focusWidget() reports
        // the focus of the active window only.
        QApplication::setActiveWindow(pad);
        QVERIFY(QTest::qWaitForWindowActive(pad));
    }
    if (how == QLatin1String("enter")) {
        QTest::keyClick(main.text1(), Qt::Key_Return);
    } else if (how == QLatin1String("button")) {
        // Pressed by keyboard with the focus already on the button, so the last check can tell
        // whether speaking the result moved the focus away.
        control(&main, "Command1")->setFocus();
        QTest::keyClick(control(&main, "Command1"), Qt::Key_Space);
    } else if (how == QLatin1String("pad")) {
        // These are control indexes, not digits: by the pad's layout in kNodes, Command1(4) is the
        // key 1 and Command1(9) the key 0.
        for (int index : {4, 9, 9, 9}) // 1, 0, 0, 0
            QTest::keyClick(control(pad, "Command1", index), Qt::Key_Space);
        control(pad, "Command4")->setFocus();
        QTest::keyClick(control(pad, "Command4"), Qt::Key_Space);
    } else {
        // The mouse click also puts the focus on Option2, which is where this row expects it to
        // stay.
        QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    }
    // Splits "Form7 Command4" into window and control. The notification must appear in the window
    // where the user is working, so the pad's row looks in the pad and not in the main window.
    const QStringList where = focus.split(QLatin1Char(' '));
    QWidget* window = where[0] == QLatin1String("Form7") ? pad : &main;
    QTEST(notified(window), "spoken");
    QCOMPARE(QApplication::focusWidget(), control(window, qPrintable(where[1])));
}

void TestAccessible::padSpeaksAndCloses()
{
    MainWindow& main = startMain();
    toolkit::find<QAction>(&main, "sujinyu")->trigger();
    NumberPad* pad = Instance<NumberPad>::existing();
    QApplication::setActiveWindow(pad);
    QVERIFY(QTest::qWaitForWindowActive(pad));
    // The prompt follows the direction in the window's and the first key's description.
    QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    // The click was made in the main window while the pad was open, so both descriptions must
    // change on widgets that already exist.
    QCOMPARE(accessible(pad)->text(QAccessible::Description), QStringLiteral("税込価格の入力"));
    QCOMPARE(accessible(control(pad, "Command1", 0))->text(QAccessible::Description), QStringLiteral("税込価格の入力"));
    // The main window has been used in between, so the pad is made active again before its keys
    // are pressed and focusWidget() is read.
    QApplication::setActiveWindow(pad);
    QVERIFY(QTest::qWaitForWindowActive(pad));
    // Each change to the price field is told: a digit as typed, then what is left.
    const struct {
        const char* key;
        // The index of a numbered key; -1 stands for a control that has none, as Command2 and
        // Command3.
        int index;
        const char* spoken;
    } steps[] = {{"Command1", 4, "1"}, {"Command1", 3, "2"}, {"Command2", -1, "税込価格 1"}, {"Command3", -1, "税込価格 空"}};
    // The field goes 1, 12, 1, empty. A typed digit is spoken alone, so the second step says 2 and
    // not 12, while ← and AC speak the caption with what remains. The caption is 税込価格 because
    // Option2 was chosen above.
    for (const auto& step : steps) {
        QTest::keyClick(control(pad, step.key, step.index), Qt::Key_Space);
        QCOMPARE(notified(pad), QString::fromUtf8(step.spoken));
    }
    QCOMPARE(main.text1()->text(), QString());
    // Sent to whichever key has the focus rather than to the pad itself, as a real key press would
    // be, so Escape has to work from inside the pad.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!Instance<NumberPad>::existing());
}

void TestAccessible::helpTopicIsReadByLine()
{
    inWindow(QStringLiteral("help"), [&](QWidget& help) {
        auto* topic = help.findChild<QTextEdit*>(QStringLiteral("topic"));
        QVERIFY(topic);
        QCOMPARE(QApplication::focusWidget(), topic); // opens on the topic, not the tab bar
        QAccessibleInterface* iface = accessible(topic);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        // The role says editable text, which is what gives the reader a caret to follow; this
        // state is what tells it that nothing can be typed.
        QVERIFY(iface->state().readOnly);
        QAccessibleTextInterface* textIface = iface->textInterface();
        QVERIFY(textIface);
        int start = -1, end = -1;
        QCOMPARE(textIface->cursorPosition(), 0);
        // The topic opens on the first entry of the contents, so its first line must be that
        // entry's title. The line is trimmed because a piece may include surrounding white space.
        const QString first = textIface->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(first.trimmed(), help.findChild<QListWidget*>(QStringLiteral("contents"))->item(0)->text());
        // The arrow keys move a caret through the text, which the reader follows line by line.
        QTest::keyClick(topic, Qt::Key_Down);
        const int caret = textIface->cursorPosition();
        // The end of a piece is the offset just past it, so a caret at or beyond the first line's
        // end has left that line.
        QVERIFY2(caret >= end, qPrintable(QString::number(caret)));
        const QString second = textIface->textAtOffset(caret, QAccessible::LineBoundary, &start, &end);
        QVERIFY(!second.trimmed().isEmpty());
        // Together these show that the caret reached another line with text in it and that the
        // line belongs to the topic, without fixing any wording of the help.
        QVERIFY(second != first);
        QVERIFY(topic->toPlainText().contains(second.trimmed()));
    });
}

void TestAccessible::searchResultsAreCounted_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("spoken"); // %1: how many the search finds
    QTest::newRow("found") << "税率" << "%1 件のトピックが見つかりました。";
    QTest::newRow("nothing") << "zzzz" << "該当するトピックはありません。";
}

void TestAccessible::searchResultsAreCounted()
{
    QFETCH(QString, words);
    QFETCH(QString, spoken);
    inWindow(QStringLiteral("help"), [&](QWidget& window) {
        // A static_cast makes no check at run time: it relies on inWindow() giving a HelpWindow
        // for "help".
        auto& help = static_cast<HelpWindow&>(window);
        auto* field = help.findChild<QLineEdit*>(QStringLiteral("searchWords"));
        field->setFocus();
        typeText(field, words);
        QTest::keyClick(field, Qt::Key_Return);
        // The expected number comes from the window's own search, so help topics can be added or
        // changed without touching this test.
        const qsizetype found = help.search(words).size();
        // The message for no results has no %1 in it, so arg() is called only when something was
        // found.
        QCOMPARE(notified(&help), found ? spoken.arg(found) : spoken);
        // The count is spoken while the focus stays in the search field, so the user can go on
        // typing.
        QCOMPARE(QApplication::focusWidget(), field);
    });
}

namespace {
// Ends the process, saying what it was asking, when an answer does not come: the hang is the
// fault looked for, and a hung main thread runs no test framework's timer.
class Watchdog {
public:
    Watchdog()
        : m_thread([this] {
              // The thread holds the lock whenever it is not waiting, so it reads m_asked, m_done
              // and m_what only while no other thread can change them.
              std::unique_lock lock(m_mutex);
              while (!m_done) {
                  // Remembers which question is pending. A wait that ends because the number moved
                  // on starts the loop again with a fresh 20 seconds, so the limit is for one
                  // question and not for the whole test.
                  const auto asked = m_asked;
                  // wait_for() gives false only if the 20 seconds passed with neither a new
                  // question nor the end. The time before the first asking() counts as well, as
                  // does the time from the last question to the destructor.
                  if (!m_woken.wait_for(lock, std::chrono::seconds(20), [&] { return m_done || m_asked != asked; }))
                      if (!m_done && m_asked == asked) {
                          fprintf(stderr, "FAIL! no answer to %s\n", m_what.c_str());
                          // Leaves at once without running destructors or exit handlers, which
                          // could wait for the main thread that is stuck.
                          std::_Exit(1);
                      }
              }
          })
    {
    }
    // Order matters here: set the flag under the lock, wake the thread, then join it. Setting it
    // without the lock could fall between the thread's check and its wait, and the wake-up would
    // be lost. A std::thread destroyed without being joined ends the program.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_woken.notify_all();
        m_thread.join();
    }
    // Call it just before each question. The text is copied under the lock, since the watching
    // thread may print it while the caller is stuck.
    void asking(const QString& what)
    {
        {
            std::lock_guard lock(m_mutex);
            m_what = what.toStdString();
            ++m_asked;
        }
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_done = false;
    // A counter rather than a comparison of m_what, so asking the same question twice also
    // restarts the time.
    unsigned long m_asked = 0;
    std::string m_what;
    // Must stay the last member: members are built in the order they are declared, and the thread
    // starts using the mutex, the flags and the text as soon as it is built.
    std::thread m_thread;
};
} // namespace

void TestAccessible::textPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("direction"); // -1 before, 0 at, 1 after
    QTest::addColumn<QString>("piece");
    // Offsets count UTF-16 units, and end is the first one past the piece, so end - start is the
    // length of the piece.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // Held as int because the boundary column is int, and a value streamed into a row must have
    // its column's type.
    const int c = QAccessible::CharBoundary, w = QAccessible::WordBoundary, s = QAccessible::SentenceBoundary,
              l = QAccessible::LineBoundary;
    QTest::newRow("¥1,050: the sign") << "¥1,050" << w << 0 << 0 << "¥" << 0 << 1;
    // Offset 3 is the 0 after the comma. The word reaches back over the comma to 1 and on to 6, so
    // the amount is read as one number.
    QTest::newRow("¥1,050: the number, comma kept") << "¥1,050" << w << 3 << 0 << "1,050" << 1 << 6;
    // Offset 6 is the caret after the last character. Words and lines answer there with the last
    // piece, unlike characters, which have nothing at that place.
    QTest::newRow("¥1,050: at the end, the last word") << "¥1,050" << w << 6 << 0 << "1,050" << 1 << 6;
    QTest::newRow("¥1,050: after the sign") << "¥1,050" << w << 0 << 1 << "1,050" << 1 << 6;
    QTest::newRow("¥1,050: before the number") << "¥1,050" << w << 1 << -1 << "¥" << 0 << 1;
    // With nothing before, the answer is an empty range at the start, 0 and 0; with nothing after,
    // it is an empty range at the end, 6 and 6 in the next row.
    QTest::newRow("¥1,050: nothing before the sign") << "¥1,050" << w << 0 << -1 << "" << 0 << 0;
    QTest::newRow("¥1,050: nothing after the number") << "¥1,050" << w << 2 << 1 << "" << 6 << 6;
    QTest::newRow("-10: the minus") << "-10" << w << 0 << 0 << "-" << 0 << 1;
    QTest::newRow("．5: the point alone") << "．5" << w << 0 << 0 << "．" << 0 << 1;
    QTest::newRow("1.5: one word") << "1.5 × 2" << w << 1 << 0 << "1.5" << 0 << 3;
    QTest::newRow(" 12: the space") << " 12" << w << 0 << 0 << " " << 0 << 1;
    // The sign 。 belongs to the sentence it closes: it stands at offset 7, so the piece ends at 8
    // and the next sentence starts there.
    QTest::newRow("a sentence ends after 。") << "税率は5%です。次の行" << s << 2 << 0 << "税率は5%です。" << 0 << 8;
    QTest::newRow("the next sentence") << "税率は5%です。次の行" << s << 2 << 1 << "次の行" << 8 << 11;
    QTest::newRow("a decimal point ends none") << "1.5 です" << s << 0 << 0 << "1.5 です" << 0 << 6;
    QTest::newRow("¥108: the line") << "¥108" << l << 0 << 0 << "¥108" << 0 << 4;
    QTest::newRow("¥108: the line at the end") << "¥108" << l << 4 << 0 << "¥108" << 0 << 4;
    QTest::newRow("¥108: no line after") << "¥108" << l << 1 << 1 << "" << 4 << 4;
    QTest::newRow("¥108: a character") << "¥108" << c << 0 << 0 << "¥" << 0 << 1;
    QTest::newRow("¥108: no character at the end") << "¥108" << c << 4 << 0 << "" << 4 << 4;
    QTest::newRow("¥108: the character before the end") << "¥108" << c << 4 << -1 << "8" << 3 << 4;
    // Offsets outside the text give -1 for both ends, which keeps them apart from an empty piece
    // inside it: offset 0 of an empty text is valid and gives 0 and 0.
    QTest::newRow("an offset beyond the text") << "¥108" << w << 9 << 0 << "" << -1 << -1;
    QTest::newRow("a negative offset") << "¥108" << w << -5 << 0 << "" << -1 << -1;
    QTest::newRow("an empty text") << "" << w << 0 << 0 << "" << 0 << 0;
    // A pasted lone high surrogate is a character of its own; the pair after it stays whole.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The text is three units: a high surrogate with no partner, then the two halves of the pair.
    // The first must not join the second, as that is another high surrogate, so the pieces are 0
    // to 1 and 1 to 3.
    QTest::newRow("a lone surrogate, then a pair") << QChar(0xD83D) + pair << c << 0 << 0 << QString(QChar(0xD83D)) << 0 << 1;
    QTest::newRow("the pair after a lone surrogate") << QChar(0xD83D) + pair << c << 1 << 0 << pair << 1 << 3;
    QTest::newRow("a character beyond the BMP is not split")
        << QStringLiteral("\U0002000B1") << c << 0 << 0 << QStringLiteral("\U0002000B") << 0 << 2;
    // Offset 1 falls in the middle of the pair, yet the whole character from 0 to 2 is given, and
    // the digit after it is a separate word.
    QTest::newRow("nor is its word") << QStringLiteral("\U0002000B1") << w << 1 << 0 << QStringLiteral("\U0002000B") << 0 << 2;
}

void TestAccessible::textPieces()
{
    // As the reader asks the price field, where the program writes these texts itself.
    QFETCH(QString, text);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(int, direction);
    MainWindow& main = startMain();
    main.text1()->setText(text);
    // Made before the interface is first asked, so a hang in any of the calls below ends the run
    // with this row's name.
    Watchdog watchdog;
    watchdog.asking(QString::fromUtf8(QTest::currentDataTag()));
    QAccessibleTextInterface* iface = accessible(main.text1())->textInterface();
    QVERIFY(iface);
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Starts at -2 because -1 is itself an expected answer; a call that leaves the offsets
    // untouched is then noticed.
    int start = -2, end = -2;
    // The sign of direction picks the call: -1 before, 1 after, 0 at the offset.
    const QString piece = direction < 0   ? iface->textBeforeOffset(offset, type, &start, &end)
                          : direction > 0 ? iface->textAfterOffset(offset, type, &start, &end)
                                          : iface->textAtOffset(offset, type, &start, &end);
    QTEST(piece, "piece");
    QTEST(start, "start");
    QTEST(end, "end");
    // The text has no attributes: one run over all of it, whatever the offset in it.
    if (offset >= 0 && offset <= text.size()) {
        // Only start and end matter here. The rows with offsets 9 and -5 are left out, as they lie
        // in no run of text.
        iface->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(text.size()));
    }
}


void TestAccessible::everyFieldAnswersEveryOffset_data()
{
    QTest::addColumn<QString>("window");
    // Only windows with a text field can be listed, since the test requires at least one. The last
    // two are dialogs that the test builds itself.
    for (const char* window : {"Form1", "Form3", "Form9", "BillForm", "help", "IssuerDialog", "DocumentDialog"})
        QTest::newRow(window) << window;
}

void TestAccessible::everyFieldAnswersEveryOffset()
{
    // Texts that begin with a sign or a space, as the program writes them (¥108, a pasted -10,
    // the calculator's ．5): every piece at, before and after every offset is answered. A spin
    // box or a date field is asked as it stands (1, 2026年12月20日), up to the caret at its end.
    QFETCH(QString, window);
    // Shows the dialog with show(), which does not block, and destroys it on return, also when a
    // check fails. The bill is declared first so that it outlives the dialog built from it.
    const auto inDialog = [&](const std::function<void(QWidget&)>& test) {
        const BillCalc::Bill bill;
        std::unique_ptr<QDialog> dialog;
        if (window == QLatin1String("IssuerDialog"))
            dialog = std::make_unique<IssuerDialog>(nullptr);
        else
            dialog = std::make_unique<DocumentDialog>(nullptr, bill, Invoice::Document{}, print::Paper::A4);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        test(*dialog);
    };
    // The ending of the name decides: IssuerDialog and DocumentDialog are built here, while the
    // others, Form9 among them, go through inWindow().
    const auto in = [&](const std::function<void(QWidget&)>& test) {
        if (window.endsWith(QLatin1String("Dialog")))
            inDialog(test);
        else
            inWindow(window, test);
    };
    in([&](QWidget& form) {
        if (auto* bill = qobject_cast<BillForm*>(&form)) { // a cell being edited has a field too
            auto* grid = bill->findChild<QAbstractItemView*>(QStringLiteral("Grid1"));
            QVERIFY(grid);
            // Editing starts before the fields are collected, because the cell's editor exists
            // only while the cell is being edited.
            grid->setCurrentIndex(grid->model()->index(0, 0));
            grid->edit(grid->currentIndex());
        }
        QList<QWidget*> fields;
        // A spin box holds a line edit that Qt names qt_spinbox_lineedit. Left in, it would be
        // given texts such as "-10" instead of being asked as the box shows it.
        for (QLineEdit* edit : form.findChildren<QLineEdit*>())
            if (edit->objectName() != QLatin1String("qt_spinbox_lineedit")) // read through its box
                fields << edit;
        for (QTextEdit* edit : form.findChildren<QTextEdit*>())
            fields << edit;
        for (QAbstractSpinBox* box : form.findChildren<QAbstractSpinBox*>())
            fields << box;
        QVERIFY(!fields.isEmpty());
        // Started once the window is up and the fields are known, so the time spent opening them
        // does not count against an answer.
        Watchdog watchdog;
        for (QWidget* field : fields) {
            QAccessibleTextInterface* iface = accessible(field)->textInterface();
            QVERIFY2(iface, qPrintable(field->objectName()));
            const bool spinBox = qobject_cast<QAbstractSpinBox*>(field);
            // A spin box goes round once, with the empty entry only as a placeholder; the other
            // fields are tried with all four texts.
            for (const QString& text : spinBox ? QStringList{QString()} : QStringList{"¥108", "-10", "．5", " 12"}) {
                if (spinBox)
                    ; // its own text
                else if (auto* edit = qobject_cast<QLineEdit*>(field))
                    edit->setText(text);
                else
                    static_cast<QTextEdit*>(field)->setPlainText(text);
                // Pieces are checked against what the interface itself reports, as a spin box's
                // text was not set here.
                const QString shown = iface->text(0, iface->characterCount());
                for (int type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                 QAccessible::LineBoundary}) {
                    // Runs up to and including the length, since the caret can stand after the
                    // last character.
                    for (int offset = 0; offset <= shown.size(); ++offset) {
                        watchdog.asking(QStringLiteral("%1 %2 \"%3\" boundary %4 offset %5")
                                            .arg(window, field->objectName(), shown)
                                            .arg(type)
                                            .arg(offset));
                        // Reset for every offset, so that an answer left over from the previous
                        // one cannot pass the range check.
                        int start = -1, end = -1;
                        const auto boundary = QAccessible::TextBoundaryType(type);
                        const QString at = iface->textAtOffset(offset, boundary, &start, &end);
                        QVERIFY(start >= 0 && start <= end && end <= shown.size());
                        // The piece and its offsets must agree: the text cut from start to end has
                        // to be exactly what was returned.
                        QCOMPARE(at, shown.mid(start, end - start));
                        // Below the end of the text the piece must contain the offset asked for.
                        // At the end there is no character to contain, so an empty piece or the
                        // last one is accepted.
                        if (offset < shown.size())
                            QVERIFY2(start <= offset && offset < end, qPrintable(shown + " " + QString::number(offset)));
                        // These two only have to return, within the time the watchdog allows; what
                        // they should give is checked by textPieces().
                        iface->textBeforeOffset(offset, boundary, &start, &end);
                        iface->textAfterOffset(offset, boundary, &start, &end);
                    }
                }
            }
        }
    });
}

// A combo box is named by its label's words (or its own name) and read by its choice, as value
// and as text; it opens its list when the reader asks, which is its child.
void TestAccessible::comboNamedAndReadByItsChoice()
{
    // This test builds its own window, and the call comes before any interface is asked for: Qt
    // keeps the interface it first makes for a widget, so a factory installed later would not
    // replace it.
    toolkit::useAccessibleInterfaces();
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* labelled = new QComboBox;
    labelled->addItems({QStringLiteral("すべて"), QStringLiteral("請求書")});
    auto* label = new QLabel(QStringLiteral("種類(&K)"));
    // The buddy is the link that lets the combo box take its name from this label; the &K must not
    // show up in that name.
    label->setBuddy(labelled);
    form->addRow(label, labelled);
    auto* named = new QComboBox;
    named->addItems({QStringLiteral("御中"), QStringLiteral("様")});
    named->setAccessibleName(QStringLiteral("敬称"));
    // An empty label text gives the row no label, so the name can come only from
    // setAccessibleName(), or, for the combo box after it, from its choice.
    form->addRow(QString(), named);
    auto* bare = new QComboBox;
    bare->addItem(QStringLiteral("A4"));
    form->addRow(QString(), bare);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* kind = QAccessible::queryAccessibleInterface(labelled);
    QCOMPARE(kind->role(), QAccessible::ComboBox);
    QCOMPARE(kind->text(QAccessible::Name), QStringLiteral("種類"));
    QCOMPARE(kind->text(QAccessible::Value), QStringLiteral("すべて"));
    // The interface was fetched before the choice changed, so it has to read the combo box afresh
    // and not keep an earlier text.
    labelled->setCurrentIndex(1);
    QCOMPARE(kind->text(QAccessible::Value), QStringLiteral("請求書"));
    QAccessibleTextInterface* text = kind->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("請求書"));
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("請求書"));
    QCOMPARE(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name), QStringLiteral("敬称"));
    QCOMPARE(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Value), QStringLiteral("御中"));
    QCOMPARE(QAccessible::queryAccessibleInterface(bare)->text(QAccessible::Name), QStringLiteral("A4")); // no label: its choice
    // Its list, opened and closed by the reader.
    QCOMPARE(kind->childCount(), 1);
    // The child must be the very view that holds the list, so the reader can go from the box into
    // its entries.
    QCOMPARE(kind->child(0)->object(), labelled->view());
    // Checked before the action, so that the expanded state seen afterwards is known to be the
    // result of opening the list.
    QVERIFY(kind->state().expandable && kind->state().collapsed);
    QVERIFY(kind->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    kind->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // Retried for a while, as the list may need a turn of the event loop before it is visible.
    QTRY_VERIFY(labelled->view()->isVisible());
    QVERIFY(kind->state().expanded);
    // Closes the popup before the window, a local variable that owns the combo boxes, goes out of
    // scope.
    labelled->hidePopup();
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
