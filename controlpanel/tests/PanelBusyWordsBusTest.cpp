// What the panel says while another program holds the mail client's mailbox or one archive store
// file, under a virtual X display against the real engine and configuration store on the private
// bus, over an archive of several period stores: a value the engine cannot read now names what is
// busy (the held store file and its period, never the mail client, when only a store is held), no
// value is left blank, and File Now and a recovery under a hold tell the person, or are done, with
// no line in the error log but the one busy line. An action that reads the mail client's files in the
// panel itself (a mail folder picker, Send Now) waits for them half a second at most and says what
// is busy; the time a person takes to choose in the picker is not part of that half second.
#include "controlpanel/ControlStartup.h"

#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/shell/BusyAnswer.h"

#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/RecoveryDialog.h"
#include "controlpanel/tests/PanelBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/EngineTypes.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QElapsedTimer>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
constexpr int waitMsecs = 60000;

// One view of the Summary tab: a node of its tree and the lines its click shows.
struct View
{
    QString node;
    QList<std::pair<QString, QString>> lines;
};

class PanelBusyWordsBusTest : public PanelBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        EngineBusFixture::SetUpTestSuite();
        ScenarioProfile::build(2);
    }

    // The panel on screen over a running archive whose one agent filed the inbox into several period
    // stores; no backup falls due meanwhile.
    void SetUp() override
    {
        PanelBusFixture::SetUp();
        configureFresh(s_programDir);
        startPanel(s_programDir);
        ASSERT_EQ(window()->state(), PopupStates::RunningVisible);
        fileIntoSeveralPeriods();
        s_log->takeLines();
        MessageBox::takePrompts();
    }

    void TearDown() override
    {
        MessageBox::clearAnswers();
        ModalDialog::clearAnswers();
        PanelBusFixture::TearDown();
    }

    HistoryRef history() const { return window()->engine().History(); }
    QString agentName() const { return history().Agents().Items().value(0).Name(); }

    void clickTab(const QString& key) const
    {
        auto* strip = control<QTabBar>("tabControlOptionsTabs");
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(int(PopupWindow::tabKeys.indexOf(key))).center());
        QCoreApplication::processEvents();
    }

    // Every node of the Summary tab's tree clicked in turn, with the lines each shows.
    QList<View> summaryViews() const
    {
        // The tab fills its tree afresh each time it is shown.
        clickTab(QStringLiteral("Periods"));
        clickTab(QStringLiteral("Summary"));
        auto* tree = control<QTreeWidget>("tvwSuSelector");
        auto* grid = control<Grid>("fgcSuDetail");
        EXPECT_TRUE(DisplayInput::runUntil(
            [&] { return tree->topLevelItemCount() == 2 && tree->topLevelItem(1)->childCount() > 0; }, waitMsecs));
        QList<QTreeWidgetItem*> nodes;
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            nodes.append(tree->topLevelItem(top));
            for (int child = 0; child < tree->topLevelItem(top)->childCount(); ++child)
                nodes.append(tree->topLevelItem(top)->child(child));
        }
        QList<View> views;
        for (QTreeWidgetItem* node : nodes) {
            tree->scrollToItem(node);
            QCoreApplication::processEvents();
            const QRect shown = tree->visualItemRect(node);
            EXPECT_TRUE(shown.isValid()) << node->text(0).toStdString();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, shown.center());
            QCoreApplication::processEvents();
            EXPECT_EQ(tree->currentItem(), node) << node->text(0).toStdString();
            View view { node->text(0), {} };
            for (int row = 0; row < grid->rows(); ++row)
                view.lines.append({ grid->text(row, 0), grid->text(row, 1) });
            views.append(view);
        }
        return views;
    }

    // What the panel and the engine logged, but for the backup manager's pictures, which the test's
    // folder does not hold.
    static QStringList readsLogged()
    {
        QStringList lines = s_log->takeLines();
        lines.removeIf([](const QString& line) { return line.contains(QStringLiteral(".LoadGraphics: ")); });
        return lines;
    }
};

