// The panel's small dialogs against the real servers on the private bus. A demo profile is filed
// once for the suite by four agents: "Twin" (no folders), "Received Emails" (the Inbox), "2" (the
// notes) and a second "Twin" (the sent mail); the engine then stands still and the tests run the
// agents' purges themselves, answering the purge notice as the main window shows it. The other
// dialogs are driven as a person would, through ModalDialog's queued answers.
#include "controlpanel/shell/AboutForm.h"
#include "controlpanel/shell/AttachPeriodForm.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PredictiveStartForm.h"
#include "controlpanel/shell/ProgressLogText.h"
#include "controlpanel/shell/PurgeNoticeForm.h"
#include "controlpanel/shell/SupportMessageForm.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConnectorRef.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/StowletEvents.h"
#include "platform/automation/AutomationBus.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/ReviewScreenshot.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"
#include "tests/support/ReadyToType.h"
#include "tests/support/OtherBusClient.h"
#include "tests/support/OtherStoreProgram.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = 60000;
// A countdown that runs out well inside a call that the engine is slow to answer.
constexpr qint16 slowTimeout = 200;
const QString stringsKey = QStringLiteral("Componants.StowletControl.Strings");

QString storePath()
{
    return QDir(testHome()).filePath(QStringLiteral("stores"));
}

template <typename T> T* child(QWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A click on a button or an option, as a person makes it.
void click(QWidget& dialog, const char* name)
{
    if (auto* button = child<QAbstractButton>(dialog, name))
        button->click();
}

// The calls of one member that went over the bus to the engine, as a bus monitor sees them.
class BusCalls
{
public:
    explicit BusCalls(const QString& member)
        : m_member(QStringLiteral("member=") + member)
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
            { QStringLiteral("--session"), QStringLiteral("type='method_call',member='%1'").arg(member),
                QStringLiteral("type='method_call',member='Ping'") });
        // Watching once its own first words are out.
        m_ready = QTest::qWaitFor(
            [this] {
                m_output += m_monitor.readAllStandardOutput();
                return !m_output.isEmpty();
            },
            waitMsecs);
    }
    ~BusCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }
    BusCalls(const BusCalls&) = delete;
    BusCalls& operator=(const BusCalls&) = delete;

    bool isReady() const { return m_ready; }
    // The calls seen so far: a call of this process's own to the engine that follows them marks
    // where the monitor must have got to.
    qsizetype count()
    {
        const qsizetype pings = m_output.count("member=Ping");
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(AutomationBus::serviceName(QStringLiteral("QVStowlet")),
                QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                m_output += m_monitor.readAllStandardOutput();
                return m_output.count("member=Ping") > pings;
            },
            waitMsecs));
        return m_output.count(m_member.toUtf8());
    }

private:
    QProcess m_monitor;
    QString m_member;
    QByteArray m_output;
    bool m_ready = false;
};

class FixedProgressLog : public ProgressLogText
{
public:
    QString progressLogText() const override { return text; }
    QString text;
};

// The main window's part in a purge warning: it keeps one notice, sets the warning's details,
// shows it and hands its answer back; the test says how the person answers each notice.
class PurgeWarnings
{
public:
    explicit PurgeWarnings(PanelContext& context)
        : m_notice(context)
    {
        m_events.onNotify = [this](SLNotifyType, const QVariant& details, slPurgeNotifyResult& answer) {
            PurgeNotifyDetails warning;
            EXPECT_TRUE(PurgeNotifyDetails::fromVariant(details, warning));
            warnings << warning;
            m_notice.setDetails(warning);
            ModalDialog::queueAnswer(person);
            ModalDialog::exec(m_notice);
            answers << m_notice.answer();
            answer = slPurgeNotifyResult(m_notice.answer());
        };
        // Connected after the scenario's own listener, which answers "continue": this one answers last.
        m_events.connect(context.engine());
    }

