// An agent store's dated stores in use: stores made on demand with their spans and the carry-over
// of recurring items, items routed by date or by span, and lookups and deletes across stores.
#include "engine/stores/CopyContent.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/tests/StoresFixture.h"
#include "engine/core/RunMemo.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/PostItem.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/UserProperties.h"
#include "platform/runtime/DatePattern.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace qv;
using namespace qv::test;
using outlook::Item;
using outlook::NameSpace;

namespace {

const QString category = QStringLiteral("S:Agent");

class RoutingTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agent = QStringLiteral("Agent");
    }

    // An agent store of the agent, under its own key, that the stand-in's gathering reaches.
    std::shared_ptr<AgentStore> owned(const QString& key = agentStoreKey)
    {
        auto made = std::make_shared<AgentStore>();
        made->setParent(period);
        made->setMyRoot(key);
        if (made->folderName().isEmpty())
            made->setFolderName(period->agent);
        agentStores.append(made);
        period->archive.append(made);
        return made;
    }
    static QString otherKey(int number)
    {
        return QStringLiteral("Componants.Stowlet.History.Periods.1.AgentStores.%1").arg(number);
    }

    // The spans of the agent store's stores, in collection order.
    static QList<QPair<AutomationDate, AutomationDate>> spans(AgentStore& agentStore)
    {
        QList<QPair<AutomationDate, AutomationDate>> out;
        for (const auto& store : agentStore.storeList())
            out.append({ store->firstEntry(), store->lastEntry() });
        return out;
    }

    std::shared_ptr<Item> contact(const QString& subject, const QDateTime& created, const QDateTime& modified)
    {
        auto made = item(
            m_session->getDefaultFolder(NameSpace::FolderContacts), QStringLiteral("ContactItem"), subject, created);
        made->overrideTimes(created, modified);
        return made;
    }

    // An appointment of the mailbox from start to end; a series to seriesEnd (no end when not
    // valid) when recurring.
    std::shared_ptr<Item> appointment(const QString& subject, const QDateTime& start, const QDateTime& end,
        bool recurring = false, const QDateTime& seriesEnd = {})
    {
        auto made = std::static_pointer_cast<outlook::AppointmentItem>(
            item(m_session->getDefaultFolder(NameSpace::FolderCalendar), QStringLiteral("AppointmentItem"), subject,
                local(2003, 12, 1)));
        made->setStart(start);
        made->setEnd(end);
        if (recurring) {
            const auto pattern = made->getRecurrencePattern();
            if (seriesEnd.isValid()) {
                pattern->setPatternEndDate(QDateTime(seriesEnd.date(), QTime(0, 0)));
                pattern->setEndTime(seriesEnd);
            }
        }
        made->save();
        return made;
    }

    static int count(const std::shared_ptr<Store>& store) { return store->itemsCount(); }

    // Whether the copy of the item carried over into the later store carries the digest of the
    // copy it was made of, in the earlier store, and holds the item as it is now.
    ::testing::AssertionResult heldByCarriedCopy(
        const std::shared_ptr<Item>& item, const std::shared_ptr<Store>& earlier, const std::shared_ptr<Store>& later)
    {
        const auto copyIn = [&](const std::shared_ptr<Store>& store) -> std::shared_ptr<Item> {
            const auto copies = store->folder()->items();
            for (const auto& copy : *copies) {
                if (copy->subject() == item->subject())
                    return copy;
            }
            return nullptr;
        };
        const auto first = copyIn(earlier);
        const auto carried = copyIn(later);
        if (!first || !carried)
            return ::testing::AssertionFailure() << "no copy in each store";
        const auto source = m_session->getItemFromID(item->entryID());
        const std::optional<QString> digest = ItemMarks::carriedDigest(*carried);
        if (!digest || digest != ItemMarks::carriedDigest(*first))
            return ::testing::AssertionFailure() << "the carried copy's digest is not its original's";
        if (!CopyContent::holds(*first, *source))
            return ::testing::AssertionFailure() << "the first copy does not hold the item";
        if (!CopyContent::holds(*carried, *source))
            return ::testing::AssertionFailure() << "the carried copy does not hold the item";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(RoutingTest, NewStoresAreNumberedAndSpanTheirBlockOfUnits)
{
    struct Case
    {
        const char* units;
        int count;
        AutomationDate date;
        AutomationDate first;
        AutomationDate last;
    };
    const Case cases[] = {
        { "Month", 3, at(2004, 5, 15), at(2004, 4, 1), at(2004, 6, 30, 23, 59, 59) },
        { "Month", 3, at(2003, 11, 20), at(2003, 10, 1), at(2003, 12, 31, 23, 59, 59) },
        { "Year", 2, at(2001, 6, 1), at(2000, 1, 1), at(2001, 12, 31, 23, 59, 59) },
        // A store longer than its period reaches past both of its ends.
        { "Year", 1, at(2004, 5, 15), at(2004, 1, 1), at(2004, 12, 31, 23, 59, 59) },
    };
    period->first = at(2004, 4, 1);
    period->last = at(2004, 6, 30, 23, 59, 59);
    period->rule.format = QStringLiteral("Store '@yyyy mm'");
    auto agentStore = owned();
    int number = 0;
    for (const Case& c : cases) {
        period->rule.units = QLatin1String(c.units);
        period->rule.count = c.count;
        const auto store = agentStore->CreateNewStore(c.date);
        ASSERT_TRUE(store);
        ++number;
        EXPECT_EQ(store->myRoot(), key(QStringLiteral("Stores.%1").arg(number)));
        EXPECT_EQ(store->index(), number);
        EXPECT_EQ(store->firstEntry(), c.first);
        EXPECT_EQ(store->lastEntry(), c.last);
        EXPECT_EQ(store->folderFormat(), QStringLiteral("Store '@yyyy mm'"));
        EXPECT_EQ(agentStore->findStore(QString::number(number)), store);
        // The identity and stamp are fields of the new folder.
        EXPECT_EQ(store->folder()->userFields().size(), 2);
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
    // A contacts agent carries nothing over.
    EXPECT_EQ(period->gatherings, 0);
}

// Units or a count that the agent's settings refuse today may still stand in an older
// configuration: one store over the period takes every item, with one log line.
TEST_F(RoutingTest, UnusableStoreSettingsGiveOneStoreOverThePeriod)
{
    // Each agent store below the same top folder; their store folders are told apart by name.
    const AgentStoreOwner::StoreRule rules[] = {
        { QStringLiteral("month"), 1, QStringLiteral("A'@yyyy'") },
        { QStringLiteral("Month"), 0, QStringLiteral("B'@yyyy'") },
        { QStringLiteral("Week"), 2, QStringLiteral("C'@yyyy'") },
    };
    int number = 1;
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.units.toStdString() + " " + std::to_string(rule.count));
        period->rule = rule;
        auto agentStore = owned(otherKey(++number));
        for (int month = 1; month <= 12; month += 4)
            EXPECT_TRUE(agentStore->AddContactItem(
                contact(QStringLiteral("c%1").arg(month), local(2004, month, 2), local(2004, month, 3)), category));
        ASSERT_EQ(agentStore->storeList().size(), 1);
        EXPECT_EQ(spans(*agentStore).first(), qMakePair(period->first, period->last));
        EXPECT_EQ(count(agentStore->storeList().first()), 3);
        EXPECT_EQ(log->takeLines().size(), 1);
    }
}

