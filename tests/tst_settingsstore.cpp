// The settings store on a real file in a temporary folder: defaults, values seen by a second
// process, hand-edited and broken files, failed writes and a lock left by a crash.
#include "settings/IssuerProfile.h"
#include "settings/SafeFile.h"
#include "toolkit/Problems.h"
#include "settings/SettingsStore.h"

#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void defaults();
    void valuesAreStoredExactlyAsTyped_data();
    void valuesAreStoredExactlyAsTyped();
    void aSecondProcessSeesEachSave();
    void handEditedFiles_data();
    void handEditedFiles();
    void aLineThatRunsOnKeepsTheOtherKeys_data();
    void aLineThatRunsOnKeepsTheOtherKeys();
    void failedWritesStayVisible_data();
    void failedWritesStayVisible();
    void aSaveAfterAFailedOneIsWhatReadsGive();
    void readOnlyFolderLeavesTheFileAlone();
    void staleLockDoesNotStall_data();
    void staleLockDoesNotStall();
    void storedRoundings_data();
    void storedRoundings();
    void savedAsQSettingsWritesIt_data();
    void savedAsQSettingsWritesIt();
    void aSaveKeepsEveryOtherLine();
    void utf16File_data();
    void utf16File();
    void aFolderRefusingNewFilesIsNeverWrittenInPlace();
    void aRewriteIsAlwaysNewer();

private:
    QString probe(const QStringList& args, int* exitCode = nullptr);
    QString folder() const { return m_dir->path() + QStringLiteral("/Morvel"); }
    QString file() const { return folder() + QStringLiteral("/Morvel.conf"); }
    void writeFile(const QByteArray& content);

    // Owns the folder on disk: replacing or destroying it deletes the folder with its contents.
    // That deletion needs write permission, so a test that takes permissions away has to give them
    // back before it ends.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::init()
{
    // The new folder is created before the old one is deleted by the assignment, so the store must
    // be pointed at the new path before anything uses it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::setUserFolder(m_dir->path());
}

// Runs the helper to its end and returns what it printed. A failure to finish aborts the whole run
// through qFatal, since QVERIFY returns without a value and cannot be used in a function that
// returns a QString.
QString TestSettingsStore::probe(const QStringList& args, int* exitCode)
{
    QProcess process;
    // Starts from the current environment so that search paths and the like still hold for the
    // child; only the configuration folder is replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SETTINGS_PROBE), args);
    if (!process.waitForFinished(20000))
        qFatal("settings probe did not finish");
    if (exitCode)
        *exitCode = process.exitCode();
    // Nothing is trimmed: callers compare the output with values such as " 8 ", so a line end
    // added by the helper would count as a difference.
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Replaces the whole file. The folder is made first because init() leaves the temporary folder
// empty, and the bytes are flushed when f closes on return, before the caller creates a store. A
// failed QVERIFY here leaves only this helper; the calling test goes on.
void TestSettingsStore::writeFile(const QByteArray& content)
{
    QDir().mkpath(folder());
    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void TestSettingsStore::defaults()
{
    SettingsStore store;
    QCOMPARE(store.read(Key::Henkan), QStringLiteral("Zeinuki"));
    QCOMPARE(store.read(Key::Keisan), QStringLiteral("Kirisute"));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("5"));
    QCOMPARE(store.read(Key::Jidokin), QStringLiteral("0"));
    // The default is two characters, a backslash and the digit 0, not a zero character.
    for (Key key : {Key::Text1, Key::Text2, Key::Text3})
        QCOMPARE(store.read(key), QStringLiteral("\\0"));
    QCOMPARE(store.read(Key::Tp, 4567.5f), QStringLiteral("4567.5"));
    // A number passed as the default comes back as text with at most 15 significant digits: 1.0 /
    // 3 gives a zero, the point and fifteen threes.
    QCOMPARE(store.read(Key::Lf, 1.0 / 3), QStringLiteral("0.333333333333333"));
    QCOMPARE(store.read(Key::Lf, QStringLiteral("x")), QStringLiteral("x"));
    QVERIFY(!QFile::exists(file())); // reading creates nothing
}

void TestSettingsStore::valuesAreStoredExactlyAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing point") << "5.";
    QTest::newRow("leading zero") << "08";
    QTest::newRow("currency form with commas") << "\u00A5" "1,050";
    QTest::newRow("negative currency") << "-\u00A5" "50";
    QTest::newRow("backslash default") << "\\0";
    // An empty value is still a stored value: the read must give "" and not fall back to the
    // default "5".
    QTest::newRow("empty") << "";
    QTest::newRow("blanks kept") << " 8 ";
    QTest::newRow("quotes and semicolon") << "\"a\";b=c";
}

