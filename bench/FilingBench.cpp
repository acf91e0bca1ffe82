// An agent files mails of varied size, some with an attachment, from a profile's inbox end to end
// through the history into a fresh archive of period stores, for each size of QV_BENCH_FILING_SIZES
// (comma-separated; default 1000, kept small for a quick run; the full series is
// "1000,10000,50000"; QV_BENCH_FILING_ITEMS names one size instead), once with every mail in one
// year (one period store) and once spread over five years (five stores). The anchor is the raw copy
// of the same rows from the profile's store file into a new SQLite file in one transaction. While
// the run goes on, another thread keeps calling into the engine's thread (a control panel reading
// the monitor's properties through the automation layer) and each call's latency is timed; its
// anchor is the same call while the engine is idle. The commits of the run's batch are counted,
// and those that a call forced (a read-only call forces none). Each run prints the machine's load
// average beside its figures, since the machine may be shared.
//
// A second case files a demo profile of every kind (mail, posts, meeting and task requests,
// reports and documents in the inbox and a sub-folder, appointments, tasks, contacts and
// distribution lists, notes) through an agent per folder into the same kind of archive, for each
// size of QV_BENCH_EVERY_KIND_SIZES (default 1000; the full series is "1000,10000,50000"), beside
// the raw copy of the profile's rows. It prints the time per item of each size and, once all
// sizes ran, how the time per item of each size compares with the one before: linear filing
// keeps it flat.
//
// Each case runs QV_BENCH_FILING_ITERATIONS times (default 1); with more, the summary's medians and
// their ratio stand for the size rather than one sample of a shared machine.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "bench/ProfileFill.h"
#include "engine/agents/Agent.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/Monitor.h"
#include "engine/core/StowletServer.h"
#include "engine/agents/tests/MailAgentArchive.h"
#include "engine/periods/tests/PeriodArchiveFixture.h"
#include "engine/stores/AgentStore.h"
#include "platform/automation/InvokeKind.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;
using qv::bench::sizeFromEnv;

namespace {

const QString agentKey = QStringLiteral("Componants.Stowlet.History.Agents.1");

// An agent of the every-kind profile: the default folder it watches and what it files there.
struct AgentPlan
{
    const char* name;
    const char* monitorType;
    int folderType;
    bool subFolders;
};

const AgentPlan everyKindAgents[] = {
    { "Mail", "Mail and Post", outlook::NameSpace::FolderInbox, true },
    { "Calendar", "Calendar", outlook::NameSpace::FolderCalendar, false },
    { "Tasks", "Tasks", outlook::NameSpace::FolderTasks, false },
    { "Contacts", "Contacts", outlook::NameSpace::FolderContacts, false },
    { "Notes", "Notes", outlook::NameSpace::FolderNotes, false },
};

// The archive of the agent filing tests: a history with one-year periods, one mail agent
// watching the inbox, year stores per agent; or, for a profile of every kind, one agent per
// default folder with items.
class FilingProfile : public PeriodArchiveFixture
{
public:
    enum class Agents { MailOnly, EveryKind };

    explicit FilingProfile(Agents agents = Agents::MailOnly)
    {
        runRoot = std::make_shared<RunRoot>();
        root = runRoot;
        prepareMailAgentArchive(*tree, agentKey);
        if (agents == Agents::EveryKind)
            prepareEveryKindAgents();
        PeriodArchiveFixture::SetUp();
        agent = history->agentCollection()->objectsAs<Agent>().value(0);
        watched = inbox();
        if (agents == Agents::MailOnly) {
            agent->AddFolder(watched->folderPath());
            return;
        }
        for (const AgentPlan& plan : everyKindAgents) {
            for (const auto& each : history->agentCollection()->objectsAs<Agent>()) {
                if (each->name() != QLatin1String(plan.name))
                    continue;
                const auto folder = m_session->getDefaultFolder(plan.folderType);
                each->AddFolder(folder->folderPath());
                watchedFolders.append({ folder, plan.subFolders });
            }
        }
    }
    ~FilingProfile() override
    {
        agent.reset();
        watched.reset();
        watchedFolders.clear();
        PeriodArchiveFixture::TearDown();
        EngineProcessValues::reset();
        StowletServer::reset();
    }
    void TestBody() override { }
    using PeriodArchiveFixture::history;
    using PeriodArchiveFixture::path;

