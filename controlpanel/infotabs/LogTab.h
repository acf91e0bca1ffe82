#pragma once

#include "controlpanel/shell/PendingEngineChange.h"
#include "controlpanel/shell/PanelTab.h"
#include "controlpanel/shell/ProgressLogText.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/MonitorEvents.h"
#include "interfaces/MonitorRef.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qv {

class PanelContext;

// The Log page (picLo): the engine's logging level ("Off", "On" or "Verbose") and the live
// progress log. The page listens to the engine's monitor only at "On" and "Verbose", and writes
// one line per ProcessingStatus event at the top of its box, which keeps the newest lines only. A
// line shows the name and counters its event carries: the engine does not wait for the line, so
// what the monitor holds by the time it is written may belong to a later event.
// An event is answered as soon as its line is made; the lines heard meanwhile are written to the
// box together, at most every writeIntervalMs, so that a stream of events costs one edit and one
// repaint of the box per write rather than per line.
// Send Diagnostics opens the support message, which sends those lines.
class LogTab : public QObject, public PanelTab, public ProgressLogText
{
    Q_OBJECT
public:
    static inline const QString sectionName = QStringLiteral("ControlPanel.Log");
    // The lines the box keeps; older ones go as new ones come.
    static constexpr int maximumLines = 5000;
    // The shortest time between two writes of lines to the box; the first line after a quiet
    // moment is written at the next turn of the event loop.
    static constexpr int writeIntervalMs = 50;

    LogTab(PanelContext& context, QWidget* window);
    ~LogTab() override;

    QString key() const override { return QStringLiteral("Log"); }
    QWidget* page() const override { return m_page; }
    void layout() override { LayoutLog(); }
    void load() override { LoadLog(); }

    QString progressLogText() const override;

    void LayoutLog();
    // Shows the engine's level; a changed selection applies it once. A level chosen while the engine
    // did not answer, and still pending, stays shown instead.
    void LoadLog();
    void SetLoggingState();
    void cmdLoSendDiagnostics_Click();
    // A line for the event, with the name and counters it carries (the monitor's as it raised it).
    void mobjMonitor_ProcessingStatus(osProcessingEvents event, const MonitorRef::Details& details = {});
    // The monitor had dropped this panel for falling behind, and the lines of the events missed
    // meanwhile are lost: one line tells where the processing stands now.
    void mobjMonitor_Readvised();

    bool isMonitorBound() const { return m_monitorEvents.isConnected(); }

private:
    enum class Level { Off, On, Verbose };
    QRadioButton* option(Level level) const;
    // Selects the option without running its click.
    void select(Level level);
    // The option of a level the engine stored; exact when it is spelt as the engine compares it.
    struct StoredLevel
    {
        Level level;
        bool exact;
    };
    static StoredLevel levelOf(const QString& stored);
    std::optional<Level> selectedLevel() const;
    void bindMonitor();
    void releaseMonitor();
    // Shows the level the engine has and binds the monitor to match, without sending a level.
    void followEngineLevel();
    // Holds the line for the next write to the box.
    void addLine(const QString& line);
    void scheduleWrite();
    // Writes the lines held, newest first, at the top of the box in one edit; then lets go of what
    // lies below the kept lines.
    void writeHeldLines();
    // The lines held, newest first, each ended by a line feed.
    QString heldText() const;

    PanelContext& m_context;
    ErrorTrap m_trap;
    QPointer<QWidget> m_page;
    QPointer<QPlainTextEdit> m_entriesBox;
    QPointer<QRadioButton> m_offOption;
    QPointer<QRadioButton> m_onOption;
    QPointer<QRadioButton> m_verboseOption;
    QPointer<QPushButton> m_sendDiagnosticsButton;
    MonitorRef m_monitor;
    QStringList m_heldLines; // oldest first
    QTimer m_writeTimer;
    QElapsedTimer m_sinceWrite;
    MonitorEvents m_monitorEvents;
    // The level chosen while the engine did not answer, until it answers again.
    PendingEngineChange m_pendingLevel { QStringLiteral("the logging level chosen") };
};

} // namespace qv
