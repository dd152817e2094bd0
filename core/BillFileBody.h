// BillFileBody: the records after a bill's header, read alike from a file (BillFile) and from
// rows pasted from a spreadsheet (BillClipboard): the lines, the options, the summary and lines
// appended after them; the header's columns; the rates a bare number in 税率 is compared with.
// Internal to the bill's texts.
#pragma once

#include "core/BillFile.h"
#include "core/CsvRecords.h"
#include "core/NumberText.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BillCsv::Body {

// The two rates as numbers, to compare a bare number in 税率 with.
struct Rates {
    std::optional<NumberText::Decimal> standard, reduced;
};
Rates ratesOf(const BillCalc::Bill& bill);

// The header's columns: which field holds 品名, 単価, 数量 and 税率.
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
using Columns = std::array<std::size_t, 4>;
// The columns a header record names; nullopt when it names none of them (nor 金額).
std::optional<Columns> headerColumns(const std::vector<std::string>& fields);

enum class Mode {
    File,  // options are read and checked
    Paste, // options and summary rows are skipped; a row shorter than 数量 has 1
};

// The records after the header: lines, options, the summary, and lines again after them.
// `firstLine`: a record already read that is a line (rows pasted without a header).
Outcome readBody(CsvRecords::Reader& reader, const Columns& column, Mode mode, const Rates& defaultRates,
                 Contents contents, const std::vector<std::string>* firstLine = nullptr, std::size_t firstAt = 0);

// The problem a record reader stopped at.
Outcome faultOutcome(const CsvRecords::Fault& fault);

bool endsWith(std::string_view text, std::string_view end);

} // namespace BillCsv::Body
