#include "Fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace toolkit {

void useJapaneseFont()
{
    // The windows' layouts are in fixed units, so their font has a fixed size too: 12 logical
    // pixels, which the screen's scaling alone enlarges, whatever size the desktop theme asks
    // for. Only the families the machine has are named: Qt asks fontconfig to resolve each
    // missing name as an alias, which costs more than the rest of the start-up's font work.
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* name : {"Noto Sans CJK JP", "IPAGothic", "IPAPGothic", "VL Gothic"})
        if (installed.contains(QLatin1String(name)))
            families.append(QLatin1String(name));
    QFont font = QApplication::font();
    if (!families.isEmpty()) {
        families.append(font.family()); // else the default family, with fontconfig's fallback
        font.setFamilies(families);
    }
    font.setPixelSize(kFontPixels);
    QApplication::setFont(font);
}

} // namespace toolkit
