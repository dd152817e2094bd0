// A second process on the real settings store: "read KEY" prints the stored text (or
// "<none>"), "save KEY TEXT" saves it. The store's folder comes from XDG_CONFIG_HOME.
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    int index = -1;
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (args[2] == QLatin1String(kKeyNames[i]))
            index = static_cast<int>(i);
    if (index < 0)
        return 2;
    const auto key = static_cast<Key>(index);
    SettingsStore store;
    if (args[1] == QLatin1String("read") && args.size() == 3) {
        QTextStream(stdout) << store.read(key, QStringLiteral("<none>"));
        return 0;
    }
    if (args[1] == QLatin1String("save") && args.size() == 4)
        return store.save(key, args[3]) ? 0 : 1;
    return 2;
}
