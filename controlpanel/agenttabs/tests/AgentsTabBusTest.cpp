// The agents tab against the real engine (see AgentTabsBusFixture).
#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/agenttabs/tests/AgentTabsBusFixture.h"
#include "controlpanel/tests/TextFits.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/RemoteObject.h"

#include <QScopeGuard>
#include <algorithm>
#include <csignal>
#include <tuple>

using namespace qv;
using namespace qv::test;

namespace {

class AgentsTabBusTest : public AgentTabsBusFixture
{
protected:
    std::unique_ptr<PanelTab> makeTab() override { return std::make_unique<AgentsTab>(m_context, m_window.get()); }
    AgentsTab* tab() const { return static_cast<AgentsTab*>(m_page.get()); }
};

// The engine's root as the page reaches it, which stops the engine (SIGSTOP) once it has handed out
// the archive: the page's next read meets an engine that does not answer.
class StoppingRoot : public AutomationObject
{
public:
    explicit StoppingRoot(ObjectHandle engine)
        : m_engine(std::move(engine))
    {
    }
    bool hasStopped() const { return m_stopped; }

    QVariant invoke(const QString& member, InvokeKind kind, QVariantList& args, bool* argsChanged) override
    {
        Q_UNUSED(argsChanged);
        QVariant result = m_engine.invoke(member, kind, args);
        if (member == QLatin1String("History") && !m_stopped) {
            m_stopped = true;
            ::kill(pid_t(ScenarioEngine::pid()), SIGSTOP);
        }
        return result;
    }

private:
    ObjectHandle m_engine;
    bool m_stopped = false;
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
    const QRect page = twips.placeOf(tab()->page());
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

    // Each unit list shows its longest unit whole and still ends a border inside its frame; the
    // label before it keeps its caption whole, and the store frame's two fields line up.
    for (const auto& [list, label, frame] : { std::tuple { "cboAgNewUnits", "lblAgNewStore", stores },
             std::tuple { "cboAgFileAfterUnits", "lblAgFileAfter", schedule } }) {
        const QComboBox* box = child<QComboBox>(list);
        EXPECT_TRUE(showsItemsWhole(*box));
        EXPECT_NEAR(twips.placeOf(box).left() + twips.placeOf(box).width(), frame.width() - border, 30) << list;
        const QLabel* caption = child<QLabel>(label);
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << label;
    }
    EXPECT_EQ(child<QWidget>("txtAgFormat")->x(), child<QWidget>("txtAgNewCount")->x());
}

// The first visit keeps the prompt and shows no agent; an empty box shows the first agent; an
// entry picked shows its own agent.
TEST_F(AgentsTabBusTest, LoadKeepsTheTextAndShowsThePickedAgent)
{
    const QString prompt = nameBox()->currentText();
    tab()->load();
    EXPECT_EQ(entries(), agentNames());
    EXPECT_EQ(nameBox()->currentText(), prompt);
    EXPECT_TRUE(folderList().isEmpty());

    nameBox()->setEditText(QString());
    tab()->load();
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
// deleted, removes the second; renames reach their own agent: to "2", and to another agent's name,
// to empty and to a name with a separator, which the engine refuses and the panel tells.
TEST_F(AgentsTabBusTest, NewRenameAndDeleteActOnTheirOwnAgent)
{
    tab()->load();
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

    // To another agent's name, to empty and to a name with a separator: the engine keeps the name,
    // which is shown again, and the panel says so.
    pick(2);
    for (const QString& refused : { QStringLiteral("Notes"), QString(), QStringLiteral("Notes\\Old") }) {
        SCOPED_TRACE(refused.toStdString());
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        rename(refused);
        const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().text, AgentsTab::nameRefusedText.arg(refused, templateName));
        EXPECT_EQ(agent(3).Name(), templateName);
        EXPECT_EQ(nameBox()->currentText(), templateName);
    }
    EXPECT_EQ(agent(2).Name(), QStringLiteral("Notes"));
    pick(2);
    type(child<QLineEdit>("txtAgNewCount"), QStringLiteral("2"));
    EXPECT_EQ(agent(3).StoreCount(), 2);
    EXPECT_EQ(agent(2).StoreCount(), 1);
    EXPECT_EQ(entries(), QStringList({ "Received Emails", "Notes", templateName, "2" }));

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
    EXPECT_EQ(agentNames(), QStringList({ "Received Emails", "Notes", templateName }));
    EXPECT_EQ(entries(), agentNames());
    EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Received Emails"));
}

// A refused rename sends the person to where its reason is: the error log, which holds the
// engine's line saying why.
TEST_F(AgentsTabBusTest, ARefusedRenamePointsToWhereItsReasonIs)
{
    tab()->load();
    pick(1);
    const struct
    {
        QString typed;
        QString reason;
    } cases[] = {
        { QStringLiteral("Received Emails"), QStringLiteral("another agent has that name: Received Emails") },
        { QStringLiteral("  "), QStringLiteral("a name cannot be empty or only blanks") },
        { QStringLiteral("Notes/Old"), QStringLiteral("a name cannot hold \\ or /") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        s_log->takeLines();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        rename(c.typed);
        const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().text,
            QStringLiteral("The name \"%1\" cannot be used for this agent, so it keeps the name \"Notes\". "
                           "The error log tells why.")
                .arg(c.typed));
        const QStringList lines = s_log->lines();
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.contains(QStringLiteral("Agent name refused, ") + c.reason);
        })) << lines.join(u'\n').toStdString();
        EXPECT_EQ(agent(2).Name(), QStringLiteral("Notes"));
    }
}

