// A received e-invoice of 10 MB read from its file and checked (検算), as kalvena --check and the
// window do: once made of about 20,000 lines, once of a few lines and a PDF copy of 10 MB
// attached in base64 (what a large invoice usually is). Beside the time, the memory the read and
// the check add at their peak, against the file's size (the peak of resident memory reset just
// before, in a process of its own).
#include "core/InvoiceCheck.h"
#include "core/ReceivedInvoice.h"
#include "core/UblNames.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Used in two ways: as the number of base64 characters in the attachment, and, divided by the size
// of a typical line, to find how many lines fill the file.
constexpr std::size_t kTarget = 10u * 1000 * 1000; // 10 MB

// Quantity is fixed at 2, so the line amount is twice the price. For i = 4 the ID is 5, the price
// 104, the amount 208, and the category S at 10%.
std::string line(std::size_t i)
{
    const std::string id = std::to_string(i + 1);
    // Every third line, from the first on, is at the reduced rate. invoice() repeats this test to
    // sum the amounts, so the two must change together.
    const bool reduced = i % 3 == 0;
    const std::string price = std::to_string(100 + i % 3000);
    return "\t<cac:InvoiceLine>\n\t\t<cbc:ID>" + id + "</cbc:ID>\n\t\t<cbc:InvoicedQuantity unitCode=\"H87\">2</cbc:InvoicedQuantity>\n"
           "\t\t<cbc:LineExtensionAmount currencyID=\"JPY\">" + std::to_string(2 * (100 + i % 3000)) +
           "</cbc:LineExtensionAmount>\n\t\t<cac:InvoicePeriod><cbc:StartDate>2026-12-01</cbc:StartDate>"
           "<cbc:EndDate>2026-12-31</cbc:EndDate></cac:InvoicePeriod>\n"
           "\t\t<cac:Item>\n\t\t\t<cbc:Name>品目 " + id + " 【業務用】コピー用紙 A4</cbc:Name>\n"
           "\t\t\t<cac:ClassifiedTaxCategory><cbc:ID>" + (reduced ? "AA" : "S") + "</cbc:ID><cbc:Percent>" +
           (reduced ? "8" : "10") + "</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
           "</cac:ClassifiedTaxCategory>\n\t\t</cac:Item>\n"
           "\t\t<cac:Price><cbc:PriceAmount currencyID=\"JPY\">" + price + "</cbc:PriceAmount></cac:Price>\n"
           "\t</cac:InvoiceLine>\n";
}

// An invoice of about 10 MB whose figures agree: `lines` lines, then `attachment` bytes of base64.
std::string invoice(std::size_t lines, std::size_t attachment)
{
    // The bases have to be known before the XML is put together, because the tax and monetary
    // totals stand ahead of the lines in the document. The lines are therefore gathered in a
    // string of their own and appended last.
    long long base[2] = {0, 0}; // S, AA
    std::string body;
    for (std::size_t i = 0; i < lines; ++i) {
        body += line(i);
        // Same formula and same choice of category as in line(). If either side changes alone, the
        // totals stop matching the lines and the benchmark reports that the figures do not agree.
        base[i % 3 == 0 ? 1 : 0] += 2 * (100 + static_cast<long long>(i % 3000));
    }
    // Integer division drops the fraction of a yen, once per category. With 20 lines the bases are
    // 2854 (S) and 1526 (AA), so the taxes are 285 and 122, the total 4380 and the amount payable
    // 4787.
    const long long tax[2] = {base[0] / 10, base[1] * 8 / 100};
    const long long total = base[0] + base[1], taxes = tax[0] + tax[1];
    auto amount = [](long long value) { return std::to_string(value); };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Invoice " + Ubl::rootDeclarations("Invoice") + ">\n"
                      "\t<cbc:CustomizationID>urn:peppol:pint:billing-1@jp-1</cbc:CustomizationID>\n"
                      "\t<cbc:ID>B-1</cbc:ID>\n\t<cbc:IssueDate>2027-01-04</cbc:IssueDate>\n"
                      "\t<cbc:DocumentCurrencyCode>JPY</cbc:DocumentCurrencyCode>\n";
    // The size counts base64 characters, not the bytes they decode to. With 0 the whole reference
    // is left out of the invoice.
    if (attachment > 0) {
        xml += "\t<cac:AdditionalDocumentReference><cbc:ID>copy</cbc:ID><cac:Attachment>"
               "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"copy.pdf\">";
        static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // 7 and 64 share no factor, so the index passes through all 64 characters before it
        // repeats (A, H, O, V and so on). The 10,000,000 characters asked for are a multiple of 4,
        // so the text needs no padding.
        for (std::size_t i = 0; i < attachment; ++i)
            xml += kBase64[(i * 7) % 64];
        xml += "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>\n";
    }
    xml += "\t<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>T4011001098993</cbc:CompanyID>"
           "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity>"
           "<cbc:RegistrationName>かるべな商店</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>\n"
           "\t<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>株式会社みほん"
           "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>\n"
           "\t<cac:TaxTotal><cbc:TaxAmount currencyID=\"JPY\">" + amount(taxes) + "</cbc:TaxAmount>"
           "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"JPY\">" + amount(base[0]) + "</cbc:TaxableAmount>"
           "<cbc:TaxAmount currencyID=\"JPY\">" + amount(tax[0]) + "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID>"
           "<cbc:Percent>10</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
           "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"JPY\">" + amount(base[1]) + "</cbc:TaxableAmount>"
           "<cbc:TaxAmount currencyID=\"JPY\">" + amount(tax[1]) + "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>AA</cbc:ID>"
           "<cbc:Percent>8</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>\n"
           "\t<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"JPY\">" + amount(total) +
           "</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID=\"JPY\">" + amount(total) +
           "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"JPY\">" + amount(total + taxes) +
           "</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"JPY\">" + amount(total + taxes) +
           "</cbc:PayableAmount></cac:LegalMonetaryTotal>\n" + body + "</Invoice>\n";
    return xml;
}

