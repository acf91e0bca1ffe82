// The agent's schedule and runs over a mail client profile of the test's own: the poll of due
// tasks, the filing run (watermark, sub-folders by type, repeated identities, counters, abort and
// failures) and the import run (removal of imported entries, failures, aborts and resumption),
// against an archive that records what it is handed, under a root with the engine's monitor.
#include "engine/agents/Agent.h"

#include "config/ConfigEntry.h"
#include "engine/agents/AgentArchive.h"
#include "engine/agents/PagedItems.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/RunBatch.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineRoot.h"
#include "interfaces/SettingVariant.h"
#include "engine/core/Monitor.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/history/History.h"
#include "engine/periods/tests/SessionRoot.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/EventSink.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <functional>

using namespace qv;

namespace {

// Watches the folder as one that a run has filed through already: it follows the agent's watermark.
void watchFiled(Agent& agent, const QString& path)
{
    agent.AddFolder(path);
    ConfigClient::root().Remove(agent.myRoot() + QStringLiteral(".FolderStarts"));
}

using test::at;
using test::secondsAgo;

const QString historyKey = QStringLiteral("Componants.Stowlet.History");
const QString agentKey = historyKey + QStringLiteral(".Agents.1");
const QString identityName = QStringLiteral("StowletID");

// What the archive was handed: the item's subject, the identity it carried then, the category.
struct Handed
{
    QString subject;
    QString identity;
    QString category;
};

// An archive that records the items handed to it. Its file watermark is what the test sets, and
// after a run that filed anything it moves to the moment of the refresh, as the stores' newest copy
// would. A hook runs for each item before it is recorded; it may throw or answer false.
class RecordingArchive : public AgentArchive
{
public:
    AutomationDate fileWatermark(const QString&) override { return watermark; }
    FilingContext filingContext(const QString& agentName, const std::shared_ptr<Monitor>& monitor) override
    {
        return FilingContext(agentName, {}, {}, monitor);
    }
    bool fileItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category) override
    {
        return hand(filed, filing.agentName(), item, category);
    }
    bool importItem(
        const FilingContext& filing, const std::shared_ptr<outlook::Item>& item, const QString& category) override
    {
        return hand(imported, filing.agentName(), item, category);
    }
    void refreshAgentStores(const QString&) override
    {
        ++refreshes;
        if (m_wrote)
            watermark = AutomationDateTime::now();
        m_wrote = false;
    }

    QStringList subjects(const QList<Handed>& list) const
    {
        QStringList out;
        for (const Handed& one : list)
            out.append(one.subject);
        return out;
    }

    AutomationDate watermark {};
    QList<Handed> filed;
    QList<Handed> imported;
    int refreshes = 0;
    std::function<bool(const std::shared_ptr<outlook::Item>&)> onItem;

private:
    bool hand(QList<Handed>& list, const QString& agentName, const std::shared_ptr<outlook::Item>& item,
        const QString& category)
    {
        EXPECT_EQ(agentName, QStringLiteral("Mail"));
        if (onItem && !onItem(item))
            return false;
        const auto property = item->userProperties()->find(identityName);
        list.append({ item->subject(), property ? property->value().toString() : QString(), category });
        m_wrote = true;
        return true;
    }
    bool m_wrote = false;
};

// The root as the runs reach it: the profile's session, the engine's monitor, the engine-wide
// switches and the Run setting, whose lets are recorded.
class StandInRoot : public test::SessionRoot
{
public:
    using SessionRoot::SessionRoot;
    std::shared_ptr<Monitor> monitor() const override { return engineMonitor; }
    bool run() override { return running; }
    void setRun(bool value) override
    {
        runLets.append(value);
        running = value;
    }
    QString logging() override { return QStringLiteral("On"); }
    bool fileDisabled() override { return fileOff; }
    bool importDisabled() override { return importOff; }

    std::shared_ptr<Monitor> engineMonitor = std::make_shared<Monitor>();
    bool running = true;
    QList<bool> runLets;
    bool fileOff = false;
    bool importOff = false;
};

class AgentRunTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        EngineProcessValues::setIdentityPropertyName(identityName);
        root = std::make_shared<StandInRoot>(m_session);
        tree->SetContent(QStringLiteral("Mail"), agentKey + QStringLiteral(".Name"));
        tree->SetContent(QStringLiteral("Mail and Post"), agentKey + QStringLiteral(".MonitorType"));
        store = attach(QStringLiteral("watched.pst"));
        watched = store->folders()->add(QStringLiteral("Watched"), 6);
        statuses = EventConnection(root->engineMonitor->handle(), [this](const QString& event, QVariantList& args) {
            if (event == QLatin1String("Status") && !args.isEmpty())
                seenStatuses.append(osStatusEvents(args.at(0).toInt()));
        });

        history = std::make_shared<History>();
        history->setParent(root);
        history->setMyRoot(historyKey);
        agent = history->agentCollection()->objectsAs<Agent>().value(0);
        ASSERT_TRUE(agent);
        agent->setArchive(archive);
        agent->setFileAfterCount(1);
        agent->setFileAfterUnits(QStringLiteral("Hours"));
    }
    void TearDown() override
    {
        statuses.disconnect();
        agent.reset();
        if (history)
            history->Delete();
        EngineProcessValues::reset();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    // A saved item of the folder, last modified at the moment given.
    std::shared_ptr<outlook::Item> itemAt(
        const std::shared_ptr<outlook::Folder>& folder, const QString& subject, AutomationDate modified, int kind = -1)
    {
        const auto item = newItem(folder, subject, kind);
        const QDateTime moment = AutomationDateTime::toDateTime(modified);
        item->overrideTimes(moment.addDays(-1), moment);
        return item;
    }
    std::shared_ptr<outlook::Item> postWithIdentity(
        const std::shared_ptr<outlook::Folder>& folder, const QString& subject, const QString& identity)
    {
        const auto item = newItem(folder, subject, 6);
        item->userProperties()->add(identityName, outlook::UserProperties::Text)->setValue(identity);
        item->save();
        return item;
    }

    qint32 progress(const char* name) { return root->engineMonitor->ProgressCounterRead(QString::fromLatin1(name)); }
    int confirmations() const
    {
        return int(std::count_if(seenStatuses.begin(), seenStatuses.end(), [](osStatusEvents status) {
            return status == osStatusEvents::osAbortConfirmed || status == osStatusEvents::osShutdownNow;
        }));
    }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<StandInRoot> root;
    std::shared_ptr<History> history;
    std::shared_ptr<Agent> agent;
    std::shared_ptr<RecordingArchive> archive = std::make_shared<RecordingArchive>();
    std::shared_ptr<outlook::Folder> store;
    std::shared_ptr<outlook::Folder> watched;
    EventConnection statuses;
    QList<osStatusEvents> seenStatuses;
};

// ---- Due tasks ----

TEST_F(AgentRunTest, PollTasksSetsTheBitOfEachRunWhosePeriodHasPassed)
{
    agent->setFileAfterCount(2);
    agent->setRunPurgeAfterCount(3);
    agent->setRunPurgeAfterUnits(QStringLiteral("Hours"));
    const qint32 file = qint32(osAgentTasks::osRunFile);
    const qint32 purge = qint32(osAgentTasks::osRunPurge);
    const qint32 import = qint32(osAgentTasks::osRunImport);
    struct Case
    {
        const char* what;
        AutomationDate lastFile;
        AutomationDate lastPurge;
        AutomationDate importTime;
        qint32 expected;
    };
    const AutomationDate never {};
    const Case cases[] = {
        { "nothing due yet", secondsAgo(7000), secondsAgo(10000), never, 0 },
        { "filing due when its period has passed", secondsAgo(7205), secondsAgo(10000), never, file },
        { "never filed or purged: both due at once", never, never, never, file | purge },
        { "a last run in the future is not due", secondsAgo(-600), secondsAgo(10805), never, purge },
        // Recorded by a clock that has since moved back (a change of time zone westwards).
        { "a last run further ahead than its period is due", secondsAgo(-86400), secondsAgo(-10900), never,
            file | purge },
        { "an import time ahead is not due", secondsAgo(60), secondsAgo(60), secondsAgo(-120), 0 },
        { "an import time reached is due", secondsAgo(60), secondsAgo(60), secondsAgo(1), import },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent->setLastFile(c.lastFile);
        agent->setLastPurge(c.lastPurge);
        agent->setImportTime(c.importTime);
        EXPECT_EQ(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning), c.expected);
        EXPECT_EQ(agent->pollTasks(osPollEvents::slTimerOutlookRunInFocus), c.expected);
        // The mail client starting or stopping asks for nothing.
        EXPECT_EQ(agent->pollTasks(osPollEvents::slOutlookStart), 0);
        EXPECT_EQ(agent->pollTasks(osPollEvents::slOutlookStop), 0);
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentRunTest, DisabledRunsAreNeverDue)
{
    agent->setImportTime(secondsAgo(10));
    agent->setFileDisabled(true);
    agent->setPurgeDisabled(true);
    agent->setImportDisabled(true);
    EXPECT_EQ(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning), 0);

    agent->setFileDisabled(false);
    root->fileOff = true;
    EXPECT_EQ(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning), 0);
    itemAt(watched, QStringLiteral("one"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    EXPECT_EQ(agent->countActiveManagedItems(), 0);
    root->fileOff = false;
    EXPECT_EQ(agent->countActiveManagedItems(), 1);
}

TEST_F(AgentRunTest, AZeroFilePeriodKeepsTheAgentIdleAndIsLoggedOncePerSetting)
{
    // Fault guarded: the message came on every poll, every few seconds.
    agent->setFileAfterCount(0);
    agent->setImportTime(secondsAgo(10));
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_EQ(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning), 0);
    EXPECT_EQ(log->takeLines().filter(QStringLiteral("Agent run period set to zero")).size(), 1);

    // Another setting that gives zero is said again; so is zero after a valid period.
    agent->setFileAfterUnits(QStringLiteral("Fortnights"));
    agent->pollTasks(osPollEvents::slOutlookStart);
    agent->pollTasks(osPollEvents::slOutlookStart);
    EXPECT_EQ(log->takeLines().filter(QStringLiteral("Agent run period set to zero")).size(), 1);
    agent->setFileAfterCount(1);
    agent->setFileAfterUnits(QStringLiteral("Hours"));
    EXPECT_NE(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning), 0);
    agent->setFileAfterCount(0);
    agent->pollTasks(osPollEvents::slTimerOutlookNotRunning);
    EXPECT_EQ(log->takeLines().filter(QStringLiteral("Agent run period set to zero")).size(), 1);
}

