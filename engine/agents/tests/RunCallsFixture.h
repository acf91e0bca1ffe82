#pragma once

// The engine's runs on a private bus beside other programs that use the store files: each of those
// a process of its own (OtherStoreProgram) writing, reading or holding a read of a file, and the
// calls made to the engine meanwhile, timed; the stores are slowed (see CMakeLists.txt) so that a
// folder of a few thousand mails stands in for a mailbox many times its size.
#include "engine/agents/tests/AgentBusFixture.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallBound.h"
#include "platform/outlook/WriteBatch.h"
#include "tests/support/OtherStoreProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>

namespace qv::test {

// Milliseconds of the system's monotonic clock, which the other programs' processes share.
inline qint64 nowMs()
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

    // Writes a row of the file's meta table every everyMs until stopped, one change per
    // transaction; a folder stands for the largest store file in it, looked for at each write (none
    // yet: no write).
    static std::unique_ptr<OtherProgram> writing(const QString& file, int busyTimeoutMs = 10000, int everyMs = 30)
    {
        return start({ QStringLiteral("write-often"), file, QString::number(busyTimeoutMs), QString::number(everyMs) });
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

class RunCallsFixture : public AgentBusFixture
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
                if (db.open()
                    && query.exec(QStringLiteral("SELECT folder_id FROM items WHERE type_name = 'MailItem'"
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

} // namespace qv::test
