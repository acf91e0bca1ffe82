// Archive-wide operations of the history over its periods: the figures combined over the periods'
// agent stores (64-bit sums, the latest and earliest non-zero dates, an agent store that fails),
// the cache resets, the period folder format change with its rollback when one store refuses it,
// and clearing the archive back to one-year periods.
#include "engine/periods/tests/PeriodArchiveFixture.h"

#include "engine/agents/Agent.h"
#include "engine/agents/HistoryAgent.h"
#include "engine/stores/AgentStore.h"
#include "engine/stores/Store.h"
#include "engine/periods/tests/StandInAgentStore.h"
#include "platform/outlook/Folders.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/OtherStoreProgram.h"

#include <QFileInfo>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

// An agent store as the period and the history see it through automation: its figures are set by
// the test, its resets counted, and it can be made to fail every figure.
class FigureAgentStore : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(QString FolderName MEMBER folderName)
    Q_PROPERTY(qv::AutomationDate FileWatermark READ fileWatermark)
    Q_PROPERTY(qv::AutomationDate MostRecentStore READ mostRecentStore)
    Q_PROPERTY(qv::AutomationDate EarliestStore READ earliestStore)
public:
    Q_INVOKABLE qint32 ItemsCount() { return checked(count); }
    Q_INVOKABLE bool ResetWatermark()
    {
        ++watermarkResets;
        return false;
    }
    Q_INVOKABLE bool ResetSearchItems()
    {
        ++searchResets;
        return false;
    }
    AutomationDate fileWatermark() { return checked(watermark); }
    AutomationDate mostRecentStore() { return checked(latest); }
    AutomationDate earliestStore() { return checked(earliest); }

    QString folderName;
    qint32 count = 0;
    AutomationDate watermark, latest, earliest;
    bool failing = false;
    int watermarkResets = 0;
    int searchResets = 0;

private:
    template <typename T> T checked(T value) const
    {
        if (failing)
            throw AutomationError::overflow();
        return value;
    }
};

// A period whose change of folder format to the throwing template renames its folder and then
// fails by throwing, rather than refusing.
class ThrowingPeriod : public Period
{
public:
    using Period::changeFolderFormat;
    bool changeFolderFormat(const QString& format) override
    {
        const bool changed = Period::changeFolderFormat(format);
        if (format == throwingFormat && index() == throwingIndex)
            throw AutomationError::overflow();
        return changed;
    }

    static inline QString throwingFormat;
    static inline qint16 throwingIndex = 0;
};

class HistoryArchiveTest : public PeriodArchiveFixture
{
protected:
    std::shared_ptr<FigureAgentStore> addStore(const std::shared_ptr<Period>& period, const QString& agent)
    {
        const auto store = std::make_shared<FigureAgentStore>();
        store->folderName = agent;
        period->agentStores()->add(store->handle(), QString::number(period->agentStores()->Count() + 1));
        return store;
    }
    QString rootName(const std::shared_ptr<Period>& period) const
    {
        const auto folder = m_session->storeFolder(period->fullFileName());
        return folder ? folder->name() : QStringLiteral("<not attached>");
    }
};

