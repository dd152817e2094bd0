// The program's start before and around its windows: the command line, the choice of the window
// platform, and Qt's own texts in Japanese in the real main window.
#include "app/CommandLine.h"
#include "forms/Program.h"
#include "tests/FormTest.h"
#include "toolkit/Platform.h"
#include "toolkit/Translations.h"

#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QProcess>
#include <QSettings>

#include <optional>

#include <csignal>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using commandline::Action;
using commandline::Language;

// QTest keeps the values of a data column through Qt's meta-type system, and the tables below have
// columns of these two enums. The macro specialises a Qt template, so it has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(commandline::Action)
Q_DECLARE_METATYPE(commandline::Language)

namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class Environment {
public:
    // A null value unsets the variable, while an empty but non-null one, such as QByteArray(""),
    // sets it to the empty string. The language rows depend on that difference.
    void set(const char* name, const QByteArray& value)
    {
        // The old value has to be recorded before the change, or the destructor would put back the
        // test's own value.
        remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Runs when the test function returns, which includes the early return of a failed QCOMPARE or
    // QVERIFY, so one failing row does not change the environment of the next.
    ~Environment()
    {
        // A saved nullopt means that the variable did not exist before, so it is unset again and
        // not left behind as an empty one.
        for (const auto& [name, value] : m_saved)
            value ? qputenv(name.constData(), *value) : qunsetenv(name.constData());
    }

private:
    // Keeps just the first value seen for a name. If a test sets LANG twice, the second call finds
    // the entry and returns, and the destructor still restores the value from before the test.
    void remember(const char* name)
    {
        // The saved name is a QByteArray, so comparing it with the C string compares characters,
        // not pointers.
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        // qgetenv gives an empty result both for an unset variable and for an empty one, so the
        // set state is asked for separately and kept as a nullopt or a value.
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    // Names are stored as QByteArray copies, so an entry does not depend on how long the caller's
    // string lives.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A listening Unix socket at a path, or at an abstract name after '@'.
class Listener {
public:
    // Returns true once clients can connect. No code accepts the connections: for a Unix stream
    // socket the kernel completes a connect as soon as it is queued, which is enough for a probe
    // that just asks whether a server answers.
    bool listen(const QByteArray& path)
    {
        // The zeroed structure also supplies the terminating zero of an ordinary path, because the
        // memcpy below copies the characters without one.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        if (path.startsWith('@'))
            address.sun_path[0] = '\0';
        // The length ends exactly after the name, because in an abstract name trailing zero bytes
        // count as part of it. For "@/tmp/.X11-unix/X5998" that is the offset of sun_path plus 21;
        // passing the size of the whole structure would bind a different name, which a client
        // looking for the X server would not find.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()));
        // SOCK_CLOEXEC keeps the descriptor out of programs started from here, which could
        // otherwise hold the socket open after this object has closed it.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The steps stop at the first failure. The descriptor is already in m_fd by then, so the
        // destructor closes it even when bind or listen fails.
        return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(m_fd, 1) == 0;
    }
    // Closing the descriptor frees an abstract name at once, so the next data row can bind the
    // same display number again. A socket at a path leaves its file behind, which goes with the
    // temporary folder that holds it.
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    // -1 stands for no socket, so a Listener whose listen was not called has nothing to close.
    int m_fd = -1;
};

// This environment with the settings and the data folder in `home`.
QProcessEnvironment withSettingsIn(const QTemporaryDir& home)
{
    // Starts from the full environment of the test, so that the library paths and the like still
    // reach the child, and replaces just the two folders. QSettings derives the place of its user
    // files from XDG_CONFIG_HOME, which keeps the user's own settings out of the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    return environment;
}

// The program started as the desktop starts it, on the offscreen platform with its settings in
// `home`, once its main window has loaded: the rounding's click rule stores it while the window
// loads.
bool startedAndLoaded(QProcess& program, const QTemporaryDir& home)
{
    QProcessEnvironment environment = withSettingsIn(home);
    // The insert replaces a platform inherited from the test's environment. With the offscreen
    // platform the child needs no display server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KALVENA_PROGRAM), QStringList{});
    if (!program.waitForStarted())
        return false;
    const QString file = home.path() + QStringLiteral("/Morvel/Morvel.conf");
    // Polls for up to ten seconds and returns false if the key has not appeared by then. Each poll
    // builds a new QSettings, so that it looks at the file again and sees what the other process
    // has written in the meantime.
    return QTest::qWaitFor(
        [&] { return QSettings(file, QSettings::IniFormat).value(QStringLiteral("Setting/Keisan")).isValid(); }, 10000);
}

} // namespace

// QTest runs the slots in the order of their declaration, and a slot with a partner named _data
// once for each row of its table. The tests up to qtTextsInJapanese call the code inside this
// process; the last three start the built program, KALVENA_PROGRAM, as a child and judge it by its
// files, its memory map, its output and its exit code.
class TestStartup : public FormTest {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void texts_data();
    void texts();
    void language_data();
    void language();
    void platform_data();
    void platform();
    void qtTextsInJapanese();
    void sessionEndSavesThePlace_data();
    void sessionEndSavesThePlace();
    void documentsWaitForTheirFirstUse();
    void documentsModuleFromTheProgramsFolder();
};

void TestStartup::commandLine_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    // What this column holds depends on the action: the exact text for Run, Help and Refuse, the
    // beginning of the text for Version, and for Pdf, Register and Check the parsed values, joined
    // with '|' where there are several.
    QTest::addColumn<QString>("says");

    const Language ja = Language::Japanese;
    const Language en = Language::English;
    // The usage is taken from helpText itself, so these rows check that it is given at the right
    // moment and in the right language. Its wording is checked in texts().
    const QString usage = commandline::helpText(ja);
    const QString usageEn = commandline::helpText(en);
    // Just the first line of the version text. commandLine() compares it as a prefix, and texts()
    // checks the lines after it.
    const QString version = QStringLiteral("kalvena %1\n").arg(QLatin1String(program::kVersion));
    QTest::newRow("nothing") << ja << QStringList{} << Action::Run << QString();
    QTest::newRow("--help") << ja << QStringList{"--help"} << Action::Help << usage;
    QTest::newRow("-h") << ja << QStringList{"-h"} << Action::Help << usage;
    QTest::newRow("--help in English") << en << QStringList{"--help"} << Action::Help << usageEn;
    QTest::newRow("--version") << ja << QStringList{"--version"} << Action::Version << version;
    QTest::newRow("-v") << ja << QStringList{"-v"} << Action::Version << version;
    QTest::newRow("--version in English") << en << QStringList{"--version"} << Action::Version << version;
    // The parser has to know that -platform takes a value: "xcb" is consumed by it, and --help
    // after it is still seen as an option.
    QTest::newRow("help among Qt options") << ja << QStringList{"-platform", "xcb", "--help"} << Action::Help << usage;

    // Qt's options, with one dash or two, their values apart or after "=".
    QTest::newRow("-platform") << ja << QStringList{"-platform", "offscreen"} << Action::Run << QString();
    QTest::newRow("--platform") << ja << QStringList{"--platform", "offscreen"} << Action::Run << QString();
    QTest::newRow("-style=") << ja << QStringList{"-style=Fusion"} << Action::Run << QString();
    QTest::newRow("--style") << en << QStringList{"--style", "Fusion"} << Action::Run << QString();
    QTest::newRow("-reverse") << ja << QStringList{"-reverse"} << Action::Run << QString();
    QTest::newRow("-qwindowgeometry") << ja << QStringList{"-qwindowgeometry", "300x200+10+10"} << Action::Run
                                      << QString();
    // Each of these options takes the argument after it. If the parser did not know one of them,
    // its value, such as ":0" or "t", would be left over and be refused like the file in the row
    // "a file".
    QTest::newRow("X11 ones") << ja << QStringList{"-display", ":0", "-geometry", "+0+0", "-name", "k", "-title", "t"}
                              << Action::Run << QString();
    // A session manager restarts a program with -session and an identifier, so refusing the option
    // would keep the program from being restored at login.
    QTest::newRow("session manager's") << ja << QStringList{"-session", "10d2a5e"} << Action::Run << QString();
    QTest::newRow("-qmljsdebugger=") << ja << QStringList{"-qmljsdebugger=port:1234"} << Action::Run << QString();
    // The argument after -qwindowtitle is its value whatever it looks like, so "-v" is a window
    // title here and the result is Run, not Version.
    QTest::newRow("a value that looks like an option") << ja << QStringList{"-qwindowtitle", "-v"} << Action::Run
                                                       << QString();

    // Every refusal in both languages, the usage after it.
    QTest::newRow("unknown long") << ja << QStringList{"--frobnicate"} << Action::Refuse
                                  << QStringLiteral("kalvena: 不明なオプションです: --frobnicate\n\n") + usage;
    QTest::newRow("unknown long in English") << en << QStringList{"--frobnicate"} << Action::Refuse
                                             << QStringLiteral("kalvena: unknown option: --frobnicate\n\n") + usageEn;
    QTest::newRow("unknown short") << ja << QStringList{"-x"} << Action::Refuse
                                   << QStringLiteral("kalvena: 不明なオプションです: -x\n\n") + usage;
    // The refusal repeats the argument as it was typed, with "=8" included, and not just the
    // option's name.
    QTest::newRow("unknown with value") << ja << QStringList{"--rate=8"} << Action::Refuse
                                        << QStringLiteral("kalvena: 不明なオプションです: --rate=8\n\n") + usage;
    QTest::newRow("a file") << ja << QStringList{"prices.txt"} << Action::Refuse
                            << QStringLiteral("kalvena: 余分な引数です: prices.txt\n\n") + usage;
    QTest::newRow("a file in English") << en << QStringList{"prices.txt"} << Action::Refuse
                                       << QStringLiteral("kalvena: unexpected argument: prices.txt\n\n") + usageEn;
    // Here the option is the last argument, so there is nothing left to serve as its value.
    QTest::newRow("value missing") << ja << QStringList{"-platform"} << Action::Refuse
                                   << QStringLiteral("kalvena: オプション -platform には値が必要です。\n\n") + usage;
    QTest::newRow("value missing in English")
        << en << QStringList{"-platform"} << Action::Refuse
        << QStringLiteral("kalvena: option -platform needs a value\n\n") + usageEn;
    QTest::newRow("value to a flag") << ja << QStringList{"--help=yes"} << Action::Refuse
                                     << QStringLiteral("kalvena: オプション --help は値を取りません。\n\n") + usage;
    QTest::newRow("value to a flag in English") << en << QStringList{"--help=yes"} << Action::Refuse
                                                << QStringLiteral("kalvena: option --help takes no value\n\n") + usageEn;

    // --pdf OUT.pdf BILL.csv: the PDF file and the bill ("pdf|bill").
    QTest::newRow("--pdf") << ja << QStringList{"--pdf", "out.pdf", "bill.csv"} << Action::Pdf << "out.pdf|bill.csv";
    // The bill is a positional argument and may stand before the option. QTest turns the plain
    // literal on the next line into a QString as UTF-8, which is why Japanese names can be written
    // without QStringLiteral.
    QTest::newRow("--pdf=, bill first") << en << QStringList{"明細.csv", "--pdf=請求書.pdf"} << Action::Pdf
                                        << "請求書.pdf|明細.csv";
    QTest::newRow("--pdf among Qt options") << ja << QStringList{"-platform", "offscreen", "--pdf", "o.pdf", "b.csv"}
                                            << Action::Pdf << "o.pdf|b.csv";
    // "out.pdf" is used up as the option's value, so no argument remains for the bill. The message
    // differs from that of a bare --pdf, where the value itself is missing.
    QTest::newRow("--pdf without a bill") << ja << QStringList{"--pdf", "out.pdf"} << Action::Refuse
                                          << QStringLiteral("kalvena: --pdf には PDF ファイルの名前の後に明細の CSV ファイルが必要です。\n\n") + usage;
    QTest::newRow("--pdf without a bill in English")
        << en << QStringList{"--pdf", "out.pdf"} << Action::Refuse
        << QStringLiteral("kalvena: --pdf needs the bill's CSV file after the PDF file's name\n\n") + usageEn;
    QTest::newRow("--pdf without anything") << ja << QStringList{"--pdf"} << Action::Refuse
                                            << QStringLiteral("kalvena: オプション --pdf には値が必要です。\n\n") + usage;
    // The first positional argument, "a.csv", becomes the bill, and the refusal names the second
    // one, "b.csv".
    QTest::newRow("--pdf with two bills") << en << QStringList{"--pdf", "o.pdf", "a.csv", "b.csv"} << Action::Refuse
                                          << QStringLiteral("kalvena: unexpected argument: b.csv\n\n") + usageEn;
    // --pint OUT.xml BILL.csv, with --pdf both ("pdf|bill|pint|recipient|recipient-id|issuer-id").
    QTest::newRow("--pint") << ja
                            << QStringList{"--pint", "o.xml", "--recipient", "山田商店", "--recipient-id", "0188:3210987654321",
                                           "b.csv"}
                            << Action::Pdf << "|b.csv|o.xml|山田商店|0188:3210987654321|";
    // The recipient and its ID are not given, so their two places stay empty: after "o.xml" come
    // three bars in a row and then the issuer's ID. The parser takes this without a recipient.
    QTest::newRow("--pdf and --pint") << en
                                      << QStringList{"--pdf", "o.pdf", "--pint=o.xml", "--issuer-id", "0188:1234567890123",
                                                     "b.csv"}
                                      << Action::Pdf << "o.pdf|b.csv|o.xml|||0188:1234567890123";
    QTest::newRow("--pint without a bill") << ja << QStringList{"--pint", "o.xml"} << Action::Refuse
                                           << QStringLiteral("kalvena: --pint には XML ファイルの名前の後に明細の CSV ファイルが必要です。\n\n") + usage;
    // --pdf and a bill are present, so the command would be complete without --recipient-id. The
    // refusal is for that option alone, as it has no meaning without --pint.
    QTest::newRow("--recipient-id without --pint") << en << QStringList{"--pdf", "o.pdf", "--recipient-id", "0188:1", "b.csv"}
                                                   << Action::Refuse
                                                   << QStringLiteral("kalvena: --recipient-id is for --pint\n\n") + usageEn;
    // --register and its search keys ("from|to|min|max|who|csv"), as typed: RegisterList reads them.
    QTest::newRow("--register") << ja << QStringList{"--register"} << Action::Register << "|||||0|";
    // The amounts keep their comma and yen sign and the name its half-width kana, which shows that
    // nothing is converted at this stage. The 1 is the flag for --csv, and the empty place after
    // the last bar is the target of --copy-to.
    QTest::newRow("--register with every key")
        << en << QStringList{"--register", "--from", "2026-12-01", "--to=2026/12/31", "--min", "1,000", "--max", "¥5000",
                             "--who", "ｶﾙﾍﾞﾅ", "--csv"}
        << Action::Register << "2026-12-01|2026/12/31|1,000|¥5000|ｶﾙﾍﾞﾅ|1|";
    // The server description is one argument although it contains a space, and it has to arrive
    // whole in the seventh place.
    QTest::newRow("--register --copy-to") << ja << QStringList{"--register", "--copy-to", "host=db dbname=kalvena"}
                                          << Action::Register << "|||||0|host=db dbname=kalvena";
    QTest::newRow("a search key without --register") << ja << QStringList{"--who", "かるべな"} << Action::Refuse
                                                     << QStringLiteral("kalvena: --who は --register と使います。\n\n") + usage;
    QTest::newRow("--csv without --register in English") << en << QStringList{"--csv"} << Action::Refuse
                                                         << QStringLiteral("kalvena: --csv is for --register\n\n") + usageEn;
    // --register takes no positional argument, so the file is reported as left over and not taken
    // for a bill.
    QTest::newRow("--register with an argument") << ja << QStringList{"--register", "x.csv"} << Action::Refuse
                                                 << QStringLiteral("kalvena: 余分な引数です: x.csv\n\n") + usage;
    QTest::newRow("--from without its date") << ja << QStringList{"--register", "--from"} << Action::Refuse
                                             << QStringLiteral("kalvena: オプション --from には値が必要です。\n\n") + usage;
    // --check FILE.xml: the file, alone.
    QTest::newRow("--check") << ja << QStringList{"--check", "請求書.xml"} << Action::Check << "請求書.xml";
    // Qt's own options are allowed beside --check. The rule that it stands alone concerns the
    // program's options and further files.
    QTest::newRow("--check=") << en << QStringList{"-platform", "offscreen", "--check=in.xml"} << Action::Check << "in.xml";
    // The first file is the option's value and the second is positional. The message is the one of
    // --check, not the general one about an unexpected argument, so that the user learns the rule.
    QTest::newRow("--check with another file") << ja << QStringList{"--check", "a.xml", "b.xml"} << Action::Refuse
        << QStringLiteral("kalvena: --check には受け取った請求書のファイルを一つだけ指定し、ほかのオプションとは使いません。\n\n") + usage;
    // A complete and otherwise valid --pdf command does not rescue the line: the two jobs are
    // refused together, and neither of them takes precedence.
    QTest::newRow("--check with --pdf in English") << en << QStringList{"--check", "a.xml", "--pdf", "o.pdf", "b.csv"}
        << Action::Refuse << QStringLiteral("kalvena: --check takes one invoice file and no other option\n\n") + usageEn;
    QTest::newRow("--check with --pint") << ja << QStringList{"--check", "a.xml", "--pint", "o.xml", "b.csv"}
        << Action::Refuse
        << QStringLiteral("kalvena: --check には受け取った請求書のファイルを一つだけ指定し、ほかのオプションとは使いません。\n\n") + usage;
    QTest::newRow("--check without its file") << ja << QStringList{"--check"} << Action::Refuse
                                              << QStringLiteral("kalvena: オプション --check には値が必要です。\n\n") + usage;
    // --check accepts no other option of the program, yet --help beside it is answered and not
    // refused. Help is therefore decided before the combinations are judged.
    QTest::newRow("--help wins over --check") << ja << QStringList{"--check", "a.xml", "--help"} << Action::Help << usage;
    QTest::newRow("--help wins over --pdf") << ja << QStringList{"--pdf", "o.pdf", "a.csv", "--help"} << Action::Help
                                            << usage;
}

void TestStartup::commandLine()
{
    QFETCH(Language, language);
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, says);
    // read expects the program's name in the first place, as in argv, so it is put in front of the
    // row's arguments.
    const commandline::Outcome outcome = commandline::read(QStringList{"kalvena"} + arguments, language);
    // The action is compared first because it decides how "says" is to be read. When it differs
    // the test returns here, before a text is compared with joined values.
    QCOMPARE(outcome.action, action);
    // Pdf is the action for --pdf and for --pint alike. Without a PINT file just two places are
    // compared, so "out.pdf|bill.csv" is enough for a row; with one, six places are joined and the
    // values that were not given show as empty ones.
    if (action == Action::Pdf && outcome.pint.isEmpty())
        QCOMPARE(outcome.pdf + QLatin1Char('|') + outcome.bill, says);
    else if (action == Action::Pdf)
        QCOMPARE(QStringList({outcome.pdf, outcome.bill, outcome.pint, outcome.recipient, outcome.recipientId, outcome.issuerId})
                     .join(QLatin1Char('|')),
                 says);
    else if (action == Action::Register)
        QCOMPARE(QStringList({outcome.search.from, outcome.search.to, outcome.search.min, outcome.search.max,
                              outcome.search.who, QString::number(outcome.search.csv), outcome.search.copyTo})
                     .join(QLatin1Char('|')),
                 says);
    else if (action == Action::Check)
        QCOMPARE(outcome.check, says);
    else if (action == Action::Version)
        QVERIFY2(outcome.text.startsWith(says), qPrintable(outcome.text));
    else
        QCOMPARE(outcome.text, says);
}

