// The root object's own members: start and stop notes, Notify, recovery, the history's loading
// and freeing, Delete, the managed-item count, the settings (the engine-wide switches and the
// in-memory BackupEnabled among them) and the session with the mail client.
#include "platform/outlook/Application.h"
#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "engine/core/Monitor.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/RecordingErrorLog.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The root is made directly, without the server or the test environment, so the test attaches the
// configuration itself before the root is created.
TEST(Stowlet, CreationNotesStartAndItsEndNotesStopAndLetsGoOfTheErrorLog)
{
    StowletServer::reset();
    test::ScopedErrorLog log;
    const auto tree = ConfigEntry::make();
    ConfigClient::attachTo(tree->handle());
    auto root = std::make_shared<Stowlet>();
    EXPECT_EQ(log->notes(), QStringList { "Start Stowlet" });
    EXPECT_EQ(log->liveCount(QStringLiteral("Stowlet")), 1);
    root->Delete();
    root.reset();
    EXPECT_EQ(log->notes(), QStringList({ "Start Stowlet", "Stop Stowlet" }));
    EXPECT_EQ(log->liveCount(QStringLiteral("Stowlet")), 0);
    // The end of the root detaches the error log client even though the recording log is still in
    // scope here.
    EXPECT_FALSE(ErrorLogClient::isAttached());
    ConfigClient::detach();
    StowletServer::reset();
}

// The answer stands at 1, don't continue, unless a listener changes it. Silence therefore counts
// as a refusal, and only an explicit 0 lets the caller go on; other values such as 2 are passed
// through unchanged.
TEST(Stowlet, NotifyReturnsTheAnswerAndNoAnswerIsNoConsent)
{
    const struct
    {
        const char* name;
        bool listen;
        QVariant answer; // invalid: the listener leaves the answer alone
        qint16 result;
    } cases[] = {
        { "no listener", false, {}, 1 },
        { "listener without an answer", true, {}, 1 },
        { "continue", true, QVariant::fromValue(qint16(0)), 0 },
        { "don't continue", true, QVariant::fromValue(qint16(1)), 1 },
        { "another value", true, QVariant::fromValue(qint16(2)), 2 },
    };
    for (const auto& c : cases) {
        // A new environment for each case keeps a listener or root of one case from reaching the
        // next.
        test::EngineTestEnvironment env;
        const auto root = env.root();
        PurgeNotifyDetails seen;
        // Declared after the details it fills, so the connection is closed before they go out of
        // scope.
        EventConnection client;
        if (c.listen) {
            // The event's arguments are the type, the details and the answer, in that order. The
            // listener replies by overwriting the third, which Notify then returns.
            client = EventConnection(root->handle(), [&](const QString& event, QVariantList& args) {
                if (event != QLatin1String("Notify"))
                    return;
                EXPECT_EQ(args.value(0).toInt(), qint32(SLNotifyType::NTPurgeWarning));
                PurgeNotifyDetails::fromVariant(args.value(1), seen);
                if (c.answer.isValid())
                    args[2] = c.answer;
            });
        }
        QVariant type = enumVariant(SLNotifyType::NTPurgeWarning);
        QVariant details = PurgeNotifyDetails { 12, QStringLiteral("MailItem"), QStringLiteral("\\\\Mailbox\\Inbox"),
            QStringLiteral("Mail") }
                               .toVariant();
        EXPECT_EQ(root->Notify(type, details), c.result) << c.name;
        if (c.listen) {
            // The details travel as a variant and are unpacked by the listener, so the count of 12
            // shows that they survive the round trip.
            EXPECT_EQ(seen.ItemCount, 12) << c.name;
        }
    }
}