TEST_F(HistoryArchiveTest, WithoutPeriodsTheFiguresAreEmpty)
{
    const AutomationDate before = AutomationDateTime::now();
    EXPECT_EQ(history->FileWatermark(), AutomationDate {});
    EXPECT_EQ(history->lastEntry(), AutomationDate {});
    EXPECT_EQ(history->MostRecentStore(), AutomationDate {});
    EXPECT_EQ(history->EarliestStore(QStringLiteral("Mail")), AutomationDate {});
    EXPECT_EQ(history->fileSize(), 0);
    EXPECT_EQ(history->ItemsCount(), 0);
    const AutomationDate first = history->firstEntry();
    EXPECT_LE(before, first);
    EXPECT_LE(first, AutomationDateTime::now());
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(HistoryArchiveTest, FiguresCombineThePeriodsAgentStores)
{
    const auto p2004 = create(2004);
    const auto p2005 = create(2005);
    const auto p2006 = create(2006);
    ASSERT_TRUE(p2004 && p2005 && p2006);

    const auto mail2004 = addStore(p2004, QStringLiteral("Mail"));
    mail2004->count = std::numeric_limits<qint32>::max();
    mail2004->latest = at(2004, 12, 31, 23, 59, 59);
    mail2004->earliest = at(2004, 1, 1);
    mail2004->watermark = at(2004, 5, 1);
    const auto calendar = addStore(p2004, QStringLiteral("Calendar"));
    calendar->count = 5;
    calendar->watermark = at(2004, 6, 1);
    const auto mail2005 = addStore(p2005, QStringLiteral("Mail"));
    mail2005->count = 10;
    mail2005->latest = at(2005, 12, 31, 23, 59, 59);
    mail2005->earliest = at(2005, 1, 1);
    mail2005->watermark = at(2005, 3, 1);
    // A failing agent store adds nothing and is logged by its period.
    const auto broken = addStore(p2006, QStringLiteral("Tasks"));
    broken->failing = true;
    broken->count = 1000;
    broken->watermark = at(2010, 1, 1);
    broken->latest = at(2010, 1, 1);

    // Past the 32-bit range without overflowing.
    EXPECT_EQ(history->ItemsCount(), qint64(std::numeric_limits<qint32>::max()) + 15);
    EXPECT_EQ(history->ItemsCount(QString()), history->ItemsCount());
    EXPECT_EQ(history->ItemsCount(QStringLiteral("Calendar")), 5);
    EXPECT_EQ(history->ItemsCount(QStringLiteral("Mail")), qint64(std::numeric_limits<qint32>::max()) + 10);
    EXPECT_EQ(history->ItemsCount(QStringLiteral("Nobody")), 0);
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.ItemsCount: ")));
    EXPECT_EQ(p2004->itemsCount(), qint64(std::numeric_limits<qint32>::max()) + 5);

    EXPECT_EQ(history->MostRecentStore(), at(2005, 12, 31, 23, 59, 59));
    EXPECT_EQ(history->EarliestStore(), at(2004, 1, 1));
    EXPECT_EQ(history->MostRecentStore(QStringLiteral("Mail")), at(2005, 12, 31, 23, 59, 59));
    EXPECT_EQ(history->EarliestStore(QStringLiteral("Mail")), at(2004, 1, 1));
    // An agent store without dated stores answers the zero date, which takes no part.
    EXPECT_EQ(history->MostRecentStore(QStringLiteral("Calendar")), AutomationDate {});
    EXPECT_EQ(history->EarliestStore(QStringLiteral("Nobody")), AutomationDate {});

    EXPECT_EQ(history->FileWatermark(), at(2005, 3, 1));
    EXPECT_EQ(history->FileWatermark(QString()), at(2005, 3, 1));
    EXPECT_EQ(history->FileWatermark(QStringLiteral("Calendar")), at(2004, 6, 1));

    EXPECT_EQ(history->firstEntry(), at(2004, 1, 1));
    EXPECT_EQ(history->lastEntry(), at(2006, 12, 31, 23, 59, 59));
    qint64 bytes = 0;
    for (const auto& period : { p2004, p2005, p2006 })
        bytes += QFileInfo(period->fullFileName()).size();
    EXPECT_EQ(history->fileSize(), bytes);

    // The figures reach automation clients under their own names.
    EXPECT_EQ(history->handle().call(QStringLiteral("ItemsCount"), { QStringLiteral("Calendar") }).toLongLong(), 5);
    EXPECT_EQ(p2005->handle().get(QStringLiteral("ItemsCount")).toLongLong(), 10);

    // The resets reach every agent store of every period.
    broken->failing = false;
    EXPECT_FALSE(history->ResetWatermark());
    EXPECT_FALSE(history->ResetSearchItems());
    for (const auto& store : { mail2004, calendar, mail2005, broken }) {
        EXPECT_EQ(store->watermarkResets, 1);
        EXPECT_EQ(store->searchResets, 1);
    }
}

TEST_F(HistoryArchiveTest, APeriodThatBeginsLaterDoesNotMoveTheFirstEntry)
{
    const int nextYear = AutomationDateTime::year(AutomationDateTime::now()) + 1;
    ASSERT_TRUE(create(nextYear));
    const AutomationDate before = AutomationDateTime::now();
    const AutomationDate first = history->firstEntry();
    EXPECT_LE(before, first);
    EXPECT_LT(first, at(nextYear, 1, 1));
}

TEST_F(HistoryArchiveTest, AFormatChangeThatOneStoreRefusesIsRolledBackEverywhere)
{
    QList<std::shared_ptr<Period>> periods;
    for (int year = 2001; year <= 2005; ++year)
        periods << create(year);
    for (const auto& period : periods)
        ASSERT_TRUE(period);
    // The second period has a template of its own, which it gets back.
    ASSERT_TRUE(periods[1]->ChangeFolderFormat(QStringLiteral("Old-'@yyyy'")));
    const QStringList before { "File-2001", "Old-2002", "File-2003", "File-2004", "File-2005" };
    QStringList names;
    for (const auto& period : periods)
        names << rootName(period);
    ASSERT_EQ(names, before);

    outlook::Folder::refuseRenameIn(m_session->storeFolder(periods[2]->fullFileName())->storeFilePath());
    EXPECT_FALSE(history->SetPeriodFormat(QStringLiteral("Archive '@yyyy'")));
    names.clear();
    QStringList formats;
    for (const auto& period : periods) {
        names << rootName(period);
        formats << period->folderFormat();
    }
    EXPECT_EQ(names, before);
    EXPECT_EQ(formats, (QStringList { "File-'@yyyy'", "Old-'@yyyy'", "File-'@yyyy'", "File-'@yyyy'", "File-'@yyyy'" }));
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("File-'@yyyy'"));
    // The names hold in the store files too: they are what the next load finds.
    load();
    EXPECT_EQ(history->periods()->Count(), 5);
    names.clear();
    for (int number = 1; number <= 5; ++number)
        names << rootName(held(number));
    EXPECT_EQ(names, before);

    outlook::Folder::clearRenameRefusals();
    log->takeLines();
    EXPECT_TRUE(history->SetPeriodFormat(QStringLiteral("Archive '@yyyy'")));
    names.clear();
    for (int number = 1; number <= 5; ++number)
        names << rootName(held(number));
    EXPECT_EQ(names, (QStringList { "Archive 2001", "Archive 2002", "Archive 2003", "Archive 2004", "Archive 2005" }));
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("Archive '@yyyy'"));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(HistoryArchiveTest, AFormatChangeThatOnePeriodFailsByThrowingIsRolledBackEverywhere)
{
    for (int year = 2001; year <= 2003; ++year)
        ASSERT_TRUE(create(year));
    periodMaker = [] { return std::make_shared<ThrowingPeriod>(); };
    ThrowingPeriod::throwingFormat = QStringLiteral("Archive '@yyyy'");
    ThrowingPeriod::throwingIndex = 2;
    load();
    ASSERT_EQ(history->periods()->Count(), 3);
    ASSERT_TRUE(held(1)->ChangeFolderFormat(QStringLiteral("Old-'@yyyy'")));
    const QStringList before { "Old-2001", "File-2002", "File-2003" };

    EXPECT_FALSE(history->SetPeriodFormat(ThrowingPeriod::throwingFormat));
    QStringList names;
    QStringList formats;
    for (int number = 1; number <= 3; ++number) {
        names << rootName(held(number));
        formats << held(number)->folderFormat();
    }
    EXPECT_EQ(names, before);
    EXPECT_EQ(formats, (QStringList { "Old-'@yyyy'", "File-'@yyyy'", "File-'@yyyy'" }));
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("File-'@yyyy'"));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet History.PeriodFormat: ")));
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Unable to restore")));
    ThrowingPeriod::throwingIndex = 0;
}

