/*
 * Turns the argument list into one Outcome that says what to do and with which files and keys.
 * read() registers the program's own options and Qt's with one parser, then tests the combinations
 * in a fixed order of precedence and returns at the first that applies. Every refusal goes through
 * refuse(), which puts the help text after the problem; typed() and valueProblem() go back to the
 * raw arguments to word it. The texts are Message pairs from which say() picks by the Language
 * handed in. writeOut() stands apart from the parsing and sends finished bytes to standard output.
 */
#include "app/CommandLine.h"

#include "core/ProgramInfo.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace commandline {
namespace {

// A new option or message adds a Message, and its row in kOptionHelp.
constexpr Message kUnknownOption{"unknown option: %1", "不明なオプションです: %1"};
constexpr Message kExtraArgument{"unexpected argument: %1", "余分な引数です: %1"};
constexpr Message kTakesNoValue{"option %1 takes no value", "オプション %1 は値を取りません。"};
constexpr Message kNeedsValue{"option %1 needs a value", "オプション %1 には値が必要です。"};
constexpr Message kUnreadable{"cannot read the command line", "コマンドラインを読めません。"};
constexpr Message kPdfNeedsBill{"--pdf needs the bill's CSV file after the PDF file's name",
                                "--pdf には PDF ファイルの名前の後に明細の CSV ファイルが必要です。"};

constexpr Message kCheckAlone{"--check takes one invoice file and no other option",
                              "--check には受け取った請求書のファイルを一つだけ指定し、ほかのオプションとは使いません。"};
constexpr Message kPintNeedsBill{"--pint needs the bill's CSV file after the XML file's name",
                                 "--pint には XML ファイルの名前の後に明細の CSV ファイルが必要です。"};
constexpr Message kNeedsPint{"%1 is for --pint", "%1 は --pint と使います。"};
constexpr Message kCopyNeedsFile{"--copy needs the number and the file to write: --copy NUMBER OUT.pdf",
                                 "--copy には番号と書き出すファイルが必要です: --copy 番号 出力.pdf"};
constexpr Message kAgainNeedsPdf{"%1 is for --pdf or --pint", "%1 は --pdf か --pint と使います。"};
constexpr Message kNewOrSame{"--new and --same are two answers: give one", "--new と --same は一緒には使えません。"};
constexpr Message kSearchNeedsRegister{"%1 is for --register", "%1 は --register と使います。"};

constexpr Message kUsage{"Usage: kalvena [OPTION...]\n       kalvena --pdf OUT.pdf BILL.csv [--new | --same]\n"
                        "       kalvena [--pdf OUT.pdf] --pint OUT.xml --recipient NAME --recipient-id ID BILL.csv\n"
                        "       kalvena --copy NUMBER OUT.pdf\n"
                        "       kalvena --register [--from DATE] [--to DATE] [--min YEN] [--max YEN] [--who NAME] [--csv]\n"
                        "       kalvena --register --verify\n"
                        "       kalvena --register --backup FILE\n"
                        "       kalvena --check INVOICE.xml",
                        "使い方: kalvena [オプション]\n       kalvena --pdf 出力.pdf 明細.csv [--new | --same]\n"
                        "       kalvena [--pdf 出力.pdf] --pint 出力.xml --recipient 宛名 --recipient-id ID 明細.csv\n"
                        "       kalvena --copy 番号 出力.pdf\n"
                        "       kalvena --register [--from 日付] [--to 日付] [--min 金額] [--max 金額] [--who 宛名] [--csv]\n"
                        "       kalvena --register --verify\n"
                        "       kalvena --register --backup ファイル\n"
                        "       kalvena --check 請求書.xml"};
constexpr Message kAbout{"Starts Kalvena, the consumption-tax calculator.", "消費税の計算機 Kalvena を起動します。"};
constexpr Message kOptions{"Options:", "オプション:"};
constexpr Message kQtOptions{"Qt's standard options (-platform, -style, -reverse, -qwindowgeometry and others) work as well.",
                             "Qt の標準オプション（-platform、-style、-reverse、-qwindowgeometry など）も使えます。"};
constexpr Message kSeeManual{"See man kalvena for more.", "詳しくは man kalvena を参照してください。"};

constexpr Message kLicence{"Distributed under the MIT License, without any warranty.",
                           "MIT ライセンスのもとで、無保証で配布されています。"};

// The options --help lists, in its order: the names as typed, and what the option does.
struct OptionHelp {
    const char* names;
    Message does;
};
// Only the help text is made from these rows. For an option to be accepted, read() must register
// it, and valueProblem() finds it only through the name lists below.
constexpr OptionHelp kOptionHelp[] = {
    {"-h, --help", {"Show this help and exit.", "この説明を表示して終了します。"}},
    {"-v, --version", {"Show the version and exit.", "バージョンを表示して終了します。"}},
    {"--pdf OUT BILL", {"Write the invoice of bill BILL to the PDF file OUT and exit.",
                        "明細 BILL の請求書を PDF ファイル OUT に書いて終了します。"}},
    {"--pint OUT BILL", {"Write the invoice of bill BILL as the e-invoice OUT and exit.",
                         "明細 BILL の請求書をデジタルインボイス OUT に書いて終了します。"}},
    {"--recipient NAME", {"With --pint: the recipient's name.", "--pint で: 宛名。"}},
    {"--recipient-id ID", {"With --pint: the recipient's Peppol ID (0188:1234567890123).",
                           "--pint で: 宛先の Peppol ID（0188:1234567890123 など）。"}},
    {"--issuer-id ID", {"With --pint: the issuer's own Peppol ID.", "--pint で: 発行者の Peppol ID。"}},
    {"--new", {"With --pdf or --pint: a new number, for another sale.",
               "--pdf、--pint で: 別の取引として新しい番号の書類を作ります。"}},
    {"--same", {"With --pdf or --pint: the issued document, its number again.",
                "--pdf、--pint で: 発行済みの書類を同じ番号でもう一度書きます。"}},
    {"--copy NUMBER OUT", {"Write the kept copy of document NUMBER to the file OUT and exit.",
                           "番号 NUMBER の書類の控えをファイル OUT に書いて終了します。"}},
    {"--register", {"List the issued documents and exit.", "発行済み書類の一覧を表示して終了します。"}},
    {"--from, --to DATE", {"With --register: transactions from, up to DATE (2026-12-01).",
                           "--register で: 取引年月日がこの日付以後、以前のもの。"}},
    {"--min, --max YEN", {"With --register: a total with tax of at least, at most YEN.",
                          "--register で: 税込合計がこの金額以上、以下のもの。"}},
    {"--who NAME", {"With --register: the recipient's name contains NAME.", "--register で: 宛名にこの文字を含むもの。"}},
    {"--csv", {"With --register: the accountant's CSV instead of the list.",
               "--register で: 一覧の代わりに会計用の CSV を書きます。"}},
    {"--verify", {"With --register: check every record, copy and number.",
                  "--register で: 記録、控え、番号をすべて検査します。"}},
    {"--backup FILE", {"With --register: a whole copy of the register in the file FILE.",
                       "--register で: 台帳の完全な写しをファイル FILE に作ります。"}},
    {"--file FILE", {"With --register: read the register in FILE, writing nothing.",
                     "--register で: ファイル FILE の台帳を、何も書かずに読みます。"}},
    {"--copy-to SERVER", {"With --register: copy the register to the PostgreSQL SERVER.",
                          "--register で: 台帳を PostgreSQL の SERVER に写します。"}},
    {"--check FILE", {"Check the received e-invoice FILE (JP PINT XML) and exit.",
                      "受け取ったデジタルインボイス FILE を検算して終了します。"}},
};

// Qt's own options on Linux (those the application object takes off the command line), with
// and without a value. The X11 ones (-display, -geometry, -title...) are taken there only.
const QStringList kQtValued{"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                            "geometry",  "qwindowtitle",       "title",         "qwindowicon", "icon",
                            "session",   "style",              "stylesheet",    "display",  "name",
                            "visual",    "qmljsdebugger"};
// These are registered without a value name, so the word after one stays an argument of its own; a
// name from kQtValued takes the next word as its value.
const QStringList kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "testability"};
// valueProblem() looks names up in this list and the next one. They have to agree with what read()
// registers: an option absent from both would have its value error reported as kUnreadable.
const QStringList kOwnFlags{"h", "help", "v", "version", "register", "csv", "verify", "new", "same"};
const QStringList kOwnValued{"pdf", "pint", "recipient", "recipient-id", "issuer-id", "from", "to", "min", "max",
                             "who", "copy-to", "copy", "backup", "file", "check"};
