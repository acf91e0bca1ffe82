#include "engine/core/ItemKind.h"

namespace qv {

namespace {
    constexpr qint16 s_mailAndPost = 6;
    constexpr qint16 s_calendar = 9;
    constexpr qint16 s_contacts = 10;
    constexpr qint16 s_journal = 11;
    constexpr qint16 s_notes = 12;
    constexpr qint16 s_tasks = 13;
} // namespace

const QList<ItemKind>& ItemKinds::all()
{
    using F = ItemFamily;
    using D = DateRule;
    static const QList<ItemKind> s_kinds {
        { "PostItem", F::Generic, D::Received, s_mailAndPost, false, false },
        { "MailItem", F::Mail, D::Received, s_mailAndPost, false, false },
        { "AppointmentItem", F::Appointment, D::AppointmentSpan, s_calendar, false, false },
        { "ContactItem", F::Contact, D::CreatedToModified, s_contacts, false, false },
        { "DistListItem", F::DistList, D::Created, s_contacts, false, false },
        { "NoteItem", F::Note, D::Created, s_notes, false, false },
        { "TaskItem", F::Task, D::TaskSpan, s_tasks, false, false },
        { "JournalItem", F::Generic, D::None, s_journal, false, false },
        { "ReportItem", F::Generic, D::Created, s_mailAndPost, true, false },
        { "DocumentItem", F::Generic, D::Created, 0, false, false },
        { "MeetingItem", F::Generic, D::Received, s_mailAndPost, true, false },
        { "TaskRequestItem", F::Generic, D::Created, s_mailAndPost, true, true },
        { "TaskRequestAcceptedItem", F::Generic, D::Created, s_mailAndPost, true, true },
        { "TaskRequestDeclineItem", F::Generic, D::Created, s_mailAndPost, true, true },
        { "TaskRequestUpdateItem", F::Generic, D::Created, s_mailAndPost, true, true },
        // Remote items are never filed (a run passes them over), so never purged either.
        { "RemoteItem", std::nullopt, D::None, s_mailAndPost, false, false },
    };
    return s_kinds;
}

const ItemKind* ItemKinds::of(const QString& typeName)
{
    for (const ItemKind& kind : all()) {
        if (typeName == QLatin1String(kind.typeName))
            return &kind;
    }
    return nullptr;
}

} // namespace qv
