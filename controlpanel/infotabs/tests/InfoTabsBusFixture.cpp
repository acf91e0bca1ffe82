/*
 * Brings up one engine for a whole suite and gives each test a window to show its page in. A suite
 * calls setUpEngine first, since the agent, stop and page helpers all dereference the static
 * s_engine, and tearDownEngine last. The engine outlives a single test, so what one test changes
 * in it is there for the next, while the context and window are new each time.
 */
#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"

#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelTab.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/MessageBox.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QTest>

namespace qv::test {

void InfoTabsBusFixture::setUpEngine(int itemsPerKind)
{
    ASSERT_TRUE(ErrorLogClient::attach());
    // At 0 the step is skipped, leaving whatever profile is there.
    if (itemsPerKind > 0)
        ScenarioProfile::build(itemsPerKind);
    ASSERT_TRUE(ConfigClient::attach());
    ScenarioEngine::configure(testFolder(QStringLiteral("stores")), testFolder(QStringLiteral("backup")));
    ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
        QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
    s_engine = std::make_unique<ScenarioEngine>();
    ASSERT_TRUE(s_engine->attach());
}

void InfoTabsBusFixture::tearDownEngine()
{
    ScenarioEngine::releaseServers(s_engine);
}

void InfoTabsBusFixture::createAgentsForEveryFolder()
{
    using outlook::NameSpace;
    s_engine->createAgents(ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderSentMail,
        NameSpace::FolderCalendar, NameSpace::FolderTasks, NameSpace::FolderContacts, NameSpace::FolderNotes }));
}

bool InfoTabsBusFixture::stopEngine()
{
    // The stop is requested again at each poll, and events are served between polls, for up to
    // waitMsecs.
    return QTest::qWaitFor(
        [] {
            s_engine->root().SetRun(false);
            return !s_engine->root().Run();
        },
        waitMsecs);
}

QString InfoTabsBusFixture::testFolder(const QString& name)
{
    return QDir(testHome()).filePath(name);
}

void InfoTabsBusFixture::TearDown()
{
    // An expectation rather than an assertion, so the clearing below still runs and no leftover
    // answer reaches the next test's message box.
    EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    MessageBox::clearAnswers();
}

void InfoTabsBusFixture::showPage(PanelTab& page)
{
    // The context is filled before the layout, which takes no arguments of its own.
    m_context.setConfig(ConfigClient::root());
    m_context.setEngine(s_engine->root());
    const ErrorTrap trap(PopupWindow::component, PopupWindow::module);
    m_context.setMetrics(DialogSection::readMetrics(trap));
    m_window.resize(900, 600);
    page.page()->setGeometry(10, 40, 840, 500);
    page.layout();
    m_window.show();
    page.page()->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
}

void InfoTabsBusFixture::typeOver(QWidget& field, const QString& text)
{
    ASSERT_TRUE(readyToType(field));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    // With an empty text no keys follow, so this Delete is what empties the field.
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
}

void InfoTabsBusFixture::clickOn(QWidget& other)
{
    ASSERT_TRUE(other.window()->isActiveWindow());
    QTest::mouseClick(&other, Qt::LeftButton);
    // Fails for a widget that takes no focus on a click.
    ASSERT_TRUE(other.hasFocus());
}

void InfoTabsBusFixture::screenshot(const QString& name)
{
    saveScreenshot(m_window, name);
}

} // namespace qv::test
