// PintWriter: a 請求書 as an e-invoice (デジタルインボイス) in Japan PINT 1.1.3, UBL 2.1 Invoice, with
// exactly the figures its PDF prints (Invoice::figures): the same lines, the same tax per rate,
// rounded once on the rate's total by the bill's rounding, and the same amount due.
//
//   PintWriter::Written w = PintWriter::write(bill, document);   // or refused, with the reason
//   if (w.ok()) ... w.xml is the file, UTF-8 ...
//
// The mapping (fromBill):
// - The issuer with a valid registration number gets the qualified-invoice profile; one without
//   a number the profile for non-registered businesses, which states no consumption tax (every
//   tax amount zero), so only a 税込 bill can be written that way (its amounts are what is paid);
//   a 税抜 bill would have an amount due different from the PDF's and is refused. A number whose
//   shape or check digit is wrong is refused: the buyer's system would book it.
// - 取引年月日 is the invoice period: one day is the period from that day to that day.
// - Each counted line keeps its name, quantity, unit price and amount; a negative unit price (a
//   discount) is written as its magnitude with the quantity's sign turned, as the rules forbid
//   a negative price, so the amount is the same.
// - 10 % is S, 8 % 軽減 AA, 対象外 O with no rate.
// - 税抜: each rate's taxable amount is its lines' total, its tax the bill's.
// - 税込（内税）: the lines keep their amounts, which include the tax. Each taxed rate gets a
//   document-level allowance, 「内税の消費税額」, of the tax included in its lines, so the taxable
//   amount is the rate's total less its tax. Where that amount times the rate lies more than a
//   yen from the tax (切り捨て and 切り上げ leave this for some totals: ¥10 at 10 % 切り捨て gives a
//   tax of ¥0 on ¥10), the allowance takes the nearest amount for which the tax lies between the
//   floor and the ceiling (taxableFor), and the difference, a yen or two, is the rounding
//   amount (PayableRoundingAmount), so the tax per rate and the amount due are the PDF's.
// - 振込先 is the payment means (credit transfer) with the account as typed; 件名 and 備考 the
//   invoice's one note ("件名: …", then the 備考).
// - 訂正: the invoice names the one it replaces (BillingReference), as a corrected invoice does.
// Refused, with a sentence why: 領収書, 納品書 and 適格簡易請求書 (not Peppol invoices); 源泉徴収
// (JP PINT has no place for a withholding, and the amount to pay would differ from the PDF's);
// a document without the issuer's name, the recipient or the recipient's Peppol ID; a bill with no line, or with lines
// that do not read as numbers.
#pragma once

#include "core/BillCalc.h"
#include "core/EInvoice.h"
#include "core/Invoice.h"

#include <optional>
#include <string>
#include <string_view>

namespace PintWriter {

// Where the invoice goes and comes from on the Peppol network: participant identifiers as
// "scheme:value" (0188:1234567890123 for a corporate number, 0221:T1234567890123 for a
// registration number). The buyer's is needed (the rules ask for it, and the service provider
// routes by it); the seller's is the registration number under 0221 unless given.
struct Options {
    std::string buyerEndpoint;
    std::string sellerEndpoint;
    std::optional<EInvoice::Reference> replaces; // 訂正: the invoice this one replaces
};

// Whether the text is a participant identifier: four digits, a colon, then printable ASCII
// without blanks.
bool isEndpoint(std::string_view text);

struct Mapped {
    std::optional<EInvoice::Document> document;
    std::string refusal; // for the user, in Japanese, when there is no document
};
// The e-invoice of the bill and its document (its number is the document's).
Mapped fromBill(const BillCalc::Bill& bill, const Invoice::Document& document, const Options& options);

// The UBL 2.1 Invoice, UTF-8, every text escaped.
std::string toXml(const EInvoice::Document& invoice);
struct Written;
// 取消: the UBL 2.1 CreditNote (type 381) that cancels the invoice, numbered and dated as
// `creditNote` says: the invoice's lines and amounts with the same signs, as a credit note books
// them in reverse, naming the invoice (BillingReference), with no payment means. Refused for
// the profile for non-registered businesses, whose rules know only the invoice (type 480).
Written toCreditNoteXml(const EInvoice::Document& cancelled, const EInvoice::Reference& creditNote);

struct Written {
    std::string xml;
    std::string refusal;
    bool ok() const { return refusal.empty(); }
};
Written write(const BillCalc::Bill& bill, const Invoice::Document& document, const Options& options);

// The rule on the tax per rate (aligned-ibrp-051-jp): floor(taxable × percent / 100) ≤ tax ≤
// ceiling(taxable × percent / 100); for a rate of zero (rounded), the tax is zero.
bool taxWithinRule(const EInvoice::Amount& taxable, const EInvoice::Amount& tax, std::string_view percent);

// 税込: the taxable amount for a rate's total `inclusive` with its tax `tax`: inclusive − tax
// when that passes the rule, else the nearest amount that does (the smaller on a tie).
EInvoice::Amount taxableFor(const EInvoice::Amount& inclusive, const EInvoice::Amount& tax, std::string_view percent);

// The text with &, <, >, " and ' written as XML's entities; control characters other than tab
// and line breaks (which XML 1.0 cannot carry) dropped.
std::string escape(std::string_view text);

} // namespace PintWriter
