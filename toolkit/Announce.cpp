#include "Announce.h"

#include "Recorder.h"

#include <QAccessible>
#include <QWidget>

namespace toolkit {

void announce(QWidget* control)
{
    const QString value = control->property("text").toString();
    if (testing::Recorder* recorder = testing::activeRecorder())
        recorder->announced.append({control->objectName(), value});
    QAccessibleValueChangeEvent changed(control, value);
    QAccessible::updateAccessibility(&changed);
}

} // namespace toolkit
