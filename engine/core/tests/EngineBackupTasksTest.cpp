// The root's backup tasks: pruning of dated configuration backups, the configuration checkpoint
// after a backup run, whether a backup is possible now, and the add-in heartbeat's ages.
#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "engine/core/tests/BackupFixture.h"
#include "engine/core/BackupTaskHost.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "engine/core/EngineBackupTasks.h"
#include "interfaces/EngineTypes.h"

#include <QFileInfo>

using namespace qv;
using qv::test::at;
using qv::test::BackupFixture;

namespace {

// Adds on the linear millisecond count and converts back, so no test does arithmetic on the date
// value itself. A negative count goes back in time: -3600 gives the moment an hour earlier.
AutomationDate plusSeconds(AutomationDate date, qint64 seconds)
{
    return AutomationDateTime::fromLinearMsecs(AutomationDateTime::toLinearMsecs(date) + seconds * 1000);
}

// What the root hands over: its held history's backup path, the loaded one, the number of
// backups to keep, its state and the monitor's counters.
class StandInRoot : public BackupTaskHost
{
public:
    // No value stands for a root without a history. The checkpoint then stops with error 91, while
    // pruning takes the folder as an empty path and logs error 76.
    std::optional<QString> heldBackupPath() override { return held; }
    // Read by queryBackupPossible(), whereas pruning and the checkpoint go by the held path; the
    // two are separate fields so that a test can break one and leave the other usable.
    QString backupPath() override
    {
        if (loadFails)
            throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("No history"));
        return loaded;
    }
    // Throws on demand, so that pruning can be seen to delete nothing when it has no limit to go
    // by.
    qint16 maxBackupConfigFiles() override
    {
        if (maxFails)
            throw AutomationError::typeMismatch();
        return max;
    }
    bool isProcessing() override { return processing; }
    // Keeps the names in the order they were counted, so a test compares the whole list and also
    // notices a counter that should not have moved.
    void progressCounterIncrement(const QString& counterName) override { counters << counterName; }

    std::optional<QString> held;
    QString loaded;
    bool loadFails = false;
    qint16 max = 5;
    bool maxFails = false;
    bool processing = false;
    QStringList counters;
};

// Seven backups listed by name in another order than their dates: the first one's carried date
// (month 12, day 99) is 8 March 2024, the latest of them.
const QStringList sevenBackups { "20231299-000000-Config.xml", "20240101-120000-Config.xml",
    "20240102-000000-Config.xml", "20240103-000000-Config.xml", "20240104-000000-Config.xml",
    "20240105-000000-Config.xml", "20240106-000000-Config.xml" };
// Near misses of a backup's name: something after the extension, no stamp, something before the
// stamp, sixteen letters where the sixteen characters of stamp and dashes would be, and a plain
// stranger. Pruning has to leave each of them.
const QStringList otherFiles { "20240101-000000-Config.xml.bak", "Config.xml", "Old-20240101-000000-Config.xml",
    "abcdefghijklmnopConfig.xml", "notes.txt" };

class EngineBackupTasksTest : public BackupFixture
{
protected:
    void SetUp() override
    {
        BackupFixture::SetUp();
        m_folder = makeFolder(QStringLiteral("backups"));
        m_host.held = m_folder;
        m_host.loaded = m_folder;
    }

    // Each file holds its own name as content.
    void fill(const QStringList& files)
    {
        for (const QString& name : files)
            makeFile(QStringLiteral("backups/") + name, name.toUtf8());
    }
    // What is in the folder apart from otherFiles, in name order. Names that were not put there
    // are simply not found, so this also serves tests that filled in backups alone.
    QStringList backupsLeft() const
    {
        QStringList left = names(QStringLiteral("backups"));
        for (const QString& other : otherFiles)
            left.removeOne(other);
        return left;
    }
    ConfigEntryRef root() const { return ConfigEntryRef(m_root->handle()); }

