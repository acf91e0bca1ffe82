// The purge over a small archive: watched folders in a mail client profile of the test's own, the
// agent's items filed into a real period store through the agent store's operations, and an agent
// of the test's own with a real monitor. Covers which items go (age, type tests, equivalent copy),
// the purge warning's answers, items changed or added while the user decides, and an abort. Every
// test ends by checking that each item it started with is still in its folder or has an
// equivalent archived copy.
#include "engine/agents/PurgeAgent.h"
#include "engine/agents/PurgeArchive.h"
#include "engine/agents/PurgeRun.h"
#include "engine/agents/PurgeSelection.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "platform/automation/EventSink.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/UserProperties.h"
#include "engine/stores/ItemComparison.h"
#include "engine/stores/tests/StoresFixture.h"
#include "interfaces/EngineTypes.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TaskItem.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

// The agent as the purge reads it; the question goes to `listener`, and with none it gets the
// engine's unanswered result.
class TestAgent : public PurgeAgent
{
public:
    QString name() override { return agentName; }
    qint16 index() override { return agentIndex; }
    qint16 removePeriod() override { return days; }
    bool purgeDisabled() override { return disabled; }
    QStringList folders() override { return paths; }
    bool subFolders() override { return false; }
    QString monitorType() override { return type; }
    qint32 purgeNotify() override { return notifySetting; }
    void setLastPurge(AutomationDate value) override { lastPurge = value; }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return session; }
    std::shared_ptr<Monitor> monitor() override { return watcher; }
    qint16 notify(QVariant& notifyType, QVariant& details) override
    {
        EXPECT_EQ(notifyType.toInt(), qint32(SLNotifyType::NTPurgeWarning));
        PurgeNotifyDetails asked;
        EXPECT_TRUE(PurgeNotifyDetails::fromVariant(details, asked));
        questions.append(asked);
        if (engine)
            return engine->Notify(notifyType, details);
        if (!listener)
            return qint16(slPurgeNotifyResult::PRDontContinue);
        return listener(asked);
    }

    QString agentName;
    qint16 agentIndex = 3;
    QString type;
    qint16 days = 30;
    bool disabled = false;
    QStringList paths;
    qint32 notifySetting = qint32(slPurgeNotify::PNDontAsk);
    AutomationDate lastPurge {};
    std::shared_ptr<outlook::NameSpace> session;
    std::shared_ptr<Monitor> watcher = std::make_shared<Monitor>();
    std::function<qint16(const PurgeNotifyDetails&)> listener;
    // When set, the question goes to the engine root, which asks its connected clients.
    std::shared_ptr<Stowlet> engine;
    QList<PurgeNotifyDetails> questions;
};

// The archive of the one agent store under test.
class TestArchive : public PurgeArchive
{
public:
    FoundItems findCopies(ItemFamily family, const QString& name, const std::shared_ptr<outlook::Item>& item) override
    {
        if (item->subject() == failOn)
            return std::nullopt;
        if (name != agentStore->folderName())
            return QList<std::shared_ptr<outlook::Item>>();
        FoundItems found = agentStore->findItem(family, agentStore->filingContext(), item);
        if (found && handOut) {
            for (auto& copy : *found)
                copy = handOut(copy);
        }
        return found;
    }
    // With keepsLookUps, a run of look-ups as the history's archive keeps it (the stores read a
    // step's items at once); without, each look-up on its own.
    std::optional<FilingContext> lookUpContext(const QString& name) override
    {
        if (!keepsLookUps || name != agentStore->folderName())
            return std::nullopt;
        return agentStore->filingContext();
    }
    FoundItems findCopies(ItemFamily family, const FilingContext& lookUps, const std::shared_ptr<outlook::Item>& item) override
    {
        if (item->subject() == failOn)
            return std::nullopt;
        FoundItems found = agentStore->findItem(family, lookUps, item);
        if (found && handOut) {
            for (auto& copy : *found)
                copy = handOut(copy);
        }
        return found;
    }
    bool holds(const std::shared_ptr<outlook::Folder>& folder) override
    {
        return folder && top && folder->storeID() == top->storeID();
    }
    std::shared_ptr<AgentStore> agentStore;
    // The archive's period store.
    std::shared_ptr<outlook::Folder> top;
    QString failOn;
    bool keepsLookUps = true;
    // When set, what the archive hands out in place of each copy it found.
    std::function<std::shared_ptr<outlook::Item>(const std::shared_ptr<outlook::Item>&)> handOut;
};

// Another program's connection to a store file, as the mail client has to the mailbox: its write,
// one transaction, commits at once when the file is free; when the file is locked, the write waits
// for it (busy time-out) on a thread of its own, as that program would, and commits once it can.
class OtherWriter
{
public:
    struct Statement
    {
        QString sql;
        QVariantList values;
    };

    OtherWriter(QString path, QList<Statement> statements)
        : m_path(std::move(path))
        , m_statements(std::move(statements))
    {
    }
    ~OtherWriter() { finish(); }

    // Starts the write and waits until it has committed or met the file locked.
    void start()
    {
        m_thread = std::thread([this] { write(); });
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_atOnce.has_value(); }));
    }
    bool started() const { return m_thread.joinable() || m_finished; }
    // Whether the write committed at once, the file being free.
    bool committedAtOnce()
    {
        const std::lock_guard lock(m_mutex);
        return m_atOnce.value_or(false);
    }
    // Waits until the write has ended; whether it committed.
    bool finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        m_finished = true;
        return m_committed;
    }

