#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/LogPlace.h"
#include "interfaces/ProgramSkeleton.h"
#include "platform/automation/EventSink.h"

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
    void onNewEntry(const ObjectHandle& entry);
    void addEntry(KeptEntry kept);
    // The error log dropped this viewer (it fell behind) and it advised again: the lines logged
    // meanwhile are read from the log file.
    void addMissedLines();
    // Whether the line at place was shown already, heard or read from the file.
    bool isShown(const LogPlace& place) const;
    // Whether place lies in the run of lines the last shown one lies in.
    bool inShownRun(const LogPlace& place) const;
    // Shows the lines of the log that lie between the last one shown and place.
    void showLinesBefore(const LogPlace& place);
    // Shows the file's whole lines from from on, up to to (to the end when negative).
    void addLinesFrom(const QString& path, qint64 from, qint64 to = -1);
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
    // Just past the last line of the log file that the viewer has shown, heard or read from the
    // file. Its run is 0 until an entry with a place is heard: until then it is where the file
    // ended when the viewer began to listen.
    LogPlace m_shownTo;
};

} // namespace qv
