// The engine's runs beside other programs whose locks on the mailbox last seconds: a program that
// holds a read of it (R) while a person's mail client writes it every 100 ms and waits for locks
// as long as it takes (W), so that W's commit waits for R and shuts every new reader out; and a
// reader that keeps coming back while a client calls the engine every 100-500 ms. The engine
// answers every call within a second throughout, its filing archives every mail without giving a
// folder up and without walking again what it filed, and its purge finishes once the read ends,
// deleting nothing without its copy. The servers run on a private bus with a shortened bound
// (QV_CALL_BOUND_MS), and the stores are slowed (see CMakeLists.txt).
#include "engine/agents/tests/RunCallsFixture.h"

#include <QRandomGenerator>

using namespace qv;
using namespace qv::test;

namespace {

class LongLocksBusTest : public RunCallsFixture
{
protected:
    // The longest a call is allowed to wait for its answer. The engine answers within a second; a
    // loaded two-core machine stretches that, but not to the seconds that a wait for the other
    // program's lock lasted.
    static constexpr qint64 answeredWithinMs = 2500;

    // Calls the engine every 50 ms (and `between` after each call) until `done` says so or the
    // minutes run out: the longest a call waited for its answer, the bound for one that got none.
    static qint64 longestAnswer(const std::function<bool()>& done, const std::function<void()>& between = {})
    {
        qint64 longest = 0;
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10 * waitMsecs) {
            const qint64 asked = nowMs();
            longest = std::max(longest, pingAnswered() ? nowMs() - asked : qint64(CallBound::callMs()));
            if (between)
                between();
            QTest::qWait(50);
        }
        return longest;
    }

    // What a filing run looked at among the items newer than its watermark, whatever came of each.
    static qint32 walked(const Counters& run)
    {
        qint32 total = 0;
        for (const char* counter : { "NewItems", "Duplicates", "FileCopiesMoreRecent", "Updates", "Errors" })
            total += run.value(QString::fromLatin1(counter));
        return total;
    }

    // A mail client that writes the mailbox every 100 ms and waits for a lock as long as the read
    // lasts: its commit waits for the read to end, shutting new readers out all along.
    static std::unique_ptr<OtherProgram> mailClient() { return OtherProgram::writing(mailboxFile(), 30000, 100); }
};

// R holds a read of the mailbox for 14 s in the middle of a filing while W writes it: the filing's
// reads of the mailbox wait for W's commit, which waits for R, longer than a store waits for a
// lock as a rule. The engine answers meanwhile, the filing goes on once the read ends and
// archives every mail in its run, and the next run walks none of them again.
TEST_F(LongLocksBusTest, AFilingWaitsOutALongReadServingCallsAndFilesEveryMail)
{
    constexpr int bulkItems = 3000;
    constexpr int readMs = 14000;
    const QString bulk = addBulkMailFolder(bulkItems);
    startEngine(
        [&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty() || archived() >= 100; }, 10 * waitMsecs));
    ASSERT_TRUE(m_filingRuns.isEmpty()) << "the filing ended before the read could begin";
    const auto writer = mailClient();
    const auto reader = OtherProgram::reading(mailboxFile(), readMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->readSince().has_value(); }, waitMsecs));
    const qint64 longest = longestAnswer([&] { return !m_filingRuns.isEmpty(); });
    EXPECT_LT(longest, answeredWithinMs) << "a call waited that long for its answer";
    ASSERT_TRUE(reader->readEnded());
    writer->stop();

    ASSERT_FALSE(m_filingRuns.isEmpty());
    const Counters first = m_filingRuns.first();
    EXPECT_EQ(first.value(QStringLiteral("NewItems")), bulkItems) << describe(first);
    EXPECT_EQ(first.value(QStringLiteral("Errors")), 0) << describe(first);
    EXPECT_FALSE(logText().contains(QStringLiteral("Failure filing folder"))) << logText().toStdString();
    EXPECT_EQ(archived(), bulkItems);
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(walked(*second), 0) << describe(*second);
}

