// Cross-process behaviour of the automation layer on a private bus, against the two test servers.
#include "tests/support/BusServices.h"
#include "tests/support/ClientProcess.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/CallBound.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"
#include "platform/runtime/Record.h"
#include "platform/automation/VariantKind.h"
#include "platform/automation/WireCodec.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>
#include <list>
#include <signal.h>

using namespace qv;
using qv::test::setServerEnvironment;

namespace {

const QString serverA = QStringLiteral("QVTestServerA");
const QString serverB = QStringLiteral("QVTestServerB");

bool isRunning(const QString& program)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(AutomationBus::serviceName(program)).value();
}

// A client object the servers call back into.
class Asker : public AutomationObject
{
    Q_OBJECT
public:
    explicit Asker(ObjectHandle source)
        : m_source(std::move(source))
    {
    }
    // Calls back into the server that is calling this object.
    Q_INVOKABLE int Ask(int extra) { return m_source.get(QStringLiteral("Value")).toInt() + extra; }

private:
    ObjectHandle m_source;
};

// A second client process, started in one of its modes and killed at the end. QV_OTHER_BUS, when set,
// is the address of the bus the client is to use.
class OtherClient : public test::ClientProcess
{
public:
    explicit OtherClient(const QStringList& args)
        : ClientProcess(QStringLiteral(QV_TEST_CLIENT), args, 20000, qgetenv("QV_OTHER_BUS"))
    {
    }
};

class AutomationBusTest : public ::testing::Test
{
protected:
    // Server A's shared event source, which the listening client advises, held with its connector.
    struct SharedSource
    {
        ObjectHandle connector;
        ObjectHandle source;
    };
    static SharedSource sharedSource()
    {
        ObjectHandle connector = ObjectHandle::create(serverA, QStringLiteral("Connector"));
        ObjectHandle source = toHandle(connector.get(QStringLiteral("SharedSource")));
        return { connector, source };
    }

    void TearDown() override
    {
        // Every test leaves nothing held: both servers must end by themselves.
        EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(serverA) && !isRunning(serverB); }, 20000))
            << "a test server is still running";
    }
};

TEST_F(AutomationBusTest, ActivatesOnFirstUseAndEndsWhenNothingIsHeld)
{
    ASSERT_FALSE(isRunning(serverA));
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    EXPECT_FALSE(probe.isLocal());
    EXPECT_NE(probe.get(QStringLiteral("ProcessId")).toLongLong(), QCoreApplication::applicationPid());
    EXPECT_TRUE(isRunning(serverA));
    EXPECT_EQ(probe.typeName(), QStringLiteral("Probe"));

    ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
    ObjectHandle copy = item; // a copy in the same process is no new reference over the bus
    EXPECT_EQ(probe.get(QStringLiteral("LiveItems")).toInt(), 1);
    item = {};
    EXPECT_EQ(probe.get(QStringLiteral("LiveItems")).toInt(), 1);
    copy = {};
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("LiveItems")).toInt() == 0; }, 5000));

    probe = {};
    EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(serverA); }, 10000));
}

TEST_F(AutomationBusTest, SharedObjectOutlivesOneClientAndAKilledClientReleasesIt)
{
    OtherClient holder({ QStringLiteral("hold") });
    ASSERT_TRUE(holder.isReady());

    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    {
        ObjectHandle connector = ObjectHandle::create(serverA, QStringLiteral("Connector"));
        ObjectHandle shared = toHandle(connector.get(QStringLiteral("Shared")));
        ObjectHandle again = toHandle(connector.get(QStringLiteral("Shared")));
        EXPECT_TRUE(shared.isSameObject(again));
        EXPECT_EQ(shared.get(QStringLiteral("Value")).toInt(), 1) << "the other client's change is seen";
        EXPECT_EQ(shared.call(QStringLiteral("Add"), { 2 }).toInt(), 3);
    }
    // This client let go; the other still holds its connector and the shared object.
    QTest::qWait(0);
    EXPECT_EQ(probe.get(QStringLiteral("LiveItems")).toInt(), 1);

    holder.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("LiveItems")).toInt() == 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("ClientReferences")).toInt() == 1; }, 10000))
        << "only this test's probe is still counted";
}

TEST_F(AutomationBusTest, AServerEndsWhenItsBusGoesAway)
{
    // A bus of the test's own, with a client that makes a server run on it.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 { QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=" QV_SESSION_CONF) });
    QByteArray address;
    ASSERT_TRUE(QTest::qWaitFor([&] { address += daemon.readAllStandardOutput(); return address.contains('\n'); }, 10000));
    qputenv("QV_OTHER_BUS", address.trimmed());
    OtherClient onOwnBus({ QStringLiteral("hold") });
    qunsetenv("QV_OTHER_BUS");
    ASSERT_TRUE(onOwnBus.isReady());
    const qint64 serverPid = onOwnBus.readyValue();
    ASSERT_GT(serverPid, 0);

    daemon.kill(); // the bus goes away under the server and its client
    daemon.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(serverPid), 0) != 0; }, 15000)) << "the server outlived its bus";
}