void TestSettingsStore::valuesAreStoredExactlyAsTyped()
{
    QFETCH(QString, text);
    SettingsStore store;
    QVERIFY(store.save(Key::Zeiritsu, text));
    QCOMPARE(store.read(Key::Zeiritsu), text);
    // The read above could be answered from memory; only the second process proves that the
    // quoting on disk gives back the same text.
    QCOMPARE(probe({"read", "Zeiritsu"}), text);
}

void TestSettingsStore::aSecondProcessSeesEachSave()
{
    SettingsStore store;
    QVERIFY(store.save(Key::Zeiritsu, QStringLiteral("8")));
    QCOMPARE(probe({"read", "Zeiritsu"}), QStringLiteral("8"));

    // Starts at a value that is not success, so the check below passes only if the helper's own
    // exit code was stored.
    int exitCode = -1;
    probe({"save", "Zeiritsu", "10"}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("10")); // no cache of an earlier read
    probe({"save", "Henkan", "Zeikomi"}, &exitCode);
    QCOMPARE(store.read(Key::Henkan), QStringLiteral("Zeikomi"));
    // The other process saved only Henkan. The rate it saved before must survive that, so a save
    // has to carry over the keys already in the file.
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("10"));

    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QVERIFY(content.contains("[Setting]"));
    QVERIFY(content.contains("Zeiritsu=10"));
}

void TestSettingsStore::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("zeiritsu");
    QTest::newRow("plain") << QByteArray("[Setting]\nZeiritsu=8\n") << "8";
    // QSettings takes an unquoted comma as a list separator, so 1,5 arrives as two items. The
    // store has to give it back as the one text "1,5".
    QTest::newRow("unquoted commas") << QByteArray("[Setting]\nZeiritsu=1,5\n") << "1,5";
    QTest::newRow("other section only") << QByteArray("[Other]\nZeiritsu=8\n") << "5";
    QTest::newRow("empty file") << QByteArray() << "5";
    QTest::newRow("no section header") << QByteArray("Zeiritsu=9\n") << "5";
    // The length is passed because the literal holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("garbage bytes") << QByteArray("\xff\xfe\x00\x01[[[=\n\x80\x81", 12) << "5";
    // The @ form is how QSettings writes typed values. A rectangle has no text form, so the read
    // falls back to the default "5", while the byte array in the next row converts to "7".
    QTest::newRow("stored variant of another type") << QByteArray("[Setting]\nZeiritsu=@Rect(1 2 3 4)\n") << "5";
    QTest::newRow("byte array") << QByteArray("[Setting]\nZeiritsu=@ByteArray(7)\n") << "7";
    // An escape without its digits gives nothing; the open quote ends with its line.
    QTest::newRow("broken escape") << QByteArray("[Setting]\nZeiritsu=\"\\x\n") << "";
    QTest::newRow("very long line") << QByteArray("[Setting]\nZeiritsu=") + QByteArray(1 << 20, '9') + "\n"
                                    << QString(1 << 20, QLatin1Char('9'));
}

void TestSettingsStore::handEditedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, zeiritsu);
    writeFile(content);
    SettingsStore store;
    QCOMPARE(store.read(Key::Zeiritsu), zeiritsu);
    // No row holds Henkan in the [Setting] section, so its default must come back however damaged
    // the rest is.
    QCOMPARE(store.read(Key::Henkan), QStringLiteral("Zeinuki"));
    // A save still works and keeps the other values readable.
    QVERIFY(store.save(Key::Jidokin, QStringLiteral("1")));
    QCOMPARE(store.read(Key::Jidokin), QStringLiteral("1"));
    QCOMPARE(probe({"read", "Jidokin"}), QStringLiteral("1"));
}

