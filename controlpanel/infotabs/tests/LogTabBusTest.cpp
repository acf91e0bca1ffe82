// The Log tab and its progress log against the real engine on the private bus, while the engine
// files a demo profile: the level shown and applied, the lines at "On" and "Verbose" in the event
// table's shapes, and the cap on the kept lines. The line formatters on their own come first.
#include "controlpanel/infotabs/LogTab.h"
#include "controlpanel/infotabs/ProgressLog.h"
#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConnectorRef.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/MonitorRef.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ReadyToType.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace qv;
using namespace qv::test;

namespace {

TEST(ProgressLogTest, CounterTextShowsCountersAboveZeroInOrder)
{
    EXPECT_EQ(ProgressLog::counterText({}), QString());
    EXPECT_EQ(ProgressLog::counterText({ { QStringLiteral("AgentFolders"), 3 }, { QStringLiteral("AgentItems"), 0 },
                  { QStringLiteral("Negative"), -2 }, { QStringLiteral("FolderItems"), 40 } }),
        QStringLiteral("AgentFolders:3 FolderItems:40 "));
}

TEST(ProgressLogTest, EventTextsAndTheirIndents)
{
    using E = osProcessingEvents;
    EXPECT_EQ(ProgressLog::eventText(E::osProcessingStarted), QStringLiteral("Processing Started"));
    EXPECT_EQ(ProgressLog::eventText(E::osAgentComplete), QStringLiteral("  Agent Complete"));
    EXPECT_EQ(ProgressLog::eventText(E::osStoreStarted), QStringLiteral("    Store Started"));
    EXPECT_EQ(ProgressLog::eventText(E::osFolderStarted), QStringLiteral("      Folder Started"));
    EXPECT_EQ(ProgressLog::eventText(E::osProcessingError), QStringLiteral("        Processing Error"));
    EXPECT_EQ(ProgressLog::eventText(E::osFileStarted), std::nullopt);
}

TEST(ProgressLogTest, EventDataStringNamesTheCountsAboveZero)
{
    EXPECT_EQ(ProgressLog::EventDataString({ 10, 4, 0, 5, 0, 0, 0, 0, 0 }),
        QStringLiteral("Total Items: 10 Items To Process: 4 Items Added To File: 5"));
    EXPECT_EQ(ProgressLog::EventDataString({ 0, 0, 1, 0, 2, 0, 4, 3, 9 }),
        QStringLiteral("Total Items: 0 Items To Process: 0 Progress: 1 Updated Items: 2 File Copies More Recent: 4 "
                       "Errors: 3 Purged: 9"));
}

class LogTabBusTest : public InfoTabsBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        setUpEngine(2);
        createAgentsForEveryFolder();
    }
    static void TearDownTestSuite() { tearDownEngine(); }

    void SetUp() override
    {
        m_tab = std::make_unique<LogTab>(m_context, &m_window);
        m_context.setProgressLog(m_tab.get());
        showPage(*m_tab);
    }

    QStringList boxLines() const
    {
        return control<QPlainTextEdit>("txtLoEntries")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString selected() const
    {
        for (const char* name : { "optLoOff", "optLoOn", "optLoVerbose" }) {
            if (control<QRadioButton>(name)->isChecked())
                return QString::fromLatin1(name);
        }
        return QString();
    }
    static QString stored() { return s_engine->root().Logging(); }

    // One filing of every agent at the given level; the lines it added.
    QStringList fileAt(const char* level)
    {
        s_engine->root().SetLogging(QString::fromLatin1(level));
        m_tab->load();
        const qsizetype before = boxLines().size();
        if (s_started) {
            s_engine->dueAgain(true);
        } else {
            s_engine->start();
            s_started = true;
        }
        EXPECT_TRUE(s_engine->waitForRun(waitMsecs));
        // The monitor's last event of the run follows the engine's report that the run ended.
        if (QLatin1String(level) != QLatin1String("Off")) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !boxLines().isEmpty() && boxLines().first().contains(QStringLiteral(" Processing Complete ")); }, waitMsecs));
        }
        return boxLines().mid(0, boxLines().size() - before);
    }

    static inline bool s_started = false;
    std::unique_ptr<LogTab> m_tab;
};