private:
    void write()
    {
        const QString name = QStringLiteral("other.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            if (db.open()) {
                const bool atOnce = commitOnce(db);
                {
                    const std::lock_guard lock(m_mutex);
                    m_atOnce = atOnce;
                }
                m_changed.notify_all();
                m_committed = atOnce;
                if (!atOnce) {
                    QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 30000"));
                    m_committed = commitOnce(db);
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        const std::lock_guard lock(m_mutex);
        if (!m_atOnce)
            m_atOnce = false;
        m_changed.notify_all();
    }
    bool commitOnce(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        for (const Statement& statement : std::as_const(m_statements)) {
            query.prepare(statement.sql);
            for (const QVariant& value : statement.values)
                query.addBindValue(value);
            if (!query.exec()) {
                query.exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
        if (query.exec(QStringLiteral("COMMIT")))
            return true;
        query.exec(QStringLiteral("ROLLBACK"));
        return false;
    }

    QString m_path;
    QList<Statement> m_statements;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<bool> m_atOnce;
    bool m_committed = false;
    bool m_finished = false;
};

constexpr int mailFolder = 6;
constexpr int calendarFolder = 9;
constexpr int taskFolder = 13;

QDateTime daysAgo(int days)
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date().addDays(-days), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

class PurgeRunTest : public StoresFixture
{
protected:
    void setUpAgent(const QString& agentName, const QString& folderType, int defaultItemType)
    {
        period->agent = agentName;
        period->agentType = folderType;
        period->first = at(2004, 1, 1);
        period->last = at(2035, 12, 31, 23, 59, 59);
        store = agentStore();
        archive->agentStore = store;
        archive->top = period->top;
        period->top->setName(QStringLiteral("Archive"));
        const auto root = attach(QStringLiteral("watched.pst"));
        watched = root->folders()->add(QStringLiteral("Watched"), defaultItemType);
        agent.agentName = agentName;
        agent.type = folderType;
        agent.session = m_session;
        agent.paths = { watched->folderPath() };
        run = std::make_unique<PurgeRun>(agent, archive);
    }

    std::shared_ptr<outlook::Item> add(const QString& typeName, const QString& subject, const QDateTime& when)
    {
        auto made = item(watched, typeName, subject, when);
        if (made->hasProperty(QStringLiteral("ReceivedTime"))) {
            made->setProperty(QStringLiteral("ReceivedTime"), when);
            made->save();
        }
        made->overrideTimes(when, when);
        everyItem.append(made);
        return made;
    }

    // Files the item as the filing run does: through the agent store, with its folder category.
    void file(const std::shared_ptr<outlook::Item>& source)
    {
        const QString category = QStringLiteral("S:") + watched->folderPath();
        const QString type = source->typeName();
        bool filed = false;
        if (type == QLatin1String("MailItem"))
            filed = store->AddMailItem(source, category);
        else if (type == QLatin1String("AppointmentItem"))
            filed = store->AddAppointmentItem(source, category);
        else if (type == QLatin1String("TaskItem"))
            filed = store->AddTaskItem(source, category);
        else if (type == QLatin1String("NoteItem"))
            filed = store->AddNoteItem(source, category);
        else
            filed = store->AddGenericItem(source, category);
        ASSERT_TRUE(filed) << source->subject().toStdString();
        // Filing marks the item, which moves its modification time to now; the test's items were
        // filed when they were last changed, so both the item and its copies' stamps go back.
        const QDateTime when = source->creationTime();
        source->overrideTimes(when, when);
        const auto family = PurgeSelection::kindOfType(type)->family;
        const auto copies = store->findItem(family, store->filingContext(), source);
        ASSERT_TRUE(copies);
        for (const auto& copy : *copies) {
            if (copy->itemProperties()->find(EngineProcessValues::modStampPropertyName())) {
                ItemMarks::writeModStamp(*copy, ItemComparison::stampOf(*AutomationDateTime::fromDateTime(when)));
                copy->save();
            }
        }
    }

    void clearWatched()
    {
        const auto items = watched->items();
        QList<std::shared_ptr<outlook::Item>> all(items->begin(), items->end());
        for (const auto& left : all)
            left->deleteItem();
        everyItem.clear();
    }

    QSet<QString> remaining()
    {
        QSet<QString> subjects;
        const auto items = watched->items();
        for (const auto& left : *items)
            subjects.insert(left->subject());
        return subjects;
    }

    // Each item the test made is still in its folder, or else a copy of it with its subject and
    // text reads back from the agent's folder of the period store.
    void expectNothingLost()
    {
        const QSet<QString> left = remaining();
        const auto agentFolder = period->top->folders()->item(period->agent);
        ASSERT_TRUE(agentFolder);
        const auto stores = agentFolder->folders();
        for (const auto& made : everyItem) {
            const QString subject = made->subject();
            if (left.contains(subject))
                continue;
            bool copied = false;
            for (int i = 1; i <= stores->count(); ++i) {
                const auto copies = stores->item(i)->items();
                for (const auto& copy : *copies)
                    copied = copied || (copy->subject() == subject && copy->body() == made->body());
            }
            EXPECT_TRUE(copied) << "lost: " << subject.toStdString();
        }
    }

    std::shared_ptr<TestArchive> archive = std::make_shared<TestArchive>();
    std::shared_ptr<AgentStore> store;
    std::shared_ptr<outlook::Folder> watched;
    TestAgent agent;
    std::unique_ptr<PurgeRun> run;
    QList<std::shared_ptr<outlook::Item>> everyItem;
};

class MailPurge : public PurgeRunTest
{
protected:
    void SetUp() override
    {
        PurgeRunTest::SetUp();
        setUpAgent(QStringLiteral("Mail agent"), QStringLiteral("Mail and Post"), mailFolder);
        file(add(QStringLiteral("MailItem"), QStringLiteral("old, filed"), daysAgo(400)));
        add(QStringLiteral("MailItem"), QStringLiteral("old, never filed"), daysAgo(400));
        auto edited = add(QStringLiteral("MailItem"), QStringLiteral("old, edited after filing"), daysAgo(400));
        file(edited);
        edited->setBody(QStringLiteral("changed since"));
        edited->save();
        auto flagged = add(QStringLiteral("MailItem"), QStringLiteral("old, flagged"), daysAgo(400));
        std::dynamic_pointer_cast<outlook::MailItem>(flagged)->setFlagStatus(2);
        flagged->save();
        flagged->overrideTimes(daysAgo(400), daysAgo(400));
        file(flagged);
        file(add(QStringLiteral("MailItem"), QStringLiteral("recent, filed"), daysAgo(2)));
        file(add(QStringLiteral("PostItem"), QStringLiteral("old post, filed"), daysAgo(400)));
    }

    const QSet<QString> kept { QStringLiteral("old, never filed"), QStringLiteral("old, edited after filing"),
        QStringLiteral("old, flagged"), QStringLiteral("recent, filed") };
    QSet<QString> all() const
    {
        return kept + QSet<QString> { QStringLiteral("old, filed"), QStringLiteral("old post, filed") };
    }
};

TEST_F(MailPurge, DeletesOnlyOldItemsWithAnEquivalentCopy)
{
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), kept);
    EXPECT_TRUE(agent.questions.isEmpty());
    EXPECT_NE(agent.lastPurge, AutomationDate {});
    EXPECT_FALSE(agent.watcher->purging());
    expectNothingLost();
}

// A remove period that cannot be a count of days back is logged and keeps every item.
// A move into the archive leaves the archive's file attached to the mailbox's connection, whose
// write lock then covers the archive too: the copies read back beside it must not hold the commit up.
TEST_F(MailPurge, AMailboxThatMovedAnItemIntoTheArchivePurgesAsBefore)
{
    add(QStringLiteral("MailItem"), QStringLiteral("moved away"), daysAgo(400))->move(period->top);
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), kept);
}