// The texts themselves: each language throughout, the options in one column, the version's
// lines.
void TestStartup::texts_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("licence");

    // The help is written out in full here and not built from helpText, so a change to an option's
    // line or to the column where the explanations start has to be made in this table too, in both
    // languages.
    QTest::newRow("Japanese") << Language::Japanese
                              << QStringLiteral("使い方: kalvena [オプション]\n"
                                                "       kalvena --pdf 出力.pdf 明細.csv [--new | --same]\n"
                                                "       kalvena [--pdf 出力.pdf] --pint 出力.xml --recipient 宛名 "
                                                "--recipient-id ID 明細.csv\n"
                                                "       kalvena --copy 番号 出力.pdf\n"
                                                "       kalvena --register [--from 日付] [--to 日付] [--min 金額] "
                                                "[--max 金額] [--who 宛名] [--csv]\n"
                                                "       kalvena --register --verify\n"
                                                "       kalvena --register --backup ファイル\n"
                                                "       kalvena --check 請求書.xml\n"
                                                "\n"
                                                "消費税の計算機 Kalvena を起動します。\n"
                                                "\n"
                                                "オプション:\n"
                                                "  -h, --help         この説明を表示して終了します。\n"
                                                "  -v, --version      バージョンを表示して終了します。\n"
                                                "  --pdf OUT BILL     明細 BILL の請求書を PDF ファイル OUT に書いて終了します。\n"
                                                "  --pint OUT BILL    明細 BILL の請求書をデジタルインボイス OUT に書いて終了します。\n"
                                                "  --recipient NAME   --pint で: 宛名。\n"
                                                "  --recipient-id ID  --pint で: 宛先の Peppol ID（0188:1234567890123 など）。\n"
                                                "  --issuer-id ID     --pint で: 発行者の Peppol ID。\n"
                                                "  --new              --pdf、--pint で: 別の取引として新しい番号の書類を作ります。\n"
                                                "  --same             --pdf、--pint で: 発行済みの書類を同じ番号でもう一度書きます。\n"
                                                "  --copy NUMBER OUT  番号 NUMBER の書類の控えをファイル OUT に書いて終了します。\n"
                                                "  --register         発行済み書類の一覧を表示して終了します。\n"
                                                "  --from, --to DATE  --register で: 取引年月日がこの日付以後、以前のもの。\n"
                                                "  --min, --max YEN   --register で: 税込合計がこの金額以上、以下のもの。\n"
                                                "  --who NAME         --register で: 宛名にこの文字を含むもの。\n"
                                                "  --csv              --register で: 一覧の代わりに会計用の CSV を書きます。\n"
                                                "  --verify           --register で: 記録、控え、番号をすべて検査します。\n"
                                                "  --backup FILE      --register で: 台帳の完全な写しをファイル FILE に作ります。\n"
                                                "  --file FILE        --register で: ファイル FILE の台帳を、何も書かずに読みます。\n"
                                                "  --copy-to SERVER   --register で: 台帳を PostgreSQL の SERVER に写します。\n"
                                                "  --check FILE       受け取ったデジタルインボイス FILE を検算して終了します。\n"
                                                "\n"
                                                "Qt の標準オプション（-platform、-style、-reverse、-qwindowgeometry など）も使えます。\n"
                                                "詳しくは man kalvena を参照してください。\n")
                              << QStringLiteral("MIT ライセンスのもとで、無保証で配布されています。");
    // The options come in the same order as in the Japanese row, so the two texts can be compared
    // line by line when one is added.
    QTest::newRow("English") << Language::English
                             << QStringLiteral("Usage: kalvena [OPTION...]\n"
                                               "       kalvena --pdf OUT.pdf BILL.csv [--new | --same]\n"
                                               "       kalvena [--pdf OUT.pdf] --pint OUT.xml --recipient NAME "
                                               "--recipient-id ID BILL.csv\n"
                                               "       kalvena --copy NUMBER OUT.pdf\n"
                                               "       kalvena --register [--from DATE] [--to DATE] [--min YEN] [--max YEN] "
                                               "[--who NAME] [--csv]\n"
                                               "       kalvena --register --verify\n"
                                               "       kalvena --register --backup FILE\n"
                                               "       kalvena --check INVOICE.xml\n"
                                               "\n"
                                               "Starts Kalvena, the consumption-tax calculator.\n"
                                               "\n"
                                               "Options:\n"
                                               "  -h, --help         Show this help and exit.\n"
                                               "  -v, --version      Show the version and exit.\n"
                                               "  --pdf OUT BILL     Write the invoice of bill BILL to the PDF file OUT and exit.\n"
                                               "  --pint OUT BILL    Write the invoice of bill BILL as the e-invoice OUT and exit.\n"
                                               "  --recipient NAME   With --pint: the recipient's name.\n"
                                               "  --recipient-id ID  With --pint: the recipient's Peppol ID (0188:1234567890123).\n"
                                               "  --issuer-id ID     With --pint: the issuer's own Peppol ID.\n"
                                               "  --new              With --pdf or --pint: a new number, for another sale.\n"
                                               "  --same             With --pdf or --pint: the issued document, its number again.\n"
                                               "  --copy NUMBER OUT  Write the kept copy of document NUMBER to the file OUT and exit.\n"
                                               "  --register         List the issued documents and exit.\n"
                                               "  --from, --to DATE  With --register: transactions from, up to DATE (2026-12-01).\n"
                                               "  --min, --max YEN   With --register: a total with tax of at least, at most YEN.\n"
                                               "  --who NAME         With --register: the recipient's name contains NAME.\n"
                                               "  --csv              With --register: the accountant's CSV instead of the list.\n"
                                               "  --verify           With --register: check every record, copy and number.\n"
                                               "  --backup FILE      With --register: a whole copy of the register in the file FILE.\n"
                                               "  --file FILE        With --register: read the register in FILE, writing nothing.\n"
                                               "  --copy-to SERVER   With --register: copy the register to the PostgreSQL SERVER.\n"
                                               "  --check FILE       Check the received e-invoice FILE (JP PINT XML) and exit.\n"
                                               "\n"
                                               "Qt's standard options (-platform, -style, -reverse, -qwindowgeometry and "
                                               "others) work as well.\n"
                                               "See man kalvena for more.\n")
                             << QStringLiteral("Distributed under the MIT License, without any warranty.");
}