// Blocks until the other client prints the line, serving nothing of this process meanwhile.
bool blockUntilLine(QProcess& client, const QByteArray& line, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        while (client.canReadLine()) {
            if (client.readLine().trimmed() == line)
                return true;
        }
        if (client.state() == QProcess::NotRunning)
            return false;
        client.waitForReadyRead(1000);
    }
    return false;
}

// The stored level selects its option; a changed selection applies it once, binding the monitor
// at "On" and "Verbose" and letting it go at "Off"; a level that differs only in case is shown as
// its option and written back in the engine's spelling, so that the engine does what is shown.
TEST_F(LogTabBusTest, TheLevelShownAndApplied)
{
    const struct
    {
        const char* storedLevel;
        const char* option;
        const char* afterwards;
        bool bound;
    } cases[] = {
        { "Verbose", "optLoVerbose", "Verbose", true },
        { "On", "optLoOn", "On", true },
        // Any other text selects "Off", which is then written.
        { "Loud", "optLoOff", "Off", false },
        { "verbose", "optLoVerbose", "Verbose", true },
        { "Off", "optLoOff", "Off", false },
        { "OFF", "optLoOff", "Off", false },
        { "oN", "optLoOn", "On", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedLevel);
        s_engine->root().SetLogging(QString::fromLatin1(c.storedLevel));
        m_tab->load();
        EXPECT_EQ(selected(), QString::fromLatin1(c.option));
        EXPECT_EQ(stored(), QString::fromLatin1(c.afterwards));
        EXPECT_EQ(m_tab->isMonitorBound(), c.bound);
    }
    // The user's pick applies at once.
    control<QRadioButton>("optLoOn")->click();
    EXPECT_EQ(stored(), QStringLiteral("On"));
    EXPECT_TRUE(m_tab->isMonitorBound());
    control<QRadioButton>("optLoOff")->click();
    EXPECT_EQ(stored(), QStringLiteral("Off"));
    EXPECT_FALSE(m_tab->isMonitorBound());
}

// While the engine files: at "Verbose" the item lines too, at "On" none, at "Off" no line at all.
// Each line is the short date and time, the event's indented text, its object and its counters,
// newest first; text the user typed stays below.
TEST_F(LogTabBusTest, ProgressLinesWhileTheEngineFiles)
{
    control<QPlainTextEdit>("txtLoEntries")->setPlainText(QStringLiteral("typed by the user\n"));
    const QRegularExpression shape(QStringLiteral(
        R"(^\d\d/\d\d/\d{4} \d\d:\d\d (Processing Started|Processing Complete|Processing Stopped|    Filing Started|    Filing Complete|    Importing Started|    Importing Complete|    Purging Started|    Purging Complete) ((\w+:\d+ )*)$|)"
        R"(^\d\d/\d\d/\d{4} \d\d:\d\d (  Agent Started|  Agent Complete|      Folder Started|      Folder Complete|        Item Started|        Item Complete|        Processing Error) \([^\n]*\) (\w+:\d+ )*$)"));

    const auto count = [](const QStringList& lines, const char* text) {
        return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(QLatin1String(text)); });
    };
    const QStringList verbose = fileAt("Verbose");
    ASSERT_FALSE(verbose.isEmpty());
    for (const QString& line : verbose)
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(verbose.last().contains(QStringLiteral(" Processing Started ")));
    EXPECT_GT(count(verbose, " Processing Complete "), 0);
    EXPECT_GT(count(verbose, "        Item Started ("), 0);
    EXPECT_GT(count(verbose, "  Agent Started (Received Emails) "), 0);
    for (const QString& line : verbose) {
        if (line.contains(QLatin1String("Item Started ("))) {
            const qsizetype open = line.indexOf(QLatin1Char('('));
            EXPECT_LE(line.indexOf(QStringLiteral(") "), open) - open - 1, ProgressLog::subjectLength) << line.toStdString();
        }
    }

    const QStringList on = fileAt("On");
    ASSERT_FALSE(on.isEmpty());
    EXPECT_EQ(count(on, "Item Started"), 0);
    EXPECT_GT(count(on, "  Agent Started ("), 0);
    // The tab as a user sets it, "On" with its lines.
    screenshot(QStringLiteral("log-tab"));

    const QStringList off = fileAt("Off");
    EXPECT_TRUE(off.isEmpty());
    EXPECT_EQ(boxLines().last(), QStringLiteral("typed by the user"));
    ASSERT_TRUE(stopEngine());
}

