#include "documents/Issuing.h"

#include "core/BillFile.h"
#include "documents/print/DocumentFont.h"
#include "settings/IssuerProfile.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"
#include "toolkit/Problems.h"
#include "documents/RegisterWords.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace issuing {
namespace {

QString billText(const BillCalc::Bill& bill) { return QString::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)); }

Issued refused(const QString& problem, const QString& systemProblem = QString())
{
    Issued issued;
    issued.problem = problem;
    issued.systemProblem = systemProblem;
    return issued;
}

// The bill's document is recorded as `number`: which one is wanted is the user's to say.
Issued sameDocument(long long number)
{
    Issued issued = refused(QStringLiteral("この明細の書類は %1 として発行済みです。")
                                .arg(QString::fromStdString(Invoice::numberText(number))));
    issued.number = number;
    issued.issuedAs = number;
    return issued;
}

// On a server, the register's issuer in place of this desk's; what to tell when they differ.
QString useSharedIssuer(DocumentRegister& reg, Invoice::Document& document)
{
    const std::optional<Invoice::Issuer> shared = reg.sharedIssuer(document.issuer);
    if (!shared)
        return QString();
    const Invoice::Issuer& local = document.issuer;
    const bool same = local.name == shared->name && local.registration == shared->registration &&
                      local.address == shared->address && local.telephone == shared->telephone &&
                      local.bankAccount == shared->bankAccount;
    document.issuer = *shared;
    if (same)
        return QString();
    return QStringLiteral("この机の発行者の設定は、サーバーの台帳の発行者の設定と違います。書類はサーバーの台帳の"
                          "発行者（%1、%2）で作りました。発行者の設定を直すと、すべての机の発行者が変わります。")
        .arg(QString::fromStdString(shared->name), QString::fromStdString(shared->registration));
}

// Whether a document may be issued from this bill at all, before anything else is looked at:
// settings that can be read, a register that opened and whose check the user has seen, a bill
// with lines. Then, on a server, the register's issuer takes this desk's place (`note` says
// when they differ). An empty text when it may.
QString mayIssue(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document& document, QString* note);

// Refused for the output file itself.
Issued refusedFile(const QString& problem, const QString& systemProblem = QString(), long long number = 0)
{
    Issued issued = refused(problem, systemProblem);
    issued.number = number;
    issued.aboutFile = true;
    return issued;
}

// The invoice a correction replaces, as the e-invoice names it.
std::optional<EInvoice::Reference> referenceTo(DocumentRegister& reg, std::optional<qint64> replaces)
{
    if (!replaces)
        return std::nullopt;
    const std::optional<DocumentRegister::Row> row = reg.row(*replaces);
    if (!row)
        return std::nullopt;
    return EInvoice::Reference{Invoice::numberText(row->number).substr(4),
                               {row->issued.year(), row->issued.month(), row->issued.day()}};
}

} // namespace

QString settingsProblem()
{
    if (const auto unreadable = SettingsStore::unreadable())
        return QStringLiteral("設定ファイル「%1」を読めないため、書類を発行できません（%2）。発行者と番号は設定から取ります。")
            .arg(SettingsStore::fileName(), toolkit::settingsCause(*unreadable));
    if (const auto stored = IssuerProfile::unusableNextNumber())
        return QStringLiteral("%1。直すまで書類を発行できません。").arg(toolkit::nextNumberCause(*stored));
    return QString();
}

QString unusable(const DocumentRegister& reg, const DocumentRegister::Opened& opened)
{
    switch (opened.state) {
    case DocumentRegister::Opened::State::Ok:
        return QString();
    case DocumentRegister::Opened::State::Damaged:
        return QStringLiteral("発行済み書類の台帳「%1」が壊れています（%2）。%3")
            .arg(reg.where(), registerProblemText(opened.problem),
                 opened.aside.isEmpty() ? QString() : QStringLiteral("写しを「%1」に残しました。").arg(opened.aside));
    case DocumentRegister::Opened::State::Failed:
        break;
    }
    return QStringLiteral("発行済み書類の台帳「%1」を開けません（%2）。").arg(reg.where(), registerProblemText(opened.problem));
}

