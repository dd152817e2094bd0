/*
 * Works out what a document made from a bill states, and checks what the user typed for it.
 * figures() is the centre: it copies the counted lines, takes the sums by rate from the bill's own
 * summary, derives the withholding, the amount to pay and the change, and lists what is missing
 * without refusing to go on. checkReceived() asks figures() for its verdict, so the check and the
 * document cannot disagree. The registration number is first folded to ASCII, then tested by its
 * check digit. fingerprint() reduces the bill and the document's fields to one hash.
 */
#include "core/Invoice.h"

#include "core/BillFile.h"
#include "core/Exact.h"
#include "core/Sha256.h"

#include <gmpxx.h>

#include <cstdio>

namespace Invoice {
namespace {

using BillCalc::Amount;
using BillCalc::Category;

using Exact::toDecimal;
using Exact::toInteger;

// 源泉徴収税額: the rates in hundredths of a percent, on the amount before tax in yen.
constexpr long kWithholdingRate = 1021;      // 10.21 %, on the amount up to the limit
constexpr long kWithholdingRateAbove = 2042; // 20.42 %, on the part above it
constexpr long kWholeInHundredths = 10000;   // 100 % in hundredths of a percent
constexpr long kWithholdingLimit = 1000000;  // ¥1,000,000

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text with full-width digits and T folded to ASCII, blanks and hyphens dropped; nullopt
// for any other character.
std::optional<std::string> foldRegistration(std::string_view text)
{
    // A T is kept wherever it stands; checkRegistration() decides whether its place is right. A
    // text of blanks and hyphens alone folds to an empty string, which is not the same as nullopt.
    std::string folded;
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        if ((c >= '0' && c <= '9') || c == 'T' || c == 't') {
            folded += c == 't' ? 'T' : static_cast<char>(c);
            text.remove_prefix(1);
        } else if (c == ' ' || c == '\t' || c == '-') {
            text.remove_prefix(1);
        } else if (startsWith(text, "\xEF\xBC") && text.size() >= 3 && static_cast<unsigned char>(text[2]) >= 0x90 &&
                   static_cast<unsigned char>(text[2]) <= 0x99) { // ０ to ９
            // The last byte carries the digit: ３ is EF BC 93, and 0x93 - 0x90 is 3.
            folded += static_cast<char>('0' + (static_cast<unsigned char>(text[2]) - 0x90));
            text.remove_prefix(3);
        } else if (startsWith(text, "\xEF\xBC\xB4") || startsWith(text, "\xEF\xBD\x94")) { // Ｔ ｔ
            folded += 'T';
            text.remove_prefix(3);
        } else if (startsWith(text, "\xE3\x80\x80") || startsWith(text, "\xEF\xBC\x8D") ||
                   startsWith(text, "\xE2\x80\x90") || startsWith(text, "\xE2\x88\x92") ||
                   startsWith(text, "\xE3\x83\xBC")) { // ideographic space, －, ‐, −, ー
            text.remove_prefix(3);
        } else {
            return std::nullopt;
        }
    }
    return folded;
}

// A text read as a whole, non-negative number of yen ("10,000", "¥5000", "1E+4"); nullopt for a
// fraction, a negative amount or no number.
std::optional<mpz_class> wholeYen(std::string_view text)
{
    const auto decimal = NumberText::readDecimal(text);
    if (!decimal || decimal->exponent < 0 || decimal->negative)
        return std::nullopt;
    return toInteger(*decimal); // the exponent is that of a double at most (readDecimal refuses larger)
}

std::string rateLabel(const BillCalc::Bill& bill, Category category)
{
    if (category == Category::Taishogai)
        return "対象外";
    return bill.rateText(category) + "%対象";
}

} // namespace

// Weights 1 and 2 alternate from the lowest digit. For "123456789012" the sum is 74, 74 % 9 is 2,
// and the digit is 7. The remainder runs from 0 to 8, so the result is 1 to 9 and never 0; -1
// means the text was not twelve digits.
int checkDigit(std::string_view twelve)
{
    if (twelve.size() != 12)
        return -1;
    int sum = 0;
    for (std::size_t place = 1; place <= 12; ++place) { // from the lowest digit
        const char c = twelve[12 - place];
        if (c < '0' || c > '9')
            return -1;
        sum += (c - '0') * (place % 2 == 1 ? 1 : 2);
    }
    return 9 - sum % 9;
}

Registration checkRegistration(std::string_view text)
{
    Registration result;
    const auto folded = foldRegistration(text);
    if (folded && folded->empty())
        return result;
    // Holds for the early returns below, which also leave the number unset.
    result.state = Registration::State::Malformed;
    if (!folded)
        return result;
    std::string digits = *folded;
    if (!digits.empty() && digits.front() == 'T')
        digits.erase(0, 1);
    // One leading T is optional and already gone here, so another T anywhere is an error. Past
    // this test the text is 13 ASCII digits, as checkDigit() needs.
    if (digits.size() != 13 || digits.find('T') != std::string::npos)
        return result;
    // Set before the check digit is compared, so a Mismatch still carries the number in its folded
    // form, T and 13 digits.
    result.number = "T" + digits;
    result.expectedDigit = checkDigit(std::string_view(digits).substr(1));
    result.state = digits.front() - '0' == result.expectedDigit ? Registration::State::Ok : Registration::State::Mismatch;
    return result;
}

