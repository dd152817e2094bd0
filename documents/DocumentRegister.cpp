#include "documents/DocumentRegister.h"

#include "core/CsvRecords.h"
#include "core/Exact.h"
#include "settings/BillStore.h"
#include "settings/IssuerProfile.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <thread>
#include <tuple>

#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The schema's version this program writes; older registers are migrated forward.
constexpr int kSchemaVersion = 4;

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
    // 4: the chain of events (every row written, and every change of a number's state, as it
    // was then, each event's digest covering the one before); the rows already there are chained
    // by the migration, in the order of their numbers.
    {
        "CREATE TABLE events (seq {INT} PRIMARY KEY, kind TEXT NOT NULL, ref {INT} NOT NULL, body TEXT NOT NULL, "
        "digest TEXT NOT NULL)",
        "CREATE INDEX events_ref ON events (kind, ref, seq)",
        // The kind is the title printed; the form says 適格簡易請求書 under it. The document's
        // other fields (honorific, note, お預り, withholding, the number it corrects), as JSON,
        // for a correction to take them over.
        "ALTER TABLE documents ADD COLUMN form TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE documents ADD COLUMN fields TEXT NOT NULL DEFAULT ''",
        // A copy's SHA-256 read off the index, never past its bytes in the table.
        "CREATE INDEX copies_sha256 ON copies (document, sha256)",
        // The issuer every desk prints, for a register on a server.
        "CREATE TABLE issuer (id {INT} PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, registration TEXT NOT NULL, "
        "address TEXT NOT NULL, telephone TEXT NOT NULL, bank TEXT NOT NULL, at TEXT NOT NULL)",
    },
};

// The e-invoices' table kept as the copies are, made with it (the step to version 3).
const std::vector<const char*> kSqliteEInvoiceGuards = {
    "CREATE TRIGGER einvoices_kept_u BEFORE UPDATE ON einvoices BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER einvoices_kept_d BEFORE DELETE ON einvoices BEGIN SELECT RAISE(ABORT, 'kept'); END",
};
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
    "CREATE TRIGGER events_kept_u BEFORE UPDATE ON events BEGIN SELECT RAISE(ABORT, 'kept'); END",
    "CREATE TRIGGER events_kept_d BEFORE DELETE ON events BEGIN SELECT RAISE(ABORT, 'kept'); END",
};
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
    "CREATE TRIGGER events_kept BEFORE UPDATE OR DELETE ON events FOR EACH ROW EXECUTE FUNCTION kalvena_kept()",
};
// The guards of the chain's table, made by the migration that makes it (the others by the first).
constexpr std::size_t kEventGuards[] = {2, 1}; // the last ones of kSqliteGuards, of kPostgresGuards

// Every guard a register of this version has, as the opening check looks for them.
std::vector<const char*> everyGuard(Backend backend)
{
    std::vector<const char*> guards = backend == Backend::Sqlite ? kSqliteGuards : kPostgresGuards;
    for (const char* guard : backend == Backend::Sqlite ? kSqliteEInvoiceGuards : kPostgresEInvoiceGuards)
        guards.push_back(guard);
    return guards;
}

// The name a guard statement makes: the word after CREATE TRIGGER or CREATE FUNCTION.
QString guardName(const char* statement)
{
    const QStringList words = QString::fromLatin1(statement).split(QLatin1Char(' '));
    return words.size() > 2 ? words[2].section(QLatin1Char('('), 0, 0) : QString();
}

// What the chain covers: each kind of row, read as its event's body says it (its key, the
// number it names, then every column). An event's body is the kind and these values as texts,
// joined by U+001F; the row read again later must give the same body as its last event.
// Another kind of row kept with a document is chained by one more entry here and a call of
// Impl::link() where it is written.
struct Link {
    const char* kind;
    const char* select; // the key, the number, every column (aliases other than e and x, the checks' events)
    const char* key;    // the key's column, for one row (= ?) and for the order of all
    const char* what;   // for messages
};
const Link kLinks[] = {
    {"number", "SELECT n.number, n.number, n.state, n.fingerprint, n.reason, n.taken_at FROM numbers n", "n.number",
     "番号"},
    {"document",
     "SELECT d.id, d.number, d.kind, d.issued, d.deal_from, d.deal_to, d.deal_end, d.recipient, d.recipient_folded, "
     "d.subject, d.issuer_name, d.registration, d.standard_label, d.standard_base, d.standard_tax, d.reduced_label, "
     "d.reduced_base, d.reduced_tax, d.exempt, d.total, d.total_yen, d.tax, d.withholding, d.received, d.change_given, "
     "d.fingerprint, d.bill, d.replaces, d.recorded_at, d.form, d.fields, c.sha256 FROM documents d "
     "LEFT JOIN copies c ON c.document = d.id",
     "d.id", "記録"},
    {"cancellation",
     "SELECT k.document, d.number, k.reason, k.at FROM cancellations k LEFT JOIN documents d ON d.id = k.document",
     "k.document", "取消"},
    {"einvoice",
     "SELECT v.document, d.number, v.sha256, v.recorded_at FROM einvoices v LEFT JOIN documents d ON d.id = v.document",
     "v.document", "デジタルインボイスの控え"},
};
// The event that says the user saw what a check found (its body: the findings).
constexpr char kSeen[] = "seen";
// The event that keeps what the opening check found and mended (a guard made again).
constexpr char kFound[] = "found";
constexpr QChar kUnit(0x1f);

QString bodyOf(const Link& link, const QSqlQuery& row)
{
    QString body = QLatin1String(link.kind);
    const int columns = row.record().count();
    // NULL as the empty text on either database (PostgreSQL's driver would read 0).
    for (int i = 0; i < columns; ++i)
        body += kUnit + (row.isNull(i) ? QString() : row.value(i).toString());
    return body;
}

QByteArray digestOf(const QByteArray& previous, const QString& body)
{
    return QCryptographicHash::hash(previous + '\n' + body.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The number an event's body names, for messages (0 when none).
long long numberOfBody(const QString& body)
{
    return body.section(kUnit, 2, 2).toLongLong();
}

QString typed(const char* statement, Backend backend)
{
    QString sql = QString::fromLatin1(statement);
    const bool pg = backend == Backend::Postgres;
    sql.replace(QLatin1String("{ID}"), pg ? QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                          : QLatin1String("INTEGER PRIMARY KEY"));
    sql.replace(QLatin1String("{INT}"), pg ? QLatin1String("BIGINT") : QLatin1String("INTEGER"));
    sql.replace(QLatin1String("{BLOB}"), pg ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
    return sql;
}

QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
QString dateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }
QDate dateOf(const QVariant& value) { return QDate::fromString(value.toString(), Qt::ISODate); }
QDate dateOf(const Invoice::Date& d) { return QDate(d.year, d.month, d.day); }

// Whole yen as a number for the amount searches; beyond 64 bits it is the nearest end.
long long yenOf(const QString& plain)
{
    bool ok = false;
    const long long value = plain.toLongLong(&ok);
    if (ok)
        return value;
    return plain.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                              : std::numeric_limits<long long>::max();
}

// The stored state words and what the user reads.
[[maybe_unused]] constexpr char kReserved[] = "reserved";
[[maybe_unused]] constexpr char kIssued[] = "issued";
constexpr char kUnused[] = "unused";
constexpr char kBefore[] = "before";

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
    static QSet<QString> files;
    return files;
}

std::atomic<int> connectionCount{0};

// The server's password from the desktop's keyring (the Secret Service, through libsecret's
// secret-tool), stored there as: secret-tool store --label=Kalvena service kalvena connection
// '<the connection words>'. Held in memory for the connection only.
std::optional<QString> keyringPassword(const QString& connection)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess lookup;
    lookup.start(tool, {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("kalvena"),
                        QStringLiteral("connection"), connection});
    if (!lookup.waitForFinished(10000)) {
        lookup.kill();
        lookup.waitForFinished(1000);
        return std::nullopt;
    }
    if (lookup.exitStatus() != QProcess::NormalExit || lookup.exitCode() != 0)
        return std::nullopt;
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
// The SHA-256 of a file read in pieces, empty when it cannot be read.
QByteArray fileDigest(const QString& fileName)
{
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

QString copyAside(const QString& fileName)
{
    const QFileInfo current(fileName);
    // Kept aside once: a copy made at an earlier run with the same bytes (and the same log) is
    // the one named again, never a second.
    {
        const QString log = fileName + QStringLiteral("-wal");
        const bool hasLog = QFileInfo::exists(log);
        QByteArray digest, logDigest;
        const QStringList earlier = QDir(current.absolutePath())
                                        .entryList({current.completeBaseName() + QStringLiteral("-*.sqlite")}, QDir::Files);
        for (const QString& name : earlier) {
            const QString aside = current.absolutePath() + QLatin1Char('/') + name;
            const QFileInfo copy(aside);
            if (copy.size() != current.size() || QFileInfo::exists(aside + QStringLiteral("-wal")) != hasLog ||
                (hasLog && QFileInfo(aside + QStringLiteral("-wal")).size() != QFileInfo(log).size()))
                continue;
            if (digest.isEmpty())
                digest = fileDigest(fileName);
            if (hasLog && logDigest.isEmpty())
                logDigest = fileDigest(log);
            if (!digest.isEmpty() && fileDigest(aside) == digest &&
                (!hasLog || fileDigest(aside + QStringLiteral("-wal")) == logDigest))
                return aside;
        }
    }
    // The file with its write-ahead log, which SQLite reads with it: a copy never takes a name
    // beside a log left there, and one whose log cannot be copied is no copy.
    const QString log = fileName + QStringLiteral("-wal");
    return SafeFile::putAside(
        fileName, QStringLiteral(".sqlite"),
        [](const QString& aside) { return QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); },
        [&](const QString& aside) {
            if (!QFile::copy(fileName, aside))
                return false;
            if (QFileInfo::exists(log) && !QFile::copy(log, aside + QStringLiteral("-wal"))) {
                QFile::remove(aside);
                QFile::remove(aside + QStringLiteral("-wal"));
                return false;
            }
            return true;
        });
}

} // namespace