    ModalDialog::Answer person;
    QList<PurgeNotifyDetails> warnings;
    QList<qint16> answers;

private:
    PurgeNoticeForm m_notice;
    StowletEvents m_events;
};

class PanelDialogsBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ErrorLogClient::attach());
        ScenarioProfile::build(2);
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(storePath(), QDir(testHome()).filePath(QStringLiteral("backup")));
        // The store folder as a user may type it, with a trailing separator.
        ConfigClient::root().SetContent(
            QString(storePath() + QLatin1Char('/')), QStringLiteral("Componants.Stowlet.History.StorePath"));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        createAgents();
        s_engine->start();
        ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
        stop(s_engine->root());
    }

    static void TearDownTestSuite() { ScenarioEngine::releaseServers(s_engine); }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        ConfigClient::root().SetContent(QVariant::fromValue(qint16(30000)), stringsKey + QStringLiteral(".Timeout"));
    }
    void TearDown() override { EXPECT_EQ(ModalDialog::pendingAnswers(), 0); }

    static void createAgents()
    {
        using outlook::NameSpace;
        const QMap<int, QString> folders = ScenarioProfile::defaultFolderPaths(
            { NameSpace::FolderInbox, NameSpace::FolderNotes, NameSpace::FolderSentMail });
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
        make("Notes", QStringLiteral("Twin"), 0);
        make("Received Emails", QStringLiteral("Received Emails"), NameSpace::FolderInbox);
        make("Notes", QStringLiteral("2"), NameSpace::FolderNotes);
        make("Sent Emails", QStringLiteral("Twin"), NameSpace::FolderSentMail);
    }

    static void stop(const StowletRef& engine)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                engine.SetRun(false);
                return !engine.Run();
            },
            waitMsecs));
    }

    static AgentRef agent(qint16 index) { return s_engine->root().History().Agent(index); }

    // The agent asks before each batch and purges what is a day old.
    static void askBeforePurging(const AgentRef& agent)
    {
        agent.SetPurgeDisabled(false);
        agent.SetPurgeNotify(slPurgeNotify::PNAsk);
        agent.SetRemovePeriod(qint16(1));
    }

    static void setTimeout(qint16 milliseconds)
    {
        ConfigClient::root().SetContent(QVariant::fromValue(milliseconds), stringsKey + QStringLiteral(".Timeout"));
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PanelContext m_context;
};

// The notice shows the warning with its texts: the sentence with the agent, count and type, the
// folder, "Do not Purge these Items" preselected. It runs before the option table, which ends by
// purging the Inbox.
TEST_F(PanelDialogsBusTest, PurgeNoticeShowsTheWarning)
{
    const AgentRef mail = agent(2);
    askBeforePurging(mail);
    PurgeWarnings panel(m_context);
    QStringList sentences;
    QStringList folders;
    QList<bool> preselected;
    panel.person = [&](QDialog& notice) {
        sentences << child<QLabel>(notice, "lblItemCount")->text();
        folders << child<QLabel>(notice, "lblFolder")->text();
        preselected << child<QRadioButton>(notice, "optDontPurge")->isChecked();
        EXPECT_EQ(notice.windowTitle(), QStringLiteral("Orvane Stowlet"));
        saveScreenshot(notice, QStringLiteral("purge-notice"));
        notice.close();
    };
    EXPECT_TRUE(mail.RunPurge());
    ASSERT_FALSE(panel.warnings.isEmpty());
    const PurgeNotifyDetails& first = panel.warnings.first();
    EXPECT_EQ(sentences.first(),
        QStringLiteral("Agent Received Emails has identified %1 %2(s) to purge from the following folder:")
            .arg(first.ItemCount)
            .arg(first.ItemType));
    EXPECT_EQ(folders.first(), first.Folder);
    EXPECT_TRUE(first.Folder.startsWith(QStringLiteral("\\\\")));
    EXPECT_EQ(preselected, QList<bool>(preselected.size(), true));
}

