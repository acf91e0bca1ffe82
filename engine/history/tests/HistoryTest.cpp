// The archive history on a local configuration tree: loading periods and agents (bad entries passed
// over), lookups by number and by name, the settings read live with their defaults, the spans and
// the backup schedule, and teardown.
#include "engine/history/History.h"

#include "engine/agents/Agent.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"
#include "engine/history/tests/HistoryFixture.h"
#include "engine/periods/Period.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qv;
using qv::test::at;

namespace {

QVariant date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QVariant::fromValue(at(year, month, day, hour, minute, second));
}

std::string text(AutomationDate value)
{
    return value == AutomationDate {} ? std::string("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate).toStdString();
}

// The history with real periods and agents.
class HistoryTest : public test::HistoryFixture
{
protected:
    HistoryTest()
    {
        HistoryPeriod::setFactory([] { return std::make_shared<Period>(); });
        HistoryAgent::setFactory([] { return std::make_shared<Agent>(); });
    }
    ~HistoryTest() override
    {
        HistoryPeriod::setFactory(nullptr);
        HistoryAgent::setFactory(nullptr);
    }

    // A yearly period of the given year, its root folder named "File-<year>".
    void addPeriod(const QString& number, int year)
    {
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FirstEntry"), date(year, 1, 1));
        set(QStringLiteral("Periods.") + number + QStringLiteral(".LastEntry"), date(year, 12, 31, 23, 59, 59));
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FolderFormat"), QStringLiteral("File-'@yyyy'"));
    }
    void addAgent(const QString& number, const QString& name)
    {
        set(QStringLiteral("Agents.") + number + QStringLiteral(".Name"), name);
        set(QStringLiteral("Agents.") + number + QStringLiteral(".MonitorType"), QStringLiteral("Mail and Post"));
    }
};

TEST_F(HistoryTest, AMissingKeyLoadsNothingAndCreatesNothing)
{
    load();
    EXPECT_EQ(log->takeLines(), QStringList { "Stowlet History.MyRoot: No History Config (0)" });
    EXPECT_EQ(history->myRoot(), QString());
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_EQ(history->agentCollection()->Count(), 0);
    // Without its key the settings fail, logged, and make nothing anywhere in the tree.
    EXPECT_EQ(history->storePath(), QString());
    history->setName(QStringLiteral("History"));
    history->setBackupPolicy(2);
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Stowlet History.StorePath: "))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("(91)"))) << lines.at(2).toStdString();
    EXPECT_FALSE(ConfigClient::root().Entry(QStringLiteral("Componants")));
    EXPECT_TRUE(ConfigClient::root().ConfigEntries().isEmpty());
}

TEST_F(HistoryTest, AnEmptyHistoryGetsItsTwoListsAndLoadsNothing)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    EXPECT_TRUE(exists(QStringLiteral("Periods")));
    EXPECT_TRUE(exists(QStringLiteral("Agents")));
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_EQ(history->name(), QStringLiteral("History"));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryTest, BadEntriesArePassedOverAndTheRestLoad)
{
    addPeriod(QStringLiteral("1"), 2023);
    addPeriod(QStringLiteral("x"), 2019);
    addPeriod(QStringLiteral("2"), 2024);
    addPeriod(QStringLiteral("02"), 2020); // the same number as "2"
    addPeriod(QStringLiteral("3"), 2025);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    addAgent(QStringLiteral("0"), QStringLiteral("Nobody"));
    addAgent(QStringLiteral("2"), QStringLiteral("2024 Mail"));
    load();

    QStringList periods;
    for (const auto& period : history->periodList())
        periods << QString::number(period->index()) + QLatin1Char('=') + period->folderName();
    EXPECT_EQ(periods, QStringList({ "1=File-2023", "2=File-2024", "3=File-2025" }));
    QStringList agents;
    for (const QVariant& agent : history->agentCollection()->Items())
        agents << toHandle(agent).get(QStringLiteral("Name")).toString();
    EXPECT_EQ(agents, QStringList({ "Mail", "2024 Mail" }));
    EXPECT_EQ(history->agents().size(), 2);
    const QStringList lines = log->takeLines();
    EXPECT_EQ(lines,
        QStringList({ "Stowlet History.MyRoot: Period entry passed over, not a period number: "
                      "Componants.Stowlet.History.Periods.x (0)",
            "Stowlet History.MyRoot: Period entry passed over, its number is taken: "
            "Componants.Stowlet.History.Periods.02 (0)",
            "Stowlet History.MyRoot: Agent entry passed over, not an agent number: "
            "Componants.Stowlet.History.Agents.0 (0)" }));
    // Passing over leaves the configuration as it was.
    EXPECT_TRUE(exists(QStringLiteral("Periods.02")));
}