struct DocumentRegister::Impl {
    Backend backend = Backend::Sqlite;
    QString file;       // SQLite
    QString connection; // PostgreSQL
    QString name;       // Qt's name of the connection
    bool opened = false;
    bool damaged = false;
    bool readOnly = false; // SQLite, immutable: nothing written
    QString aside; // the copy of a register found damaged
    QString problem;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    bool fail(const QSqlError& error)
    {
        problem = error.text().trimmed();
        // A full disk and a read-only one in the words the program's other writers use: SQLite
        // says "disk I/O error" or "unable to open database file" for either.
        if (backend == Backend::Sqlite) {
            struct statvfs disk {};
            if (::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &disk) == 0) {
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
            damaged = true;
            opened = false;
            aside = readOnly ? QString() : copyAside(file);
        }
        return false;
    }
    bool fail(const QSqlQuery& query) { return fail(query.lastError()); }

    bool exec(const QString& sql)
    {
        QSqlQuery query(db());
        return query.exec(sql) || fail(query);
    }
    bool begin() { return exec(backend == Backend::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")); }
    bool commit() { return exec(QStringLiteral("COMMIT")); }
    void rollback()
    {
        QSqlQuery query(db());
        query.exec(QStringLiteral("ROLLBACK"));
    }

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
        QSqlQuery query(db());
        if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'"))) {
            fail(query);
            return -1;
        }
        return query.next() ? query.value(0).toInt() : 0;
    }

    bool migrate();
    bool takeOver();
    // The last number this register held as the settings remember it (0: none remembered).
    long long remembered() const
    {
        const QString stored = SettingsStore().read(Key::DaichoSaigo);
        return stored.section(QLatin1Char('\t'), 0, 0) == place() ? stored.section(QLatin1Char('\t'), 1).toLongLong() : 0;
    }
    void remember(long long number) const
    {
        if (number > remembered())
            SettingsStore().save(Key::DaichoSaigo, place() + QLatin1Char('\t') + QString::number(number));
    }
    QString place() const { return backend == Backend::Sqlite ? QFileInfo(file).absoluteFilePath() : connection; }
    // The chain: an event for the row of `link` with this key, appended in the current
    // transaction (which holds the counter's lock, so appends never interleave).
    bool link(const Link& link, const QVariant& key);
    bool link(const char* kind, const QVariant& key);
    bool append(const QString& kind, const QVariant& key, const QString& body);
    bool lockChain() { return exec(QStringLiteral("UPDATE counter SET next = next WHERE id = 1")); }
    bool chainExisting();
    // The records whose per-rate bases were kept tax-included (a bill of tax-included prices)
    // made pre-tax, as every record is now: past the guard, before the chain covers them.
    bool preTaxBases();
    // The opening check: the guards (made again when missing), the chain's recent end, the
    // rows and the events counted; what it finds goes to `findings`.
    bool checkOnOpening();
    bool finishFindings(long long lastSeen);
    bool checkChain(); // the opening check's reading part, in a snapshot
    QStringList guardsMissing();
    // The kept copy of a record, its bytes checked against its SHA-256 and its record against
    // the chain; nullopt (problem) otherwise.
    std::optional<QByteArray> keptCopy(qint64 id);
    // The same for the bytes `select` reads (the bytes, their SHA-256; by the row's key), whose
    // row the chain's `link` covers.
    std::optional<QByteArray> keptBytes(const char* select, const Link& link, qint64 id);
    QStringList findings; // what the opening check found, and a guard's absence not yet seen
    bool blocked = false; // findings the user has not seen: nothing is issued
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
    long long next = 1;
    QSqlQuery counter = prepared("SELECT next FROM counter WHERE id = 1");
    if (counter.exec() && counter.next())
        next = counter.value(0).toLongLong();
    QSqlQuery top = prepared("SELECT MAX(number) FROM numbers");
    if (top.exec() && top.next() && !top.value(0).isNull())
        next = std::max(next, top.value(0).toLongLong() + 1);
    return std::max(next, floor());
}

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

bool DocumentRegister::Impl::migrate()
{
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
        return false;
    if (const int version = schemaVersion(); version < 0 || version >= kSchemaVersion)
        return version >= 0;
    if (!begin())
        return false;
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
    for (int version = from; version < kSchemaVersion; ++version) {
        for (const char* statement : kMigrations[version])
            if (!exec(typed(statement, backend))) {
                rollback();
                return false;
            }
        const std::vector<const char*>& guards = backend == Backend::Sqlite ? kSqliteGuards : kPostgresGuards;
        const std::size_t eventGuards = kEventGuards[backend == Backend::Sqlite ? 0 : 1];
        if (version == 0) {
            for (std::size_t i = 0; i + eventGuards < guards.size(); ++i)
                if (!exec(QString::fromLatin1(guards[i]))) {
                    rollback();
                    return false;
                }
            if (!takeOver()) {
                rollback();
                return false;
            }
        }
        if (version == 2)
            for (const char* guard : backend == Backend::Sqlite ? kSqliteEInvoiceGuards : kPostgresEInvoiceGuards)
                if (!exec(QString::fromLatin1(guard))) {
                    rollback();
                    return false;
                }
        if (version == 3) {
            for (std::size_t i = guards.size() - eventGuards; i < guards.size(); ++i)
                if (!exec(QString::fromLatin1(guards[i]))) {
                    rollback();
                    return false;
                }
            if (!preTaxBases() || !chainExisting()) {
                rollback();
                return false;
            }
        }
    }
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

bool DocumentRegister::Impl::append(const QString& kind, const QVariant& key, const QString& body)
{
    QSqlQuery last = prepared("SELECT seq, digest FROM events ORDER BY seq DESC LIMIT 1");
    if (!last.exec())
        return fail(last);
    long long seq = 1;
    QByteArray previous;
    if (last.next()) {
        seq = last.value(0).toLongLong() + 1;
        previous = last.value(1).toString().toLatin1();
    }
    last.finish();
    QSqlQuery insert = prepared("INSERT INTO events (seq, kind, ref, body, digest) VALUES (?, ?, ?, ?, ?)");
    insert.addBindValue(seq);
    insert.addBindValue(kind);
    insert.addBindValue(key);
    insert.addBindValue(body);
    insert.addBindValue(QString::fromLatin1(digestOf(previous, body)));
    return insert.exec() || fail(insert);
}

bool DocumentRegister::Impl::link(const Link& l, const QVariant& key)
{
    QSqlQuery row(db());
    row.setForwardOnly(true);
    if (!row.prepare(QString::fromLatin1(l.select) + QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(l.key))))
        return fail(row);
    row.addBindValue(key);
    if (!row.exec())
        return fail(row);
    if (!row.next()) {
        problem = QStringLiteral("連鎖に加える%1がありません").arg(QString::fromUtf8(l.what));
        return false;
    }
    const QString body = bodyOf(l, row);
    row.finish();
    return append(QLatin1String(l.kind), key, body);
}

bool DocumentRegister::Impl::link(const char* kind, const QVariant& key)
{
    for (const Link& l : kLinks)
        if (qstrcmp(l.kind, kind) == 0)
            return link(l, key);
    return false;
}

