// Kalvena's start: the application object, a Japanese font, and the main window Form1, whose
// load handler restores the last run. Closing Form1 ends the program.
#include "Form.h"
#include "Form1.h"
#include "Program.h"
#include "Services.h"

#include <QApplication>

#ifdef KALVENA_QUIT_AFTER_SHOW
#include "FirstExpose.h"
#endif

int main(int argc, char** argv)
{
    toolkit::choosePlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(program::kName));
    QApplication::setApplicationVersion(QString::fromLatin1(program::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(program::kApplicationId));
    QApplication::setWindowIcon(program::icon());
    toolkit::useJapaneseFont();

    Form1& main = toolkit::Instance<Form1>::get();
#ifdef KALVENA_QUIT_AFTER_SHOW
    startup::QuitOnFirstExpose::install(main);
#endif
    main.show();
    return app.exec();
}
