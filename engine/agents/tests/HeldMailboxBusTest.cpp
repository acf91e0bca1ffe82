// The engine beside another program that holds the mailbox for seconds, around its runs: a count
// asked between runs, and a stop, a clear of the configuration or a shutdown asked while a filing
// waits for the lock. Every answer comes within the bound and is true or a failure, the run (or
// the engine) ends within the bound of the request, and the next run is whole. The servers run on
// a private bus with a shortened bound (QV_CALL_BOUND_MS), and the stores are slowed (see
// CMakeLists.txt); the other programs are processes of their own.
#include "engine/agents/tests/RunCallsFixture.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/StowletSettings.h"
#include "tests/support/OtherBusClient.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <csignal>
#include <utility>

using namespace qv;
using namespace qv::test;

namespace {

// How another program holds the mailbox while it lasts: a write spilled into the file (the
// exclusive lock, which no one reads past), an uncommitted write (the reserved lock: others read,
// no one else writes), or a read that a mail client's commit waits behind, shutting every new
// reader out.
enum class Hold { Exclusive, Write, ReadWithWriterWaiting };

class HeldMailboxBusTest : public RunCallsFixture
{
protected:
    // The longest a call is allowed to wait for its answer, and a run to go on after a stop, clear
    // or shutdown asked during a wait. The engine answers and ends within a second; a loaded
    // two-core machine stretches that, but not to the seconds that the other program's lock lasts.
    static constexpr qint64 answeredWithinMs = 2500;
    static constexpr qint64 endedWithinMs = 2500;

    // A mail client that writes the mailbox every 100 ms and waits for a lock as long as a read
    // lasts: its commit waits for the read to end, shutting new readers out all along.
    static std::unique_ptr<OtherProgram> mailClient() { return OtherProgram::writing(mailboxFile(), 30000, 100); }

    // The value a call to the engine answered.
    static QVariant answerOf(const QDBusPendingCall& call)
    {
        const QVariant value = call.reply().arguments().value(0);
        return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    }

    // The error log's lines that say something failed (not the servers' starts and ends, nor the
    // state machine's trace).
    QStringList failureLines(qsizetype from) const
    {
        QStringList lines;
        for (const QString& line : logText().mid(from).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString type = line.section(QStringLiteral(" : "), 1, 1);
            if ((type == QLatin1String("System") || type == QLatin1String("Application"))
                && !line.contains(QStringLiteral(" : StateMonitor : ")))
                lines.append(line);
        }
        return lines;
    }

    // For the milliseconds, the engine answers a call within the bound every time it is asked.
    static void expectAnsweredFor(int milliseconds)
    {
        QElapsedTimer asking;
        asking.start();
        qint64 longest = 0;
        while (!asking.hasExpired(milliseconds)) {
            const qint64 asked = nowMs();
            const bool answered = pingAnswered();
            longest = std::max(longest, answered ? nowMs() - asked : answeredWithinMs);
            QTest::qWait(100);
        }
        EXPECT_LT(longest, answeredWithinMs) << "the engine did not answer for that long after the run";
    }

    class MailboxHold
    {
    public:
        MailboxHold(Hold hold, int heldMs)
        {
            if (hold == Hold::ReadWithWriterWaiting) {
                m_writer = mailClient();
                m_reader = OtherProgram::reading(mailboxFile(), heldMs);
                EXPECT_TRUE(QTest::qWaitFor([&] { return m_reader->readSince().has_value(); }, waitMsecs));
            } else {
                m_held = std::make_unique<OtherStoreProgram>(
                    hold == Hold::Exclusive ? QStringLiteral("exclusive") : QStringLiteral("write"), mailboxFile());
                EXPECT_TRUE(m_held->isReady());
                m_heldMs = heldMs;
            }
            m_since.start();
        }
        // Whether the hold is over; a held write ends (killed, its write never committed) after
        // its time.
        bool over()
        {
            if (m_reader)
                return m_reader->readEnded();
            if (m_held && m_since.hasExpired(m_heldMs))
                m_held.reset();
            return !m_held;
        }
        // Ends it now, or as soon as the read ends.
        void end()
        {
            m_held.reset();
            if (m_reader) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return m_reader->readEnded(); }, waitMsecs));
            }
            m_reader.reset();
            if (m_writer)
                m_writer->stop();
        }

    private:
        std::unique_ptr<OtherProgram> m_writer;
        std::unique_ptr<OtherProgram> m_reader;
        std::unique_ptr<OtherStoreProgram> m_held;
        QElapsedTimer m_since;
        int m_heldMs = 0;
    };
};

