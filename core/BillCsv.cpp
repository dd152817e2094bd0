/*
 * Writes a bill as comma- or tab-separated text, reads such text back into Contents, and keeps a
 * journal of changes against a base text. On reading a file, decode yields UTF-8, Reader splits it
 * into records, and readBody sorts these into lines, options and summary rows, classifying the
 * rates last. The Bill passed to the reading functions only supplies its rates and is not changed.
 * The journal reuses appendField and Reader: difference finds a Change, entry serialises it, and
 * replay checks and applies entries in order until one does not hold.
 */
#include "BillCsv.h"

#include "TaxRate.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace BillCsv {
namespace {

using BillCalc::Bill;
using BillCalc::Category;
using BillCalc::Line;
using BillCalc::Prices;
using BillCalc::Rounding;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kFullWidthSpace = "\u3000";

constexpr std::string_view kName = "品名";
constexpr std::string_view kPrice = "単価";
constexpr std::string_view kQuantity = "数量";
constexpr std::string_view kRate = "税率";
constexpr std::string_view kAmount = "金額";
constexpr std::string_view kPricesKey = "価格";
constexpr std::string_view kRoundingKey = "端数処理";
constexpr std::string_view kSummaryKey = "区分";
constexpr std::string_view kStandardKey = "標準税率";
constexpr std::string_view kReducedKey = "軽減税率";
constexpr std::string_view kTotalKey = "合計";
constexpr std::string_view kLeftOutKey = "計算から除いた行";
// The largest size_t, so it cannot be mistaken for an offset into a text.
constexpr std::size_t kNoProblem = static_cast<std::size_t>(-1);

char separator(Form form) { return form == Form::Csv ? ',' : '\t'; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first of the separator, a quote (when `quote`), CR or LF from `from`; the text's size when
// there is none. A loop of its own: find_first_of searches the set once per character.
std::size_t findSpecial(std::string_view text, std::size_t from, char sep, bool quote)
{
    // Callers pass quote = true to learn whether a field needs quoting, and false to find the end
    // of an unquoted field, in which a quote is an ordinary character.
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == sep || c == '\r' || c == '\n' || (quote && c == '"'))
            return i;
    }
    return text.size();
}

// Without blanks around it, ASCII or full-width.
std::string_view trimmed(std::string_view text)
{
    // One blank goes per turn, from the front first and then from the back, so mixed runs of ASCII
    // and full-width blanks are cut too. The full-width space is compared as all its three bytes,
    // which keeps the cut on character boundaries.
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

// Where well-formed UTF-8 ends: the offset of the first byte that is a stray continuation byte
// or starts an overlong form, a surrogate, a value above U+10FFFF or a cut-off sequence;
// kNoProblem when there is none.
std::size_t firstBadUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The smallest value that needs this length; a smaller one is an overlong form. The bytes
        // C0 AF decode to 0x2F, below 0x80, and are refused.
        unsigned min = 0;
        unsigned value = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, value = c & 0x07;
        } else {
            // Reached by a continuation byte without a lead byte and by the bytes F8 to FF, which
            // start no sequence.
            return i;
        }
        if (i + length > text.size())
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return i;
            // Six more bits come from each continuation byte: E3 80 80 gives 3, then 0xC0, then
            // 0x3000. A failure returns i, the lead byte, even when a later byte is at fault.
            value = value << 6 | (next & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return kNoProblem;
}

// The text from Shift_JIS (Windows code page 932, with its NEC and IBM extensions, 0x5C a
// backslash) as UTF-8, through the C library's CP932 converter; else the offset of the first
// byte that is not Shift_JIS, or 0 when the converter is missing.
struct Decoded {
    std::string text;
    std::size_t bad = kNoProblem;
};
// On failure `text` holds just what was converted before the bad byte, so test `bad` before using
// it.
Decoded fromShiftJis(std::string_view text)
{
    Decoded decoded;
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    // With 0 as the offset, decode's choice of the further reading falls back to the UTF-8 offset.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        decoded.bad = 0;
        return decoded;
    }
    // A byte becomes at most three: half-width katakana are one byte in Shift_JIS.
    decoded.text.resize(text.size() * 3 + 4);
    // iconv takes a non-const pointer by its signature but does not write through it; it moves the
    // pointer along the input.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = decoded.text.data();
    std::size_t outLeft = decoded.text.size();
    while (inLeft > 0) {
        // On success iconv has consumed the whole input, so inLeft is 0 and the loop ends. On an
        // error it leaves `in` at the sequence it could not convert, which gives the offset below.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        // EILSEQ: a byte that is no character; EINVAL: a character cut off by the end.
        decoded.bad = static_cast<std::size_t>(in - text.data());
        break;
    }
    iconv_close(converter);
    // outLeft is the unused rest of the buffer, so this cuts the text to the bytes written.
    decoded.text.resize(decoded.text.size() - outLeft);
    return decoded;
}