bool DocumentRegister::Impl::preTaxBases()
{
    QSqlQuery rows = prepared("SELECT id, standard_base, standard_tax, reduced_base, reduced_tax, exempt, total FROM documents");
    if (!rows.exec())
        return fail(rows);
    struct Change {
        qlonglong id;
        QString standard, reduced;
    };
    std::vector<Change> changes;
    while (rows.next()) {
        const auto yen = [&](int i) {
            const auto value = NumberText::readDecimal(rows.value(i).toString().toStdString());
            return value && value->exponent >= 0 ? std::optional(Exact::toInteger(*value)) : std::nullopt;
        };
        const auto sb = yen(1), st = yen(2), rb = yen(3), rt = yen(4), ex = yen(5), total = yen(6);
        if (!sb || !st || !rb || !rt || !ex || !total)
            continue;
        // Bases that sum to the total with the tax beside them were tax-included.
        if (*sb + *rb + *ex == *total && (*st != 0 || *rt != 0))
            changes.push_back({rows.value(0).toLongLong(),
                               QString::fromStdString(Exact::toDecimal(mpz_class(*sb - *st)).plain()),
                               QString::fromStdString(Exact::toDecimal(mpz_class(*rb - *rt)).plain())});
    }
    rows.finish();
    if (changes.empty())
        return true;
    const bool sqlite = backend == Backend::Sqlite;
    if (!exec(sqlite ? QStringLiteral("DROP TRIGGER documents_kept_u")
                     : QStringLiteral("ALTER TABLE documents DISABLE TRIGGER documents_kept")))
        return false;
    for (const Change& change : changes) {
        QSqlQuery update = prepared("UPDATE documents SET standard_base = ?, reduced_base = ? WHERE id = ?");
        update.addBindValue(change.standard);
        update.addBindValue(change.reduced);
        update.addBindValue(change.id);
        if (!update.exec())
            return fail(update);
    }
    return exec(sqlite ? QString::fromLatin1(kSqliteGuards[0])
                       : QStringLiteral("ALTER TABLE documents ENABLE TRIGGER documents_kept"));
}

bool DocumentRegister::Impl::chainExisting()
{
    // Each number, then the records that bear it; then any record without one, and the
    // cancellations in the order they were made.
    std::vector<std::pair<const char*, qlonglong>> order;
    QSqlQuery numbers = prepared("SELECT number FROM numbers ORDER BY number");
    if (!numbers.exec())
        return fail(numbers);
    std::vector<qlonglong> numberList;
    while (numbers.next())
        numberList.push_back(numbers.value(0).toLongLong());
    numbers.finish();
    QSqlQuery documents = prepared("SELECT d.number, d.id FROM documents d ORDER BY d.id");
    if (!documents.exec())
        return fail(documents);
    std::multimap<qlonglong, qlonglong> byNumber;
    while (documents.next())
        byNumber.emplace(documents.value(0).toLongLong(), documents.value(1).toLongLong());
    documents.finish();
    for (qlonglong number : numberList) {
        order.emplace_back("number", number);
        const auto [from, to] = byNumber.equal_range(number);
        for (auto it = from; it != to; ++it)
            order.emplace_back("document", it->second);
        byNumber.erase(from, to);
    }
    for (const auto& [number, id] : byNumber)
        order.emplace_back("document", id);
    QSqlQuery cancellations = prepared("SELECT document FROM cancellations ORDER BY at, document");
    if (!cancellations.exec())
        return fail(cancellations);
    while (cancellations.next())
        order.emplace_back("cancellation", cancellations.value(0).toLongLong());
    cancellations.finish();
    for (const auto& [kind, key] : order)
        if (!link(kind, key))
            return false;
    return true;
}

QStringList DocumentRegister::Impl::guardsMissing()
{
    QSet<QString> present;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.exec(backend == Backend::Sqlite ? QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'trigger'")
                                           : QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal "
                                                            "UNION SELECT proname FROM pg_proc WHERE proname LIKE 'kalvena%'"))) {
        fail(q);
        return {};
    }
    while (q.next())
        present.insert(q.value(0).toString());
    QStringList missing;
    for (const char* guard : everyGuard(backend))
        if (const QString name = guardName(guard); !present.contains(name))
            missing << name;
    return missing;
}

bool DocumentRegister::Impl::checkOnOpening()
{
    findings.clear();
    // The guards: one that is gone is made again, and its absence kept in the chain, so that it
    // is told until the user has seen it, in this program or another.
    if (const QStringList missing = guardsMissing(); !missing.isEmpty() && readOnly) {
        findings << QStringLiteral("記録を守るトリガーが消されています（%1）").arg(missing.join(QStringLiteral("、")));
    } else if (!missing.isEmpty()) {
        const std::vector<const char*> guards = everyGuard(backend);
        if (!begin())
            return false;
        bool made = lockChain();
        for (const char* guard : guards) {
            if (!made || !missing.contains(guardName(guard)))
                continue;
            QString statement = QString::fromLatin1(guard);
            statement.replace(QLatin1String("CREATE FUNCTION"), QLatin1String("CREATE OR REPLACE FUNCTION"));
            made = exec(statement);
        }
        made = made && append(QLatin1String(kFound), 0,
                              QLatin1String(kFound) + kUnit + now() + kUnit +
                                  QStringLiteral("記録を守るトリガーが消されていました（%1）。作り直しました。")
                                      .arg(missing.join(QStringLiteral("、"))));
        if (!made || !commit()) {
            rollback();
            return false;
        }
    }
    // The rest in one snapshot, while other programs may be issuing: a row and its event are
    // read as one commit left them.
    if (!exec(backend == Backend::Sqlite ? QStringLiteral("BEGIN")
                                         : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return false;
    const bool read = checkChain();
    rollback();
    return read;
}

bool DocumentRegister::Impl::checkChain()
{
    const auto numberName = [](long long number) { return QString::fromStdString(Invoice::numberText(number)); };
    // What was found and mended since the user last saw the findings.
    QSqlQuery seen = prepared("SELECT MAX(seq) FROM events WHERE kind = 'seen'");
    if (!seen.exec() || !seen.next())
        return fail(seen);
    const long long lastSeen = seen.value(0).isNull() ? 0 : seen.value(0).toLongLong();
    seen.finish();
    QSqlQuery found = prepared("SELECT body FROM events WHERE kind = 'found' AND seq > ? ORDER BY seq");
    found.addBindValue(lastSeen);
    if (!found.exec())
        return fail(found);
    while (found.next())
        findings << found.value(0).toString().section(kUnit, 2);
    found.finish();

    // The chain's recent end: its links, and the rows its last events name as they are now.
    constexpr long long kRecent = 64;
    QSqlQuery top = prepared("SELECT MAX(seq), COUNT(*) FROM events");
    if (!top.exec() || !top.next())
        return fail(top);
    const long long last = top.value(0).toLongLong(), events = top.value(1).toLongLong();
    top.finish();
    if (events != last)
        findings << QStringLiteral("連鎖から %1 件の出来事が消されています").arg(last - events);
    QSqlQuery recent = prepared("SELECT seq, kind, ref, body, digest FROM events WHERE seq >= ? ORDER BY seq");
    recent.addBindValue(std::max(0LL, last - kRecent));
    if (!recent.exec())
        return fail(recent);
    QByteArray previous;
    long long expected = -1;
    struct Event {
        QString kind;
        QVariant ref;
        QString body;
        long long seq;
    };
    std::vector<Event> ends;
    while (recent.next()) {
        const long long seq = recent.value(0).toLongLong();
        const QString body = recent.value(3).toString();
        const QByteArray digest = recent.value(4).toString().toLatin1();
        if (expected >= 0 && (seq != expected || digestOf(previous, body) != digest))
            findings << QStringLiteral("%1 の所で連鎖が切れています").arg(numberName(numberOfBody(body)));
        if (expected < 0 && seq == 1 && digestOf({}, body) != digest)
            findings << QStringLiteral("%1 の所で連鎖が切れています").arg(numberName(numberOfBody(body)));
        previous = digest;
        expected = seq + 1;
        ends.push_back({recent.value(1).toString(), recent.value(2), body, seq});
    }
    recent.finish();
    for (const Event& event : ends) {
        const Link* l = nullptr;
        for (const Link& candidate : kLinks)
            if (event.kind == QLatin1String(candidate.kind))
                l = &candidate;
        if (!l)
            continue;
        QSqlQuery later = prepared("SELECT MAX(seq) FROM events WHERE kind = ? AND ref = ?");
        later.addBindValue(event.kind);
        later.addBindValue(event.ref);
        if (!later.exec() || !later.next())
            return fail(later);
        if (later.value(0).toLongLong() != event.seq)
            continue;
        later.finish();
        QSqlQuery row(db());
        row.setForwardOnly(true);
        row.prepare(QString::fromLatin1(l->select) + QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(l->key)));
        row.addBindValue(event.ref);
        if (!row.exec())
            return fail(row);
        if (!row.next())
            findings << QStringLiteral("%1 の%2が消されています").arg(numberName(numberOfBody(event.body)), QString::fromUtf8(l->what));
        else if (bodyOf(*l, row) != event.body)
            findings << QStringLiteral("%1 の%2が書き換えられています").arg(numberName(numberOfBody(event.body)), QString::fromUtf8(l->what));
    }
    // Every row against the events: counted, and named when the counts differ.
    for (const Link& l : kLinks) {
        const QString table = QString::fromLatin1(l.select).section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 1);
        QSqlQuery counts(db());
        counts.setForwardOnly(true);
        counts.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM %1), (SELECT COUNT(DISTINCT ref) FROM events WHERE kind = ?)")
                           .arg(table));
        counts.addBindValue(QLatin1String(l.kind));
        if (!counts.exec() || !counts.next())
            return fail(counts);
        if (counts.value(0).toLongLong() == counts.value(1).toLongLong())
            continue;
        counts.finish();
        // Rows no event names: written past the program.
        QSqlQuery added(db());
        added.setForwardOnly(true);
        added.prepare(QString::fromLatin1(l.select) +
                      QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM events e WHERE e.kind = ? AND e.ref = %1) ORDER BY %1 LIMIT 20")
                          .arg(QLatin1String(l.key)));
        added.addBindValue(QLatin1String(l.kind));
        if (!added.exec())
            return fail(added);
        while (added.next())
            findings << QStringLiteral("%1 の%2は連鎖にありません（プログラムの外で書き加えられています）")
                            .arg(numberName(added.value(1).toLongLong()), QString::fromUtf8(l.what));
        added.finish();
        // Events whose row is gone.
        QSqlQuery gone(db());
        gone.setForwardOnly(true);
        gone.prepare(QStringLiteral("SELECT e.body FROM events e WHERE e.kind = ? AND e.seq = "
                                    "(SELECT MAX(x.seq) FROM events x WHERE x.kind = e.kind AND x.ref = e.ref) "
                                    "AND NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = e.ref) ORDER BY e.seq LIMIT 20")
                         .arg(table, QLatin1String(l.key)));
        gone.addBindValue(QLatin1String(l.kind));
        if (!gone.exec())
            return fail(gone);
        while (gone.next())
            findings << QStringLiteral("%1 の%2が消されています")
                            .arg(numberName(numberOfBody(gone.value(0).toString())), QString::fromUtf8(l.what));
    }
    return finishFindings(lastSeen);
}

