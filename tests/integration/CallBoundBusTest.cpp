// Every call between the programs ends by its bound. Each real server (the error log, the
// configuration store, the engine) is stopped with SIGSTOP while a client calls it: the client goes
// on by the call's failure path once the bound has passed, and everything works again, with nothing
// saved lost, once the server runs on (SIGCONT). The bound is shortened for every process of the
// private bus through QV_CALL_BOUND_MS (see CMakeLists.txt).
#include "errorlog/tests/LogFileReader.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/KeptConfigChanges.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;

namespace {

constexpr int waitMsecs = 90000;

uint pidOf(const QString& service)
{
    return QDBusConnection::sessionBus().interface()->servicePid(service).value();
}

// A server stopped for the scope, or until resumed.
class StoppedServer
{
public:
    explicit StoppedServer(const char* program)
        : m_pid(pidOf(AutomationBus::serviceName(QString::fromLatin1(program))))
    {
        if (m_pid != 0)
            ::kill(pid_t(m_pid), SIGSTOP);
    }
    ~StoppedServer() { resume(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    bool isStopped() const { return m_pid != 0; }
    void resume()
    {
        if (m_pid != 0)
            ::kill(pid_t(m_pid), SIGCONT);
        m_pid = 0;
    }

private:
    uint m_pid;
};

// Runs a client program to its end while this process serves its bus; what it printed, trimmed,
// or "hung" when it had not ended after waitMsecs.
QString runClient(const char* program, const QStringList& arguments)
{
    QProcess client;
    client.start(QString::fromLatin1(program), arguments);
    EXPECT_TRUE(client.waitForStarted());
    if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, waitMsecs)) {
        client.kill();
        client.waitForFinished();
        return QStringLiteral("hung");
    }
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << client.readAllStandardError().toStdString();
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

// A client program driven step by step while this process serves its bus: at each "pause" of its
// commands it prints "paused" and waits for a line on its input.
class PausingClient
{
public:
    PausingClient(const char* program, const QStringList& arguments)
    {
        m_process.start(QString::fromLatin1(program), arguments);
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~PausingClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until the client has paused the given number of times in all.
    bool paused(int times)
    {
        return QTest::qWaitFor(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.count("paused\n") >= times || m_process.state() == QProcess::NotRunning;
            },
            waitMsecs)
            && m_output.count("paused\n") >= times;
    }
    void goOn() { m_process.write("\n"); }
    // Waits for the client's end: the lines it printed, and what it wrote to its standard error.
    std::pair<QStringList, QString> finish()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, waitMsecs));
        m_output += m_process.readAllStandardOutput();
        return { QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QString::fromUtf8(m_process.readAllStandardError()) };
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Lets the client go on from its first pause to its second with the configuration store stopped,
// and then to its end, the store running: what finish() gives.
std::pair<QStringList, QString> finishWithStoreStopped(PausingClient& client)
{
    EXPECT_TRUE(client.paused(1));
    {
        StoppedServer configuration("QVConfig");
        EXPECT_TRUE(configuration.isStopped());
        client.goOn();
        EXPECT_TRUE(client.paused(2));
    }
    client.goOn();
    return client.finish();
}

const QString callFailed = QStringLiteral("set failed: %1").arg(qint32(AutomationError::CallFailed));

bool logHoldsInOrder(const QStringList& texts)
{
    const QByteArray log = test::readFile(test::logFilePath());
    qsizetype at = 0;
    for (const QString& text : texts) {
        at = log.indexOf(text.toUtf8(), at);
        if (at < 0)
            return false;
    }
    return true;
}

class CallBoundBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CallBound::callMs(), 4000) << "the test runs with its bound shortened";
        ASSERT_TRUE(ErrorLogClient::attach());
        ASSERT_TRUE(ConfigClient::attach());
        ASSERT_TRUE(EngineClient::attach());
    }
    void TearDown() override
    {
        EngineClient::detach();
        ConfigClient::detach();
        ErrorLogClient::detach();
        // The next test starts the servers afresh.
        test::expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" }, waitMsecs);
    }

    // Whether this process hears the engine answer again after it let a call run out its bound.
    static bool engineAnswersAgain()
    {
        const QString engine = EngineClient::stowlet().handle().remote()->owner();
        return QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(engine); }, waitMsecs);
    }
};

