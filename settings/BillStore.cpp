#include "BillStore.h"

#include "BillJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

using BillCalc::Bill;
using BillCalc::Category;
using BillCsv::Contents;

QString& folderOverride()
{
    static QString folder;
    return folder;
}

QString journalOf(const QString& fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".csv")))
        name.chop(4);
    return name + QStringLiteral(".journal");
}

bool exists(const QString& name) { return QFileInfo(name).exists() || QFileInfo(name).isSymLink(); }

// Renames the file aside in its folder as <stem>-<date>-<time>.csv, with a counter when that
// name is taken, never over another file. The new name, or empty when it could not be moved.
QString moveAside(const QString& fileName)
{
    const QFileInfo current(fileName);
    const QString stem = current.absolutePath() + QLatin1Char('/') + current.completeBaseName() + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString aside = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".csv");
        if (exists(aside) || exists(journalOf(aside)))
            continue;
        // A rename refuses to replace a file that appeared meanwhile.
        if (QDir().rename(current.absoluteFilePath(), aside))
            return aside;
        if (!QFileInfo(aside).exists())
            return QString(); // the rename itself failed, not the name
    }
    return QString();
}

// The bill the contents describe; what they leave out is taken from `defaults`.
Bill billOf(const Contents& contents, const Bill& defaults)
{
    Bill bill;
    bill.setPrices(contents.prices.value_or(defaults.prices()));
    bill.setRounding(contents.rounding.value_or(defaults.rounding()));
    bill.setRate(Category::Hyojun, contents.standardRate.value_or(defaults.rateText(Category::Hyojun)));
    bill.setRate(Category::Keigen, contents.reducedRate.value_or(defaults.rateText(Category::Keigen)));
    bill.assign(contents.lines);
    return bill;
}

// Which file a name holds, to see that no one else replaced or changed it: every whole write
// is a new file (a rename), every append changes the size.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    time_t seconds = 0;
    long nanoseconds = 0; // of the last change
    bool operator==(const FileId&) const = default;
};

FileId idOf(const QString& name)
{
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace

struct BillStore::Impl {
    QString file, journal;
    qint64 limit = 1 << 20;
    bool stopped = false;
    bool wholeNext = true;   // the next save writes the whole file: none yet, or a save failed
    Contents kept;           // what a start would read: the file with the journal replayed
    std::string header;      // the journal's header for the file on disk
    qint64 fileSize = 0;
    QFile log;               // the journal, open for appending once it has its header
    qint64 logSize = 0;
    FileId fileId, logId;    // the file and the journal as this store left them
};

BillStore::BillStore() : BillStore(standardFileName()) {}

BillStore::BillStore(const QString& fileName) : m(std::make_unique<Impl>())
{
    m->file = fileName;
    m->journal = journalOf(fileName);
}

BillStore::~BillStore() = default;

void BillStore::setUserFolder(const QString& folder) { folderOverride() = folder; }

QString BillStore::standardFileName()
{
    const QString folder = folderOverride().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                               : folderOverride();
    return folder + QStringLiteral("/Morvel/meisai.csv");
}

QString BillStore::fileName() const { return m->file; }

QString BillStore::journalName() const { return m->journal; }

void BillStore::setJournalLimit(qint64 bytes) { m->limit = bytes; }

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

BillStore::Restored BillStore::restore(const Bill& rates)
{
    m->log.close();
    m->logSize = 0;
    m->kept = {};
    m->wholeNext = true;
    if (!exists(m->file)) {
        // A journal without its file follows nothing.
        QFile::remove(m->journal);
        return {};
    }
    const std::optional<QByteArray> content = readFile(m->file);
    std::optional<Contents> contents;
    if (content) {
        BillCsv::Outcome read = BillCsv::read(std::string_view(content->constData(), content->size()),
                                              BillCsv::Form::Csv, rates);
        contents = std::move(read.contents);
    }
    if (!contents) {
        // Kept aside under another name, journal and all, so that nothing is lost.
        const QString aside = moveAside(m->file);
        if (aside.isEmpty()) {
            m->stopped = true;
            return {Restored::State::SavingStopped, {}, {}};
        }
        if (exists(m->journal) && !QDir().rename(m->journal, journalOf(aside)))
            QFile::remove(m->journal);
        return {Restored::State::MovedAside, {}, aside};
    }

    const std::string_view base(content->constData(), content->size());
    m->header = BillCsv::Journal::header(base);
    m->fileSize = content->size();
    if (const std::optional<QByteArray> journal = readFile(m->journal)) {
        const BillCsv::Journal::Replayed replayed =
            BillCsv::Journal::replay(std::string_view(journal->constData(), journal->size()), base, *contents);
        m->log.setFileName(m->journal);
        // Further changes go after the last whole entry; an entry cut off by a crash is dropped.
        if (replayed.follows && m->log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) &&
            m->log.resize(static_cast<qint64>(replayed.length))) {
            m->logSize = static_cast<qint64>(replayed.length);
        } else {
            m->log.close();
            QFile::remove(m->journal);
        }
    } else if (exists(m->journal)) {
        QFile::remove(m->journal); // not a journal this store wrote
    }
    m->fileId = idOf(m->file);
    m->logId = m->log.isOpen() ? idOf(m->journal) : FileId{};
    m->kept = *contents;
    m->wholeNext = false;
    return {Restored::State::Read, std::move(*contents), {}};
}

