// The windows as a screen reader meets them over the real AT-SPI bus (CTest runs this suite
// under with_display.sh and with_atspi.sh: an X server, a private session bus and the
// accessibility bus with its registry). A client on a connection of its own, in a thread of its
// own, asks what Orca asks and listens to what Orca listens to:
// - every text field of every window answers the word, sentence and line at, before and after
//   every offset of texts that begin with ¥, -, ． or a space (an answer that does not come is
//   a hang and ends the run, saying which question it was);
// - after a calculation by Enter, by 計算, by the pad and by a rate confirmed, a notification appears whose name is
//   the result; the pad's digits are echoed; the number of search results in the help;
// - the rate slider is a slider whose value is the rate in percent;
// - each field of the bill's dialogs is named and labelled by its label.
// - in the bill's 書類の設定 a combo box's new value is heard, a date's change as the date's
//   text; a text field's focus comes before its caret and selection on the first Tab into it;
// - a table entered (by Tab, on opening, after a dialog) tells its current cell, the summary's
//   cells with their row's name; a cell's editor is inside its cell;
// - the registration number's warning is heard once, its label being the field's;
// - a received invoice checked (受け取った請求書を検算) is heard as its window opens, what
//   disagrees by name, and the keyboard is told on the first row that disagrees.
// - a combo box is named by its label and read by its choice; a date field's part (年, 月, 日) is
//   heard as Tab comes to it; the bill's table entered tells its cell's column;
// - in 発行済み書類 the number a search found is heard, none found as well.
#include "core/UblNames.h"
#include "documents/DocumentRegister.h"
#include "documents/RegisterForm.h"
#include "tests/InvoiceFormTest.h"

#include "forms/NumberPad.h"
#include "forms/ReceivedInvoiceForm.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Help.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDateEdit>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

using toolkit::HelpWindow;
using toolkit::Instance;

namespace {

const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

QString pathOf(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
}

// The screen reader's side: its own connection to the accessibility bus, used from its thread.
class Reader : public QObject {
    Q_OBJECT
public:
    explicit Reader(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("reader")))
    {
    }

    bool connected() const { return m_bus.isConnected(); }

    // Finds the program on the bus (the registry's child whose process is this one) and asks the
    // registry for the events a screen reader listens to.
    bool attach()
    {
        const QDBusMessage children = call(QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
                                           QStringLiteral("GetChildren"), {}, 5000);
        const QDBusReply<uint> ourPid = m_bus.interface()->servicePid(m_bus.baseService());
        for (const QString& name : m_bus.interface()->registeredServiceNames().value())
            if (name.startsWith(QLatin1Char(':')) && name != m_bus.baseService() &&
                m_bus.interface()->servicePid(name).value() == ourPid.value())
                m_app = name;
        Q_UNUSED(children);
        if (m_app.isEmpty())
            return false;
        for (const char* event : {"object:state-changed:showing", "object:state-changed:focused",
                                  "object:property-change:accessible-value", "object:text-caret-moved",
                                  "object:text-selection-changed"})
            call(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                 QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                 {QString::fromLatin1(event), QStringList(), QString()}, 5000);
        m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                      this, SLOT(stateChanged(QDBusMessage)));
        m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                      QStringLiteral("PropertyChange"), this, SLOT(propertyChanged(QDBusMessage)));
        m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                      QStringLiteral("TextCaretMoved"), this, SLOT(caretMoved(QDBusMessage)));
        m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                      QStringLiteral("TextSelectionChanged"), this, SLOT(selectionChanged(QDBusMessage)));
        return true;
    }

    // Stops listening: nothing more is asked of the program, which may be about to stop answering.
    void detach() { m_detached = true; }

    // A method call to the program that must be answered: first within 100 ms, then, as a
    // loaded machine may be slow, within 10 s; no answer at all is a hang, and ends the run.
    QDBusMessage ask(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
                     const QString& what)
    {
        QDBusMessage reply = call(m_app, path, interface, method, args, 100);
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            reply = call(m_app, path, interface, method, args, 10000);
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            fprintf(stderr, "FAIL!  : no answer from the program to %s (%s.%s): it hangs\n", qPrintable(what),
                    qPrintable(interface), qPrintable(method));
            std::_Exit(1);
        }
        return reply;
    }

    QVariant property(const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {interface, name}, name);
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // What the reader was given to speak: "notification: <name>" for each notification that
    // appeared, "value: <value>" for each change of a value.
    QStringList heard()
    {
        QMutexLocker lock(&m_mutex);
        return m_heard;
    }
    // Where the focus went and where a caret or a selection moved, in order, each with the
    // object's path: "focus: <role> <name>", "caret", "selection".
    QList<QPair<QString, QString>> events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void forget()
    {
        QMutexLocker lock(&m_mutex);
        m_heard.clear();
        m_events.clear();
    }

