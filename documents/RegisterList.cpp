/*
 * Answers the command line's requests to the register of issued documents without a window: a kept
 * copy handed out, the register copied to a server or backed up, its records verified, or a search
 * listed as text or CSV. run() reads the search keys first, then takes one branch, which opens the
 * register it needs and ends with the exit status. Results go to standard output through
 * commandline::writeOut, or to the file named; refusals and the opening check's findings go to
 * standard error, so piped output holds nothing but the result. Problems the register reports are
 * put into words by registerProblemText.
 */
#include "documents/RegisterList.h"

#include "documents/DocumentRegister.h"
#include "documents/Issuing.h"
#include "settings/SafeFile.h"
#include "toolkit/Problems.h"
#include "documents/RegisterWords.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace registerlist {
namespace {

using commandline::Message;

// Each message holds the English, then the Japanese, with the same placeholders in both, so one
// arg() call fits whichever language is chosen.
constexpr Message kBadDate{"%1: not a date: %2 (write 2026-12-01)", "%1: 日付として読めません: %2（2026-12-01 の形で）"};
constexpr Message kSwappedDates{"--from %1 is after --to %2: nothing would be found",
                                "--from の %1 が --to の %2 より後です（これでは何も見つかりません）"};
constexpr Message kSwappedAmounts{"--min %1 is above --max %2: nothing would be found",
                                  "--min の %1 が --max の %2 より大きくなっています（これでは何も見つかりません）"};
constexpr Message kBadAmount{"%1: not an amount in whole yen: %2", "%1: 円の金額として読めません: %2"};
// The Japanese adds no words of its own: it prints just what fills %1.
constexpr Message kCannotOpen{"cannot open the register of issued documents: %1", "%1"};
constexpr Message kCannotSearch{"cannot search the register of issued documents: %1", "発行済み書類を検索できません: %1"};
constexpr Message kCount{"found: %1", "%1 件"};
// Nine columns parted by tabs, in the order the list's rows are joined below; a column changed
// here has to change there too.
constexpr Message kHeader{"number\tkind\tissued\tdate of transaction\trecipient\ttotal\ttax 10%\ttax 8%\tstate",
                          "番号\t種類\t発行日\t取引年月日\t宛名\t合計\t消費税 10%\t消費税 8%\t状態"};
constexpr Message kGap{"number %1: %2 %3", "番号 %1: %2 %3"};
constexpr Message kFinding{"check: %1", "検査: %1"};
constexpr Message kVerified{"checked: %1 records, %2 copies, %3 numbers, %4 events of the chain; nothing found",
                            "検査しました: 記録 %1 件、控え %2 件、番号 %3 件、連鎖の出来事 %4 件。見つかったことはありません。"};
// Takes the same four counts in the same order as kVerified, so the code picks one of the two and
// fills either alike.
constexpr Message kVerifyFound{"checked: %1 records, %2 copies, %3 numbers, %4 events of the chain; found:",
                               "検査しました: 記録 %1 件、控え %2 件、番号 %3 件、連鎖の出来事 %4 件。見つかったこと:"};
constexpr Message kBadNumber{"--copy: not a document number: %1", "--copy: 書類の番号として読めません: %1"};
constexpr Message kNoRecord{"%1 has no record in the register of issued documents", "%1 の記録は発行済み書類にありません。"};
constexpr Message kCopyRefused{"the kept copy of %1 is not handed out: %2", "%1 の控えは渡せません: %2"};
constexpr Message kNoEInvoice{"%1 was not issued as an e-invoice: its kept copy is a PDF (write it to OUT.pdf)",
                              "%1 はデジタルインボイスとしては発行していません。控えは PDF です（出力.pdf に書き出せます）。"};
constexpr Message kCannotWriteCopy{"cannot write %1: %2", "「%1」に書けません: %2"};
constexpr Message kCannotBackup{"cannot make the copy %1: %2", "写し「%1」を作れません: %2"};
constexpr Message kBackedUp{"the register copied whole to %1", "台帳の完全な写しを「%1」に作りました。"};
constexpr Message kLastDigest{"the chain's last digest: %1 (kept elsewhere, it shows a chain rewritten later)",
                              "連鎖の最後の要約: %1（ほかの場所に控えておくと、後で連鎖が書き直されたときに分かります）"};
constexpr Message kCannotCopy{"cannot copy the register to %1: %2", "台帳を %1 に写せません: %2"};
constexpr Message kCopied{"%1 records copied to %2; set DaichoSetsuzoku to use it",
                          "%1 件を %2 に写しました。設定の DaichoSetsuzoku で使えます。"};

} // namespace

