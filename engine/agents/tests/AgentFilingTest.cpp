// An agent filing end to end through the history into a fresh archive: the periods, agent stores
// and dated stores are made on the first add, a second run files nothing new, an edited item
// reaches the archive, and an import copies a folder once.
#include "engine/agents/Agent.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/FileSteps.h"
#include "engine/core/Monitor.h"
#include "engine/core/StowletServer.h"
#include "engine/agents/tests/MailAgentArchive.h"
#include "engine/periods/tests/PeriodArchiveFixture.h"
#include "engine/stores/AgentStore.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/automation/InvokeKind.h"
#include "platform/runtime/LocalTime.h"
#include "tests/support/PinnedTimeZone.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

using namespace qv;
using namespace qv::test;

namespace {

const QString agentKey = QStringLiteral("Componants.Stowlet.History.Agents.1");

// The session root with the process's monitor, which the runs and the history count on.
class AgentFilingTest : public PeriodArchiveFixture
{
protected:
    void SetUp() override
    {
        root = std::make_shared<RunRoot>();
        PeriodArchiveFixture::root = root;
        prepareMailAgentArchive(*tree, agentKey);
        PeriodArchiveFixture::SetUp();
        agent = history->agentCollection()->objectsAs<Agent>().value(0);
        ASSERT_TRUE(agent);
        watched = inbox();
        agent->AddFolder(watched->folderPath());
    }
    void TearDown() override
    {
        agent.reset();
        PeriodArchiveFixture::TearDown();
        EngineProcessValues::reset();
        StowletServer::reset();
    }

    std::shared_ptr<outlook::Item> mail(const QString& subject, const QString& body, int month, int year = 2024)
    {
        const auto item = std::dynamic_pointer_cast<outlook::MailItem>(watched->items()->add(0));
        item->setSubject(subject);
        item->setBody(body);
        item->setReceivedTime(localTime(year, month, 1, 9, 30));
        item->save();
        item->overrideTimes(localTime(year, month, 1, 9, 30), localTime(year, month, 1, 9, 31));
        return item;
    }
    // A saved item of the kind in the watched folder, made at `created` and last modified a minute
    // later; an appointment starts, a task falls due, a post arrives the day after.
    std::shared_ptr<outlook::Item> item(
        const QString& kind, const QString& subject, const QString& body, const QDateTime& created)
    {
        const auto made = outlook::Item::create(kind);
        made->attachToFolder(watched->store(), watched->folderId());
        made->setSubject(subject);
        made->setBody(body);
        const QDateTime dated = created.addDays(1);
        if (const auto appointment = std::dynamic_pointer_cast<outlook::AppointmentItem>(made)) {
            appointment->setStart(dated);
            appointment->setEnd(dated.addSecs(3600));
        }
        if (const auto task = std::dynamic_pointer_cast<outlook::TaskItem>(made))
            task->setDueDate(dated);
        if (made->hasProperty(QStringLiteral("ReceivedTime")))
            made->setProperty(QStringLiteral("ReceivedTime"), dated);
        made->save();
        made->overrideTimes(created, created.addSecs(60));
        return made;
    }
    // The bodies of the archived copies of the kind, over the archive's period stores.
    QStringList archived(const QString& kind = QStringLiteral("MailItem"))
    {
        QStringList bodies;
        for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
            const auto top = period->rootFolder(false);
            if (top)
                collect(top, kind, bodies);
        }
        bodies.sort();
        return bodies;
    }
    void collect(const std::shared_ptr<outlook::Folder>& folder, const QString& kind, QStringList& bodies)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            collect(below->item(i), kind, bodies);
        const auto items = folder->items();
        for (const auto& item : *items) {
            if (item->typeName() == kind && item->subject() != subject)
                bodies.append(item->body());
        }
    }

    // Dates the archived mail with that body, wherever it lies below the folder.
    void retime(const std::shared_ptr<outlook::Folder>& folder, const QString& body, const QDateTime& modified)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            retime(below->item(i), body, modified);
        const auto items = folder->items();
        for (const auto& item : *items) {
            if (item->body() == body)
                item->overrideTimes(modified, modified);
        }
    }

    std::shared_ptr<RunRoot> root;
    std::shared_ptr<Agent> agent;
    std::shared_ptr<outlook::Folder> watched;
};

TEST_F(AgentFilingTest, AFreshArchiveTakesTheWatchedItemsOnceAndAnEditAgain)
{
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    const auto april = mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    EXPECT_EQ(agent->unfiledItems(), 2);

    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("april body"), QStringLiteral("march body") }));
    EXPECT_EQ(history->periodList().size(), 1);
    EXPECT_EQ(agent->unfiledItems(), 0);

    // Nothing changed: nothing is handed to the archive again.
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archived().size(), 2);

    april->setBody(QStringLiteral("april edited"));
    april->save();
    EXPECT_EQ(agent->unfiledItems(), 1);
    EXPECT_TRUE(agent->runFile());
    EXPECT_TRUE(archived().contains(QStringLiteral("april edited")));
    // The watched folder keeps every item: filing never removes a source.
    EXPECT_EQ(watched->items()->count(), 2);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// An archive folder that held the archive and is then missing (renamed away, a drive unplugged)