// An entry whose agent was deleted or renamed elsewhere acts on no agent and the list is read
// again; deleting the last agents leaves the no-agents state.
TEST_F(AgentsTabBusTest, AStaleEntryActsOnNoAgent)
{
    history().CreateAgent(QString()).SetName(QStringLiteral("Third"));
    history().CreateAgent(QString()).SetName(QStringLiteral("Fourth"));
    tab()->load();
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
    tab()->load();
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
        if (*c.message)
            MessageBox::queueAnswer(MessageBox::Button::Ok);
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
    MessageBox::queueAnswer(MessageBox::Button::Ok);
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
    child<QCheckBox>("chkAgPurgeDisabled")->setChecked(false);
    EXPECT_FALSE(made.PurgeDisabled());
    EXPECT_TRUE(child<QLineEdit>("txtAgRemove")->isEnabled());
    child<QCheckBox>("chkAgPurgeDisabled")->setChecked(true);
    EXPECT_TRUE(made.PurgeDisabled());
    EXPECT_FALSE(child<QLineEdit>("txtAgRemove")->isEnabled());
    child<QCheckBox>("chkAgFileDisabled")->setChecked(true);
    EXPECT_TRUE(made.FileDisabled());
    EXPECT_FALSE(child<QLineEdit>("txtAgFileAfterCount")->isEnabled());
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
}