// Each held file against every view of the Summary tab: a line that the hold changes says that its
// value is not known now and names the held file as a person knows it (the archive store file and
// its period, or the mail client's mailbox) and nothing else; no line is left blank that shows a
// value without the hold; and the reads log nothing.
TEST_F(PanelBusyWordsBusTest, TheSummaryNamesTheHeldFileForEveryValueItCannotReadNow)
{
    const PeriodRef held = history().Periods().Items().value(0);
    ASSERT_GT(held.ItemsCount(), 0);
    const QString storeFile = held.FullFileName();
    const QString period = held.FolderName();
    const QList<View> unheld = summaryViews();
    s_log->takeLines();
    for (const View& view : unheld)
        EXPECT_FALSE(view.lines.isEmpty()) << view.node.toStdString();

    const struct
    {
        const char* name;
        QString file;
        QStringList named; // what every busy line names
        QString never; // what no busy line names
        QList<std::pair<QString, QString>> mustBeBusy; // (node, line) that the hold keeps from being read
    } holds[] = {
        { "an archive store", storeFile, { QFileInfo(storeFile).fileName(), period }, QStringLiteral("mail client"),
            { { period, QStringLiteral("Items Archived") }, { period, QStringLiteral("Needs Backup") } } },
        { "the mailbox", mailboxFile(), { QStringLiteral("the mail client's mailbox is busy") }, period,
            { { agentName(), QStringLiteral("Items Waiting To Be Filed") } } },
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.name);
        const OtherStoreProgram holder(QStringLiteral("exclusive"), hold.file);
        ASSERT_TRUE(holder.isReady());
        const QList<View> views = summaryViews();
        ASSERT_EQ(views.size(), unheld.size());
        QSet<std::pair<QString, QString>> busy;
        for (qsizetype v = 0; v < views.size(); ++v) {
            const View& was = unheld.at(v);
            const View& now = views.at(v);
            ASSERT_EQ(now.node, was.node);
            ASSERT_EQ(now.lines.size(), was.lines.size()) << now.node.toStdString();
            for (qsizetype l = 0; l < now.lines.size(); ++l) {
                const auto& [name, text] = now.lines.at(l);
                const QString where = now.node + QStringLiteral(" / ") + name + QStringLiteral(": ") + text;
                EXPECT_EQ(name, was.lines.at(l).first) << where.toStdString();
                if (!was.lines.at(l).second.isEmpty()) {
                    EXPECT_FALSE(text.isEmpty()) << where.toStdString();
                }
                // The other program's write spilled into the store file grows it: its size is true.
                if (text == was.lines.at(l).second || name == QLatin1String("Store Size"))
                    continue;
                busy.insert({ now.node, name });
                EXPECT_TRUE(text.startsWith(QStringLiteral("Not known now: "))) << where.toStdString();
                for (const QString& named : hold.named)
                    EXPECT_TRUE(text.contains(named)) << where.toStdString();
                EXPECT_FALSE(text.contains(hold.never)) << where.toStdString();
            }
        }
        for (const auto& line : hold.mustBeBusy)
            EXPECT_TRUE(busy.contains(line)) << line.first.toStdString() << " / " << line.second.toStdString();
        EXPECT_EQ(readsLogged(), QStringList());
    }
}

// File Now while the mail client holds its mailbox, clicked as a person does: the person is told
// that the mailbox is busy and what to do, the error log gains the one busy line and none about what
// followed, and the filing is left due as it was. A recovery under a hold is done and logs no more
// than that one busy line.
TEST_F(PanelBusyWordsBusTest, FileNowAndARecoveryUnderAHoldLogNothingButTheBusyLine)
{
    const AgentRef agent = history().Agent(agentName());
    const AutomationDate lastFile = agent.LastFile();
    clickTab(QStringLiteral("Agents"));
    auto* names = control<QComboBox>("cboAgName");
    names->setCurrentIndex(0);
    Q_EMIT names->activated(0);
    auto* fileNow = control<QPushButton>("cmdAgFileNow");
    ASSERT_TRUE(fileNow->isEnabled());
    const QString mailbox = mailboxFile();
    // Backups of the configuration to recover from, made before the hold.
    ASSERT_TRUE(window()->engine().BackupTasks());
    s_log->takeLines();
    {
        const OtherStoreProgram holder(QStringLiteral("exclusive"), mailbox);
        ASSERT_TRUE(holder.isReady());
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ASSERT_TRUE(DisplayInput::click(*fileNow));
        ASSERT_TRUE(DisplayInput::runUntil([] { return MessageBox::pendingAnswers() == 0; }, waitMsecs))
            << "nothing was said";
        const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().text,
            QStringLiteral("File Now could not be done now: the mail client's mailbox is busy (close the mail "
                           "client or try again)"));
        const QStringList lines = s_log->takeLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("Store file %1 is busy").arg(mailbox)))
            << lines.first().toStdString();
        EXPECT_EQ(agent.LastFile(), lastFile);
    }

    const QString backup = history().BackupPath();
    const QString stores = history().StorePath();
    RecoveryDialog* recovery = window()->context().recoveryDialog();
    ASSERT_NE(recovery, nullptr);
    const OtherStoreProgram holder(QStringLiteral("exclusive"), mailbox);
    ASSERT_TRUE(holder.isReady());
    recovery->setSourceFolder(backup);
    recovery->setDestinationFolder(stores);
    ModalDialog::queueAnswer([](QDialog& dialog) {
        auto* recover = dialog.findChild<QPushButton*>(QStringLiteral("cmdRecover"));
        ASSERT_NE(recover, nullptr);
        recover->click();
    });
    recovery->showModal();
    EXPECT_TRUE(recovery->recovered());
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    const QStringList lines = s_log->takeLines();
    EXPECT_LE(lines.size(), 1) << lines.join(u'\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral("Store file %1 is busy").arg(mailbox))) << line.toStdString();
}

