// The program's command line, read before any window object exists, so that --help and
// --version answer with no display at all.
//
// The program's own options are -h/--help, -v/--version, --pdf OUT.pdf BILL.csv [--new] (the
// document of a saved bill as a PDF file, with no window; --new: another sale of the same bill;
// --pint OUT.xml the same as an e-invoice, with --recipient, --recipient-id and --issuer-id),
// --copy NUMBER OUT (the kept copy of a document), --register (the issued documents listed, with
// its search keys --from, --to, --min, --max, --who and --csv, or --verify, or --copy-to a
// server) and --check FILE.xml (a received e-invoice checked, with no window: CheckCommand). Qt's own
// options (-platform, -style, -reverse, -qwindowgeometry and the rest, with one dash or two) are
// accepted here and left in place for the application object, which takes them. Anything else is refused with a
// message and the usage. The texts are the program's own, in Japanese or in English as the
// user's locale asks (there is no translation of Qt's parser messages before the application
// object exists); each is written once with both its languages in CommandLine.cpp.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace commandline {

enum class Language { English, Japanese };

// The language of the messages from the locale variables as the C library reads them for
// messages: LC_ALL, else LC_MESSAGES, else LANG, the first that is set and not empty. Japanese
// for a locale of the language ja (ja, ja_JP, ja_JP.UTF-8, ja_JP@...), English for every other
// one, C and POSIX included.
Language languageOf(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang);
// The same from this process's environment.
Language userLanguage();

// A text of the command line in both its languages, with %1 and on filled in by QString::arg:
// the options' own texts here, and the messages of what an option runs (the PDF export).
struct Message {
    const char* english;
    const char* japanese;
};
QString say(Language language, const Message& message);

enum class Action {
    Run,     // start the program
    Help,    // print text on standard output, exit 0
    Version, // print text on standard output, exit 0
    Refuse,  // print text on standard error, exit 2
    Pdf,     // write the document of the bill `bill` to the file `pdf` (and/or the e-invoice `pint`), then exit
    Register, // list the register of issued documents as `search` asks, then exit
    Check,    // check the received e-invoice `check`, then exit (CheckCommand)
};

// --register's search keys, as typed (an empty text: not given); RegisterList reads them.
struct Search {
    QString from, to, min, max, who;
    bool csv = false;
    bool verify = false; // --verify: every check of the register instead of a list
    QString backup;      // --backup FILE: a whole copy of the register as a SQLite file
    QString file;        // --file FILE: the SQLite register FILE, read only, instead of the standard one
    QString copyTo; // --copy-to: the PostgreSQL server the register is copied to, instead of a list
    QString copyNumber, copyOut; // --copy NUMBER OUT: the kept copy of a document written to OUT
};

// What --pdf and --pint issue for a bill whose document is issued already: refused, naming the
// choices (Ask); a new document with a number of its own, another sale (--new); the same
// document again, its number and kept copy, in the form asked for (--same).
enum class Again { Ask, New, Same };

struct Outcome {
    Action action;
    QString text;      // with a final line break; empty for Run, Pdf and Register
    QString pdf = {};  // Pdf: the file to write
    QString bill = {}; // Pdf: the saved bill to read
    QString pint = {}; // Pdf: the e-invoice file to write (--pint), with the recipient and the Peppol IDs
    QString recipient = {}, recipientId = {}, issuerId = {};
    Again again = Again::Ask; // Pdf: what to issue when the bill's document is issued already
    Search search = {}; // Register
    QString check = {};  // Check: the received invoice's file
};

// arguments: the whole command line, the program's name first.
Outcome read(const QStringList& arguments, Language language);

// The usage, as --help prints it.
QString helpText(Language language);

// What --version prints: the command's name and version on the first line, which scripts read,
// then the copyright and the licence.
QString versionText(Language language);

// Writes `bytes` to standard output, every byte checked (a full disk behind a redirection, a
// closed terminal); false, with the cause said on standard error, when they were not all written.
bool writeOut(const QByteArray& bytes, Language language);

} // namespace commandline
