// FocusBack: where the keyboard was before a dialog or a message box, given back when it has
// closed: the window active again, the same control focused.
//
//   { const toolkit::FocusBack back;   // the control that has the focus now, in its window
//     dialog.exec(); }                 // ...and back there when `back` goes
//
// A window may name a fallback (its table, say) for when the control has gone or is hidden by
// then, as a cell's editor is once it closes, and a control to return to instead of the one
// focused now.
#pragma once

#include <QPointer>
#include <QWidget>

namespace toolkit {

class FocusBack {
public:
    // The control that has the focus now, in the window it belongs to.
    FocusBack();
    // In `window`: `to` when given, else the control that has the focus now if it is in the
    // window, else `fallback`.
    FocusBack(QWidget* window, QWidget* fallback, QWidget* to = nullptr);
    ~FocusBack();
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    QPointer<QWidget> m_window, m_fallback, m_focus;
};

} // namespace toolkit
