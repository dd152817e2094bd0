/*
 * Checks one received invoice and reports it as text and an exit status. ReceivedInvoice reads the
 * file first; a refusal goes to `errors` and ends the run before anything reaches `out`. Otherwise
 * the InvoiceCheck report is printed finding by finding, and whether it agrees as a whole picks
 * the summary line and the status.
 */
#include "app/CheckCommand.h"

#include "core/InvoiceCheck.h"
#include "core/ReceivedInvoice.h"

#include <QFile>

namespace checkcommand {
namespace {

constexpr commandline::Message kRefused{"kalvena: %1: %2\n", "kalvena: %1: %2\n"};
constexpr commandline::Message kInvoice{"%1: invoice %2\n", "%1: 請求書 %2\n"};
constexpr commandline::Message kAllAgree{"%1 checks: all agree.\n", "%1 項目を検算しました。すべて一致します。\n"};
constexpr commandline::Message kSomeDisagree{"%1 checks: %2 disagree or are missing.\n",
                                             "%1 項目を検算しました。%2 項目が一致しないか、記載がありません。\n"};

void write(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace

int run(const QString& file, commandline::Language language, std::FILE* out, std::FILE* errors)
{
    const InvoiceCheck::Language words =
        language == commandline::Language::Japanese ? InvoiceCheck::Language::Japanese : InvoiceCheck::Language::English;
    // The reader takes a std::string, so the name is first encoded as Qt encodes file names for
    // the system.
    const ReceivedInvoice::Result read = ReceivedInvoice::readFile(QFile::encodeName(file).toStdString());
    if (read.refusal != ReceivedInvoice::Refusal::None) {
        // Both texts go into one arg() call, which fills the markers in a single pass: a "%2"
        // inside the file name stays as it is.
        write(errors, commandline::say(language, kRefused).arg(file, QString::fromStdString(InvoiceCheck::refusalText(read, words))));
        return 1;
    }
    const InvoiceCheck::Report report = InvoiceCheck::check(read.invoice);
    write(out, commandline::say(language, kInvoice).arg(file, QString::fromStdString(read.invoice.id)));
    for (const InvoiceCheck::Finding& finding : report.findings)
        write(out, QStringLiteral("  %1\n").arg(QString::fromStdString(InvoiceCheck::findingText(finding, words))));
    const qsizetype count = qsizetype(report.findings.size());
    if (report.agrees()) {
        write(out, commandline::say(language, kAllAgree).arg(count));
        return 0;
    }
    write(out, commandline::say(language, kSomeDisagree).arg(count).arg(qsizetype(report.disagreements())));
    return 1;
}

} // namespace checkcommand
