#include "toolkit/Fonts.h"

#include "toolkit/Twips.h"

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>

namespace toolkit {

void useJapaneseFont()
{
    // The size stays the desktop's (its theme's font, or Qt's default); the windows scale
    // their layouts by it. In whole pixels, so that a caption too wide for its control can be
    // made a pixel smaller. Only the families the machine has are named: Qt asks fontconfig
    // to resolve each missing name as an alias, which costs more than the rest of the
    // start-up's font work.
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
    font.setPixelSize(std::clamp(fontPixels(font), 8, 64));
    QApplication::setFont(font);
}

} // namespace toolkit