void TestSettingsStore::aLineThatRunsOnKeepsTheOtherKeys_data()
{
    // A quote opened and never closed, or a backslash before the line break, would carry the
    // line on over the lines below. Each line reads as it would as the file's last line, and
    // every key is still there after a save of another key (Lf, which no row holds).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("reads"); // every key not named here reads as absent
    QTest::newRow("first key") << QByteArray("[Setting]\nZeiritsu=\"\\x\nHenkan=Zeikomi\nKeisan=4sha5nyu\nJidokin=1\n")
                               << QStringList{"Zeiritsu=", "Henkan=Zeikomi", "Keisan=4sha5nyu", "Jidokin=1"};
    // The literals are split after \xA5 because a hex escape takes in every hex digit that
    // follows, and the 1 of 1,000 would become part of it.
    QTest::newRow("two middle keys")
        << QByteArray("[Setting]\nTp=1200\nText1=\"\xC2\xA5" "1,000\nText2=\"\xC2\xA5" "1,050\nText3=\\\\0\n")
        << QStringList{"Tp=1200", "Text1=\u00A5" "1,000", "Text2=\u00A5" "1,050", "Text3=\\0"};
    QTest::newRow("last key, no line end") << QByteArray("[Setting]\nHenkan=Zeikomi\nZeiritsu=\"8")
                                           << QStringList{"Henkan=Zeikomi", "Zeiritsu=8"};
    // A semicolon inside the open quote starts no comment, so the value is the whole rest of the
    // line, "8 ; old".
    QTest::newRow("last key, line end") << QByteArray("[Setting]\nHenkan=Zeikomi\nZeiritsu=\"8 ; old\n")
                                        << QStringList{"Henkan=Zeikomi", "Zeiritsu=8 ; old"};
    QTest::newRow("bill window key")
        << QByteArray("[Setting]\nMeisaiTp=300\nHyojunZeiritsu=\"10\nKeigenZeiritsu=8\nMeisaiWd=9000\nMeisaiHt=4000\n")
        << QStringList{"MeisaiTp=300", "HyojunZeiritsu=10", "KeigenZeiritsu=8", "MeisaiWd=9000", "MeisaiHt=4000"};
    QTest::newRow("CRLF file") << QByteArray("[Setting]\r\nZeiritsu=\"8\r\nHenkan=Zeikomi\r\nText1=\\\\0\r\nJidokin=1\r\n")
                               << QStringList{"Zeiritsu=8", "Henkan=Zeikomi", "Text1=\\0", "Jidokin=1"};
    QTest::newRow("backslash at the line end") << QByteArray("[Setting]\nZeiritsu=8\\\nHenkan=Zeikomi\nKeisan=4sha5nyu\n")
                                               << QStringList{"Zeiritsu=8", "Henkan=Zeikomi", "Keisan=4sha5nyu"};
    // Tp stands under another section, so it is left out of the expected list and must read as
    // absent. The quote in the header must not swallow the [Setting] line below, or both keys
    // there would be lost.
    QTest::newRow("open quote in a section line")
        << QByteArray("[General\"]\nTp=1\n[Setting]\nZeiritsu=8\nHenkan=Zeikomi\n")
        << QStringList{"Zeiritsu=8", "Henkan=Zeikomi"};
    // Written by the store itself: quotes, escapes and a comment in balance, read as written.
    QTest::newRow("sound file") << QByteArray("[Setting]\n; a \"note\\\nText1=\"\\\"a\\\";b=c\"\nText2=\" 1 \"\nZeiritsu=8\n")
                                << QStringList{"Text1=\"a\";b=c", "Text2= 1 ", "Zeiritsu=8"};
}

void TestSettingsStore::aLineThatRunsOnKeepsTheOtherKeys()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, reads);
    QHash<QString, QString> expected;
    // Cuts at the first equals sign only. "Text1=\"a\";b=c" gives the name Text1 and the value
    // "a";b=c, with the second equals sign kept.
    for (const QString& pair : reads)
        expected.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    writeFile(content);
    SettingsStore store;
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        QCOMPARE(store.read(static_cast<Key>(i), QStringLiteral("<none>")),
                 expected.value(QLatin1String(kKeyNames[i]), QStringLiteral("<none>")));

    // Saving a key that no row holds makes the store rewrite the file while the damaged lines are
    // not themselves the ones being replaced.
    QVERIFY(store.save(Key::Lf, QStringLiteral("2400")));
    expected.insert(QStringLiteral("Lf"), QStringLiteral("2400"));
    // The file is sound again, for any reader: every key is there with the value it read.
    QSettings settings(file(), QSettings::IniFormat);
    QCOMPARE(settings.status(), QSettings::NoError);
    settings.beginGroup(QStringLiteral("Setting"));
    for (const char* name : kKeyNames)
        QCOMPARE(settings.value(QLatin1String(name), QStringLiteral("<none>")).toString(),
                 expected.value(QLatin1String(name), QStringLiteral("<none>")));
    QCOMPARE(probe({"read", "Henkan"}), expected.value(QStringLiteral("Henkan"), QStringLiteral("<none>")));
}