std::string registrationWarning(const Registration& registration)
{
    switch (registration.state) {
    case Registration::State::Mismatch:
        return "登録番号の最初の数字は、続く12桁からは " + std::to_string(registration.expectedDigit) +
               " になるはずです。番号を確かめてください。";
    case Registration::State::Malformed:
        return "登録番号は T と13桁の数字です。";
    // An empty number gets no warning text here, though figures() lists it as missing.
    case Registration::State::Empty:
    case Registration::State::Ok:
        break;
    }
    return {};
}

Amount withholding(const Amount& beforeTax)
{
    const mpz_class base = toInteger(beforeTax);
    // Nothing is withheld from a bill that comes to zero or less, such as a refund.
    if (base <= 0)
        return {};
    // In hundredths of a percent: 10.21 % is 1021 / 10000 of the amount.
    const mpz_class limit = kWithholdingLimit;
    // The higher rate applies only to the part above the limit: 1,500,000 gives 1,000,000 × 1021 +
    // 500,000 × 2042 = 2,042,000,000, which is 204,200 yen after the division. Both parts are
    // added first, so a fraction is cut once.
    const mpz_class hundredths =
        base <= limit ? mpz_class(base * kWithholdingRate)
                      : mpz_class(limit * kWithholdingRate + (base - limit) * kWithholdingRateAbove);
    // Fractions of a yen cut; the figure is positive, so both rules for negatives agree.
    return toDecimal(
        Exact::roundYen(hundredths, kWholeInHundredths, Rounding::Kirisute, Exact::Negatives::ByMagnitude));
}

// kindInfo() uses the enum's value as an index, so a table in another order would hand out the
// wrong kind's name and settings.
static_assert([] {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i].kind != static_cast<Kind>(i))
            return false;
    return true;
}(), "the table of kinds follows the enum's order");

const KindInfo& kindInfo(Kind kind) { return kKinds.at(static_cast<std::size_t>(kind)); }

std::string kindText(Kind kind) { return kindInfo(kind).name; }

// The range is tested while the place is still signed and wide; after the cast a negative place
// would be a huge index.
std::optional<Kind> kindAt(long long place)
{
    if (place < 0 || place >= static_cast<long long>(kKinds.size()))
        return std::nullopt;
    return kKinds[static_cast<std::size_t>(place)].kind;
}

// Reads a kind back from its stored name. The form may be empty or kSimplifiedName; another form
// or an unknown kind gives nullopt, so the caller has to handle a text it cannot place.
std::optional<StoredKind> storedKind(std::string_view kind, std::string_view form)
{
    const bool simplified = form == kSimplifiedName;
    if (!simplified && !form.empty())
        return std::nullopt;
    // The simplified name may also stand in the kind's own place with no form beside it; it then
    // means a simplified Seikyusho.
    if (kind == kSimplifiedName && form.empty())
        return StoredKind{Kind::Seikyusho, true};
    for (const KindInfo& info : kKinds)
        if (kind == info.name)
            return StoredKind{info.kind, simplified};
    return std::nullopt;
}

std::string honorificText(Honorific honorific) { return honorific == Honorific::Sama ? "様" : "御中"; }

std::string dateText(const Date& date)
{
    return std::to_string(date.year) + "年" + std::to_string(date.month) + "月" + std::to_string(date.day) + "日";
}

// A missing end, or one equal to the start, gives the plain date without 分. The end's year is left
// out when it is the start's, so such a period ends "〜4月30日分"; a period into another year gives
// both dates in full.
std::string dealText(const Date& from, const std::optional<Date>& to)
{
    if (!to || *to == from)
        return dateText(from);
    std::string end = to->year == from.year ? std::to_string(to->month) + "月" + std::to_string(to->day) + "日"
                                            : dateText(*to);
    return dateText(from) + "〜" + end + "分";
}

std::string numberText(long long number)
{
    char text[32];
    // Six digits are the least, not the most: 42 gives "No. 000042", and a longer number keeps all
    // its digits. The longest long long still fits the buffer.
    std::snprintf(text, sizeof text, "No. %06lld", number);
    return text;
}

std::string missingText(Missing missing)
{
    switch (missing) {
    case Missing::IssuerName:
        return "発行者の名称";
    case Missing::Registration:
        return "登録番号";
    case Missing::RegistrationCheck:
        return "登録番号の検査用数字が合いません";
    case Missing::Recipient:
        return "宛名";
    case Missing::LeftOutLines:
        return "数として読めない行は記載されていません";
    }
    return {};
}

