// An agent's runs across the real servers on a private bus: QVErrorLog, QVConfig and QVStowlet are
// activated on demand; this process builds a small demo profile, configures one mail agent through
// the engine as the control panel does, holds the engine's root, starts it and follows its monitor.
// The engine's file timer runs the agent; the checks read the monitor's counters as each run ends,
// the agent's archive count and the error log's file.
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/EventSink.h"
#include "platform/automation/RemoteObject.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/BusServices.h"
#include "tests/support/DemoProfile.h"
#include "tests/support/PrintQString.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qv;
using qv::test::busServiceRunning;
using qv::test::expectServicesEnd;

namespace {

constexpr int waitMsecs = 60000;
const QString inboxPath = QStringLiteral("\\\\Mailbox\\Inbox");
const QString stowletKey = QStringLiteral("Componants.Stowlet");

// The demo profile of every test, made once: the profile builder's items of every kind (the Inbox
// holds mail and other messages, its sub-folder "Projects" more mail), a calendar sub-folder
// "Diary" below the Inbox with two appointments, and a mail folder "Old mail" beside the Inbox
// with three mails to import.
void buildDemoTemplate()
{
    test::DemoProfile::buildTemplate(3, [](outlook::NameSpace& session) {
        const auto diary = session.getDefaultFolder(outlook::NameSpace::FolderInbox)
                               ->folders()
                               ->add(QStringLiteral("Diary"), outlook::NameSpace::FolderCalendar);
        for (int i = 1; i <= 2; ++i) {
            const auto appointment = diary->items()->add();
            appointment->setSubject(QStringLiteral("Meeting %1").arg(i));
            appointment->save();
        }
        const auto old = session.folders()->item(1)->folders()->add(
            QStringLiteral("Old mail"), outlook::NameSpace::FolderInbox);
        for (int i = 1; i <= 3; ++i) {
            const auto mail = old->items()->add(outlook::Folder::MailItems);
            mail->setSubject(QStringLiteral("Old %1").arg(i));
            mail->setBody(QStringLiteral("old body %1").arg(i));
            mail->setProperty(QStringLiteral("ReceivedTime"), QDateTime(QDate(2024, 2, i), QTime(10, 0)));
            mail->save();
        }
    });
}

// This process's own session on the profile the servers use, for the test's set-up and edits.
// It lets go of every store file when it ends.
class ProfileSession
{
public:
    ProfileSession()
        : m_application(outlook::Application::create())
        , m_session(m_application->session())
    {
    }
    ~ProfileSession() { m_application->quit(); }
    std::shared_ptr<outlook::Folder> inbox() const
    {
        return m_session->getDefaultFolder(outlook::NameSpace::FolderInbox);
    }
    std::shared_ptr<outlook::Folder> mailbox() const { return m_session->folders()->item(1); }

private:
    std::shared_ptr<outlook::Application> m_application;
    std::shared_ptr<outlook::NameSpace> m_session;
};

// The items a mail agent files from a folder: every kind but the remote items it passes over.
int fileableItems(const std::shared_ptr<outlook::Folder>& folder)
{
    int count = 0;
    const auto items = folder->items();
    for (const auto& item : *items)
        count += item->typeName() == QLatin1String("RemoteItem") ? 0 : 1;
    return count;
}

// Many mails at once, as the filing benchmark makes them: rows written straight into the folder's
// store file in one transaction, received over 2024.
void fillWithMail(const std::shared_ptr<outlook::Folder>& folder, int count)
{
    outlook::Store& store = *folder->store();
    outlook::Store::Transaction transaction(store);
    const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                              " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                              " categories, creation_time, last_modification_time, received_time, is_recurring,"
                              " complete, props)"
                              " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', 'Bulk ' || i,"
                              " 'bulk body ' || i, '', ? + i * 3000, ? + i * 3000 + 60, ? + i * 3000, 0, 0, '{}'"
                              " FROM n"),
        { count, folder->folderId(), base, base, base });
    transaction.commit();
}

