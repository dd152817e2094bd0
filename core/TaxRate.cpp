/*
 * Judges a tax rate against kLimit, from a text by exact rational comparison or from a double, and
 * filters the keys typed into a rate field.
 */
#include "core/TaxRate.h"

#include "core/Exact.h"
#include "core/NumberText.h"

#include <gmpxx.h>

#include <cmath>

namespace TaxRate {

Check check(std::string_view text)
{
    const auto rate = NumberText::readDecimal(NumberText::foldWidth(text));
    if (!rate)
        return Check::NotANumber;
    // Tested before the sign, so that a zero written with a minus, as in -0, is Ok and not
    // Negative.
    if (rate->digits == "0")
        return Check::Ok;
    if (rate->negative)
        return Check::Negative;
    return Exact::toRational(*rate) > kLimit ? Check::AboveLimit : Check::Ok;
}

Check check(double value)
{
    if (std::isnan(value))
        return Check::NotANumber;
    if (value < 0)
        return Check::Negative;
    return value > kLimit ? Check::AboveLimit : Check::Ok;
}

bool acceptsKey(char16_t key, bool fieldHasPoint)
{
    if (key < 32 || (key >= u'0' && key <= u'9'))
        return true;
    return key == u'.' && !fieldHasPoint;
}

} // namespace TaxRate
