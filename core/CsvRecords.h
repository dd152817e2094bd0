// CsvRecords: the records of a comma- or tab-separated text, one record a line (RFC 4180).
//
// A field holding the separator, a quote or a line break is quoted, its quotes doubled, so any
// text survives the round trip; reading takes CRLF, LF or a lone CR as the end of a record and
// inside a quoted field, and says where a quote is left open or followed by other text. The
// bill's files (BillFile), the clipboard's rows (BillClipboard) and the journal of the bill in
// progress (BillJournal) are all made of these records.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace CsvRecords {

// The field as a record holds it: quoted when it holds `sep`, a quote, CR or LF.
void appendField(std::string& out, std::string_view field, char sep);
// The fields with `sep` between them and `end` after them.
void appendRecord(std::string& out, std::initializer_list<std::string_view> fields, char sep,
                  std::string_view end);

// A spreadsheet takes a cell that begins with = + - or @ (or a tab or CR before them) for a
// formula and runs it.
bool startsFormula(std::string_view text);
// The text as a cell a spreadsheet keeps as text: with an apostrophe in front when it would be
// taken for a formula, or when it begins with an apostrophe itself (so that reading can take
// exactly that one off again).
std::string textCell(std::string_view text);

// Without blanks around it, ASCII or full-width.
std::string_view trimmed(std::string_view text);
// Every field blank.
bool isEmptyRecord(const std::vector<std::string>& fields);

// What stopped a reading before the end of the text.
struct Fault {
    enum class Kind {
        None,
        UnclosedQuote,  // a quoted field runs to the end of the text
        TextAfterQuote, // a closing quote followed by something other than a separator or line end
    } kind = Kind::None;
    std::size_t line = 0; // counted in lines of the text from 1
};

// Reads one record after another, each as its fields and the line of the text it starts on.
class Reader {
public:
    Reader(std::string_view text, char sep) : m_text(text), m_sep(sep) {}

    // The next record into `fields`; false at the end of the text or at a fault (in `fault`).
    bool next(std::vector<std::string>& fields, Fault& fault);
    // The line the record last read starts on.
    std::size_t start() const { return m_start; }

private:
    bool quoted(std::string& field, Fault& fault);
    void countLines(std::string_view part);

    std::string_view m_text;
    char m_sep;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_start = 1;
};

} // namespace CsvRecords