bool DocumentRegister::Impl::finishFindings(long long lastSeen)
{
    findings.removeDuplicates();
    // Seen already: the last seen event names every one of them.
    blocked = false;
    if (!findings.isEmpty()) {
        QStringList acknowledged;
        if (lastSeen > 0) {
            QSqlQuery body = prepared("SELECT body FROM events WHERE seq = ?");
            body.addBindValue(lastSeen);
            if (body.exec() && body.next())
                acknowledged = body.value(0).toString().split(kUnit).mid(2);
        }
        for (const QString& finding : std::as_const(findings))
            if (!acknowledged.contains(finding))
                blocked = true;
    }
    return true;
}

std::optional<QByteArray> DocumentRegister::Impl::keptCopy(qint64 id)
{
    return keptBytes("SELECT pdf, sha256 FROM copies WHERE document = ?", kLinks[1], id);
}

std::optional<QByteArray> DocumentRegister::Impl::keptBytes(const char* select, const Link& link, qint64 id)
{
    QSqlQuery q = prepared(select);
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        fail(q);
        if (problem.isEmpty())
            problem = QStringLiteral("控えがありません");
        return std::nullopt;
    }
    const QByteArray bytes = q.value(0).toByteArray();
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != q.value(1).toString()) {
        problem = QStringLiteral("控えが記録した時のものと違います（SHA-256 が合いません）");
        return std::nullopt;
    }
    q.finish();
    // The row with its copy's SHA-256 as the chain says it was written: a copy moved here
    // from another record, with its digest, is not this record's.
    QSqlQuery event = prepared("SELECT body FROM events WHERE kind = ? AND ref = ? ORDER BY seq DESC LIMIT 1");
    event.addBindValue(QString::fromLatin1(link.kind));
    event.addBindValue(id);
    if (!event.exec())
        return fail(event), std::nullopt;
    const QString written = event.next() ? event.value(0).toString() : QString();
    event.finish();
    QSqlQuery row(db());
    row.setForwardOnly(true);
    row.prepare(QString::fromLatin1(link.select) + QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(link.key)));
    row.addBindValue(id);
    if (!row.exec() || !row.next())
        return fail(row), std::nullopt;
    if (written.isEmpty() || bodyOf(link, row) != written) {
        problem = written.isEmpty() ? QStringLiteral("この記録は改ざんを検出する連鎖にありません")
                                    : QStringLiteral("記録か控えが発行した時のものと違います（連鎖と合いません）");
        return std::nullopt;
    }
    return bytes;
}

DocumentRegister::DocumentRegister() : m(std::make_unique<Impl>())
{
    const QString server = SettingsStore().read(Key::DaichoSetsuzoku).trimmed();
    if (server.isEmpty()) {
        m->file = standardFileName();
    } else {
        m->backend = Backend::Postgres;
        m->connection = server;
    }
}

DocumentRegister::DocumentRegister(const QString& sqliteFile) : m(std::make_unique<Impl>()) { m->file = sqliteFile; }

DocumentRegister::DocumentRegister(const ReadOnly& file) : m(std::make_unique<Impl>())
{
    m->file = file.file;
    m->readOnly = true;
}

bool DocumentRegister::backup(const QString& file)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (m->backend != Backend::Sqlite) {
        m->problem = QStringLiteral("サーバーの台帳の写しはサーバーで作ってください（pg_dump）");
        return false;
    }
    const QFileInfo target(file);
    if (target.exists()) {
        m->problem = QStringLiteral("「%1」はもうあります").arg(file);
        return false;
    }
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    QFile::remove(partial);
    QSqlQuery vacuum(m->db());
    if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
        m->fail(vacuum);
        return false;
    }
    vacuum.addBindValue(partial);
    if (!vacuum.exec()) {
        m->fail(vacuum);
        QFile::remove(partial);
        return false;
    }
    vacuum.finish();
    // On disk before it takes its name.
    if (QFile written(partial); !written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0) {
        m->problem = QStringLiteral("写しをディスクに書けません");
        QFile::remove(partial);
        return false;
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        m->problem = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        return false;
    }
    return true;
}

DocumentRegister::DocumentRegister(const Postgres& server) : m(std::make_unique<Impl>())
{
    m->backend = Backend::Postgres;
    m->connection = server.connection;
}

DocumentRegister::~DocumentRegister()
{
    if (m->name.isEmpty())
        return;
    {
        QSqlDatabase db = m->db();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m->name);
}

QString DocumentRegister::standardFileName()
{
    return QFileInfo(BillStore::standardFileName()).absolutePath() + QStringLiteral("/hakkozumi.sqlite");
}

QString DocumentRegister::where() const
{
    return m->backend == Backend::Sqlite ? m->file : QStringLiteral("PostgreSQL（%1）").arg(withoutSecrets(m->connection));
}

