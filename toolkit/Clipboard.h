// The clipboard, which the windows only write, as text.
#pragma once

#include <QString>

namespace toolkit {

void setClipboardText(const QString& text);

} // namespace toolkit
