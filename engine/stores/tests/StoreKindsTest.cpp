// Every kind the archive files, walked from its row in the kinds table through a dated store: by
// the general operation of the store's model, by the store's generic member, by the kind's own
// named member and by that member as it is served (called by name, the item in a variant), each
// into a store of its own (see KindWalk).
#include "engine/core/ItemKind.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/stores/tests/KindWalk.h"
#include "engine/stores/tests/StoresFixture.h"

using namespace qv;
using namespace qv::test;
using outlook::Item;
using outlook::NameSpace;

namespace {

const QString category = KindWalk::category;
using ItemPtr = std::shared_ptr<Item>;

// The store's named members of each filed type: add, import, find and, where the store has one,
// delete. The task requests take the "Object" members.
struct NamedMembers
{
    bool (Store::*add)(const ItemPtr&, const QString&);
    bool (Store::*import)(const ItemPtr&, const QString&);
    Store::Found (Store::*find)(const ItemPtr&);
    bool (Store::*remove)(const ItemPtr&) = nullptr;
};
const NamedMembers objectMembers { &Store::AddObject, &Store::ImportObject, &Store::FindObject };
const QMap<QString, NamedMembers> namedMembers {
    { QStringLiteral("PostItem"), { &Store::AddPostItem, &Store::ImportPostItem, &Store::FindPostItem } },
    { QStringLiteral("MailItem"),
        { &Store::AddMailItem, &Store::ImportMailItem, &Store::FindMailItem, &Store::DeleteMailItem } },
    { QStringLiteral("AppointmentItem"),
        { &Store::AddAppointmentItem, &Store::ImportAppointmentItem, &Store::FindAppointmentItem } },
    { QStringLiteral("ContactItem"), { &Store::AddContactItem, &Store::ImportContactItem, &Store::FindContactItem } },
    { QStringLiteral("DistListItem"),
        { &Store::AddDistListItem, &Store::ImportDistListItem, &Store::FindDistListItem } },
    { QStringLiteral("NoteItem"), { &Store::AddNoteItem, &Store::ImportNoteItem, &Store::FindNoteItem } },
    { QStringLiteral("TaskItem"), { &Store::AddTaskItem, &Store::ImportTaskItem, &Store::FindTaskItem } },
    { QStringLiteral("JournalItem"), { &Store::AddJournalItem, &Store::ImportJournalItem, &Store::FindJournalItem } },
    { QStringLiteral("ReportItem"), { &Store::AddReportItem, &Store::ImportReportItem, &Store::FindReportItem } },
    { QStringLiteral("DocumentItem"),
        { &Store::AddDocumentItem, &Store::ImportDocumentItem, &Store::FindDocumentItem } },
    { QStringLiteral("MeetingItem"), { &Store::AddMeetingItem, &Store::ImportMeetingItem, &Store::FindMeetingItem } },
};

class StoreKindsTest : public StoresFixture, public KindRoads
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agent = QStringLiteral("Test agent");
        owner = agentStore();
    }

    static const NamedMembers& named(const ItemKind& kind)
    {
        return kind.foundAsObject ? objectMembers : *namedMembers.find(QLatin1String(kind.typeName));
    }

    QStringList roads() const override
    {
        return { QStringLiteral("the store's model"), QStringLiteral("the generic member"),
            QStringLiteral("the named member"), QStringLiteral("the served member") };
    }
    bool knows(const ItemKind& kind) const override
    {
        return kind.foundAsObject || namedMembers.contains(QLatin1String(kind.typeName));
    }
    bool routesByDate() const override { return false; }
    void freshArchive(int, const ItemKind&) override
    {
        store = yearStore(owner, nextStore, 2000 + nextStore);
        ++nextStore;
    }
    bool copy(int road, const ItemKind& kind, bool import, const ItemPtr& item) override
    {
        bool copied = false;
        switch (road) {
        case 0:
            copied = import ? store->model().importItem(kind, item, category, store->model().filingContext())
                            : store->model().add(kind, item, category, store->model().filingContext());
            break;
        case 1:
            copied = import ? store->ImportGenericItem(item, category) : store->AddGenericItem(item, category);
            break;
        case 2:
            copied = ((*store).*(import ? named(kind).import : named(kind).add))(item, category);
            break;
        default:
            copied = served(QLatin1String(import ? "Import" : "Add") + servedName(kind),
                { OutlookItemVariant::wrap(item), category })
                         .toBool();
        }
        EXPECT_EQ(store->touched(), copied && !import);
        return copied;
    }
    QList<ItemPtr> copies() override { return itemsBelow(store->folder()); }
    QList<QList<FoundItems>> finds(const ItemKind& kind, const ItemPtr& item) override
    {
        return { { store->model().findGeneric(item, store->model().filingContext()), store->FindGenericItem(item),
            ((*store).*named(kind).find)(item),
            foundIn(toHandle(served(QStringLiteral("Find") + servedName(kind), { OutlookItemVariant::wrap(item) }))),
            foundIn(toHandle(served(QStringLiteral("FindGenericItem"), { OutlookItemVariant::wrap(item) }))) } };
    }
    std::optional<bool> remove(int road, const ItemKind& kind, const ItemPtr& copy) override
    {
        if (!named(kind).remove)
            return std::nullopt;
        switch (road) {
        case 0:
            return store->model().deleteMail("DeleteGenericItem", copy);
        case 1:
            return store->DeleteGenericItem(copy);
        case 2:
            return ((*store).*named(kind).remove)(copy);
        default:
            return served(QStringLiteral("Delete") + servedName(kind), { OutlookItemVariant::wrap(copy) }).toBool();
        }
    }

    // The roads before logged nothing; the refusals here are logged under the members' names.
    QList<Offer> offersToOthers(const ItemKind& kind, const ItemPtr& item) override
    {
        EXPECT_TRUE(log->takeLines().isEmpty());
        QList<Offer> taken;
        for (const ItemKind& other : ItemKinds::all()) {
            if (&other == &kind || !other.filingFamily || !knows(other))
                continue;
            const QString type = QLatin1String(other.typeName);
            const FilingContext filing = store->model().filingContext();
            taken.append({ QStringLiteral("Add") + type,
                { store->model().add(other, item, category, filing), ((*store).*named(other).add)(item, category) } });
            taken.append({ QStringLiteral("Import") + type,
                { store->model().importItem(other, item, category, filing),
                    ((*store).*named(other).import)(item, category) } });
        }
        log->takeLines();
        return taken;
    }

    // The name of the kind's members after the verb: the task requests take the "Object" ones.
    static QString servedName(const ItemKind& kind)
    {
        return kind.foundAsObject ? QStringLiteral("Object") : QLatin1String(kind.typeName);
    }
    // A member called by its name, as a client calls it.
    QVariant served(const QString& member, QVariantList args) { return store->handle().call(member, args); }

    std::shared_ptr<AgentStore> owner;
    std::shared_ptr<Store> store;
    int nextStore = 1;
};

