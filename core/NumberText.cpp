/*
 * Turns text into numbers and numbers into text, following a Locale for separators and currency
 * symbols. Reading starts in coerce, which takes the text apart into Parts; toNumber carries these
 * on to a double, readDecimal to an exact Decimal that keeps the digits as written. Writing rounds
 * a double to significant digits, or works on a Decimal's own digits, and currencyFromDigits
 * groups the yen figure for both. Text that cannot be read, or lies beyond the double range, gives
 * nullopt, except in leadingNumber, which takes what it can from the start. No state is kept
 * between calls.
 */
#include "core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <tuple>

namespace NumberText {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An empty prefix counts as no match. Without that, an empty currency symbol in the Locale would
// match anywhere and stop coerce from trying the symbols after it.
bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix)
{
    return !prefix.empty() && text.substr(pos, prefix.size()) == prefix;
}

// A plain number taken apart: sign, the digits before and after the point, and the exponent,
// saturated far beyond the double range so that absurd exponents cannot overflow.
struct Parts {
    bool negative = false;
    std::string integer;
    std::string fraction;
    long long exponent = 0;
};

// Small enough that value * 10 plus a digit, and later the sum with a digit count, stay well
// inside long long.
constexpr long long kExponentCap = 1'000'000'000;

// Reads [EeDd][+-]digits at pos; on success moves pos past it.
bool readExponent(std::string_view text, std::size_t& pos, long long& exponent)
{
    // Works on a copy, so a failed read leaves pos on the letter: coerce then refuses "12E", while
    // leadingNumber takes it as 12.
    std::size_t p = pos;
    if (p >= text.size() || (text[p] != 'E' && text[p] != 'e' && text[p] != 'D' && text[p] != 'd'))
        return false;
    ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    if (p >= text.size() || !isDigit(text[p]))
        return false;
    long long value = 0;
    for (; p < text.size() && isDigit(text[p]); ++p)
        value = std::min(kExponentCap, value * 10 + (text[p] - '0'));
    exponent = negative ? -value : value;
    pos = p;
    return true;
}

// The parts as a double; nullopt where the value is beyond the double range. A value too small
// for a double reads as zero of its sign.
std::optional<double> partsToDouble(const Parts& parts)
{
    // Rewrites the parts in the one form from_chars takes, whatever the locale or exponent letter
    // was: "1,234.5D2" becomes "1234.5e2", and ".5" becomes "0.5e0".
    std::string buffer;
    buffer.reserve(parts.integer.size() + parts.fraction.size() + 16);
    if (parts.negative)
        buffer += '-';
    buffer += parts.integer.empty() ? std::string("0") : parts.integer;
    if (!parts.fraction.empty()) {
        buffer += '.';
        buffer += parts.fraction;
    }
    buffer += 'e';
    buffer += std::to_string(parts.exponent);

    double value = 0;
    const auto [end, ec] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec == std::errc() && end == buffer.data() + buffer.size())
        return value;
    // from_chars reports overflow and underflow with the same code and leaves value untouched, so
    // the size has to be worked out from the digits.
    if (ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Out of range: overflow when the first significant digit stands at 10^0 or above.
    const auto first = parts.integer.find_first_not_of('0');
    // The power of ten of the first nonzero digit. "1E400" gives 400 and is refused, "1E-400"
    // gives -400 and reads as zero; for 0.001e5 it is -2 - 1 + 5 = 2.
    const long long magnitude =
        first != std::string::npos
            ? static_cast<long long>(parts.integer.size() - first) - 1 + parts.exponent
            : -static_cast<long long>(parts.fraction.find_first_not_of('0')) - 1 + parts.exponent;
    if (magnitude >= 0)
        return std::nullopt;
    return parts.negative ? -0.0 : 0.0;
}

