// The shared routines: folder kind names, folders by path on a profile with nested folders,
// schedules in seconds and TrimAll; what they log goes under the caller's component and module.
#include "archiveutils/ArchiveUtils.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/RecordingErrorLog.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The engine's trap and a control panel page's: each caller's lines carry its own names.
const ErrorTrap s_engineTrap(QStringLiteral("Stowlet"), QStringLiteral("Utils"));
const ErrorTrap s_panelTrap(QStringLiteral("StowletControl"), QStringLiteral("AgentsTab"));

TEST(ArchiveUtils, FolderTypeNameByItemType)
{
    // The index is the item type number. Mail and Post and Contacts appear twice because posts (6)
    // and distribution lists (7) are the second item types of those kinds.
    const char* const names[]
        = { "Mail and Post", "Calendar", "Contacts", "Tasks", "Journal", "Notes", "Mail and Post", "Contacts" };
    for (qint32 itemType = 0; itemType <= 7; ++itemType)
        EXPECT_EQ(ArchiveUtils::FolderTypeName(itemType), QString::fromLatin1(names[itemType])) << itemType;
    // The numbers just outside the table on either side give empty text.
    EXPECT_EQ(ArchiveUtils::FolderTypeName(8), QString());
    EXPECT_EQ(ArchiveUtils::FolderTypeName(-1), QString());
}

TEST(ArchiveUtils, CalculateSecondsInThirtyTwoBits)
{
    test::ScopedErrorLog log;
    // 68 is the largest whole number of years that fits in 32 bits. "Fortnights" is no known unit,
    // and "days" gives 0 because units are compared with their letter case.
    const struct
    {
        qint32 count;
        const char* unit;
        qint32 seconds;
    } cases[] = { { 2, "Weeks", 1209600 }, { 3, "Seconds", 3 }, { 1, "Month", 2628000 }, { 1, "Quarter", 7884000 },
        { 5, "Fortnights", 0 }, { 68, "Years", 2144448000 }, { 0, "Days", 0 }, { -1, "Days", -86400 },
        { 2, "Hours", 7200 }, { 1, "Minute", 60 }, { 1, "days", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveUtils::CalculateSeconds(c.count, QString::fromLatin1(c.unit), s_engineTrap), c.seconds)
            << c.unit;
    // The rows with an unknown unit are covered too: their 0 comes without a log line, unlike the
    // 0 of an overflow.
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST(ArchiveUtils, AnOverflowIsLoggedUnderTheCallersTrap)
{
    test::ScopedErrorLog log;
    // 69 years are 2175984000 seconds, above the 32-bit maximum of 2147483647, and -69 years fall
    // below the minimum. Both ends of the range check are reached, each under another trap.
    EXPECT_EQ(ArchiveUtils::CalculateSeconds(69, QStringLiteral("Years"), s_engineTrap), 0);
    EXPECT_EQ(ArchiveUtils::CalculateSeconds(-69, QStringLiteral("Years"), s_panelTrap), 0);
    EXPECT_EQ(log->takeLines(),
        QStringList({ "Stowlet Utils.CalculateSeconds: Overflow (6)",
            "StowletControl AgentsTab.CalculateSeconds: Overflow (6)" }));
}

TEST(ArchiveUtils, TrimAllDropsTheEightWhiteSpaceCharacters)
{
    // The characters stand between the words as well as at the ends, which shows that the text is
    // filtered throughout and not just trimmed.
    EXPECT_EQ(ArchiveUtils::TrimAll(QStringLiteral(" one\ttwo\r\nthree\f\v\b")), QStringLiteral("onetwothree"));
    EXPECT_EQ(ArchiveUtils::TrimAll(QString(QChar(0)) + QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(ArchiveUtils::TrimAll(QString()), QString());
    // The no-break space is not among the eight codes, so the text must come back unchanged.
    const QString noBreak = QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b");
    EXPECT_EQ(ArchiveUtils::TrimAll(noBreak), noBreak);
}

// Opens a profile and sees to it that the Inbox holds Sub with Deeper inside, so that a test can
// follow a path several levels down. As the first member, log is constructed before the folder
// objects and destroyed after them.
class ArchiveUtilsFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application = outlook::Application::create();
        nameSpace = application->getNamespace(QStringLiteral("MAPI"));
        inbox = nameSpace->getDefaultFolder(outlook::NameSpace::FolderInbox);
        // The top folder's name is read from the profile instead of being fixed here, and path()
        // builds on it.
        store = inbox->parent()->name();
        // The folders are added only when Sub is absent, so a profile that already has it is left
        // as it is.
        if (!inbox->folders()->item(QStringLiteral("Sub")))
            inbox->folders()->add(QStringLiteral("Sub"))->folders()->add(QStringLiteral("Deeper"));
    }

    // path("\Inbox") gives two backslashes, the store's name and then "\Inbox"; an empty rest
    // names the top folder itself.
    QString path(const QString& rest) const { return QStringLiteral("\\\\") + store + rest; }

    test::ScopedErrorLog log;
    std::shared_ptr<outlook::Application> application;
    std::shared_ptr<outlook::NameSpace> nameSpace;
    std::shared_ptr<outlook::Folder> inbox;
    QString store;
};

TEST_F(ArchiveUtilsFolders, GetFolderFollowsThePathForms)
{
    const QString inboxPath = inbox->folderPath();
    // The expected paths build on the Inbox's own folderPath, so they hold whatever the store is
    // called. Three backslashes or a lone "Outlook:" leave no piece to look up, while the unknown
    // store fails at the first lookup. The "~draft" row must end at the Inbox although no such
    // folder was made.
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
        const auto folder = ArchiveUtils::GetFolder(nameSpace, c.path, s_engineTrap);
        // A null result is compared as empty text, so one table serves both the paths that lead to
        // a folder and those that do not.
        EXPECT_EQ(folder ? folder->folderPath() : QString(), c.found) << c.path.toStdString();
    }
    // Only a missing sub-folder is logged, under the caller's trap.
    EXPECT_EQ(log->takeLines(), QStringList());
    // The Inbox exists and only the last piece does not, so the search gets past the top folder
    // and reaches the branch that logs. Looking twice with different traps shows that the line's
    // prefix comes from the caller, while the routine's name and the missing piece stay the same.
    const QString missing = path(QStringLiteral("\\Inbox\\Missing"));
    EXPECT_EQ(ArchiveUtils::GetFolder(nameSpace, missing, s_engineTrap), nullptr);
    EXPECT_EQ(ArchiveUtils::GetFolder(nameSpace, missing, s_panelTrap), nullptr);
    EXPECT_EQ(log->takeLines(),
        QStringList({ "Stowlet Utils.GetFolder: Missing not found (0)",
            "StowletControl AgentsTab.GetFolder: Missing not found (0)" }));
}

} // namespace
