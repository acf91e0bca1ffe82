/*
 * Classifies items and folders by type name, puts a time limit on calls served to clients, and
 * saves the configuration after new archive records. WithUserProperties and saveArchiveRecord run
 * under the shared trap, so a failure in them is logged there unless a living BusyFails claims it.
 */
#include "engine/core/EngineUtils.h"

#include "platform/outlook/Error.h"

#include "engine/core/ItemKind.h"

#include "archiveutils/FolderKinds.h"

#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/outlook/WriteBatch.h"

namespace qv {

namespace {

    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Utils"));

} // namespace

EngineUtils::BusyFails::BusyFails()
    : PassOn([](const std::exception& failure) {
        // The cast gives null for a failure of another type, which therefore stays with the trap.
        const auto* store = dynamic_cast<const outlook::Error*>(&failure);
        return store && store->isBusy();
    })
{
}

QVariant EngineUtils::serveMember(bool changes, const std::function<QVariant()>& serve)
{
    // Lives until the function returns, so it covers the waits inside serve() in both branches.
    const outlook::StoreLockWait::CallDeadline deadline(outlook::StoreLockWait::callWaitMs);
    if (changes)
        return serve();
    // Needs a name: an unnamed temporary would be gone before serve() runs.
    const BusyFails busyFails;
    return serve();
}

const ErrorTrap& EngineUtils::trap()
{
    return s_trap;
}

qint16 EngineUtils::FolderType(const QString& typeName)
{
    if (const ItemKind* kind = ItemKinds::of(typeName))
        return kind->folderType;
    // Reached only when no item kind matches, so a text known to both tables gets the item kind's
    // folder.
    if (const FolderKind* kind = FolderKinds::named(typeName))
        return kind->defaultFolder.number;
    return 0;
}

bool EngineUtils::WithUserProperties(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("WithUserProperties", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        const ItemKind* kind = ItemKinds::of(item->typeName());
        return kind && kind->stampsIdentity();
    });
}

bool EngineUtils::IsInkMessage(const outlook::Item& item)
{
    return item.messageClass().contains(QLatin1String("Ink"), Qt::CaseInsensitive);
}

void EngineUtils::saveArchiveRecord()
{
    s_trap.run("SaveArchiveRecord", [] {
        if (ConfigClient::connector().isNull())
            return;
        // A commit that throws leaves the body here, so the configuration is not saved ahead of
        // the stores' writes.
        outlook::WriteBatch::commitPending();
        if (!ConfigClient::requiredRoot().SaveToFileForWork())
            s_trap.log("SaveArchiveRecord", QStringLiteral("Unable to save the configuration"));
    });
}

} // namespace qv
