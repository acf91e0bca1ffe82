// The Summary tab against the real engine and configuration store on the private bus. A demo
// profile spread over three years is filed once for the suite by agents whose names repeat
// ("Twin" twice), read as numbers ("2", "3 Mail"), or equal a root's text, a root's own key or a
// period's folder ("Agents", "PeriodsRoot", "File-<this year>"); the tab is then driven with the
// mouse as a person would.
#include "controlpanel/infotabs/SummaryHelpPage.h"
#include "controlpanel/infotabs/SummaryTab.h"
#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Shell.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/DatePattern.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/ReadyToType.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

using Lines = QList<std::pair<QString, QString>>;

QString thisYearsFolder()
{
    return QStringLiteral("File-%1").arg(QDate::currentDate().year());
}

class SummaryTabBusTest : public InfoTabsBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        setUpEngine(2);
        createAgents();
        s_engine->start();
        ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
        ASSERT_TRUE(stopEngine());
    }
    static void TearDownTestSuite() { tearDownEngine(); }

    static void createAgents()
    {
        using outlook::NameSpace;
        const QMap<int, QString> folders = ScenarioProfile::defaultFolderPaths(
            { NameSpace::FolderInbox, NameSpace::FolderNotes, NameSpace::FolderSentMail, NameSpace::FolderCalendar });
        const HistoryRef history = s_engine->root().History();
        const auto make = [&](const char* templateName, const QString& name, int folder) {
            const AgentRef agent = history.CreateAgent(QString::fromLatin1(templateName));
            ASSERT_FALSE(agent.isNull());
            // Two agents of one name (two made from one template, say) are written as the
            // configuration holds them: the engine refuses another agent's name where it is set.
            ConfigClient::root().SetContent(name, agent.MyRoot() + QStringLiteral(".Name"));
            agent.SetPurgeDisabled(true);
            if (folder)
                agent.AddFolder(folders.value(folder));
        };
        make("Received Emails", QStringLiteral("Twin"), NameSpace::FolderInbox);
        make("Notes", QStringLiteral("2"), NameSpace::FolderNotes);
        make("Sent Emails", QStringLiteral("3 Mail"), NameSpace::FolderSentMail);
        make("Tasks", QStringLiteral("Twin"), 0);
        make("Calendar", QStringLiteral("Agents"), NameSpace::FolderCalendar);
        make("Contacts", QStringLiteral("PeriodsRoot"), 0);
        make("Notes", thisYearsFolder(), 0);
    }

    void SetUp() override
    {
        m_tab = std::make_unique<SummaryTab>(m_context, &m_window);
        showPage(*m_tab);
        m_tab->load();
        MessageBox::takePrompts();
    }
    void TearDown() override
    {
        InfoTabsBusFixture::TearDown();
        Shell::setAssociationHook({});
        Shell::setStartHook({});
    }

    // Each value's text starts on the line of its name's text: the value is bottom-aligned, the
    // name centred, in a row one line of the font high.
    void expectValuesOnTheirNamesLines() const
    {
        const QSize line(1, grid()->fontMetrics().height());
        for (int row = 0; row < grid()->rows(); ++row) {
            const QRect name = QStyle::alignedRect(Qt::LeftToRight, grid()->cellAlignment(row, 0), line, grid()->cellRect(row, 0));
            const QRect value = QStyle::alignedRect(Qt::LeftToRight, grid()->cellAlignment(row, 1), line, grid()->cellRect(row, 1));
            EXPECT_EQ(value.top(), name.top()) << "row " << row;
        }
    }
    // Each value's text, by the font's metrics, fits its cell within the cell's text margins.
    void expectValuesWhole() const
    {
        const int margin = grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid()) + 1;
        const int room = grid()->columnWidth(1) - 1 - 2 * margin;
        for (int row = 0; row < grid()->rows(); ++row)
            EXPECT_LE(grid()->fontMetrics().horizontalAdvance(grid()->text(row, 1)), room) << grid()->text(row, 1).toStdString();
    }

    QTreeWidget* tree() const { return control<QTreeWidget>("tvwSuSelector"); }
    Grid* grid() const { return control<Grid>("fgcSuDetail"); }
    QTreeWidgetItem* root(int index) const { return tree()->topLevelItem(index); }

    static QStringList childTexts(const QTreeWidgetItem* node)
    {
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts.append(node->child(i)->text(0));
        return texts;
    }
    QTreeWidgetItem* child(int rootIndex, const QString& text, int occurrence = 0) const
    {
        QTreeWidgetItem* node = root(rootIndex);
        for (int i = 0; i < node->childCount(); ++i) {
            if (node->child(i)->text(0) == text && occurrence-- == 0)
                return node->child(i);
        }
        ADD_FAILURE() << "no node " << text.toStdString();
        return nullptr;
    }

    // A mouse click on the node, and the tab's answer to it.
    void click(QTreeWidgetItem* node)
    {
        ASSERT_NE(node, nullptr);
        tree()->scrollToItem(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(node).center());
        QCoreApplication::processEvents();
    }

    Lines lines() const
    {
        Lines result;
        for (int row = 0; row < grid()->rows(); ++row)
            result.append({ grid()->text(row, 0), grid()->text(row, 1) });
        return result;
    }

    static QList<AgentRef> agents() { return s_engine->root().History().Agents().Items(); }
    static QList<PeriodRef> periods() { return s_engine->root().History().Periods().Items(); }

    std::unique_ptr<SummaryTab> m_tab;
};

