// The services the windows use besides their controls: the message box, the beep, the
// clipboard, and the choice of the window platform at start.
//
// Tests create a toolkit::testing::Recorder: while it lives, message boxes and beeps are
// recorded instead of shown and sounded, so no test blocks on a box.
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
void setClipboardText(const QString& text);

// Before the application object: on a Wayland session that also offers X11, run on X11 unless
// the user chose a platform, since Wayland does not let a program place its windows.
void choosePlatform(int argc, char** argv);

// The application font: the toolkit's default size, in a Japanese face where one is installed.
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
};

} // namespace testing
} // namespace toolkit
