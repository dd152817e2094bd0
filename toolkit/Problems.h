// Problems: the user's words for what the units below the windows report. Those units say what
// went wrong as codes (SafeFile's system error number, SettingsStore::Unreadable, the stored
// next number that is not one, a missing Japanese font); the windows, the command line and the
// register's sentences (which it also keeps as the reason a number went unused) take the words
// here, so that one failure reads the same wherever it is told.
//
//   if (!written.ok()) tell(name, toolkit::fileCause(written));
//
// Qt Core only: the register and the command line use it without the widgets.
#pragma once

#include "settings/SettingsStore.h"

#include <QString>

namespace toolkit {

// A failed file operation by its system error number: 空き容量が足りません (a full disk or
// quota), 書き込みが許可されていません (no permission), 読み込み専用のメディアです (a read-only
// disk), a few others in Japanese (an I/O error, no folder); else the system's own words
// (`systemText`, or the C library's for the number when it is empty).
QString fileCause(int error, const QString& systemText = QString());
// The same for a write that failed (SafeFile).
QString fileCause(const SafeFile::Result& failed);

// Why the settings file cannot be read: ファイルではありません, 読み込みが許可されていません, ...
QString settingsCause(const SettingsStore::Unreadable& unreadable);

// The stored next number (TsugiBango) `stored` that cannot be used, said with what it may be.
QString nextNumberCause(const QString& stored);

// No Japanese face to draw a document with: what to install.
QString noDocumentFont();

} // namespace toolkit
