// The bill in progress on a real file in a temporary folder, without the window: what restoring
// reports for every kind of kept file (missing, a bill, not a bill, not a file, unreadable,
// not movable), the journal replayed, cut off by a crash, left beside a newer file or grown past
// its limit, unreadable or damaged (kept aside), a failed save followed by a whole one, two
// stores on the same file and two processes, the size limit both ways, and writers killed at
// any moment.
#include "settings/BillStore.h"
#include "tests/BillSteps.h"

#include <QtTest>

#include <random>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using BillCalc::Bill;
using BillCalc::Category;
using BillCalc::Line;
using State = BillStore::Restored::State;
using Saved = BillStore::Saved;

Q_DECLARE_METATYPE(BillStore::Restored::State)

namespace {

// The bill as its file writes it: what is compared.
QByteArray textOf(const Bill& bill) { return QByteArray::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)); }

QByteArray fileContent(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& name, const QByteArray& content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

Bill billOfSteps(long last)
{
    Bill bill;
    billSteps(bill, 1, last);
    return bill;
}

// A store that saved the bill of six steps whole, then steps 7 to `last` in its journal, and
// ended without closing, as a program that stopped; false when a save did not succeed.
bool savedWithJournal(long last)
{
    BillStore store;
    store.restore(Bill());
    Bill bill = billOfSteps(6);
    if (store.save(bill) != Saved::Done)
        return false;
    for (long n = 7; n <= last; ++n) {
        billStep(bill, n);
        if (store.save(bill) != Saved::Done)
            return false;
    }
    return true;
}

// Back to the user the test started as, however the case ends.
struct AsNobody {
    AsNobody() = default;
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    ~AsNobody()
    {
        if (geteuid() != started && ::seteuid(started) != 0)
            qFatal("cannot return to the user the test started as");
    }
    bool become()
    {
        const passwd* nobody = getpwnam("nobody");
        return nobody && ::seteuid(nobody->pw_uid) == 0;
    }
    uid_t started = getuid();
};

} // namespace

class TestBillStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void restoring_data();
    void restoring();
    void notMovableStopsSaving();
    void journalReplayed();
    void journalFoldedPastItsLimit();
    void journalCutOffByACrash();
    void journalOfAnOlderFileIgnored();
    void journalNotWritableKept();
    void journalDamagedKeptAside_data();
    void journalDamagedKeptAside();
    void journalLastEntryDamagedToTheEnd();
    void journalOfAnotherFileOfTheSameSizeIgnored();
    void failedSaveThenWholeFile();
    void twoStoresOnOneFile();
    void twoProcesses();
    void sizeLimitBothWays();
    void killedWhileSaving();

private:
    QString folder() const { return m_dir->path() + QStringLiteral("/Morvel"); }
    QString file() const { return folder() + QStringLiteral("/meisai.csv"); }
    QString journal() const { return folder() + QStringLiteral("/meisai.journal"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBillStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    BillStore::setUserFolder(m_dir->path());
    QVERIFY(QDir().mkpath(folder()));
}

void TestBillStore::restoring_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<State>("state");
    QTest::newRow("nothing kept") << "missing" << State::Missing;
    QTest::newRow("a journal without its file") << "journal only" << State::Missing;
    QTest::newRow("a bill") << "bill" << State::Read;
    QTest::newRow("a hand-made bill in Shift_JIS") << "shift_jis" << State::Read;
    QTest::newRow("not a bill") << "garbage" << State::MovedAside;
    QTest::newRow("not a bill, with a journal") << "garbage and journal" << State::MovedAside;
    QTest::newRow("a folder in its place") << "folder" << State::MovedAside;
    QTest::newRow("a pipe in its place") << "fifo" << State::MovedAside;
    QTest::newRow("larger than any bill") << "large" << State::MovedAside;
    QTest::newRow("a file no one may read") << "unreadable" << State::MovedAside;
}

