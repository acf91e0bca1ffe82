#pragma once

#include "controlpanel/shell/BackupManager.h"

#include <QDialog>

namespace qv {

// The backup manager window (frmBackupManager): so far an empty modal window.
class BackupManagerForm : public QDialog, public BackupManager
{
    Q_OBJECT
public:
    explicit BackupManagerForm(QWidget* parent = nullptr);

    void showModal() override;
    void unload() override;
};

} // namespace qv
