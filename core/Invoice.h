// Invoice: the document handed over with a bill (請求書, 領収書 or 納品書), as data, free of any
// page or printer.
//
// The document holds what a qualified invoice (適格請求書) must show: the issuer's name and
// registration number, the date or period of the transaction, the lines with the reduced-rate
// ones marked, per rate the total of its lines and the consumption tax rounded once on that
// total, and the recipient. Every figure comes from the bill (BillCalc's line results and
// summary); the only figures made here are the ones the bill does not have: the withholding
// (源泉徴収税額), the amount to pay after it and the change of a receipt, all on whole yen,
// exactly. documents/print/ lays the figures out on a page; documents/ and forms/ fill the document in.
//
// The registration number is T and 13 digits; its first digit is the check digit of the twelve
// after it: 9 − (S mod 9), where S sums those twelve counted from the lowest, odd places × 1,
// even places × 2. A mismatch is a warning, not a refusal: the user may keep the number.
#pragma once

#include "core/BillCalc.h"

#include <optional>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Invoice {

struct Registration {
    enum class State {
        Empty,     // nothing typed
        Malformed, // not T (or nothing) and 13 digits
        Mismatch,  // the right shape, the check digit does not match
        Ok,
    };
    State state = State::Empty;
    std::string number;     // "T" and 13 ASCII digits for Mismatch and Ok; empty otherwise
    int expectedDigit = -1; // Mismatch and Ok: the check digit the twelve digits give
};

// Blanks and hyphens between digits are dropped, full-width digits and Ｔ read as ASCII, a
// missing T is added, a lower-case t read as T.
Registration checkRegistration(std::string_view text);
// The check digit of twelve ASCII digits; -1 when the text is not twelve digits.
int checkDigit(std::string_view twelveDigits);
// The warning for a number the check says is wrong, in the user's words.
std::string registrationWarning(const Registration& registration);

// 源泉徴収税額 on an amount before tax: 10.21 % up to ¥1,000,000 and 20.42 % of the part
// above it, fractions of a yen cut. Zero for zero or a negative amount (a refund carries none).
BillCalc::Amount withholding(const BillCalc::Amount& beforeTax);

// The kinds of document, and what each is, prints and takes: one row a kind, in the order they
// are offered (the enum's). The register keeps a kind by its name, the bill in progress by its
// place in the table. Every kind names its recipient, unless in the simplified form.
enum class Kind { Seikyusho, Ryoshusho, Nohinsho };
struct KindInfo {
    Kind kind;
    const char* name;      // the title printed, and the name the register keeps
    const char* amount;    // the label of the amount in the box
    const char* statement; // the line over that box
    bool bankAccount;      // the issuer's 振込先 printed
    bool received;         // takes お預り, and prints the change
    bool einvoice;         // may be written as a JP PINT invoice (a Peppol invoice)
};
inline constexpr std::array<KindInfo, 3> kKinds{{
    {Kind::Seikyusho, "請求書", "ご請求金額", "下記のとおりご請求申し上げます。", true, false, true},
    {Kind::Ryoshusho, "領収書", "領収金額", "上記正に領収いたしました。", false, true, false},
    {Kind::Nohinsho, "納品書", "合計金額", "下記のとおり納品いたします。", false, false, false},
}};
const KindInfo& kindInfo(Kind kind);
std::string kindText(Kind kind); // its name: 請求書, 領収書, 納品書
// The kind at this place in the table (as the bill in progress keeps it); nullopt past its end.
std::optional<Kind> kindAt(long long place);

// The simplified form of any kind (the retail form, no recipient): said under the title, and kept
// by the register beside the kind.
inline constexpr char kSimplifiedName[] = "適格簡易請求書";
// A document's kind and form as the register keeps them, read back: the kind's name, and the
// form's name or nothing. A register written before it kept the form apart kept the simplified
// form's name as the kind, for a 請求書 in that form. nullopt for a name of no kind.
struct StoredKind {
    Kind kind;
    bool simplified;
};
std::optional<StoredKind> storedKind(std::string_view kind, std::string_view form);

