// Window places on a real X server, with a window manager's frame or with none (CTest runs
// this suite under with_display.sh): a start followed by a quit saves exactly the place it read,
// however soon the quit comes after the window appears; a moved window starts again where it
// was left; the pad opens beside the main window without jumping, the bill beside them clear of
// the pad and the mini calculator; a saved place off the screen is brought wholly on it, frame
// included; the register 発行済み書類 opens wholly on the screen, frame included, at its content's
// size, at a size the user left larger than the screen, and with a large font.
#include "tests/FormTest.h"

#include "documents/RegisterForm.h"
#include "forms/BillForm.h"
#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "toolkit/Fonts.h"

#include <QAction>
#include <QScreen>

using toolkit::Instance;

namespace {

// The frame's top left as the X server has it (the client area's where there is no frame).
QPoint framePlace(const QWidget& window) { return window.frameGeometry().topLeft(); }

bool hasFrame(const QWidget& window) { return window.frameGeometry() != window.geometry(); }

// Waits until the window manager has framed the window; with_display.sh says whether there is
// one. Returns whether the window is as framed as it will be.
bool waitForFrame(const QWidget& window)
{
    return qgetenv("TEST_WINDOW_MANAGER") == "none" || QTest::qWaitFor([&] { return hasFrame(window); }, 3000);
}

} // namespace

class TestPlacement : public FormTest {
    Q_OBJECT
private slots:
    void init()
    {
        freshStore();
        toolkit::testing::forgetFrames(); // every start learns its frame afresh
    }
    void cleanup() { closeAll(); }

    void quitSavesThePlaceItRead_data();
    void quitSavesThePlaceItRead();
    void movedWindowStartsWhereItWasLeft();
    void padOpensInPlace();
    void billOpensClearOfThePadAndTheCalculator();
    void placeOffTheScreenIsBroughtOnIt();
    void registerOpensOnTheScreen_data();
    void registerOpensOnTheScreen();

private:
    // A start of the program: the main window created, loaded and shown.
    MainWindow& start()
    {
        MainWindow& main = Instance<MainWindow>::get();
        main.show();
        if (!QTest::qWaitForWindowExposed(&main)) // its place would be read before it has one
            QTest::qFail("main window not exposed", __FILE__, __LINE__);
        return main;
    }
    void quit(MainWindow& main) { toolkit::find<QAction>(&main, "end")->trigger(); }
    QString saved(Key key) const { return SettingsStore().read(key, QStringLiteral("none")); }
};

void TestPlacement::quitSavesThePlaceItRead_data()
{
    QTest::addColumn<int>("waitMs"); // between the window's first expose and the quit
    QTest::newRow("quit at once") << 0;
    QTest::newRow("quit while the frame may still be coming") << 30;
    QTest::newRow("quit after a fifth of a second") << 200;
    QTest::newRow("quit once framed") << -1;
}

void TestPlacement::quitSavesThePlaceItRead()
{
    QFETCH(int, waitMs);
    writeSettingsFile("[Setting]\nTp=4095\nLf=7935\n");
    for (int round = 0; round < 5; ++round) {
        toolkit::testing::forgetFrames();
        MainWindow& main = start();
        if (waitMs < 0)
            QVERIFY(waitForFrame(main));
        else
            QTest::qWait(waitMs);
        if (waitMs < 0 || hasFrame(main))
            QCOMPARE(framePlace(main), QPoint(7935 / 15, 4095 / 15));
        quit(main);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(saved(Key::Tp), QStringLiteral("4095"));
        QCOMPARE(saved(Key::Lf), QStringLiteral("7935"));
    }
}

void TestPlacement::movedWindowStartsWhereItWasLeft()
{
    MainWindow& main = start();
    QVERIFY(waitForFrame(main));
    main.move(100, 120); // as the user leaves it
    QTRY_COMPARE_WITH_TIMEOUT(framePlace(main), QPoint(100, 120), 1500);
    quit(main);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(saved(Key::Tp), QStringLiteral("1800"));
    QCOMPARE(saved(Key::Lf), QStringLiteral("1500"));

    toolkit::testing::forgetFrames();
    MainWindow& again = start();
    QVERIFY(waitForFrame(again));
    QCOMPARE(framePlace(again), QPoint(100, 120));
}

void TestPlacement::padOpensInPlace()
{
    writeSettingsFile("[Setting]\nTp=3000\nLf=4500\n");
    MainWindow& main = start();
    QVERIFY(waitForFrame(main));
    NumberPad& pad = Instance<NumberPad>::get();
    // Every place the pad's frame takes once shown: it must never stand anywhere but beside
    // the main window.
    QList<QPoint> places;
    struct Watcher : QObject {
        QList<QPoint>* places;
        QWidget* pad;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Move && pad->isVisible() && pad->frameGeometry() != pad->geometry())
                places->append(framePlace(*pad));
            return false;
        }
    } watcher;
    watcher.places = &places;
    watcher.pad = &pad;
    pad.installEventFilter(&watcher);
    toolkit::find<QAction>(&main, "sujinyu")->trigger();
    QVERIFY(waitForFrame(pad));
    QTest::qWait(300);
    pad.removeEventFilter(&watcher);
    // The pad's own frame is not known when it is placed, so its width there is its client's.
    const QPoint beside(qRound(main.outerLeft() / 15 + pad.outerWidth() / 15 + 1295.0 / 15), framePlace(main).y());
    QVERIFY2(qAbs(framePlace(pad).x() - beside.x()) <= 3, qPrintable(QStringLiteral("%1").arg(framePlace(pad).x())));
    QCOMPARE(framePlace(pad).y(), beside.y());
    for (const QPoint& place : places)
        QCOMPARE(place, framePlace(pad));
}

