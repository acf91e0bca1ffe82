#pragma once

#include "archiveutils/FolderRefusal.h"
#include "interfaces/ErrorTrap.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {

class HistoryRef;
class PanelContext;
namespace outlook {
    class NameSpace;
}

// The quick-setup face of the main window (picQuickSetup), shown while the engine is not
// configured. The user picks yearly or quarterly periods, the reference date, the store and backup
// folders and which of the mail client's default folders to archive; saving turns these into a
// fresh archive configuration with one ready-made agent per chosen folder (two for e-mails). Its
// buttons reach the main window's state machine: OK (once the panel accepts its folders),
// Configure More, Cancel and Recover (once the recovery dialog restored a configuration).
class QuickSetupPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString module = QStringLiteral("frmPopup");
    // Where the store folder goes when the desktop gives no documents folder: this folder in the
    // user's home.
    static inline const QString fallbackStoreFolder = QStringLiteral("Orvane Stowlet Store");
    static inline const QString storeFolderName = QStringLiteral("My Stowlet Activity");

    QuickSetupPanel(PanelContext& context, QWidget* window);
    ~QuickSetupPanel() override;

    // Load: the controls back at their starting values (chkNotFirstDay keeps its state).
    virtual void load();
    // Layout: captions and places the controls inside the panel from the layout metrics and the
    // panel's size; false when it failed (the controls placed so far keep their places).
    virtual bool layout();
    // The same for a panel of the given size in twips.
    bool layoutIn(int panelWidth, int panelHeight);
    // SaveQuickSetup: writes the choices to the engine as a fresh archive configuration and saves
    // the configuration; true when every step ran. When it fails, the archive configuration is as
    // it was before.
    virtual bool saveQuickSetup();
    // LeaveQuickSetup: whether the chosen folders may be used; false keeps the panel. A folder the
    // engine would refuse is told, and its box shows the folder in effect.
    virtual bool leaveQuickSetup();
    // SetupDefaultStore: the store folder proposed in the user's documents folder.
    void setupDefaultStore();

    // What the last save failed on, for the user; empty when it did not fail or has told the user
    // itself.
    const QString& lastFailure() const { return m_lastFailure; }
    // Whether the last save failed on something it has told the user itself (no mail client).
    bool toldUserOfFailure() const { return m_toldUserOfFailure; }
    // Where layout() placed a control (by its name), in twips within its container; an empty
    // rectangle when it has not placed it.
    QRect placeOf(const QString& name) const { return m_places.value(name); }

Q_SIGNALS:
    // cmdOK once leaveQuickSetup() agreed, cmdConfigMore, cmdCancel after its message, cmdRecover
    // once the recovery dialog restored a configuration.
    void okChosen();
    void configureMoreChosen();
    void cancelChosen();
    void recoverChosen();
    // The archive's agents were made afresh: lists filled from the old ones are to be emptied.
    void agentsReplaced();

protected:
    PanelContext& context() const { return m_context; }

private:
    // Whether the folder typed in the box is one the engine would refuse: then the person is told
    // why, and the box shows the folder in effect.
    bool refusedFolder(FolderRefusal::Folder folder, QLineEdit* box, const QString& otherFolder);
    // The engine's archive now, to name a busy store file's period by; none when it cannot be had.
    HistoryRef archiveNow() const;
    // The history's folder of that kind now; empty without a history.
    QString folderInEffect(FolderRefusal::Folder folder) const;
    // Whether the backup folder's box holds nothing but blanks: no backup folder.
    bool noBackupFolder() const;

    // One default agent: its template, the mail client's default folder, and what quarterly
    // periods change in it.
    struct DefaultAgent
    {
        const char* templateName;
        int defaultFolder;
        bool quarterlyRemovePeriod;
        bool quarterlyStores;
    };
    // An agent to make: the template and the folder's path and type, found before anything of the
    // archive changes.
    struct PlannedAgent
    {
        const DefaultAgent* agent;
        QString folderPath;
        QString monitorType;
    };

    void createControls();
    QString text(const QString& key) const;
    void onOk();
    void onCancel();
    void onHelp();
    void onRecover();
    void browseInto(QLineEdit* box);
    QList<const DefaultAgent*> chosenAgents() const;
    // The agents to make, or a failure (a folder the mail client does not give) before the archive
    // is touched.
    QList<PlannedAgent> planAgents(outlook::NameSpace& session) const;
    // The agents to make, read from the mail client within a bound that keeps the window
    // answering; none when it could not be read, and then the person was told why (the mail client
    // busy, or not to be opened) or lastFailure() says.
    std::optional<QList<PlannedAgent>> planWithMailClient();
    void buildConfiguration(const HistoryRef& history, const QList<PlannedAgent>& agents);
    // Puts the archive configuration saved as text back and has the engine load it afresh.
    void restoreConfiguration(const QString& historyKey, const QString& savedXml) const;

    PanelContext& m_context;
    ErrorTrap m_trap { component, module };
    QString m_lastFailure;
    // The caption of the button whose save runs: what a busy file keeps from being done.
    QString m_asked;
    bool m_toldUserOfFailure = false;
    QHash<QString, QRect> m_places;

    QPointer<QGroupBox> m_period;
    QPointer<QRadioButton> m_annual;
    QPointer<QRadioButton> m_quarter;
    QPointer<QGroupBox> m_reference;
    QPointer<QCheckBox> m_notFirstDay;
    QPointer<QDateEdit> m_referenceDate;
    QPointer<QGroupBox> m_storage;
    QPointer<QLabel> m_storeLabel;
    QPointer<QPushButton> m_browseStore;
    QPointer<QLineEdit> m_storePath;
    QPointer<QLabel> m_backupLabel;
    QPointer<QPushButton> m_browseBackup;
    QPointer<QLineEdit> m_backupPath;
    QPointer<QLabel> m_recoverLabel;
    QPointer<QPushButton> m_recoverButton;
    QPointer<QGroupBox> m_defaultFolders;
    QPointer<QCheckBox> m_emails;
    QPointer<QCheckBox> m_calendar;
    QPointer<QCheckBox> m_tasks;
    QPointer<QCheckBox> m_contacts;
    QPointer<QCheckBox> m_notes;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_configMoreButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_helpButton;
};

} // namespace qv