// Accepts outer blanks, a sign and a currency symbol, digits, a decimal part and an exponent, in
// that order, and the whole text must be used up. Full-width characters are not folded here, so
// such text has to pass through foldWidth first.
std::optional<Parts> coerce(std::string_view text, const Locale& locale)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);

    Parts parts;
    std::size_t pos = 0;
    bool haveSign = false;
    bool haveCurrency = false;
    // Two rounds let sign and symbol come in either order, "-¥5" or "¥-5", each at most once. A
    // second sign is left for the digit loop, which stops on it, and the text is refused.
    for (int i = 0; i < 2; ++i) {
        if (!haveSign && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            parts.negative = text[pos] == '-';
            haveSign = true;
            ++pos;
            continue;
        }
        if (!haveCurrency) {
            std::string_view symbols[] = {locale.currencySymbol, locale.alsoCurrency[0],
                                          locale.alsoCurrency[1]};
            for (std::string_view symbol : symbols) {
                if (startsWith(text, pos, symbol)) {
                    pos += symbol.size();
                    haveCurrency = true;
                    break;
                }
            }
        }
    }

    // Integer part: digits, a grouping separator only between two digits.
    while (pos < text.size()) {
        // Group lengths are not checked: with a comma as separator "1,23" reads as 123. In "1,,2"
        // or "12," the comma ends the loop and the text is refused below.
        const char c = text[pos];
        if (isDigit(c)) {
            parts.integer += c;
            ++pos;
        } else if (c == locale.groupSeparator && !parts.integer.empty() && pos + 1 < text.size() &&
                   isDigit(text[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    if (pos < text.size() && text[pos] == locale.decimalSeparator) {
        ++pos;
        while (pos < text.size() && isDigit(text[pos]))
            parts.fraction += text[pos++];
    }
    // "5." and ".5" both pass, but a lone separator, sign or symbol has no digit and is no number.
    if (parts.integer.empty() && parts.fraction.empty())
        return std::nullopt;
    // The result is ignored because the exponent is optional; a broken one leaves pos short of the
    // end, which the next test refuses.
    readExponent(text, pos, parts.exponent);
    if (pos != text.size())
        return std::nullopt;
    return parts;
}

// |value| rounded to `significant` digits: the digits without trailing zeros, and the decimal
// exponent of the first. Where rounding up would pass the largest double, the digits are cut.
struct Rounded {
    std::string digits;
    int exponent = 0;
};

// The digits and the exponent of a text that std::to_chars wrote in scientific form.
Rounded parseScientific(std::string_view text)
{
    Rounded parsed;
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (isDigit(c))
            parsed.digits += c;
    // from_chars takes a minus but no plus, so a plus is stepped over: "e+03" is read from "03",
    // "e-03" from "-03". The text must contain an 'e'.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), parsed.exponent);
    return parsed;
}

// Needs a finite, nonzero value; the sign is dropped and left to the caller. For example, 1200
// gives digits "12" and exponent 3.
Rounded roundSignificant(double value, int significant)
{
    char buffer[64];
    auto write = [&](int precision) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                          std::chars_format::scientific, precision);
        return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    };
    // The precision counts digits after the point, hence one less than the significant digits.
    std::string_view text = write(significant - 1);
    double check = 0;
    // Reading the text back shows whether rounding left the double range: the largest double,
    // 1.7976931348623157e308, becomes 1.79769313486232e308 at 15 digits, which no double holds.
    // Cutting gives 1.79769313486231 instead.
    if (std::from_chars(text.data(), text.data() + text.size(), check).ec ==
        std::errc::result_out_of_range) {
        // Rounded up past the largest double: cut the digits of an exact enough form instead.
        text = write(significant + 2);
        const auto e = text.find('e');
        // One character more than the digits wanted, since the point takes one.
        std::string cut(text.substr(0, significant + 1));
        cut += text.substr(e);
        // text is a view into buffer and cut ends with this block, so the shortened form must be
        // copied back before it is parsed.
        std::copy(cut.begin(), cut.end(), buffer);
        text = std::string_view(buffer, cut.size());
    }
    Rounded rounded = parseScientific(text);
    while (rounded.digits.size() > 1 && rounded.digits.back() == '0')
        rounded.digits.pop_back();
    return rounded;
}

std::string writeSignificant(double value, int significant)
{
    // NaN and the infinities are written as "0" too, which keeps roundSignificant's precondition;
    // negative zero loses its sign.
    if (!std::isfinite(value) || value == 0)
        return "0";
    const Rounded r = roundSignificant(value, significant);
    std::string text = value < 0 ? "-" : "";
    // The exponent is the one after rounding, so at 15 digits 999999999999999.9 becomes "1E+15".
    // On the small side 1E-15 is still written out in full and 1E-16 is not.
    if (r.exponent >= significant || r.exponent < -significant) {
        text += r.digits.substr(0, 1);
        if (r.digits.size() > 1) {
            text += '.';
            text += r.digits.substr(1);
        }
        text += r.exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(r.exponent);
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    } else if (r.exponent >= 0) {
        // The number of digits before the point: "12" with exponent 3 is filled up to "1200",
        // "125" with exponent 1 is split into "12.5".
        const auto whole = static_cast<std::size_t>(r.exponent) + 1;
        std::string digits = r.digits;
        if (digits.size() < whole)
            digits.append(whole - digits.size(), '0');
        text += digits.substr(0, whole);
        if (digits.size() > whole) {
            text += '.';
            text += digits.substr(whole);
        }
    } else {
        text += "0.";
        // "12" with exponent -3 gets two zeros after the point: "0.0012".
        text.append(static_cast<std::size_t>(-r.exponent - 1), '0');
        text += r.digits;
    }
    return text;
}

// Rounds half to even first and tests the range afterwards, so for 16 bits 32767.4 passes as
// 32767, 32767.5 becomes 32768 and is refused, and -32768.5 rounds to -32768 and passes.
template <class Int>
std::optional<Int> toInt(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double r = roundHalfEven(*value);
    // The test must come before the cast, which is undefined for a double outside the integer's
    // range.
    if (r < std::numeric_limits<Int>::min() || r > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(r);
}

} // namespace

// Text beyond the double range, such as "1E400", is no number either.
bool isNumber(std::string_view text, const Locale& locale) { return toNumber(text, locale).has_value(); }

std::optional<double> toNumber(std::string_view text, const Locale& locale)
{
    const auto parts = coerce(text, locale);
    if (!parts)
        return std::nullopt;
    return partsToDouble(*parts);
}

// Reads as much of the start as forms a number and ignores the rest; no digits gives 0. Blanks are
// dropped even between digits, so "1 2 3x" gives 123. No Locale applies: the point is the decimal
// sign and "1,234" gives 1. Overflow gives an infinity of the number's sign.
double leadingNumber(std::string_view text)
{
    std::string squeezed;
    squeezed.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            squeezed += c;

    Parts parts;
    std::size_t pos = 0;
    if (pos < squeezed.size() && (squeezed[pos] == '+' || squeezed[pos] == '-'))
        parts.negative = squeezed[pos++] == '-';
    while (pos < squeezed.size() && isDigit(squeezed[pos]))
        parts.integer += squeezed[pos++];
    if (pos < squeezed.size() && squeezed[pos] == '.') {
        ++pos;
        while (pos < squeezed.size() && isDigit(squeezed[pos]))
            parts.fraction += squeezed[pos++];
    }
    if (parts.integer.empty() && parts.fraction.empty())
        return 0;
    readExponent(squeezed, pos, parts.exponent);
    const auto value = partsToDouble(parts);
    if (!value)
        return parts.negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    return *value;
}

// Fifteen digits hide the binary remainder of a double: 0.1 + 0.2 is written "0.3".
std::string numberToText(double value) { return writeSignificant(value, 15); }

// The float is widened to double, and seven digits hide what that brings to light: 0.1f is written
// "0.1", not 0.100000001490116.
std::string shortToText(float value) { return writeSignificant(value, 7); }

std::optional<std::int16_t> toSmallInt(std::string_view text, const Locale& locale)
{
    return toInt<std::int16_t>(toNumber(text, locale));
}

std::optional<std::int16_t> toSmallInt(double value) { return toInt<std::int16_t>(value); }

std::optional<std::int32_t> toLongInt(std::string_view text, const Locale& locale)
{
    return toInt<std::int32_t>(toNumber(text, locale));
}

std::string longToText(std::int32_t value) { return std::to_string(value); }

double floorOf(double value) { return std::floor(value); }

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. For -2.5 the floor is -3, which is odd,
// so the result is -2.
double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below; // exact for every double
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    // fmod keeps the sign, giving -1 for a negative odd number, so the test is against 0 and not
    // 1.
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

std::optional<std::string> formatCurrency(std::string_view text, const Locale& locale)
{
    const auto value = toNumber(text, locale);
    if (!value)
        return std::nullopt;
    std::string digits;
    double whole = std::round(*value); // half away from zero
    // Also catches -0.4, which rounds to negative zero; whole < 0 is then false and no minus is
    // shown.
    if (whole == 0) {
        digits = "0";
    } else if (std::fabs(whole) < 1e15) {
        digits = std::to_string(static_cast<long long>(std::fabs(whole)));
    } else {
        // Rounded once, from the value itself: rounding to whole yen first and then to 15
        // digits would round a value such as 1000000000000585.25 twice.
        const Rounded r = roundSignificant(*value, 15);
        digits = r.digits;
        // whole is at least 1e15 here, so the exponent is 15 or more and the 15 digits at most
        // never exceed the length wanted; the subtraction cannot wrap.
        digits.append(static_cast<std::size_t>(r.exponent) + 1 - digits.size(), '0');
    }
    return currencyFromDigits(digits, whole < 0, locale);
}

// Expects bare digits without leading zeros, as only an exact "0" loses its minus. Separators are
// placed by counting the digits left: "1234567" gets them before 2 and before 5. The minus stands
// before the symbol.
std::string currencyFromDigits(std::string_view digits, bool negative, const Locale& locale)
{
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += locale.groupSeparator;
        grouped += digits[i];
    }
    std::string symbol(locale.currencySymbol);
    if (!negative || digits == "0")
        return symbol + grouped;
    return "-" + symbol + grouped;
}

