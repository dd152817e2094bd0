/*
 * Works out the amounts, taxes and totals of a bill in exact arithmetic, rounding only where a yen
 * figure is due. Each line's texts are read once into a cached exact product, which is rounded to
 * an amount and added to running sums for its tax category. Editing a line subtracts its old
 * figures and adds the new ones, so the other lines are not computed again. A change of rate,
 * rounding or kind of price rounds every line again from the cached products, without reading the
 * texts. The summary derives each category's tax from its sum and adds the categories up.
 */
#include "core/BillCalc.h"

#include "core/Exact.h"
#include "core/TaxRate.h"

#include <gmpxx.h>

#include <cassert>
#include <optional>
#include <utility>

namespace BillCalc {
namespace {

using Exact::toDecimal;
using Exact::toRational;
using NumberText::Decimal;

// The category's value is the position in every per-category array, so the values must stay within
// 0 to kCategories - 1.
std::size_t index(Category category) { return static_cast<std::size_t>(category); }

// The decimal as a whole number of at most nine digits (prices and quantities mostly are), so
// that a product of two fits 64 bits.
std::optional<long long> smallWhole(const Decimal& decimal)
{
    // A negative exponent means decimals, which are left to the rational path. Digits "12" with
    // exponent 2 count as four and give 1200. Two values of at most 999,999,999 multiply to less
    // than 10^18, within 64 bits.
    if (decimal.exponent < 0 || decimal.digits.size() + static_cast<std::size_t>(decimal.exponent) > 9)
        return std::nullopt;
    long long value = 0;
    for (char c : decimal.digits)
        value = value * 10 + (c - '0');
    for (int i = 0; i < decimal.exponent; ++i)
        value *= 10;
    return decimal.negative ? -value : value;
}

// The bill rounds a negative amount (a discount, a refund) as its positive counterpart, keeping
// its sign, as invoices do.
constexpr auto kNegatives = Exact::Negatives::ByMagnitude;

// Nothing but spaces, tabs and ideographic spaces.
bool isBlankText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\t')
            continue;
        // The ideographic space takes three bytes in UTF-8. Two are skipped below and the third by
        // the loop's own step. An empty text counts as blank.
        if (text.substr(i, 3) != "\u3000")
            return false;
        i += 2;
    }
    return true;
}

// The text with full-width digits and signs folded (NumberText::foldWidth), in `buffer` when
// there is anything to fold.
std::string_view folded(std::string_view text, std::string& buffer)
{
    for (char c : text) {
        // The lead bytes of what foldWidth changes: U+FFxx, U+2212, U+3000.
        if (c == '\xEF' || c == '\xE2' || c == '\xE3') {
            // The view returned points into the buffer, so the caller must keep the buffer alive
            // and unchanged while using it. Without such a byte the original text is returned and
            // nothing is copied.
            buffer = NumberText::foldWidth(text);
            return buffer;
        }
    }
    return text;
}

// Cuts only ASCII spaces and tabs, which is why compute() folds the text first.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // A text of blanks alone has no first character to keep, and substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What the bill keeps of one line besides its texts.
struct Cached {
    LineState state = LineState::Blank;
    bool priceReads = false;
    bool quantityReads = false;
    // Kept unrounded so that a new rounding or rate can start from it again. Rounding an already
    // rounded amount could give another result.
    mpq_class exact;     // 単価 × 数量
    mpz_class amount;    // exact, rounded; zero unless Counted
    mpz_class perItem;   // the tax on this line alone; zero unless Counted and taxed
};

// GMP integers start at zero, so summary() can add into a fresh one. Conversion to decimals is
// left to the end.
struct ExactTotals {
    mpz_class before, tax, perItem, after;
    Totals amounts() const { return {toDecimal(before), toDecimal(tax), toDecimal(perItem), toDecimal(after)}; }
};

// The two taxes can differ, so both are tracked. Two lines of 105 at 10%, rounded down, give 10 +
// 10 = 20 line by line, but 21 on their total of 210.
struct Sums {
    mpz_class total;   // the amounts of the rate's counted lines
    mpz_class perItem; // their taxes rounded line by line
};

} // namespace

