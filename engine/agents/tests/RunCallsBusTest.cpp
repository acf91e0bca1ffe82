// The engine answers a call within the bound in every phase of a long run: the filing and the
// import of a large folder (its read included), and a purge's walk over the item types, its selection (its first
// look-up in a large archive store included) and its deletion; and it counts a large folder's
// unfiled items within the bound. Another program shares the store files meanwhile: its writes to
// the mailbox and to an archive store come in during a filing and a purge's deletions, and the
// engine answers while that program holds a read of the mailbox for seconds. The servers run on a private bus with a shortened bound
// (QV_CALL_BOUND_MS), and the stores are slowed (QV_STORE_ROW_DELAY_US, QV_STORE_COMMIT_DELAY_MS)
// so that a folder of a few thousand mails stands in for a mailbox many times its size (see
// CMakeLists.txt).
#include "engine/agents/tests/AgentBusFixture.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/outlook/WriteBatch.h"
#include "tests/support/OtherBusClient.h"
#include "tests/support/OtherStoreProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>

using namespace qv;
using namespace qv::test;

namespace {

// Milliseconds of the system's monotonic clock, which the other programs' processes share.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Another program that uses a store file as the mail client uses the mailbox: a process of its own
// (OtherStoreProgram), with SQLite's own busy handler and nothing else to wait with. It
// tells each write or read on its standard output ("<start ms> <took ms> <busy 0/1>", the same
// clock as nowMs()) and ends when its input closes.
class OtherProgram
{
public:
    // One write or short read of the program: when it began, how long it took, whether it failed
    // busy.
    struct Access
    {
        qint64 startMs = 0;
        qint64 tookMs = 0;
        bool busy = false;
    };

    // Writes a row of the file's meta table every 30 ms until stopped, one change per transaction;
    // a folder stands for the largest store file in it, looked for at each write (none yet: no
    // write).
    static std::unique_ptr<OtherProgram> writing(const QString& file, int busyTimeoutMs = 10000)
    {
        return start({ QStringLiteral("write-often"), file, QString::number(busyTimeoutMs), QStringLiteral("30") });
    }
    // Reads the file's items in one short statement every 100 ms until stopped.
    static std::unique_ptr<OtherProgram> readingOften(const QString& file, int busyTimeoutMs)
    {
        return start({ QStringLiteral("read-often"), file, QString::number(busyTimeoutMs), QStringLiteral("100") });
    }
    // Holds a read transaction of the file for the milliseconds, then ends it.
    static std::unique_ptr<OtherProgram> reading(const QString& file, int heldMs)
    {
        return start({ QStringLiteral("hold-read"), file, QString::number(heldMs) });
    }
    ~OtherProgram() { stop(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Ends the program; what its writes or short reads met.
    QList<Access> stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(20000))
                m_process.kill();
            m_process.waitForFinished();
        }
        readLines();
        return m_accesses;
    }
    // Whether the held read began (and since when), and whether it has ended.
    std::optional<qint64> readSince()
    {
        readLines();
        return m_readSince;
    }
    bool readEnded()
    {
        readLines();
        return m_readEnded;
    }

private:
    OtherProgram() = default;

    static std::unique_ptr<OtherProgram> start(const QStringList& arguments)
    {
        auto program = std::unique_ptr<OtherProgram>(new OtherProgram);
        program->m_process.start(OtherStoreProgram::path(), arguments);
        EXPECT_TRUE(program->m_process.waitForStarted()) << "the other program did not start";
        return program;
    }

    void readLines()
    {
        while (m_process.canReadLine() || (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable())) {
            const QStringList fields = QString::fromUtf8(m_process.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.value(0) == QLatin1String("reading"))
                m_readSince = fields.value(1).toLongLong();
            else if (fields.value(0) == QLatin1String("ended"))
                m_readEnded = true;
            else if (fields.size() == 3)
                m_accesses.append({ fields[0].toLongLong(), fields[1].toLongLong(), fields[2] == QLatin1String("1") });
        }
        if (m_process.state() == QProcess::NotRunning && m_readSince)
            m_readEnded = true;
    }

    QProcess m_process;
    std::optional<qint64> m_readSince;
    bool m_readEnded = false;
    QList<Access> m_accesses;
};

class RunCallsBusTest : public AgentBusFixture
{
protected:
    // A bare call to the engine's endpoint, answered or not within the bound.
    static bool pingAnswered()
    {
        QDBusConnection bus = AutomationBus::instance().connection();
        const QString owner = bus.interface()->serviceOwner(QStringLiteral("org.qv.QVStowlet"));
        if (owner.isEmpty())
            return false;
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/org/qv/Automation"), QStringLiteral("org.qv.Automation1"), QStringLiteral("Ping"));
        return bus.call(ping, QDBus::Block, CallBound::callMs()).type() == QDBusMessage::ReplyMessage;
    }

