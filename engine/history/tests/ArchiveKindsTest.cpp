// Every kind the archive files, walked from its row in the kinds table through a period and
// through the history: by the general operation of its family, by the family's named served
// member and, at the history, by the item's type name (File, Import), each road into an agent
// store of its own, of an agent ("Road n") whose type holds the kind's items (see KindWalk).
#include "engine/core/EngineProcessValues.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemKind.h"
#include "engine/core/Monitor.h"
#include "engine/core/StowletServer.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/periods/tests/PeriodArchiveFixture.h"
#include "engine/periods/tests/RuleAgent.h"
#include "engine/stores/tests/KindWalk.h"

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

using ItemPtr = std::shared_ptr<outlook::Item>;

// The general operations of the period (HistoryPeriod) and of the history (its routing), by
// family, in one place.
struct General
{
    // The period's, each with the context of the agent as the period makes it.
    static bool copy(Period& period, bool import, ItemFamily family, const QString& agentName, const ItemPtr& item,
        const QString& category)
    {
        const FilingContext filing = period.filingContext(agentName);
        return import ? period.importItem(family, filing, item, category)
                      : period.addItem(family, filing, item, category);
    }
    static FoundItems find(Period& period, ItemFamily family, const QString& agentName, const ItemPtr& item)
    {
        return period.findItem(family, period.filingContext(agentName), item);
    }
    static bool remove(Period& period, ItemFamily family, const QString& agentName, const ItemPtr& copy)
    {
        return period.deleteItem(family, period.filingContext(agentName), copy);
    }

    static bool copy(History& history, bool import, ItemFamily family, const QString& agentName, const ItemPtr& item,
        const QString& category)
    {
        const FamilyRoute& route = FamilyRoute::of(family);
        return import ? history.routing().import(route.importMember, family, agentName, item, category)
                      : history.routing().add(route.addMember, family, agentName, item, category);
    }
    static FoundItems find(History& history, ItemFamily family, const QString& agentName, const ItemPtr& item)
    {
        return history.routing().find(FamilyRoute::of(family).findMember, family, agentName, item);
    }
    static bool remove(History& history, ItemFamily family, const QString& agentName, const ItemPtr& copy)
    {
        return history.routing().deleteCopy(FamilyRoute::of(family).deleteMember, family, agentName, copy);
    }
};

// A small archive of yearly periods; each road files for an agent of its own.
class ArchiveKindsTest : public PeriodArchiveFixture
{
public:
    // A new agent of the history ("Road n") whose type holds the kind's items, with yearly stores.
    void newAgent(const ItemKind& kind)
    {
        ++roadNumber;
        const auto agent = std::make_shared<RuleAgent>();
        agent->agentName = QStringLiteral("Road %1").arg(roadNumber);
        agent->agentMonitorType = QLatin1String(folderKindOf(kind).name);
        agent->units = QStringLiteral("Year");
        agent->count = 1;
        agent->format = QStringLiteral("'@yyyy'");
        history->agentCollection()->add(agent->handle(), QString::number(roadNumber));
        agents.append(agent);
        agentName = agent->agentName;
    }

    // The copies in the current agent's folders of every period.
    QList<ItemPtr> agentCopies()
    {
        QList<ItemPtr> copies;
        for (const auto& period : history->periodList()) {
            if (const auto root = period->rootFolder(false))
                copies += itemsBelow(root->folders()->item(agentName));
        }
        return copies;
    }

    QString agentName;

protected:
    void SetUp() override
    {
        PeriodArchiveFixture::SetUp();
        useStowletStampNames();
        // The history counts what it files on its root's monitor.
        root->processMonitor = StowletServer::ensureMonitor();
    }
    void TearDown() override
    {
        PeriodArchiveFixture::TearDown();
        EngineProcessValues::reset();
    }

    QList<std::shared_ptr<RuleAgent>> agents;
    int roadNumber = 0;
};

