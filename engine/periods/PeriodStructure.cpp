/*
 * Keeps a small configuration tree inside a post item of a folder and finds it again by the item's
 * subject. Writing builds a detached tree, puts it into a new item, saves that item and only then
 * deletes the others with the same subject. Reading looks the item up, extracts its tree and takes
 * three values out. Both hold the tree in a guard, so that it is deleted on every way out.
 */
#include "engine/periods/PeriodStructure.h"

#include "engine/core/ItemHeldConfig.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/StowletSettings.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));

    // Deletes a detached configuration tree when it goes out of scope.
    class TreeGuard
    {
    public:
        explicit TreeGuard(ConfigEntryRef tree)
            : m_tree(std::move(tree))
        {
        }
        ~TreeGuard()
        {
            // An exception leaving a destructor would end the program, so Delete runs inside the
            // trap. An empty reference has nothing to delete.
            if (m_tree)
                s_trap.run("Delete", [&] { m_tree.Delete(); });
        }
        // A copy would delete the same tree a second time.
        TreeGuard(const TreeGuard&) = delete;
        TreeGuard& operator=(const TreeGuard&) = delete;

    private:
        ConfigEntryRef m_tree;
    };
} // namespace

QString PeriodStructure::subject()
{
    return ConfigSection(s_trap, StowletSettings::section).read(StowletSettings::structureSubject);
}

std::shared_ptr<outlook::Item> PeriodStructure::item(const std::shared_ptr<outlook::Folder>& root)
{
    const std::shared_ptr<outlook::Items> found
        = root->items()->restrict(outlook::Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), subject()));
    if (found->count() == 0)
        return nullptr;
    // Outlook collections count from 1, not 0.
    const std::shared_ptr<outlook::Item> first = found->item(1);
    return first->typeName() == QLatin1String("PostItem") ? first : nullptr;
}

std::optional<PeriodStructure> PeriodStructure::read(const std::shared_ptr<outlook::Folder>& root)
{
    const std::shared_ptr<outlook::Item> record = item(root);
    const ConfigEntryRef tree = record ? ItemHeldConfig::ExtractConfigFromItem(record) : ConfigEntryRef();
    if (!tree)
        return std::nullopt;
    const TreeGuard guard(tree);
    // The values go in by position, in the order the fields are declared; all three are QVariant,
    // so a swap would still compile.
    return PeriodStructure { tree.GetContent(QStringLiteral("ReferenceDate")),
        tree.GetContent(QStringLiteral("FirstEntry")), tree.GetContent(QStringLiteral("LastEntry")) };
}

// The parameter hides the static subject() here: read() finds the record only when the caller
// passes the text that subject() returns.
bool PeriodStructure::write(const std::shared_ptr<outlook::Folder>& root, const QString& subject, AutomationDate first,
    AutomationDate last, AutomationDate referenceDate, const QString& folderFormat)
{
    const ConfigEntryRef tree = ConfigEntryRef::create();
    // Set before the entries are added, so that a failure while filling the tree deletes it too.
    const TreeGuard guard(tree);
    tree.SetName(QStringLiteral("Period"), false);
    const auto add = [&](const QString& name, const QVariant& value) {
        const ConfigEntryRef child = tree.NewEntry(false);
        child.SetName(name, false);
        child.SetContent(value);
    };
    add(QStringLiteral("FirstEntry"), QVariant::fromValue(first));
    add(QStringLiteral("LastEntry"), QVariant::fromValue(last));
    add(QStringLiteral("ReferenceDate"), QVariant::fromValue(referenceDate));
    add(QStringLiteral("FolderFormat"), folderFormat);

    const std::shared_ptr<outlook::Item> record = root->items()->add(outlook::Folder::PostItems);
    if (!ItemHeldConfig::SaveConfigToItem(record, subject, tree)) {
        // The unsaved item is let go; the earlier record stays.
        s_trap.log("UpdateStructure", QStringLiteral("Failed to save structure to system Post Item"));
        return false;
    }
    // Outlook gives an item its entry ID when it is first saved, and the loop below needs that ID
    // to spare the new record.
    record->save();
    // Saved: a failure among the earlier records is logged and the new record stands.
    s_trap.run("UpdateStructure", [&] {
        const std::shared_ptr<outlook::Items> items = root->items();
        for (const std::shared_ptr<outlook::Item>& item : *items) {
            if (item->subject() == subject && item->entryID() != record->entryID())
                item->deleteItem();
        }
    });
    return true;
}

} // namespace qv