private slots:
    void stateChanged(const QDBusMessage& signal)
    {
        if (m_detached)
            return;
        const QVariantList args = signal.arguments();
        if (args.size() >= 2 && args[0].toString() == QLatin1String("focused") && args[1].toInt() == 1) {
            const QString role =
                ask(signal.path(), kAccessible, QStringLiteral("GetRoleName"), {}, signal.path()).arguments().value(0).toString();
            const QString name = property(signal.path(), kAccessible, QStringLiteral("Name")).toString();
            QMutexLocker lock(&m_mutex);
            m_events.append({signal.path(), QStringLiteral("focus: %1 %2").arg(role, name)});
            return;
        }
        if (args.size() < 2 || args[0].toString() != QLatin1String("showing") || args[1].toInt() != 1)
            return;
        const QDBusMessage role = ask(signal.path(), kAccessible, QStringLiteral("GetRoleName"), {}, signal.path());
        if (role.arguments().value(0).toString() != QLatin1String("notification"))
            return;
        const QString name = property(signal.path(), kAccessible, QStringLiteral("Name")).toString();
        QMutexLocker lock(&m_mutex);
        m_heard << QStringLiteral("notification: ") + name;
    }
    void propertyChanged(const QDBusMessage& signal)
    {
        if (m_detached)
            return;
        if (signal.arguments().value(0).toString() != QLatin1String("accessible-value"))
            return;
        const QString role = ask(signal.path(), kAccessible, QStringLiteral("GetRoleName"), {}, signal.path())
                                 .arguments()
                                 .value(0)
                                 .toString();
        // A spin box is spoken as its text (a date as it shows it), anything else as its number.
        QString value;
        if (role == QLatin1String("spin box"))
            value = ask(signal.path(), kText, QStringLiteral("GetText"), {0, -1}, signal.path()).arguments().value(0).toString();
        else
            value = QString::number(
                property(signal.path(), QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")).toDouble());
        QMutexLocker lock(&m_mutex);
        m_heard << QStringLiteral("%1 value: %2").arg(role, value);
    }
    void caretMoved(const QDBusMessage& signal)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append({signal.path(), QStringLiteral("caret")});
    }
    void selectionChanged(const QDBusMessage& signal)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append({signal.path(), QStringLiteral("selection")});
    }

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args, int timeout)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        return m_bus.call(message, QDBus::Block, timeout);
    }

    QDBusConnection m_bus;
    QString m_app;
    QMutex m_mutex;
    QStringList m_heard;
    QList<QPair<QString, QString>> m_events;
    bool m_detached = false; // used in the reader's thread only
};

} // namespace

class TestAtspi : public InvoiceFormTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void everyFieldAnswersEveryOffset_data();
    void everyFieldAnswersEveryOffset();
    void resultsAreSpoken_data();
    void resultsAreSpoken();
    void sliderInPercent();
    void dialogFieldsNamedByTheirLabels_data();
    void dialogFieldsNamedByTheirLabels();
    void choicesAndDatesHeard_data();
    void choicesAndDatesHeard();
    void firstTabTellsTheFocusFirst_data();
    void firstTabTellsTheFocusFirst();
    void tablesTellTheirCell_data();
    void tablesTellTheirCell();
    void cellEditorInItsCell();
    void registrationWarningOnce();
    void receivedInvoiceTold();
    void combosReadByNameAndChoice_data();
    void combosReadByNameAndChoice();
    void datePartsHeard();
    void billTableTellsItsColumn_data();
    void billTableTellsItsColumn();
    void searchCountHeard();

private:
    // Runs `steps` in the reader's thread while this one answers the reader's questions.
    void inReader(const std::function<void()>& steps)
    {
        QEventLoop loop;
        QMetaObject::invokeMethod(m_reader, [&] {
            steps();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
    }
    // Lets what the reader is still hearing from the steps before come in, then forgets it all.
    void startListening()
    {
        qsizetype heard = -1, events = -1;
        while (heard != m_reader->heard().size() || events != m_reader->events().size()) {
            heard = m_reader->heard().size();
            events = m_reader->events().size();
            inReader([] {}); // after what the reader has been given already
            QTest::qWait(300);
        }
        m_reader->forget();
    }
    // Waits until the reader has heard `count` things that `counts`, and a little longer, so that
    // one heard twice is seen; those things. The caller compares them, so a time-out is its
    // failure.
    QStringList heardAfter(qsizetype count, const std::function<bool(const QString&)>& counts = {})
    {
        const auto counted = [&] {
            QStringList heard = m_reader->heard();
            if (counts)
                heard.removeIf([&](const QString& h) { return !counts(h); });
            return heard;
        };
        (void)QTest::qWaitFor([&] { return counted().size() >= count; }, 5000);
        QTest::qWait(300);
        return counted();
    }

    // Waits until the focus has gone to `path` and a little longer; the events so far.
    QList<QPair<QString, QString>> eventsUntilFocusOn(const QString& path)
    {
        const auto focused = [&] {
            for (const auto& e : m_reader->events())
                if (e.first == path && e.second.startsWith(QLatin1String("focus:")))
                    return true;
            return false;
        };
        (void)QTest::qWaitFor(focused, 5000);
        QTest::qWait(300);
        return m_reader->events();
    }
    // The last focus told, "<role> <name>", once `count` have been told and no more come.
    QString lastFocus(int count = 1)
    {
        const auto focusEvents = [&] {
            QStringList told;
            for (const auto& e : m_reader->events())
                if (e.second.startsWith(QLatin1String("focus: ")))
                    told << e.second.mid(7);
            return told;
        };
        (void)QTest::qWaitFor([&] { return focusEvents().size() >= count; }, 5000);
        QTest::qWait(500);
        return focusEvents().value(focusEvents().size() - 1);
    }

    QThread m_thread;
    Reader* m_reader = nullptr;
};

void TestAtspi::initTestCase()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    QCOMPARE(address.type(), QDBusMessage::ReplyMessage);
    m_reader = new Reader(address.arguments().value(0).toString());
    QVERIFY(m_reader->connected());
    m_reader->moveToThread(&m_thread);
    m_thread.start();
    freshStore();
    startMain(); // the program is on the bus once it has a window
    QVERIFY(QAccessible::isActive());
    bool attached = false;
    inReader([&] { attached = m_reader->attach(); });
    QVERIFY2(attached, "the program is not on the accessibility bus");
    // The program learns from the registry what the reader listens to; Qt tells no one when it
    // has, so this waits generously once, for a loaded machine.
    QTest::qWait(2000);
    closeAll();
}

