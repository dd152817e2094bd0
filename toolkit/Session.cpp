#include "toolkit/Session.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace toolkit {
namespace {
int g_pipe[2] = {-1, -1};

// All a signal handler may do: write one byte for the event loop to read.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

void onSessionEnd(std::function<void()> save, std::function<void()> quit)
{
    // Non-blocking: the byte is read by nobody, so a burst of signals that filled the buffer
    // would otherwise block in the handler.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, quit] {
        // Once: a second signal while ending changes nothing, so the byte is left unread.
        notifier->setEnabled(false);
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
#if QT_CONFIG(sessionmanager)
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp, [save](QSessionManager&) { save(); });
#else
    Q_UNUSED(save);
#endif
}

} // namespace toolkit