// --pint's own options, each with a value.
const QStringList kPintKeys{"recipient", "recipient-id", "issuer-id"};
// The register's search keys, each an option with a value.
const QStringList kSearchKeys{"from", "to", "min", "max", "who", "copy-to", "backup", "file"};

// The help text is appended after arg() has run, so nothing in it is taken for a marker.
Outcome refuse(Language language, const QString& problem)
{
    return {Action::Refuse, QStringLiteral("kalvena: %1\n\n").arg(problem) + helpText(language)};
}

// The argument as the user typed it, for the option the parser names without its dashes.
QString typed(const QStringList& arguments, const QString& name)
{
    // The program's name is skipped. For the name "foo", the argument "--foo=3" is stripped to
    // "foo=3", cut at the equals sign to "foo", and returned whole, value included; a caller that
    // wants only the option cuts it again.
    for (const QString& argument : arguments.mid(1)) {
        // A word without dashes loses its first character here, which does no harm because the
        // next condition rejects it.
        const QString bare = argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
        if (argument.startsWith(QLatin1Char('-')) && bare.section(QLatin1Char('='), 0, 0) == name)
            return argument;
    }
    // With no argument matching, the name is still shown as an option, with a single dash.
    return QLatin1Char('-') + name;
}

// Why the parser stopped when no option was unknown: a value given to an option that takes
// none, or none given to one that needs it.
QString valueProblem(Language language, const QStringList& arguments)
{
    // Walks the arguments as the parser does and stops at the first value error. It must skip the
    // same words as the parser, or it would take an option's value for an option.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After a bare "--" the parser takes all that follows as plain arguments, so no option can
        // be at fault there.
        if (argument == QLatin1String("--"))
            break;
        // Plain words are passed over, and so is a lone "-", which the parser counts as an
        // argument and not as an option.
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() == 1)
            continue;
        const QString bare = argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
        const QString name = bare.section(QLatin1Char('='), 0, 0);
        const bool hasValue = bare.contains(QLatin1Char('='));
        // "--csv=1" gives the name "csv" with a value, and csv is a flag, so the message names
        // "--csv" with the value cut off.
        if (hasValue && (kOwnFlags.contains(name) || kQtFlags.contains(name)))
            return say(language, kTakesNoValue).arg(argument.section(QLatin1Char('='), 0, 0));
        // The increment comes last in the condition on purpose: it runs only for a valued option
        // written without an equals sign, and steps over the word that is its value, even one
        // starting with a dash. If it lands on the end, the option was the last word: for "kalvena
        // --from" the size is 2, and i goes from 1 to 2.
        if (!hasValue && (kQtValued.contains(name) || kOwnValued.contains(name)) && ++i == arguments.size())
            return say(language, kNeedsValue).arg(argument);
    }
    return say(language, kUnreadable);
}

