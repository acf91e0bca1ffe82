// Another program changes the mailbox's items while the engine files them, as a person's mail
// client does: its own connection to the same file, SQLite's busy handler with a 10 s time-out, one
// change a transaction, each moving the item's modification time on by at least a second. The real
// engine files a folder holding items of every kind that it stamps, on the private bus.
//   - Edits and moves of the items the filing has read and is about to stamp: every one stays in
//     the mailbox, and the archive takes each edit by the next filing.
//   - An edit of an item whose copy reached its store while its identity never reached the
//     mailbox (the engine killed between the two commits, or the mailbox's commit refused while
//     a third program held a read of it), in the second of that lost save or later: the edit is
//     archived, and no store holds two equivalent copies of an item.
//   - Edits whose time a second cannot tell from the engine's: in the second of the engine's read
//     or of its stamp, or another program's edit that keeps the item's time or sets it back a
//     second: each is archived by the next filing, and a purge of everything older than now
//     deletes no item whose last edit is in no copy.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/BusServices.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioProfile.h"

#include "interfaces/MonitorRef.h"
#include "platform/automation/EventSink.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/DistListItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

using namespace qv;
using namespace qv::test;

namespace {

const int s_runTimeoutMs = 120000;
const QString s_mixedFolder = QStringLiteral("Mixed");
const QString s_movedFolder = QStringLiteral("Moved");
// The one agent, made from the template of that name.
const QString s_agent = QStringLiteral("Received Emails");
// The kinds whose filing stamps the source with its identity (journal items are never dated, so
// never filed).
const QStringList s_stampedKinds = { QStringLiteral("PostItem"), QStringLiteral("DocumentItem"),
    QStringLiteral("AppointmentItem"), QStringLiteral("TaskItem"), QStringLiteral("ContactItem"),
    QStringLiteral("DistListItem"), QStringLiteral("NoteItem") };

// A modification time as the archive stamps it (the boot file's pattern, year to second).
double stampOf(const QDateTime& modified)
{
    return modified.toString(QStringLiteral("yyyyMMddHHmmss")).toDouble();
}

QDateTime timeOfStamp(double stamp)
{
    return QDateTime::fromString(QString::number(qint64(stamp)), QStringLiteral("yyyyMMddHHmmss"));
}

// Another program's connection to a store file, used on the thread that made it.
class OtherProgram
{
public:
    explicit OtherProgram(const QString& file)
        : m_name(QStringLiteral("other.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        m_open = db.open();
    }
    ~OtherProgram()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(m_name, false)); }
    bool open() const { return m_open; }

    // The modification time a change writes, as an expression over the item's row: the mail
    // client's (the current second, at least a second after the item's own), the item's own kept,
    // that moved back by some seconds, or a time given in seconds since the epoch.
    static QString movedOn()
    {
        return QStringLiteral("MAX(CAST(strftime('%s', 'now') AS INTEGER), last_modification_time + 1)");
    }
    static QString kept() { return QStringLiteral("last_modification_time"); }
    static QString setBack(int seconds) { return QStringLiteral("last_modification_time - %1").arg(seconds); }
    static QString at(qint64 seconds) { return QString::number(seconds); }

    // One change of the item, in a transaction of its own: `set` (assignments of items' columns)
    // with its values, and the modification time `modified` writes.
    bool change(const QString& entryID, const QString& set, const QVariantList& values, const QString& modified)
    {
        QSqlQuery q = query();
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        const bool ok = changeInTransaction(q, entryID, set, values, modified) && q.exec(QStringLiteral("COMMIT"));
        if (!ok)
            q.exec(QStringLiteral("ROLLBACK"));
        return ok;
    }
    static bool changeInTransaction(QSqlQuery& q, const QString& entryID, const QString& set,
        const QVariantList& values, const QString& modified = movedOn())
    {
        q.prepare(
            QStringLiteral("UPDATE items SET %1, last_modification_time = %2 WHERE entry_id = ?").arg(set, modified));
        for (const QVariant& value : values)
            q.addBindValue(value);
        q.addBindValue(entryID);
        return q.exec() && q.numRowsAffected() == 1;
    }

private:
    QString m_name;
    bool m_open = false;
};

// What the other program last did to an item.
struct Change
{
    QString key;
    QString typeName;
    QString body; // the body written; empty for a move
};

// Another program on a thread of its own that follows the item the engine has begun to file.
class FrontFollower
{
public:
    FrontFollower(const FrontFollower&) = delete;
    FrontFollower& operator=(const FrontFollower&) = delete;

    // The subject of the item the engine has begun to file.
    void setFront(const QString& subject)
    {
        const std::lock_guard lock(m_mutex);
        m_front = subject;
    }

protected:
    FrontFollower() = default;
    // A follower ends its program (end()) before its own members go.
    ~FrontFollower() = default;

    void start(std::function<void()> program) { m_thread = std::thread(std::move(program)); }
    void end()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool stopping() const { return m_stop; }
    QString front() const
    {
        const std::lock_guard lock(m_mutex);
        return m_front;
    }

    mutable std::mutex m_mutex;

private:
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    QString m_front;
};

// Edits and moves the items right behind the one the engine is filing, each time it gets the
// mailbox's write lock: the filing has read them with their page and not yet stamped them. Contacts
// and distribution lists are moved every other time, into a folder no agent watches.
class FrontEditor : public FrontFollower
{
public:
    FrontEditor(const QString& mailbox, qint64 movedFolder)
    {
        start([this, mailbox, movedFolder] { run(mailbox, movedFolder); });
    }
    ~FrontEditor() { end(); }

