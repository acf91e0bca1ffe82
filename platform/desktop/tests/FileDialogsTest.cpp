#include "platform/desktop/FileDialogs.h"

#include "platform/desktop/UnansweredPrompts.h"

#include <QDir>
#include "tests/support/ExpectUnansweredPrompts.h"

#include <gtest/gtest.h>

using qv::FileDialogOptions;
using qv::FileDialogs;
using qv::UnansweredPrompts;

TEST(FileDialogsTest, QueuedAnswersAndWhatWasShown)
{
    UnansweredPrompts::reset();
    FileDialogs::takeShown();
    const QString before = QDir::currentPath();
    FileDialogOptions options;
    options.title = QStringLiteral("Attach");
    options.filter = QStringLiteral("*.");
    options.defaultSuffix = QStringLiteral("xml");
    FileDialogs::queueAnswer(QStringLiteral("/tmp/sub tree.xml"));
    FileDialogs::queueAnswer(QString());
    FileDialogs::queueAnswer(QStringLiteral("/tmp/backups"));
    EXPECT_EQ(FileDialogs::openFile(options), QStringLiteral("/tmp/sub tree.xml"));
    EXPECT_EQ(FileDialogs::saveFile(options), QString()); // cancelled
    EXPECT_EQ(FileDialogs::browseFolder(QStringLiteral("Backup folder"), QStringLiteral("/tmp")),
        QStringLiteral("/tmp/backups"));
    const auto shown = FileDialogs::takeShown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, FileDialogs::Kind::Open);
    EXPECT_EQ(shown[0].options.filter, QStringLiteral("*."));
    EXPECT_EQ(shown[1].kind, FileDialogs::Kind::Save);
    EXPECT_EQ(shown[2].kind, FileDialogs::Kind::Folder);
    EXPECT_EQ(shown[2].options.title, QStringLiteral("Backup folder"));
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(UnansweredPrompts::count(), 0);
}

TEST(FileDialogsTest, UnansweredHeadlessDialogIsACancel)
{
    const qv::test::ExpectUnansweredPrompts expected;
    UnansweredPrompts::reset();
    FileDialogs::clearAnswers();
    EXPECT_EQ(FileDialogs::openFile({}), QString());
    EXPECT_EQ(FileDialogs::saveFile({}), QString());
    EXPECT_EQ(FileDialogs::browseFolder(QStringLiteral("Folder")), QString());
    EXPECT_EQ(UnansweredPrompts::count(), 3);
}
