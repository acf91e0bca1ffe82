#include "controlpanel/ControlStartup.h"

#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/agenttabs/ImportTab.h"
#include "controlpanel/backup/BackupManagerForm.h"
#include "controlpanel/backup/RecoverForm.h"
#include "controlpanel/infotabs/AttentionTab.h"
#include "controlpanel/infotabs/BackupTab.h"
#include "controlpanel/infotabs/LogTab.h"
#include "controlpanel/infotabs/PeriodsTab.h"
#include "controlpanel/infotabs/SummaryTab.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PopupWindow.h"
#include "platform/automation/AutomationBus.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/SingleInstance.h"

namespace qv {

ControlStartup::ControlStartup()
{
    m_skeleton.setFailurePrefix(QStringLiteral("Stowlet Control "));
    m_skeleton.setBootFile(bootFileName);
    m_skeleton.setLoadRoutineName(QStringLiteral("Main"));
    m_skeleton.setUnloadRoutine([this] {
        if (m_window)
            m_window->releaseAll();
    });
}

ControlStartup::~ControlStartup()
{
    m_skeleton.unload();
}

bool ControlStartup::main()
{
    // A second start asks for View, held while the panel waits as the tray's View is.
    const auto comeForward = [this] {
        if (!m_window)
            return;
        PanelWait::whenAdmitted(m_window.get(), [this] {
            if (m_window && !m_window->isUnloadRequested())
                m_window->Visible(PopupEvents::View);
        });
    };
    m_instance
        = std::make_unique<SingleInstance>(AutomationBus::serviceName(QStringLiteral("QVStowletControl")), comeForward);
    if (!m_instance->claim()) {
        m_anotherPanelRuns = true;
        // Nothing came forward: the person is told why, rather than left with nothing.
        m_anotherPanelSilent = !m_instance->otherCopyAnswered();
        if (m_anotherPanelSilent)
            MessageBox::show(otherPanelSilentText, MessageBox::Buttons::Ok, {}, MessageBox::Icon::Exclamation);
        return false;
    }
    const ProgramSkeleton::LoadResult loaded = m_skeleton.load([this] { showMainWindow(); });
    // A start-up that failed once the servers were reached ends the panel, and so does a main
    // window that could not load (no engine to be reached), which unloads unshown: the person is
    // told why, as the error log has been.
    QString failure = loaded == ProgramSkeleton::LoadResult::Failed ? m_skeleton.loadFailure() : QString();
    if (loaded == ProgramSkeleton::LoadResult::Loaded && m_window && !m_window->loadFailure().isEmpty()) {
        failure = m_window->loadFailure();
        m_skeleton.unload();
    }
    if (!failure.isEmpty()) {
        MessageBox::show(QStringLiteral("Stowlet Control Unrecoverable Error - Unable to start: ") + failure);
        return false;
    }
    return loaded == ProgramSkeleton::LoadResult::Loaded && m_window;
}

void ControlStartup::showMainWindow()
{
    m_window = std::make_unique<PopupWindow>(m_skeleton);
    PanelContext& context = m_window->context();
    m_backupManager = std::make_unique<BackupManagerForm>(context);
    context.setBackupManager(m_backupManager.get());
    m_recoverForm = std::make_unique<RecoverForm>(context);
    context.setRecoveryDialog(m_recoverForm.get());
    auto logTab = std::make_unique<LogTab>(context, m_window.get());
    context.setProgressLog(logTab.get());
    auto summaryTab = std::make_unique<SummaryTab>(context, m_window.get());
    context.setHelpPage(&summaryTab->helpPage());
    m_window->addTab(std::move(summaryTab));
    m_window->addTab(std::make_unique<PeriodsTab>(context, m_window.get()));
    m_window->addTab(std::make_unique<AgentsTab>(context, m_window.get()));
    m_window->addTab(std::make_unique<ImportTab>(context, m_window.get()));
    m_window->addTab(std::make_unique<BackupTab>(context, m_window.get()));
    m_window->addTab(std::move(logTab));
    m_window->addTab(std::make_unique<AttentionTab>(m_window.get()));
    m_window->load();
    // A window that could not load goes as soon as the load has returned; it is not shown.
    if (!m_window->isUnloadRequested())
        m_window->show();
}

} // namespace qv
