// A period's agent stores: loaded with the period, made on the first add or import for an agent,
// and the operations that the period hands to the agent store named after the agent.
#include "engine/periods/Period.h"

#include "engine/core/OutlookItemVariant.h"
#include "engine/history/tests/HistoryFixture.h"
#include "engine/periods/tests/StandInAgentStore.h"
#include "platform/automation/AutomationCollection.h"

using namespace qv;

namespace {

class PeriodAgentStoresTest : public test::HistoryFixture
{
protected:
    PeriodAgentStoresTest()
    {
        test::StandInAgentStore::reset();
        set(QStringLiteral("Name"), QStringLiteral("History"));
        load();
    }
    ~PeriodAgentStoresTest() override
    {
        for (const auto& held : periods)
            held->Delete();
        test::StandInAgentStore::reset();
    }

    static QString periodKey(int number) { return key(QStringLiteral("Periods.%1").arg(number)); }
    static QString storeKey(int period, int number)
    {
        return periodKey(period) + QStringLiteral(".AgentStores.%1").arg(number);
    }
    void configureStore(int period, int number, const QString& folderName)
    {
        tree->SetContent(folderName, storeKey(period, number) + QStringLiteral(".FolderName"));
    }
    std::shared_ptr<Period> period(int number)
    {
        auto made = std::make_shared<Period>();
        made->setAgentStoreMaker([] { return std::make_shared<test::StandInAgentStore>(); });
        made->setParent(history);
        made->setMyRoot(periodKey(number));
        periods.append(made);
        return made;
    }
    static std::shared_ptr<test::StandInAgentStore> standIn(const std::shared_ptr<PeriodAgentStore>& store)
    {
        return std::dynamic_pointer_cast<test::StandInAgentStore>(store);
    }
    static std::shared_ptr<outlook::Item> item(const QString& typeName, const QString& subject)
    {
        auto made = outlook::Item::create(typeName);
        made->setSubject(subject);
        return made;
    }
    static QStringList calls() { return std::exchange(test::StandInAgentStore::calls, {}); }

    QList<std::shared_ptr<Period>> periods;

    // The context of an operation of the agent of that name; the stand-in agent stores read
    // nothing else of it.
    static FilingContext agent(const QString& name) { return FilingContext(name, {}, {}); }
};

TEST_F(PeriodAgentStoresTest, AgentStoresLoadWithThePeriodByTheirNumbers)
{
    configureStore(1, 1, QStringLiteral("Sent"));
    configureStore(1, 2, QStringLiteral("Mail"));
    const auto loaded = period(1);
    ASSERT_EQ(loaded->agentStores()->Count(), 2);
    EXPECT_EQ(standIn(loaded->agentStoreNamed(QStringLiteral("Mail")))->key(), storeKey(1, 2));
    EXPECT_EQ(loaded->agentStoreNamed(QStringLiteral("Sent"))->index(), 1);
    // Names are compared exactly, and a number is never taken as a name.
    EXPECT_FALSE(loaded->agentStoreNamed(QStringLiteral("mail")));
    EXPECT_FALSE(loaded->agentStoreNamed(QStringLiteral("2")));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The first add for an agent makes its agent store under the next number, named after it, and
// hands it the item; finds and deletes of an agent without one make nothing.
TEST_F(PeriodAgentStoresTest, TheFirstAddForAnAgentMakesItsAgentStore)
{
    configureStore(1, 1, QStringLiteral("Sent"));
    configureStore(1, 2, QStringLiteral("Inbox"));
    const auto held = period(1);
    const auto mail = item(QStringLiteral("MailItem"), QStringLiteral("Hello"));

    const FoundItems none = held->findItem(ItemFamily::Mail, agent(QStringLiteral("Mail")), mail);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(held->deleteItem(ItemFamily::Mail, agent(QStringLiteral("Mail")), mail));
    EXPECT_EQ(held->agentStores()->Count(), 2);
    EXPECT_TRUE(calls().isEmpty());

    QVariant wrapped = OutlookItemVariant::wrap(mail);
    EXPECT_FALSE(held->AddMailItem(QStringLiteral("Mail"), wrapped, QStringLiteral("S:Mail")));
    const auto made = standIn(held->agentStoreNamed(QStringLiteral("Mail")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->key(), storeKey(1, 3));
    EXPECT_EQ(tree->GetContent(storeKey(1, 3) + QStringLiteral(".FolderName")).toString(), QStringLiteral("Mail"));
    EXPECT_TRUE(held->agentStores()->contains(QStringLiteral("3")));
    EXPECT_TRUE(made->hasOwner());
    EXPECT_EQ(calls(), QStringList { QStringLiteral("AddMailItem Mail Hello") });

    // Later operations reach the same agent store.
    EXPECT_TRUE(held->ImportNoteItem(QStringLiteral("Mail"), wrapped, QStringLiteral("S:Mail")));
    EXPECT_TRUE(held->deleteItem(
        ItemFamily::Generic, agent(QStringLiteral("Mail")), item(QStringLiteral("PostItem"), QStringLiteral("P"))));
    EXPECT_EQ(held->agentStores()->Count(), 3);
    EXPECT_EQ(calls(),
        (QStringList { QStringLiteral("ImportNoteItem Mail Hello"), QStringLiteral("DeleteGenericItem Mail P") }));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A number whose entry the configuration already holds, though no agent store of the period has
// it, is passed over: its entry is never taken over.
TEST_F(PeriodAgentStoresTest, ANewAgentStoreNeverTakesOverAnEntryItDoesNotHold)
{
    configureStore(1, 1, QStringLiteral("Sent"));
    const auto held = period(1);
    configureStore(1, 2, QStringLiteral("Left over"));
    EXPECT_TRUE(held->addItem(ItemFamily::Generic, agent(QStringLiteral("Mail")),
                    item(QStringLiteral("PostItem"), QStringLiteral("P")), QStringLiteral("S:Mail"))
        == false);
    EXPECT_EQ(standIn(held->agentStoreNamed(QStringLiteral("Mail")))->key(), storeKey(1, 3));
    EXPECT_EQ(tree->GetContent(storeKey(1, 2) + QStringLiteral(".FolderName")).toString(), QStringLiteral("Left over"));
}

// The typed operations take the item through its own kind; an empty agent name names no agent
// store. Both are type mismatches, logged under the member.
TEST_F(PeriodAgentStoresTest, AnItemOfAnotherKindOrAnEmptyAgentNameIsATypeMismatch)
{
    const auto held = period(1);
    const auto post = item(QStringLiteral("PostItem"), QStringLiteral("P"));

    EXPECT_FALSE(held->findItem(ItemFamily::Generic, agent(QString()), post).has_value());
    EXPECT_FALSE(held->addItem(ItemFamily::Generic, agent(QString()), post, QStringLiteral("S:")));
    EXPECT_EQ(held->agentStores()->Count(), 0);
    QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Period.FindGenericItem"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Period.AddGenericItem"))) << lines[1].toStdString();

    // The agent store is made first, then the contact call fails; the agent store stays.
    EXPECT_FALSE(
        held->addItem(ItemFamily::Contact, agent(QStringLiteral("Contacts")), post, QStringLiteral("S:Contacts")));
    EXPECT_TRUE(held->agentStoreNamed(QStringLiteral("Contacts")));
    EXPECT_FALSE(held->findItem(ItemFamily::Appointment, agent(QStringLiteral("Contacts")), post).has_value());
    lines = log->takeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Period.AddContactItem"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Period.FindAppointmentItem"))) << lines[1].toStdString();
    EXPECT_TRUE(calls().isEmpty());
}

