/*
 * Turns the XML of a received invoice into an Invoice record, or into a Refusal with its place and
 * detail, and can then restate that record in the EInvoice model. readFile gathers the bytes and
 * hands them to read, which runs a Builder once over them. The Builder pulls XML events, keeps the
 * path of the open element and looks it up in a table; start opens a record for a repeating
 * component, and end stores the finished text in the newest such record. Amounts go through
 * readAmount, and one bad amount refuses the whole file. document is a separate step that works on
 * a finished Invoice alone.
 */
#include "core/ReceivedInvoice.h"

#include "core/UblNames.h"
#include "core/XmlPull.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

namespace ReceivedInvoice {
namespace {

using Ubl::kPrefix;
constexpr std::string_view kInvoiceNs = Ubl::kInvoice;
constexpr std::string_view kCreditNoteNs = Ubl::kCreditNote;
constexpr std::string_view kAggregateNs = Ubl::kAggregate;
constexpr std::string_view kBasicNs = Ubl::kBasic;

// What an element is to the reader, by its path below the root (the local names of the UBL
// components joined by '/'; an element of any other namespace is "#" and matches nothing).
enum class Target {
    // The answer for any path that is not in the table; its text is not collected and its end
    // stores nothing.
    None,
    CustomizationId, Id, IssueDate, TypeCode, Currency,
    PeriodStart, PeriodEnd, DeliveryDate, PrecedingId,
    SellerTradingName, SellerRegistrationName, SellerTaxScheme, SellerTaxCompanyId, SellerTaxSchemeId,
    BuyerTradingName, BuyerRegistrationName, BuyerTaxScheme, BuyerTaxCompanyId, BuyerTaxSchemeId,
    DocAllowance, DocAllowanceIndicator, DocAllowanceAmount, DocAllowanceReason, DocAllowanceCategory,
    DocAllowancePercent,
    TaxTotal, TaxTotalAmount, Subtotal, SubtotalTaxable, SubtotalTax, SubtotalCategory, SubtotalPercent,
    LineTotal, AllowanceTotal, ChargeTotal, TaxExclusive, TaxInclusive, Prepaid, Rounding, Payable,
    Line, LineId, LineQuantity, LineAmount, LinePeriodStart, LinePeriodEnd, LineAllowance,
    LineAllowanceIndicator, LineAllowanceAmount, LineAllowanceReason, ItemName, ItemDescription,
    ItemCategory, ItemPercent, PriceAmount, BaseQuantity,
};

// Maps a path to its Target. A newly read element needs an enumerator, a row here and a case in
// Builder::end, and also a case in Builder::start if it can repeat and needs a fresh record each
// time. The table is built on the first call and shared afterwards.
const std::unordered_map<std::string_view, Target>& targets()
{
    // The keys are views of string literals, which live as long as the program, so the table owns
    // no text. A key built at run time would be left dangling.
    static const std::unordered_map<std::string_view, Target> table{
        {"/CustomizationID", Target::CustomizationId},
        {"/ID", Target::Id},
        {"/IssueDate", Target::IssueDate},
        {"/InvoiceTypeCode", Target::TypeCode},
        {"/DocumentCurrencyCode", Target::Currency},
        {"/InvoicePeriod/StartDate", Target::PeriodStart},
        {"/InvoicePeriod/EndDate", Target::PeriodEnd},
        {"/Delivery/ActualDeliveryDate", Target::DeliveryDate},
        {"/BillingReference/InvoiceDocumentReference/ID", Target::PrecedingId},
        {"/AccountingSupplierParty/Party/PartyName/Name", Target::SellerTradingName},
        {"/AccountingSupplierParty/Party/PartyLegalEntity/RegistrationName", Target::SellerRegistrationName},
        {"/AccountingSupplierParty/Party/PartyTaxScheme", Target::SellerTaxScheme},
        {"/AccountingSupplierParty/Party/PartyTaxScheme/CompanyID", Target::SellerTaxCompanyId},
        {"/AccountingSupplierParty/Party/PartyTaxScheme/TaxScheme/ID", Target::SellerTaxSchemeId},
        {"/AccountingCustomerParty/Party/PartyName/Name", Target::BuyerTradingName},
        {"/AccountingCustomerParty/Party/PartyLegalEntity/RegistrationName", Target::BuyerRegistrationName},
        {"/AccountingCustomerParty/Party/PartyTaxScheme", Target::BuyerTaxScheme},
        {"/AccountingCustomerParty/Party/PartyTaxScheme/CompanyID", Target::BuyerTaxCompanyId},
        {"/AccountingCustomerParty/Party/PartyTaxScheme/TaxScheme/ID", Target::BuyerTaxSchemeId},
        {"/AllowanceCharge", Target::DocAllowance},
        {"/AllowanceCharge/ChargeIndicator", Target::DocAllowanceIndicator},
        {"/AllowanceCharge/Amount", Target::DocAllowanceAmount},
        {"/AllowanceCharge/AllowanceChargeReason", Target::DocAllowanceReason},
        {"/AllowanceCharge/TaxCategory/ID", Target::DocAllowanceCategory},
        {"/AllowanceCharge/TaxCategory/Percent", Target::DocAllowancePercent},
        {"/TaxTotal", Target::TaxTotal},
        {"/TaxTotal/TaxAmount", Target::TaxTotalAmount},
        {"/TaxTotal/TaxSubtotal", Target::Subtotal},
        {"/TaxTotal/TaxSubtotal/TaxableAmount", Target::SubtotalTaxable},
        {"/TaxTotal/TaxSubtotal/TaxAmount", Target::SubtotalTax},
        {"/TaxTotal/TaxSubtotal/TaxCategory/ID", Target::SubtotalCategory},
        {"/TaxTotal/TaxSubtotal/TaxCategory/Percent", Target::SubtotalPercent},
        {"/LegalMonetaryTotal/LineExtensionAmount", Target::LineTotal},
        {"/LegalMonetaryTotal/AllowanceTotalAmount", Target::AllowanceTotal},
        {"/LegalMonetaryTotal/ChargeTotalAmount", Target::ChargeTotal},
        {"/LegalMonetaryTotal/TaxExclusiveAmount", Target::TaxExclusive},
        {"/LegalMonetaryTotal/TaxInclusiveAmount", Target::TaxInclusive},
        {"/LegalMonetaryTotal/PrepaidAmount", Target::Prepaid},
        {"/LegalMonetaryTotal/PayableRoundingAmount", Target::Rounding},
        {"/LegalMonetaryTotal/PayableAmount", Target::Payable},
        {"/InvoiceLine", Target::Line},
        {"/InvoiceLine/ID", Target::LineId},
        {"/InvoiceLine/InvoicedQuantity", Target::LineQuantity},
        {"/InvoiceLine/LineExtensionAmount", Target::LineAmount},
        {"/InvoiceLine/InvoicePeriod/StartDate", Target::LinePeriodStart},
        {"/InvoiceLine/InvoicePeriod/EndDate", Target::LinePeriodEnd},
        {"/InvoiceLine/AllowanceCharge", Target::LineAllowance},
        {"/InvoiceLine/AllowanceCharge/ChargeIndicator", Target::LineAllowanceIndicator},
        {"/InvoiceLine/AllowanceCharge/Amount", Target::LineAllowanceAmount},
        {"/InvoiceLine/AllowanceCharge/AllowanceChargeReason", Target::LineAllowanceReason},
        {"/InvoiceLine/Item/Name", Target::ItemName},
        {"/InvoiceLine/Item/Description", Target::ItemDescription},
        {"/InvoiceLine/Item/ClassifiedTaxCategory/ID", Target::ItemCategory},
        {"/InvoiceLine/Item/ClassifiedTaxCategory/Percent", Target::ItemPercent},
        {"/InvoiceLine/Price/PriceAmount", Target::PriceAmount},
        {"/InvoiceLine/Price/BaseQuantity", Target::BaseQuantity},
    };
    return table;
}

// XML's four white space characters and no others, whatever the locale. A full-width space is not
// among them, so it stays in a name and makes an amount NotDecimal.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Cuts blanks from both ends and keeps those inside. Text made of blanks alone gives an empty
// string, because the second loop stops where the first one did.
std::string trimmed(const std::string& text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// A TaxTotal as read, before the one in the document's currency is chosen.
struct TaxTotalRead {
    std::string currency; // its TaxAmount's currencyID
    std::optional<Decimal> amount;
    // Kept with their own TaxTotal, so that choosing one total takes its amount and its breakdown
    // together.
    std::vector<Subtotal> subtotals;
};

// Reads one document and is then spent: run moves m_invoice into the result. What has been read so
// far stays in the members until the Done event, so a refusal at any point hands none of it out.
class Builder {
public:
    explicit Builder(std::string_view bytes) : m_xml(bytes, kMaxDepth) {}

    Result run();

private:
    // Builds a fresh Result whose invoice stays empty, with the line the reader has reached at the
    // moment of refusal.
    Result refuse(Refusal refusal, std::string detail = {})
    {
        Result result;
        result.refusal = refusal;
        result.line = m_xml.line();
        result.detail = std::move(detail);
        return result;
    }
    // start and end are called in pairs for each element below the root, with the same target.
    // start prepares the record that the ends of the element and its children will fill.
    bool start(Target target);
    bool end(Target target, const std::string& value);
    bool amount(const std::string& value, std::optional<Decimal>& out);

    XmlPull::Reader m_xml;
    Invoice m_invoice;
    std::vector<TaxTotalRead> m_taxTotals;
    // Held until the PartyTaxScheme ends, since the number and its scheme can come in either order
    // and both are needed to decide. The seller and the buyer share the two, one scheme at a time.
    std::string m_company, m_scheme; // the PartyTaxScheme being read
    // Set together with m_detail by amount just before it returns false; run passes both on to
    // refuse.
    Refusal m_refusal = Refusal::None;
    std::string m_detail;
};

// Stores a figure in out, or records why the file must be refused and returns false. An element
// that is present but empty is refused as BadAmount, whereas one that is missing never gets here
// and leaves its optional unset.
bool Builder::amount(const std::string& value, std::optional<Decimal>& out)
{
    Decimal decimal;
    switch (readAmount(value, decimal)) {
    case AmountText::Ok:
        out = std::move(decimal);
        return true;
    case AmountText::NotDecimal:
        m_refusal = Refusal::BadAmount;
        break;
    case AmountText::TooLong:
        m_refusal = Refusal::AmountTooLong;
        break;
    }
    // Bounds what an overlong amount can put into a message: no more than 64 bytes are looked at,
    // and at most 24 of them are shown before the ellipsis.
    const std::string shown = trimmed(value.substr(0, 64));
    m_detail = shown.size() > 24 ? shown.substr(0, 24) + "…" : shown;
    return false;
}

// Appends an empty record for each repeating component as it opens. The back() calls here and in
// end rely on this: a child's path matches only while its parent is open, so the parent's record
// is already there and is the last one.
bool Builder::start(Target target)
{
    switch (target) {
    case Target::SellerTaxScheme:
    case Target::BuyerTaxScheme:
        // Without this, a scheme that lacks a CompanyID or an ID would take over the values of the
        // one read before it.
        m_company.clear();
        m_scheme.clear();
        break;
    case Target::DocAllowance:
        m_invoice.allowanceCharges.emplace_back();
        break;
    case Target::TaxTotal:
        m_taxTotals.emplace_back();
        break;
    case Target::TaxTotalAmount:
        // Taken at the start because end is given the element's text only. A TaxTotal without a
        // TaxAmount keeps an empty currency.
        m_taxTotals.back().currency = m_xml.attribute("currencyID");
        break;
    case Target::Subtotal:
        m_taxTotals.back().subtotals.emplace_back();
        break;
    case Target::Line:
        m_invoice.lines.emplace_back();
        break;
    case Target::LineAllowance:
        m_invoice.lines.back().allowanceCharges.emplace_back();
        break;
    default:
        break;
    }
    return true;
}

// Stores the text of an element that has just closed. It returns false only when amount does, and
// m_refusal then says why. The switch has no default, so compilers that check enum switches can
// point out a Target left without a case.
bool Builder::end(Target target, const std::string& raw)
{
    Invoice& in = m_invoice;
    // Trims on demand, for names, codes and dates. Amounts are passed on raw, since readAmount
    // strips the blanks itself.
    auto text = [&] { return trimmed(raw); };
    auto line = [&]() -> Line& { return in.lines.back(); };
    auto subtotal = [&]() -> Subtotal& { return m_taxTotals.back().subtotals.back(); };
    switch (target) {
    case Target::None:
        return true;
    case Target::CustomizationId: in.customizationId = text(); return true;
    case Target::Id: in.id = text(); return true;
    case Target::IssueDate: in.issueDate = text(); return true;
    case Target::TypeCode: in.typeCode = text(); return true;
    case Target::Currency: in.currency = text(); return true;
    case Target::PeriodStart: in.periodStart = text(); return true;
    case Target::PeriodEnd: in.periodEnd = text(); return true;
    case Target::DeliveryDate: in.deliveryDate = text(); return true;
    // The first reference that is not empty is kept and later ones are ignored, as with the
    // trading names below. The plain assignments around it let a repeated element overwrite the
    // earlier one.
    case Target::PrecedingId: if (in.precedingId.empty()) in.precedingId = text(); return true;
    case Target::SellerTradingName: if (in.seller.tradingName.empty()) in.seller.tradingName = text(); return true;
    case Target::SellerRegistrationName: in.seller.registrationName = text(); return true;
    case Target::BuyerTradingName: if (in.buyer.tradingName.empty()) in.buyer.tradingName = text(); return true;
    case Target::BuyerRegistrationName: in.buyer.registrationName = text(); return true;
    case Target::SellerTaxCompanyId:
    case Target::BuyerTaxCompanyId: m_company = text(); return true;
    case Target::SellerTaxSchemeId:
    case Target::BuyerTaxSchemeId: m_scheme = text(); return true;
    case Target::SellerTaxScheme:
    case Target::BuyerTaxScheme: {
        // The consumption tax's scheme (VAT) gives the number; another scheme only when none does.
        std::string& taxId = target == Target::SellerTaxScheme ? in.seller.taxId : in.buyer.taxId;
        // If another scheme gives A and VAT then gives B, the id goes from A to B. In the reverse
        // order B stays, because by then the id is filled and the scheme is not VAT.
        if (taxId.empty() || m_scheme == "VAT")
            taxId = m_company;
        return true;
    }
    case Target::DocAllowance: return true;
    case Target::DocAllowanceIndicator: in.allowanceCharges.back().charge = text() == "true"; return true;
    case Target::DocAllowanceAmount: return amount(raw, in.allowanceCharges.back().amount);
    case Target::DocAllowanceReason: in.allowanceCharges.back().reason = text(); return true;
    case Target::DocAllowanceCategory: in.allowanceCharges.back().category.code = text(); return true;
    case Target::DocAllowancePercent: return amount(raw, in.allowanceCharges.back().category.percent);
    case Target::TaxTotal:
    case Target::Subtotal: return true;
    case Target::TaxTotalAmount: return amount(raw, m_taxTotals.back().amount);
    case Target::SubtotalTaxable: return amount(raw, subtotal().taxable);
    case Target::SubtotalTax: return amount(raw, subtotal().tax);
    case Target::SubtotalCategory: subtotal().category.code = text(); return true;
    case Target::SubtotalPercent: return amount(raw, subtotal().category.percent);
    case Target::LineTotal: return amount(raw, in.lineTotal);
    case Target::AllowanceTotal: return amount(raw, in.allowanceTotal);
    case Target::ChargeTotal: return amount(raw, in.chargeTotal);
    case Target::TaxExclusive: return amount(raw, in.taxExclusive);
    case Target::TaxInclusive: return amount(raw, in.taxInclusive);
    case Target::Prepaid: return amount(raw, in.prepaid);
    case Target::Rounding: return amount(raw, in.rounding);
    case Target::Payable: return amount(raw, in.payable);
    case Target::Line: return true;
    case Target::LineId: line().id = text(); return true;
    case Target::LineQuantity: return amount(raw, line().quantity);
    case Target::LineAmount: return amount(raw, line().amount);
    case Target::LinePeriodStart: line().periodStart = text(); return true;
    case Target::LinePeriodEnd: line().periodEnd = text(); return true;
    case Target::LineAllowance: return true;
    case Target::LineAllowanceIndicator: line().allowanceCharges.back().charge = text() == "true"; return true;
    case Target::LineAllowanceAmount: return amount(raw, line().allowanceCharges.back().amount);
    case Target::LineAllowanceReason: line().allowanceCharges.back().reason = text(); return true;
    case Target::ItemName: line().name = text(); return true;
    case Target::ItemDescription: line().description = text(); return true;
    case Target::ItemCategory: line().category.code = text(); return true;
    case Target::ItemPercent: return amount(raw, line().category.percent);
    case Target::PriceAmount: return amount(raw, line().price);
    case Target::BaseQuantity: return amount(raw, line().baseQuantity);
    }
    return true;
}

// Drives the reader until the document ends or is refused. Each pass handles one event, and the
// Done and Error events both return.
Result Builder::run()
{
    const auto& table = targets();
    std::string path;                 // below the root
    // lengths and open are parallel stacks, pushed and popped together, with one entry for each
    // open element below the root. The root itself is on neither.
    std::vector<std::size_t> lengths; // the path's length before each open element
    std::vector<Target> open;         // each open element's target
    std::string value;                // the text of the innermost open target
    bool rootSeen = false;
    while (true) {
        switch (m_xml.next()) {
        case XmlPull::Event::Start: {
            // The root decides whether anything is read at all. The two known roots are tested
            // before the general prefix, so that a credit note gets its own refusal.
            if (!rootSeen) {
                rootSeen = true;
                const std::string_view ns = m_xml.ns();
                // This break leaves the switch with nothing pushed, so paths start below the root,
                // as the table's keys do.
                if (ns == kInvoiceNs && m_xml.local() == "Invoice")
                    break;
                if (ns == kCreditNoteNs && m_xml.local() == "CreditNote")
                    return refuse(Refusal::CreditNote);
                // The root's name and namespace come from the file and can be of any length, so
                // the detail takes no more than 60 or 120 bytes of them.
                if (ns.substr(0, kPrefix.size()) == kPrefix)
                    return refuse(Refusal::NotInvoice, std::string(m_xml.local().substr(0, 60)));
                return refuse(Refusal::WrongNamespace, std::string(ns.substr(0, 120)));
            }
            // Remembering the length lets the end cut the path back without searching for a slash.
            // Inside an InvoiceLine the path is "/InvoiceLine", 12 characters; Price stores 12 and
            // extends it, and its end resizes it to 12 again.
            lengths.push_back(path.size());
            path += '/';
            const std::string_view ns = m_xml.ns();
            if (ns == kAggregateNs || ns == kBasicNs)
                path += m_xml.local();
            else
                path += '#';
            const auto found = table.find(path);
            const Target target = found == table.end() ? Target::None : found->second;
            // A component is read in its place only: an InvoiceLine inside a line is not a line.
            open.push_back(target);
            // Cleared at each start and each end, so a child's text never mixes with its parent's.
            // For a parent, only what follows its last child is left, and the container targets
            // ignore it.
            value.clear();
            start(target);
            break;
        }
        case XmlPull::Event::Text:
            if (!open.empty() && open.back() != Target::None)
                m_xml.appendText(value);
            break;
        case XmlPull::Event::End:
            if (open.empty())
                break; // the root's end
            // Must run before the pop, since it needs this element's target and the text gathered
            // for it.
            if (!end(open.back(), value))
                return refuse(m_refusal, m_detail);
            open.pop_back();
            path.resize(lengths.back());
            lengths.pop_back();
            value.clear();
            break;
        case XmlPull::Event::Done: {
            // The tax breakdown in the document's currency: the TaxTotal whose amount is in it,
            // else the first.
            const TaxTotalRead* chosen = nullptr;
            // Done only at the end, when the document's currency is known wherever it stood in the
            // file. With totals in USD and then JPY in a JPY invoice, the second is chosen; if two
            // match, the first of them.
            for (const TaxTotalRead& total : m_taxTotals)
                if (!chosen && total.currency == m_invoice.currency)
                    chosen = &total;
            if (!chosen && !m_taxTotals.empty())
                chosen = &m_taxTotals.front();
            if (chosen) {
                // Tells an invoice with no TaxTotal from one whose TaxTotal lacks its amount;
                // taxTotal is unset in both cases.
                m_invoice.taxTotalSeen = true;
                m_invoice.taxTotal = chosen->amount;
                m_invoice.subtotals = chosen->subtotals;
            }
            Result result;
            result.invoice = std::move(m_invoice);
            return result;
        }
        case XmlPull::Event::Error:
            switch (m_xml.problem()) {
            case XmlPull::Problem::NotUtf8: return refuse(Refusal::NotUtf8);
            case XmlPull::Problem::Doctype: return refuse(Refusal::Doctype);
            case XmlPull::Problem::Entity: return refuse(Refusal::Entity);
            case XmlPull::Problem::TooDeep: return refuse(Refusal::TooDeep);
            case XmlPull::Problem::TooMany: return refuse(Refusal::TooMany);
            default: return refuse(Refusal::Malformed);
            }
        }
    }
}

} // namespace

// Reads a decimal without going through floating point, so no digit is rounded. The result has one
// form for each value: digits without zeros at either end, and a power of ten. "-012.50" becomes
// negative, digits 125, exponent -1. Commas, exponents and a second point are NotDecimal, and out
// is written only on Ok.
AmountText readAmount(std::string_view text, Decimal& out)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    // With no point, point is npos and substr takes the whole text.
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto allDigits = [](std::string_view part) {
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    // One side of the point may be empty, so "5." and ".5" are accepted, while a lone point, a
    // lone sign or blank text is not.
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction))
        return AmountText::NotDecimal;
    // Zeros that do not change the value are dropped before the digits are counted, so "007"
    // counts as one integer digit and "1.500" as one fraction digit.
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // The text's own length counts too, so that 400 zeros are refused like 400 digits.
    if (whole.size() > kMaxIntegerDigits || fraction.size() > kMaxFractionDigits ||
        text.size() > kMaxIntegerDigits + kMaxFractionDigits + 8)
        return AmountText::TooLong;
    std::string digits = std::string(whole) + std::string(fraction);
    // Zeros can still lead when the whole part is empty: "0.050" has by now become the digits 05,
    // which shrink to 5. The exponent comes from the fraction's length, still 2, so the value
    // stays 5 times ten to the power -2.
    std::size_t leading = 0;
    while (leading < digits.size() && digits[leading] == '0')
        ++leading;
    digits.erase(0, leading);
    Decimal decimal;
    if (digits.empty()) {
        // A default Decimal stands for zero, so "-0.00" and "0" give the same result.
        out = decimal; // zero, without a sign
        return AmountText::Ok;
    }
    int exponent = -static_cast<int>(fraction.size());
    // Runs only for whole numbers, since a fraction left at this point ends in a digit other than
    // zero. "1200" becomes digits 12, exponent 2.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    decimal.negative = negative;
    decimal.digits = std::move(digits);
    decimal.exponent = exponent;
    out = std::move(decimal);
    return AmountText::Ok;
}