// File Now and Purge Now clicked as a person does while another program holds one archive store
// file or the mail client's mailbox, each for longer than the engine waits for it: the run goes on
// without holding the window, which takes a tab click made a second later at once; the Agents page
// stays busy until the run has ended, and what the run met is told, naming the held file. (A tab
// click made a second after Purge Now took the whole hold, and File Now with a store held said
// nothing.)
TEST_F(PanelBusyWordsBusTest, RunNowLeavesTheWindowAnsweringAndTellsTheHeldFile)
{
    const PeriodRef period = history().Periods().Items().value(0);
    const QString storeFile = period.FullFileName();
    // New mails of the held period: filing them, and the purge's look for their copies, need its store.
    {
        const auto application = outlook::Application::create();
        const auto inbox = application->session()->getDefaultFolder(outlook::NameSpace::FolderInbox);
        const QDateTime received = AutomationDateTime::toDateTime(period.FirstEntry());
        for (int i = 0; i < 3; ++i) {
            const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(inbox->items()->add());
            mail->setSubject(QStringLiteral("Run now %1").arg(i));
            mail->setReceivedTime(received.addSecs(60 * (i + 1)));
            mail->save();
        }
        application->quit();
    }
    const AgentRef agent = history().Agent(agentName());
    agent.SetPurgeDisabled(false);
    agent.SetPurgeNotify(slPurgeNotify::PNDontAsk);
    // Every item a day old is the purge's to look for in its store.
    agent.SetRemovePeriod(qint16(1));
    const QString toDo = QStringLiteral(" could not be done now: %1 is busy (%2)");
    const struct
    {
        const char* name;
        QString file;
        QString busy;
    } holds[] = {
        { "an archive store", storeFile,
            toDo.arg(QStringLiteral("the archive store file %1 of period %2").arg(QFileInfo(storeFile).fileName(), period.FolderName()),
                QStringLiteral("another program holds it: close that program or try again")) },
        { "the mailbox", mailboxFile(),
            toDo.arg(QStringLiteral("the mail client's mailbox"), QStringLiteral("close the mail client or try again")) },
    };
    const struct
    {
        const char* button;
        QString action;
    } runs[] = { { "cmdAgFileNow", QStringLiteral("File Now") }, { "cmdAgPurgeNow", QStringLiteral("Purge Now") } };
    auto* strip = control<QTabBar>("tabControlOptionsTabs");
    const QPoint summaryTab = strip->tabRect(int(PopupWindow::tabKeys.indexOf(QStringLiteral("Summary")))).center();
    for (const auto& hold : holds) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(hold.name) + " " + run.button);
            clickTab(QStringLiteral("Agents"));
            auto* names = control<QComboBox>("cboAgName");
            names->setCurrentIndex(0);
            Q_EMIT names->activated(0);
            auto* button = control<QPushButton>(run.button);
            ASSERT_TRUE(DisplayInput::runUntil([&] { return button->isVisible() && button->isEnabled(); }, waitMsecs));
            s_log->takeLines();
            MessageBox::takePrompts();
            // Held for twelve seconds from the press, longer than the engine waits for a file.
            auto holder = std::make_unique<OtherStoreProgram>(QStringLiteral("exclusive"), hold.file);
            ASSERT_TRUE(holder->isReady());
            QElapsedTimer held;
            held.start();
            MessageBox::queueAnswer(MessageBox::Button::Ok);
            ASSERT_TRUE(DisplayInput::click(*button));
            ASSERT_TRUE(DisplayInput::runUntil([&] { return !button->isEnabled() && !names->isEnabled(); }, 2500))
                << "the press took no effect";
            DisplayInput::runUntil([] { return false; }, 1000);
            QElapsedTimer clicked;
            clicked.start();
            ASSERT_TRUE(DisplayInput::click(*strip, summaryTab));
            ASSERT_TRUE(DisplayInput::runUntil([&] { return strip->currentIndex() == int(PopupWindow::tabKeys.indexOf(QStringLiteral("Summary"))); }, waitMsecs));
            // On a loaded machine; the hold lasts over ten seconds.
            EXPECT_LT(clicked.elapsed(), 2500);
            DisplayInput::runUntil([] { return false; }, int(std::max<qint64>(0, 12000 - held.elapsed())));
            holder.reset();
            // The run's end gives the page back, and its outcome is told.
            ASSERT_TRUE(DisplayInput::runUntil([&] { return names->isEnabled(); }, waitMsecs)) << "the page stays busy";
            // What is said is what the run met: the held file, told as busy, when the run met it (as
            // File Now always does), else nothing.
            DisplayInput::runUntil([] { return MessageBox::pendingAnswers() == 0; }, 3000);
            const QStringList lines = s_log->takeLines();
            const bool met = std::ranges::any_of(lines, [&](const QString& line) {
                return line.contains(QStringLiteral("Store file %1 is busy").arg(hold.file));
            });
            if (run.button == std::string_view("cmdAgFileNow")) {
                EXPECT_TRUE(met) << lines.join(u'\n').toStdString();
            }
            const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
            MessageBox::clearAnswers();
            if (!met) {
                EXPECT_TRUE(told.isEmpty());
                continue;
            }
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.first().text, run.action + hold.busy);
        }
    }
}