void TestStartup::texts()
{
    QFETCH(Language, language);
    QFETCH(QString, help);
    QFETCH(QString, licence);
    QCOMPARE(commandline::helpText(language), help);
    const QStringList lines = commandline::versionText(language).split(QLatin1Char('\n'));
    QCOMPARE(lines, (QStringList{QStringLiteral("kalvena ") + QLatin1String(program::kVersion),
                                 QStringLiteral("Copyright (c) 2026 The Kalvena developers"), licence, QString()}));
}

void TestStartup::language_data()
{
    // In these columns a null QByteArray() stands for an unset variable and QByteArray("") for one
    // that is set but empty.
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<Language>("language");

    const Language ja = Language::Japanese;
    const Language en = Language::English;
    // English is the fallback, for an empty environment as well as for "C" and for languages other
    // than Japanese.
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << en;
    QTest::newRow("LANG ja_JP.UTF-8") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << ja;
    QTest::newRow("LANG ja") << QByteArray() << QByteArray() << QByteArray("ja") << ja;
    // The character set after the dot and the modifier after '@' play no part in the choice: "ja",
    // "ja_JP.eucJP" and "ja@x" all give Japanese.
    QTest::newRow("LANG ja_JP.eucJP") << QByteArray() << QByteArray() << QByteArray("ja_JP.eucJP") << ja;
    QTest::newRow("LANG ja@modifier") << QByteArray() << QByteArray() << QByteArray("ja@x") << ja;
    QTest::newRow("LANG C") << QByteArray() << QByteArray() << QByteArray("C") << en;
    QTest::newRow("LANG C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << en;
    QTest::newRow("LANG en_US.UTF-8") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << en;
    QTest::newRow("LANG de_DE") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << en;
    // "jam" is a language code of its own. Testing whether the value starts with "ja" would take
    // it for Japanese, so the code has to end right after those two letters.
    QTest::newRow("a language that starts with ja") << QByteArray() << QByteArray() << QByteArray("jam_JM") << en;
    QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray("ja_JP.UTF-8") << QByteArray("C") << ja;
    // The first variable with a value decides, even if that value is "C". The search does not go
    // on to LANG just because LC_MESSAGES names no language.
    QTest::newRow("LC_MESSAGES C over LANG ja") << QByteArray() << QByteArray("C") << QByteArray("ja_JP.UTF-8") << en;
    QTest::newRow("LC_ALL over both") << QByteArray("C") << QByteArray("ja_JP.UTF-8") << QByteArray("ja_JP.UTF-8") << en;
    QTest::newRow("LC_ALL ja") << QByteArray("ja_JP.UTF-8") << QByteArray("en_GB") << QByteArray("C") << ja;
    // An empty variable is skipped like an unset one, so LANG decides here. This is how the locale
    // functions of the C library treat it too.
    QTest::newRow("empty LC_ALL is unset") << QByteArray("") << QByteArray() << QByteArray("ja_JP.UTF-8") << ja;
    QTest::newRow("empty LC_MESSAGES is unset") << QByteArray() << QByteArray("") << QByteArray("ja_JP.UTF-8") << ja;
}

void TestStartup::language()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(Language, language);
    // The rule is checked twice: first as a plain function of the three values, then through the
    // process environment, which shows that userLanguage reads the right variables in the right
    // order.
    QCOMPARE(commandline::languageOf(lcAll, lcMessages, lang), language);
    // Its destructor puts the three variables back when the row ends, so the language of the test
    // process itself does not drift from row to row.
    Environment environment;
    environment.set("LC_ALL", lcAll);
    environment.set("LC_MESSAGES", lcMessages);
    environment.set("LANG", lang);
    QCOMPARE(commandline::userLanguage(), language);
}