// A "Bulk" mail folder at the top of the mailbox, filled with `count` mails; answers its path.
QString addBulkMailFolder(int count)
{
    const ProfileSession profile;
    const auto folder = profile.mailbox()->folders()->add(QStringLiteral("Bulk"), outlook::NameSpace::FolderInbox);
    fillWithMail(folder, count);
    return folder->folderPath();
}

using Counters = QMap<QString, qint32>;

Counters toMap(const QList<Counter>& counters)
{
    Counters map;
    for (const Counter& counter : counters)
        map.insert(counter.Name, counter.Value);
    return map;
}

std::string describe(const Counters& counters)
{
    QStringList parts;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return parts.join(QStringLiteral(", ")).toStdString();
}

class AgentBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { buildDemoTemplate(); }

    // A fresh configuration, profile and archive folder; the servers of the last test are gone.
    void SetUp() override
    {
        test::DemoProfile::forgetConfiguration();
        ASSERT_TRUE(test::DemoProfile::install());
        QDir(archiveFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QDir(archiveFolder()).filePath(QStringLiteral("stores"))));
        ASSERT_TRUE(QDir().mkpath(QDir(archiveFolder()).filePath(QStringLiteral("backup"))));
    }
    void TearDown() override
    {
        // Each test but the one that lets go mid-run waits for the tick under way to end first.
        if (!m_engine.isNull()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
        }
        letGo();
        expectServicesEnd({ "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" }, waitMsecs);
    }

    // Lets go of every object of the servers, as a client that ends does.
    void letGo()
    {
        letGoOfEngine();
        ConfigClient::detach();
        ErrorLogClient::detach();
        // No tick is followed any more.
        m_ticksStarted = m_ticksEnded = 0;
    }

    // Lets go of the engine's objects this fixture holds, and of the engine.
    void letGoOfEngine()
    {
        m_rootEvents.disconnect();
        m_monitorEvents.disconnect();
        m_agent = ObjectHandle();
        m_monitor = MonitorRef();
        m_engine = StowletRef();
        EngineClient::detach();
    }

    static QString archiveFolder() { return QDir(test::testHome()).filePath(QStringLiteral("archive")); }

    // Attaches to the three servers, writes the engine's timer and the archive's settings, makes a
    // mail agent from the engine's "Received Emails" template (sub-folders walked) with yearly
    // stores and purging off, lets the test add its folders, and starts the engine.
    void startEngine(const std::function<void(const ObjectHandle& agent)>& configureAgent)
    {
        ASSERT_NO_FATAL_FAILURE(attach());
        const ConfigEntryRef root = ConfigClient::root();
        root.SetContent(qint32(100), stowletKey + QStringLiteral(".TimerInterval"));
        const auto history = [&](const char* key, const QVariant& value) {
            root.SetContent(value, stowletKey + QStringLiteral(".History.") + QString::fromLatin1(key));
        };
        history("Name", QStringLiteral("History"));
        history("StorePath", QDir(archiveFolder()).filePath(QStringLiteral("stores")));
        history("BackupPath", QDir(archiveFolder()).filePath(QStringLiteral("backup")));
        history("PeriodUnits", QStringLiteral("Year"));
        history("PeriodCount", QVariant::fromValue(qint16(1)));
        history("PeriodReferenceDate", QVariant::fromValue(*AutomationDateTime::make(2000, 1, 1)));
        history("PeriodFormat", QStringLiteral("File-'@yyyy'"));

        m_engine.Begin();
        m_engine.SetConfigured(true);
        const ObjectHandle historyObject = m_engine.History().handle();
        ASSERT_FALSE(historyObject.isNull());
        m_agent = toHandle(historyObject.call(QStringLiteral("CreateAgent"), { QStringLiteral("Received Emails") }));
        ASSERT_FALSE(m_agent.isNull());
        m_agent.let(QStringLiteral("PurgeDisabled"), true);
        m_agent.let(QStringLiteral("StoreUnits"), QStringLiteral("Year"));
        m_agent.let(QStringLiteral("StoreFormat"), QStringLiteral("'@yyyy'"));
        ASSERT_TRUE(m_agent.get(QStringLiteral("SubFolders")).toBool());
        configureAgent(m_agent);
        m_engine.SetRun(true);
        ASSERT_TRUE(m_engine.Run());
    }

    // Attaches to the three servers, holds the engine's root and follows its monitor and events.
    void attach()
    {
        const AttachResult log = ErrorLogClient::attach();
        ASSERT_TRUE(log) << log.reason().toStdString();
        const AttachResult config = ConfigClient::attach();
        ASSERT_TRUE(config) << config.reason().toStdString();
        const AttachResult engine = EngineClient::attach();
        ASSERT_TRUE(engine) << engine.reason().toStdString();
        m_engine = EngineClient::stowlet();
        ASSERT_FALSE(m_engine.handle().isLocal());
        m_monitor = m_engine.Monitor();
        ASSERT_FALSE(m_monitor.isNull());
        m_monitorEvents = EventConnection(m_monitor.handle(), [this](const QString& event, QVariantList& args) {
            onMonitorEvent(event, args);
        });
        m_rootEvents = EventConnection(m_engine.handle(), [this](const QString& event, QVariantList& args) {
            if (event == QLatin1String("Run") && !args.value(0).toBool())
                m_stopped = true;
            else if (event == QLatin1String("Activity"))
                m_activity.append(args.value(0).toString());
        });
        // The monitor's pass events need a logging level other than "Off".
        m_engine.SetLogging(QStringLiteral("On"));
    }

    // The monitor's events: the counters of each filing and import run as its completion carries
    // them (the run goes on meanwhile), and those of a stop read as it is asked for.
    void onMonitorEvent(const QString& event, const QVariantList& args)
    {
        const qint32 number = args.value(0).toInt();
        const auto carried = [&] { return toMap(MonitorRef::detailsOf(args.value(1), args.value(2)).Counters); };
        if (event == QLatin1String("ProcessingStatus")) {
            if (m_onProcessing)
                m_onProcessing(osProcessingEvents(number));
            switch (osProcessingEvents(number)) {
            case osProcessingEvents::osFilingComplete:
                m_filingRuns.append(carried());
                break;
            case osProcessingEvents::osImportingStarted:
                m_importStarts.append(QDateTime::currentDateTime());
                break;
            case osProcessingEvents::osImportingComplete:
                m_importRuns.append(carried());
                break;
            case osProcessingEvents::osProcessingStarted:
                ++m_ticksStarted;
                break;
            case osProcessingEvents::osProcessingComplete:
                ++m_ticksEnded;
                break;
            case osProcessingEvents::osProcessingStopped:
                ++m_ticksEnded;
                ++m_processingStops;
                break;
            default:
                break;
            }
        } else if (event == QLatin1String("Status") && osStatusEvents(number) == osStatusEvents::osAbortRequested) {
            m_atAbort = toMap(m_monitor.ProgressCounters());
        }
    }

    // Lets the agent file at the engine's next tick, and waits for that run to end.
    std::optional<Counters> fileOnce()
    {
        const qsizetype before = m_filingRuns.size();
        m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
        if (!QTest::qWaitFor([&] { return m_filingRuns.size() > before; }, waitMsecs))
            return std::nullopt;
        return m_filingRuns.last();
    }
    std::optional<Counters> firstRun()
    {
        if (!QTest::qWaitFor([&] { return !m_filingRuns.isEmpty(); }, waitMsecs))
            return std::nullopt;
        return m_filingRuns.first();
    }

    qint32 archived() const { return m_agent.get(QStringLiteral("ItemsCount")).toInt(); }

    QString logText() const
    {
        QFile file(ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    StowletRef m_engine;
    MonitorRef m_monitor;
    ObjectHandle m_agent;
    EventConnection m_monitorEvents;
    EventConnection m_rootEvents;
    QList<Counters> m_filingRuns;
    QList<Counters> m_importRuns;
    QList<QDateTime> m_importStarts;
    std::optional<Counters> m_atAbort;
    // The root's Activity texts as they arrive, and what the test does at each monitor event.
    QStringList m_activity;
    std::function<void(osProcessingEvents)> m_onProcessing;
    int m_ticksStarted = 0;
    int m_ticksEnded = 0;
    int m_processingStops = 0;
    bool m_stopped = false;
};

TEST_F(AgentBusTest, AFolderTreeIsFiledOnceAnEditIsUpdatedAndAnImportRunsOnceAtItsTime)
{
    int treeItems = 0;
    int diaryItems = 0;
    QString oldMail;
    {
        const ProfileSession profile;
        const auto inbox = profile.inbox();
        treeItems = fileableItems(inbox) + fileableItems(inbox->folders()->item(QStringLiteral("Projects")));
        diaryItems = inbox->folders()->item(QStringLiteral("Diary"))->items()->count();
        oldMail = profile.mailbox()->folders()->item(QStringLiteral("Old mail"))->folderPath();
    }
    ASSERT_GT(diaryItems, 0);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
        ASSERT_TRUE(agent.call(QStringLiteral("AddImport"), { oldMail, false }).toBool());
        // Not due yet: filing runs first, the import only at the time set further down.
        agent.let(QStringLiteral("ImportTime"),
            QVariant::fromValue(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime().addDays(1))));
    });

    // The first run files the Inbox and its mail sub-folder, never the calendar sub-folder.
    const std::optional<Counters> first = firstRun();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(QStringLiteral("NewItems")), treeItems) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("CompletedFolders")), 2) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("Errors")), 0) << describe(*first);
    EXPECT_EQ(archived(), treeItems);

    // A second run files nothing new: what it reads again it finds archived.
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(second->value(QStringLiteral("Updates")), 0) << describe(*second);
    EXPECT_GT(second->value(QStringLiteral("Duplicates")), 0) << describe(*second);
    EXPECT_EQ(archived(), treeItems);

    // A post edited in the mail client replaces its archived copy.
    {
        const ProfileSession profile;
        const auto post = profile.inbox()->items()->find(QStringLiteral("[Subject] = 'PostItem 1'"));
        ASSERT_TRUE(post);
        post->setBody(QStringLiteral("edited after filing"));
        post->save();
    }
    const std::optional<Counters> third = fileOnce();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->value(QStringLiteral("Updates")), 1) << describe(*third);
    EXPECT_EQ(third->value(QStringLiteral("NewItems")), 0) << describe(*third);
    EXPECT_EQ(archived(), treeItems);
    EXPECT_TRUE(m_importStarts.isEmpty());

    // The import runs once, at its time, and its entry goes.
    const QDateTime importAt = QDateTime::currentDateTime().addSecs(2);
    const AutomationDate importDate = *AutomationDateTime::fromDateTime(importAt);
    m_agent.let(QStringLiteral("ImportTime"), QVariant::fromValue(importDate));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_importRuns.isEmpty(); }, waitMsecs));
    ASSERT_EQ(m_importStarts.size(), 1);
    EXPECT_GE(m_importStarts.first(), AutomationDateTime::toDateTime(importDate));
    EXPECT_EQ(m_importRuns.first().value(QStringLiteral("Errors")), 0) << describe(m_importRuns.first());
    EXPECT_EQ(archived(), treeItems + 3);
    EXPECT_EQ(toHandle(m_agent.get(QStringLiteral("Imports"))).get(QStringLiteral("Count")).toInt(), 0);
    EXPECT_EQ(m_agent.get(QStringLiteral("ImportTime")).value<AutomationDate>(), AutomationDate {});
    // Ten more ticks: nothing is imported again.
    QTest::qWait(1000);
    EXPECT_EQ(m_importStarts.size(), 1);
    EXPECT_EQ(archived(), treeItems + 3);
    EXPECT_FALSE(logText().contains(QStringLiteral(" : Agent : "))) << logText().toStdString();
}