QString openProblem(DocumentRegister& reg)
{
    const DocumentRegister::Opened opened = reg.open();
    if (opened.state == DocumentRegister::Opened::State::Damaged)
        return unusable(reg, opened) + QStringLiteral("台帳を直すまで書類を発行できません。");
    return unusable(reg, opened);
}

QString unseenProblem(DocumentRegister& reg)
{
    if (!reg.unseen())
        return QString();
    return QStringLiteral("発行済み書類の台帳「%1」の検査で、次のことが見つかりました。\n%2\n"
                          "確認するまで書類を発行できません（明細計算の画面で書類を発行すると、確認を求めます）。")
        .arg(reg.where(), QStringLiteral("・") + reg.findings().join(QStringLiteral("\n・")));
}

namespace {

QString mayIssue(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document& document, QString* note)
{
    if (QString problem = settingsProblem(); !problem.isEmpty())
        return problem;
    if (QString problem = openProblem(reg); !problem.isEmpty())
        return problem;
    if (QString problem = unseenProblem(reg); !problem.isEmpty())
        return problem;
    // A bill with nothing on it is no document.
    if (Invoice::figures(bill, document).lines.empty())
        return QStringLiteral("明細に品目がないため、書類を発行しません。");
    *note = useSharedIssuer(reg, document);
    return QString();
}

// The number for the document of `fingerprint`: refused, naming the number, when the
// document is recorded already and the user is to say which is wanted (Again::Ask); else taken
// (a new one for Again::New, the recorded one for a reprint).
std::variant<Issued, DocumentRegister::Taken> take(DocumentRegister& reg, const QString& fingerprint, Again again)
{
    if (again == Again::Ask)
        if (const std::optional<long long> number = reg.issuedAs(fingerprint))
            return sameDocument(*number);
    DocumentRegister::Taken taken = reg.take(fingerprint, again == Again::New);
    if (!taken.ok)
        return refused(QStringLiteral("番号を取れません（%1）。").arg(registerProblemText(reg.problem())));
    return taken;
}

Issued done(long long number, bool reprint, const QString& note)
{
    Issued issued;
    issued.ok = true;
    issued.number = number;
    issued.reprint = reprint;
    issued.note = note;
    return issued;
}

} // namespace

QString writeWhole(const QString& path, const QByteArray& bytes, QString* systemText)
{
    const SafeFile::Result written = SafeFile::write(path, bytes);
    if (systemText)
        *systemText = written.systemText;
    return written.ok() ? QString() : toolkit::fileCause(written);
}

Output checkOutput(const QString& path)
{
    Output output;
    output.path = path;
    if (path == QLatin1String("-"))
        return output; // standard output, written directly
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) == 0) {
        if (S_ISLNK(link.st_mode) && QFileInfo(path).symLinkTarget().startsWith(QLatin1String("/proc/"))) {
            // /dev/stdout and its kind: a file of whatever the standard output is.
            output.problem = QStringLiteral("標準出力には「-」を指定してください");
            return output;
        }
        if (S_ISLNK(link.st_mode)) {
            // Followed only to a file of the user's own: a link left to another's file (or to
            // a device) would have it replaced.
            struct stat target {};
            if (::stat(name.constData(), &target) != 0) {
                output.problem = QStringLiteral("リンク先のファイルがありません");
                return output;
            }
            if (!S_ISREG(target.st_mode) || target.st_uid != ::geteuid()) {
                output.problem = S_ISREG(target.st_mode) ? QStringLiteral("ほかの利用者のファイルへのリンクです")
                                                         : QStringLiteral("リンク先がファイルではありません");
                return output;
            }
            output.path = QFileInfo(path).canonicalFilePath();
        } else if (S_ISDIR(link.st_mode)) {
            output.problem = QStringLiteral("フォルダーです");
            return output;
        } else if (!S_ISREG(link.st_mode)) {
            // A device or a FIFO is never replaced by a file, nor opened (a FIFO would wait).
            output.problem = QStringLiteral("ファイルではありません（装置やパイプには書きません）");
            return output;
        }
        if (::access(QFile::encodeName(output.path).constData(), W_OK) != 0) {
            output.problem = toolkit::fileCause(errno);
            return output;
        }
    }
    // Its folder there and writable: a temporary file beside it made and removed.
    QByteArray probe = QFile::encodeName(QFileInfo(output.path).absolutePath()) + "/.kalvena-probe.XXXXXX";
    errno = 0;
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        output.problem = toolkit::fileCause(errno);
        return output;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return output;
}