QString DocumentRegister::withoutSecrets(const QString& connection)
{
    QStringList words;
    for (const QString& pair : connection.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << (pair.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0
                      ? pair.section(QLatin1Char('='), 0, 0) + QStringLiteral("=********")
                      : pair);
    return words.join(QLatin1Char(' '));
}

bool DocumentRegister::isOpen() const { return m->opened; }
QString DocumentRegister::problem() const { return m->problem; }

DocumentRegister::Opened DocumentRegister::open()
{
    if (m->opened)
        return {Opened::State::Ok, {}, {}, m->findings};
    if (m->damaged)
        return {Opened::State::Damaged, m->aside, m->problem};
    const bool sqlite = m->backend == Backend::Sqlite;
    // A password in the settings would be kept in the clear: refused, never used.
    if (!sqlite)
        for (const QString& pair : m->connection.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed().toLower();
                key == QLatin1String("password")) {
                m->problem = QStringLiteral("接続の設定にパスワードは書けません（~/.pgpass に書いてください）");
                return {Opened::State::Failed, {}, m->problem};
            }
    if (m->name.isEmpty()) {
        m->name = QStringLiteral("kalvena-register-%1").arg(connectionCount++);
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m->name);
        if (sqlite && m->readOnly) {
            // Immutable: SQLite reads the file as it is, with no lock, no -shm and no -wal.
            QUrl uri = QUrl::fromLocalFile(QFileInfo(m->file).absoluteFilePath());
            uri.setQuery(QStringLiteral("mode=ro&immutable=1"));
            db.setDatabaseName(QString::fromUtf8(uri.toEncoded()));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else if (sqlite) {
            db.setDatabaseName(m->file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        } else {
            // libpq's own words: host, port, dbname, user go to their fields, the rest as they
            // are. A password is never taken from the settings: libpq reads ~/.pgpass.
            QStringList rest;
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
    if (!db.isValid()) {
        m->problem = QStringLiteral("データベースのドライバーがありません（%1）")
                         .arg(sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql"));
        return {Opened::State::Failed, {}, m->problem};
    }
    if (sqlite) {
        const QFileInfo info(m->file);
        if (info.exists() && !info.isFile()) {
            m->problem = QStringLiteral("通常のファイルではありません");
            return {Opened::State::Failed, {}, m->problem};
        }
        if (m->readOnly && !info.isFile()) {
            m->problem = QStringLiteral("台帳のファイルがありません");
            return {Opened::State::Failed, {}, m->problem};
        }
        if (m->readOnly && QFileInfo::exists(m->file + QStringLiteral("-wal")) &&
            QFileInfo(m->file + QStringLiteral("-wal")).size() > 0) {
            // Its last records may be in the log, which an immutable reading leaves out.
            m->problem = QStringLiteral("台帳の -wal ファイルがあり、書き換えずには全部を読めません"
                                        "（台帳の写しは kalvena --register --backup で作ってください）");
            return {Opened::State::Failed, {}, m->problem};
        }
        if (!m->readOnly && !QDir().mkpath(info.absolutePath())) {
            m->problem = QStringLiteral("フォルダーを作れません");
            return {Opened::State::Failed, {}, m->problem};
        }
        // A register that was here is never taken for a new one: missing or empty, it is told
        // and nothing is made in its place.
        if (const long long last = m->remembered(); !m->readOnly && last > 0 && (!info.exists() || info.size() == 0)) {
            m->damaged = true;
            m->problem = (info.exists() ? QStringLiteral("台帳のファイルが空です")
                                        : QStringLiteral("台帳のファイルがありません")) +
                         QStringLiteral("（このパソコンで最後に取った番号は %1 です。台帳を元に戻してください）")
                             .arg(QString::fromStdString(Invoice::numberText(last)));
            m->aside = info.exists() ? copyAside(m->file) : QString();
            return {Opened::State::Damaged, m->aside, m->problem};
        }
    }
    bool connected = db.open();
    if (!connected && !sqlite) {
        // Not in ~/.pgpass: the desktop's keyring, when it has one for this connection.
        const QSqlError refused = db.lastError();
        if (const std::optional<QString> password = keyringPassword(m->connection)) {
            db.setPassword(*password);
            connected = db.open();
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
        const QString canonical = QFileInfo(m->file).canonicalFilePath();
        if (!checkedFiles().contains(canonical)) {
            QSqlQuery check(db);
            QString verdict;
            bool damaged = false;
            // The records' tables and their indexes; the copies are checked against their
            // SHA-256 whenever one is read, and a damaged page met later stops the register
            // as this does.
            QStringList lines;
            bool ran = check.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
            QStringList present;
            while (ran && check.next())
                present << check.value(0).toString();
            for (const char* table : {"meta", "counter", "numbers", "documents", "cancellations", "einvoices"}) {
                if (!ran || !present.contains(QLatin1String(table)))
                    continue;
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
                    m->fail(check);
                    db.close();
                    return {Opened::State::Failed, {}, m->problem};
                }
            } else {
                damaged = !lines.isEmpty();
                verdict = lines.join(QLatin1Char('\n'));
            }
            if (damaged) {
                check = QSqlQuery();
                db.close();
                m->damaged = true;
                m->problem = verdict.trimmed();
                m->aside = m->readOnly ? QString() : copyAside(m->file);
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
                if (query.lastError().nativeErrorCode() != QLatin1String("5") || QDateTime::currentMSecsSinceEpoch() > until)
                    return m->fail(query);
                QThread::msleep(2);
            }
        };
        for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL",
                                   "PRAGMA cache_size = -32768"})
            if ((!m->readOnly || QByteArray(pragma).contains("cache_size")) && !execWaiting(QString::fromLatin1(pragma))) {
                db.close();
                return {Opened::State::Failed, {}, m->problem};
            }
    }
    // The server's notices (a table that is there already) are not the user's business.
    if (!sqlite && !m->exec(QStringLiteral("SET client_min_messages = warning"))) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    if (m->readOnly) {
        // Read as it is: a register of another version is not migrated here.
        if (const int version = m->schemaVersion(); version != kSchemaVersion) {
            m->problem = version < 0 ? m->problem
                                     : QStringLiteral("別のバージョンの Kalvena の台帳です（読むだけでは移行できません）");
            db.close();
            return {Opened::State::Failed, {}, m->problem};
        }
    } else if (!m->migrate()) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    if (m->schemaVersion() > kSchemaVersion) {
        // A newer program's register: read it, but this program does not know its rules.
        m->problem = QStringLiteral("新しいバージョンの Kalvena の台帳です");
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    if (!m->checkOnOpening()) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    // Shorter than it was: an older copy, or its write-ahead log lost with the last records.
    {
        QSqlQuery top = m->prepared("SELECT MAX(number) FROM numbers");
        if (!top.exec() || !top.next()) {
            m->fail(top);
            db.close();
            return {Opened::State::Failed, {}, m->problem};
        }
        const long long held = top.value(0).toLongLong();
        top.finish();
        if (const long long last = m->remembered(); held < last) {
            m->problem = QStringLiteral("台帳の最後の番号は %1 ですが、このパソコンで最後に取った番号は %2 です"
                                        "（古い写しか、-wal ファイルが消えて最後の記録が失われた恐れがあります。"
                                        "台帳を元に戻してください）")
                             .arg(QString::fromStdString(Invoice::numberText(held)),
                                  QString::fromStdString(Invoice::numberText(last)));
            db.close();
            m->damaged = true;
            m->aside = sqlite && !m->readOnly ? copyAside(m->file) : QString();
            return {Opened::State::Damaged, m->aside, m->problem};
        }
        if (!m->readOnly)
            m->remember(held);
    }
    m->opened = true;
    return {Opened::State::Ok, {}, {}, m->findings};
}

bool DocumentRegister::shared() const { return m->backend == Backend::Postgres; }

std::optional<Invoice::Issuer> DocumentRegister::sharedIssuer(const Invoice::Issuer& local)
{
    if (!shared() || (!m->opened && open().state != Opened::State::Ok))
        return std::nullopt;
    QSqlQuery q = m->prepared("SELECT name, registration, address, telephone, bank FROM issuer WHERE id = 1");
    if (!q.exec()) {
        m->fail(q);
        return std::nullopt;
    }
    if (q.next())
        return Invoice::Issuer{q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                               q.value(2).toString().toStdString(), q.value(3).toString().toStdString(),
                               q.value(4).toString().toStdString()};
    q.finish();
    // None yet: the first desk's, as every desk will print it.
    if (local.name.empty() || !setSharedIssuer(local))
        return std::nullopt;
    return local;
}

bool DocumentRegister::setSharedIssuer(const Invoice::Issuer& issuer)
{
    if (!shared() || (!m->opened && open().state != Opened::State::Ok))
        return false;
    QSqlQuery q = m->prepared("INSERT INTO issuer (id, name, registration, address, telephone, bank, at) "
                              "VALUES (1, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name, "
                              "registration = EXCLUDED.registration, address = EXCLUDED.address, "
                              "telephone = EXCLUDED.telephone, bank = EXCLUDED.bank, at = EXCLUDED.at");
    for (const std::string* value : {&issuer.name, &issuer.registration, &issuer.address, &issuer.telephone, &issuer.bankAccount})
        q.addBindValue(QString::fromStdString(*value));
    q.addBindValue(now());
    return q.exec() || m->fail(q);
}

QStringList DocumentRegister::findings() const { return m->findings; }
bool DocumentRegister::unseen() const { return m->blocked; }

bool DocumentRegister::acknowledge()
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (m->findings.isEmpty())
        return true;
    if (!m->begin())
        return false;
    if (!m->lockChain() ||
        !m->append(QLatin1String(kSeen), 0,
                   QLatin1String(kSeen) + kUnit + now() + kUnit + m->findings.join(kUnit)) ||
        !m->commit()) {
        m->rollback();
        return false;
    }
    m->blocked = false;
    return true;
}

DocumentRegister::Verified DocumentRegister::verify()
{
    Verified v;
    if (!m->opened && open().state != Opened::State::Ok)
        return v;
    v.findings = m->findings;
    const auto numberName = [](long long number) { return QString::fromStdString(Invoice::numberText(number)); };
    // One snapshot of the whole register, while others may be issuing.
    if (!m->exec(m->backend == Backend::Sqlite ? QStringLiteral("BEGIN")
                                               : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return v;
    const auto failed = [&](const QSqlQuery& q) {
        m->fail(q);
        m->rollback();
        return Verified{};
    };
    // The chain, link by link; the last body of each row it names.
    std::map<std::pair<int, qlonglong>, std::pair<QByteArray, long long>> last; // (link, key) → body's hash, number
    {
        QSqlQuery events = m->prepared("SELECT seq, kind, ref, body, digest FROM events ORDER BY seq");
        if (!events.exec())
            return failed(events);
        QByteArray previous;
        long long expected = 1;
        while (events.next()) {
            ++v.events;
            const long long seq = events.value(0).toLongLong();
            const QString kind = events.value(1).toString();
            const QString body = events.value(3).toString();
            const QByteArray digest = events.value(4).toString().toLatin1();
            const long long number = numberOfBody(body);
            if (seq != expected)
                v.findings << QStringLiteral("連鎖の %1 番目から %2 番目までの出来事が消されています（%3 の前）")
                                  .arg(expected).arg(seq - 1).arg(numberName(number));
            if (digestOf(seq == expected ? previous : QByteArray(), body) != digest && seq == expected)
                v.findings << QStringLiteral("%1 の所で連鎖が切れています（連鎖の %2 番目が書き換えられています）")
                                  .arg(numberName(number)).arg(seq);
            previous = digest;
            v.lastDigest = QString::fromLatin1(digest);
            expected = seq + 1;
            for (int i = 0; i < int(std::size(kLinks)); ++i)
                if (kind == QLatin1String(kLinks[i].kind))
                    last[{i, events.value(2).toLongLong()}] = {
                        QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256), number};
        }
    }
    // Every row as its last event says it.
    for (int i = 0; i < int(std::size(kLinks)); ++i) {
        const Link& l = kLinks[i];
        QSqlQuery rows = m->prepared(
            (QString::fromLatin1(l.select) + QStringLiteral(" ORDER BY %1").arg(QLatin1String(l.key))).toLatin1().constData());
        if (!rows.exec())
            return failed(rows);
        while (rows.next()) {
            const qlonglong key = rows.value(0).toLongLong();
            const long long number = rows.value(1).toLongLong();
            const auto it = last.find({i, key});
            if (it == last.end()) {
                v.findings << QStringLiteral("%1 の%2は連鎖にありません（プログラムの外で書き加えられています）")
                                  .arg(numberName(number), QString::fromUtf8(l.what));
                continue;
            }
            if (QCryptographicHash::hash(bodyOf(l, rows).toUtf8(), QCryptographicHash::Sha256) != it->second.first)
                v.findings << QStringLiteral("%1 の%2が書き換えられています").arg(numberName(number), QString::fromUtf8(l.what));
            last.erase(it);
        }
    }
    for (const auto& [at, written] : last)
        v.findings << QStringLiteral("%1 の%2が消されています").arg(numberName(written.second), QString::fromUtf8(kLinks[at.first].what));
    // Every copy (the PDF, and the e-invoice where one is kept) against its SHA-256: read here,
    // hashed a batch at a time on every core.
    QSet<long long> recorded;
    for (const auto& source : {std::pair{"SELECT d.number, c.pdf, c.sha256 FROM copies c LEFT JOIN documents d "
                                                 "ON d.id = c.document ORDER BY c.document",
                                                 "控え"},
                                       std::pair{"SELECT d.number, e.xml, e.sha256 FROM einvoices e LEFT JOIN documents d "
                                                 "ON d.id = e.document ORDER BY e.document",
                                                 "デジタルインボイスの控え"}}) {
        const char* what = source.second;
        QSqlQuery copies = m->prepared(source.first);
        if (!copies.exec())
            return failed(copies);
        struct Copy {
            long long number;
            QByteArray bytes, sha256;
            bool matches = false;
        };
        std::vector<Copy> batch;
        const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        const auto check = [&] {
            std::vector<std::thread> threads;
            for (unsigned w = 0; w < workers; ++w)
                threads.emplace_back([&batch, w, workers] {
                    for (std::size_t i = w; i < batch.size(); i += workers)
                        batch[i].matches = QCryptographicHash::hash(batch[i].bytes, QCryptographicHash::Sha256).toHex() ==
                                           batch[i].sha256;
                });
            for (std::thread& t : threads)
                t.join();
            for (const Copy& copy : batch)
                if (!copy.matches)
                    v.findings << QStringLiteral("%1 の%2が変えられています（SHA-256 が合いません）")
                                      .arg(numberName(copy.number), QString::fromUtf8(what));
            batch.clear();
        };
        while (copies.next()) {
            ++v.copies;
            batch.push_back({copies.value(0).toLongLong(), copies.value(1).toByteArray(), copies.value(2).toString().toLatin1()});
            if (batch.size() == 512)
                check();
        }
        check();
    }
    {
        QSqlQuery documents = m->prepared("SELECT d.number, (SELECT COUNT(*) FROM copies c WHERE c.document = d.id) "
                                          "FROM documents d ORDER BY d.id");
        if (!documents.exec())
            return failed(documents);
        while (documents.next()) {
            ++v.records;
            recorded.insert(documents.value(0).toLongLong());
            if (documents.value(1).toLongLong() == 0)
                v.findings << QStringLiteral("%1 の控えがありません").arg(numberName(documents.value(0).toLongLong()));
        }
    }
    // Every number from the first to the last, and each record with its number.
    {
        QSqlQuery numbers = m->prepared("SELECT number, state FROM numbers ORDER BY number");
        if (!numbers.exec())
            return failed(numbers);
        std::optional<long long> previous;
        QSet<long long> numbered;
        while (numbers.next()) {
            ++v.numbers;
            const long long number = numbers.value(0).toLongLong();
            const QString state = numbers.value(1).toString();
            numbered.insert(number);
            if (previous && number > *previous + 1)
                v.findings << (number == *previous + 2
                                   ? QStringLiteral("番号 %1 がありません（台帳から消されています）").arg(numberName(*previous + 1))
                                   : QStringLiteral("番号 %1〜%2 がありません（台帳から消されています）")
                                         .arg(numberName(*previous + 1), numberName(number - 1)));
            previous = number;
            if (state == QLatin1String(kIssued) && !recorded.contains(number))
                v.findings << QStringLiteral("%1 は発行済みですが、記録がありません").arg(numberName(number));
        }
        for (long long number : std::as_const(recorded))
            if (!numbered.contains(number))
                v.findings << QStringLiteral("%1 の記録に番号がありません（番号を取らずに書き加えられています）").arg(numberName(number));
    }
    m->rollback();
    v.findings.removeDuplicates();
    v.ok = true;
    return v;
}

long long DocumentRegister::numberFor(const QString& fingerprint)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return m->floor();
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

std::optional<long long> DocumentRegister::issuedAs(const QString& fingerprint)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery same = m->prepared(
        "SELECT d.number FROM documents d WHERE d.fingerprint = ? "
        "AND NOT EXISTS (SELECT 1 FROM cancellations k WHERE k.document = d.id) ORDER BY d.id DESC LIMIT 1");
    same.addBindValue(fingerprint);
    if (same.exec() && same.next())
        return same.value(0).toLongLong();
    return std::nullopt;
}

std::optional<qint64> DocumentRegister::recordOf(long long number)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery q = m->prepared("SELECT id FROM documents WHERE number = ?");
    q.addBindValue(number);
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    return std::nullopt;
}

DocumentRegister::Taken DocumentRegister::take(const QString& fingerprint, bool fresh)
{
    Taken taken;
    if (!m->opened && open().state != Opened::State::Ok)
        return taken;
    if (!m->begin())
        return taken;
    if (m->blocked) {
        m->rollback();
        m->problem = QStringLiteral("台帳の検査で見つかったことを、発行済み書類の画面でまだ確認していません");
        return taken;
    }
    const auto failed = [&](const QSqlQuery& query) {
        m->fail(query);
        m->rollback();
        return Taken{};
    };
    // The lock on the counter first: every program taking a number waits here for the one
    // before it.
    QSqlQuery lock = m->prepared("UPDATE counter SET next = next WHERE id = 1");
    if (!lock.exec())
        return failed(lock);
    QSqlQuery same = m->prepared(
        "SELECT d.id, d.number FROM documents d WHERE d.fingerprint = ? "
        "AND NOT EXISTS (SELECT 1 FROM cancellations k WHERE k.document = d.id) ORDER BY d.id DESC LIMIT 1");
    same.addBindValue(fingerprint);
    if (!same.exec())
        return failed(same);
    if (!fresh && same.next()) {
        const qint64 id = same.value(0).toLongLong();
        const long long number = same.value(1).toLongLong();
        same.finish();
        // The kept copy handed out again only as it was recorded.
        const std::optional<QByteArray> bytes = m->keptCopy(id);
        m->rollback();
        if (!bytes) {
            m->problem = QStringLiteral("%1 の控えを渡せません（%2）")
                             .arg(QString::fromStdString(Invoice::numberText(number)), m->problem);
            return Taken{};
        }
        return {true, number, id, *bytes};
    }
    QSqlQuery before = m->prepared("SELECT number FROM numbers WHERE fingerprint = ? AND state = 'before'");
    before.addBindValue(fingerprint);
    if (!before.exec())
        return failed(before);
    if (!fresh && before.next()) {
        taken = {true, before.value(0).toLongLong(), std::nullopt, {}};
        m->rollback();
        return taken;
    }
    const long long number = m->nextFree();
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
    if (!m->link("number", number)) {
        m->rollback();
        return Taken{};
    }
    if (!m->commit()) {
        m->rollback();
        return Taken{};
    }
    // 発行者の設定 shows the register's next number.
    IssuerProfile::setNextNumber(number + 1);
    m->remember(number);
    return {true, number, std::nullopt, {}};
}

DocumentRegister::Entry DocumentRegister::entryFor(const Invoice::Document& d, const Invoice::Figures& f,
                                                  const QString& fingerprint, const QString& billCsv)
{
    const auto s = [](const std::string& text) { return QString::fromStdString(text); };
    // The base before tax whatever the bill's prices are.
    const auto preTax = [&f](const Invoice::RateRow& rate) {
        if (!f.pricesIncludeTax)
            return rate.base;
        return Exact::toDecimal(Exact::toInteger(rate.base) - Exact::toInteger(rate.tax));
    };
    Entry e;
    e.number = d.number;
    // The title the page prints; the simplified form is said under it, and it names nobody.
    e.kind = s(Invoice::kindText(d.kind));
    e.form = d.simplified ? QStringLiteral("適格簡易請求書") : QString();
    e.issued = dateOf(d.issued);
    e.dealFrom = dateOf(d.dealFrom);
    if (d.dealTo)
        e.dealTo = dateOf(*d.dealTo);
    e.recipient = d.simplified ? QString() : s(d.recipient);
    e.subject = s(d.subject);
    e.issuerName = s(d.issuer.name);
    e.registration = s(d.issuer.registration);
    e.standardBase = e.standardTax = e.reducedBase = e.reducedTax = e.exempt = QStringLiteral("0");
    for (const Invoice::RateRow& rate : f.rates) {
        QString label = s(rate.label);
        label.remove(QStringLiteral("対象"));
        switch (rate.category) {
        case BillCalc::Category::Hyojun:
            e.standardLabel = label;
            e.standardBase = s(preTax(rate).plain());
            e.standardTax = s(rate.tax.plain());
            break;
        case BillCalc::Category::Keigen:
            e.reducedLabel = label;
            e.reducedBase = s(preTax(rate).plain());
            e.reducedTax = s(rate.tax.plain());
            break;
        case BillCalc::Category::Taishogai:
            e.exempt = s(rate.base.plain());
            break;
        }
    }
    e.total = s(f.total.plain());
    e.tax = s(f.tax.plain());
    e.withholding = d.withholding ? s(f.withholding.plain()) : QString();
    if (f.received)
        e.received = s(f.received->plain());
    if (f.change)
        e.change = s(f.change->plain());
    e.fingerprint = fingerprint;
    e.bill = billCsv;
    QJsonObject fields{{QStringLiteral("honorific"), static_cast<int>(d.honorific)},
                       {QStringLiteral("note"), s(d.note)},
                       {QStringLiteral("received"), s(d.received)},
                       {QStringLiteral("withholding"), d.withholding}};
    if (d.corrects)
        fields.insert(QStringLiteral("corrects"), static_cast<qint64>(*d.corrects));
    e.fields = QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    return e;
}

bool DocumentRegister::record(const Entry& e, const QByteArray& pdf, const std::function<QString()>& write)
{
    return record(e, pdf, write, false);
}

bool DocumentRegister::recordPrinted(const Entry& e, const QByteArray& pdf) { return record(e, pdf, {}, true); }

bool DocumentRegister::record(const Entry& entry, const QByteArray& pdf, const QByteArray& einvoice,
                              const std::function<QString()>& write)
{
    m_einvoice = &einvoice;
    const bool ok = record(entry, pdf, write, false);
    m_einvoice = nullptr;
    return ok;
}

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
    return m->link("einvoice", id);
}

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
    if (!m->lockChain() || !insertEInvoice(id, xml)) {
        const QString problem = m->problem;
        m->rollback();
        m->problem = problem;
        return false;
    }
    if (write)
        if (const QString problem = write(); !problem.isEmpty()) {
            m->rollback();
            m->problem = problem;
            return false;
        }
    if (!m->commit())
        return false;
    return true;
}

