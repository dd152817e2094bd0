// TaxRate: the range of a tax rate, 0 to 500 percent inclusive, for every window that takes
// one (the rate dialog, the bill window's two rates), with the text that refuses a rate above
// it.
//
// A rate is read two ways. The bill reads its rate texts exactly, digit for digit, as it
// computes with them: check(text). The rate dialog reads its field as a double, as its slider
// does: check(toNumber(text)). The two readings agree but for texts a hair above the limit. A
// text whose exact value is within the range never reads as a double outside it (500 is a
// double, and reading rounds to the nearest), so only a text within half a double's step above
// 500 passes the dialog and is refused by the bill: 500.00000000000001 reads as 500.0. At 0 they
// agree exactly: a value too small for a double reads as zero both ways.
#pragma once

#include <string_view>

namespace TaxRate {

inline constexpr int kLimit = 500;
// The refusal of a rate above kLimit, as every window shows it.
inline constexpr char kAboveLimitMessage[] = "500%までしか計算できません。";

enum class Check { Ok, NotANumber, Negative, AboveLimit };

// The text by the coercion rule, exactly, full-width digits and signs read as ASCII ones
// (NumberText::foldWidth: １０, ８．５).
Check check(std::string_view text);
// The value as the rate dialog reads its field; NotANumber for a NaN.
Check check(double value);

// The key filter of every rate field: control keys (codes below 32: backspace, Enter) and digits
// pass, and a point while the field has none; every other key is discarded.
bool acceptsKey(char16_t key, bool fieldHasPoint);

} // namespace TaxRate