// Purge Now (the agent's RunPurge, which this client asks) puts its first question; while the person
// reads it, another client stops the engine or shuts it down, and the person then consents all the
// same. Once the stop is answered the engine asks nothing more and deletes nothing: the items stay,
// and the run ends as stopped. (The shutdown comes last: the engine begins again after it.)
TEST_F(PanelDialogsBusTest, AStopFromAnotherClientDuringPurgeNowEndsItsQuestionsAndDeletions)
{
    const struct
    {
        const char* name;
        std::function<QDBusPendingCall(OtherBusClient&)> ask;
    } cases[] = {
        { "Stop", [](OtherBusClient& client) { return client.letEngine(QStringLiteral("Run"), false); } },
        { "Shutdown", [](OtherBusClient& client) { return client.callEngine(QStringLiteral("Shutdown")); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentRef mail = agent(2);
        askBeforePurging(mail);
        PurgeWarnings panel(m_context);
        OtherBusClient other;
        bool stopAnswered = false;
        panel.person = [&](QDialog& notice) {
            if (panel.warnings.size() == 1)
                stopAnswered = OtherBusClient::answered(c.ask(other), waitMsecs);
            click(notice, "optPurge");
            click(notice, "cmdOK");
        };
        const qint32 before = mail.ItemsToPurge();
        ASSERT_GT(before, 0);
        EXPECT_FALSE(mail.RunPurge());
        EXPECT_TRUE(stopAnswered);
        EXPECT_EQ(panel.warnings.size(), 1) << "asked again after the stop";
        s_engine->root().Begin();
        EXPECT_EQ(agent(2).ItemsToPurge(), before) << "deleted after the stop";
    }
}

// Each answer of the notice, given by the real engine's warning while it waits in its Notify: the
// answer the engine gets, what the agent's PurgeNotify becomes and whether the batch is kept. The
// write and the release of the engine's Outlook objects are served while it waits.
TEST_F(PanelDialogsBusTest, PurgeNoticeAnswersTheEnginesWarning)
{
    const AgentRef mail = agent(2);
    ASSERT_EQ(mail.Name(), QStringLiteral("Received Emails"));
    askBeforePurging(mail);
    PurgeWarnings panel(m_context);

    const auto option = [](const char* name, bool pressOk) {
        return [name, pressOk](QDialog& notice) {
            click(notice, name);
            if (pressOk)
                click(notice, "cmdOK");
        };
    };
    // OK pressed while the engine is slow to serve the notice's calls: the countdown runs out
    // meanwhile, and OK still answers once.
    const auto okWhileTheEngineStands = [](QDialog& notice) {
        click(notice, "optDontPurge");
        const uint engine = ScenarioEngine::pid();
        ::kill(pid_t(engine), SIGSTOP);
        QTimer::singleShot(slowTimeout * 5, &notice, [engine] { ::kill(pid_t(engine), SIGCONT); });
        click(notice, "cmdOK");
        ::kill(pid_t(engine), SIGCONT);
    };
    const struct
    {
        const char* what;
        ModalDialog::Answer person;
        qint16 timeout;
        qint16 answer;
        slPurgeNotify purgeNotify;
        bool purgeDisabled;
        bool written; // PurgeNotify written for the answer
    } cases[] = {
        { "closed without OK", [](QDialog& notice) { notice.close(); }, 30000, 1, slPurgeNotify::PNAsk, false, false },
        { "left alone until the countdown", [](QDialog&) {}, 50, 1, slPurgeNotify::PNAsk, false, true },
        { "optDontPurge", option("optDontPurge", true), 30000, 1, slPurgeNotify::PNAsk, false, true },
        { "optDontPurgeDontAsk", option("optDontPurgeDontAsk", true), 30000, 1, slPurgeNotify::PNAsk, true, true },
        { "OK while the engine stands, the countdown running out", okWhileTheEngineStands, slowTimeout, 1,
            slPurgeNotify::PNAsk, false, true },
        { "optPurge", option("optPurge", true), 30000, 0, slPurgeNotify::PNAsk, false, true },
    };
    BusCalls writes(QStringLiteral("put_PurgeNotify"));
    ASSERT_TRUE(writes.isReady());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        askBeforePurging(mail);
        setTimeout(c.timeout);
        const qsizetype writesBefore = writes.count();
        panel.warnings.clear();
        panel.answers.clear();
        panel.person = c.person;
        const qint32 before = mail.ItemsToPurge();
        ASSERT_GT(before, 0);
        EXPECT_TRUE(mail.RunPurge());
        ASSERT_FALSE(panel.answers.isEmpty());
        EXPECT_EQ(panel.answers, QList<qint16>(panel.answers.size(), c.answer));
        // Written once for each answer given by OK or the countdown, never for a close.
        EXPECT_EQ(writes.count() - writesBefore, c.written ? panel.answers.size() : 0);
        EXPECT_EQ(mail.PurgeNotify(), c.purgeNotify);
        EXPECT_EQ(mail.PurgeDisabled(), c.purgeDisabled);
        if (c.answer == 1)
            EXPECT_EQ(mail.ItemsToPurge(), before);
        else
            EXPECT_LT(mail.ItemsToPurge(), before);
        const PurgeNotifyDetails& first = panel.warnings.first();
        EXPECT_EQ(first.AgentName, QStringLiteral("Received Emails"));
        EXPECT_EQ(first.AgentIndex, 2);
    }
}

// A warning that the engine raises for an agent named "2" writes that agent's PurgeNotify, not the
// one of the agent under the key 2; the countdown answers with the option chosen without OK. The
// warning is raised through the engine's own Notify, as its purge run raises it.
TEST_F(PanelDialogsBusTest, AnAgentNamedTwoGetsItsOwnPurgeNotify)
{
    const AgentRef two = agent(3);
    ASSERT_EQ(two.Name(), QStringLiteral("2"));
    const AgentRef keyTwo = agent(2);
    two.SetPurgeNotify(slPurgeNotify::PNAsk);
    keyTwo.SetPurgeNotify(slPurgeNotify::PNAsk);
    setTimeout(50);
    PurgeWarnings panel(m_context);
    panel.person = [](QDialog& notice) { click(notice, "optPurgeDontAsk"); };
    const PurgeNotifyDetails warning { 2, QStringLiteral("NoteItems"), QStringLiteral("\\\\Mailbox\\Notes"),
        QStringLiteral("2"), 3 };
    EXPECT_EQ(
        s_engine->root().Notify(SLNotifyType::NTPurgeWarning, warning.toVariant()), slPurgeNotifyResult::PRContinue);
    ASSERT_EQ(panel.answers, QList<qint16> { 0 });
    EXPECT_EQ(two.PurgeNotify(), slPurgeNotify::PNDontAsk);
    EXPECT_EQ(keyTwo.PurgeNotify(), slPurgeNotify::PNAsk);
}

// The second of two agents of one name gets its own PurgeNotify, not the first of that name; a
// warning whose index no longer names that agent writes nothing.
TEST_F(PanelDialogsBusTest, TheSecondOfTwoAgentsOfOneNameGetsItsOwnPurgeNotify)
{
    const AgentRef firstTwin = agent(1);
    const AgentRef secondTwin = agent(4);
    ASSERT_EQ(firstTwin.Name(), QStringLiteral("Twin"));
    ASSERT_EQ(secondTwin.Name(), QStringLiteral("Twin"));
    firstTwin.SetPurgeNotify(slPurgeNotify::PNAsk);
    secondTwin.SetPurgeNotify(slPurgeNotify::PNAsk);
    PurgeWarnings panel(m_context);
    panel.person = [](QDialog& notice) {
        click(notice, "optPurgeDontAsk");
        click(notice, "cmdOK");
    };
    PurgeNotifyDetails warning { 3, QStringLiteral("MailItems"), QStringLiteral("\\\\Mailbox\\Sent Items"),
        QStringLiteral("Twin"), 4 };
    EXPECT_EQ(
        s_engine->root().Notify(SLNotifyType::NTPurgeWarning, warning.toVariant()), slPurgeNotifyResult::PRContinue);
    EXPECT_EQ(secondTwin.PurgeNotify(), slPurgeNotify::PNDontAsk);
    EXPECT_EQ(firstTwin.PurgeNotify(), slPurgeNotify::PNAsk);

    // Under the index 2 stands "Received Emails", not "Twin".
    warning.AgentIndex = 2;
    agent(2).SetPurgeNotify(slPurgeNotify::PNAsk);
    EXPECT_EQ(
        s_engine->root().Notify(SLNotifyType::NTPurgeWarning, warning.toVariant()), slPurgeNotifyResult::PRContinue);
    EXPECT_EQ(agent(2).PurgeNotify(), slPurgeNotify::PNAsk);
    EXPECT_EQ(firstTwin.PurgeNotify(), slPurgeNotify::PNAsk);
}

// The predictive start shows the engine's own count of the items to file, and its close box
// answers "later"; Run Now answers "now".
TEST_F(PanelDialogsBusTest, PredictiveStartShowsTheEnginesCount)
{
    const qint32 count = s_engine->root().CountActiveManagedItems();
    ASSERT_GT(count, 0);
    const double rate = ConfigClient::root()
                            .GetContent(stringsKey + QStringLiteral(".frmPredictiveStart.ProcessingRatePerMin"))
                            .toDouble();
    ASSERT_GT(rate, 0);
    {
        PredictiveStartForm dialog(m_context);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvane Stowlet is ready"));
        const QString message = dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
        EXPECT_TRUE(message.contains(QStringLiteral(" %1 items").arg(count))) << message.toStdString();
        const int minutes = std::max(1, int(count / rate));
        EXPECT_TRUE(message.contains(QStringLiteral(" %1 minute").arg(minutes))) << message.toStdString();
        ModalDialog::queueAnswer([](QDialog& shown) {
            saveScreenshot(shown, QStringLiteral("predictive-start"));
            shown.close();
        });
        ModalDialog::exec(dialog);
        EXPECT_TRUE(dialog.later());
    }
    {
        PredictiveStartForm dialog(m_context);
        ModalDialog::queueAnswer([](QDialog& shown) { click(shown, "cmdRunNow"); });
        ModalDialog::exec(dialog);
        EXPECT_FALSE(dialog.later());
    }
}

// While the mail client holds its mailbox the count cannot be had: the message says what is busy in
// its place, never a message with its count unfilled.
TEST_F(PanelDialogsBusTest, PredictiveStartSaysTheMailClientIsBusyWhileItHoldsItsMailbox)
{
    const std::shared_ptr<outlook::Application> session = outlook::Application::create();
    const QString mailbox = session->session()->folders()->item(1)->storeFilePath();
    session->quit();
    const OtherStoreProgram held(QStringLiteral("exclusive"), mailbox);
    ASSERT_TRUE(held.isReady());
    PredictiveStartForm dialog(m_context);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(), BusyAnswer::shownText());
}

