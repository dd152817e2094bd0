/*
 * Recomputes the figures of a received invoice from its own lines and reports, item by item,
 * whether what the invoice states agrees. check() hands the invoice to a Checker, whose run() goes
 * from header to lines to tax rates to totals, adding a Finding for each item to one Report. The
 * lines and document-level allowances feed a shared Groups table of amounts per tax category,
 * which the rate step then compares with the stated subtotals. Arithmetic is on exact rationals,
 * so a difference is never an artefact of binary fractions. The functions after the Checker turn
 * findings, and the reasons a file was refused, into English or Japanese text.
 */
#include "core/InvoiceCheck.h"

#include "core/Exact.h"
#include "core/Invoice.h"
#include "core/XmlPull.h"

#include <gmpxx.h>

#include <map>
#include <optional>

namespace InvoiceCheck {
namespace {

using NumberText::Decimal;

// The decimal of a rational whose decimal expansion ends (every sum of the file's decimals);
// nullopt for one that does not end within a sensible number of places.
std::optional<Decimal> decimalOf(const mpq_class& value)
{
    // Tries one more decimal place at a time until the denominator divides the scaled numerator,
    // so the result has the fewest places that hold the value exactly. 21/2 fails at 0 places (21
    // by 2) and succeeds at 1 (210 by 2), giving 105 with exponent -1, that is 10.5. A value such
    // as 1/3 fails at all the places up to 40 and gives nullopt.
    mpz_class scaled = value.get_num();
    const mpz_class& den = value.get_den();
    for (int places = 0; places <= 40; ++places) {
        const mpz_class power = Exact::pow10(static_cast<unsigned long>(places));
        if (mpz_divisible_p(mpz_class(value.get_num() * power).get_mpz_t(), den.get_mpz_t())) {
            scaled = value.get_num() * power / den;
            Decimal decimal = Exact::toDecimal(scaled);
            decimal.exponent = -places;
            if (scaled == 0)
                decimal.exponent = 0;
            return decimal;
        }
    }
    return std::nullopt;
}

// Changes the ASCII letters a to z and nothing else: blanks in the code stay, so " S" and "S" name
// different categories. The bytes of a multi-byte UTF-8 character fall outside the range tested
// and pass through as they are.
std::string upperTrimmed(std::string code)
{
    for (char& c : code)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return code;
}

// A tax category and rate as the lines, the allowances and the subtotals name it.
struct Key {
    std::string code;
    // The exact value of the rate; nullopt when the invoice names none, which is a different thing
    // from a rate of 0.
    std::optional<mpq_class> percent;
    bool operator==(const Key& other) const
    {
        return code == other.code && percent.has_value() == other.percent.has_value() &&
               (!percent || *percent == *other.percent);
    }
};

// Builds the comparable form of a category: the code in upper case and the percent as a rational,
// so the tax can be worked out from it without rounding.
Key keyOf(const ReceivedInvoice::TaxCategory& category)
{
    Key key{upperTrimmed(category.code), std::nullopt};
    if (category.percent)
        key.percent = Exact::toRational(*category.percent);
    return key;
}

// The category as the user reads it: a percent of 10 with code "s" gives "10% (S)", a code without
// a percent stands alone, and a category with neither becomes "?".
std::string labelOf(const ReceivedInvoice::TaxCategory& category)
{
    const std::string code = upperTrimmed(category.code);
    if (category.percent)
        return category.percent->plain() + "% (" + code + ")";
    return code.empty() ? std::string("?") : code;
}

struct Group {
    Key key;
    std::string label = {};
    // Signed: document-level allowances are subtracted, so the sum can fall below zero. It starts
    // at 0, which is also what a subtotal that no line belongs to is compared with.
    mpq_class base = 0; // the lines', allowances' and charges' amounts
    bool fromLines = false;
    // Points into the invoice being checked and is not owned. Null means that the invoice states
    // no subtotal for this category.
    const ReceivedInvoice::Subtotal* subtotal = nullptr;
};

// The groups in the order first named, found by their key's text, so that a file with another
// rate on every line costs n log n, not n².
struct Groups {
    std::vector<Group> list;
    // Maps keyText to a place in list, not to a pointer, because list moves its elements when it
    // grows. A subtotal stated a second time is appended to list without an entry here, which
    // leaves the places already stored correct.
    std::map<std::string, std::size_t> index;
};

// The text under which a category is looked up. The bar keeps code and percent apart, and a
// missing percent leaves nothing after it: "S|" and "S|0" are two groups, while 10.5 % of S gives
// "S|21/2".
std::string keyText(const ReceivedInvoice::TaxCategory& category)
{
    std::string text = upperTrimmed(category.code) + '|';
    if (category.percent) {
        // The percent's value, however written (10, 10.0, 1E1 are one key): its rational.
        text += Exact::toRational(*category.percent).get_str();
    }
    return text;
}

// Finds the group of a category, or appends an empty one. The returned reference points into a
// vector, so it must not be kept across a later call or a push_back, either of which may move the
// groups.
Group& groupFor(Groups& groups, const ReceivedInvoice::TaxCategory& category)
{
    // The size of the list is taken before the push_back below, so the place stored for a new key
    // is exactly the one its group is about to get.
    const auto [it, added] = groups.index.try_emplace(keyText(category), groups.list.size());
    if (added)
        groups.list.push_back(Group{keyOf(category), labelOf(category)});
    return groups.list[it->second];
}

// Stricter than Invoice::checkRegistration, which tidies what a user typed: here a hyphen, a
// lower-case t or a full-width digit makes the shape wrong. The length is in bytes, which equals
// characters once the rest of the test has passed.
bool isRegistrationShape(const std::string& text)
{
    if (text.size() != 14 || text[0] != 'T')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Rounds towards minus infinity, not towards zero: 84.4 gives 84 and -84.4 gives -85. Together
// with ceilingOf it brackets a value on both sides of zero, which plain truncation would not do
// for negative amounts.
mpz_class floorOf(const mpq_class& value)
{
    mpz_class result;
    mpz_fdiv_q(result.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
    return result;
}

// Rounds towards plus infinity: 84.4 gives 85 and -84.4 gives -84. For a whole number it equals
// floorOf, which the rate step uses to show one figure instead of a range.
mpz_class ceilingOf(const mpq_class& value)
{
    mpz_class result;
    mpz_cdiv_q(result.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
    return result;
}

// Holds the state of one check. The invoice is kept by reference and must outlive the object; the
// steps in run() depend on their order, since later ones read what earlier ones gathered.
class Checker {
public:
    // An invoice without a currency is taken as yen, so a missing currency brings no Currency
    // finding.
    explicit Checker(const ReceivedInvoice::Invoice& invoice)
        : m_in(invoice), m_currency(invoice.currency.empty() ? std::string("JPY") : invoice.currency)
    {
    }
    Report run();

private:
    // Writes a computed value exactly where its decimals end, and otherwise as the whole numbers
    // around it: 1/3 in yen becomes "¥0〜¥1". This text is for display; the verdicts are reached on
    // the rationals.
    std::string text(const mpq_class& value) const
    {
        const auto decimal = decimalOf(value);
        if (decimal)
            return amountText(*decimal, m_currency);
        return amountText(Exact::toDecimal(floorOf(value)), m_currency) + "〜" +
               amountText(Exact::toDecimal(ceilingOf(value)), m_currency);
    }
    std::string text(const Decimal& value) const { return amountText(value, m_currency); }
    void add(Finding finding) { m_report.findings.push_back(std::move(finding)); }
    // A stated figure against the one it must equal.
    void compare(Item item, const std::optional<Decimal>& stated, const mpq_class& computed, std::string label = {})
    {
        Finding finding{item, Verdict::Missing, 0, std::move(label), {}, text(computed)};
        if (stated) {
            finding.stated = text(*stated);
            finding.verdict = Exact::toRational(*stated) == computed ? Verdict::Agrees : Verdict::Disagrees;
        }
        add(std::move(finding));
    }
    void headerItems();
    void lines(Groups& groups, mpq_class& lineSum);
    void rates(Groups& groups);
    void totals(const mpq_class& lineSum);

    const ReceivedInvoice::Invoice& m_in;
    // The currency in which amounts are written, never empty once the constructor has run.
    const std::string m_currency;
    Report m_report;
};

// Checks what stands outside the lines and amounts, and sets nonRegistered, which rates() needs
// later. For most of these items "agrees" means merely that something is stated, as there is no
// second figure to hold it against.
void Checker::headerItems()
{
    const bool ntr = m_in.customizationId == ReceivedInvoice::kNonRegisteredProfile;
    m_report.nonRegistered = ntr;
    Finding profile{Item::Profile, Verdict::Agrees, 0, m_in.customizationId};
    if (m_in.customizationId.empty())
        profile.verdict = Verdict::Missing;
    else if (m_in.customizationId != ReceivedInvoice::kQualifiedProfile)
        profile.verdict = Verdict::Disagrees; // not a qualified invoice, or not JP PINT at all
    add(profile);
    if (m_currency != "JPY")
        add({Item::Currency, Verdict::Note, 0, {}, m_currency});

    const std::string& issuer = m_in.seller.name();
    add({Item::Issuer, issuer.empty() ? Verdict::Missing : Verdict::Agrees, 0, {}, issuer});
    // An invoice in the non-registered profile has no registration number to show, so no finding
    // is made for it, not even Missing.
    if (!ntr) {
        const std::string& number = m_in.seller.taxId;
        Finding registration{Item::Registration, Verdict::Missing, 0, {}, number};
        if (!number.empty()) {
            registration.verdict = Verdict::Disagrees;
            if (isRegistrationShape(number)) {
                // The shape test above guarantees a digit at place 1 and twelve digits from place
                // 2, which checkDigit needs. For the twelve digits 000000000001 the sum is 1 and
                // the check digit 9 − 1 = 8, so the number agrees only with an 8 after the T. The
                // expected digit is kept in the finding for the message.
                registration.expectedDigit = ::Invoice::checkDigit(number.substr(2));
                if (registration.expectedDigit == number[1] - '0')
                    registration.verdict = Verdict::Agrees;
            }
        }
        add(registration);
    }
    add({Item::IssueDate, m_in.issueDate.empty() ? Verdict::Missing : Verdict::Agrees, 0, {}, m_in.issueDate});

    // The date of the deal: the invoice period, else the delivery date, else a period on every line.
    std::string deal;
    // A period of one day is written as a single date. With just one end stated the mark stays
    // next to the empty side, as in "2026-12-01〜", and the item still counts as stated.
    if (!m_in.periodStart.empty() || !m_in.periodEnd.empty()) {
        deal = m_in.periodStart == m_in.periodEnd ? m_in.periodStart
                                                  : m_in.periodStart + "〜" + m_in.periodEnd;
    } else if (!m_in.deliveryDate.empty()) {
        deal = m_in.deliveryDate;
    } else if (!m_in.lines.empty()) {
        std::string first, last;
        bool every = true;
        for (const ReceivedInvoice::Line& line : m_in.lines) {
            // A line with one end of its period is treated as a period of that single day. Both
            // are empty only when the line has no period at all, and one such line is enough to
            // leave the deal date missing.
            const std::string& from = line.periodStart.empty() ? line.periodEnd : line.periodStart;
            const std::string& to = line.periodEnd.empty() ? line.periodStart : line.periodEnd;
            if (from.empty()) {
                every = false;
                break;
            }
            // The dates are compared as text, which orders them rightly when they are written year
            // first with fixed widths, as XML dates are. Lines of 2026-12-01 to 2026-12-10 and
            // 2026-12-05 to 2026-12-31 give 2026-12-01〜2026-12-31.
            if (first.empty() || from < first)
                first = from;
            if (last.empty() || to > last)
                last = to;
        }
        if (every)
            deal = first == last ? first : first + "〜" + last;
    }
    add({Item::DealDate, deal.empty() ? Verdict::Missing : Verdict::Agrees, 0, {}, deal});
    const std::string& recipient = m_in.buyer.name();
    add({Item::Recipient, recipient.empty() ? Verdict::Missing : Verdict::Agrees, 0, {}, recipient});
}

// Checks each line by itself and gathers the stated amounts for the later steps: lineSum for the
// totals, and the group bases for the rates.
void Checker::lines(Groups& groups, mpq_class& lineSum)
{
    // Counted from 1, as the messages show it to the user.
    std::size_t place = 0;
    for (const ReceivedInvoice::Line& line : m_in.lines) {
        ++place;
        const std::string name = line.name.empty() ? line.description : line.name;
        if (name.empty())
            add({Item::LineName, Verdict::Missing, place});
        const Key key = keyOf(line.category);
        // Code O is accepted without a percent; any other code needs one, and a percent without a
        // code is also reported.
        if (key.code.empty() || (!key.percent && key.code != "O"))
            add({Item::LineRate, Verdict::Missing, place, name, labelOf(line.category)});

        Finding amount{Item::LineAmount, Verdict::Missing, place, name};
        std::optional<mpq_class> computed;
        if (line.price && line.quantity) {
            // Quantity × price ÷ base quantity, then the line's own charges added and allowances
            // taken off: 12 pieces at 500 per 10 are 600, and an allowance of 50 leaves 550. A
            // base quantity of 0 is passed over, because GMP stops the program on a division by
            // zero.
            mpq_class value = Exact::toRational(*line.quantity) * Exact::toRational(*line.price);
            if (line.baseQuantity) {
                const mpq_class base = Exact::toRational(*line.baseQuantity);
                if (base != 0)
                    value /= base;
            }
            for (const ReceivedInvoice::AllowanceCharge& change : line.allowanceCharges)
                if (change.amount)
                    value += change.charge ? Exact::toRational(*change.amount) : mpq_class(-Exact::toRational(*change.amount));
            value.canonicalize();
            computed = value;
            amount.computed = text(value);
        }
        if (line.amount) {
            // The stated amount, not the computed one, goes into the sums. A wrong line is thus
            // reported once, at the line, and does not make the subtotals and totals built on it
            // disagree as well. A line without an amount adds nothing.
            const mpq_class stated = Exact::toRational(*line.amount);
            amount.stated = text(*line.amount);
            lineSum += stated;
            groupFor(groups, line.category).base += stated;
            groupFor(groups, line.category).fromLines = true;
            if (!computed) {
                amount.verdict = Verdict::Missing; // no price or quantity to compute it from
            } else {
                // Rounded to the places the stated amount has (whole yen): floor to ceiling.
                const int places = line.amount->exponent < 0 ? -line.amount->exponent : 0;
                const mpz_class scale = Exact::pow10(static_cast<unsigned long>(places));
                const mpq_class scaled = *computed * scale;
                // Accepts rounding down, up or to nearest, at the precision the invoice chose. For
                // a computed 100.05, a stated 100 has no places and may lie from 100 to 101; a
                // stated 100.1 has one place and may lie from 100.0 to 100.1; 102 disagrees.
                const mpq_class low(floorOf(scaled), scale), high(ceilingOf(scaled), scale);
                amount.verdict = stated >= low && stated <= high ? Verdict::Agrees : Verdict::Disagrees;
            }
        }
        add(std::move(amount));
    }
}

// Settles the groups in three passes: the document's allowances and charges complete the bases,
// the stated subtotals are attached, and then the findings are made. The base must be complete
// before the last pass, because the tax is worked out from it.
void Checker::rates(Groups& groups)
{
    for (const ReceivedInvoice::AllowanceCharge& change : m_in.allowanceCharges) {
        if (!change.amount)
            continue;
        const mpq_class value = Exact::toRational(*change.amount);
        // Creates the group if no line has this category, so an allowance on an unused rate shows
        // up as a negative base.
        groupFor(groups, change.category).base += change.charge ? value : mpq_class(-value);
    }
    for (const ReceivedInvoice::Subtotal& subtotal : m_in.subtotals) {
        Group& group = groupFor(groups, subtotal.category);
        if (!group.subtotal) {
            group.subtotal = &subtotal;
        } else {
            // The copy gets a base of 0, so a repeated subtotal with a taxable amount other than
            // zero disagrees instead of replacing the first or going unseen. After the push_back
            // the reference above may no longer be valid, and it is not used again.
            Group twice{group.key, group.label, 0, false, &subtotal}; // stated twice: the second has no lines
            groups.list.push_back(std::move(twice));
        }
    }
    for (const Group& group : groups.list) {
        const ReceivedInvoice::Subtotal* subtotal = group.subtotal;
        compare(Item::RateBase, subtotal ? subtotal->taxable : std::nullopt, group.base, group.label);
        Finding tax{Item::RateTax, Verdict::Missing, 0, group.label};
        // Three cases in which the tax must be exactly zero: no percent, a percent of 0, or an
        // invoice whose issuer is not registered, whatever rate it names.
        const bool untaxed = !group.key.percent || *group.key.percent == 0 || m_report.nonRegistered;
        if (untaxed) {
            tax.computed = text(mpq_class(0));
        } else {
            // The tax is taken once on the whole base of the rate, and either neighbouring whole
            // number is accepted. A base of 1,055 at 8 % gives 84.4, so a stated 84 or 85 agrees
            // and the computed figure reads "¥84〜¥85"; a base of 1,000 gives 80 alone.
            const mpq_class exact = group.base * *group.key.percent / 100;
            const mpz_class low = floorOf(exact), high = ceilingOf(exact);
            tax.computed = low == high ? text(mpq_class(low))
                                       : text(mpq_class(low)) + "〜" + text(mpq_class(high));
        }
        if (subtotal && subtotal->tax) {
            tax.stated = text(*subtotal->tax);
            const mpq_class stated = Exact::toRational(*subtotal->tax);
            bool within;
            if (untaxed) {
                within = stated == 0;
            } else {
                const mpq_class exact = group.base * *group.key.percent / 100;
                within = stated >= mpq_class(floorOf(exact)) && stated <= mpq_class(ceilingOf(exact));
            }
            tax.verdict = within ? Verdict::Agrees : Verdict::Disagrees;
        }
        // Comes after the comparison on purpose of order: without a percent the tax was held
        // against zero, and a stated 0 would otherwise pass as agreeing.
        if (!group.key.percent && group.key.code != "O")
            tax.verdict = Verdict::Missing; // a rate a qualified invoice must state
        add(std::move(tax));
    }
}

// Follows the chain of totals from the sum of the lines to the amount due. Each step is worked out
// from the stated figures before it where they exist, so one wrong total is reported at its own
// place and not again in the totals after it.
void Checker::totals(const mpq_class& lineSum)
{
    // Prefers the stated figure and falls back to the computed one. With lines of 990 but a stated
    // line total of 1,000, the line total disagrees, while a total without tax of 1,000 agrees
    // because it is worked out from the stated 1,000.
    auto value = [](const std::optional<Decimal>& stated, const mpq_class& otherwise) {
        return stated ? Exact::toRational(*stated) : otherwise;
    };
    compare(Item::LineTotal, m_in.lineTotal, lineSum);
    mpq_class allowances = 0, charges = 0;
    bool anyAllowance = false, anyCharge = false;
    for (const ReceivedInvoice::AllowanceCharge& change : m_in.allowanceCharges) {
        if (!change.amount)
            continue;
        (change.charge ? charges : allowances) += Exact::toRational(*change.amount);
        (change.charge ? anyCharge : anyAllowance) = true;
    }
    // Reported when a total is stated or an allowance with an amount exists. A total without any
    // allowance is compared with 0, an allowance without a total is Missing, and with neither
    // there is no finding. Charges follow the same rule.
    if (m_in.allowanceTotal || anyAllowance)
        compare(Item::AllowanceTotal, m_in.allowanceTotal, allowances);
    if (m_in.chargeTotal || anyCharge)
        compare(Item::ChargeTotal, m_in.chargeTotal, charges);
    const mpq_class exclusive =
        value(m_in.lineTotal, lineSum) - value(m_in.allowanceTotal, allowances) + value(m_in.chargeTotal, charges);
    compare(Item::TaxExclusive, m_in.taxExclusive, exclusive);
    // The sum of the taxes as the subtotals state them. Whether each of those is right for its
    // rate has been judged in rates().
    mpq_class taxes = 0;
    for (const ReceivedInvoice::Subtotal& subtotal : m_in.subtotals)
        if (subtotal.tax)
            taxes += Exact::toRational(*subtotal.tax);
    compare(Item::TaxTotal, m_in.taxTotal, taxes);
    const mpq_class inclusive = value(m_in.taxExclusive, exclusive) + value(m_in.taxTotal, taxes);
    compare(Item::TaxInclusive, m_in.taxInclusive, inclusive);
    // What was paid in advance is taken off and the rounding amount, which may be negative, is
    // added: 1,100 with 500 prepaid and no rounding leaves 600. Either counts as 0 when not
    // stated.
    const mpq_class payable = value(m_in.taxInclusive, inclusive) - value(m_in.prepaid, 0) + value(m_in.rounding, 0);
    compare(Item::Payable, m_in.payable, payable);
}

// The order matters: headerItems() sets nonRegistered for rates(), and lines() must have filled
// the groups and the sum before rates() and totals() read them. The report is moved out at the
// end, so a Checker runs once.
Report Checker::run()
{
    headerItems();
    Groups groups;
    mpq_class lineSum = 0;
    lines(groups, lineSum);
    rates(groups);
    totals(lineSum);
    return std::move(m_report);
}

std::string say(Language language, const char* english, const char* japanese)
{
    return language == Language::Japanese ? japanese : english;
}

// The line's name in the finding's text: 「コピー用紙」, or nothing for a line without one.
std::string lineName(const Finding& finding, Language language)
{
    // In Japanese a line without a name still needs the blank after its number: "明細 3 の金額" against
    // "明細 3「コピー用紙」の金額".
    if (finding.label.empty())
        return language == Language::Japanese ? " " : "";
    return language == Language::Japanese ? "「" + finding.label + "」" : " (" + finding.label + ")";
}

} // namespace

std::string rateText(const ReceivedInvoice::TaxCategory& category)
{
    return labelOf(category);
}

// Counts Missing as well as Disagrees, so an invoice that leaves out a required item does not come
// out as zero. Notes, such as a currency other than yen, are not counted.
std::size_t Report::disagreements() const
{
    std::size_t count = 0;
    for (const Finding& finding : findings)
        if (finding.verdict == Verdict::Disagrees || finding.verdict == Verdict::Missing)
            ++count;
    return count;
}

Report check(const ReceivedInvoice::Invoice& invoice)
{
    return Checker(invoice).run();
}

std::string amountText(const Decimal& amount, const std::string& currency)
{
    std::string plain = amount.plain();
    const bool negative = !plain.empty() && plain.front() == '-';
    // The sign is taken off before grouping and put back in front of the yen sign, so a negative
    // amount reads "-¥500" and not "¥-500". Text that groupPlain does not accept is shown
    // ungrouped.
    if (negative)
        plain.erase(0, 1);
    const std::string grouped = NumberText::groupPlain(plain).value_or(plain);
    if (currency.empty() || currency == "JPY")
        return (negative ? "-\u00A5" : "\u00A5") + grouped;
    return (negative ? "-" : "") + grouped + " " + currency;
}

// Names what the finding is about. The line number is meaningful just for the three line items;
// the rate items use the label, which holds the category's text.
std::string itemText(const Finding& finding, Language language)
{
    const std::string place = std::to_string(finding.line);
    switch (finding.item) {
    case Item::Profile: return say(language, "Profile", "仕様");
    case Item::Currency: return say(language, "Currency", "通貨");
    case Item::Issuer: return say(language, "Issuer", "発行者");
    case Item::Registration: return say(language, "Registration number", "登録番号");
    case Item::IssueDate: return say(language, "Issue date", "発行日");
    case Item::DealDate: return say(language, "Date of the deal", "取引年月日");
    case Item::Recipient: return say(language, "Recipient", "宛名");
    case Item::LineName:
        return language == Language::Japanese ? "明細 " + place + " の品名" : "Line " + place + ": description";
    case Item::LineRate:
        return language == Language::Japanese ? "明細 " + place + lineName(finding, language) + "の税率"
                                              : "Line " + place + lineName(finding, language) + ": tax rate";
    case Item::LineAmount:
        return language == Language::Japanese ? "明細 " + place + lineName(finding, language) + "の金額"
                                              : "Line " + place + lineName(finding, language) + ": amount";
    case Item::RateBase:
        return language == Language::Japanese ? finding.label + " 対象の合計" : finding.label + ": taxable amount";
    case Item::RateTax:
        return language == Language::Japanese ? finding.label + " の消費税額" : finding.label + ": tax";
    case Item::LineTotal: return say(language, "Sum of the lines", "明細の合計");
    case Item::AllowanceTotal: return say(language, "Allowances", "値引きの合計");
    case Item::ChargeTotal: return say(language, "Charges", "追加料金の合計");
    case Item::TaxExclusive: return say(language, "Total without tax", "合計（税抜）");
    case Item::TaxTotal: return say(language, "Tax total", "消費税額の合計");
    case Item::TaxInclusive: return say(language, "Total with tax", "合計（税込）");
    case Item::Payable: return say(language, "Amount due", "請求金額");
    }
    return {};
}

std::string verdictText(Verdict verdict, Language language)
{
    switch (verdict) {
    case Verdict::Agrees: return say(language, "agrees", "一致");
    case Verdict::Disagrees: return say(language, "DISAGREES", "不一致");
    case Verdict::Missing: return say(language, "MISSING", "記載なし");
    case Verdict::Note: return say(language, "note", "注意");
    }
    return {};
}

// Builds item, verdict and detail. Profile, currency and a disagreeing registration number have
// wording of their own; the rest fall to the end, where the stated and computed figures are added
// as far as they are filled.
std::string findingText(const Finding& finding, Language language)
{
    const bool ja = language == Language::Japanese;
    std::string text = itemText(finding, language) + (ja ? ": " : ": ") + verdictText(finding.verdict, language);
    const std::string dash = " — ";
    const std::string comma = ja ? "、" : ", ";
    switch (finding.item) {
    case Item::Profile:
        // Tested before the verdict, since this profile also carries Disagrees and would otherwise
        // be described as not being JP PINT.
        if (finding.label == ReceivedInvoice::kNonRegisteredProfile)
            return text + dash +
                   say(language, "an invoice of an issuer without a registration number: not a qualified invoice, and it states no tax",
                       "登録番号のない事業者の請求書です。適格請求書ではなく、消費税額を記載しません");
        if (finding.verdict == Verdict::Disagrees)
            return text + dash + say(language, "not a JP PINT invoice: ", "JP PINT の請求書ではありません: ") + finding.label;
        if (finding.verdict == Verdict::Missing)
            return text + dash + say(language, "no customization identifier (CustomizationID)", "カスタマイズ ID（CustomizationID）がありません");
        return text + dash + say(language, "JP PINT invoice", "JP PINT の請求書");
    case Item::Currency:
        return text + dash + finding.stated +
               say(language, ": not yen; the tax in the tax accounting currency is not checked",
                   "（円ではありません。税の会計通貨での税額は検算しません）");
    case Item::Registration:
        // An expected digit of 0 or more tells that the shape was right and the check digit wrong.
        // Without one the shape itself failed, and the next case says so.
        if (finding.verdict == Verdict::Disagrees && finding.expectedDigit >= 0)
            return text + dash + finding.stated +
                   (ja ? "（検査数字は " + std::to_string(finding.expectedDigit) + " のはずです）"
                       : ": the check digit should be " + std::to_string(finding.expectedDigit));
        if (finding.verdict == Verdict::Disagrees)
            return text + dash + finding.stated +
                   say(language, ": not T and 13 digits", "（T と 13 桁の数字ではありません）");
        break;
    default:
        break;
    }
    if (!finding.stated.empty() && !finding.computed.empty())
        return text + dash + (ja ? "記載 " : "stated ") + finding.stated + comma + (ja ? "計算 " : "computed ") +
               finding.computed;
    if (!finding.computed.empty())
        return text + dash + (ja ? "計算 " : "computed ") + finding.computed;
    if (!finding.stated.empty())
        return text + dash + finding.stated;
    return text;
}

// Explains why a file could not be read as an invoice. The limits in the messages come from the
// constants of the reader and the XML parser, so the text follows when a limit is changed.
std::string refusalText(const ReceivedInvoice::Result& result, Language language)
{
    using ReceivedInvoice::Refusal;
    const bool ja = language == Language::Japanese;
    // The place in the file, left empty when the result has no line number, so the messages can
    // append it without a test of their own.
    const std::string where =
        result.line > 0 ? (ja ? "（" + std::to_string(result.line) + " 行目）" : " (line " + std::to_string(result.line) + ")")
                        : std::string();
    switch (result.refusal) {
    case Refusal::None: return {};
    case Refusal::CannotOpen: return say(language, "cannot read the file", "ファイルを読めません。");
    case Refusal::TooLarge:
        return ja ? "ファイルが大きすぎます。受け取った請求書は " + std::to_string(ReceivedInvoice::kMaxBytes / (1024 * 1024)) +
                        " MiB までです。"
                  : "the file is too large: a received invoice may have at most " +
                        std::to_string(ReceivedInvoice::kMaxBytes / (1024 * 1024)) + " MiB";
    case Refusal::NotUtf8: return say(language, "not an XML file in UTF-8", "UTF-8 の XML ファイルではありません。");
    case Refusal::Doctype:
        return say(language,
                   "the file has a document type declaration (DOCTYPE), which is never read: no DTD or external entity is opened",
                   "文書型宣言（DOCTYPE）があるファイルは読みません。DTD や外部の実体は開きません。");
    case Refusal::Entity:
        return ja ? "宣言のない実体の参照があります" + where + "。実体は展開しません。"
                  : "a reference to an undeclared entity" + where + "; entities are never expanded";
    case Refusal::TooDeep:
        return ja ? "要素の入れ子が深すぎます（" + std::to_string(ReceivedInvoice::kMaxDepth) + " 段まで）" + where + "。"
                  : "the elements are nested too deep (at most " + std::to_string(ReceivedInvoice::kMaxDepth) + " levels)" + where;
    case Refusal::TooMany:
        return ja ? "要素の属性か名前空間の宣言が多すぎます（それぞれ " + std::to_string(XmlPull::kMaxAttributes) + " 個まで）" + where + "。"
                  : "too many attributes or namespace declarations (at most " + std::to_string(XmlPull::kMaxAttributes) +
                        " of each)" + where;
    case Refusal::Malformed:
        return ja ? "XML として正しくありません" + where + "。" : "not well-formed XML" + where;
    case Refusal::WrongNamespace:
        return ja ? "UBL 2.1 の請求書（Invoice）ではありません。名前空間: " + (result.detail.empty() ? "（なし）" : result.detail)
                  : "not a UBL 2.1 Invoice; namespace: " + (result.detail.empty() ? "(none)" : result.detail);
    case Refusal::CreditNote:
        return say(language, "a credit note (CreditNote), not an invoice (Invoice)",
                   "クレジットノート（CreditNote）です。請求書（Invoice）ではありません。");
    case Refusal::NotInvoice:
        return ja ? "UBL の " + result.detail + " です。請求書（Invoice）ではありません。"
                  : "a UBL " + result.detail + ", not an invoice (Invoice)";
    case Refusal::BadAmount:
        return ja ? "金額「" + result.detail + "」が数ではありません" + where + "。"
                  : "the amount \"" + result.detail + "\" is not a number" + where;
    case Refusal::AmountTooLong:
        return ja ? "金額「" + result.detail + "」の桁が多すぎます（整数部 " + std::to_string(ReceivedInvoice::kMaxIntegerDigits) +
                        " 桁、小数部 " + std::to_string(ReceivedInvoice::kMaxFractionDigits) + " 桁まで）" + where + "。"
                  : "the amount \"" + result.detail + "\" has too many digits (at most " +
                        std::to_string(ReceivedInvoice::kMaxIntegerDigits) + " before the point and " +
                        std::to_string(ReceivedInvoice::kMaxFractionDigits) + " after it)" + where;
    }
    return {};
}

} // namespace InvoiceCheck
