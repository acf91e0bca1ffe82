#include "errorlog/LogFile.h"

#include "platform/automation/AutomationError.h"
#include "errorlog/ErrorLogDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

    enum FileErrorNumber : qint32 {
        DeviceError = 57,
        DiskFull = 61,
        PermissionDenied = 70,
        AccessError = 75,
        PathNotFound = 76,
    };

    [[noreturn]] void fail(FileErrorNumber number, const QString& detail)
    {
        static const QHash<qint32, QString> texts {
            { DeviceError, QStringLiteral("Device I/O error") },
            { DiskFull, QStringLiteral("Disk full") },
            { PermissionDenied, QStringLiteral("Permission denied") },
            { AccessError, QStringLiteral("Path/File access error") },
            { PathNotFound, QStringLiteral("Path not found") },
        };
        qCWarning(lcErrorLog).noquote() << texts.value(number) << detail;
        throw AutomationError(number, texts.value(number));
    }

    [[noreturn]] void failOpen(const QFile& file)
    {
        fail(file.error() == QFileDevice::PermissionsError ? PermissionDenied : AccessError,
            file.fileName() + u": " + file.errorString());
    }

    // The log holds every program's failures: nobody but its owner may read it.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    void openOrFail(QFile& file, QIODevice::OpenMode mode)
    {
        if (!file.open(mode, ownerOnly))
            failOpen(file);
    }

    // True when the file is empty or missing, or its last byte ends a line.
    bool endsAtLineStart(const QString& path)
    {
        QFile file(path);
        char last = '\n';
        if (file.open(QIODevice::ReadOnly) && file.size() > 0 && file.seek(file.size() - 1))
            file.getChar(&last);
        return last == '\n';
    }

    // Cuts off the `written` bytes that a failed append left at the end of the file, unless
    // another writer has appended after them.
    void takeBack(QFile& file, qint64 written)
    {
        const int fd = file.handle();
        // Appending leaves the offset at the end of what this write put in the file.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat info {};
        if (end >= written && ::fstat(fd, &info) == 0 && info.st_size == end && ::ftruncate(fd, end - written) == 0)
            return;
        qCWarning(lcErrorLog).noquote() << "a part of a line could not be taken back from" << file.fileName();
    }

    // Writes the bytes to a file opened for appending, whole or not at all, and returns the place
    // just past them.
    qint64 appendWhole(QFile& file, const QByteArray& bytes)
    {
        qint64 written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(file.handle(), bytes.constData() + written, size_t(bytes.size() - written));
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            const int error = n < 0 ? errno : ENOSPC;
            if (written > 0)
                takeBack(file, written);
            const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
            fail(full ? DiskFull : DeviceError,
                file.fileName() + u": " + QString::fromStdString(std::generic_category().message(error)));
        }
        // Appending leaves the offset at the end of what this write put in the file.
        return qint64(::lseek(file.handle(), 0, SEEK_CUR));
    }

    void writeOrFail(QFile& file, const QByteArray& bytes)
    {
        if (file.write(bytes) != bytes.size())
            fail(DeviceError, file.fileName() + u": " + file.errorString());
    }

    QByteArray withoutLineEnd(QByteArray line)
    {
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

} // namespace

QString LogFile::folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

void LogFile::prepare(const QString& path)
{
    const QString folder = folderOf(path);
    if (folder.isEmpty())
        fail(PathNotFound, QStringLiteral("no folder in \"%1\"").arg(path));
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder))
        fail(PathNotFound, folder);
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        openOrFail(file, QIODevice::WriteOnly | QIODevice::Append);
    }
}

bool LogFile::capSize(const QString& path, qint64 maxSize)
{
    const QFileInfo info(path);
    if (info.size() <= maxSize)
        return false;

    QFile log(path);
    openOrFail(log, QIODevice::ReadOnly);
    qint64 lines = 0;
    while (!log.atEnd()) {
        if (log.readLine().isEmpty() && log.error() != QFileDevice::NoError)
            fail(DeviceError, path + u": " + log.errorString());
        ++lines;
    }

    // The file's name as the file system gives it, in the same folder.
    const QString tempPath = folderOf(path) + u"Temp-" + info.fileName();
    QFile temp(tempPath);
    openOrFail(temp, QIODevice::WriteOnly | QIODevice::Truncate);
    if (!log.seek(0))
        fail(DeviceError, path + u": " + log.errorString());
    // Line j (from 1) stays when j > n / 2: the newer half, and the middle line of an odd count.
    for (qint64 j = 1; !log.atEnd(); ++j) {
        const QByteArray line = log.readLine();
        if (2 * j > lines)
            writeOrFail(temp, withoutLineEnd(line) + "\r\n");
    }
    log.close();
    if (!temp.flush())
        fail(DeviceError, tempPath + u": " + temp.errorString());
    temp.close();

    // Replacing the log in one step also replaces a read-only one, and leaves no moment without a log.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(tempPath).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error)
        fail(error == std::errc::permission_denied ? PermissionDenied : AccessError,
            tempPath + u": " + QString::fromStdString(error.message()));
    return true;
}

AppendedLines LogFile::appendLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    // A line left without its end (a crash, another writer) is ended first, so this one starts a line.
    if (!endsAtLineStart(path))
        bytes += "\r\n";
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    openOrFail(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    const qint64 end = appendWhole(file, bytes);
    return { end, FileIdentity::of(file) };
}

} // namespace qv