// ---- Filing ----

TEST_F(AgentRunTest, FilingTakesTheItemsAfterTheWatermarkToTheSecondAndSubFoldersOfItsType)
{
    archive->watermark = at(2024, 5, 14, 10, 15, 30);
    itemAt(watched, QStringLiteral("same second"), at(2024, 5, 14, 10, 15, 30));
    itemAt(watched, QStringLiteral("a second later"), at(2024, 5, 14, 10, 15, 31));
    itemAt(watched, QStringLiteral("a minute earlier"), at(2024, 5, 14, 10, 14, 30));
    const auto sub = watched->folders()->add(QStringLiteral("Sub"), 6);
    itemAt(sub, QStringLiteral("in the sub-folder"), at(2024, 6, 1));
    // A calendar below the mail folder is counted but not filed, nor anything below it.
    const auto calendar = watched->folders()->add(QStringLiteral("Dates"), 9);
    itemAt(calendar, QStringLiteral("meeting"), at(2024, 6, 1), 1);
    const auto belowCalendar = calendar->folders()->add(QStringLiteral("Mail below"), 6);
    itemAt(belowCalendar, QStringLiteral("hidden"), at(2024, 6, 1));
    watchFiled(*agent, watched->folderPath());
    agent->AddFolder(store->folderPath() + QStringLiteral("\\Missing"));
    agent->setSubFolders(true);

    const AutomationDate before = secondsAgo(1);
    EXPECT_TRUE(agent->runFile());

    // The sub-folder first, then the folder's own items in their order.
    EXPECT_EQ(archive->subjects(archive->filed),
        (QStringList { QStringLiteral("in the sub-folder"), QStringLiteral("a second later") }));
    EXPECT_EQ(archive->filed.value(0).category, QStringLiteral("S:") + sub->folderPath());
    EXPECT_EQ(archive->filed.value(1).category, QStringLiteral("S:") + watched->folderPath());
    EXPECT_EQ(archive->refreshes, 1);
    EXPECT_GE(agent->lastFile(), before);
    const auto monitor = root->engineMonitor;
    EXPECT_FALSE(monitor->filing());
    EXPECT_EQ(monitor->ProgressCounterExists(QStringLiteral("Progress")), 0);
    EXPECT_EQ(monitor->ForecastCounterExists(QStringLiteral("AgentItems")), 0);
    EXPECT_TRUE(seenStatuses.isEmpty());
    EXPECT_TRUE(root->runLets.isEmpty());
    // The missing watched folder is logged by the folder lookup only (forecast and walk).
    const QStringList lines = log->takeLines();
    EXPECT_EQ(lines.filter(QStringLiteral("Missing not found")).size(), lines.size());
}

TEST_F(AgentRunTest, ADisabledRunDoesNothing)
{
    itemAt(watched, QStringLiteral("one"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    agent->AddImport(watched->folderPath(), false);
    agent->setImportTime(secondsAgo(5));
    const AutomationDate importTime = agent->importTime();
    agent->setFileDisabled(true);
    agent->setImportDisabled(true);
    EXPECT_TRUE(agent->runFile());
    EXPECT_TRUE(agent->runImport());
    EXPECT_TRUE(archive->filed.isEmpty());
    EXPECT_TRUE(archive->imported.isEmpty());
    EXPECT_EQ(agent->lastFile(), AutomationDate {});
    EXPECT_EQ(agent->importTime(), importTime);
    EXPECT_EQ(agent->imports().size(), 1);
    EXPECT_EQ(archive->refreshes, 0);
}

TEST_F(AgentRunTest, ARepeatedIdentityInOneFolderIsFiledWithoutIt)
{
    postWithIdentity(watched, QStringLiteral("first"), QStringLiteral("id-1"));
    postWithIdentity(watched, QStringLiteral("copy"), QStringLiteral("id-1"));
    const auto other = store->folders()->add(QStringLiteral("Other"), 6);
    postWithIdentity(other, QStringLiteral("elsewhere"), QStringLiteral("id-1"));
    agent->AddFolder(watched->folderPath());
    agent->AddFolder(other->folderPath());

    EXPECT_TRUE(agent->runFile());
    ASSERT_EQ(archive->filed.size(), 3);
    EXPECT_EQ(archive->filed.value(0).identity, QStringLiteral("id-1"));
    EXPECT_EQ(archive->filed.value(1).identity, QString());
    // Another folder of the same run keeps its identity.
    EXPECT_EQ(archive->filed.value(2).identity, QStringLiteral("id-1"));
}

TEST_F(AgentRunTest, AnItemChangedDuringARunIsFiledAgainByTheNextRun)
{
    // Fault guarded: the stores' watermark, taken from copies made during the run, passed over an
    // item that changed after it was read, and that change was never filed.
    itemAt(watched, QStringLiteral("first"), at(2024, 1, 1));
    const auto second = itemAt(watched, QStringLiteral("second"), at(2024, 1, 2));
    agent->AddFolder(watched->folderPath());
    bool changed = false;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>&) {
        if (!changed) {
            changed = true;
            const auto live = m_session->getItemFromID(second->entryID(), store->storeID());
            live->setSubject(QStringLiteral("second, edited"));
            live->save();
        }
        return true;
    };
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archive->filed.size(), 2);
    EXPECT_EQ(agent->unfiledItems(), 1);

    archive->filed.clear();
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archive->subjects(archive->filed), QStringList { QStringLiteral("second, edited") });
}

