// The accountant's CSV of the records found, with a row for every number without a record.
#include "documents/DocumentRegister.h"
#include "documents/RegisterImpl.h"
#include "documents/RegisterWords.h"

// Turns found records into CSV text, placing numbers that have no record among them. gapsAmong()
// first narrows the gaps to those that belong with the rows, and csv() then merges both lists by
// number, highest first. The merge expects the rows to come in descending order of number, while
// the gaps may come in any order.
std::vector<DocumentRegister::Gap> DocumentRegister::gapsAmong(const std::vector<Gap>& gaps, const std::vector<Row>& rows,
                                                               bool all)
{
    if (all)
        return gaps;
    std::vector<Gap> among;
    if (rows.empty())
        return among;
    // The range is taken from the lowest and highest number found, whatever the order of the rows.
    // For rows 12, 15 and 20, a gap at 14 is kept and one at 10 is left out.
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
    // Writes the gaps above the given number and leaves the iterator there, so each gap is written
    // once. For rows 12 and 9 with gaps 13, 10 and 5, the lines run 13, 12, 10, 9, 5. No number
    // means all that remain.
    const auto gapsAbove = [&](std::optional<long long> number) {
        // A gap fills just its number and, in the last column, its state with any reason; the
        // amounts stay empty, not 0 as for a record without that tax.
        for (; next != rest.end() && (!number || next->number > *number); ++next)
            line({QString::number(next->number), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                  asText(registerGapText(next->state) + (next->reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(next->reason)))});
    };
    for (const Row& r : rows) {
        gapsAbove(r.number);
        line({QString::number(r.number), asText(r.kind), asText(r.form), date(r.issued), date(r.dealFrom), date(r.dealTo),
              asText(r.recipient), asText(r.subject), asText(r.registration), zero(r.standardBase), zero(r.standardTax),
              zero(r.reducedBase), zero(r.reducedTax), zero(r.exempt), r.total, zero(r.withholding),
              toPay(r.total, r.withholding), asText(registerStateText(r))});
    }
    // Gaps below the lowest row, or all of them when there are no rows, are still to be written.
    gapsAbove(std::nullopt);
    // The leading byte order mark lets spreadsheet programs recognise the text as UTF-8; without
    // it, Japanese may be read in another encoding.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
