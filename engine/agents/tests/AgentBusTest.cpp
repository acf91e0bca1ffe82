// An agent's runs across the real servers on a private bus: QVErrorLog, QVConfig and QVStowlet are
// activated on demand; this process builds a small demo profile, configures one mail agent through
// the engine as the control panel does, holds the engine's root, starts it and follows its monitor.
// The engine's file timer runs the agent; the checks read the monitor's counters as each run ends,
// the agent's archive count and the error log's file.
#include "engine/agents/tests/AgentBusFixture.h"

using namespace qv;
using namespace qv::test;

namespace {

class AgentBusTest : public AgentBusFixture
{
};

TEST_F(AgentBusTest, AFolderTreeIsFiledOnceAnEditIsUpdatedAndAnImportRunsOnceAtItsTime)
{
    int treeItems = 0;
    int diaryItems = 0;
    QString oldMail;
    {
        const ProfileSession profile;
        const auto inbox = profile.inbox();
        treeItems = fileableItems(inbox) + fileableItems(inbox->folders()->item(QStringLiteral("Projects")));
        diaryItems = inbox->folders()->item(QStringLiteral("Diary"))->items()->count();
        oldMail = profile.mailbox()->folders()->item(QStringLiteral("Old mail"))->folderPath();
    }
    ASSERT_GT(diaryItems, 0);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
        ASSERT_TRUE(agent.call(QStringLiteral("AddImport"), { oldMail, false }).toBool());
        // Not due yet: filing runs first, the import only at the time set further down.
        agent.let(QStringLiteral("ImportTime"),
            QVariant::fromValue(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addDays(1))));
    });

    // The first run files the Inbox and its mail sub-folder, never the calendar sub-folder.
    const std::optional<Counters> first = firstRun();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(QStringLiteral("NewItems")), treeItems) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("CompletedFolders")), 2) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("Errors")), 0) << describe(*first);
    EXPECT_EQ(archived(), treeItems);

    // A second run files nothing new: what it reads again it finds archived.
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(second->value(QStringLiteral("Updates")), 0) << describe(*second);
    EXPECT_GT(second->value(QStringLiteral("Duplicates")), 0) << describe(*second);
    EXPECT_EQ(archived(), treeItems);

    // A post edited in the mail client replaces its archived copy.
    {
        const ProfileSession profile;
        const auto post = profile.inbox()->items()->find(QStringLiteral("[Subject] = 'PostItem 1'"));
        ASSERT_TRUE(post);
        post->setBody(QStringLiteral("edited after filing"));
        post->save();
    }
    const std::optional<Counters> third = fileOnce();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->value(QStringLiteral("Updates")), 1) << describe(*third);
    EXPECT_EQ(third->value(QStringLiteral("NewItems")), 0) << describe(*third);
    EXPECT_EQ(archived(), treeItems);
    EXPECT_TRUE(m_importStarts.isEmpty());

    // The import runs once, at its time, and its entry goes.
    const QDateTime importAt = QDateTime::currentDateTime().addSecs(2);
    const AutomationDate importDate = *AutomationDateTime::fromDateTime(importAt);
    m_agent.let(QStringLiteral("ImportTime"), QVariant::fromValue(importDate));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_importRuns.isEmpty(); }, waitMsecs));
    ASSERT_EQ(m_importStarts.size(), 1);
    EXPECT_GE(m_importStarts.first(), AutomationDateTime::toDateTime(importDate));
    EXPECT_EQ(m_importRuns.first().value(QStringLiteral("Errors")), 0) << describe(m_importRuns.first());
    EXPECT_EQ(archived(), treeItems + 3);
    EXPECT_EQ(toHandle(m_agent.get(QStringLiteral("Imports"))).get(QStringLiteral("Count")).toInt(), 0);
    EXPECT_EQ(m_agent.get(QStringLiteral("ImportTime")).value<AutomationDate>(), AutomationDate {});
    // Ten more ticks: nothing is imported again.
    QTest::qWait(1000);
    EXPECT_EQ(m_importStarts.size(), 1);
    EXPECT_EQ(archived(), treeItems + 3);
    EXPECT_FALSE(logText().contains(QStringLiteral(" : Agent : "))) << logText().toStdString();
}

