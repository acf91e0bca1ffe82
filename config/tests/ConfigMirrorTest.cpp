// The clients' mirrors of the shared tree, across processes on the private bus: this process
// reads through its mirror while a second client process (ConfigTestClient) changes the tree in
// every way there is, events or none; a second process that reads while it does not serve its
// event loop holds no writer up and sees the change; a read after the server has gone fails as a
// remote read does. This process stands in for the error log.
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationError.h"

#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_service = QStringLiteral("org.qv.QVConfig");

bool serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(s_service);
}

QString runClient(const QStringList& arguments)
{
    QProcess client;
    client.start(QStringLiteral(QV_CONFIG_TEST_CLIENT), arguments);
    EXPECT_TRUE(client.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

// An entry as a reader sees it: type, kind of value and value.
QString describe(const ConfigEntryRef& entry)
{
    if (!entry)
        return QStringLiteral("none");
    const QVariant value = entry.GetContent();
    return entry.ContentType() + QLatin1Char(':') + QString::fromLatin1(value.typeName()) + QLatin1Char(':')
        + value.toString();
}

// The children of an entry by name and number, as a viewer lists them.
QString childList(const ConfigEntryRef& entry)
{
    QStringList names;
    for (const ConfigEntryRef& child : entry.ConfigEntries())
        names << child.Name() + QString::number(child.Index());
    return names.join(u' ');
}

class ConfigMirrorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_log = test::serveErrorLogOnBus(); }

    void SetUp() override
    {
        ErrorLogClient::attachTo(s_log->handle());
        QDir(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"))).removeRecursively();
        ASSERT_TRUE(ErrorLogClient::ensureAttached());
        const AttachResult result = ConfigClient::attach();
        ASSERT_TRUE(result) << result.reason().toStdString();
        m_root = ConfigClient::root();
        ASSERT_NE(ConfigMirror::current(), nullptr);
    }

    void TearDown() override
    {
        m_root = ConfigEntryRef();
        ConfigClient::detach();
        EXPECT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));
        ErrorLogClient::detach();
    }

    static inline std::shared_ptr<test::RecordingErrorLog> s_log;
    ConfigEntryRef m_root;
};

TEST_F(ConfigMirrorTest, ADetachWhileTheMirrorWaitsForTheServerEndsTheMirrorAfterTheRead)
{
    // As a process winding down detaches from an event served while one of its reads waits in the
    // mirror's fetch: the read still gets its value, from the server.
    ASSERT_TRUE(m_root.Entry(QStringLiteral("Winding.Value"), true, QStringLiteral("Integer"), 7));
    ASSERT_TRUE(m_root.Entry(QStringLiteral("Winding.Attempt"), true, QStringLiteral("Integer"), 0));
    // Another connector keeps the tree in the server once this process has let go of its own.
    const ObjectHandle keeper
        = ObjectHandle::create(QString::fromLatin1(ConfigClient::serverProgram), QStringLiteral("ConfigConnector"));
    // The read waits only when the server's answer is not already there: each attempt makes a
    // change the mirror has not read, so that the read fetches, until one read has waited.
    bool detached = false;
    for (int attempt = 1; attempt <= 20 && !detached; ++attempt) {
        m_root.SetContent(attempt, QStringLiteral("Winding.Attempt"));
        QObject timers;
        QTimer::singleShot(0, &timers, [&] {
            ConfigClient::detach();
            detached = true;
        });
        EXPECT_EQ(m_root.GetContent(QStringLiteral("Winding.Value")).toInt(), 7);
    }
    EXPECT_TRUE(detached) << "no read made a call to wait in";
    EXPECT_EQ(ConfigMirror::current(), nullptr);
}