void TestAtspi::cleanupTestCase()
{
    // While this thread still answers what the reader is asking.
    inReader([&] { m_reader->detach(); });
    m_thread.quit();
    m_thread.wait();
    delete m_reader;
}

void TestAtspi::everyFieldAnswersEveryOffset_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"Form1", "Form3", "Form9", "BillForm", "help"})
        QTest::newRow(window) << window;
}

void TestAtspi::everyFieldAnswersEveryOffset()
{
    QFETCH(QString, window);
    inWindow(window, [&](QWidget& form) {
        if (auto* bill = qobject_cast<BillForm*>(&form)) { // a cell being edited has a field too
            auto* grid = bill->findChild<QAbstractItemView*>(QStringLiteral("Grid1"));
            QVERIFY(grid);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            grid->edit(grid->currentIndex());
        }
        QList<QWidget*> fields;
        for (QLineEdit* edit : form.findChildren<QLineEdit*>())
            fields << edit;
        for (QTextEdit* edit : form.findChildren<QTextEdit*>())
            fields << edit;
        QVERIFY(!fields.isEmpty());
        for (QWidget* field : fields) {
            const QString path = pathOf(field);
            for (const QString typed : {"¥108", "-10", "．5", " 12"}) {
                // As the field keeps it: its window's change rule may rewrite it (the rate
                // dialog makes ¥108 108).
                QString text;
                if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                    edit->setText(typed);
                    text = edit->text();
                } else {
                    static_cast<QTextEdit*>(field)->setPlainText(typed);
                    text = static_cast<QTextEdit*>(field)->toPlainText();
                }
                QStringList faults;
                inReader([&] {
                    // AT-SPI's boundaries: character, word start and end, sentence start and
                    // end, line start and end.
                    for (uint type = 0; type <= 6; ++type) {
                        for (int offset = 0; offset <= text.size(); ++offset) {
                            const QString what = QStringLiteral("%1 %2 \"%3\" boundary %4 offset %5")
                                                     .arg(window, field->objectName(), text)
                                                     .arg(type)
                                                     .arg(offset);
                            // The runs of attributes a reader builds a line from: here one,
                            // over the whole text.
                            const QVariantList run =
                                m_reader->ask(path, kText, QStringLiteral("GetAttributes"), {offset}, what).arguments();
                            if (run.size() != 3 || run[1].toInt() != 0 || run[2].toInt() != text.size())
                                faults << what + QStringLiteral(": attributes over %1 to %2")
                                                     .arg(run.value(1).toInt())
                                                     .arg(run.value(2).toInt());
                            for (const char* method : {"GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"}) {
                                const QDBusMessage reply = m_reader->ask(path, kText, QString::fromLatin1(method),
                                                                         {offset, type}, what);
                                const QVariantList answer = reply.arguments();
                                if (reply.type() != QDBusMessage::ReplyMessage || answer.size() != 3) {
                                    faults << what + QLatin1Char(' ') + QLatin1String(method) + QStringLiteral(": ") +
                                                  reply.errorMessage();
                                    continue;
                                }
                                const int start = answer[1].toInt(), end = answer[2].toInt();
                                if (qstrcmp(method, "GetTextAtOffset") == 0 &&
                                    (start < 0 || end > text.size() || answer[0].toString() != text.mid(start, end - start)))
                                    faults << what + QStringLiteral(": \"%1\" %2 %3").arg(answer[0].toString()).arg(start).arg(end);
                            }
                        }
                    }
                });
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            }
        }
    });
}

void TestAtspi::resultsAreSpoken_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("heard");
    const QString result = QStringLiteral("notification: 税込価格 ¥1,050、税金 ¥50");
    QTest::newRow("Enter in the price field") << "enter" << QStringList{result};
    QTest::newRow("the 計算 button") << "button" << QStringList{result};
    QTest::newRow("the pad: digits echoed, then 計算")
        << "pad"
        << QStringList{"notification: 1", "notification: 0", "notification: 0", "notification: 0", result};
    QTest::newRow("another direction chosen") << "option" << QStringList{"notification: 税抜価格 ¥952、税金 ¥48"};
    QTest::newRow("a help search") << "search" << QStringList{"notification: 該当するトピックはありません。"};
    QTest::newRow("a rate confirmed") << "rate" << QStringList{"notification: 税込価格 ¥1,100、税金 ¥100"};
}

