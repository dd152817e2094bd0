#include "settings/SettingsStore.h"

#include "core/NumberText.h"
#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <optional>

namespace {

QString path(Key key)
{
    return QLatin1String(SettingsStore::kSection) + QLatin1Char('/') +
           QLatin1String(kKeyNames[static_cast<std::size_t>(key)]);
}

// Saves that did not reach the disk in this run, so that later reads still see them.
QHash<QString, QString>& unsaved()
{
    static QHash<QString, QString> values;
    return values;
}

// QSettings guards its writes with the lock file "<file>.lock". A lock that a crash left
// empty (created, but its owner's id not yet written) is taken for a live one until it is
// 30 s old, which would stall a save. A live writer fills its lock at once, so a lock still
// empty after a second was left by a crash: wait that second at most, then remove it.
void removeStaleLock(const QString& fileName)
{
    const QString lockName = fileName + QLatin1String(".lock");
    for (int waited = 0; waited <= 1200; waited += 50) {
        const QFileInfo lock(lockName);
        if (!lock.exists() || !lock.isFile() || lock.size() != 0)
            return;
        if (lock.lastModified().msecsTo(QDateTime::currentDateTime()) > 1000) {
            QFile::remove(lockName);
            return;
        }
        QThread::msleep(50);
    }
}

// Only a regular file (or none yet) is read or written: a pipe put in its place would make a
// read wait for ever, and a device would be written to instead of the file.
bool isUsable(const QString& file)
{
    const QFileInfo info(file);
    return !info.exists() || info.isFile();
}

// The store writes every entry on one line, with its quotes closed and no backslash before the
// line break. A hand edit can leave a quote open or a backslash at a line's end, and the reader
// would then carry that line on over the lines below it, their keys read as absent and the next
// save writing the file without them. This gives the text with each such line ended where the
// line breaks: its open quote closed, or its last backslash dropped, so that it reads as it would
// as the file's last line; or nothing when every line ends already. It scans as the reader does:
// a backslash escapes the next character, and a semicolon outside quotes starts a comment.
std::optional<QByteArray> withLinesEnded(const QByteArray& data)
{
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    QByteArray ended;
    qsizetype copied = 0; // data before this is in ended
    bool inQuotes = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            while (i + 1 < data.size() && !isBreak(data[i + 1]))
                ++i;
        } else if (c == '\\' && i + 1 < data.size()) {
            if (isBreak(data[i + 1])) {
                ended += data.sliced(copied, i - copied);
                copied = i + 1;
            } else {
                ++i;
            }
        } else if (isBreak(c) && inQuotes) {
            ended += data.sliced(copied, i - copied);
            ended += '"';
            copied = i;
            inQuotes = false;
        }
    }
    if (copied == 0)
        return std::nullopt;
    return ended + data.sliced(copied);
}

// A file saved in UTF-16 with its byte-order mark, as some Windows editors save it, in UTF-8,
// which is what QSettings reads; nothing when it is not such a file, or does not convert.
std::optional<QByteArray> fromUtf16(const QByteArray& data)
{
    bool little = data.startsWith("\xFF\xFE"), big = data.startsWith("\xFE\xFF");
    qsizetype mark = 2;
    if (!little && !big) {
        // Without a mark: the settings' text is ASCII for the most part ([Setting], the keys),
        // which UTF-16 writes with a zero byte after (little-endian) or before each character.
        if (data.size() < 2)
            return std::nullopt;
        little = data[0] != '\0' && data[1] == '\0';
        big = data[0] == '\0' && data[1] != '\0';
        if (!little && !big)
            return std::nullopt;
        mark = 0;
    }
    QStringDecoder decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                          QStringConverter::Flag::Stateless);
    const QString text = decode(QByteArrayView(data).sliced(mark));
    if (decode.hasError() || data.size() % 2 != 0)
        return std::nullopt;
    // The decoder lets a lone surrogate through, which UTF-8 cannot hold: not text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return std::nullopt;
    }
    return text.toUtf8();
}

// What the file holds, as it is to be read and edited: the bytes, in UTF-8 where it was in
// UTF-16 with a mark, with every line ended. Empty for no file; nothing when it exists but
// cannot be read, or is UTF-16 that does not convert: such a file is never written over.
std::optional<QByteArray> currentText(const QString& file)
{
    QFile raw(file);
    if (!raw.exists())
        return QByteArray();
    if (!raw.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = raw.readAll();
    if (raw.error() != QFileDevice::NoError)
        return std::nullopt;
    // UTF-16 with its mark or without one (a zero byte, which no text in UTF-8 holds): read
    // converted, or refused when it does not convert, never written to in another encoding.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") || data.contains('\0')) {
        const std::optional<QByteArray> converted = fromUtf16(data);
        if (!converted)
            return std::nullopt;
        data = *converted;
    }
    // The last line ends too, so that what a save adds after it is a line of its own.
    if (!data.isEmpty() && !data.endsWith('\n') && !data.endsWith('\r'))
        data += '\n';
    if (std::optional<QByteArray> ended = withLinesEnded(data))
        return ended;
    return data;
}

