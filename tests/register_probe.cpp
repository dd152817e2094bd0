// A second process on a register of issued documents, for the tests of two programs issuing at
// once and of a program killed while issuing. The settings' folder comes from XDG_CONFIG_HOME.
//   issue REGISTER TAG COUNT   issues COUNT documents (fingerprints TAG-n), each with a copy of
//                              some kilobytes, printing each number once recorded; COUNT 0: until
//                              killed. REGISTER is a SQLite file, or "pg:" and a connection.
//   race REGISTER TAG BARRIER  prints "ready", waits for the file BARRIER to appear, then opens
//                              the register (creating or migrating it) and issues one document:
//                              programs started together open it at the same moment.
#include "documents/DocumentRegister.h"
#include "documents/RegisterWords.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool race = args.size() == 5 && args[1] == QLatin1String("race");
    if (args.size() != 5 || (args[1] != QLatin1String("issue") && !race))
        return 2;
    if (race) {
        std::printf("ready\n");
        std::fflush(stdout);
        const QByteArray barrier = QFile::encodeName(args[4]);
        while (::access(barrier.constData(), F_OK) != 0)
            ::usleep(100);
    }
    std::unique_ptr<DocumentRegister> reg =
        args[2].startsWith(QLatin1String("pg:"))
            ? std::make_unique<DocumentRegister>(DocumentRegister::Postgres{args[2].mid(3)})
            : std::make_unique<DocumentRegister>(args[2]);
    if (reg->open().state != DocumentRegister::Opened::State::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(registerProblemText(reg->problem())));
        return 1;
    }
    const long long count = race ? 1 : args[4].toLongLong();
    for (long long n = 0; count == 0 || n < count; ++n) {
        const QString print = args[3] + QLatin1Char('-') + QString::number(n);
        const DocumentRegister::Taken taken = reg->take(print);
        if (!taken.ok) {
            std::fprintf(stderr, "take: %s\n", qPrintable(registerProblemText(reg->problem())));
            return 1;
        }
        DocumentRegister::Entry e;
        e.number = taken.number;
        e.kind = QStringLiteral("請求書");
        e.issued = e.dealFrom = QDate(2026, 12, 1);
        e.recipient = args[3];
        e.total = QString::number(1000 + n);
        e.fingerprint = print;
        // The copy names its number, so a test can see that each record holds its own.
        const QByteArray pdf = QByteArray("%PDF-1.4 ") + QByteArray::number(taken.number) + ' ' + QByteArray(8192, 'x');
        if (!reg->record(e, pdf)) {
            std::fprintf(stderr, "record: %s\n", qPrintable(registerProblemText(reg->problem())));
            return 1;
        }
        std::printf("%lld\n", taken.number);
        std::fflush(stdout);
    }
    return 0;
}