TEST_F(HistoryTest, LookupsByNumberAndByName)
{
    addPeriod(QStringLiteral("1"), 2023);
    addPeriod(QStringLiteral("2"), 2024);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    addAgent(QStringLiteral("2"), QStringLiteral("2024 Mail"));
    addAgent(QStringLiteral("3"), QStringLiteral("1"));
    load();
    const auto periodNumber = [&](const QVariant& key) {
        const ObjectHandle found = history->Period(key);
        return found ? found.get(QStringLiteral("Index")).toInt() : 0;
    };
    const auto agentName = [&](const QVariant& key) {
        const ObjectHandle found = history->Agent(key);
        if (!found)
            return QStringLiteral("nothing");
        if (found.typeName() == QLatin1String("Collection"))
            return QStringLiteral("all");
        return found.get(QStringLiteral("Name")).toString();
    };
    const struct
    {
        const char* what;
        QVariant key;
        int period;
        const char* agent;
        bool logged;
    } cases[] = {
        { "a number", QVariant::fromValue(qint16(2)), 2, "2024 Mail", false },
        { "a number as text", QStringLiteral("1"), 1, "Mail", false },
        { "a name", QStringLiteral("File-2023"), 1, "nothing", false },
        { "an agent's name", QStringLiteral("Mail"), 0, "Mail", false },
        { "a name that starts with a number", QStringLiteral("2024 Mail"), 0, "2024 Mail", false },
        { "names compare exactly", QStringLiteral("mail"), 0, "nothing", false },
        { "a number that is not held", QVariant::fromValue(qint32(7)), 0, "nothing", true },
        { "a number as text that is not held", QStringLiteral("7"), 0, "nothing", true },
        { "a number with a leading zero is a name", QStringLiteral("02"), 0, "nothing", false },
        { "zero is a name", QStringLiteral("0"), 0, "nothing", false },
        { "a negative number is a name", QStringLiteral("-1"), 0, "nothing", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(periodNumber(c.key), c.period) << c.what;
        EXPECT_EQ(agentName(c.key).toStdString(), c.agent) << c.what;
        const QStringList lines = log->takeLines();
        EXPECT_EQ(!lines.isEmpty(), c.logged) << c.what << ": " << lines.join(u'\n').toStdString();
    }
    // An agent named "1" is found by its number's key first: keys win over names.
    EXPECT_EQ(agentName(QStringLiteral("1")), QStringLiteral("Mail"));
    // An empty key: no period, but the agents collection itself.
    EXPECT_FALSE(history->Period(QString()));
    EXPECT_FALSE(history->Period(QVariant()));
    EXPECT_EQ(agentName(QVariant()), QStringLiteral("all"));
    EXPECT_TRUE(history->Agent(QString()).isSameObject(history->agentCollection()->handle()));
    // Collections walk by position and by key.
    EXPECT_EQ(toHandle(history->periods()->Item(2)).get(QStringLiteral("Index")).toInt(), 2);
    EXPECT_EQ(toHandle(history->periods()->Item(QStringLiteral("1"))).get(QStringLiteral("Index")).toInt(), 1);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryTest, DeleteLetsGoOfEverythingAndLeavesTheConfiguration)
{
    addPeriod(QStringLiteral("1"), 2023);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    load();
    const auto period = std::dynamic_pointer_cast<Period>(history->periodList().value(0));
    ASSERT_TRUE(period);
    EXPECT_TRUE(period->owner());
    history->Delete();
    EXPECT_FALSE(period->owner());
    EXPECT_FALSE(history->periods());
    EXPECT_FALSE(history->handle().get(QStringLiteral("Periods")).value<ObjectHandle>());
    EXPECT_FALSE(history->Period(QStringLiteral("1")));
    EXPECT_EQ(log->takeLines().size(), 1) << "a lookup after Delete is a failure";
    EXPECT_TRUE(exists(QStringLiteral("Periods.1.FirstEntry")));
    EXPECT_EQ(log->liveCount(QStringLiteral("Period")), 1);
    history.reset();
    EXPECT_EQ(log->liveCount(QStringLiteral("History")), 0);
}

TEST_F(HistoryTest, PeriodSettingsAreReadLiveAndOnlySomeReadsCreateKeys)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    EXPECT_EQ(history->periodUnits(), QString());
    EXPECT_EQ(history->periodCount(), 0);
    EXPECT_EQ(history->storeFormat(), QString());
    EXPECT_FALSE(exists(QStringLiteral("PeriodUnits")));
    EXPECT_FALSE(exists(QStringLiteral("PeriodCount")));
    EXPECT_FALSE(exists(QStringLiteral("StoreFormat")));
    EXPECT_EQ(history->periodReferenceDate(), AutomationDate {});
    EXPECT_TRUE(exists(QStringLiteral("PeriodReferenceDate")));
    EXPECT_EQ(history->storePath(), QString());
    EXPECT_EQ(
        ConfigClient::root().Entry(historyKey + QStringLiteral(".StorePath")).ContentType(), QStringLiteral("String"));

    // A change made in the tree by anyone holds at the next read.
    set(QStringLiteral("PeriodUnits"), QStringLiteral("Quarter"));
    set(QStringLiteral("PeriodCount"), QVariant::fromValue(qint16(2)));
    EXPECT_EQ(history->periodUnits(), QStringLiteral("Quarter"));
    EXPECT_EQ(history->periodCount(), 2);
    history->setStorePath(QStringLiteral("/archive"));
    EXPECT_EQ(stored(QStringLiteral("StorePath")), QVariant(QStringLiteral("/archive")));
    history->setPeriodReferenceDate(at(2024, 1, 1));
    EXPECT_EQ(ConfigClient::root().Entry(historyKey + QStringLiteral(".PeriodReferenceDate")).ContentType(),
        QStringLiteral("Date"));
    EXPECT_TRUE(history->CheckReferenceDate(at(2024, 1, 1)));
    EXPECT_FALSE(history->CheckReferenceDate(at(2024, 1, 1, 0, 0, 1)));

    // A date written as text is no reference date.
    tree->Remove(historyKey + QStringLiteral(".PeriodReferenceDate"));
    set(QStringLiteral("PeriodReferenceDate"), QStringLiteral("01 Jan 2024 00:00:00"));
    EXPECT_EQ(history->periodReferenceDate(), AutomationDate {});
    // Text in a count is a conversion failure: logged, 0.
    tree->Remove(historyKey + QStringLiteral(".PeriodCount"));
    set(QStringLiteral("PeriodCount"), QStringLiteral("two"));
    EXPECT_EQ(history->periodCount(), 0);
    EXPECT_EQ(log->takeLines().size(), 1);

    // The folder format is written once when missing or empty.
    EXPECT_EQ(history->periodFormat(), History::defaultPeriodFormat);
    EXPECT_EQ(stored(QStringLiteral("PeriodFormat")), QVariant(History::defaultPeriodFormat));
    set(QStringLiteral("PeriodFormat"), QStringLiteral("  "));
    EXPECT_EQ(history->periodFormat(), QStringLiteral("  "));
}

