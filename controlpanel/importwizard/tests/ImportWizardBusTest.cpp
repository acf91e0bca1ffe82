// The import wizard against the real servers on the private bus, over a demo profile whose mailbox
// holds mail under the Inbox, the Sent Items and the Deleted Items and elsewhere, and the calendar,
// contacts, journal, notes and tasks folders. The engine runs throughout, with agents that watch
// nothing and never file, so that what it archives is only what the wizard scheduled. The wizard is
// driven as a person would: clicks, explorer windows browsed and closed, selectors typed into.
#include "controlpanel/importwizard/ImportWizardForm.h"
#include "controlpanel/shell/PanelContext.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"
#include "tests/support/ReadyToType.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = 60000;
const QString noneText = QStringLiteral("None");

QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

// Folders beside the builder's: a mail folder below the Deleted Items, and a mail folder at the
// mailbox's top whose sub-folder is a sent-items folder written in its own way.
void addFolders()
{
    const auto application = outlook::Application::create();
    const auto session = application->session();
    const auto addMail = [](const std::shared_ptr<outlook::Folder>& parent, const QString& name) {
        const auto folder = parent->folders()->add(name, outlook::NameSpace::FolderInbox);
        const auto item = folder->items()->add();
        item->setSubject(name);
        item->save();
        return folder;
    };
    addMail(session->getDefaultFolder(outlook::NameSpace::FolderDeletedItems), QStringLiteral("Old Mail"));
    const auto mailbox = session->getDefaultFolder(outlook::NameSpace::FolderInbox)->parent();
    addMail(addMail(mailbox, QStringLiteral("Archive")), QStringLiteral("sent  items"));
    application->quit();
}

// The items of a folder that an import archives (all but remote headers).
int importableItems(const QString& path)
{
    const auto application = outlook::Application::create();
    auto folder = application->session()->folders()->item(QStringLiteral("Mailbox"));
    for (const QString& name : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).mid(1))
        folder = folder->folders()->item(name);
    int count = 0;
    const auto items = folder->items();
    for (const auto& item : *items)
        count += item->typeName() != QLatin1String("RemoteItem");
    application->quit();
    return count;
}

QList<QTreeWidget*> explorerWindows()
{
    QList<QTreeWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("explorerFolderTree") && widget->isVisible())
            windows << qobject_cast<QTreeWidget*>(widget);
    }
    return windows;
}

// Shows the folder of that path in an explorer window, as a person clicks its row.
void browse(QTreeWidget* window, const QString& path)
{
    const QStringList names = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < window->topLevelItemCount() && !row; ++i) {
        if (window->topLevelItem(i)->text(0) == names.first())
            row = window->topLevelItem(i);
    }
    for (const QString& name : names.mid(1)) {
        QTreeWidgetItem* below = nullptr;
        for (int i = 0; row && i < row->childCount() && !below; ++i) {
            if (row->child(i)->text(0) == name)
                below = row->child(i);
        }
        row = below;
    }
    ASSERT_TRUE(row) << path.toStdString();
    window->setCurrentItem(row);
}

class ImportWizardBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ErrorLogClient::attach());
        // Three of each kind: the third mail goes into the Inbox's Projects folder.
        ScenarioProfile::build(3);
        addFolders();
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath(), QDir(testHome()).filePath(QStringLiteral("backup")));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        createAgents();
        s_engine->start();
    }

    static void TearDownTestSuite()
    {
        ScenarioEngine::releaseServers(s_engine);
    }

    // Mail agents named after the Inbox and the Sent Items and one other, two task agents (the
    // last one is shown), a calendar and a notes agent; none for contacts, journal or deleted mail.
    static void createAgents()
    {
        const HistoryRef history = s_engine->root().History();
        const auto make = [&](const char* templateName, const char* name) {
            const AgentRef agent = history.CreateAgent(QString::fromLatin1(templateName));
            ASSERT_FALSE(agent.isNull());
            agent.SetName(QString::fromLatin1(name));
            agent.SetFileDisabled(true);
            agent.SetPurgeDisabled(true);
        };
        make("Received Emails", "Inbox");
        make("Sent Emails", "Sent Items");
        make("Received Emails", "Mail Other");
        make("Calendar", "Calendar");
        make("Tasks", "Tasks A");
        make("Tasks", "Tasks B");
        make("Notes", "Notes");
    }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        m_wizard = std::make_unique<ImportWizardForm>(m_context);
        MessageBox::takePrompts();
    }

    void TearDown() override
    {
        if (m_wizard)
            m_wizard->close();
        for (QTreeWidget* window : explorerWindows())
            window->close();
        for (const AgentRef& agent : s_engine->root().History().Agents().Items()) {
            for (const QString& path : agent.Imports())
                agent.RemoveImport(path);
            agent.SetImportTime(AutomationDate {});
        }
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        EXPECT_EQ(ModalDialog::pendingAnswers(), 0);
    }

    static AgentRef agent(const QString& name) { return s_engine->root().History().Agent(name); }

    void open()
    {
        m_wizard->load();
        m_wizard->show();
    }

    template <typename T> T* child(const char* name)
    {
        T* found = m_wizard->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }

    // Next, Previous, Finish enabled, as a three-letter text ("N-F").
    QString buttons()
    {
        return QString(child<QPushButton>("cmdNext")->isEnabled() ? u'N' : u'-')
            + (child<QPushButton>("cmdPrev")->isEnabled() ? u'P' : u'-')
            + (child<QPushButton>("cmdFinish")->isEnabled() ? u'F' : u'-');
    }

    // Add: the instruction is answered, and an explorer window opens on the Inbox; answers it.
    QTreeWidget* pressAdd()
    {
        const QList<QTreeWidget*> before = explorerWindows();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        click("cmdSoAdd");
        for (QTreeWidget* window : explorerWindows()) {
            if (!before.contains(window))
                return window;
        }
        ADD_FAILURE() << "no explorer window opened";
        return nullptr;
    }

    // A root folder picked as a person picks it: Add, browse to it, close the window.
    void addRoot(const QString& path)
    {
        QTreeWidget* window = pressAdd();
        ASSERT_TRUE(window);
        browse(window, path);
        window->close();
    }

    QStringList listed() const
    {
        QStringList rows;
        const auto* list = m_wizard->findChild<QListWidget*>(QStringLiteral("lstSoRootFolders"));
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }

    // The import entries as "folder | type | agent | active".
    QStringList entries() const
    {
        QStringList out;
        for (const auto& entry : m_wizard->importEntries())
            out << QStringLiteral("%1 | %2 | %3 | %4")
                       .arg(entry->folder(), entry->folderTypeName(), entry->agent(), entry->isActive() ? "active" : "-");
        return out;
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
    std::unique_ptr<ImportWizardForm> m_wizard;
};

} // namespace