// Each ProcessingStatus event carries its own name and counters, as the monitor had them when it
// raised the event: this process handles each event while its next call, which changes them, is
// already served, so what it could read back by then belongs to a later step.
TEST_F(LogTabBusTest, EachEventCarriesItsOwnNameAndCounters)
{
    const MonitorRef monitor = s_engine->root().Monitor();
    const ObjectHandle& m = monitor.handle();
    using E = osProcessingEvents;
    QStringList heard;
    MonitorEvents events;
    events.onProcessingDetails = [&](E event, const MonitorRef::Details& details) {
        if (event == E::osStoreStarted || event == E::osStoreComplete)
            heard << QString::number(qint32(event)) + QLatin1Char(' ') + details.Name.toString() + QLatin1Char(' ')
                    + ProgressLog::counterText(details.Counters);
    };
    events.connect(monitor);
    m.call(QStringLiteral("ForecastCountersReset"));
    m.call(QStringLiteral("ProgressCountersReset"));
    m.call(QStringLiteral("ForecastCounterSet"), { QStringLiteral("AgentItems"), 3 });
    m.let(QStringLiteral("CurrentStore"), QStringLiteral("Store A"));
    m.call(QStringLiteral("ProgressCounterSet"), { QStringLiteral("NewItems"), 1 });
    m.call(QStringLiteral("ForecastCounterSet"), { QStringLiteral("AgentItems"), 5 });
    m.let(QStringLiteral("CurrentStore"), QStringLiteral("Store B"));
    m.call(QStringLiteral("ProgressCounterSet"), { QStringLiteral("NewItems"), 2 });
    m.let(QStringLiteral("CurrentStore"), QString());
    m.call(QStringLiteral("ProgressCountersReset"));
    m.call(QStringLiteral("ForecastCountersReset"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 4; }, waitMsecs));
    events.disconnect();
    const QString started = QString::number(qint32(E::osStoreStarted));
    const QString complete = QString::number(qint32(E::osStoreComplete));
    EXPECT_EQ(heard,
        (QStringList { started + QStringLiteral(" Store A AgentItems:3 "), complete + QStringLiteral(" Store A NewItems:1 "),
            started + QStringLiteral(" Store B AgentItems:5 "), complete + QStringLiteral(" Store B NewItems:2 ") }));
}

// The box keeps the newest lines only, and the support message sends those.
TEST_F(LogTabBusTest, TheLogKeepsItsNewestLines)
{
    s_engine->root().SetLogging(QStringLiteral("On"));
    m_tab->load();
    ASSERT_TRUE(m_tab->isMonitorBound());
    for (int i = 0; i < LogTab::maximumLines + 3; ++i)
        m_tab->mobjMonitor_ProcessingStatus(osProcessingEvents::osProcessingStarted);
    m_tab->mobjMonitor_ProcessingStatus(osProcessingEvents::osProcessingComplete);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !boxLines().isEmpty() && boxLines().first().contains(QStringLiteral("Processing Complete")); },
        waitMsecs));
    const QStringList lines = boxLines();
    EXPECT_EQ(lines.size(), LogTab::maximumLines);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Processing Complete")));
    const QString sent = m_context.progressLog()->progressLogText();
    EXPECT_EQ(sent.count(QStringLiteral("\r\n")), LogTab::maximumLines);
    EXPECT_TRUE(sent.endsWith(QStringLiteral("\r\n")));
}

