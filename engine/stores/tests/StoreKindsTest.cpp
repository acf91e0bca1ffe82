// Every kind the archive files, walked from its row in the kinds table through a store's add and
// import: by the general operation of the store's model, by the store's generic member and by the
// kind's own named member, each into a store of its own. The three roads leave the same copies: of
// the same type and subject, with the same identity marks (kept where the row says), stamp and
// category, and the same marks on their sources.
#include "engine/core/ItemKind.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/tests/StoresFixture.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

#include <functional>

using namespace qv;
using namespace qv::test;
using outlook::Item;
using outlook::NameSpace;

namespace {

const QString category = QStringLiteral("S:Test agent");
using ItemPtr = std::shared_ptr<Item>;
using Member = bool (Store::*)(const ItemPtr&, const QString&);

// The named members of the store for each filed type: add and import.
const QMap<QString, std::pair<Member, Member>> namedMembers {
    { QStringLiteral("PostItem"), { &Store::AddPostItem, &Store::ImportPostItem } },
    { QStringLiteral("MailItem"), { &Store::AddMailItem, &Store::ImportMailItem } },
    { QStringLiteral("AppointmentItem"), { &Store::AddAppointmentItem, &Store::ImportAppointmentItem } },
    { QStringLiteral("ContactItem"), { &Store::AddContactItem, &Store::ImportContactItem } },
    { QStringLiteral("DistListItem"), { &Store::AddDistListItem, &Store::ImportDistListItem } },
    { QStringLiteral("NoteItem"), { &Store::AddNoteItem, &Store::ImportNoteItem } },
    { QStringLiteral("TaskItem"), { &Store::AddTaskItem, &Store::ImportTaskItem } },
    { QStringLiteral("JournalItem"), { &Store::AddJournalItem, &Store::ImportJournalItem } },
    { QStringLiteral("ReportItem"), { &Store::AddReportItem, &Store::ImportReportItem } },
    { QStringLiteral("DocumentItem"), { &Store::AddDocumentItem, &Store::ImportDocumentItem } },
    { QStringLiteral("MeetingItem"), { &Store::AddMeetingItem, &Store::ImportMeetingItem } },
};

// The mailbox folder an item of the type usually lives in (the inbox for any other).
int homeFolder(const QString& typeName)
{
    static const QMap<QString, int> homes { { QStringLiteral("AppointmentItem"), NameSpace::FolderCalendar },
        { QStringLiteral("ContactItem"), NameSpace::FolderContacts },
        { QStringLiteral("DistListItem"), NameSpace::FolderContacts },
        { QStringLiteral("NoteItem"), NameSpace::FolderNotes }, { QStringLiteral("TaskItem"), NameSpace::FolderTasks },
        { QStringLiteral("JournalItem"), NameSpace::FolderJournal } };
    return homes.value(typeName, NameSpace::FolderInbox);
}

// What a copy in a store's folder shows of its road, and what its source kept.
struct Outcome
{
    QString type;
    QString subject;
    QString categories;
    std::optional<QString> identity;
    // Whether the copy records its own source as the item the identity was stamped on.
    bool recordsItsSource = false;
    bool stamped = false;
    std::optional<QString> sourceIdentity;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << outcome.type.toStdString() << " '" << outcome.subject.toStdString() << "' ["
        << outcome.categories.toStdString() << "] identity "
        << outcome.identity.value_or(QStringLiteral("-")).toStdString()
        << (outcome.recordsItsSource ? " of its source" : "") << (outcome.stamped ? " stamped" : "")
        << " source identity " << outcome.sourceIdentity.value_or(QStringLiteral("-")).toStdString();
}

class StoreKindsTest : public StoresFixture
{
protected:
    void SetUp() override
    {
        StoresFixture::SetUp();
        period->agent = QStringLiteral("Test agent");
        owner = agentStore();
    }

    // A saved source of the kind in its home folder, the same for every road.
    ItemPtr source(const ItemKind& kind)
    {
        const QString type = QLatin1String(kind.typeName);
        auto made = item(m_session->getDefaultFolder(homeFolder(type)), type, type + QStringLiteral(" subject"),
            local(2004, 5, 15, 10, 30, 5));
        made->overrideTimes(local(2004, 5, 15, 10, 30, 5), local(2004, 6, 1, 8, 0, 0));
        return made;
    }