TEST_F(AutomationBusTest, EventByReferenceArgumentComesBackThroughEveryListenerInOrder)
{
    OtherClient tenfold({ QStringLiteral("listen"), QStringLiteral("10") });
    ASSERT_TRUE(tenfold.isReady());

    auto [connector, source] = sharedSource();
    source.let(QStringLiteral("Value"), 7);
    QVariant seenInside;
    EventConnection plusOne(source, [&](const QString& event, QVariantList& args) {
        ASSERT_EQ(event, QStringLiteral("Changed"));
        seenInside = source.get(QStringLiteral("Value")); // a call back into the raiser, inside its event
        args[0] = args[0].toInt() + 1;
    });

    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 11); // (1 * 10) + 1
    EXPECT_EQ(seenInside.toInt(), 7);

    // A listener whose process has gone is passed over; the raise does not fail.
    tenfold.kill();
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 2);

    plusOne.disconnect();
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 1);
}

// The lines a recording client printed, in order, as (sink, value received).
QList<std::pair<QString, int>> recorded(OtherClient& client)
{
    QList<std::pair<QString, int>> lines;
    for (const QByteArray& line : client.output().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 3 && fields[1] == "Notice")
            lines.append({ QString::fromLatin1(fields[0]), fields[2].toInt() });
    }
    return lines;
}

// A process that leaves an informational event unanswered holds it for the bounded wait only; its
// listeners stay connected and get that event and the later ones once each, in order, when the
// process runs again. Only a listener whose process has left the bus is disconnected.
TEST_F(AutomationBusTest, AStoppedListenerMissesOnlyTheWaitAndGetsEveryInformationalEventOnceInOrder)
{
    OtherClient recorder({ QStringLiteral("record") }); // sinks "a" (times 10) and "b" (plus 1)
    ASSERT_TRUE(recorder.isReady());
    auto [connector, source] = sharedSource();
    EventConnection plusHundred(source, [](const QString&, QVariantList& args) { args[0] = args[0].toInt() + 100; });
    ASSERT_EQ(source.call(QStringLiteral("Inform"), { 1 }).toInt(), 111) << "live listeners answer in turn";

    recorder.signal(SIGSTOP);
    // Should a wait be unbounded, the listeners wake after a while and an answer shows it.
    QObject timers;
    bool woken = false;
    QTimer::singleShot(AutomationObject::informationalEventWait + 15000, &timers, [&] {
        woken = true;
        recorder.signal(SIGCONT);
    });
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 2 }).toInt(), 102)
        << "the stopped listeners were passed over, the live one was not";
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 3 }).toInt(), 103);
    EXPECT_FALSE(woken) << "an informational event waited for the stopped listeners";
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 3) << "a listener that did not answer was dropped";

    recorder.signal(SIGCONT);
    // Woken, the process gets what it missed, then answers again and is waited for again.
    int next = 4;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int value = next++;
            return source.call(QStringLiteral("Inform"), { value }).toInt() == value * 10 + 1 + 100;
        },
        20000))
        << "the woken listeners were not waited for again";
    QList<std::pair<QString, int>> lines;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (lines = recorded(recorder)).size() >= 2 * (next - 1); }, 20000));
    // Each event reached "a", then "b", once: "a" saw every value sent, in order.
    ASSERT_EQ(lines.size(), 2 * (next - 1));
    for (int i = 0; i < next - 1; ++i) {
        EXPECT_EQ(lines[2 * i], std::make_pair(QStringLiteral("a"), i + 1));
        EXPECT_EQ(lines[2 * i + 1].first, QStringLiteral("b"));
    }
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 3);

    // A listener whose process has left the bus is disconnected.
    recorder.kill();
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 1 }).toInt(), 101);
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 1);
}

TEST_F(AutomationBusTest, AnEventThatWaitsForAnAnswerOutwaitsAStoppedListener)
{
    OtherClient stopped({ QStringLiteral("listen"), QStringLiteral("10") });
    ASSERT_TRUE(stopped.isReady());
    auto [connector, source] = sharedSource();

    stopped.signal(SIGSTOP);
    // The listener wakes well after the informational bound and still gives its answer.
    QObject timers;
    QTimer::singleShot(AutomationObject::informationalEventWait + 1000, &timers, [&] { stopped.signal(SIGCONT); });
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 10);
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 1);
}

TEST_F(AutomationBusTest, AWithdrawnEventStopsWaitingForAStoppedListener)
{
    OtherClient stopped({ QStringLiteral("listen"), QStringLiteral("10") });
    ASSERT_TRUE(stopped.isReady());
    auto [connector, source] = sharedSource();

    stopped.signal(SIGSTOP);
    // While Fire waits for the stopped listener, another call withdraws the event: Fire returns
    // with no answer. Should it not, the listener wakes much later and its answer shows it.
    QObject timers;
    QTimer::singleShot(500, &timers, [&] { source.call(QStringLiteral("Withdraw")); });
    QTimer::singleShot(AutomationObject::informationalEventWait + 20000, &timers, [&] { stopped.signal(SIGCONT); });
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 1) << "the withdrawn event waited for its answer";
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 1) << "a withdrawn listener stays connected";
    stopped.signal(SIGCONT);
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 1 }).toInt(), 10);
}

