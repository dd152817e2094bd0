// The services the windows use besides their controls, each in a unit of its own: the message
// box (MessageBox), the beep (Beep), announcements (Announce), the clipboard (Clipboard), the
// test recorder (Recorder), and at start the window platform (Platform), the font (Fonts) and
// Qt's own texts (Translations). A window includes this header for all of them.
#pragma once

#include "Announce.h"
#include "Beep.h"
#include "Clipboard.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "Platform.h"
#include "Recorder.h"
#include "Translations.h"