TEST_F(StoreKindsTest, EveryFiledKindIsCopiedFoundAndDeletedAlikeByEachRoad)
{
    EXPECT_EQ(KindWalk(*this, m_session).walkEveryFiledKind(), 15);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// A kind the archive never files is left alone by the generic members without a word; a named
// member given another type fails, logged under its own name.
TEST_F(StoreKindsTest, GenericMembersPassOverWhatIsNotFiledAndNamedOnesCheckTheType)
{
    const auto store = yearStore(owner, 1, 2004);
    auto remote = StoresFixture::item(inbox(), QStringLiteral("RemoteItem"), QStringLiteral("x"), local(2004, 5, 15));
    EXPECT_FALSE(store->AddGenericItem(remote, category));
    EXPECT_FALSE(store->ImportGenericItem(remote, category));
    EXPECT_FALSE(store->FindGenericItem(remote));
    EXPECT_EQ(store->itemsCount(), 0);
    EXPECT_TRUE(log->takeLines().isEmpty());

    auto contact = StoresFixture::item(m_session->getDefaultFolder(NameSpace::FolderContacts),
        QStringLiteral("ContactItem"), QStringLiteral("x"), local(2004, 5, 15));
    EXPECT_FALSE(store->AddMailItem(contact, category));
    EXPECT_FALSE(store->ImportTaskItem(contact, category));
    const QStringList lines = log->takeLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("AddMailItem"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("ImportTaskItem"))) << lines[1].toStdString();
    // The "Object" members take an item of any type.
    EXPECT_TRUE(store->AddObject(contact, category));
    EXPECT_TRUE(store->ImportObject(contact, category));
    EXPECT_EQ(store->itemsCount(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

} // namespace
