// Every kind the archive files, walked from its row in the kinds table through an agent store: by
// the general operation of its family, by the family's named member and by that member as it is
// served (called by name, the item in a variant), each into an agent store of its own whose agent
// is of the kind's folder kind (see KindWalk).
#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemKind.h"
#include "engine/stores/tests/KindWalk.h"
#include "engine/stores/tests/StoresFixture.h"

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

using ItemPtr = AgentStore::ItemPtr;

// The agent store's general operations by family, in one place, each with the context its period
// would hand down (the agent the agent store is named after).
struct General
{
    static bool copy(AgentStore& level, bool import, ItemFamily family, const ItemPtr& item, const QString& category)
    {
        const FilingContext filing = level.filingContext();
        return import ? level.importItem(family, filing, item, category)
                      : level.addItem(family, filing, item, category);
    }
    static FoundItems find(AgentStore& level, ItemFamily family, const ItemPtr& item)
    {
        return level.findItem(family, level.filingContext(), item);
    }
    static bool remove(AgentStore& level, ItemFamily family, const ItemPtr& copy)
    {
        return level.deleteItem(family, level.filingContext(), copy);
    }
};

// The agent store's named members of each family.
const auto& namedMembers = familyMembersOf<AgentStore>();

class AgentStoreKindsTest : public StoresFixture, public KindRoads
{
protected:
    QStringList roads() const override
    {
        return { QStringLiteral("the general operation"), QStringLiteral("the named member"),
            QStringLiteral("the served member") };
    }
    bool knows(const ItemKind& kind) const override
    {
        const QList<ItemFamily> families = lookupFamilies(kind);
        return std::all_of(
            families.begin(), families.end(), [](ItemFamily family) { return namedMembers.contains(family); });
    }
    // A new agent store of an agent of its own ("Road n"), whose type holds the kind's items.
    void freshArchive(int, const ItemKind& kind) override
    {
        ++roadNumber;
        period->agent = QStringLiteral("Road %1").arg(roadNumber);
        period->agentType = QLatin1String(folderKindOf(kind).name);
        level = std::make_shared<AgentStore>();
        level->setParent(period);
        level->setMyRoot(QStringLiteral("Componants.Stowlet.History.Periods.1.AgentStores.%1").arg(roadNumber));
        level->setFolderName(period->agent);
        agentStores.append(level);
    }
    bool copy(int road, const ItemKind& kind, bool import, const ItemPtr& item) override
    {
        const ItemFamily family = *kind.filingFamily;
        if (road == 0)
            return General::copy(*level, import, family, item, KindWalk::category);
        if (road == 2)
            return served(*level, family, import, item);
        const FamilyMembers<AgentStore>& named = namedMembers[family];
        return ((*level).*(import ? named.import : named.add))(item, KindWalk::category);
    }
    QList<ItemPtr> copies() override { return itemsBelow(level->folder()); }
    QList<QList<FoundItems>> finds(const ItemKind& kind, const ItemPtr& item) override
    {
        QList<QList<FoundItems>> found;
        for (const ItemFamily family : lookupFamilies(kind))
            found.append({ General::find(*level, family, item), ((*level).*namedMembers[family].find)(item),
                foundIn(toHandle(level->handle().call(
                    QLatin1String(FamilyRoute::of(family).findMember), { OutlookItemVariant::wrap(item) }))) });
        return found;
    }
    std::optional<bool> remove(int road, const ItemKind& kind, const ItemPtr& copy) override
    {
        const ItemFamily family = *kind.filingFamily;
        const auto remove = namedMembers[family].remove;
        if (!remove)
            return std::nullopt;
        if (road == 2)
            return level->handle()
                .call(QLatin1String(FamilyRoute::of(family).deleteMember), { OutlookItemVariant::wrap(copy) })
                .toBool();
        return road == 0 ? General::remove(*level, family, copy) : ((*level).*remove)(copy);
    }

    QList<Offer> offersToOthers(const ItemKind& kind, const ItemPtr& item) override
    {
        QList<Offer> taken;
        for (auto other = namedMembers.begin(); other != namedMembers.end(); ++other) {
            if (other.key() == *kind.filingFamily || !other->add)
                continue;
            for (const bool import : { false, true }) {
                const FamilyRoute& route = FamilyRoute::of(other.key());
                taken.append({ QLatin1String(import ? route.importMember : route.addMember),
                    { General::copy(*level, import, other.key(), item, KindWalk::category),
                        ((*level).*(import ? other->import : other->add))(item, KindWalk::category),
                        served(*level, other.key(), import, item) } });
            }
        }
        return taken;
    }

    // The family's add or import called by its name, as a client calls it.
    static bool served(AgentStore& level, ItemFamily family, bool import, const ItemPtr& item)
    {
        const FamilyRoute& route = FamilyRoute::of(family);
        return level.handle()
            .call(QLatin1String(import ? route.importMember : route.addMember),
                { OutlookItemVariant::wrap(item), KindWalk::category })
            .toBool();
    }

    std::shared_ptr<AgentStore> level;
    int roadNumber = 0;
};

TEST_F(AgentStoreKindsTest, EveryFiledKindIsCopiedFoundAndDeletedAlikeByEachRoad)
{
    EXPECT_EQ(KindWalk(*this, m_session).walkEveryFiledKind(), 15);
}

} // namespace
