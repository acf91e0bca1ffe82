// The control panel against the real servers on the private bus: its start activates QVErrorLog
// and QVConfig, seeds its section from the boot file beside the built program, whose icons lie
// there too, and shows its empty main window; the program itself starts there as well.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

bool serviceRunning(const char* name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(name));
}

const QDir s_programDir(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));

TEST(ControlStartupBusTest, ThePanelStartsOnTheRealServersAndShowsItsEmptyWindow)
{
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        ASSERT_TRUE(startup.main());
        EXPECT_TRUE(serviceRunning("org.qv.QVConfig"));
        EXPECT_TRUE(serviceRunning("org.qv.QVErrorLog"));
        PopupWindow* window = startup.mainWindow();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Stowlet Control Panel"));
        EXPECT_EQ(
            ConfigClient::root().GetContent(QStringLiteral("Componants.StowletControl.Strings.ProductName")).toString(),
            QStringLiteral("Orvane Stowlet"));
        // Empty: no control of the window shows.
        for (const QWidget* child : window->findChildren<QWidget*>())
            EXPECT_FALSE(child->isVisible()) << child->objectName().toStdString();

        QSignalSpy unloaded(window, &PopupWindow::unloaded);
        window->close();
        EXPECT_EQ(unloaded.count(), 1);
        EXPECT_FALSE(ConfigClient::isAttached());
    }
    // With no client left the servers end.
    EXPECT_TRUE(QTest::qWaitFor([] { return !serviceRunning("org.qv.QVConfig"); }, 60000));
}

TEST(ControlStartupBusTest, TheIconsLieBesideTheProgram)
{
    for (const char* name : { "Stopped.ico", "Running.ico", "ProcessingA.ico", "ProcessingB.ico", "BackingupA.ico",
             "BackingupB.ico", "tick.ico", "cross.ico" }) {
        const QImage icon(s_programDir.filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(icon.isNull()) << name;
        EXPECT_EQ(icon.size(), QSize(32, 32)) << name;
    }
}

TEST(ControlStartupBusTest, TheProgramRunsUntilItIsEnded)
{
    QProcess panel;
    panel.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
    ASSERT_TRUE(panel.waitForStarted());
    // Up once it has seeded its section and holds the servers.
    ASSERT_TRUE(ConfigClient::attach().isAttached());
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return bool(ConfigClient::root().Entry(QStringLiteral("Componants.StowletControl"))); }, 60000));
    EXPECT_EQ(panel.state(), QProcess::Running) << panel.readAllStandardError().toStdString();
    ConfigClient::detach();
    panel.terminate();
    EXPECT_TRUE(panel.waitForFinished(30000));
}

} // namespace