// Rules every change must keep: lines and cache have the same length and order, sums and leftOut
// are what add() gives over the whole cache, and taxShare follows prices and rate.
struct Bill::Impl {
    Prices prices = NewBill::prices;
    Rounding rounding = NewBill::rounding;
    // The text is kept as it was given, for display, and the value beside it for computing. The
    // untaxed category has an empty text and the rate 0.
    std::array<std::string, kCategories> rateText{std::string(NewBill::standardRate),
                                                  std::string(NewBill::reducedRate), ""};
    // The optionals are used without a test, so the default rates must be texts that readDecimal
    // accepts.
    std::array<mpq_class, kCategories> rate{toRational(*NumberText::readDecimal(NewBill::standardRate)),
                                            toRational(*NumberText::readDecimal(NewBill::reducedRate)), 0};
    // The share of an amount that is tax: rate / 100 for 外税, rate / (100 + rate) for 内税.
    std::array<mpq_class, kCategories> taxShare;
    std::vector<Line> lines;
    std::vector<Cached> cache;
    std::array<Sums, kCategories> sums;
    std::size_t leftOut = 0;

    // Without this the shares would start at zero and a new bill would carry no tax.
    Impl() { updateShares(); }

    // At 10% the share is 1/10 when prices exclude tax and 10/110 = 1/11 when they include it; at
    // 8% it is 2/25 or 2/27. Lines already cached keep their old tax until reround() runs.
    void updateShares()
    {
        for (std::size_t c = 0; c < kCategories; ++c) {
            if (c == index(Category::Taishogai))
                taxShare[c] = 0;
            else if (prices == Prices::Zeinuki)
                taxShare[c] = rate[c] / 100;
            else
                taxShare[c] = rate[c] / (100 + rate[c]);
        }
    }

    // The line's texts read and its figures computed.
    Cached compute(const Line& line) const
    {
        Cached cached;
        // Full-width digits and signs read as their ASCII forms.
        std::string priceBuffer, quantityBuffer;
        // The views may point into the two buffers, which therefore live to the end of the
        // function.
        const std::string_view priceText = folded(line.price, priceBuffer);
        const std::string_view quantityText = trimmed(folded(line.quantity, quantityBuffer));
        // A quantity of 1 alone does not make a line count as filled in, since an empty quantity
        // means 1 anyway. Such a line stays Blank and is not reported as left out.
        if (isBlankText(line.name) && isBlankText(priceText) && (quantityText.empty() || quantityText == "1"))
            return cached;
        const auto price = NumberText::readDecimal(priceText);
        const auto quantity = quantityText.empty() ? std::optional<Decimal>(Decimal{false, "1", 0})
                                                   : NumberText::readDecimal(quantityText);
        // Both flags are set before the test below, so a line left out still tells which of its
        // texts failed to read.
        cached.priceReads = price.has_value();
        cached.quantityReads = quantity.has_value();
        if (!price || !quantity) {
            cached.state = LineState::LeftOut;
            return cached;
        }
        cached.state = LineState::Counted;
        const auto wholePrice = smallWhole(*price), wholeQuantity = smallWhole(*quantity);
        // Multiplying machine integers spares the rational arithmetic in the common case. The GMP
        // class takes a long and not a long long, so the cast relies on long having 64 bits.
        if (wholePrice && wholeQuantity)
            cached.exact = static_cast<long>(*wholePrice * *wholeQuantity);
        else
            cached.exact = toRational(*price) * toRational(*quantity);
        roundLine(line.category, cached);
        return cached;
    }

    // The rounded figures of a counted line from its exact product.
    void roundLine(Category category, Cached& cached) const
    {
        // The amount is rounded first and its tax taken from the rounded amount. 99.5 × 3 = 298.5
        // rounded down is 298, whose tax at 10% is 29.8, or 29.
        cached.amount = Exact::roundYen(cached.exact, rounding, kNegatives);
        const mpq_class& share = taxShare[index(category)];
        // Numerator times amount over denominator is passed as two integers, so no fraction has to
        // be built and reduced for each line.
        cached.perItem = share == 0 ? mpz_class(0)
                                    : Exact::roundYen(mpz_class(share.get_num() * cached.amount), share.get_den(),
                                                      rounding, kNegatives);
    }