    // Ends the program; its changes by entry identifier.
    QMap<QString, Change> stop()
    {
        end();
        const std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    void run(const QString& mailbox, qint64 movedFolder)
    {
        OtherProgram program(mailbox);
        QString lastFront;
        int behind = 0;
        int moves = 0;
        for (int n = 0; !stopping() && program.open(); ++n) {
            if (front().isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            QSqlQuery q = program.query();
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                continue;
            // Where the engine is now that it lets others write: the next four items it files.
            const QString now = front();
            behind = now == lastFront ? behind + 1 : 0;
            lastFront = now;
            q.prepare(QStringLiteral("SELECT n.entry_id, n.type_name, n.subject, n.creation_time FROM items c"
                                     " JOIN items n ON n.folder_id = c.folder_id AND n.id > c.id"
                                     " WHERE c.subject = ? AND n.type_name IN ('%1') ORDER BY n.id LIMIT 1 OFFSET ?")
                          .arg(s_stampedKinds.join(QStringLiteral("','"))));
            q.addBindValue(now);
            q.addBindValue(behind);
            bool changed = false;
            Change change;
            QString entryID;
            if (behind < 4 && q.exec() && q.next()) {
                entryID = q.value(0).toString();
                change.typeName = q.value(1).toString();
                change.key = change.typeName + QLatin1Char('|') + q.value(2).toString() + QLatin1Char('|')
                    + QDateTime::fromSecsSinceEpoch(q.value(3).toLongLong()).toString(Qt::ISODate);
                q.finish();
                const bool move = (change.typeName == QLatin1String("ContactItem")
                                      || change.typeName == QLatin1String("DistListItem"))
                    && moves++ % 2 == 0;
                if (move) {
                    changed = OtherProgram::changeInTransaction(
                        q, entryID, QStringLiteral("folder_id = ?"), { movedFolder });
                } else {
                    change.body = QStringLiteral("edited by another program %1").arg(n);
                    changed
                        = OtherProgram::changeInTransaction(q, entryID, QStringLiteral("body = ?"), { change.body });
                }
            }
            if (changed && q.exec(QStringLiteral("COMMIT"))) {
                const std::lock_guard lock(m_mutex);
                m_changes.insert(entryID, change);
            } else {
                q.exec(QStringLiteral("ROLLBACK"));
                // Nothing to change right behind the engine: wait for it to move on.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    QMap<QString, Change> m_changes;
};

// Holds a read of a store file from its start until stopped, as a program reading the mailbox
// for long keeps every other program's commit out.
class HeldRead
{
public:
    explicit HeldRead(const QString& file)
    {
        m_thread = std::thread([this, file] {
            OtherProgram program(file);
            QSqlQuery q = program.query();
            if (program.open() && q.exec(QStringLiteral("BEGIN"))
                && q.exec(QStringLiteral("SELECT count(*) FROM items")) && q.next())
                m_held = true;
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            q.finish();
            q.exec(QStringLiteral("COMMIT"));
        });
    }
    ~HeldRead() { stop(); }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;
    bool held() const { return m_held; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_held = false;
};

// Edits items while the engine files them, keeping each item's modification time as it finds it
// (a change in the same second leaves the same time): the items of `atTheRead` right behind the one
// the engine is filing (read with their page, not yet stamped), and each item of `atTheStamp` as soon as
// the engine's stamp reaches the mailbox (its identity there, its time the one the engine gave it).
class SameSecondEditor : public FrontFollower
{
public:
    SameSecondEditor(const QString& mailbox, QSet<QString> atTheRead, QSet<QString> atTheStamp)
        : m_atTheRead(std::move(atTheRead))
        , m_atTheStamp(std::move(atTheStamp))
    {
        start([this, mailbox] { run(mailbox); });
    }
    ~SameSecondEditor() { end(); }

    // Ends the program; the bodies it wrote by entry identifier.
    QMap<QString, QString> stop()
    {
        end();
        return m_edits;
    }

private:
    // The items to edit now: those of `atTheRead` among the few behind the front, and every item
    // of `atTheStamp` whose identity reached the mailbox.
    QStringList targets(QSqlQuery& q) const
    {
        QStringList found;
        if (const QString now = front(); !now.isEmpty()) {
            q.prepare(QStringLiteral("SELECT n.entry_id FROM items c JOIN items n ON n.folder_id = c.folder_id"
                                     " AND n.id > c.id WHERE c.subject = ? ORDER BY n.id LIMIT 4"));
            q.addBindValue(now);
            if (q.exec()) {
                while (q.next()) {
                    const QString id = q.value(0).toString();
                    if (m_atTheRead.contains(id) && !m_edits.contains(id))
                        found << id;
                }
            }
            q.finish();
        }
        if (q.exec(QStringLiteral("SELECT i.entry_id FROM items i JOIN user_properties p ON p.item_id = i.id"
                                  " WHERE p.name = 'StowletID'"))) {
            while (q.next()) {
                const QString id = q.value(0).toString();
                if (m_atTheStamp.contains(id) && !m_edits.contains(id))
                    found << id;
            }
        }
        q.finish();
        return found;
    }

    void run(const QString& mailbox)
    {
        OtherProgram program(mailbox);
        for (int n = 0; !stopping() && program.open(); ++n) {
            QSqlQuery q = program.query();
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                continue;
            const QStringList ids = targets(q);
            QMap<QString, QString> made;
            bool changed = !ids.isEmpty();
            for (const QString& id : ids) {
                const QString body = QStringLiteral("edited in the same second %1").arg(n);
                changed = changed
                    && OtherProgram::changeInTransaction(
                        q, id, QStringLiteral("body = ?"), { body }, OtherProgram::kept());
                made.insert(id, body);
            }
            if (changed && q.exec(QStringLiteral("COMMIT"))) {
                m_edits.insert(made);
            } else {
                q.exec(QStringLiteral("ROLLBACK"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    const QSet<QString> m_atTheRead;
    const QSet<QString> m_atTheStamp;
    // Written by the program's thread only, read once it has ended.
    QMap<QString, QString> m_edits;
};

// An item of the watched folder as it is now.
struct Source
{
    QString entryID;
    QString key;
    QString typeName;
    QString body;
    QString folderName;
    bool identity = false;
    QDateTime modified;
};

// A copy in the archive: where it lies, and what it carries.
struct Copy
{
    QString store;
    QString key;
    QString body;
    double stamp = 0;
};

class ForeignEditTest : public ScenarioFixture
{
protected:
    // A folder of the mailbox holding `perKind` items of each stamped kind, made in turn, dated
    // yesterday; a folder of contacts that no agent watches; the archive set up and one agent that
    // files the first folder.
    void prepare(int perKind, const QStringList& kinds = s_stampedKinds)
    {
        {
            const auto application = outlook::Application::create();
            const auto mailbox = application->session()->folders()->item(1);
            const auto mixed = mailbox->folders()->add(s_mixedFolder, outlook::NameSpace::FolderInbox);
            mailbox->folders()->add(s_movedFolder, outlook::NameSpace::FolderContacts);
            const QDateTime dated = QDateTime::currentDateTime().addDays(-1);
            for (int i = 1; i <= perKind; ++i) {
                for (const QString& kind : kinds)
                    addItem(mixed, kind, i, dated);
            }
            // The identity is a field of the folder already, as after any earlier filing: the
            // engine's first identity there changes nothing but the items.
            mixed->store()->exec(QStringLiteral("INSERT INTO folder_fields(folder_id, name, type) VALUES (?, ?, ?)"),
                { mixed->folderId(), QStringLiteral("StowletID"), outlook::UserProperties::Text });
            m_mailbox = mixed->store()->path();
            m_mixedPath = mixed->folderPath();
            application->quit();
        }
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
        ASSERT_TRUE(engine.attach());
        ASSERT_FALSE(ScenarioEngine::createAgent(engine.root().History(), s_agent, m_mixedPath).isNull());
        engine.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
    }

    // Starts the engine with the monitor's item events, handing each item's subject to `onItem`.
    void startFollowingItems(std::function<void(const QString& subject)> onItem)
    {
        ASSERT_TRUE(engine.attach());
        engine.root().SetLogging(QStringLiteral("Verbose"));
        m_items = EventConnection(
            engine.root().Monitor().handle(), [onItem = std::move(onItem)](const QString& event, QVariantList& args) {
                if (event == QLatin1String("ProcessingStatus")
                    && args.value(0).toInt() == qint32(osProcessingEvents::osItemStarted))
                    onItem(MonitorRef::detailsOf(args.value(1), args.value(2)).Name.toString());
            });
        engine.start();
    }

    // The engine files the folder twice more (the second run meets again what the first one
    // stamped), and is let go.
    void fileTwiceMore()
    {
        setServerEnvironment({ { QStringLiteral("QV_KILL_AT"), QString() } });
        ASSERT_NO_FATAL_FAILURE(startEngine());
        fileAgain();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        // A run reads after the second before its start: the clock passes the newest stamp first.
        const QDateTime newest = QDateTime::currentDateTime();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(1); }, 10000));
        fileAgain();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
    }

    // The agents' filing due at the next tick.
    void fileAgain()
    {
        engine.root().SetRun(false);
        for (const QString& name : engine.agentNames()) {
            if (const AgentRef agent = engine.agent(name); !agent.isNull())
                agent.SetLastFile(AutomationDate {});
        }
        engine.run();
    }

    void letGo()
    {
        m_items.disconnect();
        engine.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
    }

    // The agent purges every item older than now that has an equivalent copy, without asking, once
    // the clock has passed the minute of every item's time (the purge's filter stops at the minute),
    // and is let go.
    void purgeEverythingOlderThanNow()
    {
        QDateTime newest;
        for (const Source& source : sources())
            newest = std::max(newest, source.modified);
        const QDateTime nextMinute
            = QDateTime(newest.date(), QTime(newest.time().hour(), newest.time().minute())).addSecs(60);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > nextMinute; }, 90000));
        ASSERT_TRUE(engine.attach());
        {
            // Held only while set: the engine ends once the test lets go of its objects.
            const AgentRef agent = engine.agent(s_agent);
            agent.SetRemovePeriod(qint16(0));
            agent.SetPurgeNotify(slPurgeNotify::PNDontAsk);
            agent.SetPurgeDisabled(false);
        }
        engine.start();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
    }

    // The items of the mailbox's two folders.
    QList<Source> sources() const
    {
        QList<Source> out;
        const auto application = outlook::Application::create();
        const auto folders = application->session()->folders()->item(1)->folders();
        for (const QString& name : { s_mixedFolder, s_movedFolder }) {
            const auto items = folders->item(name)->items();
            for (const auto& item : *items) {
                const auto identity = item->itemProperties()->find(QStringLiteral("StowletID"));
                out.append({ item->entryID(), ScenarioArchive::keyOf(*item), item->typeName(), item->body(), name,
                    identity && !identity->value().toString().isEmpty(), item->lastModificationTime() });
            }
        }
        application->quit();
        return out;
    }

    // The copies of the archive's stores.
    static QList<Copy> copies()
    {
        QList<Copy> out;
        const auto application = outlook::Application::create();
        const auto roots = application->session()->folders();
        for (int i = 2; i <= roots->count(); ++i)
            collect(roots->item(i), roots->item(i)->name(), out);
        application->quit();
        return out;
    }

    // Every store holds at most one copy of an item with each stamp and content.
    static QStringList doubles(const QList<Copy>& archived)
    {
        QMap<QString, int> seen;
        for (const Copy& copy : archived)
            ++seen[copy.store + QLatin1Char('|') + copy.key + QLatin1Char('|') + QString::number(copy.stamp, 'f', 0)
                + QLatin1Char('|') + copy.body];
        QStringList problems;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1)
                problems << QStringLiteral("%1 equivalent copies of %2").arg(it.value()).arg(it.key());
        }
        return problems;
    }

    // Whether the archive holds a copy with that body stamped as the source is now: the source's
    // current state is archived.
    static bool archivedAsIs(const QList<Copy>& archived, const Source& source)
    {
        return std::any_of(archived.cbegin(), archived.cend(), [&](const Copy& copy) {
            return copy.key == source.key && copy.body == source.body && copy.stamp == stampOf(source.modified);
        });
    }

    QString m_mailbox;
    QString m_mixedPath;
    EventConnection m_items;

    static void addItem(const std::shared_ptr<outlook::Folder>& folder, const QString& kind, int i, const QDateTime& at)
    {
        const auto item = outlook::Item::create(kind);
        item->attachToFolder(folder->store(), folder->folderId());
        item->setSubject(QStringLiteral("%1 %2").arg(kind).arg(i));
        item->setBody(QStringLiteral("%1 %2 as made").arg(kind).arg(i));
        if (item->hasProperty(QStringLiteral("ReceivedTime")))
            item->setProperty(QStringLiteral("ReceivedTime"), at);
        if (const auto appointment = std::dynamic_pointer_cast<outlook::AppointmentItem>(item)) {
            appointment->setStart(at);
            appointment->setEnd(at.addSecs(1800));
        }
        if (const auto task = std::dynamic_pointer_cast<outlook::TaskItem>(item)) {
            task->setDueDate(at);
            // Done, so that a purge takes it too.
            task->setComplete(true);
        }
        if (const auto contact = std::dynamic_pointer_cast<outlook::ContactItem>(item))
            contact->setFullName(QStringLiteral("Person %1").arg(i));
        if (const auto list = std::dynamic_pointer_cast<outlook::DistListItem>(item))
            list->setDlName(QStringLiteral("Team %1").arg(i));
        item->save();
    }

private:
    static void collect(const std::shared_ptr<outlook::Folder>& folder, const QString& store, QList<Copy>& out)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            collect(below->item(i), store + QLatin1Char('/') + below->item(i)->name(), out);
        const auto items = folder->items();
        for (const auto& item : *items) {
            if (!s_stampedKinds.contains(item->typeName()))
                continue;
            const auto stamp = item->itemProperties()->find(QStringLiteral("StowletModStamp"));
            out.append({ store, ScenarioArchive::keyOf(*item), item->body(), stamp ? stamp->value().toDouble() : 0 });
        }
    }
};

// Fault guarded: the filing reads ten items at a time and lets other programs write between items;
// each item's identity was then saved with the whole row it had read, so that an edit or a move
// made since was undone, in the mailbox and in the archive.
TEST_F(ForeignEditTest, EditsAndMovesOfTheItemsAtTheFilingsFrontStayAndAreArchived)
{
    // Each row the engine reads takes a moment, so that the filing meets many writes.
    setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("5000") } });
    ASSERT_NO_FATAL_FAILURE(prepare(60));
    qint64 movedFolder = 0;
    {
        const auto application = outlook::Application::create();
        movedFolder = application->session()->folders()->item(1)->folders()->item(s_movedFolder)->folderId();
        application->quit();
    }
    FrontEditor editor(m_mailbox, movedFolder);
    ASSERT_NO_FATAL_FAILURE(startFollowingItems([&](const QString& subject) { editor.setFront(subject); }));
    ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
    const QMap<QString, Change> changes = editor.stop();
    letGo();
    setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } });
    ASSERT_NO_FATAL_FAILURE(fileTwiceMore());

    const QList<Source> now = sources();
    const QList<Copy> archived = copies();
    QMap<QString, int> changedKinds;
    int moved = 0;
    for (const Source& source : now) {
        const auto change = changes.constFind(source.entryID);
        if (change == changes.cend())
            continue;
        ++changedKinds[source.typeName];
        if (change->body.isEmpty()) {
            ++moved;
            EXPECT_EQ(source.folderName, s_movedFolder) << source.key.toStdString() << " moved back";
            continue;
        }
        EXPECT_EQ(source.body, change->body) << source.key.toStdString() << " lost its edit";
        EXPECT_TRUE(archivedAsIs(archived, source)) << source.key.toStdString() << " is not archived as edited";
    }
    EXPECT_EQ(doubles(archived), QStringList());
    // Every item the other program changed is still there.
    EXPECT_EQ(std::accumulate(changedKinds.cbegin(), changedKinds.cend(), 0), changes.size());
    std::cout << changes.size() << " items changed at the filing's front, " << moved << " of them moved; kinds "
              << changedKinds.size() << std::endl;
    EXPECT_GE(changes.size(), 10) << "too few changes to show anything";
}

