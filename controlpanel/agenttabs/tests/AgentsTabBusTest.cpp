// The agents tab against the real engine and configuration store on the private bus, over a demo
// profile filed once for the suite by "Received Emails" (the Inbox) and "Notes" (the notes); the
// engine then stands still unless a test runs it. The tab sits in a window of its own and is
// driven as a person would: entries picked, texts typed and left, buttons clicked; message boxes
// and the folder picker are answered through their queues.
#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PurgeNoticeForm.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/StowletEvents.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/Application.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/FolderPicker.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = 60000;
const QString agentsTexts = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Agents.");

QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

bool serviceRunning(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

QString configured(const QString& key)
{
    return ConfigClient::root().GetContent(agentsTexts + key).toString();
}

class AgentsTabBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_log = serveErrorLogOnBus();
        ErrorLogClient::attachTo(s_log->handle());
        ScenarioProfile::build(2);
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath(), QDir(testHome()).filePath(QStringLiteral("backup")));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        using outlook::NameSpace;
        const QMap<int, QString> folders
            = ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderNotes });
        const HistoryRef history = s_engine->root().History();
        for (const auto& [templateName, folder] :
            { std::pair { "Received Emails", NameSpace::FolderInbox }, std::pair { "Notes", NameSpace::FolderNotes } }) {
            const AgentRef agent = history.CreateAgent(QString::fromLatin1(templateName));
            ASSERT_FALSE(agent.isNull());
            agent.SetPurgeDisabled(true);
            agent.AddFolder(folders.value(folder));
        }
        s_engine->start();
        ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
        stop();
    }

    static void TearDownTestSuite()
    {
        if (s_engine) {
            s_engine->release();
            s_engine.reset();
        }
        ConfigClient::detach();
        for (const char* name : { "org.qv.QVStowlet", "org.qv.QVConfig" })
            EXPECT_TRUE(QTest::qWaitFor([&] { return !serviceRunning(QString::fromLatin1(name)); }, waitMsecs)) << name;
        ErrorLogClient::detach();
    }

    void SetUp() override
    {
        // Agents that an earlier test made go; the two of the suite stay.
        const HistoryRef archive = history();
        while (archive.Agents().Count() > 2)
            archive.DeleteAgent(QString::number(archive.Agents().Count()));
        s_log->takeLines();
        MessageBox::takePrompts();

        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        m_context.setMetrics(DialogSection::readMetrics(ErrorTrap(QStringLiteral("Test"), QStringLiteral("Test"))));
        m_window = std::make_unique<QWidget>();
        m_tab = std::make_unique<AgentsTab>(m_context, m_window.get());
        const TwipsLayout twips(m_window.get());
        twips.resizeClient(m_window.get(), 8640, 5640);
        twips.place(m_tab->page(), 120, 120, 8400, 5400);
        m_tab->layout();
        m_tab->page()->show();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_context.setCurrentTab(QStringLiteral("Agents"));
    }

    void TearDown() override
    {
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
        MessageBox::clearAnswers();
        m_tab.reset();
        m_window.reset();
    }

    static void stop()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                s_engine->root().SetRun(false);
                return !s_engine->root().Run();
            },
            waitMsecs));
    }

    static HistoryRef history() { return s_engine->root().History(); }
    static AgentRef agent(int index) { return history().Agent(qint16(index)); }
    static QStringList agentNames()
    {
        QStringList names;
        for (const AgentRef& each : history().Agents().Items())
            names << each.Name();
        return names;
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* nameBox() const { return child<QComboBox>("cboAgName"); }
    QStringList entries() const
    {
        QStringList texts;
        for (int row = 0; row < nameBox()->count(); ++row)
            texts << nameBox()->itemText(row);
        return texts;
    }
    QStringList folderList() const
    {
        QStringList texts;
        const QListWidget* list = child<QListWidget>("lstAgFolders");
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    // Picks an entry from the list as a person does.
    void pick(int row) const
    {
        nameBox()->setCurrentIndex(row);
        Q_EMIT nameBox()->activated(row);
    }
    void click(const char* name) const { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Types into a field and moves on to another control, which is when a field's edit counts.
    void type(QWidget* field, const QString& text) const
    {
        field->setFocus();
        QLineEdit* line = qobject_cast<QLineEdit*>(field);
        if (!line)
            line = static_cast<QComboBox*>(field)->lineEdit();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
        child<QWidget>("lstAgFolders")->setFocus();
    }
    void rename(const QString& name) const { type(nameBox(), name); }

    void screenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            m_tab->page()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    static inline std::shared_ptr<RecordingErrorLog> s_log;
    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<AgentsTab> m_tab;
};

} // namespace

// The layout's texts, unit lists and places, and the width the backup tab takes.
TEST_F(AgentsTabBusTest, LayoutPlacesTheControlsWithTheirTexts)
{
    EXPECT_EQ(nameBox()->currentText(), configured(QStringLiteral("cboAgName")));
    EXPECT_EQ(nameBox()->toolTip(), configured(QStringLiteral("cboAgName-Tip")));
    EXPECT_EQ(child<QPushButton>("cmdAgFileNow")->text(), configured(QStringLiteral("cmdAgFileNow")));
    const QComboBox* units = child<QComboBox>("cboAgNewUnits");
    EXPECT_EQ(units->count(), 3);
    EXPECT_EQ(units->itemText(0), QStringLiteral("Month"));
    EXPECT_EQ(units->currentText(), configured(QStringLiteral("cboAgNewUnits.2")));
    EXPECT_EQ(child<QComboBox>("cboAgFileAfterUnits")->currentText(), QStringLiteral("Hours"));

    const TwipsLayout twips(m_window.get());
    const QRect page = twips.placeOf(m_tab->page());
    const QRect stores = twips.placeOf(child<QWidget>("fraAgStores"));
    const QRect schedule = twips.placeOf(child<QWidget>("fraAgSchedule"));
    const QRect remove = twips.placeOf(child<QWidget>("cmdAgDelete"));
    const int border = m_context.metrics().border;
    // The two lower frames and a border between span the page; twips pass through pixels.
    EXPECT_NEAR(stores.width() + border + schedule.width(), page.width(), 30);
    EXPECT_EQ(stores.top(), schedule.top());
    EXPECT_NEAR(remove.left() + remove.width(), page.width(), 30);
    EXPECT_NEAR(remove.top() + remove.height(), page.height(), 30);
    EXPECT_EQ(m_context.published(PanelContext::agentUnitsWidth).toInt(), twips.placeOf(units).width());
    EXPECT_GT(twips.placeOf(units).width(), 0);
}

// The first visit keeps the prompt and shows no agent; an empty box shows the first agent; an
// entry picked shows its own agent.
TEST_F(AgentsTabBusTest, LoadKeepsTheTextAndShowsThePickedAgent)
{
    const QString prompt = nameBox()->currentText();
    m_tab->load();
    EXPECT_EQ(entries(), agentNames());
    EXPECT_EQ(nameBox()->currentText(), prompt);
    EXPECT_TRUE(folderList().isEmpty());

    nameBox()->setEditText(QString());
    m_tab->load();
    EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Received Emails"));
    EXPECT_EQ(folderList(), agent(1).Folders());
    EXPECT_EQ(child<QLabel>("lblAgAgentType")->text(), QStringLiteral("Mail and Post"));

    pick(1);
    EXPECT_EQ(folderList(), agent(2).Folders());
    EXPECT_EQ(child<QLabel>("lblAgAgentType")->text(), QStringLiteral("Notes"));
    EXPECT_EQ(child<QLineEdit>("txtAgRemove")->text(), QString::number(agent(2).RemovePeriod()));
    EXPECT_EQ(child<QComboBox>("cboAgNewUnits")->currentText(), agent(2).StoreUnits());
}

// New shows the template's agent at once, without a type; New twice, the second picked and
// deleted, removes the second; renames reach their own agent: to empty, to a duplicate, to "2".
TEST_F(AgentsTabBusTest, NewRenameAndDeleteActOnTheirOwnAgent)
{
    m_tab->load();
    click("cmdAgNew");
    click("cmdAgNew");
    ASSERT_EQ(history().Agents().Count(), 4);
    const QString templateName = agent(3).Name();
    EXPECT_EQ(agent(4).Name(), templateName);
    EXPECT_EQ(nameBox()->currentText(), templateName);
    EXPECT_EQ(child<QLabel>("lblAgAgentType")->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(entries().mid(2), QStringList({ templateName, templateName }));

    // The second of two of one name, renamed to "2", is the one renamed and shown as itself.
    pick(3);
    rename(QStringLiteral("2"));
    EXPECT_EQ(agent(4).Name(), QStringLiteral("2"));
    EXPECT_EQ(agent(3).Name(), templateName);
    type(child<QLineEdit>("txtAgRemove"), QStringLiteral("17"));
    EXPECT_EQ(agent(4).RemovePeriod(), 17);
    EXPECT_NE(agent(2).RemovePeriod(), 17);

    // To a duplicate and to empty: written as typed, each to its own agent.
    pick(2);
    rename(QStringLiteral("Notes"));
    EXPECT_EQ(agent(3).Name(), QStringLiteral("Notes"));
    EXPECT_EQ(agent(2).Name(), QStringLiteral("Notes"));
    pick(2);
    type(child<QLineEdit>("txtAgNewCount"), QStringLiteral("2"));
    EXPECT_EQ(agent(3).StoreCount(), 2);
    EXPECT_EQ(agent(2).StoreCount(), 1);
    rename(QString());
    EXPECT_EQ(agent(3).Name(), QString());
    EXPECT_EQ(entries(), QStringList({ "Received Emails", "Notes", "", "2" }));

    // Delete answered No keeps every agent; Yes deletes the picked one, not the first of its name.
    pick(3);
    MessageBox::queueAnswer(MessageBox::Button::No);
    click("cmdAgDelete");
    EXPECT_EQ(history().Agents().Count(), 4);
    const QList<MessageBox::Prompt> asked = MessageBox::takePrompts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().text, configured(QStringLiteral("MsgConfirmDelete")));
    EXPECT_EQ(asked.first().buttons, MessageBox::Buttons::YesNo);
    EXPECT_EQ(asked.first().defaultButton, MessageBox::Button::Yes);
    EXPECT_EQ(nameBox()->currentText(), QStringLiteral("2"));
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    click("cmdAgDelete");
    EXPECT_EQ(agentNames(), QStringList({ "Received Emails", "Notes", "" }));
    EXPECT_EQ(entries(), agentNames());
    EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Received Emails"));
}

// An entry whose agent was deleted or renamed elsewhere acts on no agent and the list is read
// again; deleting the last agents leaves the no-agents state.
TEST_F(AgentsTabBusTest, AStaleEntryActsOnNoAgent)
{
    history().CreateAgent(QString()).SetName(QStringLiteral("Third"));
    history().CreateAgent(QString()).SetName(QStringLiteral("Fourth"));
    m_tab->load();
    pick(2);
    // Deleted behind the tab's back: the fourth is now numbered 3, under the entry of "Third".
    history().DeleteAgent(QStringLiteral("3"));
    const QString before = agent(3).StoreFormat();
    type(child<QLineEdit>("txtAgFormat"), QStringLiteral("Stale '@yyyy'"));
    EXPECT_EQ(agent(3).StoreFormat(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries() == agentNames(); }, waitMsecs));
    MessageBox::queueAnswer(MessageBox::Button::Yes);
    click("cmdAgDelete");
    EXPECT_EQ(history().Agents().Count(), 3);
}