    // The demo profile with that many items per kind (twenty items each), written in one batch.
    void fillEveryKind(int itemsPerKind) { bench::ProfileFill::everyKind(m_app, itemsPerKind); }

    // The items in the archive's periods.
    int archived() const;

    // Every agent's filing, one after the other as the engine's tick runs them.
    bool fileEveryAgent()
    {
        bool filed = true;
        for (const auto& each : history->agentCollection()->objectsAs<Agent>())
            filed = each->runFile() && filed;
        return filed;
    }

    // Mails received over 2024 (or over the years 2020 to 2024), bodies from 200 bytes to about
    // 20 KB, every tenth with an attachment.
    void fill(int count, int years)
    {
        outlook::Store& store = *watched->store();
        outlook::Store::Transaction transaction(store);
        const qint64 base = localTime(2025 - years, 1, 1, 9, 0).toSecsSinceEpoch();
        // Spread evenly over the years, short of their end.
        const qint64 step = std::max<qint64>(1, (years * 364LL * 86400) / count);
        store.exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                       " INSERT INTO items(entry_id, folder_id, type_name, message_class, subject, body, categories,"
                       " creation_time, last_modification_time, received_time, is_recurring, complete, props)"
                       " SELECT upper(hex(randomblob(16))), ?, 'MailItem', 'IPM.Note', 'Subject ' || i,"
                       " hex(randomblob(100 + (i * 7919) % 10000)), '', ? + i * ?, ? + i * ? + 60,"
                       " ? + i * ?, 0, 0, '{}' FROM n"),
            { count, watched->folderId(), base, step, base, step, base, step });
        store.exec(QStringLiteral("INSERT INTO attachments(item_id, position, file_name, data)"
                                  " SELECT id, 1, 'note.txt', randomblob(4000 + (id * 131) % 30000) FROM items"
                                  " WHERE folder_id = ? AND id % 10 = 0"),
            { watched->folderId() });
        transaction.commit();
    }

    std::shared_ptr<RunRoot> runRoot;
    std::shared_ptr<Agent> agent;
    std::shared_ptr<outlook::Folder> watched;
    // The folders of the every-kind agents, each with whether its sub-folders are filed too.
    QList<std::pair<std::shared_ptr<outlook::Folder>, bool>> watchedFolders;

private:
    // The mail agent of prepareMailAgentArchive watches the inbox with its sub-folders; the others
    // follow it with their own kinds and yearly stores.
    void prepareEveryKindAgents()
    {
        const QString agents = QStringLiteral("Componants.Stowlet.History.Agents.");
        for (int i = 0; i < int(std::size(everyKindAgents)); ++i) {
            const AgentPlan& plan = everyKindAgents[i];
            const QString key = agents + QString::number(i + 1) + QLatin1Char('.');
            tree->SetContent(QString::fromLatin1(plan.name), key + QStringLiteral("Name"));
            tree->SetContent(QString::fromLatin1(plan.monitorType), key + QStringLiteral("MonitorType"));
            tree->SetContent(QStringLiteral("Year"), key + QStringLiteral("StoreUnits"));
            tree->SetContent(QVariant::fromValue(qint16(1)), key + QStringLiteral("StoreCount"));
            tree->SetContent(QStringLiteral("'@yyyy'"), key + QStringLiteral("StoreFormat"));
            tree->SetContent(plan.subFolders, key + QStringLiteral("SubFolders"));
        }
    }
};

