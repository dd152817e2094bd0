// The windows on Wayland, under a real compositor (CTest runs this suite under with_weston.sh,
// weston's headless backend): every state a compositor may send (maximised, full screen) is
// survived and undone on windows that offer no maximise; places are neither applied nor saved,
// sizes are; a stale DISPLAY beside the compositor starts the program on Wayland, silently.
#include "tests/FormTest.h"

#include <QProcess>
#include <QSettings>
#include <QWindow>

#include <csignal>

using toolkit::Instance;

class TestWayland : public FormTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            QSKIP("not on Wayland: run under tests/with_weston.sh");
    }
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void stateRequestsSurvived_data();
    void stateRequestsSurvived();
    void placesNeitherAppliedNorSaved_data();
    void placesNeitherAppliedNorSaved();
    void staleDisplayStartsOnWayland();

private:
    MainWindow& start()
    {
        MainWindow& main = Instance<MainWindow>::get();
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            qWarning("main window not exposed");
        return main;
    }
    QString saved(Key key) const { return SettingsStore().read(key, QStringLiteral("none")); }
};

void TestWayland::stateRequestsSurvived_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("state");
    for (const char* window : {"Form1", "Form3", "Form7", "Form9", "BillForm"}) {
        QTest::addRow("%s maximised", window) << QString::fromLatin1(window) << int(Qt::WindowMaximized);
        QTest::addRow("%s full screen", window) << QString::fromLatin1(window) << int(Qt::WindowFullScreen);
    }
}

// The state is asked for as the Qt-drawn title bar's maximise button asks for it; the
// compositor answers with a configure of its own size. A surface that kept its fixed size then
// would be a protocol error that ends the program.
void TestWayland::stateRequestsSurvived()
{
    QFETCH(QString, window);
    QFETCH(int, state);
    MainWindow& main = start();
    auto request = [&](QWidget& form) {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize size = form.size();
        const bool maximisable = form.windowFlags() & Qt::WindowMaximizeButtonHint;
        form.windowHandle()->setWindowStates(Qt::WindowStates(state));
        QTest::qWait(600); // the compositor's configure, and the answer to it
        QVERIFY(form.isVisible());
        QVERIFY(form.windowHandle()->isExposed());
        if (!maximisable) {
            QTRY_VERIFY_WITH_TIMEOUT(!(form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)), 3000);
            QTRY_COMPARE_WITH_TIMEOUT(form.size(), size, 3000);
        }
    };
    if (window == QLatin1String("Form1")) {
        request(main);
    } else if (window == QLatin1String("Form9")) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            TaxRateDialog* dialog = Instance<TaxRateDialog>::existing();
            if (!dialog)
                return;
            ran = true;
            request(*dialog);
            dialog->unload();
        });
        toolkit::find<QAction>(&main, "zeiritsu")->trigger();
        QVERIFY(ran);
    } else {
        const char* action = window == QLatin1String("Form3") ? "miniden"
                             : window == QLatin1String("Form7") ? "sujinyu"
                                                                 : "meisai";
        toolkit::find<QAction>(&main, action)->trigger();
        QWidget* opened = window == QLatin1String("Form3")   ? static_cast<QWidget*>(Instance<MiniCalculator>::existing())
                          : window == QLatin1String("Form7") ? static_cast<QWidget*>(Instance<NumberPad>::existing())
                                                             : Instance<BillForm>::existing();
        QVERIFY(opened);
        request(*opened);
    }
    // Still running and answering: a calculation goes through.
    main.text1()->setText(QStringLiteral("1000"));
    QVERIFY(main.calculate());
}

void TestWayland::placesNeitherAppliedNorSaved_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("first start") << QByteArray();
    QTest::newRow("places saved on X11") << QByteArray("[Setting]\nTp=1500\nLf=3000\nMeisaiTp=600\nMeisaiLf=900\n");
}

void TestWayland::placesNeitherAppliedNorSaved()
{
    QFETCH(QByteArray, settings);
    if (!settings.isEmpty())
        writeSettingsFile(settings);
    const Key places[] = {Key::Tp, Key::Lf, Key::MeisaiTp, Key::MeisaiLf};
    QStringList before;
    for (Key key : places)
        before.append(saved(key));
    MainWindow& main = start();
    toolkit::find<QAction>(&main, "meisai")->trigger();
    BillForm* bill = Instance<BillForm>::existing();
    QVERIFY(bill && QTest::qWaitForWindowExposed(bill));
    const QSize size = bill->size() + QSize(30, 45); // as the user leaves it
    bill->resize(size);
    QTRY_COMPARE(bill->size(), size);
    toolkit::find<QAction>(&main, "end")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList after;
    for (Key key : places)
        after.append(saved(key));
    QCOMPARE(after, before);
    QCOMPARE(saved(Key::MeisaiWd), QString::number(size.width() * 15));
    QCOMPARE(saved(Key::MeisaiHt), QString::number(size.height() * 15));
}

// The program itself, as a session with a DISPLAY whose X server has gone starts it: it runs on
// Wayland and writes nothing to stderr; SIGTERM ends it normally.
void TestWayland::staleDisplayStartsOnWayland()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":5998"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KALVENA_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted());
    const QString file = home.path() + QStringLiteral("/Morvel/Morvel.conf");
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(file, QSettings::IniFormat).contains(QStringLiteral("Setting/Keisan")), 10000);
    QTest::qWait(1000);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
    // On Wayland the place is not known, so none was saved.
    QVERIFY(!QSettings(file, QSettings::IniFormat).contains(QStringLiteral("Setting/Tp")));
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