void TestBillStore::restoring()
{
    QFETCH(QString, kind);
    QFETCH(State, state);
    const Bill kept = billOfSteps(9);
    const QByteArray garbage("\x80\xff\x00 not a bill", 14);
    AsNobody user;
    if (kind == QLatin1String("journal only")) {
        writeFile(journal(), "#meisai-journal 1 0 0000000000000000\n");
    } else if (kind == QLatin1String("bill")) {
        writeFile(file(), textOf(kept));
    } else if (kind == QLatin1String("shift_jis")) {
        writeFile(file(), "\x95i\x96\xbc,\x92P\x89\xbf\r\n\x82\xe8\x82\xf1\x82\xb2,120\r\n"); // 品名,単価 りんご,120
    } else if (kind.startsWith(QLatin1String("garbage"))) {
        writeFile(file(), garbage);
        if (kind.endsWith(QLatin1String("journal")))
            writeFile(journal(), "journal of the garbage");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file()));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    } else if (kind == QLatin1String("large")) {
        QFile large(file());
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(BillStore::kMaxBytes + 1)); // sparse: nothing is written
    } else if (kind == QLatin1String("unreadable")) {
        writeFile(file(), textOf(kept));
        QVERIFY(QFile::setPermissions(file(), QFileDevice::WriteOwner));
        // Root reads every file: the store runs as an unprivileged user, who owns the folder
        // as a user owns a data folder.
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            QVERIFY(nobody);
            for (const QString& name : {m_dir->path(), folder(), file()})
                QVERIFY(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            if (!user.become())
                QSKIP("running as root with no unprivileged user to switch to: root reads every file");
        }
        QVERIFY(!QFile(file()).open(QIODevice::ReadOnly)); // the case is what it says
    }

    BillStore store;
    QCOMPARE(store.fileName(), file());
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, state);
    if (state == State::Read && kind == QLatin1String("bill")) {
        QVERIFY(restored.contents.lines == kept.lines());
        QCOMPARE(restored.contents.rounding, std::optional(kept.rounding()));
        QCOMPARE(restored.contents.reducedRate, std::optional(kept.rateText(Category::Keigen)));
    } else if (state == State::Read) {
        QCOMPARE(restored.contents.lines.size(), std::size_t(1));
        QCOMPARE(restored.contents.lines[0].name, std::string("りんご"));
        QCOMPARE(restored.contents.encoding, BillCsv::Encoding::ShiftJis);
        // A file without options or rates is read as every bill file is: a new bill's options,
        // the rates in use.
        QCOMPARE(restored.contents.standardRate, std::optional<std::string>("10"));
        QCOMPARE(restored.contents.prices, std::optional(BillCalc::Prices::Zeinuki));
        QCOMPARE(restored.contents.rounding, std::optional(BillCalc::Rounding::Kirisute));
    } else {
        QVERIFY(restored.contents.lines.empty());
    }
    if (state == State::MovedAside) {
        // Kept beside, whole, under a name of its own; its journal beside it.
        QVERIFY(!restored.aside.isEmpty());
        QCOMPARE(QFileInfo(restored.aside).absolutePath(), folder());
        QVERIFY(QFileInfo(restored.aside).fileName().startsWith(QLatin1String("meisai-")));
        QVERIFY(!QFileInfo::exists(file()));
        if (kind.startsWith(QLatin1String("garbage")))
            QCOMPARE(fileContent(restored.aside), garbage);
        if (kind.endsWith(QLatin1String("journal"))) {
            QString aside = restored.aside;
            aside.replace(QLatin1String(".csv"), QLatin1String(".journal"));
            QCOMPARE(fileContent(aside), QByteArray("journal of the garbage"));
        }
    } else {
        QVERIFY(restored.aside.isEmpty());
    }
    if (kind == QLatin1String("journal only"))
        QVERIFY(!QFileInfo::exists(journal()));

    // The next save reaches the disk, and the next start reads it.
    const Bill next = billOfSteps(14);
    QCOMPARE(store.save(next), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(next)));
    if (kind == QLatin1String("large")) // and what was moved aside stays as it was
        QCOMPARE(QFileInfo(restored.aside).size(), BillStore::kMaxBytes + 1);
}