BillStore::Saved BillStore::save(const Bill& bill)
{
    if (m->stopped)
        return Saved::Stopped;
    // Another instance of the program that saved meanwhile changed the file or the journal:
    // this bill is written whole, the last save winning as with any file, never a mixture.
    if (m->wholeNext || idOf(m->file) != m->fileId || (m->log.isOpen() && idOf(m->journal) != m->logId))
        return compact(bill);
    const std::optional<BillCsv::Journal::Change> change = BillCsv::Journal::difference(m->kept, bill);
    if (!change)
        return Saved::Done;
    std::string entry = BillCsv::Journal::entry(*change);
    if (m->logSize + static_cast<qint64>(entry.size()) > std::max(m->limit, m->fileSize))
        return compact(bill);
    if (!m->log.isOpen()) {
        if (exists(m->journal) && !QFile::remove(m->journal)) {
            m->wholeNext = true;
            return Saved::Failed;
        }
        m->log.setFileName(m->journal);
        if (!m->log.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m->wholeNext = true;
            return Saved::Failed;
        }
        entry.insert(0, m->header);
    }
    // One write: a crash leaves the entry whole or cut off, and replaying drops a cut-off one.
    if (m->log.write(entry.data(), static_cast<qint64>(entry.size())) != static_cast<qint64>(entry.size())) {
        m->log.close();
        m->wholeNext = true;
        return Saved::Failed;
    }
    m->logSize += static_cast<qint64>(entry.size());
    m->logId = idOf(m->journal);
    BillCsv::Journal::apply(*change, m->kept);
    return Saved::Done;
}

BillStore::Saved BillStore::compact(const Bill& bill)
{
    if (m->stopped)
        return Saved::Stopped;
    // Nothing to fold in: the file on disk is this bill already.
    if (!m->wholeNext && !m->log.isOpen() && !exists(m->journal) && idOf(m->file) == m->fileId &&
        !BillCsv::Journal::difference(m->kept, bill))
        return Saved::Done;
    const std::string text = BillCsv::write(bill, BillCsv::Form::Csv);
    QDir().mkpath(QFileInfo(m->file).absolutePath());
    QSaveFile file(m->file);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        m->wholeNext = true;
        return Saved::Failed;
    }
    // The new file holds every change: a journal left behind follows the old one and is never
    // replayed over it.
    m->log.close();
    QFile::remove(m->journal);
    m->logSize = 0;
    m->fileId = idOf(m->file);
    m->header = BillCsv::Journal::header(text);
    m->fileSize = static_cast<qint64>(text.size());
    m->kept = BillCsv::contentsOf(bill);
    m->wholeNext = false;
    return Saved::Done;
}

std::optional<QByteArray> BillStore::keptText(const QString& fileName)
{
    const std::optional<QByteArray> content = readFile(fileName);
    if (!content)
        return std::nullopt;
    const std::string_view base(content->constData(), content->size());
    const Bill defaults;
    BillCsv::Outcome read = BillCsv::read(base, BillCsv::Form::Csv, defaults);
    if (!read.contents)
        return std::nullopt;
    if (const std::optional<QByteArray> journal = readFile(journalOf(fileName)))
        BillCsv::Journal::replay(std::string_view(journal->constData(), journal->size()), base, *read.contents);
    return QByteArray::fromStdString(BillCsv::write(billOf(*read.contents, defaults), BillCsv::Form::Csv));
}
