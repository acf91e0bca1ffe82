// The engine answers a call within the bound in every phase of a long run: the filing and the
// import of a large folder (its read included), and a purge's walk over the item types, its selection (its first
// look-up in a large archive store included) and its deletion; and it counts a large folder's
// unfiled items within the bound. Another program shares the store files meanwhile: its writes to
// the mailbox and to an archive store come in during a filing and a purge's deletions, and the
// engine answers while that program holds a read of the mailbox for seconds. The servers run on a private bus with a shortened bound
// (QV_CALL_BOUND_MS), and the stores are slowed (QV_STORE_ROW_DELAY_US, QV_STORE_COMMIT_DELAY_MS)
// so that a folder of a few thousand mails stands in for a mailbox many times its size (see
// CMakeLists.txt).
#include "engine/agents/tests/RunCallsFixture.h"
#include "tests/support/OtherBusClient.h"

#include <QDBusPendingCall>

using namespace qv;
using namespace qv::test;

namespace {

class RunCallsBusTest : public RunCallsFixture
{
};

TEST_F(RunCallsBusTest, ACallInEachPhaseOfAFilingAndAPurgeIsAnsweredWithinTheBound)
{
    // Old mails, archived and then purged, among many more recent items that the filing passes
    // over and the purge keeps (remote items, made now); each archive look-up's store stays small.
    constexpr int bulkItems = 2000;
    constexpr int recentItems = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    addRecentRemoteItems(bulk, recentItems);
    bool purged = false;
    followPurges(purged);
    // One tick files the folder and then purges it: every mail is old and archived by then.
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });

    // Calls one after the other until the purge ends; each phase is met by several.
    const auto [answered, unanswered] = callUntil(purged);
    ASSERT_TRUE(purged);
    EXPECT_EQ(unanswered, QStringList()) << "calls past the bound of " << CallBound::callMs() << " ms";
    for (const char* name : { "filing", "purge walk", "selection", "deletion" })
        EXPECT_GT(answered.value(QString::fromLatin1(name)), 0) << name;

    // Every mail was archived, and then purged.
    EXPECT_EQ(archived(), bulkItems);
    const ProfileSession profile;
    EXPECT_EQ(profile.mailbox()->folders()->item(QStringLiteral("Bulk"))->items()->count(), recentItems);
}

TEST_F(RunCallsBusTest, APurgesFirstLookUpInALargeArchiveStoreIsAnsweredWithinTheBound)
{
    // A few old mails, filed and then purged, in a year whose archive store holds many more.
    constexpr int bulkItems = 100;
    constexpr int archivedBefore = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool purged = false;
    followPurges(purged);
    // The first tick files the mails; its purge finds none old enough.
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 10000); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged; }, waitMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ticksEnded >= m_ticksStarted; }, waitMsecs));
    ASSERT_EQ(archived(), bulkItems);
    ASSERT_TRUE(growArchive(archivedBefore));

    // The next purge finds every mail old enough; its first look-up meets the large store.
    purged = false;
    m_agent.let(QStringLiteral("RemovePeriod"), QVariant::fromValue(qint16(30)));
    m_agent.let(QStringLiteral("LastPurge"), QVariant::fromValue(AutomationDate {}));
    const auto [answered, unanswered] = callUntil(purged);
    ASSERT_TRUE(purged);
    EXPECT_EQ(unanswered, QStringList()) << "calls past the bound of " << CallBound::callMs() << " ms";
    EXPECT_GT(answered.value(QStringLiteral("selection")), 0);

    // Every mail was purged; the archive kept everything.
    const ProfileSession profile;
    EXPECT_EQ(profile.mailbox()->folders()->item(QStringLiteral("Bulk"))->items()->count(), 0);
    EXPECT_EQ(archived(), bulkItems + archivedBefore);
}

TEST_F(RunCallsBusTest, ACallDuringTheImportOfALargeFolderIsAnsweredWithinTheBound)
{
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool imported = false;
    m_onProcessing = [&imported](osProcessingEvents event) {
        imported = imported || event == osProcessingEvents::osImportingComplete
            || event == osProcessingEvents::osProcessingStopped;
    };
    // The import is due at the first tick; nothing is filed.
    startEngine([&](const ObjectHandle& agent) {
        agent.let(QStringLiteral("FileDisabled"), true);
        ASSERT_TRUE(agent.call(QStringLiteral("AddImport"), { bulk, false }).toBool());
        agent.let(QStringLiteral("ImportTime"), QVariant::fromValue(AutomationDateTime::now()));
    });
    const auto [answered, unanswered] = callUntil(imported);
    ASSERT_TRUE(imported);
    EXPECT_EQ(unanswered, QStringList()) << "calls past the bound of " << CallBound::callMs() << " ms";
    EXPECT_GT(answered.value(QStringLiteral("import")), 0);
    ASSERT_EQ(m_importRuns.size(), 1);
    EXPECT_EQ(m_importRuns.first().value(QStringLiteral("Errors")), 0) << describe(m_importRuns.first());
    EXPECT_EQ(archived(), bulkItems);
}

