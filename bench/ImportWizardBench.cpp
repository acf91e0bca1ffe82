// The import wizard's survey of a root folder holding QV_BENCH_WIZARD_FOLDERS (default 500) mail
// folders: the time from Next on the Agents page to the filled Run page (the survey into import
// entries and the Run page's grid). The anchor is a bare walk of the same folders through the mail
// client's model, reading what the survey reads (sub-folders, item type, path). The wizard runs
// in-process over a configuration tree of this process, with no engine: its selectors show the
// none text, as they do when no agent serves a kind.
#include "bench/BenchSize.h"
#include "bench/PairedTiming.h"
#include "controlpanel/importwizard/ImportWizardForm.h"
#include "controlpanel/shell/PanelContext.h"
#include "interfaces/ConfigClient.h"
#include "platform/desktop/Grid.h"
#include "platform/desktop/MessageBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/LocalConfigTree.h"
#include "tests/support/RecordingErrorLog.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace qv;
using qv::bench::PairedTiming;

namespace {

const QString rootName = QStringLiteral("Bulk");

// A mail folder at the mailbox's top holding the given number of folders, two levels deep.
void makeFolders(int count)
{
    const auto application = outlook::Application::create();
    const auto mailbox = application->session()->getDefaultFolder(outlook::NameSpace::FolderInbox)->parent();
    const auto root = mailbox->folders()->add(rootName, outlook::NameSpace::FolderInbox);
    const int perBranch = 24;
    int made = 0;
    for (int branch = 1; made < count; ++branch) {
        const auto parent = root->folders()->add(QStringLiteral("Branch %1").arg(branch));
        ++made;
        for (int leaf = 1; leaf <= perBranch && made < count; ++leaf, ++made)
            parent->folders()->add(QStringLiteral("Leaf %1").arg(leaf));
    }
    application->quit();
}

int walk(const std::shared_ptr<outlook::Folder>& folder)
{
    int seen = 0;
    const auto below = folder->folders();
    for (int i = 1; i <= below->count(); ++i)
        seen += walk(below->item(i));
    benchmark::DoNotOptimize(folder->defaultItemType());
    benchmark::DoNotOptimize(folder->folderPath());
    return seen + 1;
}

QTreeWidget* explorerWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("explorerFolderTree") && widget->isVisible())
            return qobject_cast<QTreeWidget*>(widget);
    }
    return nullptr;
}

void BM_SurveyToRunPage(benchmark::State& state)
{
    const int count = qv::bench::sizeFromEnv("QV_BENCH_WIZARD_FOLDERS", 500);
    QTemporaryDir home;
    qputenv("QV_PROFILE_DIR", (home.path() + QStringLiteral("/profile")).toLocal8Bit());
    makeFolders(count);
    qv::test::ScopedErrorLog log;
    qv::test::LocalConfigTree tree(home.path() + QStringLiteral("/Config.xml"));
    ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
        QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));

    PanelContext context;
    ImportWizardForm wizard(context);
    wizard.load();
    wizard.show();
    // The root is picked as a person picks it: Add, then its row in the explorer window, then close.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    wizard.findChild<QPushButton*>(QStringLiteral("cmdSoAdd"))->click();
    QTreeWidget* explorer = explorerWindow();
    const auto rows = explorer ? explorer->findItems(rootName, Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
    if (rows.isEmpty()) {
        state.SkipWithError("no explorer window on the mailbox");
        return;
    }
    explorer->setCurrentItem(rows.first());
    explorer->close();
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("cmdNext"));
    auto* previous = wizard.findChild<QPushButton*>(QStringLiteral("cmdPrev"));
    next->click();

    const auto application = outlook::Application::create();
    const auto root = application->session()->getDefaultFolder(outlook::NameSpace::FolderInbox)->parent()->folders()->item(rootName);
    PairedTiming timing(state, QStringLiteral("Agents Next to filled Run page"), QStringLiteral("bare folder walk"),
        PairedTiming::Unit::Milliseconds);
    for (auto _ : state) {
        timing.timeFigure([&] { next->click(); });
        if (wizard.page() != QLatin1String("Run") || int(wizard.importEntries().size()) != count + 1) {
            state.SkipWithError("the Run page does not list every folder");
            break;
        }
        previous->click();
        timing.timeAnchor([&] { benchmark::DoNotOptimize(walk(root)); });
    }
    state.counters["folders"] = count + 1;
    wizard.close();
    application->quit();
}
BENCHMARK(BM_SurveyToRunPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PairedTiming::runAll(argc, argv);
    std::puts("The Run page should be filled within 1000 ms of Next on the Agents page.");
    return 0;
}
