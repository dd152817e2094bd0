// BillSession: the bill in progress of the window 明細計算 and what is kept with it, the policy
// over BillStore that the window follows: which file the bill belongs to, whether that file is
// still what it held, and when the state beside the bill may name it. No widgets: the window
// hands it the bill, its file's name and the document's settings, and tells the user what it
// reports.
//
//   BillSession session;                          // the standard place, or BillSession(name)
//   BillSession::Restored kept = session.restore(atSettings); // kept.kept: as BillStore::restore
//   ... the bill shown:        session.file(bill)  -> the file it belongs to, clean or not
//   ... after each change:     session.save(bill, fileName, fields)   (BillStore::Saved)
//   ... a file read or saved:  session.fileKnown(name, bytes, bill, fields)
//   ... Ctrl+S:                if (session.changedOnDisk(fileName)) ask first
//   ... on closing:            session.compact(bill)
//
// The state (meisai.state) and the bill (meisai.csv) are two files. The state names a file, with
// digests of what the file held and of the bill it held, only while the bill on disk is that
// file's: before a bill of another file (or of none) is written, the state stops naming the old
// one; while the last save failed, a new name waits (pending) and is written with the next save
// that works. So a crash or a full disk between the two writes never leaves a state that names a
// file beside a bill that is not its own, and Ctrl+S never writes one bill over another's file.
#pragma once

#include "core/BillCalc.h"
#include "settings/BillStore.h"

#include <QByteArray>
#include <QString>

#include <string_view>

class BillSession {
public:
    // The document's settings kept with the bill, as names and texts (the file's keys apart).
    using Fields = BillStore::Session;

    BillSession();
    explicit BillSession(const QString& fileName);

    struct Restored {
        BillStore::Restored kept; // the bill, or why there is none
        Fields fields;            // the document's settings kept with it
    };
    // Reads the kept bill and its state (BillStore::restore). The state keeps naming its file only
    // beside the bill it was read with: a new bill's state names none.
    Restored restore(const BillCalc::Bill& rates);

    // After restore(), the bill shown: the file it belongs to (empty for none), and whether the
    // bill has no changes that are not in that file.
    struct File {
        QString name;
        bool clean = false;
    };
    File file(const BillCalc::Bill& bill) const;
    // The file the state follows (as last kept), to see whether the window's file is another.
    const QString& knownFile() const { return m_knownFile; }

    // The file `fileName` is no longer what it was read or written as (or is gone). false for a
    // file the session does not know the contents of.
    bool changedOnDisk(const QString& fileName) const;

    // The bill's file `name` was read or written as `bytes`, with `bill` in it.
    void fileKnown(const QString& name, std::string_view bytes, const BillCalc::Bill& bill, const Fields& fields);
    // The document's settings and the window's file, kept with the bill in progress. false when
    // the state could not be written (store().failure() says why).
    bool keep(const Fields& fields, const QString& fileName);

    // The bill after a change, in the window's file `fileName`, with the document's settings.
    // OthersChanged: nothing written; the user chooses, then save(..., Others::Replace) or
    // restore().
    BillStore::Saved save(const BillCalc::Bill& bill, const QString& fileName, const Fields& fields,
                          BillStore::Others others = BillStore::Others::Ask);
    // The whole file written afresh (on closing).
    BillStore::Saved compact(const BillCalc::Bill& bill, BillStore::Others others = BillStore::Others::Ask);

    const BillStore& store() const { return m_store; }

private:
    // What a save came to: the state may name the window's file only once its bill is written.
    void settle(BillStore::Saved saved);

    BillStore m_store;
    // The file as kept with the bill in progress: its name, and digests of what it held and of
    // the bill it held (empty when not known).
    QString m_knownFile;
    QByteArray m_fileSum, m_billSum;
    // The last save wrote the bill (or it was read as it is): only then does the state name the
    // window's file.
    bool m_billKept = true;
    bool m_pending = false; // a state naming the file waits for the bill to be written
};
