/*
 * Answers where the program's folders are and what it is called, keeping no state of its own.
 * Folders and title are asked of Qt at each call, while the version is fixed at build time and its
 * three numbers are cut from that one text.
 */
#include "platform/desktop/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace qv {

namespace {

    // A missing or non-numeric part counts as 0: "2.5" gives 2, 5 and 0.
    int versionPart(int index)
    {
        return AppFolders::programVersion().split(QLatin1Char('.')).value(index).toInt();
    }

} // namespace

QString AppFolders::localAppData()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString AppFolders::dataFolder()
{
    const QString local = localAppData();
    // An empty path would make QDir mean the current folder.
    if (local.isEmpty())
        return {};
    return QDir(local).filePath(dataFolderName);
}

QString AppFolders::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppFolders::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString AppFolders::programTitle()
{
    return QCoreApplication::applicationName();
}

QString AppFolders::programVersion()
{
    // The project version of the build, given by CMake.
    return QStringLiteral(QV_PROGRAM_VERSION);
}

int AppFolders::majorVersion()
{
    return versionPart(0);
}

int AppFolders::minorVersion()
{
    return versionPart(1);
}

int AppFolders::revision()
{
    return versionPart(2);
}

} // namespace qv