void TestSettingsStore::failedWritesStayVisible_data()
{
    QTest::addColumn<QString>("blocker"); // what stands where the store would be written
    QTest::addColumn<QString>("rate");
    QTest::newRow("config folder is a file") << "Morvel" << "8";
    // Here the parent folder can be made, but a folder already has the settings file's name, so
    // the failure comes at a later step than in the row above.
    QTest::newRow("settings file is a folder") << "Morvel/Morvel.conf" << "9";
}

void TestSettingsStore::failedWritesStayVisible()
{
    QFETCH(QString, blocker);
    QFETCH(QString, rate);
    const QString path = m_dir->path() + QLatin1Char('/') + blocker;
    // The slash picks the kind of blocker: "Morvel/Morvel.conf" becomes a folder, plain "Morvel"
    // an empty file where the folder should be.
    if (blocker.contains(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    SettingsStore store;
    QCOMPARE(store.read(Key::Keisan), QStringLiteral("Kirisute"));
    // The rates 8 and 9 differ from the default 5, so the read below cannot pass by falling back
    // to the default.
    QVERIFY(!store.save(Key::Zeiritsu, rate));
    QCOMPARE(store.read(Key::Zeiritsu), rate); // kept for the rest of the run
    QCOMPARE(probe({"read", "Zeiritsu"}), QStringLiteral("<none>"));
    // A group save meets the same blocker, and its third argument must still be what Text3 gives.
    store.saveAmounts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    QCOMPARE(store.read(Key::Text3), QStringLiteral("c"));
}

void TestSettingsStore::aSaveAfterAFailedOneIsWhatReadsGive()
{
    SettingsStore store;
    const QString blocker = m_dir->path() + QStringLiteral("/Morvel");
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(!store.save(Key::Zeiritsu, QStringLiteral("8")));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("8"));

    // The folder can be written again: the next save reaches the disk, and the value that
    // failed is no longer what reads give, in this process or another.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(store.save(Key::Zeiritsu, QStringLiteral("10")));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("10"));
    QCOMPARE(probe({"read", "Zeiritsu"}), QStringLiteral("10"));
    int exitCode = -1;
    probe({"save", "Zeiritsu", "12"}, &exitCode);
    QCOMPARE(exitCode, 0);
    // The value saved last by this process was 10. Reading 12 shows that neither it nor the
    // earlier failed 8 hides what another process has written since.
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("12"));
}

void TestSettingsStore::readOnlyFolderLeavesTheFileAlone()
{
    writeFile("[Setting]\nZeiritsu=8\n");
    // Read at once through a lambda so the bytes can be const. A failed open gives an empty array,
    // which the next check rejects.
    const QByteArray before = [this] {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(before.contains("Zeiritsu=8"));
    const QByteArray folderPath = QFile::encodeName(folder());
    // Root writes into any folder: save as an unprivileged user instead, the owner of the
    // folder and the file as a user owns their own, for whom the folder's mode counts.
    const auto restore = qScopeGuard([started = getuid(), folderPath] {
        // The guard is set up before any change, so it also runs when QSKIP or QVERIFY leaves the
        // test early. The effective user goes back first; this works because seteuid leaves the
        // real user, which getuid reports, as it was. The folder must be writable again or the
        // temporary folder could not be deleted.
        if (geteuid() != started)
            QVERIFY(::seteuid(started) == 0);
        ::chmod(folderPath.constData(), 0755);
    });
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root with no unprivileged user to switch to: root writes into every folder");
        // The temporary folder belongs to root and is closed to others when made, so the
        // unprivileged user needs this to reach the folder inside it.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        QCOMPARE(::chown(folderPath.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chown(QFile::encodeName(file()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(folderPath.constData(), 0555), 0);
        // Comes last because changing owners needs root's rights, which are gone after this call.
        if (::seteuid(nobody->pw_uid) != 0)
            QSKIP("running as root and cannot switch to an unprivileged user: root writes into every folder");
    } else {
        QCOMPARE(::chmod(folderPath.constData(), 0555), 0);
    }
    // With a writable file, writing in place would succeed. The save below must fail all the same,
    // which rules out falling back to overwriting the file directly when the folder takes no new
    // files.
    QVERIFY(QFileInfo(file()).isWritable()); // only the folder is read-only

    SettingsStore store;
    QVERIFY(!store.save(Key::Zeiritsu, QStringLiteral("10")));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("10")); // for the rest of the run
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // Hidden entries are listed as well, so a temporary file or lock left by the failed save would
    // show up.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Morvel.conf")});
}