// The lines of events heard in one turn of the event loop are written to the box in one edit (one
// layout and repaint of the box, not one per line), newest first; the support message sends them
// also before they are written.
TEST_F(LogTabBusTest, LinesHeardTogetherAreWrittenInOneEdit)
{
    s_engine->root().SetLogging(QStringLiteral("On"));
    m_tab->load();
    ASSERT_TRUE(m_tab->isMonitorBound());
    QTextDocument* box = control<QPlainTextEdit>("txtLoEntries")->document();
    box->clear();
    int edits = 0;
    QObject::connect(box, &QTextDocument::contentsChange, box, [&](int, int, int added) { edits += added > 0 ? 1 : 0; });
    using E = osProcessingEvents;
    const E heard[] = { E::osProcessingStarted, E::osFilingStarted, E::osFilingComplete, E::osProcessingComplete };
    for (const E event : heard)
        m_tab->mobjMonitor_ProcessingStatus(event);
    const QStringList newestFirst { "Processing Complete", "    Filing Complete", "    Filing Started", "Processing Started" };
    const auto inOrder = [&](const QStringList& lines) {
        if (lines.size() != newestFirst.size())
            return false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines.at(i).contains(QLatin1Char(' ') + newestFirst.at(i) + QLatin1Char(' ')))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(m_context.progressLog()->progressLogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxLines().size() == newestFirst.size(); }, waitMsecs));
    EXPECT_TRUE(inOrder(boxLines())) << boxLines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(edits, 1);
}

// An event whose object cannot be named (an error reported while no item is current) adds no line,
// not even an empty "()", and the failure is logged.
TEST_F(LogTabBusTest, AnEventWhoseNameCannotBeReadAddsNoLine)
{
    s_engine->root().SetLogging(QStringLiteral("On"));
    m_tab->load();
    ASSERT_TRUE(m_tab->isMonitorBound());
    const MonitorRef monitor = s_engine->root().Monitor();
    ASSERT_FALSE(monitor.CurrentItem().isValid());
    const QStringList before = boxLines();
    monitor.handle().let(QStringLiteral("CurrentError"), QStringLiteral("Disk full"));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxLines(), before);
    monitor.handle().let(QStringLiteral("CurrentError"), QString());
    const auto logged = [] {
        QFile log(ErrorConnectorRef(ErrorLogClient::connector()).LogPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("mobjMonitor_ProcessingStatus");
    };
    EXPECT_TRUE(QTest::qWaitFor(logged, 10000));
}

// Send Diagnostics shows the support message, each time with an empty description: what was typed
// at an opening that was cancelled is gone at the next.
TEST_F(LogTabBusTest, SendDiagnosticsShowsTheSupportMessage)
{
    QStringList shown;
    QStringList descriptions;
    const auto typeAndCancel = [&](QDialog& dialog) {
        shown.append(dialog.objectName());
        auto* description = dialog.findChild<QPlainTextEdit*>(QStringLiteral("txtMessage"));
        descriptions.append(description->toPlainText());
        ASSERT_TRUE(qv::test::readyToType(*description));
        QTest::keyClicks(description, QStringLiteral("It stopped filing"));
        dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    };
    ModalDialog::queueAnswer(typeAndCancel);
    control<QPushButton>("cmdLoSendDiagnostics")->click();
    ModalDialog::queueAnswer(typeAndCancel);
    control<QPushButton>("cmdLoSendDiagnostics")->click();
    EXPECT_EQ(shown, (QStringList { QStringLiteral("frmSupportMessage"), QStringLiteral("frmSupportMessage") }));
    EXPECT_EQ(descriptions, (QStringList { QString(), QString() }));
}

// The Log tab of a panel whose process is slow: the engine files on without waiting for its lines.
class LogTabSlowBusTest : public LogTabBusTest
{
};