// How the mailbox's commit after the copies' was lost, or met a reader that once made it so.
enum class LostBy { Kill, HeldRead };

class ForeignEditAfterALostCommitTest : public ForeignEditTest, public ::testing::WithParamInterface<LostBy>
{
};

// Fault guarded: the next filing found the copy by the source it records and took it for the
// source's archived copy when its stamp was not older than the source (an edit in the second of
// the lost save: never archived, and then purgeable), or made a new copy beside it; the run after
// that added a third beside the stale one and deleted it, so that two equivalent copies stayed.
TEST_P(ForeignEditAfterALostCommitTest, AnEditAfterItIsArchivedOnceAtTheNextRuns)
{
    ASSERT_NO_FATAL_FAILURE(prepare(2));
    if (GetParam() == LostBy::Kill) {
        setServerEnvironment({ { QStringLiteral("QV_KILL_AT"), QStringLiteral("Batch.CopiesCommitted") } });
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, s_runTimeoutMs));
        engine.release();
    } else {
        // Another program begins a read of the mailbox once the engine's batch has written its
        // first identity there, and holds it until the batch's commit has failed for it: every
        // write of the batch's items joined its transaction, and only the commit waits. Each row
        // the engine reads takes a moment, so that the read begins well before that commit (at the
        // end of the batch's hold of the file, or of the filing).
        setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("20000") } });
        std::unique_ptr<HeldRead> reader;
        int started = 0;
        ASSERT_NO_FATAL_FAILURE(startFollowingItems([&](const QString&) {
            if (++started == 2)
                reader = std::make_unique<HeldRead>(m_mailbox);
        }));
        const auto refused = [] {
            const QStringList lines = s_log->lines();
            return std::any_of(lines.cbegin(), lines.cend(),
                [](const QString& line) { return line.contains(QLatin1String("is busy")); });
        };
        // Held longer than a busy time-out, which a commit once gave up after: the engine waits
        // the reader out instead, serving calls, and files again what its commit gave way with.
        static_cast<void>(QTest::qWaitFor(refused, 12000));
        ASSERT_TRUE(reader && reader->held());
        reader->stop();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
        setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } });
    }

    // The sources whose copies reached the store and whose identities did not.
    const QList<Copy> before = copies();
    QList<Source> lost;
    for (const Source& source : sources()) {
        const bool copied
            = std::any_of(before.cbegin(), before.cend(), [&](const Copy& copy) { return copy.key == source.key; });
        if (copied && !source.identity)
            lost.append(source);
    }
    QSet<QString> lostKinds;
    for (const Source& source : lost)
        lostKinds.insert(source.typeName);
    std::cout << "the lost commit held " << lost.size()
              << " items: " << QStringList(lostKinds.values()).join(QLatin1Char(' ')).toStdString() << std::endl;
    // A kill loses the whole run's first commit. A reader loses nothing: every item whose commit
    // gave way to it is filed again, and its source carries the identity of its one copy.
    if (GetParam() == LostBy::Kill) {
        ASSERT_EQ(lostKinds.size(), s_stampedKinds.size());
    } else {
        EXPECT_EQ(lost.size(), 0);
        EXPECT_EQ(doubles(before), QStringList());
        return;
    }
    ASSERT_GE(lost.size(), 2) << "the mailbox's commit was not lost:\n"
                              << s_log->lines().join(QLatin1Char('\n')).toStdString();
    // Each lost item is edited, in turn in the second its lost save gave the copy's stamp and a
    // second later.
    QMap<QString, QString> edits;
    {
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (int i = 0; i < lost.size(); ++i) {
            const Source& source = lost.at(i);
            double stamp = 0;
            for (const Copy& copy : before) {
                if (copy.key == source.key)
                    stamp = copy.stamp;
            }
            const qint64 lostSave = timeOfStamp(stamp).toSecsSinceEpoch();
            const QString body = QStringLiteral("edited after the lost commit %1").arg(i);
            ASSERT_TRUE(person.change(source.entryID, QStringLiteral("body = ?"), { body },
                OtherProgram::at(lostSave + (i % 2 == 0 ? 0 : 1))));
            edits.insert(source.entryID, body);
        }
    }
    ASSERT_NO_FATAL_FAILURE(fileTwiceMore());

    const QList<Copy> archived = copies();
    for (const Source& source : sources()) {
        if (!edits.contains(source.entryID))
            continue;
        EXPECT_EQ(source.body, edits.value(source.entryID)) << source.key.toStdString();
        EXPECT_TRUE(archivedAsIs(archived, source)) << source.key.toStdString() << " is not archived as edited";
    }
    EXPECT_EQ(doubles(archived), QStringList());
}

