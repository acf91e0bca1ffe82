#pragma once

// Every kind the archive files, walked from its row in the kinds table through one level of the
// archive: an add and an import by each of the level's roads (its general operation by family or
// kind, its named member, ...), each road into an archive of its own; then, in that archive, the
// source's finds by the general and by the named member, and the delete of each copy by the road
// where the level deletes the kind. The roads must leave the same copies (type, subject, category,
// identity marks kept where the row says, stamp) and the same marks on their sources, find the
// same copies and delete alike.

#include "archiveutils/FolderKinds.h"
#include "engine/core/ItemFamily.h"
#include "engine/core/ItemKind.h"
#include "engine/core/OutlookItemVariant.h"
#include "engine/stores/ItemMarks.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "tests/support/PrintQString.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

namespace qv {
class AgentStore;
} // namespace qv

namespace qv::test {

// One level of the archive as the walk drives it. Road 0 is the level's general operation.
class KindRoads
{
public:
    using ItemPtr = std::shared_ptr<outlook::Item>;

    virtual ~KindRoads() = default;
    virtual QStringList roads() const = 0;
    // Whether the level's table of named members has the kind; the walk fails on a kind it lacks.
    virtual bool knows(const ItemKind& kind) const = 0;
    // An archive of the road's own, for the kind (whose agent, where there is one, is of the kind's
    // folder kind).
    virtual void freshArchive(int road, const ItemKind& kind) = 0;
    virtual bool copy(int road, const ItemKind& kind, bool import, const ItemPtr& item) = 0;
    // The copies the road's archive holds.
    virtual QList<ItemPtr> copies() = 0;
    // The source's copies as the level finds them: one group per find the level has for the kind,
    // each by the general operation and by the named member (which must agree).
    virtual QList<QList<FoundItems>> finds(const ItemKind& kind, const ItemPtr& item) = 0;
    // Deletes a copy by the road; nothing where the level does not delete the kind.
    virtual std::optional<bool> remove(int road, const ItemKind& kind, const ItemPtr& copy) = 0;
    // The item offered to the level's typed members of the other kinds (or families), an add and
    // an import each: one group per member, by the general operation and by the named member
    // (which must agree, refusing what is not theirs alike).
    struct Offer
    {
        QString member;
        QList<bool> taken;
    };
    virtual QList<Offer> offersToOthers(const ItemKind& kind, const ItemPtr& item) = 0;
    // Whether the level files only what it can date (its items' spans route them).
    virtual bool routesByDate() const { return true; }
};

// What a copy shows of its road.
struct CopyMarks
{
    QString type;
    QString subject;
    QString categories;
    std::optional<QString> identity;
    // Whether the copy records its own source as the item the identity was stamped on.
    bool recordsItsSource = false;
    bool stamped = false;
    bool operator==(const CopyMarks&) const = default;
};

// What one road left: its answer, the copies, the source's identity, how many copies each find
// gave, and the delete's answers with the copies left after it.
struct RoadOutcome
{
    bool copied = false;
    QList<CopyMarks> copies;
    std::optional<QString> sourceIdentity;
    QList<std::optional<qsizetype>> found;
    QList<std::optional<bool>> removed;
    qsizetype left = 0;
    bool operator==(const RoadOutcome&) const = default;
};

inline void PrintTo(const CopyMarks& copy, std::ostream* os)
{
    *os << copy.type.toStdString() << " '" << copy.subject.toStdString() << "' [" << copy.categories.toStdString()
        << "] identity " << copy.identity.value_or(QStringLiteral("-")).toStdString()
        << (copy.recordsItsSource ? " of its source" : "") << (copy.stamped ? " stamped" : "");
}

inline void PrintTo(const RoadOutcome& outcome, std::ostream* os)
{
    *os << (outcome.copied ? "copied:" : "not copied:");
    for (const CopyMarks& copy : outcome.copies) {
        *os << ' ';
        PrintTo(copy, os);
    }
    *os << "; source identity " << outcome.sourceIdentity.value_or(QStringLiteral("-")).toStdString() << "; found";
    for (const auto& count : outcome.found)
        *os << ' ' << (count ? std::to_string(*count) : std::string("none"));
    *os << "; removed";
    for (const auto& removed : outcome.removed)
        *os << ' ' << (removed ? (*removed ? "yes" : "no") : "-");
    *os << "; left " << outcome.left;
}

// The folder kind whose default folder the kind's items live in; mail and post for the others.
inline const FolderKind& folderKindOf(const ItemKind& kind)
{
    for (const FolderKind& folderKind : FolderKinds::all) {
        if (folderKind.defaultFolder.number == kind.folderType)
            return folderKind;
    }
    return FolderKinds::of(FolderKind::Id::MailAndPost);
}

// The copies a served find answered with: no list for Nothing.
inline FoundItems foundIn(const ObjectHandle& collection)
{
    if (!collection)
        return std::nullopt;
    QList<std::shared_ptr<outlook::Item>> found;
    for (const QVariant& copy : collection.localAs<AutomationCollection>()->values())
        found.append(OutlookItemVariant::unwrap(copy));
    return found;
}

// The families a kind's copies are looked up by, at the levels that find by family: its own, and
// the generic messages' for those.
inline QList<ItemFamily> lookupFamilies(const ItemKind& kind)
{
    QList<ItemFamily> families { *kind.filingFamily };
    if (kind.genMessage)
        families.append(ItemFamily::GenMessage);
    return families;
}

// The served members of a face: the agent's name and the item in a variant, as the period and the
// history serve them.
template <typename Face> struct FamilyMemberTypes
{
    using Copy = bool (Face::*)(const QString&, QVariant&, const QString&);
    using Find = ObjectHandle (Face::*)(const QString&, QVariant&);
    using Remove = bool (Face::*)(const QString&, QVariant&);
};

// The agent store's members as the period calls them, the item itself (it serves them as well,
// with the item in a variant).
template <> struct FamilyMemberTypes<AgentStore>
{
    using ItemPtr = std::shared_ptr<outlook::Item>;
    using Copy = bool (AgentStore::*)(const ItemPtr&, const QString&);
    using Find = FoundItems (AgentStore::*)(const ItemPtr&);
    using Remove = bool (AgentStore::*)(const ItemPtr&);
};

// A face's named members of a family, as the agent store, the period and the history declare them
// alike: add, import, find and delete, where the face has them.
template <typename Face> struct FamilyMembers
{
    using Copy = typename FamilyMemberTypes<Face>::Copy;
    using Find = typename FamilyMemberTypes<Face>::Find;
    using Remove = typename FamilyMemberTypes<Face>::Remove;
    Copy add;
    Copy import;
    Find find;
    Remove remove = nullptr;
};

template <typename F> const QMap<ItemFamily, FamilyMembers<F>>& familyMembersOf()
{
    static const QMap<ItemFamily, FamilyMembers<F>> s_members {
        { ItemFamily::Generic,
            { &F::AddGenericItem, &F::ImportGenericItem, &F::FindGenericItem, &F::DeleteGenericItem } },
        { ItemFamily::Mail, { &F::AddMailItem, &F::ImportMailItem, &F::FindMailItem, &F::DeleteMailItem } },
        { ItemFamily::GenMessage, { nullptr, nullptr, &F::FindGenMessageItem } },
        { ItemFamily::Appointment, { &F::AddAppointmentItem, &F::ImportAppointmentItem, &F::FindAppointmentItem } },
        { ItemFamily::Task, { &F::AddTaskItem, &F::ImportTaskItem, &F::FindTaskItem } },
        { ItemFamily::Contact, { &F::AddContactItem, &F::ImportContactItem, &F::FindContactItem } },
        { ItemFamily::DistList, { &F::AddDistListItem, &F::ImportDistListItem, &F::FindDistListItem } },
        { ItemFamily::Note, { &F::AddNoteItem, &F::ImportNoteItem, &F::FindNoteItem } },
    };
    return s_members;
}

// Every item of the folder and of the folders below it.
inline QList<std::shared_ptr<outlook::Item>> itemsBelow(const std::shared_ptr<outlook::Folder>& folder)
{
    QList<std::shared_ptr<outlook::Item>> found;
    if (!folder)
        return found;
    const auto items = folder->items();
    for (const auto& item : *items)
        found.append(item);
    const auto folders = folder->folders();
    for (int index = 1; index <= folders->count(); ++index)
        found += itemsBelow(folders->item(index));
    return found;
}

// A saved source of the kind in its home folder, dated in 2004 as the kind's date rule reads it.
inline std::shared_ptr<outlook::Item> filedKindSource(outlook::NameSpace& session, const ItemKind& kind)
{
    const QString type = QLatin1String(kind.typeName);
    const auto folder = session.getDefaultFolder(folderKindOf(kind).defaultFolder.number);
    auto made = outlook::Item::create(type);
    made->attachToFolder(folder->store(), folder->folderId());
    made->setSubject(type + QStringLiteral(" subject"));
    const QDateTime when(QDate(2004, 5, 15), QTime(10, 30, 5));
    switch (kind.dateRule) {
    case DateRule::Received:
        made->setProperty(QStringLiteral("ReceivedTime"), when);
        break;
    case DateRule::AppointmentSpan:
        made->setProperty(QStringLiteral("Start"), when);
        made->setProperty(QStringLiteral("End"), when.addSecs(3600));
        break;
    case DateRule::TaskSpan:
        made->setProperty(QStringLiteral("DueDate"), when);
        break;
    case DateRule::None:
    case DateRule::Created:
    case DateRule::CreatedToModified:
        break;
    }
    made->save();
    made->overrideTimes(when, QDateTime(QDate(2004, 6, 1), QTime(8, 0)));
    return made;
}

// Walks every filed kind of the table through the level's roads; the session is the sources'.
class KindWalk
{
public:
    using ItemPtr = std::shared_ptr<outlook::Item>;
    static inline const QString category = QStringLiteral("S:Test agent");

