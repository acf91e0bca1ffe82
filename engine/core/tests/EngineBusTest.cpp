// The engine across real processes on the private bus: this process serves the error log and is
// the control panel's stand-in; QVStowlet and QVConfig are activated on demand; a second client
// process shares the root. The last release deletes the root, which notes "Stop".
#include "interfaces/BackupConfigFileRef.h"
#include "interfaces/BackupServerRef.h"
#include "tests/support/BusServices.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/OtherBusClient.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"

#include "interfaces/EngineTypes.h"
#include "platform/runtime/AutomationDateTime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

using namespace qv;

namespace {

QString text(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Bool ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                                    : value.toString();
}

class EngineBusTest : public test::EngineBusFixture
{
protected:
    static QString runClient(const QStringList& arguments)
    {
        return EngineBusFixture::runClient(QStringLiteral(QV_ENGINE_TEST_CLIENT), arguments);
    }
};

TEST_F(EngineBusTest, ClientsShareTheRootHearItsEventsAndAnswerItsQuestions)
{
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    StowletRef engine = EngineClient::stowlet();
    ASSERT_FALSE(engine.handle().isLocal());
    EXPECT_EQ(engine.handle().typeName(), QStringLiteral("Stowlet"));
    EXPECT_EQ(EngineClient::connector().get(QStringLiteral("Version")), QVariant(QStringLiteral("1.0.0")));

    QStringList events;
    QVariant answer; // what this client answers to Notify; invalid: no answer
    PurgeNotifyDetails asked;
    EventConnection connection(engine.handle(), [&](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Notify")) {
            PurgeNotifyDetails::fromVariant(args.value(1), asked);
            if (answer.isValid())
                args[2] = answer;
        }
        events << event + QLatin1Char('(') + text(args.value(0)) + QLatin1Char(')');
    });

    // A fresh configuration: the boot file seeded the section, nothing is raised at load.
    engine.Begin();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(engine.Logging(), QStringLiteral("Off"));
    engine.SetConfigured(true);
    engine.SetRun(true);
    EXPECT_EQ(events, QStringList({ "Configured(true)", "Run(true)" }));

    // The second process shares the root: its Stop reaches this client as an event.
    events.clear();
    EXPECT_EQ(runClient({ QStringLiteral("run"), QStringLiteral("false"), QStringLiteral("logging"),
                  QStringLiteral("Verbose") }),
        QStringLiteral("run\nVerbose"));
    EXPECT_EQ(events, QStringList { "Run(false)" });
    EXPECT_EQ(engine.Logging(), QStringLiteral("Verbose"));
    EXPECT_FALSE(engine.Run());

    // The other process asks; this one answers through the event; the engine reads the answer.
    const struct
    {
        QVariant answer;
        const char* printed;
    } answers[] = { { QVariant::fromValue(qint16(1)), "1" }, { QVariant::fromValue(qint16(0)), "0" },
        // Any answer but PRDontContinue lets the purge go ahead; no answer at all does not.
        { QVariant::fromValue(qint16(2)), "0" }, { QVariant(), "1" } };
    for (const auto& a : answers) {
        answer = a.answer;
        events.clear();
        EXPECT_EQ(runClient({ QStringLiteral("notify") }), QString::fromLatin1(a.printed));
        EXPECT_EQ(events, QStringList { "Notify(0)" });
        EXPECT_EQ(asked.ItemCount, 3);
        EXPECT_EQ(asked.AgentName, QStringLiteral("Mail"));
    }
    // Asked from this process, the answer comes back through this process's own handler.
    answer = QVariant::fromValue(qint16(1));
    EXPECT_EQ(engine.Notify(SLNotifyType::NTPurgeWarning, PurgeNotifyDetails {}.toVariant()),
        slPurgeNotifyResult::PRDontContinue);

    events.clear();
    engine.Shutdown();
    EXPECT_EQ(events, QStringList { "Activity(Shutdown)" });
    connection.disconnect();