// Each action that reads or writes the mail client's own files in the panel, clicked as a person
// does while the mail client holds its mailbox: it is told, naming the mailbox, about half a second
// later, and the error log gains the one busy line. (The window froze for the store's whole ten
// second bound, then showed nothing, or a form stayed open with nothing said.)
TEST_F(PanelBusyWordsBusTest, AnActionOnTheMailClientsFilesIsToldBusyAtOnce)
{
    const QString mailbox = mailboxFile();
    const QString told = QStringLiteral(" could not be done now: the mail client's mailbox is busy (close the mail client or try again)");
    // Answered by the test: Send Diagnostics' form presses its own Send Now.
    const auto pressSendNow = [](QDialog& form) {
        auto* sendNow = form.findChild<QPushButton*>(QStringLiteral("cmdSendNow"));
        ASSERT_NE(sendNow, nullptr);
        ASSERT_TRUE(DisplayInput::click(*sendNow));
        ASSERT_TRUE(DisplayInput::runUntil([] { return MessageBox::pendingAnswers() == 0; }, waitMsecs));
        form.reject();
    };
    const struct
    {
        QString tab;
        const char* button;
        QString action;
        const char* agentList;
        bool opensForm;
    } actions[] = {
        { QStringLiteral("Agents"), "cmdAgAdd", QStringLiteral("Add"), "cboAgName", false },
        { QStringLiteral("Import"), "cmdImAdd", QStringLiteral("Add"), "cboImName", false },
        { QStringLiteral("Log"), "cmdLoSendDiagnostics", QStringLiteral("Send Now"), nullptr, true },
    };
    // An agent's folders take changes while archiving is stopped.
    ASSERT_TRUE(DisplayInput::click(*control<QPushButton>("cmdStopStart")));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, waitMsecs));
    const OtherStoreProgram holder(QStringLiteral("exclusive"), mailbox);
    ASSERT_TRUE(holder.isReady());
    s_log->takeLines();
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button);
        clickTab(action.tab);
        // The folder goes to the agent picked in the tab's list.
        if (action.agentList) {
            auto* names = control<QComboBox>(action.agentList);
            names->setCurrentIndex(0);
            Q_EMIT names->activated(0);
        }
        auto* button = control<QPushButton>(action.button);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return button->isVisible() && button->isEnabled(); }, 10000));
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        if (action.opensForm)
            ModalDialog::queueAnswer(pressSendNow);
        QElapsedTimer clicked;
        clicked.start();
        ASSERT_TRUE(DisplayInput::click(*button));
        ASSERT_TRUE(DisplayInput::runUntil([] { return MessageBox::pendingAnswers() == 0; }, waitMsecs))
            << "nothing was said";
        // On a loaded machine; the store's own bound is ten seconds.
        EXPECT_LT(clicked.elapsed(), 2500);
        ModalDialog::clearAnswers();
        const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(prompts.first().text, action.action + told);
        const QStringList lines = readsLogged();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("Store file %1 is busy").arg(mailbox))) << lines.first().toStdString();
    }
}

