// The services the windows use besides their controls: the message box, the beep, the
// clipboard, and the choice of the window platform at start.
//
// Tests create a toolkit::testing::Recorder: while it lives, message boxes and beeps are
// recorded instead of shown and sounded, so no test blocks on a box, and announcements are
// recorded as they go out.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace toolkit {

// Message box styles.
inline constexpr int kOkOnly = 0;
inline constexpr int kExclamation = 48;

// A waiting message box with an OK button; style 48 adds the exclamation icon.
void msgBox(QWidget* parent, const QString& text, int style, const QString& title);
void beep();
// Tells assistive technology that `control` shows a new value, though the focus stays where it
// is: a result written beside the field the user typed in.
void announce(QWidget* control);
void setClipboardText(const QString& text);
QString clipboardText();

// Before the application object: on a Wayland session that also offers X11, run on X11 unless
// the user chose a platform, since Wayland does not let a program place its windows.
void choosePlatform(int argc, char** argv);

// The application font: 12 logical pixels, in a Japanese face where one is installed.
inline constexpr int kFontPixels = 12;
void useJapaneseFont();

namespace testing {

struct Message {
    QString text;
    int style;
    QString title;
};

class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    QList<Message> messages;
    int beeps = 0;
    QList<QPair<QString, QString>> announced; // object name, value
};

} // namespace testing
} // namespace toolkit
