/*
 * Keeps the issued documents in a SQL database, a SQLite file or a PostgreSQL server: the numbers
 * handed out, each document's figures as text, its PDF and e-invoice bytes, and cancellations. A
 * connection is made, checked and migrated by open(), which the reading and recording methods call
 * for themselves when needed. To issue, take() commits a reserved number first, then record()
 * stores the document, runs the caller's write step and commits; on failure the number is settled
 * with a reason and shows in gaps(). Methods share Impl, whose problem text tells why the last
 * failing call failed. Triggers in the database refuse changes to stored records, so a correction
 * or a cancellation is a new row.
 */
#include "DocumentRegister.h"

#include "BillStore.h"
#include "IssuerProfile.h"
#include "SafeFile.h"
#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <limits>

#include <sys/statvfs.h>

namespace {

// The schema's version this program writes; older registers are migrated forward.
constexpr int kSchemaVersion = 3;

// The choice made by the constructor and kept for the object's life. It decides the column types
// in typed(), the list of triggers, the form of BEGIN, and whether conditions() marks its columns
// against index use.
enum class Backend { Sqlite, Postgres };

// The schema, one migration per version, in the words both databases share; {ID}, {INT} and
// {BLOB} are the types each names differently.
const std::vector<std::vector<const char*>> kMigrations = {
    // 1: the register.
    {
        "CREATE TABLE counter (id {INT} PRIMARY KEY CHECK (id = 1), next {INT} NOT NULL)",
        "CREATE TABLE numbers (number {INT} PRIMARY KEY, state TEXT NOT NULL, fingerprint TEXT NOT NULL, "
        "reason TEXT NOT NULL, taken_at TEXT NOT NULL)",
        "CREATE TABLE documents (id {ID}, number {INT} NOT NULL UNIQUE REFERENCES numbers(number), "
        "kind TEXT NOT NULL, issued TEXT NOT NULL, deal_from TEXT NOT NULL, deal_to TEXT NOT NULL, "
        "deal_end TEXT NOT NULL, recipient TEXT NOT NULL, recipient_folded TEXT NOT NULL, subject TEXT NOT NULL, "
        "issuer_name TEXT NOT NULL, registration TEXT NOT NULL, standard_label TEXT NOT NULL, "
        "standard_base TEXT NOT NULL, standard_tax TEXT NOT NULL, reduced_label TEXT NOT NULL, "
        "reduced_base TEXT NOT NULL, reduced_tax TEXT NOT NULL, exempt TEXT NOT NULL, total TEXT NOT NULL, "
        "total_yen {INT} NOT NULL, tax TEXT NOT NULL, withholding TEXT NOT NULL, received TEXT NOT NULL, "
        "change_given TEXT NOT NULL, fingerprint TEXT NOT NULL, bill TEXT NOT NULL, "
        "replaces {INT} REFERENCES documents(id), recorded_at TEXT NOT NULL)",
        "CREATE TABLE copies (document {INT} PRIMARY KEY REFERENCES documents(id), pdf {BLOB} NOT NULL, "
        "sha256 TEXT NOT NULL)",
        "CREATE TABLE cancellations (document {INT} PRIMARY KEY REFERENCES documents(id), reason TEXT NOT NULL, "
        "at TEXT NOT NULL)",
        "CREATE INDEX documents_deal ON documents (deal_from, deal_end)",
        "CREATE INDEX documents_total ON documents (total_yen)",
        "CREATE INDEX documents_recipient ON documents (recipient_folded)",
        "CREATE INDEX documents_fingerprint ON documents (fingerprint)",
        "CREATE INDEX documents_kind ON documents (kind)",
        "CREATE INDEX documents_replaces ON documents (replaces)",
        "CREATE INDEX numbers_fingerprint ON numbers (fingerprint)",
        "CREATE INDEX numbers_state ON numbers (state)",
    },
    // 2: every search key in one index, so a combined search reads the index alone.
    {
        "CREATE INDEX documents_search ON documents (deal_end, deal_from, total_yen, recipient_folded, kind)",
    },
    // 3: the e-invoice (デジタルインボイス) of a document, its XML bytes as issued, beside the PDF.
    {
        "CREATE TABLE einvoices (document {INT} PRIMARY KEY REFERENCES documents(id), xml {BLOB} NOT NULL, "
        "sha256 TEXT NOT NULL, recorded_at TEXT NOT NULL)",
    },
};

// The e-invoices' table kept as the copies are, made with it (the step to version 3).
const std::vector<const char*> kSqliteEInvoiceGuards = {
    "CREATE TRIGGER einvoices_kept_u BEFORE UPDATE ON einvoices BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER einvoices_kept_d BEFORE DELETE ON einvoices BEGIN SELECT RAISE(ABORT, 'kept'); END",
};
// These triggers call kalvena_kept(), which kPostgresGuards creates in the step to version 1, so
// this list can only run after that one. One trigger covers both UPDATE and DELETE here, where the
// SQLite list needs one for each.
const std::vector<const char*> kPostgresEInvoiceGuards = {
    "CREATE TRIGGER einvoices_kept BEFORE UPDATE OR DELETE ON einvoices FOR EACH ROW EXECUTE FUNCTION kalvena_kept()",
};

// What keeps the records unaltered, per database: no update nor delete of a document, its copy
// or a cancellation; a number leaves 未完了 (or 移行) once and is never deleted.
const std::vector<const char*> kSqliteGuards = {
    "CREATE TRIGGER documents_kept_u BEFORE UPDATE ON documents BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER documents_kept_d BEFORE DELETE ON documents BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER copies_kept_u BEFORE UPDATE ON copies BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER copies_kept_d BEFORE DELETE ON copies BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER cancellations_kept_u BEFORE UPDATE ON cancellations BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER cancellations_kept_d BEFORE DELETE ON cancellations BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER numbers_kept_d BEFORE DELETE ON numbers BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER numbers_settled BEFORE UPDATE ON numbers WHEN NOT (OLD.state = 'reserved' OR "
    "(OLD.state = 'before' AND NEW.state = 'issued')) OR NEW.number <> OLD.number "
    "BEGIN SELECT RAISE(ABORT, 'settled'); END",
};
// The order counts: both functions come before the triggers that name them. An exception raised in
// a trigger makes the statement fail, and RETURN NEW lets the update through. So a reserved number
// may change its reason or its state, one in state 'before' may only become 'issued', and an
// issued or unused one stays as it is.
const std::vector<const char*> kPostgresGuards = {
    "CREATE FUNCTION kalvena_kept() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN RAISE EXCEPTION 'kept'; END $$",
    "CREATE FUNCTION kalvena_settled() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN IF NOT (OLD.state = 'reserved' OR (OLD.state = 'before' AND NEW.state = 'issued')) "
    "OR NEW.number <> OLD.number THEN RAISE EXCEPTION 'settled'; END IF; RETURN NEW; END $$",
    "CREATE TRIGGER documents_kept BEFORE UPDATE OR DELETE ON documents FOR EACH ROW EXECUTE FUNCTION kalvena_kept()",
    "CREATE TRIGGER copies_kept BEFORE UPDATE OR DELETE ON copies FOR EACH ROW EXECUTE FUNCTION kalvena_kept()",
    "CREATE TRIGGER cancellations_kept BEFORE UPDATE OR DELETE ON cancellations FOR EACH ROW EXECUTE FUNCTION "
    "kalvena_kept()",
    "CREATE TRIGGER numbers_kept BEFORE DELETE ON numbers FOR EACH ROW EXECUTE FUNCTION kalvena_kept()",
    "CREATE TRIGGER numbers_settled BEFORE UPDATE ON numbers FOR EACH ROW EXECUTE FUNCTION kalvena_settled()",
};

// Turns a migration's placeholders into the types of one database: "next {INT} NOT NULL" becomes
// "next BIGINT NOT NULL" on PostgreSQL and "next INTEGER NOT NULL" on SQLite. The text is read as
// Latin-1, so the statements must keep to those characters. The guards hold no placeholders and
// are run without this step.
QString typed(const char* statement, Backend backend)
{
    QString sql = QString::fromLatin1(statement);
    const bool pg = backend == Backend::Postgres;
    // On SQLite, INTEGER PRIMARY KEY gives a row its id when none is bound. GENERATED BY DEFAULT
    // does the same on PostgreSQL but still accepts an id that is given, which copyFrom() needs to
    // keep the ids as they were; GENERATED ALWAYS would refuse it.
    sql.replace(QLatin1String("{ID}"), pg ? QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                          : QLatin1String("INTEGER PRIMARY KEY"));
    sql.replace(QLatin1String("{INT}"), pg ? QLatin1String("BIGINT") : QLatin1String("INTEGER"));
    sql.replace(QLatin1String("{BLOB}"), pg ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
    return sql;
}

// UTC in ISO form with milliseconds, so that times written by computers in different zones sort as
// text in the order they happened.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
// An invalid date becomes the empty text, which the NOT NULL date columns accept. ISO text has
// year, month and day in that order at fixed width, so the searches can compare dates as plain
// strings.
QString dateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }
// The way back from dateText(): an empty column gives an invalid QDate, so an absent end of a deal
// is still absent after it is read.
QDate dateOf(const QVariant& value) { return QDate::fromString(value.toString(), Qt::ISODate); }
QDate dateOf(const Invoice::Date& d) { return QDate(d.year, d.month, d.day); }

// Whole yen as a number for the amount searches; beyond 64 bits it is the nearest end.
long long yenOf(const QString& plain)
{
    bool ok = false;
    const long long value = plain.toLongLong(&ok);
    if (ok)
        return value;
    // For the index column total_yen only; the exact amount stays as text in total. A total of 20
    // digits does not fit, so it is stored as the largest 64-bit number, and a search from some
    // minimum upwards still finds it.
    return plain.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                              : std::numeric_limits<long long>::max();
}

// The stored state words and what the user reads.
[[maybe_unused]] constexpr char kReserved[] = "reserved";
[[maybe_unused]] constexpr char kIssued[] = "issued";
// The SQL statements below spell these state words out themselves, as do the triggers, so changing
// a constant here changes neither the stored rows nor the rules on them.
constexpr char kUnused[] = "unused";
constexpr char kBefore[] = "before";

// Whatever is neither unused nor from before the register reads as 未完了, which covers 'reserved': a
// number taken whose document was not recorded. Only gaps() asks, and it leaves issued numbers
// out.
QString gapText(const QString& state)
{
    if (state == QLatin1String(kUnused))
        return QStringLiteral("未使用");
    if (state == QLatin1String(kBefore))
        return QStringLiteral("移行");
    return QStringLiteral("未完了");
}

// The files whose check passed in this process: the check reads the whole file, once.
QSet<QString>& checkedFiles()
{
    // Made on first use and kept until the process ends. A file gets in only after a check without
    // findings, so one whose check failed or could not run is checked again at the next opening.
    static QSet<QString> files;
    return files;
}

// Gives each register object its own Qt connection name. Two objects with one name would share a
// connection, as addDatabase() replaces an existing one of that name; the counter is atomic so
// that two threads cannot draw the same number.
std::atomic<int> connectionCount{0};

// The server's password from the desktop's keyring (the Secret Service, through libsecret's
// secret-tool), stored there as: secret-tool store --label=Kalvena service kalvena connection
// '<the connection words>'. Held in memory for the connection only.
std::optional<QString> keyringPassword(const QString& connection)
{
    // The keyring is optional: without the tool the answer is nullopt, and open() goes on to
    // report the server's refusal.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess lookup;
    // The arguments go to the tool as a list, without a shell, so blanks and quotes in the
    // connection words arrive unchanged. The words are the lookup key as a whole: the same
    // settings in another order or spacing are a different entry.
    lookup.start(tool, {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("kalvena"),
                        QStringLiteral("connection"), connection});
    // Blocks the calling thread for up to 10 seconds, for instance while the desktop asks to
    // unlock the keyring. After the kill it waits once more, so that the QProcess is not destroyed
    // with its program still running.
    if (!lookup.waitForFinished(10000)) {
        lookup.kill();
        lookup.waitForFinished(1000);
        return std::nullopt;
    }
    if (lookup.exitStatus() != QProcess::NormalExit || lookup.exitCode() != 0)
        return std::nullopt;
    // Only one line end is taken off, the one that may follow the output; blanks belong to the
    // password and stay. An empty result counts as no password at all.
    QByteArray secret = lookup.readAllStandardOutput();
    if (secret.endsWith('\n'))
        secret.chop(1);
    if (secret.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(secret);
}

// Copies the file byte for byte beside it as <stem>-<date>-<time>.sqlite, never over another
// file nor beside another's write-ahead log (SQLite would read it with the copy), with its own
// write-ahead log when there is one. The copy's name, or empty when it or its log could not be
// made (nothing of it is left then).
QString copyAside(const QString& fileName)
{
    const QFileInfo current(fileName);
    // For a register "x.sqlite" the stem is "x-" and the local date and time, in the same folder.
    // The time goes down to the second, so a second copy within that second needs the counter
    // below.
    const QString stem = current.absolutePath() + QLatin1Char('/') + current.completeBaseName() + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try has no number, the next ones end in -2, -3 and so on up to -999; after that
    // the function gives up with an empty name.
    for (int n = 1; n < 1000; ++n) {
        const QString aside = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".sqlite");
        const QString asideLog = aside + QStringLiteral("-wal");
        if (QFileInfo::exists(aside) || QFileInfo::exists(asideLog))
            continue;
        if (!QFile::copy(fileName, aside))
            return QString();
        // In WAL mode the log can hold committed transactions that have not reached the main file,
        // so a copy without it could lack the latest records. If the log cannot be copied, the
        // half-made pair is removed and no name is returned.
        if (QFileInfo::exists(fileName + QStringLiteral("-wal")) &&
            !QFile::copy(fileName + QStringLiteral("-wal"), asideLog)) {
            QFile::remove(aside);
            QFile::remove(asideLog);
            return QString();
        }
        return aside;
    }
    return QString();
}

} // namespace

