#include "engine/core/EngineUtils.h"

#include "platform/automation/AutomationError.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/Item.h"

namespace qv {

namespace {

    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Utils"));

    bool isOneOf(const QString& text, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            if (text == QLatin1String(name))
                return true;
        }
        return false;
    }

} // namespace

const ErrorTrap& EngineUtils::trap()
{
    return s_trap;
}

qint16 EngineUtils::FolderType(const QString& typeName)
{
    if (isOneOf(typeName,
            { "PostItem", "MailItem", "ReportItem", "MeetingItem", "TaskRequestItem", "TaskRequestAcceptedItem",
                "TaskRequestDeclineItem", "TaskRequestUpdateItem", "RemoteItem", "Mail and Post" }))
        return 6;
    if (isOneOf(typeName, { "AppointmentItem", "Calendar" }))
        return 9;
    if (isOneOf(typeName, { "ContactItem", "DistListItem", "Contacts" }))
        return 10;
    if (isOneOf(typeName, { "JournalItem", "Journal" }))
        return 11;
    if (isOneOf(typeName, { "NoteItem", "Notes" }))
        return 12;
    if (isOneOf(typeName, { "TaskItem", "Tasks" }))
        return 13;
    return 0;
}

bool EngineUtils::WithUserProperties(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("WithUserProperties", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        return isOneOf(item->typeName(),
            { "PostItem", "AppointmentItem", "ContactItem", "DistListItem", "NoteItem", "TaskItem", "JournalItem",
                "DocumentItem" });
    });
}

bool EngineUtils::IsInkMessage(const outlook::Item& item)
{
    return item.messageClass().contains(QLatin1String("Ink"), Qt::CaseInsensitive);
}

} // namespace qv
