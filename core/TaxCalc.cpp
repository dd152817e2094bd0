#include "TaxCalc.h"

#include <gmpxx.h>

#include <limits>

namespace TaxCalc {
namespace {

using NumberText::Decimal;

mpz_class pow10(unsigned long exponent)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, exponent);
    return power;
}

mpq_class toRational(const Decimal& decimal)
{
    mpq_class value(mpz_class(decimal.digits, 10));
    if (decimal.exponent >= 0)
        value *= pow10(static_cast<unsigned long>(decimal.exponent));
    else
        value /= pow10(static_cast<unsigned long>(-decimal.exponent));
    if (decimal.negative)
        value = -value;
    return value;
}

// Whether `value` lies within the double range; a tax calculator's amounts beyond it cannot be
// shown.
bool fitsDouble(const mpq_class& value)
{
    static const mpq_class largest(std::numeric_limits<double>::max());
    return abs(value) <= largest;
}

// Whole yen in currency form: `value` rounded half away from zero, written from its exact
// digits.
std::string currency(const mpq_class& value, const NumberText::Locale& locale)
{
    const mpq_class halfUp = abs(value) + mpq_class(1, 2);
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), halfUp.get_num_mpz_t(), halfUp.get_den_mpz_t());
    return NumberText::currencyFromDigits(whole.get_str(10), value < 0, locale);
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

    mpq_class exact = price;
    if (direction == Direction::Zeinuki)
        exact = exact * base / 100;
    else
        exact = exact * 100 / base;
    if (rounding == Rounding::Shishagonyu)
        exact += mpq_class(1, 2);
    mpz_class result;
    if (rounding == Rounding::Kiriage)
        mpz_cdiv_q(result.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());
    else
        mpz_fdiv_q(result.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());

    const mpq_class tax =
        direction == Direction::Zeinuki ? mpq_class(result - price) : mpq_class(price - result);
    // Amounts beyond the double range cannot be computed; all others are written from their
    // exact values, so that for a whole-yen price the three fields add up on the screen.
    if (!fitsDouble(mpq_class(result)) || !fitsDouble(tax))
        return {};
    return {Outcome::Done, {currency(price, locale), currency(mpq_class(result), locale), currency(tax, locale)}};
}

} // namespace TaxCalc
