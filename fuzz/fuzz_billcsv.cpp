// Fuzz target: the bill's CSV and tab-separated reader on arbitrary bytes. A text that reads
// makes a bill whose written form reads back to the same lines and options and writes the
// same text again; the bill built line by line has the same summary as the bill built at once.
#include "BillCalc.h"
#include "BillCsv.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameTotals(const BillCalc::Totals& a, const BillCalc::Totals& b)
{
    return a.before == b.before && a.tax == b.tax && a.perItemTax == b.perItemTax && a.after == b.after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto form = data[0] & 1 ? BillCsv::Form::Tsv : BillCsv::Form::Csv;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const BillCalc::Bill rates;
    const BillCsv::Outcome read = BillCsv::read(text, form, rates);
    check(read.contents.has_value() == (read.problem == BillCsv::Problem::None));
    if (!read.contents) {
        check(read.line >= 1);
        return 0;
    }

    BillCalc::Bill bill;
    bill.setPrices(read.contents->prices.value_or(BillCalc::Prices::Zeinuki));
    bill.setRounding(read.contents->rounding.value_or(BillCalc::Rounding::Kirisute));
    bill.assign(read.contents->lines);
    const std::string written = BillCsv::write(bill, form);
    const BillCsv::Outcome again = BillCsv::read(written, form, rates);
    check(again.contents.has_value());
    check(again.contents->lines == read.contents->lines);
    check(again.contents->prices == bill.prices());
    check(again.contents->rounding == bill.rounding());
    check(BillCsv::write(bill, form) == written);

    BillCalc::Bill oneByOne;
    oneByOne.setPrices(bill.prices());
    oneByOne.setRounding(bill.rounding());
    for (const BillCalc::Line& line : read.contents->lines)
        oneByOne.insert(oneByOne.size(), line);
    const BillCalc::Summary a = bill.summary();
    const BillCalc::Summary b = oneByOne.summary();
    check(a.leftOut == b.leftOut && sameTotals(a.bill, b.bill));
    for (std::size_t c = 0; c < BillCalc::kCategories; ++c)
        check(sameTotals(a.rates[c], b.rates[c]));
    return 0;
}
