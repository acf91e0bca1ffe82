// A period's watermark over its store's folder tree (a folder that cannot be read is logged and
// the newest time found elsewhere stands), its minute-resolution test, its integrity check, and its
// backup status under each backup policy.
#include "engine/periods/tests/PeriodArchiveFixture.h"

#include "interfaces/EngineTypes.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"

#include "tests/support/OtherStoreProgram.h"

#include <QFile>
#include <QProcess>

namespace {
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

using namespace qv;
using namespace qv::test;
using qv::test::OtherStoreProgram;

namespace {

class PeriodWatermarkTest : public PeriodArchiveFixture
{
protected:
    // The store of the period: the structure record of 1 January 2008 in the root folder, and
    // sub-folders A (an item of 1 March 2008 12:00:30, and below it Deep, of 1 February), B (an
    // item of 1 April 2008 14:25:10) and C (of 15 February).
    struct Tree
    {
        std::shared_ptr<outlook::Folder> root, a, b, c;
    };
    Tree fill(const std::shared_ptr<Period>& period, bool withB = true)
    {
        Tree tree;
        tree.root = period->Folder(false);
        ageRecords(tree.root, localTime(2008, 1, 1, 10, 0));
        tree.a = tree.root->folders()->add(QStringLiteral("A"));
        post(tree.a, newestOfA);
        post(tree.a->folders()->add(QStringLiteral("Deep")), localTime(2008, 2, 1));
        tree.b = tree.root->folders()->add(QStringLiteral("B"));
        if (withB)
            post(tree.b, newestOfB);
        tree.c = tree.root->folders()->add(QStringLiteral("C"));
        post(tree.c, localTime(2008, 2, 15));
        return tree;
    }
    static void empty(const std::shared_ptr<outlook::Folder>& folder)
    {
        const auto items = folder->items();
        for (const auto& item : *items)
            item->deleteItem();
    }

    // A period of the year under the policy, its store filled, copied into the backup path as is
    // and the copy recorded: backed up.
    std::shared_ptr<Period> backedUp(int year, qint32 policy)
    {
        set(QStringLiteral("BackupPath"), backupPath());
        set(QStringLiteral("BackupPolicy"), QVariant::fromValue(policy));
        const auto period = create(year);
        EXPECT_TRUE(period);
        if (!period)
            return nullptr;
        fill(period);
        EXPECT_TRUE(QFile::copy(period->fullFileName(), period->fullBackupFileName()));
        period->setBackupRecorded(AutomationDateTime::now());
        EXPECT_EQ(period->backupStatus(), qint32(osBackupStatus::osBackedUp));
        return period;
    }

    const QDateTime newestOfA = localTime(2008, 3, 1, 12, 0, 30);
    const QDateTime newestOfB = localTime(2008, 4, 1, 14, 25, 10);
};

TEST_F(PeriodWatermarkTest, TheWatermarkIsTheNewestChangeAnywhereInTheStore)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const Tree tree = fill(period);
    EXPECT_EQ(period->Watermark(), *AutomationDateTime::fromDateTime(newestOfB));
    EXPECT_TRUE(period->IntegrityCheck());

    // The structure record counts like any other item.
    post(tree.root, localTime(2009, 1, 1));
    EXPECT_EQ(period->Watermark(), at(2009, 1, 1));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodWatermarkTest, AFolderThatCannotBeReadKeepsTheNewestTimeFoundBeforeIt)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const Tree tree = fill(period, false);
    outlook::Items::failRestrictIn(tree.b->entryID());

    // A's item, read before B failed, stands: neither C's older item nor the record replaces it.
    EXPECT_EQ(period->Watermark(), *AutomationDateTime::fromDateTime(newestOfA));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.WatermarkRead: ")));
    EXPECT_TRUE(period->IntegrityCheck());

    // A failing root folder still gives what its sub-folders hold.
    log->takeLines();
    outlook::Items::failRestrictIn(tree.root->entryID());
    EXPECT_EQ(period->Watermark(), *AutomationDateTime::fromDateTime(newestOfA));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.WatermarkRead: ")));
}