// Every test works on a fresh environment, which supplies the root, the configuration, the monitor
// and the journal that its history and agents write to.
class StowletMembers : public ::testing::Test
{
protected:
    // Writes a whole configuration tree with one marker at Componants.Stowlet.Marker, which the
    // environment's setting "Marker" reads after a recovery. Returns the folder, since Recover
    // takes folder and file name separately. The file is closed on return, so its text is complete
    // before it is loaded.
    QString writeBackup(const QString& marker)
    {
        const QString folder = QDir(test::testHome()).filePath(QStringLiteral("backups"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("20261212-101500-Config.xml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<ConfigEntry Name=\"Root\" ContentType=\"Collection\"><ConfigEntry "
                                  "Name=\"Componants\" ContentType=\"Collection\"><ConfigEntry Name=\"Stowlet\" "
                                  "ContentType=\"Collection\"><ConfigEntry Name=\"Marker\" "
                                  "ContentType=\"String\">%1</ConfigEntry></ConfigEntry></ConfigEntry></ConfigEntry>")
                       .arg(marker)
                       .toUtf8());
        return folder;
    }

    test::EngineTestEnvironment env;
};

TEST_F(StowletMembers, RecoverLoadsTheBackupPointsTheHistoryAndReloadsIt)
{
    const auto root = env.root();
    // The history is loaded first so that Recover has one to delete and replace.
    const auto before = root->history();
    const QString folder = writeBackup(QStringLiteral("from the backup"));
    EXPECT_TRUE(root->Recover(folder, QStringLiteral("/stores"), QStringLiteral("20261212-101500-Config.xml")));
    EXPECT_EQ(env.setting(QStringLiteral("Marker")), QVariant(QStringLiteral("from the backup")));
    EXPECT_EQ(env.setting(QStringLiteral("History.BackupPath")), QVariant(folder));
    EXPECT_EQ(env.setting(QStringLiteral("History.StorePath")), QVariant(QStringLiteral("/stores")));
    // The old history is still held in before, so its address cannot be reused and a different
    // pointer really means a new object.
    EXPECT_NE(root->loadedHistory(), before);
    EXPECT_EQ(env.journal->count(QStringLiteral("History.Delete")), 1);
    // The parent is set once for the history loaded above and once more for its replacement, which
    // makes 2.
    EXPECT_EQ(env.journal->count(QStringLiteral("History.Parent")), 2);
}

// A backup that does not load changes nothing: no paths rewritten, the history as it was.
TEST_F(StowletMembers, RecoverFromAFileThatDoesNotLoadChangesNothing)
{
    const auto root = env.root();
    env.setSetting(QStringLiteral("History.BackupPath"), QStringLiteral("/old"));
    const auto before = root->history();
    EXPECT_FALSE(root->Recover(QStringLiteral("/nowhere"), QStringLiteral("/stores"), QStringLiteral("Config.xml")));
    EXPECT_EQ(env.setting(QStringLiteral("History.BackupPath")), QVariant(QStringLiteral("/old")));
    // An invalid value means that the key was not even created, so Recover stopped before writing
    // the store path.
    EXPECT_FALSE(env.setting(QStringLiteral("History.StorePath")).isValid());
    EXPECT_EQ(root->loadedHistory(), before);
    EXPECT_FALSE(env.journal->contains(QStringLiteral("History.Delete")));
}

TEST_F(StowletMembers, TheHistoryLoadsOnceAndFreesOnce)
{
    const auto root = env.root();
    const auto first = root->history();
    EXPECT_EQ(root->history(), first);
    // The automation surface hands out the same history as the direct call, not a second one.
    EXPECT_TRUE(toHandle(root->handle().get(QStringLiteral("History"))).isSameObject(first->automationHandle()));
    EXPECT_EQ(env.history()->myRoot(), QStringLiteral("Componants.Stowlet.History"));
    EXPECT_TRUE(env.history()->hasParent());
    root->FreeHistory();
    // The second call finds no history loaded and does nothing, so the journal keeps a single
    // Delete.
    root->FreeHistory();
    EXPECT_EQ(env.journal->count(QStringLiteral("History.Delete")), 1);
    EXPECT_EQ(root->loadedHistory(), nullptr);
}

TEST_F(StowletMembers, DeleteWithoutAHistoryStopsTheTimerAndTheMonitorLink)
{
    // Both settings are stored before Begin, which then starts the timer without either setter
    // being called.
    env.setSetting(QStringLiteral("Configured"), true);
    env.setSetting(QStringLiteral("Run"), true);
    const auto root = env.root();
    root->Begin();
    ASSERT_TRUE(root->fileTimer().isActive());
    root->Delete();
    EXPECT_FALSE(root->fileTimer().isActive());
    // The monitor still reports processing, but a deleted root no longer follows it and its state
    // stays at osRunning.
    env.monitor()->setProcessing(true);
    EXPECT_EQ(root->state(), osStates::osRunning);
    EXPECT_TRUE(env.takeLines().isEmpty());
}

TEST_F(StowletMembers, CountActiveManagedItemsAddsUpTheLoadedAgents)
{
    const auto a = env.addAgent(QStringLiteral("A"));
    const auto b = env.addAgent(QStringLiteral("B"));
    a->managedItems = 3;
    b->managedItems = 4;
    const auto root = env.root();
    // It uses the history loaded at the time and loads none.
    EXPECT_EQ(root->CountActiveManagedItems(), 0);
    // With no history loaded the count fails with error 91, which is logged and turned into a
    // result of 0 instead of reaching the caller.
    EXPECT_EQ(env.takeLines(),
        QStringList { "Stowlet.CountActiveManagedItems: Object variable or With block variable not set (91)" });
    root->history();
    // The agents' counts are added up: 3 from A and 4 from B give 7.
    EXPECT_EQ(root->CountActiveManagedItems(), 7);
    // Filing off engine-wide: nothing is under management, and no agent is asked.
    env.setSetting(QStringLiteral("FileDisabled"), true);
    // B would now throw an overflow if it were asked, so a result of 0 with nothing logged shows
    // that the switch is tested first.
    b->failCount = true;
    EXPECT_EQ(root->CountActiveManagedItems(), 0);
    EXPECT_TRUE(env.takeLines().isEmpty());
    root->FreeHistory();
    // The same call logged error 91 earlier without a history. With filing off it returns before
    // it needs one.
    EXPECT_EQ(root->CountActiveManagedItems(), 0);
    EXPECT_TRUE(env.takeLines().isEmpty());
    env.setSetting(QStringLiteral("FileDisabled"), false);
    root->history();
    // With filing on again B's overflow is caught and logged, and the result is 0, not the 3 that
    // A alone would give.
    EXPECT_EQ(root->CountActiveManagedItems(), 0);
    EXPECT_EQ(env.takeLines(), QStringList { "Stowlet.CountActiveManagedItems: Overflow (6)" });
}

// The engine-wide switches: a missing key is made on the first read (typed or not, as each
// switch's rule has it) and reads False; a key set True reads True, here and on the automation surface.
TEST_F(StowletMembers, TheEngineWideSwitchesMakeTheirKeysAndReadTheStoredValue)
{
    // The first two switches create an untyped entry without content, the purge switch a Boolean
    // holding False. All three still read as False.
    const struct
    {
        const char* name;
        bool (Stowlet::*read)();
        const char* madeType;
        QVariant madeContent;
    } switches[] = {
        { "FileDisabled", &Stowlet::fileDisabled, "Empty", QVariant() },
        { "ImportDisabled", &Stowlet::importDisabled, "Empty", QVariant() },
        { "PurgeDisabled", &Stowlet::purgeDisabled, "Boolean", QVariant(false) },
    };
    const auto root = env.root();
    for (const auto& s : switches) {
        const QString name = QString::fromLatin1(s.name);
        const QString key = Stowlet::configSection + QLatin1Char('.') + name;
        // The key must be absent beforehand, or the check after the read would not prove that the
        // read created it.
        ASSERT_FALSE(ConfigClient::root().Entry(key)) << s.name;
        EXPECT_FALSE(((*root).*s.read)()) << s.name;
        const ConfigEntryRef made = ConfigClient::root().Entry(key);
        ASSERT_TRUE(made) << s.name;
        EXPECT_EQ(made.ContentType(), QString::fromLatin1(s.madeType)) << s.name;
        EXPECT_EQ(env.setting(name), s.madeContent) << s.name;

        env.setSetting(name, true);
        EXPECT_TRUE(((*root).*s.read)()) << s.name;
        EXPECT_TRUE(root->handle().get(name).toBool()) << s.name;
        // The change is made in the store and not through the root, so the value is looked up on
        // each read and not cached.
        env.setSetting(name, false);
        EXPECT_FALSE(root->handle().get(name).toBool()) << s.name;
    }
    EXPECT_TRUE(env.takeLines().isEmpty());
}

// BackupEnabled is a flag of the running root: False at creation, set by a client, never stored.
TEST_F(StowletMembers, BackupEnabledLivesInMemoryOnly)
{
    const auto root = env.root();
    EXPECT_FALSE(root->backupEnabled());
    // Set through the automation surface and read back directly, so both views share the one flag.
    root->handle().let(QStringLiteral("BackupEnabled"), true);
    EXPECT_TRUE(root->backupEnabled());
    EXPECT_TRUE(root->handle().get(QStringLiteral("BackupEnabled")).toBool());
    EXPECT_FALSE(ConfigClient::root().Entry(Stowlet::configSection + QStringLiteral(".BackupEnabled")));
}

TEST_F(StowletMembers, SettingsLiveInTheConfigurationAndLoggingReachesTheMonitor)
{
    const auto root = env.root();
    // The first read creates the entry as a String with the default "Off", which the next check
    // finds in the tree.
    EXPECT_EQ(root->logging(), QStringLiteral("Off"));
    EXPECT_EQ(ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet.Logging")).ContentType(),
        QStringLiteral("String"));
    // One call has two effects: the value is stored and it is passed on to the monitor.
    root->setLogging(QStringLiteral("Verbose"));
    EXPECT_EQ(env.setting(QStringLiteral("Logging")), QVariant(QStringLiteral("Verbose")));
    EXPECT_EQ(env.monitor()->logging(), QStringLiteral("Verbose"));
    // The text is kept as given; "off" is not changed to the spelling of the default.
    root->handle().let(QStringLiteral("Logging"), QStringLiteral("off"));
    EXPECT_EQ(root->handle().get(QStringLiteral("Logging")), QVariant(QStringLiteral("off")));

    EXPECT_EQ(root->maxBackupConfigFiles(), 5);
    EXPECT_EQ(ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet.MaxBackupConfigFiles")).ContentType(),
        QStringLiteral("Integer"));
    root->setMaxBackupConfigFiles(8);
    EXPECT_EQ(root->maxBackupConfigFiles(), 8);
    // The entry is made a String so that it can hold text that is not a number. The failure is
    // then left to the read.
    ConfigClient::root()
        .Entry(QStringLiteral("Componants.Stowlet.MaxBackupConfigFiles"))
        .SetContentType(QStringLiteral("String"));
    env.setSetting(QStringLiteral("MaxBackupConfigFiles"), QStringLiteral("many"));
    // Drops whatever was logged so far, so the next check sees only the lines of the read.
    env.takeLines();
    // A value that cannot be converted gives 0 and a logged type mismatch, not the default of 5
    // that a missing entry gives.
    EXPECT_EQ(root->maxBackupConfigFiles(), 0);
    EXPECT_EQ(env.takeLines(), QStringList { "Stowlet.MaxBackupConfigFiles: Type mismatch (13)" });

    EXPECT_FALSE(root->freeze());
    root->handle().let(QStringLiteral("Freeze"), true);
    EXPECT_TRUE(root->freeze());
    EXPECT_TRUE(toHandle(root->handle().get(QStringLiteral("Monitor"))).isSameObject(env.monitor()->handle()));
}

TEST_F(StowletMembers, TheSessionIsKeptUntilReleased)
{
    const auto root = env.root();
    const auto nameSpace = root->nameSpace();
    ASSERT_TRUE(nameSpace);
    const auto application = root->outlook();
    EXPECT_EQ(root->nameSpace(), nameSpace);
    EXPECT_EQ(root->outlook(), application);
    // The call returns false here, yet both kept references are dropped: the next reads give a
    // different application and a different session.
    EXPECT_FALSE(root->ReleaseOutlook());
    EXPECT_NE(root->outlook(), application);
    EXPECT_NE(root->nameSpace(), nameSpace);
}

} // namespace

// The root's backup members reach the backup tasks with the root's own state: here a history with
// no backup folder, no run in progress and no add-in heartbeat.
TEST_F(StowletMembers, QueryBackupPossibleReportsTheRootsReasons)
{
    const auto root = env.root();
    // The member is called by name, as a client would, and the status comes back as a plain
    // number.
    EXPECT_EQ(root->handle().call(QStringLiteral("QueryBackupPossible")).toInt(), SLBackupStatus::BSNoBackupFolder);
}