TEST_F(MailPurge, ARemovePeriodBelowZeroOrTooLongToCountKeepsEveryItem)
{
    const struct
    {
        qint16 days;
        const char* logged;
    } cases[] = {
        // 30,000 days are past the seconds a 32-bit count holds.
        { 30000, "CalculateSeconds" },
        { -1, "Invalid RemovePeriod: -1" },
        { -32768, "Invalid RemovePeriod: -32768" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        log->takeLines();
        agent.days = c.days;
        EXPECT_TRUE(run->run());
        EXPECT_EQ(remaining(), all());
        EXPECT_TRUE(log->hasLineContaining(QString::fromLatin1(c.logged)))
            << log->lines().join(QLatin1Char('\n')).toStdString();
    }
    expectNothingLost();
}

TEST_F(MailPurge, OnlyAnExplicitContinueLetsTheBatchGo)
{
    const struct
    {
        const char* name;
        std::function<qint16(const PurgeNotifyDetails&)> listener;
        bool purged;
    } cases[] = {
        { "no listener", nullptr, false },
        { "don't continue", [](const PurgeNotifyDetails&) { return qint16(1); }, false },
        { "another answer", [](const PurgeNotifyDetails&) { return qint16(7); }, false },
        { "a failing question", [](const PurgeNotifyDetails&) -> qint16 { throw AutomationError::objectNotSet(); },
            false },
        { "continue", [](const PurgeNotifyDetails&) { return qint16(0); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case files its own items afresh into the same folder.
        clearWatched();
        file(add(QStringLiteral("MailItem"), QStringLiteral("old, filed"), daysAgo(400)));
        add(QStringLiteral("MailItem"), QStringLiteral("old, never filed"), daysAgo(400));
        agent.notifySetting = qint32(slPurgeNotify::PNAsk);
        agent.listener = c.listener;
        agent.questions.clear();
        EXPECT_TRUE(run->run());
        ASSERT_EQ(agent.questions.size(), 1);
        EXPECT_EQ(agent.questions[0].ItemCount, 1);
        EXPECT_EQ(agent.questions[0].ItemType, QStringLiteral("MailItems"));
        EXPECT_EQ(agent.questions[0].Folder, watched->folderPath());
        EXPECT_EQ(agent.questions[0].AgentName, QStringLiteral("Mail agent"));
        EXPECT_EQ(agent.questions[0].AgentIndex, 3);
        EXPECT_EQ(remaining().contains(QStringLiteral("old, filed")), !c.purged);
        EXPECT_TRUE(remaining().contains(QStringLiteral("old, never filed")));
    }
}

TEST_F(MailPurge, TheEnginesQuestionKeepsTheItemsUntilAClientSaysContinue)
{
    agent.notifySetting = qint32(slPurgeNotify::PNAsk);
    agent.engine = std::make_shared<Stowlet>();
    // No client connected.
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), all());

    // A client that answers "continue".
    EventConnection client(agent.engine->handle(), [](const QString& event, QVariantList& args) {
        if (event == QLatin1String("Notify"))
            args[2] = QVariant::fromValue(qint16(slPurgeNotifyResult::PRContinue));
    });
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), kept);
    expectNothingLost();
}

TEST_F(MailPurge, ItemsChangedOrAddedWhileTheUserDecidesStay)
{
    agent.notifySetting = qint32(slPurgeNotify::PNAsk);
    agent.listener = [&](const PurgeNotifyDetails& asked) {
        if (asked.ItemType == QLatin1String("MailItems")) {
            const auto items = watched->items();
            for (const auto& left : *items) {
                if (left->subject() == QLatin1String("old, filed")) {
                    left->setBody(QStringLiteral("edited while asked"));
                    left->save();
                }
            }
            file(add(QStringLiteral("MailItem"), QStringLiteral("filed while asked"), daysAgo(400)));
        }
        return qint16(0);
    };
    EXPECT_TRUE(run->run());
    EXPECT_TRUE(remaining().contains(QStringLiteral("old, filed")));
    EXPECT_TRUE(remaining().contains(QStringLiteral("filed while asked")));
    EXPECT_FALSE(remaining().contains(QStringLiteral("old post, filed")));
    expectNothingLost();
}

