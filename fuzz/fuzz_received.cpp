// Fuzz target: a received e-invoice (ReceivedInvoice::read) on arbitrary bytes, and the check of
// what it reads (InvoiceCheck). Properties: a refused file keeps nothing and has a reason in
// both languages; an accepted one is checked without a fault, every finding has its texts, the
// count of disagreements is the findings' own, and the reading stays within its limits (no
// line more than the lines the file could hold); the reader in the writer's model
// (ReceivedInvoice::document) keeps the lines and figures it was given.
#include "core/InvoiceCheck.h"
#include "core/ReceivedInvoice.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ReceivedInvoice::Result read = ReceivedInvoice::read(bytes);
    using InvoiceCheck::Language;
    if (read.refusal != ReceivedInvoice::Refusal::None) {
        check(read.invoice.lines.empty() && read.invoice.id.empty() && read.invoice.subtotals.empty());
        check(!InvoiceCheck::refusalText(read, Language::Japanese).empty());
        check(!InvoiceCheck::refusalText(read, Language::English).empty());
        return 0;
    }
    // Every line is at least its start and end tags.
    check(read.invoice.lines.size() <= size / 8);
    const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
    std::size_t wrong = 0;
    for (const InvoiceCheck::Finding& finding : report.findings) {
        check(!InvoiceCheck::itemText(finding, Language::Japanese).empty());
        check(!InvoiceCheck::findingText(finding, Language::English).empty());
        wrong += finding.verdict == InvoiceCheck::Verdict::Disagrees || finding.verdict == InvoiceCheck::Verdict::Missing;
        check(finding.line <= read.invoice.lines.size());
    }
    check(wrong == report.disagreements());
    if (const auto document = ReceivedInvoice::document(read.invoice)) {
        check(document->lines.size() == read.invoice.lines.size());
        for (std::size_t i = 0; i < document->lines.size(); ++i)
            check(document->lines[i].amount == *read.invoice.lines[i].amount);
        check(document->totals.payable == *read.invoice.payable);
    }
    return 0;
}