// A layout metric that cannot be read leaves the design, and the close box still answers "later".
TEST_F(PanelDialogsBusTest, PredictiveStartCloseBoxAnswersLaterWhenTheLoadFails)
{
    const QString key = QStringLiteral("CommonFormat.FormLayout.CharWidth");
    const QVariant kept = ConfigClient::root().GetContent(key);
    ConfigClient::root().Remove(key);
    PredictiveStartForm dialog(m_context);
    ConfigClient::root().SetContent(kept, key);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Form1"));
    ModalDialog::queueAnswer([](QDialog& shown) { shown.close(); });
    ModalDialog::exec(dialog);
    EXPECT_TRUE(dialog.later());
}

// The about box lists the panel and the three servers with the versions they report.
TEST_F(PanelDialogsBusTest, AboutBoxListsTheComponentsAndTheirVersions)
{
    AboutForm about({ QStringLiteral("Orvane Stowlet"), QStringLiteral("StowletControl"), QStringLiteral("1.2.3") });
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Orvane Stowlet"));
    const auto text = [&](const char* name) { return child<QLabel>(about, name)->text(); };
    EXPECT_EQ(text("lblProductData"), QStringLiteral("Orvane Stowlet"));
    EXPECT_EQ(text("lblComponant1"), QStringLiteral("StowletControl"));
    EXPECT_EQ(text("lblComponant1Data"), QStringLiteral("1.2.3"));
    EXPECT_EQ(text("lblComponant2"), QStringLiteral("Stowlet"));
    EXPECT_EQ(text("lblComponant2Data"), ConnectorRef(EngineClient::connector()).Version());
    EXPECT_EQ(text("lblComponant3"), QStringLiteral("Config"));
    EXPECT_EQ(text("lblComponant3Data"), ConnectorRef(ConfigClient::connector()).Version());
    EXPECT_EQ(text("lblComponant4"), QStringLiteral("ErrorLog"));
    EXPECT_EQ(text("lblComponant4Data"), ConnectorRef(ErrorLogClient::connector()).Version());
    EXPECT_EQ(text("lblComponant4Data").count(u'.'), 2);
    // The rows follow each other down to OK, which is centred below them.
    const auto* ok = child<QPushButton>(about, "cmdOK");
    EXPECT_GT(ok->y(), child<QLabel>(about, "lblCopyright")->y());
    EXPECT_LE(ok->geometry().bottom(), about.height());
    ModalDialog::queueAnswer([](QDialog& shown) {
        saveScreenshot(shown, QStringLiteral("about"));
        click(shown, "cmdOK");
    });
    EXPECT_EQ(ModalDialog::exec(about), QDialog::Accepted);
}