// The values one sink of a recording client received, in order.
QList<int> receivedBy(OtherClient& client, const QString& sink)
{
    QList<int> values;
    for (const auto& [name, value] : recorded(client)) {
        if (name == sink)
            values.append(value);
    }
    return values;
}

// Whether both sinks of a recording client that was dropped advise again in time.
bool bothSinksAdviseAgain(OtherClient& recorder)
{
    return QTest::qWaitFor(
        [&] {
            const QByteArray output = recorder.output();
            return output.contains("a readvised") && output.contains("b readvised");
        },
        20000);
}

// A process that falls further behind than the bound is dropped: the server lets go of what it held
// for it (its sinks, the references its unanswered events carried) and, once the process runs again,
// its sinks learn it, advise again and hear later events.
TEST_F(AutomationBusTest, AListenerTooFarBehindIsDroppedCleanlyAndAdvisesAgainWhenItRuns)
{
    constexpr int bound = 20;
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString::number(bound) } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    });
    OtherClient recorder({ QStringLiteral("record") });
    ASSERT_TRUE(recorder.isReady());
    auto [connector, source] = sharedSource();
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
    ASSERT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
    const int heldBefore = probe.get(QStringLiteral("ClientReferences")).toInt();

    recorder.signal(SIGSTOP);
    QObject timers;
    bool woken = false;
    QTimer::singleShot(AutomationObject::informationalEventWait + 20000, &timers, [&] {
        woken = true;
        recorder.signal(SIGCONT);
    });
    // Each event carries a reference to the item, counted for the stopped process's sinks.
    for (int i = 0; i < 2 * bound; ++i)
        source.call(QStringLiteral("Inform"), { QVariant::fromValue(item) });
    EXPECT_FALSE(woken) << "an event waited for the stopped listener";
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 0) << "the listener past its bound is still connected";
    // Each Inform gave the item back to this process; nothing is held for the stopped one.
    EXPECT_EQ(probe.get(QStringLiteral("ClientReferences")).toInt(), heldBefore + 2 * bound)
        << "the references of the events it never answered are still held for it";

    recorder.signal(SIGCONT);
    EXPECT_TRUE(bothSinksAdviseAgain(recorder)) << recorder.output().toStdString();
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 5 }).toInt(), 51) << "it is waited for again";
    // It got the one event sent to it before it fell behind, then the new one, each once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBy(recorder, QStringLiteral("b")).size() >= 1; }, 20000));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("a")), (QList<int> { 0, 5 }));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("b")), (QList<int> { 50 }));
    // Its release of the reference that reached it late counts nothing a second time.
    item = {};
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("LiveItems")).toInt() == 1; }, 10000))
        << "the item outlived the test's release (the connector's shared item lives on)";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return probe.get(QStringLiteral("ClientReferences")).toInt() == heldBefore - 1; }, 10000));
}

// After a stall, a process that is still working through the events it was sent is not waited for:
// only once it has answered them all.
TEST_F(AutomationBusTest, AListenerCatchingUpIsWaitedForAgainOnlyOnceItHasAnsweredEverything)
{
    OtherClient recorder({ QStringLiteral("record"), QStringLiteral("150") }); // 300 ms an event
    ASSERT_TRUE(recorder.isReady());
    auto [connector, source] = sharedSource();

    recorder.signal(SIGSTOP);
    constexpr int backlog = 15;
    for (int i = 1; i <= backlog; ++i)
        source.call(QStringLiteral("Inform"), { i });
    recorder.signal(SIGCONT);
    // While it works through them (about 4.5 s), fewer events come than it answers, and none waits
    // for it.
    QElapsedTimer catchingUp;
    catchingUp.start();
    qint64 longest = 0;
    int next = backlog + 1;
    while (receivedBy(recorder, QStringLiteral("b")).size() < next - 1 && catchingUp.elapsed() < 60000) {
        QElapsedTimer call;
        call.start();
        source.call(QStringLiteral("Inform"), { next++ });
        longest = std::max(longest, call.elapsed());
        QTest::qWait(1000);
    }
    EXPECT_LT(longest, AutomationObject::informationalEventWait * 2 / 3) << "an event waited while it caught up";
    // Caught up, it is waited for again, and it heard every event once, in order.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int value = next++;
            return source.call(QStringLiteral("Inform"), { value }).toInt() == value * 10 + 1;
        },
        30000));
    QList<int> expected;
    for (int i = 1; i < next; ++i)
        expected.append(i);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return receivedBy(recorder, QStringLiteral("a")).size() >= expected.size(); }, 30000));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("a")), expected);
}

// Two listeners of one stopped process: an event raised during the wait for the first (by a call
// served meanwhile) reaches each of them after the event that was on its way.
TEST_F(AutomationBusTest, EachListenerOfAStoppedProcessHearsEventsInTheOrderTheyWereRaised)
{
    OtherClient recorder({ QStringLiteral("record") });
    ASSERT_TRUE(recorder.isReady());
    auto [connector, source] = sharedSource();

    recorder.signal(SIGSTOP);
    QObject timers;
    QTimer::singleShot(500, &timers, [&] { source.call(QStringLiteral("Inform"), { 2 }); });
    source.call(QStringLiteral("Inform"), { 1 });
    source.call(QStringLiteral("Inform"), { 3 });
    recorder.signal(SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorded(recorder).size() >= 6; }, 20000));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("a")), (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("b")), (QList<int> { 1, 2, 3 }));
}