// is reported clearly, and nothing is filed or made in its place; once it is back, what waited is
// filed into it.
TEST_F(AgentFilingTest, AVanishedArchiveFolderIsReportedAndNothingIsFiledUntilItIsBack)
{
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), QStringList { QStringLiteral("march body") });
    log->takeLines();

    const QString away = path(QStringLiteral("renamed"));
    for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
        if (const auto top = period->rootFolder(false))
            m_session->removeStore(top);
    }
    ASSERT_TRUE(QDir().rename(storePath(), away));
    // A mail that arrives now.
    const auto april = mail(QStringLiteral("April"), QStringLiteral("april"), 4);
    april->setBody(QStringLiteral("april body"));
    april->save();
    agent->runFile();
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Archive folder missing: ") + storePath()))
        << log->lines().join(QLatin1Char('\n')).toStdString();
    log->takeLines();
    // Asking a period for its store makes nothing either.
    EXPECT_FALSE(history->periodList().value(0)->rootFolder(true));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    log->takeLines();

    ASSERT_TRUE(QDir().rename(away, storePath()));
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("april body"), QStringLiteral("march body") }))
        << log->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(AgentFilingTest, ACopyOfTheArchiveTakenByACallDuringFilingIsWholeAndHoldsWhatWasFiled)
{
    // Fault guarded: a call served while the run's writes were still pending copied a store file
    // without the items filed so far.
    for (int month = 1; month <= 3; ++month)
        mail(QStringLiteral("Mail %1").arg(month), QStringLiteral("body %1").arg(month), month);
    QStringList copies;
    QTimer::singleShot(0, [&] {
        // The store files, copied as the engine's backup copies a file.
        QStringList files;
        QDirIterator found(storePath(), QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString file = found.next();
            if (!file.endsWith(QLatin1String("-journal")))
                files.append(file);
        }
        for (const QString& file : std::as_const(files)) {
            const QString copy = path(QStringLiteral("copy%1.pst").arg(copies.size()));
            FileSteps::copyFile(file, copy);
            copies.append(copy);
        }
        // Once the call has read the store files, no write of the run is pending in them.
        QDirIterator left(storePath(), QDir::Files, QDirIterator::Subdirectories);
        while (left.hasNext())
            ASSERT_FALSE(left.next().endsWith(QLatin1String("-journal"))) << "a write is pending after the copy";
    });
    ASSERT_TRUE(agent->runFile());
    ASSERT_FALSE(copies.isEmpty());

    int filed = 0;
    for (const QString& copy : copies) {
        const QString name = QStringLiteral("copy-check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(copy);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
            EXPECT_EQ(query.value(0).toString(), QStringLiteral("ok"));
            ASSERT_TRUE(
                query.exec(QStringLiteral("SELECT count(*) FROM items WHERE type_name = 'MailItem'")) && query.next());
            filed += query.value(0).toInt();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // The call came after the first item: that one is in the copy, the others were not filed yet.
    EXPECT_EQ(filed, 1);
    EXPECT_EQ(archived().size(), 3);
}

// A call that reads only the monitor's counters is answered with the run's batch left pending; a
// call that reads the archive's stores finds on disk everything filed so far.
TEST_F(AgentFilingTest, AReadOnlyCallLeavesTheRunsBatchPendingAndACallOnTheStoresCommitsIt)
{
    for (int month = 1; month <= 3; ++month)
        mail(QStringLiteral("Mail %1").arg(month), QStringLiteral("body %1").arg(month), month);
    const auto onDisk = [this] {
        int filed = 0;
        QDirIterator files(storePath(), { QStringLiteral("*.pst") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QStringLiteral("disk-check");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(files.next());
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                EXPECT_TRUE(db.open());
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT count(*) FROM items WHERE type_name = 'MailItem'"))
                    && query.next())
                    filed += query.value(0).toInt();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        return filed;
    };
    int afterRead = -1;
    int afterStores = -1;
    qint64 forcedByRead = -1;
    qint64 forcedByStores = -1;
    QTimer::singleShot(0, [&] {
        const qint64 forced = outlook::WriteBatch::counts().forcedByCalls;
        const auto monitor = StowletServer::ensureMonitor();
        QVariantList args;
        monitor->invoke(QStringLiteral("Filing"), InvokeKind::Get, args);
        monitor->invoke(QStringLiteral("Processing"), InvokeKind::Get, args);
        forcedByRead = outlook::WriteBatch::counts().forcedByCalls - forced;
        afterRead = onDisk();
        // The first item is filed; reading the archive's store commits it first.
        EXPECT_EQ(archived().size(), 1);
        forcedByStores = outlook::WriteBatch::counts().forcedByCalls - forced;
        afterStores = onDisk();
    });
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(forcedByRead, 0);
    EXPECT_EQ(afterRead, 0);
    EXPECT_EQ(forcedByStores, 1);
    EXPECT_EQ(afterStores, 1);
    EXPECT_EQ(archived().size(), 3);
    EXPECT_EQ(onDisk(), 3);
}

TEST_F(AgentFilingTest, TheAgentsStoreDatesAreTheHistorysForItsName)
{
    EXPECT_EQ(agent->earliestStore(), AutomationDate {});
    EXPECT_EQ(agent->mostRecentStore(), AutomationDate {});
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    ASSERT_TRUE(agent->runFile());

    const QVariant name = agent->name();
    EXPECT_NE(agent->earliestStore(), AutomationDate {});
    EXPECT_EQ(agent->earliestStore(), history->EarliestStore(name));
    EXPECT_EQ(agent->mostRecentStore(), history->MostRecentStore(name));
    EXPECT_LT(agent->earliestStore(), agent->mostRecentStore());
    EXPECT_EQ(log->takeLines(), QStringList());

    // Without its history the agent has no stores to date: the zero date, and the failure logged.
    agent->Delete();
    EXPECT_EQ(agent->mostRecentStore(), AutomationDate {});
    EXPECT_EQ(log->takeLines().size(), 1);
}

// The agent's figures over the archive its filing made: the periods holding its agent store,
// listed by folder name, and the copies they hold; a period without its agent store is not listed.
TEST_F(AgentFilingTest, TheAgentsFiguresComeFromTheArchiveItFiled)
{
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    mail(QStringLiteral("Old"), QStringLiteral("old body"), 11, 2023);
    ASSERT_TRUE(agent->runFile());
    ASSERT_TRUE(create(2010));
    ASSERT_EQ(history->periodList().size(), 3);

    EXPECT_EQ(agent->itemsCount(), 3);
    const auto periods = agent->property("Periods").value<ObjectHandle>().localAs<AutomationCollection>();
    ASSERT_TRUE(periods);
    ASSERT_EQ(periods->Count(), 2);
    for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
        const QString name = period->folderName();
        SCOPED_TRACE(name.toStdString());
        const bool holdsMail = name != QStringLiteral("File-2010");
        EXPECT_EQ(periods->contains(name), holdsMail);
        if (holdsMail) {
            EXPECT_EQ(toHandle(periods->Item(name)), period->automationHandle());
        }
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(AgentFilingTest, APurgeAfterFilingDeletesOnlyUnchangedFiledItems)
{
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    const auto april = mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    EXPECT_TRUE(agent->runFile());
    // Changed after filing, and never filed: both stay.
    april->setBody(QStringLiteral("april edited"));
    april->save();
    mail(QStringLiteral("May"), QStringLiteral("may body"), 5);
    agent->setRemovePeriod(30);
    agent->setPurgeNotify(1);

    EXPECT_TRUE(agent->runPurge());
    QStringList left;
    const auto items = watched->items();
    for (const auto& item : *items)
        left.append(item->subject());
    left.sort();
    EXPECT_EQ(left, (QStringList { QStringLiteral("April"), QStringLiteral("May") }));
    // The one deleted item has its copy in the archive.
    EXPECT_TRUE(archived().contains(QStringLiteral("march body")));
    EXPECT_NE(agent->lastPurge(), AutomationDate {});
}

// An agent named "2" is looked up by that name wherever the archive is asked for its copies, also
// when another agent's store holds the number 2 in the period and the archive was loaded again
// since the filing: its purge finds its own copies and asks before it deletes.
TEST_F(AgentFilingTest, AnAgentNamedLikeANumberIsWarnedOfItsDueItemsAndPurgesThem)
{
    struct AskingRoot : RunRoot
    {
        qint16 notify(QVariant&, QVariant& details) override
        {
            PurgeNotifyDetails asked;
            EXPECT_TRUE(PurgeNotifyDetails::fromVariant(details, asked));
            questions.append(asked);
            return qint16(slPurgeNotifyResult::PRContinue);
        }
        QList<PurgeNotifyDetails> questions;
    };
    const auto asking = std::make_shared<AskingRoot>();
    asking->session = m_session;
    root = asking;
    PeriodArchiveFixture::root = asking;
    const QString otherKey = QStringLiteral("Componants.Stowlet.History.Agents.2");
    prepareMailAgentArchive(*tree, otherKey);
    tree->SetContent(QStringLiteral("Other"), otherKey + QStringLiteral(".Name"));
    tree->SetContent(QStringLiteral("2"), agentKey + QStringLiteral(".Name"));
    load();
    const auto agentNamed = [&](const QString& name) {
        for (const std::shared_ptr<Agent>& held : history->agentCollection()->objectsAs<Agent>()) {
            if (held->name() == name)
                return held;
        }
        return std::shared_ptr<Agent>();
    };
    agent = agentNamed(QStringLiteral("2"));
    ASSERT_TRUE(agent);
    ASSERT_EQ(agent->index(), 1);
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    ASSERT_TRUE(agent->runFile());
    // The other agent's store comes second in the period: number 2.
    watched = attach(QStringLiteral("other.pst"))->folders()->add(QStringLiteral("Other"), 6);
    agentNamed(QStringLiteral("Other"))->AddFolder(watched->folderPath());
    mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    ASSERT_TRUE(agentNamed(QStringLiteral("Other"))->runFile());
    watched = inbox();
    load();
    agent = agentNamed(QStringLiteral("2"));
    ASSERT_TRUE(agent);
    agent->setRemovePeriod(30);
    agent->setPurgeNotify(qint32(slPurgeNotify::PNAsk));

    EXPECT_TRUE(agent->runPurge());
    ASSERT_EQ(asking->questions.size(), 1);
    EXPECT_EQ(asking->questions.value(0).ItemCount, 1);
    EXPECT_EQ(asking->questions.value(0).AgentName, QStringLiteral("2"));
    EXPECT_EQ(asking->questions.value(0).AgentIndex, 1);
    EXPECT_EQ(watched->items()->count(), 0);
    EXPECT_TRUE(archived().contains(QStringLiteral("march body")));
}

TEST_F(AgentFilingTest, ARunRefreshesOnlyItsOwnAgentsStores)
{
    // A second mail agent over the same archive, watching a folder of its own.
    const QString otherKey = QStringLiteral("Componants.Stowlet.History.Agents.2");
    prepareMailAgentArchive(*tree, otherKey);
    tree->SetContent(QStringLiteral("Other"), otherKey + QStringLiteral(".Name"));
    load();
    const auto agents = history->agentCollection()->objectsAs<Agent>();
    ASSERT_EQ(agents.size(), 2);
    agent = agents.value(0)->name() == QLatin1String("Mail") ? agents.value(0) : agents.value(1);
    const std::shared_ptr<Agent> other = agents.value(0) == agent ? agents.value(1) : agents.value(0);
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    ASSERT_TRUE(agent->runFile());
    watched = m_session->getDefaultFolder(outlook::NameSpace::FolderInbox)->folders()->add(QStringLiteral("Other"), 6);
    other->AddFolder(watched->folderPath());
    mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    ASSERT_TRUE(other->runFile());
    const AutomationDate otherWatermark = history->fileWatermark(QStringLiteral("Other"));
    ASSERT_NE(otherWatermark, AutomationDate {});

    // The other agent's copy changes after its run; only the other agent's next run takes it in.
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
        if (const auto top = period->rootFolder(false))
            retime(top, QStringLiteral("april body"), later);
    }
    EXPECT_TRUE(agent->runFile());
    EXPECT_EQ(history->fileWatermark(QStringLiteral("Other")), otherWatermark);
    EXPECT_TRUE(other->runFile());
    EXPECT_GT(history->fileWatermark(QStringLiteral("Other")), otherWatermark);
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(AgentFilingTest, AnImportCopiesAFolderOnceAndClearsItsEntry)
{
    const auto old
        = m_session->getDefaultFolder(outlook::NameSpace::FolderInbox)->folders()->add(QStringLiteral("Old mail"), 6);
    watched = old;
    mail(QStringLiteral("Old"), QStringLiteral("old body"), 2);
    agent->AddImport(old->folderPath(), false);
    agent->setImportTime(at(2020, 1, 1));

    EXPECT_TRUE(agent->runImport());
    EXPECT_EQ(archived(), QStringList { QStringLiteral("old body") });
    EXPECT_TRUE(agent->imports().isEmpty());
    EXPECT_EQ(agent->importTime(), AutomationDate {});
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(AgentFilingTest, AnItemReadAgainKeepsOneArchivedCopyWhateverItsKind)
{
    // The kinds archived with and without an identity; each is saved again unchanged after the
    // first run, so the second run reads it again.
    const QStringList kinds { QStringLiteral("PostItem"), QStringLiteral("DocumentItem"), QStringLiteral("MeetingItem"),
        QStringLiteral("ReportItem"), QStringLiteral("TaskRequestItem"), QStringLiteral("TaskRequestAcceptedItem") };
    QList<std::shared_ptr<outlook::Item>> items;
    for (const QString& kind : kinds) {
        const auto item = outlook::Item::create(kind);
        item->attachToFolder(watched->store(), watched->folderId());
        item->setSubject(kind);
        item->setBody(kind + QStringLiteral(" body"));
        if (item->hasProperty(QStringLiteral("ReceivedTime")))
            item->setProperty(QStringLiteral("ReceivedTime"), localTime(2024, 3, 1, 9, 30));
        item->save();
        item->overrideTimes(localTime(2024, 3, 1, 9, 30), localTime(2024, 3, 1, 9, 31));
        items.append(item);
    }
    ASSERT_TRUE(agent->runFile());
    // Read again after the filing stamped them, as a mail client shows the item as it is now.
    for (const auto& item : items)
        m_session->getItemFromID(item->entryID(), watched->storeID())->save();
    EXPECT_EQ(agent->unfiledItems(), kinds.size());
    ASSERT_TRUE(agent->runFile());

    QMap<QString, int> copies;
    for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
        const auto top = period->rootFolder(false);
        const auto agentFolders = top ? top->folders() : nullptr;
        for (int i = 1; agentFolders && i <= agentFolders->count(); ++i) {
            const auto stores = agentFolders->item(i)->folders();
            for (int j = 1; j <= stores->count(); ++j) {
                const auto archivedItems = stores->item(j)->items();
                for (const auto& copy : *archivedItems)
                    ++copies[copy->typeName()];
            }
        }
    }
    for (const QString& kind : kinds)
        EXPECT_EQ(copies.value(kind), 1) << kind.toStdString();
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Filing of one kind of item by an agent of that kind's folder type.
class AgentFilingKindTest : public AgentFilingTest, public ::testing::WithParamInterface<QPair<QString, QString>>
{
};

TEST_P(AgentFilingKindTest, ACopyOrATwinOfAFiledItemNeverTakesItsArchivedCopy)
{
    // Fault guarded: the identity is the creation second and a sum of the subject, so a copy of an
    // item, and an item made in the same second with the same subject, carried another item's
    // identity; when it changed, the other item's only archived copy was deleted as out of date
    // (appointments and tasks: replaced), and that item was never filed again.
    const QString kind = GetParam().first;
    agent->setMonitorType(GetParam().second);
    const QDateTime created = localTime(2024, 3, 1, 9, 30);
    const auto firstFiled = item(kind, kind, QStringLiteral("first"), created);
    const auto twinFiled = item(kind, kind, QStringLiteral("twin"), created);
    ASSERT_TRUE(agent->runFile());
    ASSERT_EQ(archived(kind), (QStringList { QStringLiteral("first"), QStringLiteral("twin") }));

    // The items as they are after the filing stamped them. A copy keeps the creation time and
    // every property of its original.
    const auto again = [&](const std::shared_ptr<outlook::Item>& item) {
        return m_session->getItemFromID(item->entryID(), watched->storeID());
    };
    const auto first = again(firstFiled);
    const auto twin = again(twinFiled);
    const auto copy = first->copy();
    copy->setBody(QStringLiteral("copy edited"));
    copy->save();
    twin->setBody(QStringLiteral("twin edited"));
    twin->save();
    // Changed in another minute than its filing, so that the stamps tell the edit apart.
    twin->overrideTimes(created, QDateTime::currentDateTime().addSecs(3600));
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(kind),
        (QStringList { QStringLiteral("copy edited"), QStringLiteral("first"), QStringLiteral("twin edited") }));

    // The original changed at last: its own copy is brought up to date, the others stay.
    first->setBody(QStringLiteral("first edited"));
    first->save();
    first->overrideTimes(created, QDateTime::currentDateTime().addSecs(7200));
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(kind),
        (QStringList { QStringLiteral("copy edited"), QStringLiteral("first edited"), QStringLiteral("twin edited") }));
    EXPECT_EQ(log->takeLines(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Kinds, AgentFilingKindTest,
    ::testing::Values(QPair<QString, QString>(QStringLiteral("PostItem"), QStringLiteral("Mail and Post")),
        QPair<QString, QString>(QStringLiteral("AppointmentItem"), QStringLiteral("Calendar")),
        QPair<QString, QString>(QStringLiteral("TaskItem"), QStringLiteral("Tasks"))),
    [](const ::testing::TestParamInfo<QPair<QString, QString>>& info) { return info.param.first.toStdString(); });

TEST_F(AgentFilingTest, AnItemThatCanNeverBeFiledDoesNotHoldTheWatermarkBack)
{
    // Fault guarded: any failed item made the next run read after the same watermark again, so a
    // draft without a received time or an "Ink" mail was read and logged by every run for good,
    // and UnfiledItems counted items long archived.
    mail(QStringLiteral("Filed"), QStringLiteral("filed body"), 3);
    const auto draft = std::dynamic_pointer_cast<outlook::MailItem>(watched->items()->add(0));
    draft->setSubject(QStringLiteral("Draft"));
    draft->save();
    const auto ink = mail(QStringLiteral("Ink"), QStringLiteral("ink body"), 4);
    ink->setMessageClass(QStringLiteral("IPM.Note.Ink"));
    ink->save();
    for (const auto& refused : { std::static_pointer_cast<outlook::Item>(draft), ink })
        refused->overrideTimes(localTime(2024, 5, 1, 9, 30), localTime(2024, 5, 1, 9, 31));

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), QStringList { QStringLiteral("filed body") });
    const QStringList logged = log->takeLines();
    EXPECT_FALSE(logged.filter(QStringLiteral("Draft")).isEmpty());
    EXPECT_EQ(agent->unfiledItems(), 0);
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(log->takeLines(), QStringList());

    // A failure that may pass (here the move into the store) holds it back: the next run files it.
    const auto late = mail(QStringLiteral("Late"), QStringLiteral("late body"), 5);
    late->save();
    outlook::Item::queueFailure(QStringLiteral("Move"));
    ASSERT_TRUE(agent->runFile());
    log->takeLines();
    EXPECT_EQ(agent->unfiledItems(), 1);
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("filed body"), QStringLiteral("late body") }));
}