// The state behind one register. The flags opened and damaged are never both true: opened is set
// at the very end of a successful open(), and damaged, once set, is not cleared for the life of
// the object. The name is empty until the first open() adds the connection.
struct DocumentRegister::Impl {
    Backend backend = Backend::Sqlite;
    QString file;       // SQLite
    QString connection; // PostgreSQL
    QString name;       // Qt's name of the connection
    bool opened = false;
    bool damaged = false;
    QString aside; // the copy of a register found damaged
    QString problem;

    // Looks the connection up by name each time rather than keeping a QSqlDatabase as a member,
    // which would hold it in use when the destructor removes it. The false stops Qt from opening a
    // closed connection by itself, so opening stays with open().
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    // Puts the error into problem and returns false, so that a caller can report and leave in one
    // statement. It replaces an earlier problem, which is why callers that roll back or settle a
    // number afterwards keep a copy of the text.
    bool fail(const QSqlError& error)
    {
        problem = error.text().trimmed();
        // A full disk and a read-only one in the words the program's other writers use: SQLite
        // says "disk I/O error" or "unable to open database file" for either.
        if (backend == Backend::Sqlite) {
            // Asks about the folder, not the file, as the file may not exist yet. The result
            // describes the disk at this moment, not the statement that failed, so the database's
            // own words are kept in brackets behind the cause.
            struct statvfs disk {};
            if (::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &disk) == 0) {
                // Less than 64 KiB left for the user counts as full: 15 free blocks of 4096 bytes
                // are 61440 and give ENOSPC, 16 are 65536 and do not. The cast widens the number
                // before the multiplication. Read-only is asked first, so it wins when both hold.
                const int cause = (disk.f_flag & ST_RDONLY) != 0                               ? EROFS
                                  : static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < (64u << 10) ? ENOSPC
                                                                                                  : 0;
                if (cause != 0)
                    problem = SafeFile::Result::failed(file, cause).cause() + QStringLiteral("（") + problem +
                              QStringLiteral("）");
            }
        }
        // A damaged page met on the way stops the register as the opening check does: kept
        // aside once, nothing more recorded in this run.
        if (backend == Backend::Sqlite && opened && !damaged &&
            (error.nativeErrorCode() == QLatin1String("11") || error.nativeErrorCode() == QLatin1String("26"))) {
            // With opened cleared, the methods that open on demand go through open() again, which
            // sees damaged and returns at once. The same change keeps this branch from running
            // twice, so a single copy is made however many statements fail.
            damaged = true;
            opened = false;
            aside = copyAside(file);
        }
        return false;
    }
    bool fail(const QSqlQuery& query) { return fail(query.lastError()); }

    bool exec(const QString& sql)
    {
        QSqlQuery query(db());
        return query.exec(sql) || fail(query);
    }
    // BEGIN IMMEDIATE takes SQLite's write lock at the start, so a second program waits here. A
    // plain BEGIN would take it at the first write, where a transaction that has already read can
    // be refused without waiting. PostgreSQL has no such form; there take() and migrate() lock for
    // themselves.
    bool begin() { return exec(backend == Backend::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")); }
    bool commit() { return exec(QStringLiteral("COMMIT")); }
    // Its own outcome is ignored and problem is left alone, so the reason for rolling back is
    // still there afterwards.
    void rollback()
    {
        QSqlQuery query(db());
        query.exec(QStringLiteral("ROLLBACK"));
    }

    // The result of prepare() is not looked at here, so callers must check exec(). Forward-only
    // means that rows are not cached: they are read once, in order, which matters when the rows
    // carry whole PDFs.
    QSqlQuery prepared(const char* sql) const
    {
        QSqlQuery query(db());
        query.setForwardOnly(true);
        query.prepare(QString::fromLatin1(sql));
        return query;
    }

    // -1 when it cannot be read.
    int schemaVersion()
    {
        // Three kinds of answer: -1 when the query failed, 0 when meta has no schema row yet (a
        // new register), otherwise the stored version. migrate() depends on -1 and 0 being
        // different, or a read error would look like an empty database.
        QSqlQuery query(db());
        if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'"))) {
            fail(query);
            return -1;
        }
        return query.next() ? query.value(0).toInt() : 0;
    }

    bool migrate();
    bool takeOver();
    std::pair<QString, QVariantList> conditions(const Query& query) const;
    long long floor() const;
    long long nextFree();
};