// Counted from 1: the lines before the offset end in CRLF, LF or a lone CR.
std::size_t lineAt(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

// The journal stores these values, so a change to the hash makes existing journals fail their
// header check in replay.
std::uint64_t checksum(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (char c : text) {
        // The cast matters where char is signed: a byte above 0x7F would be sign-extended and flip
        // the upper bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    // Filled from the last digit backwards, with leading zeros kept: 255 gives "00000000000000ff".
    // The fixed width lets readEntry and replay compare checksums as plain texts.
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return out;
}

// Quotes a field only when it holds the separator in use, a quote or a line end, and doubles the
// quotes inside: a"b becomes "a""b". A comma in tab-separated text therefore stays unquoted.
// Reader undoes this.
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

// Collects records in one string. Comma-separated text starts with the byte-order mark and ends
// its records in CRLF; the tab-separated form has no mark and ends them in LF. text() gives access
// to the string itself, so that write can reserve space and finally move it out.
class Writer {
public:
    explicit Writer(Form form)
        : m_sep(separator(form)), m_end(form == Form::Csv ? "\r\n" : "\n")
    {
        if (form == Form::Csv)
            m_out = kBom;
    }
    void record(std::initializer_list<std::string_view> fields)
    {
        bool first = true;
        for (std::string_view field : fields) {
            if (!first)
                m_out += m_sep;
            appendField(m_out, field, m_sep);
            first = false;
        }
        m_out += m_end;
    }
    void empty() { m_out += m_end; }
    std::string& text() { return m_out; }

private:
    char m_sep;
    std::string_view m_end;
    std::string m_out;
};

// Reads one record after another, each as its fields and the line of the text it starts on.
class Reader {
public:
    Reader(std::string_view text, char sep) : m_text(text), m_sep(sep) {}

    // Returns false both at the end of the text and on a fault, so callers must look at
    // outcome.problem afterwards. A record has at least one field: an empty line gives a single
    // empty one, and "a," gives two. A line end that closes the text does not start another
    // record.
    bool next(std::vector<std::string>& fields, Outcome& outcome)
    {
        fields.clear();
        if (m_pos >= m_text.size())
            return false;
        // The start line is noted before the fields are read, as a quoted field can move m_line on
        // by several lines.
        m_start = m_line;
        for (;;) {
            std::string& field = fields.emplace_back();
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                if (!quoted(field, outcome))
                    return false;
            } else {
                const std::size_t stop = findSpecial(m_text, m_pos, m_sep, false);
                field.assign(m_text.substr(m_pos, stop - m_pos));
                m_pos = stop;
            }
            if (m_pos >= m_text.size())
                return true;
            const char c = m_text[m_pos++];
            if (c == m_sep)
                continue;
            // The LF of a CRLF is taken together with its CR; left in place, it would read as an
            // empty record.
            if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
                ++m_pos;
            ++m_line;
            return true;
        }
    }

    std::size_t start() const { return m_start; }

private:
    bool quoted(std::string& field, Outcome& outcome)
    {
        // A quote that is not closed runs to the end of the text, so the line where it opened is
        // the one reported.
        const std::size_t opened = m_line;
        ++m_pos;
        for (;;) {
            const std::size_t quote = m_text.find('"', m_pos);
            if (quote == std::string_view::npos) {
                outcome.problem = Problem::UnclosedQuote;
                outcome.line = opened;
                return false;
            }
            const std::string_view part = m_text.substr(m_pos, quote - m_pos);
            field += part;
            countLines(part);
            m_pos = quote + 1;
            // Two quotes in a row stand for one quote inside the field, and the search goes on
            // behind them.
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                field += '"';
                ++m_pos;
                continue;
            }
            // A closing quote may be followed by the separator, a line end or the end of the text,
            // so "ab"c is refused instead of being guessed at.
            if (m_pos < m_text.size() && m_text[m_pos] != m_sep && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
                outcome.problem = Problem::TextAfterQuote;
                outcome.line = m_line;
                return false;
            }
            return true;
        }
    }

    // Line ends inside a quoted field: CRLF, LF or a lone CR each count once.
    void countLines(std::string_view part)
    {
        for (std::size_t i = 0; i < part.size(); ++i) {
            // A CR at the end of the part counts as a lone one: the part stops at a quote, so no
            // LF can follow it.
            if (part[i] == '\n' || (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n')))
                ++m_line;
        }
    }

    std::string_view m_text;
    char m_sep;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_start = 1;
};

bool isEmptyRecord(const std::vector<std::string>& fields)
{
    for (const std::string& field : fields)
        if (!trimmed(field).empty())
            return false;
    return true;
}

// A number that did not read equals nothing, not even another that did not read, so a missing rate
// matches no line.
bool sameNumber(const std::optional<NumberText::Decimal>& a, const std::optional<NumberText::Decimal>& b)
{
    return a && b && a->negative == b->negative && a->digits == b->digits && a->exponent == b->exponent;
}

std::optional<NumberText::Decimal> readNumber(std::string_view text)
{
    return NumberText::readDecimal(NumberText::foldWidth(text));
}

// The two rates as numbers, to compare a bare number in 税率 with.
struct Rates {
    std::optional<NumberText::Decimal> standard, reduced;
};

Rates ratesOf(const Bill& bill)
{
    return {readNumber(bill.rateText(Category::Hyojun)), readNumber(bill.rateText(Category::Keigen))};
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Without a percent sign at the end, ASCII or full-width.
std::string_view withoutPercent(std::string_view text)
{
    for (std::string_view percent : {"%", "％"})
        if (endsWith(text, percent))
            return text.substr(0, text.size() - percent.size());
    return text;
}

// The words are tried before the number, so "8% 軽減" is Keigen even when the reduced rate is no
// longer 8. An empty text is Hyojun. If both rates are equal, a bare number is taken as Hyojun,
// because that one is compared first.
std::optional<Category> readCategory(std::string_view text, const Rates& rates)
{
    text = trimmed(text);
    for (std::string_view word : {"対象外", "非課税", "不課税", "免税"})
        if (contains(text, word))
            return Category::Taishogai;
    if (contains(text, "軽減") || contains(text, "※"))
        return Category::Keigen;
    if (text.empty() || contains(text, "標準"))
        return Category::Hyojun;
    // A bare number is one of the bill's rates or no rate at all: a 0 %, 5 % or 3 % line is
    // refused rather than taxed at the standard rate.
    const auto value = readNumber(withoutPercent(text));
    if (!value)
        return std::nullopt;
    if (sameNumber(value, rates.standard))
        return Category::Hyojun;
    if (sameNumber(value, rates.reduced))
        return Category::Keigen;
    return std::nullopt;
}

// A row of the summary as the files write it: 区分, a rate's label ("10%", "8% 軽減",
// "対象外"), 合計 or 計算から除いた行.
bool isSummaryKey(std::string_view key)
{
    if (key == kSummaryKey || key == kTotalKey || key == kLeftOutKey || key == "対象外")
        return true;
    // "8% 軽減" is cut to "8%" and then to "8", which reads as a number.
    if (endsWith(key, "軽減"))
        key = trimmed(key.substr(0, key.size() - std::string_view("軽減").size()));
    const std::string_view number = withoutPercent(key);
    // A percent sign must have been taken off: a bare "10" is no summary label, so such a record
    // after the summary is read as a line.
    return number.size() < key.size() && readNumber(number).has_value();
}

bool isOptionKey(std::string_view key)
{
    return key == kPricesKey || key == kRoundingKey || key == kStandardKey || key == kReducedKey;
}

std::optional<Prices> readPrices(std::string_view text)
{
    if (contains(text, "税込") || contains(text, "内税"))
        return Prices::Zeikomi;
    if (contains(text, "税抜") || contains(text, "外税"))
        return Prices::Zeinuki;
    return std::nullopt;
}

std::optional<Rounding> readRounding(std::string_view text)
{
    // Tested first because 四捨五入 also contains 捨, which would make it Kirisute.
    if (contains(text, "四捨五入"))
        return Rounding::Shishagonyu;
    if (contains(text, "捨"))
        return Rounding::Kirisute;
    if (contains(text, "上"))
        return Rounding::Kiriage;
    return std::nullopt;
}

// A rate as a file gives it: the number, without blanks or a percent sign.
std::optional<std::string> readRate(std::string_view text)
{
    // Trimmed on both sides of removing the sign, so that " 10 % " gives "10".
    const std::string_view rate = trimmed(withoutPercent(trimmed(text)));
    if (TaxRate::check(rate) != TaxRate::Check::Ok)
        return std::nullopt;
    return std::string(rate);
}

// The text as UTF-8: as it is, or from Shift_JIS. Without a byte-order mark a text that is not
// UTF-8 is tried as Shift_JIS; when it is neither, the problem is at the first bad byte of the
// reading that went further, which is most likely the one the text was meant in.
struct Text {
    // Points into the caller's text or into `decoded`. Copying or moving a Text could leave the
    // view on the old string's buffer, so decode fills one in place, and the raw text must outlive
    // it.
    std::string_view utf8;
    std::string decoded; // holds utf8 when converted
    Encoding encoding = Encoding::Utf8;
    std::size_t badLine = 0; // the line of the first bad byte, 0 when the text reads
};
void decode(std::string_view text, Text& out)
{
    const bool marked = text.substr(0, kBom.size()) == kBom;
    if (marked)
        text.remove_prefix(kBom.size());
    const std::size_t badUtf8 = firstBadUtf8(text);
    if (badUtf8 == kNoProblem) {
        out.utf8 = text;
        return;
    }
    std::size_t bad = badUtf8;
    // A byte-order mark settles that the text is meant as UTF-8, so Shift_JIS is not tried and the
    // bad UTF-8 byte is what gets reported.
    if (!marked) {
        Decoded sjis = fromShiftJis(text);
        if (sjis.bad == kNoProblem) {
            out.decoded = std::move(sjis.text);
            out.utf8 = out.decoded;
            out.encoding = Encoding::ShiftJis;
            return;
        }
        // If UTF-8 fails at byte 3 and Shift_JIS at byte 40, byte 40 decides the reported line.
        bad = std::max(bad, sjis.bad);
    }
    out.badLine = lineAt(text, bad);
}

// The header's columns: which field holds 品名, 単価, 数量 and 税率.
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
using Columns = std::array<std::size_t, 4>;
constexpr std::array<std::string_view, 4> kColumnNames{kName, kPrice, kQuantity, kRate};

// The columns a header record names; nullopt when it names none of them (nor 金額).
std::optional<Columns> headerColumns(const std::vector<std::string>& fields)
{
    // When a name occurs twice the first column keeps it. 金額 marks the record as a header but is
    // given no column, so a header of 金額 alone returns four kAbsent entries.
    Columns column{kAbsent, kAbsent, kAbsent, kAbsent};
    bool any = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view name = trimmed(fields[i]);
        any = any || name == kAmount;
        for (std::size_t k = 0; k < kColumnNames.size(); ++k)
            if (name == kColumnNames[k] && column[k] == kAbsent)
                column[k] = i, any = true;
    }
    if (!any)
        return std::nullopt;
    return column;
}

// A line read, its 税率 still a text: a bare number is classified once every record has been
// read, as the rates the file gives come after the lines.
struct PendingLine {
    Line line;
    std::string rate;
    std::size_t at; // the line of the text it starts on
};

enum class Mode {
    File,  // options are read and checked
    Paste, // options and summary rows are skipped; a row shorter than 数量 has 1
};

// The records after the header: lines, options, the summary, and lines again after them.
Outcome readBody(Reader& reader, const Columns& column, Mode mode, const Rates& defaultRates, Contents contents,
                 const std::vector<std::string>* firstLine = nullptr, std::size_t firstAt = 0)
{
    // Any problem ends the reading with no contents, so a caller gets all the lines or none of
    // them.
    Outcome outcome;
    std::vector<PendingLine> pending;
    std::vector<std::string> fields;
    auto takeLine = [&](const std::vector<std::string>& record, std::size_t at) {
        // An absent column or a short record gives the empty text: kAbsent is larger than any
        // record's size, so one comparison covers both. The static string keeps the returned
        // reference valid.
        auto field = [&](std::size_t k) -> const std::string& {
            static const std::string none;
            return column[k] < record.size() ? record[column[k]] : none;
        };
        PendingLine line{{}, field(3), at};
        line.line.name = field(0);
        line.line.price = field(1);
        // In a file, a record too short to reach the quantity keeps an empty one; pasted rows get
        // "1" there, as do both when the column does not exist.
        if (column[2] == kAbsent || (mode == Mode::Paste && column[2] >= record.size()))
            line.line.quantity = "1";
        else
            line.line.quantity = field(2);
        pending.push_back(std::move(line));
    };
    if (firstLine)
        takeLine(*firstLine, firstAt);

    // The parts follow one another as write puts them out. Options or the summary can begin only
    // right behind an empty record, so a line whose name happens to be 価格 stays a line when it
    // stands among the others.
    enum class Part { Lines, Options, Summary } part = Part::Lines;
    bool afterEmpty = false;
    while (reader.next(fields, outcome)) {
        if (isEmptyRecord(fields)) {
            afterEmpty = true;
            continue;
        }
        const std::string_view key = trimmed(fields[0]);
        // The summary's key also enters Options, and the test below moves on to Summary at once;
        // this covers text that has a summary but no options.
        if (part == Part::Lines && afterEmpty && (isOptionKey(key) || key == kSummaryKey))
            part = Part::Options;
        afterEmpty = false;
        if (part == Part::Options && key == kSummaryKey)
            part = Part::Summary;
        if (part == Part::Summary && isSummaryKey(key))
            continue;
        if (part == Part::Options && isOptionKey(key)) {
            // Skipped without reading the value, so an unknown option cannot make a paste fail.
            if (mode == Mode::Paste)
                continue;
            const std::string_view value = fields.size() > 1 ? std::string_view(fields[1]) : std::string_view();
            bool known = true;
            // The result is stored and tested in one step. An option present with an unreadable
            // value is an error, while a missing option leaves its field empty.
            if (key == kPricesKey)
                known = (contents.prices = readPrices(value)).has_value();
            else if (key == kRoundingKey)
                known = (contents.rounding = readRounding(value)).has_value();
            else if (key == kStandardKey)
                known = (contents.standardRate = readRate(value)).has_value();
            else
                known = (contents.reducedRate = readRate(value)).has_value();
            if (!known)
                return {std::nullopt, Problem::UnknownOption, reader.start()};
            continue;
        }
        // A record among the lines, or one appended after the options or the summary.
        part = Part::Lines;
        takeLine(fields, reader.start());
    }
    // The loop ends the same way for a fault as for the end of the text; this tells them apart
    // before any rate is judged.
    if (outcome.problem != Problem::None)
        return outcome;

    // Rates given by the file take precedence over the bill's. With a standard rate of 8 in the
    // file, a bare "8" is Hyojun even if the bill in use has 10.
    const Rates rates{contents.standardRate ? readNumber(*contents.standardRate) : defaultRates.standard,
                      contents.reducedRate ? readNumber(*contents.reducedRate) : defaultRates.reduced};
    contents.lines.reserve(pending.size());
    // A bill has few different 税率 texts: each is read once.
    std::vector<std::pair<std::string, std::optional<Category>>> seen;
    for (PendingLine& line : pending) {
        auto known = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == line.rate; });
        if (known == seen.end())
            known = seen.insert(seen.end(), {line.rate, readCategory(line.rate, rates)});
        // Copied out before the erase below, which invalidates `known`. The limit of 16 remembered
        // texts keeps the linear search short when many different ones occur; a forgotten text is
        // simply read again.
        const std::optional<Category> category = known->second;
        if (seen.size() > 16)
            seen.erase(seen.begin());
        if (!category)
            return {std::nullopt, Problem::UnknownRate, line.at};
        line.line.category = *category;
        contents.lines.push_back(std::move(line.line));
    }
    outcome.contents = std::move(contents);
    return outcome;
}