INSTANTIATE_TEST_SUITE_P(LostCommits, ForeignEditAfterALostCommitTest,
    ::testing::Values(LostBy::Kill, LostBy::HeldRead), [](const ::testing::TestParamInfo<LostBy>& info) {
        return std::string(info.param == LostBy::Kill ? "KilledAtTheCopiesCommit" : "MailboxHeldByAReader");
    });

// When another program's edit comes, and the modification time it leaves: a second cannot tell
// any of them from the time the engine read or stamped.
enum class EditAt {
    // Right behind the item the engine files: read with its page, not yet stamped; the time kept.
    SecondOfTheRead,
    // As soon as the engine's stamp reached the mailbox; the time kept (the stamp's second).
    SecondOfTheStamp,
    // After the filing, the time kept.
    TimeUnchanged,
    // After the filing, the time set back a second below the stamp (a clock a second behind).
    TimeSetBack,
};

struct EditCase
{
    EditAt at;
    const char* name;
};

const EditCase s_editCases[] = {
    { EditAt::SecondOfTheRead, "in the second of the engine's read" },
    { EditAt::SecondOfTheStamp, "in the second of the engine's stamp" },
    { EditAt::TimeUnchanged, "after the filing, its time unchanged" },
    { EditAt::TimeSetBack, "after the filing, its time set back a second" },
};

// Faults guarded: the only version the engine knew was a whole second. An edit in the second of its
// read passed the save's check and its copy, without the edit, was stamped current; one in the
// second of its stamp, or one that kept the item's time, counted as archived; one that set the
// time back made the copy more recent, and the next add took that same copy for the item's current
// one. None was archived, and the purge, which compared stamps alone, deleted the item: its last
// edit was nowhere.
TEST_F(ForeignEditTest, EditsInTheSecondsOfTheEnginesReadAndStampAreArchivedAndNeverPurgedUnarchived)
{
    // Each row the engine reads takes a moment, so that the filing meets many writes.
    setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QStringLiteral("5000") } });
    ASSERT_NO_FATAL_FAILURE(prepare(40));
    // The items in the folder's order take the cases in turn, so that the few behind any item the
    // engine files hold one of each.
    QMap<QString, EditAt> caseOf;
    QMap<EditAt, QSet<QString>> itemsOf;
    std::size_t next = 0;
    for (const Source& source : sources()) {
        const EditAt at = s_editCases[next++ % std::size(s_editCases)].at;
        caseOf.insert(source.entryID, at);
        itemsOf[at].insert(source.entryID);
    }
    QMap<QString, QString> lastEdit;
    {
        SameSecondEditor editor(
            m_mailbox, itemsOf.value(EditAt::SecondOfTheRead), itemsOf.value(EditAt::SecondOfTheStamp));
        ASSERT_NO_FATAL_FAILURE(startFollowingItems([&](const QString& subject) { editor.setFront(subject); }));
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        lastEdit = editor.stop();
    }
    letGo();
    setServerEnvironment({ { QStringLiteral("QV_STORE_ROW_DELAY_US"), QString() } });
    // The edits of the filing whose copy holds the item as read, stamped as the item is now.
    const QList<Copy> filed = copies();
    int sameSecond = 0;
    for (const Source& source : sources()) {
        if (lastEdit.contains(source.entryID) && std::any_of(filed.cbegin(), filed.cend(), [&](const Copy& copy) {
                return copy.key == source.key && copy.body != source.body && copy.stamp == stampOf(source.modified);
            }))
            ++sameSecond;
    }
    {
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (const Source& source : sources()) {
            const EditAt at = caseOf.value(source.entryID);
            if (at != EditAt::TimeUnchanged && at != EditAt::TimeSetBack)
                continue;
            const QString body = QStringLiteral("edited after the filing");
            ASSERT_TRUE(person.change(source.entryID, QStringLiteral("body = ?"), { body },
                at == EditAt::TimeUnchanged ? OtherProgram::kept() : OtherProgram::setBack(1)));
            lastEdit.insert(source.entryID, body);
        }
    }
    ASSERT_NO_FATAL_FAILURE(fileTwiceMore());

    // Every last edit is archived, as the item is now.
    QMap<EditAt, int> edited;
    QMap<EditAt, int> unarchived;
    const QList<Copy> archived = copies();
    const QList<Source> before = sources();
    for (const Source& source : before) {
        if (!lastEdit.contains(source.entryID))
            continue;
        const EditAt at = caseOf.value(source.entryID);
        ++edited[at];
        EXPECT_EQ(source.body, lastEdit.value(source.entryID)) << source.key.toStdString();
        if (!archivedAsIs(archived, source))
            ++unarchived[at];
    }
    EXPECT_EQ(doubles(archived), QStringList());

    // The purge deletes no item whose last edit is in no copy.
    ASSERT_NO_FATAL_FAILURE(purgeEverythingOlderThanNow());
    QSet<QString> left;
    for (const Source& source : sources())
        left.insert(source.entryID);
    const QList<Copy> afterPurge = copies();
    QMap<EditAt, int> lost;
    int purged = 0;
    for (const Source& source : before) {
        if (left.contains(source.entryID))
            continue;
        ++purged;
        const bool kept = std::any_of(afterPurge.cbegin(), afterPurge.cend(),
            [&](const Copy& copy) { return copy.key == source.key && copy.body == source.body; });
        if (!kept && lastEdit.contains(source.entryID))
            ++lost[caseOf.value(source.entryID)];
        EXPECT_TRUE(kept) << source.key.toStdString() << " was purged while no copy holds it";
    }
    EXPECT_EQ(doubles(afterPurge), QStringList());

    for (const EditCase& c : s_editCases) {
        std::cout << "edits " << c.name << ": " << edited.value(c.at) << ", not archived " << unarchived.value(c.at)
                  << ", purged unarchived " << lost.value(c.at) << std::endl;
        EXPECT_GT(edited.value(c.at), 0) << c.name;
        EXPECT_EQ(unarchived.value(c.at), 0) << c.name;
        EXPECT_EQ(lost.value(c.at), 0) << c.name;
    }
    std::cout << sameSecond << " copies stamped as their item is now held it as read before its edit; " << purged
              << " items purged" << std::endl;
    EXPECT_GT(purged, 0);
}

// What an item holds as content, as a check of its copies reads it: a digest of its values, user
// properties and attachments, with the archive's marks (user properties named "Stowlet...") and
// the categories left out, and for a mail its flag and read state too, which the archive's copy of
// a mail never carries; beside it the categories, each of which a copy must hold.
struct Content
{
    QString store; // empty for a source
    QString key;
    QString entryID;
    QByteArray digest;
    QStringList categories;
};

Content contentOf(outlook::Item& item, const QString& store = {})
{
    QStringList marks;
    const auto properties = item.userProperties();
    for (int i = 1; i <= properties->count(); ++i) {
        const QString name = properties->item(i)->name();
        if (name.startsWith(QLatin1String("Stowlet")))
            marks << name;
    }
    QStringList leftOut { QStringLiteral("Categories") };
    if (item.typeName() == QLatin1String("MailItem"))
        leftOut << QStringLiteral("FlagStatus") << QStringLiteral("UnRead");
    QStringList categories;
    for (const QString& piece : item.categories().split(QLatin1Char(','), Qt::SkipEmptyParts))
        categories << piece.trimmed();
    return { store, ScenarioArchive::keyOf(item), item.entryID(), item.contentDigest(marks, leftOut), categories };
}

// How another program changes an item's content, the item's time moved on.
enum class ContentEdit {
    Flag,
    ReadState,
    UserProperty,
    PropertyValue,
    AttachmentAdded,
    AttachmentRemoved,
    Body,
    Category
};

struct ContentEditCase
{
    ContentEdit edit;
    const char* name;
};

const ContentEditCase s_contentEdits[] = {
    { ContentEdit::Flag, "the flag" },
    { ContentEdit::ReadState, "the read state" },
    { ContentEdit::UserProperty, "a user property added" },
    { ContentEdit::PropertyValue, "a property's value" },
    { ContentEdit::AttachmentAdded, "an attachment added" },
    { ContentEdit::AttachmentRemoved, "an attachment removed" },
    { ContentEdit::Body, "the body" },
    { ContentEdit::Category, "a category" },
};

