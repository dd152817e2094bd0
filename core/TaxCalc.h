// TaxCalc: the calculate command of the main window, free of any window.
//
// From the price text, the stored rate text, the direction and the rounding it gives the three
// new texts of the price, converted price and tax fields, all in currency form. The converted
// price is computed exactly on the decimal values of the two texts (GMP rationals), not in
// binary floating point: 1080 tax-included at 8% is ¥1,000 pre-tax, never ¥999.
//   result = floor(price × (100 + rate) / 100 [+ 1/2])   pre-tax to tax-included
//   result = floor(price × 100 / (100 + rate) [+ 1/2])   tax-included to pre-tax
// with + 1/2 for Shishagonyu, and the ceiling instead of the floor for Kiriage, which the main
// window does not offer; the tax is the exact difference between the price and the result. The
// rounding is on the value, not on its magnitude: a negative figure goes toward minus infinity
// (Exact::Negatives::OnSignedValue).
#pragma once

#include "core/NumberText.h"
#include "core/Rounding.h"

#include <string>
#include <string_view>

namespace TaxCalc {

enum class Direction {
    Zeinuki, // the typed price is pre-tax: convert to tax-included
    Zeikomi, // the typed price includes tax: convert to pre-tax
};

using ::Rounding;

struct TaxTexts {
    std::string price;     // Text1
    std::string converted; // Text2
    std::string tax;       // Text3
};

enum class Outcome {
    Done,
    PriceNotANumber, // nothing changes, silently
    CannotCompute,   // nothing changes; the window beeps
};

struct Result {
    Outcome outcome = Outcome::CannotCompute;
    TaxTexts texts; // set only when Done
};

// CannotCompute: the rate does not read as a number, 100 + rate is 0, or the converted price
// or the tax does not fit a double.
Result calculate(std::string_view price, std::string_view rate, Direction direction,
                 Rounding rounding, const NumberText::Locale& locale = NumberText::kJapanese);

} // namespace TaxCalc
