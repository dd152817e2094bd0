/*
 * Turns a saved bill into an issued document from the command line, as a PDF or as an e-invoice
 * with an optional PDF beside it. Both entry points start Qt without a display, read the bill
 * through one shared reader, date the document today with the stored issuer, and hand it to the
 * issuing functions, which number, write and record it. The number comes back in the result and is
 * put into the local document only afterwards, to work out the notes. Refusals, failures and notes
 * go to standard error in the chosen language; a refusal or failure ends with status 1, while
 * notes leave it at 0.
 */
#include "documents/PdfExport.h"

#include "app/CommandLine.h"
#include "core/BillFile.h"
#include "documents/Issuing.h"
#include "documents/print/DocumentFont.h"
#include "documents/print/InvoicePainter.h"
#include "settings/BillStore.h"
#include "settings/IssuerProfile.h"
#include "settings/SettingsStore.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>

#include <array>
#include <functional>
#include <optional>
#include <cstdio>

namespace pdfexport {
namespace {

using commandline::Message;

// In each pair the English text comes first and the Japanese second. One arg call fills whichever
// was picked, so both texts must use the same placeholders with the same meaning.
constexpr Message kCannotReadBill{"cannot read the bill %1", "明細「%1」を読めません。"};
constexpr Message kBillTooLarge{"the bill %1 is too large (at most %2 MB)", "明細「%1」は大きすぎます（%2 MB まで）。"};
constexpr Message kNotABill{"%1 is not a bill's CSV file (line %2)", "「%1」は明細の CSV ファイルとして読めません（%2 行目）。"};
constexpr Message kBadRate{"%1: the bill's rate %2 cannot be used", "「%1」: 明細の税率 %2 は使えません。"};
constexpr Message kCannotWrite{"cannot write %1: %2 (the file was not changed)",
                               "「%1」に書けません: %2（ファイルは書き換えていません）"};
constexpr Message kCannotWriteNew{"cannot write %1: %2 (no file was made)", "「%1」に書けません: %2（ファイルは作っていません）"};
constexpr Message kCannotWriteOut{"cannot write to standard output: %1", "標準出力に書けません: %1"};
// %1 is the number as the document prints it, %2 the bare number that --copy takes on the command
// line.
constexpr Message kIssuedAlready{
    "the document of this bill is issued already as %1: write its kept copy with kalvena --copy %2 OUT.pdf, "
    "or issue a new document (a new number, another sale) with --new; nothing was written",
    "この明細の書類は %1 として発行済みです。同じ書類の控えは kalvena --copy %2 出力.pdf で書き出せます。"
    "別の取引の新しい書類（新しい番号）にするときは --new を付けてください。何も書いていません。"};
// The e-invoice run points to --same instead of --copy, so it needs the printed number alone.
constexpr Message kEInvoiceIssuedAlready{
    "the document of this bill is issued already as %1: write it again (its number, its kept copy) with --same, "
    "or issue a new document (a new number, another sale) with --new; nothing was written",
    "この明細の書類は %1 として発行済みです。同じ書類をもう一度（同じ番号、控えと同じ内容で）書くときは --same を、"
    "別の取引の新しい書類（新しい番号）にするときは --new を付けてください。何も書いていません。"};
constexpr Message kOtherIssuer{"note: this desk's issuer profile differs from the one the register on the server keeps, "
                               "which the document prints (%1)",
                               "注意: %1"};
constexpr Message kMissing{"note: the document lacks %1, which a qualified invoice (適格請求書) needs",
                           "注意: %1（適格請求書の記載事項が足りません）"};
constexpr Message kNotShown{"note: the document's font %1 has no glyph for %2, which print as boxes with no text",
                            "注意: 書類のフォント %1 にない文字 %2 は、四角になり PDF の文字にも入りません"};
// Same becomes Copy, the kept document again. Ask leaves the switch and shares the final return,
// so a value outside the enumerators is refused too instead of issuing anything.
issuing::Again issuingAgain(commandline::Again again)
{
    switch (again) {
    case commandline::Again::New:
        return issuing::Again::New;
    case commandline::Again::Same:
        return issuing::Again::Copy;
    case commandline::Again::Ask:
        break;
    }
    return issuing::Again::Ask;
}

// What a document lacks, in English; the Japanese words are the page's own (Invoice::missingText).
const char* englishMissing(Invoice::Missing missing)
{
    switch (missing) {
    case Invoice::Missing::IssuerName:
        return "the issuer's name";
    case Invoice::Missing::Registration:
        return "the registration number";
    case Invoice::Missing::RegistrationCheck:
        return "a registration number whose check digit matches";
    case Invoice::Missing::Recipient:
        return "the recipient";
    case Invoice::Missing::LeftOutLines:
        return "the lines that do not read as numbers";
    }
    return "";
}

// Covers a document the writer refuses as well as a failed write, so unlike the PDF messages it
// does not say what became of the file.
constexpr Message kCannotIssue{"cannot write the e-invoice %1: %2", "デジタルインボイス「%1」を書けません: %2"};

// Standard error keeps messages apart from a document sent to standard output, and the text is
// UTF-8 whatever the locale.
void tell(const QString& text)
{
    std::fputs((QStringLiteral("kalvena: ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// The bill of the file, as the bill window opens it; nullopt (told) when it cannot be read.
std::optional<BillCalc::Bill> readBill(const QString& bill, const std::function<QString(const Message&)>& say)
{
    const auto content = BillStore::readFile(bill);
    if (!content) {
        // readFile gives no cause, so the size is looked at afterwards to tell an oversized file
        // from an unreadable one. The shift turns bytes into whole megabytes: 5242880 >> 20 is 5.
        if (QFileInfo(bill).isFile() && QFileInfo(bill).size() > BillStore::kMaxBytes)
            tell(say(kBillTooLarge).arg(bill, QString::number(BillStore::kMaxBytes >> 20)));
        else
            tell(say(kCannotReadBill).arg(bill));
        return std::nullopt;
    }
    const SettingsStore store;
    // A scratch bill: it first supplies the rates in use as text, then tries out the file's rates.
    // It is not what the function returns.
    BillCalc::Bill calc;
    calc.setRate(BillCalc::Category::Hyojun, store.read(Key::HyojunZeiritsu).toStdString());
    calc.setRate(BillCalc::Category::Keigen, store.read(Key::KeigenZeiritsu).toStdString());
    // As the bill window opens a file: the rates it gives, else those in use, and a new bill's
    // options where it gives none.
    BillCsv::Opened opened =
        BillCsv::open(content->toStdString(), {calc.rateText(BillCalc::Category::Hyojun),
                                               calc.rateText(BillCalc::Category::Keigen)});
    if (opened.problem != BillCsv::Problem::None) {
        tell(say(kNotABill).arg(bill).arg(opened.line));
        return std::nullopt;
    }
    const BillCsv::Contents& read = opened.contents;
    // Both rates are dereferenced unchecked, which relies on open having filled them from the file
    // or from the two defaults passed to it.
    for (const auto& [category, rate] : {std::pair{BillCalc::Category::Hyojun, *read.standardRate},
                                         std::pair{BillCalc::Category::Keigen, *read.reducedRate}}) {
        // One rate that is refused rejects the whole bill, so no document is issued at a rate
        // other than the one its file states.
        if (!calc.setRate(category, rate)) {
            tell(say(kBadRate).arg(bill, QString::fromStdString(rate)));
            return std::nullopt;
        }
    }
    // Built afresh from the contents read; the scratch bill above is dropped.
    return BillCsv::billOf(read);
}

} // namespace

int run(int argc, char** argv, const QString& pdf, const QString& bill, commandline::Again again, bool japanese)
{
    const auto say = [japanese](const Message& m) {
        return commandline::say(japanese ? commandline::Language::Japanese : commandline::Language::English, m);
    };
    // No display is needed or used, whatever DISPLAY or WAYLAND_DISPLAY say.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen in this constructor, so the variable has to be set before it. The
    // object keeps a reference to argc, which as a parameter outlives it.
    QGuiApplication app(argc, argv);
    std::optional<BillCalc::Bill> read = readBill(bill, say);
    if (!read)
        return 1;
    const BillCalc::Bill& calc = *read;

    Invoice::Document document;
    // Read once, so a run across midnight cannot mix the parts of two dates.
    const QDate today = QDate::currentDate();
    document.issued = {today.year(), today.month(), today.day()};
    document.dealFrom = document.issued;
    document.issuer = IssuerProfile::load();
    // Drawn in memory, written whole and recorded: on a full disk the old file stays, the exit
    // status is 1 and no number is used; without a Japanese face nothing is made.
    DocumentRegister reg;
    // Asked before issuing, which may create the file. exists() follows links and is false for one
    // that leads nowhere, so isSymLink is needed to count such a name as taken.
    const bool existed = QFileInfo::exists(pdf) || QFileInfo(pdf).isSymLink();
    const issuing::Issued issued = issuing::toPdf(reg, calc, document, print::pageSize(print::Paper::A4), pdf,
                                                  std::nullopt, issuingAgain(again));
    // Tested before ok, since a refusal also has ok false and would otherwise be told as a write
    // failure.
    if (issued.issuedAs) {
        tell(say(kIssuedAlready).arg(QString::fromStdString(Invoice::numberText(issued.issuedAs))).arg(issued.issuedAs));
        return 1;
    }
    if (!issued.ok) {
        // An English run prefers the system's words, but falls back to the user's text when there
        // are none, as when the register is the cause.
        QString problem = japanese || issued.systemProblem.isEmpty() ? issued.problem : issued.systemProblem;
        if (problem.endsWith(QStringLiteral("。")))
            problem.chop(1); // the message goes on after it
        // A name that had no file is not said to be unchanged.
        tell(pdf == QLatin1String("-") ? say(kCannotWriteOut).arg(problem)
                                       : say(existed ? kCannotWrite : kCannotWriteNew).arg(pdf, problem));
        return 1;
    }
    // toPdf took the document by value, so the number it assigned is not in this copy yet.
    document.number = issued.number;
    if (!issued.note.isEmpty()) {
        tell(say(kOtherIssuer).arg(issued.note));
        if (const std::optional<Invoice::Issuer> shared = reg.sharedIssuer(document.issuer))
            document.issuer = *shared; // the figures below are the document's
    }
    const Invoice::Figures figures = Invoice::figures(calc, document);
    // The document is already written and recorded here, so what it lacks is only told.
    for (Invoice::Missing missing : figures.missing)
        tell(say(kMissing).arg(japanese ? QString::fromStdString(Invoice::missingText(missing))
                                        : QString::fromLatin1(englishMissing(missing))));
    if (const QString boxes = print::charactersNotShown(document, figures); !boxes.isEmpty())
        tell(say(kNotShown).arg(print::documentFontName(), boxes));
    return 0;
}

} // namespace pdfexport

namespace pdfexport {

int runPint(int argc, char** argv, const commandline::Outcome& outcome, bool japanese)
{
    const auto say = [japanese](const Message& m) {
        return commandline::say(japanese ? commandline::Language::Japanese : commandline::Language::English, m);
    };
    // Has to come before the application object, as in run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::optional<BillCalc::Bill> read = readBill(outcome.bill, say);
    if (!read)
        return 1;
    Invoice::Document document;
    const QDate today = QDate::currentDate();
    document.issued = {today.year(), today.month(), today.day()};
    document.dealFrom = document.issued;
    document.recipient = outcome.recipient.toStdString();
    document.issuer = IssuerProfile::load();
    // Spaces around the two IDs are dropped, so a stray blank from the command line does not
    // become part of an identifier. The recipient's name above is passed as typed.
    const PintWriter::Options options{outcome.recipientId.trimmed().toStdString(), outcome.issuerId.trimmed().toStdString(),
                                      std::nullopt};
    DocumentRegister reg;
    // An empty outcome.pdf means only the e-invoice is written out.
    const issuing::Issued issued =
        issuing::toEInvoice(reg, *read, document, print::pageSize(print::Paper::A4), outcome.pint, options, outcome.pdf,
                            std::nullopt, issuingAgain(outcome.again));
    // As in run, the refusal is sorted out before the general failure.
    if (issued.issuedAs) {
        tell(say(kEInvoiceIssuedAlready).arg(QString::fromStdString(Invoice::numberText(issued.issuedAs))));
        return 1;
    }
    if (!issued.ok) {
        // The writer's reasons are the program's own sentences, in Japanese.
        QString problem = japanese || issued.systemProblem.isEmpty() ? issued.problem : issued.systemProblem;
        if (problem.endsWith(QStringLiteral("。")))
            problem.chop(1);
        tell(say(kCannotIssue).arg(outcome.pint, problem));
        return 1;
    }
    document.number = issued.number;
    const Invoice::Figures figures = Invoice::figures(*read, document);
    // Of what may be missing, only the registration number is told here; run tells every entry.
    for (Invoice::Missing missing : figures.missing)
        if (missing == Invoice::Missing::Registration)
            tell(say(kMissing).arg(japanese ? QString::fromStdString(Invoice::missingText(missing))
                                            : QString::fromLatin1(englishMissing(missing))));
    return 0;
}

} // namespace pdfexport
