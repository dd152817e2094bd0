// A second process on the real settings store. The store's folder comes from XDG_CONFIG_HOME.
//   read KEY          prints the stored text, or "<none>"
//   save KEY TEXT     saves it
//   saveloop N        saves Text1 = n, then Text2 = n, for n = N, N + 1, ... until killed
//   savetag TAG COUNT saves Zeiritsu and Text1 as TAG-n for n below COUNT
//   billloop FILE LIMIT STEP
//                     restores the bill in progress kept in FILE (its journal folded in past
//                     LIMIT bytes), which must be the bill of step STEP of BillSteps.h, then
//                     saves it after each further step n, printing n once saved, until killed
//   fileloop FILE     writes FILE whole (SafeFile) again and again, as bill A, then bill B,
//                     ..., printing each letter once written, until killed
//   billadd FILE NAME restores the bill in progress kept in FILE, adds a line NAME at its end,
//                     saves it and closes, as a second instance of the program would
#include "settings/BillStore.h"
#include "settings/SafeFile.h"
#include "settings/SettingsStore.h"
#include "tests/BillSteps.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (args[1] == QLatin1String("billloop") && args.size() == 5) {
        BillStore bills(args[2]);
        bills.setJournalLimit(args[3].toLongLong());
        BillCalc::Bill bill;
        const long step = args[4].toLong();
        billSteps(bill, 1, step);
        const BillStore::Restored kept = bills.restore(BillCalc::Bill());
        if (step > 0 && (kept.state != BillStore::Restored::State::Read ||
                         kept.contents.lines != BillCsv::contentsOf(bill).lines))
            return 3;
        for (long n = step + 1;; ++n) {
            billStep(bill, n);
            if (bills.save(bill) != BillStore::Saved::Done)
                return 1;
            std::printf("%ld\n", n);
            std::fflush(stdout);
        }
    }
    if (args[1] == QLatin1String("fileloop")) {
        // The same texts as the test's: a bill of 6,000 lines and one of 9,000.
        const auto bill = [](char which) {
            QByteArray text("品名,単価,数量,税率\n");
            for (int i = 0; i < (which == 'A' ? 6000 : 9000); ++i)
                text += "品" + QByteArray(1, which) + QByteArray::number(i) + ",100,1,10%\n";
            return text;
        };
        const QByteArray a = bill('A'), b = bill('B');
        for (long n = 0;; ++n) {
            if (!SafeFile::write(args[2], n % 2 ? b : a).ok())
                return 1;
            std::printf("%c\n", n % 2 ? 'B' : 'A');
            std::fflush(stdout);
        }
    }
    if (args[1] == QLatin1String("billadd") && args.size() == 4) {
        BillStore bills(args[2]);
        const BillStore::Restored kept = bills.restore(BillCalc::Bill());
        BillCalc::Bill bill = BillCsv::billOf(kept.contents);
        bill.insert(BillCsv::writtenLines(bill), {args[3].toStdString(), "100", "1", BillCalc::Category::Hyojun});
        return bills.save(bill) == BillStore::Saved::Done && bills.compact(bill) == BillStore::Saved::Done ? 0 : 1;
    }
    if (args[1] == QLatin1String("billjournal") && args.size() == 4) {
        // One line added to the kept bill and saved: to its journal when the whole file is
        // there. Prints what save() said and the failure's file and cause.
        BillStore bills(args[2]);
        const BillStore::Restored kept = bills.restore(BillCalc::Bill());
        BillCalc::Bill bill = BillCsv::billOf(kept.contents);
        bill.insert(BillCsv::writtenLines(bill), {args[3].toStdString(), "100", "1", BillCalc::Category::Hyojun});
        const bool done = bills.save(bill) == BillStore::Saved::Done;
        QTextStream(stdout) << (done ? "saved" : "failed") << '\n'
                            << bills.failure().path << '\n'
                            << bills.failure().systemText << '\n';
        return done ? 0 : 1;
    }
    SettingsStore store;
    if (args[1] == QLatin1String("saveloop")) {
        for (qint64 n = args[2].toLongLong();; ++n) {
            store.save(Key::Text1, QString::number(n));
            store.save(Key::Text2, QString::number(n));
        }
    }
    if (args[1] == QLatin1String("savetag") && args.size() == 4) {
        for (int n = 0; n < args[3].toInt(); ++n) {
            const QString value = args[2] + QLatin1Char('-') + QString::number(n);
            if (!store.save(Key::Zeiritsu, value) || !store.save(Key::Text1, value))
                return 1;
        }
        return 0;
    }
    int index = -1;
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (args[2] == QLatin1String(kKeyNames[i]))
            index = static_cast<int>(i);
    if (index < 0)
        return 2;
    const auto key = static_cast<Key>(index);
    if (args[1] == QLatin1String("read") && args.size() == 3) {
        QTextStream(stdout) << store.read(key, QStringLiteral("<none>"));
        return 0;
    }
    if (args[1] == QLatin1String("save") && args.size() == 4)
        return store.save(key, args[3]) ? 0 : 1;
    return 2;
}
