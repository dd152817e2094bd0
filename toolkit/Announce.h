// Announcements to assistive technology: a text spoken while the focus stays where it is (a
// result written beside the field the user typed in, a bill's new total); recorded as they go
// out while a test's Recorder lives.
//
// Qt 6.4's AT-SPI bridge drops a text field's value change, and a change of a name or a
// description reaches Orca as an object rather than its text; what Orca speaks is a
// notification appearing. So each announcement is a notification without ink shown in the
// window that has the focus; with Qt 6.8 and later, an announcement event.
#pragma once

class QString;
class QWidget;

namespace toolkit {

// Speaks `text` once, in the window that has the focus (else `from`'s window), without moving
// the focus.
void announce(QWidget* from, const QString& text);

} // namespace toolkit