// The whole mailbox as one root: every folder of a known type, sub-folders before their folder,
// with the agent its kind's selector shows. The Inbox is tested before the Sent Items and the
// Deleted Items, over the whole path; other mail takes the Other Mail or Post selector, which shows
// the agent named "Inbox"; kinds without an agent give inactive entries with the none text.
TEST_F(ImportWizardBusTest, SurveyOfTheMailbox)
{
    open();
    saveScreenshot(*m_wizard, QStringLiteral("import-wizard-source-empty"));
    addRoot(QStringLiteral("\\\\Mailbox"));
    ASSERT_EQ(listed(), QStringList({ "\\\\Mailbox" }));
    EXPECT_EQ(MessageBox::takePrompts().value(0).text.left(40),
        ConfigClient::root()
            .GetContent(QStringLiteral("Componants.StowletControl.Strings.ControlPanel.Agents.MsgFolderInstruct"))
            .toString()
            .left(40));
    saveScreenshot(*m_wizard, QStringLiteral("import-wizard-source"));
    click("cmdNext");
    ASSERT_EQ(m_wizard->page(), QStringLiteral("Agents"));
    saveScreenshot(*m_wizard, QStringLiteral("import-wizard-agents"));
    click("cmdNext");
    ASSERT_EQ(m_wizard->page(), QStringLiteral("Run"));
    saveScreenshot(*m_wizard, QStringLiteral("import-wizard-run"));

    const QStringList expected {
        "\\\\Mailbox\\Inbox\\Projects | Mail and Post | Inbox | active",
        "\\\\Mailbox\\Inbox | Mail and Post | Inbox | active",
        "\\\\Mailbox\\Outbox | Mail and Post | Inbox | active",
        "\\\\Mailbox\\Sent Items | Mail and Post | Sent Items | active",
        "\\\\Mailbox\\Deleted Items\\Old Mail | Mail and Post | None | -",
        "\\\\Mailbox\\Deleted Items | Mail and Post | None | -",
        "\\\\Mailbox\\Drafts | Mail and Post | Inbox | active",
        "\\\\Mailbox\\Calendar | Calendar | Calendar | active",
        "\\\\Mailbox\\Contacts | Contacts | None | -",
        "\\\\Mailbox\\Journal | Journal | None | -",
        "\\\\Mailbox\\Notes | Notes | Notes | active",
        "\\\\Mailbox\\Tasks | Tasks | Tasks B | active",
        "\\\\Mailbox\\Archive\\sent  items | Mail and Post | Sent Items | active",
        "\\\\Mailbox\\Archive | Mail and Post | Inbox | active",
        "\\\\Mailbox | Mail and Post | Inbox | active",
    };
    EXPECT_EQ(entries(), expected);
    for (const auto& entry : m_wizard->importEntries())
        EXPECT_EQ(entry->rootFolder(), QStringLiteral("\\\\Mailbox"));

    // The Run page lists every entry, inactive ones too, under its headings.
    auto* grid = child<Grid>("fgcRuImportList");
    ASSERT_EQ(grid->rows(), expected.size() + 1);
    EXPECT_EQ(grid->text(0, 1), QStringLiteral("Folder"));
    EXPECT_EQ(grid->text(5, 0), QStringLiteral("5"));
    EXPECT_EQ(grid->text(5, 1), QStringLiteral("\\\\Mailbox\\Deleted Items\\Old Mail"));
    EXPECT_EQ(grid->text(5, 2), noneText);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 2);
    // Within a pixel's rounding.
    EXPECT_NEAR(grid->columnWidthTwips(1), grid->innerWidthTwips() * 12 / 20.0, 15);
    EXPECT_TRUE(child<QRadioButton>("optRuNow")->isChecked());
    EXPECT_FALSE(child<QDateTimeEdit>("dtpRuWhen")->isEnabled());
}

// The selectors as the agents fill them: the none text first in each list, the mail agents in the
// four mail lists, the last agent of a type shown, the none text where nothing is.
TEST_F(ImportWizardBusTest, AgentSelectors)
{
    open();
    const auto shown = [&](const char* name) -> QString {
        const auto* box = child<QComboBox>(name);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return box->currentText() + QStringLiteral(" of ") + items.join(QLatin1Char(','));
    };
    const QString mail = QStringLiteral("None,Inbox,Sent Items,Mail Other");
    EXPECT_EQ(shown("cboAgInbox"), QStringLiteral("Inbox of ") + mail);
    EXPECT_EQ(shown("cboAgSentItems"), QStringLiteral("Sent Items of ") + mail);
    EXPECT_EQ(shown("cboAgDeletedItems"), QStringLiteral("None of ") + mail);
    EXPECT_EQ(shown("cboAgOtherMailAndPost"), QStringLiteral("Inbox of ") + mail);
    EXPECT_EQ(shown("cboAgTasks"), QStringLiteral("Tasks B of None,Tasks A,Tasks B"));
    EXPECT_EQ(shown("cboAgCalendar"), QStringLiteral("Calendar of None,Calendar"));
    EXPECT_EQ(shown("cboAgContacts"), QStringLiteral("None of None"));
    EXPECT_EQ(shown("cboAgJournal"), QStringLiteral("None of None"));

    QStringList list;
    for (const AgentChoice& choice : m_wizard->agentList(QStringLiteral("Tasks")))
        list << choice.name;
    EXPECT_EQ(list, QStringList({ "None", "Tasks A", "Tasks B" }));
    EXPECT_EQ(m_wizard->agentList(QStringLiteral("Journal")).size(), 1);
}