// The enabling rules: the running flag from the window, the two switches and the no-agents state.
TEST_F(AgentsTabBusTest, EnablingFollowsTheRunningStateAndTheSwitches)
{
    tab()->load();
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
        tab()->RunDisable(false);
        child<QCheckBox>("chkAgPurgeDisabled")->setChecked(c.purgeDisabled);
        child<QCheckBox>("chkAgFileDisabled")->setChecked(c.fileDisabled);
        tab()->runningChanged(c.running);
        for (const char* name : editing)
            EXPECT_EQ(enabled(name), !c.running) << name;
        EXPECT_EQ(enabled("txtAgRemove"), !c.purgeDisabled);
        EXPECT_EQ(enabled("txtAgFileAfterCount"), !c.fileDisabled);
        EXPECT_EQ(enabled("cboAgFileAfterUnits"), !c.fileDisabled);
        EXPECT_EQ(enabled("cmdAgFileNow"), c.running && !c.fileDisabled);
        EXPECT_EQ(enabled("cmdAgPurgeNow"), c.running && !c.purgeDisabled);
        // Showing an agent takes the engine's own state (stopped): editing on, run-now off.
        tab()->LoadAgentDetails();
        EXPECT_TRUE(enabled("txtAgRemove"));
        EXPECT_TRUE(enabled("txtAgFileAfterCount"));
        EXPECT_FALSE(enabled("cmdAgFileNow"));
        EXPECT_FALSE(enabled("cmdAgPurgeNow"));
    }
    agent(1).SetPurgeDisabled(true);
    agent(1).SetFileDisabled(false);

    // No agents: the no-agents text, every detail empty and disabled.
    for (const char* name : editing)
        child<QWidget>(name)->setEnabled(true);
    const QString noAgents = configured(QStringLiteral("NoAgentsText"));
    nameBox()->setEditText(noAgents);
    tab()->load();
    EXPECT_TRUE(tab()->LoadAgentDetails());
    EXPECT_TRUE(folderList().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("txtAgRemove")->text().isEmpty());
    for (const char* name : { "lstAgFolders", "txtAgNewCount", "cboAgNewUnits", "cmdAgDelete", "cmdAgAdd",
             "cmdAgRemove", "txtAgRemove", "chkAgFileDisabled", "lblAgAgentType" })
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("cmdAgNew"));

    // GetIndex goes by the current tab's list.
    EXPECT_EQ(tab()->GetIndex(QStringLiteral("Notes"), false), 1);
    EXPECT_EQ(tab()->GetIndex(QStringLiteral("Notes"), true), 2);
    m_context.setCurrentTab(QStringLiteral("Summary"));
    EXPECT_EQ(tab()->GetIndex(QStringLiteral("Notes"), false), 0);
}

