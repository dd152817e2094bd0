#include "CommandLine.h"

#include "Program.h"

#include <QCommandLineParser>

namespace commandline {
namespace {

// Qt's own options on Linux (those the application object takes off the command line), with
// and without a value. The X11 ones (-display, -geometry, -title...) are taken there only.
const QStringList kQtValued{"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                            "geometry",  "qwindowtitle",       "title",         "qwindowicon", "icon",
                            "session",   "style",              "stylesheet",    "display",  "name",
                            "visual",    "qmljsdebugger"};
const QStringList kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "testability"};
const QStringList kOwnFlags{"h", "help", "v", "version"};
const QStringList kOwnValued{"pdf"};

Outcome refuse(const QString& problem)
{
    return {Action::Refuse, QStringLiteral("kalvena: %1\n\n").arg(problem) + helpText()};
}

// The argument as the user typed it, for the option the parser names without its dashes.
QString typed(const QStringList& arguments, const QString& name)
{
    for (const QString& argument : arguments.mid(1)) {
        const QString bare = argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
        if (argument.startsWith(QLatin1Char('-')) && bare.section(QLatin1Char('='), 0, 0) == name)
            return argument;
    }
    return QLatin1Char('-') + name;
}

// Why the parser stopped when no option was unknown: a value given to an option that takes
// none, or none given to one that needs it.
QString valueProblem(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() == 1)
            continue;
        const QString bare = argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
        const QString name = bare.section(QLatin1Char('='), 0, 0);
        const bool hasValue = bare.contains(QLatin1Char('='));
        if (hasValue && (kOwnFlags.contains(name) || kQtFlags.contains(name)))
            return QStringLiteral("オプション %1 は値を取りません。").arg(argument.section(QLatin1Char('='), 0, 0));
        if (!hasValue && (kQtValued.contains(name) || kOwnValued.contains(name)) && ++i == arguments.size())
            return QStringLiteral("オプション %1 には値が必要です。").arg(argument);
    }
    return QStringLiteral("コマンドラインを読めません。");
}

} // namespace

QString helpText()
{
    return QStringLiteral("使い方: kalvena [オプション]\n"
                          "       kalvena --pdf 出力.pdf 明細.csv\n"
                          "\n"
                          "消費税の計算機 Kalvena を起動します。\n"
                          "\n"
                          "オプション:\n"
                          "  -h, --help     この説明を表示して終了します。\n"
                          "  -v, --version  バージョンを表示して終了します。\n"
                          "  --pdf 出力.pdf 明細.csv\n"
                          "                 保存した明細の請求書を、発行者の設定で PDF ファイルに書いて\n"
                          "                 終了します。画面は要りません。\n"
                          "\n"
                          "Qt の標準オプション（-platform、-style、-reverse、-qwindowgeometry など）も使えます。\n"
                          "詳しくは man kalvena を参照してください。\n");
}

Outcome read(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are words after one dash (-platform), which the parser then reads as long
    // options; two dashes work as well, as they do for Qt.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    const QCommandLineOption pdf(QStringLiteral("pdf"), QString(), QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(pdf);
    for (const QString& name : kQtValued)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString& name : kQtFlags)
        parser.addOption(QCommandLineOption(name));

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(QStringLiteral("不明なオプションです: %1").arg(typed(arguments, unknown.first())));
        return refuse(valueProblem(arguments));
    }
    if (parser.isSet(pdf) && !parser.isSet(help) && !parser.isSet(version)) {
        const QStringList bills = parser.positionalArguments();
        if (bills.isEmpty())
            return refuse(QStringLiteral("--pdf には明細の CSV ファイルが必要です。"));
        if (bills.size() > 1)
            return refuse(QStringLiteral("余分な引数です: %1").arg(bills[1]));
        return {Action::Pdf, QString(), parser.value(pdf), bills.first()};
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("余分な引数です: %1").arg(parser.positionalArguments().first()));
    if (parser.isSet(help))
        return {Action::Help, helpText()};
    if (parser.isSet(version))
        return {Action::Version, QStringLiteral("%1 バージョン %2\nCopyright (c) The Kalvena developers\n"
                                                "MIT ライセンスのもとで配布されています。\n")
                                     .arg(QLatin1String(program::kName), QLatin1String(program::kVersion))};
    return {Action::Run, QString()};
}

} // namespace commandline
