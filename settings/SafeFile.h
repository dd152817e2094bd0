// SafeFile: the one way the program writes a whole file: a bill saved by the user, the bill in
// progress, the settings file, a PDF. The new file is complete on disk, or it was not written
// and the file that had the name is still there byte for byte.
//
//   const SafeFile::Result written = SafeFile::write(name, bytes);
//   if (!written.ok()) tell(written.path, toolkit::fileCause(written));
//
// The bytes go to a temporary file beside the final one (QSaveFile), unbuffered, each write
// checked for its count: a full disk shows at the write that meets it, never later at a flush
// that QSaveFile::commit() would not look at (it renames an empty or cut-off file over the old
// one as if the write had worked). Then fsync, and only then the rename; on any error the
// temporary file is dropped. The folder must be there: a name the user chose is never given a
// folder it did not have (the stores make their own folders first). The new file's modification
// time is always later than the old one's, so a reader that goes by size and time (QSettings'
// own cache, another instance) sees that it changed.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace SafeFile {

struct Result {
    QString path;       // the file that was to be written
    int error = 0;      // the system's error number of the step that failed; 0 when written
    QString systemText; // the system's own words for it ("No space left on device")

    bool ok() const { return error == 0; }

    // A failure with this error number (for writes made elsewhere, such as an append).
    static Result failed(const QString& path, int error);
};

Result write(const QString& path, QByteArrayView bytes);

// The same write in two steps, for a file that takes its name only once something else is
// committed (the record of a document): writeTemporary() puts the bytes, whole and synced, in a
// new file beside `path` (its name in `temporary`), which rename() then puts in place (or
// discard() removes). The file that had the name is untouched until the rename.
Result writeTemporary(const QString& path, QByteArrayView bytes, QString* temporary);
Result rename(const QString& temporary, const QString& path);
void discard(const QString& temporary);

// A file put aside in its folder as <stem>-<date>-<time><suffix>, with a counter when that name
// is taken, never over another file: `taken` says whether a name is in use (with the files that
// would go with it, a journal or a log), `place` renames or copies the file there and says
// whether it did; a name that appeared meanwhile is passed over. The name it was put under, or
// empty when it could not be put aside.
QString putAside(const QString& fileName, const QString& suffix, const std::function<bool(const QString&)>& taken,
                 const std::function<bool(const QString&)>& place);

} // namespace SafeFile