    static void addRecentRemoteItems(const QString& folderPath, int count)
    {
        const ProfileSession profile;
        const auto folder = profile.mailbox()->folders()->item(folderPath.section(QLatin1Char('\\'), -1));
        outlook::Store& store = *folder->store();
        outlook::Store::Transaction transaction(store);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                                  " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                                  " categories, creation_time, last_modification_time, is_recurring, complete, props)"
                                  " SELECT upper(hex(randomblob(16))), ?, 'RemoteItem', 'IPM.Remote', 'Remote ' || i,"
                                  " '', '', ?, ?, 0, 0, '{}' FROM n"),
            { count, folder->folderId(), now, now });
        transaction.commit();
    }

    // The phase of the engine's run as its monitor shows it.
    QString phase() const
    {
        if (m_monitor.Filing())
            return QStringLiteral("filing");
        if (m_monitor.Importing())
            return QStringLiteral("import");
        if (!m_monitor.Purging())
            return QString();
        const Counters counters = toMap(m_monitor.ProgressCounters());
        if (!counters.contains(QStringLiteral("Progress")))
            return QStringLiteral("purge walk");
        return counters.value(QStringLiteral("PurgedItems")) > 0 ? QStringLiteral("deletion")
                                                                  : QStringLiteral("selection");
    }

    // What the calls made one after the other until the flag was set met: how many each phase
    // answered, and the phases of those past the bound (named by the phase the call before met).
    struct Calls
    {
        QMap<QString, int> answered;
        QStringList unanswered;
    };
    // The phase each answer met, from the moment it was asked (nowMs()).
    struct Timeline
    {
        QList<std::pair<qint64, QString>> phases;
        QString phaseAt(qint64 ms) const
        {
            QString phase;
            for (const auto& [at, met] : phases) {
                if (at > ms)
                    break;
                phase = met;
            }
            return phase;
        }
    };
    Calls callUntil(const bool& ended, Timeline* timeline = nullptr) const
    {
        Calls calls;
        QString last = QStringLiteral("start");
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 10 * waitMsecs) {
            std::optional<QString> now;
            const qint64 asked = nowMs();
            try {
                now = phase();
            } catch (const std::exception&) {
            }
            if (!now || !pingAnswered()) {
                calls.unanswered.append(last);
            } else {
                last = *now;
                if (timeline)
                    timeline->phases.append({ asked, *now });
                if (!now->isEmpty())
                    ++calls.answered[*now];
            }
            QTest::qWait(50);
        }
        return calls;
    }

    // The agent files the folder and purges what has been archived and is older than removeDays,
    // without asking.
    static void fileAndPurgeWithoutAsking(const ObjectHandle& agent, const QString& folder, qint16 removeDays)
    {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { folder }).toBool());
        agent.let(QStringLiteral("RemovePeriod"), QVariant::fromValue(removeDays));
        // Purging enabled asks again: set to delete without asking after it.
        agent.let(QStringLiteral("PurgeDisabled"), false);
        agent.let(QStringLiteral("PurgeNotify"), enumVariant(slPurgeNotify::PNDontAsk));
    }

    static QString mailboxFile() { return ProfileSession().mailbox()->storeFilePath(); }

    // The largest archive store file so far (the one that takes the mail), or none.
    static QString largestArchiveStore()
    {
        QDirIterator files(QDir(archiveFolder()).filePath(QStringLiteral("stores")), { QStringLiteral("*.pst") },
            QDir::Files, QDirIterator::Subdirectories);
        QString largest;
        qint64 size = 0;
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            if (file.size() > size) {
                size = file.size();
                largest = file.filePath();
            }
        }
        return largest;
    }

    // A contacts folder "People" at the top of the mailbox with `count` contacts, written in one
    // commit; answers its path.
    static QString addContactsFolder(int count)
    {
        const ProfileSession profile;
        const auto folder
            = profile.mailbox()->folders()->add(QStringLiteral("People"), outlook::NameSpace::FolderContacts);
        outlook::WriteBatch batch;
        for (int i = 1; i <= count; ++i) {
            const outlook::WriteBatch::Writing writing(batch);
            const auto contact = folder->items()->add();
            contact->setSubject(QStringLiteral("Person %1").arg(i));
            contact->save();
        }
        batch.commit();
        return folder->folderPath();
    }

    // Until the other program's held read ends, calls the engine every 50 ms (and, when given,
    // `call` too, timed apart); answers the longest a call waited for its answer, the bound for
    // one that got none.
    struct Answers
    {
        qint64 longestPingMs = 0;
        qint64 longestCallMs = 0;
        int calls = 0;
    };
    static Answers callWhileRead(OtherProgram& reader, const std::function<void()>& call = {})
    {
        Answers answers;
        const auto timed = [](const std::function<bool()>& ask) {
            const qint64 asked = nowMs();
            return ask() ? nowMs() - asked : qint64(CallBound::callMs());
        };
        while (!reader.readEnded()) {
            answers.longestPingMs = std::max(answers.longestPingMs, timed([] { return pingAnswered(); }));
            if (call) {
                answers.longestCallMs = std::max(answers.longestCallMs, timed([&] {
                    try {
                        call();
                        return true;
                    } catch (const std::exception&) {
                        return false;
                    }
                }));
            }
            ++answers.calls;
            QTest::qWait(50);
        }
        return answers;
    }

    // None of the writes or short reads of another program failed busy, and none waited longer than
    // the milliseconds.
    static void expectNoneFailed(const QList<OtherProgram::Access>& accesses, qint64 longestMs, const char* what)
    {
        EXPECT_FALSE(accesses.isEmpty()) << what;
        qint64 longest = 0;
        for (const OtherProgram::Access& access : accesses) {
            EXPECT_FALSE(access.busy) << what << " failed busy after " << access.tookMs << " ms";
            longest = std::max(longest, access.tookMs);
        }
        EXPECT_LE(longest, longestMs) << what;
        RecordProperty(std::string("longest ") + what + " ms", std::to_string(longest));
    }

    // A third program holds a read of `held` for longer than other programs wait, while another
    // program writes `written` and reads `held` in short reads: none of those fails or waits long
    // for the engine's sake, and the engine (and `call`, when given) answers at once meanwhile.
    static void expectOthersGetInWhileAReadIsHeld(
        const QString& held, const QString& written, const std::function<void()>& call = {})
    {
        constexpr int readMs = 8000;
        constexpr int othersWaitMs = 5000;
        const auto writer = OtherProgram::writing(written, othersWaitMs);
        const auto reader = OtherProgram::readingOften(held, othersWaitMs);
        const auto holder = OtherProgram::reading(held, readMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder->readSince().has_value(); }, waitMsecs));
        const Answers answers = callWhileRead(*holder, call);
        EXPECT_GT(answers.calls, 10);
        EXPECT_LT(answers.longestPingMs, 1000);
        if (call) {
            EXPECT_LT(answers.longestCallMs, 1000);
        }
        expectNoneFailed(writer->stop(), 3000, "write");
        expectNoneFailed(reader->stop(), 3000, "short read");
    }

    // Every mail of the Bulk folder was archived, and then purged.
    void expectFiledAndPurged(int bulkItems) const
    {
        EXPECT_EQ(archived(), bulkItems);
        const ProfileSession profile;
        EXPECT_EQ(profile.mailbox()->folders()->item(QStringLiteral("Bulk"))->items()->count(), 0);
    }

    // Follows the purges: the flag is set when one ends, completed or stopped.
    void followPurges(bool& purged)
    {
        m_onProcessing = [&purged](osProcessingEvents event) {
            purged = purged || event == osProcessingEvents::osPurgingComplete
                || event == osProcessingEvents::osProcessingStopped;
        };
    }

    // Adds `count` mails received over 2024 to the archive store's folder of archived mail, straight
    // into its file while the engine is idle: a large archive made at once. False when no store
    // file holds archived mail.
    static bool growArchive(int count)
    {
        QDirIterator files(QDir(archiveFolder()).filePath(QStringLiteral("stores")), { QStringLiteral("*.pst") },
            QDir::Files, QDirIterator::Subdirectories);
        bool grown = false;
        while (files.hasNext() && !grown) {
            const QString name = QStringLiteral("grow");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(files.next());
                QSqlQuery query(db);
                if (db.open() && query.exec(QStringLiteral("SELECT folder_id FROM items WHERE type_name = 'MailItem'"
                                                           " LIMIT 1"))
                    && query.next()) {
                    const qint64 folder = query.value(0).toLongLong();
                    const qint64 base = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
                    query.prepare(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                        " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body, categories,"
                        " creation_time, last_modification_time, received_time, is_recurring, complete, props)"
                        " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', 'Archived ' || i,"
                        " 'archived body ' || i, '', ? + i * 1000, ? + i * 1000, ? + i * 1000, 0, 0, '{}' FROM n"));
                    for (const QVariant& value : QVariantList { count, folder, base, base, base })
                        query.addBindValue(value);
                    grown = query.exec();
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        return grown;
    }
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
// back is filed by the next run), and a call that reads the archive meanwhile is answered at once.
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

    // What the commits that gave way rolled back is filed by the next run, each contact once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_filingRuns.isEmpty(); }, 10 * waitMsecs));
    m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_filingRuns.size() > 1; }, 10 * waitMsecs));
    EXPECT_EQ(m_filingRuns.last().value(QStringLiteral("Errors")), 0) << describe(m_filingRuns.last());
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