// The stored value, or an invalid one. A file that QSettings would not read as it is (a line
// that runs on, UTF-16) is read from a copy as it will be saved; the file itself is left as it
// is until the next save.
QVariant storedValue(const QString& file, const QString& name)
{
    QFile raw(file);
    const QByteArray data = raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
    const std::optional<QByteArray> text = currentText(file);
    QTemporaryFile copy;
    if (text && *text != data && copy.open() && copy.write(*text) == text->size() && copy.flush())
        return QSettings(copy.fileName(), QSettings::IniFormat).value(name);
    return QSettings(file, QSettings::IniFormat).value(name);
}

// A text as QSettings writes it in its INI format, so that it reads back the same: an "@" at
// the start doubled, control characters and quotes escaped, quoted when it holds ; , = or
// starts or ends with a space, and the rest in UTF-8.
QByteArray iniValue(const QString& value)
{
    const QString str = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    QStringEncoder toUtf8(QStringConverter::Utf8);
    for (QChar qch : str) {
        const char16_t ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit &&
            ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                result += QByteArray(toUtf8(QStringView(&qch, 1)));
            }
        }
    }
    if (needsQuotes || (!result.isEmpty() && (result.front() == ' ' || result.back() == ' ')))
        result = '"' + result + '"';
    return result;
}

// The file's text with the key set to the value, every other line as it was: the key's line
// replaced where the section [Setting] has it (a second one of the same key dropped, as the
// reader would take only the last), else added at the end of the section, or a new section.
QByteArray withValue(const QByteArray& data, const QByteArray& key, const QString& value)
{
    const QByteArray entry = key + '=' + iniValue(value);
    QList<QByteArray> lines = data.split('\n');
    const bool endsWithBreak = data.isEmpty() || data.endsWith('\n');
    if (endsWithBreak)
        lines.removeLast(); // the empty text after the last line break
    bool inSection = false, replaced = false;
    qsizetype lastInSection = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i == 0 && line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            inSection = (close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1)).trimmed() ==
                        SettingsStore::kSection;
            if (inSection)
                lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        lastInSection = i;
        const qsizetype equals = trimmed.indexOf('=');
        if ((equals < 0 ? trimmed : trimmed.first(equals)).trimmed() != key)
            continue;
        const QByteArray lineEnd = lines[i].endsWith('\r') ? QByteArray("\r") : QByteArray();
        if (replaced) {
            lines.remove(i--);
            --lastInSection;
        } else {
            lines[i] = (i == 0 && lines[i].startsWith("\xEF\xBB\xBF") ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
                       entry + lineEnd;
            replaced = true;
        }
    }
    if (!replaced) {
        // In the line ends the file has.
        if (lastInSection >= 0) {
            lines.insert(lastInSection + 1, entry + (lines[lastInSection].endsWith('\r') ? "\r" : ""));
        } else {
            const QByteArray lineEnd = !lines.isEmpty() && lines.first().endsWith('\r') ? "\r" : "";
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(lineEnd);
            lines.append('[' + QByteArray(SettingsStore::kSection) + ']' + lineEnd);
            lines.append(entry + lineEnd);
        }
    }
    QByteArray text = lines.join('\n');
    if (endsWithBreak || !replaced)
        text += '\n';
    return text;
}

QString valueText(const QVariant& value, const QString& fallback)
{
    // A hand-edited line such as Text1=¥1,000 without quotes reads as a list; keep its text.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (!value.canConvert<QString>())
        return fallback;
    return value.toString();
}

} // namespace

std::optional<SettingsStore::Unreadable> SettingsStore::unreadable()
{
    using Why = Unreadable::Why;
    const QString file = fileName();
    const QFileInfo info(file);
    if (!info.exists())
        return std::nullopt;
    if (!info.isFile())
        return Unreadable{Why::NotAFile};
    QFile raw(file);
    errno = 0;
    if (!raw.open(QIODevice::ReadOnly))
        return errno == EACCES || errno == EPERM ? Unreadable{Why::NoPermission}
                                                 : Unreadable{Why::System, errno != 0 ? errno : EIO};
    raw.close();
    if (!currentText(file))
        return Unreadable{Why::Encoding};
    return std::nullopt;
}

SafeFile::Result& SettingsStore::lastFailure()
{
    static SafeFile::Result failure;
    return failure;
}

