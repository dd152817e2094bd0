// EInvoice: what an e-invoice (デジタルインボイス, JP PINT 1.1.3 in UBL 2.1) states, as data: its
// parties, dates, lines, per-rate subtotals and totals. PintWriter makes one from a bill and its
// document and writes it as XML; a received one is read into the same model.
//
// Every amount is exact (NumberText::Decimal, whole yen for the amounts, any decimal for a
// quantity or a unit price); a rate is the text of its percent ("10", "8"; empty for 対象外).
// The figures obey the rules' arithmetic:
//   totals.lines        = Σ lines[].amount
//   totals.taxExclusive = totals.lines − totals.allowances + totals.charges
//   totals.tax          = Σ subtotals[].tax
//   totals.taxInclusive = totals.taxExclusive + totals.tax
//   totals.payable      = totals.taxInclusive + totals.rounding
// and each subtotal's tax lies between the floor and the ceiling of taxable × percent / 100.
#pragma once

#include "core/Invoice.h"
#include "core/NumberText.h"

#include <optional>
#include <string>
#include <vector>

namespace EInvoice {

using Amount = NumberText::Decimal;

enum class Profile {
    Qualified,     // 適格請求書: urn:peppol:pint:billing-1@jp-1, type 380
    NonRegistered, // an issuer without a registration number: urn:peppol:pint:nontaxinvoice-1@jp-1, type 480
};

enum class TaxCode {
    Standard,     // S: the standard rate
    Reduced,      // AA: the reduced rate (軽減税率)
    OutsideScope, // O: 対象外, no rate
};
// "S", "AA", "O"
const char* taxCodeText(TaxCode code);

struct Party {
    std::string name;
    std::string registration; // T and 13 digits; empty for none
    std::string address;      // possibly several lines
    std::string telephone;
    std::string endpoint; // the Peppol participant identifier, "scheme:value" (0188:1234567890123)
};

struct Line {
    std::string id; // 1, 2, ... in the bill's order
    std::string name;
    Amount quantity; // negative for a return or a discount line
    Amount price;    // never negative (the rules forbid it): a negative price is written with the quantity's sign turned
    Amount amount;   // the line's amount as the bill computes it (tax included for a 税込 bill)
    TaxCode tax = TaxCode::Standard;
    std::string percent;
};

// A document-level allowance (charge false) or charge (true) of one rate.
struct AllowanceCharge {
    bool charge = false;
    std::string reason;
    Amount amount; // never negative
    TaxCode tax = TaxCode::Standard;
    std::string percent;
};

struct Subtotal {
    TaxCode tax = TaxCode::Standard;
    std::string percent;
    Amount taxable; // before tax
    Amount taxAmount;
};

struct Totals {
    Amount lines, allowances, charges, taxExclusive, tax, taxInclusive, rounding, payable;
};

// The invoice a corrected one replaces (訂正).
struct Reference {
    std::string number;
    Invoice::Date issued;
};

struct Document {
    Profile profile = Profile::Qualified;
    std::string number; // as the page prints it, without "No. ": 000042
    Invoice::Date issued;
    Invoice::Date periodStart, periodEnd; // 取引年月日: one day is a period from that day to that day
    Party seller, buyer;
    std::string subject;        // 件名: written with the note, as the invoice's one note, "件名: …" first
    std::string note;           // 備考
    std::string paymentAccount; // 振込先, as typed; empty: no payment means
    std::optional<Reference> replaces;
    bool pricesIncludeTax = false; // 税込（内税）: the lines' amounts include the tax
    std::vector<Line> lines;
    std::vector<AllowanceCharge> allowanceCharges;
    std::vector<Subtotal> subtotals; // in the order S, AA, O, the rates that have lines
    Totals totals;
};

} // namespace EInvoice
