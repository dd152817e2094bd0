/*
 * Keeps the register of issued documents, in a SQLite file or on a PostgreSQL server, behind one
 * shared Impl. A number is first reserved by take(), then record() turns it into an issued
 * document with its PDF copy, or abandon() marks it unused; cancel() adds a row beside the
 * document and deletes nothing. Methods that need the database open it on first use, abandon()
 * excepted. Changes to numbers and documents run in one transaction together with their link(), so
 * they stand or fall as a whole. A failure comes back as false or an empty result, with the reason
 * in m->problem.
 */
#include "documents/DocumentRegister.h"
#include "documents/RegisterWords.h"
#include "documents/RegisterImpl.h"

// Only chooses the place: an empty or blank setting means the local file, anything else is taken
// as the connection words of a server. Nothing is connected before open().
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

// The flag makes open() leave the file as it is: no folder is made, no journal mode switched, no
// migration run, no copy put aside and no last number remembered.
DocumentRegister::DocumentRegister(const ReadOnly& file) : m(std::make_unique<Impl>())
{
    m->file = file.file;
    m->readOnly = true;
}

// The copy is made under a hidden name, synced, and only then renamed, so the name asked for never
// stands on a half-written file. Each failure after the copy has begun removes the hidden file
// again.
bool DocumentRegister::backup(const QString& file)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (m->backend != Backend::Sqlite) {
        m->problem = Problem::Code::ServerBackup;
        return false;
    }
    const QFileInfo target(file);
    // An existing file is refused here, because the rename at the end would replace it without
    // asking.
    if (target.exists()) {
        m->problem = {Problem::Code::BackupExists, {file}};
        return false;
    }
    // In the target's own folder, since a rename cannot cross file systems: /data/copy.sqlite is
    // first written as /data/.copy.sqlite.part.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    // A part file left by an interrupted backup would make VACUUM INTO fail, which wants a new or
    // empty file.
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
        m->problem = Problem::Code::BackupNotSynced;
        QFile::remove(partial);
        return false;
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // errno is read at once; the calls that follow, QFile::remove among them, may change it.
        const int error = errno;
        m->problem = Problem::Code::System;
        m->problem.error = error;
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