// A locale name of the language ja: "ja" alone or followed by its territory, codeset or
// modifier.
bool isJapanese(const QByteArray& locale)
{
    // The size is tested before at(2), which a two-letter name does not have. "ja_JP.UTF-8" has
    // '_' there and matches; a name such as "jam" does not.
    return locale.startsWith("ja") && (locale.size() == 2 || QByteArray("_.@").contains(locale.at(2)));
}

} // namespace

QString say(Language language, const Message& message)
{
    return QString::fromUtf8(language == Language::Japanese ? message.japanese : message.english);
}

Language languageOf(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang)
{
    // The first variable that is not empty decides alone, even when it is not Japanese: LC_ALL=C
    // with LANG=ja_JP.UTF-8 gives English.
    for (const QByteArray* locale : {&lcAll, &lcMessages, &lang})
        if (!locale->isEmpty())
            return isJapanese(*locale) ? Language::Japanese : Language::English;
    return Language::English;
}

Language userLanguage()
{
    // qgetenv gives an empty array for a variable that is not set, so unset and empty variables
    // are passed over alike.
    return languageOf(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG"));
}

QString helpText(Language language)
{
    // The first column is as wide as the longest names text, so a longer row moves every
    // description. The names are counted in bytes, which equals characters as long as they are
    // ASCII.
    qsizetype width = 0;
    for (const OptionHelp& option : kOptionHelp)
        width = std::max(width, qsizetype(qstrlen(option.names)));
    QString text = say(language, kUsage) + QStringLiteral("\n\n") + say(language, kAbout) + QStringLiteral("\n\n") +
                   say(language, kOptions) + QLatin1Char('\n');
    // A negative field width pads on the right. The longest names, such as "--recipient-id ID",
    // have 17 characters, so "-h, --help" with 10 gets 7 spaces, and each description starts after
    // 2 + 17 + 2 characters.
    for (const OptionHelp& option : kOptionHelp)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(option.names), -int(width)).arg(say(language, option.does));
    return text + QLatin1Char('\n') + say(language, kQtOptions) + QLatin1Char('\n') + say(language, kSeeManual) +
           QLatin1Char('\n');
}

