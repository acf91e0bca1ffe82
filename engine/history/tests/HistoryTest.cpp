// The archive history on a local configuration tree: loading periods and agents (bad entries passed
// over), lookups by number and by name, the settings read live with their defaults, the spans and
// the backup schedule, and teardown.
#include "engine/history/History.h"
#include "archiveutils/ArchiveUtils.h"
#include "archiveutils/FolderRefusal.h"

#include "engine/agents/Agent.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"
#include "engine/history/tests/HistoryFixture.h"
#include "engine/periods/Period.h"
#include "platform/runtime/LocalTime.h"
#include "tests/support/PinnedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qv;
using qv::test::at;

namespace {

// Wraps the date in a variant because set() and the tables of settings take variants. With the
// last three arguments left out the time is midnight.
QVariant date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QVariant::fromValue(at(year, month, day, hour, minute, second));
}

// Turns dates into text so that a failed comparison can be read. The zero date, which stands for
// "no date" in these tests, prints as "0" and so cannot be mistaken for a real day. Qt::ISODate
// shows whole seconds, so two dates that differ by less than a second compare equal here.
std::string text(AutomationDate value)
{
    return value == AutomationDate {} ? std::string("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate).toStdString();
}

// One of the history's two folder settings, as the tests of its refusals write and read it.
struct FolderSetting
{
    // Used twice: as the key below the history's section, and as the method name in the log line,
    // so the two have to be spelled alike.
    const char* key;
    std::function<void(History&, const QString&)> write;
    std::function<QString(History&)> read;
    // Opens the log line's message. The asker's reason comes without it, which is why refusalOf()
    // and refusalLine() are compared with different texts.
    QString refusedText;

    // The line that a refusal of a path, shown so, is logged with.
    QString refusalLine(const QString& reason, const QString& shown) const
    {
        // arg() fills in the key before the rest is joined on, so a percent sign in a reason or a
        // path is never taken for a placeholder. For StorePath, the reason "a folder is needed"
        // and an empty path, the line ends in "a folder is needed:  (0)" with two blanks, the path
        // between them being empty.
        return QStringLiteral("Stowlet History.%1: ").arg(QLatin1String(key)) + refusedText + reason
            + QStringLiteral(": ") + shown + QStringLiteral(" (0)");
    }
    // Writes the path; the refusal its asker gets (its reason), or empty text when it was taken.
    QString refusalOf(History& history, const QString& path) const
    {
        // Catches AutomationError and nothing else, so another kind of exception still fails the
        // test. The checks in the handler are EXPECT_ and not ASSERT_, since a fatal assertion
        // returns without a value and cannot stand in a function that returns a QString.
        try {
            write(history, path);
            return QString();
        } catch (const AutomationError& failure) {
            // A failure of another sort also arrives as an AutomationError, so it is first checked
            // to be a folder refusal, and then to be about this setting's folder and not the other
            // one.
            const FolderRefusal refusal = FolderRefusal::of(failure);
            EXPECT_TRUE(refusal) << failure.what();
            EXPECT_EQ(refusal.folder(), folder);
            EXPECT_EQ(failure.source(), QStringLiteral("Stowlet"));
            return refusal.reason();
        }
    }
    // Which folder a refusal must name. It is the last member, and the two constants below fill
    // the members by position, so a new member has to be added in both places.
    FolderRefusal::Folder folder;
};

// The setter and getter are member pointers, which std::function calls with the History as their
// first argument. That lets one test body run over both folder settings.
const FolderSetting s_storePathSetting { "StorePath", &History::setStorePath, &History::storePath,
    QStringLiteral("Archive folder refused, "), FolderRefusal::Folder::Store };
const FolderSetting s_backupPathSetting { "BackupPath", &History::setBackupPath, &History::backupPath,
    QStringLiteral("Backup folder refused, "), FolderRefusal::Folder::Backup };

// The history with real periods and agents.
class HistoryTest : public test::HistoryFixture
{
protected:
    HistoryTest() { }
    ~HistoryTest() override { }

    // A yearly period of the given year, its root folder named "File-<year>".
    void addPeriod(const QString& number, int year)
    {
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FirstEntry"), date(year, 1, 1));
        set(QStringLiteral("Periods.") + number + QStringLiteral(".LastEntry"), date(year, 12, 31, 23, 59, 59));
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FolderFormat"), QStringLiteral("File-'@yyyy'"));
    }
    // Call this before load(), which is when the agents are read. The monitor type is the same for
    // each agent made here; a test that needs another one sets the MonitorType key again
    // afterwards.
    void addAgent(const QString& number, const QString& name)
    {
        set(QStringLiteral("Agents.") + number + QStringLiteral(".Name"), name);
        set(QStringLiteral("Agents.") + number + QStringLiteral(".MonitorType"), QStringLiteral("Mail and Post"));
    }
};

TEST_F(HistoryTest, AMissingKeyLoadsNothingAndCreatesNothing)
{
    // The tree holds nothing but its root at this point, since no test key was set, so the
    // history's section cannot be found.
    load();
    // Taking the lines also empties the log, so the count of three further down covers just the
    // three calls on settings.
    EXPECT_EQ(log->takeLines(), QStringList { "Stowlet History.MyRoot: No History Config (0)" });
    EXPECT_EQ(history->myRoot(), QString());
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_EQ(history->agentCollection()->Count(), 0);
    // Without its key the settings fail, logged, and make nothing anywhere in the tree.
    EXPECT_EQ(history->storePath(), QString());
    history->setName(QStringLiteral("History"));
    history->setBackupPolicy(2);
    const QStringList lines = log->takeLines();
    // One line for the failed read and one for each of the two failed writes. The size is asserted
    // because the checks after it index into the list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Stowlet History.StorePath: "))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("(91)"))) << lines.at(2).toStdString();
    // Looks at the first part of the path: a write that made its key would have made "Componants"
    // on the way.
    EXPECT_FALSE(ConfigClient::root().Entry(QStringLiteral("Componants")));
    EXPECT_TRUE(ConfigClient::root().ConfigEntries().isEmpty());
}

// The first load records the machine's zone as the archive's; a zone recorded elsewhere that this
// machine does not know is logged and the machine's own is used.
TEST_F(HistoryTest, TheFirstLoadRecordsTheArchivesTimeZoneAndAnUnknownOneIsLogged)
{
    // Has to stay in scope for the whole test. Without a pinned zone the recorded name would
    // depend on the machine that runs the test.
    const test::PinnedTimeZone zone("America/New_York");
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    // The section had a name but no zone, so it was the load that wrote this key.
    EXPECT_EQ(stored(QStringLiteral("TimeZone")), QVariant(QStringLiteral("America/New_York")));
    EXPECT_EQ(typeOf(QStringLiteral("TimeZone")), QStringLiteral("String"));
    EXPECT_EQ(log->takeLines(), QStringList());

    // load() puts a new History in the fixture's pointer, and the fixture's destructor deletes
    // just the one held last. The earlier history therefore has to be deleted by hand before a
    // second load.
    history->Delete();
    set(QStringLiteral("TimeZone"), QStringLiteral("Atlantis/Capital"));
    load();
    EXPECT_EQ(log->takeLines(),
        QStringList { "Stowlet History.MyRoot: Archive time zone Atlantis/Capital is unknown on this machine: dates "
                      "are read in the machine's zone America/New_York (0)" });
    // The unknown zone stays recorded, so a machine that does know it can still use it. Falling
    // back must not overwrite the archive's own zone with the local one.
    EXPECT_EQ(stored(QStringLiteral("TimeZone")), QVariant(QStringLiteral("Atlantis/Capital")));
    EXPECT_EQ(qgetenv("TZ"), QByteArray("America/New_York"));
}

TEST_F(HistoryTest, AnEmptyHistoryGetsItsTwoListsAndLoadsNothing)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    // Setting the name brought the section into being, and loading then added both lists. Compare
    // the test without a section, where nothing is made.
    EXPECT_TRUE(exists(QStringLiteral("Periods")));
    EXPECT_TRUE(exists(QStringLiteral("Agents")));
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_EQ(history->name(), QStringLiteral("History"));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryTest, BadEntriesArePassedOverAndTheRestLoad)
{
    // The periods are mixed on purpose, good and bad in turn, to show that a bad entry does not
    // stop those after it. "x" is not a number; "02" reads as 2, which the entry before it already
    // holds.
    addPeriod(QStringLiteral("1"), 2023);
    addPeriod(QStringLiteral("x"), 2019);
    addPeriod(QStringLiteral("2"), 2024);
    addPeriod(QStringLiteral("02"), 2020); // the same number as "2"
    addPeriod(QStringLiteral("3"), 2025);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    // Agent numbers start at 1, so 0 is turned away although it is a number.
    addAgent(QStringLiteral("0"), QStringLiteral("Nobody"));
    addAgent(QStringLiteral("2"), QStringLiteral("2024 Mail"));
    load();

    // Each period is written as its number and its folder name, which comes from the folder format
    // and the first entry: 1 January 2023 with File-'@yyyy' gives "File-2023". A period that took
    // another's settings would show up here.
    QStringList periods;
    for (const auto& period : history->periodList())
        periods << QString::number(period->index()) + QLatin1Char('=') + period->folderName();
    EXPECT_EQ(periods, QStringList({ "1=File-2023", "2=File-2024", "3=File-2025" }));
    QStringList agents;
    // Reads the agents through their handles by property name, the way a client would, and not
    // through the C++ class.
    for (const QVariant& agent : history->agentCollection()->Items())
        agents << toHandle(agent).get(QStringLiteral("Name")).toString();
    EXPECT_EQ(agents, QStringList({ "Mail", "2024 Mail" }));
    EXPECT_EQ(history->agents().size(), 2);
    // The order counts: periods load before agents, and entries in the order they were added.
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

// A client may run the loader again: what is held already is passed over, logged, and nothing is
// loaded twice; after Delete the load fails, logged.
TEST_F(HistoryTest, MyRootIsServedForWritingAsTheLoader)
{
    addPeriod(QStringLiteral("1"), 2023);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    load();
    log->takeLines();
    // Writes the property by name on the handle, which reaches the same loader that load() calls
    // directly. The section is unchanged, so both entries meet their own numbers as already taken.
    history->handle().let(QStringLiteral("MyRoot"), historyKey);
    EXPECT_EQ(history->periodList().size(), 1);
    EXPECT_EQ(history->agents().size(), 1);
    EXPECT_EQ(log->takeLines(),
        QStringList({ "Stowlet History.MyRoot: Period entry passed over, its number is taken: "
                      "Componants.Stowlet.History.Periods.1 (0)",
            "Stowlet History.MyRoot: Agent entry passed over, its number is taken: "
            "Componants.Stowlet.History.Agents.1 (0)" }));

    // The fixture still shares ownership of the history, so the object and its handle outlive
    // Delete. The loader then fails with a logged error and does not build the lists again.
    history->Delete();
    history->handle().let(QStringLiteral("MyRoot"), historyKey);
    EXPECT_FALSE(history->periods());
    EXPECT_EQ(log->takeLines(),
        QStringList { "Stowlet History.MyRoot: Object variable or With block variable not set (91)" });
}

TEST_F(HistoryTest, LookupsByNumberAndByName)
{
    // The data is chosen for its clashes: agent 3 is named "1", which is also the number of agent
    // 1, and agent 2's name starts with digits.
    addPeriod(QStringLiteral("1"), 2023);
    addPeriod(QStringLiteral("2"), 2024);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    addAgent(QStringLiteral("2"), QStringLiteral("2024 Mail"));
    addAgent(QStringLiteral("3"), QStringLiteral("1"));
    load();
    // Returns 0 for "nothing found", which cannot be confused with a period since the numbers
    // start at 1.
    const auto periodNumber = [&](const QVariant& key) {
        const ObjectHandle found = history->Period(key);
        return found ? found.get(QStringLiteral("Index")).toInt() : 0;
    };
    // Tells three results apart. The type name is checked before the name is read, because an
    // empty key gives back the whole collection and not an agent.
    const auto agentName = [&](const QVariant& key) {
        const ObjectHandle found = history->Agent(key);
        if (!found)
            return QStringLiteral("nothing");
        if (found.typeName() == QLatin1String("Collection"))
            return QStringLiteral("all");
        return found.get(QStringLiteral("Name")).toString();
    };
    // Each row sends one key through both lookups. Text counts as a number only in its plain form:
    // "7" is a number nobody holds, which is logged, while "02", "0" and "-1" are taken as names
    // that match nothing, which is not. A period's name is its folder name, so "File-2023" finds
    // period 1 and no agent.
    const struct
    {
        const char* what;
        QVariant key;
        int period;
        const char* agent;
        // True when the period lookup, the agent lookup or both write to the log; the row does not
        // say which.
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
        // Taken within each row, so that one row's lines are not charged to the next.
        const QStringList lines = log->takeLines();
        EXPECT_EQ(!lines.isEmpty(), c.logged) << c.what << ": " << lines.join(u'\n').toStdString();
    }
    // An agent named "1" is found by its number's key first: keys win over names.
    EXPECT_EQ(agentName(QStringLiteral("1")), QStringLiteral("Mail"));
    // An empty key: no period, but the agents collection itself.
    EXPECT_FALSE(history->Period(QString()));
    // An invalid variant and an empty text are treated alike, for periods here and for agents in
    // the two checks below.
    EXPECT_FALSE(history->Period(QVariant()));
    EXPECT_EQ(agentName(QVariant()), QStringLiteral("all"));
    EXPECT_TRUE(history->Agent(QString()).isSameObject(history->agentCollection()->handle()));
    // Collections walk by position and by key.
    EXPECT_EQ(toHandle(history->periods()->Item(2)).get(QStringLiteral("Index")).toInt(), 2);
    // The type of the argument decides: the integer 2 above is a position, the text "1" here is a
    // key. After a gap in the numbers the two would lead to different periods.
    EXPECT_EQ(toHandle(history->periods()->Item(QStringLiteral("1"))).get(QStringLiteral("Index")).toInt(), 1);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryTest, DeleteLetsGoOfEverythingAndLeavesTheConfiguration)
{
    addPeriod(QStringLiteral("1"), 2023);
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    load();
    // Takes a share of the period so that it outlives the history's Delete and can be looked at
    // afterwards. value(0) gives null for an empty list, which the assertion below then catches.
    const auto period = std::dynamic_pointer_cast<Period>(history->periodList().value(0));
    ASSERT_TRUE(period);
    EXPECT_TRUE(period->owner());
    history->Delete();
    // Delete has to cut the link from the period back to its history, since others may hold the
    // period for longer.
    EXPECT_FALSE(period->owner());
    EXPECT_FALSE(history->periods());
    // Read through the handle, the property gives an empty object and no logged failure; the
    // single line counted below comes from the Period lookup.
    EXPECT_FALSE(history->handle().get(QStringLiteral("Periods")).value<ObjectHandle>());
    EXPECT_FALSE(history->Period(QStringLiteral("1")));
    EXPECT_EQ(log->takeLines().size(), 1) << "a lookup after Delete is a failure";
    EXPECT_TRUE(exists(QStringLiteral("Periods.1.FirstEntry")));
    // The one period left alive is the one this test holds, so the history has given up its own
    // share.
    EXPECT_EQ(log->liveCount(QStringLiteral("Period")), 1);
    history.reset();
    // With the fixture's pointer gone no History is left, although the period still exists:
    // nothing the history made keeps it alive.
    EXPECT_EQ(log->liveCount(QStringLiteral("History")), 0);
}

TEST_F(HistoryTest, PeriodSettingsAreReadLiveAndOnlySomeReadsCreateKeys)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    // These three getters answer with an empty value and leave the tree alone, as the three checks
    // after them show. The reference date and the store path, read next, make their keys.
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
    // The history was loaded before these keys were set, so the values cannot come from a copy
    // taken at load time.
    EXPECT_EQ(history->periodUnits(), QStringLiteral("Quarter"));
    EXPECT_EQ(history->periodCount(), 2);
    history->setStorePath(QStringLiteral("/archive"));
    EXPECT_EQ(stored(QStringLiteral("StorePath")), QVariant(QStringLiteral("/archive")));
    history->setPeriodReferenceDate(at(2024, 1, 1));
    EXPECT_EQ(ConfigClient::root().Entry(historyKey + QStringLiteral(".PeriodReferenceDate")).ContentType(),
        QStringLiteral("Date"));
    EXPECT_TRUE(history->CheckReferenceDate(at(2024, 1, 1)));
    // The comparison goes down to the second: one second past the reference date is already
    // another date.
    EXPECT_FALSE(history->CheckReferenceDate(at(2024, 1, 1, 0, 0, 1)));

    // A date written as text is no reference date.
    tree->Remove(historyKey + QStringLiteral(".PeriodReferenceDate"));
    set(QStringLiteral("PeriodReferenceDate"), QStringLiteral("01 Jan 2024 00:00:00"));
    EXPECT_EQ(history->periodReferenceDate(), AutomationDate {});
    // Text in a count is a conversion failure: logged, 0.
    tree->Remove(historyKey + QStringLiteral(".PeriodCount"));
    set(QStringLiteral("PeriodCount"), QStringLiteral("two"));
    EXPECT_EQ(history->periodCount(), 0);
    // Nothing took lines from the log earlier in this test, so a single line also shows that the
    // reference date held as text was passed over in silence.
    EXPECT_EQ(log->takeLines().size(), 1);

    // The folder format is written once when missing or empty.
    EXPECT_EQ(history->periodFormat(), History::defaultPeriodFormat);
    EXPECT_EQ(stored(QStringLiteral("PeriodFormat")), QVariant(History::defaultPeriodFormat));
    set(QStringLiteral("PeriodFormat"), QStringLiteral("  "));
    // Two blanks are not an empty format: they are kept and returned as they stand, and the
    // default does not replace them.
    EXPECT_EQ(history->periodFormat(), QStringLiteral("  "));
}