// Attach period offers exactly the store files of the store folder that no period holds, though
// StorePath ends with a separator; OK attaches the chosen one, which is then offered no more. The
// engine is made to forget one of its periods, whose file it can then adopt again.
TEST_F(PanelDialogsBusTest, AttachPeriodOffersTheUnattachedStoresAndAttachesOne)
{
    const QList<PeriodRef> periods = s_engine->root().History().Periods().Items();
    ASSERT_GE(periods.size(), 2);
    const QString forgotten = periods.last().FileName();
    const QString forgottenKey = periods.last().MyRoot();
    s_engine->root().FreeHistory();
    ConfigClient::root().Remove(forgottenKey);
    const HistoryRef history = s_engine->root().History();
    const qsizetype held = periods.size() - 1;
    ASSERT_EQ(history.Periods().Count(), held);

    const QDir stores(storePath());
    for (const char* name : { "lower.pSt", "two.dots.PST", "pst", "notes.txt", "pst.bak" }) {
        QFile file(stores.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto offered = [](QWidget& dialog) {
        QStringList names;
        const auto* list = child<QListWidget>(dialog, "lstPeriods");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        names.sort();
        return names;
    };
    const auto choose = [](QWidget& dialog, const QString& name) {
        auto* list = child<QListWidget>(dialog, "lstPeriods");
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    };

    AttachPeriodForm dialog(m_context);
    dialog.showForm();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Attach Period"));
    EXPECT_EQ(offered(dialog), (QStringList { forgotten, "lower.pSt", "pst", "two.dots.PST" }));
    saveScreenshot(dialog, QStringLiteral("attach-period"));
    {
        // The file held by another program: OK says what is busy, attaches nothing and leaves the
        // dialog open to try again. (It said only that the file could not be attached.)
        const OtherStoreProgram holder(QStringLiteral("exclusive"), stores.filePath(forgotten));
        ASSERT_TRUE(holder.isReady());
        choose(dialog, forgotten);
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        click(dialog, "cmdOK");
        const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts.first().text.startsWith(QStringLiteral("OK could not be done now: the store file ")))
            << prompts.first().text.toStdString();
        EXPECT_TRUE(prompts.first().text.contains(forgotten)) << prompts.first().text.toStdString();
        EXPECT_TRUE(prompts.first().text.endsWith(
            QStringLiteral(" is busy (another program holds it: close that program or try again)")))
            << prompts.first().text.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(history.Periods().Count(), held);
    }
    choose(dialog, forgotten);
    click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(history.Periods().Count(), held + 1);
    EXPECT_TRUE(MessageBox::takePrompts().isEmpty());

    // A file the engine refuses gives the MsgFail message, and the dialog closes.
    dialog.showForm();
    EXPECT_EQ(offered(dialog), (QStringList { "lower.pSt", "pst", "two.dots.PST" }));
    choose(dialog, QStringLiteral("pst"));
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    click(dialog, "cmdOK");
    const QList<MessageBox::Prompt> prompts = MessageBox::takePrompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().text, QStringLiteral("The selected store file could not be attached as a period."));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(history.Periods().Count(), held + 1);

    // OK with nothing selected just closes.
    dialog.showForm();
    click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(history.Periods().Count(), held + 1);
}

