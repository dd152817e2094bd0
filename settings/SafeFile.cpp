#include "settings/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {
namespace {

// The error of the call that just failed; one that left no number is an I/O error.
int lastError()
{
    const int e = errno;
    return e != 0 ? e : EIO;
}

// The new file's modification time: now, and never the same as or before the old file's to the
// millisecond, which is as finely as QSettings and QFileInfo compare.
void setTimeAfter(int fd, const QString& old)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat info {};
    if (::stat(QFile::encodeName(old).constData(), &info) == 0) {
        const long long oldMs = info.st_mtim.tv_sec * 1000LL + info.st_mtim.tv_nsec / 1000000;
        const long long nowMs = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
        if (nowMs <= oldMs) {
            now.tv_sec = (oldMs + 1) / 1000;
            now.tv_nsec = ((oldMs + 1) % 1000) * 1000000L;
        }
    }
    const timespec times[2] = {{0, UTIME_OMIT}, now};
    ::futimens(fd, times);
}

// The rename is on disk once the folder is: best effort, the file itself is whole either way.
void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Result Result::failed(const QString& path, int error)
{
    return {path, error, QString::fromLocal8Bit(std::strerror(error))};
}

Result write(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: every write reaches the file before it returns, and says how far it got.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Result::failed(path, lastError());
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 written = file.write(data, left);
        if (written <= 0) {
            // QFileDevice reports a short write without an error: the next write gives it.
            const int error = lastError();
            file.cancelWriting();
            return Result::failed(path, error);
        }
        data += written;
        left -= written;
    }
    errno = 0;
    if (file.error() != QFileDevice::NoError) {
        const int error = lastError();
        file.cancelWriting();
        return Result::failed(path, error);
    }
    setTimeAfter(file.handle(), path);
    errno = 0;
    if (::fsync(file.handle()) != 0) {
        const int error = lastError();
        file.cancelWriting();
        return Result::failed(path, error);
    }
    errno = 0;
    if (!file.commit())
        return Result::failed(path, lastError());
    syncFolder(path);
    return {path, 0, QString()};
}

Result writeTemporary(const QString& path, QByteArrayView bytes, QString* temporary)
{
    const QFileInfo final(path);
    QByteArray name = QFile::encodeName(final.absolutePath() + QStringLiteral("/.") + final.fileName()) + ".XXXXXX";
    errno = 0;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Result::failed(path, lastError());
    const QString made = QFile::decodeName(name);
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        return Result::failed(path, error);
    };
    // The permissions a new file gets (or the old file's), not mkstemp's own 0600.
    struct stat old {};
    mode_t mode;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        errno = 0;
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failed(lastError());
        data += written;
        left -= written;
    }
    setTimeAfter(fd, path);
    errno = 0;
    if (::fsync(fd) != 0)
        return failed(lastError());
    errno = 0;
    if (::close(fd) != 0) {
        const int error = lastError();
        ::unlink(name.constData());
        return Result::failed(path, error);
    }
    *temporary = made;
    return {path, 0, QString()};
}

Result rename(const QString& temporary, const QString& path)
{
    errno = 0;
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        return Result::failed(path, lastError());
    syncFolder(path);
    return {path, 0, QString()};
}

void discard(const QString& temporary)
{
    if (!temporary.isEmpty())
        ::unlink(QFile::encodeName(temporary).constData());
}

QString putAside(const QString& fileName, const QString& suffix, const std::function<bool(const QString&)>& taken,
                 const std::function<bool(const QString&)>& place)
{
    const QFileInfo current(fileName);
    const QString stem = current.absolutePath() + QLatin1Char('/') + current.completeBaseName() + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString aside = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        if (taken(aside))
            continue;
        if (place(aside))
            return aside;
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink())
            return QString(); // the rename or copy itself failed, not the name
    }
    return QString();
}

} // namespace SafeFile