TEST_F(ConfigMirrorTest, EveryKindOfChangeInAnotherProcessIsReadAtOnce)
{
    const QString loadFile = QDir(test::testHome()).filePath(QStringLiteral("Loaded.xml"));
    {
        QFile file(loadFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<ConfigEntry Name=\"Loaded\" ContentType=\"Collection\">"
                   "<ConfigEntry Name=\"X\" ContentType=\"Integer\">3</ConfigEntry></ConfigEntry>");
    }
    const ConfigEntryRef& root = m_root;
    const auto set = [&](const QString& reference, const QVariant& value) { root.SetContent(value, reference); };
    const struct
    {
        const char* name;
        std::function<void()> setUp; // made by this process, through its own writes
        QStringList change; // made by the other process
        std::function<QString()> observe;
        QString before;
        QString after;
    } cases[] = {
        { "content, with an event", [&] { set("M1.Value", QStringLiteral("one")); }, { "set", "M1.Value", "two" },
            [&]() -> QString { return describe(root.Entry("M1.Value")); }, "String:QString:one", "String:QString:two" },
        { "content type", [&] { set("M2.Typed", QStringLiteral("12")); }, { "type", "M2.Typed", "Integer" },
            [&]() -> QString { return describe(root.Entry("M2.Typed")); }, "String:QString:12", "Integer:short:12" },
        { "text converted on store", [&] { set("M3.Number", QVariant::fromValue(qint16(5))); },
            { "set", "M3.Number", "7" }, [&]() -> QString { return describe(root.Entry("M3.Number")); },
            "Integer:short:5", "Integer:short:7" },
        { "Delete", [&] { set("M4.Gone.Child", QStringLiteral("x")); }, { "delete", "M4.Gone" },
            [&]() -> QString {
                return childList(root.Entry("M4.Gone")) + '|' + root.GetContent("M4.Gone.Child").toString();
            },
            "Child1|x", "|" },
        { "renumbering",
            [&] {
                for (const char* name : { "M5.A", "M5.B", "M5.C" })
                    set(name, QStringLiteral("v"));
            },
            { "newentry", "M5", "1" }, [&]() -> QString { return childList(root.Entry("M5")); }, "A1 B2 C3",
            "A1 New Entry2 B3 C4" },
        { "Index", [&] { set("M6.A", QStringLiteral("v")); }, { "index", "M6.A", "9" },
            [&]() -> QString { return childList(root.Entry("M6")); }, "A1", "A9" },
        { "loading from a file", [&] { set("M8.Loaded.Old", QStringLiteral("v")); }, { "load", "M8.Loaded", loadFile },
            [&]() -> QString { return childList(root.Entry("M8.Loaded")) + '|' + describe(root.Entry("M8.Loaded.X")); },
            "Old1|none", "X1|Integer:short:3" },
        { "rename, with an event", [&] { set("M9.Before", QStringLiteral("v")); }, { "rename", "M9.Before", "After" },
            [&]() -> QString { return childList(root.Entry("M9")) + '|' + describe(root.Entry("M9.after")); },
            "Before1|none", "After1|String:QString:v" },
        { "Remove, with events",
            [&] {
                set("M10.A", QStringLiteral("v"));
                set("M10.B", QStringLiteral("v"));
            },
            { "remove", "M10.A" }, [&]() -> QString { return childList(root.Entry("M10")); }, "A1 B2", "B2" },
        { "a tree loaded apart and attached", [&] { set("M11.Existing", QStringLiteral("v")); },
            { "attach", "M11",
                "<ConfigEntry Name=\"Sub\" ContentType=\"Collection\"><ConfigEntry Name=\"Leaf\" "
                "ContentType=\"String\">deep</ConfigEntry></ConfigEntry>" },
            [&]() -> QString {
                return childList(root.Entry("M11")) + '|' + root.GetContent("M11.Sub.Leaf").toString();
            },
            "Existing1|", "Existing1 Sub2|deep" },
    };
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_EQ(c.observe(), c.before) << c.name;
        const quint64 before = ConfigMirror::current()->number();
        runClient(c.change);
        EXPECT_EQ(c.observe(), c.after) << c.name;
        EXPECT_NE(ConfigMirror::current()->number(), before) << c.name;
    }
    EXPECT_GT(ConfigMirror::current()->size(), 20);
    EXPECT_TRUE(s_log->lines().isEmpty()) << s_log->lines().join(u'\n').toStdString();
}