// Returns the exit status: 0 when the request was carried out, 1 when it was refused, failed,
// could not be written out, or the register's checks found something. The first request that
// applies wins, in the order copyNumber, copyTo, backup, verify, csv, list; a copyNumber given
// with backup makes no backup.
int run(int argc, char** argv, const commandline::Search& search, bool japanese)
{
    const commandline::Language language = japanese ? commandline::Language::Japanese : commandline::Language::English;
    const auto say = [language](const Message& m) { return commandline::say(language, m); };
    const auto tell = [](const QString& text) {
        // Written as UTF-8 whatever the locale, with the program's name before it.
        std::fputs((QStringLiteral("kalvena: ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    };
    // Made before any register is opened: Qt's SQL drivers are plugins and need the application
    // object.
    QCoreApplication app(argc, argv);

    DocumentRegister::Query query;
    // A key that cannot be read is told; ends the wrong way round find nothing, which is told,
    // not answered with none found.
    using Problem = DocumentRegister::KeyProblem;
    // Read before any branch, so an unreadable --from also stops a copy or a verification that
    // would not use it.
    switch (DocumentRegister::readKeys({search.from, search.to, search.min, search.max}, &query)) {
    case Problem::None:
        break;
    case Problem::BadFrom:
        // Both texts go into one arg() call, which fills the placeholders in a single pass: a "%2"
        // typed inside the key is printed as typed, not filled.
        tell(say(kBadDate).arg(QStringLiteral("--from"), search.from));
        return 1;
    case Problem::BadTo:
        tell(say(kBadDate).arg(QStringLiteral("--to"), search.to));
        return 1;
    case Problem::BadMin:
        tell(say(kBadAmount).arg(QStringLiteral("--min"), search.min));
        return 1;
    case Problem::BadMax:
        tell(say(kBadAmount).arg(QStringLiteral("--max"), search.max));
        return 1;
    case Problem::SwappedDates:
        tell(say(kSwappedDates).arg(search.from, search.to));
        return 1;
    case Problem::SwappedAmounts:
        tell(say(kSwappedAmounts).arg(search.min, search.max));
        return 1;
    }
    // Any text will do as a name, so it is taken as typed and has no error case.
    query.who = search.who;

    if (!search.copyNumber.isEmpty()) {
        // kalvena --copy NUMBER OUT: the kept copy, checked, written whole.
        const std::optional<long long> number = DocumentRegister::readYen(search.copyNumber);
        // The reader is the one for amounts, which may give 0 or less; document numbers start at
        // 1.
        if (!number || *number < 1) {
            tell(say(kBadNumber).arg(search.copyNumber));
            return 1;
        }
        DocumentRegister reg;
        if (const DocumentRegister::Opened opened = reg.open(); opened.state != DocumentRegister::Opened::State::Ok) {
            tell(say(kCannotOpen).arg(QStringLiteral("%1 (%2)").arg(reg.where(), registerProblemText(opened.problem))));
            return 1;
        }
        const std::optional<qint64> id = reg.recordOf(*number);
        if (!id) {
            tell(say(kNoRecord).arg(QString::fromStdString(Invoice::numberText(*number))));
            return 1;
        }
        // OUT.xml: the kept e-invoice, exactly as issued; any other name the PDF.
        const bool xml = QFileInfo(search.copyOut).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
        // The suffix is what follows the last dot, in any case: OUT.XML asks for the e-invoice,
        // a.xml.pdf for the PDF, and "-" has no suffix, so standard output gets the PDF.
        const std::optional<QByteArray> bytes = xml ? reg.einvoice(*id) : reg.pdf(*id);
        // Settled before the output is looked at, so a refused copy leaves an existing file of
        // that name alone.
        if (!bytes) {
            const QString name = QString::fromStdString(Invoice::numberText(*number));
            // No bytes and no problem means there is simply no e-invoice for this record; with a
            // problem set, or for a PDF, the copy was refused and the register's reason is given.
            tell(xml && !reg.problem() ? say(kNoEInvoice).arg(name) : say(kCopyRefused).arg(name, registerProblemText(reg.problem())));
            return 1;
        }
        // Never over a device, a FIFO or another user's file; "-" is standard output.
        const issuing::Output output = issuing::checkOutput(search.copyOut);
        if (!output.problem.isEmpty()) {
            tell(say(kCannotWriteCopy).arg(search.copyOut, output.problem));
            return 1;
        }
        if (output.path == QLatin1String("-"))
            return commandline::writeOut(*bytes, language) ? 0 : 1;
        if (const SafeFile::Result written = SafeFile::write(output.path, *bytes); !written.ok()) {
            tell(say(kCannotWriteCopy).arg(search.copyOut, japanese ? toolkit::fileCause(written) : written.systemText));
            return 1;
        }
        return 0;
    }

    if (!search.copyTo.isEmpty()) {
        // The SQLite register of the data folder, whatever the settings name, to the server.
        DocumentRegister from(DocumentRegister::standardFileName());
        DocumentRegister to(DocumentRegister::Postgres{search.copyTo});
        // Failures are read from the target, on which the copying is called.
        if (!to.copyFrom(from)) {
            tell(say(kCannotCopy).arg(search.copyTo, registerProblemText(to.problem())));
            return 1;
        }
        // The count comes from the target after copying, not from the source. If this line cannot
        // be written the status is 1, though the copy has been made.
        return commandline::writeOut((say(kCopied).arg(to.count()).arg(search.copyTo) + QLatin1Char('\n')).toUtf8(), language)
                   ? 0
                   : 1;
    }

    // The standard register, or a file of the user's, read only: nothing is written in it or
    // beside it (a register on a read-only medium).
    std::unique_ptr<DocumentRegister> owned =
        search.file.isEmpty() ? std::make_unique<DocumentRegister>()
                              : std::make_unique<DocumentRegister>(DocumentRegister::ReadOnly{search.file});
    DocumentRegister& reg = *owned;
    if (const DocumentRegister::Opened opened = reg.open(); opened.state != DocumentRegister::Opened::State::Ok) {
        // Only a damaged register has a copy set aside to name. This wording is for the English
        // message; the Japanese one is made by issuing::unusable.
        const QString why = opened.state == DocumentRegister::Opened::State::Damaged
                                ? QStringLiteral("%1 (damaged: %2; copied to %3)").arg(reg.where(), registerProblemText(opened.problem), opened.aside)
                                : QStringLiteral("%1 (%2)").arg(reg.where(), registerProblemText(opened.problem));
        tell(japanese ? issuing::unusable(reg, opened) : say(kCannotOpen).arg(why));
        return 1;
    }
    if (!search.backup.isEmpty()) {
        if (!reg.backup(search.backup)) {
            tell(say(kCannotBackup).arg(search.backup, registerProblemText(reg.problem())));
            return 1;
        }
        return commandline::writeOut((say(kBackedUp).arg(search.backup) + QLatin1Char('\n')).toUtf8(), language) ? 0 : 1;
    }
    if (search.verify) {
        const DocumentRegister::Verified verified = reg.verify();
        // Not ok means the check could not be carried out, which differs from a check that ran and
        // has findings.
        if (!verified.ok) {
            tell(say(kCannotSearch).arg(registerProblemText(reg.problem())));
            return 1;
        }
        QString out = say(verified.findings.isEmpty() ? kVerified : kVerifyFound)
                          .arg(verified.records)
                          .arg(verified.copies)
                          .arg(verified.numbers)
                          .arg(verified.events) +
                      QLatin1Char('\n');
        for (const QString& finding : verified.findings)
            out += finding + QLatin1Char('\n');
        if (!verified.lastDigest.isEmpty())
            out += say(kLastDigest).arg(verified.lastDigest) + QLatin1Char('\n');
        // The report is written first and the findings looked at after, so it comes out whole even
        // when the status is 1.
        return commandline::writeOut(out.toUtf8(), language) && verified.findings.isEmpty() ? 0 : 1;
    }
    // What the opening check found is told beside the list, and the status says it.
    for (const QString& finding : reg.findings())
        tell(say(kFinding).arg(finding));
    // Kept as the status of a list or CSV that is otherwise written normally, so a script notices
    // the findings without reading standard error.
    const int found = reg.findings().isEmpty() ? 0 : 1;
    const std::vector<DocumentRegister::Row> rows = reg.search(query);
    // No rows alone is a valid answer, printed as a count of 0; it is a failure only when the
    // register names a problem as well.
    if (reg.problem() && rows.empty()) {
        tell(say(kCannotSearch).arg(registerProblemText(reg.problem())));
        return 1;
    }
    // The numbers taken without a record, read before anything is written: a list that lacks
    // them for a failed query is not the register's.
    const std::vector<DocumentRegister::Gap> gaps = reg.gaps();
    if (reg.problem()) {
        tell(say(kCannotSearch).arg(registerProblemText(reg.problem())));
        return 1;
    }
    if (search.csv) {
        // Tells gapsAmong whether any key narrowed the search, since it chooses which of the
        // numbers without a record go with these rows.
        const bool all = search.from.isEmpty() && search.to.isEmpty() && search.min.isEmpty() && search.max.isEmpty() &&
                         search.who.isEmpty();
        return commandline::writeOut(DocumentRegister::csv(rows, DocumentRegister::gapsAmong(gaps, rows, all)), language)
                   ? found
                   : 1;
    }
    // An invalid date becomes an empty text, so its column stays in place.
    const auto date = [](const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); };
    QString out = say(kHeader) + QLatin1Char('\n');
    for (const DocumentRegister::Row& r : rows) {
        // A single day prints as 2026-12-01, a period as 2026-12-01〜2026-12-31; a valid dealTo is
        // what makes it a period.
        const QString deal = date(r.dealFrom) + (r.dealTo.isValid() ? QStringLiteral("〜") + date(r.dealTo) : QString());
        QString recipient = r.recipient;
        // A tab would start another column and a line break another row. Each such character
        // becomes one space, so CR LF leaves two.
        recipient.replace(QRegularExpression(QStringLiteral("[\\t\\r\\n]")), QStringLiteral(" "));
        out += QStringList{QString::number(r.number), r.kind, date(r.issued), deal, recipient, r.total, r.standardTax,
                           r.reducedTax, registerStateText(r)}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    }
    // Counts the records found; the numbers without a record listed after it are not included.
    out += say(kCount).arg(rows.size()) + QLatin1Char('\n');
    // Printed whatever keys were given, unlike in the CSV. An empty reason leaves a space at the
    // line's end, which trimmed() removes.
    for (const DocumentRegister::Gap& gap : gaps)
        out += say(kGap).arg(gap.number).arg(registerGapText(gap.state), gap.reason).trimmed() + QLatin1Char('\n');
    return commandline::writeOut(out.toUtf8(), language) ? found : 1;
}

} // namespace registerlist
