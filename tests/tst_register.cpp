// The register of issued documents on a real database: a SQLite file in a temporary folder, and
// the same cases on a PostgreSQL server of the test's own when tests/with_postgres.sh started
// one (KALVENA_TEST_PG names it; skipped, saying why, otherwise). Numbers and reprints (the same
// number and the same bytes), the settings' numbers taken over, 訂正 and 取消 and a database
// that refuses to alter its records, every search key alone, in ranges and combined, the
// accountant's CSV read back, a damaged file kept aside, a write that fails and a full disk
// (nothing half-recorded), two programs issuing 500 documents each at once, programs opening a
// new or older register at the same moment, a copy changed on the disk, and a program killed
// while issuing.
#include "documents/DocumentRegister.h"
#include "documents/RegisterWords.h"
#include "settings/BillStore.h"
#include "settings/IssuerProfile.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <random>

#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

using Reg = DocumentRegister;

namespace {

// Lower-case hex, the form the register's own sha256 field is compared with in issueAndReprint.
QByteArray sha(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

// A document of the fixture: the fields the searches look at.
struct Doc {
    // The text that identifies the document. issue() hands it to take() and stores it as the
    // fingerprint, so two entries with the same text count as one document and the second would be
    // a reprint.
    const char* print;
    const char* kind;
    // The first date is both the day of issue and the start of the dealing. The second is left
    // invalid for a dealing of one day, and the CSV then shows a single date.
    QDate from, to;
    const char* recipient;
    // Whole yen with the tax inside, and below zero for a refund.
    long long total;
};

// The SQLite register `file`, made by this program, taken back to the schema's `version`: what
// each later version added is dropped, newest first, and the schema says that version. The
// e-invoices came with version 3; the chain, the document's form and fields, the copies' digest
// index and the shared issuer with version 4.
bool toOlderSchema(const QString& file, int version)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        const std::vector<std::vector<const char*>> added = {
            {},
            {},
            {"DROP INDEX documents_search"},
            {"DROP TRIGGER einvoices_kept_u", "DROP TRIGGER einvoices_kept_d", "DROP TABLE einvoices"},
            {"DROP TRIGGER events_kept_u", "DROP TRIGGER events_kept_d", "DROP TABLE events",
             "ALTER TABLE documents DROP COLUMN form", "ALTER TABLE documents DROP COLUMN fields",
             "DROP INDEX copies_sha256", "DROP TABLE issuer"},
        };
        for (int v = static_cast<int>(added.size()) - 1; ok && v > version; --v)
            for (const char* statement : added[static_cast<std::size_t>(v)])
                if (!q.exec(QString::fromLatin1(statement))) {
                    qWarning("%s: %s", statement, qPrintable(q.lastError().text()));
                    ok = false;
                }
        ok = ok && q.exec(QStringLiteral("UPDATE meta SET value = '%1' WHERE key = 'schema'").arg(version));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    return ok;
}

// The schema's version a new register has.
QString currentSchema(const QString& folder)
{
    const QString file = folder + QStringLiteral("/current-schema.sqlite");
    DocumentRegister(file).open();
    QString version;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("current"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")) && q.next())
                version = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("current"));
    return version;
}

} // namespace

// The register's database straight, past the program: the test's SQLite file, or its server
// when `server` names one; closed and let go when it goes.
struct RawDatabase {
    explicit RawDatabase(const QString& server, const QString& name = QStringLiteral("raw")) : name(name)
    {
        db = QSqlDatabase::addDatabase(server.isEmpty() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (server.isEmpty()) {
            db.setDatabaseName(Reg::standardFileName());
        } else {
            QString options = server;
            options.replace(QLatin1Char(' '), QLatin1Char(';'));
            db.setConnectOptions(options);
        }
        opened = db.open();
    }
    ~RawDatabase()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    QString name;
    QSqlDatabase db;
    bool opened = false;
};

class TestRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void issueAndReprint();
    void takesOverTheSettingsNumbers();
    void correctionAndCancellation();
    void neverAltered();
    void tampered_data();
    void tampered();
    void lostOrShorter_data();
    void lostOrShorter();
    void backupWhileIssuing();
    void oneIssuerOnTheServer();
    void officeSetUpAsTheHelpSays();
    void readOnlyMedium();
    void search_data();
    void search();
    void paging();
    void migratesForward();
    void einvoiceKept();
    void einvoiceMigration();
    void csvReadBack();
    void failedWriteRecordsNothing();
    void fullDisk_data();
    void fullDisk();
    void damagedKeptAside();
    void damageMetLater();
    void commandLine_data();
    void commandLine();
    void movedToTheServer();
    void passwordRefused();
    void passwordFromTheKeyring();
    void twoProgramsAtOnce();
    void killedWhileIssuing();
    void damagedCopyNeverHandedOut();
    void openedByManyAtOnce_data();
    void openedByManyAtOnce();

private:
    bool postgres() const;
    std::unique_ptr<Reg> make() const;
    QString target() const; // the register as the probe names it
    // Takes a number and records the document with a copy naming it; the record's id.
    qint64 issue(Reg& reg, const Doc& doc, std::optional<qint64> replaces = std::nullopt);
    // The bytes carry the number, so a copy filed under the wrong record shows up in a plain
    // comparison. The probe writes copies of another form, "%PDF-1.4 " with the number and a
    // space, which the cases using it check by their beginning.
    QByteArray copyOf(long long number) const { return "%PDF-1.4 copy " + QByteArray::number(number); }
    // This environment with the settings and the data folder in the case's own folder, for the
    // programs a case starts.
    QProcessEnvironment environment() const;
    // `count` documents issued by another program, the probe, into the SQLite file.
    bool issuedByAnother(const QString& file, int count) const;

    // Owns the case's folder. Replacing or resetting it deletes the files, so a register a case
    // has open must be gone by then; the cases hold theirs in local variables, which end before
    // cleanup() runs.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Pairs of key=value separated by spaces. Empty means the case runs on SQLite, and make(),
    // target() and several cases choose by that.
    QString m_pg; // the connection of this test's database on the server
    // Counts up over the whole run, not per case, so that with the process id it gives each case a
    // database name not used before.
    int m_databases = 0;
};

// Global data: QtTest runs each case once per row here, multiplied by the case's own rows.
// fullDisk, with two rows of its own, is entered four times, and the two entries on the server
// skip themselves.
void TestRegister::initTestCase_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

bool TestRegister::postgres() const
{
    QFETCH_GLOBAL(bool, server);
    return server;
}

// Points the settings and the data folder of this process at the new folder before any register is
// made, because make() asks for the standard file name at that moment. A QSKIP here skips the case
// itself, so without a server the PostgreSQL rows are reported as skipped and not as passed.
void TestRegister::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::setUserFolder(m_dir->path());
    BillStore::setUserFolder(m_dir->path());
    m_pg.clear();
    if (!postgres())
        return;
    // The options come separated by semicolons, the form Qt's PostgreSQL driver takes in
    // setConnectOptions.
    const QString server = qEnvironmentVariable("KALVENA_TEST_PG");
    if (server.isEmpty())
        QSKIP("no PostgreSQL server of the test's own: tests/with_postgres.sh starts one (Debian's postgresql)");
    // A database of its own for each case, on the server the script started.
    const QString name = QStringLiteral("kalvena_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    {
        // The connection and the query live in this inner block because removeDatabase below must
        // find no object still using the connection; otherwise Qt warns and the connection's
        // queries stop working.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(server);
        // CREATE DATABASE has to be sent from a connection to a database that already exists, and
        // this one is there on a standard server.
        admin.setDatabaseName(QStringLiteral("postgres"));
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery create(admin);
        // A database name cannot be bound as a value, so it is joined into the statement. It
        // consists of lower-case letters, digits and underscores, which need no quoting.
        QVERIFY2(create.exec(QStringLiteral("CREATE DATABASE ") + name), qPrintable(create.lastError().text()));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    // Turns the driver's form into the register's: "user=u;port=5433" becomes "user=u port=5433
    // dbname=kalvena_812_1" for process 812 and its first database. neverAltered turns the
    // separators back for its own connection.
    m_pg = server.split(QLatin1Char(';')).join(QLatin1Char(' ')) + QStringLiteral(" dbname=") + name;
}

void TestRegister::cleanup() { m_dir.reset(); }

// Each call gives a new object on the same stored register. Cases call it a second time to see
// what is really in the database, as another program would, and not what the first object may
// remember.
std::unique_ptr<Reg> TestRegister::make() const
{
    if (!m_pg.isEmpty())
        return std::make_unique<Reg>(Reg::Postgres{m_pg});
    return std::make_unique<Reg>(Reg::standardFileName());
}

QProcessEnvironment TestRegister::environment() const
{
    // setUserFolder() holds for this process alone, so a program started by a case learns the
    // folder from these two variables instead. Without them it would open the register of the user
    // running the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->path());
    return env;
}

bool TestRegister::issuedByAnother(const QString& file, int count) const
{
    QProcess writer;
    writer.setProcessEnvironment(environment());
    writer.start(QStringLiteral(REGISTER_PROBE), {"issue", file, "d", QString::number(count)});
    // False when the probe could not be started, took longer than a minute or ended with an error,
    // so callers need a single check.
    return writer.waitForFinished(60000) && writer.exitCode() == 0;
}

QString TestRegister::target() const { return m_pg.isEmpty() ? Reg::standardFileName() : QStringLiteral("pg:") + m_pg; }

// Goes the way the program does: take() fixes the number, then record() stores the entry with a
// copy made for that number. Gives -1 when either step fails and also when the text is already on
// record, so a case must use a new text for each new document.
qint64 TestRegister::issue(Reg& reg, const Doc& doc, std::optional<qint64> replaces)
{
    const Reg::Taken taken = reg.take(QString::fromUtf8(doc.print));
    if (!taken.ok || taken.reprintOf)
        return -1;
    Reg::Entry e;
    e.number = taken.number;
    e.kind = QString::fromUtf8(doc.kind);
    e.issued = doc.from;
    e.dealFrom = doc.from;
    e.dealTo = doc.to;
    e.recipient = QString::fromUtf8(doc.recipient);
    e.total = QString::number(doc.total);
    // The tax contained in a price that includes 10% is an eleventh of it: 11000 gives 1000 and
    // -2200 gives -200. The division drops any remainder, so 100 gives 9.
    e.standardTax = QString::number(doc.total / 11);
    e.reducedTax = QStringLiteral("0");
    // Must be the same text that went to take() above, since a later take() finds the reprint by
    // it.
    e.fingerprint = QString::fromUtf8(doc.print);
    e.replaces = replaces;
    if (!reg.record(e, copyOf(taken.number)))
        return -1;
    // The id is read from the first row of an unfiltered search, which lists the newest record
    // first. That holds as long as nobody else writes to the register between the two calls.
    const std::vector<Reg::Row> rows = reg.search({});
    return rows.empty() ? -1 : rows.front().id;
}