TEST_F(HistoryTest, EverySettingReadsItsDefaultAndWritesMakeTheirKeys)
{
    using Case = test::SettingCase<History>;
    using test::reader;
    const QVariant zeroDate = QVariant::fromValue(AutomationDate {});
    const AutomationDate day = at(2024, 3, 1);
    set(QStringLiteral("Periods"), QVariant());
    load();
    // In this order: a backup's record reads the interval and writes the next backup.
    const QList<Case> cases {
        { "Name", reader(&History::name), [](History& h) { h.setName("Archive"); }, QString(), "(missing)",
            QStringLiteral("Archive"), "String" },
        { "PeriodUnits", reader(&History::periodUnits), [](History& h) { h.setPeriodUnits("Quarter"); }, QString(),
            "(missing)", QStringLiteral("Quarter"), "String" },
        { "PeriodCount", reader(&History::periodCount), [](History& h) { h.setPeriodCount(2); }, qint16(0), "(missing)",
            qint16(2), "Integer" },
        { "PeriodReferenceDate", reader(&History::periodReferenceDate),
            [day](History& h) { h.setPeriodReferenceDate(day); }, zeroDate, "Empty", QVariant::fromValue(day), "Date" },
        // Read only; the read writes the default format.
        { "PeriodFormat", reader(&History::periodFormat), nullptr, History::defaultPeriodFormat, "String", QVariant(),
            nullptr },
        { "StorePath", reader(&History::storePath), [](History& h) { h.setStorePath("/archive"); }, QString(), "String",
            QStringLiteral("/archive"), "String" },
        { "StoreFormat", reader(&History::storeFormat), [](History& h) { h.setStoreFormat("'@yyyy'"); }, QString(),
            "(missing)", QStringLiteral("'@yyyy'"), "String" },
        { "BackupPath", reader(&History::backupPath), [](History& h) { h.setBackupPath("/backup"); }, QString(),
            "String", QStringLiteral("/backup"), "String" },
        { "BackupEveryUnits", reader(&History::backupEveryUnits), [](History& h) { h.setBackupEveryUnits("Hours"); },
            QStringLiteral("Days"), "String", QStringLiteral("Hours"), "String" },
        { "BackupEveryCount", reader(&History::backupEveryCount), [](History& h) { h.setBackupEveryCount(3); },
            qint32(1), "Integer", qint32(3), "Long" },
        { "NextBackup", reader(&History::nextBackup), [day](History& h) { h.setNextBackup(day); }, QVariant(), "Date",
            QVariant::fromValue(day), "Date" },
        { "BackupPolicy", reader(&History::backupPolicy), [](History& h) { h.setBackupPolicy(2); }, qint32(1), "Long",
            qint32(2), "Long" },
        { "BackupUnattended", reader(&History::backupUnattended), [](History& h) { h.setBackupUnattended(false); },
            true, "Boolean", false, "Boolean" },
        // A new date key holds the Integer 0 until a date is stored.
        { "BackupRecorded", reader(&History::backupRecorded), [day](History& h) { h.setBackupRecorded(day); }, zeroDate,
            "Integer", QVariant::fromValue(day), "Date" },
    };
    checkSettings(*history, QString(), cases);
}