// The settings' next number, which 発行者の設定 may set higher than the register's.
long long DocumentRegister::Impl::floor() const { return IssuerProfile::nextNumber(); }

// The next number the register would hand out, in the current transaction (or outside one, to
// look).
long long DocumentRegister::Impl::nextFree()
{
    // Takes the largest of three: the counter, the highest number in the table plus one, and the
    // settings' next number. With counter 12, highest 14 and settings 10 the result is 15; with
    // settings 20 it is 20, and 15 to 19 never get a row. MAX is NULL in an empty table and is
    // then passed over.
    long long next = 1;
    QSqlQuery counter = prepared("SELECT next FROM counter WHERE id = 1");
    if (counter.exec() && counter.next())
        next = counter.value(0).toLongLong();
    QSqlQuery top = prepared("SELECT MAX(number) FROM numbers");
    if (top.exec() && top.next() && !top.value(0).isNull())
        next = std::max(next, top.value(0).toLongLong() + 1);
    return std::max(next, floor());
}

// Runs once, inside the transaction that creates the tables, and writes the single row of counter
// that later updates rely on. When it returns false migrate() rolls everything back, so the next
// opening starts again from an empty database.
bool DocumentRegister::Impl::takeOver()
{
    // Never from settings that could not be read, nor from a next number that is not one: the
    // register would start at 1 and give numbers already issued again.
    QString unusable = SettingsStore::unreadable();
    if (!unusable.isEmpty())
        unusable = QStringLiteral("設定ファイル「%1」を読めないため、番号を引き継げません（%2）")
                       .arg(SettingsStore::fileName(), unusable);
    else
        unusable = IssuerProfile::nextNumberProblem();
    if (!unusable.isEmpty()) {
        problem = unusable;
        return false;
    }
    const SettingsStore store;
    const long long next = floor();
    QSqlQuery counter = prepared("INSERT INTO counter (id, next) VALUES (1, ?)");
    counter.addBindValue(next);
    if (!counter.exec())
        return fail(counter);
    // The last document made before the register: its reprint keeps its number.
    bool ok = false;
    const long long last = store.read(Key::ZenkaiBango).trimmed().toLongLong(&ok);
    const QString print = store.read(Key::ZenkaiShosho).trimmed();
    // The last document is taken over only with a number from 1 up to below the next one and with
    // a fingerprint to recognise it by. With next 8 and last 7, row 7 is stored as 'before';
    // take() with that fingerprint then returns 7 instead of reserving 8.
    if (ok && last >= 1 && last < next && !print.isEmpty()) {
        QSqlQuery before = prepared("INSERT INTO numbers (number, state, fingerprint, reason, taken_at) "
                                    "VALUES (?, 'before', ?, ?, ?)");
        before.addBindValue(last);
        before.addBindValue(print);
        before.addBindValue(QStringLiteral("登録前に発行（設定から引き継ぎ）"));
        before.addBindValue(now());
        if (!before.exec())
            return fail(before);
    }
    return true;
}

// Brings the schema to kSchemaVersion in one transaction, so that a failure at some step leaves
// the version that was there before. Calling it on an up-to-date register costs only the look at
// meta.
bool DocumentRegister::Impl::migrate()
{
    // Made outside the transaction and harmless when repeated, because the version is read from it
    // before anything else can be decided.
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
        return false;
    // -1 is a failure, while the current version or a higher one returns true with nothing done.
    // Refusing the higher one is left to open().
    if (const int version = schemaVersion(); version < 0 || version >= kSchemaVersion)
        return version >= 0;
    if (!begin())
        return false;
    // BEGIN alone locks nothing on PostgreSQL, so two programs starting together would both create
    // the tables. The second waits here until the first one's transaction ends, which also
    // releases the lock. SQLite has its write lock from begin() already.
    if (backend == Backend::Postgres && !exec(QStringLiteral("SELECT pg_advisory_xact_lock(4711029)"))) {
        rollback();
        return false;
    }
    // Another program may have migrated it meanwhile.
    const int from = schemaVersion();
    if (from < 0) {
        rollback();
        return false;
    }
    // Index n of kMigrations leads from version n to n + 1. A register at version 1 therefore runs
    // index 1, the search index, and index 2, the e-invoices' table with its triggers, but not the
    // guards and takeover of index 0. A new version needs an entry at the end of the list and a
    // higher kSchemaVersion.
    for (int version = from; version < kSchemaVersion; ++version) {
        for (const char* statement : kMigrations[version])
            if (!exec(typed(statement, backend))) {
                rollback();
                return false;
            }
        // Only a register made from nothing comes here. The triggers are in place before
        // takeOver() writes, which they do not hinder, as they act on updates and deletes and
        // takeOver() only inserts.
        if (version == 0) {
            for (const char* guard : backend == Backend::Sqlite ? kSqliteGuards : kPostgresGuards)
                if (!exec(QString::fromLatin1(guard))) {
                    rollback();
                    return false;
                }
            if (!takeOver()) {
                rollback();
                return false;
            }
        }
        // Index 2 is the step to version 3, the one that creates einvoices, so its triggers can be
        // made from here on.
        if (version == 2)
            for (const char* guard : backend == Backend::Sqlite ? kSqliteEInvoiceGuards : kPostgresEInvoiceGuards)
                if (!exec(QString::fromLatin1(guard))) {
                    rollback();
                    return false;
                }
    }
    // A new register has no schema row to update, and an older one has a row whose primary key
    // would refuse a second insert.
    QSqlQuery version = prepared(from == 0 ? "INSERT INTO meta (key, value) VALUES ('schema', ?)"
                                           : "UPDATE meta SET value = ? WHERE key = 'schema'");
    version.addBindValue(QString::number(kSchemaVersion));
    if (!version.exec()) {
        fail(version);
        rollback();
        return false;
    }
    if (!commit()) {
        rollback();
        return false;
    }
    return true;
}

DocumentRegister::DocumentRegister() : m(std::make_unique<Impl>())
{
    // An empty setting means the SQLite file at its standard place; other text is taken as the
    // words of a PostgreSQL connection. The constructors only note where the register is: no file
    // or connection is made before open().
    const QString server = SettingsStore().read(Key::DaichoSetsuzoku).trimmed();
    if (server.isEmpty()) {
        m->file = standardFileName();
    } else {
        m->backend = Backend::Postgres;
        m->connection = server;
    }
}

