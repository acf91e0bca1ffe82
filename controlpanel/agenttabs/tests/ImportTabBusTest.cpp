// The import tab against the real engine (see AgentTabsBusFixture). Two folders of mail below
// Sent Items, which no agent watches, are imported: "Old Mail" without its sub-folder "Older",
// "Other Mail" with its sub-folder "Deeper".
#include "controlpanel/agenttabs/ImportTab.h"
#include "controlpanel/agenttabs/tests/AgentTabsBusFixture.h"

#include "interfaces/MonitorEvents.h"

#include <QProgressBar>

using namespace qv;
using namespace qv::test;

namespace {

class ImportTabBusTest : public AgentTabsBusFixture
{
protected:
    std::unique_ptr<PanelTab> makeTab() override { return std::make_unique<ImportTab>(m_context, m_window.get()); }
    ImportTab* tab() const { return static_cast<ImportTab*>(m_page.get()); }

    static void SetUpTestSuite()
    {
        AgentTabsBusFixture::SetUpTestSuite();
        const auto sent = defaultFolder(outlook::NameSpace::FolderSentMail);
        const auto oldMail = addMailFolder(sent, QStringLiteral("Old Mail"), oldMailItems);
        addMailFolder(oldMail, QStringLiteral("Older"), 2);
        const auto otherMail = addMailFolder(sent, QStringLiteral("Other Mail"), 2);
        addMailFolder(otherMail, QStringLiteral("Deeper"), 1);
        s_oldMail = oldMail->folderPath();
        s_otherMail = otherMail->folderPath();
    }

    void TearDown() override
    {
        for (const QString& path : agent(1).Imports())
            agent(1).RemoveImport(path);
        agent(1).SetImportTime(AutomationDate {});
        AgentTabsBusFixture::TearDown();
    }

    QStringList rows() const { return folderRows(false); }
    QStringList marks() const { return folderRows(true); }
    QStringList folderRows(bool marksOnly) const
    {
        QStringList out;
        const QListWidget* list = child<QListWidget>("lstImImportList");
        for (int row = 0; row < list->count(); ++row)
            out << (marksOnly ? QString::number(list->item(row)->checkState() == Qt::Checked) : list->item(row)->text());
        return out;
    }
    void add(const QString& path) const
    {
        outlook::FolderPicker::queueAnswer(path);
        click("cmdImAdd");
    }

    static constexpr int oldMailItems = 400;
    static inline QString s_oldMail;
    static inline QString s_otherMail;
};

} // namespace

// Imports are added with the check box's flag, once per folder, and refused inside the archive or
// of another type; a mark and then the check box reach the engine's flags.
TEST_F(ImportTabBusTest, AddMarkAndRemoveImports)
{
    tab()->load();
    EXPECT_EQ(nameBox()->currentText(), configured(QStringLiteral("cboImName"), importTexts));
    // With no agent picked, Add asks for no folder: it says to pick an agent first.
    outlook::FolderPicker::queueAnswer(s_oldMail);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdImAdd");
    EXPECT_EQ(ModalDialog::pendingAnswers(), 1);
    ModalDialog::clearAnswers();
    const QList<MessageBox::Prompt> refused = MessageBox::takePrompts();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().text, configured(QStringLiteral("MsgPickAgent"), importTexts));
    EXPECT_TRUE(agent(1).Imports().isEmpty());
    pick(0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(child<QPushButton>("cmdImRun")->isEnabled());

    // Both added with the box ticked; one mark cleared; the first added again keeps its flag.
    ASSERT_TRUE(child<QCheckBox>("chkImSubFolders")->isChecked());
    add(s_oldMail);
    add(s_otherMail);
    EXPECT_EQ(marks(), QStringList({ "1", "1" }));
    child<QListWidget>("lstImImportList")->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(agent(1).GetImportSubfolders(s_oldMail));
    add(s_oldMail);
    EXPECT_EQ(rows(), QStringList({ s_oldMail, s_otherMail }));
    EXPECT_EQ(marks(), QStringList({ "0", "1" }));
    EXPECT_FALSE(agent(1).GetImportSubfolders(s_oldMail));
    EXPECT_TRUE(agent(1).GetImportSubfolders(s_otherMail));

    // Refused: inside a period store, and a calendar for a mail agent.
    using outlook::NameSpace;
    const QString calendar = ScenarioProfile::defaultFolderPaths({ NameSpace::FolderCalendar }).value(NameSpace::FolderCalendar);
    const QString archived = archivedFolderPath();
    ASSERT_FALSE(archived.isEmpty());
    outlook::FolderPicker::queueAnswer(calendar);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdImAdd");
    QList<MessageBox::Prompt> shown = MessageBox::takePrompts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, configured(QStringLiteral("MsgIncorrectFolderType")));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    add(archived);
    shown = MessageBox::takePrompts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, configured(QStringLiteral("MsgUnableToImport"), importTexts));
    EXPECT_EQ(agent(1).Imports().size(), 2);

    // Every mark through the check box.
    auto* list = child<QListWidget>("lstImImportList");
    child<QCheckBox>("chkImSubFolders")->setChecked(false);
    EXPECT_EQ(marks(), QStringList({ "0", "0" }));
    EXPECT_FALSE(agent(1).GetImportSubfolders(s_oldMail));
    EXPECT_FALSE(agent(1).GetImportSubfolders(s_otherMail));

    // Remove without a current row makes the last current; with one, removes it.
    list->setCurrentRow(-1);
    click("cmdImRemove");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(agent(1).Imports().size(), 2);
    click("cmdImRemove");
    EXPECT_EQ(agent(1).Imports(), QStringList { s_oldMail });
    EXPECT_EQ(rows(), QStringList { s_oldMail });
    EXPECT_EQ(list->currentRow(), 0);
}