// Between runs another program holds the mailbox for 8 s, exclusively or by a read that a mail
// client's commit waits behind, while two clients ask the archive's count one call after the other:
// each answer comes within the bound and is the count, or a failure its caller sees, never another
// number. Once the hold is over the count is whole, and so is the next run.
TEST_F(HeldMailboxBusTest, ACountAskedBetweenRunsWhileAnotherProgramHoldsTheMailboxIsTrueOrFails)
{
    constexpr int bulkItems = 300;
    constexpr int heldMs = 8000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine(
        [&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(firstRun());
    ASSERT_EQ(archived(), bulkItems);
    OtherBusClient clients[2];
    const auto askCount = [](OtherBusClient& client) {
        return client.callBelowEngine(
            QStringLiteral("History"), QStringLiteral("History"), QStringLiteral("ItemsCount"));
    };
    const QDBusPendingCall before = askCount(clients[0]);
    ASSERT_TRUE(OtherBusClient::answered(before, waitMsecs));
    const qint64 total = answerOf(before).toLongLong();
    ASSERT_GE(total, bulkItems);

    for (const Hold hold : { Hold::Exclusive, Hold::ReadWithWriterWaiting }) {
        SCOPED_TRACE(hold == Hold::Exclusive ? "exclusive hold" : "read with a writer waiting");
        MailboxHold held(hold, heldMs);
        std::optional<QDBusPendingCall> pending[2];
        qint64 askedAt[2] = {};
        qint64 longest = 0;
        int answers = 0;
        int failures = 0;
        QList<qint64> wrong;
        const auto take = [&](int i) {
            longest = std::max(longest, nowMs() - askedAt[i]);
            ++answers;
            if (pending[i]->isError())
                ++failures;
            else if (answerOf(*pending[i]).toLongLong() != total)
                wrong.append(answerOf(*pending[i]).toLongLong());
            pending[i].reset();
        };
        while (!held.over()) {
            for (int i = 0; i < 2; ++i) {
                if (pending[i] && pending[i]->isFinished())
                    take(i);
                if (!pending[i]) {
                    askedAt[i] = nowMs();
                    pending[i] = askCount(clients[i]);
                } else {
                    longest = std::max(longest, nowMs() - askedAt[i]);
                }
            }
            QTest::qWait(20);
        }
        for (int i = 0; i < 2; ++i) {
            if (pending[i] && QTest::qWaitFor([&] { return pending[i]->isFinished(); }, waitMsecs))
                take(i);
        }
        held.end();
        EXPECT_LT(longest, answeredWithinMs) << "a count waited that long for its answer";
        EXPECT_TRUE(wrong.isEmpty()) << "wrong counts answered, the first " << wrong.value(0) << " of " << total;
        EXPECT_GT(answers, 10);
        RecordProperty(std::string("failed counts ") + std::to_string(int(hold)), std::to_string(failures));
        const QDBusPendingCall after = askCount(clients[0]);
        ASSERT_TRUE(OtherBusClient::answered(after, waitMsecs));
        EXPECT_EQ(answerOf(after).toLongLong(), total);
    }
    const std::optional<Counters> next = fileOnce();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value(QStringLiteral("Errors")), 0) << describe(*next);
    EXPECT_EQ(archived(), bulkItems);
}

// A filing that falls due while another program holds the mailbox exclusively gives up at each tick
// of the hold, filing nothing: the error log gains the hold's one busy line and none about what
// followed from it (no session, a failed run). Once the hold is over the same filing runs at the
// next tick, whole.
TEST_F(HeldMailboxBusTest, AFilingDueWhileTheMailboxIsHeldLogsTheHoldOnceAndRunsOnceItEnds)
{
    constexpr int bulkItems = 100;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine(
        [&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(firstRun());
    const qsizetype runs = m_filingRuns.size();
    const qsizetype logBefore = logText().size();
    {
        MailboxHold held(Hold::Exclusive, 10 * waitMsecs);
        const int ticks = m_ticksEnded;
        m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= ticks + 2; }, 5 * waitMsecs))
            << "two ticks met the hold";
        held.end();
    }
    EXPECT_EQ(m_filingRuns.size(), runs) << "a filing ran during the hold";
    const QStringList lines = failureLines(logBefore);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Store file %1 is busy").arg(mailboxFile())))
        << lines.first().toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_filingRuns.size() > runs; }, waitMsecs));
    EXPECT_EQ(m_filingRuns.last().value(QStringLiteral("Errors")), 0) << describe(m_filingRuns.last());
    EXPECT_EQ(archived(), bulkItems);
    EXPECT_EQ(failureLines(logBefore).size(), 1);
}