DocumentRegister::DocumentRegister(const QString& sqliteFile) : m(std::make_unique<Impl>()) { m->file = sqliteFile; }

DocumentRegister::DocumentRegister(const Postgres& server) : m(std::make_unique<Impl>())
{
    m->backend = Backend::Postgres;
    m->connection = server.connection;
}

DocumentRegister::~DocumentRegister()
{
    // Without a name no connection was ever added, so there is nothing to remove.
    if (m->name.isEmpty())
        return;
    {
        // The inner block ends the life of this QSqlDatabase before removeDatabase() is called; Qt
        // warns that a connection is still in use when a copy of it exists at that moment.
        QSqlDatabase db = m->db();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m->name);
}

QString DocumentRegister::standardFileName()
{
    // Follows the folder of the bill in progress, so the two stay together wherever BillStore puts
    // its file.
    return QFileInfo(BillStore::standardFileName()).absolutePath() + QStringLiteral("/hakkozumi.sqlite");
}

QString DocumentRegister::where() const
{
    return m->backend == Backend::Sqlite ? m->file : QStringLiteral("PostgreSQL（%1）").arg(m->connection);
}

bool DocumentRegister::isOpen() const { return m->opened; }
QString DocumentRegister::problem() const { return m->problem; }

// May be called again at any time: an open register returns Ok at once, a damaged one returns the
// same copy name and words without touching the file, and after Failed a new call tries the whole
// way again on the connection already added. The state Ok comes only after the check, the settings
// of the connection and the migration.
DocumentRegister::Opened DocumentRegister::open()
{
    if (m->opened)
        return {Opened::State::Ok, {}, {}};
    if (m->damaged)
        return {Opened::State::Damaged, m->aside, m->problem};
    const bool sqlite = m->backend == Backend::Sqlite;
    // A password in the settings would be kept in the clear: refused, never used.
    if (!sqlite)
        for (const QString& pair : m->connection.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed().toLower();
                key == QLatin1String("password")) {
                // The key is compared in lower case, so "Password=..." is refused too. This
                // happens before the connection is added, so the words never reach the driver.
                m->problem = QStringLiteral("接続の設定にパスワードは書けません（~/.pgpass に書いてください）");
                return {Opened::State::Failed, {}, m->problem};
            }
    if (m->name.isEmpty()) {
        // Done once per object. A later open() finds the name set and keeps the connection with
        // its file or server as set up here.
        m->name = QStringLiteral("kalvena-register-%1").arg(connectionCount++);
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m->name);
        if (sqlite) {
            db.setDatabaseName(m->file);
            // Lets statements wait up to 60000 ms for another program's lock, so that BEGIN
            // IMMEDIATE in begin() queues behind a writer instead of failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        } else {
            // libpq's own words: host, port, dbname, user go to their fields, the rest as they
            // are. A password is never taken from the settings: libpq reads ~/.pgpass.
            QStringList rest;
            // From "host=db port=5432 sslmode=require" the first two go to their own fields and
            // "sslmode=require" to the options, which Qt wants separated by semicolons. Words are
            // split at blanks, so a value cannot contain one; a further "=" stays part of the
            // value.
            for (const QString& pair : m->connection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
                const QString value = pair.section(QLatin1Char('='), 1);
                if (key == QLatin1String("host"))
                    db.setHostName(value);
                else if (key == QLatin1String("port"))
                    db.setPort(value.toInt());
                else if (key == QLatin1String("dbname"))
                    db.setDatabaseName(value);
                else if (key == QLatin1String("user"))
                    db.setUserName(value);
                else
                    rest << pair;
            }
            db.setConnectOptions(rest.join(QLatin1Char(';')));
        }
    }
    QSqlDatabase db = m->db();
    // A connection is invalid when Qt has no plugin for its driver, so the message names the
    // package that brings it.
    if (!db.isValid()) {
        m->problem = QStringLiteral("データベースのドライバーがありません（%1）")
                         .arg(sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql"));
        return {Opened::State::Failed, {}, m->problem};
    }
    if (sqlite) {
        const QFileInfo info(m->file);
        // A folder, pipe or device under the register's name is refused before SQLite tries to
        // open it; a missing file is fine, as SQLite makes it.
        if (info.exists() && !info.isFile()) {
            m->problem = QStringLiteral("通常のファイルではありません");
            return {Opened::State::Failed, {}, m->problem};
        }
        // SQLite creates a missing file but not the folder it lies in.
        if (!QDir().mkpath(info.absolutePath())) {
            m->problem = QStringLiteral("フォルダーを作れません");
            return {Opened::State::Failed, {}, m->problem};
        }
    }
    bool connected = db.open();
    if (!connected && !sqlite) {
        // Not in ~/.pgpass: the desktop's keyring, when it has one for this connection.
        const QSqlError refused = db.lastError();
        // The keyring is asked only after the server has refused the plain attempt. If the second
        // attempt fails too, the user is shown the first refusal, saved above, because lastError()
        // would then tell of the later one.
        if (const std::optional<QString> password = keyringPassword(m->connection)) {
            db.setPassword(*password);
            connected = db.open();
            // Cleared whether or not the attempt worked, so the connection object does not go on
            // holding the password.
            db.setPassword(QString());
        }
        if (!connected)
            m->fail(refused);
    }
    if (!connected) {
        if (sqlite)
            m->fail(db.lastError());
        return {Opened::State::Failed, {}, m->problem};
    }
    if (sqlite) {
        // The path with links resolved, so that one file reached under two names is checked once.
        const QString canonical = QFileInfo(m->file).canonicalFilePath();
        if (!checkedFiles().contains(canonical)) {
            QSqlQuery check(db);
            QString verdict;
            bool damaged = false;
            // The records' tables and their indexes; the copies are checked against their
            // SHA-256 whenever one is read, and a damaged page met later stops the register
            // as this does.
            QStringList lines;
            // A new file has no tables and an older register lacks einvoices, so the tables
            // present are listed first and the missing ones passed over. In a file that is not a
            // database this is the first statement to fail, which leads to the error codes below.
            bool ran = check.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
            QStringList present;
            while (ran && check.next())
                present << check.value(0).toString();
            for (const char* table : {"meta", "counter", "numbers", "documents", "cancellations", "einvoices"}) {
                if (!ran || !present.contains(QLatin1String(table)))
                    continue;
                // quick_check answers with the single row "ok" or with one row per finding, and
                // only findings are collected. After a failing statement ran stays false, and the
                // remaining tables are skipped.
                ran = check.exec(QStringLiteral("PRAGMA quick_check(%1)").arg(QLatin1String(table)));
                while (ran && check.next())
                    if (const QString line = check.value(0).toString(); line != QLatin1String("ok"))
                        lines << line;
            }
            if (!ran) {
                const QString code = check.lastError().nativeErrorCode();
                // Not a database (26) or corrupt (11); anything else (busy, no permission) is
                // not the file's fault.
                damaged = code == QLatin1String("26") || code == QLatin1String("11");
                verdict = check.lastError().text();
                if (!damaged) {
                    // Busy or not permitted: nothing is copied aside and the file is not marked as
                    // checked, so a later open() can still succeed.
                    m->fail(check);
                    db.close();
                    return {Opened::State::Failed, {}, m->problem};
                }
            } else {
                damaged = !lines.isEmpty();
                verdict = lines.join(QLatin1Char('\n'));
            }
            if (damaged) {
                // Lets go of the statement before the connection is closed, as an unfinished one
                // would keep it in use. The copy is made only after closing, when this connection
                // no longer works on the file.
                check = QSqlQuery();
                db.close();
                m->damaged = true;
                m->problem = verdict.trimmed();
                m->aside = copyAside(m->file);
                return {Opened::State::Damaged, m->aside, m->problem};
            }
            checkedFiles().insert(canonical);
        }
        // Switching a new file to WAL needs it alone: a program opening it at the same moment
        // makes it busy at once, SQLite not waiting there (it would deadlock), so the switch is
        // tried again for as long as the driver waits for a busy database (5 s).
        const auto execWaiting = [&](const QString& sql) {
            const qint64 until = QDateTime::currentMSecsSinceEpoch() + 5000;
            for (;;) {
                QSqlQuery query(db);
                if (query.exec(sql))
                    return true;
                // Code 5 is SQLite's "busy". Other errors end the loop at once through fail(),
                // which returns false; busy is tried again every 2 ms until the time is up.
                if (query.lastError().nativeErrorCode() != QLatin1String("5") || QDateTime::currentMSecsSinceEpoch() > until)
                    return m->fail(query);
                QThread::msleep(2);
            }
        };
        // foreign_keys is off by default in SQLite, belongs to the connection and has no effect
        // inside a transaction, so it is set at each opening, before migrate() begins one. FULL
        // syncs the log at every commit. A negative cache_size is in KiB: 32768 KiB are 32 MiB.
        for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL",
                                   "PRAGMA cache_size = -32768"})
            if (!execWaiting(QString::fromLatin1(pragma))) {
                db.close();
                return {Opened::State::Failed, {}, m->problem};
            }
    }
    if (!m->migrate()) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    // migrate() also returns true for a version above kSchemaVersion, without changing anything,
    // so such a register gets this far and is closed here unused.
    if (m->schemaVersion() > kSchemaVersion) {
        // A newer program's register: read it, but this program does not know its rules.
        m->problem = QStringLiteral("新しいバージョンの Kalvena の台帳です");
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    m->opened = true;
    return {Opened::State::Ok, {}, {}};
}

