#pragma once

// An agent's runs across the real servers on a private bus: QVErrorLog, QVConfig and QVStowlet are
// activated on demand; the test process builds a small demo profile, configures one mail agent
// through the engine as the control panel does, holds the engine's root, starts it and follows its
// monitor.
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
#include "tests/support/ScenarioEngine.h"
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

namespace qv::test {

inline constexpr int waitMsecs = 60000;
inline const QString inboxPath = QStringLiteral("\\\\Mailbox\\Inbox");

// The demo profile of every test, made once: the profile builder's items of every kind (the Inbox
// holds mail and other messages, its sub-folder "Projects" more mail), a calendar sub-folder
// "Diary" below the Inbox with two appointments, and a mail folder "Old mail" beside the Inbox
// with three mails to import.
inline void buildDemoTemplate()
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
inline int fileableItems(const std::shared_ptr<outlook::Folder>& folder)
{
    int count = 0;
    const auto items = folder->items();
    for (const auto& item : *items)
        count += item->typeName() == QLatin1String("RemoteItem") ? 0 : 1;
    return count;
}

// Many mails at once, as the filing benchmark makes them: rows written straight into the folder's
// store file in one transaction, received over 2024, each subject and body its own (the subject
// begins with `subject`).
inline void fillWithMail(
    const std::shared_ptr<outlook::Folder>& folder, int count, const QString& subject = QStringLiteral("Bulk"))
{
    outlook::Store& store = *folder->store();
    outlook::Store::Transaction transaction(store);
    const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                              " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                              " categories, creation_time, last_modification_time, received_time, is_recurring,"
                              " complete, props)"
                              " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', ? || ' ' || i,"
                              " lower(?) || ' body ' || i, '', ? + i * 3000, ? + i * 3000 + 60, ? + i * 3000, 0, 0,"
                              " '{}' FROM n"),
        { count, folder->folderId(), subject, subject, base, base, base });
    transaction.commit();
}

// A mail folder ("Bulk" unless named) at the top of the mailbox, filled with `count` mails; answers
// its path.
inline QString addBulkMailFolder(int count, const QString& name = QStringLiteral("Bulk"))
{
    const ProfileSession profile;
    const auto folder = profile.mailbox()->folders()->add(name, outlook::NameSpace::FolderInbox);
    fillWithMail(folder, count, name);
    return folder->folderPath();
}

using Counters = QMap<QString, qint32>;

inline Counters toMap(const QList<Counter>& counters)
{
    Counters map;
    for (const Counter& counter : counters)
        map.insert(counter.Name, counter.Value);
    return map;
}

inline std::string describe(const Counters& counters)
{
    QStringList parts;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return parts.join(QStringLiteral(", ")).toStdString();
}

class AgentBusFixture : public ::testing::Test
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
        // The handler a test set refers to that test's own locals, gone once its body has returned:
        // the events that still come (the tick's end, the stop) are not handed to it.
        m_onProcessing = nullptr;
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
        ScenarioEngine::configure(QDir(archiveFolder()).filePath(QStringLiteral("stores")),
            QDir(archiveFolder()).filePath(QStringLiteral("backup")), 100);

        m_engine.Begin();
        m_engine.SetConfigured(true);
        m_agent = ScenarioEngine::createAgent(m_engine.History(), QStringLiteral("Received Emails")).handle();
        ASSERT_FALSE(m_agent.isNull());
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

} // namespace qv::test