void TestRegister::issueAndReprint()
{
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    // numberFor() tells the number without using it up: the document issued next still gets 1.
    QCOMPARE(reg->numberFor(QStringLiteral("a")), 1LL);
    const qint64 a = issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな商事", 11000});
    QVERIFY(a > 0);
    // The same document again: its record, number and bytes; nothing new.
    Reg::Taken again = reg->take(QStringLiteral("a"));
    QVERIFY(again.ok);
    QCOMPARE(again.number, 1LL);
    QCOMPARE(again.reprintOf, std::optional<qint64>(a));
    QCOMPARE(again.pdf, copyOf(1));
    QCOMPARE(reg->numberFor(QStringLiteral("a")), 1LL);
    // An unknown text gets the next free number, while "a" above keeps the 1 it was issued with.
    QCOMPARE(reg->numberFor(QStringLiteral("b")), 2LL);
    QVERIFY(issue(*reg, {"b", "領収書", QDate(2026, 12, 2), {}, "みほん", 500}) > 0);
    QCOMPARE(reg->count(), 2);
    QCOMPARE(*reg->pdf(a), copyOf(1));
    QCOMPARE(reg->row(a)->sha256.toLatin1(), sha(copyOf(1)));
    // The settings' next number follows, for 発行者の設定.
    QCOMPARE(SettingsStore().read(Key::TsugiBango), QStringLiteral("3"));
    // Opened again by another program: the same register.
    const auto other = make();
    QCOMPARE(other->numberFor(QStringLiteral("c")), 3LL);
    QCOMPARE(other->search({}).size(), std::size_t(2));
    QVERIFY(other->gaps().empty());
}

void TestRegister::takesOverTheSettingsNumbers()
{
    const SettingsStore store;
    QVERIFY(store.save(Key::TsugiBango, QStringLiteral("41")));
    QVERIFY(store.save(Key::ZenkaiShosho, QStringLiteral("last")));
    QVERIFY(store.save(Key::ZenkaiBango, QStringLiteral("40")));
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    // The last document before the register keeps its number when it is made again.
    QCOMPARE(reg->numberFor(QStringLiteral("last")), 40LL);
    QCOMPARE(reg->numberFor(QStringLiteral("new")), 41LL);
    const std::vector<Reg::Gap> before = reg->gaps();
    QCOMPARE(before.size(), std::size_t(1));
    QCOMPARE(before[0].number, 40LL);
    QCOMPARE(registerGapText(before[0].state), QStringLiteral("移行"));
    QVERIFY(issue(*reg, {"last", "請求書", QDate(2026, 11, 30), {}, "前回", 100}) > 0);
    QVERIFY(reg->gaps().empty());
    QVERIFY(issue(*reg, {"new", "請求書", QDate(2026, 12, 1), {}, "次", 100}) > 0);
    QCOMPARE(reg->search({}).front().number, 41LL);
    // Taken over once: the settings changed afterwards do not number from the register's past.
    QVERIFY(store.save(Key::TsugiBango, QStringLiteral("5")));
    QCOMPARE(make()->numberFor(QStringLiteral("x")), 42LL);
    // Set higher in 発行者の設定, the numbers jump there.
    QVERIFY(store.save(Key::TsugiBango, QStringLiteral("100")));
    QVERIFY(issue(*reg, {"x", "請求書", QDate(2026, 12, 1), {}, "先", 100}) > 0);
    QCOMPARE(reg->search({}).front().number, 100LL);
    QCOMPARE(store.read(Key::TsugiBango), QStringLiteral("101"));
}

void TestRegister::correctionAndCancellation()
{
    const auto reg = make();
    const qint64 first = issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな商事", 11000});
    const qint64 fixed = issue(*reg, {"a2", "請求書", QDate(2026, 12, 1), {}, "かるべな商事", 12100}, first);
    QVERIFY(first > 0 && fixed > 0);
    QVERIFY(reg->cancel(fixed, QStringLiteral("二重に発行")));
    QVERIFY(!reg->cancel(fixed, QStringLiteral("again")));  // once
    QVERIFY(!reg->cancel(fixed + 100, QStringLiteral("x"))); // no such record
    const std::vector<Reg::Row> rows = reg->search({});
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[0].id, fixed);
    QCOMPARE(rows[0].replacesNumber, std::optional<long long>(1));
    QCOMPARE(rows[0].reason, QStringLiteral("二重に発行"));
    QVERIFY(!rows[0].cancelled.isEmpty());
    QCOMPARE(registerStateText(rows[0]), QStringLiteral("訂正（No. 000001 を訂正）、取消（二重に発行）"));
    QCOMPARE(rows[1].correctedBy, std::optional<long long>(2));
    QCOMPARE(registerStateText(rows[1]), QStringLiteral("訂正済み（No. 000002）"));
    // Both copies stay.
    QCOMPARE(*reg->pdf(first), copyOf(1));
    QCOMPARE(*reg->pdf(fixed), copyOf(2));
    // A cancelled document made again is a new document with a new number.
    const Reg::Taken again = reg->take(QStringLiteral("a2"));
    QVERIFY(again.ok && !again.reprintOf);
    QCOMPARE(again.number, 3LL);
}

void TestRegister::neverAltered()
{
    const auto reg = make();
    const qint64 id = issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな商事", 11000});
    QVERIFY(id > 0);
    QVERIFY(reg->cancel(id, QStringLiteral("誤り")));
    // Straight at the database, past the program: refused.
    {
        const RawDatabase raw(m_pg);
        QVERIFY(raw.opened);
        for (const char* statement :
             {"UPDATE documents SET total = '1'", "DELETE FROM documents", "UPDATE copies SET pdf = NULL",
              "DELETE FROM copies", "DELETE FROM cancellations", "UPDATE cancellations SET reason = 'x'",
              "DELETE FROM numbers", "UPDATE numbers SET state = 'reserved'"}) {
            QSqlQuery q(raw.db);
            QVERIFY2(!q.exec(QString::fromLatin1(statement)), statement);
        }
    }
    QCOMPARE(*reg->pdf(id), copyOf(1));
    QCOMPARE(reg->search({}).front().total, QStringLiteral("11000"));
}

namespace {

// The fixture of the searches, numbered 1 to 7 in this order.
const Doc kDocs[] = {
    {"1", "請求書", QDate(2026, 10, 1), QDate(2026, 10, 31), "株式会社かるべな", 110000},
    {"2", "領収書", QDate(2026, 11, 5), {}, "ｶﾙﾍﾞﾅ商店", 5500},
    {"3", "請求書", QDate(2026, 11, 20), {}, "ＡＢＣ　Ｔｒａｄｉｎｇ", 33000},
    {"4", "適格簡易請求書", QDate(2026, 12, 1), {}, "", 880},
    {"5", "納品書", QDate(2026, 12, 10), {}, "abc trading", 33000},
    {"6", "請求書", QDate(2026, 12, 15), {}, "100%商会_本店", 1000000},
    {"7", "請求書", QDate(2027, 1, 4), {}, "カルベナ商店", -2200},
};

} // namespace

// A register that was there never silently becomes a new, empty or shorter one: the settings
// remember its last number; the file emptied, removed, replaced by an older copy or missing its
// write-ahead log is told, left as it is and kept aside once, and no number is handed out.
void TestRegister::lostOrShorter_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    QTest::newRow("file emptied") << "empty" << "台帳のファイルが空です（このパソコンで最後に取った番号は No. 000006 です";
    QTest::newRow("file removed") << "remove" << "台帳のファイルがありません（このパソコンで最後に取った番号は No. 000006 です";
    QTest::newRow("older copy") << "older"
                                << "台帳の最後の番号は No. 000003 ですが、このパソコンで最後に取った番号は No. 000006 です";
    QTest::newRow("-wal removed") << "wal"
                                  << "台帳の最後の番号は No. 000003 ですが、このパソコンで最後に取った番号は No. 000006 です";
}

void TestRegister::lostOrShorter()
{
    if (postgres())
        QSKIP("a file of the register is a SQLite case");
    QFETCH(QString, change);
    QFETCH(QString, told);
    const QString file = Reg::standardFileName();
    const QString older = m_dir->filePath(QStringLiteral("older.sqlite"));
    {
        auto reg = make();
        for (int i = 0; i < 3; ++i)
            QVERIFY(issue(*reg, kDocs[i]) > 0);
        if (change == QLatin1String("older")) {
            reg.reset(); // closed: the file holds the three
            QVERIFY(QFile::copy(file, older));
            reg = make();
        }
        // Kept open with its log unmerged, as a running program holds it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("held"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        QVERIFY(q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("SELECT COUNT(*) FROM numbers")) && q.next());
        for (int i = 3; i < 6; ++i)
            QVERIFY(issue(*reg, kDocs[i]) > 0);
        if (change == QLatin1String("wal"))
            QVERIFY(QFile::copy(file, older)); // the file alone, without the last three in its log
        q.exec(QStringLiteral("COMMIT"));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("held"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    if (change == QLatin1String("empty")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    } else {
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::copy(older, file));
    }
    const QByteArray before = QFileInfo::exists(file) ? [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }()
                                                      : QByteArray();
    QString firstAside;
    for (int run = 0; run < 3; ++run) {
        const auto reg = make();
        const Reg::Opened opened = reg->open();
        QCOMPARE(opened.state, Reg::Opened::State::Damaged);
        QVERIFY2(registerProblemText(opened.problem).contains(told), qPrintable(registerProblemText(opened.problem)));
        QVERIFY(!reg->take(QStringLiteral("new")).ok);
        if (run == 0)
            firstAside = opened.aside;
        QCOMPARE(opened.aside, firstAside); // set aside once, named again at every run
    }
    QCOMPARE(QFileInfo::exists(file), change != QLatin1String("remove"));
    if (QFileInfo::exists(file)) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before); // never replaced
    }
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("hakkozumi-*")}).size(),
             change == QLatin1String("remove") ? 0 : 1);
    // The command line says it too, with exit status 1.
    QProcess kalvena;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    kalvena.setProcessEnvironment(env);
    kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register")});
    QVERIFY(kalvena.waitForFinished(60000));
    QCOMPARE(kalvena.exitCode(), 1);
    QVERIFY(QString::fromUtf8(kalvena.readAllStandardError()).contains(told));
}

