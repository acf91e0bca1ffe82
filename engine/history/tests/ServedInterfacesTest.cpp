// The archive model's classes as clients bind to them: each serves every method of its automation
// interface, in the interface's order, as its introspection lists them. Members that hand out the
// mail client's own objects (a folder, an item collection) are not served: no client in another
// process can receive them.
#include "engine/agents/Agent.h"
#include "engine/history/History.h"
#include "engine/periods/Period.h"
#include "engine/stores/AgentStore.h"
#include "engine/stores/Store.h"
#include "platform/automation/BusIntrospection.h"
#include "tests/support/IntrospectedMembers.h"
#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Works from the class's static meta-object alone, so no period, store or agent has to be built
// and no bus has to run. The names come back in the order of the introspection text, which is what
// the test compares.
QStringList servedMethods(const QMetaObject& metaObject, const QString& className)
{
    // One className feeds both calls: the text is written for that name and the interface is then
    // looked up in it by the same name. Two different names would leave nothing to find.
    const IntrospectedMembers served = IntrospectedMembers::of(
        BusIntrospection::objectXml(&metaObject, className), BusIntrospection::interfaceName(className));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. The list is still returned, and the caller's comparison reports on it as well.
    EXPECT_TRUE(served.parsed);
    return served.methods;
}

// One row of the table below. The two pointers own nothing: they point at static meta-objects and
// string literals, which last as long as the program.
struct Interface
{
    const QMetaObject* metaObject;
    const char* className;
    // Compared element by element, so two members that swap places fail the test just as a missing
    // or an extra one does.
    QStringList methods;
};

// A change to a served method needs the same change here, at the same position. The order differs
// between classes: Period lists FindNoteItem, AddNoteItem, ImportNoteItem, while AgentStore lists
// AddNoteItem, ImportNoteItem, FindNoteItem, so a row cannot be copied from one class to another.
TEST(ServedInterfacesTest, EachClassServesItsInterfacesMethodsInTheInterfacesOrder)
{
    // Only methods are listed, not properties. A method with a default argument, such as Period's
    // FileWatermark, stands here once, although moc also records a shorter form of it without the
    // argument.
    const QList<Interface> interfaces {
        { &Period::staticMetaObject, "Period",
            { "FileWatermark", "Drop", "UpdateStructure", "Validate", "Conflicted", "SetFileName", "MakeFileName",
                "ResetWatermark", "ResetSearchItems", "ChangeFolderFormat", "AgentStore", "Watermark", "TestWatermark",
                "IntegrityCheck", "Delete", "Remove", "FindGenericItem", "AddGenericItem", "ImportGenericItem",
                "DeleteGenericItem", "FindMailItem", "AddMailItem", "ImportMailItem", "DeleteMailItem",
                "FindGenMessageItem", "FindAppointmentItem", "AddAppointmentItem", "ImportAppointmentItem",
                "GetExtendedAppointmentRecurences", "FindTaskItem", "AddTaskItem", "ImportTaskItem",
                "GetExtendedTaskRecurences", "FindContactItem", "AddContactItem", "ImportContactItem",
                "FindDistListItem", "AddDistListItem", "ImportDistListItem", "FindNoteItem", "AddNoteItem",
                "ImportNoteItem" } },
        { &AgentStore::staticMetaObject, "AgentStore",
            { "Store", "ItemsCount", "ResetSearchItems", "ResetWatermark", "Delete", "AddGenericItem",
                "ImportGenericItem", "FindGenericItem", "DeleteGenericItem", "AddMailItem", "ImportMailItem",
                "FindMailItem", "DeleteMailItem", "FindGenMessageItem", "AddAppointmentItem", "ImportAppointmentItem",
                "FindAppointmentItem", "GetExtendedAppointmentRecurences", "AddTaskItem", "ImportTaskItem",
                "FindTaskItem", "GetExtendedTaskRecurences", "AddContactItem", "ImportContactItem", "FindContactItem",
                "AddDistListItem", "ImportDistListItem", "FindDistListItem", "AddNoteItem", "ImportNoteItem",
                "FindNoteItem" } },
        { &Store::staticMetaObject, "Store",
            { "RefreshItemsCache", "ImportGenericItem", "AddGenericItem", "FindGenericItem", "FindPostItem",
                "FindObject", "FindMailItem", "FindAppointmentItem", "FindContactItem", "FindDistListItem",
                "FindNoteItem", "FindTaskItem", "FindJournalItem", "FindReportItem", "FindDocumentItem",
                "FindMeetingItem", "Delete", "AddObject", "ImportObject", "AddMailItem", "ImportMailItem",
                "AddMeetingItem", "ImportMeetingItem", "AddContactItem", "ImportContactItem", "AddDistListItem",
                "ImportDistListItem", "AddPostItem", "ImportPostItem", "AddAppointmentItem", "ImportAppointmentItem",
                "AddTaskItem", "ImportTaskItem", "AddNoteItem", "ImportNoteItem", "AddJournalItem", "ImportJournalItem",
                "AddDocumentItem", "ImportDocumentItem", "AddReportItem", "ImportReportItem", "BuildSearchList",
                "RemoveItemFromSearchList", "AddItemToSearchList", "ResetWatermark", "ResetSearchItems",
                "CreateUserProperties", "DeleteGenericItem", "DeleteMailItem", "GetExtendedAppointmentRecurences",
                "GetExtendedTaskRecurences" } },
        { &Agent::staticMetaObject, "Agent",
            { "AddFolder", "RemoveFolder", "AddImport", "RemoveImport", "GetImportSubfolders", "SetImportSubfolders",
                "Delete", "PollTasks", "CountActiveManagedItems", "RunFile", "RunImport", "RunPurge", "PurgeFolder",
                "PurgeNoteItems", "PurgeMailItems", "PurgePostItems", "PurgeAppointmentItems", "PurgeTaskItems",
                "PurgeGenMessageItems", "IsGenMessageItem", "PurgeDocumentItems", "PurgeRemoteItems",
                "PurgeDistListItems", "PurgeContactItems" } },
    };
    for (const Interface& face : interfaces) {
        // All the rows share one comparison line, so the trace is what tells which class a failure
        // belongs to.
        SCOPED_TRACE(face.className);
        // A mismatch does not end the loop, so one run reports every class that differs.
        EXPECT_EQ(servedMethods(*face.metaObject, QLatin1String(face.className)), face.methods);
    }
}

} // namespace
