#pragma once

#include "errorviewer/LogStretchReader.h"
#include "interfaces/ConfigEntryRef.h"
#include "interfaces/LogPlace.h"
#include "interfaces/ProgramSkeleton.h"
#include "platform/automation/EventSink.h"

#include <QTimer>
#include <QWidget>
#include <deque>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class ComponentComboBox;

// The error log viewer's window (frmErrorViewer): every entry the shared error log raises while
// the window lives, one line each, the newest on top, filtered by component; Clear empties the
// view only, and the path box sets the file the error log writes to.
//
// The newest entries are kept (at most maxKeptEntries), so that a change of filter can list them
// again, oldest first.
class ErrorViewerForm : public QWidget
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("ErrorViewer");
    static inline const QString module = QStringLiteral("frmErrorViewer");
    static inline const QString allComponents = QStringLiteral("All");
    static constexpr int maxKeptEntries = 2000;

    explicit ErrorViewerForm(QWidget* parent = nullptr);
    ~ErrorViewerForm() override;

    // Start-up: attaches to the error log and the configuration tree unless this process already
    // is, then listens to the error log. False when a server cannot be reached: the message has
    // been shown and the window should close.
    bool load();
    // Detaches: the stop note, then no more entries, then the servers are let go. Runs once.
    void unload();
    void layoutForm();

    int keptEntryCount() const { return int(m_entries.size()); }
    // Whether entries heard wait for their turn to be handled.
    bool hasEntriesWaiting() const { return !m_pending.empty() || m_handlingPending; }

Q_SIGNALS:
    // The window has closed and let go of the servers: the program ends now.
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct KeptEntry
    {
        QString componant;
        QString line;
    };

    void startUp();
    void releaseErrorLog();
    void addSectionNames();
    bool matches(const QString& componant) const;

    void onErrorEvent(const QString& event, QVariantList& args);
    // Queues an entry heard, or a catch-up when the entry is null. More entries waiting than the
    // view keeps give way to one catch-up, which reads the newest lines from the file instead.
    void queue(ObjectHandle entry);
    // Has what is queued handled from the event loop, in a slice of its own, unless handling is
    // under way or a slice is due already: the event is answered at once, and a flood of them
    // never keeps the window from its turn.
    void handleInTurn();
    // Handles the entries heard and the catch-ups asked, one at a time in the order they came:
    // while one is handled, its calls serve the bus and the window takes its input, and what comes
    // meanwhile waits its turn. After a slice of handling it yields to the window until its next.
    void handlePending();
    void showEntry(const ObjectHandle& entry);
    // The error log dropped this viewer (it fell behind) and it advised again: the lines logged
    // meanwhile, up to the last one written, are read from the log file.
    void addMissedLines();
    // Whether the line at place was shown already, heard or read from the file.
    bool isShown(const LogPlace& place) const;
    // The line at place is the last one shown: the file it went to is kept open for what follows.
    void showTo(const LogPlace& place);
    // The lines of the log from just past the last one shown up to the byte to of place's run,
    // read from the files (no more than the view keeps), and a note for each stretch that cannot
    // be read.
    std::vector<KeptEntry> missedLinesTo(const LogPlace& place, qint64 to);
    // Where those lines lie: the rest of the run shown last, each run that ended since, and
    // place's run up to to.
    std::vector<LogStretch> stretchesTo(const LogPlace& place, qint64 to) const;
    // The last line of each run from first to last, as the error log tells it.
    QList<LogPlace> endedRuns(qint32 first, qint32 last) const;
    // Keeps the entries and shows those that match on top of the view, the last one topmost.
    void addEntries(std::vector<KeptEntry> added);
    void rebuildView();
    void refillComponents();
    void onClear();
    void onLogFilePathConfirmed();

    // Runs a routine under the failure convention: a failure is logged and ends the routine.
    template <typename Routine> void trap(const char* routine, Routine&& body) const
    {
        m_skeleton.trap().run(routine, body);
    }
    ProgramSkeleton m_skeleton { component, module };

    QLabel* m_titlesLabel = nullptr;
    QPlainTextEdit* m_entriesBox = nullptr;
    QLabel* m_filterLabel = nullptr;
    ComponentComboBox* m_filterBox = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_pathBox = nullptr;
    QPushButton* m_clearButton = nullptr;

    ObjectHandle m_error;
    EventConnection m_events;
    ConfigEntryRef m_cfg;
    // Component and line of each kept entry, read once when it arrived, in arrival order.
    std::deque<KeptEntry> m_entries;
    // Entries heard and not handled yet, in the order they came; a null one asks for a catch-up.
    std::deque<ObjectHandle> m_pending;
    bool m_handlingPending = false;
    // The next slice of handling, once the window has had its turn.
    QTimer m_nextSlice;
    // A close taken while handling waits for the handling to end; the window is hidden meanwhile.
    bool m_closeAsked = false;
    // The last line of the log file that the viewer has shown, heard or read from the file; at
    // first the last line written before it listened. Run 0 when no line had been written then.
    LogPlace m_shownTo;
    // Reads missed lines back, keeping open the file that the last line shown went to.
    LogStretchReader m_reader;
};

} // namespace qv
