// The archive history across real processes on the private bus: QVConfig loads a configuration
// file that holds several periods and agents (and one bad period entry), QVStowlet loads the
// history from it, and a second client process walks the same collections through the root's
// History and changes a setting that this process then reads.
#include "platform/automation/RemoteObject.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/IntrospectedMembers.h"

#include <QDir>
#include <QFile>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

using namespace qv;

namespace {

// Renders one configuration element; the content goes in as raw XML. That is what lets
// collection() nest entries in it, and it means plain values passed here must not hold characters
// such as & or <.
QString entry(const QString& name, const QString& type, const QString& content)
{
    // The three-argument arg() fills every place in one pass, so a percent sign followed by a
    // digit in a name or in nested content is not taken for a place marker.
    return QStringLiteral("<ConfigEntry Name=\"%1\" ContentType=\"%2\">%3</ConfigEntry>").arg(name, type, content);
}

// The children must already be rendered by entry() or collection(), and they are joined in the
// order given. An empty list gives a collection with no content, which the second test uses for
// its periods and agents.
QString collection(const QString& name, const QStringList& children)
{
    return entry(name, QStringLiteral("Collection"), children.join(QString()));
}

// The number is a string because it becomes the entry's name, which lets a test pass "Bad" where
// the loader wants a period number. The year sets both ends of the span: 2024 runs from 01 Jan
// 2024 00:00:00 to 31 Dec 2024 23:59:59. With the folder format used here, the test expects that
// period to be named File-2024.
QString period(const QString& number, int year, const QString& fileName)
{
    const QString y = QString::number(year);
    return collection(number,
        { entry(QStringLiteral("FirstEntry"), QStringLiteral("Date"),
              QStringLiteral("01 Jan ") + y + QStringLiteral(" 00:00:00")),
            entry(QStringLiteral("LastEntry"), QStringLiteral("Date"),
                QStringLiteral("31 Dec ") + y + QStringLiteral(" 23:59:59")),
            entry(QStringLiteral("FolderFormat"), QStringLiteral("String"), QStringLiteral("File-'@yyyy'")),
            entry(QStringLiteral("FileName"), QStringLiteral("String"), fileName),
            // Not expected in the mail client's session: the load-time check asks only for the file.
            entry(QStringLiteral("Connected"), QStringLiteral("Boolean"), QStringLiteral("False")) });
}

// As with a period, the number is the entry's name and so the agent's key, while Name is an
// ordinary value under it. The two can therefore disagree, as they do for agent 2, named "2024
// Mail".
QString agent(const QString& number, const QString& name, const QString& type)
{
    return collection(number,
        { entry(QStringLiteral("Name"), QStringLiteral("String"), name),
            entry(QStringLiteral("MonitorType"), QStringLiteral("String"), type) });
}

// Builds a store's file name from the first and last second of the year and a fixed third stamp:
// 2024 gives 20240101000000-20241231235959-20250101120000.pst. The configuration, the files on
// disk and the expected client output all take the name from here, so they cannot drift apart.
QString fileOf(int year)
{
    const QString y = QString::number(year);
    return y + QStringLiteral("0101000000-") + y + QStringLiteral("1231235959-20250101120000.pst");
}

// The configuration file QVConfig loads when it starts: the engine's section with the history.
void writeConfiguration(const QString& history)
{
    // The root element is written by hand because entry() has no place for the namespace. The
    // nesting puts the history at Componants.Stowlet.History, the path the first test expects in
    // the log, so the spelling of these names has to stay as it is.
    const QString config
        = QStringLiteral("<ConfigEntry xmlns=\"urn:qv:config\" Name=\"Root\" ContentType=\"Collection\">")
        + entry(QStringLiteral("Version"), QStringLiteral("Integer"), QStringLiteral("1"))
        + collection(QStringLiteral("Componants"),
            { collection(QStringLiteral("Stowlet"),
                { entry(QStringLiteral("Configured"), QStringLiteral("Boolean"), QStringLiteral("False")),
                    entry(QStringLiteral("Run"), QStringLiteral("Boolean"), QStringLiteral("False")), history }) })
        + QStringLiteral("</ConfigEntry>");
    // XDG_DATA_HOME must be set to the test run's own data folder before this is called, because
    // the Orvane folder under it is deleted with all its content.
    const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"));
    // Clears whatever an earlier test left, so the engine starts from this one file and no saved
    // settings carry over.
    QDir(folder).removeRecursively();
    // A failed ASSERT returns from this helper but not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with no
    // configuration.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("Config.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(config.toUtf8());
    // Closing flushes the buffered text, so the whole file is on disk before another process opens
    // it.
    file.close();
}

class HistoryBusTest : public test::EngineBusFixture
{
};

TEST_F(HistoryBusTest, AClientInAnotherProcessWalksTheHistoryLoadedFromTheConfigurationFile)
{
    // The folder is removed when this object goes out of scope, so it has to outlive every call
    // that may look at the store files.
    QTemporaryDir stores;
    ASSERT_TRUE(stores.isValid());
    QFile store(QDir(stores.path()).filePath(fileOf(2024)));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // This is the one store with any bytes in it. The odd size makes it recognisable later, in the
    // client's line for period 2 and in the history's FileSize.
    store.write(QByteArray(4321, 'x'));
    store.close();
    // Opening for writing is enough to create a file of zero length, and the destructor closes it.
    // 2019 gets no file, as its entry is to be passed over for its name.
    for (int year : { 2023, 2025 }) {
        QFile empty(QDir(stores.path()).filePath(fileOf(year)));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }

    // The bad entry stands between periods 1 and 2, so the test also shows that loading goes on
    // after it. Agent 2's name begins with digits, so looking it up by name fails if the text is
    // taken for a number.
    const QString history = collection(QStringLiteral("History"),
        { entry(QStringLiteral("Name"), QStringLiteral("String"), QStringLiteral("History")),
            entry(QStringLiteral("StorePath"), QStringLiteral("String"), stores.path()),
            entry(QStringLiteral("PeriodUnits"), QStringLiteral("String"), QStringLiteral("Year")),
            entry(QStringLiteral("PeriodCount"), QStringLiteral("Integer"), QStringLiteral("1")),
            collection(QStringLiteral("Periods"),
                { period(QStringLiteral("1"), 2023, fileOf(2023)), period(QStringLiteral("Bad"), 2019, fileOf(2019)),
                    period(QStringLiteral("2"), 2024, fileOf(2024)), period(QStringLiteral("3"), 2025, fileOf(2025)) }),
            collection(QStringLiteral("Agents"),
                { agent(QStringLiteral("1"), QStringLiteral("Mail"), QStringLiteral("Mail and Post")),
                    agent(QStringLiteral("2"), QStringLiteral("2024 Mail"), QStringLiteral("Mail and Post")),
                    agent(QStringLiteral("3"), QStringLiteral("Diary"), QStringLiteral("Calendar")) }) });
    // The file has to be in place before attach(), since the configuration is read at start and
    // not looked at again by this test.
    ASSERT_NO_FATAL_FAILURE(writeConfiguration(history));

    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    const ObjectHandle root = EngineClient::stowlet().History().handle();
    ASSERT_FALSE(root.isNull());
    // A local handle would let the checks below pass without crossing the bus at all.
    ASSERT_FALSE(root.isLocal());
    EXPECT_EQ(root.typeName(), QStringLiteral("History"));
    // Four period entries were written and three count: "Bad" neither becomes a period nor leaves
    // a gap.
    EXPECT_EQ(toHandle(root.get(QStringLiteral("Periods"))).get(QStringLiteral("Count")).toInt(), 3);
    EXPECT_EQ(toHandle(root.call(QStringLiteral("Period"), { QStringLiteral("File-2025") }))
                  .get(QStringLiteral("Index"))
                  .toInt(),
        3);
    // The log line comes from another process and may arrive after the answers above. qWaitFor
    // runs the event loop so that it can be delivered, and gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return s_log->hasLineContaining(QStringLiteral("Period entry passed over, not a period number: "
                                                           "Componants.Stowlet.History.Periods.Bad"));
        },
        10000));

    // The arguments are an agent's name and an agent's number. They come back as "byname 2" for
    // "2024 Mail" and "bynumber Diary" for 3.
    const QStringList lines
        = runClient(QStringLiteral(QV_HISTORY_TEST_CLIENT), { QStringLiteral("2024 Mail"), QStringLiteral("3") })
              .split(u'\n');
    // The whole output is compared, so order, count and text must all match: three periods with
    // file name and size, three agents with type, the two lookups, and the changed setting.
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("period 1 File-2023 ") + fileOf(2023) + QStringLiteral(" 0"),
            QStringLiteral("period 2 File-2024 ") + fileOf(2024) + QStringLiteral(" 4321"),
            QStringLiteral("period 3 File-2025 ") + fileOf(2025) + QStringLiteral(" 0"),
            QStringLiteral("agent 1 Mail Mail and Post"), QStringLiteral("agent 2 2024 Mail Mail and Post"),
            QStringLiteral("agent 3 Diary Calendar"), QStringLiteral("byname 2"), QStringLiteral("bynumber Diary"),
            QStringLiteral("seconds 10800") }))
        << lines.join(u'\n').toStdString();
    // The other client's change is in the shared tree: this client reads it at once.
    EXPECT_EQ(root.get(QStringLiteral("BackupSeconds")).toInt(), 10800);
    // The stores hold 0, 4321 and 0 bytes.
    EXPECT_EQ(root.get(QStringLiteral("FileSize")).toLongLong(), 4321);
}

