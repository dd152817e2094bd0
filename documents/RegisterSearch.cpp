// The searches of the register and the keys a user types for them.
#include "documents/DocumentRegister.h"
#include "documents/RegisterImpl.h"

namespace {

// rowOf() reads these columns by position, so the order here and the indexes there change
// together. A query using them must name documents d, the replaced document r and the cancellation
// k. MIN keeps the subquery to a single number even if several documents replace the same one.
constexpr char kRowColumns[] =
    "SELECT d.id, d.number, d.kind, d.issued, d.deal_from, d.deal_to, d.recipient, d.subject, d.total, "
    "d.standard_tax, d.reduced_tax, d.standard_label, d.reduced_label, d.replaces, r.number, "
    "(SELECT MIN(x.number) FROM documents x WHERE x.replaces = d.id), k.at, k.reason, d.recorded_at, d.form, d.fields, "
    "d.withholding, d.received, d.change_given, d.standard_base, d.reduced_base, d.exempt, d.tax, d.registration, "
    "d.issuer_name";

// Fills a Row from columns 0 to 29 of kRowColumns. Columns a query appends after them are left to
// the caller, as row() does with 30 and 31.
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
    // NULL leaves this and the next two fields unset. Converted without the test it would read as
    // 0, and registerStateText() would then show a correction that does not exist.
    if (!q.value(13).isNull())
        r.replaces = q.value(13).toLongLong();
    if (!q.value(14).isNull())
        r.replacesNumber = q.value(14).toLongLong();
    if (!q.value(15).isNull())
        r.correctedBy = q.value(15).toLongLong();
    // The time of the cancellation. The left join gives NULL for a document that was not
    // cancelled, which becomes the empty text registerStateText() tests for.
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

// Makes a pattern that finds the text anywhere in a name, with LIKE's own signs taken literally:
// 50%_a becomes %50\%\_a%. The backslash has to match the ESCAPE clause in conditions().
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
    // PostgreSQL has no unary plus for text columns, so the mark stays empty there.
    const QString plus = backend == Backend::Sqlite ? QStringLiteral("+") : QString();
    // A condition that is always true lets each key add its own AND, and leaves a valid WHERE when
    // no key is given. The values are appended in the order of their question marks.
    QString sql = QStringLiteral("1 = 1");
    QVariantList values;
    // Together with the next condition this finds periods that overlap the range, both ends
    // included. A deal from 12-01 to 12-31 is found by a search from 12-15 to 12-20.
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
    // The typed name goes through fold() to be compared with the folded column, so both sides
    // depend on the same folding.
    if (!query.who.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND %1recipient_folded LIKE ? ESCAPE '\\'").arg(plus);
        values << likePattern(fold(query.who.trimmed()));
    }
    if (!query.kind.isEmpty()) {
        // The title printed, or the form said under it (適格簡易請求書).
        sql += QStringLiteral(" AND (%1kind = ? OR %1form = ?)").arg(plus);
        // Bound twice, once for each question mark above.
        values << query.kind << query.kind;
    }
    // The column names carry no table alias, so this text fits only a query over documents alone,
    // such as the inner SELECT of search() and the one in count(). In the joined query, names like
    // kind would be ambiguous.
    return {sql, values};
}

// Lists the matching records by descending id. For the next page, the last id shown goes into
// before: after a page ending at id 151, the following one starts below it. A limit of 0 or less
// means no limit. An empty list comes back both when nothing matches and when the register cannot
// be opened or searched.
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
    // The binding order follows the text: the conditions' values, then before, then the limit.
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

// Counts the whole result of a search: before and limit play no part, so the figure does not
// change from page to page.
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

// Reads one record with the hash of its kept copy and its bill, neither of which search() fetches.
// The copy is joined without LEFT, so a document that has none is not returned.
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
    // The shared columns end at index 29, so a column added to kRowColumns moves these two along.
    r.sha256 = q.value(30).toString();
    r.bill = q.value(31).toString();
    return r;
}

// Lists by ascending number what was taken but is not in the issued state, including the number
// takeOver() records as before.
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
        gaps.push_back({q.value(0).toLongLong(), gapState(q.value(1).toString()), q.value(2).toString(),
                        q.value(3).toString()});
    return gaps;
}

std::optional<QByteArray> DocumentRegister::pdf(qint64 id)
{
    if (!m->opened && open().state != Opened::State::Ok)
        return std::nullopt;
    return m->keptCopy(id);
}

// Compatibility normalization brings full-width letters and half-width katakana to their ordinary
// forms, then case is folded: ＡＢＣ and abc both become abc, and ｶ becomes カ.
QString DocumentRegister::fold(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// Checks the dates first, then the amounts, and returns the first problem met. A blank key leaves
// its field in the query as it was. Fields are written as they are read, so the query may be
// partly filled when a problem is returned.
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
        // Tests whether a value was read, not the value itself, so an amount of 0 is a valid key.
        if (!*into)
            return problem;
    }
    // Equal ends are allowed and search a single day.
    if (query->from && query->to && *query->from > *query->to)
        return KeyProblem::SwappedDates;
    if (query->min && query->max && *query->min > *query->max)
        return KeyProblem::SwappedAmounts;
    return KeyProblem::None;
}

std::optional<QDate> DocumentRegister::readDate(const QString& typed)
{
    // Full-width digits and signs become plain ones first. The forms below take months and days
    // with or without a leading zero, and a day that does not exist, such as 2026-2-30, matches
    // none of them.
    const QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    // As typed in a search, and as the register's window shows a date.
    for (const QString& form : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy年M月d日")})
        if (const QDate date = QDate::fromString(text, form); date.isValid())
            return date;
    return std::nullopt;
}

std::optional<long long> DocumentRegister::readYen(const QString& typed)
{
    // Normalizing comes first because it turns the full-width yen sign and comma into those
    // removed below: ￥1,000 becomes ¥1,000, then ¥1000, then 1000.
    QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    text.remove(QLatin1Char(','));
    // The backslash counts as a yen sign because Japanese fonts and keyboards often show it as
    // one. A sign in front and 円 at the end may both be present.
    text.remove(QRegularExpression(QStringLiteral("^[¥\\\\]|円$")));
    // Eighteen digits always fit a long long, so the conversion below cannot overflow.
    if (!QRegularExpression(QStringLiteral("^-?[0-9]{1,18}$")).match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}