    // The last release deletes the root, which notes its stop.
    EXPECT_TRUE(s_log->notes().contains(QStringLiteral("Start Stowlet")));
    EXPECT_FALSE(s_log->notes().contains(QStringLiteral("Stop Stowlet")));
    engine = StowletRef();
    EngineClient::detach();
    EXPECT_TRUE(QTest::qWaitFor([] { return s_log->notes().contains(QStringLiteral("Stop Stowlet")); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !qv::test::busServiceRunning(QStringLiteral("org.qv.QVStowlet")); }, 30000));
    const QStringList lines = s_log->lines();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Stowlet Stowlet.StateMonitor: Current State: Stopped Event: ExternalShutdownRequested (0)")))
        << lines.join(u'\n').toStdString();
}

// Two programs that start together (the panel and another) each create a connector at the same
// moment; the first one's start-up waits on the configuration store meanwhile. Both get the one
// root, which starts once. A client that creates the class Stowlet itself gets that root too.
TEST_F(EngineBusTest, ClientsStartingTogetherGetTheOneRoot)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int startsBefore = int(s_log->notes().count(QStringLiteral("Start Stowlet")));
        QProcess first;
        QProcess second;
        for (QProcess* client : { &first, &second })
            client->start(QStringLiteral(QV_ENGINE_TEST_CLIENT), { QStringLiteral("root"), QStringLiteral("wait") });
        QByteArray firstOutput;
        QByteArray secondOutput;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            firstOutput += first.readAllStandardOutput();
            secondOutput += second.readAllStandardOutput();
            return firstOutput.contains("ready") && secondOutput.contains("ready");
        }, 60000)) << firstOutput.toStdString() << secondOutput.toStdString();
        const QByteArray firstRoot = firstOutput.split('\n').value(0);
        EXPECT_TRUE(firstRoot.startsWith("root /org/qv/Automation/")) << firstRoot.toStdString();
        EXPECT_EQ(secondOutput.split('\n').value(0), firstRoot);
        EXPECT_EQ(s_log->notes().count(QStringLiteral("Start Stowlet")), startsBefore + 1);

        ObjectHandle direct = ObjectHandle::create(QStringLiteral("QVStowlet"), QStringLiteral("Stowlet"));
        ASSERT_TRUE(direct.remote());
        EXPECT_EQ("root " + direct.remote()->path().toUtf8(), firstRoot);
        direct = ObjectHandle();

        for (QProcess* client : { &first, &second }) {
            client->kill();
            client->waitForFinished();
        }
        test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig" }, 30000);
    }
}

TEST_F(EngineBusTest, MonitorEventsReachAClientAtEachLoggingLevel)
{
    ASSERT_TRUE(EngineClient::attach());
    const StowletRef engine = EngineClient::stowlet();
    const MonitorRef monitor = engine.Monitor();
    ASSERT_FALSE(monitor.isNull());
    QStringList seen;
    EventConnection connection(monitor.handle(), [&](const QString& event, QVariantList& args) {
        seen << event.left(1) + QString::number(args.value(0).toInt());
    });
    // Any automation object can be the current item; this one lives in this process.
    const auto item = EventSink::make([](const QString&, QVariantList&) {});
    const struct
    {
        const char* level;
        QStringList expected;
    } levels[] = {
        { "Off", { "P4", "P6", "P5" } }, // only folder-like events: here the file start and complete events
        { "On", { "P3", "P19", "P20", "P12" } },
        { "Verbose", { "P3", "P19", "P6", "P7", "P20", "P12" } },
    };
    for (const auto& l : levels) {
        engine.SetLogging(QString::fromLatin1(l.level));
        EXPECT_EQ(monitor.Logging(), QString::fromLatin1(l.level));
        seen.clear();
        const ObjectHandle& m = monitor.handle();
        if (QLatin1String(l.level) == QLatin1String("Off")) {
            // Off: the pass events drop out, the file and error events stay.
            m.let(QStringLiteral("Filing"), true);
            m.let(QStringLiteral("CurrentFile"), QStringLiteral("a.pst"));
            m.let(QStringLiteral("CurrentError"), QStringLiteral("failed"));
            m.let(QStringLiteral("CurrentFile"), QString());
            m.let(QStringLiteral("Filing"), false);
            // Streamed: they reach this process in order, perhaps after the calls returned.
            EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 10000));
            EXPECT_EQ(seen, QStringList({ "P19", "P21", "P20" })) << l.level;
            continue;
        }
        m.let(QStringLiteral("Filing"), true);
        m.let(QStringLiteral("CurrentFile"), QStringLiteral("a.pst"));
        m.let(QStringLiteral("CurrentItem"), QVariant::fromValue(item->handle()));
        m.let(QStringLiteral("CurrentItem"), QVariant());
        m.let(QStringLiteral("CurrentFile"), QString());
        m.let(QStringLiteral("Filing"), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= l.expected.size(); }, 10000));
        EXPECT_EQ(seen, l.expected) << l.level;
    }
    // Status events reach a client at every level.
    engine.SetLogging(QStringLiteral("Off"));
    seen.clear();
    monitor.handle().call(QStringLiteral("Abort"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen, QStringList { "S4" });
    // Counters cross as records.
    monitor.handle().call(QStringLiteral("ProgressCounterSet"), { QStringLiteral("NewItems"), 4 });
    const QList<Counter> counters = monitor.ProgressCounters();
    ASSERT_EQ(counters.size(), 1);
    EXPECT_EQ(counters.first().Name, QStringLiteral("NewItems"));
    EXPECT_EQ(counters.first().Value, 4);
}

} // namespace

