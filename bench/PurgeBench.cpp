// A purge of QV_BENCH_PURGE_ITEMS (default 20,000) mails of one kind from the Inbox of a mailbox of
// QV_BENCH_PURGE_MAILBOX (default 200,000) items, by the real engine on a private bus:
// - the mailbox is the profile builder's items of every kind over the three years before now,
//   with one agent watching the Inbox and its sub-folder; its first filing is untimed;
// - in each of three rounds, the mails to purge are added to the Inbox, received years earlier,
//   and filed by the agent's next run: the filing rate of the same items; the agent then purges
//   them (everything else in the Inbox is newer than its remove period): the purge rate, beside a
//   raw SQLite delete of the same rows in one transaction, on a copy of the store file taken
//   before the purge; the medians of the rounds' rates are printed;
// - during the filing and during the purge a second process (this program with --ping) pings the
//   engine every 100 ms; the longest time a ping waited for its answer is the engine's longest
//   silence in that run;
// - meanwhile a third process (this program with --write) writes the Inbox's store file as another
//   program would (SQLite's busy handler, a 10 s time-out), one short transaction every 50 ms: the
//   longest wait of its writes, and how many failed, in each run.
// With QV_BENCH_PURGE_READ_MS=<ms> (3000, say) another program reads instead of writing: a process
// (this program with --read) waits for the first commit to the Inbox's store file in each run (in
// a purge, that of its first deletions), then holds a read transaction on it for that long; the
// engine's commits wait for that reader meanwhile. It prints how long the read was held and how
// many of the Inbox's items the run had deleted when it began.
// With QV_BENCH_PURGE_NO_INDEX=1 each purge meets archive stores whose look-up indexes could not
// be built: the engine is started again before it with the indexes dropped and the files read by
// this process until the purge ends.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/ProfileFill.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/EventSink.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

// The profile builder makes twenty items (of its kinds and folders) for each count it is given.
constexpr int itemsPerCount = 20;
constexpr int runMsecs = 60 * 60 * 1000;
// Older than anything the profile builder makes (three years back), younger than the mails added.
constexpr qint16 removePeriodDays = 3 * 365 + 60;
// Rounds of filing and purging, of which the medians are printed.
constexpr int roundCount = 3;
const QString agentName = QStringLiteral("Received Emails");

