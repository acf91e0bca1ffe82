// The panel's first start beside an open configuration viewer, on a large configuration, with the
// call bound of every process shortened (QV_CALL_BOUND_MS, see CMakeLists.txt). Seeding the panel's
// section attaches a few hundred entries, and the store tells the viewer of each one and waits for
// its answer: the start-up takes as long as that needs, and the viewer's answers are cheap.
#include "configviewer/ConfigViewerForm.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/CallBound.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/LargeConfigXml.h"

#include <QDir>
#include <QSaveFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);
const QString s_viewerDir = QStringLiteral(QV_CONFIGVIEWER_PROGRAM_DIR);

constexpr int s_groups = 40;
constexpr int s_leavesPerGroup = 1000;

QByteArray largeConfig()
{
    return test::largeConfigXml(s_groups, s_leavesPerGroup);
}

class PanelBesideViewerBusTest : public test::PanelBusFixture
{
protected:
    void SetUp() override
    {
        PanelBusFixture::SetUp();
        MessageBox::takePrompts();
        MessageBox::clearAnswers();
    }
};

TEST_F(PanelBesideViewerBusTest, AFirstStartBesideAnOpenViewerSeedsItsSectionAndStarts)
{
    ASSERT_LE(CallBound::callMs(), 1500) << "the test runs with a short call bound";
    const QDir data(AppFolders::dataFolder());
    ASSERT_TRUE(data.mkpath(QStringLiteral(".")));
    {
        QSaveFile file(data.filePath(QStringLiteral("Config.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(largeConfig());
        ASSERT_TRUE(file.commit());
    }
    ASSERT_TRUE(ConfigClient::attach());
    ASSERT_EQ(ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir),
        ConfigClient::SeedResult::Seeded);
    ASSERT_FALSE(ConfigClient::root().Entry(QStringLiteral("Componants.StowletControl")));

    auto viewer = std::make_unique<ConfigViewerForm>();
    viewer->setBootFolder(s_viewerDir);
    ASSERT_TRUE(viewer->load());
    viewer->show();

    startPanel(s_programDir);
    // The one box a start may show is the notice that the panel waits for its engine, which a
    // loaded machine may start later than that notice's two seconds.
    for (const MessageBox::Prompt& prompt : MessageBox::takePrompts())
        EXPECT_EQ(prompt.text, PopupWindow::engineStartingText);
    const ConfigEntryRef section = ConfigClient::root().Entry(QStringLiteral("Componants.StowletControl"));
    ASSERT_TRUE(section);
    EXPECT_FALSE(section.ConfigEntries().isEmpty());
    // The viewer heard of every entry added: the section's node holds one node per entry.
    auto* tree = viewer->findChild<QTreeWidget*>(QStringLiteral("tvwConfig"));
    ASSERT_NE(tree, nullptr);
    const QList<QTreeWidgetItem*> nodes
        = tree->findItems(QStringLiteral("StowletControl"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes.first()->childCount(), section.ConfigEntries().size());

    exitPanel();
    viewer.reset();
}

} // namespace