namespace {

// A client in another process creates a BackupServer in the engine, listens to its Status and
// answers through the event's by-reference cancel flag, as the control panel's backup manager does.
TEST_F(EngineBusTest, ABackupServerInTheEngineCopiesAndHonoursTheClientsCancel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("20240101000000-20241231235959-20240101000000.pst"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300000, 'x'));
    file.close();
    const QString destination = folder.filePath(QStringLiteral("backup"));
    QDir().mkpath(destination);

    ObjectHandle server = ObjectHandle::create(QStringLiteral("QVStowlet"), QStringLiteral("BackupServer"));
    ASSERT_FALSE(server.isLocal());
    QList<qint32> events;
    bool cancelAtFileStart = false;
    EventConnection listening(server, [&](const QString& event, QVariantList& args) {
        if (event != QLatin1String("Status"))
            return;
        events.append(args.value(0).toInt());
        if (cancelAtFileStart && args.value(0).toInt() == qint32(SBBackupEvent::BEFileStart))
            args[2] = true;
    });
    const auto ran = [&] { return events.contains(qint32(SBBackupEvent::BEComplete)) || events.contains(qint32(SBBackupEvent::BECancel)); };

    EXPECT_EQ(server.call(QStringLiteral("Add"), { source, destination }).toInt(), qint32(SBBackupError::BENone));
    server.call(QStringLiteral("Run"));
    ASSERT_TRUE(QTest::qWaitFor(ran, 30000));
    EXPECT_TRUE(server.get(QStringLiteral("RunSucceeded")).toBool());
    EXPECT_EQ(QFileInfo(QDir(destination).filePath(QFileInfo(source).fileName())).size(), 300000);

    events.clear();
    cancelAtFileStart = true;
    server.call(QStringLiteral("Add"), { source, destination });
    server.call(QStringLiteral("Run"));
    ASSERT_TRUE(QTest::qWaitFor(ran, 30000));
    EXPECT_TRUE(events.contains(qint32(SBBackupEvent::BECancel)));
    EXPECT_FALSE(server.get(QStringLiteral("RunSucceeded")).toBool()) << "a cancelled run is not a done backup";
}

} // namespace