// Copies their store file refused at the commit (held by a reader past the busy time-out here, as a
// full disk refuses them) leave their sources as they were: the next run files the items by their
// own dates, into the period they belong to, not by the moment of the attempt.
TEST_F(AgentFilingTest, ItemsWhoseCopiesWereNotCommittedAreFiledLaterIntoTheirOwnPeriod)
{
    outlook::Store::setBusyTimeout(100);
    const auto restoreTimeout = qScopeGuard([] { outlook::Store::setBusyTimeout(outlook::Store::defaultBusyTimeout); });
    agent->setMonitorType(QStringLiteral("Contacts"));
    QHash<QString, QDateTime> modified;
    for (const QString& name : { QStringLiteral("first"), QStringLiteral("second") }) {
        const auto contact = item(QStringLiteral("ContactItem"), name, name, localTime(2024, 3, 1, 9, 30));
        modified.insert(contact->entryID(), contact->lastModificationTime());
    }
    // Once the first item is filed, another program starts reading the archive's files.
    QStringList readers;
    QTimer::singleShot(0, [&] {
        QDirIterator files(storePath(), { QStringLiteral("*.pst") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QStringLiteral("reader%1").arg(readers.size());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(files.next());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && query.next());
            readers.append(name);
        }
    });
    agent->runFile();
    ASSERT_FALSE(readers.isEmpty());
    for (const QString& name : std::as_const(readers)) {
        QSqlDatabase::database(name).rollback();
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("is busy")))
        << log->lines().join(QLatin1Char('\n')).toStdString();
    log->takeLines();
    EXPECT_EQ(archived(QStringLiteral("ContactItem")), QStringList());
    for (auto contact = modified.cbegin(); contact != modified.cend(); ++contact)
        EXPECT_EQ(m_session->getItemFromID(contact.key(), watched->storeID())->lastModificationTime(), contact.value());

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(
        archived(QStringLiteral("ContactItem")), (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    ASSERT_EQ(history->periodList().size(), 1);
    EXPECT_EQ(AutomationDateTime::year(history->periodList().constFirst()->firstEntry()), 2024);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Another program holds the whole mailbox (an exclusive lock) as a filing begins. A lock that
// passes within the run's wait (six busy time-outs) is waited out, calls served meanwhile, and the
// folder is filed; one that outlasts the wait gives the folder up, the log naming the wait's
// bound, and the next run files what it left.
TEST_F(AgentFilingTest, AMailboxLockThatPassesIsWaitedOutAndOneThatOutlastsTheWaitGivesTheFolderUp)
{
    outlook::Store::setBusyTimeout(100);
    const auto restoreTimeout = qScopeGuard([] { outlook::Store::setBusyTimeout(outlook::Store::defaultBusyTimeout); });
    const QString mailbox = watched->store()->path();
    const auto lock = [&](const QString& name) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(mailbox);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    };
    const auto letGo = [](const QString& name) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };

    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    lock(QStringLiteral("passing"));
    QTimer::singleShot(300, [&] { letGo(QStringLiteral("passing")); });
    ASSERT_TRUE(agent->runFile());
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("passing"))) << "the run ended before the lock went";
    EXPECT_EQ(archived(), QStringList { QStringLiteral("march body") });
    EXPECT_EQ(log->takeLines(), QStringList());

    mail(QStringLiteral("April"), QStringLiteral("april body"), 4)->save();
    lock(QStringLiteral("outlasting"));
    ASSERT_TRUE(agent->runFile());
    letGo(QStringLiteral("outlasting"));
    const QStringList logged = log->takeLines();
    EXPECT_FALSE(logged.filter(QStringLiteral("Failure filing folder: ")).isEmpty())
        << logged.join(u'\n').toStdString();
    EXPECT_FALSE(logged.filter(QStringLiteral("longer than a wait for it lasts (600 ms)")).isEmpty())
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(archived(), QStringList { QStringLiteral("march body") });
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("april body"), QStringLiteral("march body") }));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Another program's write holds the mailbox as a filing begins, and lets it go a moment later:
// the run's contact meets the lock inside its filing (its identity is stamped on it there), where
// nothing waits long, and is filed again once the run has waited for the lock. The contact is
// archived, and the log says nothing of the wait that was tried again.
TEST_F(AgentFilingTest, AnItemFiledAgainAfterAShortWaitLeavesNoLine)
{
    const QString mailbox = watched->store()->path();
    item(
        QStringLiteral("ContactItem"), QStringLiteral("May"), QStringLiteral("may body"), localTime(2024, 5, 1, 9, 30));
    const QString name = QStringLiteral("writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(mailbox);
        ASSERT_TRUE(db.open());
        QSqlQuery write(db);
        ASSERT_TRUE(write.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(write.exec(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES ('other', 'x')")));
    }
    // Let go once the run has met the lock, from a call the run serves while it waits.
    QTimer::singleShot(600, [&] {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    ASSERT_TRUE(agent->runFile());
    EXPECT_FALSE(QSqlDatabase::contains(name)) << "the run ended before the lock went";
    EXPECT_EQ(archived(QStringLiteral("ContactItem")), QStringList { QStringLiteral("may body") });
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Another program holds the whole mailbox past the run's wait while two folders of it are watched:
// the first folder gives the file up at the bound, and the second waits for it no more, so that
// the run ends after one wait, not one per folder. The next run files both.
TEST_F(AgentFilingTest, AFileGivenUpIsWaitedForNoMoreInTheRun)
{
    constexpr int busyTimeoutMs = 1000;
    outlook::Store::setBusyTimeout(busyTimeoutMs);
    const auto restoreTimeout = qScopeGuard([] { outlook::Store::setBusyTimeout(outlook::Store::defaultBusyTimeout); });
    const auto second
        = m_session->folders()->item(1)->folders()->add(QStringLiteral("Second"), outlook::NameSpace::FolderInbox);
    agent->AddFolder(second->folderPath());
    mail(QStringLiteral("June"), QStringLiteral("june body"), 6);
    const auto other = std::dynamic_pointer_cast<outlook::MailItem>(second->items()->add(0));
    other->setSubject(QStringLiteral("July"));
    other->setBody(QStringLiteral("july body"));
    other->setReceivedTime(localTime(2024, 7, 1, 9, 30));
    other->save();
    other->overrideTimes(localTime(2024, 7, 1, 9, 30), localTime(2024, 7, 1, 9, 31));

    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(watched->store()->path());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    QElapsedTimer run;
    run.start();
    ASSERT_TRUE(agent->runFile());
    const qint64 ranMs = run.elapsed();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // One wait of six busy time-outs; one per folder would be twice that.
    const qint64 boundMs = 6 * busyTimeoutMs;
    EXPECT_GE(ranMs, boundMs);
    EXPECT_LT(ranMs, boundMs + boundMs * 2 / 3) << "the run waited for the file it had given up";
    const QStringList logged = log->takeLines();
    EXPECT_EQ(logged.filter(QStringLiteral("longer than a wait for it lasts (6 s)")).size(), 1)
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(archived(), QStringList());
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("july body"), QStringLiteral("june body") }));
}

// A file given up in a tick is waited for by no run of that tick: the next agent's run (here the
// same agent's, run again in the tick) ends at once on it, and fails no other way for it; once the
// tick is over, a run waits for the file again.
TEST_F(AgentFilingTest, AFileGivenUpIsWaitedForNoMoreInTheTick)
{
    constexpr int busyTimeoutMs = 500;
    outlook::Store::setBusyTimeout(busyTimeoutMs);
    const auto restoreTimeout = qScopeGuard([] { outlook::Store::setBusyTimeout(outlook::Store::defaultBusyTimeout); });
    mail(QStringLiteral("June"), QStringLiteral("june body"), 6);
    const std::shared_ptr<Monitor> monitor = StowletServer::ensureMonitor();
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(watched->store()->path());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    const auto timedRun = [&] {
        QElapsedTimer run;
        run.start();
        agent->runFile();
        return run.elapsed();
    };
    const qint64 boundMs = 6 * busyTimeoutMs;
    monitor->setProcessing(true);
    const qint64 firstMs = timedRun();
    log->takeLines();
    const qint64 secondMs = timedRun();
    const QStringList secondLogged = log->takeLines();
    monitor->setProcessing(false);
    const qint64 afterTickMs = timedRun();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_GE(firstMs, boundMs);
    EXPECT_LT(secondMs, busyTimeoutMs) << "the next run of the tick waited for the file given up";
    EXPECT_TRUE(secondLogged.filter(QStringLiteral("(91)")).isEmpty()) << secondLogged.join(u'\n').toStdString();
    EXPECT_GE(afterTickMs, boundMs) << "a run after the tick did not wait for the file";
    EXPECT_EQ(archived(), QStringList());
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), QStringList { QStringLiteral("june body") });
}

// A contact edited after its filing is archived again beside its earlier version. Edited in the
// second its next run begins or later (here a moment ahead, as another machine's clock may be), it
// is met once more by the run after (a run reads from the second before the last one's start),
// unchanged: its newest copy is equivalent, and nothing is added.
TEST_F(AgentFilingTest, AContactMetAgainUnchangedAfterAnEditKeepsOneCopyOfEachVersion)
{
    agent->setMonitorType(QStringLiteral("Contacts"));
    const auto made = item(QStringLiteral("ContactItem"), QStringLiteral("person"), QStringLiteral("first version"),
        localTime(2024, 3, 1, 9, 30));
    ASSERT_TRUE(agent->runFile());
    const auto contact = m_session->getItemFromID(made->entryID(), watched->storeID());
    contact->setBody(QStringLiteral("second version"));
    contact->save();
    contact->overrideTimes(contact->creationTime(), QDateTime::currentDateTime().addSecs(3));
    ASSERT_TRUE(agent->runFile());
    const QStringList versions { QStringLiteral("first version"), QStringLiteral("second version") };
    ASSERT_EQ(archived(QStringLiteral("ContactItem")), versions);
    ASSERT_EQ(agent->unfiledItems(), 1);

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(QStringLiteral("ContactItem")), versions);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A source deleted by another program after the walk read its page, and its row id taken by a mail
// that arrived meanwhile (SQLite gives a deleted newest row's id to the next row): the source's
// stamp fails for that source alone, the mail stays as it came, and nothing is archived twice.
TEST_F(AgentFilingTest, AStampOfASourceDeletedMeanwhileNeverLandsOnTheItemInItsRow)
{
    agent->setMonitorType(QStringLiteral("Contacts"));
    const auto rowOf = [&](const QString& entryID) {
        outlook::Store::Rows row
            = watched->store()->select(QStringLiteral("SELECT id FROM items WHERE entry_id = ?"), { entryID });
        return row.next() ? row.value(0).toLongLong() : 0;
    };
    item(QStringLiteral("ContactItem"), QStringLiteral("first"), QStringLiteral("first"), localTime(2024, 3, 1, 9, 30));
    const QString newestID = item(
        QStringLiteral("ContactItem"), QStringLiteral("newest"), QStringLiteral("newest"), localTime(2024, 3, 1, 9, 40))
                                 ->entryID();
    const qint64 newestRow = rowOf(newestID);
    std::shared_ptr<outlook::Item> arrived;
    // After the first item, the page that holds both read already.
    QTimer::singleShot(0, [&] {
        m_session->getItemFromID(newestID, watched->storeID())->deleteItem();
        arrived = mail(QStringLiteral("Arrived"), QStringLiteral("arrived body"), 5);
    });
    agent->runFile();
    ASSERT_TRUE(arrived);
    ASSERT_EQ(rowOf(arrived->entryID()), newestRow);
    const auto expectArrivedAsItCame = [&] {
        const auto stored = m_session->getItemFromID(arrived->entryID(), watched->storeID());
        EXPECT_EQ(stored->typeName(), QStringLiteral("MailItem"));
        EXPECT_EQ(stored->subject(), QStringLiteral("Arrived"));
        EXPECT_EQ(stored->body(), QStringLiteral("arrived body"));
        EXPECT_EQ(stored->lastModificationTime(), arrived->lastModificationTime());
        EXPECT_EQ(stored->userProperties()->count(), 0);
    };
    expectArrivedAsItCame();
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("The ContactItem no longer exists in its store")))
        << log->lines().join(QLatin1Char('\n')).toStdString();
    log->takeLines();
    // What the walk read of the deleted source is archived once, as a moment later deletion would
    // have left it.
    EXPECT_EQ(
        archived(QStringLiteral("ContactItem")), (QStringList { QStringLiteral("first"), QStringLiteral("newest") }));

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(
        archived(QStringLiteral("ContactItem")), (QStringList { QStringLiteral("first"), QStringLiteral("newest") }));
    expectArrivedAsItCame();
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(AgentFilingTest, AMailMovedIntoAWatchedFolderIsFiled)
{
    // Fault guarded: a move kept the mail's modification time, older than the agent's watermark,
    // so a mail moved into a watched folder after a run was never filed.
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    ASSERT_TRUE(agent->runFile());
    watched = m_session->getDefaultFolder(outlook::NameSpace::FolderInbox)->folders()->add(QStringLiteral("Kept"), 6);
    const auto moved = mail(QStringLiteral("Moved"), QStringLiteral("moved body"), 2);
    watched = inbox();
    EXPECT_EQ(agent->unfiledItems(), 0);

    moved->move(watched);
    EXPECT_EQ(agent->unfiledItems(), 1);
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("march body"), QStringLiteral("moved body") }));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// Fault guarded: the archive's own root written into the configuration directly, with sub-folders
// on, filed the archive into itself, the period's structure record among it. A folder inside a
// held store is never filed, whatever path leads to it.
TEST_F(AgentFilingTest, TheArchivesOwnFoldersAreNeverFiledWhateverPathLeadsThere)
{
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    mail(QStringLiteral("April"), QStringLiteral("april body"), 4);
    ASSERT_TRUE(agent->runFile());
    const auto top = history->periodList().value(0)->rootFolder(false);
    ASSERT_TRUE(top);
    const std::function<int(const std::shared_ptr<outlook::Folder>&)> everything = [&](const auto& folder) {
        int count = folder->items()->count();
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            count += everything(below->item(i));
        return count;
    };
    const int before = everything(top);
    ConfigClient::root().Entry(agentKey + QStringLiteral(".Folders")).NewEntry(true, 0).SetContent(top->folderPath());
    tree->SetContent(true, agentKey + QStringLiteral(".SubFolders"));

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("april body"), QStringLiteral("march body") }));
    EXPECT_EQ(everything(top), before);
    EXPECT_EQ(log->takeLines(),
        QStringList { QStringLiteral("Stowlet Agent.FileFolder: A folder inside the archive is not filed: ")
            + top->folderPath() + QStringLiteral(" (0)") });
}

