/*
 * Checks the folders, title and version that AppFolders reports against the environment and Qt's
 * application object. The tests need XDG_DATA_HOME, XDG_CONFIG_HOME and HOME set beforehand, and
 * the last one writes into the configuration folder.
 */
#include "platform/desktop/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    // The name belongs to the whole process and is not put back afterwards.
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

TEST(AppFoldersTest, DataFolderIsTheSystemsFolderUnderTheLocalData)
{
    EXPECT_EQ(AppFolders::dataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Orvane"));
}

TEST(AppFoldersTest, DocumentsFolderFollowsTheUsersDirectories)
{
    // XDG_DOCUMENTS_DIR, as user-dirs.dirs gives it, else ~/Documents.
    const QString home = qEnvironmentVariable("HOME");
    // The fallback is expected first, so no user-dirs.dirs naming another folder may exist when
    // the test starts.
    EXPECT_EQ(AppFolders::documentsFolder(), home + QStringLiteral("/Documents"));
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Text));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Closing writes the buffered line out before the folder is asked for again. The new answer is
    // expected in the same process, so the first one must not be cached.
    dirs.close();
    EXPECT_EQ(AppFolders::documentsFolder(), home + QStringLiteral("/Papers"));
    dirs.remove();
}