QString writeCommitted(const Output& output, const QByteArray& bytes, const Committer& commit, QString* systemText,
                       bool* committed)
{
    return writeCommitted(std::vector<Piece>{{output, bytes}}, commit, systemText, committed);
}

QString writeCommitted(const std::vector<Piece>& pieces, const Committer& commit, QString* systemText, bool* committed)
{
    std::vector<QString> temporaries(pieces.size());
    QString problem;
    bool written = false;
    const auto write = [&] {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            if (piece.output.path == QLatin1String("-")) {
                // Standard output has no name to rename to: written before the commit, every
                // byte checked, so that a failed write (a full disk behind a redirection)
                // records nothing.
                const char* data = piece.bytes.constData();
                qsizetype left = piece.bytes.size();
                while (left > 0) {
                    errno = 0;
                    const ssize_t n = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        const SafeFile::Result failed = SafeFile::Result::failed(piece.output.path, errno ? errno : EIO);
                        if (systemText)
                            *systemText = failed.systemText;
                        return problem = toolkit::fileCause(failed);
                    }
                    data += n;
                    left -= n;
                }
                continue;
            }
            const SafeFile::Result result = SafeFile::writeTemporary(piece.output.path, piece.bytes, &temporaries[i]);
            if (systemText)
                *systemText = result.systemText;
            if (!result.ok())
                return problem = toolkit::fileCause(result);
        }
        written = true;
        return QString();
    };
    const auto discardAll = [&] {
        for (const QString& temporary : temporaries)
            SafeFile::discard(temporary); // the old files were never touched
    };
    const bool ok = commit(write);
    if (committed)
        *committed = ok;
    if (!ok) {
        discardAll();
        return problem.isEmpty() ? QStringLiteral("記録できません") : problem;
    }
    if (!written) { // a commit that did not call the write, or one that went on after it failed
        discardAll();
        return problem.isEmpty() ? QStringLiteral("書類を書いていません") : problem;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (temporaries[i].isEmpty())
            continue; // standard output
        const SafeFile::Result renamed = SafeFile::rename(temporaries[i], pieces[i].output.path);
        if (!renamed.ok()) {
            if (systemText)
                *systemText = renamed.systemText;
            return QStringLiteral("%1（書類は記録しました。内容は「%2」にあります）").arg(toolkit::fileCause(renamed), temporaries[i]);
        }
    }
    return QString();
}