TEST_F(HistoryTest, EverySettingReadsItsDefaultAndWritesMakeTheirKeys)
{
    using Case = test::SettingCase<History>;
    using test::reader;
    // The answer expected for a date that was never set. It is compared as a variant, so its type
    // has to match as well as its value.
    const QVariant zeroDate = QVariant::fromValue(AutomationDate {});
    const AutomationDate day = at(2024, 3, 1);
    set(QStringLiteral("Periods"), QVariant());
    // The section holds just an empty list of periods, so the settings in the table have no keys
    // yet.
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
    // Each row runs twice from a missing key, once for the read and once for the write.
    // BackupEveryCount reads 1 and makes an Integer key; the key is removed, 3 is written, and the
    // new key is a Long. NextBackup has no fixed default, as it is the time of the read, so for
    // its first read the type alone is checked. The empty prefix puts the keys straight below the
    // history's section.
    checkSettings(*history, QString(), cases);
}

TEST_F(HistoryTest, PeriodSpansFromTheSettings)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    // The periods are counted from this date in both directions, so the expected spans below
    // depend on it.
    history->setPeriodReferenceDate(at(2024, 1, 1));
    // Two quarters from 1 January 2024 give half-years, so 15 August 2025 falls in the one from 1
    // July to 31 December. March 2023 lies before the reference date and still gets its full year.
    // The month row uses noon on a leap day. "Week" is no period unit, and neither is "year" in
    // lower case: both give zero dates.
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
        // Compared as text, so a zero date fails as "0" and not as an unreadable number.
        EXPECT_EQ(text(history->PeriodStart(c.date)), text(c.start)) << c.units;
        EXPECT_EQ(text(history->PeriodEnd(c.date)), text(c.end)) << c.units;
    }
    // Units that are not known are answered with the zero date without a failure, unlike the count
    // of 0 below.
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A count of 0 fails in the start, logged there; the end then counts from the zero date.
    history->setPeriodUnits(QStringLiteral("Year"));
    history->setPeriodCount(0);
    EXPECT_EQ(history->PeriodStart(at(2025, 6, 15)), AutomationDate {});
    // The zero date is 1899-12-30 at midnight. No years are added to it, and the end lies one
    // second before the next start, which gives 23:59:59 on the 29th.
    EXPECT_EQ(text(history->PeriodEnd(at(2025, 6, 15))), "1899-12-29T23:59:59");
    const QStringList lines = log->takeLines();
    // Two lines for two calls: the start fails once when asked directly and once more inside the
    // end, which works from it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Stowlet History.PeriodStart: ")));
}