// A person who takes two seconds to choose a folder in the mail folder picker of Agents and of
// Import, then meets a short hold of the mailbox as the choice is read: the folder is added, as it
// is when chosen at once. (The step's half second for the mail client ran out while the person
// chose, and the read after the choice failed as busy at once.)
TEST_F(PanelBusyWordsBusTest, AFolderChosenSlowlyInTheMailFolderPickerIsAddedPastAShortHold)
{
    const QString mailbox = mailboxFile();
    QString chosenName;
    QString chosenPath;
    {
        const std::shared_ptr<outlook::Application> application = outlook::Application::create();
        const std::shared_ptr<outlook::Folder> sent
            = application->getNamespace(QStringLiteral("MAPI"))->getDefaultFolder(5);
        ASSERT_NE(sent, nullptr);
        chosenName = sent->name();
        chosenPath = sent->folderPath();
        application->quit();
    }
    const AgentRef agent = history().Agent(agentName());
    const struct
    {
        QString tab;
        const char* button;
        const char* agentList;
        std::function<QStringList()> added;
    } actions[] = {
        { QStringLiteral("Agents"), "cmdAgAdd", "cboAgName", [&] { return agent.Folders(); } },
        { QStringLiteral("Import"), "cmdImAdd", "cboImName", [&] { return agent.Imports(); } },
    };
    // An agent's folders take changes while archiving is stopped.
    ASSERT_TRUE(DisplayInput::click(*control<QPushButton>("cmdStopStart")));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, waitMsecs));
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button);
        ASSERT_FALSE(action.added().contains(chosenPath));
        clickTab(action.tab);
        auto* names = control<QComboBox>(action.agentList);
        names->setCurrentIndex(0);
        Q_EMIT names->activated(0);
        auto* button = control<QPushButton>(action.button);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return button->isVisible() && button->isEnabled(); }, 10000));
        s_log->takeLines();

        // The person looks for two seconds, clicks the folder's row, and presses OK just as the
        // mail client takes its mailbox for a moment.
        std::unique_ptr<OtherStoreProgram> holder;
        bool chose = false;
        ModalDialog::queueAnswer([&](QDialog& picker) {
            QTimer::singleShot(2000, &picker, [&, at = QPointer<QDialog>(&picker)] {
                if (!at)
                    return;
                auto* tree = at->findChild<QTreeWidget*>(QStringLiteral("pickFolderTree"));
                QTreeWidgetItem* row
                    = tree ? tree->findItems(chosenName, Qt::MatchExactly | Qt::MatchRecursive).value(0) : nullptr;
                auto* buttons = at->findChild<QDialogButtonBox*>();
                if (!row || !buttons)
                    return;
                tree->scrollToItem(row);
                if (!DisplayInput::click(*tree->viewport(), tree->visualItemRect(row).center())
                    || !DisplayInput::runUntil([&] { return tree->currentItem() == row; }, 10000))
                    return;
                holder = std::make_unique<OtherStoreProgram>(
                    QStringLiteral("lock-exclusive"), mailbox, QStringList { QStringLiteral("300") });
                chose = holder->isReady() && DisplayInput::click(*buttons->button(QDialogButtonBox::Ok));
            });
        });
        // Answered should the person be told anything.
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ASSERT_TRUE(DisplayInput::click(*button));
        EXPECT_TRUE(DisplayInput::runUntil([&] { return ModalDialog::pendingAnswers() == 0 && chose; }, waitMsecs))
            << "the person never chose";
        EXPECT_TRUE(DisplayInput::runUntil(
            [&] { return action.added().contains(chosenPath) || MessageBox::pendingAnswers() == 0; }, waitMsecs));
        EXPECT_TRUE(action.added().contains(chosenPath)) << "the folder was not added";
        const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
        EXPECT_TRUE(told.isEmpty()) << told.value(0).text.toStdString();
        MessageBox::clearAnswers();
        EXPECT_EQ(readsLogged(), QStringList());
    }
}

