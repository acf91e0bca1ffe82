#include "platform/desktop/AppFolders.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

using qv::AppFolders;

TEST(AppFoldersTest, LocalAppDataIsTheXdgDataHome)
{
    EXPECT_EQ(AppFolders::localAppData(), qEnvironmentVariable("XDG_DATA_HOME"));
}

TEST(AppFoldersTest, ProgramFolderAndTitle)
{
    EXPECT_EQ(AppFolders::programFolder(), QCoreApplication::applicationDirPath());
    QCoreApplication::setApplicationName(QStringLiteral("QVErrorLog"));
    EXPECT_EQ(AppFolders::programTitle(), QStringLiteral("QVErrorLog"));
}

TEST(AppFoldersTest, VersionIsMajorMinorRevision)
{
    const QString version = AppFolders::programVersion();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(QStringLiteral("%1.%2.%3")
                  .arg(AppFolders::majorVersion())
                  .arg(AppFolders::minorVersion())
                  .arg(AppFolders::revision()),
        version);
}
