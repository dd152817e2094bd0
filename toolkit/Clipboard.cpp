/*
 * Replaces the clipboard's contents with text; needs a running QGuiApplication.
 */
#include "toolkit/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace toolkit {

void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

} // namespace toolkit
