#include "Services.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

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

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

void choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void useJapaneseFont()
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL Gothic"), font.family()});
    QApplication::setFont(font);
}

namespace testing {
Recorder::Recorder() { g_recorder = this; }
Recorder::~Recorder() { g_recorder = nullptr; }
} // namespace testing
} // namespace toolkit