// Send Now writes "Process Log.txt" into the data folder and mails the description with the
// configuration file, the error log and the process log to the support address; a failed send
// keeps the dialog and its text, and a missing error log is passed over.
TEST_F(PanelDialogsBusTest, SupportMessageReachesTheOutbox)
{
    FixedProgressLog log;
    log.text = QStringLiteral("12:01 second line\r\n12:00 first line £\r\n");
    m_context.setProgressLog(&log);
    const QString errorLogPath = ErrorConnectorRef(ErrorLogClient::connector()).LogPath();
    ASSERT_TRUE(QFile::exists(errorLogPath)) << errorLogPath.toStdString();

    {
        SupportMessageForm dialog(m_context);
        ModalDialog::queueAnswer([](QDialog& shown) {
            auto* message = child<QPlainTextEdit>(shown, "txtMessage");
            ASSERT_TRUE(qv::test::readyToType(*message));
            QTest::keyClicks(message, QStringLiteral("It stopped."));
            saveScreenshot(shown, QStringLiteral("support-message"));
            outlook::Item::queueFailure(QStringLiteral("Move"));
            click(shown, "cmdSendNow");
            EXPECT_TRUE(shown.isVisible());
            EXPECT_EQ(child<QPlainTextEdit>(shown, "txtMessage")->toPlainText(), QStringLiteral("It stopped."));
            click(shown, "cmdSendNow");
        });
        EXPECT_EQ(ModalDialog::exec(dialog), QDialog::Accepted);
    }
    QFile written(SupportMessageForm::processLogPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), log.text.toLocal8Bit());
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(errorLogPath).absolutePath());

    // Without the error log the mail goes with the two others.
    ASSERT_TRUE(QFile::rename(errorLogPath, errorLogPath + QStringLiteral(".away")));
    {
        SupportMessageForm dialog(m_context);
        ModalDialog::queueAnswer([](QDialog& shown) { click(shown, "cmdSendNow"); });
        EXPECT_EQ(ModalDialog::exec(dialog), QDialog::Accepted);
    }
    ASSERT_TRUE(QFile::rename(errorLogPath + QStringLiteral(".away"), errorLogPath));

    const auto application = outlook::Application::create();
    const auto outbox = application->session()->getDefaultFolder(outlook::NameSpace::FolderOutbox);
    QList<int> attachmentCounts;
    QStringList bodies;
    const auto items = outbox->items();
    for (const auto& item : *items) {
        if (item->subject() != SupportMessageForm::subject)
            continue;
        attachmentCounts << item->attachments()->count();
        bodies << item->body();
    }
    application->quit();
    EXPECT_EQ(attachmentCounts, (QList<int> { 3, 2 }));
    EXPECT_EQ(bodies, (QStringList { QStringLiteral("It stopped."), QString() }));
}

} // namespace