// kalvena --register --backup while another program issues 200 documents: the copy taken
// half-way holds every record committed before it, each with its copy, its numbers unbroken and
// its chain whole; the one taken after holds all 200.
void TestRegister::backupWhileIssuing()
{
    if (postgres())
        QSKIP("a copy of the server's register is the server's (pg_dump)");
    const QString file = Reg::standardFileName();
    QVERIFY(issuedByAnother(file, 1)); // the register made
    QProcess writer;
    writer.setProcessEnvironment(environment());
    writer.start(QStringLiteral(REGISTER_PROBE), {"issue", file, "w", "200"});
    QVERIFY(writer.waitForStarted());
    int issued = 0;
    while (issued < 50 && writer.state() == QProcess::Running && writer.waitForReadyRead(30000))
        issued += writer.readAll().count('\n');
    QVERIFY2(issued >= 50, qPrintable(QString::fromUtf8(writer.readAllStandardError())));
    const auto backup = [&](const QString& name) {
        QProcess kalvena;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        kalvena.setProcessEnvironment(env);
        kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register"), QStringLiteral("--backup"),
                                                       m_dir->filePath(name)});
        kalvena.waitForFinished(60000);
        return std::pair{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardOutput() + kalvena.readAllStandardError())};
    };
    const auto [status, said] = backup(QStringLiteral("half.sqlite"));
    QCOMPARE(status, 0);
    QVERIFY2(said.contains(QStringLiteral("copied whole")), qPrintable(said));
    QVERIFY(writer.waitForFinished(120000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(backup(QStringLiteral("half.sqlite")).first, 1); // never over a file
    QCOMPARE(backup(QStringLiteral("all.sqlite")).first, 0);
    for (const auto& [name, least] : {std::pair{"half.sqlite", 51}, std::pair{"all.sqlite", 201}}) {
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QLatin1String(name)) + QStringLiteral("-wal")));
        Reg copy(Reg::ReadOnly{m_dir->filePath(QLatin1String(name))});
        QCOMPARE(copy.open().state, Reg::Opened::State::Ok);
        const Reg::Verified verified = copy.verify();
        QVERIFY(verified.ok);
        QVERIFY2(verified.findings.isEmpty(), qPrintable(verified.findings.join(QLatin1Char('\n'))));
        QVERIFY2(verified.records >= least, qPrintable(QString::number(verified.records)));
        QCOMPARE(verified.copies, verified.records);
        // Every number taken is recorded but the one being issued when the copy was taken.
        QVERIFY(verified.numbers - verified.records <= (least == 201 ? 0 : 1));
        for (const Reg::Row& row : copy.search({}))
            QVERIFY(copy.pdf(row.id)->startsWith("%PDF-1.4 " + QByteArray::number(row.number) + ' '));
    }
}

// Two desks on one server print one issuer, the register's: the first desk's profile is stored
// there as it issues, the second desk, whose profile differs, is told and prints the server's.
void TestRegister::oneIssuerOnTheServer()
{
    if (!postgres())
        QSKIP("a register on a server");
    const QString bill = m_dir->filePath(QStringLiteral("bento.csv"));
    {
        QFile out(bill);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("品名,単価,数量,税率\r\n弁当,500,2,8\r\n");
    }
    const auto desk = [&](const QString& name, const Invoice::Issuer& issuer) {
        const QString folder = m_dir->filePath(name);
        QDir().mkpath(folder);
        SettingsStore::setUserFolder(folder);
        IssuerProfile::save(issuer);
        SettingsStore().save(Key::DaichoSetsuzoku, m_pg);
        SettingsStore::setUserFolder(m_dir->path());
        return folder;
    };
    const QString a = desk(QStringLiteral("a"), {"かるべな商店", "T7000012050002", "東京都", "03-0000-0000", ""});
    const QString b = desk(QStringLiteral("b"), {"かるべな商店 二号店", "T1234567890123", "大阪府", "06-0000-0000", ""});
    const auto issue = [&](const QString& folder, const QString& pdf) {
        QProcess kalvena;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
        env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        kalvena.setProcessEnvironment(env);
        kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--pdf"), m_dir->filePath(pdf), bill, QStringLiteral("--new")});
        kalvena.waitForFinished(60000);
        return std::pair{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardError())};
    };
    const auto [first, saidFirst] = issue(a, QStringLiteral("a.pdf"));
    QCOMPARE(first, 0);
    QVERIFY2(!saidFirst.contains(QStringLiteral("違います")), qPrintable(saidFirst));
    const auto [second, saidSecond] = issue(b, QStringLiteral("b.pdf"));
    QCOMPARE(second, 0);
    QVERIFY2(saidSecond.contains(QStringLiteral("この机の発行者の設定は、サーバーの台帳の発行者の設定と違います。"
                                                "書類はサーバーの台帳の発行者（かるべな商店、T7000012050002）で作りました。")),
             qPrintable(saidSecond));
    const auto reg = make();
    const std::vector<Reg::Row> rows = reg->search({});
    QCOMPARE(rows.size(), std::size_t(2));
    for (const Reg::Row& row : rows) {
        QCOMPARE(row.issuerName, QStringLiteral("かるべな商店"));
        QCOMPARE(row.registration, QStringLiteral("T7000012050002"));
    }
    // The profile edited at a desk is every desk's from then on.
    QVERIFY(reg->setSharedIssuer({"かるべな商店 本店", "T7000012050002", "東京都", "03-0000-0000", ""}));
    QCOMPARE(QString::fromStdString(reg->sharedIssuer({})->name), QStringLiteral("かるべな商店 本店"));
}

// A desk set up as the help says: a user and a database of its own on the server, the
// connection's keywords (host, port, dbname, user) in DaichoSetsuzoku, the password in
// ~/.pgpass (host:port:database:user:password) with mode 0600. kalvena --register then works,
// saying nothing but the list (no server notices); with the file readable by others, libpq
// ignores it and the register is not opened.
void TestRegister::officeSetUpAsTheHelpSays()
{
    if (!postgres())
        QSKIP("a register on a server");
    const QString server = qEnvironmentVariable("KALVENA_TEST_PG");
    QString host, port;
    for (const QString& pair : server.split(QLatin1Char(';'))) {
        if (pair.startsWith(QLatin1String("host=")))
            host = pair.mid(5);
        if (pair.startsWith(QLatin1String("port=")))
            port = pair.mid(5);
    }
    const QString user = QStringLiteral("office_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_databases);
    const QString database = user + QStringLiteral("_db");
    const QString password = QStringLiteral("pw-%1").arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(server);
        admin.setDatabaseName(QStringLiteral("postgres"));
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        QVERIFY(q.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(user, password)));
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database, user)));
        q = QSqlQuery();
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    const QString home = m_dir->filePath(QStringLiteral("desk"));
    QVERIFY(QDir().mkpath(home));
    SettingsStore::setUserFolder(home);
    QVERIFY(SettingsStore().save(Key::DaichoSetsuzoku,
                                 QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(host, port, database, user)));
    SettingsStore::setUserFolder(m_dir->path());
    QFile pgpass(home + QStringLiteral("/.pgpass"));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("%1:%2:%3:%4:%5\n").arg(host, port, database, user, password).toUtf8());
    pgpass.close();
    const auto run = [&] {
        QProcess kalvena;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PGPASSFILE")); // ~/.pgpass, as a desk has it
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.insert(QLatin1String(name), home);
        env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        kalvena.setProcessEnvironment(env);
        kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register")});
        kalvena.waitForFinished(60000);
        return std::tuple{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardOutput()),
                          QString::fromUtf8(kalvena.readAllStandardError())};
    };
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // chmod 600 ~/.pgpass
    const auto [status, out, err] = run();
    QVERIFY2(status == 0, qPrintable(err));
    QVERIFY2(out.endsWith(QStringLiteral("\n0 件\n")), qPrintable(out));
    QCOMPARE(err, QString()); // no NOTICE lines
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto [refused, nothing, why] = run();
    QCOMPARE(refused, 1);
    QVERIFY2(why.contains(QStringLiteral("0600")) || why.contains(QStringLiteral("password")), qPrintable(why));
}

