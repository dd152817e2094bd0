// The program's command line, read before any window object exists, so that --help and
// --version answer with no display at all.
//
// The program has three options of its own, -h/--help, -v/--version and --pdf OUT.pdf BILL.csv
// (the document of a saved bill as a PDF file, with no window). Qt's own options (-platform,
// -style, -reverse, -qwindowgeometry and the rest, with one dash or two) are accepted here and
// left in place for the application object, which takes them. Anything else is refused with a
// message and the usage. The texts are the program's own, in Japanese, since there is no
// translation of Qt's parser messages before the application object exists.
#pragma once

#include <QString>
#include <QStringList>

namespace commandline {

enum class Action {
    Run,     // start the program
    Help,    // print text on standard output, exit 0
    Version, // print text on standard output, exit 0
    Refuse,  // print text on standard error, exit 2
    Pdf,     // write the document of the bill `bill` to the file `pdf`, then exit
};

struct Outcome {
    Action action;
    QString text; // with a final line break; empty for Run and Pdf
    QString pdf = {};  // Pdf: the file to write
    QString bill = {}; // Pdf: the saved bill to read
};

// arguments: the whole command line, the program's name first.
Outcome read(const QStringList& arguments);

// The usage, as --help prints it.
QString helpText();

} // namespace commandline