// The tree as the tab opens: both roots expanded with their children sorted, "Periods" highlighted
// and the grid empty. Every agent has its node though names repeat or equal a root's text or key
// or a period's folder.
TEST_F(SummaryTabBusTest, TheTreeHoldsEveryAgentAndPeriodSorted)
{
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(root(0)->text(0), QStringLiteral("Agents"));
    EXPECT_EQ(root(1)->text(0), QStringLiteral("Periods"));
    EXPECT_TRUE(root(0)->isExpanded());
    EXPECT_TRUE(root(1)->isExpanded());
    EXPECT_EQ(tree()->currentItem(), root(1));
    EXPECT_EQ(grid()->rows(), 0);

    EXPECT_EQ(childTexts(root(0)),
        QStringList({ "2", "3 Mail", "Agents", thisYearsFolder(), "PeriodsRoot", "Twin", "Twin" }));
    QStringList folders;
    for (const PeriodRef& period : periods())
        folders.append(period.FolderName());
    ASSERT_GE(folders.size(), 3) << "the profile spreads over several years";
    EXPECT_TRUE(folders.contains(thisYearsFolder()));
    folders.sort();
    EXPECT_EQ(childTexts(root(1)), folders);
}

// A root's click lists one line per agent or period, sorted by name (the second of two equal
// names first); a period's line spans its first to its last day in the regional short date.
TEST_F(SummaryTabBusTest, ARootShowsItsSummary)
{
    click(root(0));
    EXPECT_EQ(lines(),
        Lines({ { "2", "Notes" }, { "3 Mail", "Mail and Post" }, { "Agents", "Calendar" }, { thisYearsFolder(), "Notes" },
            { "PeriodsRoot", "Contacts" }, { "Twin", "Tasks" }, { "Twin", "Mail and Post" } }));

    click(root(1));
    Lines expected;
    for (const PeriodRef& period : periods()) {
        const QString year = period.FolderName().mid(5);
        expected.append({ period.FolderName(), QStringLiteral("01/01/%1 - 31/12/%1").arg(year) });
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines(), expected);
}

