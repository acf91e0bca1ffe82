// The configuration tree: lookup by a reference down to a leaf in a tree of 11,111 entries
// (QV_BENCH_CONFIG_ENTRIES sets another number), reads and writes, and the load and save of a
// Config.xml of that size, in this process and in QVConfig from another process, each beside an
// anchor timed alternately with it; and the load of 111,111 entries beside that of 11,111, whose
// ratio shows whether the load grows in proportion to the entries. Remote figures are taken once the client's mirror holds the
// tree, so that they show the steady state and not its first fetch. The first connection's
// start-up loads the file in the server, where every entry registers with the error log
// (Error.Initialize) by a call into this process, which stands in for the error log; its anchor
// is the in-process load, so its ratio is what the start and those calls cost.
//
// A new client's read of a whole tree of 40,000 entries through its mirror is timed beside the
// server's save of the same tree; the pause a prompt save makes in the server beside a whole save.
//
// Then, side by side in one run, median and 99th percentile per call of: a read by reference in
// the tree of this process (the anchor, as the server reads), the same read in a client served by
// its mirror of QVConfig's tree, and today's remote read (a call to QVConfig); writes through the
// mirror-aware reference against a plain call, write-then-read cycles, and the server's cost of
// noting changes for the mirrors (an in-process write with and without the change journal).
#include "bench/BenchSize.h"
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationObject.h"
#include "config/ConfigChangeJournal.h"
#include "config/ConfigEntry.h"
#include "config/ConfigEntryXml.h"
#include "config/ConfigMemory.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/ErrorLogClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qv;
using qv::bench::BusPing;
using qv::bench::PairedTiming;
using qv::bench::sizeFromEnv;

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

// Entries below the root, the "Bench" collection included.
int entryCount()
{
    static const int s_count = sizeFromEnv("QV_BENCH_CONFIG_ENTRIES", 11111);
    return s_count;
}

QString entriesText()
{
    return QLocale(QLocale::English).toString(entryCount());
}

// Enough loads and saves for a steady median at every size: fifty of 11,111 entries, five of 111,111.
int loadIterations()
{
    return std::max(5, int(50LL * 11111 / entryCount()));
}

// Root → Bench → ten children each, level by level (A0…A9, then B0…B9 below each, …) until the
// count is reached; the entries of the last level are Integer leaves. 11,111 entries are four full
// levels below Bench, 111,111 five.
std::shared_ptr<ConfigEntry> buildTree(int entries)
{
    auto root = ConfigEntry::make();
    root->SetName(QStringLiteral("Root"), false);
    root->SetContent(QVariant::fromValue(qint16(1)), QStringLiteral("Version"));
    std::vector<std::shared_ptr<ConfigEntry>> level { root->findEntry(QStringLiteral("Bench"), true) };
    int made = 1;
    for (int depth = 0; made < entries; ++depth) {
        const QChar letter(u'A' + depth % 26);
        std::vector<std::shared_ptr<ConfigEntry>> next;
        for (const auto& parent : level) {
            for (int i = 0; i < 10 && made < entries; ++i, ++made)
                next.push_back(parent->findEntry(letter + QString::number(i), true));
        }
        level = std::move(next);
    }
    for (const auto& leaf : level)
        leaf->SetContent(QVariant::fromValue(qint16(leaf->Index())));
    return root;
}

std::shared_ptr<ConfigEntry>& localTree()
{
    static std::shared_ptr<ConfigEntry> s_tree = buildTree(entryCount());
    return s_tree;
}

// The looked-up reference: from Bench through the fourth, fifth, sixth… child down to a leaf
// ("Bench.A3.B4.C5.D6" in the tree of 11,111 entries).
const QString& reference()
{
    static const QString s_path = [] {
        QString path = QStringLiteral("Bench");
        auto entry = localTree()->findEntry(path);
        for (int depth = 0; entry->children() && !entry->children()->isEmpty(); ++depth) {
            const auto children = entry->children();
            entry = children->at(std::min<qsizetype>(depth + 4, children->count()));
            path += QLatin1Char('.') + entry->Name();
        }
        return path;
    }();
    return s_path;
}