QString versionText(Language language)
{
    return QStringLiteral("kalvena %1\nCopyright (c) %2 The Kalvena developers\n%3\n")
        .arg(QLatin1String(program::kVersion), QLatin1String(KALVENA_COPYRIGHT_YEAR), say(language, kLicence));
}

// Each branch below returns, so a later one can count on the earlier ones not having applied.
// Moving a branch changes which option wins when several are given, and which message a wrong
// combination gets.
Outcome read(const QStringList& arguments, Language language)
{
    QCommandLineParser parser;
    // Qt's options are words after one dash (-platform), which the parser then reads as long
    // options; two dashes work as well, as they do for Qt.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help and version are plain options here: the parser only notes them, and the tests below
    // decide when they are answered.
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    // The third argument, the value's name, is what makes the parser expect a value; an option
    // made without it, such as --register, is a flag. The name itself appears in no output, since
    // the help text comes from kOptionHelp.
    const QCommandLineOption pdf(QStringLiteral("pdf"), QString(), QStringLiteral("file"));
    const QCommandLineOption listRegister(QStringLiteral("register"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption check(QStringLiteral("check"), QString(), QStringLiteral("file"));
    parser.addOption(check);
    const QCommandLineOption verify(QStringLiteral("verify"));
    parser.addOption(verify);
    const QCommandLineOption fresh(QStringLiteral("new"));
    parser.addOption(fresh);
    const QCommandLineOption same(QStringLiteral("same"));
    parser.addOption(same);
    const QCommandLineOption copy(QStringLiteral("copy"), QString(), QStringLiteral("number"));
    parser.addOption(copy);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(pdf);
    const QCommandLineOption pint(QStringLiteral("pint"), QString(), QStringLiteral("file"));
    parser.addOption(pint);
    // A key added to kPintKeys is thereby registered and covered by the two refusal loops below,
    // but its value still has to be copied into the Outcome by hand.
    for (const QString& key : kPintKeys)
        parser.addOption(QCommandLineOption(key, QString(), QStringLiteral("value")));
    parser.addOption(listRegister);
    parser.addOption(csv);
    for (const QString& key : kSearchKeys)
        parser.addOption(QCommandLineOption(key, QString(), QStringLiteral("value")));
    // Qt's options are never looked at again here. They are registered with a value so that
    // "-platform offscreen" uses up both words; as a flag it would leave "offscreen" over, to be
    // counted as a bill or refused as an extra argument.
    for (const QString& name : kQtValued)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString& name : kQtFlags)
        parser.addOption(QCommandLineOption(name));

    // parse() only reports failure, while process() would print Qt's own message and end the
    // program. That leaves the wording, the language and the exit to this program.
    if (!parser.parse(arguments)) {
        // The parser gives unknown names without dashes, so typed() finds the form the user wrote.
        // Only the first one is reported.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(language, say(language, kUnknownOption).arg(typed(arguments, unknown.first())));
        // With every name known, a failed parse comes down to a value given or left out wrongly,
        // which valueProblem() works out from the raw arguments.
        return refuse(language, valueProblem(language, arguments));
    }
    // --check FILE.xml: alone, but for --help and --version, which answer first.
    if (parser.isSet(check) && !parser.isSet(help) && !parser.isSet(version)) {
        // The file is the value of --check, so any plain argument is one too many: "--check a.xml
        // b.xml" is refused here, and so is "--check a.xml --check b.xml", which shows as two
        // values.
        if (parser.isSet(pdf) || parser.isSet(pint) || parser.isSet(listRegister) ||
            !parser.positionalArguments().isEmpty() || parser.values(check).size() > 1)
            return refuse(language, say(language, kCheckAlone));
        for (const QString& key : kSearchKeys + kPintKeys + QStringList{QStringLiteral("csv")})
            if (parser.isSet(key))
                return refuse(language, say(language, kCheckAlone));
        Outcome outcome{Action::Check, QString()};
        outcome.check = parser.value(check);
        return outcome;
    }
    // --pdf OUT.pdf BILL.csv: the one argument that is not an option, the bill. --help and
    // --version answer first, as they do alone.
    const bool writes = parser.isSet(pdf) || parser.isSet(pint);
    if (writes && parser.isSet(help))
        return {Action::Help, helpText(language)};
    if (writes && parser.isSet(version))
        return {Action::Version, versionText(language)};
    // Tested only when a document is to be written. Without --pdf or --pint, the loop further down
    // refuses either option for lacking one of them.
    if (writes && parser.isSet(fresh) && parser.isSet(same))
        return refuse(language, say(language, kNewOrSame));
    // Neither option gives Ask, which leaves the choice open instead of picking one for the user.
    const Again again = parser.isSet(fresh) ? Again::New : parser.isSet(same) ? Again::Same : Again::Ask;
    // This comes before the --pdf branch, which would otherwise drop a recipient or an ID without
    // a word.
    if (!parser.isSet(pint))
        for (const QString& key : kPintKeys)
            if (parser.isSet(key))
                return refuse(language, say(language, kNeedsPint).arg(QStringLiteral("--") + key));
    // Comes before the --pdf branch because both files may be asked for at once. "--pdf a.pdf
    // --pint b.xml bill.csv" fills pdf, pint and bill in one Outcome; with --pint alone, pdf stays
    // empty. The action is Pdf in both cases, so its user has to look at which of the two names is
    // filled.
    if (parser.isSet(pint)) {
        const QStringList bills = parser.positionalArguments();
        if (bills.isEmpty())
            return refuse(language, say(language, kPintNeedsBill));
        // The second plain argument is the first one too many: after "--pint b.xml bill.csv c.csv"
        // the message names c.csv.
        if (bills.size() > 1)
            return refuse(language, say(language, kExtraArgument).arg(bills[1]));
        Outcome outcome{Action::Pdf, QString(), parser.value(pdf), bills.first()};
        outcome.pint = parser.value(pint);
        // An option that was not given yields an empty text. No presence or form is checked here
        // for the recipient or the IDs.
        outcome.recipient = parser.value(QStringLiteral("recipient"));
        outcome.recipientId = parser.value(QStringLiteral("recipient-id"));
        outcome.issuerId = parser.value(QStringLiteral("issuer-id"));
        outcome.again = again;
        return outcome;
    }
    // Reached with --pdf alone, since the branch above has returned whenever --pint is set; pint
    // and the recipient's fields keep their empty defaults.
    if (parser.isSet(pdf)) {
        const QStringList bills = parser.positionalArguments();
        if (bills.isEmpty())
            return refuse(language, say(language, kPdfNeedsBill));
        if (bills.size() > 1)
            return refuse(language, say(language, kExtraArgument).arg(bills[1]));
        Outcome outcome{Action::Pdf, QString(), parser.value(pdf), bills.first()};
        outcome.again = again;
        return outcome;
    }
    // --copy NUMBER OUT: the one argument that is not an option, the file.
    if (parser.isSet(copy) && !parser.isSet(help) && !parser.isSet(version)) {
        // In "--copy 12 out.pdf" the parser takes 12 as the option's value and leaves out.pdf as
        // the only plain argument.
        const QStringList files = parser.positionalArguments();
        if (files.isEmpty())
            return refuse(language, say(language, kCopyNeedsFile));
        if (files.size() > 1)
            return refuse(language, say(language, kExtraArgument).arg(files[1]));
        // A copy travels as a Register action with only the number and the output file filled in;
        // other search keys on the same line are not carried over.
        Outcome outcome{Action::Register, QString()};
        outcome.search.copyNumber = parser.value(copy);
        outcome.search.copyOut = files.first();
        return outcome;
    }
    // The --pdf and --pint branches have returned by now, so --new or --same has no document to
    // apply to.
    for (const QCommandLineOption* answer : {&fresh, &same})
        if (parser.isSet(*answer))
            return refuse(language, say(language, kAgainNeedsPdf).arg(QStringLiteral("--") + answer->names().first()));
    // None of the actions left takes a plain argument, so "kalvena bill.csv" is refused with
    // bill.csv named. The branches that do take a file must stay above this test.
    if (!parser.positionalArguments().isEmpty())
        return refuse(language, say(language, kExtraArgument).arg(parser.positionalArguments().first()));
    // Help is tested before version, so it wins when both are given.
    if (parser.isSet(help))
        return {Action::Help, helpText(language)};
    if (parser.isSet(version))
        return {Action::Version, versionText(language)};
    if (parser.isSet(listRegister)) {
        // The keys are handed on as typed, with no check of dates or amounts. value() gives an
        // empty text for a key not given, and the last one when a key is repeated.
        Outcome outcome{Action::Register, QString()};
        outcome.search.from = parser.value(QStringLiteral("from"));
        outcome.search.to = parser.value(QStringLiteral("to"));
        outcome.search.min = parser.value(QStringLiteral("min"));
        outcome.search.max = parser.value(QStringLiteral("max"));
        outcome.search.who = parser.value(QStringLiteral("who"));
        outcome.search.csv = parser.isSet(csv);
        outcome.search.verify = parser.isSet(verify);
        outcome.search.backup = parser.value(QStringLiteral("backup"));
        outcome.search.file = parser.value(QStringLiteral("file"));
        outcome.search.copyTo = parser.value(QStringLiteral("copy-to"));
        return outcome;
    }
    // Without --register these keys would have no effect, so they are refused instead of the
    // program starting as if they had not been typed. typed() returns "--from=2026-12-01" whole,
    // and the cut at the equals sign leaves "--from" for the message.
    for (const QString& key : kSearchKeys + QStringList{QStringLiteral("csv"), QStringLiteral("verify")})
        if (parser.isSet(key))
            return refuse(language, say(language, kSearchNeedsRegister).arg(typed(arguments, key).section(QLatin1Char('='), 0, 0)));
    return {Action::Run, QString()};
}

// Calls write() directly, so each result is known at once, where stdio could hold bytes back and
// fail only at a later flush. Empty input skips the loop and succeeds.
bool writeOut(const QByteArray& bytes, Language language)
{
    std::fflush(stdout); // whatever stdio holds goes first
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A result of 0 sets no errno. Clearing it first keeps an old error from being named as
        // the cause.
        errno = 0;
        const ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        // A signal came before any byte was written, so nothing has moved and the same write is
        // tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure as well, since retrying a write that makes no progress could loop
        // forever. With no errno to go by, it is reported as EIO.
        if (written <= 0) {
            const int error = errno != 0 ? errno : EIO;
            // The Japanese wording below covers a full disk, an exceeded quota (told as a lack of
            // space too) and an I/O error; any other cause keeps strerror's text.
            QString cause = QString::fromLocal8Bit(std::strerror(error));
            if (language == Language::Japanese && (error == ENOSPC || error == EDQUOT))
                cause = QStringLiteral("空き容量が足りません");
            else if (language == Language::Japanese && error == EIO)
                cause = QStringLiteral("入出力エラーです");
            constexpr Message kCannotWrite{"kalvena: cannot write to standard output: %1\n",
                                           "kalvena: 標準出力に書けません: %1\n"};
            std::fputs(say(language, kCannotWrite).arg(cause).toUtf8().constData(), stderr);
            return false;
        }
        // write() may take only part of the bytes: with 10 left and 4 written, the next turn
        // starts 4 bytes further on with 6 left.
        data += written;
        left -= written;
    }
    return true;
}

} // namespace commandline