void TestPlacement::billOpensClearOfThePadAndTheCalculator()
{
    // Room on the right for the bill beyond the pad, frames and all.
    writeSettingsFile("[Setting]\nTp=1500\nLf=3600\n");
    MainWindow& main = start();
    QVERIFY(waitForFrame(main));
    QList<QWidget*> others{&main};
    for (const char* item : {"sujinyu", "miniden"}) {
        toolkit::find<QAction>(&main, item)->trigger();
        QWidget* tool = qstrcmp(item, "sujinyu") == 0 ? static_cast<QWidget*>(Instance<NumberPad>::existing())
                                                      : Instance<MiniCalculator>::existing();
        QVERIFY(tool && waitForFrame(*tool));
        others << tool;
    }
    toolkit::find<QAction>(&main, "meisai")->trigger();
    BillForm* bill = Instance<BillForm>::existing();
    QVERIFY(bill && waitForFrame(*bill));
    QTest::qWait(300);
    const QRect at = bill->frameGeometry();
    QVERIFY(main.screen()->availableGeometry().contains(at));
    for (QWidget* other : others)
        QVERIFY2(!at.intersects(other->frameGeometry()),
                 qPrintable(QStringLiteral("bill at %1,%2 %3×%4 over %5 at %6,%7 %8×%9")
                                .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()).arg(other->windowTitle())
                                .arg(other->frameGeometry().x()).arg(other->frameGeometry().y())
                                .arg(other->frameGeometry().width()).arg(other->frameGeometry().height())));
    // Beside the pad, at the main window's height.
    QCOMPARE(at.top(), main.frameGeometry().top());
}

void TestPlacement::placeOffTheScreenIsBroughtOnIt()
{
    // Saved on a monitor that has gone: far right and below.
    writeSettingsFile("[Setting]\nTp=30000\nLf=30000\n");
    MainWindow& main = start();
    QVERIFY(waitForFrame(main));
    QTest::qWait(200);
    const QRect area = main.screen()->availableGeometry();
    QVERIFY2(area.contains(main.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(main.frameGeometry().x()).arg(main.frameGeometry().y())
                            .arg(main.frameGeometry().width()).arg(main.frameGeometry().height())));
    // Just enough: against the right and bottom edges.
    QCOMPARE(main.frameGeometry().right(), area.right());
    QCOMPARE(main.frameGeometry().bottom(), area.bottom());
    QCOMPARE(saved(Key::Tp), QStringLiteral("30000")); // rewritten only when the window closes
}

void TestPlacement::registerOpensOnTheScreen_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("points"); // the desktop's font, 0 for Qt's own
    QTest::newRow("at its content's size") << QByteArray("[Setting]\nTp=1500\nLf=3600\n") << 0;
    QTest::newRow("left larger than the screen")
        << QByteArray("[Setting]\nTp=1500\nLf=3600\nHakkozumiWd=60000\nHakkozumiHt=45000\n") << 0;
    QTest::newRow("at 20 pt") << QByteArray("[Setting]\nTp=1500\nLf=3600\n") << 20;
}

void TestPlacement::registerOpensOnTheScreen()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, points);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    if (points > 0) {
        QFont desktop = before;
        desktop.setPointSize(points);
        QApplication::setFont(desktop);
        toolkit::useJapaneseFont();
    }
    writeSettingsFile(settings);
    MainWindow& main = start();
    QVERIFY(waitForFrame(main));
    toolkit::find<QAction>(&main, "meisai")->trigger();
    BillForm* bill = Instance<BillForm>::existing();
    QVERIFY(bill && waitForFrame(*bill));
    toolkit::find<QAction>(bill, "hakkozumi")->trigger();
    auto* form = bill->findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    QVERIFY(form && form->isVisible());
    QVERIFY(waitForFrame(*form));
    const QRect area = form->screen()->availableGeometry();
    QTRY_VERIFY2(area.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4 on %5×%6").arg(form->frameGeometry().x()).arg(form->frameGeometry().y())
                                .arg(form->frameGeometry().width()).arg(form->frameGeometry().height())
                                .arg(area.width()).arg(area.height())));
    // Every button inside it.
    for (QPushButton* button : form->findChildren<QPushButton*>())
        QVERIFY2(form->rect().contains(QRect(button->mapTo(form, QPoint(0, 0)), button->size())), qPrintable(button->text()));
    form->close();
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
