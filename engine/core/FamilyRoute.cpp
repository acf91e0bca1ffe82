/*
 * Keeps the handling of the item families as one constant table, so a policy is changed by editing
 * a row rather than code at several levels. The table is built on first use and the other
 * functions read through it: one picks a row by position, one scans for a type name, and one swaps
 * the family for look-ups when the item carries no user properties. Nothing changes the rows
 * afterwards, so references and pointers into them can be kept without ownership.
 */
#include "engine/core/FamilyRoute.h"

#include "engine/core/EngineUtils.h"

namespace qv {

// The lambda runs once, on the first call, and later calls return the same list. A field that a
// row leaves out keeps its default from the header, and the predicates there depend on that: the
// GenMessage row names no addMember or deleteMember, so files() and deletes() are false for it.
// The named fields must stay in the order the struct declares them, or the initializers do not
// compile.
const QList<FamilyRoute>& FamilyRoute::all()
{
    // In the order of ItemFamily: of() reads a family's row by its place.
    static const QList<FamilyRoute> s_routes = [] {
        using F = ItemFamily;
        using T = Target;
        using L = Lookup;
        using R = Removal;
        using C = CopyComparison;
        using D = Duplicates;
        const QString anyItem;
        // One string serves as the mail row's name and type name, and as routedRemovalType in both
        // the Generic and the Mail row, so a mail item deleted through either family goes by way
        // of the covering holder.
        const QString mail = QStringLiteral("MailItem");
        // One row a family: its routing, its look-up and typed checks, its filing policy, its members.
        // clang-format off
        return QList<FamilyRoute> {
            { .family = F::Generic, .name = QStringLiteral("GenericItem"),
                .target = T::OneByFirstDate, .find = Find::Covering, .needsIdentity = true,
                // Meeting, report and task-request items are filed without an identity: their
                // copies are looked up as generic messages are.
                .lookup = L::ByItemKind, .bareLookup = F::GenMessage,
                .removal = R::ThroughCovering, .typeName = anyItem, .routedRemovalType = mail,
                .comparison = C::Generic, .duplicates = D::CompareEach,
                .addMember = "AddGenericItem", .importMember = "ImportGenericItem",
                .findMember = "FindGenericItem", .deleteMember = "DeleteGenericItem" },
            { .family = F::Mail, .name = mail,
                .target = T::OneByFirstDate, .find = Find::Covering, .needsIdentity = false,
                .lookup = L::SearchList,
                .removal = R::ThroughCovering, .typeName = mail, .routedRemovalType = mail,
                .comparison = C::Mail, .duplicates = D::KeepFirstEquivalent,
                .addMember = "AddMailItem", .importMember = "ImportMailItem",
                .findMember = "FindMailItem", .deleteMember = "DeleteMailItem" },
            // Generic messages are only looked up, and found as the same object.
            { .family = F::GenMessage, .name = QStringLiteral("GenMessageItem"),
                .target = T::OneByFirstDate, .find = Find::Covering, .needsIdentity = false,
                .lookup = L::SameObject,
                .removal = R::CopyItself, .typeName = anyItem,
                .findMember = "FindGenMessageItem" },
            { .family = F::Appointment, .name = QStringLiteral("AppointmentItem"),
                .target = T::EveryReached, .find = Find::Every, .needsIdentity = true,
                .lookup = L::Identity,
                .removal = R::CopyItself, .typeName = QStringLiteral("AppointmentItem"),
                .periodFindsTyped = true,
                .comparison = C::Appointment, .duplicates = D::ReplaceAll,
                .addMember = "AddAppointmentItem", .importMember = "ImportAppointmentItem",
                .findMember = "FindAppointmentItem", .recurencesMember = "GetExtendedAppointmentRecurences" },
            { .family = F::Task, .name = QStringLiteral("TaskItem"),
                .target = T::EveryReached, .find = Find::Every, .needsIdentity = true,
                .lookup = L::Identity,
                .removal = R::CopyItself, .typeName = QStringLiteral("TaskItem"),
                .periodFindsTyped = true,
                .comparison = C::Task, .duplicates = D::ReplaceAll, .failedReplaceText = "Failed to file update for Task: ",
                .addMember = "AddTaskItem", .importMember = "ImportTaskItem",
                .findMember = "FindTaskItem", .recurencesMember = "GetExtendedTaskRecurences" },
            // Contacts and distribution lists are filed by their last change and stay findable later.
            { .family = F::Contact, .name = QStringLiteral("ContactItem"),
                .target = T::OneByLastDate, .find = Find::EveryFromFirstDate, .needsIdentity = true,
                .lookup = L::Identity,
                .removal = R::CopyItself, .typeName = QStringLiteral("ContactItem"),
                .periodFindsTyped = true, .periodAddsTyped = true,
                .comparison = C::Contact, .duplicates = D::AddWhenAnyDiffers, .addedBesideCounter = "NewItems",
                .addMember = "AddContactItem", .importMember = "ImportContactItem",
                .findMember = "FindContactItem" },
            { .family = F::DistList, .name = QStringLiteral("DistListItem"),
                .target = T::OneByLastDate, .find = Find::EveryFromFirstDate, .needsIdentity = true,
                .lookup = L::Identity,
                .removal = R::CopyItself, .typeName = QStringLiteral("DistListItem"),
                .periodFindsTyped = true, .periodAddsTyped = true,
                .comparison = C::DistList, .duplicates = D::AddWhenAnyDiffers, .addedBesideCounter = "Updates",
                .addMember = "AddDistListItem", .importMember = "ImportDistListItem",
                .findMember = "FindDistListItem" },
            { .family = F::Note, .name = QStringLiteral("NoteItem"),
                .target = T::OneByFirstDate, .find = Find::Covering, .needsIdentity = true,
                .lookup = L::Identity,
                .removal = R::CopyItself, .typeName = QStringLiteral("NoteItem"),
                .comparison = C::Note, .duplicates = D::CompareEach,
                .addMember = "AddNoteItem", .importMember = "ImportNoteItem",
                .findMember = "FindNoteItem" },
        };
        // clang-format on
    }();
    return s_routes;
}

// Reads the row by position, without a search or a check that the row's family matches. A new
// ItemFamily value therefore needs its row at the same place in the table; a row out of order
// would silently give one family another's policy. For example, value 4 reads the fifth row, which
// must be Task.
const FamilyRoute& FamilyRoute::of(ItemFamily family)
{
    return all()[qsizetype(family)];
}

ItemFamily FamilyRoute::lookupFamilyOf(ItemFamily family, const std::shared_ptr<outlook::Item>& item)
{
    // Only the Generic row sets bareLookup, so for the other families this is empty and the family
    // comes back unchanged.
    const std::optional<ItemFamily> bare = of(family).bareLookup;
    // The item is asked for user properties only when there is a bare look-up to switch to. A
    // Generic item without them gives GenMessage, whose row finds copies as the same object; a
    // Generic item with them stays Generic, and a Mail item stays Mail either way.
    return bare && !EngineUtils::WithUserProperties(item) ? *bare : family;
}

const FamilyRoute* FamilyRoute::gatheringType(const QString& typeName)
{
    for (const FamilyRoute& route : all()) {
        // The recurrence test keeps out rows that share no gathering, whatever their type name.
        // Only Appointment and Task pass it, so "TaskItem" returns the Task row while
        // "ContactItem" matches a type name but ends in nullptr. The comparison is exact,
        // including case.
        if (route.gathersRecurences() && route.typeName == typeName)
            return &route;
    }
    // Callers must test for this before using the row, since most item types have no recurrences
    // to gather.
    return nullptr;
}

} // namespace qv
