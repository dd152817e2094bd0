// BillCalc: a bill of several lines at the standard rate, the reduced rate and outside the tax,
// computed exactly, free of any window.
//
// Each line keeps its texts exactly as typed (品名, 単価, 数量) and its rate category. A line's
// amount (金額) is 単価 × 数量 read by the coercion rule after full-width digits and signs are
// folded to ASCII (NumberText::foldWidth: １２３４, ￥１，２３４), digit for digit, rounded to whole yen
// by the bill's rounding when it is not whole. The consumption tax is rounded once per rate, on
// the total of that rate's lines:
//   外税 (prices before tax): tax = round(total × rate / 100)
//   内税 (prices with tax):   tax = round(total × rate / (100 + rate))
// and, for comparison, the sum of the taxes rounded line by line. Rounding works on the
// magnitude, as invoices treat a discount or a refund: a negative amount is rounded as its
// positive counterpart and keeps its sign (切り捨て toward zero, 切り上げ away from zero,
// 四捨五入 half away from zero; Exact::Negatives::ByMagnitude).
//
// All arithmetic is on GMP integers and rationals, never on doubles. Every line's exact
// product and rounded figures are kept, and the sums per rate follow each edit, so one edit
// costs the same however long the bill; changing the rounding, the prices' kind or a rate
// goes over the lines once without reading their texts again.
#pragma once

#include "core/NumberText.h"
#include "core/Rounding.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BillCalc {

enum class Category {
    Hyojun,    // the standard rate, 10 % unless changed
    Keigen,    // the reduced rate (food, newspapers), 8 % unless changed
    Taishogai, // outside the tax
};
inline constexpr std::size_t kCategories = 3;

enum class Prices {
    Zeinuki, // 税抜 (外税): the prices are before tax, the tax is added
    Zeikomi, // 税込 (内税): the prices include the tax, which is taken out of them
};

using ::Rounding;

// A new bill: 税抜 prices rounded down, at 10 % and 8 % (the settings' rates in the window). What
// Bill() starts with, the options of a file that gives none, and what 新しい明細 keeps of them.
struct NewBill {
    static constexpr Prices prices = Prices::Zeinuki;
    static constexpr Rounding rounding = Rounding::Kirisute;
    static constexpr std::string_view standardRate = "10", reducedRate = "8";
};

struct Line {
    std::string name;           // 品名, free text
    std::string price;          // 単価, as typed
    std::string quantity = "1"; // 数量, as typed; an empty quantity counts as 1
    Category category = Category::Hyojun;
    bool operator==(const Line&) const = default;
};

// A whole number of yen, exactly: the decimal of its digits with exponent 0. currency() writes
// it as the window shows it, plain() as the files and spreadsheets hold it ("-500", "1234").
using Amount = NumberText::Decimal;

enum class LineState {
    Blank,   // nothing typed (数量 empty or 1): not part of the bill
    Counted, // 単価 and 数量 read as numbers
    LeftOut, // something typed that does not read as a number: left out of the totals
};

struct LineResult {
    LineState state = LineState::Blank;
    bool priceReads = false;
    bool quantityReads = false;
    Amount amount; // Counted only
};

// One rate's figures, or the whole bill's.
struct Totals {
    Amount before;     // 税抜
    Amount tax;        // 消費税, rounded once on the total
    Amount perItemTax; // the taxes rounded line by line, summed
    Amount after;      // 税込
};

struct Summary {
    std::array<Totals, kCategories> rates; // by Category
    Totals bill;
    std::size_t leftOut = 0; // lines left out of the totals
};

class Bill {
public:
    Bill();
    ~Bill();
    Bill(Bill&&) noexcept;
    Bill& operator=(Bill&&) noexcept;

    Prices prices() const;
    void setPrices(Prices prices);
    Rounding rounding() const;
    void setRounding(Rounding rounding);
    // The rate of Hyojun or Keigen; false and nothing changes unless TaxRate::check() says Ok.
    bool setRate(Category category, std::string_view text);
    // The rate as it was set ("10", "8" at first); empty for Taishogai.
    const std::string& rateText(Category category) const;
    // "10%", "8% 軽減", "対象外": the category as the window and the files write it.
    std::string categoryText(Category category) const;

    std::size_t size() const;
    const Line& line(std::size_t at) const;
    const std::vector<Line>& lines() const;
    void insert(std::size_t at, Line line);
    void remove(std::size_t at);
    // Several lines at once (a paste, its undoing): the lines after them move once.
    void insertLines(std::size_t at, std::vector<Line> lines);
    void removeLines(std::size_t at, std::size_t count);
    void replace(std::size_t at, Line line);
    void assign(std::vector<Line> lines);

    LineResult result(std::size_t at) const;
    Summary summary() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace BillCalc