// What meets an archive store file that another program holds: a filing of mail changed since the
// store was written, which belongs in it, or a purge of the mail it holds.
enum class HeldStoreRun { Filing, Purge };

class HeldArchiveStoreBusTest : public HeldMailboxBusTest, public ::testing::WithParamInterface<HeldStoreRun>
{
protected:
    // Mail of the same months as the Bulk folder's, changed now: it belongs in the store file that
    // the first run wrote.
    static void addLaterMail(int count)
    {
        const ProfileSession profile;
        const auto folder = profile.mailbox()->folders()->item(QStringLiteral("Bulk"));
        outlook::Store& store = *folder->store();
        outlook::Store::Transaction transaction(store);
        const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch() + 1500;
        store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                                  " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                                  " categories, creation_time, last_modification_time, received_time, is_recurring,"
                                  " complete, props)"
                                  " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', 'Later ' || i,"
                                  " 'later body ' || i, '', ? + i * 3000, ?, ? + i * 3000, 0, 0, '{}'"
                                  " FROM n"),
            { count, folder->folderId(), base, QDateTime::currentSecsSinceEpoch(), base });
        transaction.commit();
    }

    // What is left in the two bulk folders.
    static qsizetype bulkLeft()
    {
        const ProfileSession profile;
        qsizetype left = 0;
        for (const QString& name : { QStringLiteral("Bulk"), QStringLiteral("Bulk 2") })
            left += profile.mailbox()->folders()->item(name)->items()->count();
        return left;
    }

    // Lets the agent purge at the engine's next tick, and waits for that tick to end.
    bool purgeOnce(bool& purged)
    {
        purged = false;
        m_agent.let(QStringLiteral("LastPurge"), QVariant::fromValue(AutomationDate {}));
        return QTest::qWaitFor([&] { return purged; }, 3 * waitMsecs)
            && QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs);
    }
};

