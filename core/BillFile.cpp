/*
 * Turns a bill into separated text and such text back into lines and options. Reading has two
 * stages in readBody(): records are first sorted into lines, options and summary rows, and the 税率
 * texts are classified only after the last record, once the rates are known. read() opens that
 * path for files, and open() adds the options a file leaves out. Writing and reading share the key
 * words and labels below, so the two directions have to change together. A failure comes back as
 * an Outcome without contents, with a problem and a line number.
 */
#include "core/BillFile.h"

#include "core/BillFileBody.h"
#include "core/CsvRecords.h"
#include "core/NumberText.h"
#include "core/TaxRate.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace BillCsv {

using BillCalc::Bill;
using BillCalc::Category;
using BillCalc::Line;
using BillCalc::Prices;
using BillCalc::Rounding;
using Body::Columns;
using Body::endsWith;
using Body::kAbsent;
using Body::Mode;
using Body::Rates;
using CsvRecords::trimmed;

namespace {

// These words are written by write() and looked for by headerColumns(), isSummaryKey() and
// isOptionKey(). Changing one means that files already saved with the old word no longer read the
// same way.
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

char separator(Form form) { return form == Form::Csv ? ',' : '\t'; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class Writer {
public:
    explicit Writer(Form form)
        : m_sep(separator(form)), m_end(form == Form::Csv ? "\r\n" : "\n")
    {
        // The UTF-8 byte-order mark goes in front of the CSV form only; the tab-separated form
        // starts directly with its header.
        if (form == Form::Csv)
            m_out = "\xEF\xBB\xBF";
    }
    void record(std::initializer_list<std::string_view> fields) { CsvRecords::appendRecord(m_out, fields, m_sep, m_end); }
    void empty() { m_out += m_end; }
    // Handed out by reference so that write() can reserve room in it at the start and move it out
    // at the end.
    std::string& text() { return m_out; }

private:
    char m_sep;
    std::string_view m_end;
    std::string m_out;
};

// A missing number matches nothing, not even another missing one, so a rate that does not read
// can't claim a line.
bool sameNumber(const std::optional<NumberText::Decimal>& a, const std::optional<NumberText::Decimal>& b)
{
    return a && b && a->negative == b->negative && a->digits == b->digits && a->exponent == b->exponent;
}

std::optional<NumberText::Decimal> readNumber(std::string_view text)
{
    return NumberText::readDecimal(NumberText::foldWidth(text));
}

// Without a percent sign at the end, ASCII or full-width.
std::string_view withoutPercent(std::string_view text)
{
    for (std::string_view percent : {"%", "％"})
        if (endsWith(text, percent))
            return text.substr(0, text.size() - percent.size());
    return text;
}

// Words decide before numbers: "8% 軽減" is Keigen whatever the reduced rate is now, and an empty
// text is Hyojun. Only a text without such a word, like "8%", is compared with the rates.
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
    // The standard rate is tried first, so when both rates are 10 a bare "10%" gives Hyojun; a
    // reduced line is then told apart by its 軽減 label alone.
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
    // "8% 軽減" becomes "8%" here, and below it loses its percent sign and leaves the number 8. A
    // plain "8" loses nothing in withoutPercent(), so the size test refuses it and it stays an
    // ordinary line.
    if (endsWith(key, "軽減"))
        key = trimmed(key.substr(0, key.size() - std::string_view("軽減").size()));
    const std::string_view number = withoutPercent(key);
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
    // 四捨五入 contains 捨 itself, so it has to be tested before the shorter 捨, or it would be read as
    // Kirisute.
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
    // Trimmed on both sides of removing the percent sign: " 8 % " becomes "8 %", then "8 ", then
    // "8".
    const std::string_view rate = trimmed(withoutPercent(trimmed(text)));
    if (TaxRate::check(rate) != TaxRate::Check::Ok)
        return std::nullopt;
    return std::string(rate);
}

// The text as UTF-8: as it is, or from Shift_JIS. Without a byte-order mark a text that is not
// UTF-8 is tried as Shift_JIS; when it is neither, the problem is at the first bad byte of the

constexpr std::array<std::string_view, 4> kColumnNames{kName, kPrice, kQuantity, kRate};

// A text cell that a spreadsheet would take for a formula is written with an apostrophe in front,
// as is one that begins with an apostrophe itself (CsvRecords::textCell); reading takes exactly
// that apostrophe off again. A number in 単価 or 数量 ("-500") stays a number.
using CsvRecords::startsFormula;

// The returned view points either into the text or into `quoted`, so the caller has to keep both
// alive while it uses the view.
std::string_view cellText(std::string_view text, bool numberColumn, std::string& quoted)
{
    if (numberColumn && readNumber(text))
        return text;
    quoted = CsvRecords::textCell(text);
    return quoted;
}

std::string typedText(const std::string& cell)
{
    // Undoes textCell(): "'=A1" gives "=A1" and "''x" gives "'x", while "'x" keeps its apostrophe
    // because nothing after it called for one. A cell that is a lone apostrophe also stays.
    if (cell.size() > 1 && cell.front() == '\'' && (cell[1] == '\'' || startsFormula(std::string_view(cell).substr(1))))
        return cell.substr(1);
    return cell;
}

// A line read, its 税率 still a text: a bare number is classified once every record has been
// read, as the rates the file gives come after the lines.
struct PendingLine {
    Line line;
    std::string rate;
    std::size_t at; // the line of the text it starts on
};

} // namespace

