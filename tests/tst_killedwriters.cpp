// Writers killed (SIGKILL) at random moments, 200 times in all: a bill file saved whole, the
// bill in progress with its journal, and kalvena --pdf. After every kill the file under its
// final name is absent (nothing written yet) or whole: one of the texts written, a bill that
// reads, a PDF that poppler reads; never empty, never cut off.
#include "settings/BillStore.h"
#include "tests/BillSteps.h"
#include "tests/PdfText.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include <signal.h>

class TestKilledWriters : public QObject {
    Q_OBJECT
private slots:
    void noCutOffFile_data();
    void noCutOffFile();
    void killedBetweenRecordAndRename();
};

namespace {

// As the probe writes them: a bill of 6,000 lines and one of 9,000.
QByteArray bill(char which)
{
    QByteArray text("品名,単価,数量,税率\n");
    for (int i = 0; i < (which == 'A' ? 6000 : 9000); ++i)
        text += "品" + QByteArray(1, which) + QByteArray::number(i) + ",100,1,10%\n";
    return text;
}

QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestKilledWriters::noCutOffFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("latestKill"); // ms after the start
    QTest::newRow("a bill file saved whole") << "file" << 80 << 60;
    QTest::newRow("the bill in progress") << "bill in progress" << 60 << 80;
    QTest::newRow("kalvena --pdf") << "pdf" << 60 << 500;
}

void TestKilledWriters::noCutOffFile()
{
    QFETCH(QString, writer);
    QFETCH(int, rounds);
    QFETCH(int, latestKill);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::mt19937 random(static_cast<unsigned>(qHash(writer)));
    const QByteArray a = bill('A'), b = bill('B');
    const QString target = dir.filePath(writer == QLatin1String("pdf") ? QStringLiteral("doc.pdf")
                                                                       : QStringLiteral("meisai.csv"));
    const QString source = dir.filePath(QStringLiteral("source.csv"));
    if (writer == QLatin1String("pdf")) {
        QFile csv(source);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("品名,単価,数量,税率\n");
        for (int i = 0; i < 400; ++i)
            csv.write("品" + QByteArray::number(i) + ",1000,3,8%\n");
    }
    if (writer == QLatin1String("pdf")) {
        // The kills land before the end of a run as long as one takes here (a sanitizer's build
        // takes several times as long): measured once, uninterrupted.
        QProcess once;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        once.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        once.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--pdf"), target, source});
        QVERIFY(once.waitForFinished(60000));
        QCOMPARE(once.exitCode(), 0);
        latestKill = std::max(latestKill, static_cast<int>(timer.elapsed() * 3 / 2));
        QFile::remove(target);
    }
    long step = 0; // the bill in progress: the step the store holds
    int whole = 0; // rounds that found a file under its final name
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        if (writer == QLatin1String("file"))
            process.start(QStringLiteral(SETTINGS_PROBE), {QStringLiteral("fileloop"), target});
        else if (writer == QLatin1String("pdf"))
            // Each round another sale of the same bill: a new document every time.
            process.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--pdf"), target, source, QStringLiteral("--new")});
        else // a small journal limit: many kills land in the middle of writing the whole file
            process.start(QStringLiteral(SETTINGS_PROBE),
                          {QStringLiteral("billloop"), target, QStringLiteral("4096"), QString::number(step)});
        QVERIFY(process.waitForStarted());
        QTest::qWait(static_cast<int>(random() % static_cast<unsigned>(latestKill)));
        // Only while it runs: the id of one that has ended is 0, and kill(0) would end the test.
        if (const qint64 pid = process.processId(); pid > 0 && process.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
        if (writer == QLatin1String("bill in progress")) {
            // Read back as the next start reads it: a whole bill of one of the steps saved.
            BillStore store(target);
            const BillStore::Restored restored = store.restore(BillCalc::Bill());
            if (restored.state == BillStore::Restored::State::Missing) {
                QCOMPARE(step, 0L);
                continue;
            }
            QCOMPARE(restored.state, BillStore::Restored::State::Read);
            long found = -1;
            BillCalc::Bill expected;
            billSteps(expected, 1, step);
            for (long n = step; n < step + 100000 && found < 0; ++n) {
                if (BillCsv::contentsOf(expected).lines == restored.contents.lines)
                    found = n;
                else
                    billStep(expected, n + 1);
            }
            QVERIFY2(found >= step, qPrintable(QStringLiteral("round %1: not the bill of any step").arg(round)));
            step = found;
            ++whole;
            continue;
        }
        if (!QFileInfo::exists(target))
            continue;
        const QByteArray content = contentOf(target);
        if (writer == QLatin1String("file")) {
            QVERIFY2(content == a || content == b, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(content.size())));
        } else {
            QVERIFY2(content.startsWith("%PDF-") && content.trimmed().endsWith("%%EOF"),
                     qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(content.size())));
            if (whole % 10 == 0 && pdftest::havePoppler()) {
                int status = 0;
                pdftest::run(QStringLiteral("pdfinfo"), {target}, &status);
                QCOMPARE(status, 0);
            }
            QFile::remove(target); // the next round's file is a new one, or none
        }
        ++whole;
    }
    // Enough rounds found a file for the test to mean something.
    QVERIFY2(whole >= rounds / 4, qPrintable(QString::number(whole)));
}