class ForeignContentEditTest : public ForeignEditTest
{
protected:
    // The items of the watched folder.
    QList<Content> sourceContents() const
    {
        QList<Content> out;
        const auto application = outlook::Application::create();
        const auto items = application->session()->folders()->item(1)->folders()->item(s_mixedFolder)->items();
        for (const auto& item : *items)
            out.append(contentOf(*item));
        application->quit();
        return out;
    }

    // The copies of the archive's stores, of any kind.
    static QList<Content> copyContents()
    {
        QList<Content> out;
        const auto application = outlook::Application::create();
        const auto roots = application->session()->folders();
        for (int i = 2; i <= roots->count(); ++i)
            collectContents(roots->item(i), roots->item(i)->name(), out);
        application->quit();
        return out;
    }

    // Whether a copy holds the source's content, its categories among the copy's.
    static bool held(const QList<Content>& copies, const Content& source)
    {
        return std::any_of(copies.cbegin(), copies.cend(), [&](const Content& copy) {
            return copy.key == source.key && copy.digest == source.digest
                && std::all_of(source.categories.cbegin(), source.categories.cend(),
                    [&](const QString& category) { return copy.categories.contains(category); });
        });
    }

    // The stores that hold two or more copies of one source's same content.
    static QStringList sameContentTwice(const QList<Content>& copies)
    {
        QMap<QString, int> seen;
        for (const Content& copy : copies)
            ++seen[copy.store + QLatin1Char('|') + copy.key + QLatin1Char('|')
                + QString::fromLatin1(copy.digest.toHex())];
        QStringList problems;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1)
                problems << QStringLiteral("%1 copies of the same content: %2").arg(it.value()).arg(it.key());
        }
        return problems;
    }

    // One change of the item by another program, in a transaction of its own, its time moved on.
    static bool edit(OtherProgram& program, const QString& entryID, ContentEdit what, int n = 0)
    {
        const QString props = QStringLiteral("CASE WHEN props IS NULL OR props = '' THEN '{}' ELSE props END");
        const QString itemRow = QStringLiteral("(SELECT id FROM items WHERE entry_id = ?)");
        QSqlQuery q = program.query();
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        bool ok = true;
        const auto run = [&](const QString& statement, const QVariantList& values) {
            q.prepare(statement);
            for (const QVariant& value : values)
                q.addBindValue(value);
            ok = ok && q.exec();
        };
        QString set = QStringLiteral("subject = subject");
        QVariantList values;
        switch (what) {
        case ContentEdit::Flag:
            set = QStringLiteral("props = json_set(%1, '$.FlagStatus', ?)").arg(props);
            values << (n % 2 == 0 ? 1 : 2);
            break;
        case ContentEdit::ReadState:
            set = QStringLiteral("props = json_set(%1, '$.UnRead', json('true'))").arg(props);
            break;
        case ContentEdit::PropertyValue:
            set = QStringLiteral("props = json_set(%1, '$.Sensitivity', ?)").arg(props);
            values << 2;
            break;
        case ContentEdit::UserProperty:
            run(QStringLiteral("INSERT INTO user_properties(item_id, position, name, type, value) SELECT i.id,"
                               " (SELECT COALESCE(MAX(position), 0) + 1 FROM user_properties WHERE item_id = i.id),"
                               " 'Mood', ?, 'glad' FROM items i WHERE i.entry_id = ?"),
                { outlook::UserProperties::Text, entryID });
            break;
        case ContentEdit::AttachmentAdded:
            run(QStringLiteral("INSERT INTO attachments(item_id, position, file_name, data) SELECT i.id,"
                               " (SELECT COALESCE(MAX(position), 0) + 1 FROM attachments WHERE item_id = i.id),"
                               " 'added.txt', ? FROM items i WHERE i.entry_id = ?"),
                { QByteArray("an added attachment"), entryID });
            break;
        case ContentEdit::AttachmentRemoved:
            run(QStringLiteral("DELETE FROM attachments WHERE item_id = %1 AND position ="
                               " (SELECT MAX(position) FROM attachments WHERE item_id = %1)")
                    .arg(itemRow),
                { entryID, entryID });
            break;
        case ContentEdit::Body:
            set = QStringLiteral("body = ?");
            values << QStringLiteral("edited by another program %1").arg(n);
            break;
        case ContentEdit::Category:
            set = QStringLiteral("categories = ?");
            values << QStringLiteral("Blue");
            break;
        }
        ok = ok && OtherProgram::changeInTransaction(q, entryID, set, values) && q.exec(QStringLiteral("COMMIT"));
        if (!ok)
            q.exec(QStringLiteral("ROLLBACK"));
        return ok;
    }

    // The engine files the folder once (the first filing, or the next one) and is let go.
    void fileOnce(bool first = false)
    {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        if (!first)
            fileAgain();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
    }

private:
    static void collectContents(
        const std::shared_ptr<outlook::Folder>& folder, const QString& store, QList<Content>& out)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            collectContents(below->item(i), store + QLatin1Char('/') + below->item(i)->name(), out);
        const auto items = folder->items();
        for (const auto& item : *items)
            out.append(contentOf(*item, store));
    }
};

// Faults guarded: the kinds that carry no stamp were compared by what a mail's look-up reads (its
// text, importance and categories) or not at all (meeting and task requests, reports: any copy was
// equivalent), so that an edit of another value, a user property or an attachment (and of a
// request's body or category) was never archived, and the purge deleted the item with its last
// edit in no copy.
TEST_F(ForeignContentEditTest, EditsOfMailsRequestsAndReportsAreArchivedAndNeverPurgedUnarchived)
{
    const QStringList kinds = { QStringLiteral("MailItem"), QStringLiteral("MeetingItem"),
        QStringLiteral("TaskRequestItem"), QStringLiteral("ReportItem") };
    ASSERT_NO_FATAL_FAILURE(prepare(int(std::size(s_contentEdits)), kinds));
    // Each item holds an attachment from the start, and each takes one edit of the table.
    QMap<QString, const ContentEditCase*> editOf;
    {
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        const QList<Content> made = sourceContents();
        for (int i = 0; i < made.size(); ++i) {
            ASSERT_TRUE(edit(person, made.at(i).entryID, ContentEdit::AttachmentAdded));
            editOf.insert(
                made.at(i).entryID, &s_contentEdits[std::size_t(i / kinds.size()) % std::size(s_contentEdits)]);
        }
    }
    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    const QList<Content> first = copyContents();
    for (const Content& source : sourceContents())
        ASSERT_TRUE(held(first, source)) << source.key.toStdString() << " is not filed";

    {
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (auto it = editOf.cbegin(); it != editOf.cend(); ++it)
            ASSERT_TRUE(edit(person, it.key(), it.value()->edit));
    }
    ASSERT_NO_FATAL_FAILURE(fileTwiceMore());

    // Every edit is archived, as the item is now, and no store holds one content twice.
    const QList<Content> before = sourceContents();
    const QList<Content> archived = copyContents();
    QMap<QString, QStringList> unarchived;
    for (const Content& source : before) {
        if (!held(archived, source))
            unarchived[QLatin1String(editOf.value(source.entryID)->name)] << source.key;
    }
    EXPECT_EQ(sameContentTwice(archived), QStringList());

    // The purge deletes no item whose last edit is in no copy.
    ASSERT_NO_FATAL_FAILURE(purgeEverythingOlderThanNow());
    QSet<QString> left;
    for (const Content& source : sourceContents())
        left.insert(source.entryID);
    const QList<Content> afterPurge = copyContents();
    QMap<QString, QStringList> purgedUnarchived;
    int purged = 0;
    for (const Content& source : before) {
        if (left.contains(source.entryID))
            continue;
        ++purged;
        if (!held(afterPurge, source))
            purgedUnarchived[QLatin1String(editOf.value(source.entryID)->name)] << source.key;
    }
    for (const ContentEditCase& c : s_contentEdits) {
        const QString name = QLatin1String(c.name);
        EXPECT_EQ(unarchived.value(name), QStringList()) << c.name << ": not archived";
        EXPECT_EQ(purgedUnarchived.value(name), QStringList()) << c.name << ": purged while no copy holds it";
    }
    std::cout << purged << " of " << before.size() << " items purged" << std::endl;
    EXPECT_GT(purged, 0);
}