namespace Body {

Rates ratesOf(const Bill& bill)
{
    return {readNumber(bill.rateText(Category::Hyojun)), readNumber(bill.rateText(Category::Keigen))};
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The columns a header record names; nullopt when it names none of them (nor 金額).
std::optional<Columns> headerColumns(const std::vector<std::string>& fields)
{
    Columns column{kAbsent, kAbsent, kAbsent, kAbsent};
    bool any = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view name = trimmed(fields[i]);
        // 金額 marks the record as a header but gets no column, since amounts are computed from 単価
        // and 数量 and not read.
        any = any || name == kAmount;
        // When a name occurs twice the first column holding it wins; the later one is ignored.
        for (std::size_t k = 0; k < kColumnNames.size(); ++k)
            if (name == kColumnNames[k] && column[k] == kAbsent)
                column[k] = i, any = true;
    }
    if (!any)
        return std::nullopt;
    return column;
}

// The records after the header: lines, options, the summary, and lines again after them.
Outcome readBody(CsvRecords::Reader& reader, const Columns& column, Mode mode, const Rates& defaultRates,
                 Contents contents, const std::vector<std::string>* firstLine, std::size_t firstAt)
{
    Outcome outcome;
    CsvRecords::Fault fault;
    std::vector<PendingLine> pending;
    std::vector<std::string> fields;
    auto takeLine = [&](const std::vector<std::string>& record, std::size_t at) {
        // A missing column and a row that is too short both give the empty text. This relies on
        // kAbsent being larger than the size of any record; the static string keeps the returned
        // reference valid.
        auto field = [&](std::size_t k) -> const std::string& {
            static const std::string none;
            return column[k] < record.size() ? record[column[k]] : none;
        };
        PendingLine line{{}, field(3), at};
        line.line.name = typedText(field(0));
        line.line.price = typedText(field(1));
        // With the default columns a pasted row "りんご", "100" has two fields, and column 2 lies
        // beyond them, so its quantity becomes "1". In a file the same short row gets an empty
        // quantity instead.
        if (column[2] == kAbsent || (mode == Mode::Paste && column[2] >= record.size()))
            line.line.quantity.assign(1, '1'); // not = "1": GCC 12 at -O3 warns falsely (-Wrestrict) there
        else
            line.line.quantity = typedText(field(2));
        pending.push_back(std::move(line));
    };
    // Taken before the loop so that the row already read by pasteRows() stays first.
    if (firstLine)
        takeLine(*firstLine, firstAt);

    // Where the reader stands in the text. An option key counts only after an empty record, so an
    // item named 価格 in the middle of the lines remains a line.
    enum class Part { Lines, Options, Summary } part = Part::Lines;
    bool afterEmpty = false;
    while (reader.next(fields, fault)) {
        if (CsvRecords::isEmptyRecord(fields)) {
            afterEmpty = true;
            continue;
        }
        // The key is the first field of the record, wherever the header puts 品名. It views into
        // `fields`, so it holds only until the next record is read.
        const std::string_view key = trimmed(fields[0]);
        // A 区分 row straight after the lines passes through Options and on to Summary within this
        // same turn of the loop, by the test further down.
        if (part == Part::Lines && afterEmpty && (isOptionKey(key) || key == kSummaryKey))
            part = Part::Options;
        afterEmpty = false;
        if (part == Part::Options && key == kSummaryKey)
            part = Part::Summary;
        // Skipped without reading its figures: the bill computes its sums from the lines.
        if (part == Part::Summary && isSummaryKey(key))
            continue;
        if (part == Part::Options && isOptionKey(key)) {
            // A pasted option is passed over unread, so even an unknown value in it can't make the
            // paste fail.
            if (mode == Mode::Paste)
                continue;
            // A key without a second field gives an empty value, which for 価格 and 端数処理 is an
            // unknown option and refuses the whole file.
            const std::string_view value = fields.size() > 1 ? std::string_view(fields[1]) : std::string_view();
            bool known = true;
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
    // next() returns false both at the end and on a fault, so the two are told apart here; on a
    // fault the lines gathered so far are dropped.
    if (fault.kind != CsvRecords::Fault::Kind::None)
        return faultOutcome(fault);

    // Rates from the file go before those of the bill in use: with 標準税率 5 in the file, a line
    // marked "5%" is Hyojun even if the bill in use has 10.
    const Rates rates{contents.standardRate ? readNumber(*contents.standardRate) : defaultRates.standard,
                      contents.reducedRate ? readNumber(*contents.reducedRate) : defaultRates.reduced};
    contents.lines.reserve(pending.size());
    // A bill has few different 税率 texts: each is read once.
    std::vector<std::pair<std::string, std::optional<Category>>> seen;
    for (PendingLine& line : pending) {
        auto known = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == line.rate; });
        if (known == seen.end())
            known = seen.insert(seen.end(), {line.rate, readCategory(line.rate, rates)});
        // Copied out before the erase below, which invalidates `known`.
        const std::optional<Category> category = known->second;
        // Dropping the oldest text keeps the search short even when a file has many different 税率
        // texts; a dropped one is simply classified again if it returns.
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

Outcome faultOutcome(const CsvRecords::Fault& fault)
{
    switch (fault.kind) {
    case CsvRecords::Fault::Kind::UnclosedQuote:
        return {std::nullopt, Problem::UnclosedQuote, fault.line};
    case CsvRecords::Fault::Kind::TextAfterQuote:
        return {std::nullopt, Problem::TextAfterQuote, fault.line};
    case CsvRecords::Fault::Kind::None:
        break;
    }
    return {};
}

} // namespace Body

std::array<std::string, 2> ratesFor(const Contents& contents, const Bill& inUse)
{
    // A given rate is folded and trimmed, so "１０" becomes "10"; a missing one takes the text of
    // the bill in use.
    const auto rate = [&](const std::optional<std::string>& given, Category category) {
        return given ? NumberText::foldWidth(trimmed(*given)) : inUse.rateText(category);
    };
    return {rate(contents.standardRate, Category::Hyojun), rate(contents.reducedRate, Category::Keigen)};
}

// The wording has to keep a word that readPrices() looks for, 税抜 or 税込, or a written file would be
// refused on reading.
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
        // Leaves the switch for the return at the end, so that every path gives a text.
        break;
    }
    return "切り捨て";
}

