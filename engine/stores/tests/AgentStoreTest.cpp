// One agent's share of a period store: loading its stores from the configuration tree, finding
// one by number or folder name, the aggregates over its stores, its own folder, and letting go.
#include "engine/stores/tests/StoresFixture.h"

#include "platform/outlook/Folders.h"

using namespace qv;
using namespace qv::test;

namespace {

// A dated store whose item count the test sets.
class CountedStore : public qv::Store
{
public:
    explicit CountedStore(qint32 items)
        : count(items)
    {
    }
    qint32 itemsCount() override { return count; }

    qint32 count;
};

class AgentStoreTest : public StoresFixture
{
protected:
    // Three stores numbered 1 to 3 for 2003, 2004 and 2005, written to the tree and then loaded.
    std::shared_ptr<AgentStore> loadedWithThreeStores()
    {
        auto writer = agentStore();
        yearStore(writer, 1, 2003);
        yearStore(writer, 2, 2004);
        yearStore(writer, 3, 2005);
        for (const char* number : { "1", "2", "3" }) {
            ConfigClient::root().SetContent(QStringLiteral("Year '@yyyy'"),
                key(QStringLiteral("Stores.%1.FolderFormat").arg(QLatin1String(number))));
        }
        writer->Delete();
        return agentStore();
    }
    qv::Store* storeOf(const QVariant& value)
    {
        const ObjectHandle handle = value.value<ObjectHandle>();
        return dynamic_cast<qv::Store*>(handle.localObject());
    }
};

TEST_F(AgentStoreTest, AFreshAgentStoreMakesItsListAndHasNoStores)
{
    const auto fresh = agentStore();
    EXPECT_EQ(fresh->index(), 1);
    EXPECT_EQ(entry(QStringLiteral("Stores")).ContentType(), QStringLiteral("Empty"));
    EXPECT_EQ(fresh->folderName(), QStringLiteral("Contacts agent"));
    EXPECT_EQ(fresh->stores()->Count(), 0);
    EXPECT_EQ(fresh->ItemsCount(), 0);
    EXPECT_EQ(fresh->earliestStore(), AutomationDate {});
    EXPECT_EQ(fresh->mostRecentStore(), AutomationDate {});
    EXPECT_EQ(fresh->fileWatermark(), AutomationDate {});
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStoreTest, StoresAreFoundByKeyOrByFolderName)
{
    const auto loaded = loadedWithThreeStores();
    ASSERT_EQ(loaded->stores()->Count(), 3);
    EXPECT_EQ(loaded->Store(QString()).value<ObjectHandle>().local(), loaded->stores());
    ASSERT_TRUE(storeOf(loaded->Store(QStringLiteral("3"))));
    EXPECT_EQ(storeOf(loaded->Store(QStringLiteral("3")))->folderName(), QStringLiteral("Year 2005"));
    ASSERT_TRUE(storeOf(loaded->Store(QStringLiteral("Year 2004"))));
    EXPECT_EQ(storeOf(loaded->Store(QStringLiteral("Year 2004")))->index(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A leading positive number makes a key, which must be held exactly; anything else is a name.
    for (const char* missingKey : { "4", "02", "2x", "2004" }) {
        EXPECT_FALSE(storeOf(loaded->Store(QString::fromLatin1(missingKey)))) << missingKey;
        EXPECT_EQ(log->takeLines().size(), 1) << missingKey;
    }
    for (const char* name : { "0", "year 2004", "-2" }) {
        EXPECT_FALSE(storeOf(loaded->Store(QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(log->takeLines().isEmpty()) << name;
    }
}

TEST_F(AgentStoreTest, AggregatesPassOverStoresWithoutDates)
{
    const auto loaded = loadedWithThreeStores();
    EXPECT_EQ(loaded->earliestStore(), at(2003, 1, 1));
    EXPECT_EQ(loaded->mostRecentStore(), at(2005, 12, 31, 23, 59, 59));

    // Items and watermarks over all stores.
    const auto folder2004 = storeOf(loaded->Store(QStringLiteral("2")))->folder();
    item(folder2004, QStringLiteral("ContactItem"), QStringLiteral("a"), local(2004, 3, 1));
    item(folder2004, QStringLiteral("ContactItem"), QStringLiteral("b"), local(2004, 4, 1));
    const auto folder2005 = storeOf(loaded->Store(QStringLiteral("3")))->folder();
    item(folder2005, QStringLiteral("ContactItem"), QStringLiteral("c"), local(2005, 2, 1));
    EXPECT_EQ(loaded->ItemsCount(), 3);
    for (const auto& store : loaded->storeList())
        store->markTouched();
    // The resets answer False, as the period's and the history's do; no caller reads it.
    EXPECT_FALSE(loaded->ResetWatermark());
    EXPECT_EQ(loaded->fileWatermark(), at(2005, 2, 1, 0, 1, 0));
    EXPECT_FALSE(loaded->ResetSearchItems());
    EXPECT_TRUE(log->takeLines().isEmpty());

    // A store without dates after the others does not stand for the earliest.
    auto undated = std::make_shared<qv::Store>();
    undated->setParent(loaded);
    undated->setMyRoot(agentStoreKey + QStringLiteral(".Stores.4"));
    ASSERT_TRUE(loaded->stores()->add(undated, QStringLiteral("4")));
    auto late = std::make_shared<qv::Store>();
    late->setParent(loaded);
    late->setMyRoot(agentStoreKey + QStringLiteral(".Stores.5"));
    late->setFirstEntry(at(2009, 1, 1));
    ASSERT_TRUE(loaded->stores()->add(late, QStringLiteral("5")));
    EXPECT_EQ(loaded->earliestStore(), at(2003, 1, 1));
    EXPECT_EQ(loaded->mostRecentStore(), at(2005, 12, 31, 23, 59, 59));
}

TEST_F(AgentStoreTest, ItsFolderIsFoundByExactNameOrMadeForMail)
{
    const auto held = agentStore();
    const auto made = held->folder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), QStringLiteral("Contacts agent"));
    EXPECT_EQ(made->defaultItemType(), outlook::Folder::MailItems);
    EXPECT_EQ(held->folder()->entryID(), made->entryID());

    // A new name finds or makes another folder; the old one stays.
    held->setFolderName(QStringLiteral("Renamed"));
    EXPECT_EQ(held->folder()->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(period->top->folders()->count(), 2);
    // A folder of the name in other letter case only is not taken; the add is refused.
    held->setFolderName(QStringLiteral("renamed"));
    EXPECT_FALSE(held->folder());
    EXPECT_EQ(log->takeLines().size(), 1);
}

// An agent renamed while the period store was closed left the folder's old name beside the new
// FolderName: the folder is renamed on its next use, with its items, and the old name is dropped.
TEST_F(AgentStoreTest, AFolderStillUnderThePreviousNameIsRenamed)
{
    const auto held = agentStore();
    const auto old = held->folder();
    ASSERT_TRUE(old);
    item(old, QStringLiteral("PostItem"), QStringLiteral("kept"), local(2020, 1, 1));
    held->setFolderName(QStringLiteral("Renamed"));
    tree->SetContent(QStringLiteral("Contacts agent"), key(QStringLiteral("PreviousFolderName")));

    const auto renamed = held->folder();
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->entryID(), old->entryID());
    EXPECT_EQ(renamed->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(renamed->items()->count(), 1);
    EXPECT_EQ(period->top->folders()->count(), 1);
    EXPECT_FALSE(entry(QStringLiteral("PreviousFolderName")));

    // A folder of the new name already there is taken, and the old one left alone.
    const auto other = std::make_shared<AgentStore>();
    agentStores.append(other);
    other->setParent(period);
    other->setMyRoot(QStringLiteral("Componants.Stowlet.History.Periods.1.AgentStores.2"));
    other->setFolderName(QStringLiteral("Third"));
    ASSERT_TRUE(other->folder());
    tree->SetContent(QStringLiteral("Renamed"),
        QStringLiteral("Componants.Stowlet.History.Periods.1.AgentStores.2.PreviousFolderName"));
    EXPECT_EQ(other->folder()->name(), QStringLiteral("Third"));
    EXPECT_EQ(period->top->folders()->count(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStoreTest, DeleteLetsGoOfTheStoresAndTheOwner)
{
    const auto loaded = loadedWithThreeStores();
    const auto stores = loaded->storeList();
    loaded->Delete();
    EXPECT_EQ(loaded->stores()->Count(), 0);
    EXPECT_FALSE(loaded->owner());
    EXPECT_EQ(loaded->ItemsCount(), 0);
    for (const auto& store : stores)
        EXPECT_FALSE(store->parent());
    // The configuration stays and loads again.
    EXPECT_EQ(agentStore()->stores()->Count(), 3);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentStoreTest, AStoreThatCannotJoinEndsTheLoad)
{
    // Two children that give the same number: the first stays, the load ends at the second.
    ConfigClient::root().SetContent(QStringLiteral("'@yyyy'"), key(QStringLiteral("Stores.1.FolderFormat")));
    ConfigClient::root().SetContent(QStringLiteral("'@yyyy'"), key(QStringLiteral("Stores.01.FolderFormat")));
    ConfigClient::root().SetContent(QStringLiteral("'@yyyy'"), key(QStringLiteral("Stores.2.FolderFormat")));
    const auto loaded = agentStore();
    EXPECT_EQ(loaded->stores()->Count(), 1);
    EXPECT_EQ(log->takeLines().size(), 1);
}

// Clients get a 32-bit count, and a sum past it is a logged overflow; the period sums the whole count.
TEST_F(AgentStoreTest, ACountPastThe32BitRangeReachesThePeriodWhole)
{
    const auto store = agentStore();
    for (const qint32 count : { std::numeric_limits<qint32>::max(), 2 }) {
        const auto counted = std::make_shared<CountedStore>(count);
        store->stores()->add(counted, QString::number(store->stores()->Count() + 1));
    }
    PeriodAgentStore& forPeriod = *store;
    EXPECT_EQ(forPeriod.itemsCount(), qint64(std::numeric_limits<qint32>::max()) + 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
    EXPECT_EQ(store->ItemsCount(), 0);
    EXPECT_EQ(log->takeLines().size(), 1);
}

} // namespace