TEST_F(MailPurge, AnItemWhoseArchivedCopyChangesOrGoesWhileTheUserDecidesStays)
{
    const struct
    {
        const char* name;
        std::function<void(const std::shared_ptr<outlook::Item>& copy)> change;
    } cases[] = {
        { "copy edited",
            [](const std::shared_ptr<outlook::Item>& copy) {
                copy->setBody(QStringLiteral("edited in the archive while asked"));
                copy->save();
            } },
        { "copy deleted", [](const std::shared_ptr<outlook::Item>& copy) { copy->deleteItem(); } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QString subject = QStringLiteral("old, filed, ") + QLatin1String(each.name);
        file(add(QStringLiteral("MailItem"), subject, daysAgo(400)));
        agent.notifySetting = qint32(slPurgeNotify::PNAsk);
        agent.listener = [&](const PurgeNotifyDetails& asked) {
            if (asked.ItemType != QLatin1String("MailItems"))
                return qint16(0);
            const auto stores = period->top->folders()->item(period->agent)->folders();
            for (int i = 1; i <= stores->count(); ++i) {
                const auto copies = stores->item(i)->items();
                const QList<std::shared_ptr<outlook::Item>> all(copies->begin(), copies->end());
                for (const auto& copy : all) {
                    if (copy->subject() == subject)
                        each.change(copy);
                }
            }
            return qint16(0);
        };
        EXPECT_TRUE(run->run());
        EXPECT_TRUE(remaining().contains(subject));
        EXPECT_FALSE(remaining().contains(QStringLiteral("old, filed")));
    }
}

// Exactly the mails with an equivalent copy go, whether the archive looks their copies up a step at
// a time or one by one: a copy missing, differing in a field the look-up or the comparison reads,
// or changed or deleted between the selection and the deletion (also within the same second, so
// that its modification time reads the same) keeps its mail. All the cases share one step.
TEST_F(MailPurge, ExactlyTheMailsWithAnEquivalentCopyGo)
{
    using ItemPtr = std::shared_ptr<outlook::Item>;
    using Change = std::function<void(const ItemPtr&)>;
    const Change editBody = [](const ItemPtr& changed) {
        changed->setBody(QStringLiteral("changed"));
        changed->save();
    };
    // The same edit, its modification time put back as if made in the second it was looked at.
    const Change editBodyInTheSameSecond = [](const ItemPtr& changed) {
        const QDateTime created = changed->creationTime();
        const QDateTime modified = changed->lastModificationTime();
        changed->setBody(QStringLiteral("changed"));
        changed->save();
        changed->overrideTimes(created, modified);
    };
    const Change deleteIt = [](const ItemPtr& gone) { gone->deleteItem(); };
    const struct
    {
        const char* name;
        bool filed;
        Change itemBefore; // after the filing, before the run
        Change copyBefore;
        Change itemWhileAsked; // between the selection and the deletion
        Change copyWhileAsked;
        bool purged;
    } cases[] = {
        { "equivalent copy", true, {}, {}, {}, {}, true },
        { "never filed", false, {}, {}, {}, {}, false },
        { "copy deleted", true, {}, deleteIt, {}, {}, false },
        { "copy with another text", true, {}, editBody, {}, {}, false },
        { "copy with another importance", true, {},
            [](const ItemPtr& copy) {
                copy->setImportance(2);
                copy->save();
            },
            {}, {}, false },
        { "item with a category the copy lacks", true,
            [](const ItemPtr& item) {
                item->setCategories(QStringLiteral("Red"));
                item->save();
                item->overrideTimes(item->creationTime(), item->creationTime());
            },
            {}, {}, {}, false },
        { "item edited after filing", true, editBody, {}, {}, {}, false },
        { "copy deleted while asked", true, {}, {}, {}, deleteIt, false },
        { "copy edited while asked", true, {}, {}, {}, editBody, false },
        { "copy edited while asked in the same second", true, {}, {}, {}, editBodyInTheSameSecond, false },
        { "item edited while asked", true, {}, {}, editBody, {}, false },
        { "item edited while asked in the same second", true, {}, {}, editBodyInTheSameSecond, {}, false },
        { "another equivalent copy", true, {}, {}, {}, {}, true },
    };
    const auto copyOf = [&](const QString& subject) -> ItemPtr {
        const auto stores = period->top->folders()->item(period->agent)->folders();
        for (int i = 1; i <= stores->count(); ++i) {
            const auto copies = stores->item(i)->items();
            for (const auto& copy : *copies) {
                if (copy->subject() == subject)
                    return copy;
            }
        }
        return nullptr;
    };
    for (const bool keepsLookUps : { true, false }) {
        SCOPED_TRACE(keepsLookUps ? "copies looked up a step at a time" : "copies looked up one by one");
        clearWatched();
        archive->keepsLookUps = keepsLookUps;
        const QString round = keepsLookUps ? QStringLiteral("stepped: ") : QStringLiteral("one by one: ");
        QHash<QString, ItemPtr> items;
        QSet<QString> kept;
        for (const auto& c : cases) {
            const QString subject = round + QLatin1String(c.name);
            auto made = add(QStringLiteral("MailItem"), subject, daysAgo(400));
            made->setBody(QStringLiteral("text of ") + subject);
            made->save();
            made->overrideTimes(daysAgo(400), daysAgo(400));
            if (c.filed)
                file(made);
            items.insert(subject, made);
            if (!c.purged)
                kept.insert(subject);
        }
        const auto apply = [&](const Change& change, const ItemPtr& target) {
            if (change && target)
                change(target);
        };
        for (const auto& c : cases) {
            const QString subject = round + QLatin1String(c.name);
            apply(c.itemBefore, items.value(subject));
            apply(c.copyBefore, copyOf(subject));
        }
        agent.notifySetting = qint32(slPurgeNotify::PNAsk);
        agent.listener = [&](const PurgeNotifyDetails&) {
            for (const auto& c : cases) {
                const QString subject = round + QLatin1String(c.name);
                apply(c.itemWhileAsked, items.value(subject));
                apply(c.copyWhileAsked, copyOf(subject));
            }
            return qint16(slPurgeNotifyResult::PRContinue);
        };
        EXPECT_TRUE(run->run());
        ASSERT_EQ(agent.questions.size(), 1);
        agent.questions.clear();
        EXPECT_EQ(remaining(), kept);
        expectNothingLost();
    }
}

// Another program writes the mailbox or the archive between a step's check and its deletion: an
// item it changed, or whose copy it changed, is never deleted on the strength of the check made
// before, and a new mail that takes the row id of an item it deleted is never deleted in its place.
TEST_F(MailPurge, AnotherProgramsWriteDuringAStepKeepsWhatItChanged)
{
    using Statement = OtherWriter::Statement;
    enum class Where { Mailbox, Archive };
    const QString newEntryID = outlook::Store::newEntryID();
    const struct
    {
        const char* name;
        Where where;
        // The statements, given the target's entry identifier in the file written.
        std::function<QList<Statement>(const QString& entryID)> statements;
    } cases[] = {
        { "the text edited", Where::Mailbox,
            [](const QString& id) {
                return QList<Statement> { { QStringLiteral("UPDATE items SET body = 'edited elsewhere' WHERE entry_id = ?"),
                    { id } } };
            } },
        { "flagged for follow-up", Where::Mailbox,
            [](const QString& id) {
                return QList<Statement> { { QStringLiteral("UPDATE items SET props = json_set(coalesce(props, '{}'),"
                                                           " '$.FlagStatus', 2) WHERE entry_id = ?"),
                    { id } } };
            } },
        { "deleted, and a new mail in its row", Where::Mailbox,
            [&](const QString& id) {
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                return QList<Statement> { { QStringLiteral("DELETE FROM items WHERE entry_id = ?"), { id } },
                    { QStringLiteral("INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                                     " categories, creation_time, last_modification_time, received_time,"
                                     " is_recurring, complete, props)"
                                     " VALUES (?, ?, 'MailItem', 'IPM.Note', 'new mail', '', '', ?, ?, ?, 0, 0, '{}')"),
                        { newEntryID, watched->folderId(), now, now, now } } };
            } },
        { "its copy edited", Where::Archive,
            [](const QString& id) {
                return QList<Statement> { { QStringLiteral("UPDATE items SET body = 'edited elsewhere' WHERE entry_id = ?"),
                    { id } } };
            } },
        { "its copy deleted", Where::Archive,
            [](const QString& id) { return QList<Statement> { { QStringLiteral("DELETE FROM items WHERE entry_id = ?"), { id } } }; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearWatched();
        file(add(QStringLiteral("MailItem"), QStringLiteral("old mail"), daysAgo(400)));
        // The newest item of the mailbox: the one with the highest row id.
        const auto target = add(QStringLiteral("MailItem"), QStringLiteral("old mail, written elsewhere"), daysAgo(400));
        file(target);
        std::shared_ptr<outlook::Item> copy;
        const auto found = store->findItem(ItemFamily::Mail, store->filingContext(), target);
        ASSERT_TRUE(found && !found->isEmpty());
        copy = found->constFirst();
        const bool inMailbox = c.where == Where::Mailbox;
        OtherWriter writer(inMailbox ? watched->storeFilePath() : copy->parent()->storeFilePath(),
            c.statements(inMailbox ? target->entryID() : copy->entryID()));
        run->setStepChecked([&] {
            if (!writer.started())
                writer.start();
        });
        EXPECT_TRUE(run->run());
        run->setStepChecked({});
        ASSERT_TRUE(writer.started());
        const bool inTheGap = writer.committedAtOnce();
        EXPECT_TRUE(writer.finish());
        const QSet<QString> left = remaining();
        if (QLatin1String(c.name).startsWith(QLatin1String("deleted"))) {
            EXPECT_TRUE(left.contains(QStringLiteral("new mail")));
        } else if (inTheGap) {
            EXPECT_TRUE(left.contains(QStringLiteral("old mail, written elsewhere")));
        }
        EXPECT_FALSE(left.contains(QStringLiteral("old mail")));
    }
}

// Another program takes the whole file of the copies (an exclusive lock) as the deletion begins,
// and lets it go 800 ms later: longer than a step waits for a lock, shorter than a run does. The
// step is done again once the lock has passed, and the old filed items go all the same.
TEST_F(MailPurge, ALockOnTheCopiesFileThatPassesDuringAStepKeepsNoItem)
{
    std::thread holder;
    const auto joined = qScopeGuard([&] {
        if (holder.joinable())
            holder.join();
    });
    agent.notifySetting = qint32(slPurgeNotify::PNAsk);
    agent.listener = [&](const PurgeNotifyDetails& asked) {
        if (asked.ItemType != QLatin1String("MailItems") || holder.joinable())
            return qint16(0);
        const auto stores = period->top->folders()->item(period->agent)->folders();
        const QString copies = stores->item(1)->storeFilePath();
        std::promise<bool> locked;
        std::future<bool> taken = locked.get_future();
        holder = std::thread([copies, &locked] {
            const QString name = QStringLiteral("copies-holder");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(copies);
                const bool held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
                locked.set_value(held);
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        EXPECT_TRUE(taken.get());
        return qint16(0);
    };
    EXPECT_TRUE(run->run());
    EXPECT_TRUE(holder.joinable());
    EXPECT_EQ(remaining(), kept);
    expectNothingLost();
}

// A purge whose deletions did not reach the disk is not complete: a commit that fails (another
// program keeps reading the mailbox past the busy time-out) or a step that fails keeps the items,
// counts none as purged, leaves LastPurge as it was and is logged; the run answers false.
TEST_F(MailPurge, DeletionsNotCommittedLeaveTheRunIncomplete)
{
    const QString mailbox = watched->storeFilePath();
    std::optional<QSqlDatabase> reader;
    const QString readerName = QStringLiteral("reader");
    const struct
    {
        const char* name;
        std::function<void()> atTheStep;
        const char* logged;
    } cases[] = {
        { "a commit that fails",
            [&] {
                // A read transaction: the mailbox's commit cannot take the file until it ends.
                reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readerName);
                reader->setDatabaseName(mailbox);
                ASSERT_TRUE(reader->open());
                QSqlQuery query(*reader);
                ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
                ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM items")) && query.next());
            },
            "is busy" },
        { "a step that fails", [] { outlook::Item::queueFailure(QStringLiteral("Delete")); },
            "Failure atempting to Purge: MailItem(s) From: " },
    };
    watched->store()->exec(QStringLiteral("PRAGMA busy_timeout = 200"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearWatched();
        for (int i = 0; i < 3; ++i)
            file(add(QStringLiteral("MailItem"), QStringLiteral("old mail %1").arg(i), daysAgo(400)));
        const QSet<QString> before = remaining();
        agent.lastPurge = {};
        log->takeLines();
        bool stepped = false;
        run->setStepChecked([&] {
            if (!std::exchange(stepped, true))
                c.atTheStep();
        });
        EXPECT_FALSE(run->run());
        run->setStepChecked({});
        outlook::Item::clearFailures();
        if (reader) {
            QSqlQuery(*reader).exec(QStringLiteral("COMMIT"));
            reader->close();
            reader.reset();
            QSqlDatabase::removeDatabase(readerName);
        }
        EXPECT_TRUE(stepped);
        EXPECT_EQ(remaining(), before);
        EXPECT_EQ(agent.lastPurge, AutomationDate {});
        EXPECT_EQ(agent.watcher->ProgressCounterRead(QStringLiteral("PurgedItems")), 0);
        EXPECT_TRUE(log->hasLineContaining(QString::fromLatin1(c.logged))) << log->lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log->hasLineContaining(QStringLiteral("The purge did not complete")));
    }
    watched->store()->exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(outlook::Store::defaultBusyTimeout));
    expectNothingLost();
}

TEST_F(MailPurge, ADisabledAgentPurgesNothingAndKeepsItsDate)
{
    agent.disabled = true;
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), all());
    EXPECT_EQ(agent.lastPurge, AutomationDate {});
}

TEST_F(MailPurge, AnAbortEndsTheRunWithNothingMoreAskedOrDeleted)
{
    // An earlier request does not cut a new run short.
    agent.watcher->Abort();
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), kept);

    // The stop arrives while the mail batch is asked about: that batch stays although its answer
    // consents, the post handler asks nothing and deletes nothing, the abort is confirmed and the
    // run ends without its date.
    clearWatched();
    file(add(QStringLiteral("MailItem"), QStringLiteral("old mail"), daysAgo(400)));
    for (qsizetype i = 0; i <= PurgeSelection::stepItems; ++i)
        file(add(QStringLiteral("PostItem"), QStringLiteral("old post %1").arg(i), daysAgo(400)));
    const qsizetype all = remaining().size();
    agent.lastPurge = {};
    agent.notifySetting = qint32(slPurgeNotify::PNAsk);
    agent.listener = [&](const PurgeNotifyDetails& asked) {
        if (asked.ItemType == QLatin1String("MailItems"))
            agent.watcher->Abort();
        return qint16(0);
    };
    EXPECT_FALSE(run->run());
    EXPECT_EQ(agent.lastPurge, AutomationDate {});
    EXPECT_TRUE(agent.watcher->aborted());
    ASSERT_EQ(agent.questions.size(), 1);
    EXPECT_EQ(agent.questions[0].ItemType, QStringLiteral("MailItems"));
    EXPECT_EQ(remaining().size(), all);
    expectNothingLost();
}

