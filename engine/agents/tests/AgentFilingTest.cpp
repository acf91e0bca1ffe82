// An agent filing end to end through the history into a fresh archive: the periods, agent stores
// and dated stores are made on the first add, a second run files nothing new, an edited item
// reaches the archive, and an import copies a folder once.
#include "engine/agents/Agent.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/Monitor.h"
#include "engine/core/StowletServer.h"
#include "engine/agents/tests/MailAgentArchive.h"
#include "engine/periods/tests/PeriodArchiveFixture.h"
#include "engine/stores/AgentStore.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/outlook/MailItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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
        PeriodAgentStore::setFactory(nullptr);
        HistoryAgent::setFactory(nullptr);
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
    // The bodies of the archived copies, over the archive's period stores.
    QStringList archived()
    {
        QStringList bodies;
        for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
            const auto top = period->rootFolder(false);
            if (top)
                collect(top, bodies);
        }
        bodies.sort();
        return bodies;
    }
    void collect(const std::shared_ptr<outlook::Folder>& folder, QStringList& bodies)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            collect(below->item(i), bodies);
        const auto items = folder->items();
        for (const auto& item : *items) {
            if (item->typeName() == QLatin1String("MailItem"))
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
        QDirIterator files(storePath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            ASSERT_FALSE(file.endsWith(QLatin1String("-journal"))) << "a write is pending during a served call";
            const QString copy = path(QStringLiteral("copy%1.pst").arg(copies.size()));
            ASSERT_TRUE(QFile::copy(file, copy));
            copies.append(copy);
        }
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
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM items WHERE type_name = 'MailItem'"))
                && query.next());
            filed += query.value(0).toInt();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // The call came after the first item: that one is in the copy, the others were not filed yet.
    EXPECT_EQ(filed, 1);
    EXPECT_EQ(archived().size(), 3);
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
        if (holdsMail)
            EXPECT_EQ(toHandle(periods->Item(name)), period->automationHandle());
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
    for (const auto& item : items)
        item->save();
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

} // namespace
