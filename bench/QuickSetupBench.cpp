// The control panel's quick setup with every box checked, on a demo profile of about
// QV_BENCH_QUICKSETUP_ITEMS (default 10000) items: from the click on OK to the predictive start
// dialog showing its count of the items to file. The anchor is the engine's own count of the same
// items (Stowlet.CountActiveManagedItems), asked directly once the configuration is in place, the
// least the dialog's count costs. Runs on a private bus with the real servers; the panel runs in
// this process, as the program would.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "controlpanel/ControlStartup.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace qv;
using qv::bench::PairedTiming;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
const QString s_engineDir = QStringLiteral(QV_ENGINE_PROGRAM_DIR);

// The profile is filled once: about the asked number of items, in whole rounds of the builder.
int fillProfile()
{
    static const int made = [] {
        const int wanted = bench::sizeFromEnv("QV_BENCH_QUICKSETUP_ITEMS", 10000);
        const int perRound = test::ScenarioProfile::build(1);
        const int rounds = std::max(1, int(std::lround(double(wanted) / std::max(perRound, 1))));
        const int rest = rounds > 1 ? test::ScenarioProfile::build(rounds - 1) : 0;
        return perRound + rest;
    }();
    return made;
}

void BM_QuickSetupOkToPredictiveCount(benchmark::State& state)
{
    const int items = fillProfile();
    QTemporaryDir folders;
    if (!ConfigClient::isAttached() && !ConfigClient::attach()) {
        state.SkipWithError("the configuration store cannot be reached");
        return;
    }
    ConfigClient::seedSection(QStringLiteral("Stowlet"), QStringLiteral("StowletBootConfig.xml"), s_engineDir);
    ConfigClient::seedSection(QStringLiteral("StowletControl"), ControlStartup::bootFileName, s_programDir);
    ConfigClient::root().SetContent(false, QStringLiteral("Componants.StowletControl.Hidden"));
    ConfigClient::root().SetContent(false, QStringLiteral("Componants.Stowlet.Configured"));

    ControlStartup startup;
    startup.setBootFolder(s_programDir);
    if (!startup.main()) {
        state.SkipWithError("the control panel did not start");
        return;
    }
    PopupWindow* window = startup.mainWindow();
    const auto control = [&](const char* name) { return window->findChild<QWidget*>(QString::fromLatin1(name)); };

    PairedTiming timing(state, QStringLiteral("quick setup OK to predictive count"),
        QStringLiteral("engine's count of the managed items"), PairedTiming::Unit::Milliseconds);
    QString shownCount;
    for (auto _ : state) {
        static_cast<QLineEdit*>(control("txtStorePath"))->setText(folders.filePath(QStringLiteral("stores")));
        static_cast<QLineEdit*>(control("txtBackupPath"))->setText(folders.filePath(QStringLiteral("backups")));
        for (const char* box : { "chkEmails", "chkCalendar", "chkTasks", "chkContacts", "chkNotes" })
            static_cast<QCheckBox*>(control(box))->setChecked(true);

        QElapsedTimer clock;
        double untilShown = 0;
        ModalDialog::queueAnswer([&](QDialog& dialog) {
            untilShown = double(clock.nsecsElapsed());
            if (const auto* message = dialog.findChild<QLabel*>(QStringLiteral("lblMessage")))
                shownCount = message->text();
            dialog.reject();
        });
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        clock.start();
        QTest::mouseClick(static_cast<QPushButton*>(control("cmdOK")), Qt::LeftButton);
        timing.recordFigure(untilShown);
        state.SetIterationTime(untilShown / 1e9);

        timing.timeAnchor([] { benchmark::DoNotOptimize(EngineClient::stowlet().CountActiveManagedItems()); });

        // Back to the quick setup for the next round.
        MessageBox::queueAnswer(MessageBox::Button::Yes);
        window->cmdSuSetupWizClick();
        MessageBox::takePrompts();
    }
    state.counters["items"] = items;
    std::printf("Profile of %d items; the dialog said: %s\n", items, qPrintable(shownCount));
    window->Visible(PopupEvents::Exit);
    if (!QTest::qWaitFor([&] { return window->isUnloadRequested(); }, 30000))
        std::printf("The control panel did not unload\n");
}
BENCHMARK(BM_QuickSetupOkToPredictiveCount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    test::prepareTestHome();
    PairedTiming::runAll(argc, argv);
    return 0;
}
