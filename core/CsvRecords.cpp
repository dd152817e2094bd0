/*
 * Turns fields into records and back, with findSpecial() serving both ways: it decides whether a
 * written field needs quotes and where an unquoted one ends. Reader walks the text once, keeping
 * its position and line; next() passes a field that opens with a quote to quoted(), which stops
 * just after the closing quote and leaves the separator or line end to next(). Reader holds only a
 * view, so the text must outlive it. appendField() does not add the apostrophe of textCell(); a
 * caller that wants it applies it first.
 */
#include "core/CsvRecords.h"

namespace CsvRecords {
namespace {

constexpr std::string_view kFullWidthSpace = "\u3000";

// The first of the separator, a quote (when `quote`), CR or LF from `from`; the text's size when
// there is none. A loop of its own: find_first_of searches the set once per character.
std::size_t findSpecial(std::string_view text, std::size_t from, char sep, bool quote)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == sep || c == '\r' || c == '\n' || (quote && c == '"'))
            return i;
    }
    return text.size();
}

} // namespace

bool startsFormula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string textCell(std::string_view text)
{
    if (text.empty() || (text.front() != '\'' && !startsFormula(text)))
        return std::string(text);
    return '\'' + std::string(text);
}

void appendField(std::string& out, std::string_view field, char sep)
{
    if (findSpecial(field, 0, sep, true) == field.size()) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRecord(std::string& out, std::initializer_list<std::string_view> fields, char sep, std::string_view end)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out += sep;
        appendField(out, field, sep);
        first = false;
    }
    out += end;
}

std::string_view trimmed(std::string_view text)
{
    // Takes off one blank a round, so mixed ASCII and full-width blanks go in any order. The size
    // test guards the subtraction at the back, which would wrap round for a shorter text.
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        else if (text.substr(0, kFullWidthSpace.size()) == kFullWidthSpace)
            text.remove_prefix(kFullWidthSpace.size());
        else if (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        else if (text.size() >= kFullWidthSpace.size() &&
                 text.substr(text.size() - kFullWidthSpace.size()) == kFullWidthSpace)
            text.remove_suffix(kFullWidthSpace.size());
        else
            return text;
    }
}

bool isEmptyRecord(const std::vector<std::string>& fields)
{
    for (const std::string& field : fields)
        if (!trimmed(field).empty())
            return false;
    return true;
}

bool Reader::next(std::vector<std::string>& fields, Fault& fault)
{
    fields.clear();
    // A line end that closes the text starts no further record: "a" and LF is one record. A
    // separator that closes it does start a field: "a," gives "a" and an empty one.
    if (m_pos >= m_text.size())
        return false;
    // Taken before the fields are read, since a quoted field with line breaks moves m_line on.
    m_start = m_line;
    for (;;) {
        std::string& field = fields.emplace_back();
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            if (!quoted(field, fault))
                return false;
        } else {
            // A quote counts only as a field's first character; later in an unquoted field it is
            // plain text, so 5"x is read as it stands.
            const std::size_t stop = findSpecial(m_text, m_pos, m_sep, false);
            field.assign(m_text.substr(m_pos, stop - m_pos));
            m_pos = stop;
        }
        if (m_pos >= m_text.size())
            return true;
        const char c = m_text[m_pos++];
        if (c == m_sep)
            continue;
        if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        ++m_line;
        return true;
    }
}

bool Reader::quoted(std::string& field, Fault& fault)
{
    // The fault names the line where the quote was opened, as the search for its end may run
    // through the whole text.
    const std::size_t opened = m_line;
    ++m_pos;
    for (;;) {
        const std::size_t quote = m_text.find('"', m_pos);
        if (quote == std::string_view::npos) {
            fault = {Fault::Kind::UnclosedQuote, opened};
            return false;
        }
        const std::string_view part = m_text.substr(m_pos, quote - m_pos);
        field += part;
        countLines(part);
        m_pos = quote + 1;
        // Two quotes stand for one: for "a""b" the first round adds a and one quote, the second
        // adds b and finds the end.
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            field += '"';
            ++m_pos;
            continue;
        }
        if (m_pos < m_text.size() && m_text[m_pos] != m_sep && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
            fault = {Fault::Kind::TextAfterQuote, m_line};
            return false;
        }
        return true;
    }
}

// Line ends inside a quoted field: CRLF, LF or a lone CR each count once.
void Reader::countLines(std::string_view part)
{
    // A part ends where a quote follows, so a CR as its last character cannot be the first half of
    // a CRLF.
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\n' || (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n')))
            ++m_line;
    }
}

} // namespace CsvRecords