QString& SettingsStore::folderOverride()
{
    static QString folder;
    return folder;
}

void SettingsStore::setUserFolder(const QString& folder)
{
    folderOverride() = folder;
    unsaved().clear(); // they were meant for the other folder's file
}

QString SettingsStore::fileName()
{
    const QString folder = folderOverride().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : folderOverride();
    const QString app = QString::fromLatin1(kApplication);
    return folder + QLatin1Char('/') + app + QLatin1Char('/') + app + QLatin1String(".conf");
}

QString SettingsStore::read(Key key, const QString& fallback) const
{
    const QString name = path(key);
    if (const auto it = unsaved().constFind(name); it != unsaved().constEnd())
        return *it;
    const QString file = fileName();
    if (!isUsable(file))
        return fallback;
    const QVariant value = storedValue(file, name);
    if (!value.isValid())
        return fallback;
    return valueText(value, fallback);
}

QString SettingsStore::read(Key key, double fallback) const
{
    return read(key, QString::fromStdString(NumberText::numberToText(fallback)));
}

QString SettingsStore::read(Key key, float fallback) const
{
    return read(key, QString::fromStdString(NumberText::shortToText(fallback)));
}

QString SettingsStore::read(Key key) const
{
    switch (key) {
    case Key::Henkan:
        return read(key, QLatin1String(SettingValue::kZeinuki));
    case Key::Keisan:
        return read(key, QLatin1String(SettingValue::kKirisute));
    case Key::Zeiritsu:
        return read(key, 5.0);
    case Key::Jidokin:
        return read(key, QLatin1String(SettingValue::kOff));
    case Key::Text1:
    case Key::Text2:
    case Key::Text3:
        return read(key, QLatin1String(SettingValue::kNoAmount));
    case Key::HyojunZeiritsu:
        return read(key, 10.0);
    case Key::KeigenZeiritsu:
        return read(key, 8.0);
    case Key::TsugiBango:
        return read(key, QStringLiteral("1"));
    case Key::HakkoshaMei:
    case Key::TorokuBango:
    case Key::HakkoshaJusho:
    case Key::HakkoshaDenwa:
    case Key::Furikomisaki:
    case Key::ZenkaiShosho:
    case Key::ZenkaiBango:
    case Key::DaichoSetsuzoku:
    case Key::DaichoSaigo:
    case Key::Tp:
    case Key::Lf:
    case Key::MeisaiTp:
    case Key::MeisaiLf:
    case Key::MeisaiWd:
    case Key::MeisaiHt:
    case Key::HakkozumiWd:
    case Key::HakkozumiHt:
        break;
    }
    return read(key, QString());
}

bool SettingsStore::save(Key key, const QString& text) const
{
    const QString name = path(key);
    bool saved = false;
    const QString file = fileName();
    if (isUsable(file)) {
        removeStaleLock(file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The lock QSettings takes for its own writes, so that two instances saving at once
        // each keep the other's keys.
        QLockFile lock(file + QLatin1String(".lock"));
        errno = 0;
        if (lock.lock()) {
            // Read under the lock, and never written over when it could not be read. QSettings'
            // own sync() is not used: on a nearly full disk it renames an empty or cut-off file
            // over the settings and reports success. The file is edited line by line in its
            // format, and written whole or not at all (SafeFile).
            if (const std::optional<QByteArray> current = currentText(file)) {
                lastFailure() = SafeFile::write(
                    file, withValue(*current, QByteArray(kKeyNames[static_cast<std::size_t>(key)]), text));
                saved = lastFailure().ok();
            } else {
                lastFailure() = SafeFile::Result::failed(file, EIO);
            }
        } else {
            // The lock file could not be made: errno still says why (a full disk, no permission).
            const int error = errno;
            lastFailure() = SafeFile::Result::failed(
                file, error != 0 ? error : lock.error() == QLockFile::PermissionError ? EACCES : EIO);
        }
    } else {
        lastFailure() = SafeFile::Result::failed(file, EINVAL);
    }
    if (saved)
        unsaved().remove(name);
    else
        unsaved().insert(name, text);
    return saved;
}

void SettingsStore::saveAmounts(const QString& text1, const QString& text2, const QString& text3) const
{
    save(Key::Text1, text1);
    save(Key::Text2, text2);
    save(Key::Text3, text3);
}

Rounding SettingValue::rounding(const QString& stored)
{
    return stored == QLatin1String(kShishagonyu) ? Rounding::Shishagonyu : Rounding::Kirisute;
}

QString SettingValue::keisan(Rounding rounding)
{
    return QLatin1String(rounding == Rounding::Shishagonyu ? kShishagonyu : kKirisute);
}
