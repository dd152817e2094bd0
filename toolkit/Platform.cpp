#include "toolkit/Platform.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace toolkit {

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

} // namespace toolkit
