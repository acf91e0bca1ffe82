#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ProgramSkeleton.h"
#include "platform/automation/EventSink.h"

#include <QWidget>
#include <deque>
#include <optional>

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
    // Follows a heard entry's line in the log file; true when the line was shown already, read from
    // the file after a drop.
    bool accountForHeardLine(const QString& line);
    // Where, after from and before to (the end when negative), the file holds line, whatever its
    // stamp; none when it is not there within a short reach.
    std::optional<qint64> findLine(const QString& line, qint64 from, qint64 to) const;
    // Shows the file's lines from from on, and returns where it ended.
    qint64 addLinesFrom(const QString& path, qint64 from);
    void followLogFile(const QString& path);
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
    // The log file the viewer follows, the place after the last of its lines that the viewer has
    // shown or heard of, and the place up to which lines were shown from the file after a drop
    // (their entries may still be heard). Places in the file, not counts of entries: an entry the
    // error log raises without writing it (its own failures) moves neither.
    QString m_logPath;
    qint64 m_accountedTo = 0;
    qint64 m_shownFromFileTo = 0;
};

} // namespace qv