QString levelsText()
{
    static const QStringList s_words { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
        QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven") };
    const qsizetype levels = reference().count(QLatin1Char('.')) + 1;
    return levels <= s_words.size() ? s_words.at(levels - 1) : QString::number(levels);
}

const QString& configFile()
{
    static const QString s_path = [] {
        const QDir data(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        data.mkpath(QStringLiteral("Orvane"));
        return data.filePath(QStringLiteral("Orvane/Config.xml"));
    }();
    return s_path;
}

// The anchor of a lookup: the reference split at its dots and each name found among ten in a hash.
class NameWalk
{
public:
    NameWalk()
    {
        for (int i = 0; i < 10; ++i)
            m_names.insert(QStringLiteral("D%1").arg(i), i);
    }
    void operator()() const
    {
        int found = 0;
        for (const QStringView name : QStringView(reference()).split(u'.'))
            found += m_names.value(name.toString(), 1);
        benchmark::DoNotOptimize(found);
    }

private:
    QHash<QString, int> m_names;
};

QString nameWalkText()
{
    return levelsText() + QStringLiteral(" names in a QHash");
}

void BM_Entry_Local(benchmark::State& state)
{
    const auto tree = localTree();
    const NameWalk walk;
    PairedTiming timing(state, QStringLiteral("Entry %1 levels, local").arg(levelsText()), nameWalkText());
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree->Entry(reference(), false)); }, [&] { walk(); });
}
BENCHMARK(BM_Entry_Local)->UseManualTime();

void BM_GetContent_Local(benchmark::State& state)
{
    const auto tree = localTree();
    const NameWalk walk;
    PairedTiming timing(state, QStringLiteral("GetContent, local"), nameWalkText());
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree->GetContent(reference())); }, [&] { walk(); });
}
BENCHMARK(BM_GetContent_Local)->UseManualTime();

void BM_SetContent_Local(benchmark::State& state)
{
    const auto tree = localTree();
    const NameWalk walk;
    qint16 value = 0;
    PairedTiming timing(state, QStringLiteral("SetContent, local"), nameWalkText());
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree->SetContent(QVariant::fromValue(value++), reference())); },
            [&] { walk(); });
}
BENCHMARK(BM_SetContent_Local)->UseManualTime();

// The anchor of a save: the same bytes written beside the file and renamed over it, as the save
// writes them.
void writeSameBytes(const QByteArray& bytes)
{
    QSaveFile file(configFile() + QStringLiteral(".anchor"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("cannot write the anchor's file");
}

QByteArray savedBytes()
{
    QFile file(configFile());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the saved configuration");
    return file.readAll();
}

void BM_SaveToFile_Local(benchmark::State& state)
{
    const auto tree = localTree();
    tree->SaveToFile(configFile());
    const QByteArray bytes = savedBytes();
    PairedTiming timing(state, QStringLiteral("SaveToFile %1 entries, local").arg(entriesText()),
        QStringLiteral("same bytes, QSaveFile"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree->SaveToFile(configFile())); }, [&] { writeSameBytes(bytes); });
}
BENCHMARK(BM_SaveToFile_Local)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(loadIterations());

// What a prompt save holds the server up for: the walk that takes the entries; the document is
// built and written on a thread of its own. Its anchor is the whole save, as the server made it
// before, and as a client's SaveToFile still does.
void BM_PromptSavePause_Local(benchmark::State& state)
{
    const auto tree = localTree();
    PairedTiming timing(state, QStringLiteral("prompt save's pause, %1 entries").arg(entriesText()),
        QStringLiteral("SaveToFile"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(ConfigEntryXml::snapshot(*tree)); },
            [&] { benchmark::DoNotOptimize(tree->SaveToFile(configFile())); });
}
BENCHMARK(BM_PromptSavePause_Local)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(loadIterations());

// The anchor of a load: one pass of a stream reader over the same file, the least that reading
// its XML costs.
void streamRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the configuration");
    QXmlStreamReader reader(&file);
    int elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    benchmark::DoNotOptimize(elements);
}

// Each load makes the tree's entries, each registered with the in-process error log.
void loadLocally()
{
    auto tree = ConfigEntry::make();
    benchmark::DoNotOptimize(tree->LoadFromFile(configFile()));
    tree->Delete();
}

