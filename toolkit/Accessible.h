// What assistive technology (a screen reader over AT-SPI) meets in the windows, beyond the
// roles and names that build() gives the controls:
//
// - every line edit and text edit of the program answers the reader's word, sentence and line
//   queries with boundaries of its own (textSegment), never with the platform's text-boundary
//   code, which loops for good on a text that starts with a sign such as ¥ or -; a read-only
//   text edit (the help's topic) is text the reader walks through by its caret, not a label;
// - a scroll bar can be read as a slider in units of its own (the rate in percent);
// - an information box is a dialog, not an alert; a combo box is named by its label and read by
//   its choice (its value and its text); a date field says the part (年, 月, 日) it comes to;
// - the reader is told of a text field's focus before its caret and selection, of a table's
//   current cell once the table has the focus (with its column's name where the table asks),
//   of a cell's editor as inside its cell, of a date's change as a change of value, and of a
//   closed combo box's new value by an announcement.
//
// useAccessibleInterfaces() installs the interfaces; every window calls it when it is built.
//
// announce() (Announce.h) speaks a text while the focus stays where it is.
#pragma once

#include "toolkit/Announce.h"

#include <QAccessible>
#include <QString>

#include <initializer_list>

class QAbstractSlider;
class QLabel;
class QTableView;
class QWidget;

namespace toolkit {

void useAccessibleInterfaces();

// The piece of `text` of the given kind that holds `offset` (-1: before it, +1: after it), as a
// screen reader asks for it; `start` and `end` are its ends, -1 for nothing. Words are runs of
// letters and digits (a number keeps the comma or point between its digits, 1,050 and 1.5),
// each sign and each run of spaces a piece of its own; a sentence ends after 。！？, or after
// . ! ? followed by a space; a line edit's text is one line.
QString textSegment(const QString& text, int offset, QAccessible::TextBoundaryType type, int* start, int* end,
                    int direction = 0);

// The slider's value read, set and bounded in its units divided by `divisor`: a scroll bar in
// tenths of a percent is a slider in percent with one decimal.
void readAsSlider(QAbstractSlider* slider, int divisor);

// `note` (a warning shown under a field) is read as the field's, not as a text of its window
// of its own: a reader reads it with the announcement that tells it, and not once more as the
// window's text.
void tellsAbout(QLabel* note, QWidget* field);

// The table's current cell is told with its column's name when the table takes the focus (the
// reader says a column only on moving into it from another).
void tellsColumnOnEntry(QTableView* view);

// An accessible description for each named control of `form` (a button read as a bare symbol).
struct Description {
    const char* object; // the control's object name, "Command1(7)"
    const char* text;
};
void describe(QWidget* form, std::initializer_list<Description> descriptions);

} // namespace toolkit