// Every cell of the backup manager's grid but the Progress column's, row by row.
QList<QStringList> gridTexts(const Grid& grid)
{
    QList<QStringList> rows;
    for (int row = 1; row < grid.rows(); ++row) {
        QStringList texts;
        for (int column = 0; column < BackupManagerForm::columnCount - 1; ++column)
            texts.append(grid.text(row, column));
        rows.append(texts);
    }
    return rows;
}

// The backup manager opened by Backup Now, clicked as a person does, while another program holds
// the mail client's mailbox or one archive store: it shows within about a second, and a click on its
// grid made a second after Backup Now takes effect within about a second more. Each cell shows its
// value as it does without the hold, or "Busy" where the hold keeps it from being read now, never a
// blank in place of a value; the held store's own cells say "Busy". Backup Now in the manager copies
// the stores that are free while the window answers, and says which store it did not copy and why.
// Once the hold ends every cell comes right. (The manager read its grid cell after cell on the
// window's thread: it showed 11.6 s after the click under the mailbox's hold, 4.4 s under a store's.)
TEST_F(PanelBusyWordsBusTest, TheBackupManagerAnswersAtOnceUnderAHoldAndItsCellsComeRight)
{
    const QList<PeriodRef> periods = history().Periods().Items();
    ASSERT_GE(periods.size(), 2);
    const QString heldStore = periods.first().FullFileName();
    // A person at the manager: its problems show in it, and no countdown presses for them.
    history().SetBackupUnattended(false);
    clickTab(QStringLiteral("Backup"));
    auto* backupNow = control<QPushButton>("cmdBaBackupNow");
    const auto gridOf = [](QDialog& manager) { return manager.findChild<Grid*>(QStringLiteral("fgcPeriods")); };
    const auto settled = [](const Grid& grid) {
        return std::ranges::none_of(gridTexts(grid), [](const QStringList& row) { return row.contains(BusyAnswer::shortText()); });
    };
    // A click on the second row's first cell, as a person makes it: true once the grid has taken it.
    const auto clickSecondRow = [](Grid& grid) {
        grid.setCurrentCell(1, 0);
        const QRect cell = grid.cellRect(2, 0);
        return cell.isValid() && DisplayInput::click(grid, cell.center())
            && DisplayInput::runUntil([&] { return grid.currentRow() == 2; }, waitMsecs);
    };

    // The grid as it shows without a hold.
    QList<QStringList> unheld;
    ModalDialog::queueAnswer([&](QDialog& manager) {
        Grid* grid = gridOf(manager);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(DisplayInput::runUntil([&] { return settled(*grid); }, waitMsecs));
        unheld = gridTexts(*grid);
        EXPECT_TRUE(clickSecondRow(*grid));
        manager.close();
    });
    ASSERT_TRUE(DisplayInput::click(*backupNow));
    ASSERT_TRUE(DisplayInput::runUntil([] { return ModalDialog::pendingAnswers() == 0; }, waitMsecs));
    ASSERT_TRUE(DisplayInput::runUntil([] { return !QApplication::activeModalWidget(); }, waitMsecs));
    ASSERT_EQ(unheld.size(), periods.size());
    for (const QStringList& row : unheld)
        EXPECT_EQ(row.at(4), QStringLiteral("Yes")) << row.join(u'|').toStdString();

    const struct
    {
        const char* name;
        QString file;
        // The row of the store that the hold keeps from being read; 0: none is held itself.
        int heldRow;
    } holds[] = {
        { "the mailbox", mailboxFile(), 0 },
        { "an archive store", heldStore, 1 },
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.name);
        std::optional<OtherStoreProgram> holder(std::in_place, QStringLiteral("exclusive"), hold.file);
        ASSERT_TRUE(holder->isReady());
        QElapsedTimer clicked;
        qint64 appeared = -1;
        qint64 clickTaken = -1;
        QList<QStringList> underHold;
        QList<QStringList> afterHold;
        QStringList problems;
        ModalDialog::queueAnswer([&](QDialog& manager) {
            appeared = clicked.elapsed();
            Grid* grid = gridOf(manager);
            ASSERT_NE(grid, nullptr);
            // The click a second after Backup Now, or at once when the manager came later.
            DisplayInput::runUntil([&] { return clicked.elapsed() >= 1000; }, 2000);
            EXPECT_TRUE(clickSecondRow(*grid));
            clickTaken = clicked.elapsed() - 1000;
            // Every cell has been asked once the first ticks have gone by.
            DisplayInput::runUntil([] { return false; }, 3000);
            underHold = gridTexts(*grid);
            if (hold.heldRow > 0) {
                // Backup Now of the manager itself, the store held: the others are copied, the
                // window answers meanwhile, and the problems name the held store.
                ModalDialog::queueAnswer([&](QDialog& dialog) {
                    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lstMessages"));
                    if (list) {
                        for (int line = 0; line < list->count(); ++line)
                            problems.append(list->item(line)->text());
                    }
                    dialog.close();
                });
                auto* copy = manager.findChild<QPushButton*>(QStringLiteral("cmdBackup"));
                ASSERT_NE(copy, nullptr);
                ASSERT_TRUE(DisplayInput::runUntil([&] { return copy->text() == QStringLiteral("Backup Now"); }, waitMsecs));
                QElapsedTimer pressed;
                pressed.start();
                ASSERT_TRUE(DisplayInput::click(*copy));
                DisplayInput::runUntil([&] { return pressed.elapsed() >= 1000; }, 2000);
                EXPECT_TRUE(clickSecondRow(*grid));
                EXPECT_LT(pressed.elapsed() - 1000, 2500) << "the copy kept the window from answering";
                ASSERT_TRUE(DisplayInput::runUntil([] { return ModalDialog::pendingAnswers() == 0; }, waitMsecs))
                    << "no problems were told";
            }
            holder.reset();
            DisplayInput::runUntil([&] { return gridTexts(*grid) == unheld || (hold.heldRow > 0 && settled(*grid)); }, waitMsecs);
            afterHold = gridTexts(*grid);
            manager.close();
        });
        clicked.start();
        ASSERT_TRUE(DisplayInput::click(*backupNow));
        ASSERT_TRUE(DisplayInput::runUntil([] { return ModalDialog::pendingAnswers() == 0; }, waitMsecs));
        ASSERT_TRUE(DisplayInput::runUntil([] { return !QApplication::activeModalWidget(); }, waitMsecs));
        holder.reset();
        // On a loaded machine: about a second each.
        EXPECT_GE(appeared, 0);
        EXPECT_LT(appeared, 2500) << "the manager showed late";
        EXPECT_LT(clickTaken, 2500) << "a click on the manager waited";
        ASSERT_EQ(underHold.size(), unheld.size());
        for (int row = 0; row < unheld.size(); ++row) {
            for (int column = 0; column < unheld.at(row).size(); ++column) {
                const QString& shown = underHold.at(row).at(column);
                const std::string where = QStringLiteral("row %1 column %2: %3").arg(row + 1).arg(column).arg(shown).toStdString();
                if (row + 1 == hold.heldRow && (column == 3 || column == 4 || column == 5 || column == 7))
                    EXPECT_EQ(shown, BusyAnswer::shortText()) << where;
                else if (row + 1 == hold.heldRow && column == 6)
                    EXPECT_FALSE(shown.isEmpty()) << where; // the other program writes into the file
                else if (hold.heldRow > 0)
                    EXPECT_EQ(shown, unheld.at(row).at(column)) << where;
                else
                    EXPECT_TRUE(shown == unheld.at(row).at(column) || shown == BusyAnswer::shortText()) << where;
            }
        }
        if (hold.heldRow > 0) {
            EXPECT_EQ(problems,
                QStringList { QFileInfo(hold.file).fileName() + QStringLiteral(": Not copied: the store file is held by another program") });
            // The others were copied and so need no backup now; the held one still does.
            for (int row = 0; row < afterHold.size(); ++row)
                EXPECT_EQ(afterHold.at(row).at(7), row + 1 == hold.heldRow ? QStringLiteral("Yes") : QString()) << row;
        } else {
            EXPECT_EQ(afterHold, unheld) << "the cells did not come right";
        }
    }
}