void TestAtspi::resultsAreSpoken()
{
    QFETCH(QString, how);
    QFETCH(QStringList, heard);
    MainWindow& main = startMain();
    QTest::keyClicks(main.text1(), how == QLatin1String("pad") ? QString() : QStringLiteral("1000"));
    if (how == QLatin1String("option") || how == QLatin1String("rate"))
        QTest::keyClick(main.text1(), Qt::Key_Return);
    QWidget* window = &main;
    if (how == QLatin1String("pad") || how == QLatin1String("search")) {
        if (how == QLatin1String("pad"))
            toolkit::find<QAction>(&main, "sujinyu")->trigger();
        else
            QTest::keyClick(main.text1(), Qt::Key_F1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((qobject_cast<NumberPad*>(w) || qobject_cast<HelpWindow*>(w)) && w->isVisible())
                window = w;
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    startListening();
    if (how == QLatin1String("enter")) {
        QTest::keyClick(main.text1(), Qt::Key_Return);
    } else if (how == QLatin1String("button")) {
        control(&main, "Command1")->setFocus();
        QTest::keyClick(control(&main, "Command1"), Qt::Key_Space);
    } else if (how == QLatin1String("pad")) {
        for (int index : {4, 9, 9, 9}) // 1, 0, 0, 0
            QTest::keyClick(control(window, "Command1", index), Qt::Key_Space);
        QTest::keyClick(control(window, "Command4"), Qt::Key_Space);
    } else if (how == QLatin1String("option")) {
        QTest::mouseClick(control<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    } else if (how == QLatin1String("rate")) {
        // 10 typed over the rate the dialog opens with, and Enter: the dialog closes.
        QTimer::singleShot(0, [] {
            if (TaxRateDialog* dialog = Instance<TaxRateDialog>::existing()) {
                QApplication::setActiveWindow(dialog);
                QTest::keyClicks(control(dialog, "Text1"), QStringLiteral("10"));
                QTest::keyClick(control(dialog, "Text1"), Qt::Key_Return);
            }
        });
        toolkit::find<QAction>(&main, "zeiritsu")->trigger();
        QCOMPARE(text(&main, "Text2"), QStringLiteral("¥1,100"));
    } else {
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("searchWords"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("zzzz"));
        QTest::keyClick(field, Qt::Key_Return);
    }
    // After a rate the slider following the typed rate is heard too, maybe before the result.
    const bool rate = how == QLatin1String("rate");
    QCOMPARE(heardAfter(heard.size(),
                        [rate](const QString& h) { return !rate || h.startsWith(QLatin1String("notification")); }),
             heard);
}

void TestAtspi::sliderInPercent()
{
    // The reader meets a slider and hears the rate it sets, in percent.
    inWindow(QStringLiteral("Form9"), [&](QWidget& dialog) {
        auto* slider = control<QScrollBar>(&dialog, "HScroll1");
        const QString path = pathOf(slider);
        QString role;
        double value = 0, maximum = 0, step = 0;
        inReader([&] {
            role = m_reader->ask(path, kAccessible, QStringLiteral("GetRoleName"), {}, path).arguments().value(0).toString();
            const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");
            value = m_reader->property(path, valueInterface, QStringLiteral("CurrentValue")).toDouble();
            maximum = m_reader->property(path, valueInterface, QStringLiteral("MaximumValue")).toDouble();
            step = m_reader->property(path, valueInterface, QStringLiteral("MinimumIncrement")).toDouble();
        });
        QCOMPARE(role, QStringLiteral("slider"));
        QCOMPARE(value, 5.0);
        QCOMPARE(maximum, 500.0);
        QCOMPARE(step, 0.1);
        slider->setFocus();
        startListening();
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(heardAfter(1), QStringList{QStringLiteral("slider value: 5.1")});
    });
}

void TestAtspi::dialogFieldsNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QStringList>("fields"); // object name and the label's words
    QTest::newRow("書類の設定") << "shoruisettei"
                             << QStringList{"shurui", "種類", "hakkobi", "発行日", "torihikibi", "取引年月日", "atena", "宛名",
                                            "kenmei", "件名", "biko", "備考", "oazukari", "お預り", "yoshi", "PDF の用紙"};
    QTest::newRow("発行者の設定") << "hakkoshasettei"
                               << QStringList{"hakkoshaMei", "名称", "torokuBango", "登録番号", "hakkoshaJusho", "住所",
                                              "hakkoshaDenwa", "電話番号", "furikomisaki", "振込先", "tsugiBango",
                                              "次の書類番号"};
}

// The reader hears each field of the bill's dialogs by its label: the field's name is the
// label's words (a list to choose from is named by its choice, as Qt does on Linux), and the
// field is labelled by that label.
void TestAtspi::dialogFieldsNamedByTheirLabels()
{
    QFETCH(QString, menuItem);
    QFETCH(QStringList, fields);
    inWindow(QStringLiteral("BillForm"), [&](QWidget& bill) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ran = true;
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            for (int i = 0; i + 1 < fields.size(); i += 2) {
                auto* field = dialog->findChild<QWidget*>(fields[i]);
                QVERIFY(field);
                QString labelPath;
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (label->buddy() == field)
                        labelPath = pathOf(label);
                QVERIFY2(!labelPath.isEmpty(), qPrintable(fields[i]));
                const QString path = pathOf(field);
                QString name;
                QStringList labelledBy;
                inReader([&] {
                    name = m_reader->property(path, kAccessible, QStringLiteral("Name")).toString();
                    const QDBusMessage reply =
                        m_reader->ask(path, kAccessible, QStringLiteral("GetRelationSet"), {}, fields[i]);
                    const QDBusArgument set = reply.arguments().value(0).value<QDBusArgument>();
                    set.beginArray();
                    while (!set.atEnd()) {
                        uint type = 0;
                        set.beginStructure();
                        set >> type;
                        set.beginArray();
                        while (!set.atEnd()) {
                            QString service;
                            QDBusObjectPath target;
                            set.beginStructure();
                            set >> service >> target;
                            set.endStructure();
                            if (type == 2) // ATSPI_RELATION_LABELLED_BY
                                labelledBy << target.path();
                        }
                        set.endArray();
                        set.endStructure();
                    }
                    set.endArray();
                });
                if (!qobject_cast<QComboBox*>(field))
                    QCOMPARE(name, fields[i + 1]);
                QVERIFY2(labelledBy.contains(labelPath), qPrintable(fields[i] + QStringLiteral(" not labelled by its label")));
            }
            dialog->reject();
        });
        toolkit::find<QAction>(&bill, menuItem.toLatin1().constData())->trigger();
        QVERIFY(ran);
    });
}

