// The chain of events: every row written is appended with a digest over the one before; the
// opening check, --verify, and the kept copies read only as the chain recorded them.
#include "documents/DocumentRegister.h"
#include "documents/RegisterImpl.h"

// Keeps a hash chain over the register's rows and compares the rows with it. Each event holds a
// sequence number, a kind, the key of a row, the row rendered as text, and a digest over the
// previous digest and that text. Writers go through append(), on its own or by way of link(),
// inside a transaction where the chain is locked. Opening the register runs a quick check of the
// recent end and the row counts, while verify() walks every event, row, copy and number. Both fill
// lists of findings; acknowledge() writes the opening check's list into the chain, and
// finishFindings() reads it back to decide whether the user still has something new to see.
bool DocumentRegister::Impl::append(const QString& kind, const QVariant& key, const QString& body)
{
    // Reading the last event and inserting the next are two steps, so the callers here that write
    // findings take lockChain() first; two writers that read the same end would both choose the
    // same number and the same previous digest.
    QSqlQuery last = prepared("SELECT seq, digest FROM events ORDER BY seq DESC LIMIT 1");
    if (!last.exec())
        return fail(last);
    // An empty chain starts at 1 with an empty previous digest, and both checks rely on that
    // start. If the last event is 41, the new one is 42 and its digest covers the digest of 41.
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

// Reads the row back from the database and chains the text bodyOf() makes of it, so the event says
// what was stored and not what the caller meant to store. The row must therefore be written before
// this is called.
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
        // A row that cannot be found is an error of its own, apart from a failed query, and
        // nothing is appended.
        problem = {Problem::Code::LinkMissing, {QString::fromUtf8(l.what)}};
        return false;
    }
    const QString body = bodyOf(l, row);
    row.finish();
    return append(QLatin1String(l.kind), key, body);
}

// Finds the entry of kLinks by its kind and hands over to the other link(). The kind strings used
// in chainExisting() must match those in kLinks, or the call returns false.
bool DocumentRegister::Impl::link(const char* kind, const QVariant& key)
{
    for (const Link& l : kLinks)
        if (qstrcmp(l.kind, kind) == 0)
            return link(l, key);
    return false;
}

