// The message box the windows show: a waiting box with an OK button, recorded instead while a
// test's Recorder lives.
//
// Each window keeps its messages as named MessageText constants in one place of its own unit
// (text, style and title together), and shows them with msgBox(parent, message, values).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace toolkit {

// Message box styles.
inline constexpr int kOkOnly = 0;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;

// A message as a window shows it. The text is UTF-8, with %1, %2... for the values the window
// fills in when it shows it.
struct MessageText {
    const char* text;
    int style;
    const char* title;
};

// A waiting message box with an OK button; style 48 adds the exclamation icon (a warning, an
// alert to assistive technology), style 64 the information icon (a dialog).
void msgBox(QWidget* parent, const QString& text, int style, const QString& title);
// The message with %1, %2... replaced by `values` in one pass, so that a value holding "%2"
// (a file name) is shown as it is.
void msgBox(QWidget* parent, const MessageText& message, const QStringList& values = {});

} // namespace toolkit