// The nine editors: each accepted text is the value stored and shown; each refused one brings
// its message and shows the stored value again.
TEST_F(AgentsTabBusTest, EditorsStoreWhatTheyAcceptAndRefuseTheRest)
{
    m_tab->load();
    click("cmdAgNew");
    const AgentRef made = agent(3);
    const QString root = made.MyRoot() + QLatin1Char('.');
    const QString maximum = configured(QStringLiteral("MaxFileAfterCount"));
    const struct {
        const char* field;
        const char* text;
        const char* key; // below the agent's entry
        const char* stored;
        const char* message; // empty when accepted
    } cases[] = {
        { "txtAgNewCount", "2", "StoreCount", "2", "" },
        { "txtAgNewCount", "0", "StoreCount", "2", "MsgInvalidStoreDuration" },
        { "txtAgNewCount", "abc", "StoreCount", "2", "MsgInvalidStoreDuration" },
        { "txtAgNewCount", "", "StoreCount", "2", "MsgInvalidStoreDuration" },
        { "txtAgNewCount", "-3", "StoreCount", "2", "MsgInvalidStoreDuration" },
        { "txtAgNewCount", "12abc", "StoreCount", "2", "MsgInvalidStoreDuration" },
        { "txtAgNewCount", "13", "StoreCount", "2", "MsgStoreTooLong" },
        { "txtAgNewCount", "12", "StoreCount", "12", "" },
        { "txtAgNewCount", "2.5", "StoreCount", "2", "" },
        { "txtAgRemove", "0", "RemovePeriod", "0", "" },
        { "txtAgRemove", "999", "RemovePeriod", "999", "" },
        { "txtAgRemove", "1000", "RemovePeriod", "999", "MsgInvalidRemovePeriod" },
        { "txtAgRemove", "-1", "RemovePeriod", "999", "MsgInvalidRemovePeriod" },
        { "txtAgRemove", "", "RemovePeriod", "999", "MsgInvalidRemovePeriod" },
        { "txtAgRemove", "12abc", "RemovePeriod", "999", "MsgInvalidRemovePeriod" },
        { "txtAgFileAfterCount", "0", "FileAfterCount", "1", "MsgInvalidFileAfterCount" },
        { "txtAgFileAfterCount", "abc", "FileAfterCount", "1", "MsgInvalidFileAfterCount" },
        { "txtAgFileAfterCount", "1000", "FileAfterCount", "1", "MsgInvalidFileAfterCount" },
        { "txtAgFileAfterCount", "999", "FileAfterCount", "999", "" },
        { "txtAgFileAfterCount", "12.7", "FileAfterCount", "12", "" },
        { "txtAgFormat", "File '@yyyy'", "StoreFormat", "File '@yyyy'", "" },
        { "txtAgFormat", "File", "StoreFormat", "File '@yyyy'", "MsgFormatIncorrect" },
        { "txtAgFormat", "", "StoreFormat", "File '@yyyy'", "MsgFormatIncorrect" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        auto* field = child<QLineEdit>(c.field);
        type(field, QString::fromLatin1(c.text));
        EXPECT_EQ(ConfigClient::root().GetContent(root + QString::fromLatin1(c.key)).toString(),
            QString::fromLatin1(c.stored));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.stored));
        const QList<MessageBox::Prompt> shown = MessageBox::takePrompts();
        if (*c.message) {
            ASSERT_EQ(shown.size(), 1);
            QString expected = configured(QString::fromLatin1(c.message));
            if (QLatin1String(c.field) == QLatin1String("txtAgFileAfterCount"))
                expected += QLatin1Char(' ') + maximum;
            EXPECT_EQ(shown.first().text, expected);
            EXPECT_EQ(shown.first().buttons, MessageBox::Buttons::Ok);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }

    // The store unit against the yearly period: 4 quarters fit, 2 years do not.
    auto* units = child<QComboBox>("cboAgNewUnits");
    const auto choose = [&](const QString& unit) {
        const int row = units->findText(unit);
        units->setCurrentIndex(row);
        Q_EMIT units->activated(row);
    };
    type(child<QLineEdit>("txtAgNewCount"), QStringLiteral("4"));
    choose(QStringLiteral("Quarter"));
    EXPECT_EQ(made.StoreUnits(), QStringLiteral("Quarter"));
    type(child<QLineEdit>("txtAgNewCount"), QStringLiteral("2"));
    choose(QStringLiteral("Year"));
    EXPECT_EQ(made.StoreUnits(), QStringLiteral("Quarter"));
    EXPECT_EQ(units->currentText(), QStringLiteral("Quarter"));
    const QList<MessageBox::Prompt> refused = MessageBox::takePrompts();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().text, configured(QStringLiteral("MsgStoreTooLong")));

    auto* afterUnits = child<QComboBox>("cboAgFileAfterUnits");
    afterUnits->setCurrentIndex(afterUnits->findText(QStringLiteral("Days")));
    Q_EMIT afterUnits->activated(afterUnits->currentIndex());
    EXPECT_EQ(made.FileAfterUnits(), QStringLiteral("Days"));

    // Check boxes write on every change, and the two switches enable their fields.
    QTest::mouseClick(child<QCheckBox>("chkAgSubFolders"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(made.SubFolders());
    child<QCheckBox>("chkAgPurgeDisabled")->setChecked(true);
    EXPECT_TRUE(made.PurgeDisabled());
    EXPECT_FALSE(child<QLineEdit>("txtAgRemove")->isEnabled());
    child<QCheckBox>("chkAgPurgeDisabled")->setChecked(false);
    EXPECT_FALSE(made.PurgeDisabled());
    EXPECT_TRUE(child<QLineEdit>("txtAgRemove")->isEnabled());
    child<QCheckBox>("chkAgFileDisabled")->setChecked(true);
    EXPECT_TRUE(made.FileDisabled());
    EXPECT_FALSE(child<QLineEdit>("txtAgFileAfterCount")->isEnabled());
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
}

// The enabling rules: the running flag from the window, the two switches and the no-agents state.
TEST_F(AgentsTabBusTest, EnablingFollowsTheRunningStateAndTheSwitches)
{
    m_tab->load();
    pick(0);
    const auto enabled = [&](const char* name) { return child<QWidget>(name)->isEnabled(); };
    const char* editing[] = { "cmdAgAdd", "cmdAgRemove", "lstAgFolders", "chkAgPurgeDisabled", "chkAgSubFolders",
        "txtAgNewCount", "cboAgNewUnits", "txtAgFormat", "chkAgFileDisabled", "cmdAgNew", "cmdAgDelete" };
    const struct {
        bool running;
        bool purgeDisabled;
        bool fileDisabled;
    } cases[] = { { false, false, false }, { true, false, false }, { true, true, false }, { true, false, true },
        { false, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("running %1, purge off %2, filing off %3")
                         .arg(c.running)
                         .arg(c.purgeDisabled)
                         .arg(c.fileDisabled)
                         .toStdString());
        m_tab->RunDisable(false);
        child<QCheckBox>("chkAgPurgeDisabled")->setChecked(c.purgeDisabled);
        child<QCheckBox>("chkAgFileDisabled")->setChecked(c.fileDisabled);
        m_tab->runningChanged(c.running);
        for (const char* name : editing)
            EXPECT_EQ(enabled(name), !c.running) << name;
        EXPECT_EQ(enabled("txtAgRemove"), !c.purgeDisabled);
        EXPECT_EQ(enabled("txtAgFileAfterCount"), !c.fileDisabled);
        EXPECT_EQ(enabled("cboAgFileAfterUnits"), !c.fileDisabled);
        EXPECT_EQ(enabled("cmdAgFileNow"), c.running && !c.fileDisabled);
        EXPECT_EQ(enabled("cmdAgPurgeNow"), c.running && !c.purgeDisabled);
        // Showing an agent: editing exactly while stopped, run-now exactly while running.
        m_tab->LoadAgentDetails();
        EXPECT_EQ(enabled("txtAgRemove"), !c.running);
        EXPECT_EQ(enabled("cmdAgFileNow"), c.running);
    }
    agent(1).SetPurgeDisabled(true);
    agent(1).SetFileDisabled(false);

    // No agents: the no-agents text, every detail empty and disabled.
    for (const char* name : editing)
        child<QWidget>(name)->setEnabled(true);
    const QString noAgents = configured(QStringLiteral("NoAgentsText"));
    nameBox()->setEditText(noAgents);
    m_tab->load();
    EXPECT_TRUE(m_tab->LoadAgentDetails());
    EXPECT_TRUE(folderList().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("txtAgRemove")->text().isEmpty());
    for (const char* name : { "lstAgFolders", "txtAgNewCount", "cboAgNewUnits", "cmdAgDelete", "cmdAgAdd",
             "cmdAgRemove", "txtAgRemove", "chkAgFileDisabled", "lblAgAgentType" })
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("cmdAgNew"));

    // GetIndex goes by the current tab's list.
    EXPECT_EQ(m_tab->GetIndex(QStringLiteral("Notes"), false), 1);
    EXPECT_EQ(m_tab->GetIndex(QStringLiteral("Notes"), true), 2);
    m_context.setCurrentTab(QStringLiteral("Summary"));
    EXPECT_EQ(m_tab->GetIndex(QStringLiteral("Notes"), false), 0);
}

