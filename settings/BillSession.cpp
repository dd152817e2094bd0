#include "settings/BillSession.h"

#include "core/BillFile.h"

#include <QCryptographicHash>

namespace {

constexpr const char* kFileKeys[] = {"file", "fileSum", "billSum"};

// What a file held, to see later whether it is still the same.
QByteArray digest(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex();
}

QByteArray billDigest(const BillCalc::Bill& bill) { return digest(BillCsv::write(bill, BillCsv::Form::Csv)); }

QByteArray value(const BillSession::Fields& fields, const char* name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? QByteArray() : QByteArray::fromStdString(found->second);
}

BillSession::Fields withoutFile(BillSession::Fields fields)
{
    for (const char* name : kFileKeys)
        fields.erase(name);
    return fields;
}

} // namespace

BillSession::BillSession() = default;

BillSession::BillSession(const QString& fileName) : m_store(fileName) {}

BillSession::Restored BillSession::restore(const BillCalc::Bill& rates)
{
    Restored restored{m_store.restore(rates), {}};
    const Fields& state = m_store.session();
    restored.fields = withoutFile(state);
    m_billKept = true; // the window shows the bill on disk
    m_pending = false;
    if (restored.kept.state == BillStore::Restored::State::Read) {
        m_knownFile = QString::fromUtf8(value(state, "file"));
        m_fileSum = value(state, "fileSum");
        m_billSum = value(state, "billSum");
        return restored;
    }
    m_knownFile.clear();
    m_fileSum.clear();
    m_billSum.clear();
    // The file kept was the old bill's, not this new one's.
    if (state.count("file"))
        m_store.keepSession(restored.fields);
    return restored;
}

BillSession::File BillSession::file(const BillCalc::Bill& bill) const
{
    return {m_knownFile, !m_knownFile.isEmpty() && !m_billSum.isEmpty() && billDigest(bill) == m_billSum};
}

bool BillSession::changedOnDisk(const QString& fileName) const
{
    if (m_knownFile.isEmpty() || m_knownFile != fileName || m_fileSum.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = BillStore::readFile(m_knownFile);
    return !bytes || digest(std::string_view(bytes->constData(), bytes->size())) != m_fileSum;
}

void BillSession::fileKnown(const QString& name, std::string_view bytes, const BillCalc::Bill& bill,
                            const Fields& fields)
{
    m_knownFile = name;
    m_fileSum = digest(bytes);
    m_billSum = billDigest(bill);
    keep(fields, name);
}

bool BillSession::keep(const Fields& fields, const QString& fileName)
{
    Fields session = fields;
    if (m_knownFile != fileName) {
        // Another file through undo or redo, or none: what it held is not known.
        m_knownFile = fileName;
        m_fileSum.clear();
        m_billSum.clear();
    }
    // The file is named only beside its bill: while the bill on disk is an older one (its last
    // save failed), the state keeps the name it had, or none when that was another file's, and
    // names this one once the bill is written. What the file held is kept as it was then, so
    // that a newer file is not taken for the one the older bill came from.
    const Fields& onDisk = m_store.session();
    const auto named = onDisk.find("file");
    const bool sameFile = named != onDisk.end() && QString::fromStdString(named->second) == m_knownFile;
    m_pending = !m_billKept && !m_knownFile.isEmpty();
    if (!m_knownFile.isEmpty() && m_billKept) {
        session["file"] = m_knownFile.toStdString();
        session["fileSum"] = m_fileSum.toStdString();
        session["billSum"] = m_billSum.toStdString();
    } else if (sameFile) {
        for (const char* name : kFileKeys)
            if (const auto found = onDisk.find(name); found != onDisk.end())
                session[name] = found->second;
    }
    return m_store.keepSession(session);
}

BillStore::Saved BillSession::save(const BillCalc::Bill& bill, const QString& fileName, const Fields& fields,
                                   BillStore::Others others)
{
    // Before a bill of another file (or of none) is written, the state stops naming the file it
    // named. While that cannot be written, neither is the bill: the one on disk stays with its
    // own name.
    const Fields& kept = m_store.session();
    const auto named = kept.find("file");
    if (named != kept.end() && QString::fromStdString(named->second) != fileName &&
        !m_store.keepSession(withoutFile(kept))) {
        settle(BillStore::Saved::Failed);
        return BillStore::Saved::Failed;
    }
    const BillStore::Saved saved = m_store.save(bill, others);
    settle(saved);
    if (m_billKept && m_pending) {
        m_pending = false;
        keep(fields, fileName);
    }
    return saved;
}

BillStore::Saved BillSession::compact(const BillCalc::Bill& bill, BillStore::Others others)
{
    const BillStore::Saved saved = m_store.compact(bill, others);
    settle(saved);
    return saved;
}

void BillSession::settle(BillStore::Saved saved)
{
    // Asked first: what the user chooses is saved or read next.
    if (saved != BillStore::Saved::OthersChanged)
        m_billKept = saved == BillStore::Saved::Done;
}
