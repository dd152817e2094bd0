// BillClipboard: rows pasted from a spreadsheet or from the bill window, as lines of the bill.
#pragma once

#include "core/BillFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace BillCsv {

// Rows copied from a spreadsheet, as lines to insert: tab-separated, one record a row (LF or
// CRLF, quoted as spreadsheets quote a cell holding a tab, quote or line break). With a header
// row (a cell reading 品名, 単価, 数量, 税率 or 金額) the columns are found by name, otherwise they
// are 品名 単価 数量 税率 in that order; a further column (金額) is ignored, a row without a
// 数量 has 1, entirely empty rows are skipped, and a whole bill copied from the window (its
// options and summary after the lines) gives its lines only. 税率 reads as in files, against
// the rates of `bill`. Only lines, never options, come back; an empty paste gives no lines.
// Deciding that a text is one value for the current cell is singleValue()'s.
Outcome pasteRows(std::string_view text, const BillCalc::Bill& bill);
// The text as one cell's value when it is one: no tab and no line break, once the line end a
// spreadsheet puts after a single copied cell is taken off (and its quotes undone); nullopt
// when it is rows for pasteRows().
std::optional<std::string> singleValue(std::string_view text);

} // namespace BillCsv
