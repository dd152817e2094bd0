/*
 * The constructors record a window and a control; the destructor reactivates one and focuses the
 * other.
 */
#include "toolkit/FocusBack.h"

#include <QApplication>

namespace toolkit {

FocusBack::FocusBack() : m_focus(QApplication::focusWidget())
{
    if (m_focus)
        m_window = m_focus->window();
}

FocusBack::FocusBack(QWidget* window, QWidget* fallback, QWidget* to) : m_window(window), m_fallback(fallback)
{
    QWidget* focus = to ? to : QApplication::focusWidget();
    // A control in another window is replaced by the fallback, `to` included.
    m_focus = focus && focus->window() == window ? focus : fallback;
}

FocusBack::~FocusBack()
{
    // The QPointer is null if the window was deleted.
    if (!m_window || !m_window->isVisible())
        return;
    m_window->raise();
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window);
    QWidget* to = m_focus && m_focus->isVisible() ? m_focus.data() : m_fallback.data();
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

} // namespace toolkit