namespace {

// The control panel's wrappers of the engine's backup classes, each made in the engine process.
TEST_F(EngineBusTest, BackupWrappersDriveTheEnginesBackupClasses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("store.pst"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(70000, 'x'));
    file.close();
    const QString destination = folder.filePath(QStringLiteral("backup"));

    const BackupServerRef server = BackupServerRef::create();
    ASSERT_TRUE(server);
    ASSERT_FALSE(server.handle().isLocal());
    EXPECT_EQ(server.ValidateDestination(destination), SBBackupError::BECantAccessBackupFolder);
    EXPECT_EQ(server.ValidateSource(folder.filePath(QStringLiteral("missing.pst"))), SBBackupError::BENoSourceFile);
    ASSERT_TRUE(QDir().mkpath(destination));
    EXPECT_EQ(server.ValidateDestination(destination), SBBackupError::BENone);
    EXPECT_EQ(server.ValidateSource(source), SBBackupError::BENone);
    EXPECT_FALSE(server.WorkToDo());
    EXPECT_FALSE(server.RunSucceeded());
    QList<qint32> events;
    EventConnection listening(server.handle(), [&](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Status"))
            events.append(args.value(0).toInt());
    });
    EXPECT_EQ(server.Add(source, destination), SBBackupError::BENone);
    EXPECT_TRUE(server.WorkToDo());
    server.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(qint32(SBBackupEvent::BEComplete)); }, 30000));
    EXPECT_TRUE(server.RunSucceeded());
    EXPECT_FALSE(server.WorkToDo());
    EXPECT_EQ(QFileInfo(QDir(destination).filePath(QStringLiteral("store.pst"))).size(), 70000);

    // The configuration backups need the engine's own connection to the configuration store.
    ASSERT_TRUE(EngineClient::attach());
    const BackupConfigFileRef backup = BackupConfigFileRef::create();
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup.FileDateFormat(), QStringLiteral("yyyyMMdd-hhmmss-"));
    const QString configName = backup.ConfigName();
    ASSERT_FALSE(configName.isEmpty());
    EXPECT_EQ(backup.BackupConfigFileNameLength(), qint16(16 + configName.size()));
    const QString config = folder.filePath(configName);
    ASSERT_TRUE(QFile::copy(source, config));
    EXPECT_FALSE(backup.SetFile(source));
    EXPECT_TRUE(backup.FileName().isEmpty());

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(backup.Backup(config, destination));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QString copy = QDir(destination).filePath(backup.FileName());
    EXPECT_TRUE(backup.FileName().endsWith(QLatin1Char('-') + configName));
    EXPECT_TRUE(QFileInfo::exists(copy));
    const QDateTime made = AutomationDateTime::toDateTime(backup.FileDate());
    EXPECT_TRUE(before <= made && made <= after) << made.toString().toStdString();
    EXPECT_FALSE(backup.DisplayDate().isEmpty());

    // Another object binds to the copy by its name and deletes it.
    const BackupConfigFileRef found = BackupConfigFileRef::create();
    ASSERT_TRUE(found.SetFile(copy));
    EXPECT_EQ(found.FileDate(), backup.FileDate());
    found.Delete();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(found.FileName().isEmpty());
}

// A second client that carries out its commands and then stays ("wait") until it is killed.
class StayingClient : public test::ClientProcess
{
public:
    explicit StayingClient(const QStringList& commands)
        : ClientProcess(QStringLiteral(QV_ENGINE_TEST_CLIENT), commands + QStringList { QStringLiteral("wait") }, 30000)
    {
    }
};

TEST_F(EngineBusTest, AStoppedListenerHoldsNeitherARunNorAQuestionPastAStop)
{
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    StowletRef engine = EngineClient::stowlet();
    engine.Begin();
    engine.SetConfigured(true);

    // A client listening to the root and its monitor is stopped. Run and the monitor's events only
    // inform: the engine waits for it no longer than the bounded wait, then moves on. Should the
    // wait be unbounded, the listener is woken much later, which the flag shows.
    {
        StayingClient listener({ QStringLiteral("listen") });
        ASSERT_TRUE(listener.isReady());
        listener.signal(SIGSTOP);
        QObject timers;
        bool woken = false;
        QTimer::singleShot(AutomationObject::informationalEventWait * 2 + 20000, &timers, [&] {
            woken = true;
            listener.signal(SIGCONT);
        });
        // Once it has let one event go unanswered, the engine waits for none of its listeners until it answers:
        // the root's Run and the monitor's events together wait one bounded wait, not one each.
        bool waitedAgain = false;
        QTimer::singleShot(AutomationObject::informationalEventWait * 3 / 2, &timers, [&] { waitedAgain = true; });
        engine.SetRun(true);
        EXPECT_FALSE(woken) << "starting the engine waited for the stopped listener";
        EXPECT_FALSE(waitedAgain) << "the engine waited for the stopped listener once per listener";
        engine.SetRun(false);
        EXPECT_FALSE(woken) << "stopping the engine waited for the stopped listener";
        EXPECT_FALSE(engine.Run());
    }

    // Notify waits for a person without limit; a stop from another client withdraws the question,
    // which then counts as unanswered (1). Woken, the stopped listener would answer "continue" (0).
    QObject timers;
    bool stopAsked = false;
    EventConnection panel(engine.handle(), [&](const QString& event, QVariantList&) {
        if (event == QLatin1String("Notify") && !stopAsked) {
            stopAsked = true;
            QTimer::singleShot(300, &timers, [&] { engine.SetRun(false); });
        }
    });
    StayingClient person({ QStringLiteral("listen") });
    ASSERT_TRUE(person.isReady());
    person.signal(SIGSTOP);
    bool woken = false;
    QTimer::singleShot(20000, &timers, [&] {
        woken = true;
        person.signal(SIGCONT);
    });
    EXPECT_EQ(runClient({ QStringLiteral("notify") }), QStringLiteral("1"));
    EXPECT_TRUE(stopAsked);
    EXPECT_FALSE(woken) << "the question outlived the stop";
    panel.disconnect();
}