void TestAtspi::choicesAndDatesHeard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("heard"); // empty: the date's text after the key
    QTest::newRow("種類 Down: a receipt") << "shurui" << int(Qt::Key_Down) << "notification: 領収書";
    QTest::newRow("種類 End: a delivery note") << "shurui" << int(Qt::Key_End) << "notification: 納品書";
    QTest::newRow("the paper Down: B5") << "yoshi" << int(Qt::Key_Down) << "notification: B5";
    QTest::newRow("発行日 Up") << "hakkobi" << int(Qt::Key_Up) << "";
    QTest::newRow("取引年月日 Down") << "torihikibi" << int(Qt::Key_Down) << "";
}

void TestAtspi::choicesAndDatesHeard()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, heard);
    BillForm& bill = openBill();
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* control = dialog.findChild<QWidget*>(field);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason); // a date field's first part, as by Tab
        QTRY_VERIFY(control->hasFocus());
        startListening();
        const QString before = qobject_cast<QDateEdit*>(control) ? static_cast<QDateEdit*>(control)->text() : QString();
        QTest::keyClick(control, Qt::Key(key));
        if (auto* date = qobject_cast<QDateEdit*>(control)) {
            QTRY_VERIFY(date->text() != before);
            heard = QStringLiteral("spin box value: ") + date->text();
        }
        QCOMPARE(heardAfter(1), QStringList{heard}); // once
        // Nothing for a change made by the program itself.
        if (auto* box = qobject_cast<QComboBox*>(control)) {
            startListening();
            box->clearFocus();
            box->setCurrentIndex(0);
            QTest::qWait(500);
            QCOMPARE(m_reader->heard(), QStringList());
        }
    }));
}

void TestAtspi::firstTabTellsTheFocusFirst_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("field");
    QTest::newRow("敬称 to 件名") << "keisho" << "kenmei";
    QTest::newRow("期間 to 宛名") << "kikan" << "atena";
}

void TestAtspi::firstTabTellsTheFocusFirst()
{
    // The first Tab into a field with text, which it selects as it takes the focus: the reader
    // is told of the focus before any caret or selection of the field.
    QFETCH(QString, from);
    QFETCH(QString, field);
    BillForm& bill = openBill();
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setText(QStringLiteral("株式会社みほん"));
        auto* before = dialog.findChild<QWidget*>(from);
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        const QString path = pathOf(edit);
        startListening();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(edit->hasFocus()); // keys reach the window once the accessibility bus has seen them
        QStringList told;
        for (const auto& e : eventsUntilFocusOn(path))
            if (e.first == path)
                told << e.second.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(!told.isEmpty() && told.first() == QLatin1String("focus:"), qPrintable(told.join(QLatin1Char(','))));
    }));
}

void TestAtspi::tablesTellTheirCell_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("told"); // the last focus the reader is told of
    QTest::newRow("明細 by Shift+Tab") << "grid by Shift+Tab" << "cell りんご";
    QTest::newRow("明細 after a dialog") << "grid after a dialog" << "cell ¥120";
    QTest::newRow("集計 by Tab: its row's name first") << "summary by Tab" << "cell 標準 10% ¥120";
    QTest::newRow("集計 Down: the next row's") << "summary Down" << "cell 軽減 8% ¥0";
    QTest::newRow("集計 Right: a figure") << "summary Right" << "cell ¥12";
}

