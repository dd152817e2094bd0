// The test recorder: while a toolkit::testing::Recorder lives, message boxes and beeps are
// recorded instead of shown and sounded, so no test blocks on a box, and announcements are
// recorded as they go out. MessageBox, Beep and Announce consult it.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace toolkit::testing {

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
    QList<QPair<QString, QString>> announced; // object name of the window announcing, text
};

// The recorder that lives, or null.
Recorder* activeRecorder();

} // namespace toolkit::testing