// A run that meets an archive store file another program holds leaves what it could not do for a
// later run: the filing counts the items it could not file as errors, the purge keeps the mail whose
// archived copies it could not look at. The error log gains the hold's one busy line, naming the
// file, and nothing of what followed from it (no folder it could not get, no find that came back
// empty, no watermark it could not reset), however many of the agent's folders meet it. Once the
// hold ends the next run does the work, each item once. (A purge logged the hold once per folder.)
TEST_P(HeldArchiveStoreBusTest, TheRunLogsTheHoldOnceAndNothingThatFollowedFromIt)
{
    const HeldStoreRun run = GetParam();
    constexpr int bulkItems = 100;
    constexpr int laterItems = 20;
    // Two folders of mail of the same months, filed into the same store.
    const QString bulk = addBulkMailFolder(bulkItems);
    const QString bulk2 = addBulkMailFolder(bulkItems, QStringLiteral("Bulk 2"));
    bool purged = false;
    followPurges(purged);
    // The first tick files the mails; its purge finds none old enough.
    startEngine([&](const ObjectHandle& agent) {
        fileAndPurgeWithoutAsking(agent, bulk, 10000);
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk2 }).toBool());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged; }, waitMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
    ASSERT_EQ(archived(), 2 * bulkItems);
    if (run == HeldStoreRun::Filing)
        addLaterMail(laterItems);
    else
        m_agent.let(QStringLiteral("RemovePeriod"), QVariant::fromValue(qint16(30)));

    const QString held = largestArchiveStore();
    const qsizetype logBefore = logText().size();
    {
        OtherStoreProgram holder(QStringLiteral("exclusive"), held);
        ASSERT_TRUE(holder.isReady());
        if (run == HeldStoreRun::Filing) {
            // A store the engine has open is waited for up to the run's bound on a wait, serving
            // calls meanwhile, before the run gives the file up.
            const qsizetype runs = m_filingRuns.size();
            m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_filingRuns.size() > runs; }, 3 * waitMsecs));
            const Counters filed = m_filingRuns.last();
            EXPECT_GT(filed.value(QStringLiteral("Errors")), 0) << describe(filed);
        } else {
            ASSERT_TRUE(purgeOnce(purged));
            EXPECT_EQ(bulkLeft(), 2 * bulkItems) << "mail purged whose archived copies could not be looked at";
        }
    }
    const QStringList lines = failureLines(logBefore);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Store file %1 is busy").arg(held))) << lines.first().toStdString();

    if (run == HeldStoreRun::Filing) {
        const std::optional<Counters> after = fileOnce();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value(QStringLiteral("Errors")), 0) << describe(*after);
        EXPECT_EQ(archived(), 2 * bulkItems + laterItems);
    } else {
        ASSERT_TRUE(purgeOnce(purged));
        EXPECT_EQ(bulkLeft(), 0);
        EXPECT_EQ(archived(), 2 * bulkItems);
    }
    EXPECT_EQ(failureLines(logBefore).size(), 1) << failureLines(logBefore).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, HeldArchiveStoreBusTest, ::testing::Values(HeldStoreRun::Filing, HeldStoreRun::Purge),
    [](const ::testing::TestParamInfo<HeldStoreRun>& info) {
        return std::string(info.param == HeldStoreRun::Filing ? "Filing" : "Purge");
    });

// A stop, a clear of the configuration or a shutdown asked while a filing waits for another
// program: its lock on the mailbox (a read that a mail client's commit waits behind, or a held
// write), its exclusive hold of the archive store file the run writes, or a configuration server
// that stopped answering (SIGSTOP). The run, or the engine, ends within the bound, not when the
// other program lets go; nothing the stopped run left undone is logged as a failure; what it
// committed stays, and the next run files the rest, every item archived once.
enum class Request { Stop, Clear, Shutdown };
enum class Place { Mailbox, ArchiveStore, ConfigServer };
struct StopCase
{
    Request request;
    Place place;
    Hold hold;
    const char* name;
};

class StopDuringALockBusTest : public HeldMailboxBusTest, public ::testing::WithParamInterface<StopCase>
{
protected:
    void TearDown() override
    {
        if (m_configStopped)
            ::kill(pid_t(m_configStopped), SIGCONT);
        HeldMailboxBusTest::TearDown();
        if (GetParam().place == Place::ConfigServer) {
            test::setServerEnvironment(
                { { QStringLiteral("QV_CALL_BOUND_MS"), qEnvironmentVariable("QV_CALL_BOUND_MS") } });
        }
    }