TEST_F(HistoryArchiveTest, AMissingFormatKeyTakesTheDefaultTemplate)
{
    ConfigClient::root().Remove(historyKey + QStringLiteral(".PeriodFormat"));
    // Refused with the key missing: the key is made holding the one default template.
    const auto period = create(2003);
    ASSERT_TRUE(period);
    outlook::Folder::refuseRenameIn(m_session->storeFolder(period->fullFileName())->storeFilePath());
    EXPECT_FALSE(history->SetPeriodFormat(QStringLiteral("Archive '@yyyy'")));
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), History::defaultPeriodFormat);
    EXPECT_EQ(rootName(period), QStringLiteral("File-2003"));

    // Without periods the template is stored at once.
    history->DeletePeriod(1);
    ConfigClient::root().Remove(historyKey + QStringLiteral(".PeriodFormat"));
    EXPECT_TRUE(history->SetPeriodFormat(QStringLiteral("Archive '@yyyy'")));
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("Archive '@yyyy'"));
}

TEST_F(HistoryArchiveTest, ClearingTheArchiveLeavesOneYearPeriodsAndNothingElse)
{
    for (const char* name : { "Received", "Sent", "Calendar" }) {
        const ConfigEntryRef agent
            = ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents"), true).NewEntry(true);
        agent.SetName(QString::number(children(historyKey + QStringLiteral(".Agents")).size()), false);
        agent.SetContent(QString::fromLatin1(name), QStringLiteral("Name"));
    }
    set(QStringLiteral("PeriodUnits"), QStringLiteral("Month"));
    set(QStringLiteral("PeriodCount"), QVariant::fromValue(qint16(3)));
    load();
    ASSERT_EQ(history->agentCollection()->Count(), 3);
    const auto first = create(2007);
    const auto second = create(2008);
    ASSERT_TRUE(first && second);
    const QString firstFile = first->fullFileName();
    const QString secondFile = second->fullFileName();

    EXPECT_FALSE(history->handle().call(QStringLiteral("ClearConfig")).isValid());
    EXPECT_EQ(history->agentCollection()->Count(), 0);
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_EQ(children(historyKey + QStringLiteral(".Agents")), QStringList());
    EXPECT_EQ(children(historyKey + QStringLiteral(".Periods")), QStringList());
    EXPECT_EQ(setting(QStringLiteral("PeriodUnits")).toString(), QStringLiteral("Year"));
    EXPECT_EQ(setting(QStringLiteral("PeriodCount")).toInt(), 1);
    EXPECT_EQ(setting(QStringLiteral("Name")).toString(), QStringLiteral("History"));
    const int year = AutomationDateTime::year(AutomationDateTime::now());
    EXPECT_EQ(history->periodReferenceDate(), at(year, 1, 1));
    // The rest of the settings stay, and so do the store files and their stores in the session.
    EXPECT_EQ(setting(QStringLiteral("StorePath")).toString(), storePath());
    EXPECT_EQ(setting(QStringLiteral("BackupPath")).toString(), backupPath());
    EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("File-'@yyyy'"));
    EXPECT_TRUE(QFileInfo::exists(firstFile));
    EXPECT_TRUE(m_session->storeFolder(secondFile));
}