enum class Honorific { Onchu, Sama };
std::string honorificText(Honorific honorific); // 御中, 様

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};
// 2026年12月1日
std::string dateText(const Date& date);
// One day, or a period: 2026年12月1日〜12月31日分 (the year again when it changes).
std::string dealText(const Date& from, const std::optional<Date>& to);

// The issuer's profile, as stored with the settings.
struct Issuer {
    std::string name;
    std::string registration; // as typed
    std::string address;
    std::string telephone;
    std::string bankAccount; // 振込先, free text, possibly several lines
};

struct Document {
    Kind kind = Kind::Seikyusho;
    bool simplified = false; // 適格簡易請求書: the retail form, no recipient
    long long number = 1;
    Date issued;
    Date dealFrom;
    std::optional<Date> dealTo; // a period when set
    std::string recipient;
    Honorific honorific = Honorific::Onchu;
    std::string subject; // 件名
    std::string note;    // 備考
    std::string received; // お預り for a 領収書, as typed; empty for none
    bool withholding = false;
    Issuer issuer;
    std::optional<long long> corrects; // 訂正: the number of the document this one replaces
};

// "No. 000042": the number as the page shows it.
std::string numberText(long long number);

// What a document needs before it is a qualified invoice, and what would make its figures
// wrong, as the preview and the command line tell it.
enum class Missing {
    IssuerName,
    Registration,       // empty or malformed
    RegistrationCheck,  // the check digit does not match
    Recipient,          // not for the simplified form
    LeftOutLines,       // lines that do not read as numbers are not on the document
};

struct PageLine {
    std::string name, price, quantity; // as typed
    BillCalc::Amount amount;
    BillCalc::Category category;
};

struct RateRow {
    BillCalc::Category category;
    std::string label;       // 10%対象, 8%対象, 対象外
    BillCalc::Amount base;   // the lines' total, before or after tax as the bill's prices are
    BillCalc::Amount tax;    // rounded once on the total; zero for 対象外
};

struct Figures {
    std::vector<PageLine> lines; // the counted lines, in the bill's order
    std::vector<RateRow> rates;  // the rates that have lines (the standard one when none has)
    bool pricesIncludeTax = false;
    bool anyReduced = false;
    BillCalc::Amount total;       // 合計 税込
    BillCalc::Amount tax;         // 消費税 of the whole bill
    BillCalc::Amount withholding; // zero unless the document asks for it
    BillCalc::Amount toPay;       // total − withholding
    std::optional<BillCalc::Amount> received; // 領収書 with お預り
    std::optional<BillCalc::Amount> change;
    std::vector<Missing> missing;
};

enum class ReceivedCheck { Ok, NotWholeYen, TooLittle };
// The figures of the document for the bill: lines and per-rate totals from the bill itself.
Figures figures(const BillCalc::Bill& bill, const Document& document);
// Whether the amount received reads as whole yen of at least the amount to pay (an empty text
// is Ok: no お預り on the document).
ReceivedCheck checkReceived(const BillCalc::Bill& bill, const Document& document);

std::string missingText(Missing missing);

// What makes two documents the same for their numbering: the bill (as its CSV file holds it) and
// every field of the document but its number, as the SHA-256 of those bytes in 64 lower-case
// hexadecimal digits. The stored fingerprint of the last document is compared with it, so its
// bytes never change: the CSV, then each field's UTF-8 (valid, as the program's strings give
// it) followed by a NUL byte, in the order kind, simplified, issued, dealFrom, dealTo (empty for
// none), recipient, honorific, subject, note, received, withholding, then the issuer's name,
// registration, address, telephone and bank account; enumerations and flags as decimal
// numbers, dates as year-month-day without leading zeros ("2026-12-1"); and for a correction
// only, after them, the number it replaces, so every other document's fingerprint is as before.
std::string fingerprint(const BillCalc::Bill& bill, const Document& document);

} // namespace Invoice
