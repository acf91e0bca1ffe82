/*
 * Answers an agent's store calls from static state, so a test can see what was asked and control
 * the result. Find, add, import and delete first write a line to the shared call list; add and
 * find then work on one shared archive folder, where an added copy is found again by type and
 * subject. Each object holds only its configuration key and a weak reference to its owner. The
 * static state outlives every object, so reset() has to run between tests that must not see each
 * other's calls or items.
 */
#pragma once

#include "engine/stores/ItemComparison.h"
#include "engine/periods/tests/PartialAgentStore.h"
#include "engine/core/EngineProcessValues.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationObject.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QStringList>

namespace qv::test {

// An agent store that keeps its FolderName in the configuration, records the calls it gets, and
// (given a folder) archives items there the way the dated stores do: the source gets its identity
// (its subject), a stamped copy gets the source's modification stamp and the category, and the
// copies of an item are those of its type and subject. Adds fail while failAdds is set.
class StandInAgentStore : public AutomationObject, public PartialAgentStore
{
public:
    // Shared by every stand-in of the test.
    static inline std::shared_ptr<outlook::Folder> archive;
    // Makes importItem report failure too; the failed call is still recorded.
    static inline bool failAdds = false;
    static inline QStringList calls;
    // Returned as it stands by extendedRecurences, whatever family is asked for.
    static inline QList<std::shared_ptr<outlook::Item>> recurring;

    void setParent(const std::weak_ptr<AgentStoreOwner>& period) override { m_owner = period; }
    void setMyRoot(const QString& key) override { m_key = key; }
    QString folderName() override
    {
        return ConfigClient::root().GetContent(m_key + QStringLiteral(".FolderName")).toString();
    }
    void setFolderName(const QString& name) override
    {
        // The value comes first and the path second, the reverse of what the getter's order might
        // suggest.
        ConfigClient::root().SetContent(name, m_key + QStringLiteral(".FolderName"));
    }
    // The last dotted part of the key is the number: a key ending in ".2" gives 2, and one ending
    // in a word gives 0.
    qint16 index() override { return qint16(m_key.section(QLatin1Char('.'), -1).toInt()); }
    // Only the link to the owner goes; the key and the configured folder name stay readable.
    void deleteAgentStore() override { m_owner.reset(); }
    ObjectHandle automationHandle() override { return handle(); }
    QString key() const { return m_key; }
    bool hasOwner() const { return !m_owner.expired(); }

    FoundItems findItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>&) override
    {
        note(QStringLiteral("Find"), family, item);
        QList<std::shared_ptr<outlook::Item>> found;
        if (!archive)
            return found;
        // Items are numbered from 1, so the loop runs up to and including count().
        const auto items = archive->items();
        for (int i = 1; i <= items->count(); ++i) {
            const auto held = items->item(i);
            if (held->typeName() == item->typeName() && held->subject() == item->subject())
                found.append(held);
        }
        return found;
    }
    bool addItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>& item,
        const QString& category, const std::optional<FileSpan>&) override
    {
        note(QStringLiteral("Add"), family, item);
        // Leaves before the source is touched, so a failed add changes neither item nor folder.
        if (failAdds || !archive)
            return false;
        // The identity is saved on the source before it is copied, so that the copy carries it as
        // well. Mail gets neither identity nor stamp.
        if (family != ItemFamily::Mail) {
            propertiesOf(*item)
                ->add(EngineProcessValues::identityPropertyName(), outlook::UserProperties::Text, false)
                ->setValue(item->subject());
            item->save();
        }
        const auto copy = item->copy();
        if (family != ItemFamily::Mail) {
            // Read after the save above, which itself can move the modification time; a stamp
            // taken earlier could differ from the source's.
            const auto modified = AutomationDateTime::fromDateTime(item->lastModificationTime());
            propertiesOf(*copy)
                ->add(EngineProcessValues::modStampPropertyName(), outlook::UserProperties::Number, false)
                ->setValue(ItemComparison::stampOf(*modified));
        }
        // A copy in "Red" filed under "Done" ends as "Red, Done"; one without categories gets just
        // "Done".
        copy->setCategories(
            copy->categories().isEmpty() ? category : copy->categories() + QStringLiteral(", ") + category);
        copy->move(archive);
        return true;
    }
    bool importItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>& item, const QString&,
        const std::optional<FileSpan>&) override
    {
        note(QStringLiteral("Import"), family, item);
        return !failAdds;
    }
    bool deleteItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>&) override
    {
        note(QStringLiteral("Delete"), family, item);
        // Deletes the very item passed in, without looking for a match in the archive.
        item->deleteItem();
        return true;
    }
    QList<std::shared_ptr<outlook::Item>> extendedRecurences(ItemFamily family) override
    {
        calls.append(QStringLiteral("Recurences") + itemFamilyName(family) + QStringLiteral(" ") + folderName());
        return recurring;
    }

    static void reset()
    {
        archive.reset();
        failAdds = false;
        calls.clear();
        recurring.clear();
    }

private:
    static std::shared_ptr<outlook::UserProperties> propertiesOf(outlook::Item& item)
    {
        // Outlook notes have no UserProperties collection, so theirs go through ItemProperties.
        return item.typeName() == QLatin1String("NoteItem") ? item.itemProperties() : item.userProperties();
    }
    void note(const QString& operation, ItemFamily family, const std::shared_ptr<outlook::Item>& item)
    {
        // The order is operation and family joined, folder name, then subject, with "(none)" for a
        // null item.
        calls.append(operation + itemFamilyName(family) + QStringLiteral(" ") + folderName() + QStringLiteral(" ")
            + (item ? item->subject() : QStringLiteral("(none)")));
    }

    QString m_key;
    std::weak_ptr<AgentStoreOwner> m_owner;
};

} // namespace qv::test