std::optional<QByteArray> DocumentRegister::einvoice(qint64 id)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    QSqlQuery kept = m->prepared("SELECT 1 FROM einvoices WHERE document = ?");
    kept.addBindValue(id);
    if (!kept.exec()) {
        m->fail(kept);
        return std::nullopt;
    }
    if (!kept.next()) {
        m->problem.clear(); // none kept: not a failure
        return std::nullopt;
    }
    kept.finish();
    return m->keptBytes("SELECT xml, sha256 FROM einvoices WHERE document = ?", kLinks[3], id);
}

bool DocumentRegister::record(const Entry& e, const QByteArray& pdf, const std::function<QString()>& write,
                              bool printed)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    // What the number says after a failure: nothing issued, or a print that has no record.
    const auto settle = [&](const QString& reason) {
        if (!printed) {
            abandon(e.number, reason);
            return;
        }
        if (!m->begin())
            return;
        QSqlQuery query = m->prepared("UPDATE numbers SET reason = ? WHERE number = ? AND state = 'reserved'");
        query.addBindValue(QStringLiteral("印刷しましたが、記録できませんでした（%1）").arg(reason));
        query.addBindValue(e.number);
        if (m->lockChain() && query.exec() && query.numRowsAffected() == 1 && m->link("number", e.number))
            m->commit();
        else
            m->rollback();
    };
    const auto failed = [&](const QString& reason) {
        const QString problem = reason;
        m->rollback();
        settle(problem);
        m->problem = problem;
        return false;
    };
    if (!m->begin() || !m->lockChain()) {
        const QString problem = m->problem;
        m->rollback();
        settle(problem);
        m->problem = problem;
        return false;
    }
    QSqlQuery insert = m->prepared(
        "INSERT INTO documents (number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, "
        "subject, issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
        "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
        "recorded_at, form, fields) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?) RETURNING id");
    for (const QVariant& value : std::initializer_list<QVariant>{
             e.number, e.kind, dateText(e.issued), dateText(e.dealFrom), dateText(e.dealTo),
             dateText(e.dealTo.isValid() ? e.dealTo : e.dealFrom), e.recipient, fold(e.recipient), e.subject,
             e.issuerName, e.registration, e.standardLabel, e.standardBase, e.standardTax, e.reducedLabel,
             e.reducedBase, e.reducedTax, e.exempt, e.total, yenOf(e.total), e.tax, e.withholding, e.received,
             e.change, e.fingerprint, e.bill,
             e.replaces ? QVariant(*e.replaces) : QVariant(QMetaType::fromType<qlonglong>()), now(), e.form, e.fields})
        insert.addBindValue(value.userType() == QMetaType::QString && value.toString().isNull() ? QString(QLatin1String(""))
                                                                                                 : value);
    if (!insert.exec() || !insert.next())
        return failed(insert.lastError().text().trimmed());
    const qint64 id = insert.value(0).toLongLong();
    insert.finish();
    QSqlQuery copy = m->prepared("INSERT INTO copies (document, pdf, sha256) VALUES (?, ?, ?)");
    copy.addBindValue(id);
    copy.addBindValue(pdf);
    copy.addBindValue(QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
    if (!copy.exec())
        return failed(copy.lastError().text().trimmed());
    if (m_einvoice && !insertEInvoice(id, *m_einvoice))
        return failed(m->problem);
    QSqlQuery issued = m->prepared("UPDATE numbers SET state = 'issued' WHERE number = ? AND state IN ('reserved', 'before')");
    issued.addBindValue(e.number);
    if (!issued.exec())
        return failed(issued.lastError().text().trimmed());
    if (issued.numRowsAffected() != 1)
        return failed(QStringLiteral("番号 %1 は取られていません").arg(e.number));
    if (!m->link("document", id) || !m->link("number", e.number))
        return failed(m->problem);
    if (write)
        if (const QString problem = write(); !problem.isEmpty())
            return failed(problem);
    if (!m->commit())
        return failed(m->problem);
    return true;
}

