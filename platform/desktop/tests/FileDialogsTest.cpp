#include "platform/desktop/FileDialogs.h"

#include "platform/desktop/UnansweredPrompts.h"

#include "tests/support/ExpectUnansweredPrompts.h"
#include "tests/support/PrintQString.h"
#include "tests/support/TestHome.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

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

// A dialog names what it lists by its kind alone: a file whose content is a picture's, with no
// extension that says so, is listed as a file, in the folder browser and the file dialogs alike, so
// no listed file was read. (Each listed file was read to guess its type, and a read of a kernel file
// such as /proc/kmsg never returned, with the dialog's window thread in it.)
TEST(FileDialogsTest, ListedEntriesAreNamedByTheirKindWithoutReadingThem)
{
    const QDir folder(QDir(qv::test::testHome()).filePath(QStringLiteral("listed")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("sub")));
    QFile picture(folder.filePath(QStringLiteral("picture")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    picture.close();
    FileDialogs::clearAnswers();
    for (const FileDialogs::Kind kind : { FileDialogs::Kind::Folder, FileDialogs::Kind::Open, FileDialogs::Kind::Save }) {
        SCOPED_TRACE(int(kind));
        QStringList types;
        FileDialogs::queueAnswer([&](QFileDialog& dialog) {
            // What the listing asks of each entry it reads, files included where only folders show.
            const auto* model = dialog.findChild<QFileSystemModel*>();
            if (model && model->iconProvider()) {
                for (const char* name : { "picture", "sub" })
                    types.append(model->iconProvider()->type(QFileInfo(folder.filePath(QString::fromLatin1(name)))));
            }
            dialog.reject();
        });
        FileDialogOptions options;
        options.directory = folder.path();
        if (kind == FileDialogs::Kind::Folder)
            FileDialogs::browseFolder(QStringLiteral("Folder"), folder.path());
        else if (kind == FileDialogs::Kind::Open)
            FileDialogs::openFile(options);
        else
            FileDialogs::saveFile(options);
        EXPECT_EQ(types, QStringList({ QStringLiteral("File"), QStringLiteral("Folder") }));
    }
    FileDialogs::takeShown();
}
