#include "Services.h"

#include "Twips.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

namespace {
// Whether something listens on the Unix socket at `path` (a leading '@' names an abstract one).
bool listens(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (path.startsWith('@'))
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()))) == 0;
    ::close(fd);
    return connected;
}

// Whether no X server answers at DISPLAY, so far as a local socket tells: a remote display
// (host:0, SSH's forwarding) is taken to answer.
bool xServerGone(const QByteArray& display)
{
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray host = display.left(colon);
    if (colon < 0 || !(host.isEmpty() || host == "unix"))
        return false;
    bool number = false;
    const int n = display.mid(colon + 1).split('.').value(0).toInt(&number);
    if (!number)
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
    return !listens('@' + path) && !listens(path);
}

bool waylandAnswers()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (!name.startsWith('/'))
        name = qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    return listens(name);
}
} // namespace

void choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return;
    // A DISPLAY left behind by a session that has gone, beside a Wayland one that answers:
    // straight to Wayland, without Qt's warnings about the X server it could not reach.
    if (xServerGone(display) && waylandAnswers()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return;
    }
    // Qt tries the names in turn and runs on the first that connects, so a DISPLAY whose server
    // is gone falls back to Wayland instead of ending the program.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

void useJapaneseFont()
{
    // The size stays the desktop's (its theme's font, or Qt's default); the windows scale
    // their layouts by it. In whole pixels, so that a caption too wide for its control can be
    // made a pixel smaller. Only the families the machine has are named: Qt asks fontconfig
    // to resolve each missing name as an alias, which costs more than the rest of the
    // start-up's font work.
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
    font.setPixelSize(std::clamp(fontPixels(font), 8, 64));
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