// Without the agent the store cannot be made; its entry does not stay to be loaded as a store.
TEST_F(RoutingTest, AStoreThatCannotBeMadeLeavesNoEntry)
{
    auto agentStore = owned();
    period->agent = QStringLiteral("Renamed");
    EXPECT_FALSE(agentStore->CreateNewStore(at(2004, 5, 1)));
    EXPECT_FALSE(ConfigClient::root().Entry(key(QStringLiteral("Stores.1"))));
    EXPECT_EQ(log->takeLines().size(), 1);

    EXPECT_FALSE(
        agentStore->AddContactItem(contact(QStringLiteral("c"), local(2004, 5, 1), local(2004, 5, 2)), category));
    EXPECT_EQ(log->takeLines(),
        QStringList(
            { QStringLiteral("Stowlet AgentStore.CreateNewStore: Object variable or With block variable not set (91)"),
                QStringLiteral("Stowlet AgentStore.AddContactItem: Unable to create Store in Agent for date: ")
                    + DatePattern::generalDate(at(2004, 5, 2)) + QStringLiteral(" (0)") }));

    period->agent = QStringLiteral("Agent");
    auto reloaded = StoresFixture::agentStore();
    EXPECT_TRUE(reloaded->storeList().isEmpty());
    EXPECT_EQ(reloaded->CreateNewStore(at(2004, 5, 1))->index(), 1);
}

