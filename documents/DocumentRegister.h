// DocumentRegister: 発行済み書類, every document the program issues (請求書, 領収書,
// 適格簡易請求書, 納品書; saved as PDF, written by --pdf, or printed), kept with its figures and
// the PDF the customer received, searchable and never altered.
//
//   DocumentRegister reg;                       // the standard one: SQLite in the data folder,
//                                               // or the PostgreSQL server the settings name
//   if (reg.open().state != Opened::Ok) ...     // checked on opening (quick_check)
//   Taken t = reg.take(fingerprint);            // the number, or the kept copy of a reprint
//   ... render the document with t.number into bytes ...
//   reg.record(entry, bytes, write);            // write(): puts the bytes in the file; the
//                                               // record is committed only when it succeeded
//   or reg.abandon(t.number, why)               // the number was taken, nothing was issued
//   reg.recordPrinted(entry, bytes)             // after the printer took the document
//
// Numbers: the register hands them out, one sequence for every program using it (SQLite's
// write lock, a row lock on the server), so two programs issuing at once never give one number
// to two documents. Each number taken is kept in the register with its state: 発行 (recorded
// with its copy), 未使用 (taken for a document that was never written whole, with the reason),
// 未完了 (taken, and the program ended before it said which: killed, or the machine stopped;
// or printed, and the record failed, which its reason says),
// 移行 (the last document before the register, taken over from the settings). So the sequence
// has no silent gap. On the first start the settings' numbers are taken over (TsugiBango, and
// ZenkaiShosho with ZenkaiBango, so a reprint of that document keeps its number); afterwards the
// next number is the register's, or TsugiBango when the user set it higher in 発行者の設定, and
// TsugiBango follows the register so the dialog shows it.
//
// A reprint is a document with the same fingerprint (the same bill and every field but the
// number) as a recorded one that was not cancelled, when the user says it is the same document
// again: it gets the same number and the same bytes, and nothing new is recorded. Another sale
// of the same things is a new document (take(..., fresh)), with a number of its own.
//
// Never altered: the program offers no edit nor delete; the database itself refuses them
// (triggers). And what is altered past those is found: every row written and every change of a
// number's state is an event appended to a chain (table events), its body the row's every column
// as it was then (a record's with its copy's SHA-256), its digest the SHA-256 of the previous
// event's digest and its body. Opening checks the chain's last events, counts the rows against
// the events and makes a missing guard again (keeping its absence in the chain); verify() checks
// everything. What is found stops issuing until the user has seen it (acknowledge(), itself an
// event). The chain proves that nothing was altered, removed or inserted by anyone who did not
// rewrite the chain from that point on; a copy of the last digest kept elsewhere (with the
// accountant, as --verify prints it) shows that too. Another kind of row kept with a document
// is chained the same way: one more entry in the table of links (RegisterImpl.h) and a
// link() where it is written, as the e-invoices are. A corrected document (訂正) is a new record
// naming the one it replaces; a cancelled one (取消) gets a cancellation record with its reason
// and time; the old copy stays. The copy's SHA-256 is kept beside it and checked, with the record
// against the chain, whenever it is read back. A document issued as an e-invoice (デジタルインボイス)
// keeps its XML bytes and their SHA-256 too, in a table of their own (einvoices), as unalterable
// as the copies.
//
// The SQLite file is <data folder>/hakkozumi.sqlite beside the bill in progress (BillStore), in
// WAL mode with foreign keys on. A damaged file (quick_check fails, or not a database) is copied
// aside byte for byte as hakkozumi-<date>-<time>.sqlite, left in place, and reported; the
// register then refuses to record (so no document is numbered from an empty register) until the
// user restores it. The schema has a version number (table meta) and forward migrations.
//
// Searches bind every value; no SQL is built from text. The recipient is searched on its folded
// form (NFKC and case folding), so full-width and half-width letters, digits and katakana match
// alike.
#pragma once

