// The services the windows use besides their controls: the message box, the beep, the
// clipboard, and at start the choice of the window platform, Qt's own texts and the font.
//
// Tests create a toolkit::testing::Recorder: while it lives, message boxes and beeps are
// recorded instead of shown and sounded, so no test blocks on a box, and announcements are
// recorded as they go out.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace toolkit {

// Message box styles.
inline constexpr int kOkOnly = 0;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;

// A waiting message box with an OK button; style 48 adds the exclamation icon.
void msgBox(QWidget* parent, const QString& text, int style, const QString& title);
// A waiting question with the buttons given, the first the default one and the last the one
// Esc and the window's close button press. Returns the index of the button pressed.
int ask(QWidget* parent, const QString& text, const QString& title, const QStringList& buttons);
void beep();
// Tells assistive technology that `control` shows a new value, though the focus stays where it
// is: a result written beside the field the user typed in.
void announce(QWidget* control);
// Tells assistive technology a short text about the window `from`, such as a total that an edit
// elsewhere in it has changed.
void announce(QWidget* from, const QString& text);
void setClipboardText(const QString& text);

// Before the application object, unless the user chose a platform: X11 wherever an X server
// may answer (DISPLAY is set), since only there can the program place its windows, and Wayland
// when it does not. Elsewhere Qt's own choice stands.
void choosePlatform(int argc, char** argv);

// The application font: 12 logical pixels, in a Japanese face where one is installed.
inline constexpr int kFontPixels = 12;
void useJapaneseFont();

// Qt's own texts (a field's context menu, standard buttons, scroll buttons) in Japanese, from the
// translation Qt ships (Debian's qt6-translations-l10n), whatever the machine's locale. False,
// and Qt's English texts, where the translation is not installed.
bool useJapaneseQtTexts();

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

    QList<Message> messages; // questions too, with style kQuestion
    // The buttons pressed in the questions to come, in turn; past the list, the last button.
    QList<int> answers;
    int beeps = 0;
    QList<QPair<QString, QString>> announced; // object name, value
};

} // namespace testing
} // namespace toolkit