// Tells which number a document would carry, without reserving it: another program may take that
// number before take() is called. When the register cannot be opened it falls back on the
// settings' next number, so the window still has one to show.
long long DocumentRegister::numberFor(const QString& fingerprint)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return m->floor();
    // The same content issued before and not cancelled keeps its number, as a reprint. Should
    // several records match, the newest one counts.
    QSqlQuery same = m->prepared(
        "SELECT d.number FROM documents d WHERE d.fingerprint = ? "
        "AND NOT EXISTS (SELECT 1 FROM cancellations k WHERE k.document = d.id) ORDER BY d.id DESC LIMIT 1");
    same.addBindValue(fingerprint);
    if (same.exec() && same.next())
        return same.value(0).toLongLong();
    QSqlQuery before = m->prepared("SELECT number FROM numbers WHERE fingerprint = ? AND state = 'before'");
    before.addBindValue(fingerprint);
    if (before.exec() && before.next())
        return before.value(0).toLongLong();
    return m->nextFree();
}

// Gives one of three answers: the number, id and PDF of a document already recorded with this
// fingerprint, the number of one from before the register without id or PDF, or a new number,
// reserved and committed. A failure returns a default Taken, with the reason in problem().
DocumentRegister::Taken DocumentRegister::take(const QString& fingerprint)
{
    Taken taken;
    if (!m->opened && open().state != Opened::State::Ok)
        return taken;
    if (!m->begin())
        return taken;
    const auto failed = [&](const QSqlQuery& query) {
        m->fail(query);
        m->rollback();
        return Taken{};
    };
    // The lock on the counter first: every program taking a number waits here for the one
    // before it.
    QSqlQuery lock = m->prepared("UPDATE counter SET next = next WHERE id = 1");
    // Setting next to itself changes no value, but on PostgreSQL it locks the row until the
    // transaction ends. Two programs issuing the same document thus look for it one after the
    // other, and the second finds what the first has committed.
    if (!lock.exec())
        return failed(lock);
    QSqlQuery same = m->prepared(
        "SELECT d.id, d.number, c.pdf FROM documents d JOIN copies c ON c.document = d.id WHERE d.fingerprint = ? "
        "AND NOT EXISTS (SELECT 1 FROM cancellations k WHERE k.document = d.id) ORDER BY d.id DESC LIMIT 1");
    same.addBindValue(fingerprint);
    if (!same.exec())
        return failed(same);
    if (same.next()) {
        taken = {true, same.value(1).toLongLong(), same.value(0).toLongLong(), same.value(2).toByteArray()};
        // Nothing was changed, so the rollback only releases the lock; the values were read out of
        // the query before it.
        m->rollback();
        return taken;
    }
    QSqlQuery before = m->prepared("SELECT number FROM numbers WHERE fingerprint = ? AND state = 'before'");
    before.addBindValue(fingerprint);
    if (!before.exec())
        return failed(before);
    if (before.next()) {
        taken = {true, before.value(0).toLongLong(), std::nullopt, {}};
        m->rollback();
        return taken;
    }
    const long long number = m->nextFree();
    // With 15 free, row 15 is stored as 'reserved' and the counter moves to 16 in one commit. If
    // the program stops before record(), the row stays and gaps() lists 15 as 未完了, so the number
    // is neither lost from sight nor given again.
    QSqlQuery insert = m->prepared("INSERT INTO numbers (number, state, fingerprint, reason, taken_at) "
                                   "VALUES (?, 'reserved', ?, '', ?)");
    insert.addBindValue(number);
    insert.addBindValue(fingerprint);
    insert.addBindValue(now());
    if (!insert.exec())
        return failed(insert);
    QSqlQuery advance = m->prepared("UPDATE counter SET next = ? WHERE id = 1");
    advance.addBindValue(number + 1);
    if (!advance.exec())
        return failed(advance);
    // The settings are touched only after this commit, so a transaction that failed does not move
    // their next number ahead of the register.
    if (!m->commit()) {
        m->rollback();
        return Taken{};
    }
    // 発行者の設定 shows the register's next number.
    SettingsStore().save(Key::TsugiBango, QString::number(number + 1));
    return {true, number, std::nullopt, {}};
}

// Builds the row to be stored from the document and its computed figures, without touching the
// database. Amounts are taken as plain text exactly as computed, so the record does not depend on
// a later calculation.
DocumentRegister::Entry DocumentRegister::entryFor(const Invoice::Document& d, const Invoice::Figures& f,
                                                  const QString& fingerprint, const QString& billCsv)
{
    const auto s = [](const std::string& text) { return QString::fromStdString(text); };
    Entry e;
    e.number = d.number;
    // The simplified form has a name of its own, which replaces the text of the document's kind;
    // searches by kind compare this stored name.
    e.kind = d.simplified ? QStringLiteral("適格簡易請求書") : s(Invoice::kindText(d.kind));
    e.issued = dateOf(d.issued);
    e.dealFrom = dateOf(d.dealFrom);
    if (d.dealTo)
        e.dealTo = dateOf(*d.dealTo);
    e.recipient = s(d.recipient);
    e.subject = s(d.subject);
    e.issuerName = s(d.issuer.name);
    e.registration = s(d.issuer.registration);
    // A rate that does not occur on the document is stored as "0" with an empty label. The rows
    // below are assigned, not added up, so there is to be one row per category.
    e.standardBase = e.standardTax = e.reducedBase = e.reducedTax = e.exempt = QStringLiteral("0");
    for (const Invoice::RateRow& rate : f.rates) {
        QString label = s(rate.label);
        // Stores the label without the word 対象, so "10%対象" would be kept as "10%".
        label.remove(QStringLiteral("対象"));
        switch (rate.category) {
        case BillCalc::Category::Hyojun:
            e.standardLabel = label;
            e.standardBase = s(rate.base.plain());
            e.standardTax = s(rate.tax.plain());
            break;
        case BillCalc::Category::Keigen:
            e.reducedLabel = label;
            e.reducedBase = s(rate.base.plain());
            e.reducedTax = s(rate.tax.plain());
            break;
        case BillCalc::Category::Taishogai:
            e.exempt = s(rate.base.plain());
            break;
        }
    }
    e.total = s(f.total.plain());
    e.tax = s(f.tax.plain());
    // Empty when the document has no withholding at all, which keeps that case apart from a
    // withholding of zero. Received and change are left empty in the same way.
    e.withholding = d.withholding ? s(f.withholding.plain()) : QString();
    if (f.received)
        e.received = s(f.received->plain());
    if (f.change)
        e.change = s(f.change->plain());
    e.fingerprint = fingerprint;
    e.bill = billCsv;
    return e;
}

bool DocumentRegister::record(const Entry& e, const QByteArray& pdf, const std::function<QString()>& write)
{
    return record(e, pdf, write, false);
}

// For paper that is already out: there is no file to write, and after a failure the number must
// not be called unused, which the last argument sees to.
bool DocumentRegister::recordPrinted(const Entry& e, const QByteArray& pdf) { return record(e, pdf, {}, true); }