Issued toPdf(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
             const QString& path, std::optional<qint64> replaces, Again again)
{
    QString note;
    if (const QString problem = mayIssue(reg, bill, document, &note); !problem.isEmpty())
        return refused(problem);
    if (!print::haveDocumentFont())
        return refused(toolkit::noDocumentFont());
    // A file that cannot be made at all, or a name that is not a file, takes no number.
    const Output output = checkOutput(path);
    if (!output.problem.isEmpty())
        return refusedFile(output.problem);
    const QString fingerprint = QString::fromStdString(Invoice::fingerprint(bill, document));
    const auto taking = take(reg, fingerprint, again);
    if (const Issued* refusal = std::get_if<Issued>(&taking))
        return *refusal;
    const DocumentRegister::Taken& taken = std::get<DocumentRegister::Taken>(taking);
    document.number = taken.number;
    if (taken.reprintOf) {
        // The same document again: the same bytes, nothing new to record.
        QString systemText;
        if (const QString problem = writeCommitted(output, taken.pdf, [](const std::function<QString()>& write) {
                return write().isEmpty();
            }, &systemText);
            !problem.isEmpty())
            return refusedFile(problem, systemText);
        return done(taken.number, true, note);
    }
    const Invoice::Figures figures = Invoice::figures(bill, document);
    const std::optional<QByteArray> bytes = print::pdf(paper, document, figures);
    if (!bytes) {
        reg.abandon(taken.number, QStringLiteral("PDF を作れませんでした"));
        return refused(QStringLiteral("PDF を書けません"));
    }
    DocumentRegister::Entry entry = DocumentRegister::entryFor(document, figures, fingerprint, billText(bill));
    entry.replaces = replaces;
    // Under a temporary name, then the record committed, then the file's own name: a record
    // that fails leaves the old file as it was, whatever room the disk has.
    QString systemText;
    bool committed = false;
    const QString problem = writeCommitted(
        output, *bytes, [&](const std::function<QString()>& write) { return reg.record(entry, *bytes, write); },
        &systemText, &committed);
    if (!problem.isEmpty()) {
        if (committed)
            return refusedFile(problem, systemText, taken.number); // recorded, the file not in place
        if (!systemText.isEmpty())
            return refusedFile(problem, systemText);
        return refused(QStringLiteral("発行済み書類に記録できないため、PDF を保存しませんでした（%1）。").arg(registerProblemText(reg.problem())));
    }
    return done(taken.number, false, note);
}

Issued toEInvoice(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                  const QString& pint, const PintWriter::Options& given, const QString& pdf, std::optional<qint64> replaces,
                  Again again)
{
    QString note;
    if (const QString problem = mayIssue(reg, bill, document, &note); !problem.isEmpty())
        return refused(problem);
    PintWriter::Options options = given;
    options.replaces = referenceTo(reg, replaces);
    if (replaces && !options.replaces)
        return refused(QStringLiteral("訂正する書類が発行済み書類にありません。"));
    // What the e-invoice cannot carry takes no number.
    if (const PintWriter::Mapped mapped = PintWriter::fromBill(bill, document, options); !mapped.document)
        return refused(QString::fromStdString(mapped.refusal));
    if (!print::haveDocumentFont())
        return refused(toolkit::noDocumentFont());
    // Files that cannot be made at all, or names that are not files, take no number.
    const Output pintOutput = checkOutput(pint);
    if (!pintOutput.problem.isEmpty())
        return refusedFile(pintOutput.problem);
    std::optional<Output> pdfOutput;
    if (!pdf.isEmpty()) {
        pdfOutput = checkOutput(pdf);
        if (!pdfOutput->problem.isEmpty())
            return refusedFile(pdfOutput->problem);
    }
    const auto pieces = [&](const QByteArray& pdfBytes, const QByteArray& xmlBytes) {
        std::vector<Piece> files;
        if (pdfOutput)
            files.push_back({*pdfOutput, pdfBytes});
        files.push_back({pintOutput, xmlBytes});
        return files;
    };
    // Under temporary names, then the record committed, then the files' own names: a record
    // that fails leaves the old files as they were, whatever room the disk has.
    const auto issue = [&](const std::vector<Piece>& files, const Committer& commit, bool reprint) -> Issued {
        QString systemText;
        bool committed = false;
        const QString problem = writeCommitted(files, commit, &systemText, &committed);
        if (problem.isEmpty())
            return done(document.number, reprint, note);
        if (committed)
            return refusedFile(problem, systemText, document.number); // recorded, the files not in place
        if (!systemText.isEmpty())
            return refusedFile(problem, systemText);
        return refused(QStringLiteral("発行済み書類に記録できないため、デジタルインボイスを保存しませんでした（%1）。")
                           .arg(registerProblemText(reg.problem())));
    };
    const QString fingerprint = QString::fromStdString(Invoice::fingerprint(bill, document));
    const auto taking = take(reg, fingerprint, again);
    if (const Issued* refusal = std::get_if<Issued>(&taking))
        return *refusal;
    const DocumentRegister::Taken& taken = std::get<DocumentRegister::Taken>(taking);
    document.number = taken.number;
    if (taken.reprintOf) {
        // The same document again: its kept e-invoice, or, issued as PDF until now, its
        // e-invoice made with the same number and kept beside the PDF.
        if (const std::optional<QByteArray> kept = reg.einvoice(*taken.reprintOf))
            return issue(pieces(taken.pdf, *kept), [](const std::function<QString()>& write) { return write().isEmpty(); },
                         true);
        if (reg.problem()) // kept, and not readable as it was recorded
            return refused(QStringLiteral("デジタルインボイスの控えを読めません（%1）。").arg(registerProblemText(reg.problem())));
        if (const std::optional<DocumentRegister::Row> row = reg.row(*taken.reprintOf); row && row->replaces)
            options.replaces = referenceTo(reg, row->replaces);
        const PintWriter::Written xml = PintWriter::write(bill, document, options);
        if (!xml.ok())
            return refused(QString::fromStdString(xml.refusal));
        const QByteArray xmlBytes = QByteArray::fromStdString(xml.xml);
        return issue(pieces(taken.pdf, xmlBytes),
                     [&](const std::function<QString()>& write) { return reg.recordEInvoice(*taken.reprintOf, xmlBytes, write); },
                     true);
    }
    const PintWriter::Written xml = PintWriter::write(bill, document, options);
    const Invoice::Figures figures = Invoice::figures(bill, document);
    const std::optional<QByteArray> pdfBytes = print::pdf(paper, document, figures);
    if (!xml.ok() || !pdfBytes) {
        reg.abandon(taken.number, xml.ok() ? QStringLiteral("PDF を作れませんでした") : QString::fromStdString(xml.refusal));
        return refused(xml.ok() ? QStringLiteral("PDF を書けません") : QString::fromStdString(xml.refusal));
    }
    const QByteArray xmlBytes = QByteArray::fromStdString(xml.xml);
    DocumentRegister::Entry entry = DocumentRegister::entryFor(document, figures, fingerprint, billText(bill));
    entry.replaces = replaces;
    return issue(pieces(*pdfBytes, xmlBytes),
                 [&](const std::function<QString()>& write) { return reg.record(entry, *pdfBytes, xmlBytes, write); }, false);
}