// A register on a read-only medium (the accountant's USB stick) is listed and verified, and
// nothing is written in its folder: no -shm, no -wal, no copy set aside.
void TestRegister::readOnlyMedium()
{
    if (postgres())
        QSKIP("a file of the register is a SQLite case");
    QVERIFY(issuedByAnother(Reg::standardFileName(), 5));
    const QString stick = m_dir->filePath(QStringLiteral("usb"));
    QVERIFY(QDir().mkpath(stick));
    const QString file = stick + QStringLiteral("/hakkozumi.sqlite");
    {
        const auto reg = make();
        QVERIFY(reg->backup(file));
    }
    const bool root = ::geteuid() == 0;
    // Read-only as a medium is to its reader: the folder and the file not writable, and the
    // reader, as root, an ordinary user (root writes anywhere).
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(stick, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther));
    const QString home = m_dir->filePath(QStringLiteral("reader"));
    QVERIFY(QDir().mkpath(home));
    if (root) {
        QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody"), home}) == 0);
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ExeOther));
    }
    const auto run = [&](const QStringList& arguments) {
        QProcess kalvena;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"})
            env.insert(QLatin1String(name), home);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        kalvena.setProcessEnvironment(env);
        if (root)
            kalvena.start(QStringLiteral("setpriv"), QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                                                 KALVENA_BINARY} + arguments);
        else
            kalvena.start(QStringLiteral(KALVENA_BINARY), arguments);
        kalvena.waitForFinished(60000);
        return std::pair{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardOutput() + kalvena.readAllStandardError())};
    };
    const auto [status, listed] = run({QStringLiteral("--register"), QStringLiteral("--file"), file});
    QVERIFY2(status == 0, qPrintable(listed));
    QVERIFY2(listed.endsWith(QStringLiteral("found: 5\n")), qPrintable(listed));
    const auto [checked, said] = run({QStringLiteral("--register"), QStringLiteral("--file"), file, QStringLiteral("--verify")});
    QVERIFY2(checked == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("5 records, 5 copies, 5 numbers")), qPrintable(said));
    QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hakkozumi.sqlite")});
    QFile::setPermissions(stick, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What is altered past the program, straight at the database, is found: by the opening check
// (which then stops issuing until the user has seen it) and by --verify, each named by its
// number; a reprint of a copy that is not its record's is refused.
void TestRegister::tampered_data()
{
    QTest::addColumn<QStringList>("sqlite");   // statements on the SQLite file
    QTest::addColumn<QStringList>("postgres"); // the same on the server
    QTest::addColumn<QStringList>("opening");  // parts of what opening finds, each present
    QTest::addColumn<QStringList>("found");    // parts of what --verify finds, each present
    const QString replica = QStringLiteral("SET session_replication_role = replica"); // past every trigger
    const QString columns = QStringLiteral(
        "number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, subject, issuer_name, "
        "registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, reduced_tax, exempt, "
        "total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, recorded_at");
    const QString insert = QStringLiteral("INSERT INTO documents (%1) SELECT 999%2 FROM documents WHERE number = 5")
                               .arg(columns, columns.mid(columns.indexOf(QLatin1Char(','))));
    const QString insertCopy = QStringLiteral("INSERT INTO copies (document, pdf, sha256) SELECT d.id, c.pdf, c.sha256 "
                                              "FROM documents d, copies c WHERE d.number = 999 AND c.document = "
                                              "(SELECT id FROM documents WHERE number = 5)");
    const QString swap1 = QStringLiteral("CREATE TEMP TABLE was AS SELECT d.number, c.pdf, c.sha256 FROM copies c "
                                         "JOIN documents d ON d.id = c.document");
    const QString swap2 = QStringLiteral(
        "UPDATE copies SET pdf = (SELECT pdf FROM was WHERE was.number = 9 - (SELECT number FROM documents d WHERE d.id = "
        "copies.document)), sha256 = (SELECT sha256 FROM was WHERE was.number = 9 - (SELECT number FROM documents d "
        "WHERE d.id = copies.document)) WHERE document IN (SELECT id FROM documents WHERE number IN (4, 5))");
    QTest::newRow("nothing altered") << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("trigger dropped, total changed")
        << QStringList{"DROP TRIGGER documents_kept_u", "UPDATE documents SET total = '1', total_yen = 1 WHERE number = 3"}
        << QStringList{"DROP TRIGGER documents_kept ON documents",
                       "UPDATE documents SET total = '1', total_yen = 1 WHERE number = 3"}
        << QStringList{"トリガーが消されていました（documents_kept", "No. 000003 の記録が書き換えられています"}
        << QStringList{"No. 000003 の記録が書き換えられています"};
    QTest::newRow("record and its number deleted")
        << QStringList{"DROP TRIGGER copies_kept_d", "DROP TRIGGER documents_kept_d", "DROP TRIGGER numbers_kept_d",
                       "DELETE FROM copies WHERE document = (SELECT id FROM documents WHERE number = 3)",
                       "DELETE FROM documents WHERE number = 3", "DELETE FROM numbers WHERE number = 3"}
        << QStringList{replica, "DELETE FROM copies WHERE document = (SELECT id FROM documents WHERE number = 3)",
                       "DELETE FROM documents WHERE number = 3", "DELETE FROM numbers WHERE number = 3"}
        << QStringList{"No. 000003 の記録が消されています", "No. 000003 の番号が消されています"}
        << QStringList{"No. 000003 の記録が消されています", "No. 000003 の番号が消されています",
                       "番号 No. 000003 がありません"};
    QTest::newRow("record deleted, its number left")
        << QStringList{"DROP TRIGGER copies_kept_d", "DROP TRIGGER documents_kept_d",
                       "DELETE FROM copies WHERE document = (SELECT id FROM documents WHERE number = 1)",
                       "DELETE FROM documents WHERE number = 1"}
        << QStringList{replica, "DELETE FROM copies WHERE document = (SELECT id FROM documents WHERE number = 1)",
                       "DELETE FROM documents WHERE number = 1"}
        << QStringList{"No. 000001 の記録が消されています"}
        << QStringList{"No. 000001 の記録が消されています", "No. 000001 は発行済みですが、記録がありません"};
    QTest::newRow("record inserted without a number")
        << QStringList{insert, insertCopy} << QStringList{replica, insert, insertCopy}
        << QStringList{"No. 000999 の記録は連鎖にありません"}
        << QStringList{"No. 000999 の記録は連鎖にありません", "No. 000999 の記録に番号がありません"};
    QTest::newRow("cancellation removed")
        << QStringList{"DROP TRIGGER cancellations_kept_d", "DELETE FROM cancellations"}
        << QStringList{replica, "DELETE FROM cancellations"} << QStringList{"No. 000002 の取消が消されています"}
        << QStringList{"No. 000002 の取消が消されています"};
    QTest::newRow("copy's bytes changed")
        << QStringList{"DROP TRIGGER copies_kept_u",
                       "UPDATE copies SET pdf = CAST('%PDF-1.4 copy 9' AS BLOB) WHERE document = "
                       "(SELECT id FROM documents WHERE number = 4)"}
        << QStringList{"DROP TRIGGER copies_kept ON copies",
                       "UPDATE copies SET pdf = CAST('%PDF-1.4 copy 9' AS BYTEA) WHERE document = "
                       "(SELECT id FROM documents WHERE number = 4)"}
        << QStringList{"トリガーが消されていました（copies_kept"} << QStringList{"No. 000004 の控えが変えられています"};
    QTest::newRow("copy swapped with another record's")
        << QStringList{"DROP TRIGGER copies_kept_u", swap1, swap2} << QStringList{replica, swap1, swap2}
        << QStringList{"No. 000004 の記録が書き換えられています", "No. 000005 の記録が書き換えられています"}
        << QStringList{"No. 000004 の記録が書き換えられています", "No. 000005 の記録が書き換えられています"};
    // No. 4's e-invoice, kept beside its PDF.
    QTest::newRow("e-invoice's bytes changed")
        << QStringList{"DROP TRIGGER einvoices_kept_u", "UPDATE einvoices SET xml = CAST('<Invoice>9</Invoice>' AS BLOB)"}
        << QStringList{"DROP TRIGGER einvoices_kept ON einvoices",
                       "UPDATE einvoices SET xml = CAST('<Invoice>9</Invoice>' AS BYTEA)"}
        << QStringList{"トリガーが消されていました（einvoices_kept"}
        << QStringList{"No. 000004 のデジタルインボイスの控えが変えられています"};
    QTest::newRow("e-invoice's bytes and digest changed")
        << QStringList{"DROP TRIGGER einvoices_kept_u",
                       "UPDATE einvoices SET xml = CAST('<Invoice>9</Invoice>' AS BLOB), sha256 = '6394f54550b9472c1d5309912b96fa0121d2e5a9c76d2a27dd602449e5b1e932'"}
        << QStringList{"DROP TRIGGER einvoices_kept ON einvoices",
                       "UPDATE einvoices SET xml = CAST('<Invoice>9</Invoice>' AS BYTEA), sha256 = '6394f54550b9472c1d5309912b96fa0121d2e5a9c76d2a27dd602449e5b1e932'"}
        << QStringList{"No. 000004 のデジタルインボイスの控えが書き換えられています"}
        << QStringList{"No. 000004 のデジタルインボイスの控えが書き換えられています"};
    QTest::newRow("e-invoice removed")
        << QStringList{"DROP TRIGGER einvoices_kept_d", "DELETE FROM einvoices"} << QStringList{replica, "DELETE FROM einvoices"}
        << QStringList{"No. 000004 のデジタルインボイスの控えが消されています"}
        << QStringList{"No. 000004 のデジタルインボイスの控えが消されています"};
}

void TestRegister::tampered()
{
    QFETCH(QStringList, sqlite);
    QFETCH(QStringList, postgres);
    QFETCH(QStringList, opening);
    QFETCH(QStringList, found);
    if (!m_pg.isEmpty())
        QVERIFY(SettingsStore().save(Key::DaichoSetsuzoku, m_pg));
    {
        const auto reg = make();
        for (int i = 0; i < 6; ++i)
            QVERIFY(issue(*reg, kDocs[i]) > 0);
        QVERIFY(reg->cancel(reg->search({}).at(4).id, QStringLiteral("誤り"))); // No. 2
        QVERIFY(reg->recordEInvoice(reg->search({}).at(2).id, "<Invoice>4</Invoice>")); // No. 4
        QVERIFY(reg->verify().findings.isEmpty());
    }
    {
        const RawDatabase raw(m_pg);
        QVERIFY(raw.opened);
        for (const QString& statement : m_pg.isEmpty() ? sqlite : postgres) {
            QSqlQuery q(raw.db);
            QVERIFY2(q.exec(statement), qPrintable(statement + QStringLiteral(": ") + q.lastError().text()));
        }
    }

    const auto contains = [](const QStringList& findings, const QString& part) {
        return std::any_of(findings.begin(), findings.end(), [&](const QString& f) { return f.contains(part); });
    };
    const auto reg = make();
    const Reg::Opened opened = reg->open();
    QVERIFY2(opened.state == Reg::Opened::State::Ok, qPrintable(registerProblemText(opened.problem))); // still read
    for (const QString& part : opening)
        QVERIFY2(contains(opened.findings, part), qPrintable(part + QStringLiteral(" / ") + opened.findings.join(QLatin1Char('|'))));
    QCOMPARE(opened.findings.isEmpty(), opening.isEmpty());
    QCOMPARE(reg->unseen(), !opening.isEmpty());
    const Reg::Verified verified = reg->verify();
    QVERIFY(verified.ok);
    for (const QString& part : found)
        QVERIFY2(contains(verified.findings, part), qPrintable(part + QStringLiteral(" / ") + verified.findings.join(QLatin1Char('|'))));
    QCOMPARE(verified.findings.isEmpty(), found.isEmpty());
    // kalvena --register --verify says the same, with exit status 1.
    QProcess kalvena;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    kalvena.setProcessEnvironment(env);
    kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register"), QStringLiteral("--verify")});
    QVERIFY(kalvena.waitForFinished(60000));
    const QString said = QString::fromUtf8(kalvena.readAllStandardOutput());
    QCOMPARE(kalvena.exitCode(), found.isEmpty() ? 0 : 1);
    for (const QString& part : found)
        QVERIFY2(said.contains(part), qPrintable(said));
    // Last, the chain's last digest, to be kept elsewhere.
    QVERIFY2(QRegularExpression(QStringLiteral("\n連鎖の最後の要約: [0-9a-f]{64}（[^\n]*）\n$")).match(said).hasMatch(),
             qPrintable(said));
    // A copy that is not its record's is handed out by no path: not as itself, not as a reprint.
    const bool copyAltered = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("copy"));
    const bool einvoiceAltered = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("e-invoice"));
    for (const Reg::Row& row : reg->search({}))
        if (row.number == 4) {
            QCOMPARE(reg->pdf(row.id).has_value(), !copyAltered);
            QCOMPARE(reg->einvoice(row.id).has_value(), !einvoiceAltered);
        }
    // Nothing is issued until the user has seen the findings; then it goes on, chained.
    if (!opening.isEmpty()) {
        QVERIFY(!reg->take(QStringLiteral("new")).ok);
        QVERIFY(reg->acknowledge());
        const auto again = make();
        QCOMPARE(again->open().state, Reg::Opened::State::Ok);
        QVERIFY(!again->unseen());
        QVERIFY(issue(*again, {"new", "請求書", QDate(2027, 1, 5), {}, "次", 100}) > 0);
    }
    if (copyAltered) {
        const Reg::Taken reprint = reg->take(QStringLiteral("4"));
        QVERIFY(!reprint.ok);
        QVERIFY2(registerProblemText(reg->problem()).contains(QStringLiteral("No. 000004 の控えを渡せません")),
                 qPrintable(registerProblemText(reg->problem())));
    }
}