TEST_F(AgentBusTest, AStopDuringALongRunEndsItWithinOneItemAndTheMonitorAnswersMeanwhile)
{
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
    });

    // The control panel reads the monitor while the run goes on: each read is answered between
    // two items.
    QList<qint32> progress;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Counters now = toMap(m_monitor.ProgressCounters());
            if (now.contains(QStringLiteral("Progress")))
                progress.append(now.value(QStringLiteral("Progress")));
            return !progress.isEmpty() && progress.last() >= 20;
        },
        waitMsecs));
    EXPECT_LT(progress.last(), bulkItems);

    // The stop asks the running walk to abort; the counters are read as it is asked.
    m_engine.SetRun(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_stopped; }, waitMsecs));
    ASSERT_TRUE(m_atAbort);
    const qint32 filedAtAbort = m_atAbort->value(QStringLiteral("NewItems"));
    const qint32 filed = archived();
    // At most the item in hand when the stop came is filed after it.
    EXPECT_GE(filed, filedAtAbort) << describe(*m_atAbort);
    EXPECT_LE(filed, filedAtAbort + 1) << describe(*m_atAbort);
    EXPECT_LT(filed, bulkItems);
    // The engine raises Run(False) before it stores the flag, so the flag is read once stored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_engine.Run(); }, waitMsecs));
    // Ten timer intervals later nothing more was filed.
    QTest::qWait(1000);
    EXPECT_EQ(archived(), filed);
    // An aborted run ends as stopped, not as complete.
    EXPECT_EQ(m_processingStops, 1);
    EXPECT_TRUE(m_filingRuns.isEmpty());
}