// An entry held across a change that takes it out of the tree reads what the server holds.
TEST_F(ConfigMirrorTest, AHeldEntryTakenOutOfTheTreeReadsFromTheServer)
{
    m_root.SetContent(QStringLiteral("x"), QStringLiteral("Held.Section.Child"));
    const ConfigEntryRef child = m_root.Entry(QStringLiteral("Held.Section.Child"));
    const ConfigEntryRef section = m_root.Entry(QStringLiteral("Held.Section"));
    EXPECT_EQ(child.Reference(), QStringLiteral("Root.Held.Section.Child"));

    runClient({ QStringLiteral("delete"), QStringLiteral("Held.Section") });
    // Torn down: no parent, no content; the section stays listed under its parent.
    EXPECT_EQ(child.Reference(), QStringLiteral("Child"));
    EXPECT_TRUE(child.Parent().isNull());
    EXPECT_EQ(child.GetContent(), QVariant());
    EXPECT_TRUE(section.isSameEntry(m_root.Entry(QStringLiteral("Held.Section"))));
    EXPECT_EQ(section.Reference(), QStringLiteral("Section"));

    runClient({ QStringLiteral("remove"), QStringLiteral("Held.Section") });
    EXPECT_TRUE(m_root.Entry(QStringLiteral("Held.Section")).isNull());
    EXPECT_EQ(section.Name(), QStringLiteral("Section"));
}

// The other process waits on its input without serving its event loop: writes made meanwhile do
// not wait for it, and its next reads give the new state.
TEST_F(ConfigMirrorTest, AReaderThatServesNoEventsHoldsNoWriterUpAndReadsTheChange)
{
    m_root.SetContent(QStringLiteral("12"), QStringLiteral("Wait.Value"));
    QProcess reader;
    reader.start(QStringLiteral(QV_CONFIG_TEST_CLIENT),
        { "get", "Wait.Value", "gettype", "Wait.Value", "pause", "get", "Wait.Value", "gettype", "Wait.Value" });
    ASSERT_TRUE(reader.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += reader.readAllStandardOutput();
            return output.contains("paused") || reader.state() == QProcess::NotRunning;
        },
        60000));
    EXPECT_EQ(output, QByteArray("12\nString\npaused\n"));

    EXPECT_TRUE(m_root.SetContent(QStringLiteral("34"), QStringLiteral("Wait.Value")));
    m_root.Entry(QStringLiteral("Wait.Value")).SetContentType(QStringLiteral("Integer"));
    reader.write("go\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000));
    output += reader.readAllStandardOutput();
    EXPECT_EQ(output, QByteArray("12\nString\npaused\n34\nInteger\n"));
    EXPECT_EQ(reader.exitCode(), 0);
}

TEST_F(ConfigMirrorTest, AReadAfterTheServerHasGoneFailsAsARemoteReadDoes)
{
    m_root.SetContent(QStringLiteral("kept"), QStringLiteral("Gone.Value"));
    const ConfigEntryRef value = m_root.Entry(QStringLiteral("Gone.Value"));
    ASSERT_EQ(value.GetContent(), QVariant(QStringLiteral("kept")));
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(s_service).value();
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, 30000));

    qint32 remote = 0;
    try {
        value.handle().call(QStringLiteral("GetContent"));
        ADD_FAILURE() << "a remote read after the server has gone succeeded";
    } catch (const AutomationError& e) {
        remote = e.number();
    }
    const std::function<void()> reads[] = {
        [&] { value.GetContent(); },
        [&] { m_root.GetContent(QStringLiteral("Gone.Value")); },
        [&] { m_root.Entry(QStringLiteral("Gone")); },
        [&] { value.Name(); },
    };
    for (const auto& read : reads) {
        try {
            read();
            ADD_FAILURE() << "a mirrored read after the server has gone succeeded";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), remote);
        }
    }
}

} // namespace