    // What another program does to the run for the test's time, ended by end().
    class OtherProgramsHold
    {
    public:
        OtherProgramsHold(const StopCase& c, int heldMs, uint& configStopped)
            : m_configStopped(configStopped)
        {
            switch (c.place) {
            case Place::Mailbox:
                m_mailbox.emplace(c.hold, heldMs);
                break;
            case Place::ArchiveStore:
                m_store = std::make_unique<OtherStoreProgram>(QStringLiteral("exclusive"), largestArchiveStore());
                EXPECT_TRUE(m_store->isReady());
                break;
            case Place::ConfigServer:
                m_configStopped = QDBusConnection::sessionBus().interface()->servicePid(
                    QStringLiteral("org.qv.QVConfig"));
                EXPECT_NE(m_configStopped, 0u);
                EXPECT_EQ(::kill(pid_t(m_configStopped), SIGSTOP), 0);
                break;
            }
        }
        ~OtherProgramsHold() { end(); }
        bool over()
        {
            if (m_mailbox)
                return m_mailbox->over();
            return !m_store && !m_configStopped;
        }
        void end()
        {
            if (m_mailbox)
                m_mailbox->end();
            m_mailbox.reset();
            m_store.reset();
            if (m_configStopped)
                ::kill(pid_t(std::exchange(m_configStopped, 0u)), SIGCONT);
        }

    private:
        std::optional<MailboxHold> m_mailbox;
        std::unique_ptr<OtherStoreProgram> m_store;
        uint& m_configStopped;
    };

    // The configuration server's pid while the test keeps it stopped.
    uint m_configStopped = 0;
};

