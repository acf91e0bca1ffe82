// The processing monitor: which events each member raises at each logging level and in which
// order, the abort and shutdown protocol, the two counter sets, and an event's details for a log.
#include "engine/core/tests/EngineTestEnvironment.h"
#include "engine/core/tests/TestAgent.h"
#include "engine/core/Lib.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "platform/automation/BusIntrospection.h"
#include "platform/outlook/Item.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qv;
using P = osProcessingEvents;
using St = osStatusEvents;

namespace {

// Drives a monitor through its setters and records the events it raises as short texts, "S" or "P"
// and the event's number, in the order they arrive. A test sets state, calls take and compares the
// list, so both missing and surplus events fail it.
class MonitorTest : public ::testing::Test
{
protected:
    MonitorTest()
        : monitor(std::make_shared<Monitor>())
        , connection(monitor->handle(), [this](const QString& event, QVariantList& args) {
            // An event that came without arguments would be recorded with the number 0 and not
            // stop the test, because value(0) gives an empty variant when the list is empty.
            const qint32 value = args.value(0).toInt();
            seen << (event == QLatin1String("Status") ? QStringLiteral("S%1").arg(value)
                                                      : QStringLiteral("P%1").arg(value));
        })
    {
    }

    // These two must build the same text as the listener in the constructor, since expected and
    // seen events are compared as strings.
    static QString ps(P event) { return QStringLiteral("P%1").arg(qint32(event)); }
    static QString st(St event) { return QStringLiteral("S%1").arg(qint32(event)); }
    // Returns the events since the last call and starts a new list. Tests also call it without
    // using the result, to drop the events of their preparation.
    QStringList take() { return std::exchange(seen, {}); }