TEST_F(HistoryTest, PeriodSpansFromTheSettings)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    history->setPeriodReferenceDate(at(2024, 1, 1));
    const struct
    {
        const char* units;
        qint16 count;
        AutomationDate date;
        AutomationDate start;
        AutomationDate end;
    } cases[] = {
        { "Year", 1, at(2025, 6, 15), at(2025, 1, 1), at(2025, 12, 31, 23, 59, 59) },
        { "Year", 1, at(2023, 3, 10), at(2023, 1, 1), at(2023, 12, 31, 23, 59, 59) },
        { "Quarter", 2, at(2025, 8, 15), at(2025, 7, 1), at(2025, 12, 31, 23, 59, 59) },
        { "Month", 1, at(2024, 2, 29, 12), at(2024, 2, 1), at(2024, 2, 29, 23, 59, 59) },
        { "Week", 1, at(2025, 6, 15), {}, {} },
        { "year", 1, at(2025, 6, 15), {}, {} },
    };
    for (const auto& c : cases) {
        history->setPeriodUnits(QString::fromLatin1(c.units));
        history->setPeriodCount(c.count);
        EXPECT_EQ(text(history->PeriodStart(c.date)), text(c.start)) << c.units;
        EXPECT_EQ(text(history->PeriodEnd(c.date)), text(c.end)) << c.units;
    }
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A count of 0 fails in the start, logged there; the end then counts from the zero date.
    history->setPeriodUnits(QStringLiteral("Year"));
    history->setPeriodCount(0);
    EXPECT_EQ(history->PeriodStart(at(2025, 6, 15)), AutomationDate {});
    EXPECT_EQ(text(history->PeriodEnd(at(2025, 6, 15))), "1899-12-29T23:59:59");
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Stowlet History.PeriodStart: ")));
}

