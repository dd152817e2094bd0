/*
 * Turns a bill into Peppol UBL XML in two stages. fromBill takes the figures already worked out by
 * Invoice::figures, refuses what the profile cannot express, and fills an EInvoice::Document;
 * documentXml then walks that document once and appends elements to an Xml buffer, without
 * checking or recalculating anything. The same walk serves the invoice and the credit note, chosen
 * by one pointer. Amounts are added and compared as exact GMP integers and rationals, so no binary
 * fraction can shift a yen. Failure is reported as a Japanese sentence in a refusal field.
 */
#include "core/PintWriter.h"

#include "core/Exact.h"
#include "core/UblNames.h"

#include <gmpxx.h>

#include <algorithm>
#include <cstdio>

namespace EInvoice {

// Standard leaves the switch by break and shares the final return, so a value outside the
// enumeration also gives "S".
const char* taxCodeText(TaxCode code)
{
    switch (code) {
    case TaxCode::Reduced:
        return "AA";
    case TaxCode::OutsideScope:
        return "O";
    case TaxCode::Standard:
        break;
    }
    return "S";
}

} // namespace EInvoice

namespace PintWriter {
namespace {

using BillCalc::Category;
using EInvoice::Amount;
using EInvoice::TaxCode;
using Exact::toDecimal;
using Exact::toInteger;
using Exact::toRational;

// documentXml picks between this and the next identifier by the document's profile; kProcess goes
// with both.
constexpr char kQualified[] = "urn:peppol:pint:billing-1@jp-1";
constexpr char kNonRegistered[] = "urn:peppol:pint:nontaxinvoice-1@jp-1";
constexpr char kProcess[] = "urn:peppol:bis:billing";
// Start of the reason text on an included-tax allowance or charge; fromBill appends the rate, as
// in 内税の消費税額（10%） for a rate text of 10.
constexpr char kIncludedTax[] = "内税の消費税額";

// A text that does not read as a number counts as 0, so taxWithinRule then accepts nothing but a
// zero tax. Rows outside the scope of tax carry no rate and take this path.
mpq_class percentValue(std::string_view percent)
{
    const auto value = NumberText::readDecimal(NumberText::foldWidth(percent));
    return value ? toRational(*value) : mpq_class(0);
}

// mpz_fdiv_q rounds toward minus infinity, unlike C++ integer division: 8.4 gives 8 and -8.4 gives
// -9. The tax rule depends on this for negative totals.
mpz_class floorOf(const mpq_class& x)
{
    mpz_class r;
    mpz_fdiv_q(r.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    return r;
}

// Rounds toward plus infinity: 8.4 gives 9, -8.4 gives -8, and a whole number stays itself.
mpz_class ceilOf(const mpq_class& x)
{
    mpz_class r;
    mpz_cdiv_q(r.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    return r;
}

// round() of XPath on the rate: half toward positive infinity.
bool roundsToZero(const mpq_class& percent) { return floorOf(percent + mpq_class(1, 2)) == 0; }

// The single mapping from the bill's categories to tax codes. Lines and subtotals both go through
// it, so a line always carries the same code as the subtotal of its category.
TaxCode codeOf(Category category)
{
    switch (category) {
    case Category::Keigen:
        return TaxCode::Reduced;
    case Category::Taishogai:
        return TaxCode::OutsideScope;
    case Category::Hyojun:
        break;
    }
    return TaxCode::Standard;
}

// Zero is returned unchanged, so it never picks up a minus sign.
Amount negated(Amount a)
{
    if (a.digits != "0")
        a.negative = !a.negative;
    return a;
}

Amount magnitude(Amount a)
{
    a.negative = false;
    return a;
}

// Subtracts through GMP integers, so both amounts must be whole yen; the result may be negative.
Amount difference(const Amount& a, const Amount& b) { return toDecimal(toInteger(a) - toInteger(b)); }

// Pads with zeros to the year-month-day form: year 2030, month 4, day 5 gives 2030-04-05.
std::string isoDate(const Invoice::Date& date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The text on one line: line breaks and runs of blanks as one space, ends trimmed.
std::string oneLine(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A blank is only remembered here and written when a later character follows, which
            // trims the end; it is not remembered while the output is empty, which trims the
            // start. The ideographic space is not among these blanks, so it stays as text.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

bool isBlank(std::string_view text) { return oneLine(text).empty(); }

// Builds indented XML by appending to one string. It keeps no stack of open elements: the caller
// must close each one under its own name in reverse order. Values go through escape, but names and
// attributes are written as passed, so those must already be well formed.
class Xml {
public:
    void open(std::string_view name, std::string_view attributes = {})
    {
        indent();
        out += '<';
        out += name;
        if (!attributes.empty()) {
            out += ' ';
            out += attributes;
        }
        out += ">\n";
        ++depth;
    }
    void close(std::string_view name)
    {
        // The depth drops before indenting, so the end tag lines up with its start tag.
        --depth;
        indent();
        out += "</";
        out += name;
        out += ">\n";
    }
    // Tags and value share one line, so the indentation never becomes part of the value.
    void text(std::string_view name, std::string_view value, std::string_view attributes = {})
    {
        indent();
        out += '<';
        out += name;
        if (!attributes.empty()) {
            out += ' ';
            out += attributes;
        }
        out += '>';
        out += escape(value);
        out += "</";
        out += name;
        out += ">\n";
    }
    // plain() writes bare digits without grouping or a yen sign: 1,234 yen goes out as 1234.
    void amount(std::string_view name, const Amount& value) { text(name, value.plain(), "currencyID=\"JPY\""); }
    // Public because documentXml puts the XML declaration in before the first element and returns
    // the string at the end.
    std::string out;

private:
    void indent() { out.append(static_cast<std::size_t>(depth) * 2, ' '); }
    int depth = 0;
};

// One block serves allowances, subtotals and line items, which differ only in the name of the
// enclosing element. The rate is left out entirely for the out-of-scope code, not written as 0.
void taxCategory(Xml& x, std::string_view element, TaxCode code, const std::string& percent)
{
    x.open(element);
    x.text("cbc:ID", EInvoice::taxCodeText(code));
    if (code != TaxCode::OutsideScope)
        x.text("cbc:Percent", percent);
    x.open("cac:TaxScheme");
    x.text("cbc:ID", "VAT");
    x.close("cac:TaxScheme");
    x.close(element);
}

// Writes seller and buyer alike; the identification and tax scheme blocks depend on the two flags.
// A qualified seller gets the tax scheme with its registration number, an unqualified one the
// identification block, and a buyer neither.
void party(Xml& x, const EInvoice::Party& p, bool seller, bool qualified)
{
    x.open("cac:Party");
    // Splits "0188:123" into scheme 0188 and value 123, skipping the colon. The length test keeps
    // substr(5) from throwing on a shorter text. The scheme goes into an attribute unescaped;
    // fromBill only lets through endpoints with four digits there.
    const std::string scheme = p.endpoint.substr(0, 4), id = p.endpoint.size() > 5 ? p.endpoint.substr(5) : std::string();
    x.text("cbc:EndpointID", id, "schemeID=\"" + scheme + "\"");
    // Without a tax identifier the seller is identified by its participant identifier.
    if (seller && !qualified) {
        x.open("cac:PartyIdentification");
        x.text("cbc:ID", id, "schemeID=\"" + scheme + "\"");
        x.close("cac:PartyIdentification");
    }
    x.open("cac:PostalAddress");
    // A blank address drops only the address line; the country is written either way.
    if (!isBlank(p.address)) {
        x.open("cac:AddressLine");
        x.text("cbc:Line", oneLine(p.address));
        x.close("cac:AddressLine");
    }
    x.open("cac:Country");
    x.text("cbc:IdentificationCode", "JP");
    x.close("cac:Country");
    x.close("cac:PostalAddress");
    if (seller && qualified) {
        x.open("cac:PartyTaxScheme");
        x.text("cbc:CompanyID", p.registration);
        x.open("cac:TaxScheme");
        x.text("cbc:ID", "VAT");
        x.close("cac:TaxScheme");
        x.close("cac:PartyTaxScheme");
    }
    x.open("cac:PartyLegalEntity");
    x.text("cbc:RegistrationName", p.name);
    x.close("cac:PartyLegalEntity");
    if (!isBlank(p.telephone)) {
        x.open("cac:Contact");
        x.text("cbc:Telephone", oneLine(p.telephone));
        x.close("cac:Contact");
    }
    x.close("cac:Party");
}

} // namespace

// Works byte by byte. The bytes of multi-byte UTF-8 characters are all 0x80 or above, so they
// match no case and pass through whole, apart from the two noncharacters dropped below.
std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&apos;";
            continue;
        case '\r':
            out += "&#13;"; // kept: a parser turns a plain one into a line feed
            continue;
        default:
            break;
        }
        if (c < 0x20 && c != '\t' && c != '\n')
            continue; // XML 1.0 has no way to carry it
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // Skips the two continuation bytes; the loop's own increment passes the first.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The bounds enclose the exact product. For 105 at 8 % it is 8.4, so a tax of 8 or 9 passes; for
// 100 it is exactly 8, and only 8 passes. For -105 the accepted taxes are -9 and -8.
bool taxWithinRule(const Amount& taxable, const Amount& tax, std::string_view percent)
{
    const mpq_class rate = percentValue(percent);
    const mpz_class t = toInteger(tax);
    // The rate is rounded first, so 0.4 % counts as zero and demands a zero tax, even where the
    // product would reach a yen.
    if (roundsToZero(rate))
        return t == 0;
    const mpq_class x = toRational(taxable) * rate / 100;
    return floorOf(x) <= t && t <= ceilOf(x);
}

Amount taxableFor(const Amount& inclusive, const Amount& tax, std::string_view percent)
{
    const Amount honest = difference(inclusive, tax);
    if (taxWithinRule(honest, tax, percent))
        return honest;
    const mpq_class rate = percentValue(percent);
    // This also keeps the divisions below from a zero or negative rate. The amount returned here
    // still fails the rule, and fromBill refuses on it.
    if (roundsToZero(rate) || rate <= 0)
        return honest; // no taxable amount gives a tax other than zero
    // The rule holds exactly when taxable × rate / 100 lies in the open interval (tax − 1, tax + 1):
    // the nearest whole taxable amount inside it.
    const mpz_class t = toInteger(tax);
    // For a total of 21 with tax 1 at 10 %, the plain difference 20 gives exactly 2 and fails. The
    // interval is 0 to 20, so the result is 19, whose 1.9 allows a tax of 1.
    const mpq_class low = mpq_class(t - 1) * 100 / rate, high = mpq_class(t + 1) * 100 / rate;
    const mpz_class b = toInteger(honest);
    // The plain difference has failed the rule, so it lies at or below low or at or above high,
    // and the nearest candidate is at that end. Adding or subtracting 1 after rounding keeps the
    // result strictly inside even when the bound is itself whole.
    mpz_class nearest = mpq_class(b) <= low ? mpz_class(floorOf(low) + 1) : mpz_class(ceilOf(high) - 1);
    return toDecimal(nearest); // outside the interval when it holds no whole amount (rates of 200 % or more)
}

bool isEndpoint(std::string_view text)
{
    // Six is the shortest form: four digits, the colon and one more character. The test also makes
    // text[4] valid to read.
    if (text.size() < 6 || text[4] != ':')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Position 4 is passed over because the colon was checked above. Later characters must lie
        // between 0x21 and 0x7E, which rules out every byte of a Japanese character.
        if (i < 4 ? (c < '0' || c > '9') : (i > 4 && (c <= ' ' || c >= 0x7F)))
            return false;
    }
    return true;
}

// Checks run from the kind of document to its contents and then its identifiers, and the first
// failure decides the sentence the user sees. The document is stored in the result only at the
// very end, so a refusal at any stage leaves it empty.
Mapped fromBill(const BillCalc::Bill& bill, const Invoice::Document& document, const Options& options)
{
    Mapped mapped;
    // Returns a copy of the shared result with the reason filled in.
    const auto refuse = [&mapped](std::string why) {
        mapped.refusal = std::move(why);
        return mapped;
    };
    if (!Invoice::kindInfo(document.kind).einvoice)
        return refuse(Invoice::kindText(document.kind) +
                      "は Peppol の請求書ではないため、デジタルインボイスにはできません。請求書にしてください。");
    if (document.simplified)
        return refuse("適格簡易請求書は宛名のない小売向けの書類で、Peppol の請求書ではないため、デジタルインボイスにはできません。");
    if (document.withholding)
        return refuse("デジタルインボイス（JP PINT）には源泉徴収税額を記載する項目がなく、差引請求金額が PDF と"
                      "違ってしまうため、源泉徴収のある請求書はデジタルインボイスにできません。");
    const Invoice::Figures figures = Invoice::figures(bill, document);
    for (Invoice::Missing missing : figures.missing) {
        switch (missing) {
        case Invoice::Missing::IssuerName:
            return refuse("発行者の名称がないため、デジタルインボイスにできません。発行者の設定で入力してください。");
        case Invoice::Missing::Recipient:
            return refuse("宛名がないため、デジタルインボイスにできません。");
        case Invoice::Missing::LeftOutLines:
            return refuse("数として読めない行があるため、デジタルインボイスにできません。その行を直すか消してください。");
        case Invoice::Missing::RegistrationCheck:
            return refuse("登録番号の検査用数字が合わないため、デジタルインボイスにできません。番号を確かめてください。");
        case Invoice::Missing::Registration:
            break; // empty: the profile for non-registered businesses; malformed: below
        }
    }
    if (figures.lines.empty())
        return refuse("明細に行がないため、デジタルインボイスにできません。");
    if (options.buyerEndpoint.empty())
        return refuse("宛先の Peppol ID（例 0188:1234567890123）がないため、デジタルインボイスの送り先が決まりません。");
    if (!isEndpoint(options.buyerEndpoint))
        return refuse("宛先の Peppol ID は、4桁の番号、コロン、ID の形（例 0188:1234567890123）で入力してください。");
    if (!options.sellerEndpoint.empty() && !isEndpoint(options.sellerEndpoint))
        return refuse("発行者の Peppol ID は、4桁の番号、コロン、ID の形（例 0188:1234567890123）で入力してください。");
    const Invoice::Registration registration = Invoice::checkRegistration(document.issuer.registration);
    if (registration.state == Invoice::Registration::State::Malformed)
        return refuse("登録番号が T と13桁の数字ではないため、デジタルインボイスにできません。");
    // From here every state other than Ok is treated as a seller without a number, so wrong
    // numbers have to be refused before this line.
    const bool qualified = registration.state == Invoice::Registration::State::Ok;
    if (!qualified && options.sellerEndpoint.empty())
        return refuse("登録番号のない発行者のデジタルインボイスには、発行者の Peppol ID（例 0188:1234567890123）が必要です。");
    // That profile states zero tax. A bill with tax added on top would lose the tax from its
    // amount due, while tax-inclusive lines already add up to what is paid.
    if (!qualified && !figures.pricesIncludeTax)
        return refuse("登録番号のない発行者のデジタルインボイスには消費税額を記載できない（JP PINT の非登録事業者向け"
                      "の規則）ため、税抜の明細では請求金額が PDF と違ってしまいます。税込（内税）の明細にしてください。");

    EInvoice::Document e;
    e.profile = qualified ? EInvoice::Profile::Qualified : EInvoice::Profile::NonRegistered;
    // The cut is by position: if the prefix in numberText changes length, this 4 has to change
    // with it.
    e.number = Invoice::numberText(document.number).substr(4); // without "No. "
    e.issued = document.issued;
    e.periodStart = document.dealFrom;
    e.periodEnd = document.dealTo ? *document.dealTo : document.dealFrom;
    // The fallback under 0221 is reached only with a valid registration number, since an
    // unqualified seller without an endpoint was refused above.
    e.seller = {document.issuer.name, qualified ? registration.number : std::string(), document.issuer.address,
                document.issuer.telephone,
                options.sellerEndpoint.empty() ? "0221:" + registration.number : options.sellerEndpoint};
    e.buyer = {document.recipient, {}, {}, {}, options.buyerEndpoint};
    e.subject = document.subject;
    e.note = document.note;
    // A blank account becomes empty here because documentXml tests only for empty.
    e.paymentAccount = isBlank(document.issuer.bankAccount) ? std::string() : document.issuer.bankAccount;
    e.replaces = options.replaces;
    e.pricesIncludeTax = figures.pricesIncludeTax;

    mpz_class lines = 0;
    std::size_t id = 0;
    for (const Invoice::PageLine& line : figures.lines) {
        EInvoice::Line l;
        l.id = std::to_string(++id);
        l.name = line.name;
        const std::string priceText = NumberText::foldWidth(line.price);
        const std::string quantityText = NumberText::foldWidth(line.quantity);
        const auto price = NumberText::readDecimal(priceText);
        // Folding turned ideographic spaces into plain ones, so a quantity of only such spaces
        // also counts as blank and becomes 1.
        const auto quantity = oneLine(quantityText).empty() ? std::optional<Amount>(Amount{false, "1", 0})
                                                            : NumberText::readDecimal(quantityText);
        if (!price || !quantity)
            return refuse("数として読めない行があるため、デジタルインボイスにできません。");
        l.price = *price;
        l.quantity = *quantity;
        // A price of -300 with quantity 2 becomes 300 with quantity -2; with quantity -2 it
        // becomes 300 with 2. The product is the same either way.
        if (price->negative && price->digits != "0") {
            l.price = magnitude(*price);
            l.quantity = negated(*quantity);
        }
        // Taken from the figures, not multiplied out again from price and quantity, so any
        // rounding already done there is kept.
        l.amount = line.amount;
        l.tax = codeOf(line.category);
        l.percent = line.category == Category::Taishogai ? std::string() : bill.rateText(line.category);
        if (isBlank(l.name))
            l.name = "（品名なし）";
        lines += toInteger(line.amount);
        e.lines.push_back(std::move(l));
    }

    mpz_class allowances = 0, charges = 0, tax = 0, rounding = 0;
    for (const Invoice::RateRow& row : figures.rates) {
        // A rate row that no line uses is skipped, so the XML has no subtotal without a line
        // behind it.
        const bool hasLines = std::any_of(figures.lines.begin(), figures.lines.end(),
                                          [&](const Invoice::PageLine& l) { return l.category == row.category; });
        if (!hasLines)
            continue;
        EInvoice::Subtotal s;
        s.tax = codeOf(row.category);
        s.percent = row.category == Category::Taishogai ? std::string() : bill.rateText(row.category);
        s.taxAmount = qualified ? row.tax : Amount{};
        // In these cases the row's base serves as it stands: tax is added on top, or none is
        // stated, or none applies. Only a qualified, tax-inclusive, taxed row needs its tax taken
        // out.
        if (!figures.pricesIncludeTax || !qualified || row.category == Category::Taishogai) {
            s.taxable = row.base;
        } else {
            s.taxable = taxableFor(row.base, row.tax, s.percent);
            // What the lines include beyond the taxable amount: the tax and the yen the rule moves.
            const mpz_class taken = toInteger(row.base) - toInteger(s.taxable);
            // Collects how far taxable plus tax overshoots the printed total. For the total of 21
            // with tax 1 that is 19 + 1 - 21 = -1.
            rounding += toInteger(s.taxable) + toInteger(row.tax) - toInteger(row.base);
            if (taken != 0) {
                EInvoice::AllowanceCharge a;
                // A rate whose lines sum to a negative total turns the allowance into a charge:
                // base -110 with tax -10 gives taxable -100, so taken is -10 and a charge of 10 is
                // written. The amount itself is never negative.
                a.charge = taken < 0;
                a.reason = std::string(kIncludedTax) + "（" + bill.rateText(row.category) + "%）";
                a.amount = toDecimal(abs(taken));
                a.tax = s.tax;
                a.percent = s.percent;
                (a.charge ? charges : allowances) += abs(taken);
                e.allowanceCharges.push_back(std::move(a));
            }
        }
        // Checked for each way of finding the taxable amount, including when taxableFor found no
        // fitting one. The non-registered profile is left out because its tax is set to zero while
        // the rate stays on the row.
        if (qualified && !taxWithinRule(s.taxable, s.taxAmount, s.percent))
            return refuse("税率 " + s.percent + "% の消費税額は、JP PINT の規則（課税対象額×税率の端数処理）に合う"
                          "形で記載できないため、デジタルインボイスにできません。");
        tax += toInteger(s.taxAmount);
        e.subtotals.push_back(std::move(s));
    }
    // The sign turns because the total must make up for the shift. With one line of 21 and tax 1:
    // allowance 2, exclusive 19, tax 1, inclusive 20, rounding 1, payable 21.
    rounding = -rounding;
    e.totals.lines = toDecimal(lines);
    e.totals.allowances = toDecimal(allowances);
    e.totals.charges = toDecimal(charges);
    e.totals.taxExclusive = toDecimal(lines - allowances + charges);
    e.totals.tax = toDecimal(tax);
    e.totals.taxInclusive = toDecimal(lines - allowances + charges + tax);
    e.totals.rounding = toDecimal(rounding);
    e.totals.payable = toDecimal(lines - allowances + charges + tax + rounding);
    // The amount due is the PDF's, whatever the mapping did.
    if (toInteger(e.totals.payable) != toInteger(figures.toPay))
        return refuse("請求金額が PDF と一致しないため、デジタルインボイスにできません。");
    mapped.document = std::move(e);
    return mapped;
}

namespace {

// The invoice, or (credit) the credit note that cancels it: the same contents under the credit
// note's names, its own number and date, naming the invoice.
std::string documentXml(const EInvoice::Document& e, const EInvoice::Reference* credit)
{
    // UBL schemas define child elements as a sequence, so the order of the calls below is part of
    // the format: moving a block can make the file invalid even though the XML stays well formed.
    const bool qualified = e.profile == EInvoice::Profile::Qualified;
    Xml x;
    x.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const char* root = credit ? "CreditNote" : "Invoice";
    x.open(root, Ubl::rootDeclarations(root));
    x.text("cbc:CustomizationID", qualified ? kQualified : kNonRegistered);
    x.text("cbc:ProfileID", kProcess);
    x.text("cbc:ID", credit ? credit->number : e.number);
    x.text("cbc:IssueDate", isoDate(credit ? credit->issued : e.issued));
    if (credit)
        x.text("cbc:CreditNoteTypeCode", "381");
    else
        x.text("cbc:InvoiceTypeCode", qualified ? "380" : "480");
    // The invoice has one note: 件名 and 備考 together, as the page shows them.
    std::string note = isBlank(e.subject) ? std::string() : "件名: " + e.subject;
    // Subject and note are joined by a line feed, which escape lets through; with no subject the
    // note stands alone.
    if (!isBlank(e.note))
        note += (note.empty() ? "" : "\n") + e.note;
    if (!note.empty())
        x.text("cbc:Note", note);
    x.text("cbc:DocumentCurrencyCode", "JPY");
    x.open("cac:InvoicePeriod");
    x.text("cbc:StartDate", isoDate(e.periodStart));
    x.text("cbc:EndDate", isoDate(e.periodEnd));
    x.close("cac:InvoicePeriod");
    // A credit note names the invoice it cancels, even when that invoice itself replaced an
    // earlier one; the earlier reference is then not written.
    const std::optional<EInvoice::Reference> preceding =
        credit ? std::optional<EInvoice::Reference>(EInvoice::Reference{e.number, e.issued}) : e.replaces;
    if (preceding) {
        x.open("cac:BillingReference");
        x.open("cac:InvoiceDocumentReference");
        x.text("cbc:ID", preceding->number);
        x.text("cbc:IssueDate", isoDate(preceding->issued));
        x.close("cac:InvoiceDocumentReference");
        x.close("cac:BillingReference");
    }
    x.open("cac:AccountingSupplierParty");
    party(x, e.seller, true, qualified);
    x.close("cac:AccountingSupplierParty");
    x.open("cac:AccountingCustomerParty");
    party(x, e.buyer, false, qualified);
    x.close("cac:AccountingCustomerParty");
    if (!e.paymentAccount.empty() && !credit) { // a credit note asks for no payment
        x.open("cac:PaymentMeans");
        x.text("cbc:PaymentMeansCode", "30", "name=\"Credit transfer\"");
        x.open("cac:PayeeFinancialAccount");
        x.text("cbc:ID", oneLine(e.paymentAccount));
        x.close("cac:PayeeFinancialAccount");
        x.close("cac:PaymentMeans");
    }
    for (const EInvoice::AllowanceCharge& a : e.allowanceCharges) {
        x.open("cac:AllowanceCharge");
        x.text("cbc:ChargeIndicator", a.charge ? "true" : "false");
        x.text("cbc:AllowanceChargeReason", a.reason);
        x.amount("cbc:Amount", a.amount);
        taxCategory(x, "cac:TaxCategory", a.tax, a.percent);
        x.close("cac:AllowanceCharge");
    }
    x.open("cac:TaxTotal");
    x.amount("cbc:TaxAmount", e.totals.tax);
    for (const EInvoice::Subtotal& s : e.subtotals) {
        x.open("cac:TaxSubtotal");
        x.amount("cbc:TaxableAmount", s.taxable);
        x.amount("cbc:TaxAmount", s.taxAmount);
        taxCategory(x, "cac:TaxCategory", s.tax, s.percent);
        x.close("cac:TaxSubtotal");
    }
    x.close("cac:TaxTotal");
    x.open("cac:LegalMonetaryTotal");
    x.amount("cbc:LineExtensionAmount", e.totals.lines);
    x.amount("cbc:TaxExclusiveAmount", e.totals.taxExclusive);
    x.amount("cbc:TaxInclusiveAmount", e.totals.taxInclusive);
    x.amount("cbc:AllowanceTotalAmount", e.totals.allowances);
    x.amount("cbc:ChargeTotalAmount", e.totals.charges);
    // The rounding element appears only when there is something to state, while the allowance and
    // charge totals are written even at zero.
    if (toInteger(e.totals.rounding) != 0)
        x.amount("cbc:PayableRoundingAmount", e.totals.rounding);
    x.amount("cbc:PayableAmount", e.totals.payable);
    x.close("cac:LegalMonetaryTotal");
    for (const EInvoice::Line& l : e.lines) {
        // Invoice and credit note differ here only in the names of the line and quantity elements;
        // the signs of quantity and amount stay the same.
        const char* line = credit ? "cac:CreditNoteLine" : "cac:InvoiceLine";
        x.open(line);
        x.text("cbc:ID", l.id);
        x.text(credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity", l.quantity.plain(), "unitCode=\"H87\"");
        x.amount("cbc:LineExtensionAmount", l.amount);
        x.open("cac:Item");
        x.text("cbc:Name", l.name);
        taxCategory(x, "cac:ClassifiedTaxCategory", l.tax, l.percent);
        x.close("cac:Item");
        x.open("cac:Price");
        x.amount("cbc:PriceAmount", l.price);
        x.close("cac:Price");
        x.close(line);
    }
    x.close(root);
    return x.out;
}

} // namespace

std::string toXml(const EInvoice::Document& invoice) { return documentXml(invoice, nullptr); }

Written toCreditNoteXml(const EInvoice::Document& cancelled, const EInvoice::Reference& creditNote)
{
    // Only the profile is checked; whether the number and date in creditNote make sense is up to
    // the caller.
    if (cancelled.profile == EInvoice::Profile::NonRegistered)
        return {{}, "登録番号のない発行者のデジタルインボイス（JP PINT の非登録事業者向けの規則）には"
                    "クレジットノートがないため、取消をクレジットノートにできません。"};
    return {documentXml(cancelled, &creditNote), {}};
}

Written write(const BillCalc::Bill& bill, const Invoice::Document& document, const Options& options)
{
    Mapped mapped = fromBill(bill, document, options);
    // ok() looks only at the refusal text, so the fallback sentence makes sure a missing document
    // never passes as success with empty XML.
    if (!mapped.document)
        return {{}, mapped.refusal.empty() ? std::string("デジタルインボイスにできません。") : mapped.refusal};
    return {toXml(*mapped.document), {}};
}

} // namespace PintWriter
