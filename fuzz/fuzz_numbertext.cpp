// Fuzz target: the number text rules on arbitrary bytes. Checks that the readers agree, that
// every text a writer makes reads back to the value it wrote, and that the currency form is a
// fixed point of itself.
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace NumberText;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

double roundedTo(double value, int digits)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1).ptr;
    double result = 0;
    std::from_chars(buffer, end, result);
    return result;
}

bool tornOrSpecial(const std::string& text)
{
    return text.find("inf") != std::string::npos || text.find("nan") != std::string::npos ||
           text.find("INF") != std::string::npos || text.find("NAN") != std::string::npos;
}

void checkWritten(double value)
{
    const std::string text = numberToText(value);
    check(!tornOrSpecial(text));
    const auto back = toNumber(text);
    check(back.has_value());
    if (std::fabs(value) < 1.7976931348623e308) // past that the digits are cut, not rounded
        check(*back == roundedTo(value, 15));
    const auto currency = formatCurrency(text);
    check(currency.has_value());
    check(formatCurrency(*currency) == currency);
    check(toNumber(*currency).has_value());

    const float single = static_cast<float>(value);
    if (std::isfinite(single)) {
        const auto shortBack = toNumber(shortToText(single));
        check(shortBack.has_value());
        check(static_cast<float>(*shortBack) == static_cast<float>(roundedTo(single, 7)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = toNumber(text);
    check(isNumber(text) == value.has_value());
    check(formatCurrency(text).has_value() == value.has_value());
    (void)leadingNumber(text);
    if (value) {
        check(std::isfinite(*value));
        checkWritten(*value);
        const auto small = toSmallInt(text);
        const auto rounded = roundHalfEven(*value);
        check(small.has_value() == (rounded >= -32768 && rounded <= 32767));
        if (small)
            check(*small == rounded);
        const auto longValue = toLongInt(text);
        check(longValue.has_value() == (rounded >= -2147483648.0 && rounded <= 2147483647.0));
        const auto currency = *formatCurrency(text);
        check(formatCurrency(currency) == currency);
    }
    // The bytes as a double too: every finite double writes a text that reads back.
    if (size >= sizeof(double)) {
        double bits;
        std::memcpy(&bits, data, sizeof bits);
        if (std::isfinite(bits))
            checkWritten(bits);
        else
            check(numberToText(bits) == "0");
    }
    return 0;
}