TEST_F(HistoryTest, BackupSettingsTheirDefaultsAndTheSchedule)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    const AutomationDate before = AutomationDateTime::now();
    EXPECT_EQ(history->backupPath(), QString());
    EXPECT_EQ(history->backupEveryUnits(), QStringLiteral("Days"));
    EXPECT_EQ(history->backupEveryCount(), 1);
    EXPECT_EQ(history->backupPolicy(), 1);
    EXPECT_TRUE(history->backupUnattended());
    EXPECT_EQ(history->backupRecorded(), AutomationDate {});
    EXPECT_GE(history->nextBackup(), before);
    EXPECT_EQ(history->backupSeconds(), 86400);
    EXPECT_EQ(history->backupLocationAvailable(), 0);
    for (const char* key : { "BackupPath", "BackupEveryUnits", "BackupEveryCount", "BackupPolicy", "BackupUnattended",
             "BackupRecorded", "NextBackup" })
        EXPECT_TRUE(exists(QString::fromLatin1(key))) << key;

    const struct
    {
        const char* units;
        qint32 count;
        qint32 seconds;
        bool logged;
    } intervals[] = {
        { "Hours", 2, 7200, false }, { "Months", 1, 0, false }, { "days", 1, 0, false }, { "Hours", -1, -3600, false },
        { "Weeks", 3551, 0, true }, // overflow: logged, 0
    };
    const AutomationDate recorded = at(2025, 3, 1, 10);
    for (const auto& i : intervals) {
        history->setBackupEveryUnits(QString::fromLatin1(i.units));
        history->setBackupEveryCount(i.count);
        EXPECT_EQ(history->backupSeconds(), i.seconds) << i.units << i.count;
        history->setBackupRecorded(recorded);
        EXPECT_EQ(history->backupRecorded(), recorded);
        EXPECT_EQ(text(history->nextBackup()), text(*AutomationDateTime::add(DateUnit::Second, i.seconds, recorded)))
            << i.units << i.count;
        const QStringList lines = log->takeLines();
        // The overflow is logged by the interval each time it is read: here twice.
        EXPECT_EQ(!lines.isEmpty(), i.logged) << lines.join(u'\n').toStdString();
    }

    QTemporaryDir folder;
    history->setBackupPath(folder.path());
    EXPECT_EQ(history->backupLocationAvailable(), -1);
    history->setBackupPath(QStringLiteral("   "));
    EXPECT_EQ(history->backupLocationAvailable(), 0);
}

TEST_F(HistoryTest, TheArchiveSizeIsASixtyFourBitSum)
{
    QTemporaryDir stores;
    set(QStringLiteral("StorePath"), stores.path());
    const qint64 size = (qint64(3) << 29) + 7; // 1.5 GiB and a little, sparse
    for (const int year : { 2023, 2024 }) {
        const QString number = QString::number(year - 2022);
        addPeriod(number, year);
        const QString name = QString::number(year) + QStringLiteral("0101000000-") + QString::number(year)
            + QStringLiteral("1231235959-20250101000000.pst");
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FileName"), name);
        QFile file(QDir(stores.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    load();
    EXPECT_EQ(history->fileSize(), 2 * size);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryTest, ABackupIsNotDueWithoutTheEngineRoot)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    history->setBackupPath(QStringLiteral("/backup"));
    history->setNextBackup(at(2000, 1, 1));
    EXPECT_FALSE(history->BackupDue());
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Stowlet History.BackupDue: "))) << lines.first().toStdString();
}

TEST_F(HistoryTest, ABackupIsDueWhileTheRootAllowsItTheFolderIsSetAndTheTimeHasCome)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    StowletServer::reset();
    const auto root = std::make_shared<Stowlet>();
    history->setParent(root);

    // Without the flag nothing else is read: neither key comes into being.
    EXPECT_FALSE(history->BackupDue());
    EXPECT_FALSE(exists(QStringLiteral("BackupPath")));
    EXPECT_FALSE(exists(QStringLiteral("NextBackup")));

    root->setBackupEnabled(true);
    history->setBackupPath(QStringLiteral("   "));
    history->setNextBackup(at(2000, 1, 1));
    EXPECT_FALSE(history->BackupDue()) << "a blank folder is no backup folder";
    history->setBackupPath(QStringLiteral("/backup"));
    EXPECT_TRUE(history->BackupDue());
    history->setNextBackup(*AutomationDateTime::add(DateUnit::Hour, 1, AutomationDateTime::now()));
    EXPECT_FALSE(history->BackupDue());
    // Recording a backup with a zero interval makes the next one due at once.
    history->setBackupEveryUnits(QStringLiteral("Months"));
    history->setBackupRecorded(*AutomationDateTime::add(DateUnit::Second, -1, AutomationDateTime::now()));
    EXPECT_TRUE(history->BackupDue());
    // A history without a key reads nothing: the new key holds the moment of that read.
    tree->Remove(historyKey + QStringLiteral(".NextBackup"));
    EXPECT_TRUE(history->BackupDue());
    EXPECT_TRUE(log->takeLines().isEmpty());
    history->Delete();
    history.reset();
}

} // namespace