void TestStartup::platform_data()
{
    QTest::addColumn<QByteArray>("chosen"); // QT_QPA_PLATFORM before, null for unset
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("xListens");       // an X server's socket answers at that display
    QTest::addColumn<bool>("waylandListens"); // a compositor's socket answers at WAYLAND_DISPLAY
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM after, null for unset

    // Null, so as "chosen" or "display" it unsets the variable, and as the expected platform it
    // means that the variable must still be unset afterwards.
    const QByteArray none;
    const QByteArray local(":5998"); // a display number no server here uses
    // Qt tries the platforms of such a list from left to right, so X11 is preferred and Wayland is
    // the fallback.
    QTest::newRow("X11 session") << none << local << true << false << QStringList{} << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session with Xwayland") << none << local << true << true << QStringList{}
                                                   << QByteArray("xcb;wayland");
    // The one case that yields Wayland alone: DISPLAY names a local display, nothing answers
    // there, and a compositor does answer.
    QTest::newRow("stale DISPLAY beside a Wayland session") << none << local << false << true << QStringList{}
                                                            << QByteArray("wayland");
    // A dead DISPLAY is not enough to drop X11. With no compositor to turn to, the usual list
    // stays.
    QTest::newRow("stale DISPLAY, no Wayland either") << none << local << false << false << QStringList{}
                                                      << QByteArray("xcb;wayland");
    // A host name before the colon means that the display is reached over the network. It is taken
    // at its word, so X11 stays first although no server listens and a compositor does.
    QTest::newRow("remote display, not probed") << none << QByteArray("localhost:5998") << false << true
                                                << QStringList{} << QByteArray("xcb;wayland");
    // Without DISPLAY the variable is left alone, and the choice remains with Qt.
    QTest::newRow("Wayland session, no X server") << none << none << false << true << QStringList{} << none;
    QTest::newRow("no display at all") << none << none << false << false << QStringList{} << none;
    // Except for the preset variable this is the stale case from above, which would give
    // "wayland". The user's own value has to survive it.
    QTest::newRow("the user's platform") << QByteArray("xcb") << local << false << true << QStringList{}
                                         << QByteArray("xcb");
    // Again the stale case, but with the platform named on the command line. The variable is then
    // not set at all, as the option already decides.
    QTest::newRow("-platform") << none << local << false << true << QStringList{"-platform", "xcb"} << none;
    QTest::newRow("--platform") << none << local << true << false << QStringList{"--platform", "offscreen"} << none;
}