Figures figures(const BillCalc::Bill& bill, const Document& document)
{
    Figures f;
    // Notes which rates have counted lines, since an amount of zero does not tell: lines of 500
    // and -500 cancel out, yet their rate still gets a row.
    bool hasLines[BillCalc::kCategories] = {};
    for (std::size_t i = 0; i < bill.size(); ++i) {
        const BillCalc::LineResult result = bill.result(i);
        if (result.state != BillCalc::LineState::Counted)
            continue;
        const BillCalc::Line& line = bill.line(i);
        f.lines.push_back({line.name, line.price, line.quantity, result.amount, line.category});
        hasLines[static_cast<std::size_t>(line.category)] = true;
        f.anyReduced = f.anyReduced || line.category == Category::Keigen;
    }
    const BillCalc::Summary summary = bill.summary();
    f.pricesIncludeTax = bill.prices() == BillCalc::Prices::Zeikomi;
    for (Category c : {Category::Hyojun, Category::Keigen, Category::Taishogai}) {
        const std::size_t at = static_cast<std::size_t>(c);
        // A rate without counted lines gets no row, except that a bill with no counted line at all
        // shows the standard rate, so f.rates is never empty.
        if (!hasLines[at] && !(c == Category::Hyojun && f.lines.empty()))
            continue;
        const BillCalc::Totals& t = summary.rates[at];
        f.rates.push_back({c, rateLabel(bill, c), f.pricesIncludeTax ? t.after : t.before,
                           c == Category::Taishogai ? Amount{} : t.tax});
    }
    f.total = summary.bill.after;
    f.tax = summary.bill.tax;
    // The base is the amount before tax, also when the prices include it.
    if (document.withholding)
        f.withholding = withholding(summary.bill.before);
    // With 100,000 before tax, 10,000 tax and 10,210 withheld, 110,000 - 10,210 leaves 99,790 to
    // pay.
    f.toPay = toDecimal(toInteger(f.total) - toInteger(f.withholding));
    if (kindInfo(document.kind).received && !document.received.empty()) {
        // Received and change are set together or not at all: 10,000 against 9,790 to pay gives
        // 210 change, while a smaller amount or an unreadable one leaves both unset.
        // checkReceived() relies on this.
        if (const auto received = wholeYen(document.received); received && *received >= toInteger(f.toPay)) {
            f.received = toDecimal(*received);
            f.change = toDecimal(*received - toInteger(f.toPay));
        }
    }

    if (document.issuer.name.empty())
        f.missing.push_back(Missing::IssuerName);
    // An empty number and a malformed one are reported alike; a wrong check digit has its own
    // entry, as there a complete number was given.
    const Registration registration = checkRegistration(document.issuer.registration);
    if (registration.state == Registration::State::Empty || registration.state == Registration::State::Malformed)
        f.missing.push_back(Missing::Registration);
    else if (registration.state == Registration::State::Mismatch)
        f.missing.push_back(Missing::RegistrationCheck);
    if (!document.simplified && document.recipient.empty())
        f.missing.push_back(Missing::Recipient);
    if (summary.leftOut != 0)
        f.missing.push_back(Missing::LeftOutLines);
    return f;
}

ReceivedCheck checkReceived(const BillCalc::Bill& bill, const Document& document)
{
    if (!kindInfo(document.kind).received || document.received.empty())
        return ReceivedCheck::Ok;
    // Has to come before figures(), which leaves the amount unset for an unreadable text and for
    // too small a sum alike.
    if (!wholeYen(document.received))
        return ReceivedCheck::NotWholeYen;
    return figures(bill, document).received ? ReceivedCheck::Ok : ReceivedCheck::TooLittle;
}

std::string fingerprint(const BillCalc::Bill& bill, const Document& document)
{
    Sha256 hash;
    // The hash covers the CSV text itself, so a change to how BillCsv::write() words or orders it
    // changes the fingerprint of an unchanged bill.
    hash.add(BillCsv::write(bill, BillCsv::Form::Csv));
    const Document& d = document;
    const auto date = [](const Date& x) {
        return std::to_string(x.year) + "-" + std::to_string(x.month) + "-" + std::to_string(x.day);
    };
    const auto number = [](int value) { return std::to_string(value); };
    // The order of the fields and the numeric values of Kind and Honorific are part of the hash;
    // reordering either gives other fingerprints. A missing dealTo still adds an empty field,
    // which keeps the later ones in place.
    for (const std::string& field :
         {number(static_cast<int>(d.kind)), number(d.simplified), date(d.issued), date(d.dealFrom),
          d.dealTo ? date(*d.dealTo) : std::string(), d.recipient, number(static_cast<int>(d.honorific)), d.subject,
          d.note, d.received, number(d.withholding), d.issuer.name, d.issuer.registration, d.issuer.address,
          d.issuer.telephone, d.issuer.bankAccount}) {
        hash.add(field);
        // The zero byte marks where a field ends, so "ab" then "c" differs from "a" then "bc". The
        // length is given because a plain "\0" would be taken as an empty text.
        hash.add(std::string_view("\0", 1));
    }
    // Added only when set, so a document that corrects nothing hashes just the fields above.
    if (d.corrects) {
        hash.add("corrects " + std::to_string(*d.corrects));
        hash.add(std::string_view("\0", 1));
    }
    return hash.hex();
}

} // namespace Invoice
