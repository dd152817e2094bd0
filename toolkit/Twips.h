// Twips: the unit of every place and size in the windows' layout tables, 1/1440 inch, 15 to a
// logical pixel. Qt's high-DPI scaling takes logical pixels on to the device.
#pragma once

#include <QtGlobal>

namespace toolkit {

inline constexpr int kTwipsPerPixel = 15;

inline int toPixels(double twips) { return qRound(twips / kTwipsPerPixel); }
inline float toTwips(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

struct TwipsRect {
    int left, top, width, height;
};

} // namespace toolkit