TEST_F(RunCallsBusTest, ALargeFoldersUnfiledItemsAreCountedWithinTheBound)
{
    constexpr int bulkItems = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    // Nothing is filed: every mail of the folder waits.
    startEngine([&](const ObjectHandle& agent) {
        agent.let(QStringLiteral("FileDisabled"), true);
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
    });
    QVariant unfiled;
    EXPECT_NO_THROW(unfiled = m_agent.get(QStringLiteral("UnfiledItems")));
    EXPECT_EQ(unfiled.toInt(), bulkItems);
    EXPECT_TRUE(pingAnswered());
}

// Another client frees the history while a filing runs: the call fails for it, and the run goes on
// with its history to the end, every mail archived.
TEST_F(RunCallsBusTest, AFreeHistoryDuringARunFailsForItsAskerAndTheRunGoesOn)
{
    constexpr int bulkItems = 300;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool filed = false;
    m_onProcessing = [&filed](osProcessingEvents event) {
        filed = filed || event == osProcessingEvents::osFilingComplete || event == osProcessingEvents::osProcessingStopped;
    };
    startEngine([&](const ObjectHandle& agent) { ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return phase() == QLatin1String("filing"); }, waitMsecs));
    OtherBusClient other;
    const QDBusPendingCall freed = other.callEngine(QStringLiteral("FreeHistory"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return freed.isFinished(); }, waitMsecs));
    EXPECT_TRUE(freed.isError()) << "the history was freed under the run";
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed; }, 10 * waitMsecs));
    EXPECT_EQ(archived(), bulkItems);
}

// Another program writes the mailbox and the archive store of the mail all along a filing and a
// purge: none of its writes fails for the engine's sake, and none waits much longer than the
// second for which the engine keeps a file at most before letting others in. (The engine's
// stores are slowed here; an unslowed engine keeps them far shorter.)
TEST_F(RunCallsBusTest, AnotherProgramsWritesComeInDuringAFilingAndAPurge)
{
    constexpr int bulkItems = 3000;
    constexpr qint64 longestWriteMs = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool purged = false;
    followPurges(purged);
    const QString mailbox = mailboxFile();
    const auto mailboxWriter = OtherProgram::writing(mailbox);
    const auto archiveWriter = OtherProgram::writing(QDir(archiveFolder()).filePath(QStringLiteral("stores")));
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });
    Timeline timeline;
    callUntil(purged, &timeline);
    const QList<OtherProgram::Access> written = mailboxWriter->stop() + archiveWriter->stop();
    ASSERT_TRUE(purged);

    QMap<QString, int> writesIn;
    qint64 longest = 0;
    for (const OtherProgram::Access& write : written) {
        EXPECT_FALSE(write.busy) << "a write failed busy after " << write.tookMs << " ms";
        ++writesIn[timeline.phaseAt(write.startMs)];
        longest = std::max(longest, write.tookMs);
    }
    EXPECT_LE(longest, longestWriteMs);
    RecordProperty("longestWriteMs", std::to_string(longest));
    for (const char* name : { "filing", "deletion" })
        EXPECT_GT(writesIn.value(QString::fromLatin1(name)), 0) << name;
    expectFiledAndPurged(bulkItems);
}

// Another program holds a read of the mailbox for 3 s during the purge's deletions, so that the
// engine cannot commit them meanwhile: it answers calls within the bound all the same, and the
// purge completes once the read has ended.
TEST_F(RunCallsBusTest, ACallIsAnsweredWhileAnotherProgramReadsTheMailboxDuringTheDeletions)
{
    constexpr int bulkItems = 3000;
    constexpr int readMs = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    const QString mailbox = mailboxFile();
    bool purged = false;
    followPurges(purged);
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged || phase() == QLatin1String("deletion"); }, 10 * waitMsecs));
    ASSERT_FALSE(purged) << "the deletions ended before the read could begin";
    const auto reader = OtherProgram::reading(mailbox, readMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->readSince().has_value(); }, waitMsecs));
    qint64 longestCall = 0;
    int calls = 0;
    while (!reader->readEnded()) {
        const qint64 asked = nowMs();
        EXPECT_TRUE(pingAnswered()) << "no answer within " << CallBound::callMs() << " ms";
        longestCall = std::max(longestCall, nowMs() - asked);
        ++calls;
        QTest::qWait(50);
    }
    EXPECT_GT(calls, 10);
    RecordProperty("longestCallMs", std::to_string(longestCall));
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged; }, 10 * waitMsecs));
    expectFiledAndPurged(bulkItems);
}