TEST_P(StopDuringALockBusTest, TheRunEndsAtOnceAndTheNextRunIsWhole)
{
    const StopCase c = GetParam();
    constexpr int heldMs = 14000;
    // The engine waits for the configuration server as long as a call waits in use, far past the
    // bound the test allows the stop.
    if (c.place == Place::ConfigServer)
        test::setServerEnvironment({ { QStringLiteral("QV_CALL_BOUND_MS"), QStringLiteral("15000") } });
    // Mail beside a read: the walk's reads wait. Contacts beside a write: the identity stamped on
    // each in the mailbox waits.
    const bool contacts = c.place == Place::Mailbox && c.hold == Hold::Write;
    const int bulkItems = contacts ? 1500 : 3000;
    const QString bulk = contacts ? addContactsFolder(bulkItems) : addBulkMailFolder(bulkItems);
    startEngine(
        [&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty() || archived() >= 50; }, 10 * waitMsecs));
    ASSERT_TRUE(m_filingRuns.isEmpty()) << "the filing ended before the lock could begin";
    const qsizetype logBefore = logText().size();
    OtherProgramsHold held(c, heldMs, m_configStopped);
    // Well into the wait.
    QTest::qWait(2500);
    ASSERT_TRUE(m_filingRuns.isEmpty()) << "the filing ended during the lock";

    OtherBusClient client;
    m_stopped = false;
    const qint64 asked = nowMs();
    QDBusPendingCall request = c.request == Request::Stop ? client.letEngine(QStringLiteral("Run"), false)
        : c.request == Request::Clear                     ? client.letEngine(QStringLiteral("Configured"), false)
                                                          : client.callEngine(QStringLiteral("Shutdown"));
    QDBusConnection bus = AutomationBus::instance().connection();
    // A shut-down engine ends once its clients let go, as the control panel does as it exits.
    if (c.request == Request::Shutdown)
        letGoOfEngine();
    const auto ended = [&] {
        if (c.request == Request::Shutdown)
            return !bus.interface()->isServiceRegistered(QStringLiteral("org.qv.QVStowlet")).value();
        // The clients are told that the engine stopped.
        return m_ticksEnded >= m_ticksStarted && m_stopped;
    };
    ASSERT_TRUE(QTest::qWaitFor(ended, 10 * waitMsecs));
    const qint64 endedAfter = nowMs() - asked;
    // The tick under way ended with the engine's process, unheard once the test let go.
    if (c.request == Request::Shutdown)
        m_ticksEnded = m_ticksStarted;
    EXPECT_LT(endedAfter, endedWithinMs) << "the run went on that long after the request";
    RecordProperty("ended after ms", std::to_string(endedAfter));
    EXPECT_FALSE(held.over()) << "the lock ended before the run";
    // What the engine does after the run meets the other program still, and answers meanwhile: an
    // archive store is held for longer than a wait for it lasts, so that the work after the run
    // meets the whole hold.
    const int afterMs = c.place == Place::ArchiveStore ? 11000 : 3000;
    if (c.request != Request::Shutdown)
        expectAnsweredFor(afterMs);
    else
        QTest::qWait(afterMs);
    held.end();
    EXPECT_TRUE(OtherBusClient::answered(request, waitMsecs) || c.request == Request::Shutdown);
    // The stop asked of a configuration server that did not answer is stored once it does.
    if (c.place == Place::ConfigServer) {
        const ConfigSection engineSettings(
            ErrorTrap(QStringLiteral("Test"), QStringLiteral("Test")), StowletSettings::section);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !engineSettings.read(StowletSettings::run); }, 2 * waitMsecs));
    }

    // The next run goes on from what was committed: the engine started again after a shutdown,
    // configured again after a clear (as the control panel's setup does, the same agent over the
    // same folder), or run again after a stop.
    const qsizetype runsBefore = m_filingRuns.size();
    if (c.request == Request::Clear) {
        letGoOfEngine();
        startEngine([&](const ObjectHandle& agent) {
            ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
        });
    } else {
        if (c.request == Request::Shutdown) {
            ASSERT_NO_FATAL_FAILURE(attach());
            m_engine.Begin();
            m_agent = m_engine.History().handle().call(QStringLiteral("Agent"), { 1 }).value<ObjectHandle>();
            ASSERT_FALSE(m_agent.isNull());
        }
        // The stop is stored once the run has ended; the engine is started again after it.
        if (c.request == Request::Stop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_engine.Run(); }, waitMsecs));
            QTest::qWait(1000);
        }
        m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
        m_engine.SetRun(true);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_filingRuns.size() > runsBefore; }, 5 * waitMsecs));
    EXPECT_EQ(m_filingRuns.last().value(QStringLiteral("Errors")), 0) << describe(m_filingRuns.last());
    // After a clear too: the new configuration's store is made over the file that holds the
    // earlier one's copies, and the first item it takes is not archived beside its copy there.
    EXPECT_EQ(archived(), bulkItems) << describe(m_filingRuns.last());
    const ProfileSession profile;
    EXPECT_EQ(profile.mailbox()
                  ->folders()
                  ->item(contacts ? QStringLiteral("People") : QStringLiteral("Bulk"))
                  ->items()
                  ->count(),
        bulkItems);
    const QStringList failures = failureLines(logBefore);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, StopDuringALockBusTest,
    ::testing::Values(StopCase { Request::Stop, Place::Mailbox, Hold::ReadWithWriterWaiting, "StopDuringARead" },
        StopCase { Request::Clear, Place::Mailbox, Hold::ReadWithWriterWaiting, "ClearDuringARead" },
        StopCase { Request::Shutdown, Place::Mailbox, Hold::ReadWithWriterWaiting, "ShutdownDuringARead" },
        StopCase { Request::Stop, Place::Mailbox, Hold::Write, "StopDuringAWrite" },
        StopCase { Request::Clear, Place::Mailbox, Hold::Write, "ClearDuringAWrite" },
        StopCase { Request::Shutdown, Place::Mailbox, Hold::Write, "ShutdownDuringAWrite" },
        StopCase { Request::Stop, Place::ArchiveStore, Hold::Exclusive, "StopDuringAnArchiveStoreHold" },
        StopCase { Request::Clear, Place::ArchiveStore, Hold::Exclusive, "ClearDuringAnArchiveStoreHold" },
        StopCase { Request::Shutdown, Place::ArchiveStore, Hold::Exclusive, "ShutdownDuringAnArchiveStoreHold" },
        StopCase { Request::Stop, Place::ConfigServer, Hold::Exclusive, "StopWhileTheConfigServerIsStopped" }),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A stop or a shutdown asked while a purge waits for another program's exclusive hold of the
