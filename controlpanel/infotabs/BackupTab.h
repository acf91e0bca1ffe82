#pragma once

#include "controlpanel/shell/PanelTab.h"
#include "interfaces/ErrorTrap.h"

#include <QObject>
#include <QPointer>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class PanelContext;
class UpDownTextBox;

// The Backup page (picBa): the store folder, the backup folder, the backup interval (a count of 1
// to 365 and one of the engine's units) and the next backup time. Each value is written to the
// engine when its control loses the focus; the page is filled afresh whenever it is selected and
// after the backup manager closes. Backup Now opens the backup manager at any time.
class BackupTab : public QObject, public PanelTab
{
    Q_OBJECT
public:
    static inline const QString sectionName = QStringLiteral("ControlPanel.Backup");
    // The interval units the engine understands.
    static const QStringList engineUnits;

    BackupTab(PanelContext& context, QWidget* window);

    QString key() const override { return QStringLiteral("Backup"); }
    QWidget* page() const override { return m_page; }
    void layout() override { LayoutBackup(); }
    void load() override { LoadBackup(); }
    bool leave() override { return LeaveBackup(); }
    void runningChanged(bool running) override;

    void LayoutBackup();
    void LoadBackup();
    bool LeaveBackup();
    void txtBaFolder_LostFocus();
    void txtBaBackupFolder_LostFocus();
    void txtBaEveryCount_LostFocus();
    void cboBaEveryUnits_LostFocus();
    void dtpBaNextBackup_LostFocus();
    void cmdBaBrowseFolder_Click();
    void cmdBaBrowseBackup_Click();
    void cmdBaBackupNow_Click();

private:
    void writeNextBackup() const;
    static bool askYes(const QString& key);
    void showUnits(const QString& units);
    // The folder picker; a picked folder goes into the box.
    void browseInto(QLineEdit* box, const char* routine);

    PanelContext& m_context;
    ErrorTrap m_trap;
    QPointer<QWidget> m_page;
    QPointer<QLabel> m_folderLabel;
    QPointer<QLineEdit> m_folderBox;
    QPointer<QPushButton> m_browseFolderButton;
    QPointer<QLabel> m_backupFolderLabel;
    QPointer<QLineEdit> m_backupFolderBox;
    QPointer<QPushButton> m_browseBackupButton;
    QPointer<QLabel> m_everyLabel;
    QPointer<UpDownTextBox> m_everyCountBox;
    QPointer<QComboBox> m_everyUnitsList;
    QPointer<QLabel> m_nextBackupLabel;
    QPointer<QDateTimeEdit> m_nextBackupPicker;
    QPointer<QPushButton> m_backupNowButton;
};

} // namespace qv