// Another program holds a read of the mailbox from before a filing of contacts, whose stamps
// define a new field of the folder: that write joins the run's batch like the rest of the item,
// whose commit waits for the read while the engine answers, and every contact is archived once.
TEST_F(RunCallsBusTest, AReadOfTheMailboxHeldDuringAFilingOfContactsLeavesTheEngineAnswering)
{
    constexpr int contacts = 200;
    constexpr int readMs = 6000;
    const QString people = addContactsFolder(contacts);
    const auto reader = OtherProgram::reading(mailboxFile(), readMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->readSince().has_value(); }, waitMsecs));
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { people }).toBool());
    });
    const Answers answers = callWhileRead(*reader);
    EXPECT_GT(answers.calls, 10);
    EXPECT_LT(answers.longestPingMs, 1000);

    const std::optional<Counters> first = firstRun();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(QStringLiteral("NewItems")), contacts) << describe(*first);
    EXPECT_EQ(first->value(QStringLiteral("Errors")), 0) << describe(*first);
    EXPECT_EQ(archived(), contacts);
    // Each contact carries its identity: the next run finds every one archived.
    const std::optional<Counters> second = fileOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value(QStringLiteral("NewItems")), 0) << describe(*second);
    EXPECT_EQ(archived(), contacts);
}

// During a filing of contacts (copies into the archive, stamps on the mailbox's contacts), a third
// program holds a read of the archive store for longer than other programs wait, while another
// program writes the mailbox and reads the archive store in short reads: the commit that waits for
// the held read keeps neither the mailbox nor new readers out (it gives way, and what it rolled
// back is filed again by the same run), and a call that reads the archive meanwhile is answered at
// once.
TEST_F(RunCallsBusTest, AHeldReadOfTheArchiveKeepsNoOtherProgramOutDuringAFiling)
{
    constexpr int contacts = 600;
    const QString people = addContactsFolder(contacts);
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { people }).toBool());
    });
    // The read begins once the archive store holds contacts: its period and store are made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty() || archived() >= 50; }, 10 * waitMsecs));
    ASSERT_TRUE(m_filingRuns.isEmpty()) << "the filing ended before the read could begin";
    expectOthersGetInWhileAReadIsHeld(largestArchiveStore(), mailboxFile(), [&] { archived(); });

    // What the commits that gave way rolled back is filed again by the run, each contact once: the
    // next run files none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty(); }, 10 * waitMsecs));
    EXPECT_EQ(archived(), contacts);
    m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_filingRuns.size() > 1; }, 10 * waitMsecs));
    EXPECT_EQ(m_filingRuns.last().value(QStringLiteral("Errors")), 0) << describe(m_filingRuns.last());
    EXPECT_EQ(m_filingRuns.last().value(QStringLiteral("NewItems")), 0) << describe(m_filingRuns.last());
    EXPECT_EQ(archived(), contacts);
}

// During a purge's deletions, a third program holds a read of the mailbox for longer than other
// programs wait, while another program writes the archive store and reads the mailbox in short
// reads: the deletions' commit that waits for the held read keeps neither the archive (held read
// for the deletions' checks) nor new readers of the mailbox out; its steps are checked and deleted
// again once the read has ended, and the purge completes.
TEST_F(RunCallsBusTest, AHeldReadOfTheMailboxKeepsNoOtherProgramOutDuringThePurgesDeletions)
{
    constexpr int bulkItems = 3000;
    const QString bulk = addBulkMailFolder(bulkItems);
    bool purged = false;
    followPurges(purged);
    startEngine([&](const ObjectHandle& agent) { fileAndPurgeWithoutAsking(agent, bulk, 30); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return purged || phase() == QLatin1String("deletion"); }, 10 * waitMsecs));
    ASSERT_FALSE(purged) << "the deletions ended before the read could begin";
    expectOthersGetInWhileAReadIsHeld(mailboxFile(), largestArchiveStore());

    ASSERT_TRUE(QTest::qWaitFor([&] { return purged; }, 10 * waitMsecs));
    expectFiledAndPurged(bulkItems);
}

} // namespace