// mailbox: the purge, or the engine, ends within the bound, nothing it left undone is logged as a
// failure, and the next purge deletes every mail, each archived.
class StopDuringAPurgeBusTest : public HeldMailboxBusTest, public ::testing::WithParamInterface<Request>
{
};

TEST_P(StopDuringAPurgeBusTest, ThePurgeEndsAtOnceAndTheNextPurgeIsWhole)
{
    const Request request = GetParam();
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool purged = false;
    m_onProcessing = [&](osProcessingEvents event) {
        purged = purged || event == osProcessingEvents::osPurgingComplete
            || event == osProcessingEvents::osProcessingStopped;
    };
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return purged || phase() == QLatin1String("selection") || phase() == QLatin1String("deletion"); },
        10 * waitMsecs));
    ASSERT_FALSE(purged) << "the purge ended before the hold could begin";
    const qsizetype logBefore = logText().size();
    MailboxHold held(Hold::Exclusive, 30000);
    QTest::qWait(2500);
    ASSERT_FALSE(purged) << "the purge ended during the hold";

    OtherBusClient client;
    m_stopped = false;
    const qint64 asked = nowMs();
    const QDBusPendingCall call = request == Request::Stop ? client.letEngine(QStringLiteral("Run"), false)
                                                           : client.callEngine(QStringLiteral("Shutdown"));
    QDBusConnection bus = AutomationBus::instance().connection();
    if (request == Request::Shutdown)
        letGoOfEngine();
    const auto ended = [&] {
        if (request == Request::Shutdown)
            return !bus.interface()->isServiceRegistered(QStringLiteral("org.qv.QVStowlet")).value();
        return m_ticksEnded >= m_ticksStarted && m_stopped;
    };
    ASSERT_TRUE(QTest::qWaitFor(ended, 10 * waitMsecs));
    const qint64 endedAfter = nowMs() - asked;
    if (request == Request::Shutdown)
        m_ticksEnded = m_ticksStarted;
    EXPECT_LT(endedAfter, endedWithinMs) << "the purge went on that long after the request";
    RecordProperty("ended after ms", std::to_string(endedAfter));
    if (request != Request::Shutdown)
        expectAnsweredFor(3000);
    else
        QTest::qWait(3000);
    EXPECT_FALSE(held.over()) << "the hold ended before the purge";
    held.end();
    EXPECT_TRUE(OtherBusClient::answered(call, waitMsecs) || request == Request::Shutdown);

    if (request == Request::Shutdown) {
        ASSERT_NO_FATAL_FAILURE(attach());
        m_engine.Begin();
        m_agent = m_engine.History().handle().call(QStringLiteral("Agent"), { 1 }).value<ObjectHandle>();
        ASSERT_FALSE(m_agent.isNull());
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_engine.Run(); }, waitMsecs));
        QTest::qWait(1000);
    }
    purged = false;
    bool completed = false;
    m_onProcessing = [&](osProcessingEvents event) { completed = completed || event == osProcessingEvents::osPurgingComplete; };
    m_agent.let(QStringLiteral("LastPurge"), QVariant::fromValue(AutomationDate {}));
    m_engine.SetRun(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 10 * waitMsecs)) << logText().toStdString();
    expectFiledAndPurged(bulkItems);
    const QStringList failures = failureLines(logBefore);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, StopDuringAPurgeBusTest, ::testing::Values(Request::Stop, Request::Shutdown),
    [](const ::testing::TestParamInfo<Request>& info) {
        return std::string(info.param == Request::Stop ? "Stop" : "Shutdown");
    });

} // namespace
