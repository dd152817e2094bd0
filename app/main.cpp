// Kalvena's start: the command line (answered before any window object exists; --pdf writes a
// document without any window, PdfExport; --register lists the issued ones, RegisterList; both
// in the documents module, Documents.h; --check checks a received e-invoice, CheckCommand), the platform,
// the application object with Qt's own texts in Japanese and a Japanese font, and the main window
// MainWindow, whose load handler restores the last run. Closing MainWindow ends the program, and so does
// the session's end (a logout, SIGTERM), saving the same.
#include "app/CheckCommand.h"
#include "app/CommandLine.h"
#include "forms/Documents.h"
#include "forms/MainWindow.h"
#include "forms/Program.h"
#include "toolkit/Fonts.h"
#include "toolkit/Form.h"
#include "toolkit/Platform.h"
#include "toolkit/Session.h"
#include "toolkit/Translations.h"

#include <QApplication>

#include <cstdio>

#ifdef KALVENA_QUIT_AFTER_SHOW
#include "app/FirstExpose.h"
#endif

namespace {
constexpr commandline::Message kNoDocuments{"kalvena: cannot load the documents' module: %1\n",
                                            "kalvena: 書類の機能を読み込めません: %1\n"};
}

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const commandline::Language language = commandline::userLanguage();
    const commandline::Outcome outcome = commandline::read(arguments, language);
    switch (outcome.action) {
    case commandline::Action::Run:
        break;
    case commandline::Action::Help:
    case commandline::Action::Version:
        return commandline::writeOut(outcome.text.toUtf8(), language) ? 0 : 1;
    case commandline::Action::Refuse:
        std::fputs(outcome.text.toUtf8().constData(), stderr);
        return 2;
    case commandline::Action::Check:
        return checkcommand::run(outcome.check, language);
    case commandline::Action::Pdf:
    case commandline::Action::Register: {
        QString problem;
        const documents::Module* module = documents::module(&problem);
        if (!module) {
            std::fputs(commandline::say(language, kNoDocuments).arg(problem).toUtf8().constData(), stderr);
            return 1;
        }
        const bool japanese = language == commandline::Language::Japanese;
        if (outcome.action == commandline::Action::Pdf && !outcome.pint.isEmpty())
            return module->pint(argc, argv, outcome, japanese);
        if (outcome.action == commandline::Action::Pdf)
            return module->pdf(argc, argv, outcome.pdf, outcome.bill, outcome.again, japanese);
        return module->registerList(argc, argv, outcome.search, japanese);
    }
    }

    toolkit::choosePlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(program::kName));
    QApplication::setApplicationVersion(QString::fromLatin1(program::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(program::kApplicationId));
    QApplication::setWindowIcon(program::icon());
    toolkit::useJapaneseQtTexts();
    toolkit::useJapaneseFont();

    // A logout or SIGTERM saves the places as closing the main window does.
    toolkit::onSessionEnd(
        [] {
            if (MainWindow* main = toolkit::Instance<MainWindow>::existing())
                main->savePlaces();
        },
        [] {
            if (MainWindow* main = toolkit::Instance<MainWindow>::existing())
                main->unload();
            else
                QCoreApplication::quit();
        });
    MainWindow& main = toolkit::Instance<MainWindow>::get();
#ifdef KALVENA_QUIT_AFTER_SHOW
    startup::QuitOnFirstExpose::install(main);
#endif
    main.show();
    return app.exec();
}
