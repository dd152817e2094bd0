#include "Platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace toolkit {

void choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    // Qt tries the names in turn and runs on the first that connects, so a DISPLAY whose server
    // is gone falls back to Wayland instead of ending the program.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

} // namespace toolkit