TEST_F(PeriodWatermarkTest, AStoreWithoutItemsHasNoWatermark)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const auto root = period->Folder(false);
    root->folders()->add(QStringLiteral("Empty"));
    empty(root);
    EXPECT_EQ(period->Watermark(), AutomationDate {});
    EXPECT_FALSE(period->IntegrityCheck());
    EXPECT_FALSE(period->TestWatermark(at(1990, 1, 1)));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodWatermarkTest, TheTestStopsAtTheMinute)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const Tree tree = fill(period);
    // B's item of 14:25:10 passes a threshold of 14:25:30, which reaches the filter as 14:25.
    EXPECT_TRUE(period->TestWatermark(at(2008, 4, 1, 14, 25, 30)));
    EXPECT_FALSE(period->TestWatermark(at(2008, 4, 1, 14, 26)));
    EXPECT_TRUE(period->TestWatermark(at(2008, 2, 20)));

    // A folder that fails counts as holding nothing newer; the others are still asked.
    outlook::Items::failRestrictIn(tree.b->entryID());
    EXPECT_FALSE(period->TestWatermark(at(2008, 3, 15)));
    EXPECT_TRUE(period->TestWatermark(at(2008, 2, 20)));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.WatermarkTest: ")));
}

TEST_F(PeriodWatermarkTest, AskingForTheWatermarkOfADetachedPeriodAttachesItsStore)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    fill(period);
    const QString file = period->fullFileName();
    m_session->removeStore(m_session->storeFolder(file));
    ASSERT_FALSE(m_session->storeFolder(file));

    EXPECT_EQ(period->Watermark(), *AutomationDateTime::fromDateTime(newestOfB));
    EXPECT_TRUE(m_session->storeFolder(file));
}

TEST_F(PeriodWatermarkTest, TheBackupCopyIsDatedByItsFile)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->backupLocated(), AutomationDate {});

    QFile copy(period->fullBackupFileName());
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("copy");
    copy.flush();
    ASSERT_TRUE(copy.setFileTime(localTime(2008, 5, 6, 7, 8, 9), QFileDevice::FileModificationTime));
    copy.close();
    EXPECT_EQ(period->backupLocated(), at(2008, 5, 6, 7, 8, 9));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Every row is a period of its own, with the store of fill() (newest change W = B's item) unless
// the store is emptied or B is made to fail.
TEST_F(PeriodWatermarkTest, BackupStatusDecisionTable)
{
    enum class Copy { None, Older, Equal, Newer };
    enum class Store { Full, Empty, FailingB };
    using S = osBackupStatus;
    struct Row
    {
        const char* name;
        bool backupFolder;
        qint32 policy;
        Store store;
        Copy copy; // the backup copy's date (BPCheckStore) or the recorded backup (BPCheckHistory)
        S expected;
    };
    const qint32 always = qint32(osBackupPolicy::BPAlways);
    const qint32 checkStore = qint32(osBackupPolicy::BPCheckStore);
    const qint32 checkHistory = qint32(osBackupPolicy::BPCheckHistory);
    const Row rows[] = {
        { "no backup folder, always", false, always, Store::Full, Copy::None, S::osNotPossible },
        { "no backup folder, check store", false, checkStore, Store::Full, Copy::Older, S::osNotPossible },
        { "no backup folder, check history", false, checkHistory, Store::Full, Copy::Older, S::osNotPossible },
        { "always", true, always, Store::Full, Copy::Newer, S::osNeedsBackup },
        { "always, empty store", true, always, Store::Empty, Copy::None, S::osNotPossible },
        { "check store, no copy", true, checkStore, Store::Full, Copy::None, S::osNeedsBackup },
        { "check store, older copy", true, checkStore, Store::Full, Copy::Older, S::osNeedsBackup },
        { "check store, copy of the same second", true, checkStore, Store::Full, Copy::Equal, S::osBackedUp },
        { "check store, newer copy", true, checkStore, Store::Full, Copy::Newer, S::osBackedUp },
        { "check store, empty store without copy", true, checkStore, Store::Empty, Copy::None, S::osBackedUp },
        { "check history, never recorded", true, checkHistory, Store::Full, Copy::None, S::osNeedsBackup },
        { "check history, recorded before", true, checkHistory, Store::Full, Copy::Older, S::osNeedsBackup },
        { "check history, recorded at", true, checkHistory, Store::Full, Copy::Equal, S::osBackedUp },
        { "check history, recorded after", true, checkHistory, Store::Full, Copy::Newer, S::osBackedUp },
        { "unknown policy", true, 3, Store::Full, Copy::Older, S::osNotPossible },
        // A folder that cannot be read may hold newer items than the backup: never backed up.
        { "check store, failing folder", true, checkStore, Store::FailingB, Copy::Newer, S::osNeedsBackup },
        { "check history, failing folder", true, checkHistory, Store::FailingB, Copy::Newer, S::osNeedsBackup },
    };
    int year = 2001;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set(QStringLiteral("BackupPath"), row.backupFolder ? backupPath() : path(QStringLiteral("missing")));
        set(QStringLiteral("BackupPolicy"), QVariant::fromValue(row.policy));
        const auto period = create(year++);
        ASSERT_TRUE(period);
        const Tree tree = fill(period);
        if (row.store == Store::Empty) {
            for (const auto& folder : { tree.a->folders()->item(1), tree.a, tree.b, tree.c, tree.root })
                empty(folder);
        }
        if (row.store == Store::FailingB)
            outlook::Items::failRestrictIn(tree.b->entryID());

        const QDateTime watermark = newestOfB;
        QDateTime copyTime;
        switch (row.copy) {
        case Copy::None:
            break;
        case Copy::Older:
            copyTime = watermark.addSecs(-1);
            break;
        case Copy::Equal:
            copyTime = watermark;
            break;
        case Copy::Newer:
            copyTime = watermark.addSecs(1);
            break;
        }
        if (copyTime.isValid() && row.policy == checkHistory)
            period->setBackupRecorded(*AutomationDateTime::fromDateTime(copyTime));
        if (copyTime.isValid() && row.backupFolder && row.policy != checkHistory) {
            QFile copy(period->fullBackupFileName());
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("copy");
            copy.flush();
            ASSERT_TRUE(copy.setFileTime(copyTime, QFileDevice::FileModificationTime));
        }

        EXPECT_EQ(period->backupStatus(), qint32(row.expected));
        EXPECT_EQ(period->handle().get(QStringLiteral("BackupStatus")).toInt(), qint32(row.expected));
        outlook::Items::clearRestrictFailures();
    }
}

