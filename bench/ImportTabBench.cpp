// The control panel's import tab against the real engine and configuration store on a private
// bus, over a demo profile plus twenty mail folders of QV_BENCH_IMPORT_ITEMS (default 10000) mails
// in all, which one agent has as its twenty imports:
// - the tab's selection (its load) to its filled list of the twenty imports, beside one bare round
//   trip to the engine;
// - the progress bar's lag behind the engine's "Progress" counter while the engine imports the
//   twenty folders, beside the round trip of that same counter read.
//
// How the lag is measured: a thread of this process with a bus connection of its own reads the
// counter ("Progress", as the tab reads it) every few milliseconds, each reading stamped with the
// middle of its call; the tab's bar runs on its own timer in the main thread, and each change of
// its value is stamped there. The moment the counter reached a value is taken as halfway between
// the last reading below it and the first reading at or above it (so within half a reading's
// spacing). Two figures come out of the same import:
// - "behind the counter": at each reading, how long ago the counter reached the value the bar
//   shows at that moment (what a person sees: the bar's staleness, its own interval included);
// - "per update": how long after the counter reached it each new value of the bar appeared.
// The sampler's reads are served by the engine between items like the tab's, so they cost the
// import some speed and the tab's reads may wait behind them: the lag is not flattered by them.
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "bench/PanelTabBench.h"
#include "controlpanel/agenttabs/ImportTab.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/RemoteObject.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace qv;
using namespace qv::test;
using qv::bench::BusPing;
using qv::bench::PairedTiming;
using qv::bench::sizeFromEnv;

namespace {

constexpr int importCount = 20;
// The demo profile's own part (the builder makes twenty items per count).
constexpr int demoCount = 25;
// The sampler's spacing between readings.
constexpr int sampleSpacingMsecs = 5;
const QString agentName = QStringLiteral("Import Agent");

double nowNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

struct Reading
{
    double at; // the middle of the call
    double roundTrip;
    qint32 value;
};

struct BarChange
{
    double at;
    int value;
};

// Reads the monitor's "Progress" counter on a connection and thread of its own until stopped.
class CounterSampler
{
public:
    CounterSampler(QString owner, QString path)
        : m_owner(std::move(owner))
        , m_path(std::move(path))
    {
    }
    ~CounterSampler() { stop(); }