void BM_LoadFromFile_Local(benchmark::State& state)
{
    localTree()->SaveToFile(configFile());
    PairedTiming timing(state, QStringLiteral("LoadFromFile %1 entries, local").arg(entriesText()),
        QStringLiteral("QXmlStreamReader pass"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        auto tree = ConfigEntry::make();
        timing.run(
            [&] { benchmark::DoNotOptimize(tree->LoadFromFile(configFile())); }, [&] { streamRead(configFile()); });
        tree->Delete();
    }
}
BENCHMARK(BM_LoadFromFile_Local)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(loadIterations());

// The growth of a load with the tree: a tree of 11,111 entries and one a level deeper (ten times the
// entries below Bench: 111,111), loaded alternately, so that both meet the same state of the
// process's heap. A load in proportion to its entries gives a ratio of ten. At a larger size the
// pair is that size and the tree a level less deep.
void BM_LoadFromFile_Growth(benchmark::State& state)
{
    const int smaller = entryCount() <= 11111 ? entryCount() : (entryCount() - 1) / 10;
    const int larger = smaller * 10 + 1;
    const auto saveTree = [](int entries, const QString& path) {
        const auto tree = buildTree(entries);
        tree->SaveToFile(path);
        tree->Delete();
    };
    const QString smallerFile = configFile() + QStringLiteral(".smaller");
    const QString largerFile = configFile() + QStringLiteral(".larger");
    saveTree(smaller, smallerFile);
    saveTree(larger, largerFile);
    const QLocale english(QLocale::English);
    PairedTiming timing(state, QStringLiteral("LoadFromFile %1 entries, local").arg(english.toString(larger)),
        QStringLiteral("LoadFromFile %1 entries").arg(english.toString(smaller)), PairedTiming::Unit::Milliseconds);
    const auto load = [](const QString& path) {
        auto tree = ConfigEntry::make();
        benchmark::DoNotOptimize(tree->LoadFromFile(path));
        return tree;
    };
    for (auto _ : state) {
        std::shared_ptr<ConfigEntry> largerTree;
        std::shared_ptr<ConfigEntry> smallerTree;
        timing.run([&] { largerTree = load(largerFile); }, [&] { smallerTree = load(smallerFile); });
        largerTree->Delete();
        smallerTree->Delete();
    }
    QFile::remove(smallerFile);
    QFile::remove(largerFile);
}
BENCHMARK(BM_LoadFromFile_Growth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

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
// Config.xml, with one Error.Initialize round trip per entry into this process;
// beside the same load in this process.
void BM_FirstConnection_Remote(benchmark::State& state)
{
    localTree()->SaveToFile(configFile());
    PairedTiming timing(state, QStringLiteral("First connection %1 entries, remote").arg(entriesText()),
        QStringLiteral("LoadFromFile, local"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        const int before = s_error->initializeCalls;
        timing.run(
            [&] {
                if (!ErrorLogClient::ensureAttached() || !ConfigClient::attach())
                    state.SkipWithError("cannot attach to QVConfig");
            },
            loadLocally);
        state.counters["Initialize calls"] = s_error->initializeCalls - before;
        ConfigClient::detach();
        waitForServerEnd();
    }
}
BENCHMARK(BM_FirstConnection_Remote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A client's read of the whole tree (a new mirror's first fetch) of 40,000 entries in QVConfig,
// beside the server's save of the same tree to its Config.xml: reading the tree should cost about
// what writing it costs.
constexpr int s_wholeTreeEntries = 40000;

void BM_WholeTreeRead_Remote(benchmark::State& state)
{
    const auto tree = buildTree(s_wholeTreeEntries);
    tree->SaveToFile(configFile());
    tree->Delete();
    if (!ErrorLogClient::ensureAttached() || !ConfigClient::attach()) {
        state.SkipWithError("cannot attach to QVConfig");
        return;
    }
    {
        const ConfigEntryRef root = ConfigClient::root();
        PairedTiming timing(state,
            QStringLiteral("Whole tree read %1 entries, remote")
                .arg(QLocale(QLocale::English).toString(s_wholeTreeEntries)),
            QStringLiteral("SaveToFile, remote"), PairedTiming::Unit::Milliseconds);
        qsizetype mirrored = 0;
        for (auto _ : state) {
            timing.run(
                [&] {
                    ConfigMirror::attach(root.handle());
                    const auto mirror = ConfigMirror::current();
                    mirrored = mirror && mirror->refresh() ? mirror->size() : 0;
                },
                [&] { benchmark::DoNotOptimize(root.SaveToFile()); });
        }
        state.counters["entries mirrored"] = double(mirrored);
        if (mirrored < s_wholeTreeEntries)
            state.SkipWithError("the mirror does not hold the tree");
    }
    ConfigClient::detach();
    waitForServerEnd();
}
BENCHMARK(BM_WholeTreeRead_Remote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// Calls into a tree that QVConfig serves: one attachment for the three benchmarks. Reads through
// ConfigEntryRef are served by this process's mirror; compareMirror() sets them beside plain calls.
ConfigEntryRef remoteTree()
{
    if (!ConfigClient::isAttached()) {
        localTree()->SaveToFile(configFile());
        ErrorLogClient::ensureAttached();
        ConfigClient::attach();
    }
    return ConfigClient::root();
}

const QString s_ping = QStringLiteral("bare D-Bus ping to QVConfig");

// Calls made before the timing: the mirror's first fetch of the tree and the first calls' set-up
// are no part of the steady state that the remote figures show.
constexpr int s_warmUpCalls = 20;

// Calls timed after the warm-up, each beside a ping: a fixed number, since a read served by the
// mirror takes microseconds where its anchor takes a round trip.
constexpr int s_remoteReadCalls = 3000;
constexpr int s_remoteWriteCalls = 1000;

void warmUp(const std::function<void()>& call, const BusPing& ping)
{
    for (int i = 0; i < s_warmUpCalls; ++i) {
        call();
        ping();
    }
}

void BM_Entry_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    const BusPing ping(QStringLiteral("QVConfig"));
    warmUp([&] { benchmark::DoNotOptimize(tree.Entry(reference())); }, ping);
    PairedTiming timing(state, QStringLiteral("Entry %1 levels, remote").arg(levelsText()), s_ping);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree.Entry(reference())); }, [&] { ping(); });
}
BENCHMARK(BM_Entry_Remote)->UseManualTime()->Iterations(s_remoteReadCalls);

