// NumberText: how the program reads texts as numbers and writes numbers as texts.
//
// Every amount, rate and running value lives as text in a control or a settings value; the
// commands convert with these pure functions and nothing else. Texts are UTF-8. The locale is a
// plain value; the program always passes the Japanese one (yen before the number, point and
// comma), whatever the machine's locale, since it is a yen calculator.
//
// Two reading rules:
// - the coercion rule (isNumber, toNumber, toSmallInt, toLongInt, formatCurrency): the whole
//   text is one number. Blanks (space, tab) may stand before and after; then an optional sign
//   and an optional yen sign in either order ("-¥50", "¥-50"); digits, with grouping commas only
//   between digits of the integer part; at most one decimal point; at least one digit on either
//   side of it ("5." and ".5" are numbers, "." is not); an optional exponent of E or D in either
//   case with an optional sign and at least one digit. "¥" (U+00A5), "￥" (U+FFE5) and the
//   backslash all count as the yen sign, so the stored default "\0" reads as 0. A value beyond
//   the double range ("1E+400") is not a number; one too small for it reads as 0.
// - the leading-number rule (leadingNumber, the mini calculator's arithmetic): blanks, tabs and
//   line breaks are removed, then the longest leading plain number is read (point only, no
//   grouping, no currency); no leading number reads as 0; it never fails. A leading number
//   beyond the double range reads as plus or minus infinity, which the calculator refuses.
//
// Writing (numberToText, shortToText): rounded to 15 (7) significant digits, trailing zeros
// removed. Magnitudes of 1E+15 (1E+7) or more, and magnitudes below 1E-15 (1E-7), are written
// in exponent form: mantissa, "E", sign, at least two exponent digits ("1E+16", "1.5E-16").
// Negative zero writes "0". Every text written reads back by the coercion rule to the rounded
// value; where the rounding would pass the largest double, the digits are cut instead.
// Infinity and NaN never reach the writers from the program; they write "0" rather than fail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NumberText {

struct Locale {
    std::string_view currencySymbol;
    // Further signs read as the currency symbol, never written.
    std::array<std::string_view, 2> alsoCurrency;
    char decimalSeparator;
    char groupSeparator;
};

// The one locale the program uses.
inline constexpr Locale kJapanese{"\u00A5", {"\uFFE5", "\\"}, '.', ','};

bool isNumber(std::string_view text, const Locale& locale = kJapanese);
std::optional<double> toNumber(std::string_view text, const Locale& locale = kJapanese);
double leadingNumber(std::string_view text);

std::string numberToText(double value);
std::string shortToText(float value);

// Read by the coercion rule, then rounded half to even; fails outside the type's range.
std::optional<std::int16_t> toSmallInt(std::string_view text, const Locale& locale = kJapanese);
std::optional<std::int16_t> toSmallInt(double value);
std::optional<std::int32_t> toLongInt(std::string_view text, const Locale& locale = kJapanese);
std::string longToText(std::int32_t value);

double floorOf(double value);
// Nearest integer, a fraction of exactly one half going to the even neighbour.
double roundHalfEven(double value);

// The text's value in currency form: rounded half away from zero to whole yen, grouped in
// threes however large ("¥1,000,000,000,000,000,000,000" for 1E+24, digits past the 15th as
// the 15-digit value gives them). Its own output reads back and formats to itself.
std::optional<std::string> formatCurrency(std::string_view text, const Locale& locale = kJapanese);

// A number exactly: (-1)^negative × digits × 10^exponent, the one decimal value of the program's
// exact arithmetic (core/Exact computes with it on GMP). A text read by readDecimal keeps the
// trailing zeros of its digits in the exponent ("1,200" is 12 × 10^2); a whole amount of yen
// (BillCalc::Amount) is kept with exponent 0 and all its digits ("1200").
struct Decimal {
    bool negative = false;
    std::string digits = "0"; // no leading zeros; "0" for zero
    int exponent = 0;

    // Whole yen in currency form, grouped in threes ("¥1,234", "-¥50"); a fraction is rounded
    // half away from zero.
    std::string currency(const Locale& locale = kJapanese) const;
    // The value in plain digits, for files and spreadsheets: "-500", "1234", "0.25".
    std::string plain() const;
    // The same value, however written: 12 × 10^2 is 1200 × 10^0, and zero has no sign.
    bool operator==(const Decimal& other) const;
};

// The text read by the coercion rule exactly as it is written, digit for digit, however many
// digits it has: no detour through a double. nullopt where toNumber fails; a value too small
// for a double reads as zero, as in toNumber. Digits without trailing zeros, which go into the
// exponent ("1,200" is 12 × 10^2).
std::optional<Decimal> readDecimal(std::string_view text, const Locale& locale = kJapanese);

// The text with the full-width forms of the characters numbers are written with turned into
// their ASCII forms, as a Japanese input method types them: digits ０ to ９, ＋, －, the minus
// sign − (U+2212), ，, ．, the yen sign ￥ (into ¥) and the ideographic space (into a space).
// Everything else stays as it is. Fields of the bill read their numbers through it (１２３４,
// ￥１，２３４, －５, ０．５); the texts themselves are kept as typed.
std::string foldWidth(std::string_view text);

// Whole yen in currency form from the decimal digits of an exact integer (no leading zeros,
// "0" for zero), grouped in threes however many there are: ("1234", false) gives ¥1,234, and
// ("50", true) gives -¥50, the minus before the yen sign.
std::string currencyFromDigits(std::string_view digits, bool negative, const Locale& locale = kJapanese);

// A plain number as typed (blanks around it, an optional minus, ASCII digits without leading
// zeros, an optional decimal point with digits after it: no grouping, no yen sign, no
// exponent) with its whole part grouped in threes: "1280" gives "1,280", "-1234567.5" gives
// "-1,234,567.5". Any other text, which the program shows as it was typed, gives nullopt.
std::optional<std::string> groupPlain(std::string_view text, const Locale& locale = kJapanese);

} // namespace NumberText