// Gives '0' to '2' in the order of the enum; readEntry turns the digit back, so reordering
// Category would change what existing journals mean.
char categoryCode(Category category) { return static_cast<char>('0' + static_cast<int>(category)); }

} // namespace

// A rate that the contents give is folded and trimmed; a missing one is taken from the bill in
// use, as it was set there.
std::array<std::string, 2> ratesFor(const Contents& contents, const Bill& inUse)
{
    const auto rate = [&](const std::optional<std::string>& given, Category category) {
        return given ? NumberText::foldWidth(trimmed(*given)) : inUse.rateText(category);
    };
    return {rate(contents.standardRate, Category::Hyojun), rate(contents.reducedRate, Category::Keigen)};
}

// readPrices must recognise these texts, just as readRounding must those of roundingText, or a
// written file would not read back.
std::string pricesText(Prices prices)
{
    return prices == Prices::Zeinuki ? "税抜（外税）" : "税込（内税）";
}

std::string roundingText(Rounding rounding)
{
    switch (rounding) {
    case Rounding::Shishagonyu:
        return "四捨五入";
    case Rounding::Kiriage:
        return "切り上げ";
    case Rounding::Kirisute:
        break;
    }
    return "切り捨て";
}

// Blank lines are dropped from the end only. One between other lines is kept, and its record is
// not empty when written, since categoryText gives a text for each category.
std::size_t writtenLines(const Bill& bill)
{
    std::size_t count = bill.size();
    while (count > 0 && bill.result(count - 1).state == BillCalc::LineState::Blank)
        --count;
    return count;
}

