#pragma once

#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"

#include <QString>
#include <array>
#include <optional>

namespace qv {

// A default folder of the mailbox: its number (NameSpace::getDefaultFolder) and the name it bears.
struct DefaultFolder
{
    qint16 number;
    const char* name;
};

// An item type a folder holds by default: its number (Folder::defaultItemType) and its type name.
struct HeldItemType
{
    qint32 number;
    const char* typeName;
};

// One kind of folder as the archive tells them apart: its name as the system shows it (a
// folder's type name, an agent's MonitorType), the mailbox's default folder of the kind, the item
// type its folders hold by default and, for mail and contacts, the second one (posts,
// distribution lists).
struct FolderKind
{
    enum class Id { MailAndPost, Calendar, Contacts, Tasks, Journal, Notes };

    Id id;
    const char* name;
    DefaultFolder defaultFolder;
    HeldItemType holds;
    std::optional<HeldItemType> alsoHolds;

    // Whether a folder of that item type number is of this kind.
    constexpr bool holdsItemType(qint32 itemType) const
    {
        return holds.number == itemType || (alsoHolds && alsoHolds->number == itemType);
    }
};

// Every folder kind in one table, which the engine and the control panel read for the kinds'
// names, their default folders and their item types. Names are compared exactly.
class FolderKinds
{
    using Folder = outlook::Folder;
    using NameSpace = outlook::NameSpace;

public:
    // The mail folders of the mailbox that the import wizard and the quick setup tell apart, in
    // that order; the Inbox is the mail and post kind's default folder.
    static constexpr DefaultFolder inbox { NameSpace::FolderInbox, "Inbox" };
    static constexpr DefaultFolder sentItems { NameSpace::FolderSentMail, "Sent Items" };
    static constexpr DefaultFolder deletedItems { NameSpace::FolderDeletedItems, "Deleted Items" };
    static constexpr std::array<DefaultFolder, 3> mailFolders { inbox, sentItems, deletedItems };

    static constexpr std::array<FolderKind, 6> all { {
        { FolderKind::Id::MailAndPost, "Mail and Post", inbox,
            { Folder::MailItems, "MailItem" }, HeldItemType { Folder::PostItems, "PostItem" } },
        { FolderKind::Id::Calendar, "Calendar", { NameSpace::FolderCalendar, "Calendar" },
            { Folder::AppointmentItems, "AppointmentItem" }, std::nullopt },
        { FolderKind::Id::Contacts, "Contacts", { NameSpace::FolderContacts, "Contacts" },
            { Folder::ContactItems, "ContactItem" }, HeldItemType { Folder::DistListItems, "DistListItem" } },
        { FolderKind::Id::Tasks, "Tasks", { NameSpace::FolderTasks, "Tasks" }, { Folder::TaskItems, "TaskItem" },
            std::nullopt },
        { FolderKind::Id::Journal, "Journal", { NameSpace::FolderJournal, "Journal" },
            { Folder::JournalItems, "JournalItem" }, std::nullopt },
        { FolderKind::Id::Notes, "Notes", { NameSpace::FolderNotes, "Notes" }, { Folder::NoteItems, "NoteItem" },
            std::nullopt },
    } };

    static constexpr const FolderKind& of(FolderKind::Id id) { return all[std::size_t(id)]; }
    // The kind of that name; nullptr for any other text.
    static const FolderKind* named(const QString& name);
    // The kind of a folder of that item type number; nullptr for any other number.
    static const FolderKind* ofItemType(qint32 itemType);
};

} // namespace qv