// A store is recorded only once its folder, with its fields, is in the period store: without the
// period store nothing is recorded, and a made store's folder is in the file at once.
TEST_F(RoutingTest, AStoreIsRecordedOnlyOnceItsFolderIsInTheFile)
{
    auto agentStore = owned();
    const auto top = period->top;
    period->top = nullptr;
    EXPECT_FALSE(agentStore->CreateNewStore(at(2004, 5, 1)));
    EXPECT_FALSE(ConfigClient::root().Entry(key(QStringLiteral("Stores.1"))));
    EXPECT_TRUE(agentStore->storeList().isEmpty());
    log->takeLines();

    period->top = top;
    outlook::WriteBatch batch;
    {
        outlook::WriteBatch::Writing writing(batch);
        const auto made = agentStore->CreateNewStore(at(2004, 5, 1));
        ASSERT_TRUE(made);
        EXPECT_FALSE(batch.pending());
        EXPECT_TRUE(made->hasFolder());
        EXPECT_EQ(made->folder()->userFields().size(), 2);
        EXPECT_EQ(made->itemsCount(), 0);
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

// During a run a store's folder is found once: within one transaction of the run on the period
// store no other program can rename it, and a rename made between two transactions is seen at the
// next use, which makes the folder again under its own name.
TEST_F(RoutingTest, ARunsKeptFolderFollowsARenameByAnotherProgramBetweenTransactions)
{
    auto agentStore = owned();
    RunMemo run;
    outlook::WriteBatch batch;
    std::shared_ptr<Store> made;
    std::shared_ptr<outlook::Folder> kept;
    {
        outlook::WriteBatch::Writing writing(batch);
        made = agentStore->CreateNewStore(at(2004, 5, 1));
        ASSERT_TRUE(made);
        kept = made->model().folder(&run);
        ASSERT_TRUE(kept);
        made->AddContactItem(contact(QStringLiteral("Ann"), local(2004, 5, 2), local(2004, 5, 2)), category);
        ASSERT_TRUE(batch.pending());
        EXPECT_EQ(made->model().folder(&run), kept);
    }
    batch.commit();

    const QString file = kept->store()->path();
    const QString name = made->folderName();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherProgram"));
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        QSqlQuery rename(other);
        ASSERT_TRUE(rename.exec(QStringLiteral("UPDATE folders SET name = 'Renamed' WHERE name = '%1'").arg(name)));
        EXPECT_EQ(rename.numRowsAffected(), 1);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherProgram"));

    outlook::WriteBatch::Writing writing(batch);
    const auto found = made->model().folder(&run);
    ASSERT_TRUE(found);
    EXPECT_NE(found->entryID(), kept->entryID());
    EXPECT_EQ(found->name(), name);
}

// A change of the configuration a store's folder is named by, made while the run holds its
// transaction, is seen at the next use: the run's folder is found again under the new name.
TEST_F(RoutingTest, ARunsKeptFolderFollowsAChangeOfTheStoresNaming)
{
    auto agentStore = owned();
    RunMemo run;
    outlook::WriteBatch batch;
    outlook::WriteBatch::Writing writing(batch);
    const auto made = agentStore->CreateNewStore(at(2004, 5, 1));
    ASSERT_TRUE(made);
    const auto kept = made->model().folder(&run);
    ASSERT_TRUE(kept);
    EXPECT_EQ(made->model().folder(&run), kept);

    ConfigClient::root().SetContent(
        QStringLiteral("Renamed '@yyyy'"), made->myRoot() + QStringLiteral(".FolderFormat"));
    const auto found = made->model().folder(&run);
    ASSERT_TRUE(found);
    EXPECT_NE(found->entryID(), kept->entryID());
    EXPECT_EQ(found->name(), made->folderName());
    EXPECT_TRUE(found->name().startsWith(QStringLiteral("Renamed")));
}

// At load a store record that a creation left half-made (no folder-name template) is removed, and
// once the period store answered, a recorded store whose folder is missing gets it made again.
TEST_F(RoutingTest, HalfMadeRecordsAreRemovedAndMissingFoldersMadeAgain)
{
    {
        auto writer = owned();
        yearStore(writer, 1, 2003);
        writer->Delete();
    }
    ConfigClient::root().SetContent(
        QVariant::fromValue(AutomationDate {}), key(QStringLiteral("Stores.2.FileWatermark")));
    ConfigClient::root().SetContent(QVariant::fromValue(at(2005, 1, 1)), key(QStringLiteral("Stores.3.FirstEntry")));
    ConfigClient::root().SetContent(QString(), key(QStringLiteral("Stores.3.FolderFormat")));

    auto loaded = owned();
    EXPECT_EQ(log->takeLines(),
        (QStringList { QStringLiteral("Stowlet AgentStore.MyRoot: Half-made store record removed: ")
                + key(QStringLiteral("Stores.2")) + QStringLiteral(" (0)"),
            QStringLiteral("Stowlet AgentStore.MyRoot: Half-made store record removed: ")
                + key(QStringLiteral("Stores.3")) + QStringLiteral(" (0)") }));
    ASSERT_EQ(loaded->storeList().size(), 1);
    EXPECT_FALSE(ConfigClient::root().Entry(key(QStringLiteral("Stores.2"))));
    EXPECT_FALSE(ConfigClient::root().Entry(key(QStringLiteral("Stores.3"))));

    const auto store = loaded->storeList().first();
    EXPECT_FALSE(store->hasFolder());
    loaded->remakeMissingFolders();
    EXPECT_TRUE(store->hasFolder());
    EXPECT_EQ(store->folder()->userFields().size(), 2);
    EXPECT_EQ(log->takeLines(),
        QStringList { QStringLiteral("Stowlet AgentStore.MyRoot: Store folder made again: ")
            + key(QStringLiteral("Stores.1")) + QStringLiteral(" (0)") });
    loaded->remakeMissingFolders();
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(RoutingTest, OneStoreRoutingTakesTheFirstStoreHoldingTheDate)
{
    period->rule = { QStringLiteral("Month"), 3, QStringLiteral("'@yyyy mm'") };
    auto agentStore = owned();
    const auto q2 = agentStore->CreateNewStore(at(2004, 5, 1));
    // A second store whose span also holds the dates of the first.
    const auto wide = yearStore(agentStore, 2, 2004);
    ASSERT_TRUE(agentStore->stores()->add(wide, QStringLiteral("2")));

    // Both ends of the span hold; contacts go by their last modification.
    EXPECT_TRUE(agentStore->AddContactItem(
        contact(QStringLiteral("on first"), local(2003, 1, 1), local(2004, 4, 1)), category));
    EXPECT_TRUE(agentStore->AddContactItem(
        contact(QStringLiteral("on last"), local(2004, 4, 1), local(2004, 6, 30, 23, 59, 59)), category));
    EXPECT_EQ(count(q2), 2);
    EXPECT_EQ(count(wide), 0);
    // A date the first store does not hold goes to the second.
    EXPECT_TRUE(
        agentStore->AddContactItem(contact(QStringLiteral("july"), local(2004, 7, 1), local(2004, 7, 1)), category));
    EXPECT_EQ(count(wide), 1);
    // A date no store holds gets a store made for it.
    EXPECT_TRUE(
        agentStore->ImportContactItem(contact(QStringLiteral("2005"), local(2005, 2, 1), local(2005, 2, 1)), category));
    ASSERT_EQ(agentStore->storeList().size(), 3);
    EXPECT_EQ(spans(*agentStore).last(), qMakePair(at(2005, 1, 1), at(2005, 3, 31, 23, 59, 59)));
    EXPECT_EQ(count(agentStore->storeList().last()), 1);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A mail without a usable date is not filed, silently; an item of another type is a failure.
    auto undated = std::static_pointer_cast<outlook::MailItem>(
        item(inbox(), QStringLiteral("MailItem"), QStringLiteral("undated"), local(2004, 5, 1)));
    undated->setReceivedTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    undated->save();
    EXPECT_FALSE(agentStore->AddMailItem(undated, category));
    EXPECT_TRUE(log->takeLines().isEmpty());
    EXPECT_FALSE(agentStore->AddMailItem(contact(QStringLiteral("c"), local(2004, 5, 1), local(2004, 5, 1)), category));
    EXPECT_EQ(log->takeLines().size(), 1);
}

class SpanRoutingTest : public RoutingTest
{
protected:
    void SetUp() override
    {
        RoutingTest::SetUp();
        period->agentType = QStringLiteral("Calendar");
        period->rule = { QStringLiteral("Month"), 3, QStringLiteral("'@yyyy mm'") };
        agentStore = owned();
    }

    std::shared_ptr<Store> quarter(int month) { return agentStore->CreateNewStore(at(2004, month, 1)); }

    std::shared_ptr<AgentStore> agentStore;
};

TEST_F(SpanRoutingTest, AnAppointmentGoesToEveryStoreItsSpanReaches)
{
    const auto q1 = quarter(1);
    const auto q2 = quarter(4);
    const auto q3 = quarter(7);
    EXPECT_TRUE(agentStore->AddAppointmentItem(
        appointment(QStringLiteral("long"), local(2004, 3, 1), local(2004, 8, 1)), category));
    EXPECT_EQ(count(q1), 1);
    EXPECT_EQ(count(q2), 1);
    EXPECT_EQ(count(q3), 1);

    // The same appointment is found in every store, in store order.
    const auto source = m_session->getDefaultFolder(NameSpace::FolderCalendar)->items()->item(1);
    const auto found = agentStore->FindAppointmentItem(source);
    ASSERT_TRUE(found);
    QStringList folders;
    for (const auto& copy : *found)
        folders << copy->parent()->name();
    EXPECT_EQ(
        folders, QStringList({ QStringLiteral("2004 01"), QStringLiteral("2004 04"), QStringLiteral("2004 07") }));

    // Starting before the period and reaching none of its stores: nothing, silently.
    EXPECT_FALSE(agentStore->AddAppointmentItem(
        appointment(QStringLiteral("early"), local(2003, 5, 1), local(2003, 5, 2)), category));
    EXPECT_EQ(agentStore->storeList().size(), 3);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // Without a usable date: logged with its class name and subject.
    auto undated = appointment(QStringLiteral("undated"), local(1899, 12, 30), local(1899, 12, 30));
    EXPECT_FALSE(agentStore->ImportAppointmentItem(undated, category));
    EXPECT_EQ(log->takeLines(),
        QStringList({ QStringLiteral(
            "Stowlet AgentStore.ImportAppointmentItem: File Date Error AppointmentItem - undated (0)") }));
}

// An appointment that starts or ends on a store's first or last instant reaches that store, and a
// store whose span it only touches from outside is not reached.
TEST_F(SpanRoutingTest, AnAppointmentOnAStoresEdgeReachesThatStore)
{
    const auto q1 = quarter(1);
    const auto q2 = quarter(4);
    struct Case
    {
        const char* name;
        QDateTime start;
        QDateTime end;
        bool inFirst;
        bool inSecond;
    };
    const Case cases[] = {
        { "ends on the second's first instant", local(2004, 3, 31, 23), local(2004, 4, 1), true, true },
        { "starts on the first's last instant", local(2004, 3, 31, 23, 59, 59), local(2004, 4, 1, 1), true, true },
        { "starts on the second's first instant", local(2004, 4, 1), local(2004, 4, 1, 1), false, true },
        { "ends on the first's last instant", local(2004, 3, 31, 23), local(2004, 3, 31, 23, 59, 59), true, false },
        { "starts on the first's first instant", local(2004, 1, 1), local(2004, 1, 1, 1), true, false },
        { "ends on the second's last instant", local(2004, 6, 30, 23), local(2004, 6, 30, 23, 59, 59), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int first = count(q1);
        const int second = count(q2);
        EXPECT_TRUE(agentStore->AddAppointmentItem(appointment(QLatin1String(c.name), c.start, c.end), category));
        EXPECT_EQ(count(q1) - first, c.inFirst ? 1 : 0);
        EXPECT_EQ(count(q2) - second, c.inSecond ? 1 : 0);
    }
    EXPECT_EQ(agentStore->storeList().size(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A recurring task goes to every existing store its series reaches, added or imported, and is
// found in each.
TEST_F(SpanRoutingTest, ARecurringTaskGoesToEveryStoreItsSeriesReaches)
{
    period->agentType = QStringLiteral("Tasks");
    const auto q1 = quarter(1);
    const auto q2 = quarter(4);
    const auto q3 = quarter(7);
    const auto q4 = quarter(10);
    for (const bool import : { false, true }) {
        SCOPED_TRACE(import ? "import" : "add");
        auto task
            = std::static_pointer_cast<outlook::TaskItem>(item(m_session->getDefaultFolder(NameSpace::FolderTasks),
                QStringLiteral("TaskItem"), QStringLiteral("weekly task"), local(2004, 1, 1)));
        task->setDueDate(local(2004, 2, 2));
        task->getRecurrencePattern()->setPatternEndDate(local(2004, 8, 30));
        task->save();
        const QList<int> before { count(q1), count(q2), count(q3), count(q4) };
        EXPECT_TRUE(import ? agentStore->ImportTaskItem(task, category) : agentStore->AddTaskItem(task, category));
        EXPECT_EQ(QList<int>({ count(q1), count(q2), count(q3), count(q4) }),
            QList<int>({ before[0] + 1, before[1] + 1, before[2] + 1, before[3] }));
        if (!import) {
            EXPECT_EQ(agentStore->FindTaskItem(task)->size(), 3);
        }
        task->deleteItem();
    }
    EXPECT_EQ(agentStore->storeList().size(), 4);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A recurring appointment whose first date has no store is copied into the later store first; the
// store then made for its first date receives it through the carry-over and must not get a
// second copy from the routing.
TEST_F(SpanRoutingTest, ARecurringItemHasOneCopyPerStore)
{
    int number = 1;
    for (const bool import : { false, true }) {
        SCOPED_TRACE(import ? "import" : "add");
        period->archive.clear();
        agentStore = owned(otherKey(++number));
        period->rule.format = QStringLiteral("'@yyyy mm' ") + QString::number(number);
        const auto q3 = quarter(7);
        auto series = appointment(
            QStringLiteral("series"), local(2004, 2, 2, 9), local(2004, 2, 2, 10), true, local(2004, 8, 30, 10));
        EXPECT_TRUE(import ? agentStore->ImportAppointmentItem(series, category)
                           : agentStore->AddAppointmentItem(series, category));
        ASSERT_EQ(agentStore->storeList().size(), 2);
        const auto q1 = agentStore->storeList().last();
        EXPECT_EQ(q1->firstEntry(), at(2004, 1, 1));
        EXPECT_EQ(count(q3), 1);
        EXPECT_EQ(count(q1), 1);
        series->deleteItem();
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A series without an end reaches every store made after it, and only the agent's own recurring
// items are carried over.
TEST_F(SpanRoutingTest, OpenEndedSeriesReachLaterStores)
{
    const auto weekly = appointment(QStringLiteral("weekly"), local(2004, 2, 2, 9), local(2004, 2, 2, 10), true);
    EXPECT_TRUE(agentStore->AddAppointmentItem(weekly, category));
    const auto q1 = agentStore->storeList().first();
    ASSERT_EQ(count(q1), 1);
    // It is reported past its store and past its period.
    EXPECT_EQ(agentStore->extendedRecurences(ItemFamily::Appointment).size(), 1);
    // The same, served: a collection a client can walk.
    EXPECT_EQ(toHandle(agentStore->handle().call(QStringLiteral("GetExtendedAppointmentRecurences")))
                  .get(QStringLiteral("Count"))
                  .toInt(),
        1);
    EXPECT_EQ(toHandle(agentStore->handle().call(QStringLiteral("GetExtendedTaskRecurences")))
                  .get(QStringLiteral("Count"))
                  .toInt(),
        0);

    // Another calendar agent's series, in another period, reaching into the same span.
    period->agent = QStringLiteral("Other");
    auto other = std::make_shared<AgentStore>();
    other->setParent(period);
    other->setMyRoot(QStringLiteral("Componants.Stowlet.History.Periods.2.AgentStores.1"));
    other->setFolderName(QStringLiteral("Other"));
    agentStores.append(other);
    period->archive.append(other);
    period->rule = { QStringLiteral("Year"), 1, QStringLiteral("'@yyyy'") };
    EXPECT_TRUE(other->AddAppointmentItem(
        appointment(QStringLiteral("other agent's"), local(2004, 3, 1, 9), local(2004, 3, 1, 10), true), category));
    ASSERT_EQ(other->extendedRecurences(ItemFamily::Appointment).size(), 1);
    period->agent = QStringLiteral("Agent");
    period->rule = { QStringLiteral("Month"), 3, QStringLiteral("'@yyyy mm'") };

    // A store made later, for a single appointment, receives the open series, and only that.
    EXPECT_TRUE(agentStore->AddAppointmentItem(
        appointment(QStringLiteral("single"), local(2004, 10, 5, 9), local(2004, 10, 5, 10)), category));
    const auto q4 = agentStore->storeList().last();
    EXPECT_EQ(q4->firstEntry(), at(2004, 10, 1));
    QStringList subjects;
    const auto copies = q4->folder()->items();
    for (const auto& copy : *copies)
        subjects << copy->subject();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({ QStringLiteral("single"), QStringLiteral("weekly") }));
    EXPECT_EQ(period->askedAgents.last(), QStringLiteral("Agent"));
    // The carried copy, made of the series' copy in the first store, holds the series as that
    // copy does: the next filing keeps it rather than copy the series again.
    EXPECT_TRUE(heldByCarriedCopy(weekly, q1, q4));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A task agent carries over tasks only; a failed gathering still gives the store.
TEST_F(SpanRoutingTest, ATaskAgentCarriesOverTasksOnly)
{
    period->agentType = QStringLiteral("Tasks");
    auto task = std::static_pointer_cast<outlook::TaskItem>(item(m_session->getDefaultFolder(NameSpace::FolderTasks),
        QStringLiteral("TaskItem"), QStringLiteral("weekly task"), local(2004, 1, 1)));
    task->setDueDate(local(2004, 2, 2));
    task->getRecurrencePattern();
    task->save();
    EXPECT_TRUE(agentStore->AddTaskItem(task, category));
    EXPECT_TRUE(agentStore->AddAppointmentItem(
        appointment(QStringLiteral("weekly"), local(2004, 2, 2, 9), local(2004, 2, 2, 10), true), category));
    ASSERT_EQ(count(agentStore->storeList().first()), 2);

    const auto q2 = quarter(4);
    ASSERT_EQ(count(q2), 1);
    EXPECT_EQ(q2->folder()->items()->item(1)->subject(), QStringLiteral("weekly task"));
    // Carried copies get no category of their own.
    EXPECT_EQ(q2->folder()->items()->item(1)->categories(), category);
    EXPECT_TRUE(heldByCarriedCopy(task, agentStore->storeList().first(), q2));
    EXPECT_TRUE(log->takeLines().isEmpty());

    period->failGathering = true;
    const auto q3 = quarter(7);
    EXPECT_TRUE(q3);
    EXPECT_EQ(count(q3), 0);
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(RoutingTest, LookupsAndDeletesAcrossStores)
{
    auto agentStore = owned();
    const auto y2004 = yearStore(agentStore, 1, 2004);
    const auto y2005 = yearStore(agentStore, 2, 2005);
    ASSERT_TRUE(agentStore->stores()->add(y2004, QStringLiteral("1")));
    ASSERT_TRUE(agentStore->stores()->add(y2005, QStringLiteral("2")));

    // A contact changed over two years: a copy in each, both found; one created after the last
    // store is looked up nowhere.
    auto person = contact(QStringLiteral("person"), local(2004, 12, 31, 23, 59, 59), local(2004, 12, 31, 23, 59, 59));
    EXPECT_TRUE(agentStore->AddContactItem(person, category));
    person->overrideTimes(person->creationTime(), local(2005, 3, 1));
    EXPECT_TRUE(agentStore->AddContactItem(person, category));
    EXPECT_EQ(agentStore->FindContactItem(person)->size(), 2);
    auto later = contact(QStringLiteral("person"), local(2006, 1, 1), local(2006, 1, 1));
    ItemMarks::writeIdentity(*later, *ItemMarks::carriedIdentity(*person));
    later->save();
    EXPECT_EQ(agentStore->FindContactItem(later)->size(), 0);

    // Mail: the covering store only; none covering gives an empty list, an undated mail none.
    auto mail = std::static_pointer_cast<outlook::MailItem>(
        item(inbox(), QStringLiteral("MailItem"), QStringLiteral("mail"), local(2005, 6, 1)));
    mail->setReceivedTime(local(2005, 6, 1));
    mail->save();
    EXPECT_TRUE(agentStore->AddMailItem(mail, category));
    const auto found = agentStore->FindMailItem(mail);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1);
    mail->setReceivedTime(local(2007, 6, 1));
    EXPECT_EQ(agentStore->FindMailItem(mail)->size(), 0);
    EXPECT_FALSE(agentStore->DeleteMailItem(mail));
    mail->setReceivedTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_FALSE(agentStore->FindMailItem(mail));
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A delete reaches the covering store; a post there is refused, logged.
    EXPECT_TRUE(agentStore->DeleteGenericItem(found->first()));
    EXPECT_EQ(count(y2005), 1);
    auto post = std::static_pointer_cast<outlook::PostItem>(
        item(inbox(), QStringLiteral("PostItem"), QStringLiteral("post"), local(2005, 6, 1)));
    post->setReceivedTime(local(2005, 6, 1));
    EXPECT_FALSE(agentStore->DeleteMailItem(post));
    EXPECT_EQ(log->takeLines().size(), 1);
}

// Two stores whose spans both hold the date: the single-store lookup and the delete ask only the
// first in store order; the range and all-store lookups collect from both, in store order.
TEST_F(RoutingTest, OverlappingStoresAnswerLookupsAndDeletesInStoreOrder)
{
    period->rule = { QStringLiteral("Month"), 3, QStringLiteral("'@yyyy mm'") };
    auto agentStore = owned();
    const auto q2 = agentStore->CreateNewStore(at(2004, 5, 1));
    const auto wide = yearStore(agentStore, 2, 2004);
    ASSERT_TRUE(agentStore->stores()->add(wide, QStringLiteral("2")));
    const auto storeNames = [](const AgentStore::Found& copies) {
        if (!copies)
            return QStringList { QStringLiteral("(failed)") };
        QStringList names;
        for (const auto& copy : *copies)
            names << copy->parent()->name();
        return names;
    };
    const QStringList both { QStringLiteral("2004 04"), QStringLiteral("2004") };

    // A mail archived in both, each listing it.
    ASSERT_TRUE(q2->BuildSearchList());
    ASSERT_TRUE(wide->BuildSearchList());
    auto mail = std::static_pointer_cast<outlook::MailItem>(
        item(inbox(), QStringLiteral("MailItem"), QStringLiteral("mail"), local(2004, 6, 1)));
    mail->setReceivedTime(local(2004, 6, 1));
    mail->save();
    ASSERT_TRUE(q2->AddMailItem(mail, category));
    ASSERT_TRUE(wide->AddMailItem(mail, category));
    const auto found = agentStore->FindMailItem(mail);
    ASSERT_TRUE(found);
    EXPECT_EQ(storeNames(found), QStringList { both.first() });
    EXPECT_TRUE(agentStore->DeleteMailItem(found->first()));
    EXPECT_EQ(count(q2), 0);
    EXPECT_EQ(q2->searchList()->size(), 0);
    EXPECT_EQ(count(wide), 1);
    EXPECT_EQ(wide->searchList()->size(), 1);

    // A contact and an appointment archived in both are found in both.
    auto person = contact(QStringLiteral("person"), local(2004, 5, 1), local(2004, 6, 1));
    ASSERT_TRUE(q2->AddContactItem(person, category));
    ASSERT_TRUE(wide->AddContactItem(person, category));
    EXPECT_EQ(storeNames(agentStore->FindContactItem(person)), both);
    auto meeting = appointment(QStringLiteral("meeting"), local(2004, 6, 1, 9), local(2004, 6, 1, 10));
    EXPECT_TRUE(agentStore->AddAppointmentItem(meeting, category));
    EXPECT_EQ(storeNames(agentStore->FindAppointmentItem(meeting)), both);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(RoutingTest, TheAgentStoreGathersWhatReachesPastItsPeriod)
{
    period->agentType = QStringLiteral("Calendar");
    auto agentStore = owned();
    const auto store = yearStore(agentStore, 1, 2004);
    ASSERT_TRUE(agentStore->stores()->add(store, QStringLiteral("1")));
    // The period is longer than the store.
    period->first = at(2003, 1, 1);
    period->last = at(2005, 12, 31, 23, 59, 59);
    const auto inFolder = [&](const QString& subject, const QDateTime& start, const QDateTime& seriesEnd) {
        auto made = appointment(subject, start, start.addSecs(3600), true, seriesEnd);
        made->move(store->folder());
    };
    inFolder(QStringLiteral("past the store, inside the period"), local(2003, 12, 1, 9), local(2004, 2, 1, 10));
    inFolder(QStringLiteral("ends on the period's last second"), local(2004, 6, 1, 9), local(2005, 12, 31, 23, 59, 59));
    inFolder(QStringLiteral("starts on the period's first second"), local(2003, 1, 1), local(2004, 3, 1, 10));
    // A series without an end reaches past the period's end, so that later periods get it too.
    inFolder(QStringLiteral("open"), local(2004, 8, 1, 9), QDateTime());
    QStringList subjects;
    for (const auto& found : agentStore->extendedRecurences(ItemFamily::Appointment))
        subjects << found->subject();
    EXPECT_EQ(subjects,
        QStringList({ QStringLiteral("ends on the period's last second"),
            QStringLiteral("starts on the period's first second"), QStringLiteral("open") }));
    EXPECT_TRUE(agentStore->extendedRecurences(ItemFamily::Task).isEmpty());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The period hands items on by family; a family without the operation is an invalid call.
TEST_F(RoutingTest, ThePeriodReachesTheOperationsByFamily)
{
    auto agentStore = owned();
    // The context the period hands down: the agent store's own agent.
    const FilingContext filing = agentStore->filingContext();
    auto person = contact(QStringLiteral("person"), local(2004, 3, 1), local(2004, 3, 2));
    EXPECT_TRUE(agentStore->addItem(ItemFamily::Contact, filing, person, category));
    EXPECT_EQ(agentStore->findItem(ItemFamily::Contact, filing, person)->size(), 1);
    EXPECT_TRUE(agentStore->importItem(ItemFamily::Generic, filing, person, category));
    EXPECT_EQ(agentStore->findItem(ItemFamily::Generic, filing, person)->size(), 2);
    EXPECT_TRUE(agentStore->extendedRecurences(ItemFamily::Task).isEmpty());
    EXPECT_THROW(agentStore->deleteItem(ItemFamily::Contact, filing, person), AutomationError);
    EXPECT_THROW(agentStore->addItem(ItemFamily::GenMessage, filing, person, category), AutomationError);
    EXPECT_THROW(agentStore->extendedRecurences(ItemFamily::Mail), AutomationError);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

} // namespace