// The roads of a face (the period or the history): the general operation of the kind's family,
// the family's named member and, at the history, the item's type name (File, Import).
template <typename Face> class FaceRoads : public KindRoads
{
public:
    FaceRoads(ArchiveKindsTest& archive, std::shared_ptr<Face> face)
        : m_archive(archive)
        , m_face(std::move(face))
    {
    }

    QStringList roads() const override
    {
        QStringList names { QStringLiteral("the general operation"), QStringLiteral("the named member") };
        if constexpr (std::is_same_v<Face, History>)
            names.append(QStringLiteral("the type name"));
        return names;
    }
    bool knows(const ItemKind& kind) const override
    {
        const QList<ItemFamily> families = lookupFamilies(kind);
        return std::all_of(
            families.begin(), families.end(), [](ItemFamily family) { return named().contains(family); });
    }
    void freshArchive(int, const ItemKind& kind) override { m_archive.newAgent(kind); }
    bool copy(int road, const ItemKind& kind, bool import, const ItemPtr& item) override
    {
        const ItemFamily family = *kind.filingFamily;
        QVariant wrapped = OutlookItemVariant::wrap(item);
        switch (road) {
        case 0:
            return General::copy(*m_face, import, family, agent(), item, KindWalk::category);
        case 1:
            return ((*m_face).*(import ? named()[family].import : named()[family].add))(
                agent(), wrapped, KindWalk::category);
        default:
            if constexpr (std::is_same_v<Face, History>)
                return import ? m_face->Import(agent(), wrapped, KindWalk::category)
                              : m_face->File(agent(), wrapped, KindWalk::category);
            return false;
        }
    }
    QList<ItemPtr> copies() override { return m_archive.agentCopies(); }
    QList<QList<FoundItems>> finds(const ItemKind& kind, const ItemPtr& item) override
    {
        QList<QList<FoundItems>> found;
        for (const ItemFamily family : lookupFamilies(kind)) {
            QVariant wrapped = OutlookItemVariant::wrap(item);
            found.append({ General::find(*m_face, family, agent(), item),
                foundIn(((*m_face).*named()[family].find)(agent(), wrapped)) });
        }
        return found;
    }
    // The general delete on the general road (and the type name's), the named one on its own.
    std::optional<bool> remove(int road, const ItemKind& kind, const ItemPtr& copy) override
    {
        const ItemFamily family = *kind.filingFamily;
        const auto remove = named()[family].remove;
        if (!remove)
            return std::nullopt;
        QVariant wrapped = OutlookItemVariant::wrap(copy);
        return road == 1 ? ((*m_face).*remove)(agent(), wrapped) : General::remove(*m_face, family, agent(), copy);
    }

    QList<Offer> offersToOthers(const ItemKind& kind, const ItemPtr& item) override
    {
        QList<Offer> taken;
        for (auto other = named().begin(); other != named().end(); ++other) {
            if (other.key() == *kind.filingFamily || !other->add)
                continue;
            for (const bool import : { false, true }) {
                QVariant wrapped = OutlookItemVariant::wrap(item);
                const FamilyRoute& route = FamilyRoute::of(other.key());
                taken.append({ QLatin1String(import ? route.importMember : route.addMember),
                    { General::copy(*m_face, import, other.key(), agent(), item, KindWalk::category),
                        ((*m_face).*(import ? other->import : other->add))(agent(), wrapped, KindWalk::category) } });
            }
        }
        return taken;
    }

private:
    static const QMap<ItemFamily, FamilyMembers<Face>>& named() { return familyMembersOf<Face>(); }
    const QString& agent() const { return m_archive.agentName; }

    ArchiveKindsTest& m_archive;
    std::shared_ptr<Face> m_face;
};

TEST_F(ArchiveKindsTest, EveryFiledKindIsCopiedFoundAndDeletedAlikeByEachRoadOfThePeriod)
{
    FaceRoads<Period> roads(*this, create(2004));
    EXPECT_EQ(KindWalk(roads, m_session).walkEveryFiledKind(), 15);
}

