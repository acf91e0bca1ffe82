#include "engine/core/ItemKind.h"

#include "archiveutils/FolderKinds.h"

namespace qv {

namespace {
    // The default folders of the folder kinds, as the rows below name them.
    constexpr qint16 defaultFolderOf(FolderKind::Id id)
    {
        return FolderKinds::of(id).defaultFolder.number;
    }
    constexpr qint16 s_mailAndPost = defaultFolderOf(FolderKind::Id::MailAndPost);
    constexpr qint16 s_calendar = defaultFolderOf(FolderKind::Id::Calendar);
    constexpr qint16 s_contacts = defaultFolderOf(FolderKind::Id::Contacts);
    constexpr qint16 s_journal = defaultFolderOf(FolderKind::Id::Journal);
    constexpr qint16 s_notes = defaultFolderOf(FolderKind::Id::Notes);
    constexpr qint16 s_tasks = defaultFolderOf(FolderKind::Id::Tasks);

    using C = CopyComparison;
    const char* const s_lastModification = "LastModificationTime";
    const char* const s_creation = "CreationTime";
    const char* const s_received = "ReceivedTime";
    // Every generic message type (reports, meetings, task requests) is purged alike, each type
    // its own batch.
    constexpr PurgeKind s_genMessagePurge {
        "PurgeGenMessageItems", s_creation, PurgeTest::None, ItemFamily::GenMessage, C::Generic, "", false
    };
} // namespace

const QList<ItemKind>& ItemKinds::all()
{
    using F = ItemFamily;
    using D = DateRule;
    using M = MarksHome;
    using S = CopyStep;
    // The copy's steps shared by kinds: a kind filed with its identity stamped (on the source) and
    // its modification stamp (on the copy); one filed as it is; mail, its flag held and its copy
    // listed; an import; an import that puts the category on after the move and saves the copy, so
    // that the copy keeps it.
    constexpr CopySteps stamped = S::StampIdentity | S::StampCopy | S::Touch;
    constexpr CopySteps plain = S::Touch;
    constexpr CopySteps mail = S::Touch | S::SkipInk | S::HoldFlag | S::ListMail;
    constexpr CopySteps imported = S::MarkImport;
    constexpr CopySteps importedCategoryAfter = imported | S::CategoryAfterMove | S::SaveCopy;
    static const QList<ItemKind> s_kinds {
        { "PostItem", F::Generic, D::Received, s_mailAndPost, false, false,
            PurgeKind { "PurgePostItems", s_received, PurgeTest::None, F::Generic, C::Generic, "PostItems", true },
            stamped, imported },
        { "MailItem", F::Mail, D::Received, s_mailAndPost, false, false,
            PurgeKind { "PurgeMailItems", s_received, PurgeTest::FollowUp, F::Mail, C::Mail, "MailItems", true }, mail,
            imported | S::HoldFlag },
        { "AppointmentItem", F::Appointment, D::AppointmentSpan, s_calendar, false, false,
            PurgeKind { "PurgeAppointmentItems", "Start", PurgeTest::Span, F::Appointment, C::Appointment,
                "AppointmentItems", true },
            stamped | S::ReminderOff, imported | S::ReminderOff },
        { "ContactItem", F::Contact, D::CreatedToModified, s_contacts, false, false,
            PurgeKind { "PurgeContactItems", s_lastModification, PurgeTest::None, F::Contact, C::Generic,
                "ContactItems", true },
            stamped | S::SaveCopy, imported | S::SaveCopy },
        { "DistListItem", F::DistList, D::Created, s_contacts, false, false,
            PurgeKind { "PurgeDistListItems", s_lastModification, PurgeTest::None, F::DistList, C::Generic,
                "DistListItems", true },
            stamped, imported },
        { "NoteItem", F::Note, D::Created, s_notes, false, false,
            PurgeKind { "PurgeNoteItems", s_lastModification, PurgeTest::None, F::Note, C::Note, "NoteItems", true },
            stamped | S::NoteLeftover, importedCategoryAfter | S::NoteLeftover, M::ItemProperties },
        { "TaskItem", F::Task, D::TaskSpan, s_tasks, false, false,
            PurgeKind { "PurgeTaskItems", "", PurgeTest::CompletedSpan, F::Task, C::Task, "TaskItems", true },
            stamped | S::ClearCompletedRecurrence, importedCategoryAfter | S::ClearCompletedRecurrence },
        // Journal items are filed but never purged.
        { "JournalItem", F::Generic, D::None, s_journal, false, false, std::nullopt, stamped | S::SaveCopy,
            imported | S::SaveCopy },
        { "ReportItem", F::Generic, D::Created, s_mailAndPost, true, false, s_genMessagePurge, plain,
            importedCategoryAfter | S::FolderAgain },
        { "DocumentItem", F::Generic, D::Created, 0, false, false,
            PurgeKind { "PurgeDocumentItems", s_lastModification, PurgeTest::None, F::Generic, C::Generic,
                "DocumentItems", true },
            stamped | S::SaveCopy, imported | S::SaveCopy },
        { "MeetingItem", F::Generic, D::Received, s_mailAndPost, true, false, s_genMessagePurge, plain, imported },
        { "TaskRequestItem", F::Generic, D::Created, s_mailAndPost, true, true, s_genMessagePurge, plain, imported },
        { "TaskRequestAcceptedItem", F::Generic, D::Created, s_mailAndPost, true, true, s_genMessagePurge, plain,
            imported },
        { "TaskRequestDeclineItem", F::Generic, D::Created, s_mailAndPost, true, true, s_genMessagePurge, plain,
            imported },
        { "TaskRequestUpdateItem", F::Generic, D::Created, s_mailAndPost, true, true, s_genMessagePurge, plain,
            imported },
        // Remote items are never filed (a run passes them over), so never purged either: they would
        // go only with an equivalent archived copy, and stay without a look-up.
        { "RemoteItem", std::nullopt, D::None, s_mailAndPost, false, false,
            PurgeKind { "PurgeRemoteItems", s_creation, PurgeTest::NeverArchived, F::Generic, C::Generic,
                "RemoteItems", true } },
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

const ItemKind* ItemKinds::ofPurgeBatch(const QString& itemType)
{
    for (const ItemKind& kind : all()) {
        if (!kind.purge)
            continue;
        const QLatin1String batch(kind.purge->batchText);
        if (batch.isEmpty() ? itemType == QLatin1String(kind.typeName) : itemType == batch)
            return &kind;
    }
    return nullptr;
}

} // namespace qv