// Only blank lines at the end are dropped; one between others is kept. For Counted, Blank,
// LeftOut, Blank the count is 3.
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
    out.text().reserve(256 + count * 40);
    out.record({kName, kPrice, kQuantity, kRate, kAmount});
    for (std::size_t i = 0; i < count; ++i) {
        const Line& line = bill.line(i);
        const BillCalc::LineResult result = bill.result(i);
        const std::string amount = result.state == BillCalc::LineState::Counted ? result.amount.plain() : std::string();
        // Declared per row because cellText() may return views into them, which have to last until
        // record() has copied the fields out.
        std::string name, price, quantity;
        out.record({cellText(line.name, false, name), cellText(line.price, true, price),
                    cellText(line.quantity, true, quantity), bill.categoryText(line.category), amount});
    }
    // readBody() needs this empty record to recognise the options; without it they would come back
    // as lines of the bill.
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
    TextEncoding::Text text;
    TextEncoding::decode(raw, text);
    if (text.badLine != 0)
        return {std::nullopt, Problem::NotUtf8, text.badLine};

    CsvRecords::Reader reader(text.utf8, separator(form));
    CsvRecords::Fault fault;
    std::vector<std::string> fields;
    if (!reader.next(fields, fault)) {
        if (fault.kind == CsvRecords::Fault::Kind::None)
            return {std::nullopt, Problem::NoHeader, 1};
        return Body::faultOutcome(fault);
    }
    const auto column = Body::headerColumns(fields);
    // A file has to begin with its header and name 単価, unlike a paste, which may start with empty
    // rows or have no header at all.
    if (!column || (*column)[1] == Body::kAbsent)
        return {std::nullopt, Problem::NoHeader, reader.start()};
    Contents contents;
    contents.encoding = text.encoding;
    return Body::readBody(reader, *column, Body::Mode::File, Body::ratesOf(bill), std::move(contents));
}