// The engine as two other clients find it while a listener of its events has stopped, so that the
// engine waits for it (a bounded wait) each time it tells its clients that it runs or stops: the
// trace line of the state machine's row tells that a client's change is under way.
class EngineTwoClientsBusTest : public EngineBusTest
{
protected:
    void SetUp() override
    {
        EngineBusTest::SetUp();
        const AttachResult attached = EngineClient::attach();
        ASSERT_TRUE(attached) << attached.reason().toStdString();
        m_engine = EngineClient::stowlet();
        // Configured and stopped, whatever an earlier test left stored.
        m_engine.Begin();
        m_engine.SetConfigured(true);
        m_engine.SetRun(false);
        m_listener = std::make_unique<StayingClient>(QStringList { QStringLiteral("listen") });
        ASSERT_TRUE(m_listener->isReady());
    }
    void TearDown() override
    {
        m_listener.reset();
        m_engine = {};
        EngineBusTest::TearDown();
    }

    // The stopped listener, then the first client's change, under way once its row is traced.
    ::testing::AssertionResult firstChangeUnderWay(const QString& property, bool value, const char* row)
    {
        m_listener->signal(SIGSTOP);
        s_log->takeLines();
        m_firstCall = m_first.letEngine(property, value);
        const QString trace = QStringLiteral("Current State: ") + QString::fromLatin1(row);
        if (!QTest::qWaitFor([&] { return s_log->hasLineContaining(trace); }, 30000))
            return ::testing::AssertionFailure() << "the engine never began " << row;
        return ::testing::AssertionSuccess();
    }

    StowletRef m_engine;
    std::unique_ptr<StayingClient> m_listener;
    test::OtherBusClient m_first;
    test::OtherBusClient m_second;
    QDBusPendingCall m_firstCall { QDBusPendingCall::fromError(QDBusError()) };
};

// One client's Stop is under way when another's Start comes: the Start is answered once it is done,
// and it reads back as done; the engine ends running, as the last client asked.
TEST_F(EngineTwoClientsBusTest, ARunAnsweredWhileAnotherIsUnderWayReadsBackAsDone)
{
    m_engine.SetRun(true);
    ASSERT_TRUE(firstChangeUnderWay(QStringLiteral("Run"), false, "Running Event: Stop"));
    const QDBusPendingCall start = m_second.letEngine(QStringLiteral("Run"), true);
    ASSERT_TRUE(test::OtherBusClient::answered(start, 60000));
    EXPECT_EQ(m_second.engine(QStringLiteral("Run")), QVariant(true)) << "the Start was answered before it was done";
    EXPECT_TRUE(test::OtherBusClient::answered(m_firstCall, 60000));
    EXPECT_TRUE(m_engine.Run());
    EXPECT_TRUE(m_engine.Monitor().Running());
}

// One client's Start is under way when another clears the configuration: the clear follows the Start
// whole. The engine ends stopped and unconfigured, its monitor no longer running, and its clients
// hear Run(false) once.
TEST_F(EngineTwoClientsBusTest, AClearDuringAClientsRunLeavesNothingRunning)
{
    QStringList events;
    EventConnection panel(m_engine.handle(), [&](const QString& event, QVariantList& args) {
        events << event + QLatin1Char('(') + text(args.value(0)) + QLatin1Char(')');
    });
    ASSERT_TRUE(firstChangeUnderWay(QStringLiteral("Run"), true, "Stopped Event: Run"));
    const QDBusPendingCall clear = m_second.letEngine(QStringLiteral("Configured"), false);
    EXPECT_TRUE(test::OtherBusClient::answered(clear, 60000));
    EXPECT_TRUE(test::OtherBusClient::answered(m_firstCall, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("Configured(false)")); }, 30000));
    // A moment more for what might still follow.
    QTest::qWait(500);
    EXPECT_FALSE(m_engine.Run());
    EXPECT_FALSE(m_engine.Configured());
    EXPECT_FALSE(m_engine.Monitor().Running()) << "the monitor still runs";
    EXPECT_EQ(events, QStringList({ "Run(true)", "Run(false)", "Configured(false)" }));
    panel.disconnect();
}