// Every event a recording client printed, in order, as "<sink> <event> <value>".
QList<std::string> heard(OtherClient& client)
{
    QList<std::string> lines;
    for (const QByteArray& line : client.output().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 3 && (fields[1] == "Notice" || fields[1] == "Changed"))
            lines.append(line.trimmed().toStdString());
    }
    return lines;
}

// An event that waits for its answer (Changed, as the engine's question) goes to a process that is
// behind only once it has answered the informational events raised before: it hears them first.
TEST_F(AutomationBusTest, AnEventThatWaitsForItsAnswerReachesAListenerThatIsBehindAfterTheEventsRaisedBefore)
{
    OtherClient recorder({ QStringLiteral("record") }); // sinks "a" (times 10) and "b" (plus 1)
    ASSERT_TRUE(recorder.isReady());
    auto [connector, source] = sharedSource();

    recorder.signal(SIGSTOP);
    source.call(QStringLiteral("Inform"), { 1 }); // left unanswered: the process is behind from here
    source.call(QStringLiteral("Inform"), { 2 }); // held back for it
    QObject timers;
    QTimer::singleShot(1000, &timers, [&] { recorder.signal(SIGCONT); });
    EXPECT_EQ(source.call(QStringLiteral("Fire"), { 3 }).toInt(), 31) << "not both listeners answered";
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard(recorder).size() >= 6; }, 20000));
    EXPECT_EQ(heard(recorder),
        (QList<std::string> { "a Notice 1", "b Notice 1", "a Notice 2", "b Notice 2", "a Changed 3", "b Changed 30" }));
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
}

// An event that waits for its answer ends as soon as its listener's process can no longer answer
// it: the raiser withdraws it (and the listener never gets it), or the listener's process is
// dropped for falling too far behind (whether the event still waited for its turn or had gone out
// before the process fell behind), or it leaves the bus. Either way the raiser goes on without an
// answer.
TEST_F(AutomationBusTest, AnEventThatWaitsForItsAnswerEndsWhenWithdrawnDroppedOrGone)
{
    enum class End { Withdrawn, Dropped, Gone };
    struct Case
    {
        const char* name;
        End end;
        bool sentFirst; // the event goes out at once; the process falls behind while it waits
    };
    const Case cases[] = { { "withdrawn", End::Withdrawn, false }, { "dropped", End::Dropped, false },
        { "sent, then dropped", End::Dropped, true }, { "gone", End::Gone, false } };
    // Past 10 s a listener is dropped: long after the event has begun to wait.
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QStringLiteral("10") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OtherClient recorder({ QStringLiteral("record") });
            ASSERT_TRUE(recorder.isReady());
            auto [connector, source] = sharedSource();

            recorder.signal(SIGSTOP);
            QObject timers;
            // Left unanswered, Inform makes the process behind: before the event, or while it waits.
            if (c.sentFirst)
                QTimer::singleShot(500, &timers, [&] { source.call(QStringLiteral("Inform"), { 1 }); });
            else
                source.call(QStringLiteral("Inform"), { 1 });
            if (c.end == End::Withdrawn)
                QTimer::singleShot(500, &timers, [&] { source.call(QStringLiteral("Withdraw")); });
            if (c.end == End::Gone)
                QTimer::singleShot(500, &timers, [&] { recorder.kill(); });
            // Should the event wait for the stopped listener instead, it wakes much later (yet within
            // this process's call bound) and answers.
            bool woken = false;
            QTimer::singleShot(20000, &timers, [&] {
                woken = true;
                recorder.signal(SIGCONT);
            });
            EXPECT_EQ(source.call(QStringLiteral("Fire"), { 2 }).toInt(), 2) << "the event had an answer";
            EXPECT_FALSE(woken) << "the event waited for the stopped listener";

            recorder.signal(SIGCONT);
            switch (c.end) {
            case End::Withdrawn: {
                // Its later events reach it, the withdrawn one never does. "b" hears 3 when the
                // event went out while its process was still behind, or 30 from "a" once it had
                // answered what it missed and is waited for in turn again.
                EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
                source.call(QStringLiteral("Inform"), { 3 });
                EXPECT_TRUE(QTest::qWaitFor([&] { return heard(recorder).size() >= 4; }, 20000));
                EXPECT_EQ(heard(recorder).mid(0, 3),
                    (QList<std::string> { "a Notice 1", "b Notice 1", "a Notice 3" }));
                const std::string bHeard = heard(recorder).value(3);
                EXPECT_TRUE(bHeard == "b Notice 3" || bHeard == "b Notice 30") << bHeard;
                break;
            }
            case End::Dropped:
                // Its sinks learn it and advise again; an event that waited for its turn never came.
                EXPECT_TRUE(bothSinksAdviseAgain(recorder)) << recorder.output().toStdString();
                EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
                EXPECT_EQ(source.call(QStringLiteral("Fire"), { 4 }).toInt(), 41) << "it is heard again";
                EXPECT_EQ(heard(recorder).contains("a Changed 2"), c.sentFirst);
                EXPECT_FALSE(heard(recorder).contains("b Changed 20"));
                break;
            case End::Gone:
                EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 0);
                break;
            }
        }
        // The next case starts its own server, with the bound set above.
        ASSERT_TRUE(QTest::qWaitFor([] { return !isRunning(serverA); }, 20000));
    }
}