// The pinging process: pings the engine every 100 ms until the stop file appears, then prints the
// longest wait for an answer in milliseconds and the number of pings.
int ping(const QString& stopFile)
{
    const bench::BusPing engine(QStringLiteral("QVStowlet"));
    if (!engine.isValid())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    qint64 longestNs = 0;
    int pings = 0;
    QElapsedTimer since;
    while (!QFile::exists(stopFile)) {
        since.start();
        engine();
        longestNs = std::max(longestNs, since.nsecsElapsed());
        ++pings;
        const qint64 left = 100 - since.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    std::printf("%.1f %d\n", longestNs / 1e6, pings);
    return 0;
}

// The store file opened as another program opens it: SQLite's own busy handler, a 10 s time-out.
QSqlDatabase openAsOtherProgram(const QString& connection, const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    db.open();
    return db;
}

// The writing process: one short write transaction to the store file every 50 ms until the stop
// file appears, then prints the longest wait of a write in milliseconds, the writes, how many failed
// and how much of the longest wait went to taking the file's write lock (the rest is its own writes
// and commit).
int write(const QString& file, const QString& stopFile)
{
    const QString name = QStringLiteral("other");
    qint64 longestNs = 0;
    qint64 longestLockNs = 0;
    int writes = 0;
    int failed = 0;
    {
        QSqlDatabase db = openAsOtherProgram(name, file);
        if (!db.isOpen())
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        QSqlQuery query(db);
        QElapsedTimer since;
        while (!QFile::exists(stopFile)) {
            since.start();
            const bool locked = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            const qint64 lockNs = since.nsecsElapsed();
            const bool written = locked
                && query.exec(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES ('other program', '%1')")
                        .arg(writes))
                && query.exec(QStringLiteral("COMMIT"));
            if (!written) {
                query.exec(QStringLiteral("ROLLBACK"));
                ++failed;
            }
            if (since.nsecsElapsed() > longestNs) {
                longestNs = since.nsecsElapsed();
                longestLockNs = lockNs;
            }
            ++writes;
            QThread::msleep(50);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    std::printf("%.1f %d %d %.1f\n", longestNs / 1e6, writes, failed, longestLockNs / 1e6);
    return 0;
}

// The reading process: once another connection has committed to the store file (its data version
// changed), one read transaction held for the milliseconds; then prints how long it was held, the
// reads held (none when no commit came before the stop file) and how many items were gone from the
// file's items table when the read began.
int read(const QString& file, int holdMs, const QString& stopFile)
{
    const QString name = QStringLiteral("reader");
    double heldMs = 0;
    int reads = 0;
    qint64 gone = 0;
    {
        QSqlDatabase db = openAsOtherProgram(name, file);
        if (!db.isOpen())
            return 1;
        QSqlQuery query(db);
        // Each statement is finished once read: one left active would keep its read open.
        const auto value = [&query](const QString& sql) {
            const qint64 found = query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
            query.finish();
            return found;
        };
        const qint64 itemsBefore = value(QStringLiteral("SELECT count(*) FROM items"));
        const qint64 versionBefore = value(QStringLiteral("PRAGMA data_version"));
        std::printf("ready\n");
        std::fflush(stdout);
        bool committed = false;
        while (!committed && !QFile::exists(stopFile)) {
            QThread::msleep(10);
            committed = value(QStringLiteral("PRAGMA data_version")) != versionBefore;
        }
        if (committed && query.exec(QStringLiteral("BEGIN"))) {
            gone = itemsBefore - value(QStringLiteral("SELECT count(*) FROM items"));
            QElapsedTimer held;
            held.start();
            QThread::msleep(static_cast<unsigned long>(holdMs));
            query.exec(QStringLiteral("COMMIT"));
            heldMs = held.nsecsElapsed() / 1e6;
            ++reads;
        }
        while (!QFile::exists(stopFile))
            QThread::msleep(10);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    std::printf("%.1f %d %lld\n", heldMs, reads, static_cast<long long>(gone));
    return 0;
}

// The profile builder's items, written in one batch of transactions; answers how many.
int buildMailbox(int itemsPerKind)
{
    const auto application = outlook::Application::create();
    const int total = bench::ProfileFill::everyKind(application, itemsPerKind);
    application->quit();
    return total;
}

// A pinging, writing or reading process for the span of one run.
class Pinger
{
public:
    // The pinging process.
    Pinger()
        : Pinger(QStringLiteral("--ping"), {})
    {
    }
    // A writing process (or, with a hold, a reading one) on the store file.
    explicit Pinger(const QString& storeFile, int readHoldMs = 0)
        : Pinger(readHoldMs > 0 ? QStringLiteral("--read") : QStringLiteral("--write"),
              readHoldMs > 0 ? QStringList { storeFile, QString::number(readHoldMs) } : QStringList { storeFile })
    {
    }
    // The longest silence (or write's wait, or read's hold) in milliseconds and the number of pings
    // (or writes, or reads); third, the writes that failed (or the items gone before the read);
    // fourth, the milliseconds of the longest write's wait that went to taking the lock.
    std::pair<double, int> stop(qint64* third = nullptr, double* fourth = nullptr)
    {
        QFile file(m_stopFile);
        file.open(QIODevice::WriteOnly);
        file.close();
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 60000))
            return { -1, 0 };
        const QStringList figures = QString::fromUtf8(m_process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (third)
            *third = figures.value(2).toLongLong();
        if (fourth)
            *fourth = figures.value(3).toDouble();
        return { figures.value(0).toDouble(), figures.value(1).toInt() };
    }

private:
    Pinger(const QString& mode, QStringList arguments)
        : m_stopFile(QDir(testHome()).filePath(QStringLiteral("stop") + mode))
    {
        QFile::remove(m_stopFile);
        arguments.prepend(mode);
        arguments.append(m_stopFile);
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
        if (QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30000))
            m_process.readLine();
    }

    QString m_stopFile;
    QProcess m_process;
};

// The mails to purge: rows written straight into the Inbox's store file in one transaction,
// received over 2019 and 2020, modified now (so that the agent's next run files them). Each round's
// mails have subjects and times of their own, so that none has another round's copies.
void addOldMail(int count, int round)
{
    const auto application = outlook::Application::create();
    const auto inbox = application->session()->getDefaultFolder(outlook::NameSpace::FolderInbox);
    outlook::Store& store = *inbox->store();
    {
        outlook::Store::Transaction transaction(store);
        const qint64 base = QDateTime(QDate(2019, 1, 1), QTime(9, round)).toSecsSinceEpoch();
        const qint64 step = std::max<qint64>(1, 2LL * 364 * 86400 / count);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                                  " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body,"
                                  " categories, creation_time, last_modification_time, received_time, is_recurring,"
                                  " complete, props)"
                                  " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', 'Old ' || ? || '.' || i,"
                                  " hex(randomblob(100 + (i * 7919) % 2000)), '', ? + i * ?, ?, ? + i * ?, 0, 0, '{}'"
                                  " FROM n"),
            { count, inbox->folderId(), round, base, step, now, base, step });
        transaction.commit();
    }
    application->quit();
}

