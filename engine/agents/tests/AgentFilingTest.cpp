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
#include "platform/outlook/MailItem.h"

#include <QDirIterator>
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

    std::shared_ptr<outlook::Item> mail(const QString& subject, const QString& body, int month)
    {
        const auto item = std::dynamic_pointer_cast<outlook::MailItem>(watched->items()->add(0));
        item->setSubject(subject);
        item->setBody(body);
        item->setReceivedTime(localTime(2024, month, 1, 9, 30));
        item->save();
        item->overrideTimes(localTime(2024, month, 1, 9, 30), localTime(2024, month, 1, 9, 31));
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

} // namespace