TEST_F(HistoryTest, BackupSettingsTheirDefaultsAndTheSchedule)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    // Taken before any setting is read. A missing next backup is filled with the moment of its
    // read, so the value can be equal to this or later, but not earlier.
    const AutomationDate before = AutomationDateTime::now();
    EXPECT_EQ(history->backupPath(), QString());
    EXPECT_EQ(history->backupEveryUnits(), QStringLiteral("Days"));
    EXPECT_EQ(history->backupEveryCount(), 1);
    EXPECT_EQ(history->backupPolicy(), 1);
    EXPECT_TRUE(history->backupUnattended());
    EXPECT_EQ(history->backupRecorded(), AutomationDate {});
    EXPECT_GE(history->nextBackup(), before);
    // One day, from the defaults just read: 24 times 3600 seconds.
    EXPECT_EQ(history->backupSeconds(), 86400);
    // The answer is a number, 0 for no and -1 for yes; the existing folder further down gives the
    // -1.
    EXPECT_EQ(history->backupLocationAvailable(), 0);
    for (const char* key : { "BackupPath", "BackupEveryUnits", "BackupEveryCount", "BackupPolicy", "BackupUnattended",
             "BackupRecorded", "NextBackup" })
        EXPECT_TRUE(exists(QString::fromLatin1(key))) << key;

    // Months have no fixed length and "days" in lower case is not a known unit, so both give 0
    // without a log line. A negative count is carried through. A week is 604,800 seconds, so 3551
    // weeks make 2,147,644,800, just above the 32-bit limit of 2,147,483,647; 3550 weeks would
    // still fit.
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
    // A fixed moment, so that the next backup can be worked out exactly and does not depend on the
    // clock.
    const AutomationDate recorded = at(2025, 3, 1, 10);
    for (const auto& i : intervals) {
        // Units and count go in before the backup is recorded, because recording reads the
        // interval at that moment and writes the next backup from it.
        history->setBackupEveryUnits(QString::fromLatin1(i.units));
        history->setBackupEveryCount(i.count);
        EXPECT_EQ(history->backupSeconds(), i.seconds) << i.units << i.count;
        history->setBackupRecorded(recorded);
        EXPECT_EQ(history->backupRecorded(), recorded);
        // From 10:00 two hours give 12:00, minus one hour gives 09:00, and an interval of 0 leaves
        // the next backup at the recorded time. The overflowing row also counts as 0.
        EXPECT_EQ(text(history->nextBackup()), text(*AutomationDateTime::add(DateUnit::Second, i.seconds, recorded)))
            << i.units << i.count;
        const QStringList lines = log->takeLines();
        // The overflow is logged by the interval each time it is read: here twice.
        EXPECT_EQ(!lines.isEmpty(), i.logged) << lines.join(u'\n').toStdString();
    }

    QTemporaryDir folder;
    // A folder that exists on disk, so the path can be both accepted by the setter and found by
    // the check.
    history->setBackupPath(folder.path());
    EXPECT_EQ(history->backupLocationAvailable(), -1);
    // A blank folder is refused where it is set; one written into the configuration directly is
    // no backup folder.
    tree->SetContent(QStringLiteral("   "), historyKey + QStringLiteral(".BackupPath"));
    EXPECT_EQ(history->backupLocationAvailable(), 0);
}

