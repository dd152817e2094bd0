// The register's parts that its files share (DocumentRegister.cpp: the connection, the
// numbers and the records; RegisterSchema.cpp: the schema, its migrations and the settings'
// numbers taken over; RegisterChain.cpp: the chain of events and the checks; RegisterSearch.cpp:
// the searches and the typed keys; RegisterCsv.cpp: the accountant's CSV). Private to them:
// nothing else includes it.
#pragma once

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

#include "documents/DocumentRegister.h"

namespace registerimpl {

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
inline std::vector<const char*> everyGuard(Backend backend)
{
    std::vector<const char*> guards = backend == Backend::Sqlite ? kSqliteGuards : kPostgresGuards;
    for (const char* guard : backend == Backend::Sqlite ? kSqliteEInvoiceGuards : kPostgresEInvoiceGuards)
        guards.push_back(guard);
    return guards;
}

// The name a guard statement makes: the word after CREATE TRIGGER or CREATE FUNCTION.
inline QString guardName(const char* statement)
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

inline QString bodyOf(const Link& link, const QSqlQuery& row)
{
    QString body = QLatin1String(link.kind);
    const int columns = row.record().count();
    // NULL as the empty text on either database (PostgreSQL's driver would read 0).
    for (int i = 0; i < columns; ++i)
        body += kUnit + (row.isNull(i) ? QString() : row.value(i).toString());
    return body;
}

inline QByteArray digestOf(const QByteArray& previous, const QString& body)
{
    return QCryptographicHash::hash(previous + '\n' + body.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The number an event's body names, for messages (0 when none).
inline long long numberOfBody(const QString& body)
{
    return body.section(kUnit, 2, 2).toLongLong();
}

inline QString typed(const char* statement, Backend backend)
{
    QString sql = QString::fromLatin1(statement);
    const bool pg = backend == Backend::Postgres;
    sql.replace(QLatin1String("{ID}"), pg ? QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                          : QLatin1String("INTEGER PRIMARY KEY"));
    sql.replace(QLatin1String("{INT}"), pg ? QLatin1String("BIGINT") : QLatin1String("INTEGER"));
    sql.replace(QLatin1String("{BLOB}"), pg ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
    return sql;
}

inline QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
inline QString dateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }
inline QDate dateOf(const QVariant& value) { return QDate::fromString(value.toString(), Qt::ISODate); }
inline QDate dateOf(const Invoice::Date& d) { return QDate(d.year, d.month, d.day); }

// Whole yen as a number for the amount searches; beyond 64 bits it is the nearest end.
inline long long yenOf(const QString& plain)
{
    bool ok = false;
    const long long value = plain.toLongLong(&ok);
    if (ok)
        return value;
    return plain.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                              : std::numeric_limits<long long>::max();
}

// The stored state words of a number, and what a number without a record is.
[[maybe_unused]] constexpr char kReserved[] = "reserved";
[[maybe_unused]] constexpr char kIssued[] = "issued";
constexpr char kUnused[] = "unused";
constexpr char kBefore[] = "before";

inline DocumentRegister::Gap::State gapState(const QString& state)
{
    if (state == QLatin1String(kUnused))
        return DocumentRegister::Gap::State::Unused;
    if (state == QLatin1String(kBefore))
        return DocumentRegister::Gap::State::Before;
    return DocumentRegister::Gap::State::Unfinished;
}

// The files whose check passed in this process: the check reads the whole file, once.
inline QSet<QString>& checkedFiles()
{
    static QSet<QString> files;
    return files;
}

inline std::atomic<int> connectionCount{0};

// The server's password from the desktop's keyring (the Secret Service, through libsecret's
// secret-tool), stored there as: secret-tool store --label=Kalvena service kalvena connection
// '<the connection words>'. Held in memory for the connection only.
inline std::optional<QString> keyringPassword(const QString& connection)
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
inline QByteArray fileDigest(const QString& fileName)
{
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

inline QString copyAside(const QString& fileName)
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

} // namespace registerimpl

// The register's own files only.
using namespace registerimpl;

struct DocumentRegister::Impl {
    Backend backend = Backend::Sqlite;
    QString file;       // SQLite
    QString connection; // PostgreSQL
    QString name;       // Qt's name of the connection
    bool opened = false;
    bool damaged = false;
    bool readOnly = false; // SQLite, immutable: nothing written
    QString aside; // the copy of a register found damaged
    Problem problem;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    bool fail(const QSqlError& error)
    {
        problem = {Problem::Code::Database, {error.text().trimmed()}};
        // A full disk or a read-only one, which SQLite calls "disk I/O error" or "unable to open
        // database file" alike: told as the program's other writers tell them.
        if (backend == Backend::Sqlite) {
            struct statvfs disk {};
            if (::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &disk) == 0)
                problem.error = (disk.f_flag & ST_RDONLY) != 0 ? EROFS
                                : static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < (64u << 10) ? ENOSPC
                                                                                                : 0;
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

