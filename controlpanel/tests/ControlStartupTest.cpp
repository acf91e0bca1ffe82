// The control panel's start routine in-process against a local tree and a recording error log:
// its failures (servers out of reach, a boot file that cannot be read) and a start with its
// section present. The bus address leads nowhere.
#include "controlpanel/ControlStartup.h"

#include "config/ConfigEntry.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/LocalConfigTree.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class ControlStartupTest : public ::testing::Test
{
protected:
    ControlStartupTest()
    {
        QFile::remove(configFile);
        MessageBox::takePrompts();
    }

    test::ScopedErrorLog errorLog;
    const QString configFile = QDir(test::testHome()).filePath(QStringLiteral("Config.xml"));
    test::LocalConfigTree tree { configFile };
};

// The engine is out of reach here: the window logs the fatal line and unloads before it is ever
// shown, and the person is told why the panel ends.
TEST_F(ControlStartupTest, APresentSectionIsUsedAndAnUnreachableEngineEndsThePanelWithAMessage)
{
    tree->Entry(QStringLiteral("Componants.StowletControl.Strings.PopupFormTitle"), true, QStringLiteral("String"),
        QStringLiteral("Mine"));
    ControlStartup startup;
    startup.setBootFolder(QDir(test::testHome()).filePath(QStringLiteral("nowhere")));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    ASSERT_FALSE(startup.main());
    PopupWindow* window = startup.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mine"));
    EXPECT_FALSE(window->isVisible());
    // The pages are wired in.
    ASSERT_NE(window->tab(QStringLiteral("Agents")), nullptr);
    EXPECT_NE(window->context().progressLog(), nullptr);
    EXPECT_NE(window->context().backupManager(), nullptr);

    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text,
        QStringLiteral("Stowlet Control Unrecoverable Error - Unable to start: Fatal - Unable to connect to Stowlet"));
    EXPECT_EQ(prompts.first().buttons, MessageBox::Buttons::Ok);
    // Form_Unload saved the tree before the person was told; the fatal line comes before the stop note.
    EXPECT_TRUE(QFile::exists(configFile));
    EXPECT_TRUE(errorLog->lines().contains(
        QStringLiteral("StowletControl frmPopup.Form_Load: Fatal - Unable to connect to Stowlet (0)")))
        << errorLog->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errorLog->notes(), QStringList({ "Start StowletControl", "Stop StowletControl" }));
    EXPECT_FALSE(ConfigClient::isAttached());
    EXPECT_EQ(window->state(), PopupStates::Unloaded);
}

TEST_F(ControlStartupTest, AMissingBootFileIsLoggedAndNoWindowIsShown)
{
    ControlStartup startup;
    startup.setBootFolder(QDir(test::testHome()).filePath(QStringLiteral("nowhere")));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    EXPECT_FALSE(startup.main());
    EXPECT_EQ(startup.mainWindow(), nullptr);
    // The store logs its own failure first.
    EXPECT_EQ(errorLog->lines().last(), QStringLiteral("StowletControl Startup.Main: Unable to Open Boot Config (0)"));
    // The person is told why the panel does not start.
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text,
        QStringLiteral("Stowlet Control Unrecoverable Error - Unable to start: Unable to Open Boot Config"));
    EXPECT_FALSE(QFile::exists(configFile));
}

TEST_F(ControlStartupTest, TheShippedBootFileSeedsTheSectionAndIsSaved)
{
    ControlStartup startup;
    startup.setBootFolder(QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
    // The engine is out of reach here: the panel ends once it has told so.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    ASSERT_FALSE(startup.main());
    EXPECT_EQ(MessageBox::takePrompts().size(), 1);
    EXPECT_EQ(startup.mainWindow()->windowTitle(), QStringLiteral("Stowlet Control Panel"));
    EXPECT_TRUE(tree->findEntry(QStringLiteral("Componants.StowletControl.Strings.ProductName")));
    EXPECT_TRUE(QFile::exists(configFile));
}

// Neither server can be reached unless it is in this process.
TEST(ControlStartupFailureTest, AServerOutOfReachShowsItsFixedTextAndEndsTheProgram)
{
    ConfigClient::detach();
    ErrorLogClient::detach();
    MessageBox::takePrompts();
    std::optional<test::ScopedErrorLog> errorLog;
    for (bool errorLogHere : { false, true }) {
        if (errorLogHere)
            errorLog.emplace();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ControlStartup startup;
        EXPECT_FALSE(startup.main());
        EXPECT_EQ(startup.mainWindow(), nullptr);
    }
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts.at(0).text, QStringLiteral("Stowlet Control Unrecoverable Error - Unable to attach to Error Log"));
    EXPECT_EQ(prompts.at(0).buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(prompts.at(1).text, QStringLiteral("Stowlet Control Unrecoverable Error - Unable to attach to Config"));
    // The start note was written before the configuration failed; no stop note follows it.
    EXPECT_EQ((*errorLog)->notes(), QStringList({ "Start StowletControl" }));
}

} // namespace