// Folders: one inside a period store and one of the wrong type are refused; an "Unknown" agent
// takes its first folder's type; several selected folders go, each only once the agent let go.
TEST_F(AgentsTabBusTest, WatchedFoldersAreCheckedAddedAndRemoved)
{
    const auto outlookApp = outlook::Application::create();
    const auto session = outlookApp->getNamespace(QStringLiteral("MAPI"));
    const QList<PeriodRef> periods = history().Periods().Items();
    ASSERT_FALSE(periods.isEmpty());
    QString archived;
    const auto roots = session->folders();
    for (int n = 1; n <= roots->count() && archived.isEmpty(); ++n) {
        const auto root = roots->item(n);
        if (root->name() == periods.first().FolderName() && root->folders()->count() > 0)
            archived = root->folders()->item(1)->folderPath();
    }
    ASSERT_FALSE(archived.isEmpty());
    using outlook::NameSpace;
    const QMap<int, QString> defaults = ScenarioProfile::defaultFolderPaths(
        { NameSpace::FolderCalendar, NameSpace::FolderInbox, NameSpace::FolderTasks });

    m_tab->load();
    pick(0);
    const QStringList before = agent(1).Folders();
    const struct {
        QString path;
        const char* message;
    } refused[] = { { archived, "MsgRecrsiveAgent" }, { defaults.value(NameSpace::FolderCalendar), "MsgIncorrectFolderType" } };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        outlook::FolderPicker::queueAnswer(c.path);
        click("cmdAgAdd");
        const QList<MessageBox::Prompt> shown = MessageBox::takePrompts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().text, configured(QString::fromLatin1(c.message)));
        EXPECT_EQ(agent(1).Folders(), before);
    }

    click("cmdAgNew");
    outlook::FolderPicker::queueAnswer(defaults.value(NameSpace::FolderTasks));
    click("cmdAgAdd");
    EXPECT_EQ(agent(3).MonitorType(), QStringLiteral("Tasks"));
    EXPECT_EQ(child<QLabel>("lblAgAgentType")->text(), QStringLiteral("Tasks"));
    EXPECT_EQ(folderList(), QStringList { defaults.value(NameSpace::FolderTasks) });
    // Now typed: a mail folder is refused.
    outlook::FolderPicker::queueAnswer(defaults.value(NameSpace::FolderInbox));
    click("cmdAgAdd");
    EXPECT_EQ(MessageBox::takePrompts().size(), 1);
    // A cancelled picker changes nothing.
    outlook::FolderPicker::queueAnswer(QString());
    click("cmdAgAdd");
    EXPECT_EQ(agent(3).Folders().size(), 1);

    for (const char* name : { "\\\\Mailbox\\A", "\\\\Mailbox\\B", "\\\\Mailbox\\C" })
        agent(3).AddFolder(QString::fromLatin1(name));
    m_tab->load();
    auto* list = child<QListWidget>("lstAgFolders");
    ASSERT_EQ(list->count(), 4);
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
    // The engine already let go of C: its entry stays until the list is loaded again.
    agent(3).RemoveFolder(QStringLiteral("\\\\Mailbox\\C"));
    click("cmdAgRemove");
    EXPECT_EQ(agent(3).Folders(), QStringList({ defaults.value(NameSpace::FolderTasks), "\\\\Mailbox\\B" }));
    EXPECT_EQ(folderList(), QStringList({ defaults.value(NameSpace::FolderTasks), "\\\\Mailbox\\B", "\\\\Mailbox\\C" }));
    screenshot(QStringLiteral("agents-tab"));
}