    ItemPtr stored(const ItemPtr& item) { return m_session->getItemFromID(item->entryID(), item->parent()->storeID()); }

    // The one copy the road left in the store, read back from its file, and the source's marks;
    // the source is deleted afterwards, so that the next road's source shares no folder with an
    // identity it carries.
    Outcome outcomeOf(const ItemKind& kind, Store& store, const ItemPtr& item)
    {
        Outcome outcome;
        const auto items = store.folder()->items();
        EXPECT_EQ(items->count(), 1);
        if (items->count() != 1)
            return outcome;
        const auto copy = stored(items->item(1));
        outcome.type = copy->typeName();
        outcome.subject = copy->subject();
        outcome.categories = copy->categories();
        outcome.identity = ItemMarks::carriedIdentity(*copy);
        outcome.recordsItsSource = ItemMarks::identitySource(*copy) == item->entryID();
        outcome.stamped = marksOf(kind, *copy)->find(QStringLiteral("StowletModStamp")) != nullptr;
        const auto kept = stored(item);
        outcome.sourceIdentity = ItemMarks::carriedIdentity(*kept);
        // The marks are kept where the kind's row says, and only there.
        if (outcome.identity) {
            EXPECT_TRUE(marksOf(kind, *copy)->find(QStringLiteral("StowletID")));
        }
        if (kind.marksHome == MarksHome::ItemProperties) {
            EXPECT_THROW(copy->userProperties(), std::exception);
        }
        item->deleteItem();
        return outcome;
    }

    static std::shared_ptr<outlook::UserProperties> marksOf(const ItemKind& kind, Item& item)
    {
        return kind.marksHome == MarksHome::ItemProperties ? item.itemProperties() : item.userProperties();
    }

    std::shared_ptr<AgentStore> owner;
    int nextStore = 1;
};

TEST_F(StoreKindsTest, EveryFiledKindLeavesTheSameCopyByEachRoad)
{
    int filed = 0;
    for (const ItemKind& kind : ItemKinds::all()) {
        if (!kind.filingFamily)
            continue;
        ++filed;
        const QString type = QLatin1String(kind.typeName);
        const auto named = kind.foundAsObject
            ? std::optional(std::pair<Member, Member>(&Store::AddObject, &Store::ImportObject))
            : (namedMembers.contains(type) ? std::optional(namedMembers.value(type)) : std::nullopt);
        if (!named) {
            ADD_FAILURE() << "The store has no named member for " << kind.typeName;
            continue;
        }
        for (const bool import : { false, true }) {
            SCOPED_TRACE(QString(type + (import ? QStringLiteral(" import") : QStringLiteral(" add"))).toStdString());
            using Road = std::function<bool(Store&, const ItemPtr&)>;
            const Road roads[] = {
                [&](Store& store, const ItemPtr& item) {
                    return import ? store.model().importItem(kind, item, category)
                                  : store.model().add(kind, item, category);
                },
                [&](Store& store, const ItemPtr& item) {
                    return import ? store.ImportGenericItem(item, category) : store.AddGenericItem(item, category);
                },
                [&](Store& store, const ItemPtr& item) {
                    return (store.*(import ? named->second : named->first))(item, category);
                },
            };
            std::optional<Outcome> first;
            for (const Road& road : roads) {
                const auto store = yearStore(owner, nextStore, 2000 + nextStore);
                ++nextStore;
                const ItemPtr item = source(kind);
                ASSERT_TRUE(road(*store, item));
                EXPECT_EQ(store->touched(), !import);
                const Outcome outcome = outcomeOf(kind, *store, item);
                EXPECT_EQ(outcome.type, type);
                EXPECT_EQ(outcome.categories, category);
                if (!first)
                    first = outcome;
                else
                    EXPECT_EQ(outcome, *first);
            }
            // Filing a stamped kind marks source and copy alike; importing marks neither.
            const bool stamped = !import && kind.addSteps.testFlag(CopyStep::StampIdentity);
            EXPECT_EQ(first->identity.has_value(), stamped);
            EXPECT_EQ(first->sourceIdentity, first->identity);
            EXPECT_EQ(first->recordsItsSource, stamped);
            EXPECT_EQ(first->stamped, stamped);
        }
    }
    EXPECT_EQ(filed, 15);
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
