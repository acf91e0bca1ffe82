#include "engine/core/FamilyRoute.h"

namespace qv {

const QList<FamilyRoute>& FamilyRoute::all()
{
    // In the order of ItemFamily: of() reads a family's row by its place.
    static const QList<FamilyRoute> s_routes = [] {
        using F = ItemFamily;
        using T = Target;
        using R = Removal;
        const QString anyItem;
        const QString mail = QStringLiteral("MailItem");
        return QList<FamilyRoute> {
            { F::Generic, T::OneByFirstDate, Find::Covering, true, R::ThroughCovering, anyItem, mail, "AddGenericItem",
                "ImportGenericItem", "FindGenericItem", "DeleteGenericItem", nullptr },
            { F::Mail, T::OneByFirstDate, Find::Covering, false, R::ThroughCovering, mail, mail, "AddMailItem",
                "ImportMailItem", "FindMailItem", "DeleteMailItem", nullptr },
            // Generic messages are only looked up, and found as the same object.
            { F::GenMessage, T::OneByFirstDate, Find::Covering, false, R::CopyItself, anyItem, QString(), nullptr,
                nullptr, "FindGenMessageItem", nullptr, nullptr },
            { F::Appointment, T::EveryReached, Find::Every, true, R::CopyItself, QStringLiteral("AppointmentItem"),
                QString(), "AddAppointmentItem", "ImportAppointmentItem", "FindAppointmentItem", nullptr,
                "GetExtendedAppointmentRecurences" },
            { F::Task, T::EveryReached, Find::Every, true, R::CopyItself, QStringLiteral("TaskItem"), QString(),
                "AddTaskItem", "ImportTaskItem", "FindTaskItem", nullptr, "GetExtendedTaskRecurences" },
            // Contacts and distribution lists are filed by their last change and stay findable later.
            { F::Contact, T::OneByLastDate, Find::EveryFromFirstDate, true, R::CopyItself,
                QStringLiteral("ContactItem"), QString(), "AddContactItem", "ImportContactItem", "FindContactItem",
                nullptr, nullptr },
            { F::DistList, T::OneByLastDate, Find::EveryFromFirstDate, true, R::CopyItself,
                QStringLiteral("DistListItem"), QString(), "AddDistListItem", "ImportDistListItem", "FindDistListItem",
                nullptr, nullptr },
            { F::Note, T::OneByFirstDate, Find::Covering, true, R::CopyItself, QStringLiteral("NoteItem"), QString(),
                "AddNoteItem", "ImportNoteItem", "FindNoteItem", nullptr, nullptr },
        };
    }();
    return s_routes;
}

const FamilyRoute& FamilyRoute::of(ItemFamily family)
{
    return all()[qsizetype(family)];
}

} // namespace qv