void TestAtspi::tablesTellTheirCell()
{
    QFETCH(QString, how);
    QFETCH(QString, told);
    BillForm& bill = openBill();
    // A line put in directly: typed keys reach the window only once the accessibility bus has
    // seen them, later than a test can tell.
    bill.model()->setData(bill.model()->index(0, BillModel::kHinmei), QStringLiteral("りんご"));
    bill.model()->setData(bill.model()->index(0, BillModel::kTanka), QStringLiteral("120"));
    auto* grid = control<QAbstractItemView>(&bill, "Grid1");
    auto* summary = control<QAbstractItemView>(&bill, "Summary");
    if (how == QLatin1String("grid by Shift+Tab")) {
        grid->setCurrentIndex(grid->model()->index(0, 0));
        control(&bill, "Option1")->setFocus();
        startListening();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(grid->hasFocus());
    } else if (how == QLatin1String("grid after a dialog")) {
        grid->setCurrentIndex(grid->model()->index(0, BillModel::kKingaku));
        grid->setFocus();
        startListening();
        QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            dialog.reject();
        }));
        QTRY_VERIFY(grid->hasFocus());
    } else {
        control(&bill, "Text2")->setFocus();
        startListening();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(summary->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
        if (how != QLatin1String("summary by Tab")) {
            QCOMPARE(lastFocus(), QStringLiteral("cell 標準 10% ¥120"));
            m_reader->forget();
            const QModelIndex at = summary->currentIndex();
            QTest::keyClick(summary, how == QLatin1String("summary Down") ? Qt::Key_Down : Qt::Key_Right);
            QTRY_VERIFY(summary->currentIndex() != at);
        }
    }
    QCOMPARE(lastFocus(), told);
}

void TestAtspi::cellEditorInItsCell()
{
    // Typing opens the cell's editor: a reader finds the cell (its row and column) above it.
    BillForm& bill = openBill();
    auto* grid = control<QAbstractItemView>(&bill, "Grid1");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, BillModel::kTanka));
    QTest::keyClicks(grid, QStringLiteral("5"));
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const QString path = pathOf(editor);
    // The cell at (0, 単価), as the table gives it.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, BillModel::kTanka);
    QVERIFY(cell);
    const QString cellPath = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(cell));
    QString parentPath, parentRole;
    inReader([&] {
        const QDBusArgument parent = m_reader->property(path, kAccessible, QStringLiteral("Parent")).value<QDBusArgument>();
        QString service;
        QDBusObjectPath object;
        parent.beginStructure();
        parent >> service >> object;
        parent.endStructure();
        parentPath = object.path();
        parentRole = m_reader->ask(parentPath, kAccessible, QStringLiteral("GetRoleName"), {}, parentPath)
                         .arguments()
                         .value(0)
                         .toString();
    });
    QCOMPARE(parentRole, QStringLiteral("cell"));
    QCOMPARE(parentPath, cellPath);
}

void TestAtspi::registrationWarningOnce()
{
    // The warning is heard once, by its announcement; the label that shows it is the field's
    // (related to it), so a reader does not read it again as a text of the dialog.
    BillForm& bill = openBill();
    QVERIFY(inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("torokuBango"));
        auto* warning = dialog.findChild<QLabel*>(QStringLiteral("torokuKeikoku"));
        field->setFocus();
        startListening();
        field->setText(QStringLiteral("T12"));
        QCOMPARE(heardAfter(1), QStringList{QStringLiteral("notification: 登録番号は T と13桁の数字です。")});
        QVERIFY(warning->isVisible());
        const QString path = pathOf(warning);
        bool related = false;
        QString name;
        inReader([&] {
            const QDBusMessage reply = m_reader->ask(path, kAccessible, QStringLiteral("GetRelationSet"), {}, path);
            const QDBusArgument relations = reply.arguments().value(0).value<QDBusArgument>();
            // Read to the end: an array begun and not ended keeps its reader for ever.
            relations.beginArray();
            while (!relations.atEnd()) {
                related = true;
                uint type = 0;
                relations.beginStructure();
                relations >> type;
                relations.beginArray();
                while (!relations.atEnd()) {
                    QString service;
                    QDBusObjectPath target;
                    relations.beginStructure();
                    relations >> service >> target;
                    relations.endStructure();
                }
                relations.endArray();
                relations.endStructure();
            }
            relations.endArray();
            name = m_reader->property(path, kAccessible, QStringLiteral("Name")).toString();
        });
        QVERIFY(related);
        QCOMPARE(name, warning->text());
    }));
}

