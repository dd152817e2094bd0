#include "toolkit/Form.h"

#include "toolkit/Accessible.h"
#include "toolkit/Controls.h"
#include "toolkit/Twips.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace toolkit {
namespace {
// The frame of the windows shown so far, for plain and for tool windows.
QMargins g_frame[2];
bool isTool(const QWidget* w) { return (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool; }

// A window as assistive technology sees it: a dialog or a plain window, modal while shown so.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(Form* form)
        : QAccessibleWidget(form, form->isDialog() ? QAccessible::Dialog : QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->windowModality() != Qt::NonModal && widget()->isVisible();
        return state;
    }
};

QAccessibleInterface* formAccessible(const QString&, QObject* object)
{
    auto* form = qobject_cast<Form*>(object);
    return form ? new FormAccessible(form) : nullptr;
}

// The layouts' scale at the application font: 1 at the 12 pixels they were drawn for. The
// screen's scaling (QT_SCALE_FACTOR, QT_FONT_DPI, Xft.dpi) enlarges logical pixels already
// and leaves this at 1; a desktop theme's larger font raises it.
double scaleAtApplicationFont()
{
    return static_cast<double>(fontPixels(QApplication::font())) / kLayoutFontPixels;
}

constexpr Qt::WindowStates kUnsizedStates = Qt::WindowMaximized | Qt::WindowFullScreen;
} // namespace

int fontPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return std::max(1, qRound(font.pointSizeF() * dpi / 72.0));
}

bool Form::placesWindows()
{
    static const bool places = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return places;
}

Form::Form(QWidget* parent, Qt::WindowFlags flags, int width, int height, int options)
    : QWidget(parent, flags), m_scale(scaleAtApplicationFont()), m_client(new QWidget(this)),
      m_dialog(options & kDialog)
{
    static const bool installed = (QAccessible::installFactory(formAccessible), useReadableStyle(), true);
    Q_UNUSED(installed);
    useAccessibleInterfaces();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A fixed size is the window's minimum on Wayland, not its maximum too: a compositor that
    // maximises a window anyway ends the program whose surface keeps a smaller size.
    if (!(options & kSizable))
        layout->setSizeConstraint(placesWindows() ? QLayout::SetFixedSize : QLayout::SetMinimumSize);
    if (options & kMenuBar) {
        m_menuBar = new QMenuBar(this);
        layout->setMenuBar(m_menuBar);
    }
    m_client->setFixedSize(layoutPixels(width), layoutPixels(height));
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
    // A kind of window not shown yet is estimated by the other kind: nearer than no frame.
    const QMargins& known = g_frame[isTool(this)];
    return known.isNull() ? g_frame[!isTool(this)] : known;
}

void Form::learnFrame()
{
    const QMargins margins = frame();
    if (!isVisible() || margins.isNull())
        return;
    g_frame[isTool(this)] = margins;
    // The frame first estimated may have been smaller than the real one: now that it is known,
    // the window is brought wholly on the screen if it is not. Only once: a window the user
    // drags partly off the screen stays there.
    if (m_fitOnceFramed) {
        m_fitOnceFramed = false;
        keepOnScreen();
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
    if (!placesWindows())
        return;
    // A window not yet created is placed by its frame, as X11 window managers place it. Its
    // layout takes its fixed size first: a resize after the window is created would place the
    // client area where the frame was meant to be, a title bar's height too low.
    if (!testAttribute(Qt::WA_WState_Created)) {
        ensurePolished();
        if (layout())
            layout()->activate();
    }
    move(topLeft);
}

QRect Form::outerRect() const
{
    const QMargins m = frame();
    // A window of fixed size is as large as its layout asks; a sizable one as it was made.
    const bool fixed = layout() && layout()->sizeConstraint() == QLayout::SetFixedSize;
    const QSize inner = fixed ? sizeHint() : size();
    return QRect(pos(), QSize(inner.width() + m.left() + m.right(), inner.height() + m.top() + m.bottom()));
}

void Form::keepOnScreen()
{
    if (!placesWindows())
        return;
    const QRect outer = outerRect();
    const QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QPoint place = outer.topLeft();
    // Moved just enough; where the window is larger than the area, its top left stays visible.
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - outer.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - outer.height())));
    if (!isVisible())
        m_fitOnceFramed = true;
    if (place != outer.topLeft())
        this->place(place);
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

void Form::showRaised()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    if (placesWindows()) // Wayland gives the focus to the window it maps, and refuses the request
        activateWindow();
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

void Form::changeEvent(QEvent* event)
{
    // No window here offers to maximise; a window manager that draws the button anyway, or
    // maximises on a double click on the title, is undone, and so is full screen. Once the
    // event has been handled: on Wayland the state arrives with a configure of the compositor's,
    // which must be answered at its size before the window can ask for its own again.
    if (event->type() == QEvent::WindowStateChange && (windowState() & kUnsizedStates) &&
        !(windowFlags() & Qt::WindowMaximizeButtonHint))
        QTimer::singleShot(0, this, [this] {
            if (windowState() & kUnsizedStates)
                setWindowState(windowState() & ~kUnsizedStates);
        });
    QWidget::changeEvent(event);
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

namespace testing {
void forgetFrames()
{
    g_frame[0] = QMargins();
    g_frame[1] = QMargins();
}
} // namespace testing

void end()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<Form*>(widget))
            form->destroyWindow();
    QCoreApplication::quit();
}

} // namespace toolkit