TEST_F(AgentRunTest, AnItemSetBackASecondBelowTheMomentItWasFiledIsFiledAgainByTheNextRun)
{
    // Fault guarded: the next run read after the second before this run's start, so an item filed
    // in the run's first second that another program then edited with a clock a second behind
    // (its time set a second below the moment it was filed) was never read again.
    const auto item = itemAt(watched, QStringLiteral("filed"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    QDateTime filedAt;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>&) {
        filedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        return true;
    };
    EXPECT_TRUE(agent->runFile());
    ASSERT_TRUE(filedAt.isValid());
    const auto live = m_session->getItemFromID(item->entryID(), store->storeID());
    live->setSubject(QStringLiteral("filed, edited a second behind"));
    live->save();
    live->overrideTimes(live->creationTime(), filedAt.addSecs(-1));

    archive->filed.clear();
    archive->onItem = nullptr;
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archive->subjects(archive->filed), QStringList { QStringLiteral("filed, edited a second behind") });
}

TEST_F(AgentRunTest, AFailingSubFolderIsLoggedAndTheRunGoesOn)
{
    // Fault guarded: a sub-folder's failure was confirmed as an abort and stopped the engine.
    const auto bad = watched->folders()->add(QStringLiteral("Bad"), 6);
    itemAt(bad, QStringLiteral("poison"), at(2024, 1, 1));
    const auto good = watched->folders()->add(QStringLiteral("Good"), 6);
    itemAt(good, QStringLiteral("fine"), at(2024, 1, 1));
    itemAt(watched, QStringLiteral("own"), at(2024, 1, 1));
    const auto other = store->folders()->add(QStringLiteral("Other"), 6);
    itemAt(other, QStringLiteral("next folder"), at(2024, 1, 1));
    // An item the archive cannot file counts as an error and the walk goes on.
    itemAt(other, QStringLiteral("refused"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    agent->AddFolder(other->folderPath());
    agent->setSubFolders(true);
    archive->onItem = [](const std::shared_ptr<outlook::Item>& item) {
        if (item->subject() == QLatin1String("poison"))
            throw std::runtime_error("store unavailable");
        return item->subject() != QLatin1String("refused");
    };

    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archive->subjects(archive->filed),
        (QStringList { QStringLiteral("fine"), QStringLiteral("own"), QStringLiteral("next folder") }));
    EXPECT_TRUE(seenStatuses.isEmpty());
    EXPECT_TRUE(root->runLets.isEmpty());
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("store unavailable")));

    // What was not filed is met again by the next run: the watermark did not move past it.
    archive->filed.clear();
    archive->onItem = nullptr;
    EXPECT_TRUE(agent->runFile());
    EXPECT_TRUE(archive->subjects(archive->filed).contains(QStringLiteral("poison")));
    EXPECT_TRUE(archive->subjects(archive->filed).contains(QStringLiteral("refused")));
}

