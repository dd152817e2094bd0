// The program's hook for the start-up benchmarks, compiled in only with the CMake option
// KALVENA_QUIT_AFTER_SHOW (a build that installs nothing): on the main window's first expose it
// prints the wall clock and the resident memory, then quits, so that a launcher can time exec to
// a mapped, viewable window. The benchmark's floor program uses the same hook.
//   exposed <CLOCK_REALTIME ns> <VmRSS kB> <VmHWM kB>
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWindow>

#include <cstdio>
#include <time.h>

namespace startup {

class QuitOnFirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !m_done) {
            m_done = true;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("exposed %lld %lld %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, status("VmRSS:"),
                        status("VmHWM:"));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

    // Watches the window of `widget`; call it before showing the widget.
    template <class Widget>
    static void install(Widget& widget)
    {
        static QuitOnFirstExpose filter;
        widget.winId(); // creates the window, as showing it would
        widget.windowHandle()->installEventFilter(&filter);
    }

private:
    static long long status(const char* field)
    {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
    bool m_done = false;
};

} // namespace startup