// The same rows copied by SQLite alone from the profile's store file into a new file, durably.
void rawCopy(const QString& from, const QString& to, bool withProperties = false)
{
    const QString name = QStringLiteral("rawcopy");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(to);
        db.open();
        QSqlQuery query(db);
        const auto run = [&](const QString& sql) {
            if (!query.exec(sql))
                qFatal("%s", qPrintable(query.lastError().text()));
        };
        run(QStringLiteral("PRAGMA synchronous=FULL"));
        run(QStringLiteral("ATTACH DATABASE '%1' AS source").arg(from));
        run(QStringLiteral("CREATE TABLE items AS SELECT * FROM source.items WHERE 0"));
        run(QStringLiteral("CREATE TABLE attachments AS SELECT * FROM source.attachments WHERE 0"));
        if (withProperties)
            run(QStringLiteral("CREATE TABLE user_properties AS SELECT * FROM source.user_properties WHERE 0"));
        run(QStringLiteral("BEGIN IMMEDIATE"));
        run(QStringLiteral("INSERT INTO items SELECT * FROM source.items"));
        run(QStringLiteral("INSERT INTO attachments SELECT * FROM source.attachments"));
        if (withProperties)
            run(QStringLiteral("INSERT INTO user_properties SELECT * FROM source.user_properties"));
        run(QStringLiteral("COMMIT"));
        run(QStringLiteral("DETACH DATABASE source"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The calling thread's time on a CPU and time spent runnable but waiting for one, in seconds, as
// the kernel counts them; on a loaded machine the second tells how much of a run's time was the
// machine's rather than the engine's.
struct ThreadTimes
{
    double onCpu = 0;
    double waitingForCpu = 0;

    static ThreadTimes now()
    {
        ThreadTimes times;
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = file.readAll().simplified().split(' ');
            if (fields.size() >= 2) {
                times.onCpu = fields.at(0).toDouble() / 1e9;
                times.waitingForCpu = fields.at(1).toDouble() / 1e9;
            }
        }
        return times;
    }
    ThreadTimes operator-(const ThreadTimes& earlier) const
    {
        return { onCpu - earlier.onCpu, waitingForCpu - earlier.waitingForCpu };
    }
};

// The items of the folder, and of its sub-folders when asked.
int itemsIn(const std::shared_ptr<outlook::Folder>& folder, bool recurse = true)
{
    int count = folder->items()->count();
    if (recurse) {
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            count += itemsIn(below->item(i), recurse);
    }
    return count;
}

int FilingProfile::archived() const
{
    int count = 0;
    for (const std::shared_ptr<HistoryPeriod>& period : history->periodList()) {
        if (const auto top = period->rootFolder(false))
            count += itemsIn(top);
    }
    return count;
}

// A control panel's calls from another thread into the engine's thread, each waiting for its
// answer, with a millisecond between calls; the latency of each is kept.
class ControlPanelCalls
{
public:
    explicit ControlPanelCalls(QObject* engineThreadObject)
        : m_target(engineThreadObject)
    {
    }
    void start()
    {
        m_stop = false;
        m_thread.reset(QThread::create([this] { loop(); }));
        m_thread->start();
    }
    std::vector<double> stop()
    {
        m_stop = true;
        // The last call may be waiting for the engine's thread: serve it while the caller ends.
        while (!m_thread->wait(1))
            QCoreApplication::processEvents();
        std::lock_guard lock(m_mutex);
        return std::move(m_latencies);
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_latencies.size();
    }

private:
    void loop()
    {
        while (!m_stop) {
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(
                m_target,
                [] {
                    QVariantList args;
                    const auto monitor = StowletServer::ensureMonitor();
                    benchmark::DoNotOptimize(monitor->invoke(QStringLiteral("Filing"), InvokeKind::Get, args));
                    benchmark::DoNotOptimize(monitor->invoke(QStringLiteral("Processing"), InvokeKind::Get, args));
                },
                Qt::BlockingQueuedConnection);
            const double ns = double(timer.nsecsElapsed());
            {
                std::lock_guard lock(m_mutex);
                m_latencies.push_back(ns);
            }
            QThread::msleep(1);
        }
    }

    QObject* m_target;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::vector<double> m_latencies;
};

void BM_AgentFiling(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int years = int(state.range(1));
    const QString where = years == 1 ? QStringLiteral("one store") : QStringLiteral("%1 stores").arg(years);
    QObject engineThread;
    outlook::WriteBatch::Counts before;
    outlook::WriteBatch::Counts after;
    std::size_t callsDuring = 0;
    std::vector<double> during;
    std::vector<double> idle;
    double fileSeconds = 0;
    ThreadTimes fileThread;
    double rawSeconds = 0;
    {
        PairedTiming timing(state, QStringLiteral("file %1 mails through the history, %2").arg(count).arg(where),
            QStringLiteral("raw SQLite copy, same rows"), PairedTiming::Unit::Milliseconds);
        for (auto _ : state) {
            FilingProfile profile;
            profile.fill(count, years);
            const QString rawTarget = profile.path(QStringLiteral("rawcopy.sqlite"));
            ControlPanelCalls calls(&engineThread);
            bool filed = false;
            QElapsedTimer clock;
            timing.run(
                [&] {
                    clock.start();
                    calls.start();
                    before = outlook::WriteBatch::counts();
                    const ThreadTimes threadBefore = ThreadTimes::now();
                    filed = profile.agent->runFile();
                    fileThread = ThreadTimes::now() - threadBefore;
                    after = outlook::WriteBatch::counts();
                    const auto latencies = calls.stop();
                    fileSeconds = clock.nsecsElapsed() / 1e9;
                    callsDuring = latencies.size();
                    during.insert(during.end(), latencies.begin(), latencies.end());
                },
                [&] {
                    clock.start();
                    QFile::remove(rawTarget);
                    rawCopy(profile.watched->store()->path(), rawTarget);
                    rawSeconds = clock.nsecsElapsed() / 1e9;
                });
            // The same calls with the engine idle in its event loop.
            calls.start();
            while (calls.count() < 500)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            const auto latencies = calls.stop();
            idle.insert(idle.end(), latencies.begin(), latencies.end());

            // The archive also holds one structure record per store.
            if (!filed || profile.archived() < count) {
                state.SkipWithError("not every mail reached the archive");
                break;
            }
        }
    }
    if (!during.empty() && !idle.empty()) {
        PairedTiming calls(state, QStringLiteral("control-panel call during the run, %1 mails, %2").arg(count).arg(where),
            QStringLiteral("same call, engine idle"), PairedTiming::Unit::Milliseconds);
        for (double ns : during)
            calls.recordFigure(ns);
        for (double ns : idle)
            calls.recordAnchor(ns);
    }
    state.SetItemsProcessed(state.iterations() * count);
    if (fileSeconds > 0 && rawSeconds > 0) {
        state.counters["filed_per_s"] = count / fileSeconds;
        state.counters["raw_per_s"] = count / rawSeconds;
        const qint64 commits = after.commits - before.commits;
        const qint64 forced = after.forcedByCalls - before.forcedByCalls;
        state.counters["commits"] = double(commits);
        state.counters["commits_forced_by_calls"] = double(forced);
        // The machine is shared: its load, over the last minute, says how far the figures compare.
        double load[1] = { -1 };
        getloadavg(load, 1);
        state.counters["load_avg"] = load[0];
        state.counters["file_cpu_s"] = fileThread.onCpu;
        state.counters["file_cpu_wait_s"] = fileThread.waitingForCpu;
        std::printf("\nFiling %d mails, %s: %.0f items/s; raw SQLite copy of the same rows: %.0f items/s; ratio %.1f;"
                    " %lld commits, %lld of them forced by the %zu control-panel calls; load average %.2f\n"
                    "The engine's thread during the filing: %.2f s on a CPU, %.2f s waiting for one, %.2f s blocked"
                    " (of %.2f s)\n",
            count, qPrintable(where), count / fileSeconds, count / rawSeconds, (count / rawSeconds) / (count / fileSeconds),
            static_cast<long long>(commits), static_cast<long long>(forced), callsDuring, load[0], fileThread.onCpu,
            fileThread.waitingForCpu, std::max(0.0, fileSeconds - fileThread.onCpu - fileThread.waitingForCpu),
            fileSeconds);
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The profile builder makes twenty items (of its kinds and folders) for each count it is given.
constexpr int itemsPerCount = 20;

// The time per item of each size of the every-kind case, in microseconds, for the closing lines.
std::map<int, double>& everyKindMicrosPerItem()
{
    static std::map<int, double> figures;
    return figures;
}

void BM_EveryKindFiling(benchmark::State& state)
{
    const int wanted = int(state.range(0));
    std::vector<double> fileRuns;
    std::vector<double> rawRuns;
    int toFile = 0;
    ThreadTimes fileThread;
    {
        PairedTiming timing(state, QStringLiteral("file a profile of every kind, %1 items, through the history").arg(wanted),
            QStringLiteral("raw SQLite copy, same rows"), PairedTiming::Unit::Milliseconds);
        for (auto _ : state) {
            FilingProfile profile(FilingProfile::Agents::EveryKind);
            profile.fillEveryKind((wanted + itemsPerCount - 1) / itemsPerCount);
            toFile = 0;
            for (const auto& [folder, recurse] : profile.watchedFolders)
                toFile += itemsIn(folder, recurse);
            const QString rawTarget = profile.path(QStringLiteral("rawcopy.sqlite"));
            bool filed = false;
            QElapsedTimer clock;
            timing.run(
                [&] {
                    clock.start();
                    const ThreadTimes threadBefore = ThreadTimes::now();
                    filed = profile.fileEveryAgent();
                    fileThread = ThreadTimes::now() - threadBefore;
                    fileRuns.push_back(clock.nsecsElapsed() / 1e9);
                },
                [&] {
                    clock.start();
                    QFile::remove(rawTarget);
                    rawCopy(profile.watched->store()->path(), rawTarget, true);
                    rawRuns.push_back(clock.nsecsElapsed() / 1e9);
                });
            // The archive also holds structure records and recurring items carried into later stores.
            if (!filed || profile.archived() < toFile) {
                state.SkipWithError("not every item reached the archive");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * toFile);
    // Medians over the iterations, so that one slow run of a shared machine does not stand for the size.
    const double fileSeconds = median(fileRuns);
    const double rawSeconds = median(rawRuns);
    if (fileSeconds > 0 && rawSeconds > 0 && toFile > 0) {
        const double microsPerItem = fileSeconds * 1e6 / toFile;
        everyKindMicrosPerItem()[toFile] = microsPerItem;
        double load[1] = { -1 };
        getloadavg(load, 1);
        state.counters["us_per_item"] = microsPerItem;
        state.counters["items_per_min"] = toFile / fileSeconds * 60;
        state.counters["load_avg"] = load[0];
        std::printf("\nFiling a profile of every kind, %d items (median of %zu runs): %.0f us per item (%.0f items per minute); raw SQLite"
                    " copy of the same rows: %.0f us per row; ratio %.1f; load average %.2f\n"
                    "The engine's thread during the last filing: %.2f s on a CPU, %.2f s waiting for one (of %.2f s)\n",
            toFile, fileRuns.size(), microsPerItem, toFile / fileSeconds * 60, rawSeconds * 1e6 / toFile, fileSeconds / rawSeconds,
            load[0], fileThread.onCpu, fileThread.waitingForCpu, fileRuns.back());
    }
}

// How the time per item of each size of the every-kind case compares with the size before.
void printEveryKindScaling()
{
    const std::map<int, double>& figures = everyKindMicrosPerItem();
    if (figures.size() < 2)
        return;
    std::printf("\nTime per item of every kind, by size (linear filing keeps the ratio near 1):\n");
    auto previous = figures.begin();
    for (auto size = std::next(previous); size != figures.end(); previous = size++) {
        std::printf("  %d items: %.0f us per item; %d items: %.0f us per item; ratio %.2f\n", previous->first,
            previous->second, size->first, size->second, size->second / previous->second);
    }
}

// A list of sizes from the environment variable, or the fallback.
QList<int> sizesFromEnv(const char* name, int fallback)
{
    QList<int> sizes;
    for (const QString& part : qEnvironmentVariable(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (ok && size > 0)
            sizes.append(size);
    }
    return sizes.isEmpty() ? QList<int> { fallback } : sizes;
}

// The sizes of the run: QV_BENCH_FILING_ITEMS alone, else QV_BENCH_FILING_SIZES, else 1000.
QList<int> filingSizes()
{
    if (qEnvironmentVariableIsSet("QV_BENCH_FILING_ITEMS"))
        return { sizeFromEnv("QV_BENCH_FILING_ITEMS", 1000) };
    return sizesFromEnv("QV_BENCH_FILING_SIZES", 1000);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int iterations = sizeFromEnv("QV_BENCH_FILING_ITERATIONS", 1);
    for (const int size : filingSizes()) {
        for (const int years : { 1, 5 }) {
            benchmark::RegisterBenchmark("BM_AgentFiling", BM_AgentFiling)
                ->Args({ size, years })
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    for (const int size : sizesFromEnv("QV_BENCH_EVERY_KIND_SIZES", 1000)) {
        benchmark::RegisterBenchmark("BM_EveryKindFiling", BM_EveryKindFiling)
            ->Arg(size)
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    PairedTiming::runAll(argc, argv);
    printEveryKindScaling();
    return 0;
}