// File Now files the agent's folder within the call; Purge Now brings the purge notice while the
// call waits, with the page busy meanwhile.
TEST_F(AgentsTabBusTest, RunNowFilesAndPurgesTheShownAgent)
{
    using outlook::NameSpace;
    const QString sent = ScenarioProfile::defaultFolderPaths({ NameSpace::FolderSentMail }).value(NameSpace::FolderSentMail);
    const AgentRef sentAgent = history().CreateAgent(QStringLiteral("Sent Emails"));
    sentAgent.AddFolder(sent);
    sentAgent.SetPurgeDisabled(true);
    // Not due for the engine's own timer while the test runs it.
    sentAgent.SetLastFile(AutomationDateTime::now());
    ASSERT_EQ(sentAgent.ItemsCount(), 0);
    const AgentRef mail = agent(1);
    mail.SetPurgeDisabled(false);
    mail.SetPurgeNotify(slPurgeNotify::PNAsk);
    mail.SetRemovePeriod(qint16(1));
    mail.SetLastPurge(AutomationDateTime::now());

    s_engine->root().SetRun(true);
    ASSERT_TRUE(s_engine->root().Run());
    m_tab->load();
    m_tab->runningChanged(true);
    pick(2);
    ASSERT_TRUE(child<QPushButton>("cmdAgFileNow")->isEnabled());
    click("cmdAgFileNow");
    EXPECT_GT(sentAgent.ItemsCount(), 0);
    EXPECT_TRUE(child<QPushButton>("cmdAgFileNow")->isEnabled());

    PurgeNoticeForm notice(m_context);
    StowletEvents events;
    int warnings = 0;
    bool busyMeanwhile = true;
    events.onNotify = [&](SLNotifyType, const QVariant& details, slPurgeNotifyResult& answer) {
        ++warnings;
        busyMeanwhile = busyMeanwhile && m_tab->isRunningNow() && !child<QPushButton>("cmdAgPurgeNow")->isEnabled()
            && !nameBox()->isEnabled();
        PurgeNotifyDetails warning;
        EXPECT_TRUE(PurgeNotifyDetails::fromVariant(details, warning));
        EXPECT_EQ(warning.AgentName, QStringLiteral("Received Emails"));
        notice.setDetails(warning);
        ModalDialog::queueAnswer([](QDialog& dialog) { dialog.close(); });
        ModalDialog::exec(notice);
        answer = slPurgeNotifyResult(notice.answer());
    };
    events.connect(s_engine->root());
    const qint32 toPurge = mail.ItemsToPurge();
    pick(0);
    click("cmdAgPurgeNow");
    EXPECT_GT(warnings, 0);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(mail.ItemsToPurge(), toPurge);
    EXPECT_FALSE(m_tab->isRunningNow());
    EXPECT_TRUE(nameBox()->isEnabled());
    events.disconnect();
    mail.SetPurgeDisabled(true);
    stop();
}

