#pragma once

#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/EngineBusFixture.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qv::test {

// Writes the configuration of an archive that is set up and running, its stores and backups in the
// test home's "stores" and "backup", and seeds the panel's section from the boot file of programDir
// with its window hidden or shown.
inline ::testing::AssertionResult configureRunningArchive(const QString& programDir, bool hidden)
{
    if (!ConfigClient::attach())
        return ::testing::AssertionFailure() << "the configuration store is not there";
    const QDir home(testHome());
    ScenarioEngine::configure(home.filePath(QStringLiteral("stores")), home.filePath(QStringLiteral("backup")));
    const ConfigEntryRef root = ConfigClient::root();
    root.SetContent(true, QStringLiteral("Componants.Stowlet.Configured"));
    root.SetContent(true, QStringLiteral("Componants.Stowlet.Run"));
    const ConfigClient::SeedResult seeded
        = ConfigClient::seedSection(QStringLiteral("StowletControl"), ControlStartup::bootFileName, programDir);
    if (seeded != ConfigClient::SeedResult::Seeded)
        return ::testing::AssertionFailure() << "the panel's section was not seeded (" << int(seeded) << ")";
    root.SetContent(hidden, QStringLiteral("Componants.StowletControl.Hidden"));
    return ::testing::AssertionSuccess();
}

// The whole panel started as the program starts it, against the real engine and store on the
// private bus, and ended by Exit at the test's end if the test has not ended it.
class PanelBusFixture : public EngineBusFixture
{
protected:
    // The file of the mail client's mailbox, found by a session of the test's own, let go of at once.
    static QString mailboxFile()
    {
        const std::shared_ptr<outlook::Application> application = outlook::Application::create();
        QString path = application->session()->folders()->item(1)->storeFilePath();
        application->quit();
        return path;
    }

    void TearDown() override
    {
        exitPanel();
        m_startup.reset();
        ConfigClient::detach();
        EngineBusFixture::TearDown();
    }

    // A fresh configuration of a running archive, its panel's section seeded from programDir: no
    // configuration file left by an earlier test, no answer queued for a message box or a dialog,
    // and none remembered as shown.
    void configureFresh(const QString& programDir)
    {
        QFile::remove(QDir(AppFolders::dataFolder()).filePath(QStringLiteral("Config.xml")));
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        MessageBox::takePrompts();
        ModalDialog::takeShown();
        ASSERT_TRUE(configureRunningArchive(programDir, false));
    }

    // Starts the panel from the boot files in the given folder, over the configuration written so far.
    void startPanel(const QString& bootFolder)
    {
        m_startup = std::make_unique<ControlStartup>();
        m_startup->setBootFolder(bootFolder);
        ASSERT_TRUE(m_startup->main());
        m_unloaded = std::make_unique<QSignalSpy>(window(), &PopupWindow::unloaded);
    }

    // Exit, as the tray menu asks it, unless the panel is ending already.
    void exitPanel()
    {
        if (m_startup && window() && !window()->isUnloadRequested()) {
            window()->Visible(PopupEvents::Exit);
            EXPECT_TRUE(waitUnloaded());
        }
    }

    // Runs act while the backup timer's call waits on the engine, stopped meanwhile, then lets the
    // engine go on; should act itself wait on the engine, the engine goes on after resumeAfterMsecs.
    // The check finds no backup due once answered. False when no such wait came.
    bool actInsideTheBackupCheck(const std::function<void()>& act, int resumeAfterMsecs)
    {
        window()->engine().History().SetNextBackup(AutomationDate { AutomationDateTime::now().days + 1 });
        const uint engine = ScenarioEngine::pid();
        if (engine == 0)
            return false;
        bool metTheWait = false;
        QTimer resume;
        resume.setSingleShot(true);
        QObject::connect(&resume, &QTimer::timeout, [engine] { ::kill(pid_t(engine), SIGCONT); });
        QTimer person;
        person.setInterval(20);
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!AutomationBus::waitingOnCall())
                return;
            person.stop();
            metTheWait = true;
            resume.start(resumeAfterMsecs);
            act();
            ::kill(pid_t(engine), SIGCONT);
        });
        person.start();
        ::kill(pid_t(engine), SIGSTOP);
        window()->backupTimer()->start(100);
        const bool met = QTest::qWaitFor([&] { return metTheWait; }, 60000);
        ::kill(pid_t(engine), SIGCONT);
        window()->backupTimer()->start(60000);
        return met;
    }

    // The scenarios' agents made in the running archive, each over its default folder of the mail
    // client's profile, and their first filing waited for: the items spread over several period
    // stores. No backup falls due meanwhile.
    void fileIntoSeveralPeriods()
    {
        const HistoryRef history = window()->engine().History();
        history.SetNextBackup(AutomationDate { AutomationDateTime::now().days + 30 });
        QList<int> folderTypes;
        for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
            folderTypes.append(plan.folderType);
        const QMap<int, QString> folders = ScenarioProfile::defaultFolderPaths(folderTypes);
        QList<AgentRef> agents;
        for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans()) {
            agents.append(ScenarioEngine::createAgent(history, plan.templateName, folders.value(plan.folderType)));
            ASSERT_FALSE(agents.last().isNull());
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(agents.cbegin(), agents.cend(), [](const AgentRef& a) { return a.LastFile().days > 0; })
                    && !window()->engine().Monitor().Processing();
            },
            60000));
        ASSERT_GE(history.Periods().Count(), 2) << "the profile spreads over several years";
    }

    bool waitUnloaded() { return m_unloaded->count() > 0 || m_unloaded->wait(30000); }
    PopupWindow* window() const { return m_startup->mainWindow(); }
    // The main window's control of that name; a failure of the test when it has none.
    template <typename T> T* control(const char* name) const
    {
        T* found = window()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::unique_ptr<ControlStartup> m_startup;
    std::unique_ptr<QSignalSpy> m_unloaded;
};

} // namespace qv::test