// The expected numbers refer to kDocs by position. Changing a date, a name or an amount there, or
// the order, means going through these rows again.
void TestRegister::search_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<qlonglong>("min");
    QTest::addColumn<qlonglong>("max");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<long long>>("numbers"); // newest first
    // Stands for no limit. Zero or -1 would not do, because amounts can be zero or negative, as
    // the refund of number 7 shows. The invalid date below plays the same part for dates.
    constexpr qlonglong no = LLONG_MIN;
    const QDate none;
    QTest::newRow("nothing: every record, newest first") << none << none << no << no << "" << ""
                                                          << QList<long long>{7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("from alone") << QDate(2026, 12, 1) << none << no << no << "" << "" << QList<long long>{7, 6, 5, 4};
    QTest::newRow("to alone") << none << QDate(2026, 11, 5) << no << no << "" << "" << QList<long long>{2, 1};
    QTest::newRow("a date range, ends included") << QDate(2026, 11, 5) << QDate(2026, 12, 1) << no << no << ""
                                                 << "" << QList<long long>{4, 3, 2};
    // The searched days lie inside the dealing of number 1, 1 to 31 October, and touch neither of
    // its ends. A search comparing just the first or the last day with the range would miss it;
    // the two periods have to overlap.
    QTest::newRow("a period meeting the range") << QDate(2026, 10, 15) << QDate(2026, 10, 20) << no << no << ""
                                                << "" << QList<long long>{1};
    // Numbers 3 and 5 are exactly 33000, so the limit itself counts as a match.
    QTest::newRow("min alone") << none << none << 33000LL << no << "" << "" << QList<long long>{6, 5, 3, 1};
    QTest::newRow("max alone, a refund below zero") << none << none << no << 880LL << "" << ""
                                                    << QList<long long>{7, 4};
    QTest::newRow("an amount range, ends included") << none << none << 5500LL << 33000LL << "" << ""
                                                    << QList<long long>{5, 3, 2};
    // Number 1 is written in hiragana, 2 and 7 in katakana. Width and letter case are levelled
    // out, but the two scripts stay apart, so this finds 1 alone.
    QTest::newRow("who: part of the name") << none << none << no << no << "かるべな" << "" << QList<long long>{1};
    // In half-width writing ﾍﾞ is two characters and in full-width ベ is one. They have to be
    // joined before comparing, or number 2 would be missed.
    QTest::newRow("who: half-width katakana finds full-width") << none << none << no << no << "カルベナ" << ""
                                                               << QList<long long>{7, 2};
    QTest::newRow("who: full-width letters find half-width, any case") << none << none << no << no << "ABC"
                                                                       << "" << QList<long long>{5, 3};
    QTest::newRow("who: % and _ are letters, not wildcards") << none << none << no << no << "0%商会_" << ""
                                                            << QList<long long>{6};
    // Taken as a wildcard, % would match names of any kind; as a letter it is found in number 6
    // alone.
    QTest::newRow("who: a lone % matches only a %") << none << none << no << no << "%" << "" << QList<long long>{6};
    QTest::newRow("kind alone") << none << none << no << no << "" << "請求書" << QList<long long>{7, 6, 3, 1};
    // Number 1 is large enough but from October, and 7 falls in the next year, which leaves 3, 5
    // and 6.
    QTest::newRow("date and amount") << QDate(2026, 11, 1) << QDate(2026, 12, 31) << 30000LL << no << "" << ""
                                     << QList<long long>{6, 5, 3};
    // The name alone would also find number 2, but that one is from November.
    QTest::newRow("date and who") << QDate(2026, 12, 1) << none << no << no << "ｶﾙﾍﾞﾅ" << ""
                                  << QList<long long>{7};
    QTest::newRow("date, amount and who") << QDate(2026, 11, 1) << QDate(2026, 12, 31) << 30000LL << 40000LL
                                          << "trading" << "" << QList<long long>{5, 3};
    QTest::newRow("amount, who and kind") << none << none << 1000LL << no << "ＴＲＡＤＩＮＧ" << "納品書"
                                          << QList<long long>{5};
    // Number 1 is in the period, but its 110000 is below the limit, so a record must meet all the
    // keys and not just one.
    QTest::newRow("no match") << QDate(2026, 10, 1) << QDate(2026, 10, 31) << 200000LL << no << "" << ""
                              << QList<long long>{};
    QTest::newRow("no match: a name no one has") << none << none << no << no << "存在しない" << ""
                                                 << QList<long long>{};
    // The text has to reach the database as a bound value. Joined into the statement it would make
    // the condition true for all the records.
    QTest::newRow("a quote in the name, as a value") << none << none << no << no << "' OR 1=1 --" << ""
                                                     << QList<long long>{};
}

void TestRegister::search()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(qlonglong, min);
    QFETCH(qlonglong, max);
    QFETCH(QString, who);
    QFETCH(QString, kind);
    QFETCH(QList<long long>, numbers);
    const auto reg = make();
    // Issuing in the order of kDocs on an empty register gives the numbers 1 to 7 that the
    // expected lists are written in.
    for (const Doc& doc : kDocs)
        QVERIFY(issue(*reg, doc) > 0);
    Reg::Query query;
    // A limit that is not set stays out of the query altogether. An empty name or kind needs no
    // such check, since the row that asks for nothing passes both as empty and finds all seven
    // records.
    if (from.isValid())
        query.from = from;
    if (to.isValid())
        query.to = to;
    if (min != LLONG_MIN)
        query.min = min;
    if (max != LLONG_MIN)
        query.max = max;
    query.who = who;
    query.kind = kind;
    QList<long long> found;
    for (const Reg::Row& row : reg->search(query))
        found << row.number;
    QCOMPARE(found, numbers);
}

// The window reads a search a page at a time: pages meet without a gap or a record twice.
void TestRegister::paging()
{
    const auto reg = make();
    for (const Doc& doc : kDocs)
        QVERIFY(issue(*reg, doc) > 0);
    Reg::Query query;
    query.min = 0; // 1 to 6: the refund of 7 is below
    query.limit = 4;
    // The count ignores the page limit: six records match although a page holds four.
    QCOMPARE(reg->count(query), 6);
    QList<long long> seen;
    // The first page gives 6, 5, 4, 3, the second 2, 1, and the third is empty and ends the loop.
    // Three rounds are enough, and the bound keeps a cursor that fails to advance from looping
    // forever.
    for (int page = 0; page < 3; ++page) {
        const std::vector<Reg::Row> rows = reg->search(query);
        for (const Reg::Row& row : rows)
            seen << row.number;
        if (rows.empty())
            break;
        // The next page starts below the last id already read, that record excluded. Including it
        // would show 3 twice, and seen would no longer match.
        query.before = rows.back().id;
    }
    QCOMPARE(seen, (QList<long long>{6, 5, 4, 3, 2, 1}));
    QCOMPARE(reg->count(), 7);
}

// A register of the first schema (without the search index) opened by this program: migrated
// in place, its records kept.
void TestRegister::migratesForward()
{
    if (postgres())
        QSKIP("the schema's first version is made here by hand on SQLite");
    const QString schema = currentSchema(m_dir->path());
    {
        const auto reg = make();
        QVERIFY(issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな", 1100}) > 0);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(Reg::standardFileName());
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char* statement :
             {// As a bill of tax-included prices was kept before: its base with the tax in it.
              "DROP TRIGGER documents_kept_u",
              "UPDATE documents SET standard_base = '1100', reduced_base = '0', reduced_tax = '0', exempt = '0'",
              "CREATE TRIGGER documents_kept_u BEFORE UPDATE ON documents BEGIN SELECT RAISE(ABORT, 'kept'); END"})
            QVERIFY2(q.exec(QString::fromLatin1(statement)), statement);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QVERIFY(toOlderSchema(Reg::standardFileName(), 1));
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    QCOMPARE(reg->search({}).size(), std::size_t(1));
    QCOMPARE(reg->numberFor(QStringLiteral("b")), 2LL);
    QCOMPARE(reg->findings(), QStringList());
    QVERIFY(reg->verify().findings.isEmpty());
    const RawDatabase raw(QString(), QStringLiteral("new")); // the SQLite file
    QVERIFY(raw.opened);
    {
        QSqlQuery q(raw.db);
        QVERIFY(q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")) && q.next());
        QCOMPARE(q.value(0).toString(), schema);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'documents_search'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // The record already there chained: its number, then the record.
        QVERIFY(q.exec(QStringLiteral("SELECT kind, ref FROM events ORDER BY seq")));
        QStringList chained;
        while (q.next())
            chained << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        QCOMPARE(chained, (QStringList{"number 1", "document 1"}));
        // The base before tax, as every record keeps it now, and the guard back.
        QVERIFY(q.exec(QStringLiteral("SELECT standard_base, standard_tax FROM documents")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1000"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("100"));
        QVERIFY(!q.exec(QStringLiteral("UPDATE documents SET total = '1'")));
    }
}

// The e-invoice of a document: kept with the record, or added to one issued as PDF, once; a
// failed write keeps nothing; the database refuses to alter it.
void TestRegister::einvoiceKept()
{
    const auto reg = make();
    const QByteArray xml = "<?xml version=\"1.0\"?><Invoice>1</Invoice>";
    Reg::Entry e;
    e.kind = QStringLiteral("請求書");
    e.issued = e.dealFrom = QDate(2026, 12, 1);
    e.total = QStringLiteral("1100");
    // Both forms at once: a failed write records neither.
    Reg::Taken taken = reg->take(QStringLiteral("a"));
    QVERIFY(taken.ok);
    e.number = taken.number;
    e.fingerprint = QStringLiteral("a");
    QVERIFY(!reg->record(e, copyOf(1), xml, [] { return QStringLiteral("デバイスに空き領域がありません"); }));
    QCOMPARE(reg->count(), 0);
    taken = reg->take(QStringLiteral("a"));
    e.number = taken.number;
    QVERIFY(reg->record(e, copyOf(taken.number), xml, [] { return QString(); }));
    const qint64 both = reg->search({}).front().id;
    QCOMPARE(*reg->einvoice(both), xml);
    QCOMPARE(*reg->pdf(both), copyOf(taken.number));
    // Issued as PDF, then as e-invoice: a failed write keeps nothing, then it is kept once.
    const qint64 pdfFirst = issue(*reg, {"b", "請求書", QDate(2026, 12, 2), {}, "かるべな", 2200});
    QVERIFY(pdfFirst > 0);
    QVERIFY(!reg->einvoice(pdfFirst));
    QVERIFY(!reg->recordEInvoice(pdfFirst, xml + "b", [] { return QStringLiteral("書けません"); }));
    QVERIFY(!reg->einvoice(pdfFirst));
    QVERIFY(reg->recordEInvoice(pdfFirst, xml + "b"));
    QVERIFY(!reg->recordEInvoice(pdfFirst, xml + "c"));
    QCOMPARE(*reg->einvoice(pdfFirst), xml + "b");
    // Straight at the database: refused.
    {
        const RawDatabase raw(m_pg);
        QVERIFY(raw.opened);
        for (const char* statement : {"UPDATE einvoices SET xml = NULL", "UPDATE einvoices SET sha256 = 'x'", "DELETE FROM einvoices"}) {
            QSqlQuery q(raw.db);
            QVERIFY2(!q.exec(QString::fromLatin1(statement)), statement);
        }
    }
    QCOMPARE(*reg->einvoice(both), xml);
}

// A register of the second schema (no e-invoices) opened by this program: the table and its
// guards are added in one step, the records kept.
void TestRegister::einvoiceMigration()
{
    if (postgres())
        QSKIP("the schema's second version is made here by hand on SQLite");
    const QString schema = currentSchema(m_dir->path());
    {
        const auto reg = make();
        QVERIFY(issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな", 1100}) > 0);
    }
    QVERIFY(toOlderSchema(Reg::standardFileName(), 2));
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    const qint64 id = reg->search({}).front().id;
    QVERIFY(reg->recordEInvoice(id, "<Invoice/>"));
    QCOMPARE(*reg->einvoice(id), QByteArray("<Invoice/>"));
    const RawDatabase raw(QString(), QStringLiteral("new")); // the SQLite file
    QVERIFY(raw.opened);
    {
        QSqlQuery q(raw.db);
        QVERIFY(q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")) && q.next());
        QCOMPARE(q.value(0).toString(), schema);
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM einvoices")));
    }
}

void TestRegister::csvReadBack()
{
    const auto reg = make();
    // A bill of 100,000 before tax at 10 % with withholding, over a period; one cancelled; a
    // number that wrote nothing; a number whose program never said.
    const Reg::Taken first = reg->take(QStringLiteral("a"));
    QVERIFY(first.ok);
    Reg::Entry e;
    e.number = first.number;
    e.kind = QStringLiteral("請求書");
    e.issued = QDate(2026, 12, 21);
    e.dealFrom = QDate(2026, 12, 1);
    e.dealTo = QDate(2026, 12, 31);
    e.recipient = QStringLiteral("株式会社 \"かるべな\", 本店");
    e.subject = QStringLiteral("12月分 原稿料");
    e.registration = QStringLiteral("T7000012050002");
    e.standardBase = QStringLiteral("100000");
    e.standardTax = QStringLiteral("10000");
    e.reducedBase = e.reducedTax = e.exempt = QStringLiteral("0");
    e.total = QStringLiteral("110000");
    e.tax = QStringLiteral("10000");
    e.withholding = QStringLiteral("10210");
    e.fingerprint = QStringLiteral("a");
    QVERIFY(reg->record(e, copyOf(1)));
    const qint64 b = issue(*reg, {"b", "領収書", QDate(2026, 12, 2), {}, "=1+1", 550});
    QVERIFY(reg->cancel(b, QStringLiteral("誤り")));
    QVERIFY(reg->abandon(reg->take(QStringLiteral("c")).number, QStringLiteral("PDF を作れませんでした")));
    QVERIFY(reg->take(QStringLiteral("d")).ok);
    QVERIFY(issue(*reg, {"e", "納品書", QDate(2026, 12, 3), {}, "", 1100}) > 0);
    const QByteArray csv = Reg::csv(reg->search({}), reg->gaps());
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines, (QStringList{
                        "番号,種類,様式,発行日,取引年月日,取引年月日（まで）,宛名,件名,登録番号,10%対象（税抜）,消費税 10%,"
                        "8%対象（税抜）,消費税 8%,対象外,合計,源泉徴収税額,差引請求額,状態",
                        "5,納品書,,2026-12-03,2026-12-03,,,,,0,100,0,0,0,1100,0,1100,",
                        "4,,,,,,,,,,,,,,,,,未完了",
                        "3,,,,,,,,,,,,,,,,,未使用（PDF を作れませんでした）",
                        "2,領収書,,2026-12-02,2026-12-02,,'=1+1,,,0,50,0,0,0,550,0,550,取消（誤り）",
                        "1,請求書,,2026-12-21,2026-12-01,2026-12-31,\"株式会社 \"\"かるべな\"\", 本店\",12月分 原稿料,"
                        "T7000012050002,100000,10000,0,0,0,110000,10210,99790,",
                        ""}));

    // As the accountant opens it: LibreOffice Calc with no column options, read back from the
    // spreadsheet it makes (flat ODS): the columns, numbers as numbers, dates as dates, the
    // texts as they are. The character set is named (UTF-8, which Calc's import dialog takes
    // from the byte order mark): converting with no options at all, Calc reads any CSV file
    // as Latin-1, byte order mark or not.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice Calc is not installed (Debian: libreoffice-calc-nogui): the spreadsheet is not read back");
    const QString file = m_dir->filePath(QStringLiteral("kaikei.csv"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(csv);
    }
    QProcess calc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->path()); // a profile of its own
    calc.setProcessEnvironment(env);
    calc.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76"),
                         QStringLiteral("--convert-to"), QStringLiteral("fods"),
                         QStringLiteral("--outdir"), m_dir->path(), file});
    QVERIFY(calc.waitForFinished(120000));
    QFile sheet(m_dir->filePath(QStringLiteral("kaikei.fods")));
    QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(QString::fromUtf8(calc.readAllStandardError())));
    // Each row's cells as type:value (float:99790, date:2026-12-21, string:...).
    QList<QStringList> rows;
    QXmlStreamReader xml(&sheet);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table-row")) {
            rows.append(QStringList());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("table-cell") && !rows.isEmpty()) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QStringLiteral("office:value-type")).toString();
            const int repeated = std::max(1, a.value(QStringLiteral("table:number-columns-repeated")).toInt());
            QString value = type == QLatin1String("float")  ? a.value(QStringLiteral("office:value")).toString()
                            : type == QLatin1String("date") ? a.value(QStringLiteral("office:date-value")).toString()
                                                            : QString();
            if (type == QLatin1String("string"))
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            for (int i = 0; i < repeated && rows.last().size() < 18; ++i)
                rows.last() << (type.isEmpty() ? QString() : type + QLatin1Char(':') + value);
        }
    }
    QVERIFY(rows.size() >= 6);
    QCOMPARE(rows[0].size(), 18);
    QCOMPARE(rows[0][16], QStringLiteral("string:差引請求額"));
    const QStringList record = rows[5];
    QCOMPARE(record.mid(0, 9), (QStringList{"float:1", "string:請求書", "", "date:2026-12-21", "date:2026-12-01",
                                            "date:2026-12-31", "string:株式会社 \"かるべな\", 本店",
                                            "string:12月分 原稿料", "string:T7000012050002"}));
    QCOMPARE(record.mid(9, 8), (QStringList{"float:100000", "float:10000", "float:0", "float:0", "float:0",
                                            "float:110000", "float:10210", "float:99790"}));
    QVERIFY2(rows[4][6] == QStringLiteral("string:=1+1") || rows[4][6] == QStringLiteral("string:'=1+1"),
             qPrintable(rows[4][6])); // text, never run as a formula
    QCOMPARE(rows[3][17], QStringLiteral("string:未使用（PDF を作れませんでした）"));
}