bool DocumentRegister::record(const Entry& entry, const QByteArray& pdf, const QByteArray& einvoice,
                              const std::function<QString()>& write)
{
    // Hands the e-invoice to the shared record() through a member that is set only for the length
    // of this call. It points to the caller's bytes, and clearing it keeps the next document from
    // being stored with this one's e-invoice.
    m_einvoice = &einvoice;
    const bool ok = record(entry, pdf, write, false);
    m_einvoice = nullptr;
    return ok;
}

// Works inside the caller's transaction and leaves the rollback to the caller. The hash stored
// here is the one einvoice() compares with when the bytes are read again.
bool DocumentRegister::insertEInvoice(qint64 id, const QByteArray& xml)
{
    QSqlQuery insert = m->prepared("INSERT INTO einvoices (document, xml, sha256, recorded_at) VALUES (?, ?, ?, ?)");
    insert.addBindValue(id);
    insert.addBindValue(xml);
    insert.addBindValue(QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex()));
    insert.addBindValue(now());
    if (!insert.exec()) {
        m->problem = insert.lastError().text().trimmed();
        return false;
    }
    return true;
}

// Adds the e-invoice to a document recorded earlier; its row refers to the document, so the id
// must exist. The triggers allow no later change, so the first one stored is final.
bool DocumentRegister::recordEInvoice(qint64 id, const QByteArray& xml, const std::function<QString()>& write)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    // The first copy stays: asked first, so no insert fails inside the transaction.
    {
        QSqlQuery kept = m->prepared("SELECT 1 FROM einvoices WHERE document = ?");
        kept.addBindValue(id);
        if (!kept.exec())
            return m->fail(kept);
        if (kept.next()) {
            m->problem = QStringLiteral("この書類のデジタルインボイスの控えはもう記録されています");
            return false;
        }
    }
    if (!m->begin())
        return false;
    if (!insertEInvoice(id, xml)) {
        // The reason is put back after the rollback, so that the caller reads why the insert
        // failed whatever happens in between.
        const QString problem = m->problem;
        m->rollback();
        m->problem = problem;
        return false;
    }
    if (write)
        if (const QString problem = write(); !problem.isEmpty()) {
            // The write step runs after the insert and before the commit: a text from it means
            // that the file could not be written, and the row is taken back with it.
            m->rollback();
            m->problem = problem;
            return false;
        }
    if (!m->commit())
        return false;
    return true;
}

// nullopt has two meanings, told apart by problem(): empty when the document has no e-invoice, and
// a text when the read failed or the bytes no longer match their hash.
std::optional<QByteArray> DocumentRegister::einvoice(qint64 id)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery q = m->prepared("SELECT xml, sha256 FROM einvoices WHERE document = ?");
    q.addBindValue(id);
    if (!q.exec()) {
        m->fail(q);
        return std::nullopt;
    }
    if (!q.next()) {
        m->problem.clear(); // none kept: not a failure
        return std::nullopt;
    }
    const QByteArray bytes = q.value(0).toByteArray();
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != q.value(1).toString()) {
        m->problem = QStringLiteral("控えが記録した時のものと違います（SHA-256 が合いません）");
        return std::nullopt;
    }
    return bytes;
}

// Stores a document under a number that take() has returned. In one transaction go the document,
// its PDF, the e-invoice if there is one, and the number's change to 'issued'; then the write step
// runs and the commit follows. A failure on the way undoes the rows and leaves the reason on the
// number.
bool DocumentRegister::record(const Entry& e, const QByteArray& pdf, const std::function<QString()>& write,
                              bool printed)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    // What the number says after a failure: nothing issued, or a print that has no record.
    const auto settle = [&](const QString& reason) {
        // Not printed: the number becomes 'unused' with the reason. Printed: paper with this
        // number exists, so the number stays 'reserved' and only its reason says that the record
        // is missing.
        if (!printed) {
            abandon(e.number, reason);
            return;
        }
        QSqlQuery query = m->prepared("UPDATE numbers SET reason = ? WHERE number = ? AND state = 'reserved'");
        query.addBindValue(QStringLiteral("印刷しましたが、記録できませんでした（%1）").arg(reason));
        query.addBindValue(e.number);
        query.exec();
    };
    const auto failed = [&](const QString& reason) {
        // Copied first because the argument may be a reference to m->problem itself, which
        // settling can overwrite. The rollback comes before settle(), as an update made inside the
        // failed transaction would be undone with it.
        const QString problem = reason;
        m->rollback();
        settle(problem);
        m->problem = problem;
        return false;
    };
    if (!m->begin()) {
        const QString problem = m->problem;
        settle(problem);
        m->problem = problem;
        return false;
    }
    QSqlQuery insert = m->prepared(
        "INSERT INTO documents (number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, "
        "subject, issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
        "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
        "recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING id");
    // The 28 values are bound by position, in the order of the column list above, so a new column
    // must go in at the same place in both. A null QString would be bound as NULL and refused by
    // the NOT NULL columns, so it becomes the empty text; replaces is a typed null and stays NULL.
    // deal_end repeats the start for a deal of one day.
    for (const QVariant& value : std::initializer_list<QVariant>{
             e.number, e.kind, dateText(e.issued), dateText(e.dealFrom), dateText(e.dealTo),
             dateText(e.dealTo.isValid() ? e.dealTo : e.dealFrom), e.recipient, fold(e.recipient), e.subject,
             e.issuerName, e.registration, e.standardLabel, e.standardBase, e.standardTax, e.reducedLabel,
             e.reducedBase, e.reducedTax, e.exempt, e.total, yenOf(e.total), e.tax, e.withholding, e.received,
             e.change, e.fingerprint, e.bill,
             e.replaces ? QVariant(*e.replaces) : QVariant(QMetaType::fromType<qlonglong>()), now()})
        insert.addBindValue(value.userType() == QMetaType::QString && value.toString().isNull() ? QString(QLatin1String(""))
                                                                                                 : value);
    if (!insert.exec() || !insert.next())
        return failed(insert.lastError().text().trimmed());
    const qint64 id = insert.value(0).toLongLong();
    // Ends the RETURNING statement once its id is read, so that it is not still open when the
    // transaction commits.
    insert.finish();
    QSqlQuery copy = m->prepared("INSERT INTO copies (document, pdf, sha256) VALUES (?, ?, ?)");
    copy.addBindValue(id);
    copy.addBindValue(pdf);
    copy.addBindValue(QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
    if (!copy.exec())
        return failed(copy.lastError().text().trimmed());
    if (m_einvoice && !insertEInvoice(id, *m_einvoice))
        return failed(m->problem);
    // 'before' is accepted too: the last document from before the register becomes an issued one
    // when it is recorded under its old number.
    QSqlQuery issued = m->prepared("UPDATE numbers SET state = 'issued' WHERE number = ? AND state IN ('reserved', 'before')");
    issued.addBindValue(e.number);
    if (!issued.exec())
        return failed(issued.lastError().text().trimmed());
    // No row changed means that the number is not waiting for a document, for instance because it
    // was given up as unused. The document inserted above is then rolled back.
    if (issued.numRowsAffected() != 1)
        return failed(QStringLiteral("番号 %1 は取られていません").arg(e.number));
    // Left to the end so that the inserts and the number's change have already been accepted when
    // the file is written; if writing fails, no record of it remains.
    if (write)
        if (const QString problem = write(); !problem.isEmpty())
            return failed(problem);
    if (!m->commit())
        return failed(m->problem);
    return true;
}

// Gives a reserved number up for good, as the triggers let 'unused' change no more. It does not
// open the register, so it does nothing when the register was stopped. A number in another state
// is left alone and still gives true.
bool DocumentRegister::abandon(long long number, const QString& reason)
{
    if (!m->opened)
        return false;
    QSqlQuery query = m->prepared("UPDATE numbers SET state = 'unused', reason = ? WHERE number = ? AND state = 'reserved'");
    query.addBindValue(reason.isEmpty() ? QStringLiteral("書けませんでした") : reason);
    query.addBindValue(number);
    return query.exec() || m->fail(query);
}

