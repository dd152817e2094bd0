// The application font, chosen at start once the application object exists.
#pragma once

namespace toolkit {

// The application font: 12 logical pixels, in a Japanese face where one is installed.
inline constexpr int kFontPixels = 12;
void useJapaneseFont();

} // namespace toolkit