// Changes come while one is under way, the engine waiting on the stopped listener as it tells of
// each: a clear, then a configuration and a Start, each half a second after the one before. They are
// carried out in the order they came, each answered once done; the engine ends as the newest asked,
// configured and running.
TEST_F(EngineTwoClientsBusTest, ChangesThatComeWhileOneIsUnderWayAreCarriedOutInTheirOrder)
{
    ASSERT_TRUE(firstChangeUnderWay(QStringLiteral("Configured"), false, "Stopped Event: ClearConfig"));
    QTest::qWait(500);
    const QDBusPendingCall configure = m_second.letEngine(QStringLiteral("Configured"), true);
    QTest::qWait(500);
    test::OtherBusClient third;
    const QDBusPendingCall start = third.letEngine(QStringLiteral("Run"), true);
    EXPECT_TRUE(test::OtherBusClient::answered(m_firstCall, 60000));
    EXPECT_TRUE(test::OtherBusClient::answered(configure, 60000));
    EXPECT_TRUE(test::OtherBusClient::answered(start, 60000));
    EXPECT_TRUE(m_engine.Configured());
    EXPECT_TRUE(m_engine.Run()) << "the newest change was answered and never carried out";
    EXPECT_TRUE(m_engine.Monitor().Running());
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("Unknown event"))) << s_log->lines().join(u'\n').toStdString();
}

// A purge question waits for its person, the listener, who has stopped. Meanwhile a client's Start
// comes, whose write of its flag the configuration store holds for a second, and then another
// client's Shutdown, Stop or clear, which waits for the Start. Once the Start is done, it is carried
// out, withdraws the question (which counts as unanswered, and the person is not waited for) and is
// answered well within the call bound.
TEST_F(EngineTwoClientsBusTest, AStopDeferredBehindAChangeInsideAQuestionWithdrawsItAtOnce)
{
    const struct
    {
        const char* name;
        std::function<QDBusPendingCall(test::OtherBusClient&)> ask;
    } cases[] = {
        { "Shutdown", [](test::OtherBusClient& client) { return client.callEngine(QStringLiteral("Shutdown")); } },
        { "Stop", [](test::OtherBusClient& client) { return client.letEngine(QStringLiteral("Run"), false); } },
        { "clear", [](test::OtherBusClient& client) { return client.letEngine(QStringLiteral("Configured"), false); } },
    };
    const uint store = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.qv.QVConfig"));
    ASSERT_NE(store, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.Begin();
        m_engine.SetConfigured(true);
        m_engine.SetRun(false);
        m_listener->signal(SIGSTOP);
        QObject timers;
        bool personWoken = false;
        QTimer::singleShot(20000, &timers, [&] {
            personWoken = true;
            m_listener->signal(SIGCONT);
        });
        // The question, asked by a client as a purge run asks it, waits for the person.
        QProcess question;
        question.start(QStringLiteral(QV_ENGINE_TEST_CLIENT), { QStringLiteral("notify") });
        ASSERT_TRUE(question.waitForStarted());
        QTest::qWait(1000);
        ::kill(pid_t(store), SIGSTOP);
        QTimer::singleShot(1000, &timers, [&] { ::kill(pid_t(store), SIGCONT); });
        const QDBusPendingCall start = m_first.letEngine(QStringLiteral("Run"), true);
        QTest::qWait(300);
        QElapsedTimer stopAsked;
        stopAsked.start();
        const QDBusPendingCall stop = c.ask(m_second);
        EXPECT_TRUE(test::OtherBusClient::answered(stop, 60000));
        EXPECT_LT(stopAsked.elapsed(), 10000) << "the change waited for the person";
        ::kill(pid_t(store), SIGCONT);
        EXPECT_TRUE(QTest::qWaitFor([&] { return question.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(QString::fromUtf8(question.readAllStandardOutput()).trimmed(), QStringLiteral("1"));
        EXPECT_FALSE(personWoken) << "the question outlived the change";
        EXPECT_TRUE(test::OtherBusClient::answered(start, 60000));
        m_listener->signal(SIGCONT);
    }
}

// A purge question already put to a listener that then stops ends once the engine drops that
// listener for falling behind its events: it counts as unanswered, and the items are kept.
TEST_F(EngineBusTest, AQuestionPutToAListenerThatStopsEndsWhenTheListenerIsDropped)
{
    test::setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QStringLiteral("3") } });
    const auto resetEnvironment = qScopeGuard(
        [] { test::setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } }); });
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    StowletRef engine = EngineClient::stowlet();
    engine.Begin();
    engine.SetConfigured(true);

    // This client hears the question first; the person, who stops, next. While the question waits
    // for the person, the engine informs its listeners of a change, which the person leaves
    // unanswered: once that is past the backlog's age, the person is dropped.
    QObject timers;
    bool changed = false;
    EventConnection panel(engine.handle(), [&](const QString& event, QVariantList&) {
        if (event == QLatin1String("Notify") && !changed) {
            changed = true;
            QTimer::singleShot(300, &timers, [&] { engine.SetConfigured(false); });
        }
    });
    StayingClient person({ QStringLiteral("listen") });
    ASSERT_TRUE(person.isReady());
    person.signal(SIGSTOP);
    // Should the question wait for the person instead, the person wakes much later and answers
    // "continue" (0).
    bool woken = false;
    QTimer::singleShot(25000, &timers, [&] {
        woken = true;
        person.signal(SIGCONT);
    });
    EXPECT_EQ(runClient({ QStringLiteral("notify") }), QStringLiteral("1"));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(woken) << "the question waited for the dropped listener";
    panel.disconnect();
}