void TestBillStore::notMovableStopsSaving()
{
    // An unreadable bill in a folder its user may not change: it cannot be moved aside, so
    // nothing is ever written over it in this run.
    writeFile(file(), "not a bill\xff");
    QVERIFY(QFile::setPermissions(file(), QFileDevice::WriteOwner));
    // The folder unwritable for whoever runs the test: its owner too, or nobody when root runs it.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0555) == 0);
    const auto writable = qScopeGuard([this] { ::chmod(QFile::encodeName(folder()).constData(), 0755); });
    AsNobody user;
    if (geteuid() == 0 && !user.become())
        QSKIP("running as root with no unprivileged user to switch to");
    QVERIFY(!QFile(file()).open(QIODevice::ReadOnly));
    QVERIFY(::faccessat(AT_FDCWD, QFile::encodeName(folder()).constData(), W_OK, AT_EACCESS) != 0);

    BillStore store;
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, State::SavingStopped);
    QVERIFY(restored.aside.isEmpty());
    QCOMPARE(store.save(billOfSteps(3)), Saved::Stopped);
    QCOMPARE(store.compact(billOfSteps(3)), Saved::Stopped);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"meisai.csv"});
    QCOMPARE(QFileInfo(file()).size(), qint64(11));
}

void TestBillStore::journalReplayed()
{
    BillStore store;
    QCOMPARE(store.restore(Bill()).state, State::Missing);
    Bill bill;
    QCOMPARE(store.save(bill), Saved::Done); // a new bill unchanged: nothing to write
    QVERIFY(!QFileInfo::exists(file()));
    billStep(bill, 6);
    QCOMPARE(store.save(bill), Saved::Done); // the first save writes the whole file
    const QByteArray first = fileContent(file());
    QCOMPARE(first, textOf(bill));
    QVERIFY(!QFileInfo::exists(journal()));
    for (long n = 2; n <= 30; ++n) {
        billStep(bill, n);
        QCOMPARE(store.save(bill), Saved::Done);
        // The change went to the journal, and the next start reads the bill of this step.
        QCOMPARE(fileContent(file()), first);
        QCOMPARE(BillStore::keptText(file()), std::optional(textOf(bill)));
    }
    const qint64 grown = QFileInfo(journal()).size();
    QVERIFY(grown > 0);
    QCOMPARE(store.save(bill), Saved::Done); // nothing changed: nothing written
    QCOMPARE(QFileInfo(journal()).size(), grown);

    // Another store reads it back and goes on appending after it.
    BillStore again;
    const BillStore::Restored restored = again.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == bill.lines());
    QCOMPARE(restored.contents.prices, std::optional(bill.prices()));
    QCOMPARE(restored.contents.rounding, std::optional(bill.rounding()));
    QCOMPARE(restored.contents.reducedRate, std::optional(bill.rateText(Category::Keigen)));
    billStep(bill, 31);
    QCOMPARE(again.save(bill), Saved::Done);
    QVERIFY(QFileInfo(journal()).size() > grown);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(bill)));

    // Closing writes it whole; the journal goes.
    QCOMPARE(again.compact(bill), Saved::Done);
    QVERIFY(!QFileInfo::exists(journal()));
    QCOMPARE(fileContent(file()), textOf(bill));
    // Closing again with nothing changed leaves the file alone (a whole write is a new file).
    struct stat before {}, after {};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &before), 0);
    QCOMPARE(again.compact(bill), Saved::Done);
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    billStep(bill, 32);
    QCOMPARE(again.compact(bill), Saved::Done);
    QCOMPARE(fileContent(file()), textOf(bill));
}

void TestBillStore::journalFoldedPastItsLimit()
{
    BillStore store;
    store.setJournalLimit(4096);
    store.restore(Bill());
    Bill bill = billOfSteps(5); // a short bill, whose file stays below the limit
    qint64 largest = 0;
    int folded = 0;
    for (int n = 0; n < 300; ++n) {
        bill.replace(2, {"値段を直す", std::to_string(1000 + n), "1", Category::Hyojun});
        const qint64 before = QFileInfo(journal()).size();
        QCOMPARE(store.save(bill), Saved::Done);
        const qint64 after = QFileInfo(journal()).size();
        largest = std::max(largest, after);
        folded += after < before;
        QVERIFY2(after <= 4096, qPrintable(QString::number(n)));
        QCOMPARE(BillStore::keptText(file()), std::optional(textOf(bill)));
    }
    QVERIFY(largest > 3000);
    QVERIFY(folded >= 4); // every 50 saves or so
    QVERIFY(QFileInfo(file()).size() < 4096);
}