// Only generic items and mail are deleted through a period; another family's delete is an
// invalid call, logged under its member, that reaches no agent store.
TEST_F(PeriodAgentStoresTest, OnlyGenericItemsAndMailAreDeletedThroughThePeriod)
{
    configureStore(1, 1, QStringLiteral("Mail"));
    const auto held = period(1);
    const auto post = item(QStringLiteral("PostItem"), QStringLiteral("P"));
    for (const ItemFamily family : { ItemFamily::GenMessage, ItemFamily::Appointment, ItemFamily::Task,
             ItemFamily::Contact, ItemFamily::DistList, ItemFamily::Note }) {
        SCOPED_TRACE(int(family));
        EXPECT_FALSE(held->deleteItem(family, agent(QStringLiteral("Mail")), post));
        const QStringList lines = log->takeLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Period.Delete") + itemFamilyName(family)))
            << lines[0].toStdString();
    }
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(held->deleteItem(ItemFamily::Generic, agent(QStringLiteral("Mail")), post));
    EXPECT_TRUE(held->deleteItem(
        ItemFamily::Mail, agent(QStringLiteral("Mail")), item(QStringLiteral("MailItem"), QStringLiteral("M"))));
    EXPECT_EQ(
        calls(), (QStringList { QStringLiteral("DeleteGenericItem Mail P"), QStringLiteral("DeleteMailItem Mail M") }));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodAgentStoresTest, RecurringItemsAreGatheredOverEveryAgentStore)
{
    const auto empty = period(2);
    const ObjectHandle none = empty->GetExtendedAppointmentRecurences();
    ASSERT_TRUE(none);
    EXPECT_EQ(none.get(QStringLiteral("Count")).toInt(), 0);

    configureStore(1, 1, QStringLiteral("Sent"));
    configureStore(1, 2, QStringLiteral("Mail"));
    const auto held = period(1);
    test::StandInAgentStore::recurring = { item(QStringLiteral("TaskItem"), QStringLiteral("Weekly")) };
    const FoundItems tasks = held->extendedRecurences(ItemFamily::Task);
    ASSERT_TRUE(tasks.has_value());
    EXPECT_EQ(tasks->size(), 2);
    EXPECT_EQ(calls(),
        (QStringList { QStringLiteral("RecurencesTaskItem Sent"), QStringLiteral("RecurencesTaskItem Mail") }));
    // An appointment gatherer that meets a task fails as a whole.
    EXPECT_FALSE(held->extendedRecurences(ItemFamily::Appointment).has_value());
    EXPECT_EQ(log->takeLines().size(), 1);
}

// A renumbered period loads its agent stores again under its new number, so that nothing of
// theirs is read or written under the old one.
TEST_F(PeriodAgentStoresTest, ARenumberedPeriodReachesItsAgentStoresUnderTheNewNumber)
{
    configureStore(2, 1, QStringLiteral("Mail"));
    const auto held = period(2);
    const auto before = standIn(held->agentStoreNamed(QStringLiteral("Mail")));
    held->setIndex(1);
    const auto after = standIn(held->agentStoreNamed(QStringLiteral("Mail")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->key(), storeKey(1, 1));
    EXPECT_FALSE(before->hasOwner());
    EXPECT_EQ(held->agentStores()->Count(), 1);
    EXPECT_EQ(log->takeLines(), QStringList());
}

} // namespace
