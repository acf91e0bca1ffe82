#pragma once

// The real control panel program run as its own process against the real engine and configuration
// store on the private bus, under Xvfb with a notification-area host that reads its tray icon and
// clicks its menu. Each test starts a panel configured and running, whose window shows.

#include "controlpanel/tests/PanelBusFixture.h"
#include "controlpanel/tests/PanelTrayDesktop.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/EngineClient.h"
#include "platform/desktop/AppFolders.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/NotificationAreaHost.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace qv::test {

class PanelProgramFixture : public EngineBusFixture, protected PanelTrayDesktop
{
public:
    static constexpr int waitMsecs = 60000;

protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        setUpDesktop();
    }
    static void TearDownTestSuite() { tearDownDesktop(); }

    void SetUp() override
    {
        EngineBusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(configure());
        ASSERT_NO_FATAL_FAILURE(startPanel());
        ASSERT_NO_FATAL_FAILURE(waitForFullStart());
        ASSERT_TRUE(EngineClient::attach());
    }

    // A set-up, running archive and the panel's section, its window shown.
    void configure()
    {
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        ASSERT_TRUE(configureRunningArchive(programDir().path(), false));
        configurePanel(ConfigClient::root());
    }

    void startPanel(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_panel.setProcessEnvironment(environment);
        m_panel.start(programDir().filePath(QStringLiteral("QVStowletControl")), {});
        ASSERT_TRUE(m_panel.waitForStarted());
        ASSERT_TRUE(s_host->waitForItem(waitMsecs)) << "the panel's icon never came";
    }

    // The panel has taken the engine's start (its Begin is through) and its tray icon shows the
    // engine running. However long that took: a call that ran out its bound meanwhile only delays
    // it.
    void waitForFullStart()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return s_log->lines().contains(QStringLiteral(
                    "StowletControl frmPopup.StateMonitor: Current State: ConfiguredVisible Event: Run (0)"));
            },
            waitMsecs));
        ASSERT_TRUE(trayShows(QStringLiteral("Running.ico"))) << "the panel never showed the engine running";
        // The run's events may reach the panel inside its Begin, which may last: its menu stays on
        // offer once no call of its start waits any longer.
        ASSERT_TRUE(menuStaysOnOffer()) << "the panel's start never ended";
    }

    // The tray menu on offer at every look over a span well past the panel's busy-look delay, the
    // longest a wait of the panel leaves its items on offer.
    static bool menuStaysOnOffer()
    {
        constexpr int spanMsecs = 3000;
        QElapsedTimer onOffer;
        return QTest::qWaitFor(
            [&] {
                if (!menuOnOffer())
                    onOffer.invalidate();
                else if (!onOffer.isValid())
                    onOffer.start();
                return onOffer.isValid() && onOffer.elapsed() >= spanMsecs;
            },
            waitMsecs);
    }

    // The tray menu opens with its items on offer: while the panel waits on a call its menu still
    // opens, but with its items off offer (Exit excepted).
    static bool menuOnOffer() { return menuOffers(QStringLiteral("About")); }

    // The tray menu opens with that item on offer.
    static bool menuOffers(const QString& label)
    {
        const QList<NotificationAreaHost::MenuEntry> entries = s_host->menu();
        return std::any_of(entries.cbegin(), entries.cend(), [&](const NotificationAreaHost::MenuEntry& entry) {
            return entry.label == label && entry.enabled;
        });
    }

    // How many failures of its calls (by their bound, say) the panel's trap logged in that routine of
    // its window, as the error log has them.
    static int failuresLogged(const char* routine)
    {
        return int(s_log->lines().filter(QStringLiteral("StowletControl frmPopup.%1: ").arg(QString::fromLatin1(routine))).size());
    }

    // What the panel has written to its standard error (its developer log) so far.
    QString panelOutput()
    {
        m_panelOutput += QString::fromLocal8Bit(m_panel.readAllStandardError());
        return m_panelOutput;
    }

    void TearDown() override
    {
        m_panel.kill();
        m_panel.waitForFinished();
        // What the panel printed and what the programs logged, to read a failure by.
        if (HasFailure()) {
            std::fprintf(stderr, "panel's output:\n%s\n", qPrintable(panelOutput()));
            for (const QString& line : s_log->lines())
                std::fprintf(stderr, "logged: %s\n", qPrintable(line));
        }
        EngineClient::detach();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // Settings of the panel's own section that a suite changes before the panel starts.
    virtual void configurePanel(const ConfigEntryRef& root) { Q_UNUSED(root); }

    // The folder of the panel program, its boot file and its icons.
    static QDir programDir() { return QDir(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR)); }

    void signalPanel(int number)
    {
        if (m_panel.state() == QProcess::Running)
            ::kill(pid_t(m_panel.processId()), number);
    }

    // The host shows the image file of the panel's program folder, or does within the wait.
    static bool trayShows(const QString& file, int msecs = waitMsecs)
    {
        const auto argb = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
        return QTest::qWaitFor(
            [&] {
                const QImage shown = s_host->image();
                return !shown.isNull()
                    && argb(shown) == argb(QIcon(programDir().filePath(file)).pixmap(shown.size()).toImage());
            },
            msecs);
    }

    QProcess m_panel;
    QString m_panelOutput;
};

} // namespace qv::test