// How many times a recording client's sink has advised again.
qsizetype readvisedCount(OtherClient& recorder, const char* sink)
{
    return recorder.output().count(QByteArray(sink).append(" readvised"));
}

// A listener dropped while its source is stopped advises again once the source answers: then and
// after a later drop it hears the source again, each event once. The first try, which ran out its
// bound, was carried out late; trying again keeps that one connection.
TEST_F(AutomationBusTest, AListenerDroppedTwiceWhoseFirstAdviseMetAStoppedSourceHearsItAfterEachDrop)
{
    setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QStringLiteral("3") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_SECONDS"), QString() } });
    });
    auto [connector, source] = sharedSource();
    const auto serverPid = pid_t(ObjectHandle::create(serverA, QStringLiteral("Probe")).get(QStringLiteral("ProcessId")).toLongLong());
    // The recorder's calls run out their bound soon; this process keeps its own.
    CallBound::callMs();
    qputenv("QV_CALL_BOUND_MS", "2000");
    OtherClient recorder({ QStringLiteral("record") }); // sinks "a" (times 10) and "b" (plus 1)
    qunsetenv("QV_CALL_BOUND_MS");
    ASSERT_TRUE(recorder.isReady());
    ASSERT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2);
    const auto dropRecorder = [&](int value) {
        recorder.signal(SIGSTOP);
        source.call(QStringLiteral("Inform"), { value }); // left unanswered: dropped once 3 s old
        return QTest::qWaitFor([&] { return source.get(QStringLiteral("SinkCount")).toInt() == 0; }, 30000);
    };

    // The first drop: the source is stopped as the recorder runs again and advises it.
    ASSERT_TRUE(dropRecorder(1));
    ::kill(serverPid, SIGSTOP);
    const auto resumeServer = qScopeGuard([&] { ::kill(serverPid, SIGCONT); });
    recorder.signal(SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return recorder.errorOutput().contains("could not advise its source again"); }, 30000))
        << "advising again did not run out its bound";
    ::kill(serverPid, SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readvisedCount(recorder, "a") >= 1 && readvisedCount(recorder, "b") >= 1; }, 30000))
        << recorder.output().toStdString();
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2) << "not one connection for each sink";
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 2 }).toInt(), 21) << "it does not hear its source";

    // The second drop, the source running throughout.
    ASSERT_TRUE(dropRecorder(3));
    recorder.signal(SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readvisedCount(recorder, "a") >= 2 && readvisedCount(recorder, "b") >= 2; }, 30000))
        << recorder.output().toStdString();
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 2) << "not one connection for each sink";
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 4 }).toInt(), 41) << "it does not hear its source";

    // Each event sent to it reached it once, in order ("b" was dropped before it was sent 1 and 3).
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBy(recorder, QStringLiteral("b")).size() >= 2; }, 20000));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("a")), (QList<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(receivedBy(recorder, QStringLiteral("b")), (QList<int> { 20, 40 }));
}

// A client whose advise ran out its bound (the source was stopped) advises again with a new sink
// once the source answers, as a caller retrying after the failure does: the source carried the
// first advise out late, and that connection goes, so that each event is heard once.
TEST_F(AutomationBusTest, AnAdviseThatRanOutItsBoundLeavesNoConnectionOnceTheSourceAnswersIt)
{
    auto [connector, source] = sharedSource();
    const auto serverPid = pid_t(ObjectHandle::create(serverA, QStringLiteral("Probe")).get(QStringLiteral("ProcessId")).toLongLong());
    const auto resumeServer = qScopeGuard([&] { ::kill(serverPid, SIGCONT); }); // should the client fail
    CallBound::callMs(); // this process keeps its own bound
    qputenv("QV_CALL_BOUND_MS", "2000");
    OtherClient client({ QStringLiteral("retry") });
    qunsetenv("QV_CALL_BOUND_MS");
    ASSERT_TRUE(client.isReady()) << client.errorOutput().toStdString();
    ASSERT_TRUE(client.output().contains(QByteArray("advise failed " + QByteArray::number(AutomationError::CallFailed))))
        << client.output().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return source.get(QStringLiteral("SinkCount")).toInt() == 1; }, 20000))
        << source.get(QStringLiteral("SinkCount")).toInt() << " connections";
    EXPECT_EQ(source.call(QStringLiteral("Inform"), { 5 }).toInt(), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.output().contains("heard 5"); }, 10000));
    EXPECT_EQ(client.output().count("heard 5"), 1) << client.output().toStdString();
}

