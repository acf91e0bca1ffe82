// The engine's connector in one process: the shared root and the connector count, the boot file
// that seeds the engine's section, the values read once, failed start-ups, and the one monitor.
#include "platform/automation/AutomationBus.h"
#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "platform/desktop/MessageBox.h"
#include "engine/core/Monitor.h"
#include "tests/support/RecordingErrorLog.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletConnector.h"
#include "engine/core/StowletServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The section carries the three strings but no WorldEnds, so a store seeded from it still leaves
// the year bound to be created by the connector's start-up.
const QString s_section
    = QStringLiteral("<ConfigEntry Name=\"Stowlet\" ContentType=\"Collection\">"
                     "<ConfigEntry Name=\"Strings\" ContentType=\"Collection\">"
                     "<ConfigEntry Name=\"StowletID\" ContentType=\"String\">SID</ConfigEntry>"
                     "<ConfigEntry Name=\"StowletModStamp\" ContentType=\"String\">SMS</ConfigEntry>"
                     "<ConfigEntry Name=\"ModStampFormat\" ContentType=\"String\">yyyymmdd</ConfigEntry>"
                     "</ConfigEntry></ConfigEntry>");

// Each test gets its own error log, its own empty configuration tree and an emptied boot folder.
// The log and the tree are members, so they outlive TearDown and are still there while the server
// is reset.
class StowletConnectorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The boot file is loaded into an entry made in the configuration store: here, locally.
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return ConfigEntry::make(); });
    }

    // The server is reset before the new tree is attached, so no root from an earlier test carries
    // over into this one.
    void SetUp() override
    {
        StowletServer::reset();
        ConfigClient::attachTo(tree->handle());
        bootFolder = QDir(test::testHome()).filePath(QStringLiteral("program"));
        // A boot file written by an earlier test would otherwise still be found, and the tests
        // that rely on its absence would start up normally.
        QDir(bootFolder).removeRecursively();
        QDir().mkpath(bootFolder);
        StowletServer::setBootFolder(bootFolder);
    }

    // The locals of the test body, connectors included, are gone by now. The server is reset while
    // the configuration is still attached.
    void TearDown() override
    {
        StowletServer::reset();
        ConfigClient::detach();
    }

    // Writes the boot file under the name the server looks for. The file is closed when this
    // returns, so a connector made afterwards reads the whole text. A failed ASSERT leaves only
    // this helper, not the calling test.
    void writeBoot(const QString& text)
    {
        QFile file(QDir(bootFolder).filePath(StowletServer::bootFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    QString bootFolder;
};

TEST_F(StowletConnectorTest, ConnectorsShareOneRootAndTheLastDeletesIt)
{
    writeBoot(s_section);
    auto first = std::make_shared<StowletConnector>();
    auto second = std::make_shared<StowletConnector>();
    ASSERT_TRUE(first->isCounted());
    EXPECT_EQ(StowletServer::connectorCount(), 2);
    EXPECT_TRUE(first->stowlet().isSameObject(second->stowlet()));
    EXPECT_EQ(first->handle().get(QStringLiteral("Componant")), QVariant(QStringLiteral("Stowlet")));
    EXPECT_EQ(first->handle().get(QStringLiteral("Version")), QVariant(QStringLiteral("1.0.0")));
    // A client holds the root while the connectors go.
    ObjectHandle held = first->stowlet();
    // Begin, Configured and Run together bring the file timer up, which gives the later checks
    // something to see stopping.
    held.localAs<Stowlet>()->Begin();
    held.localAs<Stowlet>()->setConfigured(true);
    held.localAs<Stowlet>()->setRun(true);
    ASSERT_TRUE(held.localAs<Stowlet>()->fileTimer().isActive());
    first.reset();
    // With one of two connectors gone the count falls from 2 to 1, and the root must go on working
    // with its timer running.
    EXPECT_EQ(StowletServer::connectorCount(), 1);
    EXPECT_TRUE(held.localAs<Stowlet>()->fileTimer().isActive());
    second.reset();
    EXPECT_EQ(StowletServer::connectorCount(), 0);
    // The last release clears the server's root and monitor and detaches the configuration client,
    // although the handle still keeps the root object itself alive.
    EXPECT_EQ(StowletServer::root(), nullptr);
    EXPECT_EQ(StowletServer::monitor(), nullptr);
    EXPECT_FALSE(ConfigClient::isAttached());
    // Deleted: the timer is off and stays off.
    EXPECT_FALSE(held.localAs<Stowlet>()->fileTimer().isActive());
    EXPECT_FALSE(log->notes().contains(QStringLiteral("Stop Stowlet")));
    // Letting go of the last reference ends the object, and only then is the stop note written.
    // Deletion by the last connector and the end of the object are two separate steps.
    held = ObjectHandle();
    EXPECT_EQ(log->notes(), QStringList({ "Start Stowlet", "Stop Stowlet" }));
    EXPECT_EQ(log->liveCount(QStringLiteral("StowletConnector")), 0);
}

TEST_F(StowletConnectorTest, AMissingSectionIsSeededFromTheBootFileAndTheValuesAreRead)
{
    writeBoot(s_section);
    const auto connector = std::make_shared<StowletConnector>();
    ASSERT_TRUE(connector->isCounted());
    // The seeded section lands below "Componants" in the tree, so its strings are reached by the
    // full path from there.
    EXPECT_EQ(
        tree->GetContent(QStringLiteral("Componants.Stowlet.Strings.StowletID")), QVariant(QStringLiteral("SID")));
    EXPECT_EQ(EngineProcessValues::identityPropertyName(), QStringLiteral("SID"));
    EXPECT_EQ(EngineProcessValues::modStampPropertyName(), QStringLiteral("SMS"));
    EXPECT_EQ(EngineProcessValues::modStampFormat(), QStringLiteral("yyyymmdd"));
    // A missing year bound is created with its default.
    EXPECT_EQ(EngineProcessValues::yearBound(), 3000);
    // The default is also written back to the store, as a 16-bit number, and not just held in
    // memory.
    EXPECT_EQ(tree->GetContent(QStringLiteral("Componants.Stowlet.WorldEnds")), QVariant::fromValue(qint16(3000)));
}

// No boot file is written here. An attempt to read one would log "Unable to Open Boot Config", so
// the empty log at the end shows that the present section was enough.
TEST_F(StowletConnectorTest, APresentSectionIsKeptAndTheBootFileNotRead)
{
    tree->SetContent(QStringLiteral("Mine"), QStringLiteral("Componants.Stowlet.Strings.StowletID"));
    tree->SetContent(QVariant::fromValue(qint16(2500)), QStringLiteral("Componants.Stowlet.WorldEnds"));
    const auto connector = std::make_shared<StowletConnector>();
    ASSERT_TRUE(connector->isCounted());
    EXPECT_EQ(EngineProcessValues::identityPropertyName(), QStringLiteral("Mine"));
    // ModStampFormat is missing from the present section: it reads as an empty string, is not
    // filled in from elsewhere and logs nothing.
    EXPECT_EQ(EngineProcessValues::modStampFormat(), QString());
    EXPECT_EQ(EngineProcessValues::yearBound(), 2500);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join(u'\n').toStdString();
}

// A connector whose start-up failed is not counted and does not uncount on release.
TEST_F(StowletConnectorTest, AFailedStartUpCountsNothing)
{
    // The tree is empty and there is no boot file, so the start-up has nothing to seed the section
    // from.
    auto failed = std::make_shared<StowletConnector>();
    EXPECT_FALSE(failed->isCounted());
    EXPECT_TRUE(failed->stowlet().isNull());
    EXPECT_EQ(StowletServer::connectorCount(), 0);
    EXPECT_TRUE(log->lines().contains(
        QStringLiteral("Stowlet StowletConnector.Class_Initialize: Unable to Open Boot Config (0)")));
    writeBoot(s_section);
    auto working = std::make_shared<StowletConnector>();
    ASSERT_TRUE(working->isCounted());
    // The failed connector goes while the working one lives. If it uncounted, the count would drop
    // from 1 to 0 and the root would be deleted under the working connector.
    failed.reset();
    EXPECT_EQ(StowletServer::connectorCount(), 1);
    EXPECT_NE(StowletServer::root(), nullptr);
    working.reset();
    EXPECT_EQ(StowletServer::root(), nullptr);
}

TEST_F(StowletConnectorTest, ABootFileThatCannotBeAttachedIsLogged)
{
    // Its top entry is not named after the section, and "Componants" holds a value.
    tree->SetContent(QStringLiteral("not a collection"), QStringLiteral("Componants"));
    // The boot file is present, so the start-up gets past opening it and fails at the attach step,
    // which logs a different message.
    writeBoot(s_section);
    const auto connector = std::make_shared<StowletConnector>();
    EXPECT_FALSE(connector->isCounted());
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Unable to attach Boot Config")))
        << log->lines().join(u'\n').toStdString();
}

TEST_F(StowletConnectorTest, WithoutAnErrorLogTheConnectorSaysSoAndGoesNoFurther)
{
    // The fixture's log is detached and the attacher replaced by one that fails, so the connector
    // cannot get a log by attaching again.
    ErrorLogClient::detach();
    ErrorLogClient::setAttacher([] { return AttachResult::failed(AttachResult::Server::ErrorLog, QString()); });
    // The answer must be queued before the connector is made, because the message box comes up
    // during its construction.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    const auto connector = std::make_shared<StowletConnector>();
    EXPECT_FALSE(connector->isCounted());
    const auto prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Unable to obtain reference to Error Log"));
    EXPECT_EQ(StowletServer::root(), nullptr);
}

// The root, the state machine and clients listen to one monitor for as long as the root lives.
TEST_F(StowletConnectorTest, ALaterConnectorKeepsTheMonitor)
{
    writeBoot(s_section);
    const auto first = std::make_shared<StowletConnector>();
    const auto monitor = StowletServer::monitor();
    const auto second = std::make_shared<StowletConnector>();
    EXPECT_EQ(StowletServer::monitor(), monitor);
    const auto root = StowletServer::root();
    EXPECT_TRUE(toHandle(root->handle().get(QStringLiteral("Monitor"))).isSameObject(monitor->handle()));
    root->Begin();
    root->setConfigured(true);
    root->setRun(true);
    // This monitor was taken before the second connector was made. The root's move to osProcessing
    // shows that it still listens to the same one.
    monitor->setProcessing(true);
    EXPECT_EQ(root->state(), osStates::osProcessing);
}

} // namespace