void TestSettingsStore::staleLockDoesNotStall_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::newRow("old empty lock") << 120;
    QTest::newRow("fresh empty lock") << 0;
}

void TestSettingsStore::staleLockDoesNotStall()
{
    // A crash between creating the lock and writing its owner leaves an empty lock file.
    QFETCH(int, ageSeconds);
    SettingsStore store;
    // This first save creates the folder, without which the lock file below could not be made, and
    // gives the second save an existing file to replace.
    QVERIFY(store.save(Key::Zeiritsu, QStringLiteral("8")));
    const QString lock = file() + QStringLiteral(".lock");
    {
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const qint64 then = QDateTime::currentSecsSinceEpoch() - ageSeconds;
    // Sets both access and modification time. With 120 the lock looks two minutes old; with 0 it
    // looks just made, so its age alone cannot mark it as stale.
    const utimbuf times{then, then};
    QCOMPARE(utime(QFile::encodeName(lock).constData(), &times), 0);

    // Not a timing goal: a stalled save would take the lock's full 30 s.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(store.save(Key::Zeiritsu, QStringLiteral("10")));
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("10"));
    QCOMPARE(probe({"read", "Zeiritsu"}), QStringLiteral("10"));
    // The time covers the save, a read and a run of the helper, so the limit leaves room for a
    // slow machine and is still only half of the lock's full wait.
    QVERIFY2(timer.elapsed() < 15000, "a save waited on the stale lock");
}

void TestSettingsStore::storedRoundings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("halfUp");
    QTest::newRow("none stored") << QByteArray() << false;
    QTest::newRow("half up") << QByteArray("[Setting]\nKeisan=4sha5nyu\n") << true;
    QTest::newRow("truncate") << QByteArray("[Setting]\nKeisan=Kirisute\n") << false;
    // The stored word is matched exactly: another case, an unknown word or an empty value all fall
    // back to truncation.
    QTest::newRow("other case") << QByteArray("[Setting]\nKeisan=4SHA5NYU\n") << false;
    QTest::newRow("hand-edited word") << QByteArray("[Setting]\nKeisan=Kiriage\n") << false;
    QTest::newRow("empty") << QByteArray("[Setting]\nKeisan=\n") << false;
}

void TestSettingsStore::storedRoundings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, halfUp);
    writeFile(content);
    SettingsStore store;
    const Rounding read = SettingValue::rounding(store.read(Key::Keisan));
    QCOMPARE(read, halfUp ? Rounding::Shishagonyu : Rounding::Kirisute);
    // What is read saves as the text the main window stores, which reads back the same.
    QVERIFY(store.save(Key::Keisan, SettingValue::keisan(read)));
    // The save writes the standard word, not the one found: a file with Kiriage reads as
    // truncation and then holds Kirisute.
    QCOMPARE(probe({"read", "Keisan"}), halfUp ? QStringLiteral("4sha5nyu") : QStringLiteral("Kirisute"));
    QCOMPARE(SettingValue::rounding(store.read(Key::Keisan)), read);
}

void TestSettingsStore::savedAsQSettingsWritesIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "8";
    QTest::newRow("Japanese") << "かるべな商店";
    QTest::newRow("outside the basic plane") << "\U0001F600 𠮷野家";
    QTest::newRow("commas, quotes, semicolon, equals") << "\"a\";b=c,d";
    QTest::newRow("blanks at both ends") << " 8 ";
    // A leading @ marks a typed value in this format, so the text has to be escaped or it would be
    // read back as a rectangle.
    QTest::newRow("at sign first") << "@Rect(1 2 3 4)";
    QTest::newRow("line breaks and tab") << "東京都\n千代田区\r\n\t3-1";
    QTest::newRow("control characters and a digit after") << QString::fromUtf16(u"a\u0001b\u00002\u001Fc");
    // The last character is a backslash, which unescaped would join the next line to this one.
    QTest::newRow("backslashes") << "\\0 C:\\x\\";
    QTest::newRow("empty") << "";
}

