// Making a folder the person chose: every missing level is made; a path that leads through a file
// or a link to nowhere, or no path, gives no folder and leaves nothing behind.
#include "archiveutils/FolderPathCheck.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using qv::FolderPathCheck;

TEST(FolderPathCheck, ExistsOrMadeMakesEveryLevel)
{
    const QDir home(qv::test::testHome());
    ASSERT_TRUE(home.mkpath(QStringLiteral("existing")));
    QFile file(home.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString nowhere = home.filePath(QStringLiteral("leads-nowhere"));
    QFile::remove(nowhere);
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("gone/folder")), nowhere));
    const struct
    {
        QString path;
        bool folder;
    } cases[] = {
        { home.filePath(QStringLiteral("existing")), true },
        { home.filePath(QStringLiteral("one")), true },
        { home.filePath(QStringLiteral("two/levels")), true },
        { home.filePath(QStringLiteral("three/more/levels/")), true },
        { home.filePath(QStringLiteral("a-file")), false },
        { home.filePath(QStringLiteral("a-file/below")), false },
        { nowhere, false },
        { nowhere + QStringLiteral("/below/it"), false },
        { QString(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FolderPathCheck::existsOrMade(c.path), c.folder);
        EXPECT_EQ(!c.path.isEmpty() && QFileInfo(c.path).isDir(), c.folder);
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("gone"))));
}
