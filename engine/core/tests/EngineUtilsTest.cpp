// The engine's utility routines: folder types both ways, folders by path on a profile with nested
// folders, schedules in seconds, TrimAll and which items carry user properties.
#include "platform/outlook/Application.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "engine/core/EngineUtils.h"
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

TEST(EngineUtils, FolderTypeNameIsTheInverseForFolders)
{
    const qint16 folderNumbers[] = { 6, 9, 10, 13, 11, 12, 6, 10 };
    for (qint32 itemType = 0; itemType <= 7; ++itemType)
        EXPECT_EQ(EngineUtils::FolderType(EngineUtils::FolderTypeName(itemType)), folderNumbers[itemType]) << itemType;
    EXPECT_EQ(EngineUtils::FolderTypeName(6), QStringLiteral("Mail and Post"));
    EXPECT_EQ(EngineUtils::FolderTypeName(8), QString());
    EXPECT_EQ(EngineUtils::FolderTypeName(-1), QString());
}

TEST(EngineUtils, CalculateSecondsInThirtyTwoBits)
{
    test::ScopedErrorLog log;
    const struct
    {
        qint32 count;
        const char* unit;
        qint32 seconds;
    } cases[] = { { 2, "Weeks", 1209600 }, { 3, "Seconds", 3 }, { 1, "Month", 2628000 }, { 1, "Quarter", 7884000 },
        { 5, "Fortnights", 0 }, { 68, "Years", 2144448000 }, { 0, "Days", 0 }, { -1, "Days", -86400 },
        { 2, "Hours", 7200 }, { 1, "Minute", 60 }, { 1, "days", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(EngineUtils::CalculateSeconds(c.count, QString::fromLatin1(c.unit)), c.seconds) << c.unit;
    EXPECT_TRUE(log->takeLines().isEmpty());
    EXPECT_EQ(EngineUtils::CalculateSeconds(69, QStringLiteral("Years")), 0);
    EXPECT_EQ(log->takeLines(), QStringList { "Stowlet Utils.CalculateSeconds: Overflow (6)" });
}

TEST(EngineUtils, TrimAllDropsTheEightWhiteSpaceCharacters)
{
    EXPECT_EQ(EngineUtils::TrimAll(QStringLiteral(" one\ttwo\r\nthree\f\v\b")), QStringLiteral("onetwothree"));
    EXPECT_EQ(EngineUtils::TrimAll(QString(QChar(0)) + QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(EngineUtils::TrimAll(QString()), QString());
    const QString noBreak = QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b");
    EXPECT_EQ(EngineUtils::TrimAll(noBreak), noBreak);
}

class EngineUtilsFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = outlook::Application::create();
        nameSpace = application->getNamespace(QStringLiteral("MAPI"));
        inbox = nameSpace->getDefaultFolder(outlook::NameSpace::FolderInbox);
        store = inbox->parent()->name();
        if (!inbox->folders()->item(QStringLiteral("Sub")))
            inbox->folders()->add(QStringLiteral("Sub"))->folders()->add(QStringLiteral("Deeper"));
    }

    QString path(const QString& rest) const { return QStringLiteral("\\\\") + store + rest; }

    test::ScopedErrorLog log;
    std::shared_ptr<outlook::Application> application;
    std::shared_ptr<outlook::NameSpace> nameSpace;
    std::shared_ptr<outlook::Folder> inbox;
    QString store;
};

TEST_F(EngineUtilsFolders, GetFolderFollowsThePathForms)
{
    const QString inboxPath = inbox->folderPath();
    const struct
    {
        QString path;
        QString found; // empty: no folder
    } cases[] = {
        { path(QStringLiteral("\\Inbox")), inboxPath },
        { QStringLiteral("Outlook:") + path(QStringLiteral("\\Inbox")), inboxPath },
        { path(QStringLiteral("\\Inbox\\Sub\\Deeper")), inboxPath + QStringLiteral("\\Sub\\Deeper") },
        { path(QStringLiteral("\\Inbox\\~draft\\Old")), inboxPath },
        { path(QString()), path(QString()) },
        { QStringLiteral("\\\\\\"), QString() },
        { QStringLiteral("Outlook:"), QString() },
        { QString(), QString() },
        { QStringLiteral("\\\\No Such Store\\Inbox"), QString() },
        // Folder names match ignoring letter case, as in the mail client.
        { path(QStringLiteral("\\inBOX\\sub")), inboxPath + QStringLiteral("\\Sub") },
    };
    for (const auto& c : cases) {
        const auto folder = EngineUtils::GetFolder(nameSpace, c.path);
        EXPECT_EQ(folder ? folder->folderPath() : QString(), c.found) << c.path.toStdString();
    }
    // Only a missing sub-folder is logged.
    EXPECT_EQ(log->takeLines(), QStringList());
    EXPECT_EQ(EngineUtils::GetFolder(nameSpace, path(QStringLiteral("\\Inbox\\Missing"))), nullptr);
    EXPECT_EQ(log->takeLines(), QStringList { "Stowlet Utils.GetFolder: Missing not found (0)" });
}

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