void TestAtspi::receivedInvoiceTold()
{
    BillForm& bill = openBill();
    // One line of 2 × 600 at 10 %, its tax stated a yen over the 120 it is.
    const QString file = m_dir->filePath(QStringLiteral("受領.xml"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<Invoice " + QByteArray::fromStdString(Ubl::rootDeclarations("Invoice")) + ">"
                  "<cbc:CustomizationID>urn:peppol:pint:billing-1@jp-1</cbc:CustomizationID><cbc:ID>7</cbc:ID>"
                  "<cbc:IssueDate>2026-12-21</cbc:IssueDate><cac:InvoicePeriod><cbc:StartDate>2026-12-01</cbc:StartDate>"
                  "</cac:InvoicePeriod><cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>"
                  "T4011001098993</cbc:CompanyID></cac:PartyTaxScheme><cac:PartyLegalEntity><cbc:RegistrationName>"
                  "カルベナ商店</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>"
                  "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>物産"
                  "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>"
                  "<cac:TaxTotal><cbc:TaxAmount>121</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>1200"
                  "</cbc:TaxableAmount><cbc:TaxAmount>121</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID>"
                  "<cbc:Percent>10</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
                  "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>1200</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount>"
                  "1200</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount>1321</cbc:TaxInclusiveAmount><cbc:PayableAmount>"
                  "1321</cbc:PayableAmount></cac:LegalMonetaryTotal><cac:InvoiceLine><cbc:ID>1</cbc:ID>"
                  "<cbc:InvoicedQuantity>2</cbc:InvoicedQuantity><cbc:LineExtensionAmount>1200</cbc:LineExtensionAmount>"
                  "<cac:Item><cbc:Name>りんご</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>10"
                  "</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount>600</cbc:PriceAmount>"
                  "</cac:Price></cac:InvoiceLine></Invoice>");
    }
    toolkit::testing::answerFileDialogs(file);
    startListening();
    toolkit::find<QAction>(&bill, "kensan")->trigger();
    toolkit::testing::answerFileDialogs(std::nullopt);
    ReceivedInvoiceForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<ReceivedInvoiceForm*>(w))
            form = found;
    QVERIFY(form);
    const QString spoken = form->spoken();
    QVERIFY(spoken.contains(QStringLiteral("10% (S) の消費税額: 不一致 — 記載 ¥121、計算 ¥120")));
    QCOMPARE(heardAfter(1, [](const QString& h) { return h.startsWith(QLatin1String("notification")); }),
             QStringList{QStringLiteral("notification: ") + spoken});
    QCOMPARE(lastFocus(), QStringLiteral("cell 10% (S) の消費税額"));
    // Right: the figure stated, then Down to the next check.
    m_reader->forget();
    auto* table = form->findChild<QAbstractItemView*>(QStringLiteral("kensanKekka"));
    QTest::keyClick(table, Qt::Key_Right);
    QCOMPARE(lastFocus(), QStringLiteral("cell ¥121"));
    delete form;
}

void TestAtspi::combosReadByNameAndChoice_data()
{
    QTest::addColumn<QString>("where"); // the bill's dialog's menu item, or the register
    QTest::addColumn<QString>("from");  // the control before the box, Tab from it
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("choice");
    QTest::newRow("書類の設定's 敬称, which has no label") << "shoruisettei" << "atena" << "keisho" << "敬称" << "御中";
    QTest::newRow("書類の設定's PDF の用紙") << "shoruisettei" << "gensen" << "yoshi" << "PDF の用紙" << "A4";
    QTest::newRow("発行済み書類's 種類") << "register" << "torihikisaki" << "shurui" << "種類" << "すべて";
}

// A combo box reached by Tab is told by its name, and its text is its choice: what a reader says
// after the box's role.
void TestAtspi::combosReadByNameAndChoice()
{
    QFETCH(QString, where);
    QFETCH(QString, from);
    QFETCH(QString, box);
    QFETCH(QString, name);
    QFETCH(QString, choice);
    BillForm& bill = openBill();
    const auto read = [&](QWidget& window) {
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* before = window.findChild<QWidget*>(from);
        auto* combo = window.findChild<QComboBox*>(box);
        QVERIFY(before && combo);
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        startListening();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(combo->hasFocus());
        QCOMPARE(lastFocus(), QStringLiteral("combo box ") + name);
        const QString path = pathOf(combo);
        QString text;
        inReader([&] {
            text = m_reader->ask(path, kText, QStringLiteral("GetText"), {0, -1}, box).arguments().value(0).toString();
        });
        QCOMPARE(text, choice);
    };
    if (where == QLatin1String("register")) {
        QApplication::setActiveWindow(&bill);
        QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
        QVERIFY(form);
        read(*form);
    } else {
        QVERIFY(inDialog<QDialog>(bill, where.toLatin1().constData(), [&](QDialog& dialog) { read(dialog); }));
    }
}

// Tab through 書類の設定's 発行日: each part is heard by its name as the field comes to it,
// after the focus; coming back by Shift+Tab, the part it comes back to.
void TestAtspi::datePartsHeard()
{
    BillForm& bill = openBill();
    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* before = dialog.findChild<QWidget*>(QStringLiteral("kani"));
        auto* date = dialog.findChild<QDateEdit*>(QStringLiteral("hakkobi"));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        startListening();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(date->hasFocus());
        QCOMPARE(heardAfter(1), QStringList{"notification: 年"});
        QTest::keyClick(date, Qt::Key_Tab);
        QTRY_COMPARE(date->currentSection(), QDateTimeEdit::MonthSection);
        QCOMPARE(heardAfter(2), (QStringList{"notification: 年", "notification: 月"}));
        QTest::keyClick(date, Qt::Key_Tab);
        QTRY_COMPARE(date->currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClick(date, Qt::Key_Backtab);
        QTRY_COMPARE(date->currentSection(), QDateTimeEdit::MonthSection);
        QCOMPARE(heardAfter(4), (QStringList{"notification: 年", "notification: 月", "notification: 日", "notification: 月"}));
    }));
}

