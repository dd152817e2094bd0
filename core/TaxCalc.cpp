#include "TaxCalc.h"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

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

// The exact rational `value`, whose denominator has no prime factors but 2 and 5 (every
// value here is a decimal), as the nearest double; nullopt beyond the double range.
std::optional<double> toDouble(const mpq_class& value)
{
    mpz_class rest = value.get_den();
    const unsigned long twos = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), mpz_class(2).get_mpz_t());
    const unsigned long fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), mpz_class(5).get_mpz_t());
    if (rest != 1)
        return std::nullopt;
    const unsigned long scale = std::max(twos, fives);
    const mpz_class scaled = value.get_num() * (pow10(scale) / value.get_den());
    std::string text = scaled.get_str(10);
    if (scale > 0)
        text += "e-" + std::to_string(scale);
    double result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large cannot be shown.
        if (abs(value) < 1)
            return 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace

Result calculate(std::string_view priceText, std::string_view rateText, Direction direction,
                 Rounding rounding, const NumberText::Locale& locale)
{
    const auto priceValue = NumberText::toNumber(priceText, locale);
    if (!priceValue)
        return {Outcome::PriceNotANumber, {}};
    const auto rateValue = NumberText::toNumber(rateText, locale);
    if (!rateValue)
        return {};

    const mpq_class price = toRational(NumberText::exactDecimal(*priceValue));
    const mpq_class base = 100 + toRational(NumberText::exactDecimal(*rateValue));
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
    mpz_fdiv_q(result.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());

    const mpq_class tax =
        direction == Direction::Zeinuki ? mpq_class(result - price) : mpq_class(price - result);
    const auto converted = toDouble(mpq_class(result));
    const auto taxValue = toDouble(tax);
    if (!converted || !taxValue)
        return {};

    auto price1 = NumberText::formatCurrency(priceText, locale);
    auto text2 = NumberText::formatCurrency(NumberText::numberToText(*converted), locale);
    auto text3 = NumberText::formatCurrency(NumberText::numberToText(*taxValue), locale);
    if (!price1 || !text2 || !text3)
        return {};
    return {Outcome::Done, {std::move(*price1), std::move(*text2), std::move(*text3)}};
}

} // namespace TaxCalc