void TestBillStore::journalCutOffByACrash()
{
    Bill bill;
    {
        BillStore store;
        store.restore(Bill());
        billSteps(bill, 1, 5);
        QCOMPARE(store.save(bill), Saved::Done);
        billStep(bill, 6);
        QCOMPARE(store.save(bill), Saved::Done);
    }
    const QByteArray before = textOf(bill);
    {
        BillStore store;
        store.restore(Bill());
        billStep(bill, 7);
        QCOMPARE(store.save(bill), Saved::Done);
    }
    // The last entry cut off in its middle, as by a crash during its write.
    const qint64 whole = QFileInfo(journal()).size();
    QVERIFY(QFile::resize(journal(), whole - 5));
    BillStore store;
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    Bill six = billOfSteps(6);
    QVERIFY(restored.contents.lines == six.lines());
    QCOMPARE(BillStore::keptText(file()), std::optional(before));
    // The cut-off entry is dropped; the next change follows the last whole one.
    QVERIFY(QFileInfo(journal()).size() < whole - 5);
    billStep(six, 8);
    QCOMPARE(store.save(six), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(six)));
    BillStore again;
    QVERIFY(again.restore(Bill()).contents.lines == six.lines());
}

void TestBillStore::journalNotWritableKept()
{
    // A whole file, then changes in the journal.
    QVERIFY(savedWithJournal(9));
    const QByteArray log = fileContent(journal());
    QVERIFY(!log.isEmpty());
    // The journal may be read but not written, in a folder its user may change.
    QVERIFY(QFile::setPermissions(journal(), QFileDevice::ReadOwner));
    AsNobody user;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        QVERIFY(nobody);
        for (const QString& name : {m_dir->path(), folder(), file(), journal()})
            QVERIFY(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        if (!user.become())
            QSKIP("running as root with no unprivileged user to switch to: root writes every file");
    }
    QVERIFY(!QFile(journal()).open(QIODevice::WriteOnly | QIODevice::Append)); // the case is what it says

    const Bill nine = billOfSteps(9);
    {
        BillStore store;
        const BillStore::Restored restored = store.restore(Bill());
        QCOMPARE(restored.state, State::Read);
        QVERIFY(restored.contents.lines == nine.lines());
        // Its changes are nowhere else on the disk: it is kept as it is.
        QCOMPARE(fileContent(journal()), log);
        QCOMPARE(BillStore::keptText(file()), std::optional(textOf(nine)));
        // Closing with no change writes the file whole with them, and the journal goes.
        QCOMPARE(store.compact(nine), Saved::Done);
        QVERIFY(!QFileInfo::exists(journal()));
        QCOMPARE(fileContent(file()), textOf(nine));
    }
    BillStore again;
    const BillStore::Restored restored = again.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == nine.lines());
}

void TestBillStore::journalOfAnOlderFileIgnored()
{
    BillStore store;
    store.restore(Bill());
    Bill bill;
    billSteps(bill, 1, 4);
    QCOMPARE(store.save(bill), Saved::Done);
    billStep(bill, 5);
    QCOMPARE(store.save(bill), Saved::Done);
    const QByteArray oldJournal = fileContent(journal());
    billStep(bill, 6);
    QCOMPARE(store.compact(bill), Saved::Done);
    // A crash between the whole file's rename and the journal's removal leaves the old
    // journal beside the new file: it is not replayed over it.
    writeFile(journal(), oldJournal);
    BillStore again;
    const BillStore::Restored restored = again.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == bill.lines());
    QVERIFY(!QFileInfo::exists(journal()));
}

void TestBillStore::journalDamagedKeptAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("applied"); // the entries of the five that are read
    QTest::addColumn<bool>("aside");  // kept aside and told
    QTest::newRow("no one may read it") << "unreadable" << 0 << true;
    QTest::newRow("a flipped bit in the first entry") << "first" << 0 << true;
    QTest::newRow("a flipped bit in the third entry") << "third" << 2 << true;
    QTest::newRow("the last entry cut off: dropped without a word") << "torn" << 4 << false;
}