// Builds the chain for rows that are already in the register. The whole order is gathered first
// and the events are appended afterwards, so no read is still open while the chain is written; the
// first row that cannot be linked stops the work.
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
    // Documents are read by id, and a multimap keeps equal keys in the order they were inserted,
    // so records sharing a number stay in id order.
    std::multimap<qlonglong, qlonglong> byNumber;
    while (documents.next())
        byNumber.emplace(documents.value(0).toLongLong(), documents.value(1).toLongLong());
    documents.finish();
    for (qlonglong number : numberList) {
        order.emplace_back("number", number);
        const auto [from, to] = byNumber.equal_range(number);
        for (auto it = from; it != to; ++it)
            order.emplace_back("document", it->second);
        // What has been placed is taken out, so only records whose number is not in the numbers
        // table remain for the next loop. With numbers 1 and 2, and documents 5 (number 1) and 6
        // (number 9), the order is number 1, document 5, number 2, document 6.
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

// Compares the names the database lists with the names of everyGuard(), and returns the absent
// ones in the order of everyGuard(). PostgreSQL keeps a trigger and the function it runs as
// separate objects, so both catalogs are read there; its internal triggers, made for constraints,
// are left out.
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

// Runs in two stages: first the guards, which may write, then the chain, which is only read. False
// means that the check could not be carried out; what it found is in findings, and a check with
// findings still returns true.
bool DocumentRegister::Impl::checkOnOpening()
{
    findings.clear();
    // The guards: one that is gone is made again, and its absence kept in the chain, so that it
    // is told until the user has seen it, in this program or another.
    if (const QStringList missing = guardsMissing(); !missing.isEmpty() && readOnly) {
        // A register opened read-only cannot be mended or written to, so the absence is reported
        // for this opening and leaves no event.
        findings << QStringLiteral("記録を守るトリガーが消されています（%1）").arg(missing.join(QStringLiteral("、")));
    } else if (!missing.isEmpty()) {
        // The missing guards and the event that tells of them go into one transaction: if a
        // statement, the event or the commit fails, the rollback undoes them together, and no
        // guard is made again without a trace.
        const std::vector<const char*> guards = everyGuard(backend);
        if (!begin())
            return false;
        bool made = lockChain();
        // The guards are made in the order of everyGuard(), which matters where one statement
        // needs another's result, as a PostgreSQL trigger needs its function to exist.
        for (const char* guard : guards) {
            if (!made || !missing.contains(guardName(guard)))
                continue;
            QString statement = QString::fromLatin1(guard);
            // With OR REPLACE the statement also succeeds if the function has come into being
            // since guardsMissing() looked.
            statement.replace(QLatin1String("CREATE FUNCTION"), QLatin1String("CREATE OR REPLACE FUNCTION"));
            made = exec(statement);
        }
        // The body has three parts parted by kUnit: the kind, the time and the message.
        // checkChain() takes the message from the third part on, so this layout must stay the
        // same. The key is 0 because the event stands for no row.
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
    // Nothing was written in this transaction, so a rollback is enough to end the snapshot,
    // whether or not the check succeeded.
    rollback();
    return read;
}

// The quick check made on opening. It looks closely at the last events and compares the rest by
// counts, so its cost stays well below that of verify(), which recomputes every digest.
bool DocumentRegister::Impl::checkChain()
{
    const auto numberName = [](long long number) { return QString::fromStdString(Invoice::numberText(number)); };
    // What was found and mended since the user last saw the findings.
    QSqlQuery seen = prepared("SELECT MAX(seq) FROM events WHERE kind = 'seen'");
    if (!seen.exec() || !seen.next())
        return fail(seen);
    // MAX over no rows gives one row holding null, which means the user has acknowledged nothing
    // yet; 0 then lets every found event through the next query.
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
    // Numbers run from 1 without a break, so the highest equals the count. With a highest number
    // of 100 and 97 events, 3 are reported as gone.
    if (events != last)
        findings << QStringLiteral("連鎖から %1 件の出来事が消されています").arg(last - events);
    QSqlQuery recent = prepared("SELECT seq, kind, ref, body, digest FROM events WHERE seq >= ? ORDER BY seq");
    // One event more than kRecent is read, because the first serves to give the digest the next is
    // checked against. If the last is 100, events 36 to 100 are read and 37 to 100 are checked; if
    // it is 50, reading starts at the first event.
    recent.addBindValue(std::max(0LL, last - kRecent));
    if (!recent.exec())
        return fail(recent);
    QByteArray previous;
    // A negative value means that no event has been read yet, so there is no previous digest to
    // check with.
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
        // The chain's very first event has no predecessor but can still be checked, since its
        // digest was made over an empty one.
        if (expected < 0 && seq == 1 && digestOf({}, body) != digest)
            findings << QStringLiteral("%1 の所で連鎖が切れています").arg(numberName(numberOfBody(body)));
        // The stored digest is carried on, not the recomputed one, so an altered body is reported
        // at its own event and does not make every later link look broken.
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
        // Kinds without an entry in kLinks have no table row to be compared with.
        if (!l)
            continue;
        // A row may have several events, and only the newest describes it as it should be now. If
        // a row was chained at 90 and again at 95, the event at 90 is passed over and the one at
        // 95 is compared.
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
        // Takes the first two words after FROM, the table and its alias: a select with "FROM
        // documents d" gives "documents d". The alias has to come along because the query for
        // missing rows below uses l.key, which may be written with it.
        const QString table = QString::fromLatin1(l.select).section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 1);
        QSqlQuery counts(db());
        counts.setForwardOnly(true);
        // DISTINCT counts a row once however many events it has, so the two counts agree when each
        // row has been chained.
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
        // At most 20 rows are named for each kind, which keeps the list readable when a great many
        // are affected.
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
        // Picks the newest event of each key, so a missing row is named once, and by the number in
        // its last recorded text, since the row itself can no longer tell it.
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

// Decides whether the user has to be told. Findings that the last seen event already names do not
// block; a single new one does. If that event names A and B, finding A again leaves blocked false,
// while finding A and C sets it.
bool DocumentRegister::Impl::finishFindings(long long lastSeen)
{
    // A missing recent row is found both through its event and through the counts, in the same
    // words, and should be told once.
    findings.removeDuplicates();
    // Seen already: the last seen event names every one of them.
    blocked = false;
    if (!findings.isEmpty()) {
        QStringList acknowledged;
        if (lastSeen > 0) {
            QSqlQuery body = prepared("SELECT body FROM events WHERE seq = ?");
            body.addBindValue(lastSeen);
            // Undoes the layout written by acknowledge(): the kind, the time, then one part for
            // each finding. If the event cannot be read the list stays empty, and every finding
            // counts as unseen.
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
    // kLinks[1] has to remain the entry whose key is the document's id, because keptBytes() looks
    // up both the event and the row through it.
    return keptBytes("SELECT pdf, sha256 FROM copies WHERE document = ?", kLinks[1], id);
}

// Gives out the bytes after three comparisons: with the SHA-256 stored beside them, with the
// existence of an event for the record, and with the text of that event. The select must yield the
// bytes first and the hexadecimal digest second, and take the id as its one parameter.
std::optional<QByteArray> DocumentRegister::Impl::keptBytes(const char* select, const Link& link, qint64 id)
{
    QSqlQuery q = prepared(select);
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        fail(q);
        // The same branch serves a failed query and an absent row. No error text after fail() is
        // taken to mean that the query itself went well and there is simply no copy.
        if (problem.values.value(0).isEmpty())
            problem = Problem::Code::NoCopy;
        return std::nullopt;
    }
    const QByteArray bytes = q.value(0).toByteArray();
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != q.value(1).toString()) {
        problem = Problem::Code::CopyAltered;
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
    // An empty text stands for a record that no event names, and is reported as NotChained rather
    // than as a mismatch.
    const QString written = event.next() ? event.value(0).toString() : QString();
    event.finish();
    QSqlQuery row(db());
    row.setForwardOnly(true);
    row.prepare(QString::fromLatin1(link.select) + QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(link.key)));
    row.addBindValue(id);
    if (!row.exec() || !row.next())
        return fail(row), std::nullopt;
    if (written.isEmpty() || bodyOf(link, row) != written) {
        problem = written.isEmpty() ? Problem::Code::NotChained : Problem::Code::ChainMismatch;
        return std::nullopt;
    }
    return bytes;
}

QStringList DocumentRegister::findings() const { return m->findings; }
bool DocumentRegister::unseen() const { return m->blocked; }

// Records the current findings as seen, in the chain itself, so that a later opening knows of it.
// With nothing to acknowledge it returns true and writes no event.
bool DocumentRegister::acknowledge()
{
    if (!m->opened && open().state != Opened::State::Ok)
        return false;
    if (m->findings.isEmpty())
        return true;
    if (!m->begin())
        return false;
    // The lock comes before append(), which reads the end of the chain. Each step runs only if the
    // one before succeeded, and a failure in any of them rolls back, leaving blocked as it was.
    if (!m->lockChain() ||
        !m->append(QLatin1String(kSeen), 0,
                   QLatin1String(kSeen) + kUnit + now() + kUnit + m->findings.join(kUnit)) ||
        !m->commit()) {
        m->rollback();
        return false;
    }
    // Only the blocking is lifted; the findings stay in the list and can still be shown.
    m->blocked = false;
    return true;
}

// The full check. It begins with what the opening check found and adds to it. ok is set at the
// very end, so it means that the check ran through, not that nothing was found.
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
    // A query that fails midway gives an empty result in place of half a check, and the snapshot
    // is closed on the way out.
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
            // If 5 was expected and 8 is read, events 5 to 7 are reported as gone.
            if (seq != expected)
                v.findings << QStringLiteral("連鎖の %1 番目から %2 番目までの出来事が消されています（%3 の前）")
                                  .arg(expected).arg(seq - 1).arg(numberName(number));
            // After a gap the digest that this event was built on is unknown, so its link is not
            // judged and the gap is the one finding; checking resumes with the next event.
            if (digestOf(seq == expected ? previous : QByteArray(), body) != digest && seq == expected)
                v.findings << QStringLiteral("%1 の所で連鎖が切れています（連鎖の %2 番目が書き換えられています）")
                                  .arg(numberName(number)).arg(seq);
            previous = digest;
            v.lastDigest = QString::fromLatin1(digest);
            expected = seq + 1;
            // Later events overwrite earlier ones for the same row, which leaves the newest.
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
            // The selects in kLinks have to give the key in the first column and the document
            // number in the second; the naming of unchained rows in checkChain() depends on the
            // same order.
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
            // Each row met is struck off, changed or not, so what is left in the map after the
            // loops are events whose rows no longer exist.
            last.erase(it);
        }
    }
    for (const auto& [at, written] : last)
        v.findings << QStringLiteral("%1 の%2が消されています").arg(numberName(written.second), QString::fromUtf8(kLinks[at.first].what));
    // Every copy (the PDF, and the e-invoice where one is kept) against its SHA-256: read here,
    // hashed a batch at a time on every core.
    QSet<long long> recorded;
    // The left join keeps a copy whose document is gone, so its bytes are checked too; its number
    // then reads as 0.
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
        // At least one thread, since hardware_concurrency() may return 0 when it cannot tell, and
        // at most 8 however many cores there are.
        const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        const auto check = [&] {
            std::vector<std::thread> threads;
            // Worker w takes every workers-th copy starting at w: with 4 workers, worker 1 hashes
            // copies 1, 5, 9 and so on. No two threads touch the same element, so no lock is
            // needed, and the batch must not change until all are joined.
            for (unsigned w = 0; w < workers; ++w)
                threads.emplace_back([&batch, w, workers] {
                    for (std::size_t i = w; i < batch.size(); i += workers)
                        batch[i].matches = QCryptographicHash::hash(batch[i].bytes, QCryptographicHash::Sha256).toHex() ==
                                           batch[i].sha256;
                });
            for (std::thread& t : threads)
                t.join();
            // The findings are added after the joins, on the calling thread, so the list is not
            // shared and keeps the order of the copies.
            for (const Copy& copy : batch)
                if (!copy.matches)
                    v.findings << QStringLiteral("%1 の%2が変えられています（SHA-256 が合いません）")
                                      .arg(numberName(copy.number), QString::fromUtf8(what));
            batch.clear();
        };
        while (copies.next()) {
            ++v.copies;
            batch.push_back({copies.value(0).toLongLong(), copies.value(1).toByteArray(), copies.value(2).toString().toLatin1()});
            // Reading stays on this thread, because a Qt database connection belongs to the thread
            // that made it. Working in batches of 512 limits how many copies are in memory at
            // once.
            if (batch.size() == 512)
                check();
        }
        // The last batch is usually not full and has still to be checked; an empty one does no
        // harm.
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
        // Empty until the first number is read, so a register whose numbers begin above 1 is not
        // reported as having a gap before them.
        std::optional<long long> previous;
        QSet<long long> numbered;
        while (numbers.next()) {
            ++v.numbers;
            const long long number = numbers.value(0).toLongLong();
            const QString state = numbers.value(1).toString();
            numbered.insert(number);
            // After 7, reading 9 names the single number 8, and reading 12 names the range 8 to
            // 11.
            if (previous && number > *previous + 1)
                v.findings << (number == *previous + 2
                                   ? QStringLiteral("番号 %1 がありません（台帳から消されています）").arg(numberName(*previous + 1))
                                   : QStringLiteral("番号 %1〜%2 がありません（台帳から消されています）")
                                         .arg(numberName(*previous + 1), numberName(number - 1)));
            previous = number;
            if (state == QLatin1String(kIssued) && !recorded.contains(number))
                v.findings << QStringLiteral("%1 は発行済みですが、記録がありません").arg(numberName(number));
        }
        // The reverse of the test above: a record whose number does not appear in the numbers
        // table.
        for (long long number : std::as_const(recorded))
            if (!numbered.contains(number))
                v.findings << QStringLiteral("%1 の記録に番号がありません（番号を取らずに書き加えられています）").arg(numberName(number));
    }
    m->rollback();
    // The opening findings were copied in at the start, and this check may have worded the same
    // ones again.
    v.findings.removeDuplicates();
    v.ok = true;
    return v;
}