    // The order of declaration counts: the log is in place before the monitor is built, and the
    // list exists before the connection whose listener appends to it. On destruction the
    // connection goes before the list.
    test::ScopedErrorLog log;
    std::shared_ptr<Monitor> monitor;
    QStringList seen;
    EventConnection connection;
};

TEST_F(MonitorTest, LevelsFilterTheStartAndCompleteEventsOnly)
{
    // The flag "passes" covers the start and completion of processing and filing, "items" those of
    // an item. Level names are case-sensitive: "off" acts like "On", and an empty level does too,
    // so of these five just "Off" silences the pass events.
    const struct
    {
        const char* level;
        bool passes;
        bool items;
    } levels[] = { { "", true, false }, { "On", true, false }, { "off", true, false }, { "Off", false, false },
        { "Verbose", true, true } };
    // Any object with a handle will do here, so one Lib serves as both agent and item.
    const auto item = std::make_shared<Lib>();
    for (const auto& l : levels) {
        // A new monitor for each level keeps state from one round out of the next. The connection
        // has to be made again, as the earlier one listens to the monitor of the round before.
        monitor = std::make_shared<Monitor>();
        connection = EventConnection(monitor->handle(), [this](const QString& event, QVariantList& args) {
            const qint32 value = args.value(0).toInt();
            seen << (event == QLatin1String("Status") ? st(St(value)) : ps(P(value)));
        });
        monitor->setLogging(QString::fromLatin1(l.level));
        // Drops anything raised up to here, so the list compared below begins with setProcessing.
        take();
        // Opens processing, filing, agent and item in that order and closes them in reverse, so
        // each start has its completion and the nesting can be read from the events.
        monitor->setProcessing(true);
        monitor->setFiling(true);
        monitor->setCurrentAgent(item->handle());
        monitor->setCurrentItem(QVariant::fromValue(item->handle()));
        monitor->setCurrentItem(QVariant());
        monitor->setCurrentAgent(ObjectHandle());
        monitor->setFiling(false);
        monitor->setProcessing(false);
        // The list grows with the level: "Off" gives 4 events (activity started, agent started,
        // agent complete, activity complete), "On" gives 8 and "Verbose" 10. Status and agent
        // events are expected at every level in the table.
        QStringList expected { st(St::osActivityStarted) };
        if (l.passes)
            expected << ps(P::osProcessingStarted) << ps(P::osFilingStarted);
        expected << ps(P::osAgentStarted);
        if (l.items)
            expected << ps(P::osItemStarted) << ps(P::osItemComplete);
        expected << ps(P::osAgentComplete);
        if (l.passes)
            expected << ps(P::osFilingComplete);
        // The end does not mirror the start: the activity status comes first in both cases, so it
        // stands before osProcessingComplete here just as it stood before osProcessingStarted.
        expected << st(St::osActivityComplete);
        if (l.passes)
            expected << ps(P::osProcessingComplete);
        EXPECT_EQ(take(), expected) << l.level;
    }
}

TEST_F(MonitorTest, FlagsRaiseOnlyOnAChangeAndRunningOnEveryCall)
{
    // The second call changes nothing and raises nothing, so two calls give one pair of events.
    monitor->setProcessing(true);
    monitor->setProcessing(true);
    EXPECT_EQ(take(), QStringList({ st(St::osActivityStarted), ps(P::osProcessingStarted) }));
    // Running has no such check for a change: true, true, false gives start, start, stop. A
    // listener must therefore cope with a repeated start.
    monitor->setRunning(true);
    monitor->setRunning(true);
    monitor->setRunning(false);
    EXPECT_EQ(take(), QStringList({ st(St::osStowletStart), st(St::osStowletStart), st(St::osStowletStop) }));
    // A pass flag set while "Off" is stored silently; its end is raised once the level allows.
    monitor->setLogging(QStringLiteral("Off"));
    monitor->setPurging(true);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_TRUE(monitor->purging());
    monitor->setLogging(QStringLiteral("On"));
    // The flag was already true, so this is a real change and raises a completion for which no
    // start was seen. Raising the level by itself added no event, or the list below would be
    // longer.
    monitor->setPurging(false);
    monitor->setImporting(true);
    monitor->setBackingUp(true);
    EXPECT_EQ(take(), QStringList({ ps(P::osPurgingComplete), ps(P::osImportingStarted), ps(P::osBackupStarted) }));
}

TEST_F(MonitorTest, CurrentObjectsCompleteBeforeTheyAreReplaced)
{
    QStringList read;
    // A second listener reads the monitor from inside the event, which shows what the properties
    // hold at the moment of raising and not just which event was raised.
    EventConnection reader(monitor->handle(), [&](const QString& event, QVariantList&) {
        if (event == QLatin1String("ProcessingStatus"))
            read << monitor->currentFile() + QLatin1Char('/') + monitor->currentStore();
    });
    // Traced: "a" raises a start that reads "a/"; the same value again raises nothing; "b" first
    // raises a completion that still reads "a/", then a start that reads "b/"; the empty name
    // raises a completion that reads "b/". The store's start then reads "/s". If the new value
    // were stored before the completion was raised, a listener would log the wrong file as
    // finished.
    monitor->setCurrentFile(QStringLiteral("a"));
    monitor->setCurrentFile(QStringLiteral("a"));
    monitor->setCurrentFile(QStringLiteral("b"));
    monitor->setCurrentFile(QString());
    monitor->setCurrentStore(QStringLiteral("s"));
    EXPECT_EQ(take(),
        QStringList({ ps(P::osFileStarted), ps(P::osFileComplete), ps(P::osFileStarted), ps(P::osFileComplete),
            ps(P::osStoreStarted) }));
    EXPECT_EQ(read, QStringList({ "a/", "a/", "b/", "b/", "/s" }));
    // An error text has a single event and no completion: setting "e" raises it, while repeating
    // the text or clearing it raises nothing.
    monitor->setCurrentError(QStringLiteral("e"));
    monitor->setCurrentError(QStringLiteral("e"));
    monitor->setCurrentError(QString());
    EXPECT_EQ(take(), QStringList({ ps(P::osProcessingError) }));
    // The same agent again, or none while none is held, raises nothing.
    const auto agent = std::make_shared<Lib>();
    monitor->setCurrentAgent(ObjectHandle());
    monitor->setCurrentAgent(agent->handle());
    monitor->setCurrentAgent(agent->handle());
    EXPECT_EQ(take(), QStringList({ ps(P::osAgentStarted) }));
}

TEST_F(MonitorTest, AnErrorCountedWhileAnItemIsCurrentIsReportedOnceAgainstIt)
{
    const auto first = std::make_shared<Lib>();
    const auto second = std::make_shared<Lib>();
    // The two errors are counted before an item is current, so they must not be charged to the
    // item set next.
    monitor->ProgressCounterSet(QStringLiteral("Errors"), 2);
    monitor->setCurrentItem(QVariant::fromValue(first->handle()));
    take();
    // "Errors" at 2 and 2 seen: nothing.
    monitor->setCurrentItem(QVariant::fromValue(first->handle()));
    EXPECT_TRUE(take().isEmpty());
    // The count goes from 2 to 3 while the first item is current. Clearing the item and setting
    // the second one must give one error event between them, not one each. Item starts and
    // completions do not appear, because the monitor is at its default level.
    monitor->ProgressCounterIncrement(QStringLiteral("Errors"));
    monitor->setCurrentItem(QVariant());
    monitor->setCurrentItem(QVariant::fromValue(second->handle()));
    EXPECT_EQ(take(), QStringList({ ps(P::osProcessingError) }));
    // After a reset the next error counts afresh.
    monitor->ProgressCountersReset();
    // The reset took the count from 3 to 0, and the increment below brings it to 1. A remembered
    // count of 3 must not hide that error, although 1 is the smaller number.
    monitor->setCurrentItem(QVariant::fromValue(second->handle()));
    monitor->ProgressCounterIncrement(QStringLiteral("Errors"));
    monitor->setCurrentItem(QVariant());
    EXPECT_EQ(take(), QStringList({ ps(P::osProcessingError) }));
}

TEST_F(MonitorTest, AbortAndShutdownProtocol)
{
    const auto agent = std::make_shared<Lib>();
    // A request changes no state: aborted stays false until ConfirmAbort is called, which leaves
    // running work the chance to stop at a point of its own choosing.
    monitor->Abort();
    EXPECT_EQ(take(), QStringList({ st(St::osAbortRequested) }));
    EXPECT_FALSE(monitor->aborted());
    // Puts a pass, an agent and a file in place, so that the confirmation has something to clear
    // and something to leave alone.
    monitor->setProcessing(true);
    monitor->setFiling(true);
    monitor->setCurrentAgent(agent->handle());
    monitor->setCurrentFile(QStringLiteral("kept"));
    take();
    monitor->ConfirmAbort();
    // Cleared without completion events.
    EXPECT_EQ(take(), QStringList({ ps(P::osProcessingStopped), st(St::osAbortConfirmed) }));
    EXPECT_TRUE(monitor->aborted());
    EXPECT_FALSE(monitor->processing());
    EXPECT_FALSE(monitor->filing());
    EXPECT_TRUE(monitor->currentAgent().isNull());
    // The current file is not part of what a confirmed abort clears, unlike the agent and the pass
    // flags.
    EXPECT_EQ(monitor->currentFile(), QStringLiteral("kept"));
    // Starting to process again is what takes back the aborted state, so a new run does not begin
    // as an aborted one.
    monitor->setProcessing(true);
    EXPECT_FALSE(monitor->aborted());
    // After Shutdown the same confirmation answers with osShutdownNow in place of
    // osAbortConfirmed, and it does so on each call. The level "Off" does not hold the status
    // event back. The take that follows drops what Shutdown itself raised.
    monitor->Shutdown();
    monitor->setLogging(QStringLiteral("Off"));
    take();
    monitor->ConfirmAbort();
    monitor->ConfirmAbort();
    EXPECT_EQ(take(), QStringList({ st(St::osShutdownNow), st(St::osShutdownNow) }));
    EXPECT_EQ(monitor->statusEventMode(), QString());
}

// Follows one monitor through the life of its counters, so each step builds on the values and the
// order left by the steps before it. Moving or adding a step changes the lists expected further
// down.
TEST(MonitorCounters, SetsClearsIncrementsAndResets)
{
    test::ScopedErrorLog log;
    const auto monitor = std::make_shared<Monitor>();
    // Incrementing a counter that does not exist creates it at 1. Reading a missing one gives 0
    // without creating it, as the check for "Missing" two lines on shows.
    monitor->ProgressCounterIncrement(QStringLiteral("Errors"));
    EXPECT_EQ(monitor->ProgressCounterRead(QStringLiteral("Errors")), 1);
    EXPECT_EQ(monitor->ProgressCounterRead(QStringLiteral("Missing")), 0);
    // Names match regardless of case. The result is a number, -1 for present and 0 for absent, so
    // callers should not compare it with 1.
    EXPECT_EQ(monitor->ProgressCounterExists(QStringLiteral("errors")), -1);
    EXPECT_EQ(monitor->ProgressCounterExists(QStringLiteral("Missing")), 0);
    monitor->ProgressCounterSet(QStringLiteral("Progress"), 3);
    // Setting an existing counter replaces it: it takes the new spelling and moves to the end, so
    // "Errors", created first, is listed after "Progress" as "errors=5". The two calls with an
    // empty name and the clearing of a missing one leave no trace.
    monitor->ProgressCounterSet(QStringLiteral("errors"), 5);
    monitor->ProgressCounterSet(QString(), 9);
    monitor->ProgressCounterClear(QString());
    monitor->ProgressCounterClear(QStringLiteral("Missing"));
    const auto names = [](const std::shared_ptr<CounterCollection>& c) {
        QStringList out;
        for (const Counter& counter : c->counters())
            out << QStringLiteral("%1=%2").arg(counter.Name).arg(counter.Value);
        return out;
    };
    EXPECT_EQ(names(monitor->progressCounters()), QStringList({ "Progress=3", "errors=5" }));
    monitor->ProgressCounterSet(QStringLiteral("Negative"), -2);
    monitor->ProgressCounterIncrement(QStringLiteral("Negative"));
    // An increment moves its counter to the end too: "Progress" goes from 3 to 4 and from first
    // place to last, leaving errors, Negative, Progress.
    monitor->ProgressCounterIncrement(QStringLiteral("Progress"));
    EXPECT_EQ(names(monitor->progressCounters()), QStringList({ "errors=5", "Negative=-1", "Progress=4" }));
    // A reset keeps names and order with new values, in a new collection.
    const auto before = monitor->progressCounters();
    monitor->ProgressCountersReset();
    EXPECT_EQ(names(monitor->progressCounters()), QStringList({ "errors=0", "Negative=0", "Progress=0" }));
    // Whoever still holds the earlier collection keeps the final values of the last run, because
    // the reset does not write into it.
    EXPECT_EQ(names(before), QStringList({ "errors=5", "Negative=-1", "Progress=4" }));
    EXPECT_EQ(monitor->ProgressCounterExists(QStringLiteral("Progress")), -1);
    // The sets are separate.
    monitor->ProgressCounterSet(QStringLiteral("AgentItems"), 3);
    EXPECT_EQ(monitor->ForecastCounterExists(QStringLiteral("AgentItems")), 0);
    monitor->ForecastCounterSet(QStringLiteral("AgentItems"), 4);
    monitor->ForecastCounterIncrement(QStringLiteral("AgentItems"));
    EXPECT_EQ(monitor->ForecastCounterRead(QStringLiteral("AgentItems")), 5);
    monitor->ForecastCounterClear(QStringLiteral("agentitems"));
    EXPECT_EQ(monitor->ForecastCounterExists(QStringLiteral("AgentItems")), 0);
    // An increment beyond the largest value fails, is logged and keeps the value and place.
    monitor->ProgressCounterSet(QStringLiteral("Big"), std::numeric_limits<qint32>::max());
    monitor->ProgressCounterSet(QStringLiteral("After"), 1);
    monitor->ProgressCounterIncrement(QStringLiteral("Big"));
    EXPECT_EQ(monitor->ProgressCounterRead(QStringLiteral("Big")), std::numeric_limits<qint32>::max());
    // "After" is still last, so the addition has to be checked before the counter is taken out and
    // put back. Otherwise a failed increment would lose "Big" or move it.
    EXPECT_EQ(names(monitor->progressCounters()).last(), QStringLiteral("After=1"));
    // This is the first time the log is read in this test, so the single line also shows that the
    // earlier calls with empty or missing names logged nothing.
    EXPECT_EQ(log->takeLines(), QStringList { "Stowlet Monitor.ProgressCounterIncrement: Overflow (6)" });
    // Processing true resets both sets, progress first.
    monitor->setProcessing(true);
    EXPECT_EQ(monitor->ProgressCounterRead(QStringLiteral("errors")), 0);
    // The collections read by position or name, and all at once.
    ObjectHandle collection = toHandle(monitor->handle().get(QStringLiteral("ProgressCounters")));
    Counter counter;
    // Called without a member name, the collection looks up its argument directly. The record
    // carries the stored spelling "errors", not the one asked for.
    ASSERT_TRUE(Counter::fromVariant(collection.call(QString(), { QStringLiteral("ERRORS") }), counter));
    EXPECT_EQ(counter.Name, QStringLiteral("errors"));
    ASSERT_TRUE(Counter::fromVariant(collection.call(QStringLiteral("Item"), { 1 }), counter));
    EXPECT_EQ(collection.get(QStringLiteral("Count")).toInt(), int(monitor->progressCounters()->counters().size()));
    EXPECT_EQ(
        collection.call(QStringLiteral("Items")).toList().size(), collection.get(QStringLiteral("Count")).toInt());
}

// EventDetails gives what a log line shows for each event in one call: the name of the object the
// event concerns, and the forecast counters for a start, the progress counters for the rest.
TEST(MonitorEventDetails, TheNameAndTheCountersOfEachEvent)
{
    test::ScopedErrorLog log;
    const auto monitor = std::make_shared<Monitor>();
    const auto agent = std::make_shared<test::TestAgent>(
        QStringLiteral("Received Emails"), std::make_shared<QStringList>(), monitor);
    const auto item = outlook::Item::create(QStringLiteral("MailItem"));
    item->setSubject(QStringLiteral("Quarterly figures"));
    monitor->setCurrentAgent(agent->handle());
    monitor->setCurrentItem(item);
    monitor->setCurrentStore(QStringLiteral("File-2026"));
    monitor->setCurrentFile(QStringLiteral("File-2026.qvs"));
    // Processing is not switched on in this test, because that would reset both sets and the
    // values below would all read 0.
    monitor->ForecastCounterSet(QStringLiteral("FolderItems"), 40);
    monitor->ForecastCounterSet(QStringLiteral("AgentItems"), 0);
    monitor->ProgressCounterSet(QStringLiteral("Progress"), 3);

    // The two sets share no counter name, so an event that answered from the wrong set would be
    // noticed. "AgentItems" at 0 is listed too: a zero value does not hide a counter.
    const QStringList forecast { "FolderItems=40", "AgentItems=0" };
    const QStringList progress { "Progress=3" };
    // An event about the pass as a whole has no name. The others take it from the current agent,
    // item, store or file, and an error takes the item's subject even though an agent is current
    // as well.
    const struct
    {
        P event;
        QVariant name;
        QStringList counters;
    } cases[] = {
        { P::osProcessingStarted, QVariant(), forecast },
        { P::osAgentStarted, QStringLiteral("Received Emails"), forecast },
        { P::osAgentComplete, QStringLiteral("Received Emails"), progress },
        { P::osFilingStarted, QVariant(), forecast },
        // No folder is current: Empty, as CurrentFolder reads.
        { P::osFolderStarted, QVariant(), forecast },
        { P::osItemStarted, QStringLiteral("Quarterly figures"), forecast },
        { P::osItemComplete, QStringLiteral("Quarterly figures"), progress },
        { P::osProcessingError, QStringLiteral("Quarterly figures"), progress },
        { P::osStoreStarted, QStringLiteral("File-2026"), forecast },
        { P::osStoreComplete, QStringLiteral("File-2026"), progress },
        { P::osFileStarted, QStringLiteral("File-2026.qvs"), forecast },
        { P::osFilingComplete, QVariant(), progress },
        { P::osProcessingStopped, QVariant(), progress },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qint32(c.event));
        // Called by name, as a client in another process calls it.
        const QVariantList details = monitor->handle().call(QStringLiteral("EventDetails"), { qint32(c.event) }).toList();
        // The answer is a pair, the name first and the list of counter records second. The size is
        // asserted because the lines below index into it.
        ASSERT_EQ(details.size(), 2);
        EXPECT_EQ(details.at(0), c.name);
        QStringList counters;
        for (const QVariant& record : details.at(1).toList()) {
            Counter counter;
            ASSERT_TRUE(Counter::fromVariant(record, counter));
            counters << QStringLiteral("%1=%2").arg(counter.Name).arg(counter.Value);
        }
        EXPECT_EQ(counters, c.counters);
    }
    // With no agent and no item current, the names are Empty.
    monitor->setCurrentItem(std::shared_ptr<outlook::Item>());
    monitor->setCurrentAgent(ObjectHandle());
    EXPECT_EQ(monitor->EventDetails(qint32(P::osAgentComplete)).value(0), QVariant());
    EXPECT_EQ(monitor->EventDetails(qint32(P::osItemComplete)).value(0), QVariant());
    EXPECT_TRUE(log->takeLines().isEmpty());
}

} // namespace