// Faults guarded: a contact's or distribution list's copy older than the item counted as out of
// date whatever it held, so that an item whose value went back to an earlier state gained a copy
// of that state beside the one that held it already; a run added a copy of each state.
TEST_F(ForeignContentEditTest, ValuesSetBackAndForthAcrossRunsAddNoCopyOfContentAlreadyHeld)
{
    ASSERT_NO_FATAL_FAILURE(prepare(2, { QStringLiteral("ContactItem"), QStringLiteral("DistListItem") }));
    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    // The first item of each kind is flagged 1, 2, 1 in turn; the second gains an attachment, loses
    // it and gains it again.
    const QList<Content> made = sourceContents();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        {
            OtherProgram person(m_mailbox);
            ASSERT_TRUE(person.open());
            for (const Content& source : made) {
                const ContentEdit what = source.key.contains(QLatin1String(" 1|")) ? ContentEdit::Flag
                    : step == 1                                                    ? ContentEdit::AttachmentRemoved
                                                                                   : ContentEdit::AttachmentAdded;
                ASSERT_TRUE(edit(person, source.entryID, what, step));
            }
        }
        ASSERT_NO_FATAL_FAILURE(fileOnce());
        const QList<Content> archived = copyContents();
        for (const Content& source : sourceContents())
            EXPECT_TRUE(held(archived, source)) << source.key.toStdString() << " is not archived as it is";
        EXPECT_EQ(sameContentTwice(archived), QStringList());
    }
}

// Faults guarded: appointments and tasks had every copy replaced by a new one at each filing that
// read them, and a run reads again what the run before it stamped: the next run copied them all
// again. And a series without an end, which a store made after its first one is given from its
// copy in an earlier store, had that copy's digest of its own values (its category, the reminder
// it drops) rather than the series': the next run replaced it.
TEST_F(ForeignContentEditTest, TheNextRunOverFiledAppointmentsAndTasksCopiesNothing)
{
    ASSERT_NO_FATAL_FAILURE(prepare(3, { QStringLiteral("AppointmentItem"), QStringLiteral("TaskItem") }));
    // A recurring appointment and a recurring task without an end, begun two years ago, each
    // watched by an agent of its kind; then an item of each kind dated yesterday, whose store (made
    // after the series' first) the agent gives the series from its copy in the first store.
    const QStringList series = ScenarioProfile::addOpenSeries();
    const QMap<int, QString> paths
        = ScenarioProfile::defaultFolderPaths({ outlook::NameSpace::FolderCalendar, outlook::NameSpace::FolderTasks });
    {
        const auto application = outlook::Application::create();
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        addItem(application->session()->getDefaultFolder(outlook::NameSpace::FolderCalendar),
            QStringLiteral("AppointmentItem"), 4, yesterday);
        addItem(application->session()->getDefaultFolder(outlook::NameSpace::FolderTasks), QStringLiteral("TaskItem"),
            4, yesterday);
        application->quit();
    }
    {
        ASSERT_TRUE(engine.attach());
        ASSERT_FALSE(ScenarioEngine::createAgent(
            engine.root().History(), QStringLiteral("Calendar"), paths.value(outlook::NameSpace::FolderCalendar))
                         .isNull());
        ASSERT_FALSE(ScenarioEngine::createAgent(
            engine.root().History(), QStringLiteral("Tasks"), paths.value(outlook::NameSpace::FolderTasks))
                         .isNull());
        engine.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
    }
    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    // The copies of the items (a store's root holds an item of its own).
    const auto copiesOfItems = [] {
        QList<Content> out;
        for (const Content& copy : copyContents()) {
            if (copy.key.startsWith(QLatin1String("AppointmentItem|"))
                || copy.key.startsWith(QLatin1String("TaskItem|")))
                out.append(copy);
        }
        return out;
    };
    const QList<Content> filed = copiesOfItems();
    // Each series has a copy in the store of its first year and, carried over, in this year's.
    ASSERT_EQ(filed.size(), 8 + 2 * 2);
    for (const QString& key : series)
        EXPECT_EQ(std::count_if(filed.cbegin(), filed.cend(), [&](const Content& copy) { return copy.key == key; }), 2)
            << key.toStdString();
    // A run reads after the second before its start: the clock passes the newest stamp first.
    const QDateTime newest = QDateTime::currentDateTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(1); }, 10000));
    ASSERT_NO_FATAL_FAILURE(fileOnce());
    QStringList before;
    QStringList after;
    for (const Content& copy : filed)
        before << copy.store + QLatin1Char('|') + copy.entryID;
    for (const Content& copy : copiesOfItems())
        after << copy.store + QLatin1Char('|') + copy.entryID;
    before.sort();
    after.sort();
    EXPECT_EQ(after, before) << "the next run copied filed items again";
}

// Every value an item of each filed kind carries (the item layer's own table of its properties),
// each changed by another program in one of the ways a person changes it, with the item's time
// moved on, kept or set back.
// The categories take more: a person's own category that begins as the archive's mark does ("S:")
// removed or added, their spacing, order or letter case changed.
enum class ValueEdit {
    Set,
    Changed,
    Cleared,
    Emptied,
    AbsentMadeEmpty,
    ElementAdded,
    ElementRemoved,
    OwnSCategoryRemoved,
    OwnSCategoryAdded,
    Respaced,
    Reordered,
    CaseChanged
};
enum class EditTime { MovedOn, Kept, SetBack };

struct ValueEditCase
{
    QString id; // the case's own name, carried by the item and its copies as a user property
    QString typeName;
    QString property;
    ValueEdit edit;
    EditTime time;
};

const char* nameOf(ValueEdit edit)
{
    switch (edit) {
    case ValueEdit::Set:
        return "set";
    case ValueEdit::Changed:
        return "changed";
    case ValueEdit::Cleared:
        return "cleared";
    case ValueEdit::Emptied:
        return "emptied to an empty text";
    case ValueEdit::AbsentMadeEmpty:
        return "absent, made an empty text";
    case ValueEdit::ElementAdded:
        return "an element added";
    case ValueEdit::ElementRemoved:
        return "an element removed";
    case ValueEdit::OwnSCategoryRemoved:
        return "a person's S: category removed";
    case ValueEdit::OwnSCategoryAdded:
        return "a person's S: category added";
    case ValueEdit::Respaced:
        return "spacing changed";
    case ValueEdit::Reordered:
        return "order changed";
    case ValueEdit::CaseChanged:
        return "letter case changed";
    }
    return "";
}

// The categories before and after each of their own edits.
std::optional<std::pair<QString, QString>> categoryEdit(ValueEdit edit)
{
    switch (edit) {
    case ValueEdit::OwnSCategoryRemoved:
        return std::pair { QStringLiteral("Red, Green, S:Proj"), QStringLiteral("Red, Green") };
    case ValueEdit::OwnSCategoryAdded:
        return std::pair { QStringLiteral("Red, Green"), QStringLiteral("Red, Green, S:Proj") };
    case ValueEdit::Respaced:
        return std::pair { QStringLiteral("Red, Green"), QStringLiteral(" Red ,Green  ") };
    case ValueEdit::Reordered:
        return std::pair { QStringLiteral("Red, Green"), QStringLiteral("Green, Red") };
    case ValueEdit::CaseChanged:
        return std::pair { QStringLiteral("Red, Green"), QStringLiteral("red, Green") };
    default:
        return std::nullopt;
    }
}

const char* nameOf(EditTime time)
{
    switch (time) {
    case EditTime::MovedOn:
        return "time moved on";
    case EditTime::Kept:
        return "time kept";
    case EditTime::SetBack:
        return "time set back";
    }
    return "";
}

const QString s_caseProperty = QStringLiteral("EditCase");

// The filed kinds: every type of the item layer but the journal (never dated) and the remote item
// (never archived).
QStringList filedTypeNames()
{
    QStringList names;
    for (const QString& name : outlook::Item::typeNames()) {
        if (name != QLatin1String("JournalItem") && name != QLatin1String("RemoteItem"))
            names << name;
    }
    return names;
}

