// The control panel against the real servers on the private bus: its start activates QVErrorLog,
// QVConfig and QVStowlet and seeds its section from the boot file beside the built program, whose
// icons lie there too; Exit ends them all; the program itself starts there as well, once.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/BusServices.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using qv::test::busServiceRunning;
using qv::test::expectServicesEnd;
using qv::test::setServerEnvironment;

namespace {

const QDir s_programDir(QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));

QString dataFile(const char* name)
{
    return QDir(AppFolders::dataFolder()).filePath(QString::fromLatin1(name));
}

QStringList linesWith(const QString& path, const QString& component, const QString& word)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("[\\s,\\t]+")), Qt::SkipEmptyParts);
        if (fields.contains(component) && fields.contains(word))
            found.append(line);
    }
    return found;
}

// Starting the panel starts the error log, the configuration store and the engine; Exit shuts the
// engine down, whose report unloads the panel, and with no client left all three end, the tree
// saved and both stop notes in the log.
TEST(ControlStartupBusTest, ThePanelStartsTheThreeServersAndExitEndsThem)
{
    // A first start: the section is seeded from the boot file beside the program, and the window
    // goes out of sight with the quick setup behind it.
    QFile::remove(dataFile("Config.xml"));
    QFile::remove(dataFile("Log.txt"));
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        ASSERT_TRUE(startup.main());
        for (const char* name : { "org.qv.QVErrorLog", "org.qv.QVConfig", "org.qv.QVStowlet" })
            EXPECT_TRUE(busServiceRunning(QString::fromLatin1(name))) << name;
        PopupWindow* window = startup.mainWindow();
        EXPECT_EQ(window->state(), PopupStates::UnconfiguredHidden);
        // No notification area runs on the private bus: the window is put away minimized.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() || window->isMinimized(); }, 10000));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Stowlet Quick Setup"));
        EXPECT_EQ(ConfigClient::root().GetContent(QStringLiteral("Componants.StowletControl.Strings.ProductName")),
            QVariant(QStringLiteral("Orvane Stowlet")));
        QSignalSpy unloaded(window, &PopupWindow::unloaded);
        window->Visible(PopupEvents::Exit);
        ASSERT_TRUE(unloaded.count() > 0 || unloaded.wait(30000));
        EXPECT_FALSE(ConfigClient::isAttached());
    }
    expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" });
    EXPECT_TRUE(QFile::exists(dataFile("Config.xml")));
    EXPECT_EQ(linesWith(dataFile("Log.txt"), QStringLiteral("StowletControl"), QStringLiteral("Stop")).size(), 1);
    EXPECT_EQ(linesWith(dataFile("Log.txt"), QStringLiteral("Stowlet"), QStringLiteral("Stop")).size(), 1);
}

// A second panel started meanwhile brings the first one's window forward and ends at once.
TEST(ControlStartupBusTest, ASecondPanelBringsTheFirstForwardAndEnds)
{
    QFile::remove(dataFile("Config.xml"));
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        ASSERT_TRUE(startup.main());
        PopupWindow* window = startup.mainWindow();
        ASSERT_EQ(window->state(), PopupStates::UnconfiguredHidden);

        QProcess second;
        second.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
        ASSERT_TRUE(second.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->state() == PopupStates::UnconfiguredVisible; }, 10000));
        EXPECT_TRUE(window->isVisible());

        QSignalSpy unloaded(window, &PopupWindow::unloaded);
        window->Visible(PopupEvents::Exit);
        ASSERT_TRUE(unloaded.count() > 0 || unloaded.wait(30000));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !busServiceRunning(QStringLiteral("org.qv.QVStowlet")); }, 60000));
}

// The configuration store is started before the error log is reached: an error log that cannot be
// had (its name held here, by a process that serves no error log) ends the panel with its fixed
// message, the store started all the same.
TEST(ControlStartupBusTest, TheStoreStartsBeforeTheErrorLogIsReached)
{
    ASSERT_TRUE(QTest::qWaitFor([] {
        return !busServiceRunning(QStringLiteral("org.qv.QVConfig")) && !busServiceRunning(QStringLiteral("org.qv.QVErrorLog"));
    }, 60000));
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.qv.QVErrorLog")));
    QDBusServiceWatcher watcher(QStringLiteral("org.qv.QVConfig"), bus, QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy storeStarted(&watcher, &QDBusServiceWatcher::serviceRegistered);
    MessageBox::takePrompts();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        EXPECT_FALSE(startup.main());
        EXPECT_EQ(startup.mainWindow(), nullptr);
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("Stowlet Control Unrecoverable Error - Unable to attach to Error Log"));
    EXPECT_TRUE(storeStarted.count() > 0 || storeStarted.wait(10000));
    bus.unregisterService(QStringLiteral("org.qv.QVErrorLog"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !busServiceRunning(QStringLiteral("org.qv.QVConfig")); }, 60000));
}