// The page state machine and its buttons through Next and Previous; the entries are rebuilt once
// each time the Agents page is left, either way, from the selectors as they stand then.
TEST_F(ImportWizardBusTest, NavigationAndButtons)
{
    open();
    EXPECT_EQ(m_wizard->page(), QStringLiteral("Source"));
    EXPECT_EQ(buttons(), QStringLiteral("---"));
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox"));
    EXPECT_EQ(buttons(), QStringLiteral("N--"));

    auto* source = child<QWidget>("picSource");
    auto* agents = child<QWidget>("picAgents");
    auto* run = child<QWidget>("picRun");
    auto* inbox = child<QComboBox>("cboAgInbox");
    struct Step
    {
        const char* button;
        const char* page;
        const char* buttons;
        int entries;
        bool sourceVisible;
    };
    const QList<Step> steps {
        // Next on the Source page does not survey.
        { "cmdNext", "Agents", "NP-", 0, true },
        { "cmdNext", "Run", "-PF", 2, false },
        { "cmdNext", "Run", "-PF", 2, false },
        { "cmdPrev", "Agents", "NP-", 2, false },
        // Previous from the Agents page surveys too.
        { "cmdPrev", "Source", "N--", 2, true },
        { "cmdPrev", "Source", "N--", 2, true },
        { "cmdFinish", "Source", "N--", 2, true },
        { "cmdNext", "Agents", "NP-", 2, true },
        { "cmdNext", "Run", "-PF", 2, false },
    };
    for (const Step& step : steps) {
        if (QLatin1String(step.button) == QLatin1String("cmdFinish"))
            m_wizard->finish(); // disabled for a person; does nothing off the Run page
        else
            click(step.button);
        SCOPED_TRACE(step.button);
        EXPECT_EQ(m_wizard->page(), QString::fromLatin1(step.page));
        EXPECT_EQ(buttons(), QString::fromLatin1(step.buttons));
        EXPECT_EQ(int(m_wizard->importEntries().size()), step.entries);
        EXPECT_EQ(source->isVisible(), step.sourceVisible);
        EXPECT_EQ(agents->isVisible(), m_wizard->page() == QLatin1String("Agents"));
        EXPECT_EQ(run->isVisible(), m_wizard->page() == QLatin1String("Run"));
        // A choice made on the Agents page reaches the entries when it is left.
        if (m_wizard->page() == QLatin1String("Agents"))
            inbox->setCurrentIndex(inbox->findText(QStringLiteral("Mail Other")));
    }
    EXPECT_EQ(entries(), QStringList({ "\\\\Mailbox\\Inbox\\Projects | Mail and Post | Mail Other | active",
                             "\\\\Mailbox\\Inbox | Mail and Post | Mail Other | active" }));
    EXPECT_TRUE(m_wizard->isVisible());
    click("cmdCancel");
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->result(), QDialog::Rejected);
    EXPECT_TRUE(agent(QStringLiteral("Mail Other")).Imports().isEmpty());
}