std::string write(const Bill& bill, Form form)
{
    Writer out(form);
    const std::size_t count = writtenLines(bill);
    // About 40 bytes a line is only an estimate that saves reallocations; the string grows when it
    // is not enough.
    out.text().reserve(256 + count * 40);
    out.record({kName, kPrice, kQuantity, kRate, kAmount});
    for (std::size_t i = 0; i < count; ++i) {
        const Line& line = bill.line(i);
        const BillCalc::LineResult result = bill.result(i);
        // Lines that are not Counted get an empty amount, but their texts are written as typed.
        const std::string amount = result.state == BillCalc::LineState::Counted ? result.amount.plain() : std::string();
        out.record({line.name, line.price, line.quantity, bill.categoryText(line.category), amount});
    }
    // readBody needs this empty record to see that the lines are over and the options begin.
    out.empty();
    out.record({kPricesKey, pricesText(bill.prices())});
    out.record({kRoundingKey, roundingText(bill.rounding())});
    out.record({kStandardKey, bill.rateText(Category::Hyojun)});
    out.record({kReducedKey, bill.rateText(Category::Keigen)});
    out.empty();

    const BillCalc::Summary summary = bill.summary();
    out.record({kSummaryKey, "税抜", "消費税", "明細ごとの税", "税込"});
    auto totals = [&](const std::string& label, const BillCalc::Totals& t) {
        out.record({label, t.before.plain(), t.tax.plain(), t.perItemTax.plain(), t.after.plain()});
    };
    for (Category c : {Category::Hyojun, Category::Keigen, Category::Taishogai})
        totals(bill.categoryText(c), summary.rates[static_cast<std::size_t>(c)]);
    totals(std::string(kTotalKey), summary.bill);
    out.record({kLeftOutKey, std::to_string(summary.leftOut)});
    return std::move(out.text());
}