std::optional<Decimal> readDecimal(std::string_view text, const Locale& locale)
{
    const auto parts = coerce(text, locale);
    if (!parts)
        return std::nullopt;
    // Without an exponent, 300 digits on either side of the point are well within the double's
    // range, above its smallest values too: only other texts need the double to be tried.
    if (parts->exponent != 0 || parts->integer.size() > 300 || parts->fraction.size() > 300) {
        // Tried only for its range, so that readDecimal refuses what toNumber refuses and reads as
        // zero what underflows there; the digits below still come from the text.
        const auto value = partsToDouble(*parts);
        if (!value)
            return std::nullopt;
        if (*value == 0)
            return Decimal{false, "0", 0};
    }
    // Joined without the point, then trimmed at both ends; only zeros cut at the right raise the
    // exponent. "12300.50" gives "1230050", trimmed to "123005" with exponent -2 + 1 = -1.
    std::string digits = parts->integer + parts->fraction;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Decimal{false, "0", 0};
    const auto last = digits.find_last_not_of('0');
    // Within the double's range, so the exponent stays near minus the number of digits.
    const long long exponent = parts->exponent - static_cast<long long>(parts->fraction.size()) +
                               static_cast<long long>(digits.size() - 1 - last);
    return Decimal{parts->negative, digits.substr(first, last - first + 1), static_cast<int>(exponent)};
}

