// The configuration viewer's start against a configuration server whose tree cannot be read: a
// stand-in for QVConfig on the private bus (UnreadableConfigServer) answers the creates, but every
// read of the tree fails. The viewer says that it cannot attach to the configuration, as when the
// server cannot be reached, instead of opening on an empty tree.
#include "configviewer/ConfigViewerForm.h"

#include "platform/desktop/MessageBox.h"
#include "tests/support/BusServices.h"

#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(ConfigViewerUnreadableBusTest, ATreeThatCannotBeReadEndsTheStartUpWithItsMessage)
{
    QProcess server;
    server.start(QStringLiteral(QV_UNREADABLE_CONFIG_SERVER));
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.readAllStandardOutput().contains("ready") || server.state() != QProcess::Running; },
        60000));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();
    ASSERT_TRUE(test::busServiceRunning(QStringLiteral("org.qv.QVConfig")));

    MessageBox::takePrompts();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        ConfigViewerForm form;
        EXPECT_FALSE(form.load());
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.findChild<QTreeWidget*>(QStringLiteral("tvwConfig"))->topLevelItemCount(), 0);
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.at(0).text, QStringLiteral("Unrecoverable Error - Unable to attach to Config"));
    EXPECT_EQ(prompts.at(0).buttons, MessageBox::Buttons::Ok);

    server.terminate();
    EXPECT_TRUE(server.waitForFinished(60000));
    test::expectServicesEnd({ "org.qv.QVConfig", "org.qv.QVErrorLog" }, 30000);
}

} // namespace
