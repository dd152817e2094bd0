#include "settings/BillStore.h"

#include "core/CsvRecords.h"
#include "settings/BillJournal.h"
#include "settings/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString sessionOf(const QString& fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".csv")))
        name.chop(4);
    return name + QStringLiteral(".state");
}

constexpr std::string_view kSessionMagic = "#meisai-state 1\n";

// name,value a record (CsvRecords), after a first line of its own.
BillStore::Session sessionFrom(std::string_view text)
{
    BillStore::Session session;
    if (text.substr(0, kSessionMagic.size()) != kSessionMagic)
        return session;
    CsvRecords::Reader reader(text.substr(kSessionMagic.size()), ',');
    CsvRecords::Fault fault;
    std::vector<std::string> fields;
    while (reader.next(fields, fault))
        if (fields.size() == 2)
            session[fields[0]] = fields[1];
    return session;
}

bool exists(const QString& name) { return QFileInfo(name).exists() || QFileInfo(name).isSymLink(); }

// Puts the file aside in its folder as <stem>-<date>-<time>.csv (SafeFile::putAside), never
// where it or its journal would meet another file: `place` renames or copies it there.
QString putAside(const QString& fileName, bool (*place)(const QString& from, const QString& to))
{
    const QString from = QFileInfo(fileName).absoluteFilePath();
    return SafeFile::putAside(
        fileName, QStringLiteral(".csv"), [](const QString& aside) { return exists(aside) || exists(journalOf(aside)); },
        [&](const QString& aside) { return place(from, aside); });
}

// The file renamed aside.
QString moveAside(const QString& fileName)
{
    return putAside(fileName, [](const QString& from, const QString& to) { return QDir().rename(from, to); });
}