// Picking root folders: the folder the window shows when it closes; only the last window opened
// is watched; the same folder twice stands twice; Remove takes the selected row with the entries
// of its root, and the last row disables Next.
TEST_F(ImportWizardBusTest, PickingAndRemovingRootFolders)
{
    open();
    QTreeWidget* first = pressAdd();
    ASSERT_TRUE(first);
    EXPECT_EQ(m_wizard->explorerFolder(), QStringLiteral("\\\\Mailbox\\Inbox"));
    browse(first, QStringLiteral("\\\\Mailbox\\Calendar"));
    EXPECT_EQ(m_wizard->explorerFolder(), QStringLiteral("\\\\Mailbox\\Calendar"));
    QTreeWidget* second = pressAdd();
    ASSERT_TRUE(second);
    browse(second, QStringLiteral("\\\\Mailbox\\Tasks"));
    browse(second, QStringLiteral("\\\\Mailbox\\Notes"));
    first->close();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(buttons(), QStringLiteral("---"));
    second->close();
    EXPECT_EQ(listed(), QStringList({ "\\\\Mailbox\\Notes" }));
    EXPECT_FALSE(m_wizard->isWatchingExplorer());
    EXPECT_EQ(buttons(), QStringLiteral("N--"));

    // Closed at once: the Inbox; and the Notes once more.
    QTreeWidget* third = pressAdd();
    ASSERT_TRUE(third);
    third->close();
    addRoot(QStringLiteral("\\\\Mailbox\\Notes"));
    EXPECT_EQ(listed(), QStringList({ "\\\\Mailbox\\Notes", "\\\\Mailbox\\Inbox", "\\\\Mailbox\\Notes" }));
    EXPECT_EQ(m_wizard->rootFolders(), listed());

    click("cmdNext");
    click("cmdPrev");
    EXPECT_EQ(entries(), QStringList({ "\\\\Mailbox\\Notes | Notes | Notes | active",
                             "\\\\Mailbox\\Inbox\\Projects | Mail and Post | Inbox | active",
                             "\\\\Mailbox\\Inbox | Mail and Post | Inbox | active",
                             "\\\\Mailbox\\Notes | Notes | Notes | active" }));

    auto* list = child<QListWidget>("lstSoRootFolders");
    list->clearSelection();
    list->setCurrentRow(-1);
    click("cmdSoRemove");
    EXPECT_EQ(listed().size(), 3);

    list->setCurrentRow(1);
    click("cmdSoRemove");
    EXPECT_EQ(listed(), QStringList({ "\\\\Mailbox\\Notes", "\\\\Mailbox\\Notes" }));
    EXPECT_EQ(m_wizard->rootFolders(), listed());
    EXPECT_EQ(entries(), QStringList({ "\\\\Mailbox\\Notes | Notes | Notes | active",
                             "\\\\Mailbox\\Notes | Notes | Notes | active" }));
    for (int row : { 1, 0 }) {
        EXPECT_EQ(buttons(), QStringLiteral("N--"));
        list->setCurrentRow(row);
        click("cmdSoRemove");
    }
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(m_wizard->rootFolders().isEmpty());
    EXPECT_TRUE(m_wizard->importEntries().empty());
    EXPECT_EQ(buttons(), QStringLiteral("---"));
}

// A window closed while the user is on another page still adds its folder; one closed after the
// wizard has closed changes nothing.
TEST_F(ImportWizardBusTest, ExplorerClosedAfterTheWizard)
{
    open();
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox"));
    QTreeWidget* late = pressAdd();
    ASSERT_TRUE(late);
    click("cmdNext");
    browse(late, QStringLiteral("\\\\Mailbox\\Tasks"));
    late->close();
    EXPECT_EQ(m_wizard->rootFolders(), QStringList({ "\\\\Mailbox\\Inbox", "\\\\Mailbox\\Tasks" }));

    click("cmdPrev");
    QTreeWidget* left = pressAdd();
    ASSERT_TRUE(left);
    click("cmdCancel");
    EXPECT_FALSE(m_wizard->isWatchingExplorer());
    ASSERT_TRUE(explorerWindows().contains(left));
    browse(left, QStringLiteral("\\\\Mailbox\\Notes"));
    left->close();
    EXPECT_TRUE(m_wizard->rootFolders().isEmpty());
    EXPECT_EQ(listed(), QStringList({ "\\\\Mailbox\\Inbox", "\\\\Mailbox\\Tasks" }));
    EXPECT_TRUE(QTest::qWaitFor([] { return explorerWindows().isEmpty(); }));
}