// One walk of the folder finds the candidates of every type it holds: each item's stamp is read
// once however many types there are, and exactly the items with an equivalent copy go.
TEST_F(MailPurge, OneWalkOfTheFolderFindsTheCandidatesOfEveryType)
{
    clearWatched();
    const QStringList types { QStringLiteral("MailItem"), QStringLiteral("PostItem"), QStringLiteral("NoteItem"),
        QStringLiteral("ContactItem"), QStringLiteral("DocumentItem"), QStringLiteral("ReportItem"),
        QStringLiteral("MeetingItem") };
    QSet<QString> expected;
    for (const QString& type : types) {
        file(add(type, type + QStringLiteral(" filed"), daysAgo(400)));
        add(type, type + QStringLiteral(" not filed"), daysAgo(400));
        expected << type + QStringLiteral(" not filed");
    }
    const int held = watched->items()->count();
    const qint64 before = outlook::Items::stampsRead();
    EXPECT_TRUE(run->run());
    EXPECT_EQ(outlook::Items::stampsRead() - before, held);
    EXPECT_EQ(remaining(), expected);
    expectNothingLost();
}

// A step's look-ups, checks and deletions cost their statements once for the step: a step of many
// mails runs hardly more of them than a step of a few.
TEST_F(MailPurge, AStepRunsItsStatementsOnceWhateverItsItems)
{
    const auto statementsOfAPurgeOf = [&](qsizetype mails) {
        clearWatched();
        for (qsizetype i = 0; i < mails; ++i)
            file(add(QStringLiteral("MailItem"), QStringLiteral("old mail %1").arg(i), daysAgo(400)));
        const qint64 before = outlook::Store::statementsRun();
        EXPECT_TRUE(run->run());
        const qint64 ran = outlook::Store::statementsRun() - before;
        EXPECT_TRUE(remaining().isEmpty());
        expectNothingLost();
        return ran;
    };
    constexpr qsizetype few = 5;
    const qint64 ofFew = statementsOfAPurgeOf(few);
    const qint64 ofAStep = statementsOfAPurgeOf(PurgeSelection::stepItems);
    EXPECT_LT(ofAStep - ofFew, PurgeSelection::stepItems - few) << ofFew << " against " << ofAStep;
}