TEST_F(AgentFilingTest, AFolderAddedToAnAgentIsFiledInFullByTheNextRun)
{
    // Fault guarded: the watermark is the agent's, so the items of a folder added after a run,
    // older than that run, were never filed.
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    ASSERT_TRUE(agent->runFile());
    const auto old
        = m_session->getDefaultFolder(outlook::NameSpace::FolderInbox)->folders()->add(QStringLiteral("Old mail"), 6);
    watched = old;
    mail(QStringLiteral("Old"), QStringLiteral("old body"), 2);
    watched = inbox();

    ASSERT_TRUE(agent->AddFolder(old->folderPath()));
    EXPECT_EQ(children(agentKey + QStringLiteral(".FolderStarts")).size(), 1);
    EXPECT_EQ(agent->unfiledItems(), 1);
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("march body"), QStringLiteral("old body") }));
    // Filed through, the folder follows its agent's watermark: nothing is read again.
    EXPECT_EQ(agent->unfiledItems(), 0);
    EXPECT_EQ(children(agentKey + QStringLiteral(".FolderStarts")), QStringList());
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived().size(), 2);
    // A folder taken off the list before it was filed takes its starting point with it.
    ASSERT_TRUE(agent->AddFolder(QStringLiteral("\\\\Mailbox\\Elsewhere")));
    ASSERT_TRUE(agent->RemoveFolder(QStringLiteral("\\\\Mailbox\\Elsewhere")));
    EXPECT_EQ(children(agentKey + QStringLiteral(".FolderStarts")), QStringList());
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The machine's zone moves a day eastwards between two runs (UTC-10 to UTC+14): the wall-clock
// dates of every item move with it, but the archive reads them in the zone it was started in.
TEST_F(AgentFilingTest, AChangeOfTheMachinesTimeZoneMovesNoItemsPeriodAndMakesNoDuplicate)
{
    // Fault guarded: after the change the next run read the items modified in the day before the
    // last run as new, and found the new year's eve mails in the next year's period, where it
    // added second copies of them.
    const PinnedTimeZone west("Etc/GMT+10");
    // The archive is new: the fixture's first load recorded the test's own zone.
    if (exists(historyKey + QStringLiteral(".TimeZone")))
        ConfigClient::root().Remove(historyKey + QStringLiteral(".TimeZone"));
    load();
    agent = history->agentCollection()->objectsAs<Agent>().value(0);
    ASSERT_TRUE(agent);
    EXPECT_EQ(setting(QStringLiteral("TimeZone")).toString(), QStringLiteral("Etc/GMT+10"));

    // Modified a minute ago, so that a clock a day ahead reads them as newer than the last run.
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-60);
    const auto received = [&](const QString& body, const QDateTime& at) {
        const auto made = std::dynamic_pointer_cast<outlook::MailItem>(watched->items()->add(0));
        made->setSubject(body);
        made->setBody(body);
        made->setReceivedTime(at);
        made->save();
        made->overrideTimes(recent, recent);
    };
    received(QStringLiteral("new year's eve"), localTime(2024, 12, 31, 20, 0));
    received(QStringLiteral("nineteen hundred"), localTime(1900, 12, 31, 20, 0));
    const auto post = item(
        QStringLiteral("PostItem"), QStringLiteral("Post"), QStringLiteral("post body"), localTime(2024, 6, 1, 9, 0));
    post->overrideTimes(recent, recent);
    ASSERT_TRUE(agent->runFile());

    // Each copy by the year of the period that holds it.
    const auto copiesByYear = [&] {
        QStringList found;
        for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
            QStringList bodies;
            for (const QString& kind : { QStringLiteral("MailItem"), QStringLiteral("PostItem") }) {
                if (const auto top = period->rootFolder(false))
                    collect(top, kind, bodies);
            }
            for (const QString& body : std::as_const(bodies))
                found.append(QString::number(AutomationDateTime::year(period->firstEntry())) + QLatin1Char(' ') + body);
        }
        found.sort();
        return found;
    };
    const QStringList filed { QStringLiteral("1900 nineteen hundred"), QStringLiteral("2024 new year's eve"),
        QStringLiteral("2024 post body") };
    ASSERT_EQ(copiesByYear(), filed);
    EXPECT_EQ(log->takeLines(), QStringList());

    // The engine starts again on a machine a day ahead.
    const PinnedTimeZone east("Etc/GMT-14");
    load();
    agent = history->agentCollection()->objectsAs<Agent>().value(0);
    ASSERT_TRUE(agent);
    EXPECT_EQ(LocalTime::machineZone(), QByteArray("Etc/GMT-14"));
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(copiesByYear(), filed);
    EXPECT_EQ(setting(QStringLiteral("TimeZone")).toString(), QStringLiteral("Etc/GMT+10"));
    EXPECT_EQ(log->takeLines(),
        QStringList { QStringLiteral("Stowlet History.MyRoot: Archive time zone Etc/GMT+10 differs from the machine's "
                                     "zone Etc/GMT-14: the archive's dates are read in Etc/GMT+10 (0)") });
}

