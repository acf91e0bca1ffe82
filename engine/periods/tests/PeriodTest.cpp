// One period on a local configuration tree: its keys and what reading them creates, its number and
// the renaming of its entry, its store file's name, paths and size, and the search of the store
// path for a file of the same span.
#include "engine/periods/Period.h"

#include "engine/agents/HistoryAgent.h"
#include "engine/history/tests/HistoryFixture.h"
#include "engine/periods/tests/PartialAgentStore.h"
#include "engine/periods/tests/RuleAgent.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/Item.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qv;
using qv::test::at;

namespace {

// Periods below a loaded history whose store path is a folder of the test's.
class PeriodTest : public test::HistoryFixture
{
protected:
    // The name goes into the tree before load, and the two folders are set on the loaded history
    // afterwards. The store path is a real folder, since several tests create files in it; the
    // backup path is only joined to file names here.
    PeriodTest()
    {
        set(QStringLiteral("Name"), QStringLiteral("History"));
        load();
        history->setStorePath(stores.path());
        history->setBackupPath(QStringLiteral("/backup"));
    }

    // Binds a new Period to its numbered key below the history. It is not added to the history's
    // periods collection, so a test that needs the history to reach the period must add it itself.
    std::shared_ptr<Period> period(const QString& number)
    {
        auto made = std::make_shared<Period>();
        made->setParent(history);
        made->setMyRoot(periodKey(number));
        return made;
    }
    // The last entry is the final second of the year, so the span part of a made file name reads
    // 20070101000000-20071231235959. Both setters write to the tree, so period 1 has its date keys
    // before a test reads anything.
    std::shared_ptr<Period> year2007()
    {
        auto made = period(QStringLiteral("1"));
        made->setFirstEntry(at(2007, 1, 1));
        made->setLastEntry(at(2007, 12, 31, 23, 59, 59));
        return made;
    }
    // Takes a bare number for the period's own entry or a number with a setting, such as
    // 3.FirstEntry, for a key below it.
    static QString periodKey(const QString& reference) { return key(QStringLiteral("Periods.") + reference); }
    // Creates the file in the store folder, or empties one that is there. A failed ASSERT only
    // returns from this helper: the failure is recorded, but the calling test carries on.
    void touch(const QString& name, qint64 size = 0)
    {
        QFile file(QDir(stores.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (size > 0) {
            ASSERT_TRUE(file.resize(size));
        }
    }

    // Each test gets its own fixture and so its own folder, which is removed with its contents
    // when the fixture goes. Files left by one test cannot turn up in another's search.
    QTemporaryDir stores;
};

TEST_F(PeriodTest, ReadingAFreshPeriodCreatesItsKeysWithTheirDefaults)
{
    const auto fresh = period(QStringLiteral("3"));
    // Checked before any getter runs: giving the period its parent and key is enough to create the
    // AgentStores entry.
    EXPECT_TRUE(ConfigClient::root().Entry(periodKey(QStringLiteral("3.AgentStores"))));
    EXPECT_EQ(fresh->index(), 3);
    EXPECT_EQ(fresh->firstEntry(), AutomationDate {});
    EXPECT_EQ(fresh->lastEntry(), AutomationDate {});
    EXPECT_EQ(fresh->backupRecorded(), AutomationDate {});
    EXPECT_TRUE(fresh->connected());
    EXPECT_EQ(fresh->folderFormat(), QString());
    // The reads above were the only accesses to these settings, so the entries found here come
    // from reading alone.
    for (const char* name : { "FirstEntry", "LastEntry", "BackupRecorded", "Connected", "FolderFormat" })
        EXPECT_TRUE(ConfigClient::root().Entry(periodKey(QStringLiteral("3.") + QString::fromLatin1(name)))) << name;
    // An unset date key holds an Integer, and its type changes to Date only when a date is stored,
    // as the next lines show.
    EXPECT_EQ(
        ConfigClient::root().Entry(periodKey(QStringLiteral("3.FirstEntry"))).ContentType(), QStringLiteral("Integer"));
    fresh->setFirstEntry(at(2024, 1, 1));
    EXPECT_EQ(
        ConfigClient::root().Entry(periodKey(QStringLiteral("3.FirstEntry"))).ContentType(), QStringLiteral("Date"));

    // The folder format is taken only while the period has none.
    fresh->setFolderFormat(QStringLiteral("File-'@yyyy'"));
    fresh->setFolderFormat(QStringLiteral("Other-'@yyyy'"));
    EXPECT_EQ(fresh->folderFormat(), QStringLiteral("File-'@yyyy'"));
    fresh->setLastEntry(at(2024, 12, 31, 23, 59, 59));
    // The year is filled in from the period's dates: both lie in 2024, so File-'@yyyy' gives
    // File-2024.
    EXPECT_EQ(fresh->folderName(), QStringLiteral("File-2024"));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(PeriodTest, EverySettingReadsItsDefaultAndWritesMakeTheirKeys)
{
    using Case = test::SettingCase<Period>;
    using test::reader;
    const QVariant zeroDate = QVariant::fromValue(AutomationDate {});
    const AutomationDate day = at(2024, 3, 1);
    // Each case gives the key, its reader and writer, then the value and content type expected
    // after the first read, then those expected after the write. FileName stands ahead of the date
    // cases, whose writers fill in both dates on the same period; with both present, reading an
    // unset name would make one.
    const QList<Case> cases {
        // Without both dates there is no name to make: the read stores empty text.
        { "FileName", reader(&Period::fileName), [](Period& p) { p.setFileName("2024.pst"); }, QString(), "String",
            QStringLiteral("2024.pst"), "String" },
        // A new date key holds the Integer 0 until a date is stored.
        { "FirstEntry", reader(&Period::firstEntry), [day](Period& p) { p.setFirstEntry(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "LastEntry", reader(&Period::lastEntry), [day](Period& p) { p.setLastEntry(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "BackupRecorded", reader(&Period::backupRecorded), [day](Period& p) { p.setBackupRecorded(day); }, zeroDate,
            "Integer", QVariant::fromValue(day), "Date" },
        { "Connected", reader(&Period::connected), [](Period& p) { p.setConnected(false); }, true, "Boolean", false,
            "Boolean" },
        { "FolderFormat", reader(&Period::folderFormat), [](Period& p) { p.setFolderFormat("File-'@yyyy'"); },
            QString(), "Empty", QStringLiteral("File-'@yyyy'"), "String" },
    };
    // The defaults show only on a period whose settings have not been touched, so this one is made
    // for the check and given no dates.
    const auto fresh = period(QStringLiteral("3"));
    checkSettings(*fresh, QStringLiteral("Periods.3."), cases);
}

TEST_F(PeriodTest, RenumberingRenamesTheEntryUnlessTheNumberIsTaken)
{
    const auto twelve = period(QStringLiteral("12"));
    // Binding this period creates entry 5, which is what makes the number taken further down.
    const auto five = period(QStringLiteral("5"));
    EXPECT_EQ(twelve->index(), 12);
    // Number 13 is free, so the entry is renamed and the period's own key follows it; otherwise
    // later reads would go to the old place.
    twelve->setIndex(13);
    EXPECT_EQ(twelve->myRoot(), periodKey(QStringLiteral("13")));
    EXPECT_EQ(twelve->index(), 13);
    // Entry 5 exists, so the request is dropped without an error or a log line and the period
    // stays 13.
    twelve->setIndex(5);
    EXPECT_EQ(twelve->index(), 13);
    EXPECT_TRUE(log->takeLines().isEmpty());
    // Without a key there is no segment to read: logged as a subscript out of range, 0.
    EXPECT_EQ(std::make_shared<Period>()->index(), 0);
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Stowlet Period.Index: Subscript out of range (9)"))) << lines[0].toStdString();
}

TEST_F(PeriodTest, TheFileNameIsMadeOnceAndJoinedToBothFolders)
{
    const auto undated = period(QStringLiteral("2"));
    EXPECT_EQ(undated->fileName(), QString());
    // The failed attempt still leaves a trace: the key now exists and holds empty text.
    EXPECT_EQ(tree->GetContent(periodKey(QStringLiteral("2.FileName"))), QVariant(QString()));

    const auto p = year2007();
    // Taken before the first read, because the name includes the moment it is made.
    const AutomationDate before = AutomationDateTime::now();
    const QString name = p->fileName();
    // Three stamps of 14 digits, two hyphens and a four-character extension: 42 + 2 + 4 = 48.
    ASSERT_EQ(name.size(), 48);
    EXPECT_TRUE(name.startsWith(QStringLiteral("20070101000000-20071231235959-")));
    // The third stamp starts at 14 + 1 + 14 + 1 = 30. Stamps of fixed width, year first, sort as
    // text in time order, so a string comparison will do; it allows for the clock moving on
    // between the two calls.
    EXPECT_GE(name.mid(30, 14), AutomationDateTime::toDateTime(before).toString(QStringLiteral("yyyyMMddHHmmss")));
    // A second read returns the stored name, not one with a newer stamp. The paths below depend on
    // that.
    EXPECT_EQ(p->fileName(), name);
    EXPECT_EQ(p->fullFileName(), stores.path() + QLatin1Char('/') + name);
    EXPECT_EQ(p->fullBackupFileName(), QStringLiteral("/backup/") + name);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(PeriodTest, SizesAreSixtyFourBitAndAMissingFileIsAFailure)
{
    const auto p = year2007();
    // No file has been created yet. This call and the next each answer with a plain value and log
    // one line, which makes the two lines counted below.
    EXPECT_EQ(p->fileSize(), 0);
    EXPECT_FALSE(p->sourceReleased());
    EXPECT_EQ(log->takeLines().size(), 2);

    // A sparse file past 2 GiB takes no room but reports its whole size.
    const qint64 large = (qint64(1) << 31) + 12345;
    touch(p->fileName(), large);
    // The size is 2147483648 + 12345 = 2147495993, just above the signed 32-bit limit of
    // 2147483647, so a narrower type anywhere on the way would change it.
    EXPECT_EQ(p->fileSize(), large);
    EXPECT_TRUE(p->sourceReleased());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(PeriodTest, AFileOfTheSameSpanIsAdoptedAndOtherStoreFilesArePassedOver)
{
    const auto p = year2007();
    // Differs from the matching file below only in the last stamp and the case of the extension.
    // No file of this exact name exists, so the search has to run.
    p->setFileName(QStringLiteral("20070101000000-20071231235959-20080115093012.pst"));
    // Listed before the match: names that are not period file names, another span, another type.
    touch(QStringLiteral("Archive.pst"));
    // This name and the next two begin with digits, so a leading number alone must not pass for a
    // period's stamp.
    touch(QStringLiteral("0-backup.pst"));
    touch(QStringLiteral("1archive.pst"));
    touch(QStringLiteral("2007-archive.pst"));
    touch(QStringLiteral("20060101000000-20061231235959-20070105000000.pst"));
    // Has the same stem as the match, so only its extension rules it out.
    touch(QStringLiteral("20070101000000-20071231235959-20060301101010.txt"));
    // The extension matches whatever its case, and the adopted name keeps the spelling found on
    // disk.
    touch(QStringLiteral("20070101000000-20071231235959-20060301101010.PST"));
    EXPECT_TRUE(p->SyncFileAndFolderName());
    EXPECT_EQ(p->fileName(), QStringLiteral("20070101000000-20071231235959-20060301101010.PST"));
    // The period now names a file that exists, so a repeated call succeeds and logs nothing.
    EXPECT_TRUE(p->SyncFileAndFolderName());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(PeriodTest, NoFileOfTheSpanIsReported)
{
    const auto p = year2007();
    p->setFolderFormat(QStringLiteral("File-'@yyyy'"));
    p->setFileName(QStringLiteral("20070101000000-20071231235959-20080115093012.pst"));
    touch(QStringLiteral("Archive.pst"));
    // Finding nothing in a readable folder is an ordinary answer: this call logs no line, and the
    // single line expected below comes from SyncFileAndFolderName.
    EXPECT_FALSE(p->CheckForExistingPeriodFolder());
    EXPECT_FALSE(p->SyncFileAndFolderName());
    EXPECT_EQ(log->takeLines(),
        QStringList { QStringLiteral("Stowlet Period.SyncFileAndFolderName: Can't find expected or equivalant "
                                     "store: File-2007 - ")
            + stores.path() + QStringLiteral("/20070101000000-20071231235959-20080115093012.pst (0)") });
    // A store path that does not exist is a failure of the search.
    history->setStorePath(stores.filePath(QStringLiteral("missing")));
    // The same call as above, but now the folder itself cannot be searched, so the false result
    // comes with a logged line.
    EXPECT_FALSE(p->CheckForExistingPeriodFolder());
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(PeriodTest, DeleteLetsGoOfTheOwnerAndKeepsTheConfiguration)
{
    const auto p = year2007();
    EXPECT_TRUE(p->owner());
    // Without a name, AgentStore hands back the collection itself rather than one store in it.
    EXPECT_EQ(toHandle(p->AgentStore(QString())), p->agentStores()->handle());
    EXPECT_FALSE(p->Drop());
    p->Delete();
    EXPECT_FALSE(p->owner());
    EXPECT_TRUE(ConfigClient::root().Entry(periodKey(QStringLiteral("1.FirstEntry"))));
    // The store path belongs to the history, so without an owner no full path can be made: the
    // result is empty and one line is logged.
    EXPECT_EQ(p->fullFileName(), QString());
    EXPECT_EQ(log->takeLines().size(), 1);
}

// An agent store that reports a fixed list of recurring items.
class GatheringAgentStore : public AutomationObject, public test::PartialAgentStore
{
    Q_OBJECT
public:
    // Parent and key are ignored, so the fake keeps no link to its period and writes nothing to
    // the configuration tree.
    void setParent(const std::weak_ptr<AgentStoreOwner>&) override { }
    void setMyRoot(const QString&) override { }
    QString folderName() override { return name; }
    void setFolderName(const QString& value) override { name = value; }
    qint16 index() override { return 1; }
    // Any family other than Task gets the appointments.
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family) override
    {
        return family == ItemFamily::Task ? tasks : appointments;
    }
    void deleteAgentStore() override { }
    ObjectHandle automationHandle() override { return handle(); }

    QString name;
    QList<std::shared_ptr<outlook::Item>> appointments;
    QList<std::shared_ptr<outlook::Item>> tasks;
};

// What the agent stores ask of their period: the agent's store settings and the archive's
// reference date from the history, and that agent's recurring items from every period.
TEST_F(PeriodTest, AgentStoresGetTheirAgentsSettingsAndRecurringItemsThroughThePeriod)
{
    history->setPeriodReferenceDate(at(2004, 1, 1));
    auto agent = std::make_shared<test::RuleAgent>();
    agent->agentName = QStringLiteral("Calendar agent");
    agent->agentMonitorType = QStringLiteral("Calendar");
    agent->units = QStringLiteral("Month");
    agent->count = 3;
    agent->format = QStringLiteral("'@yyyy mm'");
    // The collection key is 1, while the lookups below go by the agent's name.
    history->agentCollection()->add(agent->handle(), QStringLiteral("1"));

    QList<std::shared_ptr<outlook::Item>> expected;
    QList<std::shared_ptr<Period>> periods;
    QList<std::shared_ptr<GatheringAgentStore>> agentStores;
    for (int number = 1; number <= 2; ++number) {
        auto held = period(QString::number(number));
        // Gathering goes from one period through the history to all its periods, so both must be
        // in this collection.
        history->periods()->add(held->handle(), QString::number(number));
        periods << held;
        for (const QString& name : { QStringLiteral("Other agent"), QStringLiteral("Calendar agent") }) {
            auto agentStore = std::make_shared<GatheringAgentStore>();
            agentStore->name = name;
            agentStore->appointments << outlook::Item::create(QStringLiteral("AppointmentItem"));
            agentStore->tasks << outlook::Item::create(QStringLiteral("TaskItem"));
            // The running count gives keys 1 and 2 in the first period and 3 and 4 in the second.
            held->agentStores()->add(agentStore->handle(), QString::number(agentStores.size() + 1));
            agentStores << agentStore;
            // Filled in period order, which matters because the result is compared as an ordered
            // list of the same item objects.
            if (name == QLatin1String("Calendar agent"))
                expected << agentStore->appointments.first();
        }
    }

    const auto rule = periods.first()->storeRule(QStringLiteral("Calendar agent"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->units, QStringLiteral("Month"));
    EXPECT_EQ(rule->count, 3);
    EXPECT_EQ(rule->format, QStringLiteral("'@yyyy mm'"));
    // Agent names are matched by case: a small c finds no rule.
    EXPECT_FALSE(periods.first()->storeRule(QStringLiteral("calendar agent")));
    EXPECT_EQ(periods.last()->periodReferenceDate(), at(2004, 1, 1));

    // Only the agent's own items, period by period.
    EXPECT_EQ(periods.last()->agentRecurences(QStringLiteral("Calendar agent"), QStringLiteral("AppointmentItem")),
        std::optional<AgentStoreOwner::Items>(expected));
    // One task from each period's Calendar agent store makes 2; counting the other agent's stores
    // as well would give 4.
    EXPECT_EQ(
        periods.first()->agentRecurences(QStringLiteral("Calendar agent"), QStringLiteral("TaskItem"))->size(), 2);
    // An unknown agent gives a present but empty list, not a missing one.
    EXPECT_EQ(periods.first()->agentRecurences(QStringLiteral("Nobody"), QStringLiteral("TaskItem"))->size(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());
    // The history's collection was given these periods and each period has the history as its
    // owner, so the link back is cut before the fixture goes.
    for (const auto& held : periods)
        held->Delete();
}

} // namespace

#include "PeriodTest.moc"