TEST_F(MailPurge, EveryItemTypeGoesOnlyWithAnEquivalentCopy)
{
    clearWatched();
    const QStringList types { QStringLiteral("NoteItem"), QStringLiteral("ContactItem"), QStringLiteral("DistListItem"),
        QStringLiteral("DocumentItem"), QStringLiteral("ReportItem"), QStringLiteral("MeetingItem"),
        QStringLiteral("TaskRequestItem") };
    QSet<QString> expected;
    for (const QString& type : types) {
        file(add(type, type + QStringLiteral(" filed"), daysAgo(400)));
        add(type, type + QStringLiteral(" not filed"), daysAgo(400));
        auto edited = add(type, type + QStringLiteral(" edited"), daysAgo(400));
        file(edited);
        edited->setBody(QStringLiteral("changed after filing"));
        edited->save();
        expected << type + QStringLiteral(" not filed") << type + QStringLiteral(" edited");
    }
    // A remote item (a header whose message stays on the server) cannot be filed: it stays.
    add(QStringLiteral("RemoteItem"), QStringLiteral("remote"), daysAgo(400));
    expected << QStringLiteral("remote");
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), expected);
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Failure atempting")))
        << log->lines().join(QLatin1Char('\n')).toStdString();
    expectNothingLost();
}

