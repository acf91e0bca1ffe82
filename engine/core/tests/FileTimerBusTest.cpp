// The file timer's tick while this process serves a call from another one, or waits for the
// answer to its own: it starts nothing, and the next tick runs what is due. The root and its agent
// live in the test process; the configuration server on the private bus is the peer whose call
// this process serves (an event it raises here) or waits on (held with SIGSTOP).
#include "engine/core/Stowlet.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/ObjectHandle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;

namespace {

TEST(FileTimerBusTest, ATickInsideACallStartsNothingAndTheNextOneRuns)
{
    test::EngineTestEnvironment env;
    const auto agent = env.addAgent(QStringLiteral("A"));
    agent->tasks = osAgentTasks::osRunFile;
    // Stopped, so that only the test's own ticks come.
    env.setSetting(QStringLiteral("Configured"), true);
    const auto root = env.root();
    root->Begin();
    const auto ran = [&] { return env.journal->contains(QStringLiteral("A.RunFile")); };

    const ObjectHandle peer = ObjectHandle::create(QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"));
    ASSERT_FALSE(peer.isNull());
    const uint peerPid = QDBusConnection::sessionBus()
                             .interface()
                             ->servicePid(QStringLiteral("org.qv.QVConfig"))
                             .value();
    ASSERT_GT(peerPid, 0u);

    // Serving: the server raises an event here, posted to it so that this process waits on nothing.
    bool served = false;
    EventConnection events(peer, [&](const QString&, QVariantList&) {
        root->tick();
        served = true;
    });
    peer.post(QStringLiteral("GenerateEvent"), { QStringLiteral("ModifyConfigEntryContent"), QVariant::fromValue(ObjectHandle()) });
    ASSERT_TRUE(QTest::qWaitFor([&] { return served; }, 30000));
    EXPECT_FALSE(ran());
    events.disconnect();
    env.journal->clear();

    // Waiting: a timer that fires while a call to the stopped server waits for its answer.
    bool waited = false;
    QTimer::singleShot(0, [&] {
        root->tick();
        waited = true;
    });
    ASSERT_EQ(::kill(pid_t(peerPid), SIGSTOP), 0);
    EXPECT_THROW(peer.get(QStringLiteral("Name")), AutomationError);
    ::kill(pid_t(peerPid), SIGCONT);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(ran());

    root->tick();
    EXPECT_TRUE(ran());
}

} // namespace