Outcome read(std::string_view raw, Form form, const Bill& bill)
{
    Text text;
    decode(raw, text);
    if (text.badLine != 0)
        return {std::nullopt, Problem::NotUtf8, text.badLine};

    Outcome outcome;
    Reader reader(text.utf8, separator(form));
    std::vector<std::string> fields;
    // A fault in the very first record already has its problem and line set, so only a plain end
    // of the text becomes NoHeader.
    if (!reader.next(fields, outcome)) {
        if (outcome.problem == Problem::None)
            outcome = {std::nullopt, Problem::NoHeader, 1};
        return outcome;
    }
    const auto column = headerColumns(fields);
    if (!column || (*column)[1] == kAbsent)
        return {std::nullopt, Problem::NoHeader, reader.start()};
    Contents contents;
    contents.encoding = text.encoding;
    return readBody(reader, *column, Mode::File, ratesOf(bill), std::move(contents));
}

Outcome pasteRows(std::string_view text, const Bill& bill)
{
    Outcome outcome;
    Reader reader(text, '\t');
    std::vector<std::string> fields;
    const Rates rates = ratesOf(bill);
    // The first record that is not empty is the header or the first row.
    while (reader.next(fields, outcome)) {
        if (isEmptyRecord(fields))
            continue;
        // Any one of the column names is enough for a header here, whereas read insists on the
        // price.
        if (const auto column = headerColumns(fields))
            return readBody(reader, *column, Mode::Paste, rates, {});
        return readBody(reader, {0, 1, 2, 3}, Mode::Paste, rates, {}, &fields, reader.start());
    }
    if (outcome.problem != Problem::None)
        return outcome;
    // Text with nothing but empty records is a valid paste of no lines: the contents are present
    // and empty.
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
    Reader reader(text, '\t');
    std::vector<std::string> fields, more;
    Outcome outcome;
    if (!reader.next(fields, outcome) || fields.size() != 1 || reader.next(more, outcome) ||
        outcome.problem != Problem::None)
        return std::nullopt;
    return std::move(fields[0]);
}