void TestRegister::failedWriteRecordsNothing()
{
    const auto reg = make();
    const Reg::Taken taken = reg->take(QStringLiteral("a"));
    QVERIFY(taken.ok);
    Reg::Entry e;
    e.number = taken.number;
    e.kind = QStringLiteral("請求書");
    e.issued = e.dealFrom = QDate(2026, 12, 1);
    e.total = QStringLiteral("100");
    e.fingerprint = QStringLiteral("a");
    QVERIFY(!reg->record(e, copyOf(1), [] { return QStringLiteral("デバイスに空き領域がありません"); }));
    QCOMPARE(reg->count(), 0);
    const std::vector<Reg::Gap> gaps = reg->gaps();
    QCOMPARE(gaps.size(), std::size_t(1));
    QCOMPARE(gaps[0].number, 1LL);
    QCOMPARE(registerGapText(gaps[0].state), QStringLiteral("未使用"));
    QCOMPARE(gaps[0].reason, QStringLiteral("デバイスに空き領域がありません"));
    // The next document takes the next number; the sequence says what became of 1.
    QCOMPARE(reg->take(QStringLiteral("a")).number, 2LL);
}

void TestRegister::fullDisk_data()
{
    QTest::addColumn<bool>("printed");
    QTest::newRow("saved as a PDF") << false;
    // The printer took it before the record failed: the number is not 未使用.
    QTest::newRow("printed") << true;
}

void TestRegister::fullDisk()
{
    if (postgres())
        QSKIP("the server's disk is the server's: a full disk is a SQLite case");
    const auto reg = make();
    QVERIFY(issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "前", 100}) > 0);
    const Reg::Taken taken = reg->take(QStringLiteral("big"));
    QVERIFY(taken.ok);
    Reg::Entry e;
    e.number = taken.number;
    e.kind = QStringLiteral("請求書");
    e.issued = e.dealFrom = QDate(2026, 12, 1);
    e.total = QStringLiteral("100");
    e.fingerprint = QStringLiteral("big");
    // The files may grow by a few pages, not by the copy: writes past that fail as on a full disk.
    const qint64 now = std::max(QFileInfo(Reg::standardFileName()).size(),
                                QFileInfo(Reg::standardFileName() + QStringLiteral("-wal")).size());
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(now + 16 * 4096);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QFETCH(bool, printed);
    const QByteArray copy(4 << 20, 'x');
    const bool recorded = printed ? reg->recordPrinted(e, copy) : reg->record(e, copy);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_DFL);
    QVERIFY(!recorded);
    QVERIFY(reg->problem());
    // Nothing half-written: the earlier record whole, no new one, the number said for.
    const auto again = make();
    QCOMPARE(again->open().state, Reg::Opened::State::Ok);
    QCOMPARE(again->count(), 1);
    QCOMPARE(*again->pdf(again->search({}).front().id), copyOf(1));
    const std::vector<Reg::Gap> gaps = again->gaps();
    QCOMPARE(gaps.size(), std::size_t(1));
    QCOMPARE(gaps[0].number, 2LL);
    if (printed) {
        QCOMPARE(registerGapText(gaps[0].state), QStringLiteral("未完了"));
        QVERIFY2(gaps[0].reason.startsWith(QStringLiteral("印刷しましたが、記録できませんでした（")), qPrintable(gaps[0].reason));
    } else {
        QVERIFY2(registerGapText(gaps[0].state) == QStringLiteral("未使用") ||
                     registerGapText(gaps[0].state) == QStringLiteral("未完了"),
                 qPrintable(registerGapText(gaps[0].state)));
    }
    const RawDatabase raw(QString(), QStringLiteral("check")); // the SQLite file
    QVERIFY(raw.opened);
    {
        QSqlQuery q(raw.db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    }
}

void TestRegister::damagedKeptAside()
{
    if (postgres())
        QSKIP("a damaged file is a SQLite case");
    const QString file = Reg::standardFileName();
    // Made by another program, as a damaged register is found at a start.
    QVERIFY(issuedByAnother(file, 40));
    // Pages in the middle overwritten, as a failing disk leaves them.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    QVERIFY(whole.size() > 8 * 4096);
    f.seek(2 * 4096);
    f.write(QByteArray(4 * 4096, '\x5a'));
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = f.readAll();
    f.close();

    // Write-ahead logs left of copies since removed, under the names the copy could take now:
    // SQLite would read one with the copy, so the copy takes another name.
    QStringList stale;
    const QDateTime start = QDateTime::currentDateTime();
    for (int second = 0; second < 10; ++second) {
        stale << QFileInfo(file).absolutePath() + QStringLiteral("/hakkozumi-") +
                     start.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".sqlite-wal");
        QFile log(stale.last());
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("not this copy's log");
    }

    const auto reg = make();
    const Reg::Opened opened = reg->open();
    QVERIFY2(opened.state == Reg::Opened::State::Damaged, qPrintable(registerProblemText(opened.problem)));
    QVERIFY(!registerProblemText(opened.problem).isEmpty());
    QVERIFY(opened.aside.startsWith(QFileInfo(file).absolutePath() + QStringLiteral("/hakkozumi-")));
    QVERIFY2(!stale.contains(opened.aside + QStringLiteral("-wal")), qPrintable(opened.aside));
    QFile aside(opened.aside);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), damaged); // byte for byte
    // Left in place, never replaced by an empty one, and no number handed out from it.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), damaged);
    f.close();
    QVERIFY(!reg->take(QStringLiteral("new")).ok);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), damaged);
    f.close();

    // Not a database at all: the same.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("これはデータベースではありません。\n");
    f.close();
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    const auto other = make();
    QCOMPARE(other->open().state, Reg::Opened::State::Damaged);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("これはデータベースではありません。\n"));
}