void TestStartup::platform()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, display);
    QFETCH(bool, xListens);
    QFETCH(bool, waylandListens);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, platform);
    // Real sockets: the compositor's in a runtime folder of this test, the X server's abstract
    // one as X servers listen.
    QTemporaryDir runtime;
    // Declared after the folder and before the environment, so at the end the variables are
    // restored first, then the sockets are closed, and the folder is removed last.
    Listener compositor, server;
    if (waylandListens)
        QVERIFY(compositor.listen(runtime.path().toUtf8() + "/wayland-test"));
    // The number after the last colon becomes part of the socket's name: ":5998" gives
    // "@/tmp/.X11-unix/X5998".
    if (xListens)
        QVERIFY(server.listen("@/tmp/.X11-unix/X" + display.mid(display.lastIndexOf(':') + 1)));
    Environment environment;
    environment.set("QT_QPA_PLATFORM", chosen);
    environment.set("DISPLAY", display);
    // The folder and the name below are set in every row, even when no compositor listens. A
    // missing compositor therefore shows by a socket that does not answer, not by an unset
    // variable, and the compositor of the session running the tests is out of reach.
    environment.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    environment.set("WAYLAND_DISPLAY", "wayland-test");

    // This list owns the characters that argv points to, so it has to live until choosePlatform
    // has returned. The pointers are taken in a second loop, when the list is complete, and data()
    // provides the writable buffers that a char* argument calls for.
    QList<QByteArray> bytes{"kalvena"};
    for (const QString& argument : arguments)
        bytes.append(argument.toUtf8());
    QList<char*> argv;
    for (QByteArray& b : bytes)
        argv.append(b.data());
    // The test's own QApplication already has its platform, so the call cannot change that one.
    // What the test observes is the environment variable.
    toolkit::choosePlatform(static_cast<int>(argv.size()), argv.data());

    // The set state is compared separately because qgetenv returns an empty array for an unset
    // variable too. The value alone could not tell "left unset" from "set to nothing".
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !platform.isNull());
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform.isNull() ? QByteArray() : platform);
}