// A call that raises an informational event answers its caller within the call bound, also when
// listeners have stopped, one or several: the event waits for them a shorter while than the bound,
// all together.
TEST_F(AutomationBusTest, ACallThatInformsStoppedListenersAnswersWithinTheCallBound)
{
    // The server and the caller run with a bound shorter than the usual wait for a listener.
    setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("2000") } });
    const auto resetEnvironment = qScopeGuard([] {
        setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QString() } });
    });
    CallBound::callMs(); // this process keeps its own bound
    for (const int stoppedListeners : { 1, 3 }) {
        SCOPED_TRACE(stoppedListeners);
        std::list<OtherClient> recorders;
        for (int i = 0; i < stoppedListeners; ++i) {
            OtherClient& recorder = recorders.emplace_back(QStringList { QStringLiteral("record") });
            ASSERT_TRUE(recorder.isReady());
            recorder.signal(SIGSTOP);
        }
        qputenv("QV_CALL_BOUND_MS", "2000");
        OtherClient caller({ QStringLiteral("inform"), QStringLiteral("7") });
        qunsetenv("QV_CALL_BOUND_MS");
        EXPECT_EQ(caller.outputAtEnd(30000).trimmed().toStdString(), "informed 7");
    }
}

// A raw call to an object of server A, as any client can make it.
QDBusMessage callObject(const ObjectHandle& object, const QString& member, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(object.remote()->owner(), object.remote()->path(),
        QStringLiteral("org.qv.Automation1.Object"), member);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

TEST_F(AutomationBusTest, AddRefForCountsOnlyForAnotherClientOfTheBus)
{
    ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    const QString serverUnique
        = QDBusConnection::sessionBus().interface()->serviceOwner(AutomationBus::serviceName(serverA)).value();
    ASSERT_FALSE(serverUnique.isEmpty());
    const QStringList refused { QStringLiteral("é"), QString(), QStringLiteral("org..qv"), QStringLiteral(":"),
        QStringLiteral("/org/qv"), QString(300, u'a') + QStringLiteral(".b"), serverUnique,
        AutomationBus::serviceName(serverA), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("org.qv.Nobody") };
    for (const QString& client : refused) {
        const QDBusMessage reply = callObject(item, QStringLiteral("AddRefFor"), { client });
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.qv.Automation1.Error")) << client.left(40).toStdString();
        ASSERT_TRUE(isRunning(serverA)) << "the server ended on " << client.left(40).toStdString();
    }
    EXPECT_EQ(probe.get(QStringLiteral("ClientReferences")).toInt(), 2) << "nothing was counted";

    // A sink whose owner is no bus name is refused as well, before any event could reach it.
    QDBusArgument sink;
    sink.beginStructure();
    sink << QStringLiteral("é") << QDBusObjectPath(QStringLiteral("/sink"));
    sink.endStructure();
    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    EXPECT_EQ(callObject(source, QStringLiteral("Advise"), { QVariant::fromValue(sink) }).errorName(),
        QStringLiteral("org.qv.Automation1.Error"));
    EXPECT_EQ(source.get(QStringLiteral("SinkCount")).toInt(), 0);
    source = {};
    const QDBusMessage own = callObject(item, QStringLiteral("AddRefFor"),
        { QDBusConnection::sessionBus().baseService() });
    EXPECT_EQ(own.arguments().value(0).toBool(), true) << own.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("ClientReferences")).toInt() == 3; }, 5000))
        << "a reference for this client was not counted";
    // Leaving the bus would give that one back; here it goes back by hand, and the server can end.
    callObject(item, QStringLiteral("Release"), { 1 });
}

TEST_F(AutomationBusTest, ReleaseRefusesANegativeCount)
{
    ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    const QDBusMessage reply = callObject(item, QStringLiteral("Release"), { -5 });
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.qv.Automation1.Error"));
    EXPECT_EQ(probe.get(QStringLiteral("ClientReferences")).toInt(), 2) << "the count was raised";
    item = {};
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("LiveItems")).toInt() == 0; }, 5000))
        << "the item outlived its last release";
}

