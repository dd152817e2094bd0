/*
 * Issues a bill's document as a PDF file or on paper and enters it in the register of issued
 * documents. Both ways first make the checks that can refuse without using up a number, then take
 * one for the document's fingerprint, produce the output and record it. They differ in order at
 * the end: a file is written from within the recording and can be undone, while paper is printed
 * first and recorded after. Helpers that return a QString report a problem with it, and an empty
 * one means success.
 */
#include "Issuing.h"

#include "BillFile.h"
#include "DocumentFont.h"
#include "SafeFile.h"

#include <QFile>
#include <QSaveFile>

namespace issuing {
namespace {

QString billText(const BillCalc::Bill& bill) { return QString::fromStdString(BillCsv::write(bill, BillCsv::Form::Csv)); }

Issued refused(const QString& problem, const QString& systemProblem = QString())
{
    return {false, 0, false, problem, systemProblem};
}

// The bill's document is recorded as `number`: which one is wanted is the user's to say.
Issued sameDocument(long long number)
{
    // Unlike the other refusals, this one carries the number, in `number` and `issuedAs`, so that
    // a caller can tell it apart and ask again with an answer.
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
    // Compared before the assignment below: `local` refers to document.issuer itself and would
    // afterwards read the shared values.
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

// Whether a file can be made at `path` at all (its folder there and writable): a temporary file
// beside it opened and dropped, nothing written under the name itself.
QString cannotMake(const QString& path)
{
    // QSaveFile replaces the named file only on commit(), so a file already at `path` keeps its
    // contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.cancelWriting();
    return QString();
}

} // namespace

QString openProblem(DocumentRegister& reg)
{
    const DocumentRegister::Opened opened = reg.open();
    switch (opened.state) {
    case DocumentRegister::Opened::State::Ok:
        return QString();
    case DocumentRegister::Opened::State::Damaged:
        // The texts are passed to one arg() call, which fills all places in a single pass; a "%1"
        // inside a path or problem is not taken for a place.
        return QStringLiteral("発行済み書類の台帳「%1」が壊れています（%2）。%3"
                              "台帳を直すまで書類を発行できません。")
            .arg(reg.where(), opened.problem,
                 opened.aside.isEmpty() ? QString() : QStringLiteral("写しを「%1」に残しました。").arg(opened.aside));
    // Leaves the switch for the general message below it.
    case DocumentRegister::Opened::State::Failed:
        break;
    }
    return QStringLiteral("発行済み書類の台帳「%1」を開けません（%2）。").arg(reg.where(), opened.problem);
}

QString unseenProblem(DocumentRegister& reg)
{
    if (!reg.unseen())
        return QString();
    // Join puts the mark between findings and the first is added in front: A and B give "・A" and
    // "・B" on two lines.
    return QStringLiteral("発行済み書類の台帳「%1」の検査で、次のことが見つかりました。\n%2\n"
                          "確認するまで書類を発行できません（明細計算の画面で書類を発行すると、確認を求めます）。")
        .arg(reg.where(), QStringLiteral("・") + reg.findings().join(QStringLiteral("\n・")));
}

QString writeWhole(const QString& path, const QByteArray& bytes, QString* systemText)
{
    // The cause is returned for the user; the system's own text goes to `systemText` where the
    // caller wants it.
    const SafeFile::Result written = SafeFile::write(path, bytes);
    if (systemText)
        *systemText = written.systemText;
    return written.ok() ? QString() : written.cause();
}

// `document` is a copy, so the shared issuer and the number set here do not reach the caller, who
// learns the number from the result.
Issued toPdf(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
             const QString& path, std::optional<qint64> replaces, Again again)
{
    if (const QString problem = openProblem(reg); !problem.isEmpty())
        return refused(problem);
    if (const QString problem = unseenProblem(reg); !problem.isEmpty())
        return refused(problem);
    // A bill with nothing on it is no document.
    if (Invoice::figures(bill, document).lines.empty())
        return refused(QStringLiteral("明細に品目がないため、書類を発行しません。"));
    const QString note = useSharedIssuer(reg, document);
    if (!print::haveDocumentFont())
        return refused(print::noFontText());
    // A file that cannot be made at all takes no number.
    if (const QString problem = cannotMake(path); !problem.isEmpty())
        return refused(problem);
    // A local named `print` does not hide the namespace in print::pdf below, since a name before
    // :: is looked up among namespaces and types only.
    const QString print = QString::fromStdString(Invoice::fingerprint(bill, document));
    // Again::Ask stops at a document already issued and takes nothing; the caller has to come back
    // with another choice. Only Again::New makes take() ask for a new number.
    if (again == Again::Ask)
        if (const std::optional<long long> number = reg.issuedAs(print))
            return sameDocument(*number);
    const DocumentRegister::Taken taken = reg.take(print, again == Again::New);
    if (!taken.ok)
        return refused(QStringLiteral("番号を取れません（%1）。").arg(reg.problem()));
    document.number = taken.number;
    // The recorded bytes are written as they are, not drawn again. If the write fails, no number
    // is abandoned, because it belongs to the earlier issue.
    if (taken.reprintOf) {
        // The same document again: the same bytes, nothing new to record.
        QString systemText;
        if (const QString problem = writeWhole(path, taken.pdf, &systemText); !problem.isEmpty())
            return refused(problem, systemText);
        return {true, taken.number, true, QString(), QString(), 0, note};
    }
    // Computed again now that the document has its number and, where there is one, the shared
    // issuer.
    const Invoice::Figures figures = Invoice::figures(bill, document);
    const std::optional<QByteArray> bytes = print::pdf(paper, document, figures);
    if (!bytes) {
        // The number is already taken, so the register is told why no document came of it.
        reg.abandon(taken.number, QStringLiteral("PDF を作れませんでした"));
        return refused(QStringLiteral("PDF を書けません"));
    }
    DocumentRegister::Entry entry = DocumentRegister::entryFor(document, figures, print, billText(bill));
    entry.replaces = replaces;
    // The file the document replaces, put back when the record fails after the write.
    std::optional<QByteArray> before;
    if (QFile old(path); old.exists() && old.open(QIODevice::ReadOnly))
        before = old.readAll();
    QString writeProblem, systemText;
    bool wrote = false;
    // Handed to record(), which gets the problem as the return value. The captured variables keep
    // the outcome for the code after it.
    const auto write = [&] {
        writeProblem = writeWhole(path, *bytes, &systemText);
        wrote = writeProblem.isEmpty();
        return writeProblem;
    };
    // A failed record has three cases: the write failed, and its problem is reported; the write
    // succeeded, and the file is undone; or the write never ran, and there is nothing to undo.
    if (!reg.record(entry, *bytes, write)) {
        if (!writeProblem.isEmpty())
            return refused(writeProblem, systemText);
        // Written, and the record's commit failed after it: a document that is not in the
        // register is not issued, so its file goes and the one it replaced comes back.
        if (wrote) {
            if (before)
                writeWhole(path, *before);
            else
                QFile::remove(path);
        }
        return refused(QStringLiteral("発行済み書類に記録できないため、PDF を保存しませんでした（%1）。").arg(reg.problem()));
    }
    Issued issued{true, taken.number, false, QString(), QString()};
    issued.note = note;
    return issued;
}

// Goes through toPdf()'s steps without the file check, as no file is made. `printer` draws the
// numbered document and returns false when it could not.
Issued toPrinter(DocumentRegister& reg, const BillCalc::Bill& bill, Invoice::Document document, const QPageSize& paper,
                 const Printer& printer, std::optional<qint64> replaces, Again again)
{
    if (const QString problem = openProblem(reg); !problem.isEmpty())
        return refused(problem);
    if (const QString problem = unseenProblem(reg); !problem.isEmpty())
        return refused(problem);
    // A bill with nothing on it is no document.
    if (Invoice::figures(bill, document).lines.empty())
        return refused(QStringLiteral("明細に品目がないため、書類を発行しません。"));
    const QString note = useSharedIssuer(reg, document);
    const QString print = QString::fromStdString(Invoice::fingerprint(bill, document));
    if (again == Again::Ask)
        if (const std::optional<long long> number = reg.issuedAs(print))
            return sameDocument(*number);
    const DocumentRegister::Taken taken = reg.take(print, again == Again::New);
    if (!taken.ok)
        return refused(QStringLiteral("番号を取れません（%1）。").arg(reg.problem()));
    document.number = taken.number;
    const Invoice::Figures figures = Invoice::figures(bill, document);
    // Printed before it is recorded: a document that fails to print is never entered as issued.
    if (!printer(document, figures)) {
        reg.abandon(taken.number, QStringLiteral("印刷できませんでした"));
        return refused(QStringLiteral("印刷できませんでした。"));
    }
    // A reprint is drawn afresh, but the record of the first issue stands, so nothing is added and
    // `replaces` is not used.
    if (taken.reprintOf)
        return {true, taken.number, true, QString(), QString(), 0, note};
    // The same document and figures as a PDF, for the register to keep beside the paper.
    const std::optional<QByteArray> bytes = print::pdf(paper, document, figures);
    DocumentRegister::Entry entry = DocumentRegister::entryFor(document, figures, print, billText(bill));
    entry.replaces = replaces;
    // Without a PDF, recordPrinted() is not called. The paper is out and bears the number, so the
    // number is returned with the problem instead of being abandoned.
    if (!bytes || !reg.recordPrinted(entry, *bytes))
        return {false, taken.number, false,
                QStringLiteral("印刷しましたが、発行済み書類に記録できません（%1）。")
                    .arg(bytes ? reg.problem() : QStringLiteral("PDF を作れません")),
                QString()};
    Issued issued{true, taken.number, false, QString(), QString()};
    issued.note = note;
    return issued;
}

} // namespace issuing
