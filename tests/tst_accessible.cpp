// The windows as a screen reader reads them, through Qt's accessibility interfaces in this
// process: every control's role and name, labels read as their captions and following them,
// the rate slider's value, the window roles, message boxes as alerts, and new results
// announced after a calculation.
#include "FormTest.h"

#include "BillForm.h"
#include "Form3.h"
#include "Form7.h"
#include "Form9.h"
#include "Help.h"

#include <QAccessible>
#include <QAction>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>

using toolkit::HelpWindow;
using toolkit::Instance;

namespace {

// One control as a screen reader should meet it; an empty object is the window itself.
struct Node {
    const char* window;
    const char* object;
    QAccessible::Role role;
    const char* name;
};

constexpr QAccessible::Role kLabel = QAccessible::StaticText;
constexpr QAccessible::Role kText = QAccessible::EditableText;
constexpr QAccessible::Role kButton = QAccessible::PushButton;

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
    {"Form9", "HScroll1", QAccessible::ScrollBar, "税率"},
    {"Form9", "Text1", kText, "税率"},
    {"Form9", "Label1", kLabel, "％"},
    {"Form9", "Command3", kButton, "OK(O)"},
    {"Form9", "Command4", kButton, "キャンセル(C)"},

    {"help", "", QAccessible::Window, "ヘルプ トピック"},
    {"help", "contents", QAccessible::List, "目次"},
    {"help", "indexFilter", kText, "キーワード"},
    {"help", "index", QAccessible::List, "キーワードの一覧"},
    {"help", "searchWords", kText, "検索する語句"},
    {"help", "results", QAccessible::List, "検索結果"},
    {"help", "topic", kLabel, "トピック"}, // read-only
};

} // namespace

class TestAccessible : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void everyControl_data();
    void everyControl();
    void nothingFocusableIsUnnamed_data();
    void nothingFocusableIsUnnamed();
    void namesFollowTheCaptions();
    void messageBoxesAreAlerts_data();
    void messageBoxesAreAlerts();
    void newResultsAreAnnounced_data();
    void newResultsAreAnnounced();

private:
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
    inWindow(window, [&](QWidget& form) {
        if (window == QLatin1String("Form3"))
            typeText(control(&form, "Text1"), QStringLiteral("7+"));
        QWidget* widget = object.isEmpty() ? &form : form.findChild<QWidget*>(object);
        QVERIFY2(widget, qPrintable(object));
        QAccessibleInterface* iface = accessible(widget);
        QTEST(iface->role(), "role");
        QTEST(iface->text(QAccessible::Name), "name");
        if (object.isEmpty()) // the rate dialog is modal while it is shown; no other window is
            QCOMPARE(bool(iface->state().modal), window == QLatin1String("Form9"));
        if (object == QLatin1String("HScroll1")) {
            // The slider's value in tenths of a percent, following the slider.
            QAccessibleValueInterface* value = iface->valueInterface();
            QVERIFY(value);
            QCOMPARE(value->currentValue().toInt(), 50);
            QCOMPARE(value->minimumValue().toInt(), 0);
            QCOMPARE(value->maximumValue().toInt(), 5000);
            static_cast<QScrollBar*>(widget)->setValue(123);
            QCOMPARE(value->currentValue().toInt(), 123);
        }
    });
}

void TestAccessible::nothingFocusableIsUnnamed_data()
{
    QTest::addColumn<QString>("window");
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
        QStringList objectNames;
        for (QWidget* w : widgets)
            if (!w->objectName().isEmpty())
                objectNames << w->objectName();
        widgets.prepend(&form);
        int checked = 0;
        for (QWidget* w : widgets) {
            const auto* label = qobject_cast<QLabel*>(w);
            const bool focusable = w->focusPolicy() != Qt::NoFocus && !w->focusProxy();
            if (w != &form && !focusable && !(label && !label->text().isEmpty()))
                continue;
            const QString name = nameOf(w);
            const QString what = w->objectName() + QLatin1Char(' ') + QLatin1String(w->metaObject()->className());
            QVERIFY2(!name.isEmpty(), qPrintable(what + " has no name"));
            QVERIFY2(!objectNames.contains(name), qPrintable(what + " is read as the object name " + name));
            ++checked;
        }
        QVERIFY(checked > 3);
    });
}

void TestAccessible::namesFollowTheCaptions()
{
    Form1& main = startMain();
    toolkit::find<QAction>(&main, "sujinyu")->trigger();
    Form7* pad = Instance<Form7>::existing();
    QVERIFY(pad);
    const struct {
        const char* option;
        const char* price;
        const char* result;
        const char* prompt;
    } directions[] = {
        {"Option2", "税込価格", "税抜価格", "税込価格の入力"},
        {"Option1", "税抜価格", "税込価格", "税抜価格の入力"},
    };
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
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(nameOf(control(&main, "Label8")), QStringLiteral("現在の税率は、8%です。"));
}

void TestAccessible::messageBoxesAreAlerts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // part of the box's text, read as its value
    QTest::newRow("version box from the menu") << "version" << "バージョン情報" << "バージョン";
    QTest::newRow("error box") << "error" << "エラー" << "500%までしか計算できません。";
}

void TestAccessible::messageBoxesAreAlerts()
{
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(QString, text);
    m_recorder.reset(); // boxes are shown, not recorded
    Form1& main = startMain();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) { // never left waiting on a box
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QMessageBox*>(w))
                    other->accept();
            return;
        }
        seen = true;
        QAccessibleInterface* iface = accessible(box);
        const QString value = iface->text(QAccessible::Value);
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name);
        box->accept();
        QCOMPARE(role, QAccessible::AlertMessage);
        QCOMPARE(name, title);
        QVERIFY2(value.contains(text), qPrintable(value));
    });
    if (how == QLatin1String("version"))
        toolkit::find<QAction>(&main, "version")->trigger();
    else
        toolkit::msgBox(&main, text, toolkit::kExclamation, title);
    QVERIFY(seen);
}

void TestAccessible::newResultsAreAnnounced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus"); // where the focus stays
    QTest::newRow("Enter in the price field") << "enter" << "Text1";
    QTest::newRow("another direction chosen") << "option" << "Option2";
}

void TestAccessible::newResultsAreAnnounced()
{
    // Offscreen, Qt delivers no accessibility event to anyone (no assistive technology can
    // attach there), so the test reads what the program sends from the recorder it goes by.
    QFETCH(QString, how);
    QFETCH(QString, focus);
    Form1& main = startMain();
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    if (how == QLatin1String("option"))
        QTest::keyClick(main.text1(), Qt::Key_Return); // results there already, then recomputed
    const qsizetype before = announced().size();
    if (how == QLatin1String("enter"))
        QTest::keyClick(main.text1(), Qt::Key_Return);
    else
        QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    const QList<QPair<QString, QString>> heard = announced().mid(before);
    QCOMPARE(heard, (QList<QPair<QString, QString>>{{"Text2", text(&main, "Text2")}, {"Text3", text(&main, "Text3")}}));
    QVERIFY(!text(&main, "Text2").isEmpty());
    QCOMPARE(QApplication::focusWidget(), control(&main, qPrintable(focus)));
}

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