// The Run page's button cycles the agent cell through "None" and the agents of the folder's type;
// the agent shown is the one Finish schedules with ("None" leaves the folder out, an agent makes an
// entry of no agent active), each folder without its sub-folders and once per agent however many
// rows name it, and the engine then imports each folder once.
TEST_F(ImportWizardBusTest, CycledAgentsAreScheduledAndImported)
{
    open();
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox"));
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox\\Projects"));
    addRoot(QStringLiteral("\\\\Mailbox\\Deleted Items\\Old Mail"));
    addRoot(QStringLiteral("\\\\Mailbox\\Drafts"));
    click("cmdNext");
    click("cmdNext");
    auto* grid = child<Grid>("fgcRuImportList");
    auto* change = child<QPushButton>("cmdRuChange");
    ASSERT_EQ(grid->rows(), 6);
    EXPECT_TRUE(change->isVisible());
    const auto cycle = [&](int row, int times) {
        EXPECT_TRUE(grid->setCurrentCell(row, 2));
        for (int i = 0; i < times; ++i)
            change->click();
        return grid->text(row, 2);
    };

    QStringList seen;
    for (int i = 0; i < 4; ++i)
        seen << cycle(1, 1);
    EXPECT_EQ(seen, QStringList({ "Sent Items", "Mail Other", "None", "Inbox" }));
    EXPECT_EQ(cycle(1, 2), QStringLiteral("Mail Other"));
    EXPECT_EQ(cycle(3, 2), QStringLiteral("Mail Other"));
    EXPECT_EQ(cycle(4, 2), QStringLiteral("Sent Items"));
    EXPECT_EQ(cycle(5, 3), QStringLiteral("None"));
    // A square the row's height, one square short of the cell's right edge.
    const QRect cell = grid->cellRect(5, 2);
    EXPECT_EQ(change->geometry(),
        QRect(grid->x() + cell.left() + cell.width() - 2 * cell.height(), grid->y() + cell.top(), cell.height(), cell.height()));
    EXPECT_EQ(entries(), QStringList({ "\\\\Mailbox\\Inbox\\Projects | Mail and Post | Mail Other | active",
                             "\\\\Mailbox\\Inbox | Mail and Post | Inbox | active",
                             "\\\\Mailbox\\Inbox\\Projects | Mail and Post | Mail Other | active",
                             "\\\\Mailbox\\Deleted Items\\Old Mail | Mail and Post | Sent Items | active",
                             "\\\\Mailbox\\Drafts | Mail and Post | None | -" }));
    grid->setCurrentCell(2, 1);
    EXPECT_FALSE(change->isVisible());

    const QDateTime loaded = child<QDateTimeEdit>("dtpRuWhen")->dateTime();
    click("cmdFinish");
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->result(), QDialog::Accepted);
    const QList<ImportScheduler::Import> scheduled { { "Mail Other", "\\\\Mailbox\\Inbox\\Projects" },
        { "Inbox", "\\\\Mailbox\\Inbox" }, { "Mail Other", "\\\\Mailbox\\Inbox\\Projects" },
        { "Sent Items", "\\\\Mailbox\\Deleted Items\\Old Mail" } };
    EXPECT_EQ(m_wizard->scheduledImports(), scheduled);
    const AgentRef inbox = agent(QStringLiteral("Inbox"));
    const AgentRef other = agent(QStringLiteral("Mail Other"));

    // (The hand-made mail of Old Mail carries no date an archive can take: only its scheduling, above,
    // is checked.)
    // The engine imports at its next poll (the time is when the Run page loaded, now past).
    EXPECT_LE(AutomationDateTime::toDateTime(inbox.ImportTime()), loaded);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inbox.ImportTime() == AutomationDate {} && other.ImportTime() == AutomationDate {}; },
        waitMsecs));
    EXPECT_TRUE(inbox.Imports().isEmpty());
    EXPECT_EQ(inbox.ItemsCount(), importableItems(QStringLiteral("\\\\Mailbox\\Inbox")));
    EXPECT_EQ(other.ItemsCount(), importableItems(QStringLiteral("\\\\Mailbox\\Inbox\\Projects")));
    EXPECT_GT(other.ItemsCount(), 0);
}