// The ways each value of the kind can change: what no program sets (the identifier, the time the
// edit writes itself, a state worked out from another value) aside.
QList<ValueEditCase> valueEditCases()
{
    QList<ValueEditCase> cases;
    for (const QString& type : filedTypeNames()) {
        for (const QString& property : outlook::Item::propertyNames(type)) {
            if (property == QLatin1String("EntryID") || property == QLatin1String("LastModificationTime")
                || property == QLatin1String("RecurrenceState"))
                continue;
            QList<ValueEdit> edits;
            if (outlook::Item::propertyIsYesNo(property))
                edits = { ValueEdit::Set, ValueEdit::Cleared };
            else if (outlook::Item::propertyIsDate(property) || property == QLatin1String("Importance")
                || property == QLatin1String("FlagStatus") || property == QLatin1String("Type"))
                edits = { ValueEdit::Set, ValueEdit::Changed, ValueEdit::Cleared };
            else
                edits = { ValueEdit::Set, ValueEdit::Changed, ValueEdit::Cleared, ValueEdit::Emptied,
                    ValueEdit::AbsentMadeEmpty };
            if (property == QLatin1String("Categories"))
                edits << ValueEdit::ElementAdded << ValueEdit::ElementRemoved << ValueEdit::OwnSCategoryRemoved
                      << ValueEdit::OwnSCategoryAdded << ValueEdit::Respaced << ValueEdit::Reordered
                      << ValueEdit::CaseChanged;
            // A saved item always has a creation time (its store gives one to a row written
            // without): no copy can lack it.
            if (property == QLatin1String("CreationTime"))
                edits.removeOne(ValueEdit::Cleared);
            for (const ValueEdit edit : edits) {
                for (const EditTime time : { EditTime::MovedOn, EditTime::Kept, EditTime::SetBack })
                    cases.append({ QStringLiteral("%1 %2").arg(type).arg(cases.size()), type, property, edit, time });
            }
        }
    }
    return cases;
}

// A value of the property as its row keeps it: a date as its seconds, a yes/no or number as a
// number, anything else as a text; `other` gives a second value unlike the first.
QVariant valueOf(const QString& property, const QDateTime& at, bool other)
{
    if (outlook::Item::propertyIsDate(property))
        return at.addSecs(other ? -3600 : -7200).toSecsSinceEpoch();
    if (outlook::Item::propertyIsYesNo(property))
        return 1;
    if (property == QLatin1String("Importance") || property == QLatin1String("FlagStatus")
        || property == QLatin1String("Type"))
        return other ? 2 : 0;
    if (property == QLatin1String("Categories"))
        return other ? QStringLiteral("Red, Green") : QStringLiteral("Red");
    return other ? QStringLiteral("%1 as changed").arg(property) : QStringLiteral("%1 as made").arg(property);
}

// The item's content as a copy must hold it: its values, user properties and attachments but the
// archive's marks (user properties named "Stowlet..."), what an archived copy of its kind never
// carries (a mail's flag and read state, an appointment's reminder, a completed recurring task's
// recurrence), and its categories apart by name, but for the archive's own mark ("S:" and the path of
// the watched folder), in name order. A value absent and an empty text are the same content.
struct EditedContent
{
    QString store; // empty for a source
    QString caseId;
    QString entryID;
    QByteArray digest;
    QStringList categories;

    bool sameAs(const EditedContent& other) const
    {
        return caseId == other.caseId && digest == other.digest && categories == other.categories;
    }
};

EditedContent editedContentOf(outlook::Item& item, const QString& mark, const QString& store = {})
{
    QStringList marks;
    QString caseId;
    const auto properties = item.itemProperties();
    for (int i = 1; i <= properties->count(); ++i) {
        const QString name = properties->item(i)->name();
        if (name.startsWith(QLatin1String("Stowlet")))
            marks << name;
        if (name == s_caseProperty)
            caseId = properties->item(i)->value().toString();
    }
    QStringList leftOut { QStringLiteral("Categories") };
    if (item.typeName() == QLatin1String("MailItem"))
        leftOut << QStringLiteral("FlagStatus") << QStringLiteral("UnRead");
    if (item.typeName() == QLatin1String("AppointmentItem"))
        leftOut << QStringLiteral("ReminderSet");
    if (item.typeName() == QLatin1String("TaskItem") && item.property(QStringLiteral("Complete")).toBool()
        && item.property(QStringLiteral("IsRecurring")).toBool())
        leftOut << QStringLiteral("IsRecurring") << QStringLiteral("Recurrence.");
    QStringList categories;
    for (const QString& piece : item.categories().split(QLatin1Char(','))) {
        if (!piece.trimmed().isEmpty())
            categories << piece.trimmed();
    }
    categories.removeOne(mark);
    categories.sort();
    return { store, caseId, item.entryID(), item.contentDigest(marks, leftOut), categories };
}

class ValueEditTest : public ForeignEditTest
{
protected:
    // The mailbox's items of the watched folder that carry a case.
    static QList<EditedContent> sourceContents()
    {
        QList<EditedContent> out;
        const auto application = outlook::Application::create();
        const auto mixed = application->session()->folders()->item(1)->folders()->item(s_mixedFolder);
        const QString mark = QStringLiteral("S:") + mixed->folderPath();
        const auto items = mixed->items();
        for (const auto& item : *items) {
            EditedContent content = editedContentOf(*item, mark);
            if (!content.caseId.isEmpty())
                out.append(content);
        }
        application->quit();
        return out;
    }

    static QList<EditedContent> copyContents()
    {
        QList<EditedContent> out;
        const auto application = outlook::Application::create();
        const auto roots = application->session()->folders();
        const QString mark = QStringLiteral("S:") + roots->item(1)->folders()->item(s_mixedFolder)->folderPath();
        for (int i = 2; i <= roots->count(); ++i)
            collect(roots->item(i), roots->item(i)->name(), mark, out);
        application->quit();
        return out;
    }

    // The stores that hold two or more copies of one content.
    static QStringList sameContentTwice(const QList<EditedContent>& copies)
    {
        QMap<QString, int> seen;
        for (const EditedContent& copy : copies)
            ++seen[copy.store + QLatin1Char('|') + copy.caseId + QLatin1Char('|')
                + QString::fromLatin1(copy.digest.toHex()) + QLatin1Char('|') + copy.categories.join(QLatin1Char(','))];
        QStringList problems;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1)
                problems << QStringLiteral("%1 copies of the same content: %2").arg(it.value()).arg(it.key());
        }
        return problems;
    }

    // The items of every case, made in the watched folder with the value each case changes as it
    // was before (none for a value set, or made an empty text from none).
    void makeItems(const QList<ValueEditCase>& cases)
    {
        const QDateTime dated = QDateTime::currentDateTime().addDays(-1);
        {
            const auto application = outlook::Application::create();
            const auto mixed = application->session()->folders()->item(1)->folders()->item(s_mixedFolder);
            for (const ValueEditCase& c : cases) {
                const auto item = outlook::Item::create(c.typeName);
                item->attachToFolder(mixed->store(), mixed->folderId());
                item->setSubject(c.id);
                item->setBody(c.id + QStringLiteral(" as made"));
                if (item->hasProperty(QStringLiteral("ReceivedTime")))
                    item->setProperty(QStringLiteral("ReceivedTime"), dated);
                if (const auto appointment = std::dynamic_pointer_cast<outlook::AppointmentItem>(item)) {
                    appointment->setStart(dated);
                    appointment->setEnd(dated.addSecs(1800));
                }
                if (const auto task = std::dynamic_pointer_cast<outlook::TaskItem>(item)) {
                    task->setDueDate(dated);
                    task->setComplete(true);
                }
                item->itemProperties()->add(s_caseProperty, outlook::UserProperties::Text, false)->setValue(c.id);
                item->save();
                m_entries.insert(c.id, item->entryID());
            }
            application->quit();
        }
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (const ValueEditCase& c : cases) {
            QVariant before;
            switch (c.edit) {
            case ValueEdit::Set:
            case ValueEdit::AbsentMadeEmpty:
                break;
            case ValueEdit::Changed:
            case ValueEdit::Cleared:
            case ValueEdit::Emptied:
            case ValueEdit::ElementAdded:
                before = valueOf(c.property, dated, false);
                break;
            case ValueEdit::ElementRemoved:
                before = valueOf(c.property, dated, true);
                break;
            default:
                before = categoryEdit(c.edit)->first;
                break;
            }
            if (outlook::Item::propertyIsYesNo(c.property) && c.edit == ValueEdit::Set)
                before = 0;
            ASSERT_TRUE(write(person, c, before, OtherProgram::kept())) << c.id.toStdString();
        }
    }

    // Writes the case's value (none: null) as another program does, in a transaction of its own.
    bool write(OtherProgram& program, const ValueEditCase& c, const QVariant& value, const QString& modified)
    {
        const QString column = outlook::Item::columnOf(c.property);
        const QString props = QStringLiteral("CASE WHEN props IS NULL OR props = '' THEN '{}' ELSE props END");
        QString set;
        QVariantList values;
        if (!column.isEmpty()) {
            set = column + QStringLiteral(" = ?");
            values << (value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
        } else if (value.isValid()) {
            set = QStringLiteral("props = json_set(%1, '$.%2', ?)").arg(props, c.property);
            values << value;
        } else {
            set = QStringLiteral("props = json_remove(%1, '$.%2')").arg(props, c.property);
        }
        return program.change(entryOf(c), set, values, modified);
    }

    // The case's edit.
    bool edit(OtherProgram& program, const ValueEditCase& c)
    {
        const QDateTime dated = QDateTime::currentDateTime().addDays(-1);
        QVariant after;
        switch (c.edit) {
        case ValueEdit::Set:
        case ValueEdit::Changed:
        case ValueEdit::ElementAdded:
            after = outlook::Item::propertyIsYesNo(c.property) ? QVariant(1) : valueOf(c.property, dated, true);
            break;
        case ValueEdit::Cleared:
            after = outlook::Item::propertyIsYesNo(c.property) ? QVariant(0) : QVariant();
            break;
        case ValueEdit::Emptied:
        case ValueEdit::AbsentMadeEmpty:
            after = QString(QLatin1String(""));
            break;
        case ValueEdit::ElementRemoved:
            after = valueOf(c.property, dated, false);
            break;
        default:
            after = categoryEdit(c.edit)->second;
            break;
        }
        const QString modified = c.time == EditTime::MovedOn ? OtherProgram::movedOn()
            : c.time == EditTime::Kept                       ? OtherProgram::kept()
                                                             : OtherProgram::setBack(5);
        return write(program, c, after, modified);
    }

    QString entryOf(const ValueEditCase& c) const { return m_entries.value(c.id); }

    void fileOnce(bool first = false)
    {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        if (!first)
            fileAgain();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
    }

    // The items' entry identifiers by case, as made.
    QMap<QString, QString> m_entries;

private:
    static void collect(const std::shared_ptr<outlook::Folder>& folder, const QString& store, const QString& mark,
        QList<EditedContent>& out)
    {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            collect(below->item(i), store + QLatin1Char('/') + below->item(i)->name(), mark, out);
        const auto items = folder->items();
        for (const auto& item : *items) {
            EditedContent content = editedContentOf(*item, mark, store);
            if (!content.caseId.isEmpty())
                out.append(content);
        }
    }
};

