#include "SettingsStore.h"

#include "NumberText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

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

// The file's text with its lines ended, or nothing when every line ends already or the file
// cannot be read.
std::optional<QByteArray> endedText(const QString& file)
{
    QFile raw(file);
    return raw.open(QIODevice::ReadOnly) ? withLinesEnded(raw.readAll()) : std::nullopt;
}

// The stored value, or an invalid one. A file with a line that runs on is read from a copy
// with its lines ended; the file itself is left as it is until the next save.
QVariant storedValue(const QString& file, const QString& name)
{
    const std::optional<QByteArray> ended = endedText(file);
    QTemporaryFile copy;
    if (ended && copy.open() && copy.write(*ended) == ended->size() && copy.flush())
        return QSettings(copy.fileName(), QSettings::IniFormat).value(name);
    return QSettings(file, QSettings::IniFormat).value(name);
}

// Before a save: a file with a line that runs on is written with its lines ended, under the
// lock every save takes, so that the save that follows keeps every key that was in the file.
void endLines(const QString& file)
{
    if (!endedText(file))
        return;
    QLockFile lock(file + QLatin1String(".lock"));
    if (!lock.lock())
        return; // the save that follows cannot take it either, and fails
    // Read again under the lock: another instance may have saved in between.
    const std::optional<QByteArray> ended = endedText(file);
    QSaveFile out(file);
    if (ended && out.open(QIODevice::WriteOnly) && out.write(*ended) == ended->size())
        out.commit();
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
    case Key::Tp:
    case Key::Lf:
    case Key::MeisaiTp:
    case Key::MeisaiLf:
    case Key::MeisaiWd:
    case Key::MeisaiHt:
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
        endLines(file);
        QSettings settings(file, QSettings::IniFormat);
        // What makes the save safe from a crash: sync() writes the whole file through QSaveFile,
        // a temporary file in the same folder renamed over the old one once complete, so the
        // file on disk is always the previous one or the new one. Required, so that where the
        // folder refuses the temporary file the save fails instead of writing the file in place.
        settings.setAtomicSyncRequired(true);
        settings.setValue(name, text);
        settings.sync();
        // FormatError only says the old file did not parse; it was written over all the same.
        saved = settings.status() != QSettings::AccessError;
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
