// Issuing: a document made and kept in the register of issued documents (DocumentRegister),
// for PDF として保存, --pdf and a print job, in one order everywhere:
//   the output is checked (a regular file, or a new one), the number is taken (or the record of
//   the same document found, for a reprint), the pages are drawn with it, the file is written
//   whole under a temporary name (or the printer accepted the job), the record with its copy is
//   committed, and only then does the file take its name; when anything fails nothing is
//   recorded, the number is kept as 未使用 with the reason, and the old file is as it was.
// A reprint of a PDF writes the kept bytes again, so the customer gets the same file.
#pragma once

#include "core/BillCalc.h"
#include "core/Invoice.h"
#include "core/PintWriter.h"
#include "documents/DocumentRegister.h"
#include "documents/print/InvoicePainter.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace issuing {

struct Issued {
    bool ok = false;
    long long number = 0;
    bool reprint = false;
    QString problem; // for the user, when not ok
    QString systemProblem; // the system's own words, when writing the file failed
    bool aboutFile = false; // the problem is the output file's (its disk, its name), not the register's or the settings'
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

// Printed by `printer` (false: it refused), then recorded with the same document as PDF.
using Printer = std::function<bool(const Invoice::Document&, const Invoice::Figures&)>;
Issued toPrinter(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                 const Printer& printer, std::optional<qint64> replaces = std::nullopt, Again again = Again::Copy);

// The document as the e-invoice (デジタルインボイス, JP PINT) file `pint`, and as the PDF file `pdf`
// too unless it is empty: one document in two forms, with one number. The register keeps both
// copies with the record (the PDF is made even when only the e-invoice is saved, so the record
// has the page the customer would print). The same, unchanged document issued before as PDF
// gets its number again and its e-invoice kept beside it; issued before as e-invoice, its kept
// bytes. A document the e-invoice cannot carry is refused before a number is taken (the
// writer's reason); a failed write records nothing and leaves the files it would replace.
Issued toEInvoice(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                  const QString& pint, const PintWriter::Options& options, const QString& pdf = QString(),
                  std::optional<qint64> replaces = std::nullopt, Again again = Again::Copy);

// The bytes as the file `path`, whole or not at all (SafeFile): an empty text, or the cause in
// the user's words (and in the system's, when `systemText` is given).
QString writeWhole(const QString& path, const QByteArray& bytes, QString* systemText = nullptr);

// An output file checked before a number is taken: `problem` (for the user) when it cannot be
// one: not a regular file (a device, a FIFO, a folder), a link that leads nowhere, to another
// user's file or to something not a file, no permission, no folder. `path` is the file written:
// the name given, or the file a link of the user's own leads to.
struct Output {
    QString path;
    QString problem;
};
Output checkOutput(const QString& path);

// The bytes as the file output.path once a record is committed: `commit` is given the write,
// which puts the bytes in a temporary file beside it (an empty text, or the cause), and returns
// whether it committed; only then is the temporary file renamed into place. When the write or
// the commit fails the temporary file is removed and the old file is as it was. Empty when
// done; else the cause (`committed` says whether the record was made nonetheless, when the
// rename alone failed).
using Committer = std::function<bool(const std::function<QString()>& write)>;
QString writeCommitted(const Output& output, const QByteArray& bytes, const Committer& commit,
                       QString* systemText = nullptr, bool* committed = nullptr);
// The same for the files of one document (its PDF and its e-invoice): every one written under
// a temporary name, then the one commit, then each renamed into place; the first write that
// fails stops, and no file is touched.
struct Piece {
    Output output;
    QByteArray bytes;
};
QString writeCommitted(const std::vector<Piece>& pieces, const Committer& commit, QString* systemText = nullptr,
                       bool* committed = nullptr);

// Why no document may be issued from the settings as they are: a settings file that cannot be
// read (its issuer and numbers would be the defaults), a next number that cannot be used. Empty
// when they can; checked before the register is opened, which takes the settings' numbers over.
QString settingsProblem();

// Why the register that opened as `opened` cannot be used, for the user; empty when it opened.
QString unusable(const DocumentRegister& reg, const DocumentRegister::Opened& opened);
// The register opened: why no document can be issued with it, for the user; empty when it can.
QString openProblem(DocumentRegister& reg);
// What the register's check found that the user has not seen yet (nothing is issued until
// then), for the user; empty when nothing.
QString unseenProblem(DocumentRegister& reg);

} // namespace issuing