// Folds full-width digits, the signs + , - . and the yen sign, the minus sign U+2212 and the
// ideographic space to the forms coerce can compare; other characters stay as they are.
std::string foldWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // char may be signed, and a negative value would not equal 0xEF.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xEF && i + 2 < text.size()) {
            // U+FF01 to U+FF5E are EF BC 81 to EF BD 9E; U+FFE5 is EF BF A5.
            const auto b = static_cast<unsigned char>(text[i + 1]);
            const auto d = static_cast<unsigned char>(text[i + 2]);
            if (b == 0xBC && d >= 0x90 && d <= 0x99) {
                out += static_cast<char>('0' + (d - 0x90));
                i += 3;
                continue;
            }
            if (b == 0xBC && (d == 0x8B || d == 0x8C || d == 0x8D || d == 0x8E)) {
                out += "+,-."[d - 0x8B];
                i += 3;
                continue;
            }
            if (b == 0xBF && d == 0xA5) {
                out += "\u00A5";
                i += 3;
                continue;
            }
        } else if (c == 0xE2 && text.substr(i, 3) == "\u2212") {
            out += '-';
            i += 3;
            continue;
        } else if (c == 0xE3 && text.substr(i, 3) == "\u3000") {
            out += ' ';
            i += 3;
            continue;
        }
        // Copying byte by byte cannot start a false match inside a character, since UTF-8
        // continuation bytes are never EF, E2 or E3.
        out += text[i++];
    }
    return out;
}