// Each child shows its own object's details: names that read as numbers, repeat or equal a root's
// text never show another agent's lines or a summary.
TEST_F(SummaryTabBusTest, AChildShowsItsOwnObjectsDetails)
{
    const auto value = [&](const char* label) {
        for (const auto& [name, text] : lines()) {
            if (name == QLatin1String(label))
                return text;
        }
        return QStringLiteral("<none>");
    };
    const QList<AgentRef> all = agents();
    const auto itemsOf = [&](int index) { return SummaryTab::groupedCountText(all.at(index).ItemsCount()); };

    const struct
    {
        QString text;
        int occurrence;
        QString folderType;
        QString items;
    } cases[] = {
        { QStringLiteral("2"), 0, QStringLiteral("Notes"), itemsOf(1) },
        { QStringLiteral("3 Mail"), 0, QStringLiteral("Mail and Post"), itemsOf(2) },
        { QStringLiteral("Agents"), 0, QStringLiteral("Calendar"), itemsOf(4) },
        { QStringLiteral("PeriodsRoot"), 0, QStringLiteral("Contacts"), QString() },
        { thisYearsFolder(), 0, QStringLiteral("Notes"), QString() },
        // The Inbox's agent was made first, so it comes first among the twins (whose archive,
        // kept under their one name, is the same).
        { QStringLiteral("Twin"), 0, QStringLiteral("Mail and Post"), itemsOf(0) },
        { QStringLiteral("Twin"), 1, QStringLiteral("Tasks"), itemsOf(3) },
    };
    for (const auto& c : cases) {
        click(child(0, c.text, c.occurrence));
        EXPECT_EQ(grid()->rows(), 10) << c.text.toStdString();
        EXPECT_EQ(value("Folder Type"), c.folderType) << c.text.toStdString();
        EXPECT_EQ(value("Items Archived"), c.items) << c.text.toStdString();
    }
    EXPECT_NE(itemsOf(1), itemsOf(4)) << "agent 2 shows its own count, not the second agent's";

    click(child(1, thisYearsFolder()));
    EXPECT_EQ(value("Store File"), s_engine->root().History().Period(thisYearsFolder()).FileName());
}

// The detail views' lines, sorted by their labels, in their formats: long date and time (empty
// for the zero date), grouped counts empty at 0, the period's plain count, the size text, the
// backup status text, True or False.
TEST_F(SummaryTabBusTest, TheDetailViewsShowTheirLinesInTheirFormats)
{
    const HistoryRef history = s_engine->root().History();
    const AgentRef inbox = agents().at(0);
    ASSERT_GT(inbox.ItemsCount(), 0);
    const auto dateTime = [](AutomationDate value) -> QString {
        return DatePattern::format(value, QStringLiteral("Long Date")) + QLatin1Char(' ')
            + DatePattern::format(value, QStringLiteral("Long Time"));
    };
    click(child(0, QStringLiteral("Twin")));
    EXPECT_EQ(lines(),
        Lines({ { "Earliest Item Archived", dateTime(inbox.EarliestStore()) },
            { "Filed Up To", dateTime(history.FileWatermark(QStringLiteral("Twin"))) },
            { "Folder Type", "Mail and Post" }, { "Items Archived", SummaryTab::groupedCountText(inbox.ItemsCount()) },
            { "Items In Watched Folders", SummaryTab::groupedCountText(inbox.ItemsToPurge()) },
            { "Items Waiting To Be Filed", SummaryTab::groupedCountText(inbox.UnfiledItems()) }, { "Last Filed", dateTime(inbox.LastFile()) }, { "Last Purged", "" },
            { "Latest Item Archived", dateTime(inbox.MostRecentStore()) },
            { "Periods Used", SummaryTab::groupedCountText(inbox.Periods().Count()) } }));
    for (int row = 0; row < grid()->rows(); ++row)
        EXPECT_EQ(grid()->cellAlignment(row, 1), Qt::AlignLeft | Qt::AlignBottom);
    expectValuesOnTheirNamesLines();
    expectValuesWhole();
    // The values fit beside the names: the grid does not scroll sideways.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid()->horizontalScrollBar()->maximum() == 0; }));

    // A store of 2,500,000 bytes (its file grown past the data it holds).
    const PeriodRef period = history.Period(thisYearsFolder());
    ASSERT_TRUE(QFile::resize(period.FullFileName(), 2500000));
    const QString status = period.BackupStatus() == osBackupStatus::osNeedsBackup ? QStringLiteral("Yes")
        : period.BackupStatus() == osBackupStatus::osBackedUp                    ? QStringLiteral("No")
                                                                                 : QStringLiteral("Unavailable");
    click(child(1, thisYearsFolder()));
    EXPECT_EQ(lines(),
        Lines({ { "Backup Folder", history.BackupPath() }, { "Connected", "True" },
            { "Items Archived", QString::number(period.ItemsCount()) }, { "Last Backed Up", "" },
            { "Needs Backup", status },
            { "Period Ends", dateTime(period.LastEntry()) }, { "Period Starts", dateTime(period.FirstEntry()) },
            { "Store File", period.FileName() }, { "Store Folder", history.StorePath() }, { "Store Size", "3 Mb" } }));
    const int year = QDate::currentDate().year();
    EXPECT_TRUE(lines().at(6).second.endsWith(QStringLiteral(" 1 January %1 00:00:00").arg(year)));
    EXPECT_TRUE(lines().at(5).second.endsWith(QStringLiteral(" 31 December %1 23:59:59").arg(year)));

    click(child(0, QStringLiteral("Twin")));
    screenshot(QStringLiteral("summary-tab"));

    // On the panel's own page (8400 twips) the long dates need more than the rest of the grid:
    // their column widens to show them whole and the grid scrolls sideways to them.
    m_tab->page()->setGeometry(10, 40, 560, 360);
    m_tab->layout();
    click(child(0, QStringLiteral("Twin")));
    expectValuesWhole();
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid()->horizontalScrollBar()->maximum() > 0; }));
}

