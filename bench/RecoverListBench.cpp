// The configuration recovery dialog's opening on a backup folder of 500 dated configuration backups
// and 5,000 other files (QV_BENCH_RECOVER_BACKUPS, QV_BENCH_RECOVER_OTHERS), against the real engine
// and configuration store on a private bus: from the modal show to the filled list (the backups
// recognised and dated by the engine's name rule, the engine asked for the configuration file's
// name). The anchor is listing the same folder.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "controlpanel/backup/RecoverForm.h"
#include "controlpanel/shell/PanelContext.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;
using namespace qv::test;
using qv::bench::PairedTiming;

namespace {

// State that setUp fills once and the benchmark reads. It lives in main's frame until after the
// clients are detached, so the log served on the bus and the context lent to the form outlast each
// round.
struct Bench
{
    std::shared_ptr<RecordingErrorLog> log;
    PanelContext context;
    QString folder;
    int backups = 0;
};

// Benchmark functions receive nothing but their State, so the set-up reaches them through this
// pointer; main sets it before runAll.
Bench* s_bench = nullptr;

// A file that cannot be opened is passed over silently; a backup lost this way shows later as a
// count below bench.backups.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Builds everything the dialog needs before any timing. The error log is served and attached
// first, then the configuration store, and the scenario is configured before the engine is
// attached. Returns false when the store or the engine cannot be reached, and main then runs no
// benchmark.
bool setUp(Bench& bench)
{
    prepareTestHome();
    bench.log = serveErrorLogOnBus();
    ErrorLogClient::attachTo(bench.log->handle());
    if (!ConfigClient::attach())
        return false;
    const QDir home(testHome());
    ScenarioEngine::configure(home.filePath(QStringLiteral("stores")), home.filePath(QStringLiteral("backup")));
    ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
        QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR));
    if (!EngineClient::attach())
        return false;
    bench.context.setConfig(ConfigClient::root());
    bench.context.setEngine(EngineClient::stowlet());

    bench.folder = home.filePath(QStringLiteral("backups"));
    QDir().mkpath(bench.folder);
    bench.backups = qv::bench::sizeFromEnv("QV_BENCH_RECOVER_BACKUPS", 500);
    const int others = qv::bench::sizeFromEnv("QV_BENCH_RECOVER_OTHERS", 5000);
    // Each backup holds the store's current configuration, so the backups differ in name alone.
    const QByteArray content = ConfigClient::root().XML().toUtf8();
    const QDateTime first(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < bench.backups; ++i) {
        // Steps of 3671 seconds (1 h 1 min 11 s) keep every stamp distinct: i = 0 gives
        // 20200101-080000-Config.xml and i = 1 gives 20200101-090111-Config.xml.
        const QString stamp = first.addSecs(qint64(i) * 3671).toString(QStringLiteral("yyyyMMdd-hhmmss-"));
        writeFile(QDir(bench.folder).filePath(stamp + QStringLiteral("Config.xml")), content);
    }
    for (int i = 0; i < others; ++i)
        writeFile(QDir(bench.folder).filePath(QStringLiteral("other-%1.txt").arg(i)), "other");
    std::printf("Backup folder: %d backups, %d other files\n", bench.backups, others);
    return true;
}

void BM_RecoverListing(benchmark::State& state)
{
    Bench& bench = *s_bench;
    // One form serves all rounds, so each round after the first measures a reopening.
    RecoverForm form(bench.context);
    form.setSourceFolder(bench.folder);
    form.setDestinationFolder(QDir(testHome()).filePath(QStringLiteral("stores")));
    int listed = 0;
    PairedTiming timing(state, QStringLiteral("recovery dialog filled"), QStringLiteral("listing the folder"),
        PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        timing.run(
            [&] {
                // Queued before showModal, which does not return until the dialog is closed: the
                // answer reads the filled list and rejects the dialog, which ends the timed step.
                ModalDialog::queueAnswer([&](QDialog& dialog) {
                    listed = dialog.findChild<QListWidget*>(QStringLiteral("lstConfigFiles"))->count();
                    dialog.reject();
                });
                form.showModal();
            },
            [&] { benchmark::DoNotOptimize(QDir(bench.folder).entryInfoList(QDir::Files, QDir::Unsorted).size()); });
    }
    // Checked once after the loop, against the last round's count. A listing that missed backups,
    // or took other files for them, is reported as an error and not as a time.
    if (listed != bench.backups)
        state.SkipWithError("not every backup was listed");
}

} // namespace

BENCHMARK(BM_RecoverListing)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bench bench;
    s_bench = &bench;
    if (!setUp(bench)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    PairedTiming::runAll(argc, argv);
    // Detached in the reverse order of attaching, while bench still holds the log.
    EngineClient::detach();
    ConfigClient::detach();
    ErrorLogClient::detach();
    return 0;
}
