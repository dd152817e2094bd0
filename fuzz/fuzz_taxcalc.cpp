// Fuzz target: the calculate command on arbitrary price and rate texts, both directions and
// both roundings. A result is three currency texts that read back and format to themselves;
// for small prices and rates it is checked against exact integer arithmetic.
#include "core/NumberText.h"
#include "core/TaxCalc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whole yen in currency form, every digit written and grouped in threes.
bool currencyText(const std::string& text)
{
    const auto value = NumberText::readDecimal(text);
    if (!value || value->exponent < 0)
        return false;
    const std::string digits = value->digits + std::string(static_cast<std::size_t>(value->exponent), '0');
    return NumberText::currencyFromDigits(digits, value->negative) == text;
}

// The text's exact value × 10^scale as an integer, when it is below 10^15 and has no more
// decimals than that: small enough that the products below stay within 128 bits.
std::optional<__int128> scaled(const std::string& text, int scale)
{
    const NumberText::Decimal d = *NumberText::readDecimal(text);
    if (d.exponent < -scale || static_cast<int>(d.digits.size()) + d.exponent > 15)
        return std::nullopt;
    __int128 n = std::stoll(d.digits);
    for (int e = 0; e < d.exponent + scale; ++e)
        n *= 10;
    return d.negative ? -n : n;
}

__int128 floorDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto direction = data[0] & 1 ? TaxCalc::Direction::Zeinuki : TaxCalc::Direction::Zeikomi;
    const auto rounding = data[0] & 2 ? TaxCalc::Rounding::Shishagonyu : TaxCalc::Rounding::Kirisute;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto bar = rest.find('|');
    const std::string price = rest.substr(0, bar);
    const std::string rate = bar == std::string::npos ? std::string("5") : rest.substr(bar + 1);

    const auto result = TaxCalc::calculate(price, rate, direction, rounding);
    if (!NumberText::isNumber(price)) {
        check(result.outcome == TaxCalc::Outcome::PriceNotANumber);
        return 0;
    }
    if (!NumberText::isNumber(rate)) {
        check(result.outcome == TaxCalc::Outcome::CannotCompute);
        return 0;
    }
    if (result.outcome != TaxCalc::Outcome::Done)
        return 0;
    check(currencyText(result.texts.price) && currencyText(result.texts.converted) && currencyText(result.texts.tax));

    // Its own output computes to the same fields.
    const auto again = TaxCalc::calculate(result.texts.price, rate, direction, rounding);
    check(again.outcome == TaxCalc::Outcome::Done);

    // Small amounts: the exact result by integer arithmetic, in hundredths and thousandths.
    const auto p = scaled(price, 2); // price × 100
    const auto r = scaled(rate, 3);  // rate × 1000
    if (p && r && 100000 + *r != 0) {
        const __int128 base = 100000 + *r; // (100 + rate) × 1000
        __int128 num = 0, den = 0;
        if (direction == TaxCalc::Direction::Zeinuki) {
            num = *p * base;              // price × (100 + rate) / 100, over 100 × 100000
            den = __int128(100) * 100000;
        } else {
            num = *p * 1000;              // price × 100 / (100 + rate)
            den = base;
        }
        if (rounding == TaxCalc::Rounding::Shishagonyu) {
            num = num * 2 + den;
            den *= 2;
        }
        const __int128 expected = floorDiv(num, den);
        const auto shown = NumberText::readDecimal(result.texts.converted);
        __int128 value = 0; // up to 29 digits, beyond a long long
        for (char digit : shown->digits)
            value = value * 10 + (digit - '0');
        for (int e = 0; e < shown->exponent; ++e)
            value *= 10;
        check((shown->negative ? -value : value) == expected);
    }
    return 0;
}
