#include "BillCsv.h"

#include <array>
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

char separator(Form form) { return form == Form::Csv ? ',' : '\t'; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Without blanks around it, ASCII or full-width.
std::string_view trimmed(std::string_view text)
{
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

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values above
// U+10FFFF.
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned min = 0;
        unsigned value = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = value << 6 | (next & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void appendField(std::string& out, std::string_view field, char sep)
{
    if (field.find_first_of(std::string{sep, '"', '\r', '\n'}) == std::string_view::npos) {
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

    bool next(std::vector<std::string>& fields, Outcome& outcome)
    {
        fields.clear();
        if (m_pos >= m_text.size())
            return false;
        m_start = m_line;
        for (;;) {
            std::string& field = fields.emplace_back();
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                if (!quoted(field, outcome))
                    return false;
            } else {
                const std::size_t end = m_text.find_first_of(std::string{m_sep, '\r', '\n'}, m_pos);
                const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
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

    std::size_t start() const { return m_start; }

private:
    bool quoted(std::string& field, Outcome& outcome)
    {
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
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                field += '"';
                ++m_pos;
                continue;
            }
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

bool sameNumber(const std::optional<NumberText::Decimal>& a, const std::optional<NumberText::Decimal>& b)
{
    return a && b && a->negative == b->negative && a->digits == b->digits && a->exponent == b->exponent;
}

// The two rates as numbers, to compare a bare number in 税率 with.
struct Rates {
    explicit Rates(const Bill& bill)
        : standard(NumberText::readDecimal(bill.rateText(Category::Hyojun))),
          reduced(NumberText::readDecimal(bill.rateText(Category::Keigen)))
    {
    }
    std::optional<NumberText::Decimal> standard, reduced;
};

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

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
    for (std::string_view percent : {"%", "％"})
        if (endsWith(text, percent))
            text.remove_suffix(percent.size());
    const auto value = NumberText::readDecimal(text);
    if (!value)
        return std::nullopt;
    return sameNumber(value, rates.reduced) && !sameNumber(value, rates.standard) ? Category::Keigen
                                                                                  : Category::Hyojun;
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
    if (contains(text, "四捨五入"))
        return Rounding::Shishagonyu;
    if (contains(text, "捨"))
        return Rounding::Kirisute;
    if (contains(text, "上"))
        return Rounding::Kiriage;
    return std::nullopt;
}

} // namespace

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

std::string write(const Bill& bill, Form form)
{
    Writer out(form);
    out.text().reserve(64 + bill.size() * 40);
    out.record({kName, kPrice, kQuantity, kRate, kAmount});
    for (std::size_t i = 0; i < bill.size(); ++i) {
        const Line& line = bill.line(i);
        const BillCalc::LineResult result = bill.result(i);
        const std::string amount = result.state == BillCalc::LineState::Counted ? result.amount.plain() : std::string();
        out.record({line.name, line.price, line.quantity, bill.categoryText(line.category), amount});
    }
    out.empty();
    out.record({kPricesKey, pricesText(bill.prices())});
    out.record({kRoundingKey, roundingText(bill.rounding())});
    out.empty();

    const BillCalc::Summary summary = bill.summary();
    out.record({kSummaryKey, "税抜", "消費税", "明細ごとの税", "税込"});
    auto totals = [&](const std::string& label, const BillCalc::Totals& t) {
        out.record({label, t.before.plain(), t.tax.plain(), t.perItemTax.plain(), t.after.plain()});
    };
    for (Category c : {Category::Hyojun, Category::Keigen, Category::Taishogai})
        totals(bill.categoryText(c), summary.rates[static_cast<std::size_t>(c)]);
    totals("合計", summary.bill);
    out.record({"計算から除いた行", std::to_string(summary.leftOut)});
    return std::move(out.text());
}

Outcome read(std::string_view text, Form form, const Bill& bill)
{
    const Rates rates(bill);
    Outcome outcome;
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    if (!isUtf8(text)) {
        outcome.problem = Problem::NotUtf8;
        outcome.line = 1;
        return outcome;
    }

    Reader reader(text, separator(form));
    std::vector<std::string> fields;
    // The header: which field holds which column.
    constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::array<std::size_t, 4> column{kAbsent, kAbsent, kAbsent, kAbsent}; // 品名 単価 数量 税率
    if (!reader.next(fields, outcome)) {
        if (outcome.problem == Problem::None)
            outcome = {std::nullopt, Problem::NoHeader, 1};
        return outcome;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view name = trimmed(fields[i]);
        const std::array<std::string_view, 4> names{kName, kPrice, kQuantity, kRate};
        for (std::size_t k = 0; k < names.size(); ++k)
            if (name == names[k] && column[k] == kAbsent)
                column[k] = i;
    }
    if (column[1] == kAbsent) {
        outcome.problem = Problem::NoHeader;
        outcome.line = reader.start();
        return outcome;
    }

    Contents contents;
    enum class Part { Lines, Options, Summary } part = Part::Lines;
    bool afterEmpty = false;
    auto field = [&](std::size_t k) -> const std::string& {
        static const std::string none;
        return column[k] < fields.size() ? fields[column[k]] : none;
    };
    while (reader.next(fields, outcome)) {
        if (isEmptyRecord(fields)) {
            afterEmpty = true;
            continue;
        }
        const std::string_view key = trimmed(fields[0]);
        if (part == Part::Lines && afterEmpty && (key == kPricesKey || key == kRoundingKey || key == kSummaryKey))
            part = Part::Options;
        afterEmpty = false;
        if (part == Part::Summary)
            continue;
        if (part == Part::Options) {
            const std::string_view value = fields.size() > 1 ? std::string_view(fields[1]) : std::string_view();
            if (key == kSummaryKey) {
                part = Part::Summary;
            } else if (key == kPricesKey) {
                contents.prices = readPrices(value);
                if (!contents.prices)
                    return {std::nullopt, Problem::UnknownOption, reader.start()};
            } else if (key == kRoundingKey) {
                contents.rounding = readRounding(value);
                if (!contents.rounding)
                    return {std::nullopt, Problem::UnknownOption, reader.start()};
            }
            continue;
        }
        Line line;
        line.name = field(0);
        line.price = field(1);
        line.quantity = column[2] == kAbsent ? std::string("1") : field(2);
        const auto category = readCategory(field(3), rates);
        if (!category)
            return {std::nullopt, Problem::UnknownRate, reader.start()};
        line.category = *category;
        contents.lines.push_back(std::move(line));
    }
    if (outcome.problem != Problem::None)
        return outcome;
    outcome.contents = std::move(contents);
    return outcome;
}

} // namespace BillCsv
