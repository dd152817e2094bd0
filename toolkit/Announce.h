// Announcements to assistive technology of a value that changed away from the focus; recorded
// as they go out while a test's Recorder lives.
#pragma once

class QWidget;

namespace toolkit {

// Tells assistive technology that `control` shows a new value, though the focus stays where it
// is: a result written beside the field the user typed in.
void announce(QWidget* control);

} // namespace toolkit
