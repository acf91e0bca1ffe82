// The background file copy of one store file against `cp` of the same file in the same run, and
// against `cp` followed by `sync` of the copy, since the server's copy is on the disk (fsync)
// before it takes the destination's name. Size: QV_BENCH_COPY_MIB (default 1024, one GiB); the
// source and one copy need twice that in the temporary folder.
#include "engine/core/BackupServer.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/EventSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv;

namespace {

qint64 sizeFromEnv()
{
    bool ok = false;
    const int mebibytes = qEnvironmentVariableIntValue("QV_BENCH_COPY_MIB", &ok);
    return qint64(ok && mebibytes > 0 ? mebibytes : 1024) * 1024 * 1024;
}

// One source file for every benchmark of the run, written once in blocks of varied bytes.
struct Source
{
    Source()
    {
        QDir(dir.path()).mkdir(QStringLiteral("backup"));
        path = dir.filePath(QStringLiteral("store.pst"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source file");
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((written / block.size() + i) % 251);
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        }
    }
    QString backupFolder() const { return dir.filePath(QStringLiteral("backup")); }
    QString copyPath() const { return dir.filePath(QStringLiteral("backup/store.pst")); }

    QTemporaryDir dir;
    qint64 size = sizeFromEnv();
    QString path;
};

Source& source()
{
    static Source s_source;
    return s_source;
}

// As the backup manager uses it: one client listening to every Status event.
void BM_BackupServerCopy(benchmark::State& state)
{
    Source& src = source();
    auto server = std::make_shared<BackupServer>();
    QEventLoop loop;
    qint64 events = 0;
    bool failed = false;
    EventConnection connection(server->handle(), [&](const QString&, QVariantList& args) {
        ++events;
        const auto event = SBBackupEvent(args.at(0).toInt());
        failed = failed || event == SBBackupEvent::BEError || event == SBBackupEvent::BECancel;
        if (event == SBBackupEvent::BEComplete || event == SBBackupEvent::BECancel)
            loop.quit();
    });
    for (auto _ : state) {
        server->Add(src.path, src.backupFolder());
        server->Run();
        loop.exec();
    }
    if (failed || !server->RunSucceeded())
        state.SkipWithError("the copy failed");
    state.SetBytesProcessed(state.iterations() * src.size);
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
}

void runCommand(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    if (QProcess::execute(program, arguments) != 0)
        state.SkipWithError("the command failed");
}

void BM_SystemCp(benchmark::State& state)
{
    Source& src = source();
    for (auto _ : state)
        runCommand(state, QStringLiteral("cp"), { src.path, src.copyPath() });
    state.SetBytesProcessed(state.iterations() * src.size);
}

void BM_SystemCpThenSync(benchmark::State& state)
{
    Source& src = source();
    for (auto _ : state) {
        runCommand(state, QStringLiteral("cp"), { src.path, src.copyPath() });
        runCommand(state, QStringLiteral("sync"), { src.copyPath() });
    }
    state.SetBytesProcessed(state.iterations() * src.size);
}

} // namespace

BENCHMARK(BM_BackupServerCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SystemCp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SystemCpThenSync)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