// A journal item is filed but never purged: it stays, and the folder's purge says nothing of it.
TEST_F(MailPurge, AJournalItemIsPassedOverWithoutAWord)
{
    clearWatched();
    add(QStringLiteral("JournalItem"), QStringLiteral("journal"), daysAgo(400));
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), QSet<QString> { QStringLiteral("journal") });
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("JournalItem")))
        << log->lines().join(QLatin1Char('\n')).toStdString();
    expectNothingLost();
}

// A copy counts only as it stands committed in its store: not one with changes in memory (though
// what is stored matches), nor one never saved.
TEST_F(MailPurge, OnlyASavedCopyWithoutPendingChangesCounts)
{
    using ItemPtr = std::shared_ptr<outlook::Item>;
    const struct
    {
        const char* name;
        std::function<ItemPtr(const ItemPtr&)> handOut;
    } cases[] = {
        { "pending change", [](const ItemPtr& copy) {
             copy->setBody(copy->body());
             return copy;
         } },
        { "never saved", [](const ItemPtr& copy) {
             const auto fresh = outlook::Item::create(copy->typeName());
             fresh->attachToFolder(copy->store(), copy->parent()->folderId());
             for (const char* name : { "Subject", "Body", "Categories", "Importance", "MessageClass" })
                 fresh->setProperty(QString::fromLatin1(name), copy->property(QString::fromLatin1(name)));
             return fresh;
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        archive->handOut = c.handOut;
        EXPECT_TRUE(run->run());
        EXPECT_EQ(remaining(), all());
    }
    archive->handOut = nullptr;
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), kept);
    expectNothingLost();
}

TEST_F(MailPurge, AFailedLookUpKeepsTheWholeTypeOfTheFolder)
{
    archive->failOn = QStringLiteral("old, never filed");
    EXPECT_TRUE(run->run());
    EXPECT_TRUE(remaining().contains(QStringLiteral("old, filed")));
    EXPECT_FALSE(remaining().contains(QStringLiteral("old post, filed")));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Failure atempting to Purge: MailItem(s) From: ")));
    expectNothingLost();
}

// A folder of the archive watched by mistake: it is passed over (logged), so that neither its
// copies nor the items they stand for are taken for their own equivalents; the watched folders
// are purged as ever.
TEST_F(MailPurge, AFolderInsideTheArchiveIsNeverPurged)
{
    const auto agentFolder = period->top->folders()->item(period->agent);
    ASSERT_TRUE(agentFolder);
    ASSERT_GT(agentFolder->folders()->count(), 0);
    const auto archived = agentFolder->folders()->item(1);
    const int copies = archived->items()->count();
    ASSERT_GT(copies, 0);
    agent.paths = { archived->folderPath(), watched->folderPath() };
    EXPECT_TRUE(run->run());
    EXPECT_EQ(archived->items()->count(), copies);
    EXPECT_EQ(remaining(), kept);
    EXPECT_TRUE(log->hasLineContaining(
        QStringLiteral("Stowlet Agent.PurgeFolder: A folder inside the archive is not purged: ") + archived->folderPath()));
    // Its handlers, called on their own, delete nothing there either.
    run->purgeType(archived, QStringLiteral("MailItem"));
    EXPECT_EQ(archived->items()->count(), copies);
    expectNothingLost();
}

// A look-up that hands back the item itself never makes it its own equivalent copy.
TEST_F(MailPurge, AnItemIsNeverItsOwnEquivalentCopy)
{
    archive->handOut = [&](const std::shared_ptr<outlook::Item>& copy) -> std::shared_ptr<outlook::Item> {
        for (const auto& source : everyItem) {
            if (source->subject() == copy->subject())
                return source;
        }
        return copy;
    };
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), all());
    archive->handOut = nullptr;
    expectNothingLost();
}