// Takes the same lines as write does, without the blank ones at the end, and fills all the
// options, so nothing is left to a default.
Contents contentsOf(const Bill& bill)
{
    Contents contents;
    const std::size_t count = writtenLines(bill);
    contents.lines.assign(bill.lines().begin(), bill.lines().begin() + static_cast<std::ptrdiff_t>(count));
    contents.prices = bill.prices();
    contents.rounding = bill.rounding();
    contents.standardRate = bill.rateText(Category::Hyojun);
    contents.reducedRate = bill.rateText(Category::Keigen);
    return contents;
}

namespace Journal {

namespace {

constexpr std::string_view kMagic = "#meisai-journal 1 ";

// Ends in a bare LF and uses a comma whatever the file's form, so entries do not depend on how the
// bill itself is saved.
void record(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out += ',';
        appendField(out, field, ',');
        first = false;
    }
    out += '\n';
}

std::optional<std::size_t> readCount(std::string_view text)
{
    // Eighteen digits stay below 10^18 and fit a 64-bit size_t, so the loop cannot overflow. Signs
    // and blanks are refused along with other characters.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::size_t>(c - '0');
    return value;
}

// Empty parts are kept, so "1,,2" gives three, and an empty text gives one. The parts are views
// into `text`; readEntry relies on that to locate the checksum.
std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// One entry from the start of `text`: the change and the entry's length; nullopt when it is cut
// off or damaged.
std::optional<std::pair<Change, std::size_t>> readEntry(std::string_view text)
{
    // An entry is "+at,removed,count,bytes,checksum", a line end, and then that many bytes of
    // payload. The length is needed because a line's text may itself hold line ends.
    const std::size_t end = text.find('\n');
    if (text.empty() || text.front() != '+' || end == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> head = split(text.substr(1, end - 1), ',');
    if (head.size() != 5)
        return std::nullopt;
    const auto at = readCount(head[0]), removed = readCount(head[1]), count = readCount(head[2]),
               bytes = readCount(head[3]);
    // `end` lies inside the text, so the subtraction cannot wrap; a payload longer than what is
    // left means the entry was cut off.
    if (!at || !removed || !count || !bytes || *bytes > text.size() - end - 1)
        return std::nullopt;
    // The head between the plus and the checksum, with its last comma, exactly as entry() hashed
    // it.
    const std::string_view signed_ = text.substr(1, head[4].data() - text.data() - 1);
    const std::string_view payload = text.substr(end + 1, *bytes);
    // Covers the head's numbers as well as the payload, and is compared before the payload is
    // parsed.
    if (hex(checksum(std::string(signed_) + std::string(payload))) != head[4])
        return std::nullopt;

    Change change;
    change.at = *at;
    change.removed = *removed;
    Reader reader(payload, ',');
    std::vector<std::string> fields;
    Outcome outcome;
    if (!reader.next(fields, outcome) || fields.size() != 4 || fields[0].size() != 1 || fields[1].size() != 1)
        return std::nullopt;
    const char prices = fields[0][0], rounding = fields[1][0];
    // The digits are checked before the casts below, so a Change does not get an enum value
    // outside the expected range.
    if (prices < '0' || prices > '1' || rounding < '0' || rounding > '2')
        return std::nullopt;
    change.prices = static_cast<Prices>(prices - '0');
    change.rounding = static_cast<Rounding>(rounding - '0');
    change.standardRate = fields[2];
    change.reducedRate = fields[3];
    if (TaxRate::check(change.standardRate) != TaxRate::Check::Ok ||
        TaxRate::check(change.reducedRate) != TaxRate::Check::Ok)
        return std::nullopt;
    // A record takes at least one byte, so the payload's size bounds the count; a huge count in
    // the head does not reserve huge memory.
    change.inserted.reserve(std::min<std::size_t>(*count, payload.size()));
    while (reader.next(fields, outcome)) {
        if (fields.size() != 4 || fields[3].size() != 1 || fields[3][0] < '0' || fields[3][0] > '2')
            return std::nullopt;
        change.inserted.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                                   static_cast<Category>(fields[3][0] - '0')});
    }
    // The number of lines read must agree with the head, so missing or surplus records refuse the
    // entry.
    if (outcome.problem != Problem::None || change.inserted.size() != *count)
        return std::nullopt;
    return std::pair{std::move(change), end + 1 + *bytes};
}

} // namespace

