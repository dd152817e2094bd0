// Fuzz target: the bill's readers on arbitrary bytes, UTF-8 or Shift_JIS or neither. The first
// byte chooses: bit 0 the form (CSV, tab-separated), bits 1 and 2 what reads the rest:
//   0  a file or the clipboard (BillCsv::read). A text that reads makes a bill, with the rates
//      it gives, whose written form (always UTF-8) reads back to the same lines, options and
//      rates and writes the same text again; the bill built line by line has the same summary
//      as the bill built at once. Rows after the options or the summary come back as lines.
//   1  rows pasted from a spreadsheet (BillCsv::pasteRows, singleValue): the lines pasted read
//      back from the window's own copy of them.
//   2  the journal of the bill in progress over a fixed bill (BillCsv::Journal::replay): it
//      applies whole entries only, and what it applied replays the same from its own length.
#include "core/BillCalc.h"
#include "core/BillClipboard.h"
#include "core/BillFile.h"
#include "settings/BillJournal.h"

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

void readFile(const std::string& text, BillCsv::Form form)
{
    const BillCalc::Bill rates;
    const BillCsv::Outcome read = BillCsv::read(text, form, rates);
    check(read.contents.has_value() == (read.problem == BillCsv::Problem::None));
    if (!read.contents) {
        check(read.line >= 1);
        return;
    }
    const BillCsv::Contents& contents = *read.contents;

    BillCalc::Bill bill;
    bill.setPrices(contents.prices.value_or(BillCalc::Prices::Zeinuki));
    bill.setRounding(contents.rounding.value_or(BillCalc::Rounding::Kirisute));
    // A rate the file gives is one the bill takes.
    if (contents.standardRate)
        check(bill.setRate(BillCalc::Category::Hyojun, *contents.standardRate));
    if (contents.reducedRate)
        check(bill.setRate(BillCalc::Category::Keigen, *contents.reducedRate));
    bill.assign(contents.lines);
    const std::string written = BillCsv::write(bill, form);
    const BillCsv::Outcome again = BillCsv::read(written, form, rates);
    check(again.contents.has_value());
    check(again.contents->encoding == BillCsv::Encoding::Utf8);
    check(again.contents->lines == BillCsv::contentsOf(bill).lines);
    check(again.contents->prices == bill.prices());
    check(again.contents->rounding == bill.rounding());
    check(again.contents->standardRate == bill.rateText(BillCalc::Category::Hyojun));
    check(again.contents->reducedRate == bill.rateText(BillCalc::Category::Keigen));
    check(BillCsv::write(bill, form) == written);

    BillCalc::Bill oneByOne;
    oneByOne.setPrices(bill.prices());
    oneByOne.setRounding(bill.rounding());
    oneByOne.setRate(BillCalc::Category::Hyojun, bill.rateText(BillCalc::Category::Hyojun));
    oneByOne.setRate(BillCalc::Category::Keigen, bill.rateText(BillCalc::Category::Keigen));
    for (const BillCalc::Line& line : contents.lines)
        oneByOne.insert(oneByOne.size(), line);
    const BillCalc::Summary a = bill.summary();
    const BillCalc::Summary b = oneByOne.summary();
    check(a.leftOut == b.leftOut && sameTotals(a.bill, b.bill));
    for (std::size_t c = 0; c < BillCalc::kCategories; ++c)
        check(sameTotals(a.rates[c], b.rates[c]));
}

void paste(const std::string& text)
{
    if (const auto single = BillCsv::singleValue(text))
        check(single->size() <= text.size());
    BillCalc::Bill bill;
    const BillCsv::Outcome pasted = BillCsv::pasteRows(text, bill);
    check(pasted.contents.has_value() == (pasted.problem == BillCsv::Problem::None));
    if (!pasted.contents)
        return;
    check(!pasted.contents->prices && !pasted.contents->rounding);
    bill.insertLines(0, pasted.contents->lines);
    const BillCsv::Outcome again = BillCsv::pasteRows(BillCsv::write(bill, BillCsv::Form::Tsv), bill);
    check(again.contents.has_value());
    check(again.contents->lines == BillCsv::contentsOf(bill).lines);
}

void replay(const std::string& journal)
{
    BillCalc::Bill bill;
    bill.assign({{"a", "100", "1", BillCalc::Category::Hyojun}, {"b", "8", "2", BillCalc::Category::Keigen}});
    const std::string base = BillCsv::write(bill, BillCsv::Form::Csv);
    const BillCsv::Contents start = BillCsv::read(base, BillCsv::Form::Csv, bill).contents.value();
    // The journal of this bill as the store writes it, then the fuzzed bytes.
    const std::string text = BillCsv::Journal::header(base) + journal;
    BillCsv::Contents contents = start;
    const BillCsv::Journal::Replayed replayed = BillCsv::Journal::replay(text, base, contents);
    check(replayed.follows);
    check(replayed.length <= text.size());
    check(replayed.cutOff == (replayed.length < text.size()));
    BillCsv::Contents again = start;
    const BillCsv::Journal::Replayed whole = BillCsv::Journal::replay(text.substr(0, replayed.length), base, again);
    check(!whole.cutOff && whole.applied == replayed.applied && again.lines == contents.lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto form = data[0] & 1 ? BillCsv::Form::Tsv : BillCsv::Form::Csv;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] >> 1 & 3) {
    case 1:
        paste(text);
        break;
    case 2:
        replay(text);
        break;
    default:
        readFile(text, form);
        break;
    }
    return 0;
}