TEST_F(ArchiveKindsTest, EveryFiledKindIsCopiedFoundAndDeletedAlikeByEachRoadOfTheHistory)
{
    FaceRoads<History> roads(*this, history);
    EXPECT_EQ(KindWalk(roads, m_session).walkEveryFiledKind(), 15);
}

// The history's own members of each family, called by name as a client calls them: each filing
// handler files its kind's item as File does (one copy, counted as a new item); each delete of a
// copy itself deletes the copy it is given and refuses an item of another type, which stays; and
// FlushFindCaches answers and changes nothing.
TEST_F(ArchiveKindsTest, TheHistorysOwnFilingHandlersAndCopyDeletesAreServedByName)
{
    enum class Effect { Files, DeletesCopy };
    struct Case
    {
        const char* member;
        const char* typeName;
        Effect effect;
    };
    const Case cases[] = {
        { "FileGenericItem", "PostItem", Effect::Files },
        { "FileMailItem", "MailItem", Effect::Files },
        { "FileAppointmentItem", "AppointmentItem", Effect::Files },
        { "FileTaskItem", "TaskItem", Effect::Files },
        { "FileContactItem", "ContactItem", Effect::Files },
        { "FileNoteItem", "NoteItem", Effect::Files },
        { "FileDistListItem", "DistListItem", Effect::Files },
        { "DeleteAppointmentItem", "AppointmentItem", Effect::DeletesCopy },
        { "DeleteTaskItem", "TaskItem", Effect::DeletesCopy },
        { "DeleteContactItem", "ContactItem", Effect::DeletesCopy },
        { "DeleteNoteItem", "NoteItem", Effect::DeletesCopy },
        { "DeleteDistListItem", "DistListItem", Effect::DeletesCopy },
        { "DeleteGenMessageItem", "MeetingItem", Effect::DeletesCopy },
    };
    const ObjectHandle served = history->handle();
    const std::shared_ptr<Monitor> monitor = StowletServer::ensureMonitor();
    const QString newItems = QStringLiteral("NewItems");
    const auto call = [&](const QString& member, QVariantList args) { return served.call(member, args); };
    const auto file = [&](const QString& member, const ItemPtr& item) {
        return call(member, { agentName, OutlookItemVariant::wrap(item), KindWalk::category }).toBool();
    };
    const auto described = [](const QList<ItemPtr>& copies) {
        QStringList found;
        for (const ItemPtr& copy : copies)
            found.append(copy->typeName() + QLatin1Char(' ') + copy->subject());
        return found;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.member);
        const ItemKind& kind = *ItemKinds::of(QLatin1String(row.typeName));
        const QString member = QLatin1String(row.member);
        const QStringList oneCopy { QLatin1String(row.typeName) + QStringLiteral(" ") + QLatin1String(row.typeName)
            + QStringLiteral(" subject") };
        if (row.effect == Effect::Files) {
            // The kind's handler, and beside it File, each into an archive of its own.
            for (const QString& road : { member, QStringLiteral("File") }) {
                SCOPED_TRACE(road.toStdString());
                newAgent(kind);
                const ItemPtr item = filedKindSource(*m_session, kind);
                monitor->ProgressCounterSet(newItems, 0);
                EXPECT_TRUE(file(road, item));
                EXPECT_EQ(described(agentCopies()), oneCopy);
                EXPECT_EQ(monitor->ProgressCounterRead(newItems), 1);
                item->deleteItem();
            }
            continue;
        }
        newAgent(kind);
        const ItemPtr item = filedKindSource(*m_session, kind);
        ASSERT_TRUE(file(QStringLiteral("File"), item));
        const QList<ItemPtr> copies = agentCopies();
        ASSERT_EQ(described(copies), oneCopy);
        if (member != QStringLiteral("DeleteGenMessageItem")) {
            // An item of another type is refused and stays.
            const ItemPtr other = filedKindSource(*m_session, *ItemKinds::of(QStringLiteral("PostItem")));
            EXPECT_FALSE(call(member, { agentName, OutlookItemVariant::wrap(other) }).toBool());
            EXPECT_TRUE(m_session->getItemFromID(other->entryID(), other->parent()->storeID()));
            EXPECT_TRUE(
                log->hasLineContaining(QStringLiteral("History.") + member + QStringLiteral(": Type mismatch")));
            other->deleteItem();
        }
        EXPECT_TRUE(call(member, { agentName, OutlookItemVariant::wrap(copies.first()) }).toBool());
        EXPECT_TRUE(agentCopies().isEmpty());
        // The source stays; only its copy went.
        EXPECT_TRUE(m_session->getItemFromID(item->entryID(), item->parent()->storeID()));
        item->deleteItem();
    }

    // Nothing to flush: the answer is nothing, and the archive and the log are as they were.
    newAgent(*ItemKinds::of(QStringLiteral("MailItem")));
    const ItemPtr mail = filedKindSource(*m_session, *ItemKinds::of(QStringLiteral("MailItem")));
    ASSERT_TRUE(file(QStringLiteral("File"), mail));
    const QStringList lines = log->lines();
    const QStringList before = described(agentCopies());
    EXPECT_FALSE(served.call(QStringLiteral("FlushFindCaches")).isValid());
    EXPECT_EQ(described(agentCopies()), before);
    EXPECT_EQ(log->lines(), lines);
}