void TestKilledWriters::killedBetweenRecordAndRename()
{
    // kalvena --pdf killed (SIGKILL, by strace at the call) at the rename that gives the PDF its
    // name, after the record's commit: the document is recorded with its copy, and the file that
    // had the name is the old one, byte for byte; the new PDF is whole under its temporary name.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    // The same run twice, each in a folder of its own: traced, to learn which rename gives the
    // PDF its name (the settings are renamed into place before it), then killed at that one.
    const auto run = [&](QTemporaryDir& dir, int killAt, QProcessEnvironment* environment) {
        const QString target = dir.filePath(QStringLiteral("doc.pdf"));
        const QString source = dir.filePath(QStringLiteral("source.csv"));
        QFile csv(source);
        if (!csv.open(QIODevice::WriteOnly))
            return QByteArray();
        csv.write("品名,単価,数量,税率\n品,1000,3,8%\n");
        csv.close();
        QFile old(target);
        if (!old.open(QIODevice::WriteOnly))
            return QByteArray();
        old.write("%PDF-1.4 an earlier document\n%%EOF\n");
        old.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        *environment = env;
        QStringList args{QStringLiteral("-qq"), QStringLiteral("-f"), QStringLiteral("-o"), dir.filePath(QStringLiteral("trace")),
                         QStringLiteral("-e"), QStringLiteral("trace=/^rename")};
        if (killAt > 0)
            args << QStringLiteral("-e") << QStringLiteral("inject=/^rename:signal=KILL:when=%1").arg(killAt);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(strace, args + QStringList{QStringLiteral(KALVENA_BINARY), QStringLiteral("--pdf"), target, source});
        if (!process.waitForFinished(60000))
            return QByteArray();
        // strace ends as the traced program did: killed.
        if (killAt > 0 && !(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + SIGKILL))
            return QByteArray();
        return contentOf(dir.filePath(QStringLiteral("trace")));
    };
    QTemporaryDir first;
    QVERIFY(first.isValid());
    QProcessEnvironment env;
    const QList<QByteArray> renames = run(first, 0, &env).split('\n');
    int killAt = 0;
    for (int i = 0; i < renames.size() && !killAt; ++i)
        if (renames[i].contains("/.doc.pdf."))
            killAt = i + 1;
    QVERIFY2(killAt > 0, renames.join('\n').constData());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("doc.pdf"));
    const QByteArray trace = run(dir, killAt, &env);
    // The call stopped was the one that gives the PDF its name.
    QVERIFY2(trace.contains("+++ killed by SIGKILL +++"), trace.constData());
    const QList<QByteArray> calls = trace.split('\n');
    QVERIFY2(calls.size() >= killAt && calls[killAt - 1].contains("/.doc.pdf."), trace.constData());
    QCOMPARE(contentOf(target), QByteArray("%PDF-1.4 an earlier document\n%%EOF\n"));
    const QStringList temporaries = QDir(dir.path()).entryList({QStringLiteral(".doc.pdf.*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(temporaries.size(), 1);
    const QByteArray made = contentOf(dir.filePath(temporaries[0]));
    QVERIFY(made.startsWith("%PDF-") && made.trimmed().endsWith("%%EOF"));
    // The record was committed before the kill: the register lists the document.
    QProcess list;
    list.setProcessEnvironment(env);
    list.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register")});
    QVERIFY(list.waitForFinished(60000));
    QCOMPARE(list.exitCode(), 0);
    const QByteArray listed = list.readAllStandardOutput();
    QVERIFY2(listed.split('\n').size() >= 2 && listed.split('\n')[1].startsWith("1\t"), listed.constData());
}

QTEST_GUILESS_MAIN(TestKilledWriters)
#include "tst_killedwriters.moc"
