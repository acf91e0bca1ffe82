// What the archive model asks of the root, through the stand-in model on EngineRoot: its parent
// links reach the root without owning it, and an agent's run asks the clients, reads the root's
// settings and stops the engine through them.
#include "engine/core/EngineRoot.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "platform/outlook/NameSpace.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A running engine whose one agent has filing due.
std::shared_ptr<Stowlet> runningRoot(test::EngineTestEnvironment& env, const std::shared_ptr<test::TestAgent>& agent)
{
    agent->tasks = osAgentTasks::osRunFile;
    agent->actionIn = QStringLiteral("RunFile");
    env.setSetting(QStringLiteral("Configured"), true);
    env.setSetting(QStringLiteral("Run"), true);
    const auto root = env.root();
    root->Begin();
    return root;
}

TEST(EngineRoot, TheModelReachesTheRootThroughItsParentLinks)
{
    test::EngineTestEnvironment env;
    const auto agent = env.addAgent(QStringLiteral("A"));
    const auto root = env.root();
    ASSERT_NE(root->history(), nullptr);
    const std::shared_ptr<EngineRoot> reached = agent->root();
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached.get(), static_cast<EngineRoot*>(root.get()));
    // Parent on the automation surface: the root's own object.
    EXPECT_TRUE(reached->automationHandle().isSameObject(root->handle()));
    EXPECT_EQ(reached->monitor(), env.monitor());
    EXPECT_EQ(reached->history(), root->history());
    EXPECT_EQ(reached->nameSpace(), root->nameSpace());
}

// Catches an owning link from the model back to the root: the root would never end.
TEST(EngineRoot, TheModelDoesNotKeepTheRootAlive)
{
    test::EngineTestEnvironment env;
    const auto agent = env.addAgent(QStringLiteral("A"));
    auto root = std::make_shared<Stowlet>(env.historyMaker());
    const std::weak_ptr<Stowlet> weakRoot = root;
    ASSERT_NE(root->history(), nullptr);
    const auto history = env.history();
    ASSERT_NE(history->parent(), nullptr);
    root.reset();
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_EQ(history->parent(), nullptr);
    EXPECT_EQ(agent->root(), nullptr);
}

TEST(EngineRoot, AnAgentAsksTheClientsAndReadsTheRootsSettings)
{
    test::EngineTestEnvironment env;
    env.setSetting(QStringLiteral("Logging"), QStringLiteral("Verbose"));
    const auto agent = env.addAgent(QStringLiteral("A"));
    const auto root = runningRoot(env, agent);
    EventConnection client(root->handle(), [](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Notify"))
            args[2] = QVariant::fromValue(qint16(slPurgeNotifyResult::PRContinue));
    });
    qint16 answer = -1;
    QString logging;
    bool frozen = true;
    agent->action = [&] {
        const auto parentRoot = agent->root();
        QVariant type = enumVariant(SLNotifyType::NTPurgeWarning);
        QVariant details;
        answer = parentRoot->notify(type, details);
        logging = parentRoot->logging();
        frozen = parentRoot->freeze();
    };
    root->tick();
    EXPECT_EQ(answer, qint16(slPurgeNotifyResult::PRContinue));
    EXPECT_EQ(logging, QStringLiteral("Verbose"));
    EXPECT_FALSE(frozen);
    EXPECT_EQ(root->state(), osStates::osRunning);
}

// An aborted run sets the engine's Run to False through its parents: the engine stops.
TEST(EngineRoot, AnAgentStopsTheEngineThroughTheRoot)
{
    test::EngineTestEnvironment env;
    const auto agent = env.addAgent(QStringLiteral("A"));
    const auto root = runningRoot(env, agent);
    agent->action = [&] { agent->root()->setRun(false); };
    root->tick();
    EXPECT_EQ(root->state(), osStates::osStopped);
    EXPECT_FALSE(root->run());
    EXPECT_FALSE(root->fileTimer().isActive());
}

} // namespace