TEST_F(EngineBusTest, FreezeEndsWhenTheClientThatSetItLeavesTheBus)
{
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    StowletRef engine = EngineClient::stowlet();
    StayingClient freezer({ QStringLiteral("freeze"), QStringLiteral("true") });
    ASSERT_TRUE(freezer.isReady());
    EXPECT_TRUE(engine.Freeze());
    freezer.kill(); // a crash, as the bus sees it
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.Freeze(); }, 15000)) << "the engine stayed frozen";

    // Set from this client, it holds while this client is on the bus.
    engine.SetFreeze(true);
    runClient({ QStringLiteral("run"), QStringLiteral("false") });
    EXPECT_TRUE(engine.Freeze());
    engine.SetFreeze(false);
}

TEST_F(EngineBusTest, TheServersEndCleanlyWhenTheirBusGoesAway)
{
    // A bus of the test's own, on which a client makes the engine, the configuration store and the
    // error log run. The bus goes; each server ends, and run-bus-test fails the test should one
    // of them end abnormally.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                    QStringLiteral("--config-file=" QV_SESSION_CONF) });
    QByteArray address;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        address += daemon.readAllStandardOutput();
        return address.contains('\n');
    }, 10000));
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address.trimmed()));
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(QV_ENGINE_TEST_CLIENT), { QStringLiteral("run"), QStringLiteral("true"),
                                                          QStringLiteral("wait") });
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += client.readAllStandardOutput();
        return output.contains("ready") || client.state() == QProcess::NotRunning;
    }, 30000)) << output.toStdString();
    ASSERT_TRUE(output.contains("ready")) << output.toStdString();

    QList<uint> servers;
    {
        QDBusConnection other = QDBusConnection::connectToBus(QString::fromLatin1(address.trimmed()), QStringLiteral("own"));
        for (const char* name : { "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" }) {
            const uint pid = other.interface()->servicePid(QString::fromLatin1(name)).value();
            EXPECT_GT(pid, 0u) << name;
            servers << pid;
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("own"));
    daemon.kill();
    daemon.waitForFinished();
    for (uint pid : std::as_const(servers)) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000))
            << "a server outlived its bus: " << pid;
    }
    client.kill();
    client.waitForFinished();
}

} // namespace