bool DocumentRegister::abandon(long long number, const QString& reason)
{
    if (!m->opened)
        return false;
    if (!m->begin())
        return false;
    QSqlQuery query = m->prepared("UPDATE numbers SET state = 'unused', reason = ? WHERE number = ? AND state = 'reserved'");
    query.addBindValue(reason.isEmpty() ? QStringLiteral("書けませんでした") : reason);
    query.addBindValue(number);
    if (!m->lockChain() || !(query.exec() || m->fail(query)) ||
        (query.numRowsAffected() == 1 && !m->link("number", number)) || !m->commit()) {
        m->rollback();
        return false;
    }
    return true;
}

bool DocumentRegister::cancel(qint64 id, const QString& reason)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (!m->begin())
        return false;
    QSqlQuery query = m->prepared("INSERT INTO cancellations (document, reason, at) "
                                  "SELECT id, ?, ? FROM documents WHERE id = ? "
                                  "AND NOT EXISTS (SELECT 1 FROM cancellations WHERE document = ?)");
    query.addBindValue(reason);
    query.addBindValue(now());
    query.addBindValue(id);
    query.addBindValue(id);
    if (!m->lockChain() || !query.exec()) {
        if (query.lastError().isValid())
            m->fail(query);
        m->rollback();
        return false;
    }
    if (query.numRowsAffected() != 1) {
        m->rollback();
        m->problem = QStringLiteral("この書類は取り消せません");
        return false;
    }
    if (!m->link("cancellation", id) || !m->commit()) {
        m->rollback();
        return false;
    }
    return true;
}