// Rounds to whole yen on the digits themselves, half away from zero, without passing through a
// double: 1234.5 gives 1,235 and -0.4 gives 0 without a minus.
std::string Decimal::currency(const Locale& locale) const
{
    // plain() writes its own minus, which is cut off because currencyFromDigits sets one before
    // the symbol.
    if (exponent >= 0)
        return currencyFromDigits(plain().substr(negative && digits != "0" ? 1 : 0), negative, locale);
    // The whole part, then the first digit after the point decides.
    const auto fraction = static_cast<std::size_t>(-static_cast<long long>(exponent));
    std::string whole = digits.size() > fraction ? digits.substr(0, digits.size() - fraction) : "0";
    // With fewer digits than decimal places the first place is a zero: 0.05 is "5" with exponent
    // -2 and rounds down, while 0.5 rounds up to 1.
    const char first = digits.size() >= fraction ? digits[digits.size() - fraction] : '0';
    if (first >= '5') {
        // Carries through trailing nines: 999.5 turns "999" into "000", and a 1 is put in front.
        std::size_t at = whole.size();
        while (at > 0 && whole[at - 1] == '9')
            whole[--at] = '0';
        if (at == 0)
            whole.insert(whole.begin(), '1');
        else
            ++whole[at - 1];
    }
    return currencyFromDigits(whole, negative, locale);
}

std::string Decimal::plain() const
{
    std::string text;
    if (exponent >= 0) {
        text = digits == "0" ? digits : digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else {
        // Widened before negating, as the smallest int has no positive counterpart.
        const auto fraction = static_cast<std::size_t>(-static_cast<long long>(exponent));
        if (digits.size() > fraction)
            text = digits.substr(0, digits.size() - fraction) + "." + digits.substr(digits.size() - fraction);
        else
            text = "0." + std::string(fraction - digits.size(), '0') + digits;
    }
    return negative && digits != "0" ? "-" + text : text;
}

// Compares by value, so "150" with exponent -2 equals "15" with exponent -1. Leading zeros are not
// stripped, so digits must come without them.
bool Decimal::operator==(const Decimal& other) const
{
    // Trailing zeros into the exponent; zero is zero whatever its sign and exponent.
    const auto normal = [](const Decimal& d) {
        std::string_view figures = d.digits;
        long long power = d.exponent;
        while (figures.size() > 1 && figures.back() == '0') {
            figures.remove_suffix(1);
            ++power;
        }
        const bool zero = figures.empty() || figures == "0";
        return std::tuple(zero ? std::string_view("0") : figures, zero ? 0 : power, !zero && d.negative);
    };
    return normal(*this) == normal(other);
}

// Groups the whole part and keeps every digit as typed, trailing zeros included: "1234567.50"
// becomes "1,234,567.50" with comma and point. The input's decimal sign is a point whatever the
// Locale. Text already grouped, with a plus or an exponent, or lacking digits on either side of
// its point, gives nullopt.
std::optional<std::string> groupPlain(std::string_view text, const Locale& locale)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); };
    if (!digits(whole) || (whole.size() > 1 && whole.front() == '0') || (point != std::string_view::npos && !digits(fraction)))
        return std::nullopt; // leading zeros (a code such as 0012) are the user's own form
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += locale.groupSeparator;
        out += whole[i];
    }
    if (point != std::string_view::npos)
        (out += locale.decimalSeparator) += fraction;
    return out;
}

} // namespace NumberText