    void start()
    {
        m_thread.reset(QThread::create([this] { sample(); }));
        m_thread->start();
    }
    void stop()
    {
        m_stop = true;
        if (m_thread)
            m_thread->wait();
    }
    // Read once stopped.
    const std::vector<Reading>& readings() const { return m_readings; }

private:
    void sample()
    {
        const QString name = QStringLiteral("ImportTabBenchSampler");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            QDBusMessage read = QDBusMessage::createMethodCall(m_owner, m_path, QString(), QStringLiteral("ProgressCounterRead"));
            read << QVariant::fromValue(QDBusVariant(QStringLiteral("Progress")));
            read.setAutoStartService(false);
            while (!m_stop) {
                const double sent = nowNs();
                const QDBusMessage reply = bus.call(read, QDBus::Block, 10000);
                const double received = nowNs();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    QVariant value = reply.arguments().constFirst();
                    if (value.canConvert<QDBusVariant>())
                        value = value.value<QDBusVariant>().variant();
                    m_readings.push_back({ (sent + received) / 2, received - sent, value.toInt() });
                }
                QThread::msleep(sampleSpacingMsecs);
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

    QString m_owner;
    QString m_path;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop { false };
    std::vector<Reading> m_readings;
};

struct Bench : qv::bench::PanelTabBench
{
    std::unique_ptr<ImportTab> tab;
    AgentRef agent;
    int importItems = 0;
    // The import's readings and bar changes, for the second figure.
    std::vector<Reading> readings;
    std::vector<BarChange> changes;
};

Bench* s_bench = nullptr;

void BM_SelectImportTab(benchmark::State& state)
{
    const BusPing ping(QStringLiteral("QVStowlet"));
    PairedTiming timing(state, QStringLiteral("Import tab selected, 20 imports"), QStringLiteral("bus round trip"),
        PairedTiming::Unit::Milliseconds);
    auto* list = s_bench->window->findChild<QListWidget*>(QStringLiteral("lstImImportList"));
    for (auto _ : state) {
        timing.run(
            [&] {
                s_bench->tab->load();
                if (list->count() != importCount)
                    state.SkipWithError("the tab did not fill");
            },
            [&] { ping(); });
    }
}
BENCHMARK(BM_SelectImportTab)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The readings while the counter rose: from the first to the first at its highest value (the
// import's end clears the counter).
std::vector<Reading> risingPart(const std::vector<Reading>& all)
{
    const auto top = std::max_element(all.begin(), all.end(), [](const Reading& a, const Reading& b) { return a.value < b.value; });
    if (top == all.end())
        return {};
    return std::vector<Reading>(all.begin(), top + 1);
}

// When the counter reached the value, halfway between the readings around it; none before the
// first reading below it.
std::optional<double> reachedAt(const std::vector<Reading>& rising, int value)
{
    const auto first = std::find_if(rising.begin(), rising.end(), [&](const Reading& r) { return r.value >= value; });
    if (first == rising.begin() || first == rising.end())
        return std::nullopt;
    return ((first - 1)->at + first->at) / 2;
}

// The bar's value at a moment: its last change before then.
std::optional<int> barValueAt(const std::vector<BarChange>& changes, double at)
{
    const auto after = std::upper_bound(changes.begin(), changes.end(), at, [](double t, const BarChange& c) { return t < c.at; });
    if (after == changes.begin())
        return std::nullopt;
    return (after - 1)->value;
}

void stopEngine(const Bench& bench)
{
    for (int tries = 0; tries < 600 && bench.engine->root().Run(); ++tries) {
        bench.engine->root().SetRun(false);
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

bool runImport(Bench& bench)
{
    auto* bar = bench.window->findChild<QProgressBar*>(QStringLiteral("prgImProgress"));
    const MonitorRef monitor = bench.engine->root().Monitor();
    const std::shared_ptr<RemoteObject>& remote = monitor.handle().remote();
    if (!remote)
        return false;
    CounterSampler sampler(remote->owner(), remote->path());
    sampler.start();

    const QMetaObject::Connection changed = QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        // A new range that leaves the value out resets it below the range.
        if (value > 0)
            bench.changes.push_back({ nowNs(), value });
    });
    bench.tab->cmdImRunClick();
    bench.engine->root().SetRun(true);

    // The bar shows while the engine imports and hides after; watched without calls to the engine,
    // which would make the tab skip its readings.
    QEventLoop wait;
    bool shown = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &wait, [&] {
        shown = shown || bar->isVisible();
        if (shown && !bar->isVisible())
            wait.quit();
    });
    QTimer::singleShot(std::chrono::minutes(30), &wait, &QEventLoop::quit);
    watch.start();
    wait.exec();
    sampler.stop();
    QObject::disconnect(changed);
    stopEngine(bench);
    bench.readings = sampler.readings();
    return shown && bench.agent.ImportTime().days == 0.0 && bench.agent.Imports().isEmpty();
}

void BM_ImportProgressLag(benchmark::State& state)
{
    PairedTiming timing(state, QStringLiteral("Import bar behind the counter"), QStringLiteral("counter read round trip"),
        PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        if (!runImport(*s_bench)) {
            state.SkipWithError("the import did not run to its end with the bar showing");
            return;
        }
        const std::vector<Reading> rising = risingPart(s_bench->readings);
        const double firstChange = s_bench->changes.empty() ? 0 : s_bench->changes.front().at;
        int lags = 0;
        for (const Reading& reading : rising) {
            timing.recordAnchor(reading.roundTrip);
            if (reading.at < firstChange)
                continue;
            const std::optional<int> shown = barValueAt(s_bench->changes, reading.at);
            const std::optional<double> reached = shown ? reachedAt(rising, *shown) : std::nullopt;
            if (reached) {
                timing.recordFigure(reading.at - *reached);
                ++lags;
            }
        }
        std::printf("%zu counter readings during the import, %zu bar changes, %d lags\n", rising.size(),
            s_bench->changes.size(), lags);
        std::fflush(stdout);
        state.SetIterationTime(1e-3);
    }
}
BENCHMARK(BM_ImportProgressLag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ImportProgressUpdateLag(benchmark::State& state)
{
    PairedTiming timing(state, QStringLiteral("Import bar per update"), QStringLiteral("counter read round trip"),
        PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        const std::vector<Reading> rising = risingPart(s_bench->readings);
        for (const Reading& reading : rising)
            timing.recordAnchor(reading.roundTrip);
        for (const BarChange& change : s_bench->changes) {
            if (const std::optional<double> reached = reachedAt(rising, change.value))
                timing.recordFigure(change.at - *reached);
        }
        state.SetIterationTime(1e-3);
    }
}
BENCHMARK(BM_ImportProgressUpdateLag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Twenty mail folders below Sent Items, which no agent watches, holding the import's mails.
QStringList addImportFolders(int mails)
{
    const auto application = outlook::Application::create();
    const auto sent = application->session()->getDefaultFolder(outlook::NameSpace::FolderSentMail);
    QStringList paths;
    for (int n = 0; n < importCount; ++n) {
        const auto folder = sent->folders()->add(QStringLiteral("Import %1").arg(n + 1));
        const int count = mails / importCount + (n < mails % importCount ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(folder->items()->add());
            mail->setSubject(QStringLiteral("Imported mail %1.%2").arg(n + 1).arg(i + 1));
            mail->setReceivedTime(QDateTime(QDate(2023, 1 + i % 12, 1 + i % 28), QTime(9 + i % 8, i % 60)));
            mail->save();
        }
        paths << folder->folderPath();
    }
    application->quit();
    return paths;
}

bool prepare(Bench& bench)
{
    bench.importItems = sizeFromEnv("QV_BENCH_IMPORT_ITEMS", 10000);
    const int demoItems = ScenarioProfile::build(demoCount);
    const QStringList folders = addImportFolders(bench.importItems);
    std::printf("profile of %d items: %d of the demo, %d in %d folders to import\n", demoItems + bench.importItems,
        demoItems, bench.importItems, importCount);
    std::fflush(stdout);
    if (!bench.attachServers())
        return false;
    // A mail agent that watches no folder, so that its ticks do nothing but the import.
    bench.agent = bench.engine->root().History().CreateAgent(QStringLiteral("Received Emails"));
    if (bench.agent.isNull())
        return false;
    bench.agent.SetName(agentName);
    bench.agent.SetPurgeDisabled(true);
    for (const QString& folder : folders)
        bench.agent.AddImport(folder, false);
    // The engine's first tick, then it stands still until the import.
    bench.engine->start();
    if (!bench.engine->waitForRun(60000))
        return false;
    stopEngine(bench);

    bench.bindContext(QStringLiteral("Import"));
    bench.tab = std::make_unique<ImportTab>(bench.context, bench.window.get());
    bench.showTab(*bench.tab);
    bench.window->findChild<QComboBox*>(QStringLiteral("cboImName"))->setEditText(agentName);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return qv::bench::runPanelTabBench(argc, argv, [&] { return prepare(bench); },
        [&] {
            bench.tab.reset();
            bench.agent = AgentRef();
            bench.release();
        });
}