TEST_F(AgentRunTest, AnAbortEndsTheRunAfterTheItemInHandAndIsConfirmedOnce)
{
    // Fault guarded: the run went on with the next watched folder and confirmed the abort again.
    const auto sub = watched->folders()->add(QStringLiteral("Sub"), 6);
    for (int i = 1; i <= 3; ++i)
        itemAt(sub, QStringLiteral("sub %1").arg(i), at(2024, 1, i));
    itemAt(watched, QStringLiteral("own"), at(2024, 1, 1));
    const auto other = store->folders()->add(QStringLiteral("Other"), 6);
    itemAt(other, QStringLiteral("next folder"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    agent->AddFolder(other->folderPath());
    agent->setSubFolders(true);
    root->engineMonitor->setProcessing(true);
    seenStatuses.clear();
    // The stop comes in as a call that the engine serves between items.
    archive->onItem = [&](const std::shared_ptr<outlook::Item>& item) {
        if (item->subject() == QLatin1String("sub 1"))
            QTimer::singleShot(0, root->engineMonitor.get(), [monitor = root->engineMonitor] { monitor->Abort(); });
        return true;
    };

    EXPECT_FALSE(agent->runFile());
    EXPECT_EQ(archive->subjects(archive->filed), QStringList { QStringLiteral("sub 1") });
    EXPECT_EQ(confirmations(), 1);
    EXPECT_TRUE(root->engineMonitor->aborted());
    EXPECT_EQ(root->runLets, QList<bool> { false });
    EXPECT_GT(agent->lastFile(), AutomationDate {});

    // The next run starts afresh from the same watermark: what the abort left is filed (and the
    // item filed before the abort is met again, as a duplicate).
    archive->filed.clear();
    archive->onItem = nullptr;
    root->engineMonitor->setProcessing(true);
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archive->subjects(archive->filed),
        (QStringList { QStringLiteral("sub 1"), QStringLiteral("sub 2"), QStringLiteral("sub 3"), QStringLiteral("own"),
            QStringLiteral("next folder") }));
    EXPECT_EQ(confirmations(), 1);
}

TEST_F(AgentRunTest, ARunServesCallsBetweenItemsAndRefusesANestedRun)
{
    for (int i = 1; i <= 5; ++i)
        itemAt(watched, QStringLiteral("item %1").arg(i), at(2024, 1, i));
    agent->AddFolder(watched->folderPath());
    QList<qint32> progressSeen;
    bool nestedResult = false;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>& item) {
        if (item->subject() == QLatin1String("item 2")) {
            // A control panel reading the monitor, and one asking for a run at once.
            QTimer::singleShot(0, [&] {
                progressSeen.append(progress("Progress"));
                nestedResult = agent->runFile();
            });
        }
        return true;
    };
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(progressSeen, QList<qint32> { 1 });
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(archive->filed.size(), 5);
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("A run is in progress")));
}

// A purge asked for while a filing run serves calls would share and clear the run's counters: it
// is refused, logged, and left due.
TEST_F(AgentRunTest, APurgeAskedForDuringARunIsRefusedAndLeavesTheRunsCounters)
{
    for (int i = 1; i <= 3; ++i)
        itemAt(watched, QStringLiteral("item %1").arg(i), at(2024, 1, i));
    agent->AddFolder(watched->folderPath());
    QList<qint32> progressAround;
    bool purgeResult = false;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>& item) {
        if (item->subject() == QLatin1String("item 2")) {
            progressAround.append(progress("Progress"));
            purgeResult = agent->runPurge();
            progressAround.append(progress("Progress"));
        }
        return true;
    };
    EXPECT_TRUE(agent->runFile());
    EXPECT_TRUE(purgeResult);
    ASSERT_EQ(progressAround.size(), 2);
    EXPECT_GT(progressAround[0], 0);
    EXPECT_EQ(progressAround[1], progressAround[0]);
    EXPECT_EQ(agent->lastPurge(), AutomationDate {});
    EXPECT_EQ(archive->filed.size(), 3);
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Agent.RunPurge: A run is in progress")));
}

// ---- The purge's parts, called by name ----

// An archive that holds the copies the test made, by their source's entry identifier.
class CopiesArchive : public PurgeArchive
{
public:
    FoundItems findCopies(ItemFamily, const QString&, const std::shared_ptr<outlook::Item>& item) override
    {
        return copies.value(item->entryID());
    }
    bool holds(const std::shared_ptr<outlook::Folder>&) override { return false; }
    QHash<QString, QList<std::shared_ptr<outlook::Item>>> copies;
};