Opened open(std::string_view text, const std::array<std::string, 2>& ratesInUse)
{
    // read() takes its fallback rates from a Bill, so one without lines is made to carry them. A
    // text that setRate() refuses leaves the rate of a new bill in place.
    Bill inUse;
    inUse.setRate(Category::Hyojun, ratesInUse[0]);
    inUse.setRate(Category::Keigen, ratesInUse[1]);
    Outcome read = BillCsv::read(text, Form::Csv, inUse);
    Opened opened;
    opened.problem = read.problem;
    opened.line = read.line;
    if (!read.contents)
        return opened;
    Contents& contents = *read.contents;
    const Bill newBill;
    // Noted before the gaps are filled below, after which a default could not be told from a given
    // value. defaultRates is true only when the file gives neither rate.
    opened.defaultPrices = !contents.prices;
    opened.defaultRounding = !contents.rounding;
    opened.defaultRates = !contents.standardRate && !contents.reducedRate;
    const std::array<std::string, 2> rates = ratesFor(contents, inUse);
    contents.prices = contents.prices.value_or(newBill.prices());
    contents.rounding = contents.rounding.value_or(newBill.rounding());
    contents.standardRate = rates[0];
    contents.reducedRate = rates[1];
    opened.contents = std::move(contents);
    return opened;
}

Bill billOf(const Contents& contents)
{
    Bill bill;
    if (contents.prices)
        bill.setPrices(*contents.prices);
    if (contents.rounding)
        bill.setRounding(*contents.rounding);
    if (contents.standardRate)
        bill.setRate(Category::Hyojun, *contents.standardRate);
    if (contents.reducedRate)
        bill.setRate(Category::Keigen, *contents.reducedRate);
    // The lines go in last, so they are computed once under the final options instead of being
    // gone over again for each setting.
    bill.assign(contents.lines);
    return bill;
}

Contents contentsOf(const Bill& bill)
{
    Contents contents;
    // Trailing blank lines are left out just as in write(), so the contents hold the same lines as
    // the saved file.
    const std::size_t count = writtenLines(bill);
    contents.lines.assign(bill.lines().begin(), bill.lines().begin() + static_cast<std::ptrdiff_t>(count));
    contents.prices = bill.prices();
    contents.rounding = bill.rounding();
    contents.standardRate = bill.rateText(Category::Hyojun);
    contents.reducedRate = bill.rateText(Category::Keigen);
    return contents;
}

} // namespace BillCsv