bool DocumentRegister::cancel(qint64 id, const QString& reason)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    // One statement both checks and inserts: it selects no row when the document does not exist or
    // is cancelled already, and the count of 0 below reports that. The document and its number
    // keep their rows, but the look-ups by fingerprint pass it over from now on, so issuing the
    // same content again takes a new number.
    QSqlQuery query = m->prepared("INSERT INTO cancellations (document, reason, at) "
                                  "SELECT id, ?, ? FROM documents WHERE id = ? "
                                  "AND NOT EXISTS (SELECT 1 FROM cancellations WHERE document = ?)");
    query.addBindValue(reason);
    query.addBindValue(now());
    query.addBindValue(id);
    query.addBindValue(id);
    if (!query.exec())
        return m->fail(query);
    if (query.numRowsAffected() != 1) {
        m->problem = QStringLiteral("この書類は取り消せません");
        return false;
    }
    return true;
}

namespace {

// The order is fixed by rowOf(), which reads columns 0 to 18 by position; row() appends two more
// at 19 and 20. The FROM part must name the tables d (the document), r (the one it replaces) and k
// (its cancellation). If several documents correct the same one, the lowest number is shown.
constexpr char kRowColumns[] =
    "SELECT d.id, d.number, d.kind, d.issued, d.deal_from, d.deal_to, d.recipient, d.subject, d.total, "
    "d.standard_tax, d.reduced_tax, d.standard_label, d.reduced_label, d.replaces, r.number, "
    "(SELECT MIN(x.number) FROM documents x WHERE x.replaces = d.id), k.at, k.reason, d.recorded_at";

DocumentRegister::Row rowOf(const QSqlQuery& q)
{
    DocumentRegister::Row r;
    r.id = q.value(0).toLongLong();
    r.number = q.value(1).toLongLong();
    r.kind = q.value(2).toString();
    r.issued = dateOf(q.value(3));
    r.dealFrom = dateOf(q.value(4));
    r.dealTo = dateOf(q.value(5));
    r.recipient = q.value(6).toString();
    r.subject = q.value(7).toString();
    r.total = q.value(8).toString();
    r.standardTax = q.value(9).toString();
    r.reducedTax = q.value(10).toString();
    r.standardLabel = q.value(11).toString();
    r.reducedLabel = q.value(12).toString();
    // These come from a nullable column, an outer join or a subquery, so NULL leaves the optional
    // unset instead of turning into 0. A missing cancellation reads as empty text, which
    // stateText() takes as not cancelled.
    if (!q.value(13).isNull())
        r.replaces = q.value(13).toLongLong();
    if (!q.value(14).isNull())
        r.replacesNumber = q.value(14).toLongLong();
    if (!q.value(15).isNull())
        r.correctedBy = q.value(15).toLongLong();
    r.cancelled = q.value(16).toString();
    r.reason = q.value(17).toString();
    r.recordedAt = q.value(18).toString();
    return r;
}

// Finds the text anywhere in the column. The three characters with a meaning in LIKE are escaped,
// so "5%_a" becomes "%5\%\_a%" and matches only itself; the statement has to name the backslash in
// its ESCAPE clause.
QString likePattern(const QString& folded)
{
    QString escaped;
    for (QChar c : folded) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

// The conditions of a search, as fixed texts chosen by which keys are given, and their values.
// On SQLite only the date's end may pick an index to search: the others are marked (+) so the
// whole condition is read off the search index alone, never through one index and then each
// row it leads to.
std::pair<QString, QVariantList> DocumentRegister::Impl::conditions(const Query& query) const
{
    const QString plus = backend == Backend::Sqlite ? QStringLiteral("+") : QString();
    // Always true, so that each key can add its part with AND, and a query without keys is still a
    // valid condition that matches every document. The values are collected in the order of their
    // question marks, which the callers rely on when binding.
    QString sql = QStringLiteral("1 = 1");
    QVariantList values;
    if (query.from) {
        // With the next condition this is a test for overlap, not for lying inside. Searching days
        // 10 to 20, a deal from 5 to 12 is found, since 12 >= 10 and 5 <= 20, while one from 21 to
        // 25 is not, since 21 is past 20.
        sql += QStringLiteral(" AND deal_end >= ?");
        values << dateText(*query.from);
    }
    if (query.to) {
        sql += QStringLiteral(" AND %1deal_from <= ?").arg(plus);
        values << dateText(*query.to);
    }
    if (query.min) {
        sql += QStringLiteral(" AND %1total_yen >= ?").arg(plus);
        values << qlonglong(*query.min);
    }
    if (query.max) {
        sql += QStringLiteral(" AND %1total_yen <= ?").arg(plus);
        values << qlonglong(*query.max);
    }
    if (!query.who.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND %1recipient_folded LIKE ? ESCAPE '\\'").arg(plus);
        // Folded in the same way as the stored recipient_folded, so width and case do not matter
        // to the match.
        values << likePattern(fold(query.who.trimmed()));
    }
    if (!query.kind.isEmpty()) {
        sql += QStringLiteral(" AND %1kind = ?").arg(plus);
        values << query.kind;
    }
    return {sql, values};
}

// Returns the newest records first. For the next page the caller passes the last id it has as
// before; as that is an id and not an offset, records added meanwhile do not shift the pages.
std::vector<DocumentRegister::Row> DocumentRegister::search(const Query& query)
{
    std::vector<Row> rows;
    if (!m->opened && open().state != Opened::State::Ok)
        return rows;
    const auto [where, values] = m->conditions(query);
    QString sql = QString::fromLatin1(kRowColumns) +
                  QStringLiteral(" FROM documents d LEFT JOIN documents r ON r.id = d.replaces "
                                 "LEFT JOIN cancellations k ON k.document = d.id WHERE ");
    // The records found first, off the search index, then only those rows read.
    sql += values.isEmpty() ? QStringLiteral("1 = 1")
                            : QStringLiteral("d.id IN (SELECT id FROM documents WHERE %1)").arg(where);
    if (query.before)
        sql += QStringLiteral(" AND d.id < ?");
    sql += QStringLiteral(" ORDER BY d.id DESC");
    // A limit of 0 or less means no limit. The tests for before and limit are repeated when the
    // values are bound and must stay the same in both places, or values and question marks no
    // longer match.
    if (query.limit > 0)
        sql += QStringLiteral(" LIMIT ?");
    QSqlQuery q(m->db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        m->fail(q);
        return rows;
    }
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (query.before)
        q.addBindValue(qlonglong(*query.before));
    if (query.limit > 0)
        q.addBindValue(query.limit);
    if (!q.exec()) {
        m->fail(q);
        return rows;
    }
    while (q.next())
        rows.push_back(rowOf(q));
    return rows;
}

qint64 DocumentRegister::count() { return count(Query()); }

// Looks only at the search keys and passes over before and limit, so it gives the size of the
// whole result and not of one page.
qint64 DocumentRegister::count(const Query& query)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return 0;
    const auto [where, values] = m->conditions(query);
    QSqlQuery q(m->db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM documents WHERE ") + where)) {
        m->fail(q);
        return 0;
    }
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!q.exec() || !q.next()) {
        m->fail(q);
        return 0;
    }
    return q.value(0).toLongLong();
}

std::optional<DocumentRegister::Row> DocumentRegister::row(qint64 id)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery q(m->db());
    q.prepare(QString::fromLatin1(kRowColumns) +
              QStringLiteral(", c.sha256, d.bill FROM documents d JOIN copies c ON c.document = d.id "
                             "LEFT JOIN documents r ON r.id = d.replaces "
                             "LEFT JOIN cancellations k ON k.document = d.id WHERE d.id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        m->fail(q);
        return std::nullopt;
    }
    Row r = rowOf(q);
    // The two columns appended to kRowColumns, which ends at 18. Lists do without them, so that
    // the bill's whole text is read only for a single document.
    r.sha256 = q.value(19).toString();
    r.bill = q.value(20).toString();
    return r;
}

std::vector<DocumentRegister::Gap> DocumentRegister::gaps()
{
    std::vector<Gap> gaps;
    if (!m->opened && open().state != Opened::State::Ok)
        return gaps;
    // Lists the numbers that have a row but no issued document. Numbers skipped because the
    // settings were set higher were never stored and so do not appear.
    QSqlQuery q = m->prepared("SELECT number, state, reason, taken_at FROM numbers WHERE state <> 'issued' ORDER BY number");
    if (!q.exec()) {
        m->fail(q);
        return gaps;
    }
    while (q.next())
        gaps.push_back({q.value(0).toLongLong(), gapText(q.value(1).toString()), q.value(2).toString(),
                        q.value(3).toString()});
    return gaps;
}