// An empty name means open() never registered a connection, so there is nothing to take down.
DocumentRegister::~DocumentRegister()
{
    if (m->name.isEmpty())
        return;
    {
        // The handle lives in its own block: Qt wants no QSqlDatabase object of a connection left
        // when removeDatabase() is called.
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

// Masks the password for display and keeps the other words in their order: "host=db password=abc
// user=desk" becomes "host=db password=******** user=desk". The key is compared without regard to
// case.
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
const DocumentRegister::Problem& DocumentRegister::problem() const { return m->problem; }

// Goes from the cheapest check to the deepest: settings, file, connection, damage, schema, then
// whether the last known number is still there. Failed leaves the object unopened, so a later call
// tries again from the start; Damaged is final for this object.
DocumentRegister::Opened DocumentRegister::open()
{
    if (m->opened)
        return {Opened::State::Ok, {}, {}, m->findings};
    // Repeats the first verdict with the copy already put aside, so that later calls neither touch
    // the damaged file nor make another copy.
    if (m->damaged)
        return {Opened::State::Damaged, m->aside, m->problem};
    const bool sqlite = m->backend == Backend::Sqlite;
    // A password in the settings would be kept in the clear: refused, never used.
    if (!sqlite)
        for (const QString& pair : m->connection.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed().toLower();
                key == QLatin1String("password")) {
                m->problem = Problem::Code::PasswordInConnection;
                return {Opened::State::Failed, {}, m->problem};
            }
    // The connection is set up once and keeps its name, so a retry after a failure uses it again.
    // The counter gives every register object a name of its own, and two of them, as in
    // copyFrom(), can be open side by side.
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
            // In milliseconds: a statement that meets another program's lock waits up to a minute
            // before it fails as busy.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        } else {
            // libpq's own words: host, port, dbname, user go to their fields, the rest as they
            // are. A password is never taken from the settings: libpq reads ~/.pgpass.
            QStringList rest;
            for (const QString& pair : m->connection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
                // Everything after the first = is the value, so a value may itself contain one.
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
            // Qt separates connection options with semicolons. "host=db port=5433 sslmode=require"
            // sets the host and the port, and leaves "sslmode=require" here.
            db.setConnectOptions(rest.join(QLatin1Char(';')));
        }
    }
    QSqlDatabase db = m->db();
    // Not valid means that Qt has no driver plugin of this type; the problem carries the name of
    // the package that brings it.
    if (!db.isValid()) {
        m->problem = {Problem::Code::NoDriver,
                      {sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql")}};
        return {Opened::State::Failed, {}, m->problem};
    }
    if (sqlite) {
        const QFileInfo info(m->file);
        // A folder or a device under this name is refused; a missing file passes, since a writable
        // register may be new.
        if (info.exists() && !info.isFile()) {
            m->problem = Problem::Code::NotAFile;
            return {Opened::State::Failed, {}, m->problem};
        }
        if (m->readOnly && !info.isFile()) {
            m->problem = Problem::Code::NoFile;
            return {Opened::State::Failed, {}, m->problem};
        }
        if (m->readOnly && QFileInfo::exists(m->file + QStringLiteral("-wal")) &&
            QFileInfo(m->file + QStringLiteral("-wal")).size() > 0) {
            // Its last records may be in the log, which an immutable reading leaves out.
            m->problem = Problem::Code::WalUnread;
            return {Opened::State::Failed, {}, m->problem};
        }
        // mkpath() also succeeds when the folder is there already, so only a folder that cannot be
        // made stops here.
        if (!m->readOnly && !QDir().mkpath(info.absolutePath())) {
            m->problem = Problem::Code::NoFolder;
            return {Opened::State::Failed, {}, m->problem};
        }
        // A register that was here is never taken for a new one: missing or empty, it is told
        // and nothing is made in its place.
        if (const long long last = m->remembered(); !m->readOnly && last > 0 && (!info.exists() || info.size() == 0)) {
            // Example: 120 is remembered and the file is gone, so the problem is Vanished with
            // "120". An empty file gives Emptied instead and is copied aside; for a missing one
            // there is nothing to copy.
            m->damaged = true;
            m->problem = {info.exists() ? Problem::Code::Emptied : Problem::Code::Vanished, {QString::number(last)}};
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
            // Cleared whether or not the attempt succeeded, so the password does not stay in the
            // connection's settings.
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
        // The canonical path makes links to one file count as the same file, and a file that has
        // passed is not checked again.
        const QString canonical = QFileInfo(m->file).canonicalFilePath();
        if (!checkedFiles().contains(canonical)) {
            QSqlQuery check(db);
            QString verdict;
            bool damaged = false;
            // The records' tables and their indexes; the copies are checked against their
            // SHA-256 whenever one is read, and a damaged page met later stops the register
            // as this does.
            QStringList lines;
            // The tables that exist are asked for first: a new file has none, and naming a missing
            // table in the check would look like a fault of the file.
            bool ran = check.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
            QStringList present;
            while (ran && check.next())
                present << check.value(0).toString();
            for (const char* table : {"meta", "counter", "numbers", "documents", "cancellations", "einvoices"}) {
                if (!ran || !present.contains(QLatin1String(table)))
                    continue;
                // A healthy table answers with the single row "ok"; every other row describes a
                // fault and is collected for the message. Once a statement fails, the remaining
                // tables are skipped.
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
                // The file is not entered as checked here, so the next opening checks it again.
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
                // The query is let go before the connection closes, as it still holds a statement
                // on it.
                check = QSqlQuery();
                db.close();
                m->damaged = true;
                m->problem = {Problem::Code::Damaged, {verdict.trimmed()}};
                m->aside = m->readOnly ? QString() : copyAside(m->file);
                return {Opened::State::Damaged, m->aside, m->problem};
            }
            // Reached only after a clean verdict; a damaged or unreadable file never enters the
            // set.
            checkedFiles().insert(canonical);
        }
        // Switching a new file to WAL needs it alone: a program opening it at the same moment
        // makes it busy at once, SQLite not waiting there (it would deadlock), so the switch is
        // tried again for as long as the driver waits for a busy database (5 s).
        const auto execWaiting = [&](const QString& sql) {
            // Each round makes a new query and pauses 2 ms. Only code 5, SQLite's busy, is tried
            // again; another error, or a busy one after the 5000 ms, is recorded and ends the
            // opening.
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
        // Foreign keys are off in SQLite unless each connection turns them on. FULL syncs the log
        // at every commit, so an issued number survives a power cut. A negative cache size counts
        // KiB: 32768 of them are 32 MiB. A read-only register gets the cache size alone, since it
        // takes no writes.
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
            if (version >= 0)
                m->problem = Problem::Code::OtherVersion;
            db.close();
            return {Opened::State::Failed, {}, m->problem};
        }
    } else if (!m->migrate()) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    // Asked after migrate(), which has had its chance to raise an older register to this version.
    if (m->schemaVersion() > kSchemaVersion) {
        // A newer program's register: read it, but this program does not know its rules.
        m->problem = Problem::Code::NewerVersion;
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    if (!m->checkOnOpening()) {
        db.close();
        return {Opened::State::Failed, {}, m->problem};
    }
    // Shorter than it was: an older copy, or its write-ahead log lost with the last records.
    {
        // MAX over an empty table gives one row holding NULL, which reads as 0. A new register
        // with nothing remembered therefore compares 0 with 0 and passes.
        QSqlQuery top = m->prepared("SELECT MAX(number) FROM numbers");
        if (!top.exec() || !top.next()) {
            m->fail(top);
            db.close();
            return {Opened::State::Failed, {}, m->problem};
        }
        const long long held = top.value(0).toLongLong();
        top.finish();
        if (const long long last = m->remembered(); held < last) {
            // Example: the register ends at 118 but 120 is remembered, so numbers 119 and 120 are
            // missing from it. Going on would give them out a second time.
            m->problem = {Problem::Code::Behind, {QString::number(held), QString::number(last)}};
            db.close();
            m->damaged = true;
            m->aside = sqlite && !m->readOnly ? copyAside(m->file) : QString();
            return {Opened::State::Damaged, m->aside, m->problem};
        }
        // The highest number held becomes the mark that the next opening is measured against.
        if (!m->readOnly)
            m->remember(held);
    }
    // Set last, so that no method works on a register that failed one of the checks above.
    m->opened = true;
    return {Opened::State::Ok, {}, {}, m->findings};
}

bool DocumentRegister::shared() const { return m->backend == Backend::Postgres; }

// Gives the issuer kept on the server, so that all desks print the same one. An empty result can
// mean a local register, a failure, or that there is no issuer yet and the local one has no name.
std::optional<Invoice::Issuer> DocumentRegister::sharedIssuer(const Invoice::Issuer& local)
{
    if (!shared() || (!m->opened && open().state != Opened::State::Ok))
        return std::nullopt;
    QSqlQuery q = m->prepared("SELECT name, registration, address, telephone, bank FROM issuer WHERE id = 1");
    // A failed query is kept apart from an empty answer; otherwise a passing error would let this
    // desk's issuer overwrite the shared one.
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

// The table holds one row, id 1, which is inserted the first time and updated from then on. The
// last writer wins.
bool DocumentRegister::setSharedIssuer(const Invoice::Issuer& issuer)
{
    if (!shared() || (!m->opened && open().state != Opened::State::Ok))
        return false;
    QSqlQuery q = m->prepared("INSERT INTO issuer (id, name, registration, address, telephone, bank, at) "
                              "VALUES (1, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name, "
                              "registration = EXCLUDED.registration, address = EXCLUDED.address, "
                              "telephone = EXCLUDED.telephone, bank = EXCLUDED.bank, at = EXCLUDED.at");
    // Bound by position, so the order must stay that of the column list: name, registration,
    // address, telephone, bank, then the time.
    for (const std::string* value : {&issuer.name, &issuer.registration, &issuer.address, &issuer.telephone, &issuer.bankAccount})
        q.addBindValue(QString::fromStdString(*value));
    q.addBindValue(now());
    // fail() records the query's error and returns false, so the expression gives the result and
    // keeps the reason in one step.
    return q.exec() || m->fail(q);
}

// Tells which number a document would get without taking it; another program may take it first,
// and only take() settles it. The order is the same as there: the newest uncancelled document of
// this content, a number in state 'before', then the next free one.
long long DocumentRegister::numberFor(const QString& fingerprint)
{
    // Without a register there is still a number to show, the one floor() gives.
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

// The first step of numberFor() alone. Cancelled documents do not count, and an empty result also
// covers a register that could not be opened.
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

// Turns the printed number into the record's id, which cancel(), einvoice() and recordEInvoice()
// ask for. A cancelled document is found too.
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

// Reserves a number, or gives back the one this content already has unless `fresh` is set. The
// reservation is committed before anything is printed or written, so the caller must follow with
// record() or abandon(), or the number stays 'reserved'.
DocumentRegister::Taken DocumentRegister::take(const QString& fingerprint, bool fresh)
{
    Taken taken;
    if (!m->opened && open().state != Opened::State::Ok)
        return taken;
    if (!m->begin())
        return taken;
    // A blocked register gives out no number at all, not even one it has already recorded.
    if (m->blocked) {
        m->rollback();
        m->problem = Problem::Code::Unconfirmed;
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
        // Nothing was changed on this path; the rollback only lets go of the lock on the counter.
        m->rollback();
        if (!bytes) {
            // The reason the copy was refused becomes the cause of a problem that names the
            // number, so it is copied before m->problem is replaced.
            Problem refused{Problem::Code::CopyRefused, {QString::number(number)}};
            refused.cause = std::make_shared<const Problem>(m->problem);
            m->problem = refused;
            return Taken{};
        }
        return {true, number, id, *bytes};
    }
    QSqlQuery before = m->prepared("SELECT number FROM numbers WHERE fingerprint = ? AND state = 'before'");
    before.addBindValue(fingerprint);
    if (!before.exec())
        return failed(before);
    if (!fresh && before.next()) {
        // No record id and no bytes: the number exists, but its document has still to be made and
        // recorded.
        taken = {true, before.value(0).toLongLong(), std::nullopt, {}};
        m->rollback();
        return taken;
    }
    // Example: with 57 free, row 57 is inserted as 'reserved' and the counter moves to 58. Both
    // happen under the lock, so two programs cannot arrive at the same number.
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
    // Part of the same transaction, so a number is never kept without its link.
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
    // Only after the commit: a number that was rolled back must not be remembered, or the next
    // opening would find the register behind and call it damaged.
    m->remember(number);
    return {true, number, std::nullopt, {}};
}

// Builds the record from the document and its figures without touching the database. Amounts are
// kept as plain decimal text, so they read back exactly as they were printed.
DocumentRegister::Entry DocumentRegister::entryFor(const Invoice::Document& d, const Invoice::Figures& f,
                                                  const QString& fingerprint, const QString& billCsv)
{
    const auto s = [](const std::string& text) { return QString::fromStdString(text); };
    // The base before tax whatever the bill's prices are.
    const auto preTax = [&f](const Invoice::RateRow& rate) {
        // With tax included, a base of 1100 with a tax of 100 is recorded as 1000; otherwise the
        // base is taken as it is.
        if (!f.pricesIncludeTax)
            return rate.base;
        return Exact::toDecimal(Exact::toInteger(rate.base) - Exact::toInteger(rate.tax));
    };
    Entry e;
    e.number = d.number;
    // The title the page prints; the simplified form is said under it, and it names nobody.
    e.kind = s(Invoice::kindText(d.kind));
    e.form = d.simplified ? s(Invoice::kSimplifiedName) : QString();
    e.issued = dateOf(d.issued);
    e.dealFrom = dateOf(d.dealFrom);
    if (d.dealTo)
        e.dealTo = dateOf(*d.dealTo);
    e.recipient = d.simplified ? QString() : s(d.recipient);
    e.subject = s(d.subject);
    e.issuerName = s(d.issuer.name);
    e.registration = s(d.issuer.registration);
    // A rate the bill does not use is recorded as 0 with an empty label, so the amount columns
    // always hold a number.
    e.standardBase = e.standardTax = e.reducedBase = e.reducedTax = e.exempt = QStringLiteral("0");
    for (const Invoice::RateRow& rate : f.rates) {
        QString label = s(rate.label);
        // The ending is cut so that a label such as "10%対象" is kept as "10%".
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
            // Exempt sales carry no tax, so the base needs no conversion.
            e.exempt = s(rate.base.plain());
            break;
        }
    }
    e.total = s(f.total.plain());
    e.tax = s(f.tax.plain());
    // Empty means that nothing was to be withheld, which is not the same as a withholding of 0.
    e.withholding = d.withholding ? s(f.withholding.plain()) : QString();
    if (f.received)
        e.received = s(f.received->plain());
    if (f.change)
        e.change = s(f.change->plain());
    e.fingerprint = fingerprint;
    e.bill = billCsv;
    // What has no column of its own goes into one JSON text. The honorific is stored as its enum
    // value, so changing the enum's order would change the meaning of records already kept.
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

// For a page that is already on paper: there is no file to write, and a failure must not declare
// the number unused.
bool DocumentRegister::recordPrinted(const Entry& e, const QByteArray& pdf) { return record(e, pdf, {}, true); }

bool DocumentRegister::record(const Entry& entry, const QByteArray& pdf, const QByteArray& einvoice,
                              const std::function<QString()>& write)
{
    // Lends the XML to the common record() for this one call, which inserts it in the same
    // transaction as the PDF. Cleared afterwards, so that the next document does not receive it.
    m_einvoice = &einvoice;
    const bool ok = record(entry, pdf, write, false);
    m_einvoice = nullptr;
    return ok;
}

// Opens no transaction of its own: both callers have begun one, hold the chain's lock, and roll
// back when this returns false.
bool DocumentRegister::insertEInvoice(qint64 id, const QByteArray& xml)
{
    QSqlQuery insert = m->prepared("INSERT INTO einvoices (document, xml, sha256, recorded_at) VALUES (?, ?, ?, ?)");
    insert.addBindValue(id);
    insert.addBindValue(xml);
    // The digest is stored beside the bytes so that a later reading can tell whether they changed.
    insert.addBindValue(QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex()));
    insert.addBindValue(now());
    if (!insert.exec()) {
        return m->fail(insert);
    }
    return m->link("einvoice", id);
}

// Adds an e-invoice to a document recorded earlier. A document keeps at most one, and a second is
// refused, not replaced.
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
            m->problem = Problem::Code::EInvoiceKept;
            return false;
        }
    }
    if (!m->begin())
        return false;
    if (!m->lockChain() || !insertEInvoice(id, xml)) {
        // Copied so that the rollback cannot replace the reason that is reported.
        const Problem problem = m->problem;
        m->rollback();
        m->problem = problem;
        return false;
    }
    if (write)
        if (const QString said = write(); !said.isEmpty()) {
            m->rollback();
            m->problem = {Problem::Code::Said, {said}};
            return false;
        }
    if (!m->commit())
        return false;
    return true;
}

// An empty result has two meanings, told apart by problem(): cleared when no e-invoice is kept,
// filled when the reading failed.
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
        m->problem = {}; // none kept: not a failure
        return std::nullopt;
    }
    // Ends the first question before the bytes are read with their digest.
    kept.finish();
    return m->keptBytes("SELECT xml, sha256 FROM einvoices WHERE document = ?", kLinks[3], id);
}

// The one path behind every form of record(). In one transaction it inserts the document, its copy
// and the e-invoice if there is one, marks the number issued, links both, and writes the file
// last. On failure all of that is rolled back, and a second, separate transaction notes on the
// number what became of it.
bool DocumentRegister::record(const Entry& e, const QByteArray& pdf, const std::function<QString()>& write,
                              bool printed)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    // What the number says after a failure: nothing issued, or a print that has no record.
    const auto settle = [&](const Problem& problem) {
        const QString reason = registerProblemText(problem);
        // With no page in anyone's hands the number can be declared unused.
        if (!printed) {
            abandon(e.number, reason);
            return;
        }
        if (!m->begin())
            return;
        // A printed page exists, so the number stays 'reserved' and carries the explanation; as
        // 'unused' it would contradict the paper.
        QSqlQuery query = m->prepared("UPDATE numbers SET reason = ? WHERE number = ? AND state = 'reserved'");
        query.addBindValue(QStringLiteral("印刷しましたが、記録できませんでした（%1）").arg(reason));
        query.addBindValue(e.number);
        if (m->lockChain() && query.exec() && query.numRowsAffected() == 1 && m->link("number", e.number))
            m->commit();
        else
            m->rollback();
    };
    const auto failed = [&](const Problem& reason) {
        // Callers pass m->problem itself, and both rollback() and settle() can overwrite it. The
        // copy keeps the first cause, which is put back at the end.
        const Problem problem = reason;
        m->rollback();
        settle(problem);
        m->problem = problem;
        return false;
    };
    const auto failedQuery = [&](const QSqlQuery& query) {
        m->fail(query);
        return failed(m->problem);
    };
    if (!m->begin() || !m->lockChain()) {
        const Problem problem = m->problem;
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
    // The values follow the column list one by one. deal_end repeats the start when there is no
    // period, so that it always holds the last day of the transaction. A null string is bound as
    // an empty one, because Qt would otherwise send NULL; only `replaces` may be NULL.
    for (const QVariant& value : std::initializer_list<QVariant>{
             e.number, e.kind, dateText(e.issued), dateText(e.dealFrom), dateText(e.dealTo),
             dateText(e.dealTo.isValid() ? e.dealTo : e.dealFrom), e.recipient, fold(e.recipient), e.subject,
             e.issuerName, e.registration, e.standardLabel, e.standardBase, e.standardTax, e.reducedLabel,
             e.reducedBase, e.reducedTax, e.exempt, e.total, yenOf(e.total), e.tax, e.withholding, e.received,
             e.change, e.fingerprint, e.bill,
             e.replaces ? QVariant(*e.replaces) : QVariant(QMetaType::fromType<qlonglong>()), now(), e.form, e.fields})
        insert.addBindValue(value.userType() == QMetaType::QString && value.toString().isNull() ? QString(QLatin1String(""))
                                                                                                 : value);
    // RETURNING makes the insert answer with a row, so the new id is read with next() on either
    // database.
    if (!insert.exec() || !insert.next())
        return failedQuery(insert);
    const qint64 id = insert.value(0).toLongLong();
    insert.finish();
    QSqlQuery copy = m->prepared("INSERT INTO copies (document, pdf, sha256) VALUES (?, ?, ?)");
    copy.addBindValue(id);
    copy.addBindValue(pdf);
    copy.addBindValue(QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
    if (!copy.exec())
        return failedQuery(copy);
    if (m_einvoice && !insertEInvoice(id, *m_einvoice))
        return failed(m->problem);
    // The condition on the state is the guard: a number already issued or given up is not touched.
    QSqlQuery issued = m->prepared("UPDATE numbers SET state = 'issued' WHERE number = ? AND state IN ('reserved', 'before')");
    issued.addBindValue(e.number);
    if (!issued.exec())
        return failedQuery(issued);
    // No row changed means that the number was never taken or is already settled, so the whole
    // record is refused and the document inserted above goes with it.
    if (issued.numRowsAffected() != 1)
        return failed({Problem::Code::NotTaken, {QString::number(e.number)}});
    if (!m->link("document", id) || !m->link("number", e.number))
        return failed(m->problem);
    // Last before the commit: everything the database could refuse has been accepted by now, so a
    // file is not written for a record that fails on its own data.
    if (write)
        if (const QString said = write(); !said.isEmpty())
            return failed({Problem::Code::Said, {said}});
    if (!m->commit())
        return failed(m->problem);
    return true;
}

// Marks a reserved number unused, with the reason, so that the gap in the sequence is explained.
// It does not open the register, since a reserved number comes from one that is already open. A
// number in another state is left alone, and the call still succeeds.
bool DocumentRegister::abandon(long long number, const QString& reason)
{
    if (!m->opened)
        return false;
    if (!m->begin())
        return false;
    QSqlQuery query = m->prepared("UPDATE numbers SET state = 'unused', reason = ? WHERE number = ? AND state = 'reserved'");
    query.addBindValue(reason.isEmpty() ? QStringLiteral("書けませんでした") : reason);
    query.addBindValue(number);
    // The chain is locked before the number is changed, and a link is added only when a row really
    // changed.
    if (!m->lockChain() || !(query.exec() || m->fail(query)) ||
        (query.numRowsAffected() == 1 && !m->link("number", number)) || !m->commit()) {
        m->rollback();
        return false;
    }
    return true;
}

// The document and its copy stay as they are; a row in cancellations marks it. From then on
// numberFor(), issuedAs() and take() pass over it, so the same content gets a new number.
bool DocumentRegister::cancel(qint64 id, const QString& reason)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (!m->begin())
        return false;
    // The insert checks its own conditions: the document must exist and have no cancellation yet.
    // The id is bound twice, once for each.
    QSqlQuery query = m->prepared("INSERT INTO cancellations (document, reason, at) "
                                  "SELECT id, ?, ? FROM documents WHERE id = ? "
                                  "AND NOT EXISTS (SELECT 1 FROM cancellations WHERE document = ?)");
    query.addBindValue(reason);
    query.addBindValue(now());
    query.addBindValue(id);
    query.addBindValue(id);
    if (!m->lockChain() || !query.exec()) {
        // When lockChain() failed, the query never ran and has no error, so the reason already in
        // m->problem is left standing.
        if (query.lastError().isValid())
            m->fail(query);
        m->rollback();
        return false;
    }
    // No row inserted: the id is unknown or the document was cancelled before.
    if (query.numRowsAffected() != 1) {
        m->rollback();
        m->problem = Problem::Code::CannotCancel;
        return false;
    }
    if (!m->link("cancellation", id) || !m->commit()) {
        m->rollback();
        return false;
    }
    return true;
}

// Copies a whole register into an empty one, for example from the local file to a server. All of
// it is one transaction on the target, so after a failure the target holds what it held before. A
// problem of the source is reported as the target's, where the caller looks for it.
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
    const auto failed = [&](const Problem& problem) {
        m->rollback();
        m->problem = problem;
        return false;
    };
    const auto failedQuery = [&](const QSqlQuery& query) {
        m->fail(query);
        return failed(m->problem);
    };
    // Numbers and events together must come to 0; events of kind 'found' do not count, so a target
    // that holds only those is still taken as empty.
    QSqlQuery taken = m->prepared("SELECT (SELECT COUNT(*) FROM numbers) + (SELECT COUNT(*) FROM events WHERE kind <> 'found')");
    if (!taken.exec() || !taken.next())
        return failedQuery(taken);
    if (taken.value(0).toLongLong() > 0)
        return failed(Problem::Code::TargetHasNumbers);
    // Table by table in the order their references need, every column as it is.
    struct Table {
        const char* select;
        const char* insert;
        // Must equal the number of question marks in `insert` and of columns in `select`:
        // documents has 31, the id included.
        int columns;
    };
    // numbers comes before documents, and documents before the tables that refer to it by id. Ids,
    // digests and events are copied as they stand, with no new link, so the references and the
    // chain of the source stay as they were.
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
        if (!read.exec()) {
            source.m->fail(read);
            return failed(source.m->problem);
        }
        // Prepared once for the table and run again for each row, with the values replaced by
        // position.
        QSqlQuery write = m->prepared(table.insert);
        while (read.next()) {
            for (int i = 0; i < table.columns; ++i)
                write.bindValue(i, read.value(i));
            if (!write.exec())
                return failedQuery(write);
        }
    }
    QSqlQuery next = source.m->prepared("SELECT next FROM counter WHERE id = 1");
    if (!next.exec() || !next.next()) {
        source.m->fail(next);
        return failed(source.m->problem);
    }
    QSqlQuery counter = m->prepared("UPDATE counter SET next = ? WHERE id = 1");
    // The larger of the two, so that no number is given twice: if the source goes on at 58 but the
    // target's next free one is 61, the counter becomes 61.
    counter.addBindValue(std::max(next.value(0).toLongLong(), m->nextFree()));
    if (!counter.exec())
        return failedQuery(counter);
    // The server's own numbering of records goes on after the ones copied.
    if (m->backend == Backend::Postgres &&
        !m->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('documents', 'id'), "
                                "COALESCE((SELECT MAX(id) FROM documents), 0) + 1, false)")))
        return failed(m->problem);
    // Until this succeeds nothing of the copy counts, however many rows were written.
    if (!m->commit())
        return failed(m->problem);
    return true;
}