TEST_F(AutomationBusTest, AWellKnownPathReadsPropertiesOnlyAndIntrospectingItRunsNothing)
{
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto introspect = [&](const QString& path) {
        const QDBusMessage call = QDBusMessage::createMethodCall(AutomationBus::serviceName(serverA), path,
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        return bus.call(call, QDBus::Block, 10000);
    };
    // A method along the path (Crash ends the server) is refused, not run.
    const QDBusMessage refused = introspect(QStringLiteral("/org/qv/QVTestServerA/Connector/SharedSource/Crash"));
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.qv.Automation1.Error"));
    ASSERT_TRUE(isRunning(serverA)) << "introspecting a path ran its method";
    const QDBusMessage walked = introspect(QStringLiteral("/org/qv/QVTestServerA/Connector/SharedSource"));
    EXPECT_TRUE(walked.arguments().value(0).toString().contains(QStringLiteral("name=\"Fire\"")));
    // Properties.GetAll runs nothing either: it reads no property and answers none.
    QDBusMessage getAll = QDBusMessage::createMethodCall(AutomationBus::serviceName(serverA),
        QStringLiteral("/org/qv/QVTestServerA/Connector/SharedSource"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    getAll << QString();
    const QDBusMessage all = bus.call(getAll, QDBus::Block, 10000);
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(all.signature(), QStringLiteral("a{sv}"));
    EXPECT_TRUE(qdbus_cast<QVariantMap>(all.arguments().value(0)).isEmpty());
    EXPECT_TRUE(isRunning(serverA));
}

TEST_F(AutomationBusTest, UserInputWaitsWhileACallWaitsForItsAnswerUnlessTheCallerTakesIt)
{
    // A client with a window on a display of the test's own: a key typed while it waits in a slow
    // call arrives once the call has returned, or during the call when the caller is ready for it.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("640x480x24") });
    if (!xvfb.waitForStarted(10000))
        GTEST_SKIP() << "Xvfb is not available";
    QByteArray display;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        display += xvfb.readAllStandardOutput();
        return display.contains('\n') || xvfb.state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_EQ(xvfb.state(), QProcess::Running);
    const auto endDisplay = qScopeGuard([&] {
        xvfb.kill();
        xvfb.waitForFinished();
    });
    struct Case
    {
        QStringList arguments;
        const char* order;
    };
    const Case cases[] = { { {}, "returned key" }, { { QStringLiteral("--take-input") }, "key returned" } };
    for (const Case& c : cases) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(QV_TEST_INPUT_CLIENT), c.arguments);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(client.readAllStandardOutput().trimmed().toStdString(), c.order)
            << client.readAllStandardError().toStdString();
        client.kill();
        client.waitForFinished();
    }
}

TEST_F(AutomationBusTest, CreatesRightAfterTheLastReleaseAlwaysReachAServer)
{
    // Each release ends the server; the next create meets it ending or starts a new one.
    constexpr int rounds = 40;
    OtherClient other({ QStringLiteral("churn"), QString::number(rounds) });
    ASSERT_TRUE(other.isReady());
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        try {
            const ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
            EXPECT_EQ(item.call(QStringLiteral("Add"), { 2 }).toInt(), 2);
        } catch (const AutomationError& e) {
            ADD_FAILURE() << "round " << i << ": " << e.what();
            ++failures;
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(failures, 0);
    const QByteArray output = other.outputAtEnd(60000);
    EXPECT_TRUE(output.contains("failures 0")) << output.constData();
}

TEST_F(AutomationBusTest, ValuesKeepTheirKinds)
{
    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    Record record(QStringLiteral("Counter"));
    record.setField(QStringLiteral("Name"), QStringLiteral("NewItems"));
    record.setField(QStringLiteral("Value"), 42);
    const QList<QVariant> values{
        QVariant(),
        nullVariant(),
        true,
        QVariant::fromValue(quint8(200)),
        QVariant::fromValue(qint16(-5)),
        QVariant::fromValue(qint32(70000)),
        QVariant::fromValue(1.5f),
        2.25,
        QVariant::fromValue(Currency{ 123456 }),
        QVariant::fromValue(Decimal{ 5, 0, 2, true }),
        QVariant::fromValue(AutomationDate{ 45000.75 }),
        QStringLiteral("text \u00e9"),
        QVariant::fromValue(qint64(1) << 40),
        QVariantList{ 1, QStringLiteral("a"), QVariantList{ QVariant::fromValue(qint16(3)) } },
        QVariant::fromValue(record),
    };
    for (const QVariant& value : values) {
        const QVariant back = source.call(QStringLiteral("Echo"), { value });
        EXPECT_EQ(back.metaType(), value.metaType()) << value.metaType().name();
        EXPECT_EQ(kindOf(back), kindOf(value)) << value.metaType().name();
        if (kindOf(value) != VariantKind::Null) {
            EXPECT_EQ(back, value) << value.metaType().name();
        }
    }
    EXPECT_EQ(source.call(QStringLiteral("KindName"), { QVariant::fromValue(qint16(1)) }).toString(), QStringLiteral("short"));

    // A reference to an object of this process comes back as that very object.
    auto mine = std::make_shared<Asker>(source);
    const ObjectHandle back = toHandle(source.call(QStringLiteral("Echo"), { toVariant(ObjectHandle(mine)) }));
    EXPECT_TRUE(back.isLocal());
    EXPECT_EQ(back.localObject(), mine.get());
    EXPECT_TRUE(source.call(QStringLiteral("IsSame"), { toVariant(mine->handle()), toVariant(mine->handle()) }).toBool());
}

TEST_F(AutomationBusTest, ArgumentsConvertOrFailClearly)
{
    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    EXPECT_EQ(source.call(QStringLiteral("Twice"), { 2.5 }).toInt(), 4) << "2.5 rounds half to even";
    EXPECT_EQ(source.call(QStringLiteral("Twice"), { QStringLiteral("21") }).toInt(), 42);

    const auto errorOf = [&](const QString& member, const QVariantList& args) {
        try {
            source.call(member, args);
        } catch (const AutomationError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(QStringLiteral("Twice"), { 70000 }), AutomationError::Overflow);
    EXPECT_EQ(errorOf(QStringLiteral("Twice"), { QStringLiteral("abc") }), AutomationError::TypeMismatch);
    EXPECT_EQ(errorOf(QStringLiteral("NoSuchMember"), {}), AutomationError::MemberNotFound);
    EXPECT_EQ(errorOf(QStringLiteral("Twice"), { 1, 2 }), AutomationError::WrongArgumentCount);

    QVariantList byRef{ 5 };
    source.call(QStringLiteral("Bump"), byRef);
    EXPECT_EQ(byRef.first().toInt(), 6);

    // The default member answers an empty name.
    source.let(QStringLiteral("Value"), 9);
    EXPECT_EQ(source.get(QString()).toInt(), 9);
}

TEST_F(AutomationBusTest, ValuesFarLargerThanAnyMemberTakesAreRefused)
{
    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    const auto errorOf = [&](const QVariant& value) {
        try {
            source.call(QStringLiteral("Echo"), { value });
        } catch (const AutomationError& e) {
            return e.number();
        }
        return 0;
    };
    Record widest(QStringLiteral("Wide"));
    for (qsizetype i = 0; i < WireCodec::maxRecordFields; ++i)
        widest.setField(QStringLiteral("Field%1").arg(i), int(i));
    EXPECT_EQ(source.call(QStringLiteral("Echo"), { QVariant::fromValue(widest) }).value<Record>(), widest);
    Record tooWide = widest;
    tooWide.setField(QStringLiteral("OneMore"), 0);

    // The values of one message are counted however they nest.
    const QVariantList half(WireCodec::maxValues / 2, QVariant(0));
    const QVariantList tooMany { half, half };
    const QVariantList tooLong(WireCodec::maxValues + 1, QVariant(0));
    const QVariant cases[] = {
        QVariant::fromValue(tooWide),
        QVariantList { 1, QVariant::fromValue(tooWide) },
        tooLong,
        tooMany,
        QString(WireCodec::maxTextLength + 1, u'x'),
    };
    for (const QVariant& value : cases)
        EXPECT_EQ(errorOf(value), AutomationError::OutOfMemory) << value.metaType().name();
    // The server goes on serving.
    EXPECT_EQ(source.call(QStringLiteral("Twice"), { 21 }).toInt(), 42);
}

TEST_F(AutomationBusTest, PostedCallsArriveInOrderBeforeLaterCalls)
{
    ObjectHandle item = ObjectHandle::create(serverA, QStringLiteral("Item"));
    for (int i = 0; i < 3; ++i)
        item.post(QStringLiteral("Add"), { 2 });
    item.post(QStringLiteral("NoSuchMember")); // a failing post reports nowhere and disturbs nothing
    EXPECT_EQ(item.get(QStringLiteral("Value")).toInt(), 6);
}

TEST_F(AutomationBusTest, NestedCallsAcrossTwoProcessesThreeLevelsDeep)
{
    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    source.let(QStringLiteral("Value"), 40);
    auto asker = std::make_shared<Asker>(source);
    // test -> server (CallBack) -> test (Ask) -> server (Value)
    EXPECT_EQ(source.call(QStringLiteral("CallBack"), { toVariant(asker->handle()), QStringLiteral("Ask"), 2 }).toInt(), 42);
}

TEST_F(AutomationBusTest, ReferenceHandedOnByAThirdProcessStaysCounted)
{
    ObjectHandle probe = ObjectHandle::create(serverA, QStringLiteral("Probe"));
    ObjectHandle relay = ObjectHandle::create(serverB, QStringLiteral("Relay"));
    ObjectHandle item = toHandle(relay.call(QStringLiteral("MakeItemInA")));
    ASSERT_FALSE(item.isNull());
    EXPECT_EQ(item.call(QStringLiteral("Add"), { 5 }).toInt(), 5);

    relay = {}; // the relay's process ends and gives up its own reference
    EXPECT_TRUE(QTest::qWaitFor([] { return !isRunning(serverB); }, 10000));
    EXPECT_EQ(item.get(QStringLiteral("Value")).toInt(), 5) << "this process's reference was counted on its own";
    EXPECT_EQ(probe.get(QStringLiteral("LiveItems")).toInt(), 1);
    item = {};
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.get(QStringLiteral("LiveItems")).toInt() == 0; }, 10000));
}

TEST_F(AutomationBusTest, FailuresReachTheCallerAsErrorsNotHangs)
{
    const auto createError = [](const QString& program) {
        try {
            ObjectHandle::create(program, QStringLiteral("Anything"));
        } catch (const AutomationError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(createError(QStringLiteral("QVNoSuchServer")), AutomationError::CannotCreate);
    EXPECT_EQ(createError(QStringLiteral("QVTestBroken")), AutomationError::CannotCreate);

    ObjectHandle source = ObjectHandle::create(serverA, QStringLiteral("Source"));
    try {
        source.call(QStringLiteral("Crash"));
        FAIL() << "a call whose server died returned";
    } catch (const AutomationError& e) {
        EXPECT_LT(e.number(), 0) << "a bus failure carries a negative number";
    }
    EXPECT_THROW(source.get(QStringLiteral("Value")), AutomationError) << "the dead server's objects stay unreachable";
}

} // namespace

#include "AutomationBusTest.moc"