struct Inbox
{
    QString path;
    QString storeFile;
    int items = 0;
};

Inbox inbox()
{
    const auto application = outlook::Application::create();
    const auto folder = application->session()->getDefaultFolder(outlook::NameSpace::FolderInbox);
    const Inbox found { folder->folderPath(), folder->store()->path(), folder->items()->count() };
    application->quit();
    return found;
}

// The entry identifiers of the items table of a store file.
QSet<QString> entryIDs(const QString& file)
{
    QSet<QString> ids;
    const QString name = QStringLiteral("entryids");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(QStringLiteral("SELECT entry_id FROM items"), db);
        while (query.next())
            ids.insert(query.value(0).toString());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ids;
}

// Deletes the rows of those items (with their properties and attachments) from the file in one
// transaction, durably, as SQLite alone does it; answers the seconds it took.
double rawDelete(const QString& file, const QSet<QString>& ids)
{
    const QString name = QStringLiteral("rawdelete");
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        const auto run = [&](const QString& sql) {
            if (!query.exec(sql))
                qFatal("%s", qPrintable(query.lastError().text()));
        };
        run(QStringLiteral("PRAGMA synchronous=FULL"));
        run(QStringLiteral("CREATE TEMP TABLE gone(entry_id TEXT PRIMARY KEY)"));
        run(QStringLiteral("BEGIN"));
        query.prepare(QStringLiteral("INSERT INTO gone VALUES (?)"));
        for (const QString& id : ids) {
            query.addBindValue(id);
            query.exec();
        }
        run(QStringLiteral("COMMIT"));
        QElapsedTimer clock;
        clock.start();
        run(QStringLiteral("BEGIN IMMEDIATE"));
        run(QStringLiteral("CREATE TEMP TABLE goneids AS SELECT id FROM items WHERE entry_id IN (SELECT entry_id FROM gone)"));
        run(QStringLiteral("DELETE FROM user_properties WHERE item_id IN (SELECT id FROM goneids)"));
        run(QStringLiteral("DELETE FROM attachments WHERE item_id IN (SELECT id FROM goneids)"));
        run(QStringLiteral("DELETE FROM items WHERE id IN (SELECT id FROM goneids)"));
        run(QStringLiteral("COMMIT"));
        seconds = clock.nsecsElapsed() / 1e9;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return seconds;
}

