// What the windows share about the program itself: its icon, its name and version, and the
// one application id used by its desktop entry, its metainfo and Qt.
#pragma once

#include <QIcon>
#include <QString>

namespace program {

inline constexpr char kApplicationId[] = "org.kalvena.kalvena";
inline constexpr char kName[] = "Kalvena";
inline constexpr char kVersion[] = KALVENA_VERSION;
inline constexpr char kHelpFile[] = "morvel.hlp";
inline constexpr char kHomePage[] = "https://kalvena.org/";

// The icon of every window and of the application: a blue yen sign above a dark-red plus and
// the red letters TAX, on bright green, drawn on 32 × 32 pixels in 16 colours.
inline QIcon icon() { return QIcon(QStringLiteral(":/kalvena/org.kalvena.Kalvena.png")); }

} // namespace program