// Faults guarded: a copy without a digest (mails, requests, reports) held its source while it held
// each of the source's categories, so that a category the person removed since was never archived
// and the purge deleted the item, its only copies still carrying the category; a person's own
// category beginning with "S:" was taken for the archive's mark, so that its removal was never
// archived either; a value emptied to an empty text counted as new content beside the copy of the
// value absent, and categories respaced counted as new content in a digest, so that a second copy
// of the same content was made.
TEST_F(ValueEditTest, EveryValueOfEveryKindChangedIsArchivedAndNeverPurgedUnarchived)
{
    const QList<ValueEditCase> cases = valueEditCases();
    ASSERT_NO_FATAL_FAILURE(prepare(0, {}));
    ASSERT_NO_FATAL_FAILURE(makeItems(cases));
    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    {
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (const ValueEditCase& c : cases)
            ASSERT_TRUE(edit(person, c)) << c.id.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(fileTwiceMore());

    QMap<QString, const ValueEditCase*> byId;
    for (const ValueEditCase& c : cases)
        byId.insert(c.id, &c);
    const auto describe = [&](const QString& id) {
        const ValueEditCase* c = byId.value(id);
        return c ? QStringLiteral("%1 %2 %3, %4").arg(c->typeName, c->property, QLatin1String(nameOf(c->edit)),
                       QLatin1String(nameOf(c->time)))
                 : id;
    };
    const QList<EditedContent> before = sourceContents();
    ASSERT_EQ(before.size(), cases.size());
    const QList<EditedContent> archived = copyContents();
    QStringList twice;
    for (const QString& problem : sameContentTwice(archived))
        twice << problem + QStringLiteral(" (") + describe(problem.section(QLatin1Char('|'), 1, 1)) + QLatin1Char(')');
    EXPECT_EQ(twice, QStringList());

    // The purge deletes no item unless a copy holds exactly what it holds now.
    ASSERT_NO_FATAL_FAILURE(purgeEverythingOlderThanNow());
    QSet<QString> left;
    for (const EditedContent& source : sourceContents())
        left.insert(source.entryID);
    const QList<EditedContent> afterPurge = copyContents();
    QStringList purgedUnarchived;
    int purged = 0;
    for (const EditedContent& source : before) {
        if (left.contains(source.entryID))
            continue;
        ++purged;
        if (std::none_of(afterPurge.cbegin(), afterPurge.cend(),
                [&](const EditedContent& copy) { return copy.sameAs(source); }))
            purgedUnarchived << describe(source.caseId);
    }
    EXPECT_EQ(purgedUnarchived, QStringList()) << "purged while no copy holds them";
    std::cout << purged << " of " << before.size() << " items purged" << std::endl;
    EXPECT_GT(purged, 0);
}

// Fault guarded: after the configuration was cleared and the same one written again over the same
// store folder (as the setup does), the next runs archived again what the earlier configuration's
// stores held: a meeting request or a report alone in its year's store took a second copy there
// (it carries no identity, and the look-up before the store's first add asked by identity), and a
// contact dated in an earlier year, whose time the first run's identity moved to today, was copied
// into this year's store (only the store the add went to was asked).
TEST_F(ValueEditTest, SettingTheArchiveUpAgainOverTheSameFolderCopiesNothingAgain)
{
    ASSERT_NO_FATAL_FAILURE(prepare(0, {}));
    const QDate today = QDate::currentDate();
    struct Made
    {
        QString typeName;
        QDateTime dated;
    };
    // A meeting request and a report each alone in a year of its own; contacts made last year.
    QList<Made> plan { { QStringLiteral("MeetingItem"), QDateTime(QDate(today.year() - 3, 6, 1), QTime(10, 0)) },
        { QStringLiteral("ReportItem"), QDateTime(QDate(today.year() - 2, 6, 1), QTime(10, 0)) } };
    for (int i = 0; i < 5; ++i)
        plan.append({ QStringLiteral("ContactItem"), QDateTime(QDate(today.year() - 1, 3, 1 + i), QTime(9, 0)) });
    plan.append({ QStringLiteral("DistListItem"), QDateTime(QDate(today.year() - 1, 4, 1), QTime(9, 0)) });
    {
        const auto application = outlook::Application::create();
        const auto mixed = application->session()->folders()->item(1)->folders()->item(s_mixedFolder);
        for (int i = 0; i < plan.size(); ++i) {
            const auto item = outlook::Item::create(plan.at(i).typeName);
            item->attachToFolder(mixed->store(), mixed->folderId());
            item->setSubject(QStringLiteral("%1 %2").arg(plan.at(i).typeName).arg(i));
            item->setBody(QStringLiteral("as made"));
            if (item->hasProperty(QStringLiteral("ReceivedTime")))
                item->setProperty(QStringLiteral("ReceivedTime"), plan.at(i).dated);
            item->itemProperties()->add(s_caseProperty, outlook::UserProperties::Text, false)->setValue(item->subject());
            item->save();
            m_entries.insert(item->subject(), item->entryID());
        }
        application->quit();
    }
    {
        // Made and last changed on their day, as the mail client left them.
        OtherProgram person(m_mailbox);
        ASSERT_TRUE(person.open());
        for (int i = 0; i < plan.size(); ++i) {
            const qint64 at = plan.at(i).dated.toSecsSinceEpoch();
            ASSERT_TRUE(person.change(m_entries.value(QStringLiteral("%1 %2").arg(plan.at(i).typeName).arg(i)),
                QStringLiteral("creation_time = ?"), { at }, OtherProgram::at(at)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    const auto copiesOfEach = [] {
        QMap<QString, int> counted;
        for (const EditedContent& copy : copyContents())
            ++counted[copy.caseId];
        return counted;
    };
    const QMap<QString, int> filed = copiesOfEach();
    ASSERT_EQ(filed.size(), plan.size());

    // Cleared, and the same configuration written again over the same store folder, its agent
    // made again over the same folder.
    ASSERT_TRUE(engine.attach());
    engine.root().Begin();
    engine.root().SetConfigured(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.root().Configured(); }, 30000));
    letGo();
    ScenarioEngine::configure(checks.storePath, QDir(checks.storePath).filePath(QStringLiteral("../backup")));
    ASSERT_TRUE(engine.attach());
    ASSERT_FALSE(ScenarioEngine::createAgent(engine.root().History(), s_agent, m_mixedPath).isNull());
    letGo();

    ASSERT_NO_FATAL_FAILURE(fileOnce(true));
    const QDateTime newest = QDateTime::currentDateTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(1); }, 10000));
    ASSERT_NO_FATAL_FAILURE(fileOnce());
    EXPECT_EQ(copiesOfEach(), filed);
}

} // namespace
