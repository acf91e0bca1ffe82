// Lines logged per second by the error log, with no listener and with one live listener that reads
// each entry as the error log viewer does, in-process and through the QVErrorLog server; and the
// cost of the size cap on a log just over its cap.
//
// The benchmark writes only into its own data and settings folders (a temporary folder unless
// XDG_DATA_HOME and XDG_CONFIG_HOME are set). The server figures run only under run-ErrorLogBench,
// which starts a private bus; run by hand, they are skipped.
#include "platform/automation/AutomationBus.h"
#include "errorlog/Error.h"
#include "platform/automation/EventSink.h"
#include "errorlog/LogFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

const QString description = QStringLiteral("The folder \"Inbox\" could not be read: the store is in use");

void logOneLine(const ObjectHandle& error)
{
    error.call(QStringLiteral("Log"),
        { QStringLiteral("Stowlet"), QStringLiteral("Agent"), QStringLiteral("RunFile"), description, 0 });
}

// A listener that reads each entry's component and line, as the viewer does.
EventSink::Handler viewerLike()
{
    return [](const QString&, QVariantList& args) {
        const ObjectHandle entry = toHandle(args.value(0));
        benchmark::DoNotOptimize(entry.get(QStringLiteral("Componant")));
        benchmark::DoNotOptimize(entry.get(QStringLiteral("Text")));
    };
}

void runLog(benchmark::State& state, const ObjectHandle& error, bool listener)
{
    EventConnection viewer;
    if (listener)
        viewer = EventConnection(error, viewerLike());
    for (auto _ : state)
        logOneLine(error);
    state.SetItemsProcessed(state.iterations());
}

void BM_LogInProcess(benchmark::State& state)
{
    // A fresh log per run, so that the file does not grow over the whole benchmark.
    QFile::remove(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane/Log.txt")));
    const auto error = std::make_shared<Error>();
    runLog(state, error->handle(), state.range(0) != 0);
}

void BM_LogThroughServer(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("QV_BENCH_PRIVATE_BUS")) {
        state.SkipWithError("needs the private bus of run-ErrorLogBench");
        return;
    }
    const ObjectHandle connector = ObjectHandle::create(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"));
    runLog(state, toHandle(connector.get(QStringLiteral("Error"))), state.range(0) != 0);
}

// Cuts a log of about state.range(0) bytes of 100-byte lines whose cap is one byte less.
void BM_SizeCapAtTheCap(benchmark::State& state)
{
    const QString path = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane/Cap.txt"));
    QByteArray content;
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    while (content.size() < state.range(0))
        content += line;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            state.SkipWithError("cannot write the log");
            return;
        }
        file.close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LogFile::capSize(path, content.size() - 1));
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}

} // namespace

BENCHMARK(BM_LogInProcess)->ArgName("listener")->Arg(0)->Arg(1)->MinTime(0.2);
BENCHMARK(BM_LogThroughServer)->ArgName("listener")->Arg(0)->Arg(1)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_SizeCapAtTheCap)->ArgName("bytes")->Arg(50000)->Arg(5000000)->MinTime(0.2)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* var : { "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
        if (!qEnvironmentVariableIsSet(var))
            qputenv(var, QDir(home.path()).filePath(QString::fromLatin1(var)).toLocal8Bit());
        QDir().mkpath(qEnvironmentVariable(var));
    }
    QDir().mkpath(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
