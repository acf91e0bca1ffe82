#include "errorlog/LogFile.h"

#include "platform/automation/AutomationError.h"
#include "errorlog/ErrorLogDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace qv {

namespace {

    enum FileErrorNumber : qint32 {
        DeviceError = 57,
        PermissionDenied = 70,
        AccessError = 75,
        PathNotFound = 76,
    };

    [[noreturn]] void fail(FileErrorNumber number, const QString& detail)
    {
        static const QHash<qint32, QString> texts {
            { DeviceError, QStringLiteral("Device I/O error") },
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

    void openOrFail(QFile& file, QIODevice::OpenMode mode)
    {
        if (!file.open(mode))
            failOpen(file);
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

void LogFile::appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    openOrFail(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    writeOrFail(file, line.toUtf8() + "\r\n");
}

} // namespace qv
