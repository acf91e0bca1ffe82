// The backup manager against the real engine and configuration store on a private bus, over a
// profile of QV_BENCH_BACKUP_ITEMS (default 10,000) items filed by the six scenario agents into
// two-month periods (about twenty over the profile's three years):
// - its opening, from the modal show to the window showing with its grid filled, beside the grid's
//   eight engine values of every period read bare from the engine (the periods listed, then each
//   one's name, dates, flags, size and status);
// - one tick of its one-second status timer (the timer's timeout emitted, its slot run at once)
//   while the window is open, beside the two columns a tick refreshes (Located and Free) read bare
//   for every period.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "bench/PanelTabBench.h"
#include "controlpanel/backup/BackupManagerForm.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/MonitorRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/ScenarioProfile.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;

namespace {

// The profile builder makes twenty items (of its kinds and folders) for each count it is given.
constexpr int itemsPerCount = 20;
constexpr int filingMsecs = 30 * 60 * 1000;
const QString historyKey = QStringLiteral("Componants.Stowlet.History.");

struct Bench
{
    bench::PanelTabBench panel;
    std::unique_ptr<BackupManagerForm> form;
    int periods = 0;

    HistoryRef history() const { return panel.engine->root().History(); }
};

Bench* s_bench = nullptr;

// Two-month periods named by year and month, in place of the scenarios' yearly ones.
void twoMonthPeriods(const ConfigEntryRef& root)
{
    root.SetContent(QStringLiteral("Month"), historyKey + QStringLiteral("PeriodUnits"));
    root.SetContent(QVariant::fromValue(qint16(2)), historyKey + QStringLiteral("PeriodCount"));
    root.SetContent(QStringLiteral("File-'@yyyy-mm'"), historyKey + QStringLiteral("PeriodFormat"));
}

bool setUp(Bench& bench)
{
    const int wanted = bench::sizeFromEnv("QV_BENCH_BACKUP_ITEMS", 10000);
    const int items = ScenarioProfile::build((wanted + itemsPerCount - 1) / itemsPerCount);
    if (!bench.panel.attachServers(twoMonthPeriods))
        return false;
    QElapsedTimer filing;
    filing.start();
    // The engine goes on running with nothing due, as it does while a person opens the manager.
    if (!bench.panel.fileProfile(filingMsecs))
        return false;
    bench.panel.bindContext(QStringLiteral("Backup"));
    const HistoryRef history = bench.history();
    history.SetBackupPolicy(osBackupPolicy::BPAlways);
    history.SetBackupUnattended(false);
    bench.periods = history.Periods().Count();
    std::printf("Profile: %d items made, %lld archived in %d two-month periods, filed in %.1f s\n", items,
        static_cast<long long>(history.ItemsCount()), bench.periods, filing.elapsed() / 1000.0);
    bench.form = std::make_unique<BackupManagerForm>(bench.panel.context);
    return bench.periods > 0;
}

void release(Bench& bench)
{
    bench.form.reset();
    bench.panel.release();
}

// The grid's engine values of every period, read as the grid reads them, with nothing shown.
void readGridValues(const HistoryRef& history)
{
    for (const PeriodRef& period : history.Periods().Items()) {
        benchmark::DoNotOptimize(period.FolderName());
        benchmark::DoNotOptimize(period.BackupRecorded());
        benchmark::DoNotOptimize(period.BackupLocated());
        benchmark::DoNotOptimize(period.Watermark());
        benchmark::DoNotOptimize(period.SourceReleased());
        benchmark::DoNotOptimize(period.IntegrityCheck());
        benchmark::DoNotOptimize(period.FileSize());
        benchmark::DoNotOptimize(period.BackupStatus());
    }
}

// Opens the manager, answers it once it shows and closes it; the time from the show to the answer.
double openAndClose(Bench& bench, const std::function<void(QDialog&)>& whileOpen)
{
    double shownNs = 0;
    QElapsedTimer clock;
    ModalDialog::queueAnswer([&](QDialog& dialog) {
        shownNs = double(clock.nsecsElapsed());
        whileOpen(dialog);
        dialog.reject();
    });
    clock.start();
    bench.form->showModal();
    // The server's connection is let go of once the close has returned.
    QCoreApplication::processEvents();
    return shownNs;
}

bool gridFilled(const Bench& bench, QDialog& dialog)
{
    const Grid* grid = dialog.findChild<Grid*>(QStringLiteral("fgcPeriods"));
    const int size = BackupManagerForm::FlexColumn(BackupManagerForm::SizeColumn);
    return grid && grid->rows() == bench.periods + 1 && !grid->text(bench.periods, size).isEmpty();
}

void BM_OpenFilled(benchmark::State& state)
{
    Bench& bench = *s_bench;
    PairedTiming timing(state, QStringLiteral("backup manager shown, its grid filled"),
        QStringLiteral("the grid's values read bare"), PairedTiming::Unit::Milliseconds);
    bool filled = true;
    const auto open = [&] {
        const double ns = openAndClose(bench, [&](QDialog& dialog) { filled = filled && gridFilled(bench, dialog); });
        timing.recordFigure(ns);
        state.SetIterationTime(ns / 1e9);
    };
    const auto anchor = [&] { readGridValues(bench.history()); };
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            open();
            timing.timeAnchor(anchor);
        } else {
            timing.timeAnchor(anchor);
            open();
        }
    }
    if (!filled)
        state.SkipWithError("the grid was not filled with every period");
}

void BM_Tick(benchmark::State& state)
{
    Bench& bench = *s_bench;
    bool ran = false;
    openAndClose(bench, [&](QDialog& dialog) {
        auto* timer = dialog.findChild<QTimer*>(QStringLiteral("tmrStatus"));
        if (!timer || !timer->isActive())
            return;
        // Its own ticks are held back: each timed tick is the timeout emitted here.
        timer->stop();
        const QList<PeriodRef> periods = bench.history().Periods().Items();
        PairedTiming timing(state, QStringLiteral("one tick of the backup manager"),
            QStringLiteral("Located and Free read bare"), PairedTiming::Unit::Milliseconds);
        for (auto _ : state) {
            timing.run([&] { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); },
                [&] {
                    for (const PeriodRef& period : periods) {
                        benchmark::DoNotOptimize(period.BackupLocated());
                        benchmark::DoNotOptimize(period.SourceReleased());
                    }
                });
        }
        ran = gridFilled(bench, dialog) && bench.form->mode() != BackupManagerForm::Mode::Neutral;
    });
    if (!ran)
        state.SkipWithError("the manager did not tick with its grid filled");
}

BENCHMARK(BM_OpenFilled)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    s_bench = &bench;
    return bench::runPanelTabBench(
        argc, argv, [&] { return setUp(bench); }, [&] { release(bench); });
}