TEST_F(HistoryArchiveTest, ClearingAnEmptyArchiveWritesTheFourSettings)
{
    history->ClearConfig();
    EXPECT_EQ(setting(QStringLiteral("PeriodUnits")).toString(), QStringLiteral("Year"));
    EXPECT_EQ(setting(QStringLiteral("PeriodCount")).toInt(), 1);
    EXPECT_EQ(setting(QStringLiteral("Name")).toString(), QStringLiteral("History"));
    EXPECT_EQ(history->periodReferenceDate(), at(AutomationDateTime::year(AutomationDateTime::now()), 1, 1));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The agent stores as the engine makes them: the period and the history reach their figures and
// resets by name, and the store folders count with the rest of the store in its watermark.
TEST_F(HistoryArchiveTest, RealAgentStoresAnswerTheFigures)
{
    set(QStringLiteral("Agents.1.Name"), QStringLiteral("Mail"));
    set(QStringLiteral("Agents.1.MonitorType"), QStringLiteral("Mail and Post"));
    ASSERT_TRUE(create(2004));
    ASSERT_TRUE(create(2005));
    const QString stores = historyKey + QStringLiteral(".Periods.1.AgentStores.1");
    tree->SetContent(QStringLiteral("Mail"), stores + QStringLiteral(".FolderName"));
    const auto dated = [&](int number, AutomationDate first, AutomationDate last) {
        const QString key = stores + QStringLiteral(".Stores.") + QString::number(number);
        tree->SetContent(QStringLiteral("'@yyyy mmm'"), key + QStringLiteral(".FolderFormat"));
        tree->SetContent(QVariant::fromValue(first), key + QStringLiteral(".FirstEntry"));
        tree->SetContent(QVariant::fromValue(last), key + QStringLiteral(".LastEntry"));
    };
    dated(1, at(2004, 1, 1), at(2004, 6, 30, 23, 59, 59));
    dated(2, at(2004, 7, 1), at(2004, 12, 31, 23, 59, 59));
    load();
    const auto period = held(1);
    ASSERT_TRUE(period);
    ASSERT_EQ(period->agentStores()->Count(), 1);

    // The first count makes the store folders below the agent's folder.
    EXPECT_EQ(history->ItemsCount(), 0);
    const auto mail = period->Folder(false)->folders()->item(QStringLiteral("Mail"));
    ASSERT_TRUE(mail);
    const auto january = mail->folders()->item(QStringLiteral("2004 Jan"));
    const auto july = mail->folders()->item(QStringLiteral("2004 Jul"));
    ASSERT_TRUE(january && july);
    post(january, localTime(2004, 2, 1));
    post(january, localTime(2004, 3, 1));
    post(july, localTime(2004, 8, 1));

    EXPECT_EQ(history->ItemsCount(), 3);
    EXPECT_EQ(history->ItemsCount(QStringLiteral("Mail")), 3);
    EXPECT_EQ(period->itemsCount(), 3);
    EXPECT_EQ(history->MostRecentStore(), at(2004, 12, 31, 23, 59, 59));
    EXPECT_EQ(history->EarliestStore(QStringLiteral("Mail")), at(2004, 1, 1));
    EXPECT_EQ(held(2)->mostRecentStore(), AutomationDate {});
    EXPECT_FALSE(history->ResetWatermark());
    EXPECT_FALSE(history->ResetSearchItems());
    EXPECT_EQ(log->takeLines(), QStringList());

    // The store folders are part of the store's watermark; one that cannot be read is passed
    // over and logged.
    ageRecords(period->Folder(false), localTime(2004, 1, 1));
    EXPECT_EQ(period->Watermark(), at(2004, 8, 1));
    outlook::Items::failRestrictIn(july->entryID());
    EXPECT_EQ(period->Watermark(), at(2004, 3, 1));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.WatermarkRead: ")));
}

// The watermarks' reset that ends each tick runs inside the engine's change of state, which a stop
// waits behind: a period whose store file another program holds is passed over, without waiting for
// the file or logging what could not be read, and reset once the file is free. (It waited the whole
// busy time-out for each of the period's stores, and logged each.)
TEST_F(HistoryArchiveTest, TheWatermarksResetPassesOverAPeriodWhoseStoreAnotherProgramHolds)
{
    set(QStringLiteral("Agents.1.Name"), QStringLiteral("Mail"));
    set(QStringLiteral("Agents.1.MonitorType"), QStringLiteral("Mail and Post"));
    QString heldFile;
    {
        const std::shared_ptr<Period> made[] = { create(2004), create(2005) };
        ASSERT_TRUE(made[0] && made[1]);
        heldFile = made[0]->fullFileName();
    }
    for (int number = 1; number <= 2; ++number) {
        const QString stores = historyKey + QStringLiteral(".Periods.%1.AgentStores.1").arg(number);
        tree->SetContent(QStringLiteral("Mail"), stores + QStringLiteral(".FolderName"));
        const int year = 2003 + number;
        tree->SetContent(QStringLiteral("'@yyyy'"), stores + QStringLiteral(".Stores.1.FolderFormat"));
        tree->SetContent(QVariant::fromValue(at(year, 1, 1)), stores + QStringLiteral(".Stores.1.FirstEntry"));
        tree->SetContent(
            QVariant::fromValue(at(year, 12, 31, 23, 59, 59)), stores + QStringLiteral(".Stores.1.LastEntry"));
    }
    load();
    // The first count makes the store folders; each gets an item.
    EXPECT_EQ(history->ItemsCount(), 0);
    for (int number = 1; number <= 2; ++number) {
        const auto mail = held(number)->Folder(false)->folders()->item(QStringLiteral("Mail"));
        ASSERT_TRUE(mail);
        const auto folder = mail->folders()->item(QString::number(2003 + number));
        ASSERT_TRUE(folder);
        post(folder, localTime(2003 + number, 3, 1));
    }
    // As at a tick's end: the tick's session looked at the profile once the other program held
    // the file, and the tick's runs touched every store.
    history->ResetSearchItems();
    load();
    root->session.reset();
    m_session.reset();
    m_app->quit();
    std::optional<OtherStoreProgram> other(std::in_place, QStringLiteral("exclusive"), heldFile);
    ASSERT_TRUE(other->isReady());
    m_app = outlook::Application::create();
    m_session = m_app->getNamespace(QStringLiteral("MAPI"));
    root->session = m_session;
    ASSERT_TRUE(m_session->attachFailure(heldFile));
    const auto storeOf = [&](int number) {
        const auto agentStores = held(number)->agentStores()->objectsAs<AgentStore>();
        return agentStores.isEmpty() ? nullptr : agentStores.first()->storeList().value(0);
    };
    ASSERT_TRUE(storeOf(1) && storeOf(2));
    storeOf(1)->markTouched();
    storeOf(2)->markTouched();

    EXPECT_FALSE(history->ResetWatermark());
    EXPECT_EQ(log->takeLines(), QStringList());
    EXPECT_EQ(storeOf(1)->fileWatermark(), AutomationDate {});
    EXPECT_EQ(storeOf(2)->fileWatermark(), at(2005, 3, 1));

    other.reset();
    EXPECT_FALSE(history->ResetWatermark());
    EXPECT_EQ(log->takeLines(), QStringList());
    EXPECT_EQ(storeOf(1)->fileWatermark(), at(2004, 3, 1));
}

// An agent whose name is a small number reads its own agent store's figures, never those of the
// agent store that number names; a client's key lookup still takes the number as a key, and one
// that finds nothing is logged.
TEST_F(HistoryArchiveTest, AnAgentNamedByANumberReadsItsOwnFigures)
{
    const auto p2004 = create(2004);
    ASSERT_TRUE(p2004);
    const auto mail = addStore(p2004, QStringLiteral("Mail"));
    mail->count = 7;
    mail->watermark = at(2004, 5, 1);
    mail->earliest = at(2004, 1, 1);
    mail->latest = at(2004, 12, 31, 23, 59, 59);
    const auto one = addStore(p2004, QStringLiteral("1"));
    one->count = 3;
    one->watermark = at(2004, 2, 1);
    one->earliest = at(2004, 3, 1);
    one->latest = at(2004, 3, 31, 23, 59, 59);

    const QString name = QStringLiteral("1");
    EXPECT_EQ(p2004->FileWatermark(name), at(2004, 2, 1));
    EXPECT_EQ(history->FileWatermark(name), at(2004, 2, 1));
    EXPECT_EQ(history->ItemsCount(name), 3);
    EXPECT_EQ(history->EarliestStore(name), at(2004, 3, 1));
    EXPECT_EQ(history->MostRecentStore(name), at(2004, 3, 31, 23, 59, 59));
    // A name that no agent store bears reads nothing, also when it is another store's number.
    EXPECT_EQ(history->FileWatermark(QStringLiteral("2")), AutomationDate {});
    EXPECT_EQ(history->ItemsCount(QStringLiteral("2")), 0);
    EXPECT_EQ(log->takeLines(), QStringList());

    // AgentStore takes a number as the collection's key; a name as a name.
    EXPECT_EQ(toHandle(p2004->AgentStore(QStringLiteral("1"))).local(), mail);
    EXPECT_EQ(toHandle(p2004->AgentStore(QVariant(2))).local(), one);
    EXPECT_EQ(toHandle(p2004->AgentStore(QStringLiteral("Mail"))).local(), mail);
    EXPECT_TRUE(toHandle(p2004->AgentStore(QStringLiteral("Nobody"))).isNull());
    EXPECT_EQ(log->takeLines(), QStringList());
    for (const QVariant& missing : { QVariant(QStringLiteral("7")), QVariant(7) }) {
        EXPECT_TRUE(toHandle(p2004->AgentStore(missing)).isNull());
        const QStringList lines = log->takeLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Stowlet Period.AgentStore: "))) << lines[0].toStdString();
    }
}

// An agent store of the engine counts past the 32-bit range of its automation member; the
// history's count for its agent takes the whole count.
TEST_F(HistoryArchiveTest, AnAgentsItemsCountPastThe32BitRangeIsKeptWhole)
{
    class WideAgentStore : public StandInAgentStore
    {
    public:
        qint64 itemsCount() override { return qint64(3) << 31; }
    };
    periodMaker = [] {
        auto period = std::make_shared<Period>();
        period->setAgentStoreMaker([] { return std::make_shared<WideAgentStore>(); });
        return period;
    };
    const auto p2004 = create(2004);
    ASSERT_TRUE(p2004);
    tree->SetContent(QStringLiteral("Mail"), historyKey + QStringLiteral(".Periods.1.AgentStores.1.FolderName"));
    load();
    EXPECT_EQ(history->ItemsCount(QStringLiteral("Mail")), qint64(3) << 31);
    EXPECT_EQ(history->ItemsCount(), qint64(3) << 31);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A folder inside a period store is refused as a watched folder, with one line each: by its
// store's file while attached (whatever its root folder is called), by the root folder's name
// (in any letter case) while not, however the path is spelt (with the "Outlook:" prefix, without
// the leading backslashes, the root padded with blanks). Other folders are taken.
TEST_F(HistoryArchiveTest, AFolderInsideAPeriodStoreCannotBeWatched)
{
    set(QStringLiteral("Agents.1.Name"), QStringLiteral("Mail"));
    ASSERT_TRUE(create(2004));
    load();
    const auto agent = history->agentCollection()->objectsAs<Agent>().value(0);
    ASSERT_TRUE(agent);
    const auto top = held(1)->Folder(false);
    ASSERT_TRUE(top);
    const auto inside = top->folders()->add(QStringLiteral("Mail"), 6);
    const QString detached = QStringLiteral("\\\\") + top->name().toLower() + QStringLiteral("\\Mail\\Later");
    // The folder look-up takes other spellings of the same path: each is refused alike.
    const QString spellings[] = { QStringLiteral("Outlook:") + inside->folderPath(),
        QStringLiteral("Outlook:\\") + top->folderPath(), top->name() + QStringLiteral("\\Mail"),
        QStringLiteral("\\\\  ") + top->name() + QStringLiteral("  \\Mail") };
    for (const QString& path : { top->folderPath(), inside->folderPath(), detached })
        EXPECT_FALSE(agent->AddFolder(path)) << path.toStdString();
    for (const QString& path : spellings)
        EXPECT_FALSE(agent->AddFolder(path)) << path.toStdString();
    // Renamed in the session, the store is still known by its file.
    top->setName(QStringLiteral("Renamed"));
    EXPECT_FALSE(agent->AddFolder(inside->folderPath())) << inside->folderPath().toStdString();
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 8) << lines.join(u'\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Stowlet Agent.AddFolder: A folder inside the archive cannot be watched: ")))
            << line.toStdString();
    EXPECT_TRUE(agent->folders().isEmpty());

    EXPECT_TRUE(agent->AddFolder(inbox()->folderPath()));
    EXPECT_EQ(agent->folders(), QStringList { inbox()->folderPath() });
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A period folder format that can never name a folder is refused before any period is touched,
// with one short line, the stored format kept: a folder separator in the name, a name of hundreds
// of characters, or none at all.
TEST_F(HistoryArchiveTest, AFolderFormatThatCanNeverNameAFolderIsRefused)
{
    const auto p2004 = create(2004);
    ASSERT_TRUE(p2004);
    const QString name = rootName(p2004);
    log->takeLines();
    const QString formats[] = { QStringLiteral("File/'@yyyy'"), QStringLiteral("File\\'@yyyy'"),
        QStringLiteral("'@yyyy'") + QString(300, u'x'), QString(300, u'x') };
    for (const QString& format : formats) {
        SCOPED_TRACE(format.left(20).toStdString());
        EXPECT_FALSE(history->SetPeriodFormat(format));
        EXPECT_EQ(setting(QStringLiteral("PeriodFormat")).toString(), QStringLiteral("File-'@yyyy'"));
        EXPECT_EQ(p2004->folderFormat(), QStringLiteral("File-'@yyyy'"));
        EXPECT_EQ(rootName(p2004), name);
        const QStringList lines = log->takeLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
            "Stowlet History.PeriodFormat: Period folder format refused, it makes no usable folder name: ")))
            << lines[0].toStdString();
        EXPECT_LT(lines[0].size(), 200);
    }
    EXPECT_TRUE(history->SetPeriodFormat(QStringLiteral("Archive '@yyyy'")));
    EXPECT_EQ(rootName(p2004), QStringLiteral("Archive 2004"));
}

} // namespace

#include "HistoryArchiveTest.moc"