TEST_F(CallBoundBusTest, AProgramGoesOnPastAStoppedErrorLogWhoseLinesArriveOnceItRuns)
{
    StoppedServer errorLog("QVErrorLog");
    ASSERT_TRUE(errorLog.isStopped());
    // Another program attaches and changes the configuration: it logs its start, and so does the
    // connection it makes.
    EXPECT_EQ(
        runClient(QV_CONFIG_TEST_CLIENT,
            { QStringLiteral("set"), QStringLiteral("Bound.Value"), QStringLiteral("while the log was stopped") }),
        QStringLiteral("set"));
    // This program: the first line waits one bound, the next ones none.
    for (int line = 1; line <= 3; ++line)
        ErrorLogClient::log(QStringLiteral("BoundTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
            QStringLiteral("while stopped %1").arg(line));
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Bound.Value")).toString(),
        QStringLiteral("while the log was stopped"));

    errorLog.resume();
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return logHoldsInOrder({ QStringLiteral("while stopped 1"), QStringLiteral("while stopped 2"),
                QStringLiteral("while stopped 3") });
        },
        waitMsecs))
        << "lines logged while the error log was stopped are not in its file, in order";
    ErrorLogClient::log(QStringLiteral("BoundTest"), QStringLiteral("Module"), QStringLiteral("Routine"),
        QStringLiteral("after the resume"));
    EXPECT_TRUE(logHoldsInOrder({ QStringLiteral("while stopped 3"), QStringLiteral("after the resume") }));
    EXPECT_EQ(runClient(QV_CONFIG_TEST_CLIENT, { QStringLiteral("get"), QStringLiteral("Bound.Value") }),
        QStringLiteral("while the log was stopped"));
}

TEST_F(CallBoundBusTest, AnEngineClientGoesOnPastAStoppedConfigurationStore)
{
    const StowletRef engine = EngineClient::stowlet();
    {
        StoppedServer configuration("QVConfig");
        ASSERT_TRUE(configuration.isStopped());
        // The engine writes the setting into the stopped store: the client's call (or the engine's
        // within it) runs out its bound and the client goes on.
        const QString output
            = runClient(QV_ENGINE_TEST_CLIENT, { QStringLiteral("logging"), QStringLiteral("Verbose") });
        EXPECT_NE(output, QStringLiteral("hung"));
    }
    // The store runs again: the setting is written and read back.
    EXPECT_EQ(
        runClient(QV_ENGINE_TEST_CLIENT, { QStringLiteral("logging"), QStringLiteral("On") }), QStringLiteral("On"));
    EXPECT_EQ(engine.Logging(), QStringLiteral("On"));
    EXPECT_EQ(
        ConfigClient::root().GetContent(QStringLiteral("Componants.Stowlet.Logging")).toString(), QStringLiteral("On"));
}

TEST_F(CallBoundBusTest, ACallToAStoppedEngineFailsByItsBoundAndLaterCallsAskFirst)
{
    const StowletRef engine = EngineClient::stowlet();
    engine.Begin();
    engine.SetConfigured(true);
    engine.SetRun(true);
    {
        StoppedServer stowlet("QVStowlet");
        ASSERT_TRUE(stowlet.isStopped());
        // Another client that comes now does not get the engine, and ends.
        EXPECT_NE(runClient(QV_ENGINE_TEST_CLIENT, { QStringLiteral("run"), QStringLiteral("false") }),
            QStringLiteral("hung"));

        // This client stops archiving: the call fails as a call to an engine that has gone, once
        // the bound has passed. The next calls ask the engine first and fail without waiting a
        // bound each.
        QElapsedTimer took;
        took.start();
        try {
            engine.SetRun(false);
            ADD_FAILURE() << "a stopped engine answered";
        } catch (const AutomationError& failure) {
            EXPECT_EQ(failure.number(), AutomationError::CallFailed);
        }
        EXPECT_GE(took.elapsed(), CallBound::callMs() - 100);
        took.restart();
        for (int call = 0; call < 5; ++call)
            EXPECT_THROW(engine.Logging(), AutomationError);
        EXPECT_LT(took.elapsed(), CallBound::callMs()) << "each call to the silent engine waited";
    }
    // Running again, it has carried out the stop it was asked for, and serves every client.
    ASSERT_TRUE(engineAnswersAgain());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.Run(); }, waitMsecs)) << "the stop asked for was lost";
    EXPECT_EQ(
        runClient(QV_ENGINE_TEST_CLIENT, { QStringLiteral("run"), QStringLiteral("true") }), QStringLiteral("run"));
    EXPECT_TRUE(engine.Run());
}

