// A backup run of the backup manager against the real engine and configuration store on a private
// bus, the manager following the engine's copy as a person sees it (its Progress column), beside
// `cp` of the same store files to new files followed by `sync` of those files, timed alternately in
// the same run: both end with new copies on the disk. One period store is made
// QV_BENCH_COPY_MIB large (default 1024, one GiB); the others hold the few items of a small profile.
// The store, its backup copy and the cp copy need three times that in the benchmark's home.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "bench/PanelTabBench.h"
#include "controlpanel/backup/BackupManagerForm.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;

namespace {

constexpr int waitMsecs = 30 * 60 * 1000;

struct Bench
{
    bench::PanelTabBench panel;
    std::unique_ptr<BackupManagerForm> form;
    QStringList storeFiles;

    HistoryRef history() const { return panel.engine->root().History(); }
};

Bench* s_bench = nullptr;

QString backupFolder()
{
    return QDir(testHome()).filePath(QStringLiteral("backup"));
}

QString anchorFolder()
{
    return QDir(testHome()).filePath(QStringLiteral("cp-copies"));
}

bool setUp(Bench& bench)
{
    ScenarioProfile::build(1);
    if (!bench.panel.attachServers())
        return false;
    if (!bench.panel.fileProfile(waitMsecs))
        return false;
    bench.panel.bindContext(QStringLiteral("Backup"));
    const HistoryRef history = bench.history();
    history.SetBackupPolicy(osBackupPolicy::BPAlways);
    history.SetBackupUnattended(false);
    for (const PeriodRef& period : history.Periods().Items())
        bench.storeFiles << period.FullFileName();
    if (bench.storeFiles.isEmpty())
        return false;
    const int mebibytes = bench::sizeFromEnv("QV_BENCH_COPY_MIB", 1024);
    if (QProcess::execute(
            OtherStoreProgram::path(), { QStringLiteral("grow"), bench.storeFiles.first(), QString::number(mebibytes) })
        != 0)
        return false;
    qint64 bytes = 0;
    for (const QString& file : std::as_const(bench.storeFiles))
        bytes += QFileInfo(file).size();
    std::printf("Stores: %lld MiB in %lld files\n", static_cast<long long>(bytes / (1024 * 1024)),
        static_cast<long long>(bench.storeFiles.size()));
    QDir().mkpath(anchorFolder());
    bench.form = std::make_unique<BackupManagerForm>(bench.panel.context);
    return true;
}

void release(Bench& bench)
{
    bench.form.reset();
    bench.panel.release();
}

// Both sides write new files: the copies of the round before go first.
void removeCopies(const Bench& bench)
{
    for (const QString& file : bench.storeFiles) {
        QFile::remove(QDir(backupFolder()).filePath(QFileInfo(file).fileName()));
        QFile::remove(QDir(anchorFolder()).filePath(QFileInfo(file).fileName()));
    }
}

void copyWithCp(benchmark::State& state, const Bench& bench)
{
    for (const QString& file : bench.storeFiles) {
        const QString copy = QDir(anchorFolder()).filePath(QFileInfo(file).fileName());
        if (QProcess::execute(QStringLiteral("cp"), { file, copy }) != 0
            || QProcess::execute(QStringLiteral("sync"), { copy }) != 0)
            state.SkipWithError("cp or sync failed");
    }
}

// Opens the manager, presses Backup Now as a person does once it offers it, and closes it once the
// run has ended; the time from the press to the run's end, 0 when the run did not end whole.
double runBackup(Bench& bench, int& progressShown)
{
    double runNs = 0;
    ModalDialog::queueAnswer([&](QDialog& window) {
        BackupManagerForm& form = *bench.form;
        auto* button = window.findChild<QPushButton*>(QStringLiteral("cmdBackup"));
        auto* grid = window.findChild<Grid*>(QStringLiteral("fgcPeriods"));
        const int progress = BackupManagerForm::FlexColumn(BackupManagerForm::ProgressColumn);
        const QMetaObject::Connection counting = QObject::connect(
            grid->model(), &QAbstractItemModel::dataChanged, &window, [&](const QModelIndex& topLeft) {
                if (topLeft.column() == progress && grid->text(topLeft.row() + 1, progress).endsWith(u'%'))
                    ++progressShown;
            });
        if (button && QTest::qWaitFor([&] { return form.mode() == BackupManagerForm::Mode::BackupNow; }, waitMsecs)) {
            QElapsedTimer clock;
            clock.start();
            button->click();
            const bool ended = QTest::qWaitFor([&] { return !form.backupRunning(); }, waitMsecs);
            const bool whole = ended && form.mode() != BackupManagerForm::Mode::Neutral;
            runNs = whole ? double(clock.nsecsElapsed()) : 0;
        }
        QObject::disconnect(counting);
        window.reject();
    });
    bench.form->showModal();
    // The server's connection is let go of once the close has returned.
    QCoreApplication::processEvents();
    return runNs;
}

void BM_BackupRunFollowedByTheManager(benchmark::State& state)
{
    Bench& bench = *s_bench;
    PairedTiming timing(state, QStringLiteral("backup run followed by the manager"),
        QStringLiteral("cp to new files, then sync them"), PairedTiming::Unit::Milliseconds);
    int progressShown = 0;
    bool whole = true;
    int round = 0;
    const auto figure = [&] {
        const double ns = runBackup(bench, progressShown);
        whole = whole && ns > 0;
        timing.recordFigure(ns);
        state.SetIterationTime(ns / 1e9);
    };
    const auto anchor = [&] { copyWithCp(state, bench); };
    for (auto _ : state) {
        removeCopies(bench);
        if (round++ % 2 == 0) {
            figure();
            timing.timeAnchor(anchor);
        } else {
            timing.timeAnchor(anchor);
            figure();
        }
    }
    for (const QString& file : std::as_const(bench.storeFiles)) {
        if (QFileInfo(QDir(backupFolder()).filePath(QFileInfo(file).fileName())).size() != QFileInfo(file).size())
            whole = false;
    }
    if (!whole)
        state.SkipWithError("a backup run did not copy every store");
    state.counters["progress shown"] = benchmark::Counter(double(progressShown), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BackupRunFollowedByTheManager)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return bench::runPanelTabBench(
        argc, argv, [&] { return setUp(bench); }, [&] { release(bench); });
}