    // Blank lines change nothing, and lines left out only raise the count.
    void add(const Cached& cached, Category category)
    {
        if (cached.state == LineState::LeftOut)
            ++leftOut;
        if (cached.state != LineState::Counted)
            return;
        Sums& s = sums[index(category)];
        s.total += cached.amount;
        s.perItem += cached.perItem;
    }

    // The exact reverse of add(). It must get the same figures and category that were added, so
    // call it before either is overwritten; otherwise the sums drift and the unsigned count can
    // wrap.
    void subtract(const Cached& cached, Category category)
    {
        if (cached.state == LineState::LeftOut)
            --leftOut;
        if (cached.state != LineState::Counted)
            return;
        Sums& s = sums[index(category)];
        s.total -= cached.amount;
        s.perItem -= cached.perItem;
    }

    // After a change of the rounding, the prices' kind or a rate: every line rounded again.
    void reround()
    {
        // Starts from zero because the old amounts are about to be overwritten and could no longer
        // be subtracted. Whether a line counts does not depend on these settings, so the states
        // stay as they are.
        sums = {};
        leftOut = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (cache[i].state == LineState::Counted)
                roundLine(lines[i].category, cache[i]);
            add(cache[i], lines[i].category);
        }
    }

    ExactTotals totals(Category category) const
    {
        const Sums& s = sums[index(category)];
        ExactTotals t;
        // Rounded once on the category's whole sum, independently of the taxes rounded line by
        // line.
        t.tax = Exact::roundYen(taxShare[index(category)] * s.total, rounding, kNegatives);
        t.perItem = s.perItem;
        // The sum is the figure before tax or after it, depending on the kind of price, and the
        // other is derived, so before + tax = after holds exactly. At 10%, 1000 without tax and
        // 1100 with tax both give 1000, 100 and 1100. The explicit mpz_class gives both branches
        // one type, as GMP's sums are expression objects.
        t.before = prices == Prices::Zeinuki ? s.total : mpz_class(s.total - t.tax);
        t.after = prices == Prices::Zeinuki ? mpz_class(s.total + t.tax) : s.total;
        return t;
    }
};

