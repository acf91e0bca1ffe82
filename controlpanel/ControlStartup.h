#pragma once

#include "interfaces/ProgramSkeleton.h"

#include <QString>
#include <memory>

namespace qv {

class BackupManagerForm;
class PopupWindow;
class RecoverForm;
class SingleInstance;

// The control panel's start routine (Main of ControlStartup): attaches to the error log and the
// configuration or shows "Stowlet Control Unrecoverable Error - ..." and ends, seeds
// "Componants.StowletControl" from "StowletControlBootConfig.xml" when missing, then builds the
// main window, wires the pages of the libraries above the shell into it and shows it. The
// program ends when the main window unloads (PopupWindow::unloaded), not with its last window:
// it lives in the notification area. One panel runs per desktop session: a panel started while
// another runs brings that one's window forward (View) and ends before attaching to anything.
class ControlStartup
{
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString bootFileName = QStringLiteral("StowletControlBootConfig.xml");
    // A panel runs already but did not answer the ask to come forward (it may be stopped or busy).
    static inline const QString otherPanelSilentText = QStringLiteral(
        "Stowlet Control is running already but does not answer, so its window cannot be brought forward. It may be "
        "busy: wait a moment and try again. If it still does not answer, end it and start Stowlet Control again.");

    ControlStartup();
    ~ControlStartup();

    // Where the boot file is read from; by default the program's folder.
    void setBootFolder(const QString& folder) { m_skeleton.setBootFolder(folder); }

    // True when the main window is shown and the program runs on its events.
    bool main();
    // main() found another panel running, which has been asked to come forward (and came, unless
    // anotherPanelSilent()).
    bool anotherPanelRuns() const { return m_anotherPanelRuns; }
    bool anotherPanelSilent() const { return m_anotherPanelSilent; }
    PopupWindow* mainWindow() const { return m_window.get(); }
    const ProgramSkeleton& skeleton() const { return m_skeleton; }

private:
    void showMainWindow();

    ProgramSkeleton m_skeleton { component, QStringLiteral("Startup") };
    std::unique_ptr<SingleInstance> m_instance;
    bool m_anotherPanelRuns = false;
    bool m_anotherPanelSilent = false;
    std::unique_ptr<BackupManagerForm> m_backupManager;
    std::unique_ptr<RecoverForm> m_recoverForm;
    std::unique_ptr<PopupWindow> m_window;
};

} // namespace qv