// A copy of the file aside; the file itself stays where it is, so a crash at any moment leaves
// it there.
QString copyAside(const QString& fileName)
{
    return putAside(fileName, [](const QString& from, const QString& to) { return QFile::copy(from, to); });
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
    // Only a file is another program's bill or journal: a folder in its place is not.
    if (::stat(QFile::encodeName(name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

bool blank(const BillCalc::Line& line) { return line.name.empty() && line.price.empty() && line.quantity.empty(); }

// The bill is what `kept` holds, as its file would: the lines written (the blank lines at the
// end are not), the options and the rates.
bool unchanged(const Contents& kept, const Bill& bill)
{
    if (kept.prices != bill.prices() || kept.rounding != bill.rounding() ||
        kept.standardRate != bill.rateText(Category::Hyojun) || kept.reducedRate != bill.rateText(Category::Keigen))
        return false;
    const std::size_t count = BillCsv::writtenLines(bill);
    if (kept.lines.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!(kept.lines[i] == bill.line(i)))
            return false;
    return std::all_of(kept.lines.begin() + static_cast<std::ptrdiff_t>(count), kept.lines.end(), blank);
}

// The folder's entries on the disk (a file created in it), as far as the file system allows.
void syncFolder(const QString& fileName)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

// A copy of the file under the name it is given, never over another file; false when it cannot
// be made.

} // namespace

struct BillStore::Impl {
    QString file, journal;
    qint64 limit = 1 << 20;
    bool stopped = false;
    bool keptOnDisk = true;  // the file and the journal on disk read as `kept`
    bool wholeNext = true;   // the next save writes the whole file: none yet, or a save failed
    Contents kept;           // what a start would read: the file with the journal replayed
    std::string header;      // the journal's header for the file on disk
    qint64 fileSize = 0;
    QFile log;               // the journal, open for appending once it has its header
    qint64 logSize = 0;
    SafeFile::Result failure; // why the last save failed; ok() once one works again
    QString sessionFile;
    BillStore::Session session;
    FileId fileId, logId;    // the file and the journal as this store left them or last read them
    // Another program (or instance) saved a file or a journal since this store read or wrote
    // them; one that was removed (by hand) holds no one's bill.
    bool othersChanged() const
    {
        const FileId nowFile = idOf(file), nowLog = idOf(journal);
        return (nowFile.size >= 0 && nowFile != fileId) || (nowLog.size >= 0 && nowLog != logId);
    }
};

BillStore::BillStore() : BillStore(standardFileName()) {}

BillStore::BillStore(const QString& fileName) : m(std::make_unique<Impl>())
{
    m->file = fileName;
    m->journal = journalOf(fileName);
    m->sessionFile = sessionOf(fileName);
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

const SafeFile::Result& BillStore::failure() const { return m->failure; }

const BillStore::Session& BillStore::session() const { return m->session; }

bool BillStore::keepSession(const Session& session)
{
    if (session == m->session)
        return true;
    std::string text(kSessionMagic);
    for (const auto& [name, value] : session)
        CsvRecords::appendRecord(text, {name, value}, ',', "\n");
    QDir().mkpath(QFileInfo(m->sessionFile).absolutePath());
    const SafeFile::Result written =
        SafeFile::write(m->sessionFile, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!written.ok()) {
        m->failure = written;
        return false;
    }
    m->session = session;
    return true;
}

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
    m->stopped = false;
    m->keptOnDisk = true;
    m->session = {};
    if (const std::optional<QByteArray> session = readFile(m->sessionFile))
        m->session = sessionFrom(std::string_view(session->constData(), session->size()));
    const std::array<std::string, 2> inUse{rates.rateText(Category::Hyojun), rates.rateText(Category::Keigen)};
    if (!exists(m->file)) {
        // A journal without its file follows nothing.
        QFile::remove(m->journal);
        // What a new bill is: saving it unchanged writes nothing.
        Bill fresh;
        fresh.setRate(Category::Hyojun, inUse[0]);
        fresh.setRate(Category::Keigen, inUse[1]);
        m->kept = BillCsv::contentsOf(fresh);
        m->fileId = idOf(m->file);
        m->logId = idOf(m->journal);
        return {};
    }
    const std::optional<QByteArray> content = readFile(m->file);
    std::optional<Contents> contents;
    if (content) {
        BillCsv::Opened opened = BillCsv::open(std::string_view(content->constData(), content->size()), inUse);
        if (opened.problem == BillCsv::Problem::None)
            contents = std::move(opened.contents);
    }
    if (!contents) {
        // Kept aside under another name, journal and all, so that nothing is lost.
        const QString aside = moveAside(m->file);
        if (aside.isEmpty()) {
            m->stopped = true;
            return {Restored::State::SavingStopped, {}, {}, {}};
        }
        if (exists(m->journal) && !QDir().rename(m->journal, journalOf(aside)))
            QFile::remove(m->journal);
        m->fileId = idOf(m->file);
        m->logId = idOf(m->journal);
        return {Restored::State::MovedAside, {}, aside, {}};
    }

    const std::string_view base(content->constData(), content->size());
    m->header = BillCsv::Journal::header(base);
    m->fileSize = content->size();
    Restored restored;
    const std::optional<QByteArray> journal = exists(m->journal) ? readFile(m->journal) : std::nullopt;
    BillCsv::Journal::Replayed replayed;
    if (journal)
        replayed = BillCsv::Journal::replay(std::string_view(journal->constData(), journal->size()), base, *contents);
    if (exists(m->journal) && (!journal || replayed.damaged)) {
        // A journal that cannot be read, or is damaged before its end, is kept aside with a copy
        // of the file it follows, and the bill goes on from what could be read of it.
        // The file is copied, never moved: killed half-way, the next start finds it and the
        // journal where they were, and keeps them aside again.
        const QString aside = copyAside(m->file);
        if (aside.isEmpty() || !QDir().rename(m->journal, journalOf(aside))) {
            m->stopped = true;
            return {Restored::State::SavingStopped, {}, {}, {}};
        }
        restored.journalAside = journalOf(aside);
        m->wholeNext = true; // the file is written whole with what was read at the next save
        m->keptOnDisk = replayed.applied == 0;
    } else if (journal) {
        m->log.setFileName(m->journal);
        // Further changes go after the last whole entry; an entry cut off by a crash is dropped.
        if (replayed.follows && m->log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) &&
            m->log.resize(static_cast<qint64>(replayed.length))) {
            m->logSize = static_cast<qint64>(replayed.length);
            m->wholeNext = false;
        } else if (replayed.follows) {
            // It follows the file but cannot be appended to (not writable): it holds changes the
            // file has not, so it stays until the next save writes the file whole with them.
            m->log.close();
            m->wholeNext = true;
        } else {
            m->log.close();
            QFile::remove(m->journal); // a journal of an older file
            m->wholeNext = false;
        }
    } else {
        m->wholeNext = false;
    }
    m->fileId = idOf(m->file);
    m->logId = idOf(m->journal);
    m->kept = *contents;
    restored.state = Restored::State::Read;
    restored.contents = std::move(*contents);
    return restored;
}

BillStore::Saved BillStore::save(const Bill& bill, Others others)
{
    if (m->stopped)
        return Saved::Stopped;
    // Another instance of the program that saved meanwhile changed the file or the journal:
    // this bill replaces it only when the user says so, and then whole, never a mixture.
    if (m->othersChanged())
        return compact(bill, others);
    if (m->wholeNext)
        return compact(bill);
    const std::optional<BillCsv::Journal::Change> change = BillCsv::Journal::difference(m->kept, bill);
    if (!change)
        return Saved::Done;
    std::string entry = BillCsv::Journal::entry(*change);
    if (m->logSize + static_cast<qint64>(entry.size()) > std::max(m->limit, m->fileSize))
        return compact(bill);
    // Near the size limit the bill is written whole, which measures it exactly and refuses it
    // when it is too large: a line of the file is at most eight times its journal record (an
    // apostrophe before each text, the rate's words and the amount added), so below this
    // bound the bill still fits.
    if (m->fileSize + 8 * (m->logSize + static_cast<qint64>(entry.size())) > kMaxBytes)
        return compact(bill);
    bool created = false;
    if (!m->log.isOpen()) {
        // Not this store's journal, and not another's either (that would have changed logId):
        // one that follows an older file.
        errno = 0;
        if (exists(m->journal) && !QFile::remove(m->journal)) {
            m->failure = SafeFile::Result::failed(m->journal, errno != 0 ? errno : EIO);
            m->wholeNext = true;
            return Saved::Failed;
        }
        m->log.setFileName(m->journal);
        errno = 0;
        if (!m->log.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m->failure = SafeFile::Result::failed(m->journal, errno != 0 ? errno : EIO);
            m->wholeNext = true;
            return Saved::Failed;
        }
        entry.insert(0, m->header);
        created = true;
    }
    // One write: a crash leaves the entry whole or cut off, and replaying drops a cut-off one.
    // On the disk before save() returns, as a whole file is when its write is done: "saved"
    // means the same for both, also after a power cut.
    errno = 0;
    if (m->log.write(entry.data(), static_cast<qint64>(entry.size())) != static_cast<qint64>(entry.size()) ||
        ::fdatasync(m->log.handle()) != 0) {
        // A full disk can take part of the entry: the journal goes back to its last whole
        // entry, so that it still follows the file. A new journal holds nothing good yet.
        m->failure = SafeFile::Result::failed(m->journal, errno != 0 ? errno : EIO);
        const bool cutBack = m->logSize > 0 && m->log.resize(m->logSize);
        m->log.close();
        if (!cutBack && m->logSize == 0)
            QFile::remove(m->journal);
        m->logId = idOf(m->journal); // cut back by this store, not changed by another
        m->wholeNext = true;
        return Saved::Failed;
    }
    m->failure = {};
    if (created)
        syncFolder(m->journal); // the new journal's name on the disk too
    m->logSize += static_cast<qint64>(entry.size());
    m->logId = idOf(m->journal);
    BillCsv::Journal::apply(*change, m->kept);
    return Saved::Done;
}

BillStore::Saved BillStore::compact(const Bill& bill, Others others)
{
    if (m->stopped)
        return Saved::Stopped;
    if (m->othersChanged()) {
        // Nothing of this bill is unsaved: what the other one saved stays as it is.
        if (unchanged(m->kept, bill))
            return Saved::Done;
        if (others == Others::Ask)
            return Saved::OthersChanged;
        m->log.close(); // the journal is the other's now
    } else if (m->keptOnDisk && !m->log.isOpen() && !exists(m->journal) && unchanged(m->kept, bill)) {
        return Saved::Done; // nothing to fold in: the file on disk is this bill already
    }
    const std::string text = BillCsv::write(bill, BillCsv::Form::Csv);
    // Refused before it is written: a larger file would not be read again.
    if (text.size() > BillCsv::kMaxBytes) {
        m->wholeNext = true;
        return Saved::TooLarge;
    }
    // Written whole or not at all: the old file and its journal stay as they are when it fails,
    // and a start reads the last good bill from them.
    QDir().mkpath(QFileInfo(m->file).absolutePath());
    m->failure = SafeFile::write(m->file, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!m->failure.ok()) {
        m->wholeNext = true;
        return Saved::Failed;
    }
    // The new file holds every change: a journal left behind follows the old one and is never
    // replayed over it.
    m->log.close();
    QFile::remove(m->journal);
    m->logSize = 0;
    m->fileId = idOf(m->file);
    m->logId = idOf(m->journal);
    m->header = BillCsv::Journal::header(text);
    m->fileSize = static_cast<qint64>(text.size());
    m->kept = BillCsv::contentsOf(bill);
    m->wholeNext = false;
    m->keptOnDisk = true;
    return Saved::Done;
}

std::optional<QByteArray> BillStore::keptText(const QString& fileName)
{
    const std::optional<QByteArray> content = readFile(fileName);
    if (!content)
        return std::nullopt;
    const std::string_view base(content->constData(), content->size());
    const Bill defaults;
    BillCsv::Opened read =
        BillCsv::open(base, {defaults.rateText(Category::Hyojun), defaults.rateText(Category::Keigen)});
    if (read.problem != BillCsv::Problem::None)
        return std::nullopt;
    if (const std::optional<QByteArray> journal = readFile(journalOf(fileName)))
        BillCsv::Journal::replay(std::string_view(journal->constData(), journal->size()), base, read.contents);
    return QByteArray::fromStdString(BillCsv::write(BillCsv::billOf(read.contents), BillCsv::Form::Csv));
}