// A client's run of an agent (the control panel's File Now) while the engine runs, long enough for
// many of the engine's timer intervals, with another agent falling due once it has begun: the
// timer does not tick inside it. No Activity reaches the client before the run's answer and no
// agent is logged as finding a run in progress; the due agent is filed by a tick after the run.
TEST_F(AgentBusTest, TheEnginesTimerNeverTicksInsideAClientsRun)
{
    // Enough for the run to last many of the test's 100 ms timer intervals.
    constexpr int bulkItems = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    const QVariant filedJustNow = QVariant::fromValue(*AutomationDateTime::fromDateTime(QDateTime::currentDateTime()));
    ObjectHandle other;
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
        agent.let(QStringLiteral("LastFile"), filedJustNow);
        other = toHandle(
            m_engine.History().handle().call(QStringLiteral("CreateAgent"), { QStringLiteral("Sent Emails") }));
        ASSERT_FALSE(other.isNull());
        other.let(QStringLiteral("PurgeDisabled"), true);
        other.let(QStringLiteral("StoreUnits"), QStringLiteral("Year"));
        other.let(QStringLiteral("StoreFormat"), QStringLiteral("'@yyyy'"));
        ASSERT_TRUE(other.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
        other.let(QStringLiteral("LastFile"), filedJustNow);
    });

    // The other agent falls due as the client's run begins to file; from then on every tick finds
    // it due.
    bool inRun = false;
    std::optional<QElapsedTimer> dueFor;
    m_onProcessing = [&](osProcessingEvents event) {
        if (inRun && !dueFor && event == osProcessingEvents::osFilingStarted) {
            other.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
            dueFor.emplace().start();
        }
    };
    inRun = true;
    const QVariant ran = m_agent.callForWork(QStringLiteral("RunFile"));
    inRun = false;
    const QStringList activityInRun = m_activity;
    const QString logInRun = logText();
    m_onProcessing = nullptr;
    ASSERT_TRUE(dueFor);
    EXPECT_TRUE(ran.toBool());
    EXPECT_EQ(archived(), bulkItems);
    EXPECT_EQ(activityInRun, QStringList()) << "in the run's last " << dueFor->elapsed() << " ms";
    EXPECT_FALSE(logInRun.contains(QStringLiteral("A run is in progress"))) << logInRun.toStdString();

    // The tick that was passed over comes again after the run and files the other agent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_activity.contains(QStringLiteral("Complete")); }, waitMsecs));
    EXPECT_EQ(m_activity, QStringList({ QStringLiteral("Start"), QStringLiteral("Complete") }));
    EXPECT_NE(other.get(QStringLiteral("LastFile")).value<AutomationDate>(), AutomationDate {});
    EXPECT_FALSE(logText().contains(QStringLiteral("A run is in progress"))) << logText().toStdString();
}

