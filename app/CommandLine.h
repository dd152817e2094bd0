// The program's command line, read before any window object exists, so that --help and
// --version answer with no display at all.
//
// The program has two options of its own, -h/--help and -v/--version. Qt's own options (-platform,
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
};

struct Outcome {
    Action action;
    QString text; // with a final line break; empty for Run
};

// arguments: the whole command line, the program's name first.
Outcome read(const QStringList& arguments);

// The usage, as --help prints it.
QString helpText();

} // namespace commandline
