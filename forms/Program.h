// What the windows share about the program itself: its icon, drawn from the windows' resources,
// besides the facts of ProgramInfo.
#pragma once

#include "core/ProgramInfo.h"

#include <QIcon>
#include <QString>

namespace program {

// The icon of every window and of the application: a blue yen sign above a dark-red plus and
// the red letters TAX, on bright green, drawn on 32 × 32 pixels in 16 colours.
inline QIcon icon() { return QIcon(QStringLiteral(":/kalvena/org.kalvena.Kalvena.png")); }

} // namespace program
