/*
 * Turns error numbers and settings failures into short Japanese phrases for a larger message.
 * Settings failures with a cause of their own are worded here directly; a system failure goes
 * through the same error number table as file operations.
 */
#include "toolkit/Problems.h"

#include <cerrno>
#include <cstring>

namespace toolkit {

QString fileCause(int error, const QString& systemText)
{
    switch (error) {
    case 0:
        // Zero means no error, so there is no cause to tell and the string is empty.
        return QString();
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("空き容量が足りません");
    case EACCES:
    case EPERM:
        return QStringLiteral("書き込みが許可されていません");
    case EROFS:
        return QStringLiteral("読み込み専用のメディアです");
    // The system's words follow the locale's translation, which may be missing: the common
    // ones said here.
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました（入出力エラー）");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("フォルダーがありません");
    case EISDIR:
        return QStringLiteral("フォルダーです");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    default:
        // The caller's text wins because strerror knows only the number; its bytes are in the
        // locale's encoding, hence fromLocal8Bit.
        return systemText.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : systemText;
    }
}

QString fileCause(const SafeFile::Result& failed) { return fileCause(failed.error, failed.systemText); }

QString settingsCause(const SettingsStore::Unreadable& unreadable)
{
    // There is no default label: a new reason without a case of its own would fall through to the
    // error number.
    switch (unreadable.why) {
    case SettingsStore::Unreadable::Why::NotAFile:
        return QStringLiteral("ファイルではありません");
    case SettingsStore::Unreadable::Why::NoPermission:
        return QStringLiteral("読み込みが許可されていません");
    case SettingsStore::Unreadable::Why::Encoding:
        return QStringLiteral("文字コードが読めません（UTF-8 で保存してください）");
    case SettingsStore::Unreadable::Why::System:
        break;
    }
    return fileCause(unreadable.error);
}

QString nextNumberCause(const QString& stored)
{
    // The stored text can be anything, so at most its first 40 UTF-16 units are quoted, which
    // keeps the sentence readable.
    return QStringLiteral("設定の次の書類番号（TsugiBango）「%1」は使えません（1 から 999999999999999 までの整数）")
        .arg(stored.left(40));
}

QString noDocumentFont()
{
    return QStringLiteral("日本語のフォントがありません。fonts-noto-cjk などを入れてください。"
                          "(no Japanese font is installed; install fonts-noto-cjk or fonts-ipafont-gothic)");
}

} // namespace toolkit