    KindWalk(KindRoads& level, std::shared_ptr<outlook::NameSpace> session)
        : m_level(level)
        , m_session(std::move(session))
    {
    }

    // The number of filed kinds walked.
    int walkEveryFiledKind()
    {
        int filed = 0;
        for (const ItemKind& kind : ItemKinds::all()) {
            if (!kind.filingFamily)
                continue;
            ++filed;
            if (!m_level.knows(kind)) {
                ADD_FAILURE() << "The level has no named member for " << kind.typeName;
                continue;
            }
            for (const bool import : { false, true })
                walk(kind, import);
            offerToOthers(kind);
        }
        return filed;
    }

private:
    void walk(const ItemKind& kind, bool import)
    {
        const QStringList roads = m_level.roads();
        std::optional<RoadOutcome> first;
        for (int road = 0; road < roads.size(); ++road) {
            SCOPED_TRACE(QStringLiteral("%1 %2 by %3")
                             .arg(QLatin1String(kind.typeName),
                                 import ? QStringLiteral("import") : QStringLiteral("add"), roads[road])
                             .toStdString());
            m_level.freshArchive(road, kind);
            const RoadOutcome outcome = walkRoad(road, kind, import);
            if (!first)
                first = outcome;
            else
                EXPECT_EQ(outcome, *first);
        }
        expectSound(kind, import, *first);
    }

