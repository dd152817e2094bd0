// ReceivedInvoice: a JP PINT e-invoice (UBL 2.1 Invoice, デジタルインボイス) that arrived from
// someone else, read into the figures and names a qualified invoice states, free of any window.
//
// The file is untrusted. It is read by XmlPull (no DTD, no entity, nothing outside the file is
// ever opened) within fixed limits, and refused as a whole, with the reason, when it is too
// large, too deep, not well formed, of another namespace or document (a CreditNote), or holds an
// amount that is not a plain decimal of a sensible size. Nothing of a refused file is kept.
//
// Only what the check needs is taken (InvoiceCheck): the issuer, its registration number, the
// recipient, the dates, the lines with their tax categories and rates, the allowances and
// charges, the per-rate subtotals and the document totals, each as the file states it, exactly
// (NumberText::Decimal, digit for digit). A figure the file does not state is absent, not zero.
#pragma once

#include "core/EInvoice.h"
#include "core/NumberText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ReceivedInvoice {

using NumberText::Decimal;

// The limits within which a received file is read.
inline constexpr std::size_t kMaxBytes = 50u * 1024 * 1024; // 50 MiB
inline constexpr std::size_t kMaxDepth = 256;               // elements open at once
inline constexpr std::size_t kMaxIntegerDigits = 18;        // in an amount or quantity
inline constexpr std::size_t kMaxFractionDigits = 10;

// JP PINT's two invoice profiles.
inline constexpr std::string_view kQualifiedProfile = "urn:peppol:pint:billing-1@jp-1";
inline constexpr std::string_view kNonRegisteredProfile = "urn:peppol:pint:nontaxinvoice-1@jp-1";

struct TaxCategory {
    std::string code;               // S (standard), AA (reduced), E, Z, G, O …
    std::optional<Decimal> percent; // absent for O (outside the scope)
};

struct AllowanceCharge {
    bool charge = false; // true: a charge (追加料金); false: an allowance (値引き)
    std::optional<Decimal> amount;
    std::string reason;
    TaxCategory category; // document level only
};

struct Line {
    std::string id;
    std::string name;        // ibt-153
    std::string description; // ibt-154
    std::optional<Decimal> quantity;     // ibt-129
    std::optional<Decimal> amount;       // ibt-131, the line's net amount
    std::optional<Decimal> price;        // ibt-146, the net price
    std::optional<Decimal> baseQuantity; // ibt-149, the quantity the price is for
    std::vector<AllowanceCharge> allowanceCharges; // ibg-27, ibg-28
    TaxCategory category;                // ibg-30
    std::string periodStart, periodEnd;  // ibt-134, ibt-135
};

struct Subtotal {
    std::optional<Decimal> taxable; // ibt-116
    std::optional<Decimal> tax;     // ibt-117
    TaxCategory category;           // ibt-118, ibt-119
};

struct Party {
    std::string registrationName; // ibt-027 / ibt-044
    std::string tradingName;      // ibt-028 / ibt-045
    std::string taxId;            // ibt-031 / ibt-048: the registration number for the seller
    // The name as a qualified invoice needs it: the registered name, else the trading one.
    const std::string& name() const { return registrationName.empty() ? tradingName : registrationName; }
};

struct Invoice {
    std::string customizationId; // ibt-024
    std::string id;              // ibt-001
    std::string issueDate;       // ibt-002, YYYY-MM-DD as written
    std::string typeCode;        // ibt-003
    std::string currency;        // ibt-005
    std::string periodStart, periodEnd; // ibt-073, ibt-074
    std::string deliveryDate;           // ibt-072
    std::string precedingId;            // ibt-025: the invoice this one corrects
    Party seller, buyer;
    std::vector<Line> lines;
    std::vector<AllowanceCharge> allowanceCharges; // document level, ibg-20, ibg-21
    // The tax breakdown in the document's currency (a second TaxTotal, in the tax accounting
    // currency, is left aside).
    std::optional<Decimal> taxTotal; // ibt-110
    std::vector<Subtotal> subtotals; // ibg-23
    bool taxTotalSeen = false;
    // The document totals, ibg-22.
    std::optional<Decimal> lineTotal;      // ibt-106
    std::optional<Decimal> allowanceTotal; // ibt-107
    std::optional<Decimal> chargeTotal;    // ibt-108
    std::optional<Decimal> taxExclusive;   // ibt-109
    std::optional<Decimal> taxInclusive;   // ibt-112
    std::optional<Decimal> prepaid;        // ibt-113
    std::optional<Decimal> rounding;       // ibt-114
    std::optional<Decimal> payable;        // ibt-115
};

enum class Refusal {
    None,
    CannotOpen,    // the file cannot be read
    TooLarge,      // more than kMaxBytes
    NotUtf8,
    Doctype,       // a document type declaration: never read
    Entity,        // a reference to an entity that is not predefined
    TooDeep,       // more than kMaxDepth elements open at once
    TooMany,       // too many attributes on an element, or namespaces declared (XmlPull's limits)
    Malformed,     // not well-formed XML
    WrongNamespace, // the root is not a UBL 2.1 document
    CreditNote,    // a UBL CreditNote, not an Invoice
    NotInvoice,    // a UBL document of another kind
    BadAmount,     // an amount or quantity that is not a plain decimal
    AmountTooLong, // more than kMaxIntegerDigits or kMaxFractionDigits digits
};

struct Result {
    Refusal refusal = Refusal::None;
    std::size_t line = 0;  // where in the file the refusal was found (0: not known)
    std::string detail;    // the refused amount's text (its first characters), the element's name
    Invoice invoice;       // Refusal::None only
};

// The invoice in the bytes of a received file.
Result read(std::string_view bytes);
// The file at `path` (UTF-8), read no further than kMaxBytes + 1 bytes.
Result readFile(const std::string& path);

// The invoice in the model the writer writes (EInvoice), for what both hold: the profile, number,
// dates, parties, lines, allowances and charges, subtotals and totals (an absent allowance,
// charge or rounding total is zero). Nullopt where the invoice states something that model has
// no place for: a tax category other than S, AA and O, a line or subtotal without one of its
// figures, a date that is not YYYY-MM-DD, or a document total missing.
std::optional<EInvoice::Document> document(const Invoice& invoice);

// An amount or quantity as UBL writes it (xs:decimal: an optional sign, digits, an optional
// point and digits; blanks around it), within the digit limits.
enum class AmountText { Ok, NotDecimal, TooLong };
AmountText readAmount(std::string_view text, Decimal& out);

} // namespace ReceivedInvoice
