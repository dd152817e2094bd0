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

namespace pdfexport {

// The exit status: 0 written, 1 when the bill cannot be read or the file cannot be written.
// fresh: a new document even when the bill's is issued already; without it such a bill is
// refused, naming its number, --copy and --new.
int run(int argc, char** argv, const QString& pdf, const QString& bill, bool fresh, bool japanese);

} // namespace pdfexport