    // The other kinds' typed members take the kind's item exactly when the general operation does.
    void offerToOthers(const ItemKind& kind)
    {
        SCOPED_TRACE(std::string(kind.typeName) + " offered to the other kinds' members");
        m_level.freshArchive(0, kind);
        const ItemPtr item = source(kind);
        for (const KindRoads::Offer& offer : m_level.offersToOthers(kind, item)) {
            for (const bool taken : offer.taken)
                EXPECT_EQ(taken, offer.taken.first()) << offer.member.toStdString() << " by one road and not the other";
        }
        item->deleteItem();
    }

    // What every road must leave: a copy of the kind with the category (none of a kind the level
    // cannot date); filing a stamped kind marks source and copy alike, importing marks neither.
    void expectSound(const ItemKind& kind, bool import, const RoadOutcome& outcome)
    {
        const bool dated = kind.dateRule != DateRule::None || !m_level.routesByDate();
        EXPECT_EQ(outcome.copied, dated) << kind.typeName;
        EXPECT_EQ(outcome.copies.isEmpty(), !dated) << kind.typeName;
        const bool stamped = !import && kind.stampsIdentity();
        for (const CopyMarks& copy : outcome.copies) {
            EXPECT_EQ(copy.type, QString::fromLatin1(kind.typeName));
            EXPECT_EQ(copy.categories, category);
            EXPECT_EQ(copy.identity.has_value(), stamped);
            EXPECT_EQ(outcome.sourceIdentity, copy.identity);
            EXPECT_EQ(copy.recordsItsSource, stamped);
            EXPECT_EQ(copy.stamped, stamped);
        }
    }

