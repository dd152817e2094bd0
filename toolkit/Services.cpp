#include "Services.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <algorithm>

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
    // The window manager draws the title in its own, often bold and larger, font beside its
    // buttons: a box as narrow as a short message would cut its own title.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleRoom = QFontMetrics(titleFont).horizontalAdvance(title) * 5 / 4 + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    box.exec();
}

int ask(QWidget* parent, const QString& text, const QString& title, const QStringList& buttons)
{
    const int last = static_cast<int>(buttons.size()) - 1;
    if (g_recorder) {
        g_recorder->messages.append({text, kQuestion, title});
        const int answer = g_recorder->answers.isEmpty() ? last : g_recorder->answers.takeFirst();
        return std::clamp(answer, 0, last);
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> pressed;
    for (int i = 0; i <= last; ++i)
        pressed.append(box.addButton(buttons[i], i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (!pressed.isEmpty()) {
        box.setDefaultButton(pressed.first());
        box.setEscapeButton(pressed.last());
    }
    box.exec();
    const int answer = static_cast<int>(pressed.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    return answer < 0 ? last : answer;
}

void beep()
{
    if (g_recorder) {
        ++g_recorder->beeps;
        return;
    }
    QApplication::beep();
}

void announce(QWidget* control)
{
    const QString value = control->property("text").toString();
    if (g_recorder)
        g_recorder->announced.append({control->objectName(), value});
    QAccessibleValueChangeEvent changed(control, value);
    QAccessible::updateAccessibility(&changed);
}

void announce(QWidget* from, const QString& text)
{
    if (g_recorder)
        g_recorder->announced.append({from->objectName(), text});
    QAccessibleValueChangeEvent told(from, text);
    QAccessible::updateAccessibility(&told);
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
    // The windows' layouts are in fixed units, so their font has a fixed size too: 12 logical
    // pixels, which the screen's scaling alone enlarges, whatever size the desktop theme asks
    // for. Only the families the machine has are named: Qt asks fontconfig to resolve each
    // missing name as an alias, which costs more than the rest of the start-up's font work.
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* name : {"Noto Sans CJK JP", "IPAGothic", "IPAPGothic", "VL Gothic"})
        if (installed.contains(QLatin1String(name)))
            families.append(QLatin1String(name));
    QFont font = QApplication::font();
    if (!families.isEmpty()) {
        families.append(font.family()); // else the default family, with fontconfig's fallback
        font.setFamilies(families);
    }
    font.setPixelSize(kFontPixels);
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