std::optional<QByteArray> DocumentRegister::pdf(qint64 id)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery q = m->prepared("SELECT pdf, sha256 FROM copies WHERE document = ?");
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        m->fail(q);
        return std::nullopt;
    }
    const QByteArray bytes = q.value(0).toByteArray();
    // Compared at every read, since the check in open() leaves the copies out. On a mismatch the
    // bytes are withheld and only the problem is given.
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != q.value(1).toString()) {
        m->problem = QStringLiteral("控えが記録した時のものと違います（SHA-256 が合いません）");
        return std::nullopt;
    }
    return bytes;
}

// The parts do not exclude each other: a document can correct one, be corrected itself and be
// cancelled, and then has three texts joined by 、. A document with none of these gets an empty
// text.
QString DocumentRegister::stateText(const Row& row)
{
    QStringList words;
    if (row.replacesNumber)
        words << QStringLiteral("訂正（%1 を訂正）").arg(QString::fromStdString(Invoice::numberText(*row.replacesNumber)));
    if (row.correctedBy)
        words << QStringLiteral("訂正済み（%1）").arg(QString::fromStdString(Invoice::numberText(*row.correctedBy)));
    if (!row.cancelled.isEmpty())
        words << QStringLiteral("取消（%1）").arg(row.reason);
    return words.join(QStringLiteral("、"));
}

QByteArray DocumentRegister::csv(const std::vector<Row>& rows)
{
    const auto field = [](QString text) {
        // Quotes only where the text needs it and doubles the quotes inside: a"b,c is written as
        // "a""b,c".
        if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\n')) ||
            text.contains(QLatin1Char('\r'))) {
            text.replace(QLatin1String("\""), QLatin1String("\"\""));
            return QLatin1Char('"') + text + QLatin1Char('"');
        }
        return text;
    };
    const auto date = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString(); };
    QString text = QStringLiteral("番号,種類,発行日,取引年月日,宛名,合計,消費税 10%,消費税 8%,状態\r\n");
    for (const Row& r : rows) {
        const QString deal = date(r.dealFrom) + (r.dealTo.isValid() ? QStringLiteral("〜") + date(r.dealTo) : QString());
        // A name a spreadsheet would take for a formula (=, +, -, @) is kept as text.
        const auto asText = [](const QString& t) {
            // Done before quoting, so "=A1" is written as '=A1. Only the texts go through it; the
            // amounts do not, so a negative total stays a number in the spreadsheet.
            return !t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()) ? QLatin1Char('\'') + t : t;
        };
        const QStringList fields{QString::number(r.number), asText(r.kind), date(r.issued), deal, asText(r.recipient),
                                 r.total, r.standardTax, r.reducedTax, asText(stateText(r))};
        QStringList quoted;
        for (const QString& f : fields)
            quoted << field(f);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The three bytes in front are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding; without it the Japanese text may be read in a local one.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString DocumentRegister::fold(const QString& text)
{
    // NFKC makes one form of full-width and half-width characters, then case is folded: "ＡＢＣ" and
    // "abc" both give "abc". The result is stored with each document, and stored documents cannot
    // be updated, so a change here would leave older records unmatched.
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

std::optional<QDate> DocumentRegister::readDate(const QString& typed)
{
    // The normalisation turns full-width digits and signs into plain ones. M and d accept one or
    // two digits. A date that does not exist, such as one in month 13, fits none of the forms and
    // gives nullopt.
    const QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    // As typed in a search, and as the register's window shows a date.
    for (const QString& form : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy年M月d日")})
        if (const QDate date = QDate::fromString(text, form); date.isValid())
            return date;
    return std::nullopt;
}

std::optional<long long> DocumentRegister::readYen(const QString& typed)
{
    QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    text.remove(QLatin1Char(','));
    // Takes off one leading yen sign, for which a backslash also counts, and one closing 円:
    // "￥１，２３４円" is "¥1,234円" after normalising, and ends as 1234.
    text.remove(QRegularExpression(QStringLiteral("^[¥\\\\]|円$")));
    // 18 digits always fit in 64 bits, so the conversion below cannot overflow; longer input,
    // empty input and decimals give nullopt.
    if (!QRegularExpression(QStringLiteral("^-?[0-9]{1,18}$")).match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// Copies a whole register into one without numbers, as from a file to a server, in a single
// transaction: the result is complete or nothing. Ids are kept, since copies, cancellations and
// corrections refer to them. On PostgreSQL given ids do not advance the id sequence, so at the end
// it is set to hand out the highest id plus one.
bool DocumentRegister::copyFrom(DocumentRegister& source)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (!source.m->opened && source.open().state != Opened::State::Ok) {
        m->problem = source.problem();
        return false;
    }
    if (!m->begin())
        return false;
    const auto failed = [&](const QString& problem) {
        m->rollback();
        m->problem = problem;
        return false;
    };
    QSqlQuery taken = m->prepared("SELECT COUNT(*) FROM numbers");
    if (!taken.exec() || !taken.next())
        return failed(taken.lastError().text());
    if (taken.value(0).toLongLong() > 0)
        return failed(QStringLiteral("移す先の台帳にはもう番号があります"));
    // Table by table in the order their references need, every column as it is.
    struct Table {
        const char* select;
        const char* insert;
        int columns;
    };
    // Numbers come before documents, and documents before what refers to them, or the foreign keys
    // would refuse the rows. Documents go by id because a correction refers to an earlier one. The
    // third value must equal the number of columns and question marks.
    const Table tables[] = {
        {"SELECT number, state, fingerprint, reason, taken_at FROM numbers ORDER BY number",
         "INSERT INTO numbers (number, state, fingerprint, reason, taken_at) VALUES (?, ?, ?, ?, ?)", 5},
        {"SELECT id, number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, subject, "
         "issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
         "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
         "recorded_at FROM documents ORDER BY id",
         "INSERT INTO documents (id, number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, "
         "subject, issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
         "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
         "recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         29},
        {"SELECT document, pdf, sha256 FROM copies ORDER BY document",
         "INSERT INTO copies (document, pdf, sha256) VALUES (?, ?, ?)", 3},
        {"SELECT document, reason, at FROM cancellations ORDER BY document",
         "INSERT INTO cancellations (document, reason, at) VALUES (?, ?, ?)", 3},
        {"SELECT document, xml, sha256, recorded_at FROM einvoices ORDER BY document",
         "INSERT INTO einvoices (document, xml, sha256, recorded_at) VALUES (?, ?, ?, ?)", 4},
    };
    for (const Table& table : tables) {
        QSqlQuery read = source.m->prepared(table.select);
        if (!read.exec())
            return failed(read.lastError().text());
        // Prepared once per table and run for each row with new values. A NULL, as in replaces, is
        // carried over as NULL.
        QSqlQuery write = m->prepared(table.insert);
        while (read.next()) {
            for (int i = 0; i < table.columns; ++i)
                write.bindValue(i, read.value(i));
            if (!write.exec())
                return failed(write.lastError().text());
        }
    }
    QSqlQuery next = source.m->prepared("SELECT next FROM counter WHERE id = 1");
    if (!next.exec() || !next.next())
        return failed(next.lastError().text());
    QSqlQuery counter = m->prepared("UPDATE counter SET next = ? WHERE id = 1");
    // nextFree() already sees the numbers copied in this transaction. With the source's counter at
    // 31, the highest number 30 and the settings at 28, the counter becomes 31, so the new
    // register goes on where the old one stopped.
    counter.addBindValue(std::max(next.value(0).toLongLong(), m->nextFree()));
    if (!counter.exec())
        return failed(counter.lastError().text());
    // The server's own numbering of records goes on after the ones copied.
    if (m->backend == Backend::Postgres &&
        !m->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('documents', 'id'), "
                                "COALESCE((SELECT MAX(id) FROM documents), 0) + 1, false)")))
        return failed(m->problem);
    if (!m->commit())
        return failed(m->problem);
    return true;
}
