#include "toolkit/Announce.h"

#include "toolkit/Recorder.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace toolkit {
namespace {

// A notification without ink: shown, it is spoken by the screen reader; nothing is drawn and
// it takes neither the focus nor the mouse.
class Notice : public QWidget {
public:
    explicit Notice(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("notice"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(0, 0, 1, 1);
    }
};

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(Notice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
};

QAccessibleInterface* noticeFactory(const QString&, QObject* object)
{
    auto* notice = dynamic_cast<Notice*>(object);
    return notice ? new NoticeAccessible(notice) : nullptr;
}

} // namespace

void announce(QWidget* from, const QString& text)
{
    if (testing::Recorder* recorder = testing::activeRecorder())
        recorder->announced.append({from ? from->objectName() : QString(), text});
    // Where the reader listens: the window with the focus (the pad, when its 計算 calculates).
    QWidget* window = QApplication::activeWindow();
    if (!window && from)
        window = from->window();
    if (!window)
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, text);
    QAccessible::updateAccessibility(&event);
#else
    static const bool installed = (QAccessible::installFactory(noticeFactory), true);
    Q_UNUSED(installed);
    // A notification of its own for every announcement: the reader speaks one as it appears,
    // and asks its name a moment later, when the next may have appeared already. The one before
    // is hidden and goes a while later.
    for (QObject* child : window->children()) {
        if (auto* earlier = dynamic_cast<Notice*>(child); earlier && earlier->isVisible()) {
            earlier->hide();
            QTimer::singleShot(std::chrono::seconds(10), earlier, &QObject::deleteLater);
        }
    }
    auto* notice = new Notice(window);
    notice->setAccessibleName(text);
    notice->show();
    notice->raise();
#endif
}

} // namespace toolkit