// A run-now pressed while the engine's own timer runs waits for that run to end: the engine never
// sees it inside its run (it would log "A run is in progress" and run nothing).
TEST_F(AgentsTabBusTest, RunNowWaitsForTheEnginesOwnRun)
{
    const AgentRef mail = agent(1);
    mail.SetPurgeDisabled(false);
    mail.SetPurgeNotify(slPurgeNotify::PNAsk);
    mail.SetRemovePeriod(qint16(1));
    mail.SetLastPurge(AutomationDate {});
    m_tab->load();
    pick(0);
    m_tab->runningChanged(true);

    // The engine's timer purges the mail agent and asks first: while it waits for the answer the
    // person presses File Now, which the page takes once the answer is given.
    StowletEvents events;
    bool pressedDuringTheRun = false;
    bool pressed = false;
    bool done = false;
    const MonitorRef monitor = s_engine->root().Monitor();
    events.onNotify = [&](SLNotifyType, const QVariant&, slPurgeNotifyResult& answer) {
        answer = slPurgeNotifyResult::PRDontContinue;
        if (pressed)
            return;
        pressed = true;
        QTimer::singleShot(0, m_tab.get(), [&] {
            pressedDuringTheRun = monitor.Processing();
            click("cmdAgFileNow");
            done = true;
        });
    };
    events.connect(s_engine->root());
    s_engine->root().SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, waitMsecs));
    events.disconnect();
    mail.SetPurgeDisabled(true);
    stop();
    EXPECT_TRUE(pressedDuringTheRun);
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("A run is in progress"))) << s_log->lines().join(u'\n').toStdString();
}
