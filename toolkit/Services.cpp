#include "Services.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace toolkit {
namespace {
testing::Recorder* g_recorder = nullptr;
}

void msgBox(QWidget* parent, const QString& text, int style, const QString& title)
{
    if (g_recorder) {
        g_recorder->messages.append({text, style, title});
        return;
    }
    QMessageBox box(style == kExclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void beep()
{
    if (g_recorder) {
        ++g_recorder->beeps;
        return;
    }
    QApplication::beep();
}

void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    // Qt tries the names in turn and runs on the first that connects, so a DISPLAY whose server
    // is gone falls back to Wayland instead of ending the program.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

void useJapaneseFont()
{
    // Only the families the machine has: Qt asks fontconfig to resolve each missing name as an
    // alias, which costs more than the rest of the start-up's font work.
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* name : {"Noto Sans CJK JP", "IPAGothic", "IPAPGothic", "VL Gothic"})
        if (installed.contains(QLatin1String(name)))
            families.append(QLatin1String(name));
    if (families.isEmpty())
        return; // the default family, with fontconfig's fallback for Japanese
    QFont font = QApplication::font();
    families.append(font.family());
    font.setFamilies(families);
    QApplication::setFont(font);
}

bool useJapaneseQtTexts()
{
    // qtbase alone: its catalogue holds every text of Qt Widgets, and the qt_ja catalogue would
    // load the other modules' as well.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

namespace testing {
Recorder::Recorder() { g_recorder = this; }
Recorder::~Recorder() { g_recorder = nullptr; }
} // namespace testing
} // namespace toolkit