// Each part of the purge a client calls by name: the folder, and each item type's selection. An
// old mail with an equivalent archived copy goes; an old item of each handler's type that was
// never archived stays and is counted as walked; a remote item stays uncounted; the generic
// message test tells a meeting item from a mail.
TEST_F(AgentRunTest, ThePurgesPartsAreServedByName)
{
    const auto archived = std::make_shared<CopiesArchive>();
    agent->setPurgeArchive(archived);
    agent->setPurgeNotify(qint32(slPurgeNotify::PNDontAsk));
    const auto archiveFolder = attach(QStringLiteral("archive.pst"))->folders()->add(QStringLiteral("Archive"), 6);
    const QDateTime old = QDateTime::currentDateTime().addDays(-400);
    const auto make = [&](const QString& type, const QString& subject) {
        auto made = outlook::Item::create(type);
        made->attachToFolder(watched->store(), watched->folderId());
        made->setSubject(subject);
        if (made->hasProperty(QStringLiteral("ReceivedTime")))
            made->setProperty(QStringLiteral("ReceivedTime"), old);
        if (made->hasProperty(QStringLiteral("Start"))) {
            made->setProperty(QStringLiteral("Start"), old);
            made->setProperty(QStringLiteral("End"), old.addSecs(3600));
        }
        if (made->hasProperty(QStringLiteral("Complete"))) {
            made->setProperty(QStringLiteral("DueDate"), old);
            made->setProperty(QStringLiteral("Complete"), true);
        }
        made->save();
        made->overrideTimes(old, old);
        return made;
    };
    const auto present = [&](const std::shared_ptr<outlook::Item>& item) {
        try {
            return bool(m_session->getItemFromID(item->entryID(), item->parent()->storeID()));
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto archiveCopy = [&](const std::shared_ptr<outlook::Item>& item) {
        auto copy = item->copy();
        copy->move(archiveFolder);
        archived->copies[item->entryID()] = { m_session->getItemFromID(copy->entryID(), archiveFolder->storeID()) };
    };
    const ObjectHandle served = agent->handle();
    const QVariant folder = QVariant::fromValue(watched);

    struct Case
    {
        const char* member;
        const char* typeName;
        bool walked;
    };
    const Case cases[] = {
        { "PurgeNoteItems", "NoteItem", true },
        { "PurgeMailItems", "MailItem", true },
        { "PurgePostItems", "PostItem", true },
        { "PurgeAppointmentItems", "AppointmentItem", true },
        { "PurgeTaskItems", "TaskItem", true },
        { "PurgeGenMessageItems", "MeetingItem", false },
        { "PurgeDocumentItems", "DocumentItem", true },
        { "PurgeRemoteItems", "RemoteItem", true },
        { "PurgeDistListItems", "DistListItem", true },
        { "PurgeContactItems", "ContactItem", true },
    };
    for (const Case& row : cases) {
        const QString member = QLatin1String(row.member);
        SCOPED_TRACE(member.toStdString());
        const auto item = make(QLatin1String(row.typeName), member + QStringLiteral(" never archived"));
        root->engineMonitor->ProgressCountersReset();
        QVariantList args { folder };
        if (member == QLatin1String("PurgeGenMessageItems"))
            args.append(QLatin1String(row.typeName));
        EXPECT_TRUE(served.call(member, args).toBool());
        EXPECT_TRUE(present(item));
        EXPECT_EQ(progress("Progress"), row.walked ? 1 : 0);
        const bool lookedUp = member != QLatin1String("PurgeRemoteItems");
        EXPECT_EQ(progress("NotInFile"), lookedUp ? 1 : 0);
        item->deleteItem();
    }

    // An archived mail goes by its own handler and by the folder's purge; the one beside it stays.
    for (const QVariantList& call : { QVariantList { QStringLiteral("PurgeMailItems"), folder },
             QVariantList { QStringLiteral("PurgeFolder"), folder, false } }) {
        SCOPED_TRACE(call.first().toString().toStdString());
        const auto filed = make(QStringLiteral("MailItem"), QStringLiteral("archived"));
        const auto unfiled = make(QStringLiteral("MailItem"), QStringLiteral("not archived"));
        archiveCopy(filed);
        EXPECT_TRUE(served.call(call.first().toString(), call.mid(1)).toBool());
        EXPECT_FALSE(present(filed));
        EXPECT_TRUE(present(unfiled));
        unfiled->deleteItem();
    }

    const auto meeting = make(QStringLiteral("MeetingItem"), QStringLiteral("meeting"));
    const auto mail = make(QStringLiteral("MailItem"), QStringLiteral("mail"));
    EXPECT_TRUE(served.call(QStringLiteral("IsGenMessageItem"), { OutlookItemVariant::wrap(meeting) }).toBool());
    EXPECT_FALSE(served.call(QStringLiteral("IsGenMessageItem"), { OutlookItemVariant::wrap(mail) }).toBool());
    // Nothing, Empty and a value that is no item are of another type: False, and nothing logged.
    const QStringList linesBefore = log->lines();
    for (const QVariant& notAnItem : { QVariant(), QVariant::fromValue(ObjectHandle()), QVariant(42),
             QVariant(QStringLiteral("MeetingItem")) }) {
        EXPECT_FALSE(served.call(QStringLiteral("IsGenMessageItem"), { notAnItem }).toBool())
            << notAnItem.typeName();
    }
    EXPECT_EQ(log->lines(), linesBefore);

    // Without a folder nothing is purged, and the failure is logged under the member.
    EXPECT_FALSE(served.call(QStringLiteral("PurgeMailItems"), { QVariant() }).toBool());
    EXPECT_TRUE(log->hasLineContaining(
        QStringLiteral("Stowlet Agent.PurgeMailItems: Object variable or With block variable not set (91)")));
    EXPECT_TRUE(present(mail));
}

// A part of the purge asked for while a run serves calls waits, as a whole purge does: nothing of
// the folder goes.
TEST_F(AgentRunTest, APurgePartAskedForDuringARunIsRefused)
{
    itemAt(watched, QStringLiteral("item 1"), at(2024, 1, 1));
    agent->AddFolder(watched->folderPath());
    agent->setPurgeNotify(qint32(slPurgeNotify::PNDontAsk));
    std::optional<bool> purged;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>&) {
        purged = agent->handle().call(QStringLiteral("PurgeFolder"), { QVariant::fromValue(watched), true }).toBool();
        return true;
    };
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(purged, std::optional<bool>(false));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Agent.PurgeFolder: A run is in progress")));
    EXPECT_EQ(watched->items()->count(), 1);
}

// ---- Import ----

TEST_F(AgentRunTest, AnImportCopiesEachListedFolderOnceAndClearsItsEntry)
{
    const auto first = store->folders()->add(QStringLiteral("Old"), 6);
    postWithIdentity(first, QStringLiteral("filed before"), QStringLiteral("id-9"));
    itemAt(first, QStringLiteral("plain"), at(2020, 1, 1));
    const auto sub = first->folders()->add(QStringLiteral("Sub"), 6);
    itemAt(sub, QStringLiteral("below"), at(2020, 1, 1));
    const auto second = store->folders()->add(QStringLiteral("Older"), 6);
    itemAt(second, QStringLiteral("other"), at(2019, 1, 1));
    agent->AddImport(first->folderPath(), true);
    const QString gone = store->folderPath() + QStringLiteral("\\Gone");
    agent->AddImport(gone, false);
    agent->AddImport(second->folderPath(), false);
    agent->setImportTime(secondsAgo(5));

    EXPECT_TRUE(agent->runImport());
    EXPECT_EQ(archive->subjects(archive->imported),
        (QStringList { QStringLiteral("below"), QStringLiteral("filed before"), QStringLiteral("plain"),
            QStringLiteral("other") }));
    // No copy carries an identity.
    for (const Handed& one : archive->imported)
        EXPECT_EQ(one.identity, QString()) << one.subject.toStdString();
    EXPECT_EQ(archive->imported.value(0).category, QStringLiteral("S:") + sub->folderPath());
    // The missing folder's entry waits for a new import time.
    EXPECT_EQ(agent->imports(), QStringList { gone });
    EXPECT_EQ(agent->importTime(), AutomationDate {});
    EXPECT_FALSE(root->engineMonitor->importing());
}

TEST_F(AgentRunTest, AFailedImportStaysDueResumesWithoutCopyingTwiceAndLetsTheRestRun)
{
    // Faults guarded: the retry archived again what the failed attempt had imported, the failure
    // ended every tick before the later agents, and an item the archive refused (false, no throw)
    // let its folder count as imported, so that item was never imported.
    struct Row
    {
        const char* name;
        bool throws;
        QStringList firstRun;
        QStringList retry;
    };
    const QList<Row> rows {
        { "throws", true, { QStringLiteral("a"), QStringLiteral("d") }, { QStringLiteral("b"), QStringLiteral("c") } },
        { "refuses", false, { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d") },
            { QStringLiteral("b") } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString suffix = QString::fromLatin1(row.name);
        const auto failing = store->folders()->add(QStringLiteral("Failing ") + suffix, 6);
        itemAt(failing, QStringLiteral("a"), at(2020, 1, 1));
        itemAt(failing, QStringLiteral("b"), at(2020, 1, 2));
        itemAt(failing, QStringLiteral("c"), at(2020, 1, 3));
        const auto fine = store->folders()->add(QStringLiteral("Fine ") + suffix, 6);
        itemAt(fine, QStringLiteral("d"), at(2020, 1, 4));
        agent->AddImport(failing->folderPath(), false);
        agent->AddImport(fine->folderPath(), false);
        agent->setImportTime(secondsAgo(5));
        archive->imported.clear();
        archive->onItem = [throws = row.throws](const std::shared_ptr<outlook::Item>& item) {
            if (item->subject() != QLatin1String("b"))
                return true;
            if (throws)
                throw std::runtime_error("disk full");
            return false;
        };

        EXPECT_TRUE(agent->runImport());
        EXPECT_EQ(archive->subjects(archive->imported), row.firstRun);
        EXPECT_EQ(agent->imports(), QStringList { failing->folderPath() });
        EXPECT_NE(agent->importTime(), AutomationDate {});
        EXPECT_NE(agent->pollTasks(osPollEvents::slTimerOutlookNotRunning) & qint32(osAgentTasks::osRunImport), 0);
        EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Failure importing folder: ") + failing->folderPath()));
        EXPECT_TRUE(seenStatuses.isEmpty());

        archive->imported.clear();
        archive->onItem = nullptr;
        EXPECT_TRUE(agent->runImport());
        EXPECT_EQ(archive->subjects(archive->imported), row.retry);
        EXPECT_TRUE(agent->imports().isEmpty());
        EXPECT_EQ(agent->importTime(), AutomationDate {});
    }
}

// The import records what it took as it goes, with the stores' commits (at the latest after a
// bounded number of items), not only when it stops: an engine killed half-way loses at most the
// items since the last commit, and the next attempt passes over the rest.
TEST_F(AgentRunTest, AnImportRecordsItsProgressAsItGoes)
{
    const auto folder = store->folders()->add(QStringLiteral("Old"), 6);
    const int total = RunBatch::commitItems + 60;
    for (int i = 0; i < total; ++i)
        newItem(folder, QStringLiteral("item %1").arg(i), 6);
    agent->AddImport(folder->folderPath(), false);
    agent->setImportTime(secondsAgo(5));
    const auto recorded = [] {
        int count = 0;
        const ConfigEntryRef imports = ConfigClient::root().Entry(agentKey + QStringLiteral(".Imports"));
        for (const ConfigEntryRef& entry : imports.ConfigEntries()) {
            count += int(SettingVariant::toText(entry.GetContent(QStringLiteral("ImportedItems")))
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             .size());
        }
        return count;
    };
    int recordedNearTheEnd = -1;
    archive->onItem = [&](const std::shared_ptr<outlook::Item>&) {
        if (archive->imported.size() == total - 1)
            recordedNearTheEnd = recorded();
        return true;
    };

    EXPECT_TRUE(agent->runImport());
    EXPECT_EQ(archive->imported.size(), total);
    // At most the bound's worth of items since the last commit is not yet recorded.
    EXPECT_GE(recordedNearTheEnd, total - 1 - RunBatch::commitItems);
    EXPECT_LT(recordedNearTheEnd, total);
    EXPECT_TRUE(agent->imports().isEmpty());
}

TEST_F(AgentRunTest, AnAbortedImportIsConfirmedOnceAndResumesWhereItStopped)
{
    const auto folder = store->folders()->add(QStringLiteral("Old"), 6);
    const auto sub = folder->folders()->add(QStringLiteral("Sub"), 6);
    itemAt(sub, QStringLiteral("s1"), at(2020, 1, 1));
    itemAt(sub, QStringLiteral("s2"), at(2020, 1, 2));
    itemAt(folder, QStringLiteral("own"), at(2020, 1, 3));
    agent->AddImport(folder->folderPath(), true);
    agent->setImportTime(secondsAgo(5));
    const AutomationDate importTime = agent->importTime();
    root->engineMonitor->setProcessing(true);
    seenStatuses.clear();
    archive->onItem = [&](const std::shared_ptr<outlook::Item>& item) {
        if (item->subject() == QLatin1String("s1"))
            QTimer::singleShot(0, root->engineMonitor.get(), [monitor = root->engineMonitor] { monitor->Abort(); });
        return true;
    };

    EXPECT_FALSE(agent->runImport());
    EXPECT_EQ(archive->subjects(archive->imported), QStringList { QStringLiteral("s1") });
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(agent->imports(), QStringList { folder->folderPath() });
    EXPECT_EQ(agent->importTime(), importTime);

    archive->imported.clear();
    archive->onItem = nullptr;
    root->engineMonitor->setProcessing(true);
    EXPECT_TRUE(agent->runImport());
    EXPECT_EQ(archive->subjects(archive->imported), (QStringList { QStringLiteral("s2"), QStringLiteral("own") }));
    EXPECT_TRUE(agent->imports().isEmpty());
}

// A page that the walk read ahead of itself (while the batch let other programs in) is what the
// walk gets only while no other connection has committed to the file since; otherwise it is read
// again as the walk reaches it.
TEST_F(AgentRunTest, APageReadAheadOfTheWalkIsReadAgainOnceAnotherProgramChangedTheFile)
{
    for (const bool changed : { false, true }) {
        const auto folder = inbox()->folders()->add(
            changed ? QStringLiteral("Changed") : QStringLiteral("Unchanged"), outlook::NameSpace::FolderInbox);
        QStringList entryIDs;
        for (int i = 1; i <= 20; ++i)
            entryIDs << newItem(folder, QStringLiteral("item %1").arg(i))->entryID();
        PagedItems walk(folder->items(), entryIDs, 10);
        ASSERT_TRUE(walk.next());
        ASSERT_TRUE(walk.readAhead(folder->store()));
        EXPECT_EQ(walk.readAheadCount(), 10);
        if (changed) {
            const QString other = QStringLiteral("other program");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
                db.setDatabaseName(folder->store()->path());
                ASSERT_TRUE(db.open());
                QSqlQuery query(db);
                ASSERT_TRUE(query.exec(
                    QStringLiteral("UPDATE items SET subject = 'changed' WHERE entry_id = '%1'").arg(entryIDs.at(14))));
                db.close();
            }
            QSqlDatabase::removeDatabase(other);
        }
        const qint64 readBefore = outlook::Items::itemsRead();
        QStringList subjects;
        while (const std::shared_ptr<outlook::Item> item = walk.next())
            subjects << item->subject();
        ASSERT_EQ(subjects.size(), 19);
        EXPECT_EQ(subjects.at(13), changed ? QStringLiteral("changed") : QStringLiteral("item 15")) << changed;
        EXPECT_EQ(outlook::Items::itemsRead() - readBefore, changed ? 10 : 0) << changed;
    }
}

} // namespace
