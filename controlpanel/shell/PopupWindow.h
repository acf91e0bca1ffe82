#pragma once

#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelTab.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace qv {

class ProgramSkeleton;

// The control panel's main window (frmPopup), one per process: it holds the pages' context and
// the pages, and its unload ends the program. So far it only loads its caption and the layout
// metrics and shows itself empty.
class PopupWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString module = QStringLiteral("frmPopup");

    explicit PopupWindow(ProgramSkeleton& skeleton, QWidget* parent = nullptr);
    ~PopupWindow() override;

    PanelContext& context() { return m_context; }
    // A page of the main window; the window keeps it.
    void addTab(std::unique_ptr<PanelTab> tab);
    PanelTab* tab(const QString& key) const;

    // Form_Load: the caption and the layout metrics. A failure is logged and the window shows in
    // its design.
    void load();
    // Form_Unload as the program skeleton runs it: saves the configuration and lets go of the
    // window's own objects; the skeleton then notes the stop and releases the servers.
    void releaseAll();

signals:
    // The window has let go of its objects; the program ends once the skeleton has released the
    // servers (connect with a queued connection).
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ProgramSkeleton& m_skeleton;
    PanelContext m_context;
    std::vector<std::unique_ptr<PanelTab>> m_tabs;
};

} // namespace qv