// The archive stores as the purge meets them when their look-up indexes could not be built: the
// indexes dropped, and each file read by another connection, so that the engine cannot add them
// back (it reads the files, and writes none of them, while it purges).
class StoresWithoutIndexes
{
public:
    explicit StoresWithoutIndexes(const QString& folder)
    {
        QDirIterator files(folder, { QStringLiteral("*.pst") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QStringLiteral("held%1").arg(m_names.size());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(files.next());
            db.open();
            m_names.append(name);
            QSqlQuery query(db);
            for (const QString& sql : { QStringLiteral("DROP INDEX IF EXISTS items_folder_created"),
                     QStringLiteral("DROP INDEX IF EXISTS items_folder_received"), QStringLiteral("BEGIN"),
                     QStringLiteral("SELECT count(*) FROM meta") }) {
                if (!query.exec(sql))
                    qFatal("%s", qPrintable(query.lastError().text()));
            }
        }
    }
    ~StoresWithoutIndexes()
    {
        for (const QString& name : std::as_const(m_names)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name);
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
    StoresWithoutIndexes(const StoresWithoutIndexes&) = delete;
    StoresWithoutIndexes& operator=(const StoresWithoutIndexes&) = delete;

private:
    QStringList m_names;
};

// The seconds between the monitor's start and end events of the next run of one kind.
class RunClock
{
public:
    RunClock(const MonitorRef& monitor, osProcessingEvents started, osProcessingEvents ended)
        : m_events(monitor.handle(), [this, started, ended](const QString& event, QVariantList& args) {
            if (event != QLatin1String("ProcessingStatus"))
                return;
            const auto kind = osProcessingEvents(args.value(0).toInt());
            if (kind == started)
                m_clock.start();
            else if (kind == ended && m_clock.isValid())
                m_seconds = m_clock.nsecsElapsed() / 1e9;
        })
    {
    }
    double seconds() const { return m_seconds; }

private:
    EventConnection m_events;
    QElapsedTimer m_clock;
    double m_seconds = 0;
};

// One round: the mails to purge added and filed by the agent's next run, then purged by the one
// after, with a copy of the store file as it was before the purge for the raw delete.
struct Round
{
    int purged = 0;
    qsizetype gone = 0;
    int inboxItems = 0;
    double purgeRate = 0;
    double fileRate = 0;
    double rawRate = 0;
    std::pair<double, int> purgeSilence;
    std::pair<double, int> fileSilence;
    // Another program's writes to the Inbox's file: the longest wait and the writes, and the failed;
    // or its read: how long it was held and the reads, and the purge's deletions before it.
    std::pair<double, int> purgeOther;
    std::pair<double, int> fileOther;
    int failedWrites = 0;
    qint64 deletedBeforeRead = 0;
    // Of the longest write's wait during the purge, the part that went to taking the lock.
    double purgeWriteLockMs = 0;
};

// The milliseconds another program holds its read in each run (QV_BENCH_PURGE_READ_MS), or none
// when it writes instead.
int readHoldMs()
{
    return qEnvironmentVariableIntValue("QV_BENCH_PURGE_READ_MS");
}

// Ends the engine and starts it again with the archive stores without their look-up indexes and
// read by this process: it opens them as it opens stores whose indexes could not be built.
bool restartWithoutIndexes(std::unique_ptr<ScenarioEngine>& engine, AgentRef& agent, const QDir& home,
    std::optional<StoresWithoutIndexes>& stores)
{
    agent = AgentRef();
    engine->release();
    if (!QTest::qWaitFor([] { return !ScenarioEngine::running(); }, runMsecs))
        return false;
    stores.emplace(home.filePath(QStringLiteral("stores")));
    engine = std::make_unique<ScenarioEngine>();
    if (!engine->attach())
        return false;
    agent = engine->agent(agentName);
    return true;
}

std::optional<Round> purgeRound(std::unique_ptr<ScenarioEngine>& engine, AgentRef& agent, int toPurge, int number, const QDir& home)
{
    Round round;
    engine->stopAndSettle(runMsecs);
    addOldMail(toPurge, number);
    {
        const StowletRef root = engine->root();
        const qint64 archivedBefore = root.History().ItemsCount();
        const RunClock clock(root.Monitor(), osProcessingEvents::osFilingStarted, osProcessingEvents::osFilingComplete);
        Pinger pinger;
        Pinger other(inbox().storeFile, readHoldMs());
        agent.SetPurgeDisabled(true);
        agent.SetLastFile(AutomationDate {});
        engine->run();
        if (!engine->waitForRun(runMsecs))
            return std::nullopt;
        round.fileSilence = pinger.stop();
        qint64 failed = 0;
        round.fileOther = other.stop(&failed);
        if (!readHoldMs())
            round.failedWrites += int(failed);
        round.fileRate = (root.History().ItemsCount() - archivedBefore) / clock.seconds();
    }

    engine->stopAndSettle(runMsecs);
    const Inbox full = inbox();
    const QString copy = home.filePath(QStringLiteral("rawdelete.sqlite"));
    QFile::remove(copy);
    QFile::copy(full.storeFile, copy);
    std::optional<StoresWithoutIndexes> withoutIndexes;
    if (qEnvironmentVariableIntValue("QV_BENCH_PURGE_NO_INDEX") && !restartWithoutIndexes(engine, agent, home, withoutIndexes))
        return std::nullopt;
    agent.SetPurgeDisabled(false);
    agent.SetLastPurge(AutomationDate {});
    double purgeSeconds = 0;
    {
        const StowletRef root = engine->root();
        const RunClock clock(root.Monitor(), osProcessingEvents::osPurgingStarted, osProcessingEvents::osPurgingComplete);
        Pinger pinger;
        Pinger other(full.storeFile, readHoldMs());
        // An engine started again begins as at a start-up.
        if (withoutIndexes)
            engine->start();
        else
            engine->run();
        if (!engine->waitForRun(runMsecs))
            return std::nullopt;
        round.purgeSilence = pinger.stop();
        qint64 third = 0;
        round.purgeOther = other.stop(&third, &round.purgeWriteLockMs);
        if (readHoldMs())
            round.deletedBeforeRead = third;
        else
            round.failedWrites += int(third);
        purgeSeconds = clock.seconds();
    }
    withoutIndexes.reset();
    engine->stopAndSettle(runMsecs);
    QSet<QString> gone = entryIDs(copy);
    gone.subtract(entryIDs(full.storeFile));
    round.gone = gone.size();
    round.rawRate = gone.size() / rawDelete(copy, gone);
    round.inboxItems = full.items;
    round.purged = full.items - inbox().items;
    round.purgeRate = round.purged / purgeSeconds;
    QFile::remove(copy);
    return round;
}

int runBench()
{
    const int mailbox = bench::sizeFromEnv("QV_BENCH_PURGE_MAILBOX", 200000);
    const int toPurge = bench::sizeFromEnv("QV_BENCH_PURGE_ITEMS", 20000);
    QElapsedTimer built;
    built.start();
    const int made = buildMailbox((mailbox + itemsPerCount - 1) / itemsPerCount);
    std::printf("Mailbox: %d items made in %.1f s\n", made, built.elapsed() / 1000.0);
    std::fflush(stdout);

    if (!ErrorLogClient::attach() || !ConfigClient::attach())
        return 1;
    const QDir home(testHome());
    home.mkpath(QStringLiteral("stores"));
    home.mkpath(QStringLiteral("backup"));
    ScenarioEngine::configure(home.filePath(QStringLiteral("stores")), home.filePath(QStringLiteral("backup")));
    auto engine = std::make_unique<ScenarioEngine>();
    if (!engine->attach())
        return 1;
    // Only the engine and the agent are held from here on: the engine can end when they let go.
    engine->root().SetLogging(QStringLiteral("On"));
    const Inbox before = inbox();
    AgentRef agent = engine->root().History().CreateAgent(agentName);
    agent.SetPurgeDisabled(true);
    agent.SetStoreUnits(QStringLiteral("Year"));
    agent.AddFolder(before.path);

    QElapsedTimer first;
    first.start();
    engine->start();
    if (!engine->waitForRun(runMsecs))
        return 1;
    std::printf("First filing of the Inbox (%d items): %.1f s\n", before.items, first.elapsed() / 1000.0);
    std::fflush(stdout);

    agent.SetRemovePeriod(removePeriodDays);
    agent.SetPurgeNotify(slPurgeNotify::PNDontAsk);
    QList<Round> rounds;
    for (int i = 0; i < roundCount; ++i) {
        const std::optional<Round> round = purgeRound(engine, agent, toPurge, i + 1, home);
        if (!round)
            return 1;
        rounds.append(*round);
        std::printf("Round %d: purged %d items at %.0f items/s, raw delete %.0f items/s (ratio %.2f), filed %.0f items/s;"
                    " silence %.0f ms (purge), %.0f ms (filing); ",
            i + 1, round->purged, round->purgeRate, round->rawRate, round->rawRate / round->purgeRate, round->fileRate,
            round->purgeSilence.first, round->fileSilence.first);
        if (readHoldMs()) {
            std::printf("another program's read held %.0f ms (purge, begun after %lld deletions), %.0f ms (filing)\n",
                round->purgeOther.first, static_cast<long long>(round->deletedBeforeRead), round->fileOther.first);
        } else {
            std::printf("another program's writes waited %.0f ms (purge, %.0f ms of it for the lock), %.0f ms (filing)\n",
                round->purgeOther.first, round->purgeWriteLockMs, round->fileOther.first);
        }
        std::fflush(stdout);
        if (round->purged != toPurge)
            break;
    }

    const auto median = [&rounds](double Round::*figure) {
        QList<double> values;
        for (const Round& round : std::as_const(rounds))
            values.append(round.*figure);
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const auto longest = [&rounds](std::pair<double, int> Round::*silence) {
        std::pair<double, int> worst { 0, 0 };
        for (const Round& round : std::as_const(rounds)) {
            worst.first = std::max(worst.first, (round.*silence).first);
            worst.second += (round.*silence).second;
        }
        return worst;
    };
    double load[1] = { -1 };
    getloadavg(load, 1);
    const double purgeRate = median(&Round::purgeRate);
    const double fileRate = median(&Round::fileRate);
    const double rawRate = median(&Round::rawRate);
    const std::pair<double, int> purgeSilence = longest(&Round::purgeSilence);
    const std::pair<double, int> fileSilence = longest(&Round::fileSilence);
    const std::pair<double, int> purgeOther = longest(&Round::purgeOther);
    const std::pair<double, int> fileOther = longest(&Round::fileOther);
    int failedWrites = 0;
    for (const Round& round : std::as_const(rounds))
        failedWrites += round.failedWrites;
    const Round& last = rounds.constLast();
    std::printf("\nPurge of %d mails (%lld rows gone) from an Inbox of %d items, in a mailbox of %d items%s,"
                " medians of %lld rounds:\n"
                "  purged %.0f items/s; raw SQLite delete of the same rows in one transaction %.0f items/s;"
                " ratio %.2f (goal at most 4)\n"
                "  filing of the same items %.0f items/s; filing per item over purge per item %.2f"
                " (goal at least 1)\n"
                "  the engine's longest silence: %.0f ms during the purges (%d pings), %.0f ms during the filings"
                " (%d pings) (goal at most 1000)\n",
        last.purged, static_cast<long long>(last.gone), last.inboxItems, made,
        qEnvironmentVariableIntValue("QV_BENCH_PURGE_NO_INDEX") ? ", archive stores without look-up indexes" : "",
        static_cast<long long>(rounds.size()),
        purgeRate, rawRate, rawRate / purgeRate, fileRate, purgeRate / fileRate, purgeSilence.first,
        purgeSilence.second, fileSilence.first, fileSilence.second);
    if (readHoldMs()) {
        std::printf("  another program's read of the Inbox's file held %.0f ms at most during the purges (%d reads),"
                    " %.0f ms during the filings (%d reads); every purge whole: %s\n",
            purgeOther.first, purgeOther.second, fileOther.first, fileOther.second,
            std::all_of(rounds.cbegin(), rounds.cend(), [toPurge](const Round& round) { return round.purged == toPurge; })
                ? "yes"
                : "no");
    } else {
        std::printf("  another program's writes to the Inbox's file: longest wait %.0f ms during the purges (%d writes),"
                    " %.0f ms during the filings (%d writes), %d failed (goal at most about 1000, none failed)\n",
            purgeOther.first, purgeOther.second, fileOther.first, fileOther.second, failedWrites);
    }
    std::printf("  load average %.2f\n", load[0]);
    std::fflush(stdout);
    engine->release();
    engine.reset();
    ConfigClient::detach();
    ErrorLogClient::detach();
    return last.purged == toPurge ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--ping")
        return ping(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "--write")
        return write(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && QByteArray(argv[1]) == "--read")
        return read(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]));
    return runBench();
}
