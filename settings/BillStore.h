// BillStore: the bill in progress of the window 明細計算 on disk, so that it survives a restart
// and a crash; the window calls restore() once when it opens, save() after every change and
// compact() when it closes, and shows what they report.
//
//   BillStore store;                              // the standard place, or BillStore(name)
//   BillStore::Restored kept = store.restore(bill); // bill: the rates in use
//   switch (kept.state) { Missing, Read (kept.contents), MovedAside (kept.aside), SavingStopped }
//   ... after each change:  if (store.save(bill) == BillStore::Saved::Failed) tell once;
//   ... on closing:         store.compact(bill);
//
// The file is $XDG_DATA_HOME/Morvel/meisai.csv (default ~/.local/share), in the program's own
// folder name beside the settings' one; it is user data, not configuration, and does not
// depend on the running executable's name as the per-application folders would. It is the
// bill's CSV (BillFile), written whole through a temporary file and a rename (QSaveFile), so a
// crash leaves the previous file or the new one, never half of one. Rewriting it on every key
// would cost more the longer the bill, so a change goes to the journal beside it instead
// (meisai.journal, BillJournal): save() works out which lines changed since the last save
// and appends that, written to the file before it returns; restore() replays it over the whole
// file. A crash at any moment leaves the bill of the last save or of the one before it. The
// whole file is written again when the journal has grown past the file's size (or the limit),
// when the window closes, and on the first save after a failed one.
//
// An unreadable bill (not CSV, not a regular file, larger than kMaxBytes, no permission) is
// never written over: restore() moves it aside as meisai-<date>-<time>.csv with its journal
// beside it, and when it cannot be moved, saving stops for this run. Only a regular file is
// read, as for the settings: a pipe in its place would make a read wait for ever.
#pragma once

#include "BillCalc.h"
#include "BillFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class BillStore {
public:
    // Larger files are not read: no bill a person keeps comes near it.
    static constexpr qint64 kMaxBytes = 64 << 20;

    // The store at the standard place, or at `fileName` (its journal beside it).
    BillStore();
    explicit BillStore(const QString& fileName);
    ~BillStore();
    BillStore(const BillStore&) = delete;
    BillStore& operator=(const BillStore&) = delete;

    struct Restored {
        enum class State {
            Missing,       // no bill was kept: a new bill
            Read,          // the kept bill, in contents
            MovedAside,    // it could not be read; it now has the name `aside`; a new bill
            SavingStopped, // it could not be read nor moved aside: a new bill, never saved over it
        } state = State::Missing;
        BillCsv::Contents contents; // Read: the bill, its options and rates; empty otherwise
        QString aside;              // MovedAside: the full name the unreadable file has now
    };
    // Reads the kept bill and replays its journal. `rates`: the rates a bare number in 税率 is
    // compared with in a file that does not give its own (the bill in progress always does).
    // Once, before the first save.
    Restored restore(const BillCalc::Bill& rates);

    enum class Saved {
        Done,    // the bill is on disk (or nothing had changed)
        Failed,  // it did not reach the disk; the next save writes the whole file
        Stopped, // saving is stopped for this run (restore() said SavingStopped); nothing written
    };
    // The bill after a change: the store works out what changed since the last save.
    Saved save(const BillCalc::Bill& bill);
    // The whole file written afresh and the journal removed (on closing).
    Saved compact(const BillCalc::Bill& bill);

    QString fileName() const;
    QString journalName() const;
    // The journal is folded into the whole file when it grows past the file's size or this
    // many bytes, whichever is larger (for tests: a small limit compacts often).
    void setJournalLimit(qint64 bytes);

    // The standard place: $XDG_DATA_HOME/Morvel/meisai.csv.
    static QString standardFileName();
    // The folder of the user's data instead of the standard one (for tests).
    static void setUserFolder(const QString& folder);

    // What the next start reads from `fileName` with its journal, written as one CSV file;
    // nullopt when there is no readable bill. For tests and for looking at the store.
    static std::optional<QByteArray> keptText(const QString& fileName = standardFileName());

    // A regular file of at most kMaxBytes, whole; nullopt otherwise or when it cannot be read.
    static std::optional<QByteArray> readFile(const QString& name);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