// Introspecting an agent from outside, as gdbus does (it also asks for the properties' values to
// show them), describes its members and runs none of them: a live agent, and the class's own path,
// which serves each call with a new agent that belongs to no history. The error log gets no line.
TEST_F(AgentBusTest, IntrospectingAnAgentFromOutsideRunsNothing)
{
    startEngine([](const ObjectHandle&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded > 0; }, waitMsecs));
    ASSERT_TRUE(m_agent.remote());
    const QString before = logText();
    const QList<std::pair<QString, QString>> agents {
        { m_agent.remote()->owner(), m_agent.remote()->path() },
        { QStringLiteral("org.qv.QVStowlet"), QStringLiteral("/org/qv/QVStowlet/Agent") },
    };
    for (const auto& [owner, path] : agents) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            { QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), owner,
                QStringLiteral("--object-path"), path });
        ASSERT_TRUE(gdbus.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, waitMsecs));
        const QString described = QString::fromUtf8(gdbus.readAllStandardOutput());
        ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
        EXPECT_TRUE(described.contains(QStringLiteral("RunFile("))) << path.toStdString() << described.toStdString();
        // Listed, and not read.
        EXPECT_TRUE(described.contains(QStringLiteral(" EarliestStore;")))
            << path.toStdString() << described.toStdString();
        EXPECT_EQ(logText(), before) << path.toStdString();
    }
}