// A field's context menu as the user opens it, in Japanese where Qt's translation is installed.
void TestStartup::qtTextsInJapanese()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A missing translation package is a property of the machine, not an error of the program, so
    // the test is skipped and names the folder it looked in.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm")))
        QSKIP(qPrintable(QStringLiteral("Qt's Japanese translation is not installed (no qtbase_ja.qm in %1; "
                                        "Debian package qt6-translations-l10n)")
                             .arg(folder)));
    // This has to come before the menu is opened, as Qt looks up the texts of a field's standard
    // menu when it creates the menu.
    QVERIFY(toolkit::useJapaneseQtTexts());
    freshStore();
    MainWindow& main = startMain();
    QLineEdit* field = control<QLineEdit>(&main, "Text1");
    // The event carries the position twice, relative to the field and on the screen; the menu
    // opens at the second. sendEvent delivers it directly, and the field shows its menu without
    // waiting for a choice, so the code below runs while the menu is open.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &event);

    // The field hands out no pointer to its menu, but a popup is a window of its own and can be
    // found among the top-level widgets. Hidden menus are passed over, as they may belong to the
    // main window.
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(widget); m && m->isVisible())
            menu = m;
    QVERIFY(menu);
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    // The texts are copied before this, because a field's standard menu is set to delete itself
    // when it closes. The windows are closed before the texts are checked, so that a wrong text
    // does not leave them open for the tests after this one.
    menu->close();
    closeAll();
    // The search is for a part of the text because Qt adds a mnemonic and a shortcut to such
    // entries. Joining them also lets a failure show the whole menu.
    const QString all = texts.join(QLatin1Char('|'));
    for (const char* expected : {"元に戻す", "切り取り", "コピー", "貼り付け", "すべてを選択"})
        QVERIFY2(all.contains(QString::fromUtf8(expected)), qPrintable(all));
}

