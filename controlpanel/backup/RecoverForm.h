#pragma once

#include "archiveutils/FolderRefusal.h"
#include "controlpanel/shell/RecoveryDialog.h"
#include "interfaces/FormLayoutMetrics.h"
#include "platform/runtime/AutomationTypes.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class PanelContext;

// The configuration recovery dialog (frmRecover): lists the dated configuration backups of the
// source folder (recognised by the engine's name rule, BackupFileName, with the configuration file's
// name from a BackupConfigFile of the engine), oldest first, with the newest chosen, and on Recover
// has the engine's BackupConfigFile confirm the chosen one and the engine load it as the live
// configuration with the source folder as the backup path and the destination folder as the store
// path (Stowlet.Recover). The object outlives its window: the opener writes the two folders, shows it
// modally and reads recovered() afterwards, which is false whenever the window has just loaded.
// Its texts are those of "Componants.StowletControl.Strings.frmRecover", read without creating.
class RecoverForm : public QDialog, public RecoveryDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmRecover");
    // The design width of the client area, in twips.
    static constexpr int clientWidth = 5895;

    explicit RecoverForm(PanelContext& context, QWidget* parent = nullptr);
    ~RecoverForm() override;

    void setSourceFolder(const QString& folder) override { m_sourceFolder = folder; }
    void setDestinationFolder(const QString& folder) override { m_destinationFolder = folder; }
    void showModal() override;
    bool recovered() const override { return m_recovered; }
    FolderRefusal refusal() const override { return m_refused; }

    // Form_Unload: every way of closing comes here.
    void done(int result) override;

private:
    struct Backup
    {
        QString fileName;
        AutomationDate date;
    };

    void buildDesign();
    void formLoad();
    void layoutForm();
    void loadForm();
    void listBackups();
    void setRecoverButtonStatus();
    void onRowChosen(int row);
    void onRecover();
    // The engine's Recover; false, the refusal kept, when the engine refused one of the folders.
    bool recover();

    PanelContext& m_context;
    QString m_sourceFolder;
    QString m_destinationFolder;
    bool m_recovered = false;
    FolderRefusal m_refused;
    FormLayoutMetrics m_metrics;
    bool m_sourceInvalid = true;
    bool m_destinationInvalid = true;
    bool m_noConfigFile = true;
    // The backups found, oldest first; cleared when the window unloads.
    QList<Backup> m_backups;
    QString m_configFile;

    QPointer<QLabel> m_fromLabel;
    QPointer<QLabel> m_sourcePath;
    QPointer<QLabel> m_toLabel;
    QPointer<QLabel> m_destinationPath;
    QPointer<QLabel> m_usingLabel;
    QPointer<QLabel> m_chosenConfig;
    QPointer<QListWidget> m_configFiles;
    QPointer<QPushButton> m_recover;
    QPointer<QPushButton> m_cancel;
};

} // namespace qv
