// The engine's utility routines: folder types by name (the inverse of the shared folder kind names,
// and the same for the item types each folder kind holds) and which items carry user properties.
#include "platform/outlook/Application.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderKinds.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/ItemKind.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/PostItem.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(EngineUtils, FolderTypeMapsNamesExactly)
{
    const std::pair<const char*, qint16> cases[] = { { "Journal", 11 }, { "JournalItem", 11 }, { "journal", 0 },
        { "DocumentItem", 0 }, { "Mail and Post", 6 }, { "TaskRequestUpdateItem", 6 }, { "RemoteItem", 6 },
        { "AppointmentItem", 9 }, { "Calendar", 9 }, { "DistListItem", 10 }, { "Contacts", 10 }, { "NoteItem", 12 },
        { "Notes", 12 }, { "TaskItem", 13 }, { "Tasks", 13 }, { "", 0 } };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(EngineUtils::FolderType(QString::fromLatin1(text)), number) << text;
}

TEST(EngineUtils, FolderTypeIsTheInverseOfTheFolderTypeName)
{
    const qint16 folderNumbers[] = { 6, 9, 10, 13, 11, 12, 6, 10 };
    for (qint32 itemType = 0; itemType <= 7; ++itemType)
        EXPECT_EQ(EngineUtils::FolderType(ArchiveUtils::FolderTypeName(itemType)), folderNumbers[itemType]) << itemType;
}

// Every item type a folder kind holds is filed into folders of that kind: its row of the item kinds
// names the kind's default folder, as the kind's own name does.
TEST(EngineUtils, EachHeldItemTypeHasItsFolderKindsFolderType)
{
    for (const FolderKind& kind : FolderKinds::all) {
        QList<HeldItemType> held { kind.holds };
        if (kind.alsoHolds)
            held.append(*kind.alsoHolds);
        for (const HeldItemType& type : held) {
            const QString typeName = QString::fromLatin1(type.typeName);
            ASSERT_TRUE(ItemKinds::of(typeName)) << type.typeName;
            EXPECT_EQ(EngineUtils::FolderType(typeName), kind.defaultFolder.number) << type.typeName;
        }
        EXPECT_EQ(EngineUtils::FolderType(QString::fromLatin1(kind.name)), kind.defaultFolder.number) << kind.name;
    }
}

class EngineUtilsFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = outlook::Application::create();
        nameSpace = application->getNamespace(QStringLiteral("MAPI"));
        inbox = nameSpace->getDefaultFolder(outlook::NameSpace::FolderInbox);
    }

    test::ScopedErrorLog log;
    std::shared_ptr<outlook::Application> application;
    std::shared_ptr<outlook::NameSpace> nameSpace;
    std::shared_ptr<outlook::Folder> inbox;
};

TEST_F(EngineUtilsFolders, WithUserPropertiesByItemType)
{
    const auto mail = inbox->items()->add();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->typeName(), QStringLiteral("MailItem"));
    EXPECT_FALSE(EngineUtils::WithUserProperties(mail));
    const auto post = inbox->items()->add(6);
    EXPECT_EQ(post->typeName(), QStringLiteral("PostItem"));
    EXPECT_TRUE(EngineUtils::WithUserProperties(post));
}

} // namespace
