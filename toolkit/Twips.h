// Twips: the unit of every place and size in the windows' layout tables, 1/1440 inch, 15 to a
// logical pixel. Qt's high-DPI scaling takes logical pixels on to the device. Places on the
// screen are plain twips; a window's layout is drawn for text of kLayoutFontPixels and grows
// and shrinks with the application font (Form::layoutPixels).
#pragma once

#include <QtGlobal>

class QFont;

namespace toolkit {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kLayoutFontPixels = 12;

inline int toPixels(double twips) { return qRound(twips / kTwipsPerPixel); }
inline float toTwips(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

// The size of a font's text in logical pixels, whether it was given in points or in pixels.
int fontPixels(const QFont& font);

struct TwipsRect {
    int left, top, width, height;
};

} // namespace toolkit
