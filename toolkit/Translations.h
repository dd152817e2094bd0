// Qt's own texts in Japanese, installed at start once the application object exists.
#pragma once

namespace toolkit {

// Qt's own texts (a field's context menu, standard buttons, scroll buttons) in Japanese, from the
// translation Qt ships (Debian's qt6-translations-l10n), whatever the machine's locale. False,
// and Qt's English texts, where the translation is not installed.
bool useJapaneseQtTexts();

} // namespace toolkit