void TestSettingsStore::savedAsQSettingsWritesIt()
{
    // The store writes the file itself (QSettings' own sync can leave it empty on a full disk):
    // each value's line is the one QSettings writes, and reads back the same everywhere.
    QFETCH(QString, text);
    SettingsStore store;
    QVERIFY(store.save(Key::HakkoshaJusho, text));
    QCOMPARE(store.read(Key::HakkoshaJusho), text);
    QCOMPARE(probe({"read", "HakkoshaJusho"}), text);
    QSettings written(file(), QSettings::IniFormat);
    // The slash separates section and key, so this reads HakkoshaJusho under [Setting].
    QCOMPARE(written.value(QStringLiteral("Setting/HakkoshaJusho")).toString(), text);

    const QString other = m_dir->filePath(QStringLiteral("qsettings.conf"));
    {
        // QSettings writes to disk at the latest when destroyed, so the block has to end before
        // the file is read below.
        QSettings own(other, QSettings::IniFormat);
        own.setValue(QStringLiteral("Setting/HakkoshaJusho"), text);
    }
    QFile ours(file()), theirs(other);
    QVERIFY(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
    // Compares whole files, so the section header and line ends must match as well as the value's
    // line.
    QCOMPARE(ours.readAll(), theirs.readAll());
}

void TestSettingsStore::aSaveKeepsEveryOtherLine()
{
    // Comments, sections and keys the program does not know, line ends: all as they were;
    // the key replaced where it stood, a second one of it dropped, a new key at its section's end.
    const QByteArray before = "; written by hand\r\n[Other]\r\nX=1\r\n\r\n[Setting]\r\nZeiritsu=8\r\n"
                              "TsugiBango=41\r\nZeiritsu=9\r\n; the end of the section\r\n\r\n[Last]\r\nY=2\r\n";
    writeFile(before);
    SettingsStore store;
    // With the key present twice, the later line wins: 9, not 8.
    QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("9"));
    QVERIFY(store.save(Key::Zeiritsu, QStringLiteral("10")));
    // The new line goes after TsugiBango, ahead of the closing comment and the blank line, and
    // takes the file's CRLF line end. The rate now stands once, as 10, where the 8 was.
    QVERIFY(store.save(Key::HakkoshaMei, QStringLiteral("商店")));
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("; written by hand\r\n[Other]\r\nX=1\r\n\r\n[Setting]\r\nZeiritsu=10\r\n"
                                     "TsugiBango=41\r\nHakkoshaMei=商店\r\n; the end of the section\r\n\r\n[Last]\r\nY=2\r\n"));
    QCOMPARE(store.read(Key::TsugiBango), QStringLiteral("41"));
    QCOMPARE(probe({"read", "HakkoshaMei"}), QStringLiteral("商店"));
}

