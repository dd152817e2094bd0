// The register's schema: made, migrated forward, and the settings' numbers taken over.
#include "documents/DocumentRegister.h"
#include "documents/RegisterImpl.h"

// The settings' next number, which 発行者の設定 may set higher than the register's.
long long DocumentRegister::Impl::floor() const { return IssuerProfile::nextNumber(); }

// The next number the register would hand out, in the current transaction (or outside one, to
// look).
long long DocumentRegister::Impl::nextFree()
{
    // The result is the largest of three figures: the counter's row, one past the highest number
    // in numbers, and the settings' floor. With a counter of 5, a highest number of 7 and a floor
    // of 3 it is 8.
    long long next = 1;
    QSqlQuery counter = prepared("SELECT next FROM counter WHERE id = 1");
    if (counter.exec() && counter.next())
        next = counter.value(0).toLongLong();
    // MAX over an empty table still returns one row, holding NULL, so the null test is what tells
    // an empty table from a number.
    QSqlQuery top = prepared("SELECT MAX(number) FROM numbers");
    if (top.exec() && top.next() && !top.value(0).isNull())
        next = std::max(next, top.value(0).toLongLong() + 1);
    return std::max(next, floor());
}

// Runs once, from migrate() at version 0, in its transaction: it writes the counter's only row and
// perhaps one row in numbers. When it returns false the caller rolls back, so the new tables never
// stay behind without their counter.
bool DocumentRegister::Impl::takeOver()
{
    // Never from settings that could not be read, nor from a next number that is not one: the
    // register would start at 1 and give numbers already issued again.
    if (const auto unreadable = SettingsStore::unreadable()) {
        problem = {Problem::Code::SettingsUnreadable, {SettingsStore::fileName()}};
        problem.unreadable = *unreadable;
        return false;
    }
    if (const auto stored = IssuerProfile::unusableNextNumber()) {
        problem = {Problem::Code::NextNumber, {*stored}};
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
    // Empty or non-numeric text leaves ok false, and the step is then skipped. The number must
    // also lie below next: with next 13, a last number of 12 is recorded, while 13 would still be
    // waiting to be handed out.
    const long long last = store.read(Key::ZenkaiBango).trimmed().toLongLong(&ok);
    const QString fingerprint = store.read(Key::ZenkaiShosho).trimmed();
    if (ok && last >= 1 && last < next && !fingerprint.isEmpty()) {
        QSqlQuery before = prepared("INSERT INTO numbers (number, state, fingerprint, reason, taken_at) "
                                    "VALUES (?, 'before', ?, ?, ?)");
        before.addBindValue(last);
        before.addBindValue(fingerprint);
        before.addBindValue(QStringLiteral("登録前に発行（設定から引き継ぎ）"));
        before.addBindValue(now());
        if (!before.exec())
            return fail(before);
    }
    return true;
}

// Brings the schema from the stored version up to kSchemaVersion in one transaction, so a failure
// at any step leaves the register at its former version.
bool DocumentRegister::Impl::migrate()
{
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
        return false;
    // A negative version means it could not be read and fails. A register already at
    // kSchemaVersion or beyond passes here with nothing changed.
    if (const int version = schemaVersion(); version < 0 || version >= kSchemaVersion)
        return version >= 0;
    if (!begin())
        return false;
    // The lock lasts until the commit or rollback, so a second program waits here and then reads
    // the version the first one left.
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
    // Step n takes the schema from version n to n + 1. A new register starts at 0 and so passes
    // through the special cases for 0, 2 and 3 as well.
    for (int version = from; version < kSchemaVersion; ++version) {
        for (const char* statement : kMigrations[version])
            if (!exec(typed(statement, backend))) {
                rollback();
                return false;
            }
        // The last eventGuards entries of the list wait for step 3, the others are made in step 0.
        // With 10 guards and 2 of them for events, step 0 makes indexes 0 to 7 and step 3 makes 8
        // and 9, so the order of the list matters.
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
            // The bases are corrected before the existing records are chained, since a correction
            // made afterwards would alter a record already in the chain.
            if (!preTaxBases() || !chainExisting()) {
                rollback();
                return false;
            }
        }
    }
    // Only a register that started at 0 lacks the schema row. On an older one an INSERT would
    // collide with the primary key.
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

// Turns tax-included bases into pre-tax ones. A base of 1100 with tax 100 and total 1100 becomes
// 1000. A row already holding 1000 does not sum to 1100 and is left alone, so a second pass would
// change nothing.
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
        // Gives no value for text that is not a decimal number or that has decimal places, and a
        // row with one such figure is skipped whole.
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
    // The reading ends before the trigger is lifted and the same table is updated.
    rows.finish();
    if (changes.empty())
        return true;
    // The trigger guards documents against changes, so it has to be lifted for the update. SQLite
    // cannot disable a trigger, hence the drop. A failure after this point returns false, and the
    // rollback in migrate() brings the trigger back.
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
    // On SQLite the trigger is made anew from the first guard in the list, so documents_kept_u has
    // to stay at index 0.
    return exec(sqlite ? QString::fromLatin1(kSqliteGuards[0])
                       : QStringLiteral("ALTER TABLE documents ENABLE TRIGGER documents_kept"));
}