TEST_F(AgentBusTest, AStopDuringALongRunEndsItWithinOneItemAndTheMonitorAnswersMeanwhile)
{
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
    });

    // The control panel reads the monitor while the run goes on: each read is answered between
    // two items.
    QList<qint32> progress;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Counters now = toMap(m_monitor.ProgressCounters());
            if (now.contains(QStringLiteral("Progress")))
                progress.append(now.value(QStringLiteral("Progress")));
            return !progress.isEmpty() && progress.last() >= 20;
        },
        waitMsecs));
    EXPECT_LT(progress.last(), bulkItems);

    // The stop asks the running walk to abort; the counters are read as it is asked.
    m_engine.SetRun(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_stopped; }, waitMsecs));
    ASSERT_TRUE(m_atAbort);
    const qint32 filedAtAbort = m_atAbort->value(QStringLiteral("NewItems"));
    const qint32 filed = archived();
    // At most the item in hand when the stop came is filed after it.
    EXPECT_GE(filed, filedAtAbort) << describe(*m_atAbort);
    EXPECT_LE(filed, filedAtAbort + 1) << describe(*m_atAbort);
    EXPECT_LT(filed, bulkItems);
    // The engine raises Run(False) before it stores the flag, so the flag is read once stored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_engine.Run(); }, waitMsecs));
    // Ten timer intervals later nothing more was filed.
    QTest::qWait(1000);
    EXPECT_EQ(archived(), filed);
    // An aborted run ends as stopped, not as complete.
    EXPECT_EQ(m_processingStops, 1);
    EXPECT_TRUE(m_filingRuns.isEmpty());
}

// A client's run of an agent (the control panel's File Now) while the engine runs, long enough for
// many of the engine's timer intervals, with another agent falling due once it has begun: the
// timer does not tick inside it. No Activity reaches the client before the run's answer and no
// agent is logged as finding a run in progress; the due agent is filed by a tick after the run.
TEST_F(AgentBusTest, TheEnginesTimerNeverTicksInsideAClientsRun)
{
    // Enough for the run to last many of the test's 100 ms timer intervals.
    constexpr int bulkItems = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    const QVariant filedJustNow = QVariant::fromValue(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime()));
    ObjectHandle other;
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
        agent.let(QStringLiteral("LastFile"), filedJustNow);
        other = toHandle(
            m_engine.History().handle().call(QStringLiteral("CreateAgent"), { QStringLiteral("Sent Emails") }));
        ASSERT_FALSE(other.isNull());
        other.let(QStringLiteral("PurgeDisabled"), true);
        other.let(QStringLiteral("StoreUnits"), QStringLiteral("Year"));
        other.let(QStringLiteral("StoreFormat"), QStringLiteral("'@yyyy'"));
        ASSERT_TRUE(other.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
        other.let(QStringLiteral("LastFile"), filedJustNow);
    });

    // The other agent falls due as the client's run begins to file; from then on every tick finds
    // it due.
    bool inRun = false;
    std::optional<QElapsedTimer> dueFor;
    m_onProcessing = [&](osProcessingEvents event) {
        if (inRun && !dueFor && event == osProcessingEvents::osFilingStarted) {
            other.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
            dueFor.emplace().start();
        }
    };
    inRun = true;
    const QVariant ran = m_agent.callForWork(QStringLiteral("RunFile"));
    inRun = false;
    const QStringList activityInRun = m_activity;
    const QString logInRun = logText();
    m_onProcessing = nullptr;
    ASSERT_TRUE(dueFor);
    EXPECT_TRUE(ran.toBool());
    EXPECT_EQ(archived(), bulkItems);
    EXPECT_EQ(activityInRun, QStringList()) << "in the run's last " << dueFor->elapsed() << " ms";
    EXPECT_FALSE(logInRun.contains(QStringLiteral("A run is in progress"))) << logInRun.toStdString();

    // The tick that was passed over comes again after the run and files the other agent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_activity.contains(QStringLiteral("Complete")); }, waitMsecs));
    EXPECT_EQ(m_activity, QStringList({ QStringLiteral("Start"), QStringLiteral("Complete") }));
    EXPECT_NE(other.get(QStringLiteral("LastFile")).value<AutomationDate>(), AutomationDate {});
    EXPECT_FALSE(logText().contains(QStringLiteral("A run is in progress"))) << logText().toStdString();
}

