// Lines logged per second by the error log, with no listener and with one live listener that reads
// each entry as the error log viewer does, in-process and through the QVErrorLog server; and the
// cost of the size cap on a log just over its cap; each beside an anchor timed alternately with it.
//
// The benchmark writes only into its own data and settings folders (a temporary folder unless
// XDG_DATA_HOME and XDG_CONFIG_HOME are set). The server figures run only under run-ErrorLogBench,
// which starts a private bus; run by hand, they are skipped.
#include "bench/BusPing.h"
#include "bench/PairedTiming.h"
#include "errorlog/Error.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/EventSink.h"
#include "errorlog/LogFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <benchmark/benchmark.h>

using namespace qv;
using qv::bench::BusPing;
using qv::bench::PairedTiming;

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

// The anchor of a line logged in-process: the same line appended to a file the way the log
// file appends it (opened, written unbuffered, closed).
void appendSameLine(const QString& path)
{
    QFile file(path);
    const QByteArray line = description.toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) || file.write(line) != line.size())
        qFatal("cannot append to the anchor's file");
}

QString dataFile(const QString& name)
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane/") + name);
}

QString listenerName(benchmark::State& state)
{
    return state.range(0) != 0 ? QStringLiteral("one listener") : QStringLiteral("no listener");
}

void BM_LogInProcess(benchmark::State& state)
{
    // A fresh log per run, so that the file does not grow over the whole benchmark.
    QFile::remove(dataFile(QStringLiteral("Log.txt")));
    QFile::remove(dataFile(QStringLiteral("Anchor.txt")));
    const auto error = std::make_shared<Error>();
    EventConnection viewer;
    if (state.range(0) != 0)
        viewer = EventConnection(error->handle(), viewerLike());
    const ObjectHandle handle = error->handle();
    const QString anchorPath = dataFile(QStringLiteral("Anchor.txt"));
    PairedTiming timing(
        state, QStringLiteral("Log in-process, ") + listenerName(state), QStringLiteral("append the line to a file"));
    for (auto _ : state)
        timing.run([&] { logOneLine(handle); }, [&] { appendSameLine(anchorPath); });
    state.SetItemsProcessed(state.iterations());
}

void BM_LogThroughServer(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("QV_BENCH_PRIVATE_BUS")) {
        state.SkipWithError("needs the private bus of run-ErrorLogBench");
        return;
    }
    const ObjectHandle connector = ObjectHandle::create(QStringLiteral("QVErrorLog"), QStringLiteral("ErrorConnector"));
    const ObjectHandle error = toHandle(connector.get(QStringLiteral("Error")));
    EventConnection viewer;
    if (state.range(0) != 0)
        viewer = EventConnection(error, viewerLike());
    const BusPing ping(QStringLiteral("QVErrorLog"));
    PairedTiming timing(state, QStringLiteral("Log through QVErrorLog, ") + listenerName(state),
        QStringLiteral("bare D-Bus ping to QVErrorLog"));
    for (auto _ : state)
        timing.run([&] { logOneLine(error); }, [&] { ping(); });
    state.SetItemsProcessed(state.iterations());
}

// The anchor of the cap: the file read whole and its newer half written beside it and renamed
// over it, without looking at its lines.
void keepNewerHalf(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        qFatal("cannot read the log");
    const QByteArray content = log.readAll();
    log.close();
    const QString temp = path + QStringLiteral(".half");
    QFile half(temp);
    if (!half.open(QIODevice::WriteOnly | QIODevice::Truncate) || half.write(content.mid(content.size() / 2)) < 0
        || !half.flush())
        qFatal("cannot write the half");
    half.close();
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename the half");
}

void writeLog(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the log");
}

// Cuts a log of about state.range(0) bytes of 100-byte lines whose cap is one byte less.
void BM_SizeCapAtTheCap(benchmark::State& state)
{
    const QString path = dataFile(QStringLiteral("Cap.txt"));
    const QString anchorPath = dataFile(QStringLiteral("CapAnchor.txt"));
    QByteArray content;
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    while (content.size() < state.range(0))
        content += line;
    PairedTiming timing(state, QStringLiteral("cap a log of %1 bytes").arg(content.size()),
        QStringLiteral("read it, write the newer half"));
    for (auto _ : state) {
        writeLog(path, content);
        writeLog(anchorPath, content);
        timing.run([&] { benchmark::DoNotOptimize(LogFile::capSize(path, content.size() - 1)); },
            [&] { keepNewerHalf(anchorPath); });
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}

} // namespace

BENCHMARK(BM_LogInProcess)->ArgName("listener")->Arg(0)->Arg(1)->MinTime(0.5)->UseManualTime();
BENCHMARK(BM_LogThroughServer)->ArgName("listener")->Arg(0)->Arg(1)->MinTime(0.5)->UseManualTime();
BENCHMARK(BM_SizeCapAtTheCap)->ArgName("bytes")->Arg(50000)->Arg(5000000)->MinTime(0.2)->UseManualTime();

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
    PairedTiming::runAll(argc, argv);
    return 0;
}