TEST_F(CallBoundBusTest, ChangesAskedOfAStoppedStoreAreMadeInOrderOnceItRunsOrFailForTheirAsker)
{
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("before"), QStringLiteral("Silent.A")));
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("before"), QStringLiteral("Silent.B")));
    PausingClient client(QV_CONFIG_TEST_CLIENT,
        { QStringLiteral("get"), QStringLiteral("Silent.A"), QStringLiteral("pause"), QStringLiteral("set"),
            QStringLiteral("Silent.A"), QStringLiteral("v1"), QStringLiteral("set"), QStringLiteral("Silent.A"),
            QStringLiteral("v2"), QStringLiteral("set"), QStringLiteral("Silent.A"), QStringLiteral("v3"),
            QStringLiteral("set"), QStringLiteral("Silent.A"), QStringLiteral("v4"), QStringLiteral("set"),
            QStringLiteral("Silent.B"), QStringLiteral("b1"), QStringLiteral("set"), QStringLiteral("Silent.C"),
            QStringLiteral("c1"), QStringLiteral("get"), QStringLiteral("Silent.A"), QStringLiteral("get"),
            QStringLiteral("Silent.B"), QStringLiteral("pause") });
    const auto [lines, errors] = finishWithStoreStopped(client);
    // The first change runs out its bound; the next ones are kept and read as made; a new entry
    // cannot be kept and fails.
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("before"), QStringLiteral("paused"), callFailed, QStringLiteral("set"),
            QStringLiteral("set"), QStringLiteral("set"), QStringLiteral("set"), callFailed, QStringLiteral("v4"),
            QStringLiteral("b1"), QStringLiteral("paused") }))
        << errors.toStdString();
    // The client sent what it kept before it ended, after the change that ran out its bound.
    const ConfigEntryRef root = ConfigClient::root();
    EXPECT_EQ(root.GetContent(QStringLiteral("Silent.A")).toString(), QStringLiteral("v4"));
    EXPECT_EQ(root.GetContent(QStringLiteral("Silent.B")).toString(), QStringLiteral("b1"));
    EXPECT_FALSE(root.Entry(QStringLiteral("Silent.C")));
}

// A kept change is sent once the store answers again; should the store stop again before it has
// the change, the send runs out its bound. The change still reads as made, here and not elsewhere
// until the store has carried it out, and then everywhere.
TEST_F(CallBoundBusTest, AKeptChangeWhoseSendRanOutItsBoundReadsAsMadeUntilTheStoreAnswersIt)
{
    const ConfigEntryRef root = ConfigClient::root();
    const QString key = QStringLiteral("Stale.A");
    ASSERT_TRUE(root.SetContent(QStringLiteral("v0"), key));
    // The entry's object is known here: the kept change is sent with no call to look it up first.
    const ConfigEntryRef entry = root.Entry(key);
    ASSERT_FALSE(entry.handle().isNull());
    ASSERT_EQ(entry.GetContent().toString(), QStringLiteral("v0"));
    const QString store = root.handle().remote()->owner();
    StoppedServer configuration("QVConfig");
    ASSERT_TRUE(configuration.isStopped());
    // A call that runs out its bound, changing nothing; the change after it is kept.
    EXPECT_THROW(entry.handle().call(QStringLiteral("GetContent")), AutomationError);
    ASSERT_TRUE(entry.SetContent(QStringLiteral("v2")));
    ASSERT_EQ(root.GetContent(key).toString(), QStringLiteral("v2"));

    // The store runs long enough to answer, and is stopped again before the kept change reaches it
    // (it is sent from the event loop once the store answers).
    const uint storePid = pidOf(AutomationBus::serviceName(QStringLiteral("QVConfig")));
    bool stoppedAgain = false;
    QObject watching;
    QObject::connect(&AutomationBus::instance(), &AutomationBus::answersAgain, &watching, [&](const QString& process) {
        if (process == store && !stoppedAgain) {
            stoppedAgain = true;
            ::kill(pid_t(storePid), SIGSTOP);
        }
    });
    configuration.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedAgain; }, waitMsecs));
    StoppedServer again("QVConfig"); // stopped already; resumed at the end of the scope
    ASSERT_TRUE(QTest::qWaitFor([] { return KeptConfigChanges::count() == 0; }, waitMsecs)) << "the kept change was not sent";
    ASSERT_TRUE(QTest::qWaitFor([&] { return AutomationBus::instance().isSilent(store); }, waitMsecs))
        << "the send did not run out its bound";
    EXPECT_EQ(root.GetContent(key).toString(), QStringLiteral("v2")) << "a change told done reads stale";
    EXPECT_EQ(entry.GetContent().toString(), QStringLiteral("v2"));

    // Every read from the resume on, this process serving its event loop between reads (so that the
    // late answer and the store's answering again come in among them), sees the change.
    again.resume();
    QStringList reads;
    QElapsedTimer reading;
    reading.start();
    while (reading.elapsed() < 3000 || AutomationBus::instance().isSilent(store)) {
        try {
            reads << root.GetContent(key).toString();
        } catch (const AutomationError& failure) {
            reads << QString::fromUtf8(failure.what());
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_LT(reading.elapsed(), waitMsecs) << "the store did not answer again";
    }
    reads.removeAll(QStringLiteral("v2"));
    EXPECT_TRUE(reads.isEmpty()) << reads.join(u'\n').toStdString();
    EXPECT_EQ(runClient(QV_CONFIG_TEST_CLIENT, { QStringLiteral("get"), key }), QStringLiteral("v2"));
}

