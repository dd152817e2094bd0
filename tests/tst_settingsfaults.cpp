// The settings store under faults, with real processes on a real file: writers killed at any
// moment, two instances saving at once, and files that are not what they should be.
#include "tests/FormTest.h"

#include <QRadioButton>

#include <random>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSettingsFaults : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void killedWhileSavingLeavesAWholeFile();
    void twoInstancesSavingAtOnce();
    void brokenFilesAtStartup_data();
    void brokenFilesAtStartup();

private:
    QString file() const { return m_dir->path() + QStringLiteral("/Morvel/Morvel.conf"); }
    void startProbe(QProcess& process, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SETTINGS_PROBE), args);
        QVERIFY(process.waitForStarted());
    }
};

void TestSettingsFaults::killedWhileSavingLeavesAWholeFile()
{
    std::mt19937 random(7);
    qint64 last = 0, next = 1;
    for (int round = 0; round < 40; ++round) {
        // A writer killed between its two saves leaves Text1 one ahead; the next writer starts
        // from Text2, so its first save rewrites Text1 rather than moving it two ahead.
        QProcess writer;
        startProbe(writer, {"saveloop", QString::number(next)});
        QTest::qWait(static_cast<int>(20 + random() % 60));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));

        // The file parses, and holds for each key the value of one save: Text1 is saved
        // first, so it is the same as Text2 or one ahead.
        QSettings settings(file(), QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        const QString text1 = SettingsStore().read(Key::Text1, QStringLiteral("0"));
        const QString text2 = SettingsStore().read(Key::Text2, QStringLiteral("0"));
        bool ok1 = false, ok2 = false;
        const qint64 a = text1.toLongLong(&ok1), b = text2.toLongLong(&ok2);
        QVERIFY2(ok1 && ok2, qPrintable(text1 + QLatin1Char('/') + text2));
        QVERIFY2(a - b == 0 || a - b == 1, qPrintable(text1 + QLatin1Char('/') + text2));
        QVERIFY(a >= last); // nothing saved before is lost
        last = a;
        next = b + 1;
    }
    QVERIFY(last > 0);
    // And the next save after all those kills is not held up by what they left behind.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(SettingsStore().save(Key::Zeiritsu, QStringLiteral("8")));
    QVERIFY(timer.elapsed() < 10000); // a stalled save would wait 30 s
}

void TestSettingsFaults::twoInstancesSavingAtOnce()
{
    QProcess first, second;
    startProbe(first, {"savetag", "A", "150"});
    startProbe(second, {"savetag", "B", "150"});
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    const QRegularExpression written(QStringLiteral("^[AB]-(\\d|[1-9]\\d|1[0-4]\\d)$"));
    for (Key key : {Key::Zeiritsu, Key::Text1}) {
        const QString value = SettingsStore().read(key, QStringLiteral("none"));
        QVERIFY2(written.match(value).hasMatch(), qPrintable(value));
    }
}

void TestSettingsFaults::brokenFilesAtStartup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe in place of the file") << "fifo";
    QTest::newRow("a link to an endless device") << "zero";
    QTest::newRow("a very large garbage file") << "large";
    QTest::newRow("a file no one may read") << "unreadable";
}

void TestSettingsFaults::brokenFilesAtStartup()
{
    QFETCH(QString, kind);
    QDir().mkpath(m_dir->path() + QStringLiteral("/Morvel"));
    const QByteArray path = QFile::encodeName(file());
    // Back to the user the test started as, however the case ends.
    const auto restore = qScopeGuard([started = getuid()] {
        if (geteuid() != started)
            QVERIFY(::seteuid(started) == 0);
    });
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file()));
    } else if (kind == QLatin1String("large")) {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        std::mt19937 random(3);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < 16; ++i) {
            for (char& c : chunk)
                c = static_cast<char>(random());
            f.write(chunk);
        }
    } else {
        writeSettingsFile("[Setting]\nZeiritsu=8\n");
        QVERIFY(QFile::setPermissions(file(), QFileDevice::WriteOwner));
        // Root reads every file: run the window as an unprivileged user instead, for whom the
        // mode counts, with the folders open to it as a user's own folders are to the user.
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            for (const QString& folder : {m_dir->path(), m_dir->path() + QStringLiteral("/Morvel")})
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            if (!nobody || ::seteuid(nobody->pw_uid) != 0)
                QSKIP("running as root with no unprivileged user to switch to: root reads every file");
        }
        QVERIFY(!QFile(file()).open(QIODevice::ReadOnly)); // the case is what it says
    }

    // Startup runs on the defaults, the window computes, and nothing is shown.
    MainWindow& main = startMain();
    QCOMPARE(toolkit::find<QLabel>(&main, "Label8")->text(), QStringLiteral("現在の税率は、5%です。"));
    QVERIFY(toolkit::find<QRadioButton>(&main, "Option1")->isChecked());
    QTest::keyClicks(main.text1(), QStringLiteral("1000"));
    QTest::keyClick(main.text1(), Qt::Key_Return);
    QCOMPARE(text(&main, "Text2"), QStringLiteral("\u00A5" "1,050"));
    QVERIFY(messages().isEmpty());

    // A save that cannot reach the file is still seen in this run.
    QTest::mouseClick(toolkit::find<QRadioButton>(&main, "Option2"), Qt::LeftButton);
    QCOMPARE(SettingsStore().read(Key::Henkan), QStringLiteral("Zeikomi"));
    main.close();
    QVERIFY(QFileInfo::exists(file()) || kind == QLatin1String("zero"));
    if (kind == QLatin1String("unreadable")) {
        // What could not be read is never written over, by defaults or by the save above.
        if (geteuid() != getuid())
            QVERIFY(::seteuid(getuid()) == 0);
        QFile kept(file());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("[Setting]\nZeiritsu=8\n"));
    }
}

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