Issued toPrinter(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                 const Printer& printer, std::optional<qint64> replaces, Again again)
{
    QString note;
    if (const QString problem = mayIssue(reg, bill, document, &note); !problem.isEmpty())
        return refused(problem);
    const QString fingerprint = QString::fromStdString(Invoice::fingerprint(bill, document));
    const auto taking = take(reg, fingerprint, again);
    if (const Issued* refusal = std::get_if<Issued>(&taking))
        return *refusal;
    const DocumentRegister::Taken& taken = std::get<DocumentRegister::Taken>(taking);
    document.number = taken.number;
    const Invoice::Figures figures = Invoice::figures(bill, document);
    if (!printer(document, figures)) {
        reg.abandon(taken.number, QStringLiteral("印刷できませんでした"));
        return refused(QStringLiteral("印刷できませんでした。"));
    }
    if (taken.reprintOf)
        return done(taken.number, true, note);
    const std::optional<QByteArray> bytes = print::pdf(paper, document, figures);
    DocumentRegister::Entry entry = DocumentRegister::entryFor(document, figures, fingerprint, billText(bill));
    entry.replaces = replaces;
    if (!bytes || !reg.recordPrinted(entry, *bytes)) {
        Issued issued = refused(QStringLiteral("印刷しましたが、発行済み書類に記録できません（%1）。")
                                    .arg(bytes ? registerProblemText(reg.problem()) : QStringLiteral("PDF を作れません")));
        issued.number = taken.number; // printed: the number is on the paper
        return issued;
    }
    return done(taken.number, false, note);
}

} // namespace issuing
