/*
 * Checks for an active Recorder first, so a counted beep makes no sound.
 */
#include "toolkit/Beep.h"

#include "toolkit/Recorder.h"

#include <QApplication>

namespace toolkit {

void beep()
{
    if (testing::Recorder* recorder = testing::activeRecorder()) {
        ++recorder->beeps;
        return;
    }
    QApplication::beep();
}

} // namespace toolkit