// Each level's Parent is served for writing as well: its owner of this process, or Nothing, which
// lets go of it; any other object is refused (logged under the level's module) and changes nothing.
TEST_F(ArchiveKindsTest, EachLevelsParentIsWrittenAsItsOwnerOrNothing)
{
    const ItemKind& mailKind = *ItemKinds::of(QStringLiteral("MailItem"));
    newAgent(mailKind);
    const ItemPtr mail = filedKindSource(*m_session, mailKind);
    ASSERT_TRUE(history->file(agentName, mail, KindWalk::category));
    const auto period = history->periodList().value(0);
    ASSERT_TRUE(period);
    const ObjectHandle periodHandle = period->automationHandle();
    const ObjectHandle agentStore = toHandle(periodHandle.call(QStringLiteral("AgentStore"), { agentName }));
    ASSERT_TRUE(agentStore);
    const ObjectHandle store = toHandle(agentStore.call(QStringLiteral("Store"), { QStringLiteral("1") }));
    ASSERT_TRUE(store);

    struct Case
    {
        const char* module;
        ObjectHandle level;
        ObjectHandle owner;
    };
    const QList<Case> cases { { "Period", periodHandle, history->handle() }, { "AgentStore", agentStore, periodHandle },
        { "Store", store, agentStore } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.module);
        EXPECT_EQ(toHandle(row.level.get(QStringLiteral("Parent"))), row.owner);
        row.level.set(QStringLiteral("Parent"), ObjectHandle());
        EXPECT_FALSE(toHandle(row.level.get(QStringLiteral("Parent"))));
        row.level.set(QStringLiteral("Parent"), row.owner);
        EXPECT_EQ(toHandle(row.level.get(QStringLiteral("Parent"))), row.owner);
        // Itself is no owner of its kind.
        row.level.set(QStringLiteral("Parent"), row.level);
        EXPECT_TRUE(log->hasLineContaining(QLatin1String(row.module) + QStringLiteral(".Parent: Type mismatch (13)")));
        EXPECT_EQ(toHandle(row.level.get(QStringLiteral("Parent"))), row.owner);
    }

    // The history's engine root: another object is refused, Nothing lets go of it.
    history->handle().set(QStringLiteral("Parent"), periodHandle);
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("History.Parent: Type mismatch (13)")));
    EXPECT_EQ(history->root(), root);
    history->handle().set(QStringLiteral("Parent"), ObjectHandle());
    EXPECT_FALSE(history->root());
    history->setParent(root);
}

} // namespace