TEST_F(AgentFilingTest, AnItemWithImpossibleTimesIsLoggedOnceAndTheRestOfItsFolderIsFiled)
{
    // Fault guarded: an item whose times lay far beyond any date (1e15 seconds) failed the whole
    // folder with a type mismatch on every run, and none of its items was archived; an item
    // without a modification time was left out without a word.
    mail(QStringLiteral("March"), QStringLiteral("march body"), 3);
    const auto broken = mail(QStringLiteral("Broken"), QStringLiteral("broken body"), 4);
    const QDateTime far = QDateTime::fromSecsSinceEpoch(qint64(1e15));
    broken->overrideTimes(far, far);
    const auto undated = mail(QStringLiteral("Undated"), QStringLiteral("undated body"), 4);
    undated->overrideTimes(localTime(2024, 4, 1, 9, 30), QDateTime());
    const auto endless = item(QStringLiteral("AppointmentItem"), QStringLiteral("Endless"), QStringLiteral("endless"),
        localTime(2024, 4, 1, 9, 30));
    std::dynamic_pointer_cast<outlook::AppointmentItem>(endless)->setStart(localTime(9999, 12, 30, 9, 0));
    std::dynamic_pointer_cast<outlook::AppointmentItem>(endless)->setEnd(localTime(9999, 12, 30, 10, 0));
    endless->save();
    endless->overrideTimes(localTime(2024, 4, 1, 9, 30), localTime(2024, 4, 1, 9, 31));
    mail(QStringLiteral("May"), QStringLiteral("may body"), 5);

    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(archived(), (QStringList { QStringLiteral("march body"), QStringLiteral("may body") }));
    EXPECT_EQ(archived(QStringLiteral("AppointmentItem")), QStringList());
    const QStringList logged = log->takeLines();
    for (const QString& subject : { QStringLiteral("Broken"), QStringLiteral("Undated"), QStringLiteral("Endless") })
        EXPECT_EQ(logged.filter(subject).size(), 1) << subject.toStdString() << "\n"
                                                    << logged.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(agent->runFile());
    EXPECT_EQ(log->takeLines(), QStringList());
}

} // namespace
