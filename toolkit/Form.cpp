#include "Form.h"

#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace toolkit {
namespace {
// The frame of the windows shown so far, for plain and for tool windows.
QMargins g_frame[2];
bool isTool(const QWidget* w) { return (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool; }
} // namespace

Form::Form(QWidget* parent, Qt::WindowFlags flags, int width, int height, int options)
    : QWidget(parent, flags), m_client(new QWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!(options & kSizable))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    if (options & kMenuBar) {
        m_menuBar = new QMenuBar(this);
        layout->setMenuBar(m_menuBar);
    }
    m_client->setFixedSize(toPixels(width), toPixels(height));
    layout->addWidget(m_client, 0, Qt::AlignLeft | Qt::AlignTop);
    if (options & kSizable)
        resize(layout->totalSizeHint());
}

void Form::buildMenus(std::span<const MenuRow> rows)
{
    QMenu* menu = nullptr;
    for (const MenuRow& row : rows) {
        const QString caption = QString::fromUtf8(row.caption);
        if (row.level == 0) {
            menu = m_menuBar->addMenu(caption);
            menu->setObjectName(QString::fromLatin1(row.name));
            continue;
        }
        QAction* action = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(row.name));
        if (row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
        action->setCheckable(row.checkable);
    }
}

QMargins Form::frame() const
{
    if (isVisible() && testAttribute(Qt::WA_WState_Created)) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }
    return g_frame[isTool(this)];
}

void Form::learnFrame()
{
    const QMargins margins = frame();
    if (!isVisible() || margins.isNull())
        return;
    g_frame[isTool(this)] = margins;
    if (m_pendingPlace) {
        const QPoint place = *m_pendingPlace;
        m_pendingPlace.reset();
        if (pos() != place)
            move(place);
    }
}

float Form::outerLeft() const { return toTwips(pos().x()); }
float Form::outerTop() const { return toTwips(pos().y()); }

float Form::outerWidth() const
{
    const QMargins m = frame();
    return toTwips(sizeHint().width() + m.left() + m.right());
}

float Form::outerHeight() const
{
    const QMargins m = frame();
    return toTwips(sizeHint().height() + m.top() + m.bottom());
}

void Form::setOuterLeft(float twips) { place(QPoint(toPixels(twips), pos().y())); }
void Form::setOuterTop(float twips) { place(QPoint(pos().x(), toPixels(twips))); }

void Form::place(QPoint topLeft)
{
    move(topLeft);
    if (isVisible())
        m_pendingPlace.reset();
    else
        m_pendingPlace = topLeft;
}

float Form::screenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? toTwips(screen->geometry().width()) : 0;
}

float Form::screenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? toTwips(screen->geometry().height()) : 0;
}

void Form::showModal()
{
    if (m_unloaded)
        return;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &Form::unloaded, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
}

void Form::unload()
{
    if (m_unloaded)
        return;
    unloadHandler();
    destroyWindow();
}

void Form::destroyWindow()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    hide();
    if (m_owner) {
        // Back to the window it belongs to, once a modal state has ended, unless the user has
        // gone on to another one.
        QTimer::singleShot(0, m_owner, [owner = m_owner, self = static_cast<QWidget*>(this)] {
            QWidget* active = QApplication::activeWindow(); // self may be deleted: only compared
            if (owner && !owner->isUnloaded() && owner->isVisible() && (!active || active == self))
                owner->activateWindow();
        });
    }
    emit unloaded();
    deleteLater();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // Reaches here when the focused control did not take the key: a focused button presses
    // itself on Enter.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        QPushButton* target = nullptr;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            target = m_default;
        else if (event->key() == Qt::Key_Escape)
            target = m_cancel;
        if (target) {
            if (target->isEnabled() && target->isVisible())
                target->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

void Form::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    learnFrame();
}

void Form::showEvent(QShowEvent* event)
{
    if (m_owner && windowHandle() && m_owner->windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    QWidget::showEvent(event);
    learnFrame();
}

void end()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<Form*>(widget))
            form->destroyWindow();
    QCoreApplication::quit();
}

} // namespace toolkit