// kalvena --register as a script runs it: no display, the register the settings name.
void TestRegister::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // standard output, or what standard error says
    const QString header = QStringLiteral("番号\t種類\t発行日\t取引年月日\t宛名\t合計\t消費税 10%\t消費税 8%\t状態\n");
    const QString row3 = QStringLiteral("3\t請求書\t2026-11-20\t2026-11-20\tＡＢＣ　Ｔｒａｄｉｎｇ\t33000\t3000\t0\t\n");
    const QString row5 = QStringLiteral("5\t納品書\t2026-12-10\t2026-12-10\tabc trading\t33000\t3000\t0\t\n");
    const QString ja = QStringLiteral("ja_JP.UTF-8");
    QTest::newRow("every record") << QStringList{"--register"} << ja << 0
                                  << QString(); // checked by its count below
    QTest::newRow("three keys combined") << QStringList{"--register", "--from", "2026-11-01", "--to", "2026/12/31", "--min",
                                                        "30,000", "--max", "¥40000", "--who", "ＴＲＡＤＩＮＧ"}
                                         << ja << 0 << header + row5 + row3 + QStringLiteral("2 件\n");
    QTest::newRow("full-width date and amount")
        << QStringList{"--register", "--from=２０２６－１２－０１", "--max=３３０００"} << ja << 0
        << header + QStringLiteral("7\t請求書\t2027-01-04\t2027-01-04\tカルベナ商店\t-2200\t-200\t0\t\n") + row5 +
               QStringLiteral("4\t適格簡易請求書\t2026-12-01\t2026-12-01\t\t880\t80\t0\t\n3 件\n");
    QTest::newRow("no match, in English") << QStringList{"--register", "--who", "存在しない"} << QStringLiteral("C") << 0
                                          << QStringLiteral("number\tkind\tissued\tdate of transaction\trecipient\ttotal\t"
                                                            "tax 10%\ttax 8%\tstate\nfound: 0\n");
    QTest::newRow("a date that is none") << QStringList{"--register", "--to", "2026-02-30"} << ja << 1
                                         << QStringLiteral("kalvena: --to: 日付として読めません: 2026-02-30（2026-12-01 の形で）\n");
    QTest::newRow("an amount that is none, in English") << QStringList{"--register", "--min", "1.5"} << QStringLiteral("C")
                                                        << 1 << QStringLiteral("kalvena: --min: not an amount in whole yen: 1.5\n");    QTest::newRow("a date as the window shows it")
        << QStringList{"--register", "--from=2026年12月1日", "--max=33000"} << ja << 0
        << header + QStringLiteral("7\t請求書\t2027-01-04\t2027-01-04\tカルベナ商店\t-2200\t-200\t0\t\n") + row5 +
               QStringLiteral("4\t適格簡易請求書\t2026-12-01\t2026-12-01\t\t880\t80\t0\t\n3 件\n");
    QTest::newRow("dates the wrong way round") << QStringList{"--register", "--from", "2026-12-31", "--to", "2026/12/1"}
                                               << ja << 1
                                               << QStringLiteral("kalvena: --from の 2026-12-31 が --to の 2026/12/1 より後です"
                                                                 "（これでは何も見つかりません）\n");
    QTest::newRow("amounts the wrong way round, in English")
        << QStringList{"--register", "--min", "5,000", "--max", "1000"} << QStringLiteral("C") << 1
        << QStringLiteral("kalvena: --min 5,000 is above --max 1000: nothing would be found\n");
    QTest::newRow("the same amount at both ends") << QStringList{"--register", "--min", "880", "--max", "880"} << ja << 0
                                                  << header + QStringLiteral("4\t適格簡易請求書\t2026-12-01\t2026-12-01\t\t880\t80\t0\t\n1 件\n");
}

void TestRegister::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(int, status);
    QFETCH(QString, out);
    if (!m_pg.isEmpty())
        QVERIFY(SettingsStore().save(Key::DaichoSetsuzoku, m_pg));
    {
        const auto reg = make();
        for (const Doc& doc : kDocs)
            QVERIFY(issue(*reg, doc) > 0);
    }
    QProcess kalvena;
    QProcessEnvironment env = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    kalvena.setProcessEnvironment(env);
    kalvena.start(QStringLiteral(KALVENA_BINARY), arguments);
    QVERIFY(kalvena.waitForFinished(60000));
    QCOMPARE(kalvena.exitCode(), status);
    const QString stdOut = QString::fromUtf8(kalvena.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(kalvena.readAllStandardError());
    if (status != 0) {
        QCOMPARE(stdErr, out);
        QVERIFY(stdOut.isEmpty());
    } else if (out.isEmpty()) {
        QCOMPARE(stdOut.count(QLatin1Char('\n')), 1 + 7 + 1);
        QVERIFY(stdOut.endsWith(QStringLiteral("\n7 件\n")));
    } else {
        QCOMPARE(stdOut, out);
    }
    // The accountant's CSV of the same search, read back.
    if (status == 0 && out.isEmpty()) {
        kalvena.start(QStringLiteral(KALVENA_BINARY), arguments + QStringList{"--csv", "--who", "ｶﾙﾍﾞﾅ"});
        QVERIFY(kalvena.waitForFinished(60000));
        QCOMPARE(kalvena.exitCode(), 0);
        const QByteArray csv = kalvena.readAllStandardOutput();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(csv.mid(3)),
                 QStringLiteral("番号,種類,様式,発行日,取引年月日,取引年月日（まで）,宛名,件名,登録番号,10%対象（税抜）,"
                                "消費税 10%,8%対象（税抜）,消費税 8%,対象外,合計,源泉徴収税額,差引請求額,状態\r\n"
                                "7,請求書,,2027-01-04,2027-01-04,,カルベナ商店,,,0,-200,0,0,0,-2200,0,-2200,\r\n"
                                "2,領収書,,2026-11-05,2026-11-05,,ｶﾙﾍﾞﾅ商店,,,0,500,0,0,0,5500,0,5500,\r\n"));
    }
}

// kalvena --register --copy-to: the SQLite register of the data folder copied to the server,
// every record, copy, cancellation and number as it was; the server's numbering goes on from
// it; and a server that already numbers is refused, nothing copied.
void TestRegister::movedToTheServer()
{
    if (!postgres())
        QSKIP("the server to move to");
    {
        Reg local(Reg::standardFileName());
        for (const Doc& doc : kDocs)
            QVERIFY(issue(local, doc) > 0);
        QVERIFY(local.cancel(local.search({}).back().id, QStringLiteral("誤り")));
        QVERIFY(local.abandon(local.take(QStringLiteral("never")).number, QStringLiteral("書けませんでした")));
        QVERIFY(local.recordEInvoice(local.search({}).front().id, "<Invoice>7</Invoice>"));
    }
    const auto run = [&]() {
        QProcess kalvena;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        kalvena.setProcessEnvironment(env);
        kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register"), QStringLiteral("--copy-to"), m_pg});
        kalvena.waitForFinished(60000);
        return std::pair{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardOutput() + kalvena.readAllStandardError())};
    };
    const auto [status, said] = run();
    QCOMPARE(status, 0);
    QVERIFY2(said.startsWith(QStringLiteral("7 records copied")), qPrintable(said));
    Reg local(Reg::standardFileName());
    const auto server = make();
    const std::vector<Reg::Row> before = local.search({}), after = server->search({});
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].number, before[i].number);
        QCOMPARE(after[i].recipient, before[i].recipient);
        QCOMPARE(after[i].total, before[i].total);
        QCOMPARE(registerStateText(after[i]), registerStateText(before[i]));
        QCOMPARE(server->pdf(after[i].id), local.pdf(before[i].id));
        QCOMPARE(server->einvoice(after[i].id), local.einvoice(before[i].id));
    }
    QCOMPARE(server->einvoice(after[0].id), std::optional<QByteArray>("<Invoice>7</Invoice>"));
    QCOMPARE(server->gaps().size(), std::size_t(1));
    QCOMPARE(registerGapText(server->gaps()[0].state), QStringLiteral("未使用"));
    // Numbered on from where the file stopped; a reprint of a moved record is found.
    QCOMPARE(server->numberFor(QStringLiteral("next")), 9LL);
    QCOMPARE(server->take(QStringLiteral("3")).reprintOf, std::optional<qint64>(after[4].id));
    QVERIFY(issue(*server, {"next", "請求書", QDate(2027, 1, 5), {}, "次", 100}) > 0);
    QCOMPARE(server->search({}).front().number, 9LL);
    // Again: the server numbers already.
    const auto [again, told] = run();
    QCOMPARE(again, 1);
    QVERIFY2(told.contains(QStringLiteral("cannot copy the register")), qPrintable(told));
    QCOMPARE(server->count(), 8);
}

// A password in the settings' connection would be kept in the clear: refused before connecting.
void TestRegister::passwordRefused()
{
    if (!postgres())
        QSKIP("a server's connection");
    Reg reg(Reg::Postgres{m_pg + QStringLiteral(" password=secret")});
    const Reg::Opened opened = reg.open();
    QCOMPARE(opened.state, Reg::Opened::State::Failed);
    QVERIFY2(registerProblemText(opened.problem).contains(QStringLiteral("~/.pgpass")), qPrintable(registerProblemText(opened.problem)));
    QVERIFY(!reg.take(QStringLiteral("a")).ok);
    // Without it, the same server.
    QCOMPARE(make()->open().state, Reg::Opened::State::Ok);
}

// Pages of the copies damaged after the opening check: the copy read back is refused, never
// handed out, and the register stops issuing, kept aside.
void TestRegister::damageMetLater()
{
    if (postgres())
        QSKIP("a damaged file is a SQLite case");
    const QString file = Reg::standardFileName();
    QVERIFY(issuedByAnother(file, 40));
    const auto reg = make();
    // The check on opening passes while the file is still whole. The damage comes after it, so it
    // can be noticed only when the pages are read.
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    const std::vector<Reg::Row> rows = reg->search({});
    QCOMPARE(rows.size(), std::size_t(40));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Overwrites the third quarter of the file: of 400000 bytes, those from 200000 up to 299999.
    // The beginning stays readable, so the register still answers and some copies may still be
    // good.
    f.seek(size / 2);
    f.write(QByteArray(size / 4, '\x5a'));
    f.close();
    int refused = 0;
    // Each copy is either refused or begins with the number of its own record. Wrong bytes handed
    // out as a copy would fail here.
    for (const Reg::Row& row : rows) {
        const std::optional<QByteArray> copy = reg->pdf(row.id);
        if (!copy)
            ++refused;
        else
            QVERIFY(copy->startsWith("%PDF-1.4 " + QByteArray::number(row.number) + ' '));
    }
    QVERIFY(refused > 0);
    QCOMPARE(reg->open().state, Reg::Opened::State::Damaged);
    QVERIFY(!reg->take(QStringLiteral("new")).ok);
    // Many reads may have met the damage, but the file is set aside once and not once per failed
    // read.
    QCOMPARE(QDir(m_dir->path() + QStringLiteral("/Morvel")).entryList({QStringLiteral("hakkozumi-*.sqlite")}).size(), 1);
}

