// kalvena --pdf OUT.pdf BILL.csv: the document of a saved bill, with the issuer's stored
// profile, written as a PDF file with no window and no display (Qt's offscreen platform).
//
// The bill is read as the bill window opens a file (BillCsv::open): at the rates its file gives,
// else at the stored ones, and with a new bill's options where it gives none; the document is a
// 請求書 dated today, numbered and recorded in the register of issued documents as the window's
// are (Issuing). What the document still lacks to be a qualified invoice is told on standard
// error; the file is written all the same, with the same marks on the page. The messages are in
// Japanese or in English, as the command line's.
#pragma once

#include <QString>

namespace commandline {
struct Outcome;
enum class Again;
}

namespace pdfexport {

// The exit status: 0 written, 1 when the bill cannot be read or the file cannot be written.
// again: what to issue when the bill's document is issued already; Ask refuses such a bill,
// naming its number and the choices (--copy, --new, --same).
int run(int argc, char** argv, const QString& pdf, const QString& bill, commandline::Again again, bool japanese);

// kalvena --pint OUT.xml --recipient NAME --recipient-id ID BILL.csv (and --pdf OUT.pdf: the same
// document in both forms, one number): the e-invoice (JP PINT) of the bill, read and dated as
// --pdf does, addressed to the recipient and its Peppol ID. A document the e-invoice cannot
// carry is refused with the reason and exit status 1, and nothing is written or numbered.
int runPint(int argc, char** argv, const commandline::Outcome& outcome, bool japanese);

} // namespace pdfexport
