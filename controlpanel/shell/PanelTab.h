#pragma once

#include <QString>

class QWidget;

namespace qv {

// What the shell asks of a page of the main window: a tab ("Summary", "Periods", "Agents",
// "Import", "Backup", "Log") or the attention panel, which no tab shows. The shell places and
// sizes every page, then calls each layout once; it calls load when the page's tab is selected,
// leave before another tab is, and runningChanged when the engine starts or stops running. Each
// routine keeps the failure convention itself: a failure is logged and ends the routine.
class PanelTab
{
public:
    virtual ~PanelTab() = default;

    // The tab's key, also the page's section below "Strings.ControlPanel".
    virtual QString key() const = 0;
    // The page's container, a child of the main window.
    virtual QWidget* page() const = 0;
    // Captions and places the page's controls from the metrics and the page's texts.
    virtual void layout() = 0;
    // Fills the page; the tab is now the current one.
    virtual void load() = 0;
    // Before another tab is selected; false keeps this one in front.
    virtual bool leave() { return true; }
    // The engine's running flag changed (true: it runs). The window calls the pages in this order:
    // Periods, Agents (its stopped-only controls, then its run-now controls), Backup, then the
    // tray, then Summary (its quick-setup button) and Import.
    virtual void runningChanged(bool running) { Q_UNUSED(running) }
    // The quick setup made the archive's agents afresh: lists the page filled from the old agents
    // (the agent and import tabs' name lists) are emptied, to be filled again when it next loads.
    virtual void agentsReplaced() { }
};

} // namespace qv