void TestSettingsStore::utf16File_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    const QString text = QStringLiteral("[Setting]\r\nHakkoshaMei=かるべな商店\r\nTsugiBango=42\r\n");
    // Each array starts with its byte order mark, which is how a reader tells the two orders
    // apart.
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    for (QChar c : text) {
        // Low byte first for little endian, high byte first for big: か, U+304B, becomes 4B 30 in
        // one and 30 4B in the other.
        little += static_cast<char>(c.unicode() & 0xFF);
        little += static_cast<char>(c.unicode() >> 8);
        big += static_cast<char>(c.unicode() >> 8);
        big += static_cast<char>(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16LE with its mark, as Windows' Notepad saves it") << little << true;
    QTest::newRow("UTF-16BE with its mark") << big << true;
    // A lone surrogate: not text; refused, and never written over.
    QTest::newRow("UTF-16 that does not convert") << little + QByteArray("\x00\xD8\x41\x00", 4) << false;
}

void TestSettingsStore::utf16File()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    writeFile(content);
    SettingsStore store;
    if (readable) {
        QCOMPARE(store.read(Key::HakkoshaMei), QStringLiteral("かるべな商店"));
        // IssuerProfile takes its number from the same settings, so TsugiBango=42 must reach it
        // from the UTF-16 file too.
        QCOMPARE(IssuerProfile::nextNumber(), 42LL);
    }
    // The save must succeed exactly when the content converts. Otherwise rewriting the file would
    // destroy text the store could not read.
    QCOMPARE(store.save(Key::Zeiritsu, QStringLiteral("8")), readable);
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    if (!readable) {
        QCOMPARE(after, content);
        QCOMPARE(store.read(Key::Zeiritsu), QStringLiteral("8")); // kept for this run
        return;
    }
    // Saved in UTF-8, every key kept, for any reader.
    QCOMPARE(after, QByteArray("[Setting]\r\nHakkoshaMei=かるべな商店\r\nTsugiBango=42\r\nZeiritsu=8\r\n"));
    // The helper reads the converted file, so the number must have survived the change of encoding
    // on disk and not just in this process.
    QCOMPARE(probe({"read", "TsugiBango"}), QStringLiteral("42"));
}

// A file the user may write in a folder that refuses new files: the save fails with its cause,
// as every save that cannot put a whole new file in place does, and the file is never written
// over where it is (half a file after a crash). As an unprivileged user, for whom the folder's
// mode counts.
void TestSettingsStore::aFolderRefusingNewFilesIsNeverWrittenInPlace()
{
    const QString name = folder() + QStringLiteral("/bill.csv");
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray before("品名,単価,数量\nりんご,100,2\n");
    QVERIFY(SafeFile::write(name, before).ok());
    const QByteArray folderPath = QFile::encodeName(folder());
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
    const auto restore = qScopeGuard([started = getuid(), folderPath] {
        if (geteuid() != started)
            QVERIFY(::seteuid(started) == 0);
        ::chmod(folderPath.constData(), 0755);
    });
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root with no unprivileged user to switch to: root writes into every folder");
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        QCOMPARE(::chown(folderPath.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(folderPath.constData(), 0555), 0);
        if (::seteuid(nobody->pw_uid) != 0)
            QSKIP("running as root and cannot switch to an unprivileged user: root writes into every folder");
    } else {
        QCOMPARE(::chmod(folderPath.constData(), 0555), 0);
    }
    QVERIFY(QFileInfo(name).isWritable());

    const SafeFile::Result written = SafeFile::write(name, QByteArray("品名,単価,数量\nみかん,80,3\n"));
    QVERIFY(!written.ok());
    QCOMPARE(written.error, EACCES);
    QCOMPARE(toolkit::fileCause(written), QStringLiteral("書き込みが許可されていません"));
    QCOMPARE(written.path, name);
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"bill.csv"});
}

// A file rewritten with the same size within the same millisecond as the old one was dated (here
// the old one dated now, or ahead of the clock, as another instance's save or a coarse clock
// leaves it) gets a later modification time, so QSettings' cache and another instance, which go
// by size and time, see the change.
void TestSettingsStore::aRewriteIsAlwaysNewer()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(SafeFile::write(file(), QByteArray("[Setting]\nZeiritsu=8\n")).ok());
    QCOMPARE(SettingsStore().read(Key::Zeiritsu), QStringLiteral("8"));
    for (const int ahead : {0, 1, 5000}) {
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(ahead), QFileDevice::FileModificationTime));
        }
        const QDateTime dated = QFileInfo(file()).lastModified();
        const QByteArray rate = ahead == 5000 ? "9" : ahead == 1 ? "5" : "3";
        QVERIFY(SafeFile::write(file(), "[Setting]\nZeiritsu=" + rate + "\n").ok());
        const QDateTime after = QFileInfo(file()).lastModified();
        QVERIFY2(after.toMSecsSinceEpoch() > dated.toMSecsSinceEpoch(),
                 qPrintable(dated.toString(Qt::ISODateWithMs) + QLatin1String(" then ") + after.toString(Qt::ISODateWithMs)));
        QCOMPARE(SettingsStore().read(Key::Zeiritsu), QString::fromLatin1(rate));
    }
}

// Runs with a QCoreApplication, so no display is needed. The include that follows brings in the
// meta-object code for a Q_OBJECT class defined in a source file, and has to come after the class.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