namespace {

// Splits a YYYY-MM-DD text into its numbers. The length test turns away a date with a time zone,
// such as "2024-05-01Z", and an empty text. The leading :: is needed because Invoice alone would
// mean this namespace's struct.
std::optional<::Invoice::Date> dateOf(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) != 5 ||
        dash1 != '-' || dash2 != '-')
        return std::nullopt;
    return ::Invoice::Date{year, month, day};
}

// Matches the code exactly, including its case. An empty or any other code gives nullopt, on which
// document gives up the whole conversion.
std::optional<EInvoice::TaxCode> codeOf(const TaxCategory& category)
{
    if (category.code == "S")
        return EInvoice::TaxCode::Standard;
    if (category.code == "AA")
        return EInvoice::TaxCode::Reduced;
    if (category.code == "O")
        return EInvoice::TaxCode::OutsideScope;
    return std::nullopt;
}

} // namespace

// Builds the writer's model piece by piece and returns nullopt at the first thing that does not
// fit, so a caller never gets a partial document. The tax codes and figures are checked before the
// optionals are dereferenced, and that order must be kept.
std::optional<EInvoice::Document> document(const Invoice& in)
{
    EInvoice::Document out;
    if (in.customizationId == kNonRegisteredProfile)
        out.profile = EInvoice::Profile::NonRegistered;
    else if (in.customizationId != kQualifiedProfile)
        return std::nullopt;
    out.number = in.id;
    const auto issued = dateOf(in.issueDate);
    // The period falls back in steps. With only a delivery date, both ends are that day; with only
    // a start, the end equals the start; with only an end, the start is the delivery date. If
    // nothing is left to fall back on, the empty text fails in dateOf.
    const auto from = dateOf(in.periodStart.empty() ? in.deliveryDate : in.periodStart);
    const auto to = dateOf(in.periodEnd.empty() ? (in.periodStart.empty() ? in.deliveryDate : in.periodStart) : in.periodEnd);
    if (!issued || !from || !to)
        return std::nullopt;
    out.issued = *issued;
    out.periodStart = *from;
    out.periodEnd = *to;
    out.seller.name = in.seller.name();
    out.seller.registration = in.seller.taxId;
    out.buyer.name = in.buyer.name();
    // Left unset when the invoice names no preceding one. Only the number is known, so the
    // reference's other part stays empty.
    if (!in.precedingId.empty())
        out.replaces = EInvoice::Reference{in.precedingId, {}};
    for (const Line& line : in.lines) {
        const auto code = codeOf(line.category);
        if (!code || !line.quantity || !line.price || !line.amount)
            return std::nullopt;
        // A missing rate becomes an empty string, which keeps it apart from a stated 0. Rates
        // written 10 and 10.00 are the same Decimal by now, so they give the same text.
        out.lines.push_back({line.id, line.name, *line.quantity, *line.price, *line.amount, *code,
                             line.category.percent ? line.category.percent->plain() : std::string()});
    }
    for (const AllowanceCharge& change : in.allowanceCharges) {
        const auto code = codeOf(change.category);
        if (!code || !change.amount)
            return std::nullopt;
        out.allowanceCharges.push_back({change.charge, change.reason, *change.amount, *code,
                                        change.category.percent ? change.category.percent->plain() : std::string()});
    }
    for (const Subtotal& subtotal : in.subtotals) {
        const auto code = codeOf(subtotal.category);
        if (!code || !subtotal.taxable || !subtotal.tax)
            return std::nullopt;
        out.subtotals.push_back({*code, subtotal.category.percent ? subtotal.category.percent->plain() : std::string(),
                                 *subtotal.taxable, *subtotal.tax});
    }
    // These five totals must be stated. The allowance, charge and rounding totals may be missing
    // and are filled with zero below.
    if (!in.lineTotal || !in.taxExclusive || !in.taxTotal || !in.taxInclusive || !in.payable)
        return std::nullopt;
    const Decimal zero;
    // Filled by position, so the order here has to follow the declaration of the totals in
    // EInvoice.
    out.totals = {*in.lineTotal,    in.allowanceTotal.value_or(zero), in.chargeTotal.value_or(zero), *in.taxExclusive,
                  *in.taxTotal,     *in.taxInclusive,                 in.rounding.value_or(zero),    *in.payable};
    return out;
}