// Without the password in ~/.pgpass, the desktop's keyring gives it (a secret-tool of the
// test's own stands for libsecret's, answering for this connection only).
void TestRegister::passwordFromTheKeyring()
{
    if (!postgres())
        QSKIP("a server's connection");
    // The program started below finds its server through the settings, which hold the connection
    // without a password.
    QVERIFY(SettingsStore().save(Key::DaichoSetsuzoku, m_pg));
    QVERIFY(issue(*make(), kDocs[0]) > 0);
    const QString tools = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(tools));
    QFile tool(tools + QStringLiteral("/secret-tool"));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    // Answers for exactly one lookup, with the connection as the fifth argument, and exits with 1
    // for any other. A register asking in another form or for another connection would get no
    // password and the second run would fail.
    tool.write("#!/bin/sh\n"
               "[ \"$1 $2 $3 $4\" = 'lookup service kalvena connection' ] && [ \"$5\" = \"$KALVENA_CONNECTION\" ] || exit 1\n"
               "printf '%s\\n' \"$KALVENA_TEST_PG_PASSWORD\"\n");
    tool.close();
    // The script was created as an ordinary file and could not be started without the right to
    // execute it.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto run = [&](bool keyring) {
        QProcess kalvena;
        QProcessEnvironment env = environment();
        // This variable could name a password file outside HOME, and the first run would then
        // connect without needing the keyring.
        env.remove(QStringLiteral("PGPASSFILE"));
        env.insert(QStringLiteral("HOME"), m_dir->path()); // no ~/.pgpass there
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        env.insert(QStringLiteral("KALVENA_CONNECTION"), m_pg);
        // The script's folder comes first, so it is found before a secret-tool installed on the
        // system. In the run without it the search path holds the system folders alone.
        env.insert(QStringLiteral("PATH"), (keyring ? tools + QLatin1Char(':') : QString()) + QStringLiteral("/usr/bin:/bin"));
        kalvena.setProcessEnvironment(env);
        kalvena.start(QStringLiteral(KALVENA_BINARY), {QStringLiteral("--register")});
        kalvena.waitForFinished(60000);
        return std::pair{kalvena.exitCode(), QString::fromUtf8(kalvena.readAllStandardOutput() + kalvena.readAllStandardError())};
    };
    const auto [without, told] = run(false);
    QCOMPARE(without, 1);
    QVERIFY2(told.contains(QStringLiteral("password")), qPrintable(told));
    const auto [with, listed] = run(true);
    QCOMPARE(with, 0);
    QVERIFY2(listed.contains(QStringLiteral("株式会社かるべな")), qPrintable(listed));
}

void TestRegister::twoProgramsAtOnce()
{
    QVERIFY(make()->open().state == Reg::Opened::State::Ok);
    const QProcessEnvironment env = environment();
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(REGISTER_PROBE), {"issue", target(), p == &a ? "a" : "b", "500"});
    }
    // Opened and checked again and again meanwhile, as a third desk would: never anything found
    // in a chain another program is adding to.
    for (int round = 0; round < 40 && (a.state() == QProcess::Running || b.state() == QProcess::Running); ++round) {
        const auto reader = make();
        const Reg::Opened opened = reader->open();
        QCOMPARE(opened.state, Reg::Opened::State::Ok);
        QVERIFY2(opened.findings.isEmpty(), qPrintable(opened.findings.join(QLatin1Char('\n'))));
        QTest::qWait(20);
    }
    QList<long long> numbers;
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(240000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                numbers << line.toLongLong();
    }
    QCOMPARE(numbers.size(), 1000);
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], i + 1LL); // each number once, none left out
    const auto reg = make();
    const std::vector<Reg::Row> rows = reg->search({});
    QCOMPARE(rows.size(), std::size_t(1000));
    QVERIFY(reg->gaps().empty());
    // The two programs' events in one chain, every link whole.
    const Reg::Verified verified = reg->verify();
    QVERIFY(verified.ok);
    QVERIFY2(verified.findings.isEmpty(), qPrintable(verified.findings.join(QLatin1Char('\n'))));
    QCOMPARE(verified.events, 3 * 1000); // each: its number taken, its record, its number issued
    // Each record holds the copy made for its number.
    for (const Reg::Row& row : rows)
        if (row.number % 97 == 0)
            QVERIFY(reg->pdf(row.id)->startsWith("%PDF-1.4 " + QByteArray::number(row.number) + ' '));
}

void TestRegister::killedWhileIssuing()
{
    QVERIFY(make()->open().state == Reg::Opened::State::Ok);
    const QProcessEnvironment env = environment();
    std::mt19937 random(29);
    long long reported = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(QStringLiteral(REGISTER_PROBE), {"issue", target(), QStringLiteral("r%1").arg(round), "0"});
        QVERIFY(writer.waitForStarted());
        QTest::qWait(static_cast<int>(100 + random() % 150));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                reported = std::max(reported, line.toLongLong());
    }
    QVERIFY(reported > 12);
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    const std::vector<Reg::Row> rows = reg->search({});
    const std::vector<Reg::Gap> gaps = reg->gaps();
    // Every number from 1 on is a whole record with its copy, or said to be 未完了: no silent gap.
    QSet<long long> seen;
    for (const Reg::Row& row : rows) {
        QVERIFY(reg->pdf(row.id)->startsWith("%PDF-1.4 " + QByteArray::number(row.number) + ' '));
        seen.insert(row.number);
    }
    for (const Reg::Gap& gap : gaps) {
        QCOMPARE(registerGapText(gap.state), QStringLiteral("未完了"));
        QVERIFY(!seen.contains(gap.number));
        seen.insert(gap.number);
    }
    QVERIFY(gaps.size() <= 12); // at most one per kill
    QVERIFY(rows.size() >= std::size_t(reported - 12));
    for (long long n = 1; n <= seen.size(); ++n)
        QVERIFY2(seen.contains(n), qPrintable(QString::number(n)));
    // A program killed leaves nothing the chain would take for an alteration.
    const Reg::Verified verified = reg->verify();
    QVERIFY(verified.ok);
    QVERIFY2(verified.findings.isEmpty(), qPrintable(verified.findings.join(QLatin1Char('\n'))));
}

// A kept copy whose bytes no longer match the SHA-256 recorded with them (changed on the disk,
// past the program and its triggers): never handed out as the document issued. The check
// compares the bytes themselves, so a copy of the same size is caught as well.
void TestRegister::damagedCopyNeverHandedOut()
{
    const auto reg = make();
    QCOMPARE(reg->open().state, Reg::Opened::State::Ok);
    const qint64 id = issue(*reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな商事", 11000});
    QVERIFY(id > 0);
    QCOMPARE(*reg->pdf(id), copyOf(1));
    QByteArray changed = copyOf(1);
    changed[changed.size() - 1] = '7'; // "copy 7": the same size, another document
    {
        const RawDatabase raw(m_pg);
        QVERIFY(raw.opened);
        QSqlQuery q(raw.db);
        QVERIFY2(q.exec(m_pg.isEmpty() ? QStringLiteral("DROP TRIGGER copies_kept_u")
                                       : QStringLiteral("ALTER TABLE copies DISABLE TRIGGER copies_kept")),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.prepare(QStringLiteral("UPDATE copies SET pdf = ? WHERE document = ?")));
        q.addBindValue(changed);
        q.addBindValue(id);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    for (const auto& reader : {make(), make()}) {
        // What 発行済み書類 opens and saves: nothing, and the user told why.
        QVERIFY(!reader->pdf(id));
        QCOMPARE(reader->problem().code, DocumentRegister::Problem::Code::CopyAltered);
        // The record still names the bytes that were issued.
        QCOMPARE(reader->row(id)->sha256.toLatin1(), sha(copyOf(1)));
    }
}

void TestRegister::openedByManyAtOnce_data()
{
    QTest::addColumn<bool>("older"); // a register of the schema's first version, else none yet
    QTest::newRow("a new register, the settings' numbers taken over") << false;
    QTest::newRow("an older register migrated") << true;
}

// Programs opening the same SQLite register at the same moment (each waits at a barrier, then
// opens it and issues one document), round after round: all succeed, the register has one
// schema of the current version, the settings' numbers are taken over once, and no number is
// given twice.
void TestRegister::openedByManyAtOnce()
{
    QFETCH(bool, older);
    if (postgres())
        QSKIP("the server's register is made and migrated under an advisory lock, tested with SQLite here");
    const QString schema = currentSchema(m_dir->path());
    const int programs = 3, rounds = 12;
    const QString first = m_dir->path() + QStringLiteral("/first.sqlite");
    QList<long long> expected;
    if (older) {
        {
            Reg reg(first);
            QVERIFY(issue(reg, {"a", "請求書", QDate(2026, 12, 1), {}, "かるべな", 1100}) > 0);
        }
        QVERIFY(toOlderSchema(first, 1));
    }
    for (int i = 0; i < programs; ++i)
        expected << (older ? 2 : 41) + i;
    const QProcessEnvironment env = environment();
    for (int round = 0; round < rounds; ++round) {
        // The settings as before the first round: the programs make TsugiBango follow the register.
        SettingsStore store;
        QVERIFY(store.save(Key::TsugiBango, older ? QStringLiteral("2") : QStringLiteral("41")));
        QVERIFY(store.save(Key::ZenkaiBango, older ? QString() : QStringLiteral("40")));
        QVERIFY(store.save(Key::ZenkaiShosho, older ? QString() : QStringLiteral("the last one")));
        const QString file = m_dir->path() + QStringLiteral("/race-%1.sqlite").arg(round);
        const QString barrier = m_dir->path() + QStringLiteral("/go-%1").arg(round);
        if (older)
            QVERIFY(QFile::copy(first, file));
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < programs; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(REGISTER_PROBE), {"race", file, QStringLiteral("r%1-%2").arg(round).arg(i), barrier});
            running.push_back(std::move(p));
        }
        for (const auto& p : running) {
            QVERIFY(p->waitForStarted());
            while (!p->canReadLine())
                QVERIFY(p->waitForReadyRead(20000));
            QCOMPARE(p->readLine(), QByteArray("ready\n"));
        }
        QVERIFY(QFile(barrier).open(QIODevice::WriteOnly));
        QList<long long> numbers;
        for (const auto& p : running) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardError().constData());
            numbers << p->readAllStandardOutput().trimmed().toLongLong();
        }
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, expected);

        const QString name = QStringLiteral("race%1").arg(round);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")));
            QStringList versions;
            while (q.next())
                versions << q.value(0).toString();
            QCOMPARE(versions, QStringList{schema});
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'documents_search'")) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), MAX(next) FROM counter")) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QCOMPARE(q.value(1).toLongLong(), expected.last() + 1);
            QVERIFY(q.exec(QStringLiteral("SELECT number FROM numbers WHERE state = 'before'")));
            QList<long long> before;
            while (q.next())
                before << q.value(0).toLongLong();
            QCOMPARE(before, older ? QList<long long>{} : QList<long long>{40});
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT number) FROM documents")) && q.next());
            QCOMPARE(q.value(0).toInt(), programs + (older ? 1 : 0));
            QCOMPARE(q.value(1).toInt(), q.value(0).toInt());
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
#include "documents/RegisterWords.h"