// A new folder-name template typed while another program holds one archive store file, applied as a
// person does (leaving the box with Tab, or leaving the tab): the person is told once that the
// change could not be done now, naming the held file, and not that the template is not valid; the
// box shows the template in force again, every period keeps its template and folder name, and the
// log holds the one busy line. Once the hold ends the same template is taken. (The change was
// refused as "The folder name format is not valid.", and the period that met the hold was rolled
// back twice, logging the hold again.)
TEST_F(PanelBusyWordsBusTest, ANewFolderTemplateUnderAHeldStoreIsToldBusyAndKeepsEveryPeriod)
{
    const QList<PeriodRef> periods = history().Periods().Items();
    ASSERT_GE(periods.size(), 2);
    const auto folderNames = [&] {
        QStringList names;
        for (const PeriodRef& period : history().Periods().Items())
            names.append(period.FolderName() + u'|' + period.FolderFormat());
        return names;
    };
    const QStringList namesBefore = folderNames();
    const QString inForce = history().PeriodFormat();
    const QString typed = QStringLiteral("Store '@yyyy'");
    ASSERT_NE(typed, inForce);
    // The template box takes changes while the engine is stopped.
    ASSERT_TRUE(DisplayInput::click(*control<QPushButton>("cmdStopStart")));
    ASSERT_TRUE(DisplayInput::runUntil([&] { return window()->state() == PopupStates::ConfiguredVisible; }, waitMsecs));
    clickTab(QStringLiteral("Periods"));
    auto* format = control<QLineEdit>("txtPeFormat");
    ASSERT_TRUE(format->isEnabled());
    const auto typeTemplate = [&] {
        QTest::mouseClick(format, Qt::LeftButton);
        ASSERT_TRUE(readyToType(*format));
        format->selectAll();
        QTest::keyClicks(format, typed);
    };

    const struct
    {
        const char* way;
        bool leaveTheTab;
        QString heldStore; // the first period's store is changed first; the last, after the others
    } cases[] = {
        { "Tab, the first store held", false, periods.first().FullFileName() },
        { "Tab, the last store held", false, periods.last().FullFileName() },
        { "another tab, the first store held", true, periods.first().FullFileName() },
        { "another tab, the last store held", true, periods.last().FullFileName() },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.way);
        const OtherStoreProgram holder(QStringLiteral("exclusive"), each.heldStore);
        ASSERT_TRUE(holder.isReady());
        s_log->takeLines();
        MessageBox::takePrompts();
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        ASSERT_NO_FATAL_FAILURE(typeTemplate());
        if (each.leaveTheTab)
            clickTab(QStringLiteral("Agents"));
        else
            QTest::keyClick(format, Qt::Key_Tab);
        ASSERT_TRUE(DisplayInput::runUntil([] { return MessageBox::pendingAnswers() == 0; }, waitMsecs))
            << "nothing was said";
        const QList<MessageBox::Prompt> told = MessageBox::takePrompts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().text.startsWith(QStringLiteral("Changing the Folder Format could not be done now: ")))
            << told.first().text.toStdString();
        EXPECT_TRUE(told.first().text.contains(QFileInfo(each.heldStore).fileName())) << told.first().text.toStdString();
        EXPECT_EQ(format->text(), inForce);
        EXPECT_EQ(history().PeriodFormat(), inForce);
        EXPECT_EQ(folderNames(), namesBefore);
        const QStringList lines = s_log->takeLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("Store file %1 is busy").arg(each.heldStore)))
            << lines.first().toStdString();
        if (each.leaveTheTab) {
            // Nothing is left to correct: the tab is left.
            EXPECT_EQ(window()->context().currentTab(), QStringLiteral("Agents"));
            clickTab(QStringLiteral("Periods"));
        }
    }

    // Free again, the same template is taken.
    ASSERT_NO_FATAL_FAILURE(typeTemplate());
    QTest::keyClick(format, Qt::Key_Tab);
    DisplayInput::runUntil([] { return false; }, 500);
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());
    EXPECT_EQ(history().PeriodFormat(), typed);
    EXPECT_NE(folderNames(), namesBefore);
}

} // namespace