void BM_GetContent_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    const BusPing ping(QStringLiteral("QVConfig"));
    warmUp([&] { benchmark::DoNotOptimize(tree.GetContent(reference())); }, ping);
    PairedTiming timing(state, QStringLiteral("GetContent, remote"), s_ping);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree.GetContent(reference())); }, [&] { ping(); });
}
BENCHMARK(BM_GetContent_Remote)->UseManualTime()->Iterations(s_remoteReadCalls);

void BM_SetContent_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    const BusPing ping(QStringLiteral("QVConfig"));
    qint16 value = 0;
    warmUp([&] { benchmark::DoNotOptimize(tree.SetContent(QVariant::fromValue(value++), reference())); }, ping);
    PairedTiming timing(state, QStringLiteral("SetContent, remote"), s_ping);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree.SetContent(QVariant::fromValue(value++), reference())); },
            [&] { ping(); });
}
BENCHMARK(BM_SetContent_Remote)->UseManualTime()->Iterations(s_remoteWriteCalls);

// The save of the shared tree by the server, asked from here, beside the same save in this process.
void BM_SaveToFile_Remote(benchmark::State& state)
{
    const ConfigEntryRef tree = remoteTree();
    const auto local = localTree();
    const QString localCopy = configFile() + QStringLiteral(".local");
    PairedTiming timing(state, QStringLiteral("SaveToFile %1 entries, remote").arg(entriesText()),
        QStringLiteral("SaveToFile, local"), PairedTiming::Unit::Milliseconds);
    for (auto _ : state)
        timing.run([&] { benchmark::DoNotOptimize(tree.SaveToFile()); },
            [&] { benchmark::DoNotOptimize(local->SaveToFile(localCopy)); });
}
BENCHMARK(BM_SaveToFile_Remote)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// Per-call times of an operation: batches of calls, each batch's time divided by its calls.
struct Figures
{
    double median = 0;
    double p99 = 0;
};

Figures measure(const std::function<void()>& call, int callsPerBatch, int batches)
{
    for (int i = 0; i < callsPerBatch * 3; ++i)
        call(); // warm up (the mirror's first fetch included)
    std::vector<double> perCall;
    perCall.reserve(batches);
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < callsPerBatch; ++i)
            call();
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        perCall.push_back(spent.count() / callsPerBatch);
    }
    std::sort(perCall.begin(), perCall.end());
    return { perCall[perCall.size() / 2], perCall[std::min(perCall.size() - 1, perCall.size() * 99 / 100)] };
}