// The panel's process serves nothing from its first line until the engine's run has ended. The run
// ends all the same, and each line written afterwards shows the name and counters of its own event,
// not what the monitor holds by then (no current folder or item): in the order of the events, each
// item's start and completion name the same item, and each folder's the same folder.
TEST_F(LogTabSlowBusTest, EachLineShowsItsOwnEventsDataWhenTheTabIsSlow)
{
    s_engine->root().SetLogging(QStringLiteral("Verbose"));
    m_tab->load();
    ASSERT_TRUE(m_tab->isMonitorBound());
    QProcess client;
    client.start(QStringLiteral(QV_PANEL_EVENTS_CLIENT), { QStringLiteral("--advise-when-asked") });
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(blockUntilLine(client, "ready", waitMsecs));
    client.write("advise\n");
    ASSERT_TRUE(blockUntilLine(client, "advised", waitMsecs));

    bool blocked = false;
    bool ended = false;
    QTextDocument* box = control<QPlainTextEdit>("txtLoEntries")->document();
    QObject::connect(box, &QTextDocument::contentsChange, box, [&](int, int, int added) {
        if (added > 0 && !std::exchange(blocked, true))
            ended = blockUntilLine(client, "ended", 2 * waitMsecs);
    });
    for (const QString& name : s_engine->agentNames())
        s_engine->agent(name).SetLastFile(AutomationDate {});
    s_engine->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocked; }, waitMsecs));
    EXPECT_TRUE(ended) << "the run waited for the slow tab";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !boxLines().isEmpty() && boxLines().first().contains(QStringLiteral(" Processing Complete ")); },
        waitMsecs));

    // The lines in the order of their events, each as its kind and the name it shows.
    QStringList lines = boxLines();
    std::reverse(lines.begin(), lines.end());
    const QRegularExpression named(QStringLiteral(R"(^\S+ \S+ +(Item Started|Item Complete|Folder Started|Folder Complete) \((.*)\) )"));
    QString item;
    QString folder;
    int started = 0;
    int completed = 0;
    for (const QString& line : std::as_const(lines)) {
        const QRegularExpressionMatch match = named.match(line);
        if (!match.hasMatch())
            continue;
        const QString kind = match.captured(1);
        const QString name = match.captured(2);
        if (kind == QLatin1String("Item Started")) {
            EXPECT_TRUE(item.isNull()) << line.toStdString();
            item = name;
            ++started;
        } else if (kind == QLatin1String("Item Complete")) {
            EXPECT_EQ(name, item) << line.toStdString();
            item = QString();
            ++completed;
        } else if (kind == QLatin1String("Folder Started")) {
            EXPECT_TRUE(folder.isNull()) << line.toStdString();
            folder = name;
        } else {
            EXPECT_EQ(name, folder) << line.toStdString();
            EXPECT_FALSE(name.isEmpty());
            folder = QString();
        }
    }
    EXPECT_GT(completed, 0);
    EXPECT_EQ(started, completed);
    client.kill();
    client.waitForFinished();
    ASSERT_TRUE(stopEngine());
}

// The Log tab of a panel that fell behind the engine: the engine keeps at most 10 unanswered events
// for it, and this process serves nothing while the engine files, so the engine drops it.
class LogTabDroppedBusTest : public LogTabBusTest
{
protected:
    static void SetUpTestSuite()
    {
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QStringLiteral("10") } });
        LogTabBusTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        LogTabBusTest::TearDownTestSuite();
        setServerEnvironment({ { QStringLiteral("QV_EVENT_BACKLOG_EVENTS"), QString() } });
    }
};

// Once it runs again, the tab tells where the engine's processing stands: the run it missed the
// end of is complete, with the counters the run's own last line would have shown. The tab is new,
// so before it advises again its box holds at most the one event it was sent before the drop.
TEST_F(LogTabDroppedBusTest, ATabDroppedDuringARunShowsTheRunCompleteOnceItRunsAgain)
{
    s_engine->root().SetLogging(QStringLiteral("Verbose"));
    m_tab->load();
    ASSERT_TRUE(m_tab->isMonitorBound());
    // Another client says when the run has ended.
    QProcess client;
    client.start(QStringLiteral(QV_PANEL_EVENTS_CLIENT), { QStringLiteral("--advise-when-asked") });
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(blockUntilLine(client, "ready", waitMsecs));
    client.write("advise\n");
    ASSERT_TRUE(blockUntilLine(client, "advised", waitMsecs));

    // Every agent due, whatever an earlier suite's runs left in the configuration.
    for (const QString& name : s_engine->agentNames())
        s_engine->agent(name).SetLastFile(AutomationDate {});
    s_engine->start();
    ASSERT_TRUE(blockUntilLine(client, "ended", 2 * waitMsecs)) << "the run did not end";
    const QString standing = QStringLiteral(" Processing Complete ")
        + ProgressLog::counterText(s_engine->root().Monitor().ProgressCounters());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !boxLines().isEmpty() && boxLines().first().endsWith(standing); }, waitMsecs))
        << boxLines().value(0).toStdString();

    client.kill();
    client.waitForFinished();
    ASSERT_TRUE(stopEngine());
}

} // namespace