// A remote item is never archived: the purge does not look it up, counts it neither as missing
// from the archive nor as lacking an equivalent, logs nothing of it, and keeps it.
TEST_F(MailPurge, ARemoteItemIsNeitherLookedUpNorCountedAndStays)
{
    clearWatched();
    add(QStringLiteral("RemoteItem"), QStringLiteral("remote"), daysAgo(400));
    log->takeLines();
    EXPECT_TRUE(run->purgeType(watched, QStringLiteral("RemoteItem")));
    EXPECT_EQ(agent.watcher->ProgressCounterRead(QStringLiteral("Progress")), 1);
    EXPECT_EQ(agent.watcher->ProgressCounterRead(QStringLiteral("NotInFile")), 0);
    EXPECT_EQ(agent.watcher->ProgressCounterRead(QStringLiteral("NoFileEquivalants")), 0);
    EXPECT_EQ(remaining(), QSet<QString> { QStringLiteral("remote") });
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST(PurgeSelectionTable, EveryTypeHasItsHandlerAndBatchText)
{
    const struct
    {
        const char* type;
        const char* batch;
    } cases[] = {
        { "NoteItem", "NoteItems" },
        { "MailItem", "MailItems" },
        { "PostItem", "PostItems" },
        { "AppointmentItem", "AppointmentItems" },
        { "TaskItem", "TaskItems" },
        { "DocumentItem", "DocumentItems" },
        { "RemoteItem", "RemoteItems" },
        { "DistListItem", "DistListItems" },
        { "ContactItem", "ContactItems" },
        { "ReportItem", "ReportItem" },
        { "MeetingItem", "MeetingItem" },
        { "TaskRequestItem", "TaskRequestItem" },
        { "TaskRequestAcceptedItem", "TaskRequestAcceptedItem" },
        { "TaskRequestDeclineItem", "TaskRequestDeclineItem" },
        { "TaskRequestUpdateItem", "TaskRequestUpdateItem" },
    };
    for (const auto& c : cases) {
        const PurgeKind* kind = PurgeSelection::kindOfType(QString::fromLatin1(c.type));
        ASSERT_NE(kind, nullptr) << c.type;
        EXPECT_EQ(PurgeSelection::kindOfBatch(QString::fromLatin1(c.batch)), kind) << c.type;
    }
    EXPECT_EQ(PurgeSelection::kindOfType(QStringLiteral("JournalItem")), nullptr);
    EXPECT_EQ(PurgeSelection::kindOfType(QStringLiteral("mailitem")), nullptr);
    EXPECT_TRUE(PurgeRun::isGenMessageType(QStringLiteral("MeetingItem")));
    EXPECT_FALSE(PurgeRun::isGenMessageType(QStringLiteral("MailItem")));
}

// How each purged type's copy is compared: mail, notes, appointments and tasks by their own
// comparison, every other type as a generic item (by stamp, or by content without user properties).
TEST(PurgeSelectionTable, EveryTypeIsComparedAsItsKindSays)
{
    using C = CopyComparison;
    const struct
    {
        const char* type;
        CopyComparison comparison;
    } cases[] = {
        { "MailItem", C::Mail },
        { "NoteItem", C::Note },
        { "AppointmentItem", C::Appointment },
        { "TaskItem", C::Task },
        { "PostItem", C::Generic },
        { "ContactItem", C::Generic },
        { "DistListItem", C::Generic },
        { "DocumentItem", C::Generic },
        { "RemoteItem", C::Generic },
        { "ReportItem", C::Generic },
        { "MeetingItem", C::Generic },
        { "TaskRequestItem", C::Generic },
    };
    for (const auto& c : cases) {
        const PurgeKind* kind = PurgeSelection::kindOfType(QString::fromLatin1(c.type));
        ASSERT_NE(kind, nullptr) << c.type;
        EXPECT_EQ(kind->comparison, c.comparison) << c.type;
    }
}

class CalendarPurge : public PurgeRunTest
{
protected:
    void SetUp() override
    {
        PurgeRunTest::SetUp();
        setUpAgent(QStringLiteral("Calendar agent"), QStringLiteral("Calendar"), calendarFolder);
    }

    std::shared_ptr<outlook::AppointmentItem> appointment(
        const QString& subject, const QDateTime& start, const QDateTime& end)
    {
        auto made = std::dynamic_pointer_cast<outlook::AppointmentItem>(
            add(QStringLiteral("AppointmentItem"), subject, start));
        made->setStart(start);
        made->setEnd(end);
        made->save();
        return made;
    }
};

TEST_F(CalendarPurge, OnlyAppointmentsWhoseWholeSpanIsOldGo)
{
    file(appointment(QStringLiteral("over long ago"), daysAgo(400), daysAgo(400).addSecs(3600)));
    file(appointment(QStringLiteral("started long ago, still running"), daysAgo(400), daysAgo(-3)));
    auto series = appointment(QStringLiteral("series without end"), daysAgo(400), daysAgo(400).addSecs(3600));
    auto pattern = series->getRecurrencePattern();
    pattern->setRecurrenceType(outlook::RecurrencePattern::Type::Weekly);
    pattern->setPatternStartDate(daysAgo(400));
    pattern->setNoEndDate(true);
    series->save();
    file(series);
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(),
        (QSet<QString> { QStringLiteral("started long ago, still running"), QStringLiteral("series without end") }));
    expectNothingLost();
}

class TaskPurge : public PurgeRunTest
{
protected:
    void SetUp() override
    {
        PurgeRunTest::SetUp();
        setUpAgent(QStringLiteral("Task agent"), QStringLiteral("Tasks"), taskFolder);
    }

    std::shared_ptr<outlook::TaskItem> task(const QString& subject, const QDateTime& due, bool complete)
    {
        auto made = std::dynamic_pointer_cast<outlook::TaskItem>(add(QStringLiteral("TaskItem"), subject, due));
        made->setDueDate(due);
        made->setComplete(complete);
        made->save();
        return made;
    }
};

TEST_F(TaskPurge, OnlyCompletedTasksDueBeforeTheCutoffGo)
{
    file(task(QStringLiteral("done long ago"), daysAgo(400), true));
    file(task(QStringLiteral("open, long overdue"), daysAgo(400), false));
    file(task(QStringLiteral("done, due soon"), daysAgo(-5), true));
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), (QSet<QString> { QStringLiteral("open, long overdue"), QStringLiteral("done, due soon") }));
    expectNothingLost();
}

// A series is dated by its pattern: while open and without an end it never ages; once complete it
// is dated by the pattern's start, as it is filed.
TEST_F(TaskPurge, ASeriesWithoutEndStaysCompletedOrNot)
{
    for (const bool complete : { false, true }) {
        auto series = task(complete ? QStringLiteral("completed series") : QStringLiteral("open series"),
            daysAgo(400), complete);
        auto pattern = series->getRecurrencePattern();
        pattern->setRecurrenceType(outlook::RecurrencePattern::Type::Weekly);
        pattern->setPatternStartDate(daysAgo(400));
        pattern->setNoEndDate(true);
        series->save();
        ASSERT_TRUE(series->isRecurring());
        file(series);
    }
    EXPECT_TRUE(run->run());
    EXPECT_EQ(remaining(), (QSet<QString> { QStringLiteral("open series"), QStringLiteral("completed series") }));
    expectNothingLost();
}

} // namespace