void printFigures(const char* name, const Figures& figures, const char* anchorName, const Figures& anchor)
{
    std::printf("  %-46s median %10.0f ns  p99 %10.0f ns", name, figures.median, figures.p99);
    if (anchorName)
        std::printf("  = %7.2fx / %7.2fx %s", figures.median / anchor.median, figures.p99 / anchor.p99, anchorName);
    std::printf("\n");
}

// The mirror's figures, side by side (see the top of the file), when the remote benchmarks ran.
void compareMirror()
{
    if (!ConfigClient::isAttached())
        return;
    const auto local = localTree();
    const ConfigEntryRef mirrored = remoteTree();
    if (!ConfigMirror::current()) {
        std::printf("QVConfig is not mirrored: no side-by-side figures\n");
        return;
    }
    const ObjectHandle remote = mirrored.handle();
    const QVariantList readArgs { reference() };
    QVariant sink;

    std::printf("\nReads of %s (median and p99 per call; ratio of median / p99):\n", qPrintable(reference()));
    const Figures inProcess = measure([&] { sink = local->GetContent(reference()); }, 200, 500);
    const Figures fromMirror = measure([&] { sink = mirrored.GetContent(reference()); }, 200, 500);
    const Figures fromServer = measure([&] { sink = remote.call(QStringLiteral("GetContent"), readArgs); }, 1, 1000);
    printFigures("in-process read (the server's own)", inProcess, nullptr, inProcess);
    printFigures("mirrored read in a client", fromMirror, "in-process", inProcess);
    printFigures("remote read (a call to QVConfig)", fromServer, "in-process", inProcess);
    printFigures("remote read against the mirrored read", fromServer, "mirrored", fromMirror);

    std::printf("\nWrites (a new value each time):\n");
    qint16 value = 0;
    const Figures callWrite = measure(
        [&] {
            sink = remote.call(QStringLiteral("SetContent"), { QVariant::fromValue(value++), reference() });
        },
        1, 1000);
    const Figures refWrite
        = measure([&] { sink = mirrored.SetContent(QVariant::fromValue(value++), reference()); }, 1, 1000);
    printFigures("remote write, a plain call", callWrite, nullptr, callWrite);
    printFigures("write through ConfigEntryRef (mirrored)", refWrite, "plain call", callWrite);
    const Figures remoteCycle = measure(
        [&] {
            remote.call(QStringLiteral("SetContent"), { QVariant::fromValue(value++), reference() });
            sink = remote.call(QStringLiteral("GetContent"), readArgs);
        },
        1, 1000);
    const Figures mirrorCycle = measure(
        [&] {
            mirrored.SetContent(QVariant::fromValue(value++), reference());
            sink = mirrored.GetContent(reference());
        },
        1, 1000);
    printFigures("write, then remote read", remoteCycle, nullptr, remoteCycle);
    printFigures("write, then mirrored read (one fetch)", mirrorCycle, "remote cycle", remoteCycle);

    std::printf("\nThe server's cost of noting changes (in-process writes):\n");
    const Figures unnoted = measure([&] { local->SetContent(QVariant::fromValue(value++), reference()); }, 200, 500);
    ConfigChangeJournal::instance().setRoot(local);
    const Figures noted = measure([&] { local->SetContent(QVariant::fromValue(value++), reference()); }, 200, 500);
    ConfigChangeJournal::instance().setRoot(nullptr);
    printFigures("in-process write, no journal", unnoted, nullptr, unnoted);
    printFigures("in-process write, journal following the tree", noted, "no journal", unnoted);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The in-process figures are taken under the server's memory policy.
    ConfigMemory::keepFreedMemory();
    QCoreApplication app(argc, argv);
    s_error = std::make_shared<CountingError>();
    ErrorLogClient::attachTo(s_error->handle());
    AutomationBus& bus = AutomationBus::instance();
    bus.registerClass(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"),
        [] { return std::make_shared<CountingConnector>(); });
    QString error;
    if (!bus.registerServer(QStringLiteral("QVErrorLog"), &error))
        qWarning() << "cannot stand in for the error log:" << error;

    PairedTiming::runAll(argc, argv);
    compareMirror();
    // Let the server save and end while this process still serves its error log.
    if (ConfigClient::isAttached()) {
        ConfigClient::detach();
        waitForServerEnd();
    }
    localTree().reset();
    return 0;
}

#include "ConfigBench.moc"
