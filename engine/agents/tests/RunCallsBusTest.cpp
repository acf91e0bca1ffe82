// The engine answers a call within the bound in every phase of a long run: the filing of a large
// folder (its read included), and a purge's walk over the item types, its selection and its
// deletion. The servers run on a private bus with a shortened bound (QV_CALL_BOUND_MS), and the
// stores are slowed (QV_STORE_ROW_DELAY_US, QV_STORE_COMMIT_DELAY_MS) so that a folder of a few
// thousand mails stands in for a mailbox many times its size (see CMakeLists.txt).
#include "engine/agents/tests/AgentBusFixture.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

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
        if (!m_monitor.Purging())
            return QString();
        const Counters counters = toMap(m_monitor.ProgressCounters());
        if (!counters.contains(QStringLiteral("Progress")))
            return QStringLiteral("purge walk");
        return counters.value(QStringLiteral("PurgedItems")) > 0 ? QStringLiteral("deletion")
                                                                  : QStringLiteral("selection");
    }
};

TEST_F(RunCallsBusTest, ACallInEachPhaseOfAFilingAndAPurgeIsAnsweredWithinTheBound)
{
    // Old mails, archived and then purged, among many more recent items that the filing passes
    // over and the purge keeps (remote items, made now); each archive look-up's store stays small.
    constexpr int bulkItems = 500;
    constexpr int recentItems = 4000;
    const QString bulk = addBulkMailFolder(bulkItems);
    addRecentRemoteItems(bulk, recentItems);
    bool purged = false;
    m_onProcessing = [&](osProcessingEvents event) {
        purged = purged || event == osProcessingEvents::osPurgingComplete
            || event == osProcessingEvents::osProcessingStopped;
    };
    // One tick files the folder and then purges it: every mail is old and archived by then.
    startEngine([&](const ObjectHandle& agent) {
        ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { bulk }).toBool());
        agent.let(QStringLiteral("RemovePeriod"), QVariant::fromValue(qint16(30)));
        // Purging enabled asks again: set to delete without asking after it.
        agent.let(QStringLiteral("PurgeDisabled"), false);
        agent.let(QStringLiteral("PurgeNotify"), enumVariant(slPurgeNotify::PNDontAsk));
    });

    // Calls one after the other until the purge ends; each phase is met by several.
    // A call that fails is named by the phase the call before it met.
    QMap<QString, int> answered;
    QStringList unanswered;
    QString last = QStringLiteral("start");
    QElapsedTimer waited;
    waited.start();
    while (!purged && waited.elapsed() < 10 * waitMsecs) {
        std::optional<QString> now;
        try {
            now = phase();
        } catch (const std::exception&) {
        }
        if (!now || !pingAnswered()) {
            unanswered.append(last);
        } else {
            last = *now;
            if (!now->isEmpty())
                ++answered[*now];
        }
        QTest::qWait(50);
    }
    ASSERT_TRUE(purged);
    EXPECT_EQ(unanswered, QStringList()) << "calls past the bound of " << CallBound::callMs() << " ms";
    for (const char* name : { "filing", "purge walk", "selection", "deletion" })
        EXPECT_GT(answered.value(QString::fromLatin1(name)), 0) << name;

    // Every mail was archived, and then purged.
    EXPECT_EQ(archived(), bulkItems);
    const ProfileSession profile;
    EXPECT_EQ(profile.mailbox()->folders()->item(QStringLiteral("Bulk"))->items()->count(), recentItems);
}

} // namespace
