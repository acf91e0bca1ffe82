// The background file copy of one store file beside `cp` of the same file to a new file followed
// by `sync` of that file, timed alternately in the same run: the server's copy is a new file on
// the disk (fsync) before it takes the destination's name. The store is an SQLite database, so
// the copy holds it under its read lock throughout and checks the copy's header and size. It runs
// twice: with a bare listener, and with the backup manager's Progress column following every
// event as the window does. Size: QV_BENCH_COPY_MIB (default 1024, one GiB); the source and two
// copies need three times that in the temporary folder.
#include "bench/PairedTiming.h"
#include "controlpanel/backup/BackupProgressColumn.h"
#include "controlpanel/backup/ProgressBarDelegate.h"
#include "engine/core/BackupServer.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/EventSink.h"
#include "platform/desktop/Grid.h"
#include "platform/outlook/Store.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv;
using qv::bench::PairedTiming;

namespace {

qint64 sizeFromEnv()
{
    bool ok = false;
    const int mebibytes = qEnvironmentVariableIntValue("QV_BENCH_COPY_MIB", &ok);
    return qint64(ok && mebibytes > 0 ? mebibytes : 1024) * 1024 * 1024;
}

// One store file for every benchmark of the run, written once: attachments of varied bytes up to
// the size asked for.
struct Source
{
    Source()
    {
        QDir(dir.path()).mkdir(QStringLiteral("backup"));
        path = dir.filePath(QStringLiteral("store.pst"));
        const std::shared_ptr<outlook::Store> store = outlook::Store::open(path, true, false);
        {
            outlook::Store::Transaction filling(*store);
            constexpr qint64 attachment = 1024 * 1024;
            for (qint64 written = 0; written < wanted; written += attachment) {
                store->exec(QStringLiteral("INSERT INTO attachments(item_id, position, file_name, data) "
                                           "VALUES (0, ?, 'bulk.bin', randomblob(?))"),
                    { written / attachment, attachment });
            }
            filling.commit();
        }
        store->close();
        size = QFileInfo(path).size();
    }
    QString backupFolder() const { return dir.filePath(QStringLiteral("backup")); }
    QString copyPath() const { return dir.filePath(QStringLiteral("backup/store.pst")); }

    QTemporaryDir dir;
    const qint64 wanted = sizeFromEnv();
    qint64 size = 0;
    QString path;
};

Source& source()
{
    static Source s_source;
    return s_source;
}

void runCommand(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    if (QProcess::execute(program, arguments) != 0)
        state.SkipWithError("the command failed");
}

// The server's copy with one client listening to every Status event (and, when given, following
// the copy in a grid's Progress column as the backup manager does), beside cp to a new file and
// sync of that file: both end with a new copy on the disk.
void copyBeside(benchmark::State& state, const QString& label, BackupProgressColumn* progress)
{
    Source& src = source();
    auto server = std::make_shared<BackupServer>();
    QEventLoop loop;
    qint64 events = 0;
    bool failed = false;
    EventConnection connection(server->handle(), [&](const QString&, QVariantList& args) {
        ++events;
        const auto event = SBBackupEvent(args.at(0).toInt());
        const QString description = args.at(1).toString();
        failed = failed || event == SBBackupEvent::BEError || event == SBBackupEvent::BECancel;
        if (progress) {
            if (event == SBBackupEvent::BEFileStart)
                progress->fileStarted(description, src.size);
            else if (event == SBBackupEvent::BEProgress)
                progress->progress(description);
            else if (event == SBBackupEvent::BEFileComplete)
                progress->fileEnded(description, QStringLiteral("Complete"));
        }
        if (event == SBBackupEvent::BEComplete || event == SBBackupEvent::BECancel)
            loop.quit();
    });
    const QString anchorCopy = src.dir.filePath(QStringLiteral("cp-copy.pst"));
    {
        PairedTiming timing(state, label.arg(src.size / (1024 * 1024)), QStringLiteral("cp to a new file, then sync it"),
            PairedTiming::Unit::Milliseconds);
        for (auto _ : state) {
            // Both write a new file: the previous copies go first.
            QFile::remove(src.copyPath());
            QFile::remove(anchorCopy);
            timing.run(
                [&] {
                    server->Add(src.path, src.backupFolder());
                    server->Run();
                    loop.exec();
                },
                [&] {
                    runCommand(state, QStringLiteral("cp"), { src.path, anchorCopy });
                    runCommand(state, QStringLiteral("sync"), { anchorCopy });
                });
        }
    }
    if (failed || !server->RunSucceeded())
        state.SkipWithError("the copy failed");
    state.SetBytesProcessed(state.iterations() * src.size);
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
}

void BM_BackupServerCopy(benchmark::State& state)
{
    copyBeside(state, QStringLiteral("backup copy %1 MiB"), nullptr);
}

// The backup manager's grid, shown, with its Progress column drawn as a bar, following the copy.
void BM_BackupServerCopyFollowed(benchmark::State& state)
{
    Grid grid;
    grid.setHeadingRow(true);
    grid.setColumns(9);
    grid.setRows(2);
    grid.setItemDelegateForColumn(8, new ProgressBarDelegate(&grid));
    grid.resize(700, 150);
    grid.show();
    BackupProgressColumn progress(&grid, 8);
    progress.setFiles({ source().path });
    copyBeside(state, QStringLiteral("backup copy %1 MiB followed by the manager's grid"), &progress);
}

} // namespace

BENCHMARK(BM_BackupServerCopy)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BackupServerCopyFollowed)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    // The manager's grid needs a display; none is needed to draw it off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PairedTiming::runAll(argc, argv);
    return 0;
}