void TestBillStore::journalDamagedKeptAside()
{
    QFETCH(QString, damage);
    QFETCH(int, applied);
    QFETCH(bool, aside);
    // A whole file, then five changes in the journal.
    QVERIFY(savedWithJournal(11));
    QVERIFY(QFileInfo::exists(journal()));
    QByteArray log = fileContent(journal());
    const QByteArray base = fileContent(file());
    QList<qsizetype> entries; // where each entry starts
    for (qsizetype at = log.indexOf("\n+"); at >= 0; at = log.indexOf("\n+", at + 1))
        entries << at + 1;
    QCOMPARE(entries.size(), 5);
    AsNobody user;
    if (damage == QLatin1String("unreadable")) {
        QVERIFY(QFile::setPermissions(journal(), QFileDevice::Permissions()));
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            QVERIFY(nobody);
            for (const QString& name : {m_dir->path(), folder(), file(), journal()})
                QVERIFY(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            if (!user.become())
                QSKIP("running as root with no unprivileged user to switch to: root reads every file");
        }
        QVERIFY(!QFile(journal()).open(QIODevice::ReadOnly)); // the case is what it says
    } else if (damage == QLatin1String("torn")) {
        log.chop(7);
        writeFile(journal(), log);
    } else {
        // A bit of a line's text in the entry's payload.
        const qsizetype entry = entries[damage == QLatin1String("first") ? 0 : 2];
        log[log.indexOf('\n', entry) + 3] = static_cast<char>(log[log.indexOf('\n', entry) + 3] ^ 4);
        writeFile(journal(), log);
    }

    BillStore store;
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == billOfSteps(6 + applied).lines());
    QCOMPARE(!restored.journalAside.isEmpty(), aside);
    if (aside) {
        // Kept whole beside a copy of the file it follows, so nothing of it is lost.
        QCOMPARE(QFileInfo(restored.journalAside).absolutePath(), folder());
        if (damage != QLatin1String("unreadable"))
            QCOMPARE(fileContent(restored.journalAside), log);
        QVERIFY(QFileInfo(restored.journalAside).size() == log.size());
        QString copy = restored.journalAside;
        copy.replace(QLatin1String(".journal"), QLatin1String(".csv"));
        QCOMPARE(fileContent(copy), base);
    }
    QCOMPARE(QDir(folder()).entryList({"meisai-*"}).size(), aside ? 2 : 0);
    // The bill goes on from what was read, written whole at the next save.
    Bill bill = billOfSteps(6 + applied);
    billStep(bill, 30);
    QCOMPARE(store.save(bill), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(bill)));
}

void TestBillStore::failedSaveThenWholeFile()
{
    BillStore store;
    store.restore(Bill());
    Bill bill;
    billSteps(bill, 1, 3);
    QCOMPARE(store.save(bill), Saved::Done);
    const QByteArray saved = textOf(bill);
    // A folder where the journal goes: the change cannot be written.
    QVERIFY(QDir().mkpath(journal()));
    billStep(bill, 4);
    QCOMPARE(store.save(bill), Saved::Failed);
    QCOMPARE(BillStore::keptText(file()), std::optional(saved));
    // Once it can, the next save writes the whole bill, the change that failed included.
    QVERIFY(QDir().rmdir(journal()));
    billStep(bill, 5);
    QCOMPARE(store.save(bill), Saved::Done);
    QCOMPARE(fileContent(file()), textOf(bill));
    QVERIFY(!QFileInfo::exists(journal()));

    // A folder that cannot be written: the whole file fails too, and is written afterwards.
    QVERIFY(QFile::remove(file()));
    QVERIFY(QDir().rmdir(folder()));
    writeFile(folder(), "a file where the folder should be");
    billStep(bill, 6);
    QCOMPARE(store.save(bill), Saved::Failed);
    billStep(bill, 7);
    QCOMPARE(store.save(bill), Saved::Failed);
    QVERIFY(QFile::remove(folder()));
    billStep(bill, 8);
    QCOMPARE(store.save(bill), Saved::Done);
    QCOMPARE(fileContent(file()), textOf(bill));
}