// The file, written once per kind in the temporary folder.
const std::string& file(bool attached)
{
    // Indexed by the flag: 0 for many lines, 1 for the attachment. An empty path means not made
    // yet. The statics live as long as the process, so the returned reference stays valid.
    static std::string paths[2];
    std::string& path = paths[attached];
    if (path.empty()) {
        std::string xml;
        if (attached) {
            xml = invoice(20, kTarget);
        } else {
            const std::size_t perLine = line(1000).size();
            xml = invoice(kTarget / perLine, 0);
        }
        // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kalvena-received-XXXXXX";
        const int fd = mkstemp(name);
        // The path stays empty on failure, which callers can test, and the next call tries again.
        if (fd < 0)
            return path;
        close(fd);
        // The stream is a temporary, destroyed at the semicolon, so the data is flushed and the
        // file closed before the path is handed out.
        std::ofstream(name, std::ios::binary) << xml;
        path = name;
    }
    return path;
}

// Reads the status word by word, so the key must include its colon, as in "VmRSS:". Returns the
// number that follows it, or -1 when the key is not found.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

void received(benchmark::State& state)
{
    const bool attached = state.range(0) != 0;
    // Fetched before the loop so that making the file is not part of the time measured.
    const std::string& path = file(attached);
    std::size_t findings = 0, lines = 0;
    for (auto _ : state) {
        // The result and the report are both destroyed at the end of each round, so the time
        // includes freeing them.
        const ReceivedInvoice::Result read = ReceivedInvoice::readFile(path);
        if (read.refusal != ReceivedInvoice::Refusal::None) {
            state.SkipWithError("the file was refused");
            break;
        }
        const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
        if (!report.agrees())
            state.SkipWithError("the figures do not agree");
        findings = report.findings.size();
        lines = read.invoice.lines.size();
    }
    // The memory, in a process of its own (this one keeps what its allocator freed): the peak of
    // resident memory over what it had before the read.
    char self[4096] = {};
    // readlink adds no terminating zero. The zeroed array and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return;
    // Runs this same program again in its --peak mode. The quotes keep a path with spaces in one
    // piece for the shell that popen starts.
    const std::string command = std::string("'") + self + "' --peak '" + path + "'";
    if (std::FILE* child = popen(command.c_str(), "r")) {
        long added = -1;
        // The child prints a single number. If it can't be read or is negative, the memory
        // counters are left out and the timing still stands.
        if (std::fscanf(child, "%ld", &added) == 1 && added >= 0) {
            // Opened at its end, so the position is the size in bytes.
            std::ifstream size(path, std::ios::binary | std::ios::ate);
            const double bytes = static_cast<double>(size.tellg());
            state.counters["file_MB"] = bytes / 1e6;
            // The kernel counts in units of 1024 bytes while file_MB is decimal, hence the
            // conversion: 20,000 kB is 20.48 MB, or 2.048 times a file of 10,000,000 bytes.
            state.counters["peak_added_MB"] = static_cast<double>(added) * 1024 / 1e6;
            state.counters["peak_over_file"] = static_cast<double>(added) * 1024 / bytes;
        }
        pclose(child);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["findings"] = static_cast<double>(findings);
}

} // namespace

// The argument picks the kind of file: 0 for many lines, 1 for the attachment.
BENCHMARK(received)->Name("received/lines")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(received)->Name("received/attachment")->Arg(1)->Unit(benchmark::kMillisecond);

// --peak FILE: the file read and checked once; prints the kilobytes the peak of resident memory
// rose over what the process had before.
int peak(const char* path)
{
    // Resets the peak to the present resident size. The temporary stream closes at the semicolon,
    // so the reset is done before the next line measures.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS:");
    {
        const ReceivedInvoice::Result read = ReceivedInvoice::readFile(path);
        const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
        // Keeps the compiler from dropping a check whose result is not used.
        benchmark::DoNotOptimize(report);
    }
    // VmHWM holds the highest value reached, so it can be read after the invoice and the report
    // are gone. The parent reads this number from standard output, so nothing else should be
    // printed ahead of it.
    std::printf("%ld\n", statusKb("VmHWM:") - before);
    return 0;
}

int main(int argc, char** argv)
{
    // Handled before the benchmark library starts, so that the child measures one read and does
    // not run the benchmarks itself.
    if (argc == 3 && std::string(argv[1]) == "--peak")
        return peak(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The paths are kept inside file(), so they are asked for again here. An empty one means that
    // no file could be made.
    for (bool attached : {false, true})
        if (!file(attached).empty())
            std::remove(file(attached).c_str());
    return 0;
}