// A folder that can never hold the archive or its backups is refused where it is set, with one
// line, its asker told why, and the stored one stays; an empty backup folder means no backups and
// is taken.
TEST_F(HistoryTest, FoldersThatCanNeverHoldTheArchiveAreRefusedWhereTheyAreSet)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("a-file"));
    QFile made(file);
    // Opening the file for writing creates it, empty. The file has to exist, since nothing in its
    // path alone says that it is no folder.
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    // Too long as a whole, at 5,005 characters. The row with 300 letters y is a short path with
    // one folder name that is too long, so the two rows reach different limits and get the same
    // reason.
    const QString longPath = QStringLiteral("/tmp/") + QString(5000, u'x');
    // Several paths break more than one rule, and the expected reason shows which is tested first.
    // ".." is told that a full path is needed, not that it cannot go up, and three blanks are told
    // that a folder is needed, not that the path must start with /.
    const struct
    {
        QString path;
        QString reason;
        // The path as the log shows it: the line break appears as a question mark, so a refusal
        // stays on one line. Null means that the expected text is made with
        // ArchiveUtils::ShownText, because the path is very long or holds the temporary folder's
        // name.
        const char* shown;
    } refused[] = {
        { QStringLiteral("/"), "the root folder cannot hold the archive", "/" },
        { QStringLiteral("///"), "the root folder cannot hold the archive", "///" },
        { file, "it is a file, not a folder", nullptr },
        { longPath, "the path is too long", nullptr },
        { QStringLiteral("/tmp/") + QString(300, u'y'), "the path is too long", nullptr },
        { QStringLiteral("/tmp/a\nb"), "a folder name cannot hold a line break or another control character",
            "/tmp/a?b" },
        { QStringLiteral("archive"), "a full path is needed, one that starts with /", "archive" },
        { QStringLiteral("./archive"), "a full path is needed, one that starts with /", "./archive" },
        { QStringLiteral("/tmp/../../etc"), "a path cannot go up a folder with ..", "/tmp/../../etc" },
        { QStringLiteral(".."), "a full path is needed, one that starts with /", ".." },
        { QStringLiteral("   "), "a folder is needed", "   " },
    };
    for (const FolderSetting& setting : { s_storePathSetting, s_backupPathSetting }) {
        SCOPED_TRACE(setting.key);
        // The key is part of the name so that the two settings hold different folders; the same
        // folder for both would be refused for that alone.
        const QString kept = folder.filePath(QStringLiteral("kept-") + QLatin1String(setting.key));
        setting.write(*history, kept);
        ASSERT_EQ(setting.read(*history), kept);
        // Clears the log so that each refusal below can be checked for exactly one line.
        log->takeLines();
        for (const auto& c : refused) {
            // Cut to 40 characters, or the path of 5,005 would fill the failure output.
            SCOPED_TRACE(c.path.left(40).toStdString());
            EXPECT_EQ(setting.refusalOf(*history, c.path), c.reason);
            const QString shown = c.shown ? QString::fromLatin1(c.shown) : ArchiveUtils::ShownText(c.path);
            EXPECT_EQ(log->takeLines(), QStringList { setting.refusalLine(c.reason, shown) });
            // Checked through the getter and then directly in the configuration, so a getter that
            // hides a wrongly stored value would be noticed.
            EXPECT_EQ(setting.read(*history), kept);
            EXPECT_EQ(
                ConfigClient::root().GetContent(historyKey + QLatin1Char('.') + QLatin1String(setting.key)).toString(),
                kept);
        }
        // A folder still to be made inside one this user may write in is taken.
        const QString toBeMade = folder.filePath(QStringLiteral("new/") + QLatin1String(setting.key));
        // Neither the folder nor its parent "new" exists yet, so a missing folder is no ground for
        // refusal.
        setting.write(*history, toBeMade);
        EXPECT_EQ(setting.read(*history), toBeMade);
        EXPECT_TRUE(log->takeLines().isEmpty());
    }
    // The settings differ on empty text: the store folder has to be somewhere, while the backup
    // folder may be empty.
    EXPECT_EQ(s_storePathSetting.refusalOf(*history, QString()), QStringLiteral("a folder is needed"));
    EXPECT_EQ(log->takeLines(),
        QStringList { "Stowlet History.StorePath: Archive folder refused, a folder is needed:  (0)" });
    history->setBackupPath(QString());
    EXPECT_EQ(history->backupPath(), QString());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The backup folder is never the store folder, by whatever spelling or link either is given, nor
