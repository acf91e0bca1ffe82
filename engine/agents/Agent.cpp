#include "engine/agents/Agent.h"

#include "engine/agents/PurgeRun.h"
#include "engine/core/OutlookItemVariant.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"
#include "platform/outlook/Folder.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));

    // The mail client's folder a variant holds; a folder must be given (91), and any other value
    // is a type mismatch (13).
    std::shared_ptr<outlook::Folder> requireFolder(const QVariant& value)
    {
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<outlook::Folder>>()) {
            if (auto folder = value.value<std::shared_ptr<outlook::Folder>>())
                return folder;
            throw AutomationError::objectNotSet();
        }
        if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>()
            || (value.metaType() == QMetaType::fromType<ObjectHandle>() && value.value<ObjectHandle>().isNull()))
            throw AutomationError::objectNotSet();
        throw AutomationError::typeMismatch();
    }
} // namespace

Agent::Agent()
    : m_settings([this] { return m_model.engineRoot(); })
    , m_model(m_settings, *this)
{
    setClassName(QStringLiteral("Agent"));
}

Agent::~Agent() = default;

// ---- Links ----

ObjectHandle Agent::parentHandle()
{
    const std::shared_ptr<AgentOwner> history = owner();
    return history ? history->automationHandle() : ObjectHandle();
}

void Agent::setParentHandle(const ObjectHandle& history)
{
    s_trap.run("Parent", [&] { m_model.setOwner(localOrNothing<AgentOwner>(history)); });
}

// ---- Watched folders, imports and periods as collections ----

ObjectHandle Agent::pathCollection(const QStringList& paths)
{
    const auto collection = AutomationCollection::make();
    for (const QString& path : paths)
        collection->add(path);
    return collection->handle();
}

ObjectHandle Agent::periodsHandle()
{
    return s_trap.value("Periods", ObjectHandle(), [&] { return periodCollection(m_model.periodsWithAgentStore()); });
}

ObjectHandle Agent::periodCollection(const QList<AgentOwner::HeldPeriod>& periods)
{
    const auto collection = AutomationCollection::make();
    for (const AgentOwner::HeldPeriod& period : periods) {
        // Two periods may carry one folder name (a folder format changed by hand, say). The
        // second is still listed, without a key, so that neither the list nor the counts lose
        // it; a lookup by that name gives the first.
        const QString& key = period.folderName;
        collection->add(period.handle, collection->contains(key) ? QString() : key);
    }
    return collection->handle();
}

// ---- The purge's parts ----

bool Agent::PurgeFolder(const QVariant& pobjFolder, const QVariant& pvarRecurse)
{
    return s_trap.value("PurgeFolder", false, [&] {
        const std::shared_ptr<outlook::Folder> folder = requireFolder(pobjFolder);
        const bool recurse = pvarRecurse.isValid() && !pvarRecurse.isNull() && pvarRecurse.toBool();
        return m_model.purgeFolder(folder, recurse);
    });
}

bool Agent::purgeItems(const char* routine, const QVariant& folder, const QString& typeName)
{
    return s_trap.value(routine, false, [&] { return m_model.purgeType(routine, requireFolder(folder), typeName); });
}

bool Agent::PurgeNoteItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeNoteItems", pobjFolder, QStringLiteral("NoteItem"));
}

bool Agent::PurgeMailItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeMailItems", pobjFolder, QStringLiteral("MailItem"));
}

bool Agent::PurgePostItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgePostItems", pobjFolder, QStringLiteral("PostItem"));
}

bool Agent::PurgeAppointmentItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeAppointmentItems", pobjFolder, QStringLiteral("AppointmentItem"));
}

bool Agent::PurgeTaskItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeTaskItems", pobjFolder, QStringLiteral("TaskItem"));
}

bool Agent::PurgeGenMessageItems(const QVariant& pobjFolder, const QString& pstrItemType)
{
    return s_trap.value("PurgeGenMessageItems", false, [&] {
        const std::shared_ptr<outlook::Folder> folder = requireFolder(pobjFolder);
        // No item of another type is a generic message: nothing to select.
        if (!PurgeRun::isGenMessageType(pstrItemType))
            return true;
        return m_model.purgeType("PurgeGenMessageItems", folder, pstrItemType);
    });
}

bool Agent::IsGenMessageItem(const QVariant& pobjItem)
{
    // Only the item's type is compared: Nothing, Empty or a value that is no item is of another
    // type, so it is no generic message, and there is nothing to log.
    if (pobjItem.metaType() != QMetaType::fromType<std::shared_ptr<outlook::Item>>())
        return false;
    return s_trap.value("IsGenMessageItem", false,
        [&] { return PurgeRun::isGenMessageItem(OutlookItemVariant::unwrap(pobjItem)); });
}

bool Agent::PurgeDocumentItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeDocumentItems", pobjFolder, QStringLiteral("DocumentItem"));
}

bool Agent::PurgeRemoteItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeRemoteItems", pobjFolder, QStringLiteral("RemoteItem"));
}

bool Agent::PurgeDistListItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeDistListItems", pobjFolder, QStringLiteral("DistListItem"));
}

bool Agent::PurgeContactItems(const QVariant& pobjFolder)
{
    return purgeItems("PurgeContactItems", pobjFolder, QStringLiteral("ContactItem"));
}

} // namespace qv
