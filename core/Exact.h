// Exact: the exact arithmetic under every figure of the core, in one place. A number as its text
// gives it (NumberText::Decimal, which is also the bill's whole yen, BillCalc::Amount) becomes a
// GMP rational or integer and back, and a rational becomes whole yen by a Rounding.
//
// Two rules bring a negative figure to whole yen, each right for its window, so every rounding
// names its rule where it is chosen:
// - ByMagnitude: the figure is rounded as its positive counterpart and keeps its sign, as
//   invoices treat a discount or a refund (切り捨て toward zero, 切り上げ away from zero, 四捨五入
//   half away from zero). The bill (BillCalc) and the amounts shown in currency form.
// - OnSignedValue: the floor of the signed value (Kirisute), of the value plus one half
//   (Shishagonyu), or its ceiling (Kiriage): a negative figure goes toward minus infinity. The
//   main window's calculate command (TaxCalc).
// The two agree on every figure of zero or more.
//
// Internal to core/: its header includes GMP's, which no other part of the program sees.
#pragma once

#include "core/NumberText.h"
#include "core/Rounding.h"

#include <gmpxx.h>

namespace Exact {

using NumberText::Decimal;

// 10 to the power `exponent`.
mpz_class pow10(unsigned long exponent);

// The decimal's value, exactly.
mpq_class toRational(const Decimal& decimal);
// The value of a whole decimal (exponent 0 or more, as every amount of yen is).
mpz_class toInteger(const Decimal& whole);
// A whole number as the decimal of its digits, exponent 0: an amount of yen (BillCalc::Amount).
Decimal toDecimal(const mpz_class& value);

enum class Negatives {
    ByMagnitude,   // rounded as the positive counterpart, the sign kept: the bill
    OnSignedValue, // the floor (or ceiling) of the signed value: the main window
};

// numerator / denominator in whole yen by the rounding, negatives by the rule given. The
// denominator is positive; the fraction need not be in lowest terms.
mpz_class roundYen(const mpz_class& numerator, const mpz_class& denominator, Rounding rounding, Negatives negatives);
mpz_class roundYen(const mpq_class& value, Rounding rounding, Negatives negatives);

} // namespace Exact
