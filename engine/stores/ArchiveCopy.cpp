#include "engine/stores/ArchiveCopy.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FamilyRoute.h"
#include "engine/core/ItemKind.h"
#include "engine/core/RunMemo.h"
#include "engine/stores/CopyContent.h"
#include "engine/stores/ItemMarks.h"
#include "engine/stores/StoreModel.h"
#include "engine/stores/StoreSettings.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/outlook/WriteBatch.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/KillPoint.h"

#include <optional>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), StoreSettings::module);

    template <typename T> std::shared_ptr<T> typed(const std::shared_ptr<outlook::Item>& item)
    {
        auto result = std::dynamic_pointer_cast<T>(item);
        if (!result)
            throw AutomationError::typeMismatch();
        return result;
    }

    // A property lookup that fails counts as the property being absent.
    bool carriesProperty(outlook::Item& item, const QString& name)
    {
        try {
            return ItemMarks::propertiesOf(item)->find(name) != nullptr;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The items of the folder whose property of that name holds the value (an indexed look-up).
    QList<std::shared_ptr<outlook::Item>> carrying(
        const std::shared_ptr<outlook::Folder>& folder, const QString& name, const QString& value)
    {
        QList<std::shared_ptr<outlook::Item>> found;
        if (!folder || name.isEmpty())
            return found;
        const auto matching = folder->items()->restrict(outlook::Filter::compare(name, QStringLiteral("="), value));
        for (const std::shared_ptr<outlook::Item>& item : *matching)
            found.append(item);
        return found;
    }

    // The archived copies in the folder that were made of the source: of its type, carrying an
    // identity whose recorded source is the item (an indexed look-up by the entry identifier).
    QList<std::shared_ptr<outlook::Item>> copiesMadeOf(
        const std::shared_ptr<outlook::Folder>& folder, outlook::Item& source)
    {
        QList<std::shared_ptr<outlook::Item>> found;
        if (source.entryID().isEmpty())
            return found;
        for (const std::shared_ptr<outlook::Item>& item :
            carrying(folder, EngineProcessValues::identitySourcePropertyName(), source.entryID())) {
            if (item->typeName() == source.typeName() && ItemMarks::carriedIdentity(*item))
                found.append(item);
        }
        return found;
    }

    // The copy's modification stamp: the source's last-modification time as it is now.
    double stampOf(outlook::Item& source)
    {
        const std::optional<AutomationDate> modified = AutomationDateTime::fromDateTime(source.lastModificationTime());
        if (!modified)
            throw AutomationError::overflow();
        return ItemMarks::modStamp(*modified, EngineProcessValues::modStampFormat()).value_or(0.0);
    }

    // The copy's marks moved on with the source: its stamp the source's time now, and the digest of
    // the content it holds (which a copy made before copies carried one takes here, once).
    void restamp(outlook::Item& copy, outlook::Item& source, bool withIdentity = false)
    {
        ItemMarks::writeModStamp(copy, stampOf(source));
        if (const std::optional<QString> digest = CopyContent::digestOf(source))
            CopyContent::writeDigest(copy, *digest);
        ItemMarks::saveModStamp(copy, withIdentity);
        // The copy's new stamp reaches its file before the source's identity reaches the mailbox:
        // the source is never found by its identity beside a copy that looks older.
        if (const std::shared_ptr<outlook::Store> held = copy.store())
            outlook::WriteBatch::tookCopy(*held);
    }

    // A copy made of the source by an earlier add whose identity never reached the source's file
    // (the process ended after the store's commit and before the mailbox's): the source takes the
    // identity that copy carries. A copy that holds the source's content as it is now is the
    // source's archived copy, its stamp moved on with the source's save; answers whether it was.
    // One that does not (the source was changed since, whatever time the change gave it) stays as
    // the source's earlier version, and the source is copied anew.
    bool adoptCopy(outlook::Item& source, outlook::Item& copy)
    {
        const bool current = CopyContent::holds(copy, source);
        ItemMarks::writeIdentity(source, *ItemMarks::carriedIdentity(copy));
        ItemMarks::saveIdentity(source);
        if (current)
            restamp(copy, source);
        return current;
    }

    // A copy made of the source by the same earlier add as the copy that another store of the
    // item's span took the identity of (or beside which the source was given one afresh): that add
    // copied the source into each store its span reached before the process ended. A copy that
    // holds the source's content stands for it here, under the source's identity, its stamp moved
    // on with the source's save; answers whether it was.
    bool joinCopy(outlook::Item& source, outlook::Item& copy)
    {
        if (!CopyContent::holds(copy, source))
            return false;
        const std::optional<QString> identity = ItemMarks::carriedIdentity(source);
        const bool identityToWrite = identity && ItemMarks::carriedIdentity(copy) != identity;
        if (identityToWrite)
            ItemMarks::propertiesOf(copy)
                ->add(EngineProcessValues::identityPropertyName(), outlook::UserProperties::Text, true)
                ->setValue(*identity);
        restamp(copy, source, identityToWrite);
        return true;
    }

    // Whether the folder holds a copy of the source, under the identity the source carries, that
    // holds the source's content as it is now: the kinds whose every copy a filing replaces (each
    // store of a span holding one) are not copied again into a store where one stands.
    bool heldAlready(const ItemKind& kind, const std::shared_ptr<outlook::Folder>& folder, outlook::Item& source)
    {
        if (!kind.filingFamily || FamilyRoute::of(*kind.filingFamily).duplicates != FamilyRoute::Duplicates::ReplaceAll)
            return false;
        const std::optional<QString> identity = ItemMarks::carriedIdentity(source);
        if (!identity)
            return false;
        for (const std::shared_ptr<outlook::Item>& copy :
            carrying(folder, EngineProcessValues::identityPropertyName(), *identity)) {
            if (copy->typeName() == source.typeName() && copy->entryID() != source.entryID()
                && ItemMarks::standsFor(*copy, source) && CopyContent::holds(*copy, source))
                return true;
        }
        return false;
    }

    // The mail's flag as it was before the copy, while it is cleared on the source.
    struct HeldFlag
    {
        QString request;
        QDateTime dueBy;
        int status = 0;
    };

    void writeBack(outlook::MailItem& mail, const HeldFlag& flag)
    {
        mail.setFlagRequest(flag.request);
        mail.setFlagDueBy(flag.dueBy);
        mail.setFlagStatus(flag.status);
    }

    // The identifiers of a copy before its move, to find what the move may leave behind.
    struct Origin
    {
        QString storeID;
        QString entryID;
        QString folderEntryID;
    };

    // Deletes the item found under the copy's former identifiers only when it is a leftover of
    // the move: of the copy's type, not the moved copy itself (a move inside one store keeps the
    // entry identifier), and in the folder where the copy was made. Nothing there means nothing
    // was left behind.
    void removeLeftover(const FilingContext& filing, outlook::Item& copy, const Origin& origin)
    {
        // A copy written straight into the store's folder had no identifier before its move.
        if (origin.entryID.isEmpty())
            return;
        const std::shared_ptr<outlook::NameSpace> session = filing.session();
        if (!session)
            throw AutomationError::objectNotSet();
        std::shared_ptr<outlook::Item> left;
        try {
            left = session->getItemFromID(origin.entryID, origin.storeID);
        } catch (const outlook::Error& failure) {
            if (failure.isBusy())
                throw;
            return;
        }
        if (left->typeName() != copy.typeName())
            return;
        const std::shared_ptr<outlook::Folder> leftFolder = left->parent();
        if (left->entryID() == copy.entryID() && leftFolder->storeID() == copy.parent()->storeID())
            return;
        if (leftFolder->storeID() != origin.storeID || leftFolder->entryID() != origin.folderEntryID)
            return;
        left->deleteItem();
    }
} // namespace

QString ArchiveCopy::routine(Verb verb, const ItemKind& kind)
{
    return QLatin1String(verb == Verb::Add ? "Add" : "Import")
        + QLatin1String(kind.foundAsObject ? "Object" : kind.typeName);
}

bool ArchiveCopy::run(StoreModel& store, Verb verb, const ItemKind& kind, const std::shared_ptr<outlook::Item>& source,
    const QString& category, const FilingContext& filing)
{
    const CopySteps steps = verb == Verb::Add ? kind.addSteps : kind.importSteps;
    const auto takes = [&](CopyStep step) { return steps.testFlag(step); };
    // The one message text of the operation, logged when it ends, before a failure.
    QString message;
    std::shared_ptr<outlook::Item> copy;
    bool moved = false;
    std::optional<HeldFlag> heldFlag;
    // The identity given to the source here, saved once its copy is in the store.
    bool identityToSave = false;

    const auto categoryStep = [&] {
        if (!store.addCategory(copy, category))
            message = QStringLiteral("Failed to add Category ") + category + QStringLiteral(" to: ")
                + source->subject().left(30);
    };

    bool result = false;
    try {
        if (!source)
            throw AutomationError::objectNotSet();
        if (!kind.foundAsObject && source->typeName() != QLatin1String(kind.typeName))
            throw AutomationError::typeMismatch();
        const std::shared_ptr<outlook::Folder> folder = store.folder(&filing.memo());
        if (!folder)
            return false;

        // An "Ink" message is not filed, and says so.
        if (takes(CopyStep::SkipInk) && EngineUtils::IsInkMessage(*source))
            return false;

        // Imported into this folder already by the import under way, before it was stopped.
        const std::optional<QString> importMark
            = takes(CopyStep::MarkImport) ? filing.importMark(source->entryID()) : std::nullopt;
        if (importMark && !carrying(folder, EngineProcessValues::importMarkPropertyName(), *importMark).isEmpty())
            return true;

        const bool given = takes(CopyStep::StampIdentity) && filing.memo().identityGivenTo(source->entryID());
        if (verb == Verb::Add && !given && heldAlready(kind, folder, *source))
            return true;
        if (given && carriesProperty(*source, EngineProcessValues::identityPropertyName())) {
            // An earlier store of the item's span gave the source its identity: the add whose
            // identity never reached the source may have left a copy here too.
            const QList<std::shared_ptr<outlook::Item>> made = copiesMadeOf(folder, *source);
            outlook::WriteBatch::resumeWriting();
            if (!made.isEmpty() && joinCopy(*source, *made.last())) {
                store.markTouched();
                return true;
            }
        } else if (takes(CopyStep::StampIdentity)
            && !carriesProperty(*source, EngineProcessValues::identityPropertyName())) {
            // A copy of the source already in the store is found by the source it records before
            // another is made: the source takes that copy's identity.
            const QList<std::shared_ptr<outlook::Item>> made = copiesMadeOf(folder, *source);
            // The source's writes and its copy's go in the run's batch, whatever call was served
            // while the store was found or made: the batch commits the copy first.
            outlook::WriteBatch::resumeWriting();
            // The later stores of the item's span look for that add's copies too.
            filing.memo().noteIdentityGiven(source->entryID());
            if (!made.isEmpty()) {
                // The newest copy is the one the last add made.
                if (adoptCopy(*source, *made.last())) {
                    store.markTouched();
                    return true;
                }
            } else {
                // An identity that cannot be formed is never stored; the item is archived without
                // one. One that another item of the source's folder or an archived copy in the
                // store already carries (a copy keeps its creation time; two items may share a
                // second and a subject) is made the item's own, so that no copy ever stands for
                // another item.
                const QString formed = store.stowletID(source);
                if (!formed.isEmpty()) {
                    const QString identityName = EngineProcessValues::identityPropertyName();
                    const QList<std::shared_ptr<outlook::Item>> taken
                        = carrying(source->parent(), identityName, formed) + carrying(folder, identityName, formed);
                    ItemMarks::writeIdentity(*source, ItemMarks::uniqueIdentity(formed, *source, taken));
                    identityToSave = true;
                }
            }
        }

        std::shared_ptr<outlook::MailItem> mail;
        if (takes(CopyStep::HoldFlag)) {
            mail = typed<outlook::MailItem>(source);
            if (mail->flagStatus() != 0) {
                HeldFlag flag;
                flag.request = mail->flagRequest();
                flag.dueBy = mail->flagDueBy();
                flag.status = mail->flagStatus();
                mail->setFlagStatus(0);
                heldFlag = flag;
            }
        }

        // The copy is written in one step, straight into the store's file: the user's folder never
        // holds it, not even when the process dies half-way. Until then it is an unsaved copy of
        // the source, which the steps below prepare.
        Origin origin;
        const auto prepare = [&](outlook::Item& made) {
            copy = made.shared_from_this();
            if (takes(CopyStep::ClearCompletedRecurrence)) {
                const auto task = typed<outlook::TaskItem>(source);
                if (task->complete() && task->isRecurring())
                    typed<outlook::TaskItem>(copy)->clearRecurrencePattern();
            }
            if (takes(CopyStep::StampCopy)) {
                ItemMarks::writeModStamp(*copy, stampOf(*source));
                // What the copy holds, told apart from what the source may hold by the same second
                // (a copy made of an archived copy keeps the digest that copy carries, or none).
                if (const std::optional<QString> digest = CopyContent::digestOf(*source))
                    CopyContent::writeDigest(*copy, *digest);
            }
            if (takes(CopyStep::ReminderOff))
                typed<outlook::AppointmentItem>(copy)->setReminderSet(false);
            if (importMark)
                ItemMarks::propertiesOf(*copy)
                    ->add(EngineProcessValues::importMarkPropertyName(), outlook::UserProperties::Text, false)
                    ->setValue(*importMark);
            if (takes(CopyStep::NoteLeftover)) {
                const std::shared_ptr<outlook::Folder> madeIn = copy->parent();
                origin.storeID = madeIn->storeID();
                origin.entryID = copy->entryID();
                origin.folderEntryID = madeIn->entryID();
            }
            if (!takes(CopyStep::CategoryAfterMove))
                categoryStep();
        };
        const std::shared_ptr<outlook::Folder> target
            = takes(CopyStep::FolderAgain) ? store.folder(&filing.memo()) : folder;
        // The copy, the source's identity and the copy's stamp go in the run's batch, which commits
        // the copy's file first; written at once they would reach their files in the order written,
        // the source's identity before the copy's stamp that follows it.
        outlook::WriteBatch::resumeWriting();
        copy = source->copyInto(target, prepare);
        moved = true;
        bool saveCopy = takes(CopyStep::SaveCopy);
        if (identityToSave) {
            // Saved on every kind, tasks included, so that the next filing finds the copy; only
            // now, so that a copy that failed leaves the source as it was, its dates included. The
            // copy's stamp follows the source's save. Only the identity is written: a change
            // another program made since the page was read stays, and the copy, made of the item
            // as read, keeps the time read, so that the next filing archives that change. A change
            // that kept the time read (made in the second of the read) has its time moved on by the
            // save, and the copy's digest tells it apart from what the copy holds.
            ItemMarks::saveIdentity(*source);
            KillPoint::reach("Copy.SourceSaved");
            identityToSave = false;
            if (takes(CopyStep::StampCopy)) {
                ItemMarks::writeModStamp(*copy, stampOf(*source));
                saveCopy = true;
            }
        }

        if (heldFlag) {
            writeBack(*mail, *heldFlag);
            heldFlag.reset();
        }
        if (takes(CopyStep::CategoryAfterMove))
            categoryStep();
        if (saveCopy)
            copy->save();
        if (takes(CopyStep::ListMail) && store.searchList() && copy->typeName() == QLatin1String("MailItem")) {
            if (!store.addToSearchList(copy))
                message = QStringLiteral("Unable to add Mail Item to Search List");
        }
        if (takes(CopyStep::NoteLeftover))
            removeLeftover(filing, *copy, origin);
        if (takes(CopyStep::Touch))
            store.markTouched();
        result = true;
    } catch (const std::exception& failure) {
        // Nothing of the road is left half-way in the user's folder.
        const QString member = routine(verb, kind);
        if (copy && !moved)
            s_trap.run(member, [&] { copy->deleteItem(); });
        // An identity not saved does not stay on the source for a later step to save.
        if (identityToSave)
            s_trap.run(member, [&] { ItemMarks::removeIdentity(*source); });
        if (heldFlag) {
            const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(source);
            s_trap.run(member, [&] { writeBack(*mail, *heldFlag); });
        }
        if (!message.isEmpty())
            s_trap.log(member, message);
        s_trap.logFailure(member, failure);
        return false;
    }
    if (!message.isEmpty())
        s_trap.log(routine(verb, kind), message);
    return result;
}

} // namespace qv