// While another program holds this year's store file, the engine cannot count what that store
// holds now: the period's count and backup status show as not known now, naming the held store file
// and its period (not the mail client, which holds nothing), and the lines that need no read of the
// store show their values. (The whole grid stayed blank, with no word why.)
TEST_F(SummaryTabBusTest, AValueTheEngineCannotReadNowShowsAsBusy)
{
    const HistoryRef history = s_engine->root().History();
    const PeriodRef period = history.Period(thisYearsFolder());
    const auto value = [&](const char* label) {
        for (const auto& [name, text] : lines()) {
            if (name == QLatin1String(label))
                return text;
        }
        return QStringLiteral("<none>");
    };
    click(child(1, thisYearsFolder()));
    const Lines unheld = lines();
    ASSERT_EQ(unheld.size(), 10);
    const QString count = value("Items Archived");
    ASSERT_FALSE(count.isEmpty());
    {
        OtherStoreProgram held(QStringLiteral("exclusive"), period.FullFileName());
        ASSERT_TRUE(held.isReady());
        click(child(1, thisYearsFolder()));
        ASSERT_EQ(grid()->rows(), 10);
        EXPECT_EQ(value("Items Archived"),
            QStringLiteral("Not known now: the archive store file %1 of period %2 is busy (another program holds it: "
                           "close that program or try again)")
                .arg(period.FileName(), thisYearsFolder()));
        EXPECT_EQ(value("Needs Backup"), value("Items Archived"));
        // The lines that do not read the store show as without the hold.
        for (const char* line : { "Backup Folder", "Period Ends", "Period Starts", "Store File", "Store Folder" }) {
            const auto unheldLine = std::find_if(
                unheld.cbegin(), unheld.cend(), [&](const auto& shown) { return shown.first == QLatin1String(line); });
            ASSERT_NE(unheldLine, unheld.cend()) << line;
            EXPECT_EQ(value(line), unheldLine->second) << line;
        }
    }
    // The hold over, the count shows again.
    click(child(1, thisYearsFolder()));
    EXPECT_EQ(value("Items Archived"), count);
    for (const auto& [name, text] : lines())
        EXPECT_FALSE(text.startsWith(QStringLiteral("Not known now"))) << name.toStdString();
}