// A folder its agent already lists with its sub-folders (as the Import tab's Add leaves it with
// its check box on): Finish sets it without them, as the Run page shows it, so that the folder
// below it, set to None there, is not imported through it after all. The later option keeps the
// engine from running the import before the list is read.
TEST_F(ImportWizardBusTest, AFolderListedWithItsSubFoldersEndsAsTheRunPageShowsIt)
{
    const QString inboxPath = QStringLiteral("\\\\Mailbox\\Inbox");
    const AgentRef inbox = agent(QStringLiteral("Inbox"));
    ASSERT_TRUE(inbox.AddImport(inboxPath, true));
    ASSERT_TRUE(inbox.GetImportSubfolders(inboxPath));

    open();
    addRoot(inboxPath);
    click("cmdNext");
    click("cmdNext");
    auto* grid = child<Grid>("fgcRuImportList");
    auto* change = child<QPushButton>("cmdRuChange");
    ASSERT_EQ(grid->rows(), 3);
    ASSERT_EQ(grid->text(1, 1), QStringLiteral("\\\\Mailbox\\Inbox\\Projects"));
    EXPECT_TRUE(grid->setCurrentCell(1, 2));
    for (int i = 0; i < 3 && grid->text(1, 2) != noneText; ++i)
        change->click();
    ASSERT_EQ(grid->text(1, 2), noneText);
    EXPECT_EQ(grid->text(2, 1), inboxPath);
    EXPECT_EQ(grid->text(2, 2), QStringLiteral("Inbox"));
    click("optRuLater");
    auto* when = child<QDateTimeEdit>("dtpRuWhen");
    when->setDateTime(when->dateTime().addDays(1));

    click("cmdFinish");
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(inbox.Imports(), QStringList({ inboxPath }));
    EXPECT_FALSE(inbox.GetImportSubfolders(inboxPath));
    EXPECT_EQ(AutomationDateTime::toDateTime(inbox.ImportTime()), when->dateTime());
    for (const AgentRef& each : s_engine->root().History().Agents().Items()) {
        if (each.Name() != QLatin1String("Inbox")) {
            EXPECT_TRUE(each.Imports().isEmpty()) << each.Name().toStdString();
        }
    }
}

// An agent name typed into a selector that no agent has: Finish refuses it with a message, names
// it, schedules nothing, and the wizard stays open on the Run page.
TEST_F(ImportWizardBusTest, MissingAgentSchedulesNothing)
{
    open();
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox"));
    addRoot(QStringLiteral("\\\\Mailbox\\Tasks"));
    click("cmdNext");
    auto* inbox = child<QComboBox>("cboAgInbox");
    ASSERT_TRUE(qv::test::readyToType(*inbox->lineEdit()));
    inbox->lineEdit()->selectAll();
    QTest::keyClicks(inbox->lineEdit(), QStringLiteral("Nobody"));
    click("cmdNext");
    // The Tasks row comes last: its agent would be scheduled first were the rows not checked first.
    ASSERT_EQ(entries().last(), QStringLiteral("\\\\Mailbox\\Tasks | Tasks | Tasks B | active"));
    MessageBox::takePrompts();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdFinish");
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().text.contains(QStringLiteral("\"Nobody\""))) << prompts.first().text.toStdString();
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->page(), QStringLiteral("Run"));
    for (const AgentRef& each : s_engine->root().History().Agents().Items()) {
        EXPECT_TRUE(each.Imports().isEmpty()) << each.Name().toStdString();
        EXPECT_EQ(each.ImportTime(), AutomationDate {}) << each.Name().toStdString();
    }
    EXPECT_TRUE(m_wizard->scheduledImports().isEmpty());
}