void TestBillStore::twoStoresOnOneFile()
{
    // Two instances of the program on one home folder, each with its store.
    BillStore a, b;
    a.restore(Bill());
    b.restore(Bill());
    Bill billA, billB;
    billSteps(billA, 1, 6);
    QCOMPARE(a.save(billA), Saved::Done); // the whole file
    billStep(billA, 7);
    QCOMPARE(a.save(billA), Saved::Done); // the journal
    const std::optional<QByteArray> ofA = textOf(billA);
    // B changed nothing since it read: it writes nothing, on a change elsewhere nor on closing.
    QCOMPARE(b.save(billB), Saved::Done);
    QCOMPARE(b.compact(billB), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), ofA);
    // B with a change of its own: nothing written until its user chooses.
    billStep(billB, 6);
    QCOMPARE(b.save(billB), Saved::OthersChanged);
    QCOMPARE(b.compact(billB), Saved::OthersChanged);
    QCOMPARE(BillStore::keptText(file()), ofA);
    // B's user takes A's bill: read again, and saved from there on.
    const BillStore::Restored taken = b.restore(Bill());
    QCOMPARE(taken.state, State::Read);
    QVERIFY(taken.contents.lines == BillCsv::contentsOf(billA).lines);
    billB = BillCsv::billOf(taken.contents);
    billStep(billB, 8);
    QCOMPARE(b.save(billB), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(billB)));
    // A is now behind B: asked, and its user replaces B's bill with A's, whole.
    billStep(billA, 9);
    QCOMPARE(a.save(billA), Saved::OthersChanged);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(billB)));
    QCOMPARE(a.save(billA, BillStore::Others::Replace), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(billA)));
    billStep(billA, 10);
    QCOMPARE(a.save(billA), Saved::Done); // A's own file again: no question
    QCOMPARE(b.compact(billB), Saved::Done); // B changed nothing since its save: A's stays
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(billA)));
}

void TestBillStore::twoProcesses()
{
    // This process has the bill open; another instance adds a line and closes.
    BillStore mine;
    mine.restore(Bill());
    Bill bill = billOfSteps(12);
    QCOMPARE(mine.compact(bill), Saved::Done);
    const auto add = [&](const QString& name) {
        QProcess other;
        other.start(QStringLiteral(SETTINGS_PROBE), {"billadd", file(), name});
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 0);
    };
    add(QStringLiteral("ほかの行"));
    const std::optional<QByteArray> theirs = BillStore::keptText(file());
    QVERIFY(theirs && theirs->contains("ほかの行"));
    // This one changed nothing: closing leaves the other's bill.
    QCOMPARE(mine.compact(bill), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), theirs);
    // With a change: asked first, nothing written.
    billStep(bill, 13);
    QCOMPARE(mine.save(bill), Saved::OthersChanged);
    QCOMPARE(BillStore::keptText(file()), theirs);
    QCOMPARE(mine.compact(bill, BillStore::Others::Replace), Saved::Done);
    QCOMPARE(BillStore::keptText(file()), std::optional(textOf(bill)));
}

void TestBillStore::sizeLimitBothWays()
{
    // A bill whose file is exactly the limit is written and read back; one byte more is
    // refused before anything is written, so no bill is saved that would not open again.
    BillStore store;
    store.restore(Bill());
    Bill bill;
    bill.assign({{"a", "1", "1", Category::Hyojun}, {"", "2", "1", Category::Keigen}});
    const std::size_t around = BillCsv::write(bill, BillCsv::Form::Csv).size();
    const std::string name(BillCsv::kMaxBytes - around, 'x'); // plain letters: written as they are
    bill.replace(1, {name, "2", "1", Category::Keigen});
    QCOMPARE(BillCsv::write(bill, BillCsv::Form::Csv).size(), BillCsv::kMaxBytes);
    QCOMPARE(store.save(bill), Saved::Done);
    QCOMPARE(QFileInfo(file()).size(), BillStore::kMaxBytes);
    {
        BillStore again;
        const BillStore::Restored restored = again.restore(Bill());
        QCOMPARE(restored.state, State::Read);
        QCOMPARE(restored.contents.lines[1].name.size(), name.size());
    }
    bill.replace(0, {"ab", "1", "1", Category::Hyojun});
    QCOMPARE(store.save(bill), Saved::TooLarge);
    QCOMPARE(store.compact(bill), Saved::TooLarge);
    QCOMPARE(QFileInfo(file()).size(), BillStore::kMaxBytes); // the last good one, unchanged
    QVERIFY(!QFileInfo::exists(journal()));
    BillStore again;
    QCOMPARE(again.restore(Bill()).contents.lines[0].name, std::string("a"));
}