// The engine's service cannot start: the panel, the program started as a person starts it and the
// start routine alike, tells the person why it ends in a message, and the error log keeps the
// reason. The person answers the message; the program ends with a failure.
TEST(ControlStartupBusTest, AnEngineWhoseServiceCannotStartEndsThePanelWithAMessage)
{
    const QString why = QStringLiteral("Fatal - Unable to connect to Stowlet");
    const QString message = QStringLiteral("Stowlet Control Unrecoverable Error - Unable to start: ") + why;
    QFile::remove(dataFile("Config.xml"));
    QFile::remove(dataFile("Log.txt"));
    setServerEnvironment({ { QStringLiteral("QV_SERVE_REFUSE"), QStringLiteral("QVStowlet") } });
    const auto served = qScopeGuard([] { setServerEnvironment({ { QStringLiteral("QV_SERVE_REFUSE"), QString() } }); });

    // The start routine: the message shows, and a person reads it and presses OK.
    MessageBox::takePrompts();
    QString read;
    MessageBox::queueAnswer([&read](QMessageBox& box) {
        read = box.text();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        EXPECT_FALSE(startup.main());
        ASSERT_NE(startup.mainWindow(), nullptr);
        EXPECT_FALSE(startup.mainWindow()->isVisible());
    }
    EXPECT_EQ(read, message);
    EXPECT_EQ(MessageBox::takePrompts().size(), 1);

    // The program: where no person can answer the message is reported with its text, and the
    // program ends with a failure.
    QProcess panel;
    panel.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
    ASSERT_TRUE(panel.waitForStarted());
    ASSERT_TRUE(panel.waitForFinished(60000));
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(panel.readAllStandardError()).contains(message));

    expectServicesEnd({ "org.qv.QVConfig", "org.qv.QVErrorLog" });
    EXPECT_FALSE(busServiceRunning(QStringLiteral("org.qv.QVStowlet")));
    // Each start logged why it ended, before its stop note.
    EXPECT_EQ(linesWith(dataFile("Log.txt"), QStringLiteral("StowletControl"), QStringLiteral("Fatal")).size(), 2);
    EXPECT_EQ(linesWith(dataFile("Log.txt"), QStringLiteral("StowletControl"), QStringLiteral("Stop")).size(), 2);
}

// A second panel started while the first is stopped (SIGSTOP): it waits for the first a few seconds at
// most, tells the person that the running panel does not answer, and ends with a failure.
TEST(ControlStartupBusTest, ASecondPanelBesideAStoppedFirstSaysSoPromptlyAndEnds)
{
    QFile::remove(dataFile("Config.xml"));
    QProcess first;
    first.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
    ASSERT_TRUE(first.waitForStarted());
    const auto end = qScopeGuard([&] {
        ::kill(pid_t(first.processId()), SIGCONT);
        first.terminate();
        first.waitForFinished(30000);
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return busServiceRunning(QStringLiteral("org.qv.QVStowletControl")); }, 60000));
    ::kill(pid_t(first.processId()), SIGSTOP);

    QElapsedTimer took;
    took.start();
    QProcess second;
    second.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_LT(took.elapsed(), 9000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(ControlStartup::otherPanelSilentText));
}

// Without a display the program says why it does not start and ends with a failure, not on a signal.
TEST(ControlStartupBusTest, WithoutADisplayTheProgramSaysWhyAndEnds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(s_programDir.filePath(QStringLiteral("QVStowletControl")), {});
    ASSERT_TRUE(panel.waitForStarted());
    ASSERT_TRUE(panel.waitForFinished(30000));
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(panel.readAllStandardError()).contains(QStringLiteral("Stowlet Control cannot start")));
}

// An engine whose process starts but never takes its bus name: within moments the person is told that
// the panel waits for the engine, and within the bound of a start the panel ends with its message.
TEST(ControlStartupBusTest, AnEngineThatNeverTakesItsNameIsToldPromptlyAndEndsThePanel)
{
    QFile::remove(dataFile("Config.xml"));
    setServerEnvironment({ { QStringLiteral("QV_SERVE_HANG"), QStringLiteral("QVStowlet") } });
    const auto served = qScopeGuard([] { setServerEnvironment({ { QStringLiteral("QV_SERVE_HANG"), QString() } }); });
    MessageBox::takePrompts();
    QElapsedTimer took;
    took.start();
    // What the person is told, and when.
    QStringList texts;
    qint64 toldAfter = -1;
    const auto takeTold = [&] {
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts()) {
            texts << prompt.text;
            if (prompt.text == PopupWindow::engineStartingText && toldAfter < 0)
                toldAfter = took.elapsed();
        }
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, takeTold);
    watch.start(50);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    {
        ControlStartup startup;
        startup.setBootFolder(s_programDir.path());
        EXPECT_FALSE(startup.main());
    }
    const qint64 ended = took.elapsed();
    takeTold();
    EXPECT_GE(toldAfter, 0) << texts.join(u'\n').toStdString();
    EXPECT_LT(toldAfter, PopupWindow::engineStartNoticeMs + 3000);
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Stowlet Control Unrecoverable Error - Unable to start: Fatal - Unable to connect to Stowlet")))
        << texts.join(u'\n').toStdString();
    EXPECT_LT(ended, 40000);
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
