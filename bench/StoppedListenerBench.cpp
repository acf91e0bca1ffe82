// What a stopped listener costs the error log server: its memory per entry logged and the time of a
// Log call while a listener of the Error is stopped (SIGSTOP), each beside the same with no listener.
// Blocks of QV_BENCH_STOPPED_EVENTS entries (5,000 unless set) are logged in turn without a listener
// and with a fresh listener process that is stopped before the block; the medians of the calls and
// of the blocks' greatest growth of the server's resident memory are printed with their ratio.
//
// Runs only under run-StoppedListenerBench, which starts a private bus with the daemon's default
// limits; the listener is this program started again with --listener.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/EventSink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <signal.h>

using namespace qv;
using qv::bench::PairedTiming;

namespace {

constexpr int blocks = 5;

ObjectHandle errorObject()
{
    const ObjectHandle connector = ObjectHandle::create(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"));
    return toHandle(connector.get(QStringLiteral("Error")));
}

// The listener process: reads each entry as the error log viewer does.
int listen(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const ObjectHandle error = errorObject();
    EventConnection viewer(error, [](const QString&, QVariantList& args) {
        const ObjectHandle entry = toHandle(args.value(0));
        entry.get(QStringLiteral("Componant"));
        entry.get(QStringLiteral("Text"));
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}

qint64 residentBytes(uint pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Logs a block of entries, handing each call's time on; answers the server's greatest growth during
// the block, per entry (what a listener holds is let go of once it is dropped, and the heap keeps
// the pages).
double logBlock(const ObjectHandle& error, uint serverPid, int entries, const std::function<void(double)>& record)
{
    const qint64 before = residentBytes(serverPid);
    qint64 most = before;
    for (int i = 0; i < entries; ++i) {
        if (i % 100 == 0)
            most = std::max(most, residentBytes(serverPid));
        QElapsedTimer call;
        call.start();
        error.call(QStringLiteral("Log"),
            { QStringLiteral("Bench"), QStringLiteral("Listener"), QStringLiteral("Block"),
                QStringLiteral("entry %1").arg(i), 0 });
        record(double(call.nsecsElapsed()));
    }
    return double(std::max(most, residentBytes(serverPid)) - before) / entries;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StoppedListener(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("QV_BENCH_PRIVATE_BUS")) {
        state.SkipWithError("needs the private bus of run-StoppedListenerBench");
        return;
    }
    const int entries = qv::bench::sizeFromEnv("QV_BENCH_STOPPED_EVENTS", 5000);
    const ObjectHandle error = errorObject();
    const uint serverPid = QDBusConnection::sessionBus().interface()->servicePid(
        AutomationBus::serviceName(QStringLiteral("QVErrorLog")));
    std::vector<double> withListener;
    std::vector<double> without;
    {
        PairedTiming timing(
            state, QStringLiteral("Log with a stopped listener"), QStringLiteral("Log with no listener"));
        for (auto _ : state) {
            QElapsedTimer all;
            all.start();
            for (int block = 0; block < blocks; ++block) {
                without.push_back(logBlock(error, serverPid, entries, [&](double ns) { timing.recordAnchor(ns); }));
                QProcess listener;
                listener.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--listener") });
                while (!listener.readAllStandardOutput().contains("listening") && listener.waitForReadyRead(30000)) { }
                ::kill(pid_t(listener.processId()), SIGSTOP);
                withListener.push_back(
                    logBlock(error, serverPid, entries, [&](double ns) { timing.recordFigure(ns); }));
                listener.kill();
                listener.waitForFinished();
            }
            state.SetIterationTime(double(all.nsecsElapsed()) / 1e9);
        }
    }
    const double figure = median(withListener);
    const double anchor = median(without);
    state.counters["bytes_per_entry"] = figure;
    state.counters["anchor_bytes_per_entry"] = anchor;
    std::printf("\nServer memory per entry, median of %d blocks of %d: with a stopped listener %.1f bytes, "
                "with no listener %.1f bytes, ratio %.2f; greatest block %.1f and %.1f bytes\n",
        blocks, entries, figure, anchor, anchor != 0 ? figure / anchor : 0.0,
        *std::max_element(withListener.begin(), withListener.end()), *std::max_element(without.begin(), without.end()));
}

} // namespace

BENCHMARK(BM_StoppedListener)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--listener") == 0)
        return listen(argc, argv);
    QCoreApplication app(argc, argv);
    PairedTiming::runAll(argc, argv);
    return 0;
}
