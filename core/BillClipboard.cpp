/*
 * Decides how copied text enters a bill. singleValue() tells whether the text fits one cell, and
 * pasteRows() turns anything else into lines through the body reader that files also use, in Paste
 * mode. Both split the text with a tab-separated CsvRecords reader.
 */
#include "core/BillClipboard.h"

#include "core/BillFileBody.h"
#include "core/CsvRecords.h"

#include <vector>

namespace BillCsv {

using BillCalc::Bill;
using Body::endsWith;

Outcome pasteRows(std::string_view text, const Bill& bill)
{
    CsvRecords::Reader reader(text, '\t');
    CsvRecords::Fault fault;
    std::vector<std::string> fields;
    const Body::Rates rates = Body::ratesOf(bill);
    // The first record that is not empty is the header or the first row.
    while (reader.next(fields, fault)) {
        if (CsvRecords::isEmptyRecord(fields))
            continue;
        if (const auto column = Body::headerColumns(fields))
            return Body::readBody(reader, *column, Body::Mode::Paste, rates, {});
        // The reader has already consumed this row, so it is handed over with its starting line;
        // otherwise the first pasted row would be lost.
        return Body::readBody(reader, {0, 1, 2, 3}, Body::Mode::Paste, rates, {}, &fields, reader.start());
    }
    if (fault.kind != CsvRecords::Fault::Kind::None)
        return Body::faultOutcome(fault);
    Outcome outcome;
    outcome.contents = Contents{};
    return outcome;
}

std::optional<std::string> singleValue(std::string_view text)
{
    if (endsWith(text, "\r\n"))
        text.remove_suffix(2);
    else if (endsWith(text, "\n") || endsWith(text, "\r"))
        text.remove_suffix(1);
    if (text.find_first_of("\t\r\n") == std::string_view::npos)
        return std::string(text);
    // One quoted cell holding a tab or a line break.
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    CsvRecords::Reader reader(text, '\t');
    std::vector<std::string> fields, more;
    CsvRecords::Fault fault;
    // The second next() must find nothing and report no fault: a further record means rows, not
    // one value.
    if (!reader.next(fields, fault) || fields.size() != 1 || reader.next(more, fault) ||
        fault.kind != CsvRecords::Fault::Kind::None)
        return std::nullopt;
    return std::move(fields[0]);
}

} // namespace BillCsv