#include "core/Invoice.h"
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentRegister {
public:
    // The standard register: the PostgreSQL server of the settings' DaichoSetsuzoku when it is
    // set, else the SQLite file in the data folder.
    DocumentRegister();
    // A SQLite file of the caller's.
    explicit DocumentRegister(const QString& sqliteFile);
    struct Postgres {
        QString connection; // libpq's keyword=value form: host=... port=... dbname=... user=...
    };
    explicit DocumentRegister(const Postgres& server);
    // A SQLite file only read, as on a read-only medium (an accountant's USB stick): opened
    // immutable, nothing written in it nor beside it (no -shm, no -wal, no copy set aside), its
    // guards and its chain checked but nothing mended; nothing is issued from it.
    struct ReadOnly {
        QString file;
    };
    explicit DocumentRegister(const ReadOnly& file);
    ~DocumentRegister();
    DocumentRegister(const DocumentRegister&) = delete;
    DocumentRegister& operator=(const DocumentRegister&) = delete;

    // The standard SQLite file: <data folder>/hakkozumi.sqlite.
    static QString standardFileName();

    // What went wrong, as a code and the values its words name. The words are chosen where the
    // user is told, and where a reason is kept with a number (registerProblemText(),
    // RegisterWords.h).
    struct Problem {
        enum class Code {
            None,
            Database,             // values: the database's own words; error: ENOSPC or EROFS when the
                                  // disk under a SQLite file is full or read-only
            System,               // error: the system's error number
            Said,                 // values: the words of the write the caller gave
            PasswordInConnection, // a password in the settings' connection words
            NoDriver,             // values: the package with Qt's driver
            NotAFile,             // the register's name is not a regular file
            NoFile,               // read only: there is no file
            WalUnread,            // read only: its -wal holds records an immutable reading leaves out
            NoFolder,             // its folder cannot be made
            Emptied,              // values: the last number this computer took
            Vanished,             // values: the last number this computer took
            Damaged,              // values: SQLite's own verdict
            OtherVersion,         // read only: another schema, not migrated
            NewerVersion,
            Behind,               // values: the register's last number, the last one this computer took
            SettingsUnreadable,   // values: the settings file; unreadable: why
            NextNumber,           // values: the stored next number
            Unconfirmed,          // the check's findings are not confirmed in the window yet
            CopyRefused,          // values: the number; cause: why
            NoCopy,
            CopyAltered,          // its SHA-256 does not match
            NotChained,
            ChainMismatch,
            LinkMissing,          // values: what was to be chained
            EInvoiceKept,         // the document's e-invoice is kept already
            NotTaken,             // values: the number
            CannotCancel,
            ServerBackup,         // --backup of a server's register
            BackupExists,         // values: the file
            BackupNotSynced,
            TargetHasNumbers,     // the register copied into has numbers
        };
        Code code = Code::None;
        QStringList values;
        int error = 0;
        std::shared_ptr<const Problem> cause; // CopyRefused
        SettingsStore::Unreadable unreadable; // SettingsUnreadable

        Problem() = default;
        Problem(Code code, QStringList values = {}) : code(code), values(std::move(values)) {}
        explicit operator bool() const { return code != Code::None; }
    };

    struct Opened {
        enum class State {
            Ok,
            Damaged, // the file failed its check: copied aside (`aside`), nothing recorded
            Failed,  // it could not be opened or made (`problem`)
        } state = State::Failed;
        QString aside;
        Problem problem;
        // Ok, and what the opening check found: the register is read, and nothing is issued
        // until the user has seen it (acknowledge()).
        QStringList findings = {};
    };
    // Opens (creating or migrating the schema, taking over the settings' numbers the first
    // time). Again after a success: nothing more.
    Opened open();
    bool isOpen() const;
    // On a server, every desk prints one issuer, kept in the register: sharedIssuer() gives it
    // (the first desk's `local` profile, stored, when there is none yet; nullopt for a file of
    // one desk), setSharedIssuer() stores a desk's edited profile for all.
    bool shared() const;
    std::optional<Invoice::Issuer> sharedIssuer(const Invoice::Issuer& local);
    bool setSharedIssuer(const Invoice::Issuer& issuer);

    // What the opening check found (empty: nothing), and whether the user has yet to see it;
    // while so, no number is taken.
    QStringList findings() const;
    bool unseen() const;
    // The user has seen the findings: kept in the register's chain, so that they stop issuing
    // nowhere until something else is found.
    bool acknowledge();

    // Every check there is: every link of the chain, every row against it, every copy against
    // its SHA-256, and every number from the first to the last. Each finding names its number.
    struct Verified {
        bool ok = false; // it could be read to the end (else problem())
        QStringList findings;
        qint64 records = 0, copies = 0, numbers = 0, events = 0;
        QString lastDigest; // the chain's last digest, to be kept elsewhere and compared later
    };
    Verified verify();

    // What went wrong in the last operation that failed.
    const Problem& problem() const;
    // "SQLite ファイル名" or "PostgreSQL 接続", for messages and the window's title; a password
    // typed into the connection is never shown.
    QString where() const;
    // The connection words with a password's value hidden.
    static QString withoutSecrets(const QString& connection);

    // The number a document with this fingerprint would take now (no number is taken).
    long long numberFor(const QString& fingerprint);

    struct Taken {
        bool ok = false;           // false: nothing taken (problem())
        long long number = 0;
        std::optional<qint64> reprintOf; // the record this reprints
        QByteArray pdf;            // its kept bytes, for a reprint
    };
    // Takes the number for a document (kept as 未完了 until record() or abandon()), or finds the
    // record of the same document for a reprint; `fresh`: a new document (a new number) even
    // when one with this fingerprint is recorded, as another sale of the same things is.
    Taken take(const QString& fingerprint, bool fresh = false);
    // The number of the recorded document (not cancelled) with this fingerprint, if any: the
    // user chooses between its copy and a new document.
    std::optional<long long> issuedAs(const QString& fingerprint);
    // The record of a number, if any.
    std::optional<qint64> recordOf(long long number);

    // What is recorded of a document, beside its copy.
    struct Entry {
        long long number = 0;
        QString kind; // the title printed: 請求書, 領収書, 納品書
        QString form; // 適格簡易請求書, said under the title; empty otherwise
        QDate issued, dealFrom, dealTo; // dealTo null for one day
        QString recipient, subject, issuerName, registration;
        QString standardLabel, reducedLabel; // 10%, 8% as the rates were
        QString standardBase, standardTax, reducedBase, reducedTax, exempt; // plain yen
        QString total, tax, withholding, received, change;                  // empty: none
        QString fingerprint;
        QString bill; // the bill's CSV, to start a correction from
        std::optional<qint64> replaces; // 訂正: the record this corrects
        QString fields; // the document's other fields as JSON: honorific, note, received, withholding, corrects
    };
    static Entry entryFor(const Invoice::Document& document, const Invoice::Figures& figures,
                          const QString& fingerprint, const QString& billCsv);

    // Records the document with its copy in one transaction, committed only after write()
    // returned no problem (an empty text); write() may be empty. On any failure nothing is
    // recorded, the number is kept as 未使用 with the reason, and false returned (problem()).
    bool record(const Entry& entry, const QByteArray& pdf, const std::function<QString()>& write = {});
    // The same with the document's e-invoice (デジタルインボイス), kept beside the PDF with its
    // SHA-256 in a table of its own that is never altered either.
    bool record(const Entry& entry, const QByteArray& pdf, const QByteArray& einvoice,
                const std::function<QString()>& write);
    // The e-invoice of a recorded document issued first as PDF (the same document in its other
    // form): kept in one transaction committed only after write() returned no problem. False
    // when it has one already (the first one stays) or the write failed.
    bool recordEInvoice(qint64 id, const QByteArray& xml, const std::function<QString()>& write = {});
    // The kept e-invoice, checked against its SHA-256; nullopt when there is none (problem() is
    // None then) or it cannot be read or does not match (problem() says why).
    std::optional<QByteArray> einvoice(qint64 id);
    // The same for a document that exists already, whatever becomes of its record: a print the
    // printer took. On a failure its number is not 未使用 but stays 未完了, with the reason
    // saying that it was printed.
    bool recordPrinted(const Entry& entry, const QByteArray& pdf);
    // The number was taken and no document was issued.
    bool abandon(long long number, const QString& reason);
    // 取消: the record is cancelled with the reason, now. False when it is already cancelled or
    // there is no such record.
    bool cancel(qint64 id, const QString& reason);

    struct Query {
        std::optional<QDate> from, to;          // 取引年月日, inclusive; a period matches when it meets the range
        std::optional<long long> min, max;      // 合計, inclusive
        QString who;                            // part of the recipient's name
        QString kind;                           // empty: every kind
        std::optional<qint64> before;           // only records older than this one (paging)
        int limit = 0;                          // at most this many; 0: all
    };
    struct Row {
        qint64 id = 0;
        long long number = 0;
        QString kind;
        QDate issued, dealFrom, dealTo;
        QString recipient, subject;
        QString total, standardTax, reducedTax, standardLabel, reducedLabel;
        QString sha256;
        std::optional<qint64> replaces;   // this corrects that record
        std::optional<long long> replacesNumber;
        std::optional<long long> correctedBy; // the number of the record that corrects this one
        QString cancelled;                // the time, when cancelled
        QString reason;                   // of the cancellation
        QString recordedAt;
        QString bill;
        QString form, fields;                      // as Entry's
        QString withholding, received, change;     // empty: none
        QString standardBase, reducedBase, exempt, tax; // plain yen, the bases before tax
        QString registration, issuerName;
    };
    // Newest first.
    std::vector<Row> search(const Query& query);
    std::optional<Row> row(qint64 id);
    // How many records the search finds (its before and limit aside).
    qint64 count(const Query& query);
    qint64 count(); // every record

    struct Gap {
        long long number = 0;
        enum class State {
            Unused,     // 未使用: taken for a document that was never written whole (reason says why)
            Unfinished, // 未完了: the program ended before it said which, or printed without a record
            Before,     // 移行: the last document before the register, taken over from the settings
        } state = State::Unfinished;
        QString reason, at;
    };
    // The numbers taken that have no record.
    std::vector<Gap> gaps();

    // The kept copy, checked against its SHA-256; nullopt when missing or not matching.
    std::optional<QByteArray> pdf(qint64 id);

    // The accountant's CSV: UTF-8 with a BOM, CRLF; per record its number, kind and form, the
    // dates (2026-12-21, a period as its two days), recipient, subject, the registration number
    // printed, per rate the base before tax and the tax, 対象外, the total, 源泉徴収税額, the
    // amount to be paid, and its state; and a row for each number taken without a record
    // (未使用, 未完了, 移行, with the reason), in the order of the numbers, newest first. Amounts
    // are plain numbers and dates ISO 8601, which a spreadsheet reads in any locale; a text that
    // it would read as a formula begins with ' so that it stays text.
    static QByteArray csv(const std::vector<Row>& rows, const std::vector<Gap>& gaps = {});
    // The numbers without a record among the records found: every one when `all`, else those
    // between the lowest and the highest number found.
    static std::vector<Gap> gapsAmong(const std::vector<Gap>& gaps, const std::vector<Row>& rows, bool all);

    // A whole copy of the register as the SQLite file `file`, taken while other programs go on
    // issuing (SQLite's VACUUM INTO: one snapshot, every record committed before it and nothing
    // after); written under a temporary name beside it and renamed, so the file is whole or
    // not there. False (problem()) when the file exists already or the copy fails.
    bool backup(const QString& file);

    // Every record of `source` (numbers, documents, copies, e-invoices, cancellations, the
    // chain, the next number) copied into this register, which must have no number yet, in one
    // transaction: moving a SQLite register to a server. False (problem()) when this one is not empty or a copy fails;
    // nothing is copied then.
    bool copyFrom(DocumentRegister& source);

    // The folded form searches compare: NFKC, case folded.
    static QString fold(const QString& text);

    // A search key as the user types it: a date as 2026-12-01, 2026/12/1 or 2026年12月1日, an amount as whole
    // yen (1,000, ¥1000, 1000円), full-width digits as well; nullopt when it is not one.
    static std::optional<QDate> readDate(const QString& typed);
    static std::optional<long long> readYen(const QString& typed);
    // The range keys of a search as typed (empty: no key), read into `query`, for the window and
    // the command line alike, which say the problem in their own words: a key that is not a date
    // or an amount, or ends the wrong way round (which would find nothing).
    struct TypedKeys {
        QString from, to, min, max;
    };
    enum class KeyProblem { None, BadFrom, BadTo, BadMin, BadMax, SwappedDates, SwappedAmounts };
    static KeyProblem readKeys(const TypedKeys& typed, Query* query);

private:
    bool record(const Entry& entry, const QByteArray& pdf, const std::function<QString()>& write, bool printed);
    bool insertEInvoice(qint64 id, const QByteArray& xml);
    const QByteArray* m_einvoice = nullptr; // the e-invoice record() keeps with the document, when given

    struct Impl;
    std::unique_ptr<Impl> m;
};
