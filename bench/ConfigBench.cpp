// The configuration tree: lookup by a five-level reference in a tree of 11,111 entries, reads and
// writes, and the load and save of a Config.xml of that size, in this process and in QVConfig
// from another process. The first connection's start-up loads the file in the server, where every
// entry registers with the error log (Error.Initialize) by a call into this process, which
// stands in for the error log; compare it with the in-process load to see what those calls cost.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "interfaces/ErrorLogClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

// A do-nothing error log that counts registrations, served to QVConfig on the private bus.
class CountingError : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void Log(const QString&, const QString&, const QString&, const QString&, qint16, const QString& = {}) {
    }
    Q_INVOKABLE void NoteStart(const QString&) { }
    Q_INVOKABLE void NoteStop(const QString&) { }
    Q_INVOKABLE void Initialize(const QString&, const QString&) { ++initializeCalls; }
    Q_INVOKABLE void Terminate(const QString&, const QString&) { }
    int initializeCalls = 0;
};

class CountingConnector : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qv::ObjectHandle Error() const;
};

std::shared_ptr<CountingError> s_error;

ObjectHandle CountingConnector::Error() const
{
    return s_error->handle();
}

const QString s_reference = QStringLiteral("Bench.A3.B4.C5.D6");

// Root → Bench → 10 → 10 → 10 → 10 Integer leaves: 11,111 entries below the root.
std::shared_ptr<ConfigEntry> buildTree()
{
    auto root = ConfigEntry::make();
    root->SetName(QStringLiteral("Root"), false);
    root->SetContent(QVariant::fromValue(qint16(1)), QStringLiteral("Version"));
    const auto bench = root->findEntry(QStringLiteral("Bench"), true);
    for (int a = 0; a < 10; ++a) {
        const auto ea = bench->findEntry(QStringLiteral("A%1").arg(a), true);
        for (int b = 0; b < 10; ++b) {
            const auto eb = ea->findEntry(QStringLiteral("B%1").arg(b), true);
            for (int c = 0; c < 10; ++c) {
                const auto ec = eb->findEntry(QStringLiteral("C%1").arg(c), true);
                for (int d = 0; d < 10; ++d)
                    ec->Entry(
                        QStringLiteral("D%1").arg(d), true, QStringLiteral("Integer"), QVariant::fromValue(qint16(d)));
            }
        }
    }
    return root;
}

std::shared_ptr<ConfigEntry>& localTree()
{
    static std::shared_ptr<ConfigEntry> s_tree = buildTree();
    return s_tree;
}

QString configFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Orvane/Config.xml"));
}

void BM_Entry_FiveLevels_Local(benchmark::State& state)
{
    const auto tree = localTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->Entry(s_reference, false));
}
BENCHMARK(BM_Entry_FiveLevels_Local);

void BM_GetContent_Local(benchmark::State& state)
{
    const auto tree = localTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->GetContent(s_reference));
}
BENCHMARK(BM_GetContent_Local);

void BM_SetContent_Local(benchmark::State& state)
{
    const auto tree = localTree();
    qint16 value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->SetContent(QVariant::fromValue(value++), s_reference));
}
BENCHMARK(BM_SetContent_Local);

void BM_SaveToFile_11111Entries_Local(benchmark::State& state)
{
    const auto tree = localTree();
    QDir().mkpath(QFileInfo(configFile()).path());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->SaveToFile(configFile()));
}
BENCHMARK(BM_SaveToFile_11111Entries_Local)->Unit(benchmark::kMillisecond);

// Each load makes 11,111 entries, each registered with the in-process error log.
void BM_LoadFromFile_11111Entries_Local(benchmark::State& state)
{
    localTree()->SaveToFile(configFile());
    for (auto _ : state) {
        auto tree = ConfigEntry::make();
        benchmark::DoNotOptimize(tree->LoadFromFile(configFile()));
        state.PauseTiming();
        tree->Delete();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadFromFile_11111Entries_Local)->Unit(benchmark::kMillisecond);

bool serverRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.qv.QVConfig"));
}

void waitForServerEnd()
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!serverRunning())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// The first connection of a new server process: activation, start routine and the load of the
// 11,111-entry Config.xml, with one Error.Initialize round trip per entry into this process.
void BM_FirstConnection_11111Entries_Remote(benchmark::State& state)
{
    localTree()->SaveToFile(configFile());
    for (auto _ : state) {
        const int before = s_error->initializeCalls;
        if (!ErrorLogClient::ensureAttached() || !ConfigClient::attach())
            state.SkipWithError("cannot attach to QVConfig");
        state.PauseTiming();
        state.counters["Initialize calls"] = s_error->initializeCalls - before;
        ConfigClient::detach();
        waitForServerEnd();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstConnection_11111Entries_Remote)->Unit(benchmark::kMillisecond)->Iterations(3);

// Calls into a tree that QVConfig serves: one attachment for the three benchmarks.
ConfigEntryRef remoteTree()
{
    if (!ConfigClient::isAttached()) {
        localTree()->SaveToFile(configFile());
        ErrorLogClient::ensureAttached();
        ConfigClient::attach();
    }
    return ConfigClient::root();
}

void BM_Entry_FiveLevels_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.Entry(s_reference));
}
BENCHMARK(BM_Entry_FiveLevels_Remote);

void BM_GetContent_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.GetContent(s_reference));
}
BENCHMARK(BM_GetContent_Remote);

void BM_SetContent_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    qint16 value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.SetContent(QVariant::fromValue(value++), s_reference));
}
BENCHMARK(BM_SetContent_Remote);

// The save of the shared tree by the server, asked from here.
void BM_SaveToFile_11111Entries_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.SaveToFile());
}
BENCHMARK(BM_SaveToFile_11111Entries_Remote)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    s_error = std::make_shared<CountingError>();
    ErrorLogClient::attachTo(s_error->handle());
    AutomationBus& bus = AutomationBus::instance();
    bus.registerClass(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"),
        [] { return std::make_shared<CountingConnector>(); });
    QString error;
    if (!bus.registerServer(QStringLiteral("QVErrorLog"), &error))
        qWarning() << "cannot stand in for the error log:" << error;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Let the server save and end while this process still serves its error log.
    if (ConfigClient::isAttached()) {
        ConfigClient::detach();
        waitForServerEnd();
    }
    localTree().reset();
    return 0;
}

#include "ConfigBench.moc"