    QString m_folder;
    StandInRoot m_host;
    // Must stay declared after m_host: members are built in the order of declaration, and this one
    // is built from the host.
    EngineBackupTasks m_tasks { m_host };
};

TEST_F(EngineBackupTasksTest, PruningDeletesTheOldestBackupsBeyondTheLimitAndNothingElse)
{
    // Day 99 of December less 31, 31 and 29 days is 8 March, so the first name is the newest. With
    // a limit of 5 the two oldest of the seven, indexes 1 and 2, go; sorting by name would have
    // dropped index 0 instead. A file to keep takes up one place of the limit: with 2 and index 1
    // kept, one place is left, and the newest, index 0, gets it.
    struct Case
    {
        qint16 max;
        QString keep;
        QStringList left;
    } cases[] = {
        { 5, {}, sevenBackups.mid(0, 1) + sevenBackups.mid(3) },
        { 7, {}, sevenBackups },
        { 8, {}, sevenBackups },
        { 1, {}, sevenBackups.mid(0, 1) },
        // Below 1 one backup is kept all the same.
        { 0, {}, sevenBackups.mid(0, 1) },
        { -3, {}, sevenBackups.mid(0, 1) },
        // The backup just made stays, even when a later-dated one is in the folder.
        { 1, sevenBackups.at(6), sevenBackups.mid(6) },
        { 2, sevenBackups.at(1), QStringList { sevenBackups.at(0), sevenBackups.at(1) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        fill(sevenBackups + otherFiles);
        m_host.max = c.max;
        m_tasks.manageConfigFiles(c.keep);
        EXPECT_EQ(backupsLeft(), c.left);
        // The folder is listed in name order, so the expected names are sorted before they are
        // compared.
        QStringList everything = c.left + otherFiles;
        everything.sort();
        EXPECT_EQ(names(QStringLiteral("backups")), everything) << "other files are never touched";
        // Empties the folder, so that files left by one limit don't count towards the next.
        for (const QString& name : names(QStringLiteral("backups")))
            QFile::remove(path(QStringLiteral("backups/") + name));
    }
    EXPECT_EQ(m_log->lines(), QStringList());
}

// The names differ in case alone, so they carry the same date and both count as backups. Capitals
// sort first, which makes CONFIG.XML the one listed earlier and the one that stays.
TEST_F(EngineBackupTasksTest, OfTwoBackupsOfTheSameMomentTheOneListedLaterGoesFirst)
{
    fill({ "20240101-000000-CONFIG.XML", "20240101-000000-Config.xml" });
    m_host.max = 1;
    m_tasks.manageConfigFiles();
    EXPECT_EQ(names(QStringLiteral("backups")), QStringList { "20240101-000000-CONFIG.XML" });
}

// Three failures in turn: the limit can't be read, there is no history, the folder is missing. The
// limit of 1 makes a wrong deletion show, as six of the seven files would go.
TEST_F(EngineBackupTasksTest, PruningThatCannotListOrCountDeletesNothingAndLogs)
{
    fill(sevenBackups);
    m_host.max = 1;
    m_host.maxFails = true;
    m_tasks.manageConfigFiles();
    // Each failure is undone or replaced before the next, so that each logged line has a single
    // cause.
    m_host.maxFails = false;
    m_host.held.reset();
    m_tasks.manageConfigFiles();
    m_host.held = path(QStringLiteral("missing"));
    m_tasks.manageConfigFiles();
    EXPECT_EQ(backupsLeft(), sevenBackups);
    EXPECT_EQ(m_log->lines(),
        (QStringList { "Stowlet Stowlet.ManageConfigFiles: Type mismatch (13)",
            // Without a history the folder is empty, and the listing's failure is the last one.
            "Stowlet Stowlet.ManageConfigFiles: Path not found:  (76)",
            QStringLiteral("Stowlet Stowlet.ManageConfigFiles: Path not found: %1 (76)").arg(path("missing")) }));
}

// The file on disk says stale and the configuration in memory holds fresh, so the copy's content
// tells whether the save came before the copy.
TEST_F(EngineBackupTasksTest, TheCheckpointSavesTheConfigurationCopiesItAndPrunes)
{
    makeFile(QStringLiteral("live/Config.xml"), "stale");
    root().Entry(QStringLiteral("Componants.Stowlet.Marker"), true, QStringLiteral("String"), QStringLiteral("fresh"));
    fill(sevenBackups.mid(1, 3));
    m_host.max = 2;

    EXPECT_TRUE(m_tasks.backupTasks());

    EXPECT_EQ(m_host.counters, QStringList { "CheckPointedConfigFiles" });
    const QStringList left = names(QStringLiteral("backups"));
    ASSERT_EQ(left.size(), 2);
    // Three old backups and the new one make four; the limit of 2 drops the two oldest. The new
    // one carries today's date and so is listed last.
    EXPECT_EQ(left.first(), sevenBackups.at(3));
    EXPECT_TRUE(content(QStringLiteral("backups/") + left.last()).contains("fresh")) << "saved before it was copied";
    EXPECT_EQ(m_log->lines(), QStringList());
}

// The limit of 0 counts as 1, and that one place goes to the new copy although the file already
// there has a later date. Pruning by date alone would delete the backup just made.
TEST_F(EngineBackupTasksTest, ALimitOfNoneStillKeepsTheBackupJustMade)
{
    fill({ "20991231-000000-Config.xml" });
    m_host.max = 0;
    EXPECT_TRUE(m_tasks.backupTasks());
    const QStringList left = names(QStringLiteral("backups"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.first(), QStringLiteral("20991231-000000-Config.xml"));
    EXPECT_EQ(content(QStringLiteral("backups/") + left.first()), content(QStringLiteral("live/Config.xml")));
}

// The save is sent to a folder that doesn't exist, while the live file is still there to be
// copied. Going on would store old content as a new backup and, with a limit of 1, prune good ones
// for it.
TEST_F(EngineBackupTasksTest, ACheckpointWhoseSaveFailedCopiesNoStaleFile)
{
    makeFile(QStringLiteral("live/Config.xml"), "stale");
    ConfigEntry::setDefaultFilePath(path(QStringLiteral("missing/Config.xml")));
    fill(sevenBackups);
    m_host.max = 1;

    EXPECT_FALSE(m_tasks.backupTasks());
    EXPECT_EQ(backupsLeft(), sevenBackups) << "no copy, no pruning";
    EXPECT_EQ(m_host.counters, QStringList());
    // Looks for this one line among the others, leaving open what else the failed save logs.
    EXPECT_TRUE(m_log->lines().contains(
        QStringLiteral("Stowlet Stowlet.BackupTasks: Unable to save the configuration: no backup of it was made (0)")));
}

// Both cases stop before a copy is tried, so not even the error counter moves, unlike a copy that
// was tried and failed.
TEST_F(EngineBackupTasksTest, ACheckpointWithoutAConfigurationFileOrAHistoryLogsAndStops)
{
    fill(sevenBackups);
    m_host.max = 1;
    m_connector->fullFileName = path(QStringLiteral("live/Gone.xml"));
    EXPECT_FALSE(m_tasks.backupTasks());
    // Puts the file's name right again, so that the second failure comes from the missing history
    // alone.
    m_connector->fullFileName = path(QStringLiteral("live/Config.xml"));
    m_host.held.reset();
    EXPECT_FALSE(m_tasks.backupTasks());

    EXPECT_EQ(backupsLeft(), sevenBackups);
    EXPECT_EQ(m_host.counters, QStringList());
    EXPECT_EQ(m_log->lines(),
        (QStringList {
            QStringLiteral("Stowlet Stowlet.BackupTasks: File not found: %1 (53)").arg(path("live/Gone.xml")),
            "Stowlet Stowlet.BackupTasks: Object variable or With block variable not set (91)" }));
}

// The missing folder fails the copy and then the pruning too, hence two logged lines for one
// counted error.
TEST_F(EngineBackupTasksTest, AFailedCopyCountsAnErrorStillPrunesAndAnswersFalse)
{
    m_host.held = path(QStringLiteral("missing"));
    EXPECT_FALSE(m_tasks.backupTasks());
    EXPECT_EQ(m_host.counters, QStringList { "Errors" });
    EXPECT_EQ(m_log->lines(),
        (QStringList { QStringLiteral("Stowlet BackupConfogFile.Backup: Path not found: %1 (76)").arg(path("missing")),
            QStringLiteral("Stowlet Stowlet.ManageConfigFiles: Path not found: %1 (76)").arg(path("missing")) }));

    // A connector that names no file: counted as an error, and the folder is pruned.
    m_log->takeLines();
    m_host.held = m_folder;
    m_host.counters.clear();
    m_host.max = 1;
    fill(sevenBackups);
    m_connector->fullFileName.clear();
    EXPECT_FALSE(m_tasks.backupTasks());
    EXPECT_EQ(m_host.counters, QStringList { "Errors" });
    // With no new copy to keep, the place goes to the newest by date, index 0.
    EXPECT_EQ(backupsLeft(), sevenBackups.mid(0, 1));
}

// The reasons are separate bits that add up: all three together give 7. A folder whose parent
// exists is created and is no reason; one whose parent is missing is not created. Of the three
// reasons the folder's alone is logged.
TEST_F(EngineBackupTasksTest, QueryBackupPossibleGivesEachReasonAsABit)
{
    struct Case
    {
        const char* name;
        QString folder;
        bool processing;
        bool addinBusy;
        qint32 result;
        bool logged;
    } cases[] = {
        { "ready", m_folder, false, false, 0, false },
        { "folder made", path(QStringLiteral("made")), false, false, 0, false },
        { "empty path", QString(), false, false, SLBackupStatus::BSNoBackupFolder, true },
        { "no parent", path(QStringLiteral("none/below")), false, false, SLBackupStatus::BSNoBackupFolder, true },
        { "filing", m_folder, true, false, SLBackupStatus::BSFilingData, false },
        { "outlook", m_folder, false, true, SLBackupStatus::BSOutlookRunning, false },
        { "all", QString(), true, true, 7, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.loaded = c.folder;
        m_host.processing = c.processing;
        // A stamp of this moment with an interval of 60000 ms makes the add-in count as running.
        if (c.addinBusy) {
            root().Entry(EngineBackupTasks::addinStampKey, true, QStringLiteral("Date"),
                QVariant::fromValue(AutomationDateTime::now()));
            root().Entry(EngineBackupTasks::addinIntervalKey, true, QStringLiteral("Long"), qint32(60000));
        } else {
            // Takes away what an earlier case stored, or its stamp would still count as a running
            // add-in here.
            root().Remove(QStringLiteral("Share"));
        }
        EXPECT_EQ(m_tasks.queryBackupPossible(), c.result);
        // Taking the lines also empties the log, so each case counts its own.
        EXPECT_EQ(m_log->takeLines().size(), c.logged ? 1 : 0);
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("made"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none"))));
}

// A history that can't be loaded is treated like an empty path, as the logged text shows, and the
// remaining reasons are still checked and added.
TEST_F(EngineBackupTasksTest, QueryBackupPossibleGoesOnWhenTheHistoryFails)
{
    m_host.loadFails = true;
    m_host.processing = true;
    EXPECT_EQ(m_tasks.queryBackupPossible(), SLBackupStatus::BSNoBackupFolder | SLBackupStatus::BSFilingData);
    EXPECT_EQ(m_log->lines(), QStringList { "Stowlet Stowlet.QueryBackupPossible: Path not found:  (76)" });
}

// Both edges belong to the window: 60000 ms twice is 120 s, so a stamp 120 s away on either side
// counts and one 121 s away does not. A missing interval counts as 0, which leaves just the same
// moment.
TEST_F(EngineBackupTasksTest, TheAddinCountsAsRunningWhileItsStampIsWithinTwoIntervalsOfNow)
{
    // A fixed moment is passed in, because the edges are a second apart and a running clock could
    // cross them.
    const AutomationDate now = at(2026, 12, 12, 12, 0, 0);
    constexpr qint64 day = 86400;
    struct Case
    {
        const char* name;
        std::optional<qint64> stampAge; // seconds before now; none for no key
        std::optional<qint32> interval;
        bool running;
    } cases[] = {
        { "10 s old", 10, 60000, true },
        { "120 s old", 120, 60000, true },
        { "121 s old", 121, 60000, false },
        { "30 days old", 30 * day, 60000, false },
        { "no stamp", std::nullopt, 60000, false },
        { "no interval, this second", 0, std::nullopt, true },
        { "no interval, 1 s old", 1, std::nullopt, false },
        { "60 s ahead", -60, 60000, true },
        { "120 s ahead", -120, 60000, true },
        // A stamp further ahead comes from a clock change: it must not block backups for ever.
        { "121 s ahead", -121, 60000, false },
        { "a year ahead", -365 * day, 60000, false },
        { "no interval, 1 s ahead", -1, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root().Remove(QStringLiteral("Share"));
        // The age is negated to get the stamp: 121 becomes 121 s before now, -60 becomes 60 s
        // after it.
        if (c.stampAge)
            root().Entry(EngineBackupTasks::addinStampKey, true, QStringLiteral("Date"),
                QVariant::fromValue(plusSeconds(now, -*c.stampAge)));
        if (c.interval)
            root().Entry(EngineBackupTasks::addinIntervalKey, true, QStringLiteral("Long"), *c.interval);
        EXPECT_EQ(EngineBackupTasks::addinRunning(now), c.running);
    }
    EXPECT_EQ(m_log->lines(), QStringList());
    // The last case stored no interval, so a null here shows that asking for it left no entry
    // behind.
    EXPECT_TRUE(root().Entry(QStringLiteral("Share.StowletAddin.Interval")).isNull()) << "nothing is created";
}

// A zero date means not running and logs nothing. A stamp or interval that can't be read as its
// type is logged and counts as running, so the doubt holds a backup off rather than letting it
// start.
TEST_F(EngineBackupTasksTest, AStampOfZeroIsNoHeartbeatAndValuesThatAreNoneCountAsRunning)
{
    root().Entry(
        EngineBackupTasks::addinStampKey, true, QStringLiteral("Date"), QVariant::fromValue(AutomationDate {}));
    EXPECT_FALSE(EngineBackupTasks::addinRunning());

    root().Remove(QStringLiteral("Share"));
    root().Entry(EngineBackupTasks::addinStampKey, true, QStringLiteral("String"), QStringLiteral("soon"));
    EXPECT_TRUE(EngineBackupTasks::addinRunning());

    root().Remove(QStringLiteral("Share"));
    // An hour-old stamp would count as not running if the interval were missing, so the answer
    // below comes from the unreadable interval.
    root().Entry(EngineBackupTasks::addinStampKey, true, QStringLiteral("Date"),
        QVariant::fromValue(plusSeconds(AutomationDateTime::now(), -3600)));
    root().Entry(EngineBackupTasks::addinIntervalKey, true, QStringLiteral("String"), QStringLiteral("often"));
    EXPECT_TRUE(EngineBackupTasks::addinRunning());

    EXPECT_EQ(m_log->lines(),
        (QStringList { "Stowlet CommonLibrary.AddinRunning: Type mismatch (13)",
            "Stowlet CommonLibrary.AddinRunning: Type mismatch (13)" }));
}

} // namespace