// the store folder the backup folder: each backup copy would take the place of the live store it
// copies. The refusal is logged, its asker is told why, and the stored folder stays. (Both were
// taken.)
TEST_F(HistoryTest, TheBackupFolderIsNeverTheStoreFolder)
{
    set(QStringLiteral("Name"), QStringLiteral("History"));
    load();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stores = folder.filePath(QStringLiteral("stores"));
    const QString backups = folder.filePath(QStringLiteral("backups"));
    // Both folders are really made, since the links below need something to lead to.
    ASSERT_TRUE(QDir().mkpath(stores));
    ASSERT_TRUE(QDir().mkpath(backups));
    const QString linkToStores = folder.filePath(QStringLiteral("link-to-stores"));
    const QString linkToBackups = folder.filePath(QStringLiteral("link-to-backups"));
    // A link has another path but leads to the same folder, so comparing the texts of the paths
    // would let it through.
    ASSERT_TRUE(QFile::link(stores, linkToStores));
    ASSERT_TRUE(QFile::link(backups, linkToBackups));
    const QString reason = QStringLiteral("the backup folder cannot be the store folder, where each backup copy "
                                          "would take the place of the store it copies");
    const QString storeReason = QStringLiteral("the store folder cannot be the backup folder, where each backup copy "
                                               "would take the place of the store it copies");
    // Each row takes one setting and tries to give it the other setting's folder, spelled with a
    // trailing slash, a "." step, a doubled slash or through a link.
    const struct
    {
        FolderSetting setting;
        // The folder this setting already holds, which each refusal must leave in place. It also
        // tells the two rows apart when the expected reason is picked.
        QString kept;
        QStringList otherFolder; // spellings of the other setting's folder
    } cases[] = {
        { s_backupPathSetting, backups,
            { stores, stores + QLatin1Char('/'), folder.path() + QStringLiteral("/./stores"),
                folder.path() + QStringLiteral("//stores/"), linkToStores } },
        { s_storePathSetting, stores, { backups, backups + QLatin1Char('/'), linkToBackups + QStringLiteral("/.") } },
    };
    // Both folders have to be stored before the loop, as each setter compares the new path with
    // the folder the other setting holds.
    history->setStorePath(stores);
    history->setBackupPath(backups);
    log->takeLines();
    for (const auto& c : cases) {
        for (const QString& typed : c.otherFolder) {
            SCOPED_TRACE(std::string(c.setting.key) + " " + typed.toStdString());
            // Said of the folder typed.
            const QString& said = c.kept == stores ? storeReason : reason;
            EXPECT_EQ(c.setting.refusalOf(*history, typed), said);
            // The line shows the path as it was typed and not the folder it leads to, so the asker
            // recognises it.
            EXPECT_EQ(log->takeLines(), QStringList { c.setting.refusalLine(said, typed) });
            EXPECT_EQ(c.setting.read(*history), c.kept);
        }
    }
    // A folder inside the store folder, or beside it, is another folder.
    for (const QString& apart :
        QStringList { stores + QStringLiteral("/backups"), folder.filePath(QStringLiteral("stores2")) }) {
        // "stores2" begins with the same letters as the store folder, and "stores/backups" lies
        // inside it. Neither is the same folder, so a check that compares just the beginning of
        // the paths would refuse too much.
        history->setBackupPath(apart);
        EXPECT_EQ(history->backupPath(), apart);
        EXPECT_TRUE(log->takeLines().isEmpty());
    }
}