Result read(std::string_view bytes)
{
    if (bytes.size() > kMaxBytes) {
        Result result;
        result.refusal = Refusal::TooLarge;
        return result;
    }
    return Builder(bytes).run();
}

Result readFile(const std::string& path)
{
    Result refused;
    // A stream, not the C library's FILE: its reads take no size the compiler could check, and
    // need none.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        refused.refusal = Refusal::CannotOpen;
        return refused;
    }
    // Read in pieces and never past the limit: a file that grows, or a device with no end,
    // costs no more than the limit.
    std::error_code error;
    // With an error code this overload does not throw, but on failure it returns the largest
    // possible value, so size means nothing until error has been tested. When the size cannot be
    // told, reading goes on and the loop below enforces the limit.
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxBytes) {
        refused.refusal = Refusal::TooLarge;
        return refused;
    }
    std::string bytes;
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    std::vector<char> buffer(std::size_t(1) << 16);
    // The last read usually comes up short and sets the end and fail flags, yet gcount still tells
    // how much arrived. A file of 100,000 bytes comes as 65,536 and then 34,464, and the loop ends
    // after the second append.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (bytes.size() + got > kMaxBytes) {
            refused.refusal = Refusal::TooLarge;
            return refused;
        }
        bytes.append(buffer.data(), got);
    }
    // The end and fail flags are normal after the last piece; only bad means that reading itself
    // broke off. Without this test, a file cut short by such an error would be parsed as if it
    // were complete.
    if (file.bad()) {
        refused.refusal = Refusal::CannotOpen;
        return refused;
    }
    return read(bytes);
}

} // namespace ReceivedInvoice