TEST_F(AgentBusTest, ASubFolderThatFailsIsLoggedWhileTheOtherFoldersAreFiledAndTheEngineGoesOn)
{
    int treeItems = 0;
    {
        const ProfileSession profile;
        const auto inbox = profile.inbox();
        treeItems = fileableItems(inbox) + fileableItems(inbox->folders()->item(QStringLiteral("Projects")));
        const auto broken = inbox->folders()->add(QStringLiteral("Broken"), outlook::NameSpace::FolderInbox);
        std::shared_ptr<outlook::Item> mail;
        for (int i = 1; i <= 2; ++i) {
            mail = broken->items()->add(outlook::Folder::MailItems);
            mail->setSubject(QStringLiteral("Broken %1").arg(i));
            mail->save();
        }
        // One item of a kind the mail client does not know, written into the store file: the
        // folder's items cannot be read.
        broken->store()->exec(
            QStringLiteral("UPDATE items SET type_name = 'BrokenItem' WHERE entry_id = ?"), { mail->entryID() });
    }
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { inboxPath }).toBool());
    });

    // The Inbox and its good sub-folder are filed; the broken one is logged and passed over.
    const std::optional<Counters> first = firstRun();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(QStringLiteral("NewItems")), treeItems) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("CompletedFolders")), 2) << describe(*first);
    EXPECT_EQ(archived(), treeItems);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" : Agent : FileFolder : ")) && log.contains(QStringLiteral("BrokenItem")))
        << log.toStdString();

    // The engine still runs, answers and files again.
    EXPECT_TRUE(m_engine.Run());
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(archived(), treeItems);
}

