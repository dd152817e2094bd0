/*
 * Moves numbers between decimal digits and GMP, and does the one division that rounds to whole
 * yen. digitsOf() gives the signed digits as an integer, which toRational() and toInteger() scale
 * by pow10(). The roundYen() for a rational only hands its two parts to the other one.
 */
#include "core/Exact.h"

#include <cassert>

namespace Exact {

mpz_class pow10(unsigned long exponent)
{
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, exponent);
    return power;
}

namespace {

// The digits as an integer. Up to 19 digits fit an unsigned long, which GMP takes without
// reading a text.
mpz_class digitsOf(const Decimal& decimal)
{
    mpz_class digits;
    // The size test sends platforms with a 32-bit unsigned long, such as Windows, to the text
    // path.
    if (decimal.digits.size() <= 19 && sizeof(unsigned long) >= 8) {
        unsigned long value = 0;
        for (char c : decimal.digits)
            value = value * 10 + static_cast<unsigned long>(c - '0');
        digits = value;
    } else {
        digits.set_str(decimal.digits, 10);
    }
    if (decimal.negative)
        digits = -digits;
    return digits;
}

} // namespace

mpq_class toRational(const Decimal& decimal)
{
    const mpz_class digits = digitsOf(decimal);
    if (decimal.exponent >= 0)
        return mpq_class(digits * pow10(static_cast<unsigned long>(decimal.exponent)));
    // 12.5 comes in as 125/10 and is reduced to 25/2; GMP's rational functions expect lowest
    // terms.
    mpq_class value(digits, pow10(static_cast<unsigned long>(-decimal.exponent)));
    value.canonicalize();
    return value;
}

mpz_class toInteger(const Decimal& whole)
{
    // The caller checks the exponent beforehand: a negative one would be cast to a huge power
    // below.
    assert(whole.exponent >= 0);
    const mpz_class digits = digitsOf(whole);
    return whole.exponent == 0 ? digits : mpz_class(digits * pow10(static_cast<unsigned long>(whole.exponent)));
}

Decimal toDecimal(const mpz_class& value)
{
    Decimal decimal;
    decimal.negative = value < 0;
    decimal.digits = mpz_class(abs(value)).get_str(10);
    return decimal;
}

// For -7/2, ByMagnitude gives -3 for Kirisute, -4 for Kiriage and -4 for Shishagonyu;
// OnSignedValue gives -4, -3 and -3, the last as floor((-14 + 2) / 4).
mpz_class roundYen(const mpz_class& numerator, const mpz_class& denominator, Rounding rounding, Negatives negatives)
{
    if (denominator == 1)
        return numerator;
    const bool byMagnitude = negatives == Negatives::ByMagnitude;
    mpz_class value = byMagnitude ? mpz_class(abs(numerator)) : numerator;
    switch (rounding) {
    case Rounding::Kirisute:
        mpz_fdiv_q(value.get_mpz_t(), value.get_mpz_t(), denominator.get_mpz_t());
        break;
    case Rounding::Kiriage:
        mpz_cdiv_q(value.get_mpz_t(), value.get_mpz_t(), denominator.get_mpz_t());
        break;
    case Rounding::Shishagonyu: {
        // floor(n / d + 1/2) = floor((2n + d) / 2d)
        const mpz_class twice = 2 * denominator;
        value = 2 * value + denominator;
        mpz_fdiv_q(value.get_mpz_t(), value.get_mpz_t(), twice.get_mpz_t());
        break;
    }
    }
    return byMagnitude && numerator < 0 ? mpz_class(-value) : value;
}

mpz_class roundYen(const mpq_class& value, Rounding rounding, Negatives negatives)
{
    return roundYen(value.get_num(), value.get_den(), rounding, negatives);
}

} // namespace Exact