// The value formats on their own, in a locale whose thousands separator is a comma, and the sorted
// insertion of lines.
TEST_F(SummaryTabBusTest, ValueFormatsAndSortedLines)
{
    EXPECT_EQ(SummaryTab::groupedCountText(0), QString());
    EXPECT_EQ(SummaryTab::groupedCountText(7), QStringLiteral("7"));
    EXPECT_EQ(SummaryTab::groupedCountText(1234), QStringLiteral("1,234"));
    EXPECT_EQ(SummaryTab::groupedCountText(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(SummaryTab::dateTimeText(AutomationDate {}), QString());

    QList<RowDetails> rows;
    for (const char* name : { "Items", "archived", "Zone", "items" })
        SummaryTab::AddAlphaRow(rows, RowDetails { 0, QString::fromLatin1(name), QString() });
    QStringList names;
    for (const RowDetails& row : rows)
        names.append(row.Name);
    EXPECT_EQ(names, QStringList({ "archived", "items", "Items", "Zone" }));
}

// Moving with the keyboard refreshes nothing; a visit to another tab and back rebuilds the tree
// with "Periods" highlighted and leaves the grid as the last click left it.
TEST_F(SummaryTabBusTest, OnlyAMouseClickRefreshesTheGrid)
{
    click(root(0));
    const Lines summary = lines();
    ASSERT_EQ(summary.size(), 7);
    ASSERT_TRUE(qv::test::readyToType(*tree()));
    QTest::keyClick(tree(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(), summary);

    EXPECT_TRUE(m_tab->leave());
    m_tab->load();
    EXPECT_EQ(tree()->currentItem(), root(1));
    EXPECT_EQ(lines(), summary);
}

// The help button with the desktop's lookups replaced: no browser, a browser that does not start,
// a browser started with the address, and a link that is no web address; no page is left behind,
// even in a temporary folder whose name holds ".tmp".
TEST_F(SummaryTabBusTest, HelpOpensTheAddressInTheBrowser)
{
    const QString temp = testFolder(QStringLiteral("x.tmp.d"));
    QDir().mkpath(temp);
    qputenv("TMPDIR", temp.toLocal8Bit());
    const QString linkKey = SummaryHelpPage::textPrefix + QStringLiteral("LinkURL");
    const QString link = ConfigClient::root().GetContent(linkKey).toString();
    ASSERT_TRUE(link.startsWith(QStringLiteral("https://")));

    QString browser;
    bool starts = true;
    QStringList pagesSeen;
    QList<QStringList> started;
    Shell::setAssociationHook([&](const QString& page) {
        QFile file(page);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("\"<HTML> <\\HTML>\"\r\n"));
        pagesSeen.append(page);
        return browser;
    });
    Shell::setStartHook([&](const QString& program, const QStringList& arguments) {
        started.append(QStringList { program } + arguments);
        return starts;
    });
    const auto press = [&] {
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        m_window.findChild<QPushButton*>(QStringLiteral("cmdSuHelp"))->click();
        const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
        if (prompts.isEmpty())
            MessageBox::clearAnswers();
        return prompts.isEmpty() ? QString() : prompts.first().text;
    };
    const QString noBrowser = ConfigClient::root().GetContent(SummaryHelpPage::textPrefix + QStringLiteral("NoBrowser")).toString();
    const QString noUrl = ConfigClient::root().GetContent(SummaryHelpPage::textPrefix + QStringLiteral("NoURL")).toString();

    EXPECT_EQ(press(), noBrowser);
    EXPECT_TRUE(started.isEmpty());

    browser = QStringLiteral("/usr/bin/browser");
    starts = false;
    EXPECT_EQ(press(), noUrl);
    starts = true;
    EXPECT_EQ(press(), QString());
    EXPECT_EQ(started.last(), QStringList({ browser, link }));

    ConfigClient::root().SetContent(QStringLiteral("file:///etc/passwd"), linkKey);
    const qsizetype startsBefore = started.size();
    EXPECT_EQ(press(), noUrl);
    EXPECT_EQ(started.size(), startsBefore);
    ConfigClient::root().SetContent(link, linkKey);

    ASSERT_EQ(pagesSeen.size(), 4);
    EXPECT_EQ(QSet<QString>(pagesSeen.begin(), pagesSeen.end()).size(), 4) << "each click its own page";
    for (const QString& page : pagesSeen) {
        EXPECT_TRUE(page.startsWith(temp)) << page.toStdString();
        EXPECT_TRUE(page.endsWith(QStringLiteral(".htm"))) << page.toStdString();
    }
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
    qunsetenv("TMPDIR");
}

} // namespace
