// Issuing: a document made and kept in the register of issued documents (DocumentRegister),
// for PDF として保存, --pdf and a print job, in one order everywhere:
//   the number is taken (or the record of the same document found, for a reprint), the pages are
//   drawn with it, the file is written whole (or the printer accepted the job), and only then is
//   the record with its copy committed; when anything fails nothing is recorded and the number
//   is kept as 未使用 with the reason.
// A reprint of a PDF writes the kept bytes again, so the customer gets the same file.
#pragma once

#include "BillCalc.h"
#include "DocumentRegister.h"
#include "Invoice.h"
#include "InvoicePainter.h"

#include <QString>

#include <functional>
#include <optional>

namespace issuing {

struct Issued {
    bool ok = false;
    long long number = 0;
    bool reprint = false;
    QString problem; // for the user, when not ok
    QString systemProblem; // the system's own words, when writing the file failed
    long long issuedAs = 0; // Again::Ask: refused, the document is recorded under this number
    QString note;           // told beside a success: this desk's issuer differs from the register's
};

// A bill whose document is recorded already: its copy again (the same number and bytes), a
// new document (a new number: another sale of the same things), or refused, naming the number.
enum class Again { Copy, New, Ask };

// The document `document` (its number is the register's) as the PDF file `path`, on `paper`;
// without a Japanese face nothing is made and no number taken.
Issued toPdf(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
             const QString& path, std::optional<qint64> replaces = std::nullopt, Again again = Again::Copy);

// Printed by `print` (false: the printer refused), then recorded with the same document as PDF.
using Printer = std::function<bool(const Invoice::Document&, const Invoice::Figures&)>;
Issued toPrinter(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                 const Printer& print, std::optional<qint64> replaces = std::nullopt, Again again = Again::Copy);

// The bytes as the file `path`, whole or not at all (SafeFile): an empty text, or the cause in
// the user's words (and in the system's, when `systemText` is given).
QString writeWhole(const QString& path, const QByteArray& bytes, QString* systemText = nullptr);

// Why the register cannot be used, for the user; empty when it opened.
QString openProblem(DocumentRegister& reg);
// What the register's check found that the user has not seen yet (nothing is issued until
// then), for the user; empty when nothing.
QString unseenProblem(DocumentRegister& reg);

} // namespace issuing