namespace {

// What a client reads in the introspection of the monitor and of the root: which events only
// inform (a listener that does not answer in time is dropped) and which wait for an answer.
TEST(EngineEventsTest, ProgressStatusAndTheRootsNewsOnlyInformAndNotifyWaitsForAnAnswer)
{
    // Finds the event's signal in the class's introspection text and tells whether it carries the
    // mark for events that only inform. The pattern stops at the end of the line, so a mark on a
    // neighbouring signal is not taken for this one. A signal that is not found fails the test
    // here; otherwise its empty match would pass for an event that waits for an answer.
    const auto informs = [](const QMetaObject& mo, const QString& className, const QString& event) {
        const QString xml = BusIntrospection::objectXml(&mo, className, {});
        const QRegularExpression signal(QStringLiteral("<signal name=\"%1\">[^\\n]*</signal>").arg(event));
        const QRegularExpressionMatch match = signal.match(xml);
        EXPECT_TRUE(match.hasMatch()) << className.toStdString() << " " << event.toStdString();
        return match.captured(0).contains(QStringLiteral("org.qv.Automation1.Informational"));
    };
    EXPECT_TRUE(informs(Monitor::staticMetaObject, QStringLiteral("Monitor"), QStringLiteral("ProcessingStatus")));
    EXPECT_TRUE(informs(Monitor::staticMetaObject, QStringLiteral("Monitor"), QStringLiteral("Status")));
    for (const char* event : { "Run", "Configured", "Activity" })
        EXPECT_TRUE(informs(Stowlet::staticMetaObject, QStringLiteral("Stowlet"), QString::fromLatin1(event))) << event;
    EXPECT_FALSE(informs(Stowlet::staticMetaObject, QStringLiteral("Stowlet"), QStringLiteral("Notify")));
}

} // namespace
