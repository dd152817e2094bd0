#include "core/TaxCalc.h"

#include "core/Exact.h"

#include <gmpxx.h>

#include <limits>

namespace TaxCalc {
namespace {

using Exact::toRational;

// The main window rounds on the signed value: a negative figure goes toward minus infinity.
constexpr auto kNegatives = Exact::Negatives::OnSignedValue;

// Whether `value` lies within the double range; a tax calculator's amounts beyond it cannot be
// shown.
bool fitsDouble(const mpq_class& value)
{
    static const mpq_class largest(std::numeric_limits<double>::max());
    return abs(value) <= largest;
}

// Whole yen in currency form: `value` rounded half away from zero, as formatCurrency writes
// every amount, written from its exact digits.
std::string currency(const mpq_class& value, const NumberText::Locale& locale)
{
    const mpz_class whole = Exact::roundYen(value, Rounding::Shishagonyu, Exact::Negatives::ByMagnitude);
    return Exact::toDecimal(whole).currency(locale);
}

} // namespace

Result calculate(std::string_view priceText, std::string_view rateText, Direction direction,
                 Rounding rounding, const NumberText::Locale& locale)
{
    // Both texts exactly as written, however many digits: a 16-digit price is not rounded to
    // the nearest double.
    const auto priceDecimal = NumberText::readDecimal(priceText, locale);
    if (!priceDecimal)
        return {Outcome::PriceNotANumber, {}};
    const auto rateDecimal = NumberText::readDecimal(rateText, locale);
    if (!rateDecimal)
        return {};

    const mpq_class price = toRational(*priceDecimal);
    const mpq_class base = 100 + toRational(*rateDecimal);
    if (base == 0)
        return {};

    const mpq_class exact =
        direction == Direction::Zeinuki ? mpq_class(price * base / 100) : mpq_class(price * 100 / base);
    const mpz_class result = Exact::roundYen(exact, rounding, kNegatives);

    const mpq_class tax =
        direction == Direction::Zeinuki ? mpq_class(result - price) : mpq_class(price - result);
    // Amounts beyond the double range cannot be computed; all others are written from their
    // exact values, so that for a whole-yen price the three fields add up on the screen.
    if (!fitsDouble(mpq_class(result)) || !fitsDouble(tax))
        return {};
    return {Outcome::Done, {currency(price, locale), currency(mpq_class(result), locale), currency(tax, locale)}};
}

} // namespace TaxCalc