void TestAtspi::billTableTellsItsColumn_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("cell");   // the focus told
    QTest::addColumn<QString>("column"); // and heard after it
    QTest::newRow("by Shift+Tab, on 品名") << "Shift+Tab" << "cell りんご" << "notification: 品名";
    QTest::newRow("after a dialog, on 金額") << "after a dialog" << "cell ¥120" << "notification: 金額";
    // Not entered: back from its own cell's editor, no column is heard, only the new total.
    QTest::newRow("back from its cell's editor") << "editor" << "" << "";
}

// The bill's table entered: its current cell is told, and its column heard, which a reader
// says only on moving from one column to another.
void TestAtspi::billTableTellsItsColumn()
{
    QFETCH(QString, how);
    QFETCH(QString, cell);
    QFETCH(QString, column);
    BillForm& bill = openBill();
    bill.model()->setData(bill.model()->index(0, BillModel::kHinmei), QStringLiteral("りんご"));
    bill.model()->setData(bill.model()->index(0, BillModel::kTanka), QStringLiteral("120"));
    auto* grid = control<QAbstractItemView>(&bill, "Grid1");
    if (how == QLatin1String("editor")) {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, BillModel::kSuryo));
        QTest::keyClicks(grid, QStringLiteral("3"));
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        startListening();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(grid->hasFocus());
        const QStringList heard = heardAfter(1, [](const QString& h) { return h.startsWith(QStringLiteral("notification: 合計")); });
        QCOMPARE(heard.size(), 1);
        QVERIFY2(m_reader->heard() == heard, qPrintable(m_reader->heard().join(QLatin1Char('|'))));
        return;
    }
    if (how == QLatin1String("Shift+Tab")) {
        grid->setCurrentIndex(grid->model()->index(0, BillModel::kHinmei));
        control(&bill, "Option1")->setFocus();
        startListening();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    } else {
        grid->setCurrentIndex(grid->model()->index(0, BillModel::kKingaku));
        grid->setFocus();
        startListening();
        QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            dialog.reject();
        }));
    }
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(lastFocus(), cell);
    QCOMPARE(heardAfter(1), QStringList{column});
}

// 発行済み書類: after each search by Enter, the number found is heard, 0 件 as well; the table
// entered tells its first record and is named by the number found.
void TestAtspi::searchCountHeard()
{
    {
        DocumentRegister reg;
        for (const char* recipient : {"株式会社かるべな", "カルベナ商店", "みほん商事"}) {
            const DocumentRegister::Taken taken = reg.take(QString::fromUtf8(recipient));
            QVERIFY(taken.ok);
            DocumentRegister::Entry e;
            e.number = taken.number;
            e.kind = QStringLiteral("請求書");
            e.issued = e.dealFrom = QDate(2026, 12, 1);
            e.recipient = QString::fromUtf8(recipient);
            e.total = QStringLiteral("1100");
            e.fingerprint = QString::fromUtf8(recipient);
            QVERIFY(reg.record(e, "%PDF-1.4"));
        }
    }
    BillForm& bill = openBill();
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto* who = form->findChild<QLineEdit*>(QStringLiteral("torihikisaki"));
    who->setFocus();
    QTRY_VERIFY(who->hasFocus());
    const auto counted = [](const QString& h) { return h.endsWith(QStringLiteral(" 件")); };
    for (const auto& [typed, heard] : {std::pair{"カルベナ", "notification: 1 件"}, std::pair{"存在しない", "notification: 0 件"},
                                       std::pair{"", "notification: 3 件"}}) {
        who->setText(QString::fromUtf8(typed)); // typed keys reach the window later than a test can tell
        startListening();
        QTest::keyClick(who, Qt::Key_Return);
        QCOMPARE(heardAfter(1, counted), QStringList{QString::fromUtf8(heard)});
    }
    // Into the table by Tab: the first record chosen and told with its column, the table named by
    // the number found (not by the rows read so far).
    auto* search = form->findChild<QWidget*>(QStringLiteral("kensaku"));
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    startListening();
    QTest::keyClick(search, Qt::Key_Tab);
    QTRY_VERIFY(form->table()->hasFocus());
    QCOMPARE(lastFocus(), QStringLiteral("cell 000003"));
    QCOMPARE(heardAfter(1), QStringList{"notification: 番号"});
    const QString table = pathOf(form->table());
    QString name;
    inReader([&] { name = m_reader->property(table, kAccessible, QStringLiteral("Name")).toString(); });
    QCOMPARE(name, QStringLiteral("発行済み書類 3 件"));
    QCOMPARE(form->table()->selectionModel()->selectedRows().size(), 1);
}

QTEST_MAIN(TestAtspi)
#include "tst_atspi.moc"
