#include "BillStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString& BillStore::folderOverride()
{
    static QString folder;
    return folder;
}

void BillStore::setUserFolder(const QString& folder) { folderOverride() = folder; }

QString BillStore::fileName()
{
    const QString folder = folderOverride().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                               : folderOverride();
    return folder + QStringLiteral("/Morvel/meisai.csv");
}

std::optional<QByteArray> BillStore::readFile(const QString& name)
{
    const QFileInfo info(name);
    if (!info.isFile() || info.size() > kMaxBytes)
        return std::nullopt;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (content.size() > kMaxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

BillStore::Loaded BillStore::load()
{
    const QString name = fileName();
    if (!QFileInfo(name).exists() && !QFileInfo(name).isSymLink())
        return {};
    auto content = readFile(name);
    if (!content)
        return {State::Unreadable, {}};
    return {State::Read, *content};
}

bool BillStore::save(const QByteArray& content)
{
    const QString name = fileName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

QString BillStore::moveAside()
{
    const QFileInfo current(fileName());
    const QString stem = current.absolutePath() + QStringLiteral("/meisai-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString aside = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".csv");
        if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink())
            continue;
        // A rename refuses to replace a file that appeared meanwhile.
        if (QDir().rename(current.absoluteFilePath(), aside))
            return aside;
        if (!QFileInfo(aside).exists())
            return QString(); // the rename itself failed, not the name
    }
    return QString();
}