void TestStartup::sessionEndSavesThePlace_data()
{
    // Without a handler of the program's own, the default action of each of these signals would
    // end it at once, with nothing saved.
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, a logout") << SIGTERM;
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT;
}

// The program as started by the desktop, on a fresh store: the place is saved only when it ends,
// and ending by a signal saves it as closing the window does, then exits normally.
void TestStartup::sessionEndSavesThePlace()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QProcess program;
    QVERIFY(startedAndLoaded(program, home));
    const QString file = home.path() + QStringLiteral("/Morvel/Morvel.conf");
    // Opens the settings anew at each call, since the child process writes the file between the
    // first check and the last.
    auto stored = [&](const char* key) {
        return QSettings(file, QSettings::IniFormat).value(QStringLiteral("Setting/") + QLatin1String(key));
    };
    // Gives the running program some time in which it could store its place too early. The check
    // after it then shows that the values read at the end were written during the exit.
    QTest::qWait(200);
    QVERIFY(!stored("Tp").isValid());
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    // A process killed by the signal itself would be reported as CrashExit. NormalExit with code 0
    // shows that the program caught the signal and left through its usual end.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    for (const char* key : {"Tp", "Lf"}) {
        // toInt returns 0 for a text that is no number, so the flag tells a missing or garbled
        // entry from a real 0. The limit is in twips, 15 to the pixel at 96 dpi: 800 * 15 = 12000,
        // and a window 300 pixels from the edge would be stored as 4500.
        bool number = false;
        const int twips = stored(key).toString().toInt(&number);
        QVERIFY2(number && twips > 0 && twips < 800 * 15, key); // centred on the 800-pixel screen
    }
}