    RoadOutcome walkRoad(int road, const ItemKind& kind, bool import)
    {
        RoadOutcome outcome;
        const ItemPtr item = source(kind);
        outcome.copied = m_level.copy(road, kind, import, item);
        const QList<ItemPtr> copies = m_level.copies();
        for (const ItemPtr& copy : copies)
            outcome.copies.append(marksOf(kind, *stored(copy), *item));
        outcome.sourceIdentity = ItemMarks::carriedIdentity(*stored(item));
        for (const QList<FoundItems>& group : m_level.finds(kind, item)) {
            for (const FoundItems& found : group)
                EXPECT_EQ(entryIDs(found), entryIDs(group.first())) << "a find disagrees with the general one";
            outcome.found.append(group.first() ? std::optional(group.first()->size()) : std::nullopt);
        }
        for (const ItemPtr& copy : copies)
            outcome.removed.append(m_level.remove(road, kind, copy));
        outcome.left = m_level.copies().size();
        // The next road's source shares no folder with an identity this one carries.
        item->deleteItem();
        return outcome;
    }

    // The same source for every road.
    ItemPtr source(const ItemKind& kind) { return filedKindSource(*m_session, kind); }

    ItemPtr stored(const ItemPtr& item) { return m_session->getItemFromID(item->entryID(), item->parent()->storeID()); }

    // The copy's marks, kept where the kind's row says and only there.
    static CopyMarks marksOf(const ItemKind& kind, outlook::Item& copy, const outlook::Item& source)
    {
        CopyMarks marks;
        marks.type = copy.typeName();
        marks.subject = copy.subject();
        marks.categories = copy.categories();
        marks.identity = ItemMarks::carriedIdentity(copy);
        marks.recordsItsSource = ItemMarks::identitySource(copy) == source.entryID();
        const auto properties
            = kind.marksHome == MarksHome::ItemProperties ? copy.itemProperties() : copy.userProperties();
        marks.stamped = properties->find(QStringLiteral("StowletModStamp")) != nullptr;
        if (marks.identity) {
            EXPECT_TRUE(properties->find(QStringLiteral("StowletID")));
        }
        if (kind.marksHome == MarksHome::ItemProperties) {
            EXPECT_THROW(copy.userProperties(), std::exception);
        }
        return marks;
    }

    static std::optional<QStringList> entryIDs(const FoundItems& found)
    {
        if (!found)
            return std::nullopt;
        QStringList ids;
        for (const auto& copy : *found)
            ids.append(copy->entryID());
        return ids;
    }

    KindRoads& m_level;
    std::shared_ptr<outlook::NameSpace> m_session;
};

} // namespace qv::test
