// The application font, chosen at start once the application object exists.
#pragma once

namespace toolkit {

// The application font: the desktop's size (within 8 to 64 logical pixels), in a Japanese face
// where one is installed. The windows' layouts follow its size.
void useJapaneseFont();

} // namespace toolkit
