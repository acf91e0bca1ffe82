// The engine's session with the mail client: releasing it after a tick (ReleaseOutlook) leaves the
// folders and items that the archive model holds usable, and closes a store's file once nothing
// holds it any more.
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/Stowlet.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(OutlookSession, HeldFoldersAndItemsOutliveReleaseOutlook)
{
    test::EngineTestEnvironment env;
    const auto root = env.root();
    const QString file = QDir(test::testHome()).filePath(QStringLiteral("stores/period.pst"));
    QFile::remove(file);

    std::shared_ptr<outlook::Folder> folder;
    std::shared_ptr<outlook::Item> item;
    {
        const auto nameSpace = root->nameSpace();
        ASSERT_TRUE(nameSpace);
        nameSpace->addStore(file);
        const auto roots = nameSpace->folders();
        folder = roots->item(roots->count())->folders()->add(QStringLiteral("Received Emails"), 6);
        item = folder->items()->add();
        item->setSubject(QStringLiteral("kept"));
        item->save();
    }
    EXPECT_FALSE(root->ReleaseOutlook());

    EXPECT_EQ(folder->items()->count(), 1);
    EXPECT_EQ(item->subject(), QStringLiteral("kept"));
    item->setSubject(QStringLiteral("changed"));
    item->save();
    EXPECT_TRUE(outlook::NameSpace::isStoreInUse(file));

    // The next tick's session sees the change through its own lookup.
    {
        const auto found = ArchiveUtils::GetFolder(
            root->nameSpace(), QStringLiteral("\\\\Personal Folders\\received emails"), EngineUtils::trap());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->items()->restrict(QStringLiteral("[Subject] = 'changed'"))->count(), 1);
    }
    root->ReleaseOutlook();
    EXPECT_EQ(folder->items()->count(), 1);
    EXPECT_TRUE(outlook::NameSpace::isStoreInUse(file));

    // Nothing holds the store any more: its file is free.
    item.reset();
    folder.reset();
    EXPECT_FALSE(outlook::NameSpace::isStoreInUse(file));
    EXPECT_TRUE(env.takeLines().isEmpty());
}

} // namespace