// Another program changes the store after its backup copy in a way its items' times do not show: a
// commit of items stamped before the copy (a person's edit saved late, a transaction opened before
// the copy), or another file renamed over the store of the same size, change counter and items'
// times, differing from it in content. Under either checking policy the store needs a backup, the
// record naming the file it copied. (The items' times, and for the other file the counter too,
// said it was backed up.)
TEST_F(PeriodWatermarkTest, AChangeAfterTheBackupThatItemsTimesDoNotShowNeedsABackup)
{
    const qint32 policies[] = { qint32(osBackupPolicy::BPCheckStore), qint32(osBackupPolicy::BPCheckHistory) };
    const struct
    {
        const char* name;
        std::function<void(const QString& store)> change;
    } changes[] = {
        { "a commit of items stamped before",
            [&](const QString& store) {
                const QString stampedBefore = QString::number(newestOfB.toSecsSinceEpoch());
                const OtherStoreProgram other(QStringLiteral("commit-stamped"), store, { stampedBefore });
                ASSERT_TRUE(other.isReady());
            } },
        { "another file of the same counter and size",
            [&](const QString& store) {
                const QByteArray before = contents(store);
                ASSERT_EQ(
                    QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("replace-with-twin"), store }), 0);
                const QByteArray twin = contents(store);
                ASSERT_EQ(twin.size(), before.size());
                ASSERT_EQ(twin.mid(24, 4), before.mid(24, 4)) << "the change counter";
                ASSERT_NE(twin, before);
            } },
    };
    int year = 2001;
    for (const auto& change : changes) {
        for (const qint32 policy : policies) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(policy));
            const auto period = backedUp(year++, policy);
            ASSERT_TRUE(period);
            ASSERT_NO_FATAL_FAILURE(change.change(period->fullFileName()));
            EXPECT_EQ(period->backupStatus(), qint32(osBackupStatus::osNeedsBackup));
        }
    }
}

// A record of an earlier version names no file, only the change counter: under the history's
// policy it counts as naming another file than the store's, and the store needs a backup; under the
// store's, the copy in the backup path is judged as before. (It read as backed up under both.)
TEST_F(PeriodWatermarkTest, ARecordOfAnEarlierVersionNeedsABackupUnderTheHistorysPolicy)
{
    const struct
    {
        qint32 policy;
        osBackupStatus expected;
    } cases[] = { { qint32(osBackupPolicy::BPCheckStore), osBackupStatus::osBackedUp },
        { qint32(osBackupPolicy::BPCheckHistory), osBackupStatus::osNeedsBackup } };
    int year = 2001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        const auto period = backedUp(year++, c.policy);
        ASSERT_TRUE(period);
        const QString periodKey = QStringLiteral("Periods.%1.").arg(period->index());
        ASSERT_FALSE(setting(periodKey + QStringLiteral("BackupChangeCounter")).toString().isEmpty());
        set(periodKey + QStringLiteral("BackupStoreIdentity"), QString());
        set(periodKey + QStringLiteral("BackupCopyIdentity"), QString());
        EXPECT_EQ(period->backupStatus(), qint32(c.expected));
    }
}

} // namespace