// Introspecting an agent from outside, as gdbus does (it also asks for the properties' values to
// show them), describes its members and runs none of them: a live agent, and the class's own path,
// which serves each call with a new agent that belongs to no history. The error log gets no line.
TEST_F(AgentBusTest, IntrospectingAnAgentFromOutsideRunsNothing)
{
    startEngine([](const ObjectHandle&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded > 0; }, waitMsecs));
    ASSERT_TRUE(m_agent.remote());
    const QString before = logText();
    const QList<std::pair<QString, QString>> agents {
        { m_agent.remote()->owner(), m_agent.remote()->path() },
        { QStringLiteral("org.qv.QVStowlet"), QStringLiteral("/org/qv/QVStowlet/Agent") },
    };
    for (const auto& [owner, path] : agents) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            { QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), owner,
                QStringLiteral("--object-path"), path });
        ASSERT_TRUE(gdbus.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, waitMsecs));
        const QString described = QString::fromUtf8(gdbus.readAllStandardOutput());
        ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
        EXPECT_TRUE(described.contains(QStringLiteral("RunFile("))) << path.toStdString() << described.toStdString();
        // Listed, and not read.
        EXPECT_TRUE(described.contains(QStringLiteral(" EarliestStore;")))
            << path.toStdString() << described.toStdString();
        EXPECT_EQ(logText(), before) << path.toStdString();
    }
}

TEST_F(AgentBusTest, ASubFolderThatFailsIsLoggedWhileTheOtherFoldersAreFiledAndTheEngineGoesOn)
{
    int treeItems = 0;
    {
        const ProfileSession profile;
        const auto inbox = profile.inbox();
        treeItems = fileableItems(inbox) + fileableItems(inbox->folders()->item(QStringLiteral("Projects")));
        const auto broken = inbox->folders()->add(QStringLiteral("Broken"), outlook::NameSpace::FolderInbox);
        std::shared_ptr<outlook::Item> mail;
        for (int i = 1; i <= 2; ++i) {
            mail = broken->items()->add(outlook::Folder::MailItems);
            mail->setSubject(QStringLiteral("Broken %1").arg(i));
            mail->save();
        }
        // One item of a kind the mail client does not know, written into the store file: the
        // folder's items cannot be read.
        broken->store()->exec(
            QStringLiteral("UPDATE items SET type_name = 'BrokenItem' WHERE entry_id = ?"), { mail->entryID() });
    }
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
    });

    // The Inbox and its good sub-folder are filed; the broken one is logged and passed over.
    const std::optional<Counters> first = firstRun();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(QStringLiteral("NewItems")), treeItems) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("CompletedFolders")), 2) << describe(*first);
    EXPECT_EQ(archived(), treeItems);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" : Agent : FileFolder : ")) && log.contains(QStringLiteral("BrokenItem")))
        << log.toStdString();

    // The engine still runs, answers and files again.
    EXPECT_TRUE(m_engine.Run());
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(archived(), treeItems);
}