// The methods and properties of the object's own interface, in the order its introspection
// lists them.
IntrospectedMembers introspect(const ObjectHandle& object)
{
    // Asks the owning process directly over D-Bus rather than through the handle, so the reply is
    // what any other client would see. The object must be remote, which the caller asserts first.
    QDBusMessage ask = QDBusMessage::createMethodCall(object.remote()->owner(), object.remote()->path(),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // BlockWithGui keeps the event loop running during the wait of up to a minute, so this process
    // can still answer calls made to it meanwhile.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(ask, QDBus::BlockWithGui, 60000);
    // ASSERT cannot be used in a function that returns a value, so a failed call is recorded and
    // the code runs on. value(0) then yields an invalid variant instead of reading past an empty
    // list.
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    // Picks out the one interface, org.qv.Automation.History for the history, so that members of
    // the standard D-Bus interfaces do not mix into the lists.
    const IntrospectedMembers served = IntrospectedMembers::of(
        answer.arguments().value(0).toString(), QStringLiteral("org.qv.Automation.") + object.typeName());
    EXPECT_TRUE(served.parsed);
    return served;
}

// A client in another process binds to the history's whole interface by the interface's order:
// every member is served, methods and properties each in that order. The history's own filing
// handlers and the deletes of a copy itself answer by their own names (an item cannot travel from
// another process: the Nothing it sends is refused under the member's name), and FlushFindCaches
// answers with nothing, logging nothing.
TEST_F(HistoryBusTest, TheLiveHistoryServesItsWholeInterfaceInTheInterfacesOrder)
{
    QTemporaryDir stores;
    ASSERT_TRUE(stores.isValid());
    ASSERT_NO_FATAL_FAILURE(writeConfiguration(collection(QStringLiteral("History"),
        { entry(QStringLiteral("Name"), QStringLiteral("String"), QStringLiteral("History")),
            entry(QStringLiteral("StorePath"), QStringLiteral("String"), stores.path()),
            entry(QStringLiteral("PeriodUnits"), QStringLiteral("String"), QStringLiteral("Year")),
            entry(QStringLiteral("PeriodCount"), QStringLiteral("Integer"), QStringLiteral("1")),
            collection(QStringLiteral("Periods"), {}), collection(QStringLiteral("Agents"), {}) })));
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    const ObjectHandle history = EngineClient::stowlet().History().handle();
    ASSERT_FALSE(history.isNull());
    ASSERT_FALSE(history.isLocal());

    const IntrospectedMembers served = introspect(history);
    // The comparison is by position, so a member added, removed or moved in the interface needs
    // the same change here. Names are spelled as served, "Recurences" included.
    const QStringList methods { "FileWatermark", "ResetSearchItems", "ResetWatermark", "FlushFindCaches",
        "IsPeriodFile", "BackupDue", "Period", "Agent", "ItemsCount", "MostRecentStore", "EarliestStore", "ClearConfig",
        "SetPeriodFormat", "Delete", "File", "Import", "AttachPeriod", "CheckReferenceDate", "Drop", "PeriodStart",
        "PeriodEnd", "CreateAgent", "AgentTypeName", "DeleteAgent", "DeletePeriod", "FileGenericItem",
        "CompareGenericItem", "AddGenericItem", "ImportGenericItem", "FindGenericItem", "DeleteGenericItem",
        "CompareGenericItemUserProp", "FileMailItem", "FindMailItem", "FindGenMessageItem", "DeleteMailItem",
        "CompareMailItem", "CompareGenMessageItem", "CompareGenericItemNoProp", "AddMailItem", "ImportMailItem",
        "FileAppointmentItem", "AddAppointmentItem", "ImportAppointmentItem", "FindAppointmentItem",
        "DeleteAppointmentItem", "CompareAppointmentItem", "GetExtendedAppointmentRecurences", "FileTaskItem",
        "AddTaskItem", "ImportTaskItem", "FindTaskItem", "DeleteTaskItem", "CompareTaskItem",
        "GetExtendedTaskRecurences", "DeleteStowletID", "FileContactItem", "CompareContactItem", "AddContactItem",
        "ImportContactItem", "FindContactItem", "DeleteContactItem", "FileNoteItem", "AddNoteItem", "ImportNoteItem",
        "FindNoteItem", "DeleteNoteItem", "DeleteGenMessageItem", "CompareNoteItem", "FileDistListItem",
        "CompareDistListItem", "AddDistListItem", "ImportDistListItem", "FindDistListItem", "DeleteDistListItem" };
    const QStringList properties { "Periods", "FileSize", "LastEntry", "BackupSeconds", "BackupEveryCount",
        "NextBackup", "BackupLocationAvailable", "BackupPolicy", "BackupRecorded", "FirstEntry", "Agents",
        "PeriodFormat", "BackupPath", "BackupEveryUnits", "StorePath", "BackupUnattended", "StoreFormat", "PeriodCount",
        "PeriodUnits", "PeriodReferenceDate", "Parent", "MyRoot", "Name" };
    EXPECT_EQ(served.methods, methods);
    EXPECT_EQ(served.properties, properties);

    const QString agent = QStringLiteral("Mail");
    const QString category = QStringLiteral("S:Mail");
    // An empty handle as a variant stands for Nothing, the missing item in each call below.
    const QVariant nothing = toVariant(ObjectHandle());
    struct Case
    {
        const char* member;
        QVariantList args;
    };
    // Filing takes agent, item and category, while a delete takes just agent and item. No agent
    // named "Mail" is configured in this test, yet the error expected is the one for the missing
    // item.
    const QList<Case> cases {
        { "FileGenericItem", { agent, nothing, category } },
        { "FileMailItem", { agent, nothing, category } },
        { "FileAppointmentItem", { agent, nothing, category } },
        { "FileTaskItem", { agent, nothing, category } },
        { "FileContactItem", { agent, nothing, category } },
        { "FileNoteItem", { agent, nothing, category } },
        { "FileDistListItem", { agent, nothing, category } },
        { "DeleteAppointmentItem", { agent, nothing } },
        { "DeleteTaskItem", { agent, nothing } },
        { "DeleteContactItem", { agent, nothing } },
        { "DeleteNoteItem", { agent, nothing } },
        { "DeleteDistListItem", { agent, nothing } },
        { "DeleteGenMessageItem", { agent, nothing } },
        // Beside them, the general File, which answers a missing item the same way.
        { "File", { agent, nothing, category } },
    };
    // Each row is copied out of the const list, which gives the call a modifiable argument list of
    // its own.
    for (Case row : cases) {
        const QString member = QLatin1String(row.member);
        SCOPED_TRACE(member.toStdString());
        QVariant answer;
        // The handler's error must not reach the client as an exception: it answers False and
        // leaves the reason in the log.
        EXPECT_NO_THROW(answer = history.call(member, row.args));
        EXPECT_EQ(answer, QVariant(false));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The colon straight after the name matters: without it the row for File would be
                // satisfied by the line already logged for FileMailItem.
                return s_log->hasLineContaining(QStringLiteral("History.") + member
                    + QStringLiteral(": Object variable or With block variable not set (91)"));
            },
            10000));
    }

    // Drops the errors provoked by the loop, so that the last check sees just what is logged from
    // here on.
    s_log->takeLines();
    // A method without a result comes back as an invalid variant, which differs from an answer of
    // False or an empty string.
    EXPECT_FALSE(history.call(QStringLiteral("FlushFindCaches")).isValid());
    // Anything logged meanwhile reaches this process before a later call's answer.
    EXPECT_EQ(history.get(QStringLiteral("Name")).toString(), QStringLiteral("History"));
    EXPECT_EQ(s_log->lines(), QStringList());
}

} // namespace