void TestBillStore::killedWhileSaving()
{
    std::mt19937 random(11);
    long step = 0; // the step the file holds
    long saves = 0;
    Bill expected; // the bill of `step`
    for (int round = 0; round < 30; ++round) {
        QProcess writer;
        // A small journal limit: some kills land in the middle of writing the whole file.
        writer.start(QStringLiteral(SETTINGS_PROBE),
                     {"billloop", file(), QString::number(round % 3 ? 8192 : 1 << 20), QString::number(step)});
        QVERIFY(writer.waitForStarted());
        QTest::qWait(static_cast<int>(30 + random() % 70));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit); // killed, not stopped by a failure
        const QList<QByteArray> printed = writer.readAllStandardOutput().split('\n');
        // The last line printed may be cut off; the one before it is whole.
        long reported = step;
        for (const QByteArray& line : printed)
            if (!line.isEmpty() && line.toLong() > reported)
                reported = line.toLong();
        saves += reported - step;

        // The bill of the last save reported, or of the one after it (saved, not yet reported).
        billSteps(expected, step + 1, reported);
        BillStore store(file());
        const BillStore::Restored restored = store.restore(Bill());
        QVERIFY(restored.state == State::Read || (reported == 0 && restored.state == State::Missing));
        const std::vector<Line> last = BillCsv::contentsOf(expected).lines;
        billStep(expected, reported + 1);
        const std::vector<Line> next = BillCsv::contentsOf(expected).lines;
        if (restored.contents.lines == last) {
            expected = billOfSteps(reported);
            step = reported;
        } else {
            QVERIFY2(restored.contents.lines == next, qPrintable(QStringLiteral("round %1, step %2").arg(round).arg(reported)));
            step = reported + 1;
        }
        QVERIFY(QDir(folder()).entryList({"meisai-*"}).isEmpty()); // nothing ever moved aside
    }
    QVERIFY(saves > 30);
}

// The last entry whole (its stated length reaches exactly the end of the file) but with a
// flipped bit: damage, kept aside and told, as in any other entry; only an entry that runs past
// the end, as a crash while appending leaves it, is dropped without a word.
void TestBillStore::journalLastEntryDamagedToTheEnd()
{
    QVERIFY(savedWithJournal(11));
    QByteArray log = fileContent(journal());
    const qsizetype last = log.lastIndexOf("\n+") + 1;
    QVERIFY(last > 0);
    const qsizetype payload = log.indexOf('\n', last) + 1;
    QVERIFY(payload > 0 && payload + 3 < log.size());
    log[payload + 3] = static_cast<char>(log[payload + 3] ^ 4);
    writeFile(journal(), log);

    BillStore store;
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == billOfSteps(10).lines());
    QVERIFY(!restored.journalAside.isEmpty());
    QCOMPARE(fileContent(restored.journalAside), log);
}

// A journal beside another bill file of the very same size (a file copied over the bill, a
// restore from a backup) is not replayed over it: its header names the file by its checksum
// too. The file is read as it is.
void TestBillStore::journalOfAnotherFileOfTheSameSizeIgnored()
{
    QVERIFY(savedWithJournal(11));
    const QByteArray base = fileContent(file());
    QByteArray other = base;
    // One digit of a price changed: the same size, another bill.
    const qsizetype digit = other.indexOf(",1");
    QVERIFY(digit > 0);
    other[digit + 1] = '3';
    QCOMPARE(other.size(), base.size());
    writeFile(file(), other);
    const BillCsv::Outcome expected = BillCsv::read(other.toStdString(), BillCsv::Form::Csv, Bill());
    QVERIFY(expected.contents);

    BillStore store;
    const BillStore::Restored restored = store.restore(Bill());
    QCOMPARE(restored.state, State::Read);
    QVERIFY(restored.contents.lines == expected.contents->lines);
    QVERIFY(!(restored.contents.lines == billOfSteps(11).lines()));
    QCOMPARE(fileContent(file()), other);
}

QTEST_GUILESS_MAIN(TestBillStore)
#include "tst_billstore.moc"
