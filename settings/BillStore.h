// BillStore: the bill in progress of the window 明細計算 on disk, so that it survives a restart
// and a crash; the window calls restore() once when it opens, save() after every change and
// compact() when it closes, and shows what they report.
//
//   BillStore store;                              // the standard place, or BillStore(name)
//   BillStore::Restored kept = store.restore(bill); // bill: the rates in use
//   switch (kept.state) { Missing, Read (kept.contents, kept.journalAside), MovedAside (kept.aside),
//                         SavingStopped }
//   ... after each change:  if (store.save(bill) == BillStore::Saved::Failed) tell once;
//                           OthersChanged: ask, then save(bill, Others::Replace) or restore()
//   ... on closing:         store.compact(bill);
//   ... the file and the document's settings: store.session(), store.keepSession(...)
//
// The file is $XDG_DATA_HOME/Morvel/meisai.csv (default ~/.local/share), in the program's own
// folder name beside the settings' one; it is user data, not configuration, and does not
// depend on the running executable's name as the per-application folders would. It is the
// bill's CSV (BillFile), written whole through a temporary file and a rename (SafeFile), so a
// crash or a full disk leaves the previous file or the new one, never half of one. Rewriting it on every key
// would cost more the longer the bill, so a change goes to the journal beside it instead
// (meisai.journal, BillJournal): save() works out which lines changed since the last save
// and appends that, written to the file before it returns; restore() replays it over the whole
// file. A crash at any moment leaves the bill of the last save or of the one before it. The
// whole file is written again when the journal has grown past the file's size (or the limit),
// when the window closes, and on the first save after a failed one. A save that fails (a full
// disk) leaves the last good file and journal as they were: an append cut short is cut back to
// the journal's last whole entry, and a whole write that fails removes nothing.
//
// An unreadable bill (not CSV, not a regular file, larger than kMaxBytes, no permission) is
// never written over: restore() moves it aside as meisai-<date>-<time>.csv with its journal
// beside it, and when it cannot be moved, saving stops for this run. A journal that cannot be
// read, or is damaged before its last entry, is kept aside the same way (with a copy of its
// file); only an entry cut off at the end is dropped. Each append is on the disk (fdatasync)
// before save() returns, as a whole file is.
//
// Two instances of the program on one home folder: each store knows the file and journal as it
// left them (device, inode, size, time). One whose bill has not changed writes nothing, so an
// instance that only looked never writes its old bill over another's; one with changes, when
// another has saved meanwhile, writes nothing until the user chooses (Saved::OthersChanged). Only a regular file is
// read, as for the settings: a pipe in its place would make a read wait for ever.
#pragma once

#include "core/BillCalc.h"
#include "core/BillFile.h"
#include "settings/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

class BillStore {
public:
    // Larger files are neither read nor written (BillCsv::kMaxBytes).
    static constexpr qint64 kMaxBytes = static_cast<qint64>(BillCsv::kMaxBytes);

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
        // Read: a journal that could not be read, or was damaged before its end, now has this
        // name, beside a copy of the file it follows; the bill is the file and the journal's
        // entries up to the damage. Empty when the journal read (a cut-off last entry, left by
        // a crash while it was written, is dropped without a word).
        QString journalAside;
    };
    // Reads the kept bill and replays its journal, as any bill file is opened (BillCsv::open).
    // `rates`: the rates in use, for a file that does not give its own (the bill in progress
    // always does). Before the first save, and again to take the bill another program saved.
    Restored restore(const BillCalc::Bill& rates);

    enum class Saved {
        Done,          // the bill is on disk (or nothing had changed)
        Failed,        // it did not reach the disk; the next save writes the whole file
        Stopped,       // saving is stopped for this run (restore() said SavingStopped); nothing written
        TooLarge,      // its file would be larger than kMaxBytes: refused, nothing written
        OthersChanged, // another program saved its bill since this store read or wrote it:
                       // nothing written; the user chooses (Others::Replace, or restore())
    };
    // What to do with the bill another program (or another instance) saved meanwhile.
    enum class Others { Ask, Replace };
    // The bill after a change: the store works out what changed since the last save. A bill
    // with no change since then writes nothing, whatever others saved.
    Saved save(const BillCalc::Bill& bill, Others others = Others::Ask);
    // The whole file written afresh and the journal removed (on closing); nothing written when
    // the bill has not changed and the files are as this store left them, or another program's.
    Saved compact(const BillCalc::Bill& bill, Others others = Others::Ask);

    // What the window keeps with the bill in progress besides the bill: the file it belongs to
    // and the document's settings, as names and texts. In meisai.state beside the file, written
    // whole when it changes; read by restore() (empty when there is none or it does not read).
    // Written after the bill: the window names a file in it only once that file's bill is
    // written (its last save Done). false when it could not be written (failure() says why).
    using Session = std::map<std::string, std::string>;
    const Session& session() const;
    bool keepSession(const Session& session);

    QString fileName() const;
    // Why the last save or compact failed (the file, the cause); ok() when it worked.
    const SafeFile::Result& failure() const;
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