// A text no configuration file can hold, asked of a stopped store, is refused by the client at
// once, as the store would refuse it, and never told done: the error log says why once it runs.
TEST_F(CallBoundBusTest, ATextNoFileCanHoldAskedOfAStoppedStoreIsRefusedAtOnce)
{
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("before"), QStringLiteral("Silent.A")));
    PausingClient client(QV_CONFIG_TEST_CLIENT,
        { QStringLiteral("get"), QStringLiteral("Silent.A"), QStringLiteral("pause"), QStringLiteral("set"),
            QStringLiteral("Silent.A"), QStringLiteral("v1"), QStringLiteral("set"), QStringLiteral("Silent.A"),
            QStringLiteral("a\x01"
                           "b"),
            QStringLiteral("setcoded"), QStringLiteral("Silent.A"), QStringLiteral("a\\u0000b"), QStringLiteral("set"),
            QStringLiteral("Silent.A"), QStringLiteral("v3"), QStringLiteral("get"), QStringLiteral("Silent.A"),
            QStringLiteral("pause") });
    const auto [lines, errors] = finishWithStoreStopped(client);
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("before"), QStringLiteral("paused"), callFailed, QStringLiteral("not set"),
            QStringLiteral("not set"), QStringLiteral("set"), QStringLiteral("v3"), QStringLiteral("paused") }))
        << errors.toStdString();
    EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Silent.A")).toString(), QStringLiteral("v3"));
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return logHoldsInOrder({ QStringLiteral("Not stored: the text holds the character U+0001 at position 2"),
                QStringLiteral("Not stored: the text holds the character U+0000 at position 2") });
        },
        waitMsecs))
        << "the refusals are not in the error log's file";
}

// A kept change is one the store would take as the client's mirror shows the entry: a change of a
// read-only entry is not kept. The store may still refuse one once it runs, when a change asked
// before it (here a type change whose call ran out its bound) reaches it first; the change was told
// done, so the error log says so, the program's refusal listener hears it, and the entry reads as
// the store holds it. A kept text that the store fits to the changed type is made, though the
// store answers False as for any fitted text: the report says what the store made.
TEST_F(CallBoundBusTest, AKeptChangeTheStoreRefusesOnceItRunsReachesTheErrorLog)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("locked.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<ConfigEntry Name=\"Locked\" ContentType=\"Collection\">"
               "<ConfigEntry Name=\"Value\" ContentType=\"String\" ReadOnly=\"True\">old</ConfigEntry>"
               "</ConfigEntry>");
    file.close();
    const ConfigEntryRef root = ConfigClient::root();
    ASSERT_TRUE(root.Entry(QStringLiteral("Locked"), true).LoadFromFile(file.fileName()));
    const ConfigEntryRef locked = root.Entry(QStringLiteral("Locked.Value"));
    ASSERT_TRUE(root.SetContent(QStringLiteral("12"), QStringLiteral("Retyped.Value")));
    const ConfigEntryRef entry = root.Entry(QStringLiteral("Retyped.Value"));
    ASSERT_FALSE(entry.handle().isNull());
    QStringList heard;
    KeptConfigChanges::setRefusalListener([&](const QString& message) { heard << message; });
    const auto quiet = qScopeGuard([] { KeptConfigChanges::setRefusalListener({}); });

    StoppedServer configuration("QVConfig");
    ASSERT_TRUE(configuration.isStopped());
    // Runs out its bound; the store makes it first thing when it runs.
    EXPECT_THROW(entry.SetContentType(QStringLiteral("Long")), AutomationError);
    try {
        locked.SetContent(QStringLiteral("new"));
        ADD_FAILURE() << "a change of a read-only entry was kept";
    } catch (const AutomationError& failure) {
        EXPECT_EQ(failure.number(), AutomationError::CallFailed);
    }
    ASSERT_TRUE(entry.SetContent(QStringLiteral("new")));
    EXPECT_EQ(entry.GetContent().toString(), QStringLiteral("new"));
    ASSERT_TRUE(entry.SetContent(QStringLiteral("42")));
    configuration.resume();

    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, waitMsecs)) << "the kept changes were not told";
    const QString refused = QStringLiteral("A change asked while the configuration store did not answer was not made: "
                                           "Root.Retyped.Value = new");
    const QString fitted = QStringLiteral("A change asked while the configuration store did not answer was made as "
                                          "the entry's content type, changed meanwhile to Long, holds it: "
                                          "Root.Retyped.Value = 42 (stored as 42)");
    EXPECT_TRUE(heard.at(0).startsWith(refused)) << heard.at(0).toStdString();
    EXPECT_EQ(heard.at(1), fitted);
    EXPECT_EQ(entry.GetContent(), QVariant::fromValue(qint32(42)));
    EXPECT_EQ(locked.GetContent().toString(), QStringLiteral("old"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logHoldsInOrder({ refused, fitted }); }, waitMsecs))
        << "the reports are not in the error log's file";
}

