// The engine answers a call within the bound in every phase of a long run: the filing and the
// import of a large folder (its read included), and a purge's walk over the item types, its selection (its first
// look-up in a large archive store included) and its deletion; and it counts a large folder's
// unfiled items within the bound. The servers run on a private bus with a shortened bound
// (QV_CALL_BOUND_MS), and the stores are slowed (QV_STORE_ROW_DELAY_US, QV_STORE_COMMIT_DELAY_MS)
// so that a folder of a few thousand mails stands in for a mailbox many times its size (see
// CMakeLists.txt).
#include "engine/agents/tests/AgentBusFixture.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace qv;
using namespace qv::test;

namespace {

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
    Calls callUntil(const bool& ended) const
    {
        Calls calls;
        QString last = QStringLiteral("start");
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 10 * waitMsecs) {
            std::optional<QString> now;
            try {
                now = phase();
            } catch (const std::exception&) {
            }
            if (!now || !pingAnswered()) {
                calls.unanswered.append(last);
            } else {
                last = *now;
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

} // namespace