// R holds a read of the mailbox for 14 s, longer than a store waits for a lock as a rule, while
// the purge selects and deletes and W writes: the engine answers meanwhile, and the purge
// finishes once the read ends, every mail purged and none without its copy.
TEST_F(LongLocksBusTest, APurgeWaitsOutALongReadServingCallsAndFinishes)
{
    constexpr int bulkItems = 3000;
    constexpr int readMs = 14000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool purged = false;
    bool completed = false;
    m_onProcessing = [&](osProcessingEvents event) {
        completed = completed || event == osProcessingEvents::osPurgingComplete;
        purged = purged || completed || event == osProcessingEvents::osProcessingStopped;
    };
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return purged || phase() == QLatin1String("selection") || phase() == QLatin1String("deletion"); },
        10 * waitMsecs));
    ASSERT_FALSE(purged) << "the purge ended before the read could begin";
    const auto writer = mailClient();
    const auto reader = OtherProgram::reading(mailboxFile(), readMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->readSince().has_value(); }, waitMsecs));
    const qint64 longest = longestAnswer([&] { return purged; });
    EXPECT_LT(longest, answeredWithinMs) << "a call waited that long for its answer";
    writer->stop();

    ASSERT_TRUE(purged);
    EXPECT_TRUE(completed) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("The purge did not complete"))) << logText().toStdString();
    expectFiledAndPurged(bulkItems);
}

// A reader of the mailbox keeps coming back (2 s held of every 3 s) during a filing of contacts,
// whose identities are stamped on the mailbox in the run's batch, while a client asks the engine
// every 100-500 ms for what reads the archive and the mailbox: what a commit rolls back as it
// gives way to the reader is filed again in the same run, so the run archives every contact and
// leaves none to the next.
TEST_F(LongLocksBusTest, AFilingBesideAReaderThatKeepsComingBackFilesEveryItemOnce)
{
    constexpr int contacts = 1500;
    constexpr int heldMs = 2000;
    constexpr int everyMs = 3000;
    const QString people = addContactsFolder(contacts);
    startEngine(
        [&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { people }).toBool()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty() || archived() >= 50; }, 10 * waitMsecs));
    ASSERT_TRUE(m_filingRuns.isEmpty()) << "the filing ended before the reader could come";

    std::unique_ptr<OtherProgram> reader;
    QElapsedTimer sinceRead;
    QElapsedTimer sinceCall;
    qint64 nextCallMs = 0;
    bool callsArchive = true;
    qint64 longestCall = 0;
    int readsHeld = 0;
    const qint64 longest = longestAnswer([&] { return !m_filingRuns.isEmpty(); },
        [&] {
            if (!sinceRead.isValid() || sinceRead.hasExpired(everyMs)) {
                reader = OtherProgram::reading(mailboxFile(), heldMs);
                sinceRead.start();
                ++readsHeld;
            }
            if (sinceCall.isValid() && !sinceCall.hasExpired(nextCallMs))
                return;
            // The client's call is answered, or fails, within the bound: a failure is an answer too.
            const qint64 asked = nowMs();
            try {
                if (callsArchive)
                    archived();
                else
                    m_agent.get(QStringLiteral("UnfiledItems"));
            } catch (const std::exception&) {
            }
            longestCall = std::max(longestCall, nowMs() - asked);
            callsArchive = !callsArchive;
            sinceCall.start();
            nextCallMs = QRandomGenerator::global()->bounded(100, 500);
        });
    reader.reset();
    EXPECT_LT(longest, answeredWithinMs) << "a call waited that long for its answer";
    EXPECT_LT(longestCall, answeredWithinMs) << "the client's call waited that long for its answer";
    EXPECT_GT(readsHeld, 2);

    ASSERT_FALSE(m_filingRuns.isEmpty());
    const Counters first = m_filingRuns.first();
    EXPECT_EQ(first.value(QStringLiteral("Errors")), 0) << describe(first);
    EXPECT_EQ(first.value(QStringLiteral("NewItems")), contacts) << describe(first);
    // The run filed every contact: the next finds each archived, and the one after walks few of them
    // again (those whose stamps were saved as the run before went on).
    EXPECT_EQ(archived(), contacts);
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(archived(), contacts);
    const std::optional<Counters> third = fileOnce();
    ASSERT_TRUE(third);
    EXPECT_LT(walked(*third), contacts / 4) << describe(*third);
}

} // namespace
