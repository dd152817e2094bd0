// InvoiceCheck: the accountant's check (検算) of a received qualified invoice, free of any window.
//
// From the invoice as read (ReceivedInvoice) it computes, exactly, every figure the invoice
// states and says beside each whether the two agree:
// - each line's amount: quantity × net price ÷ base quantity, plus the line's charges, less its
//   allowances, within a yen either way where the product is not whole (floor to ceiling);
// - per tax category and rate: the taxable amount (the lines' amounts of that rate, plus the
//   document's charges, less its allowances, of that rate) and the tax on it, which must lie
//   between the floor and the ceiling of taxable amount × rate / 100, rounded once per rate as
//   the qualified-invoice rules ask (truncating, rounding half up and rounding up all pass); a
//   rate of 0 % or outside the scope (O) carries no tax;
// - the totals adding up: the lines' sum, the allowances' and charges' sums, the total without
//   tax (lines − allowances + charges), the tax total (the rates' taxes), the total with tax
//   and the amount due (less the prepaid amount, plus the rounding amount), each from the
//   figures the invoice states for its parts, so a wrong figure is named where it is;
// - the items a qualified invoice must carry (適格請求書の記載事項): the issuer's name and its
//   registration number (T and 13 digits, whose first digit is the check digit of the other
//   twelve: Invoice::checkRegistration), the date of the deal (the invoice period, the delivery
//   date, or a period on every line), each line's description, the taxable amounts and rates,
//   the tax per rate, and the recipient's name.
// An invoice of the profile for non-registered issuers states no tax and is no qualified
// invoice: its taxes must be zero, and the check says that it does not qualify.
//
// The texts of the findings are written here in Japanese and in English; the window uses the
// Japanese ones, the command line the user's language.
#pragma once

#include "core/ReceivedInvoice.h"

#include <cstddef>
#include <string>
#include <vector>

namespace InvoiceCheck {

enum class Verdict {
    Agrees,    // the figure stated is the one computed, or the item is there
    Disagrees, // the figure stated is not the one computed
    Missing,   // a figure or item the invoice must state is not there
    Note,      // told, not judged (another currency)
};

enum class Item {
    Profile,        // the invoice's profile (CustomizationID)
    Currency,       // the document's currency, when not yen
    Issuer,         // 発行者の氏名又は名称
    Registration,   // 登録番号
    IssueDate,      // 発行日
    DealDate,       // 取引年月日
    Recipient,      // 宛名
    LineName,       // 取引内容
    LineRate,       // a line's tax category and rate
    LineAmount,     // a line's amount
    RateBase,       // 税率ごとの対価の額
    RateTax,        // 税率ごとの消費税額
    LineTotal,      // ibt-106
    AllowanceTotal, // ibt-107
    ChargeTotal,    // ibt-108
    TaxExclusive,   // ibt-109
    TaxTotal,       // ibt-110
    TaxInclusive,   // ibt-112
    Payable,        // ibt-115
};

struct Finding {
    Item item;
    Verdict verdict;
    std::size_t line = 0; // LineName, LineRate, LineAmount: the line's place, from 1
    std::string label = {};    // the line's name or the rate ("10%（S）"); the profile's identifier
    std::string stated = {};   // the invoice's figure or text, as shown (¥26,000); empty when missing
    std::string computed = {}; // Kalvena's figure (¥26,000), or its range (¥25,999〜¥26,000)
    int expectedDigit = -1; // Registration: the check digit the twelve digits give
};

struct Report {
    std::vector<Finding> findings;
    bool nonRegistered = false; // the profile for issuers without a registration number
    std::size_t disagreements() const; // Disagrees and Missing
    bool agrees() const { return disagreements() == 0; }
};

Report check(const ReceivedInvoice::Invoice& invoice);

enum class Language { English, Japanese };

// What the finding is about: "登録番号", "明細 2「コピー用紙」の金額", "10%（S）の消費税額".
std::string itemText(const Finding& finding, Language language);
// "一致", "不一致", "記載なし", "注意".
std::string verdictText(Verdict verdict, Language language);
// One line of the list: the item, the verdict and the figures ("10%（S）の消費税額: 不一致 — 記載
// ¥26,001、計算 ¥26,000").
std::string findingText(const Finding& finding, Language language);
// Why a file was refused, naming the limit where there is one.
std::string refusalText(const ReceivedInvoice::Result& result, Language language);

// A tax category as the check names it: "10% (S)", "8% (AA)", "O" (outside the scope, no rate).
std::string rateText(const ReceivedInvoice::TaxCategory& category);

// An exact figure as the check shows it: yen in currency form ("¥1,234", "-¥50", "¥0.5"),
// another currency's amount with its code ("250 EUR").
std::string amountText(const NumberText::Decimal& amount, const std::string& currency);

} // namespace InvoiceCheck