// Folders: one inside a period store and one of the wrong type are refused; an "Unknown" agent
// takes its first folder's type; several selected folders go, each only once the agent let go.
TEST_F(AgentsTabBusTest, WatchedFoldersAreCheckedAddedAndRemoved)
{
    const QString archived = archivedFolderPath();
    ASSERT_FALSE(archived.isEmpty());
    using outlook::NameSpace;
    const QMap<int, QString> defaults = ScenarioProfile::defaultFolderPaths(
        { NameSpace::FolderCalendar, NameSpace::FolderInbox, NameSpace::FolderTasks });

    tab()->load();
    pick(0);
    const QStringList before = agent(1).Folders();
    const struct {
        QString path;
        const char* message;
    } refused[] = { { archived, "MsgRecrsiveAgent" }, { defaults.value(NameSpace::FolderCalendar), "MsgIncorrectFolderType" } };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        outlook::FolderPicker::queueAnswer(c.path);
        MessageBox::queueAnswer(MessageBox::Button::Ok);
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
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdAgAdd");
    EXPECT_EQ(MessageBox::takePrompts().size(), 1);
    // A cancelled picker changes nothing.
    outlook::FolderPicker::queueAnswer(QString());
    click("cmdAgAdd");
    EXPECT_EQ(agent(3).Folders().size(), 1);

    for (const char* name : { "\\\\Mailbox\\A", "\\\\Mailbox\\B", "\\\\Mailbox\\C" })
        agent(3).AddFolder(QString::fromLatin1(name));
    tab()->load();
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

// File Now files the agent's folder; Purge Now brings the purge notice while its run goes, with
// the page busy meanwhile and back once the run has ended.
TEST_F(AgentsTabBusTest, RunNowFilesAndPurgesTheShownAgent)
{
    const auto folder = addMailFolder(defaultFolder(outlook::NameSpace::FolderSentMail), QStringLiteral("File Now"), 3);
    const AgentRef sentAgent = history().CreateAgent(QStringLiteral("Sent Emails"));
    sentAgent.AddFolder(folder->folderPath());
    sentAgent.SetPurgeDisabled(true);
    ASSERT_EQ(sentAgent.ItemsCount(), 0);
    const AgentRef mail = agent(1);
    mail.SetPurgeDisabled(false);
    mail.SetPurgeNotify(slPurgeNotify::PNAsk);
    mail.SetRemovePeriod(qint16(1));

    // The window tells the page the engine runs; the engine's own timer stays still meanwhile.
    tab()->load();
    pick(2);
    tab()->runningChanged(true);
    ASSERT_TRUE(child<QPushButton>("cmdAgFileNow")->isEnabled());
    click("cmdAgFileNow");
    // The run goes on after the click has returned; the page comes back once it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab()->isRunningNow(); }, 60000));
    EXPECT_EQ(sentAgent.ItemsCount(), 3);
    EXPECT_TRUE(child<QPushButton>("cmdAgFileNow")->isEnabled());

    PurgeNoticeForm notice(m_context);
    StowletEvents events;
    int warnings = 0;
    bool busyMeanwhile = true;
    events.onNotify = [&](SLNotifyType, const QVariant& details, slPurgeNotifyResult& answer) {
        ++warnings;
        busyMeanwhile = busyMeanwhile && tab()->isRunningNow() && !child<QPushButton>("cmdAgPurgeNow")->isEnabled()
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
    tab()->runningChanged(true);
    click("cmdAgPurgeNow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab()->isRunningNow(); }, 60000));
    EXPECT_GT(warnings, 0);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(mail.ItemsToPurge(), toPurge);
    EXPECT_FALSE(tab()->isRunningNow());
    EXPECT_TRUE(nameBox()->isEnabled());
    events.disconnect();
    mail.SetPurgeDisabled(true);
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
    tab()->load();
    pick(0);
    tab()->runningChanged(true);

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
        QTimer::singleShot(0, tab(), [&] {
            pressedDuringTheRun = monitor.Processing();
            click("cmdAgFileNow");
            done = true;
        });
    };
    events.connect(s_engine->root());
    s_engine->root().SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done && !tab()->isRunningNow(); }, waitMsecs));
    events.disconnect();
    mail.SetPurgeDisabled(true);
    stop();
    EXPECT_TRUE(pressedDuringTheRun);
    EXPECT_FALSE(s_log->hasLineContaining(QStringLiteral("A run is in progress"))) << s_log->lines().join(u'\n').toStdString();
}

// A reload whose reads the engine does not answer, after it handed out the archive, leaves the page
// as it was: its agents, the agent shown and its run-now buttons.
TEST_F(AgentsTabBusTest, AReloadThatFailsKeepsTheAgentsAndTheButtons)
{
    nameBox()->setEditText(QString());
    tab()->load();
    tab()->runningChanged(true);
    const auto shown = [&] {
        return QStringList { entries().join(QLatin1Char('|')), nameBox()->currentText(), folderList().join(QLatin1Char('|')),
            QString::number(child<QWidget>("cmdAgFileNow")->isEnabled()),
            QString::number(child<QWidget>("cmdAgPurgeNow")->isEnabled()) };
    };
    const QStringList before = shown();
    ASSERT_EQ(entries(), agentNames());

    const StowletRef engine = s_engine->root();
    const QString engineProcess = engine.handle().remote()->owner();
    const auto root = std::make_shared<StoppingRoot>(engine.handle());
    m_context.setEngine(StowletRef(root->handle()));
    const auto resume = qScopeGuard([&] {
        ::kill(pid_t(ScenarioEngine::pid()), SIGCONT);
        m_context.setEngine(engine);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(engineProcess); }, waitMsecs));
    });
    tab()->load();
    ASSERT_TRUE(root->hasStopped());
    EXPECT_TRUE(AutomationBus::instance().isSilent(engineProcess)) << "the reload met no engine that does not answer";
    EXPECT_EQ(shown(), before);
}
