// Prints the data folder in which a program installed with its executable in the given
// folder looks for its help file.
#include "toolkit/Help.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    QTextStream(stdout) << toolkit::dataFolder(app.arguments()[1], QStringLiteral("morvel.hlp")) << '\n';
    return 0;
}