Bill::Bill() : m(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs to destroy it.
Bill::~Bill() = default;
// A bill moved from has no Impl left. It may only be destroyed or assigned to, since the other
// methods use the pointer without a test.
Bill::Bill(Bill&&) noexcept = default;
Bill& Bill::operator=(Bill&&) noexcept = default;

Prices Bill::prices() const { return m->prices; }

void Bill::setPrices(Prices prices)
{
    if (prices == m->prices)
        return;
    m->prices = prices;
    // The shares come first, because reround() takes the tax of each line from them.
    m->updateShares();
    m->reround();
}

Rounding Bill::rounding() const { return m->rounding; }

void Bill::setRounding(Rounding rounding)
{
    if (rounding == m->rounding)
        return;
    m->rounding = rounding;
    m->reround();
}

bool Bill::setRate(Category category, std::string_view text)
{
    // The untaxed category has no rate to set. On false nothing has changed.
    if (category == Category::Taishogai || TaxRate::check(text) != TaxRate::Check::Ok)
        return false;
    // The new text is stored even when its value is the same, as with 10 and 10.0. Only a changed
    // value rounds the lines again.
    m->rateText[index(category)] = std::string(text);
    // The optional is used without a test, relying on the check above having accepted the text.
    const mpq_class rate = toRational(*NumberText::readDecimal(NumberText::foldWidth(text)));
    if (rate != m->rate[index(category)]) {
        m->rate[index(category)] = rate;
        m->updateShares();
        m->reround();
    }
    return true;
}

const std::string& Bill::rateText(Category category) const { return m->rateText[index(category)]; }

std::string Bill::categoryText(Category category) const
{
    // Gives for example "10%" or "8% 軽減". The untaxed category leaves the switch for the return
    // below.
    switch (category) {
    case Category::Hyojun:
        return rateText(category) + "%";
    case Category::Keigen:
        return rateText(category) + "% 軽減";
    case Category::Taishogai:
        break;
    }
    return "対象外";
}

std::size_t Bill::size() const { return m->lines.size(); }

// Throws std::out_of_range for a position past the end, unlike the editing methods, which only
// assert.
const Line& Bill::line(std::size_t at) const { return m->lines.at(at); }

const std::vector<Line>& Bill::lines() const { return m->lines; }

void Bill::insert(std::size_t at, Line line)
{
    // A position equal to the size appends.
    assert(at <= size());
    // Computed and added while the line is still whole, as it is moved into the list just below.
    Cached cached = m->compute(line);
    m->add(cached, line.category);
    m->lines.insert(m->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    m->cache.insert(m->cache.begin() + static_cast<std::ptrdiff_t>(at), std::move(cached));
}

void Bill::remove(std::size_t at)
{
    assert(at < size());
    // Has to come before the erasures, which destroy the figures and the category it needs.
    m->subtract(m->cache[at], m->lines[at].category);
    m->lines.erase(m->lines.begin() + static_cast<std::ptrdiff_t>(at));
    m->cache.erase(m->cache.begin() + static_cast<std::ptrdiff_t>(at));
}

void Bill::insertLines(std::size_t at, std::vector<Line> lines)
{
    assert(at <= size());
    // The figures are gathered first so that each list is shifted only once, however many lines
    // come in, and so that the texts are read before they are moved away.
    std::vector<Cached> cached;
    cached.reserve(lines.size());
    for (const Line& line : lines) {
        cached.push_back(m->compute(line));
        m->add(cached.back(), line.category);
    }
    const auto offset = static_cast<std::ptrdiff_t>(at);
    m->lines.insert(m->lines.begin() + offset, std::make_move_iterator(lines.begin()),
                    std::make_move_iterator(lines.end()));
    m->cache.insert(m->cache.begin() + offset, std::make_move_iterator(cached.begin()),
                    std::make_move_iterator(cached.end()));
}

void Bill::removeLines(std::size_t at, std::size_t count)
{
    // Written as a subtraction so that a huge count cannot overflow at + count. The first test
    // keeps the subtraction itself from wrapping.
    assert(at <= size() && count <= size() - at);
    for (std::size_t i = at; i < at + count; ++i)
        m->subtract(m->cache[i], m->lines[i].category);
    const auto first = static_cast<std::ptrdiff_t>(at), last = static_cast<std::ptrdiff_t>(at + count);
    m->lines.erase(m->lines.begin() + first, m->lines.begin() + last);
    m->cache.erase(m->cache.begin() + first, m->cache.begin() + last);
}

void Bill::replace(std::size_t at, Line line)
{
    assert(at < size());
    // The old figures leave under the old category before the cache is overwritten. The new line
    // may belong to another category.
    m->subtract(m->cache[at], m->lines[at].category);
    m->cache[at] = m->compute(line);
    m->add(m->cache[at], line.category);
    m->lines[at] = std::move(line);
}

void Bill::assign(std::vector<Line> lines)
{
    m->lines = std::move(lines);
    m->cache.clear();
    m->cache.reserve(m->lines.size());
    // The whole content is replaced, so the sums restart from zero instead of being subtracted
    // line by line. Rates, rounding and kind of price are kept.
    m->sums = {};
    m->leftOut = 0;
    for (const Line& line : m->lines) {
        m->cache.push_back(m->compute(line));
        m->add(m->cache.back(), line.category);
    }
}

LineResult Bill::result(std::size_t at) const
{
    const Cached& cached = m->cache.at(at);
    LineResult result;
    result.state = cached.state;
    result.priceReads = cached.priceReads;
    result.quantityReads = cached.quantityReads;
    // For a blank line or one left out, the amount keeps its default value.
    if (cached.state == LineState::Counted)
        result.amount = toDecimal(cached.amount);
    return result;
}

Summary Bill::summary() const
{
    Summary summary;
    ExactTotals bill;
    for (std::size_t c = 0; c < kCategories; ++c) {
        // The bill's figures are sums of the rounded category figures, so tax is rounded once per
        // rate and never on the whole. Rounded down, 1009 at 10% and 1009 at 8% give 100 + 80 =
        // 180, where rounding 181.62 once would give 181.
        const ExactTotals rate = m->totals(static_cast<Category>(c));
        summary.rates[c] = rate.amounts();
        bill.before += rate.before;
        bill.tax += rate.tax;
        bill.perItem += rate.perItem;
        bill.after += rate.after;
    }
    summary.bill = bill.amounts();
    summary.leftOut = m->leftOut;
    return summary;
}

} // namespace BillCalc
