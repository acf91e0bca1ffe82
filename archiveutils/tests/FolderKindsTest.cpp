// The table of folder kinds: every row is found back by each of its keys, and its numbers and
// names are those the mail client's own folders and items carry.
#include "archiveutils/FolderKinds.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

QList<HeldItemType> heldItemTypes(const FolderKind& kind)
{
    QList<HeldItemType> held { kind.holds };
    if (kind.alsoHolds)
        held.append(*kind.alsoHolds);
    return held;
}

TEST(FolderKinds, EveryKindIsFoundBackByItsIdNameAndItemTypes)
{
    for (const FolderKind& kind : FolderKinds::all) {
        EXPECT_EQ(&FolderKinds::of(kind.id), &kind) << kind.name;
        EXPECT_EQ(FolderKinds::named(QString::fromLatin1(kind.name)), &kind) << kind.name;
        for (const HeldItemType& held : heldItemTypes(kind))
            EXPECT_EQ(FolderKinds::ofItemType(held.number), &kind) << kind.name << " " << held.typeName;
    }
    EXPECT_EQ(FolderKinds::named(QStringLiteral("mail and post")), nullptr);
    EXPECT_EQ(FolderKinds::named(QString()), nullptr);
    EXPECT_EQ(FolderKinds::ofItemType(8), nullptr);
    EXPECT_EQ(FolderKinds::ofItemType(-1), nullptr);
}

// Each kind's default folder in the mailbox bears its name and holds the kind's own item type, each
// held item type number makes items of the type name the row gives, and the mail folders are mail
// folders of the names the table gives.
TEST(FolderKinds, NumbersAndNamesAreTheMailClients)
{
    const auto nameSpace = outlook::Application::create()->getNamespace(QStringLiteral("MAPI"));
    for (const FolderKind& kind : FolderKinds::all) {
        const auto folder = nameSpace->getDefaultFolder(kind.defaultFolder.number);
        ASSERT_TRUE(folder) << kind.name;
        EXPECT_EQ(folder->name(), QString::fromLatin1(kind.defaultFolder.name)) << kind.name;
        EXPECT_EQ(folder->defaultItemType(), kind.holds.number) << kind.name;
        for (const HeldItemType& held : heldItemTypes(kind))
            EXPECT_EQ(outlook::Items::typeNameOfItemType(held.number), QString::fromLatin1(held.typeName));
    }
    for (const DefaultFolder& mail : FolderKinds::mailFolders) {
        const auto folder = nameSpace->getDefaultFolder(mail.number);
        ASSERT_TRUE(folder) << mail.name;
        EXPECT_EQ(folder->name(), QString::fromLatin1(mail.name));
        EXPECT_EQ(FolderKinds::ofItemType(folder->defaultItemType()), &FolderKinds::of(FolderKind::Id::MailAndPost));
    }
}

} // namespace