// A call that fails part-way: the folders this Finish added go again and the import times are put
// back, what the agents held before stays, and the user is told; the wizard stays open. The
// Inbox agent's import list holds an entry the engine cannot read, so its AddImport fails after
// the Mail Other agent has taken its folder. A folder Mail Other listed with its sub-folders,
// which Finish set without them, has them again.
TEST_F(ImportWizardBusTest, FailurePartWayTakesBackWhatFinishAdded)
{
    const AgentRef other = agent(QStringLiteral("Mail Other"));
    const AgentRef inbox = agent(QStringLiteral("Inbox"));
    const AutomationDate later = AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addDays(10)).value();
    ASSERT_TRUE(other.AddImport(QStringLiteral("\\\\Mailbox\\Drafts"), true));
    const QString projects = QStringLiteral("\\\\Mailbox\\Inbox\\Projects");
    ASSERT_TRUE(other.AddImport(projects, true));
    other.SetImportTime(later);
    const QString broken = inbox.MyRoot() + QStringLiteral(".Imports.Broken.FolderPath.Deeper");
    ASSERT_TRUE(ConfigClient::root().SetContent(QStringLiteral("x"), broken));

    open();
    addRoot(QStringLiteral("\\\\Mailbox\\Inbox"));
    click("cmdNext");
    click("cmdNext");
    auto* change = child<QPushButton>("cmdRuChange");
    change->click();
    change->click(); // Projects: Mail Other
    ASSERT_EQ(entries().first(), QStringLiteral("\\\\Mailbox\\Inbox\\Projects | Mail and Post | Mail Other | active"));
    MessageBox::takePrompts();
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click("cmdFinish");
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().text.startsWith(QStringLiteral("The imports could not be scheduled"))) << prompts.first().text.toStdString();
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_EQ(other.Imports(), QStringList({ "\\\\Mailbox\\Drafts", projects }));
    EXPECT_TRUE(other.GetImportSubfolders(projects));
    EXPECT_EQ(other.ImportTime(), later);
    EXPECT_EQ(inbox.ImportTime(), AutomationDate {});
    ConfigClient::root().Remove(inbox.MyRoot() + QStringLiteral(".Imports.Broken"));
    EXPECT_TRUE(inbox.Imports().isEmpty());
}

// The wizard opened modally, its entry point: Finish with the later option schedules at the
// picked time; what the picker holds is used whichever option is chosen last.
TEST_F(ImportWizardBusTest, RunModallyAtAPickedTime)
{
    QDateTime picked;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        auto& wizard = static_cast<ImportWizardForm&>(dialog);
        addRoot(QStringLiteral("\\\\Mailbox\\Calendar"));
        click("cmdNext");
        click("cmdNext");
        auto* when = wizard.findChild<QDateTimeEdit*>(QStringLiteral("dtpRuWhen"));
        click("optRuLater");
        EXPECT_TRUE(when->isEnabled());
        // Earlier than now is refused by the picker.
        when->setDateTime(when->dateTime().addDays(-1));
        EXPECT_GE(when->dateTime(), when->minimumDateTime());
        picked = when->dateTime().addDays(30);
        when->setDateTime(picked);
        click("optRuNow");
        EXPECT_FALSE(when->isEnabled());
        EXPECT_EQ(when->dateTime(), picked);
        click("cmdFinish");
    });
    EXPECT_EQ(m_wizard->run(), QDialog::Accepted);
    const AgentRef calendar = agent(QStringLiteral("Calendar"));
    EXPECT_EQ(calendar.Imports(), QStringList({ "\\\\Mailbox\\Calendar" }));
    EXPECT_EQ(AutomationDateTime::toDateTime(calendar.ImportTime()), picked);
}