// Describes the edit as one replaced range between the longest common start and the longest common
// end. From A B C to A X B C the start is 1 and the end 2, so nothing is removed and X is inserted
// at 1. Separate edits at both ends give one range that spans everything between them.
std::optional<Change> difference(const Contents& before, const Bill& bill)
{
    const std::vector<Line>& old = before.lines;
    const std::vector<Line>& now = bill.lines();
    std::size_t common = 0;
    const std::size_t shorter = std::min(old.size(), now.size());
    while (common < shorter && old[common] == now[common])
        ++common;
    std::size_t tail = 0;
    // The bound keeps the end from overlapping the start: from A A to A the start takes the only
    // common line, the end gets 0, and one line is removed.
    while (tail < shorter - common && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    Change change;
    change.at = common;
    change.removed = old.size() - common - tail;
    change.inserted.assign(now.begin() + static_cast<std::ptrdiff_t>(common),
                           now.end() - static_cast<std::ptrdiff_t>(tail));
    change.prices = bill.prices();
    change.rounding = bill.rounding();
    change.standardRate = bill.rateText(Category::Hyojun);
    change.reducedRate = bill.rateText(Category::Keigen);
    // Nothing to record when neither lines nor options differ. The rates are compared as texts, so
    // another spelling of the same rate is a change; an option that `before` does not give also
    // differs.
    if (change.removed == 0 && change.inserted.empty() && before.prices == change.prices &&
        before.rounding == change.rounding && before.standardRate == change.standardRate &&
        before.reducedRate == change.reducedRate)
        return std::nullopt;
    return change;
}

bool apply(const Change& change, Contents& contents)
{
    std::vector<Line>& lines = contents.lines;
    // Checked before anything is touched, so a refused change leaves the contents as they were.
    // The first test keeps the subtraction in the second from wrapping.
    if (change.at > lines.size() || change.removed > lines.size() - change.at)
        return false;
    const auto at = lines.begin() + static_cast<std::ptrdiff_t>(change.at);
    // Lines on both sides are overwritten in place and only the difference is erased or inserted,
    // so the lines behind move at most once. With 1 removed and 3 inserted, one is overwritten and
    // two are inserted after it.
    const std::size_t common = std::min(change.removed, change.inserted.size());
    std::copy_n(change.inserted.begin(), common, at);
    if (change.removed > common)
        lines.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(change.removed));
    else
        lines.insert(at + static_cast<std::ptrdiff_t>(common), change.inserted.begin() + static_cast<std::ptrdiff_t>(common),
                     change.inserted.end());
    contents.prices = change.prices;
    contents.rounding = change.rounding;
    contents.standardRate = change.standardRate;
    contents.reducedRate = change.reducedRate;
    return true;
}