// The main window starts without the documents module and what it links, which would be loaded
// and bound before it could appear.
void TestStartup::documentsWaitForTheirFirstUse()
{
    QTemporaryDir home;
    QProcess program;
    // Waiting until the window has loaded matters here: a map taken earlier would lack the module
    // simply because the program had not got that far.
    QVERIFY(startedAndLoaded(program, home));
    // On Linux this file lists what is mapped into the process, with the path of each library,
    // including those loaded at run time.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    // Read while the program is still running, as the map is gone once the process has ended.
    const QByteArray mapped = maps.readAll();
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // A check on the method itself: if the map were empty or unreadable, the absence checks below
    // would pass without meaning anything. A widgets program must have this library mapped.
    QVERIFY(mapped.contains("libQt6Widgets"));
    // The slash makes the first entry match a file of exactly that name, not one whose name merely
    // ends in it. The others are libraries that would come in along with the module.
    for (const char* library : {"/documents.so", "libQt6PrintSupport", "libQt6Sql", "libqpdf", "libharfbuzz-subset"})
        QVERIFY2(!mapped.contains(library), library);
}

// --register through the documents module, found from the program's own folder; a program
// without it says where it looked and why it could not load it, and fails.
void TestStartup::documentsModuleFromTheProgramsFolder()
{
    QTemporaryDir home;
    QProcessEnvironment environment = withSettingsIn(home);
    // LC_ALL overrides the other locale variables, so both runs speak English whatever the
    // tester's language is, and the texts below can be compared literally.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KALVENA_PROGRAM), {QStringLiteral("--register")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    // The settings and data folder is new, so the register has no documents and the list ends with
    // a count of 0. Just the end is compared, which leaves room for lines before it.
    QVERIFY2(program.readAllStandardOutput().endsWith("found: 0\n"), program.readAllStandardError().constData());

    // The executable is copied alone, so the module is missing from the place that belongs to the
    // copy, while the original build still has it. QFile::copy does not create folders, hence the
    // mkpath first, and it carries over the permissions, so the copy can be run.
    const QString alone = home.filePath(QStringLiteral("bin/kalvena"));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
    QVERIFY(QFile::copy(QStringLiteral(KALVENA_PROGRAM), alone));
    // The same QProcess is used again and keeps its environment, so the two runs differ just in
    // where the executable lies.
    program.start(alone, {QStringLiteral("--register")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    // The error goes to the error output alone. A script that reads the list from the standard
    // output must not take the message for data.
    QVERIFY(program.readAllStandardOutput().isEmpty());
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    // The macro is the path from the program's folder to the module's, joined at compile time with
    // the literals around it. cleanPath resolves any "..": with "../lib", for example,
    // "bin/../lib/documents.so" becomes "lib/documents.so" under the temporary folder.
    const QString expected = QDir::cleanPath(home.filePath(QStringLiteral("bin/" KALVENA_MODULE_FROM_BIN "/documents.so")));
    // The comparison stops at the colon after the path, because the reason behind it comes from
    // the system's loader and its wording can vary.
    QVERIFY2(said.startsWith(QStringLiteral("kalvena: cannot load the documents' module: ") + expected + QStringLiteral(": ")),
             qPrintable(said));
}

// Supplies main, which creates the application object and runs the slots. The moc file has to be
// included after the class, since a class with Q_OBJECT in a .cpp file has no header through which
// its generated code could be built.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