TEST_F(AgentBusTest, TheLastClientGoingDuringALongRunEndsTheRunAndItsTickBeforeTheEngineEnds)
{
    // Enough for the run to be well under way when the client goes.
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toMap(m_monitor.ProgressCounters()).value(QStringLiteral("Progress")) >= 20; }, waitMsecs));
    const QString agentName = m_agent.get(QStringLiteral("Name")).toString();
    const QString logPath = ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString();

    // Everything goes in the middle of the run: the engine ends the run and its tick, then itself,
    // and the other servers follow.
    letGo();
    for (const char* name : { "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" })
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QString::fromLatin1(name)); }, 20000)) << name;
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral(" : Stop : Stowlet :  :  : - : "))) << log.toStdString();
    // The run's objects and the monitor ended before the root's note.
    const QStringList remaining = log.split(QLatin1Char('\n')).filter(QStringLiteral("Stowlet:"));
    EXPECT_TRUE(remaining.isEmpty()) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" : Agent : "))) << log.toStdString();

    // The engine comes back running and files the rest; what the first run filed is there once.
    ASSERT_NO_FATAL_FAILURE(attach());
    m_engine.Begin();
    EXPECT_TRUE(m_engine.Run());
    // A stop and a start take the short interval of the test's configuration.
    m_engine.SetRun(false);
    m_engine.SetRun(true);
    m_agent = m_engine.History().Agent(agentName).handle();
    ASSERT_FALSE(m_agent.isNull());
    const std::optional<Counters> rest = fileOnce();
    ASSERT_TRUE(rest);
    const qint32 newItems = rest->value(QStringLiteral("NewItems"));
    EXPECT_GT(newItems, 0) << describe(*rest);
    EXPECT_LE(newItems, bulkItems - 20) << describe(*rest);
    EXPECT_EQ(newItems + rest->value(QStringLiteral("Duplicates")), bulkItems) << describe(*rest);
    EXPECT_EQ(rest->value(QStringLiteral("Errors")), 0) << describe(*rest);
    EXPECT_EQ(archived(), bulkItems);
}

TEST_F(AgentBusTest, TheEnginesStopLeavesNoneOfItsObjectsBehindAndTakesBackWhatAClientHeldPastIt)
{
    // A client that, as the control panel does, still holds the agents' and periods' collections
    // and one agent when the root goes: the root's stop lists that agent (and the monitor its last
    // run follows) but no period, and once the client lets go of it the counts are taken back, so
    // that the configuration store's later stop lists nothing of the engine's.
    startEngine([](const ObjectHandle&) {});
    ASSERT_TRUE(firstRun());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
    ObjectHandle agents;
    ObjectHandle periods;
    {
        const ObjectHandle history = m_engine.History().handle();
        agents = toHandle(history.get(QStringLiteral("Agents")));
        periods = toHandle(history.get(QStringLiteral("Periods")));
    }
    ASSERT_FALSE(agents.isNull());
    ASSERT_FALSE(periods.isNull());
    ObjectHandle agent = m_agent;
    const QString logPath = ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString();
    const auto readLog = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    letGoOfEngine();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readLog().contains(QStringLiteral(" : Stop : Stowlet :  :  : - : ")); }, waitMsecs));
    agents = ObjectHandle();
    periods = ObjectHandle();
    agent = ObjectHandle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QStringLiteral("org.qv.QVStowlet")); }, waitMsecs));
    ConfigClient::detach();
    ErrorLogClient::detach();
    for (const char* name : { "org.qv.QVConfig", "org.qv.QVErrorLog" })
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QString::fromLatin1(name)); }, waitMsecs)) << name;

    // The engine's own objects, by the component they are counted under, in each stop's report.
    QMap<QString, QStringList> remaining;
    for (const QString& line : readLog().split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QStringLiteral(" : "));
        if (fields.size() > 6 && fields.at(1) == QStringLiteral("Remaining Objects") && line.contains(QStringLiteral("Stowlet:")))
            remaining[fields.at(2)].append(fields.at(6).section(QLatin1Char(' '), 0, 1));
    }
    const QStringList atStop = remaining.value(QStringLiteral("Stowlet"));
    EXPECT_TRUE(atStop.contains(QStringLiteral("1 Agent"))) << readLog().toStdString();
    EXPECT_TRUE(atStop.filter(QRegularExpression(QStringLiteral(" (Period|History)$"))).isEmpty())
        << readLog().toStdString();
    EXPECT_TRUE(remaining.value(QStringLiteral("Config")).isEmpty()) << readLog().toStdString();
}

} // namespace