// An "Unknown" agent takes its first import's type; an agent named "2" shows and schedules its
// own imports; a stale entry says so, acts on nothing and has the tab read the agents afresh.
TEST_F(ImportTabBusTest, EachEntryReachesItsOwnAgent)
{
    const AgentRef unknown = history().CreateAgent(QString());
    unknown.SetName(QStringLiteral("2"));
    tab()->load();
    pick(2);
    add(s_otherMail);
    EXPECT_EQ(agent(3).MonitorType(), QStringLiteral("Mail and Post"));
    EXPECT_EQ(agent(3).Imports(), QStringList { s_otherMail });
    EXPECT_TRUE(agent(2).Imports().isEmpty());
    EXPECT_EQ(rows(), QStringList { s_otherMail });
    click("cmdImRun");
    EXPECT_NE(agent(3).ImportTime().days, 0.0);
    EXPECT_EQ(agent(2).ImportTime().days, 0.0);
    tab()->load();
    EXPECT_FALSE(child<QPushButton>("cmdImRun")->isEnabled());

    history().DeleteAgent(QStringLiteral("3"));
    child<QListWidget>("lstImImportList")->setCurrentRow(0);
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdImRemove");
    const QList<MessageBox::Prompt> shown = MessageBox::takePrompts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, configured(QStringLiteral("MsgAgentGone"), importTexts));
    // The tab reads the agents afresh: the one that went is no longer offered, nor are its rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return nameBox()->count() == history().Agents().Count(); }, waitMsecs));
    EXPECT_EQ(nameBox()->findText(QStringLiteral("2")), -1);
    EXPECT_TRUE(rows().isEmpty());

    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdImSmartImport");
    EXPECT_EQ(MessageBox::takePrompts().value(0).text, QStringLiteral("Feature not yet implemented"));
    click("cmdImAttach");
    click("cmdImAttach");
    EXPECT_EQ(m_window->findChildren<QDialog*>(QStringLiteral("frmAttachPeriod")).size(), 1);
    for (QDialog* dialog : m_window->findChildren<QDialog*>())
        dialog->close();
}

// Run schedules the imports; the engine runs them once at its next tick, with and without
// sub-folders as marked, while the progress bar follows its counters; then the entries are gone
// and the schedule is cleared. A second tick archives nothing again.
TEST_F(ImportTabBusTest, TheEngineImportsOnceWithTheBarFollowing)
{
    tab()->load();
    pick(0);
    add(s_oldMail);
    add(s_otherMail);
    child<QListWidget>("lstImImportList")->item(0)->setCheckState(Qt::Unchecked);
    const qint64 before = agent(1).ItemsCount();
    click("cmdImRun");

    auto* bar = child<QProgressBar>("prgImProgress");
    QList<int> values;
    bool shot = false;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        values << value;
        if (!shot && bar->isVisible()) {
            screenshot(QStringLiteral("import-tab"));
            shot = true;
        }
    });
    // The engine's progress events do not wait for this sink, so the stores are slowed (see the
    // test's environment) for the import to last while the tab takes its readings; this process
    // also lets the tab's timer fire a few times at each folder's start. The test waits for the
    // import's end without calling the engine itself: a folder's start that arrived inside such a
    // call would be held where the tab takes no readings.
    const QString logging = s_engine->root().Logging();
    s_engine->root().SetLogging(QStringLiteral("On"));
    int heldFolders = 0;
    bool imported = false;
    MonitorEvents held;
    held.onProcessingStatus = [&](osProcessingEvents event) {
        if (event == osProcessingEvents::osImportingComplete)
            imported = true;
        if (event != osProcessingEvents::osFolderStarted || !s_engine->root().Monitor().Importing())
            return;
        ++heldFolders;
        QTest::qWait(ImportTab::progressIntervalMsecs * 3);
    };
    held.connect(s_engine->root().Monitor());
    s_engine->root().SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imported; }, waitMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent(1).ImportTime().days == 0.0; }, waitMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, waitMsecs));
    stop();
    held.disconnect();
    s_engine->root().SetLogging(logging);
    EXPECT_GT(heldFolders, 0);
    EXPECT_TRUE(agent(1).Imports().isEmpty());
    EXPECT_EQ(agent(1).ItemsCount() - before, oldMailItems + 2 + 1);
    // The bar showed while the engine imported and never went back.
    ASSERT_FALSE(values.isEmpty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    // The next filing tick archives nothing of them again.
    agent(1).SetLastFile(AutomationDate {});
    s_engine->root().SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent(1).LastFile().days != 0.0; }, waitMsecs));
    stop();
    EXPECT_EQ(agent(1).ItemsCount() - before, oldMailItems + 2 + 1);
}