// Ties a journal to the exact bytes of its base by size and checksum; replay builds this text
// again and compares it whole.
std::string header(std::string_view base)
{
    return std::string(kMagic) + std::to_string(base.size()) + " " + hex(checksum(base)) + "\n";
}

std::string entry(const Change& change)
{
    std::string payload;
    record(payload, {std::string(1, static_cast<char>('0' + static_cast<int>(change.prices))),
                     std::string(1, static_cast<char>('0' + static_cast<int>(change.rounding))), change.standardRate,
                     change.reducedRate});
    for (const Line& line : change.inserted)
        record(payload, {line.name, line.price, line.quantity, std::string(1, categoryCode(line.category))});
    // The comma at the end belongs to the hashed text. readEntry cuts the same stretch out of the
    // head, so the two must change together.
    const std::string signed_ = std::to_string(change.at) + "," + std::to_string(change.removed) + "," +
                                std::to_string(change.inserted.size()) + "," + std::to_string(payload.size()) + ",";
    return "+" + signed_ + hex(checksum(signed_ + payload)) + "\n" + payload;
}

// `contents` should be what was read from `base`, as the entries' positions count from there. A
// journal that does not begin with the base's header is left unapplied, with `follows` not set.
Replayed replay(std::string_view journal, std::string_view base, Contents& contents)
{
    Replayed replayed;
    const std::string expected = header(base);
    if (journal.substr(0, expected.size()) != expected)
        return replayed;
    replayed.follows = true;
    std::size_t at = expected.size();
    replayed.length = at;
    while (at < journal.size()) {
        auto read = readEntry(journal.substr(at));
        // A damaged entry and one that does not fit the lines end the replay alike. The entries
        // before it stay applied, since each builds on the one before and nothing after a gap
        // could be placed.
        if (!read || !apply(read->first, contents)) {
            replayed.cutOff = true;
            break;
        }
        at += read->second;
        // Moves on only after an entry has been applied, so it marks the end of the usable part of
        // the journal, even when more bytes follow.
        replayed.length = at;
        ++replayed.applied;
    }
    return replayed;
}

} // namespace Journal

} // namespace BillCsv
