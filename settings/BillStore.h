// BillStore: the bill in progress of the window 明細計算 on disk, so that it survives a restart
// and a crash.
//
// The file is $XDG_DATA_HOME/Morvel/meisai.csv (default ~/.local/share), in the program's own
// folder name beside the settings' one; it is user data, not configuration, and does not
// depend on the running executable's name as the per-application folders would. Its form is
// the bill's CSV (BillCsv). A save writes the whole file through a temporary file and renames
// it (QSaveFile), so a crash leaves the previous bill or the new one, never half of one. Only a
// regular file is read, as for the settings: a pipe in its place would make a read wait for
// ever.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class BillStore {
public:
    // Larger files are not read: no bill a person keeps comes near it.
    static constexpr qint64 kMaxBytes = 64 << 20;

    static QString fileName();
    // The folder of the user's data instead of the standard one (for tests).
    static void setUserFolder(const QString& folder);

    enum class State { Missing, Read, Unreadable };
    struct Loaded {
        State state = State::Missing;
        QByteArray content;
    };
    static Loaded load();
    // Returns whether the bill reached the disk.
    static bool save(const QByteArray& content);
    // Renames the file aside in its folder as meisai-<date>-<time>.csv, with a counter when
    // that name is taken, never over another file. The new name, or empty when it could not be
    // moved.
    static QString moveAside();

    // A regular file of at most kMaxBytes, whole; nullopt otherwise or when it cannot be read.
    static std::optional<QByteArray> readFile(const QString& name);

private:
    static QString& folderOverride();
};
