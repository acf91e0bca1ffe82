#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ProgramSkeleton.h"
#include "platform/automation/EventSink.h"
#include "platform/desktop/FileDialogOptions.h"
#include "platform/desktop/LayoutMetric.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

// The configuration viewer's window (frmConfigViewer): the shared configuration tree as a tree of
// entry names that follows the tree's changes live, a value panel that shows and edits the type
// and content of the current entry, and a pop-up menu to add, delete, copy the reference of, and
// save or attach subtrees of the current entry.
//
// A node is tied to its entry by its path alone: the node path with "\" read as "." is the
// entry's reference below the root. The value panel remembers the entry it shows, and its edits
// go to that entry only, whichever node became current meanwhile.
class ConfigViewerForm : public QWidget
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("ConfigViewer");
    static inline const QString module = QStringLiteral("frmConfigViewer");
    static inline const QString bootFileName = QStringLiteral("ConfigViewerBootConfig.xml");

    explicit ConfigViewerForm(QWidget* parent = nullptr);
    ~ConfigViewerForm() override;

    // Where the boot file is read from; by default the program's folder.
    void setBootFolder(const QString& folder) { m_skeleton.setBootFolder(folder); }

    // Start-up: attaches to the error log and the configuration tree unless this process already
    // is, seeds the viewer's section, fills the tree and shows its first entry. False when a server
    // cannot be reached: the message has been shown and the window should close.
    bool load();
    // Detaches: no more events, the stop note, then the servers are let go. Runs once.
    void unload();
    void layoutForm();

    // The entry whose type and content the value panel shows (null when none).
    const ConfigEntryRef& shownEntry() const { return m_shownEntry; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout metrics in twips.
    struct LayoutMetrics
    {
        LayoutMetric border;
        LayoutMetric valuePanelWidth;
        LayoutMetric labelColumnWidth;
        LayoutMetric textOffset;
        LayoutMetric rowHeight;
        LayoutMetric buttonWidth;
    };
    static constexpr LayoutMetrics s_designMetrics { LayoutMetric(120), LayoutMetric(4455), LayoutMetric(2400),
        LayoutMetric(60), LayoutMetric(315), LayoutMetric(1215) };

    void placeControls(const LayoutMetrics& metrics);
    LayoutMetrics readLayoutMetrics() const;
    void startUp();
    void releaseTree();
    void readCaptions();

    // The tree and its link to the configuration.
    // An entry's name and those of its children, in order, as read from the tree.
    struct NameTree
    {
        QString name;
        std::vector<NameTree> children;
    };
    void refreshTreeView();
    static std::vector<NameTree> readNames(const ConfigEntryRef& entry);
    void mergeNodes(QTreeWidgetItem* parentNode, const std::vector<NameTree>& children);
    void removeNode(QTreeWidgetItem* node);
    void loadConfigEntry(const ConfigEntryRef& entry, QTreeWidgetItem* parentNode);
    QTreeWidgetItem* addNode(QTreeWidgetItem* parentNode, int position, const QString& text);
    static QString nodePath(const QTreeWidgetItem* node);
    static QString nodeReference(const QTreeWidgetItem* node);
    ConfigEntryRef entryOfNode(const QTreeWidgetItem* node) const;
    ConfigEntryRef currentEntry() const;
    QTreeWidgetItem* nodeOf(const QString& reference) const;

    // The value panel.
    void showEntry(const ConfigEntryRef& entry);
    QString displayText(const ConfigEntryRef& entry, const QString& contentType) const;
    void commitContent(bool showAgain);
    // Tells the person why a text the store refused was not kept, when it holds a character no
    // configuration file can hold.
    static void showUnsavable(const QString& text);
    // Tells the person of a change made while the store did not answer that it did not make once
    // it answered, and shows the entry as the store holds it.
    void onKeptChangeRefused(const QString& message);

    // Handlers.
    void onConfigEvent(const QString& event, QVariantList& args);
    void onReadvised();
    void onEntryAdded(const ConfigEntryRef& entry);
    void onEntryLeaving(const ConfigEntryRef& entry);
    void onEntryRenamed(const ConfigEntryRef& entry);
    void onCurrentNodeChanged();
    void onContextMenu(const QPoint& position);
    void onTypePicked(int index);
    void onSave();
    void onAddEntry();
    void onDeleteEntry();
    void onCopyCodeInsert();
    void onOpenSubtree();
    void onSaveSubtree();
    std::optional<QString> onLabelEdited(const QString& path, const QString& newText);

    // Runs a routine under the failure convention: a failure is logged and ends the routine.
    template <typename Routine> void trap(const char* routine, Routine&& body) const
    {
        m_skeleton.trap().run(routine, body);
    }
    ProgramSkeleton m_skeleton { component, module };
    FileDialogOptions subtreeDialogOptions(const ConfigSetting<QString>& title) const;

    QTreeWidget* m_tree = nullptr;
    QLabel* m_typeLabel = nullptr;
    QComboBox* m_typeBox = nullptr;
    QLabel* m_contentLabel = nullptr;
    QPlainTextEdit* m_contentBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_addEntryAction = nullptr;
    QAction* m_deleteEntryAction = nullptr;
    QAction* m_openSubtreeAction = nullptr;
    QAction* m_saveSubtreeAction = nullptr;
    QAction* m_copyCodeInsertAction = nullptr;

    ConfigEntryRef m_cfg;
    EventConnection m_events;
    ConfigEntryRef m_shownEntry;
    // Counts displays, so that a display overtaken by a newer one (during its calls) gives way.
    int m_displaySerial = 0;
    // Counts removed nodes, so that a routine holding a node across calls knows to look it up again.
    int m_nodeRemovals = 0;
    // Counts the tree's change events heard, so that a reading of the whole tree knows whether
    // changes came in during its calls.
    int m_changesHeard = 0;
};

} // namespace qv