namespace {

constexpr char kRowColumns[] =
    "SELECT d.id, d.number, d.kind, d.issued, d.deal_from, d.deal_to, d.recipient, d.subject, d.total, "
    "d.standard_tax, d.reduced_tax, d.standard_label, d.reduced_label, d.replaces, r.number, "
    "(SELECT MIN(x.number) FROM documents x WHERE x.replaces = d.id), k.at, k.reason, d.recorded_at, d.form, d.fields, "
    "d.withholding, d.received, d.change_given, d.standard_base, d.reduced_base, d.exempt, d.tax, d.registration, "
    "d.issuer_name";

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
    if (!q.value(13).isNull())
        r.replaces = q.value(13).toLongLong();
    if (!q.value(14).isNull())
        r.replacesNumber = q.value(14).toLongLong();
    if (!q.value(15).isNull())
        r.correctedBy = q.value(15).toLongLong();
    r.cancelled = q.value(16).toString();
    r.reason = q.value(17).toString();
    r.recordedAt = q.value(18).toString();
    r.form = q.value(19).toString();
    r.fields = q.value(20).toString();
    r.withholding = q.value(21).toString();
    r.received = q.value(22).toString();
    r.change = q.value(23).toString();
    r.standardBase = q.value(24).toString();
    r.reducedBase = q.value(25).toString();
    r.exempt = q.value(26).toString();
    r.tax = q.value(27).toString();
    r.registration = q.value(28).toString();
    r.issuerName = q.value(29).toString();
    return r;
}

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
    QString sql = QStringLiteral("1 = 1");
    QVariantList values;
    if (query.from) {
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
        values << likePattern(fold(query.who.trimmed()));
    }
    if (!query.kind.isEmpty()) {
        // The title printed, or the form said under it (適格簡易請求書).
        sql += QStringLiteral(" AND (%1kind = ? OR %1form = ?)").arg(plus);
        values << query.kind << query.kind;
    }
    return {sql, values};
}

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
    r.sha256 = q.value(30).toString();
    r.bill = q.value(31).toString();
    return r;
}

std::vector<DocumentRegister::Gap> DocumentRegister::gaps()
{
    std::vector<Gap> gaps;
    if (!m->opened && open().state != Opened::State::Ok)
        return gaps;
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
    return m->keptCopy(id);
}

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

std::vector<DocumentRegister::Gap> DocumentRegister::gapsAmong(const std::vector<Gap>& gaps, const std::vector<Row>& rows,
                                                               bool all)
{
    if (all)
        return gaps;
    std::vector<Gap> among;
    if (rows.empty())
        return among;
    long long low = rows.front().number, high = rows.front().number;
    for (const Row& r : rows) {
        low = std::min(low, r.number);
        high = std::max(high, r.number);
    }
    for (const Gap& gap : gaps)
        if (gap.number >= low && gap.number <= high)
            among.push_back(gap);
    return among;
}

QByteArray DocumentRegister::csv(const std::vector<Row>& rows, const std::vector<Gap>& gaps)
{
    // A text a spreadsheet would take for a formula (=, +, -, @) is kept as text.
    const auto asText = [](const QString& t) { return QString::fromStdString(CsvRecords::textCell(t.toStdString())); };
    const auto date = [](const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); };
    const auto zero = [](const QString& plain) { return plain.isEmpty() ? QStringLiteral("0") : plain; };
    // total − withholding, exactly (whole yen).
    const auto toPay = [](const QString& total, const QString& withholding) {
        const auto t = NumberText::readDecimal(total.toStdString());
        const auto w = NumberText::readDecimal(withholding.isEmpty() ? std::string("0") : withholding.toStdString());
        if (!t || !w || t->exponent < 0 || w->exponent < 0)
            return total;
        return QString::fromStdString(Exact::toDecimal(mpz_class(Exact::toInteger(*t) - Exact::toInteger(*w))).plain());
    };
    QString text = QStringLiteral("番号,種類,様式,発行日,取引年月日,取引年月日（まで）,宛名,件名,登録番号,"
                                  "10%対象（税抜）,消費税 10%,8%対象（税抜）,消費税 8%,対象外,合計,源泉徴収税額,差引請求額,状態\r\n");
    const auto line = [&](const QStringList& fields) {
        std::string record;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                record += ',';
            CsvRecords::appendField(record, fields[i].toStdString(), ',');
        }
        text += QString::fromStdString(record) + QStringLiteral("\r\n");
    };
    // Newest first by number; a number without a record where it falls.
    std::vector<Gap> rest = gaps;
    std::sort(rest.begin(), rest.end(), [](const Gap& a, const Gap& b) { return a.number > b.number; });
    auto next = rest.begin();
    const auto gapsAbove = [&](std::optional<long long> number) {
        for (; next != rest.end() && (!number || next->number > *number); ++next)
            line({QString::number(next->number), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                  asText(next->state + (next->reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(next->reason)))});
    };
    for (const Row& r : rows) {
        gapsAbove(r.number);
        line({QString::number(r.number), asText(r.kind), asText(r.form), date(r.issued), date(r.dealFrom), date(r.dealTo),
              asText(r.recipient), asText(r.subject), asText(r.registration), zero(r.standardBase), zero(r.standardTax),
              zero(r.reducedBase), zero(r.reducedTax), zero(r.exempt), r.total, zero(r.withholding),
              toPay(r.total, r.withholding), asText(stateText(r))});
    }
    gapsAbove(std::nullopt);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString DocumentRegister::fold(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

DocumentRegister::KeyProblem DocumentRegister::readKeys(const TypedKeys& typed, Query* query)
{
    for (const auto& [text, into, problem] : {std::tuple{&typed.from, &query->from, KeyProblem::BadFrom},
                                              std::tuple{&typed.to, &query->to, KeyProblem::BadTo}}) {
        if (text->trimmed().isEmpty())
            continue;
        *into = readDate(*text);
        if (!*into)
            return problem;
    }
    for (const auto& [text, into, problem] : {std::tuple{&typed.min, &query->min, KeyProblem::BadMin},
                                              std::tuple{&typed.max, &query->max, KeyProblem::BadMax}}) {
        if (text->trimmed().isEmpty())
            continue;
        *into = readYen(*text);
        if (!*into)
            return problem;
    }
    if (query->from && query->to && *query->from > *query->to)
        return KeyProblem::SwappedDates;
    if (query->min && query->max && *query->min > *query->max)
        return KeyProblem::SwappedAmounts;
    return KeyProblem::None;
}

std::optional<QDate> DocumentRegister::readDate(const QString& typed)
{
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
    text.remove(QRegularExpression(QStringLiteral("^[¥\\\\]|円$")));
    if (!QRegularExpression(QStringLiteral("^-?[0-9]{1,18}$")).match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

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
    QSqlQuery taken = m->prepared("SELECT (SELECT COUNT(*) FROM numbers) + (SELECT COUNT(*) FROM events WHERE kind <> 'found')");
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
    const Table tables[] = {
        {"SELECT number, state, fingerprint, reason, taken_at FROM numbers ORDER BY number",
         "INSERT INTO numbers (number, state, fingerprint, reason, taken_at) VALUES (?, ?, ?, ?, ?)", 5},
        {"SELECT id, number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, subject, "
         "issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
         "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
         "recorded_at, form, fields FROM documents ORDER BY id",
         "INSERT INTO documents (id, number, kind, issued, deal_from, deal_to, deal_end, recipient, recipient_folded, "
         "subject, issuer_name, registration, standard_label, standard_base, standard_tax, reduced_label, reduced_base, "
         "reduced_tax, exempt, total, total_yen, tax, withholding, received, change_given, fingerprint, bill, replaces, "
         "recorded_at, form, fields) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "?, ?, ?, ?)",
         31},
        {"SELECT document, pdf, sha256 FROM copies ORDER BY document",
         "INSERT INTO copies (document, pdf, sha256) VALUES (?, ?, ?)", 3},
        {"SELECT document, reason, at FROM cancellations ORDER BY document",
         "INSERT INTO cancellations (document, reason, at) VALUES (?, ?, ?)", 3},
        {"SELECT document, xml, sha256, recorded_at FROM einvoices ORDER BY document",
         "INSERT INTO einvoices (document, xml, sha256, recorded_at) VALUES (?, ?, ?, ?)", 4},
        {"SELECT seq, kind, ref, body, digest FROM events ORDER BY seq",
         "INSERT INTO events (seq, kind, ref, body, digest) VALUES (?, ?, ?, ?, ?)", 5},
    };
    for (const Table& table : tables) {
        QSqlQuery read = source.m->prepared(table.select);
        if (!read.exec())
            return failed(read.lastError().text());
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