TEST_F(AgentBusTest, TheLastClientGoingDuringALongRunEndsTheRunAndItsTickBeforeTheEngineEnds)
{
    // Enough for the run to be well under way when the client goes.
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toMap(m_monitor.ProgressCounters()).value(QStringLiteral("Progress")) >= 20; }, waitMsecs));
    const QString agentName = m_agent.get(QStringLiteral("Name")).toString();
    const QString logPath = ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString();

    // Everything goes in the middle of the run: the engine ends the run and its tick, then itself,
    // and the other servers follow.
    letGo();
    for (const char* name : { "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" })
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QString::fromLatin1(name)); }, 20000)) << name;
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral(" : Stop : Stowlet :  :  : - : "))) << log.toStdString();
    // The run's objects and the monitor ended before the root's note.
    const QStringList remaining = log.split(QLatin1Char('\n')).filter(QStringLiteral("Stowlet:"));
    EXPECT_TRUE(remaining.isEmpty()) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" : Agent : "))) << log.toStdString();

    // The engine comes back running and files the rest; what the first run filed is there once.
    ASSERT_NO_FATAL_FAILURE(attach());
    m_engine.Begin();
    EXPECT_TRUE(m_engine.Run());
    // A stop and a start take the short interval of the test's configuration.
    m_engine.SetRun(false);
    m_engine.SetRun(true);
    m_agent = m_engine.History().Agent(agentName).handle();
    ASSERT_FALSE(m_agent.isNull());
    const std::optional<Counters> rest = fileOnce();
    ASSERT_TRUE(rest);
    const qint32 newItems = rest->value(QStringLiteral("NewItems"));
    EXPECT_GT(newItems, 0) << describe(*rest);
    EXPECT_LE(newItems, bulkItems - 20) << describe(*rest);
    EXPECT_EQ(newItems + rest->value(QStringLiteral("Duplicates")), bulkItems) << describe(*rest);
    EXPECT_EQ(rest->value(QStringLiteral("Errors")), 0) << describe(*rest);
    EXPECT_EQ(archived(), bulkItems);
}

TEST_F(AgentBusTest, TheEnginesStopLeavesNoneOfItsObjectsBehindAndTakesBackWhatAClientHeldPastIt)
{
    // A client that, as the control panel does, still holds the agents' and periods' collections
    // and one agent when the root goes: the root's stop lists that agent (and the monitor its last
    // run follows) but no period, and once the client lets go of it the counts are taken back, so
    // that the configuration store's later stop lists nothing of the engine's.
    startEngine([](const ObjectHandle&) {});
    ASSERT_TRUE(firstRun());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
    ObjectHandle agents;
    ObjectHandle periods;
    {
        const ObjectHandle history = m_engine.History().handle();
        agents = toHandle(history.get(QStringLiteral("Agents")));
        periods = toHandle(history.get(QStringLiteral("Periods")));
    }
    ASSERT_FALSE(agents.isNull());
    ASSERT_FALSE(periods.isNull());
    ObjectHandle agent = m_agent;
    const QString logPath = ErrorLogClient::errorObject().get(QStringLiteral("LogFilePath")).toString();
    const auto readLog = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    letGoOfEngine();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readLog().contains(QStringLiteral(" : Stop : Stowlet :  :  : - : ")); }, waitMsecs));
    agents = ObjectHandle();
    periods = ObjectHandle();
    agent = ObjectHandle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QStringLiteral("org.qv.QVStowlet")); }, waitMsecs));
    ConfigClient::detach();
    ErrorLogClient::detach();
    for (const char* name : { "org.qv.QVConfig", "org.qv.QVErrorLog" })
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busServiceRunning(QString::fromLatin1(name)); }, waitMsecs)) << name;

    // The engine's own objects, by the component they are counted under, in each stop's report.
    QMap<QString, QStringList> remaining;
    for (const QString& line : readLog().split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QStringLiteral(" : "));
        if (fields.size() > 6 && fields.at(1) == QStringLiteral("Remaining Objects") && line.contains(QStringLiteral("Stowlet:")))
            remaining[fields.at(2)].append(fields.at(6).section(QLatin1Char(' '), 0, 1));
    }
    const QStringList atStop = remaining.value(QStringLiteral("Stowlet"));
    EXPECT_TRUE(atStop.contains(QStringLiteral("1 Agent"))) << readLog().toStdString();
    EXPECT_TRUE(atStop.filter(QRegularExpression(QStringLiteral(" (Period|History)$"))).isEmpty())
        << readLog().toStdString();
    EXPECT_TRUE(remaining.value(QStringLiteral("Config")).isEmpty()) << readLog().toStdString();
}

} // namespace