TEST_F(HistoryTest, TheArchiveSizeIsASixtyFourBitSum)
{
    QTemporaryDir stores;
    set(QStringLiteral("StorePath"), stores.path());
    // One file is 1,610,612,743 bytes, which still fits in 32 bits with a sign. Two make
    // 3,221,225,486, which does not, so it is the sum that needs the wider type.
    const qint64 size = (qint64(3) << 29) + 7; // 1.5 GiB and a little, sparse
    for (const int year : { 2023, 2024 }) {
        // Turns the year into the period's number: 2023 gives 1 and 2024 gives 2.
        const QString number = QString::number(year - 2022);
        addPeriod(number, year);
        // The first two stamps in the name are the period's first and last entry as addPeriod()
        // sets them, for example 20230101000000 and 20231231235959.
        const QString name = QString::number(year) + QStringLiteral("0101000000-") + QString::number(year)
            + QStringLiteral("1231235959-20250101000000.pst");
        set(QStringLiteral("Periods.") + number + QStringLiteral(".FileName"), name);
        QFile file(QDir(stores.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing data, which keeps the test quick. The file closes at the
        // end of each round, before the history is loaded.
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
    // The folder is set and the time is long past, so the missing root is the one thing that can
    // stop the backup.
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
    // The history asks this root whether backups are allowed; the test before this one shows what
    // happens without it.
    history->setParent(root);

    // Without the flag nothing else is read: neither key comes into being.
    EXPECT_FALSE(history->BackupDue());
    EXPECT_FALSE(exists(QStringLiteral("BackupPath")));
    EXPECT_FALSE(exists(QStringLiteral("NextBackup")));

    root->setBackupEnabled(true);
    // Written straight into the tree because the setter refuses a blank folder.
    tree->SetContent(QStringLiteral("   "), historyKey + QStringLiteral(".BackupPath"));
    history->setNextBackup(at(2000, 1, 1));
    EXPECT_FALSE(history->BackupDue()) << "a blank folder is no backup folder";
    history->setBackupPath(QStringLiteral("/backup"));
    // Now the three conditions hold together: the root's flag, a folder, and a time that has
    // passed.
    EXPECT_TRUE(history->BackupDue());
    history->setNextBackup(*AutomationDateTime::add(DateUnit::Hour, 1, AutomationDateTime::now()));
    // One hour ahead lies within the default interval of one day, so the backup simply waits.
    EXPECT_FALSE(history->BackupDue());
    // A next backup further ahead than one interval was set by a clock since moved back: due.
    history->setBackupEveryUnits(QStringLiteral("Hours"));
    history->setBackupEveryCount(2);
    // The interval is now two hours, and one hour ahead is still inside it.
    EXPECT_FALSE(history->BackupDue());
    // 25 hours ahead is more than the two-hour interval, so no backup recorded by the present
    // clock could have led to it.
    history->setNextBackup(*AutomationDateTime::add(DateUnit::Hour, 25, AutomationDateTime::now()));
    EXPECT_TRUE(history->BackupDue());
    history->setBackupEveryCount(1);
    // Recording a backup with a zero interval makes the next one due at once.
    history->setBackupEveryUnits(QStringLiteral("Months"));
    // Months give an interval of 0 seconds, so the next backup is the recorded time itself. That
    // is put one second back so that it has surely passed when the check runs.
    history->setBackupRecorded(*AutomationDateTime::add(DateUnit::Second, -1, AutomationDateTime::now()));
    EXPECT_TRUE(history->BackupDue());
    // A history without a key reads nothing: the new key holds the moment of that read.
    tree->Remove(historyKey + QStringLiteral(".NextBackup"));
    EXPECT_TRUE(history->BackupDue());
    EXPECT_TRUE(log->takeLines().isEmpty());
    // The fixture would do this after the test body, when the local root is already gone. Doing it
    // here lets go of the history while its parent still exists.
    history->Delete();
    history.reset();
}

// ---- Agent creation and deletion ----

// The history below the engine's configuration section as the boot file seeds it, with its agent
// templates.
class HistoryAgentsTest : public HistoryTest
{
protected:
    HistoryAgentsTest()
    {
        const auto section = ConfigEntry::make();
        // A constructor cannot use a fatal assertion, so a boot file that fails to load is
        // reported and the test still goes on.
        EXPECT_TRUE(section->LoadFromFile(QStringLiteral(QV_STOWLET_BOOT_FILE)));
        // Places the loaded section in the tree under "Componants". The history's key lies below
        // that, so its name is set afterwards.
        tree->SetContent(QVariant::fromValue(section->handle()), QStringLiteral("Componants"));
        set(QStringLiteral("Name"), QStringLiteral("History"));
    }

    // Takes a path below the templates as well as a plain name: "Calendar.Name" reaches a setting
    // inside a template.
    static QString templateKey(const QString& name)
    {
        return QStringLiteral("Componants.Stowlet.Defaults.Agents.") + name;
    }
    // The names of the entries below ".Agents", in their order, each with the agent name it holds.
    QStringList agentEntries() const
    {
        // Reads the configuration and not the history's objects, so it can be held against
        // heldAgents(). An entry without a name gives "1=", and a missing list gives no entries.
        QStringList entries;
        if (const ConfigEntryRef list = ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents")))
            for (const ConfigEntryRef& entry : list.ConfigEntries())
                entries << entry.Name() + QLatin1Char('=') + entry.GetContent(QStringLiteral("Name")).toString();
        return entries;
    }
    // The agents held, each as its collection key, its number and its name.
    QStringList heldAgents() const
    {
        // Brings together three things that renumbering must keep in step: the agent's own number,
        // the key it is held under, and the last part of its configuration path. "2=Tasks@2" means
        // that they agree; a "?" means that the key leads to no agent or to another one.
        QStringList held;
        for (const auto& agent : history->agentCollection()->objectsAs<Agent>()) {
            const QString key = QString::number(agent->index());
            const bool heldUnderIt = toHandle(history->agentCollection()->find(key)).local() == agent;
            held << (heldUnderIt ? key : QStringLiteral("?")) + QLatin1Char('=') + agent->name() + QLatin1Char('@')
                    + agent->myRoot().section(QLatin1Char('.'), -1);
        }
        return held;
    }
};

TEST_F(HistoryAgentsTest, EachQuickSetupTemplateMakesTheNextAgentWithItsSettings)
{
    load();
    // The order of the rows fixes the numbers: the first template becomes agent 1, and Calendar,
    // the third, becomes agent 3.
    const struct
    {
        const char* name;
        const char* monitorType;
    } templates[] = {
        { "Received Emails", "Mail and Post" },
        { "Sent Emails", "Mail and Post" },
        { "Calendar", "Calendar" },
        { "Tasks", "Tasks" },
        { "Notes", "Notes" },
        { "Contacts", "Contacts" },
    };
    QStringList expected;
    int number = 0;
    for (const auto& t : templates) {
        const QString name = QString::fromLatin1(t.name);
        const auto agent = history->CreateAgent(name).localAs<Agent>();
        ASSERT_TRUE(agent) << t.name;
        ++number;
        // The agent has to be tied to its own new entry and not to the template it was copied
        // from.
        EXPECT_EQ(agent->myRoot(), historyKey + QStringLiteral(".Agents.") + QString::number(number));
        // Compares the pointers, so the lookup must return the very agent that was created and not
        // a second object for the same entry.
        EXPECT_EQ(history->Agent(QString::number(number)).localAs<Agent>(), agent);
        EXPECT_EQ(agent->name(), name);
        EXPECT_EQ(agent->monitorType(), QLatin1String(t.monitorType));
        EXPECT_EQ(history->AgentTypeName(name), QLatin1String(t.monitorType));
        expected << QString::number(number) + QLatin1Char('=') + name;
    }
    EXPECT_EQ(agentEntries(), expected);
    // The copy carries every setting of its template; the template stays as it was.
    const auto calendar = history->Agent(QStringLiteral("Calendar")).localAs<Agent>();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->storeUnits(), QStringLiteral("Year"));
    EXPECT_EQ(calendar->removePeriod(), 365);
    EXPECT_EQ(stored(QStringLiteral("Agents.3.PurgeDisabled")), QVariant(true));
    // The copy's entry is named "3" after its number. The template has to keep both its Name
    // setting and its own entry name, or the next agent could not be made from it.
    EXPECT_EQ(tree->GetContent(templateKey(QStringLiteral("Calendar.Name"))).toString(), QStringLiteral("Calendar"));
    EXPECT_EQ(ConfigClient::root().Entry(templateKey(QStringLiteral("Calendar"))).Name(), QStringLiteral("Calendar"));
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A history loaded afresh finds the same agents.
    history->Delete();
    // A new History reads the six agents back from the tree alone, which shows that creating them
    // stored all that loading needs.
    load();
    EXPECT_EQ(history->agentCollection()->Count(), 6);
    EXPECT_EQ(history->AgentTypeName(QStringLiteral("Notes")), QStringLiteral("Notes"));
}

TEST_F(HistoryAgentsTest, NoTemplateNameMakesAnAgentFromTheDefaultTemplateMadeWhenMissing)
{
    // The boot file's section may bring a default template, so it is taken out first to make sure
    // that creation has to supply it.
    tree->Remove(templateKey(QStringLiteral("Default")));
    load();
    // The first round has to make the template and the second finds it there, so both ways are
    // covered along with both forms of "no name".
    for (const QVariant& none : { QVariant(), QVariant(QString()) }) {
        const auto agent = history->CreateAgent(none).localAs<Agent>();
        ASSERT_TRUE(agent);
        // An empty template: the agent's getters fill in their defaults.
        EXPECT_EQ(agent->name(), QString());
        EXPECT_EQ(agent->runPurgeAfterCount(), 24);
    }
    EXPECT_EQ(agentEntries(), QStringList({ "1=", "2=" }));
    const ConfigEntryRef made = ConfigClient::root().Entry(templateKey(QStringLiteral("Default")));
    ASSERT_TRUE(made);
    // Still empty after two agents were made and read: the defaults they answer with did not find
    // their way back into the template.
    EXPECT_EQ(made.ContentType(), QStringLiteral("Empty"));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryAgentsTest, AMissingTemplateOrATakenNumberIsLoggedAndMakesNoAgent)
{
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    load();
    // The whole tree as text. Comparing it after the failed call catches a half-made agent entry
    // as well as a template made by mistake.
    const QString before = tree->XML();
    EXPECT_TRUE(history->CreateAgent(QStringLiteral("Journal")).isNull());
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Stowlet History.CreateAgent: ")))
        << lines.value(0).toStdString();
    EXPECT_EQ(tree->XML(), before);
    EXPECT_EQ(history->agentCollection()->Count(), 1);

    // Agent numbers with a gap: the next number is already an entry's name. That agent keeps its
    // configuration and no agent is made.
    addAgent(QStringLiteral("3"), QStringLiteral("Notes"));
    history->Delete();
    load();
    // Two agents are held, under 1 and 3. The next number is one more than the number held, so it
    // is 3, which Notes already has.
    ASSERT_EQ(history->agentCollection()->Count(), 2);
    EXPECT_TRUE(history->CreateAgent(QStringLiteral("Tasks")).isNull());
    EXPECT_FALSE(log->takeLines().isEmpty());
    EXPECT_EQ(agentEntries(), QStringList({ "1=Mail", "3=Notes" }));
    EXPECT_EQ(history->agentCollection()->Count(), 2);
}

TEST_F(HistoryAgentsTest, DeletingAnAgentRemovesItsEntryAndRenumbersTheRest)
{
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    addAgent(QStringLiteral("2"), QStringLiteral("Notes"));
    addAgent(QStringLiteral("3"), QStringLiteral("Tasks"));
    set(QStringLiteral("Agents.3.Folders.New Entry"), QStringLiteral("\\\\Mailbox\\Tasks"));
    load();

    // With 2 gone, the entry 3 moves down to 2, so the numbers stay without a gap and the next one
    // is free.
    history->DeleteAgent(QStringLiteral("Notes"));
    EXPECT_EQ(agentEntries(), QStringList({ "1=Mail", "2=Tasks" }));
    EXPECT_EQ(heldAgents(), QStringList({ "1=Mail@1", "2=Tasks@2" }));
    // The renumbered agent's settings moved with its entry.
    const auto tasks = history->Agent(QStringLiteral("2")).localAs<Agent>();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->folders(), QStringList { QStringLiteral("\\\\Mailbox\\Tasks") });
    // The entry has to be moved and not copied, or the old one would load as a third agent next
    // time.
    EXPECT_FALSE(exists(QStringLiteral("Agents.3")));

    // The next agent takes the number after those held.
    ASSERT_TRUE(history->CreateAgent(QStringLiteral("Notes")));
    EXPECT_EQ(agentEntries(), QStringList({ "1=Mail", "2=Tasks", "3=Notes" }));

    // Deleting the first and then every agent.
    history->DeleteAgent(QStringLiteral("1"));
    EXPECT_EQ(agentEntries(), QStringList({ "1=Tasks", "2=Notes" }));
    EXPECT_EQ(heldAgents(), QStringList({ "1=Tasks@1", "2=Notes@2" }));
    // The last two go by name, which stays the same while the numbers change with each deletion.
    history->DeleteAgent(QStringLiteral("Notes"));
    history->DeleteAgent(QStringLiteral("Tasks"));
    EXPECT_EQ(agentEntries(), QStringList());
    EXPECT_EQ(history->agentCollection()->Count(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(HistoryAgentsTest, ADeletedAgentsHandleNoLongerReachesTheRenumberedEntry)
{
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    addAgent(QStringLiteral("2"), QStringLiteral("Notes"));
    load();
    // This share keeps the agent object alive after its deletion, as a client's handle would.
    const auto removed = history->Agent(QStringLiteral("1")).localAs<Agent>();
    ASSERT_TRUE(removed);

    history->DeleteAgent(QStringLiteral("1"));
    EXPECT_EQ(agentEntries(), QStringList({ "1=Notes" }));
    // The entry "1" now belongs to Notes: a write through the old handle fails and is logged.
    log->takeLines();
    // Without being cut off from its path the old agent would write to the entry "1" and rename
    // Notes.
    removed->setName(QStringLiteral("Stale"));
    EXPECT_EQ(agentEntries(), QStringList({ "1=Notes" }));
    EXPECT_FALSE(log->takeLines().isEmpty());
    // Real numbers start at 1, so 0 marks an agent that no longer belongs to the history.
    EXPECT_EQ(removed->index(), 0);
}

TEST_F(HistoryAgentsTest, DeleteAgentFindsItsAgentAsTheLookupDoes)
{
    // Agent 2 is named "1", so the key "1" could mean two agents. The number wins: Mail goes, and
    // the agent named "1" moves down to number 1, giving "1=1,2=2024 Mail". An empty name deletes
    // nothing and is logged, although the Agent lookup answers it with the whole collection.
    const struct
    {
        const char* what;
        QVariant key;
        const char* left; // the agent entries afterwards
        bool logged;
    } cases[] = {
        { "a number as text is a key, whatever the names", QStringLiteral("1"), "1=1,2=2024 Mail", false },
        { "a number", QVariant::fromValue(qint16(3)), "1=Mail,2=1", false },
        { "a name", QStringLiteral("Mail"), "1=1,2=2024 Mail", false },
        { "a name that starts with a number", QStringLiteral("2024 Mail"), "1=Mail,2=1", false },
        { "names compare exactly", QStringLiteral("mail"), "1=Mail,2=1,3=2024 Mail", true },
        { "a number that is not held", QStringLiteral("4"), "1=Mail,2=1,3=2024 Mail", true },
        { "an empty name", QString(), "1=Mail,2=1,3=2024 Mail", true },
    };
    for (const auto& c : cases) {
        // Drops the whole section, so each row starts from the same three agents whatever the row
        // before it deleted.
        tree->Remove(historyKey);
        addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
        addAgent(QStringLiteral("2"), QStringLiteral("1"));
        addAgent(QStringLiteral("3"), QStringLiteral("2024 Mail"));
        // No history is loaded yet in the first round, hence the test for null. In later rounds
        // the old one is deleted before load() replaces it.
        if (history)
            history->Delete();
        load();
        history->DeleteAgent(c.key);
        EXPECT_EQ(agentEntries().join(QLatin1Char(',')), QLatin1String(c.left)) << c.what;
        EXPECT_EQ(!log->takeLines().isEmpty(), c.logged) << c.what;
    }
}

TEST_F(HistoryAgentsTest, AgentTypeNameIsTheLastMatchOfTheExactName)
{
    // Agents 1 and 2 share the name "Mail" but differ in type: "Mail and Post" for the first and
    // "Calendar" for the second. The expected "Calendar" shows that the later one wins.
    addAgent(QStringLiteral("1"), QStringLiteral("Mail"));
    set(QStringLiteral("Agents.2.Name"), QStringLiteral("Mail"));
    set(QStringLiteral("Agents.2.MonitorType"), QStringLiteral("Calendar"));
    addAgent(QStringLiteral("3"), QStringLiteral("Notes"));
    set(QStringLiteral("Agents.3.MonitorType"), QStringLiteral("Notes"));
    load();
    EXPECT_EQ(history->AgentTypeName(QStringLiteral("Mail")), QStringLiteral("Calendar"));
    EXPECT_EQ(history->AgentTypeName(QStringLiteral("Notes")), QStringLiteral("Notes"));
    // A name that matches no agent gives empty text and no log line, unlike deleting by such a
    // name.
    EXPECT_EQ(history->AgentTypeName(QStringLiteral("notes")), QString());
    EXPECT_EQ(history->AgentTypeName(QString()), QString());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

} // namespace