TEST_F(CallBoundBusTest, AClientThatEndsBeforeAStoppedStoreRunsLogsTheChangesItKept)
{
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("before"), QStringLiteral("Silent.A")));
    PausingClient client(QV_CONFIG_TEST_CLIENT,
        { QStringLiteral("get"), QStringLiteral("Silent.A"), QStringLiteral("pause"), QStringLiteral("set"),
            QStringLiteral("Silent.A"), QStringLiteral("v1"), QStringLiteral("set"), QStringLiteral("Silent.A"),
            QStringLiteral("v2") });
    ASSERT_TRUE(client.paused(1));
    StoppedServer configuration("QVConfig");
    ASSERT_TRUE(configuration.isStopped());
    client.goOn();
    const auto [lines, errors] = client.finish();
    EXPECT_EQ(lines, QStringList({ QStringLiteral("before"), QStringLiteral("paused"), callFailed, QStringLiteral("set") }));
    EXPECT_TRUE(errors.contains(QStringLiteral("this change was not made: Root.Silent.A = v2"))) << errors.toStdString();
}

TEST_F(CallBoundBusTest, AnEngineSettingLetWhileTheStoreIsStoppedIsMadeOnceItRunsOrFailsForTheClient)
{
    // With its entry in the tree, the engine keeps the lets it takes once the store does not
    // answer; without, each let would make the entry, which cannot wait: it fails for the client.
    const struct
    {
        bool entryRemoved;
        bool lastLetDone;
    } cases[] = { { false, true }, { true, false } };
    const StowletRef engine = EngineClient::stowlet();
    const QString key = QStringLiteral("Componants.Stowlet.Logging");
    const auto stored = [&] { return ConfigClient::root().GetContent(key).toString(); };
    const QStringList levels { QStringLiteral("Verbose"), QStringLiteral("Off"), QStringLiteral("Verbose"),
        QStringLiteral("Off") };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.entryRemoved ? "entry removed" : "entry present");
        engine.SetLogging(QStringLiteral("On"));
        ASSERT_EQ(engine.Logging(), QStringLiteral("On"));
        if (test.entryRemoved)
            ConfigClient::root().Remove(key);
        const QString before = stored();
        QStringList done;
        {
            StoppedServer configuration("QVConfig");
            ASSERT_TRUE(configuration.isStopped());
            for (const QString& level : levels) {
                try {
                    engine.SetLogging(level);
                    done.append(level);
                } catch (const AutomationError& failure) {
                    EXPECT_EQ(failure.number(), AutomationError::CallFailed);
                }
            }
        }
        EXPECT_EQ(!done.isEmpty() && done.last() == levels.last(), test.lastLetDone) << done.join(u',').toStdString();
        ASSERT_TRUE(engineAnswersAgain());
        // Every let reported done is made, the last one last; with none done, the setting is as it
        // was or holds a let that failed for the client.
        if (done.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return stored() == before || levels.contains(stored()); }, waitMsecs));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == done.last(); }, waitMsecs))
                << "stored " << stored().toStdString() << ", last done " << done.last().toStdString();
            EXPECT_EQ(engine.Logging(), done.last());
        }
    }
}

} // namespace
